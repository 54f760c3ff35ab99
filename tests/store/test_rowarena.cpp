// Rows read from a file share one buffer of item texts (RowArena); these
// tests hold the shared rows to what rows with text of their own give.
#include "Collection.h"
#include "RowLine.h"
#include "SyntheticCollection.h"
#include "TestUtil.h"
#include "TextFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace korvel;
using namespace Qt::Literals::StringLiterals;

namespace {

// A stored line: the given fields as they stand in the file, the others empty.
QString storedLine(std::initializer_list<std::pair<int, QString>> fields)
{
    QStringList f(kLineFields);
    for (const auto &[n, raw] : fields) f[n - 1] = raw;
    return f.join(u',');
}

// A row holding the given values, every other item as a line with nothing
// in it reads (user category "0").
TBase expectedRow(std::initializer_list<std::pair<int, QString>> items)
{
    TBase row;
    row.setItem(UKNO, u"0"_s);
    for (const auto &[n, v] : items) row.setItem(n, v);
    return row;
}

void expectSameItems(const TBase &got, const TBase &want, const std::string &what)
{
    for (int n = 1; n <= kItemCount; ++n)
        EXPECT_EQ(got.item(n).toString(), want.item(n).toString()) << what << ", item " << n;
}

struct DataFile {
    QTemporaryDir dir;
    QString path = QDir(dir.path()).filePath(u"BaseData.dat"_s);

    void write(const QByteArray &bytes) const
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    Rows read(const LookupDefaults *defaults = nullptr) const
    {
        Rows rows;
        const LoadResult r = readRowFile(path, rows, defaults);
        EXPECT_TRUE(r.ok) << r.failedLine;
        return rows;
    }
};

// Three titles with a memo each, read from a file.
Rows threeRows(const DataFile &file)
{
    QStringList lines;
    for (const QString &t : {u"一"_s, u"二"_s, u"三"_s})
        lines << storedLine({{Title, t}, {Memo, t + u"の$$メモ"_s}, {Cavinet, u"棚"_s}});
    file.write(encodeText(joinLines(lines), TextEncoding::Utf16LE));
    return file.read();
}

} // namespace

// Every stored form an item can take reads the same from a file, in each
// encoding and with any line breaks, as from the single line; the first
// row of a file is written over its own characters.
TEST(RowArena, FileRowsDecodeExactlyAsTheirLines)
{
    struct Case { QString line; TBase want; };
    const std::vector<Case> cases = {
        {storedLine({{ISBN, u"\"a,b\""_s}, {Title, u"\"say \"\"hi\"\"\""_s}}),
         expectedRow({{ISBN, u"a,b"_s}, {Title, u"say \"hi\""_s}})},
        {storedLine({{TitleKana, u"\"\"\"\""_s}, {SubTitle, u"\"\""_s}, {Volume, u"\" spaced, \""_s}}),
         expectedRow({{TitleKana, u"\""_s}, {Volume, u" spaced, "_s}})},
        {storedLine({{Memo, u"一$$二$$$$三"_s}, {Title, u"a$$b"_s}, {OtherAuthor, u"\"x$$y,z\""_s}}),
         expectedRow({{Memo, u"一\r\n二\r\n\r\n三"_s}, {Title, u"a$$b"_s}, {OtherAuthor, u"x\r\ny,z"_s}})},
        {storedLine({{UKNO, u"-----"_s}, {Count, u"5"_s}, {Title, u"  \t padded "_s}}),
         expectedRow({{Title, u"padded"_s}})},
        {storedLine({{UKNO, u" 7 "_s}, {OtherNote3, u"\"末尾\"\"\""_s}, {DetailsNote2, u"$$"_s}}),
         expectedRow({{UKNO, u"7"_s}, {OtherNote3, u"末尾\""_s}, {DetailsNote2, u"\r\n"_s}})},
        {storedLine({}), expectedRow({})},
        {storedLine({{ISBN, u"\"\"\"\"\"\"\"\""_s}, {Title, u"髙橋①㈱～ｱｶﾞ"_s}}),
         expectedRow({{ISBN, u"\"\"\""_s}, {Title, u"髙橋①㈱～ｱｶﾞ"_s}})},
    };
    QStringList lines;
    for (const Case &c : cases) {
        lines << c.line;
        const auto single = ParseRowLine(c.line, 0);
        ASSERT_TRUE(single);
        expectSameItems(*single, c.want, "line " + c.line.toStdString());
    }
    const QString crlf = joinLines(lines);
    const QString lf = lines.join(u"\n\n"_s); // empty lines between, no final break
    const struct { const char *name; QByteArray bytes; } files[] = {
        {"utf-16le", encodeText(crlf, TextEncoding::Utf16LE)},
        {"utf-16le, lf", encodeText(lf, TextEncoding::Utf16LE)},
        {"utf-8", encodeText(crlf, TextEncoding::Utf8)},
        {"cp932", encodeText(crlf, TextEncoding::Cp932)},
    };
    DataFile file;
    for (const auto &f : files) {
        file.write(f.bytes);
        const Rows rows = file.read();
        ASSERT_EQ(rows.size(), cases.size()) << f.name;
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].BRNO, int(i));
            expectSameItems(rows[i], cases[i].want, std::string(f.name) + ", row " + std::to_string(i));
        }
    }
}

