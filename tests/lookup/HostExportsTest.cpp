// The code-check host exports: CP932 in and out, host-owned results, null
// for an invalid code, and the bulk-list hook.
#include "HostExports.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cstring>

using namespace korvel;

namespace {

class HostExports : public ::testing::Test {
protected:
    void TearDown() override
    {
        setBulkCodeListHook({});
        takeLastTakenCode();
    }
};

TEST_F(HostExports, ChecksReturnStoredForm)
{
    struct Case { char *(*fn)(const char *); const char *in; const char *out; };
    const Case cases[] = {
        {&ISBNChkFunc, "4-10-101001-3", "9784101010014"},
        {&ISBNChkFunc, "4-10-101001-4", nullptr},
        {&JANChkFunc, "4901234567894", "4901234567894"},
        {&JANChkFunc, "4901234567895", nullptr},
        {&ASINChkFunc, "978-4-10-101001-4", "4101010013"},
        {&ASINChkFunc, "B00ABCDEFG", nullptr},
        {&ISBNChkFunc, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in ? c.in : "(null)");
        const char *r = c.fn(c.in);
        if (!c.out)
            EXPECT_EQ(r, nullptr);
        else
            EXPECT_STREQ(r, c.out);
    }
}

TEST_F(HostExports, ResultStaysValidAndIsShared)
{
    char *first = ISBNChkFunc("4101010013");
    ASSERT_NE(first, nullptr);
    char *again = ISBNChkFunc("978-4101010014");
    EXPECT_EQ(first, again); // same text, same buffer: memory does not grow per call
    ASINChkFunc("020161622x");
    EXPECT_STREQ(first, "9784101010014");
}

TEST_F(HostExports, Cp932InAndOut)
{
    // A "B" code passes unchecked, so it can carry double-byte characters;
    // the result is the whole CP932 form, not cut at the character count.
    const QByteArray input = toAnsi(QStringLiteral("B 表紙 ア"));
    const char *r = ISBNChkFunc(input.constData());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(QByteArray(r), toAnsi(QStringLiteral("B表紙ア")));
    EXPECT_EQ(fromAnsi(r), QStringLiteral("B表紙ア"));
    // Bytes that are not CP932 are no code at all.
    EXPECT_EQ(ISBNChkFunc("B\x81"), nullptr);
}

TEST_F(HostExports, AnsiStringsUseTheStoreCodec)
{
    // The wave dash and minus sign the data files write as 0x8160 and 0x817C
    // are accepted here too, and the Windows single bytes read back.
    bool ok = false;
    EXPECT_EQ(toAnsi(QStringLiteral("\u301C\u2212"), &ok), QByteArray("\x81\x60\x81\x7C"));
    EXPECT_TRUE(ok);
    EXPECT_EQ(fromAnsi("\x81\x60\x80\xA0", &ok), QStringLiteral("\uFF5E\u0080\uF8F0"));
    EXPECT_TRUE(ok);
    EXPECT_EQ(toAnsi(QStringLiteral("a\u20AC"), &ok), QByteArray("a?"));
    EXPECT_FALSE(ok);
}

TEST_F(HostExports, BulkHookTakesValidCodesOnly)
{
    QStringList bulk{QStringLiteral("4101010013"), QStringLiteral("020161622x")};
    QStringList seen;
    setBulkCodeListHook([&](const QString &code) {
        seen << code;
        for (qsizetype i = 0; i < bulk.size(); ++i) {
            if (bulk[i].compare(code, Qt::CaseInsensitive) == 0) {
                bulk.removeAt(i);
                return true;
            }
        }
        return false;
    });

    EXPECT_STREQ(ASINChkFunc("020161622X"), "020161622X");
    EXPECT_EQ(bulk, QStringList{QStringLiteral("4101010013")});
    EXPECT_EQ(LastTakenCode(), QStringLiteral("020161622X"));

    // An invalid code clears LastTakenCode and never reaches the list.
    EXPECT_EQ(ISBNChkFunc("4101010014"), nullptr);
    EXPECT_EQ(LastTakenCode(), QString());
    EXPECT_EQ(seen, QStringList{QStringLiteral("020161622X")});

    // A valid code that is not on the list takes nothing.
    EXPECT_NE(JANChkFunc("4901234567894"), nullptr);
    EXPECT_EQ(LastTakenCode(), QString());

    EXPECT_NE(ISBNChkFunc("4101010013"), nullptr);
    EXPECT_TRUE(bulk.isEmpty());
    EXPECT_EQ(takeLastTakenCode(), QStringLiteral("4101010013"));
    EXPECT_EQ(LastTakenCode(), QString());
}

} // namespace
