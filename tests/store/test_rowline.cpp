#include "RowLine.h"
#include "TextFile.h"

#include <gtest/gtest.h>

using namespace korvel;
using namespace Qt::Literals::StringLiterals;

namespace {

// A line with the given number of fields, field k holding "f<k>".
QString numberedLine(int fields)
{
    QStringList f;
    for (int k = 0; k < fields; ++k) f << u"f"_s + QString::number(k);
    return f.join(u',');
}

TBase rowWith(std::initializer_list<std::pair<int, QString>> values)
{
    TBase r;
    for (const auto &[item, v] : values) r.setItem(item, v);
    return r;
}

} // namespace

TEST(RowLine, SplitCommaTextFollowsTheDecodingRules)
{
    struct Case { QString line; QStringList fields; };
    const Case cases[] = {
        {u""_s, {}},
        {u"a,b,c"_s, {u"a"_s, u"b"_s, u"c"_s}},
        {u","_s, {u""_s, u""_s}},
        {u"a,,b"_s, {u"a"_s, u""_s, u"b"_s}},
        {u"a,"_s, {u"a"_s, u""_s}},           // a comma at the very end adds a field
        {u"a,,"_s, {u"a"_s, u""_s, u""_s}},
        {u"a, "_s, {u"a"_s}},                 // ... but not when blanks follow it
        {u"  a , b"_s, {u"a"_s, u"b"_s}},     // blanks around fields are skipped
        {u"a b,c"_s, {u"a"_s, u"b"_s, u"c"_s}}, // an unquoted space ends a field
        {u"\ta\x01,\x1f"_s + u"b"_s, {u"a"_s, u"b"_s}},
        {u"\"a b\",c"_s, {u"a b"_s, u"c"_s}},
        {u"\"a,b\""_s, {u"a,b"_s}},
        {u"\"a\"\"b\",c"_s, {u"a\"b"_s, u"c"_s}},
        {u"\"\",x"_s, {u""_s, u"x"_s}},
        {u"\"ab\"cd,e"_s, {u"ab"_s, u"cd"_s, u"e"_s}}, // text after the closing quote is a new field
        {u"\"open"_s, {u"open"_s}},           // an unclosed quote runs to the end
        {u"\"a\r\nb\""_s, {u"a\r\nb"_s}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(splitCommaText(c.line), c.fields) << c.line.toStdString();
}

TEST(RowLine, JoinCommaTextQuotesOnlyWhereNeededAndRoundTrips)
{
    struct Case { QStringList fields; QString line; };
    const Case cases[] = {
        {{u"a"_s, u"b"_s}, u"a,b"_s},
        {{u"a b"_s, u"c"_s}, u"\"a b\",c"_s},
        {{u"a\"b"_s}, u"\"a\"\"b\""_s},
        {{u"a,b"_s}, u"\"a,b\""_s},
        {{u"\x01"_s}, u"\"\x01\""_s},
        {{u""_s}, u"\"\""_s},                 // one empty field must stay one field
        {{u""_s, u""_s}, u","_s},
        {{u"x"_s, u""_s, u""_s}, u"x,,"_s},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(joinCommaText(c.fields), c.line);
        EXPECT_EQ(splitCommaText(joinCommaText(c.fields)), c.fields) << c.line.toStdString();
    }
}

TEST(RowLine, FieldEncodingByItem)
{
    // Multi-line item: each line break (CR LF, or a lone CR or LF) becomes "$$".
    EXPECT_EQ(encodeFieldValue(Memo, u"a\r\nb\rc\nd"_s), u"a$$b$$c$$d"_s);
    // Other items cannot hold breaks: a space keeps the words apart and the row on one line.
    EXPECT_EQ(encodeFieldValue(Title, u"a\r\nb\nc"_s), u"a b c"_s);
    EXPECT_EQ(encodeFieldValue(Title, u"say \"hi\", bye"_s), u"say ”hi”， bye"_s);
    EXPECT_EQ(encodeFieldValue(Title, u"$$"_s), u"$$"_s);
    EXPECT_EQ(encodeEntryValue(Memo, u" \t a\r\nb \r\n"_s), u"a$$b"_s);
    EXPECT_EQ(encodeEntryValue(Title, u"\x00 x y \x1f"_s), u"x y"_s);
}

TEST(RowLine, FormatAndParseRoundTrip)
{
    const TBase row = rowWith({
        {ISBN, u"9784000000001"_s},
        {Title, u"題名 \"引用\", 続き"_s},
        {Volume, u"①"_s},
        {OtherAuthor, u"山田\r\n佐藤"_s},
        {Memo, u"一行目\r\n\r\n三行目"_s},
        {Cavinet, u"棚\\上段"_s},
        {UKNO, u"3"_s},
        {OtherNote3, u"\ttab"_s},
        {Date4D, u"31"_s},
    });
    const QString line = FormatRowLine(row);
    EXPECT_EQ(splitCommaText(line).size(), kLineFields);
    EXPECT_TRUE(line.endsWith(u",,,"_s));
    EXPECT_TRUE(line.contains(u"\"題名 ”引用”， 続き\""_s));
    EXPECT_TRUE(line.contains(u"一行目$$$$三行目"_s));

    const auto back = ParseRowLine(line, 7);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->BRNO, 7);
    EXPECT_EQ(back->Count, 0);
    EXPECT_EQ(back->item(Title), u"題名 ”引用”， 続き"_s);
    EXPECT_EQ(back->item(OtherAuthor), u"山田\r\n佐藤"_s);
    EXPECT_EQ(back->item(Memo), u"一行目\r\n\r\n三行目"_s);
    EXPECT_EQ(back->item(Cavinet), u"棚\\上段"_s);
    EXPECT_EQ(back->item(OtherNote3), u"\ttab"_s);
    EXPECT_EQ(back->item(Date4D), u"31"_s);
    EXPECT_EQ(FormatRowLine(*back), line);

    // "$$" typed into a memo reads back as a line break.
    const auto typed = ParseRowLine(FormatRowLine(rowWith({{Memo, u"a$$b"_s}})), 0);
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->item(Memo), u"a\r\nb"_s);
}