// Lookup defaults can be longer than what they replace: a row is then
// gathered before it is written (a long default would run over the next
// item of its own line), or gets its own text when it outgrows its line;
// either way it reads as the line alone gives it.
TEST(RowArena, LookupDefaultsLongerThanTheirFieldsReadAsTheLineGivesThem)
{
    QStringList lines;
    for (int i = 0; i < 6; ++i)
        lines << storedLine({{ISBN, u"978%1"_s.arg(i)}, {Title, u"t%1"_s.arg(i)}, {Purachase, QString(400, QLatin1Char('x'))},
                             {Price, u"1234"_s}, {Tax1, u"8"_s}, {Memo, QString(i * 40, QLatin1Char('m'))}});
    DataFile file;
    file.write(encodeText(joinLines(lines), TextEncoding::Utf16LE));
    for (const int length : {3, 420, 440, 900}) {
        LookupDefaults d;
        d.purachase = QString(length, QChar(u'購'));
        d.tax = u"10"_s;
        d.dateOut = true;
        d.todayY = u"2024"_s;
        d.todayM = u"03"_s;
        d.todayD = u"05"_s;
        const Rows rows = file.read(&d);
        ASSERT_EQ(rows.size(), size_t(lines.size()));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const auto single = ParseRowLine(lines[i], int(i), &d);
            ASSERT_TRUE(single);
            EXPECT_EQ(single->item(Purachase), d.purachase);
            EXPECT_EQ(single->item(Price), u"1234"_s);
            expectSameItems(rows[size_t(i)], *single, "default of " + std::to_string(length) + ", row " + std::to_string(i));
        }
    }
}

// Changing a row read from the file changes that row only: its copies (as
// the totals worker holds them) and the rows beside it keep their text, and
// copies outlive the loaded rows.
TEST(RowArena, ChangingARowLeavesItsCopiesAndNeighboursAlone)
{
    DataFile file;
    Rows rows = threeRows(file);
    ASSERT_EQ(rows.size(), 3u);
    const TBase copy = rows[1];
    Rows all = rows;
    EXPECT_TRUE(copy == rows[1]);

    rows[1].setItem(Title, u"変更"_s);
    EXPECT_EQ(rows[1].item(Title), u"変更"_s);
    EXPECT_EQ(rows[1].item(Memo), u"二の\r\nメモ"_s);
    EXPECT_EQ(rows[1].item(Cavinet), u"棚"_s);
    EXPECT_EQ(rows[1].item(UKNO), u"0"_s);
    EXPECT_FALSE(copy == rows[1]);
    for (const TBase *r : {&copy, const_cast<const TBase *>(&all[1])}) {
        EXPECT_EQ(r->item(Title), u"二"_s);
        EXPECT_EQ(r->item(Memo), u"二の\r\nメモ"_s);
    }
    EXPECT_EQ(rows[0].item(Title), u"一"_s);
    EXPECT_EQ(rows[2].item(Title), u"三"_s);
    EXPECT_EQ(rows[2].item(Memo), u"三の\r\nメモ"_s);

    // A value taken from the row itself, and a second change of a row that
    // already has its own text, with a copy taken in between.
    rows[0].setItem(SubTitle, rows[0].item(Memo));
    const TBase between = rows[0];
    rows[0].setItem(Title, u"再"_s);
    EXPECT_EQ(rows[0].item(SubTitle), u"一の\r\nメモ"_s);
    EXPECT_EQ(between.item(Title), u"一"_s);
    EXPECT_EQ(between.item(SubTitle), u"一の\r\nメモ"_s);

    rows[2].assign(QStringList{u"isbn"_s, u"全部"_s});
    EXPECT_EQ(rows[2].item(Title), u"全部"_s);
    EXPECT_EQ(rows[2].item(Memo), u""_s);
    EXPECT_EQ(all[2].item(Title), u"三"_s);
    EXPECT_EQ(all[0].item(SubTitle), u""_s);

    // The file's text lives on as long as any copy of one of its rows.
    rows.clear();
    rows.shrink_to_fit();
    all.clear();
    all.shrink_to_fit();
    EXPECT_EQ(copy.item(Title), u"二"_s);
    EXPECT_EQ(copy.item(Cavinet), u"棚"_s);
}

