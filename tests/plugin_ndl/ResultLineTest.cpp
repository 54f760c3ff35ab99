// The plug-in's own writer of the collection line format, read back with the
// program's reader: what the plug-in writes is what the host gets.
#include "ResultLine.h"

#include "RowLine.h"

#include <QString>
#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace ndlfetch;

namespace {

// Parses with row index 0, as for the first row of a result file.
std::optional<korvel::TBase> readBack(const std::string &line)
{
    return korvel::ParseRowLine(QString::fromStdString(line), 0);
}

} // namespace

TEST(NdlResultLine, HostReadsEveryFieldBack)
{
    ResultFields f;
    // Every field gets a distinct value except 19 and 40, which are left empty.
    for (int k = 0; k < kResultFieldCount; ++k)
        if (k != 19 && k != 40)
            f[k] = "v" + std::to_string(k);
    f[fTitle] = "題名, \"副\"";
    f[fSubTitle] = "語 と 語";
    f[fMemo] = "一行目\r\n二行目\n三行目";
    f[fOtherAuthor] = "山田太郎 訳\r\n鈴木一郎 絵";
    f[fPublication] = "改行\r\nのある発行所";
    const std::string line = FormatResultLine(f);

    // Seventy commas means 71 fields, so commas inside values must have been replaced: item 2
    // shows full-width "，" and ”.
    int commas = 0;
    for (char c : line)
        commas += c == ',';
    EXPECT_EQ(commas, 70) << "71 fields";

    const auto row = readBack(line);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->itemString(2), QStringLiteral("題名， ”副”"));
    EXPECT_EQ(row->itemString(4), QStringLiteral("語 と 語"));
    // A lone LF in the memo comes back as CR LF, while the publisher's CR LF comes back as a
    // space.
    EXPECT_EQ(row->itemString(37), QStringLiteral("一行目\r\n二行目\r\n三行目"));
    EXPECT_EQ(row->itemString(10), QStringLiteral("山田太郎 訳\r\n鈴木一郎 絵"));
    EXPECT_EQ(row->itemString(13), QStringLiteral("改行 のある発行所"));
    for (int k : {0, 16, 21, 25, 35, 37, 46, 67}) {
        if (k == fMemo)
            continue;
        // The host's item number is the field index plus one.
        EXPECT_EQ(row->itemString(k + 1).toStdString(), f[k]) << "field " << k;
    }
    // Field 40, left empty, reads back as "0" in item 41.
    EXPECT_EQ(row->itemString(41), QStringLiteral("0")) << "user category left empty";
}

TEST(NdlResultLine, EmptyRowIsSeventyOneEmptyFields)
{
    // An empty row is only the 70 separating commas.
    EXPECT_EQ(FormatResultLine(ResultFields{}), std::string(70, ','));
}

TEST(NdlResultFile, Utf16WithByteOrderMarkAndCrLf)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("Temp.dat").toStdString();
    std::ofstream(path) << "old content";
    // "a,本\r\n" is five UTF-16 units and "b\r\n" three, so 2 + 10 + 6 = 18 bytes. 本 (U+672C) is
    // written as 2C 67.
    ASSERT_TRUE(WriteResultFile(path, {"a,本", "b"}));
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), std::string("\xFF\xFE" "a\0,\0\x2C\x67\r\0\n\0" "b\0\r\0\n\0", 18));

    ASSERT_TRUE(WriteResultFile(path, {}));
    std::ifstream again(path, std::ios::binary);
    std::ostringstream t;
    t << again.rdbuf();
    EXPECT_EQ(t.str(), "\xFF\xFE") << "nothing found: the byte-order mark alone";

    // A folder that does not exist makes the write fail and return false.
    EXPECT_FALSE(WriteResultFile(dir.filePath("missing/Temp.dat").toStdString(), {}));
}
