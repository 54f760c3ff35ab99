#include <QCoreApplication>
#include <gtest/gtest.h>

// A QCoreApplication exists for every test so Qt facilities that need one
// (file watching, event loops, collators) behave as in the program.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