TEST(RowLine, StrayLineBreaksNeverSplitAStoredRow)
{
    // Lone CR / LF anywhere, and CR LF outside the multi-line items, used to
    // end the line in the middle of the row.
    TBase row;
    for (int item = 1; item <= kItemCount; ++item)
        row.setItem(item, u"v"_s + QString::number(item) + u"\r x\ny\r\nz,\""_s);
    const QString file = joinLines({FormatRowLine(row), FormatRowLine(row)});
    const QStringList lines = splitLines(file);
    ASSERT_EQ(lines.size(), 2);
    for (const QString &l : lines) {
        EXPECT_EQ(splitCommaText(l).size(), kLineFields);
        const auto back = ParseRowLine(l, 0);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->item(Memo), u"v37\r\n x\r\ny\r\nz，”"_s);
        EXPECT_EQ(back->item(Title), u"v2  x y z，”"_s);
        EXPECT_EQ(back->item(UKNO), u"v41  x y z，”"_s);
    }
}

TEST(RowLine, ParseNeedsSixtyEightFields)
{
    EXPECT_FALSE(ParseRowLine(numberedLine(67), 0));
    EXPECT_FALSE(ParseRowLine(u""_s, 0));
    const auto r68 = ParseRowLine(numberedLine(68), 0);
    ASSERT_TRUE(r68);
    EXPECT_EQ(r68->item(OtherNote3), u"f67"_s);
    EXPECT_EQ(r68->item(Count), u""_s);     // field 19 is never read
    EXPECT_EQ(r68->item(Purachase), u"f20"_s);
    EXPECT_EQ(r68->item(UKNO), u"f40"_s);
    const auto r75 = ParseRowLine(numberedLine(75), 0);
    ASSERT_TRUE(r75);
    EXPECT_EQ(r75->item(OtherNote3), u"f67"_s);
}

