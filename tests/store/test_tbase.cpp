#include "TBase.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

using namespace korvel;

// Item 20 is the volume count and never holds text; every other item takes
// its text whatever the row's count is.
TEST(TBase, SetItemRefusesOnlyItemTwenty)
{
    for (int count : {0, 4, 20}) {
        TBase row;
        row.Count = count;
        for (int n = 1; n <= kItemCount; ++n) row.setItem(n, u"v%1"_qs.arg(n));
        for (int n = 1; n <= kItemCount; ++n)
            EXPECT_EQ(row.item(n), n == Count ? QString() : u"v%1"_qs.arg(n)) << "count " << count << " item " << n;
    }
}