// Rows past 65,535 characters cannot be told apart by their offsets of 16
// bits: they read back whole from a file and from a line, next to ordinary
// rows, and a row grows past that length or shrinks below it by setItem.
TEST(RowArena, RowsLongerThanSixteenBitOffsets)
{
    const QString longA(40000, QLatin1Char('a')), longB(30000, QChar(u'本'));
    struct Case { QString line; TBase want; };
    const std::vector<Case> cases = {
        {storedLine({{Title, u"前"_s}}), expectedRow({{Title, u"前"_s}})},
        {storedLine({{Title, longA}, {Memo, longB}, {OtherNote3, u"end"_s}}),
         expectedRow({{Title, longA}, {Memo, longB}, {OtherNote3, u"end"_s}})},
        // 65,535 characters with the "0" of item 41: the longest row with 16-bit ends.
        {storedLine({{Title, QString(65534, QLatin1Char('x'))}}), expectedRow({{Title, QString(65534, QLatin1Char('x'))}})},
        {storedLine({{Title, QString(65535, QLatin1Char('y'))}}), expectedRow({{Title, QString(65535, QLatin1Char('y'))}})},
        {storedLine({{Title, u"後"_s}, {Memo, u"a$$b"_s}}), expectedRow({{Title, u"後"_s}, {Memo, u"a\r\nb"_s}})},
    };
    QStringList lines;
    for (const Case &c : cases) lines << c.line;
    DataFile file;
    file.write(encodeText(joinLines(lines), TextEncoding::Utf16LE));
    Rows rows = file.read();
    ASSERT_EQ(rows.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        expectSameItems(rows[i], cases[i].want, "file row " + std::to_string(i));
        const auto single = ParseRowLine(cases[i].line, 0);
        ASSERT_TRUE(single);
        expectSameItems(*single, cases[i].want, "line " + std::to_string(i));
        const auto back = ParseRowLine(FormatRowLine(rows[i]), 0);
        ASSERT_TRUE(back);
        EXPECT_TRUE(*back == rows[i]) << "row " << i << " written and read again";
    }

    const TBase longCopy = rows[1];
    rows[1].setItem(Title, u"短"_s); // back under 65,535 characters
    EXPECT_EQ(rows[1].item(Title), u"短"_s);
    EXPECT_EQ(rows[1].item(Memo), longB);
    EXPECT_EQ(rows[1].item(OtherNote3), u"end"_s);
    EXPECT_EQ(longCopy.item(Title), longA);

    rows[0].setItem(OtherNote1, longA + longB); // past it
    EXPECT_EQ(rows[0].item(Title), u"前"_s);
    EXPECT_EQ(rows[0].item(OtherNote1), longA + longB);
    EXPECT_EQ(rows[0].item(OtherNote2), u""_s);
    EXPECT_EQ(rows[0].item(UKNO), u"0"_s);
    expectSameItems(rows[4], cases[4].want, "row after the long ones");
}

// The totals worker reads a copy of the rows on its own thread while the
// session changes and drops its rows: the copies keep reading what they
// were, and counting references from both sides loses none.
TEST(RowArena, CopiesReadOnAnotherThreadWhileTheRowsChange)
{
    DataFile file;
    ASSERT_TRUE(WriteRowFile(generateCollection(3000, 7), nullptr, file.path, u"UNICODE"_s, false));
    Rows rows = file.read();
    ASSERT_EQ(rows.size(), 3000u);
    std::vector<QStringList> expected;
    for (const TBase &r : rows) {
        QStringList items;
        for (int n = 1; n <= kItemCount; ++n) items << r.itemString(n);
        expected.push_back(items);
    }
    auto shared = std::make_shared<const Rows>(rows);
    std::atomic<int> mismatches{0};
    auto reader = [&, shared] {
        for (int pass = 0; pass < 4; ++pass) {
            const Rows local = *shared; // copies made and dropped on this thread
            for (size_t i = 0; i < local.size(); ++i)
                for (int n = 1; n <= kItemCount; ++n)
                    if (local[i].item(n) != expected[i][n - 1]) ++mismatches;
        }
    };
    std::thread a(reader), b(reader);
    for (int pass = 0; pass < 4; ++pass) {
        Rows again = rows;
        for (size_t i = 0; i < rows.size(); i += 3) rows[i].setItem(Title, u"変更%1"_s.arg(pass));
    }
    rows.clear();
    rows.shrink_to_fit();
    shared.reset();
    a.join();
    b.join();
    EXPECT_EQ(mismatches.load(), 0);
}