TEST(RowLine, UserCategoryPlaceholdersReadAsRoot)
{
    struct Case { QString stored, read; };
    const Case cases[] = {{u""_s, u"0"_s}, {u"-----"_s, u"0"_s}, {u"12"_s, u"12"_s}, {u"----"_s, u"----"_s}};
    for (const Case &c : cases) {
        QStringList f(kLineFields);
        f[40] = c.stored;
        const auto r = ParseRowLine(joinCommaText(f), 0);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->item(UKNO), c.read) << c.stored.toStdString();
    }
}

TEST(RowLine, LookupDefaultsOverrideTheirFields)
{
    TBase in = rowWith({{Title, u"t"_s}, {Purachase, u"x"_s}, {Tax1, u"8"_s}, {Tax2, u"8"_s},
                        {Read, u"未読"_s}, {Date4Y, u"1999"_s}, {Memo, u"a$$b"_s}});
    const QString line = FormatRowLine(in);
    LookupDefaults d;
    d.purachase = u"未購入"_s;
    d.tax = u"10"_s;
    auto r = ParseRowLine(line, 2, &d);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->item(Purachase), u"未購入"_s);
    EXPECT_EQ(r->item(Tax1), u"10"_s);
    EXPECT_EQ(r->item(Tax2), u"10"_s);
    EXPECT_EQ(r->item(Read), u"既読"_s);
    EXPECT_EQ(r->item(Date4Y), u"1999"_s); // dateOut off: untouched
    EXPECT_EQ(r->item(Title), u"t"_s);
    EXPECT_EQ(r->item(Memo), u"a\r\nb"_s);

    d.dateOut = true;
    d.todayY = u"2024"_s;
    d.todayM = u"03"_s;
    d.todayD = u"05"_s;
    r = ParseRowLine(line, 2, &d);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->item(Date4Y), u"2024"_s);
    EXPECT_EQ(r->item(Date4M), u"03"_s);
    EXPECT_EQ(r->item(Date4D), u"05"_s);
}

TEST(RowLine, ShiftJisFixtureRowsParse)
{
    const QStringList lines = readLines(KORVEL_TEST_DATA "/io/sjis_rows.dat");
    ASSERT_EQ(lines.size(), 3);
    const auto r0 = ParseRowLine(lines[0], 0);
    ASSERT_TRUE(r0);
    EXPECT_EQ(r0->item(Title), u"髙橋くんの本～上～"_s);
    EXPECT_EQ(r0->item(TitleKana), u"ﾀｶﾊｼｸﾝﾉﾎﾝ"_s);
    EXPECT_EQ(r0->item(SubTitle), u"副 題"_s);
    EXPECT_EQ(r0->item(Volume), u"①"_s);
    EXPECT_EQ(r0->item(OtherAuthor), u"山田\r\n佐藤"_s);
    EXPECT_EQ(r0->item(Publication), u"㈱岩波書店"_s);
    EXPECT_EQ(r0->item(Memo), u"一行目\r\n二行目"_s);
    EXPECT_EQ(r0->item(FirstM), u"05"_s);
    EXPECT_EQ(r0->item(UKNO), u"0"_s);
    const auto r1 = ParseRowLine(lines[1], 1);
    ASSERT_TRUE(r1);
    EXPECT_EQ(r1->BRNO, 1);
    // Unquoted, so the space ends the field and the rest becomes a field of its own.
    EXPECT_EQ(r1->item(Title), u"ﾃｽﾄ"_s);
    EXPECT_EQ(r1->item(TitleKana), u"ﾀｲﾄﾙ"_s);
    const auto r2 = ParseRowLine(lines[2], 2);
    ASSERT_TRUE(r2);
    EXPECT_EQ(r2->item(Volume), u"ONLY ONE"_s);
}
