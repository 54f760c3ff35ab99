// Code page 932 as Windows converts it, checked against known Windows
// mappings and, code by code, against glibc iconv "CP932".
#include "Collection.h"
#include "Cp932.h"
#include "RecordingPrompts.h"
#include "TextFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <iconv.h>

#include <optional>

using namespace korvel;
using namespace Qt::Literals::StringLiterals;

namespace {

// glibc's converter, one sequence at a time; nullopt when it refuses.
class Iconv {
public:
    Iconv(const char *to, const char *from) : m_cd(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (valid()) iconv_close(m_cd);
    }
    bool valid() const { return m_cd != iconv_t(-1); }
    std::optional<QByteArray> convert(QByteArray in)
    {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        QByteArray out(64, '\0');
        char *ip = in.data(), *op = out.data();
        size_t il = size_t(in.size()), ol = size_t(out.size());
        if (iconv(m_cd, &ip, &il, &op, &ol) == size_t(-1)) return std::nullopt;
        out.truncate(out.size() - qsizetype(ol));
        return out;
    }

private:
    iconv_t m_cd;
};

QByteArray bytesOfCode(int code)
{
    QByteArray b;
    if (code >= 0x100) b.append(char(code >> 8));
    b.append(char(code & 0xFF));
    return b;
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(Cp932, DecodesAsWindows)
{
    struct Case { QByteArray bytes; char16_t ch; };
    const Case cases[] = {
        // Single bytes where ICU's Shift_JIS differs from Windows.
        {"\x80", 0x0080}, {"\xA0", 0xF8F0}, {"\xFD", 0xF8F1}, {"\xFE", 0xF8F2}, {"\xFF", 0xF8F3},
        {"\x7F", 0x007F}, {"\x1A", 0x001A}, {"\x1C", 0x001C}, {"\x5C", 0x005C}, {"\x7E", 0x007E},
        {"\xA1", 0xFF61}, {"\xDF", 0xFF9F},
        // Pairs: the wave dash and friends as code page 932 has them.
        {"\x81\x60", 0xFF5E}, {"\x81\x7C", 0xFF0D}, {"\x81\x61", 0x2225}, {"\x81\x5C", 0x2015},
        {"\x81\x91", 0xFFE0}, {"\x81\xCA", 0xFFE2}, {"\x82\xA0", 0x3042},
        // NEC row 13, NEC-selected IBM and IBM extensions, the user area.
        {"\x87\x40", 0x2460}, {"\x87\x82", 0x2116}, {"\xED\x40", 0x7E8A}, {"\xFA\x40", 0x2170},
        {"\xFB\xFC", 0x9AD9}, {"\xFC\x4B", 0x9ED1}, {"\xF0\x40", 0xE000}, {"\xF9\xFC", 0xE757},
    };
    for (const Case &c : cases) {
        QList<qsizetype> bad;
        EXPECT_EQ(decodeCp932(c.bytes, &bad), QString(QChar(c.ch))) << c.bytes.toHex().constData();
        EXPECT_TRUE(bad.isEmpty()) << c.bytes.toHex().constData();
    }
}

TEST(Cp932, BytesWithoutACharacterAreReplacedInPlaceAndReported)
{
    struct Case { QByteArray bytes; QString text; QList<qsizetype> bad; };
    const Case cases[] = {
        {"a\x81,b", u"a\uFFFD,b"_s, {1}},          // a lead byte never swallows a comma
        {"a\x81\r\nb", u"a\uFFFD\r\nb"_s, {1}},    // nor a line break
        {"\x85\x40x", u"\uFFFDx"_s, {0}},          // a pair of an empty row is one character
        {"\xEF\xFC\x82\xA0", u"\uFFFDあ"_s, {0}},
        {"x\x81\x7F", u"x\uFFFD\u007F"_s, {1}},    // 0x7F is no trail byte
        {"ab\x9F", u"ab\uFFFD"_s, {2}},            // cut after the lead byte
        {"\xFC\xFC\xFC\xFC", u"\uFFFD\uFFFD"_s, {0, 1}},
    };
    for (const Case &c : cases) {
        QList<qsizetype> bad;
        EXPECT_EQ(decodeCp932(c.bytes, &bad), c.text) << c.bytes.toHex().constData();
        EXPECT_EQ(bad, c.bad) << c.bytes.toHex().constData();
    }
}

TEST(Cp932, EncodesAsWindowsWithBestFitAndQuestionMarks)
{
    struct Case { QString text; QByteArray bytes; QList<qsizetype> unmappable; };
    const Case cases[] = {
        {u"\u301C\u2212\u2016\u2014"_s, "\x81\x60\x81\x7C\x81\x61\x81\x5C", {}},
        {u"\uFF5E\uFF0D"_s, "\x81\x60\x81\x7C", {}},
        {u"\u00A2\u00A3\u00AC\u00A5\u203E"_s, "\x81\x91\x81\x92\x81\xCA\x5C\x7E", {}},
        {u"\u0080\uF8F0\uF8F1\uF8F2\uF8F3\u007F"_s, "\x80\xA0\xFD\xFE\xFF\x7F", {}},
        // Characters with several codes take the one Windows writes.
        {u"≒∵¬"_s, "\x81\xE0\x81\xE6\x81\xCA", {}},   // JIS X 0208 before NEC row 13 and IBM
        {u"Ⅰ"_s, "\x87\x54", {}},                     // NEC row 13 before IBM
        {u"ⅰ髙"_s, "\xFA\x40\xFB\xFC", {}},           // IBM before NEC-selected IBM
        {u"a€b😀c\uFFFD"_s, "a?b?c?", {1, 3, 6}},     // a surrogate pair is one '?'
        {QChar(0xD800) + u"x"_s, "?x", {0}},
        {QString(QChar(0)) + u"あ"_s, QByteArray("\0\x82\xA0", 3), {}},
    };
    for (const Case &c : cases) {
        QList<qsizetype> unmappable;
        EXPECT_EQ(encodeCp932(c.text, &unmappable), c.bytes) << c.text.toStdString();
        EXPECT_EQ(unmappable, c.unmappable) << c.text.toStdString();
    }
}

TEST(Cp932, EveryCodeMatchesIconvAndRoundTrips)
{
    Iconv toUtf16("UTF-16LE", "CP932");
    Iconv fromUtf16("CP932", "UTF-16LE");
    if (!toUtf16.valid() || !fromUtf16.valid()) GTEST_SKIP() << "glibc iconv has no CP932 here";

    // glibc refuses the five single bytes Windows maps to U+0080 and the
    // private-use U+F8F0-U+F8F3; everything else must agree.
    const QByteArray windowsOnly("\x80\xA0\xFD\xFE\xFF");
    int pairs = 0;
    for (int code = 0; code <= 0xFCFC; ++code) {
        const bool single = code < 0x100;
        if (single ? isCp932LeadByte(quint8(code))
                   : !isCp932LeadByte(quint8(code >> 8)) || !isCp932TrailByte(quint8(code & 0xFF)))
            continue;
        const QByteArray bytes = bytesOfCode(code);
        const char16_t ours = cp932CharOf(code);
        const auto theirs = toUtf16.convert(bytes);
        if (single && windowsOnly.contains(char(code))) {
            EXPECT_NE(ours, 0);
        } else if (!theirs) {
            EXPECT_EQ(ours, 0) << std::hex << code;
            EXPECT_EQ(decodeCp932(bytes), u"\uFFFD"_s) << std::hex << code;
            continue;
        } else {
            ASSERT_EQ(theirs->size(), 2) << std::hex << code;
            EXPECT_EQ(ours, char16_t(quint8(theirs->at(0)) | (quint8(theirs->at(1)) << 8))) << std::hex << code;
        }
        if (!single) ++pairs;
        // Back again: the same code, or the one Windows prefers for the character.
        const int back = cp932CodeOf(ours);
        EXPECT_EQ(cp932CharOf(back), ours) << std::hex << code;
        EXPECT_EQ(decodeCp932(bytes), QString(QChar(ours)));
    }
    EXPECT_EQ(pairs, 9604); // every assigned pair, the user area included

    // Encoding: every character glibc writes is written the same way.
    for (int c = 1; c <= 0xFFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const char16_t ch = char16_t(c);
        const auto theirs = fromUtf16.convert(QByteArray(reinterpret_cast<const char *>(&ch), 2));
        const int ours = cp932CodeOf(ch);
        if (theirs) {
            EXPECT_EQ(bytesOfCode(ours), *theirs) << std::hex << c;
        } else if (ours >= 0) {
            // Ours alone: the Windows single bytes and U+00A6 (best fit).
            EXPECT_TRUE(c == 0x80 || (c >= 0xF8F0 && c <= 0xF8F3) || c == 0xA6) << std::hex << c;
        }
    }
}

// Bytes that ICU's Shift_JIS turned into U+001A, a field separator, moved
// every later item of the row one column on.
TEST(Cp932, Cp932BytesNeverShiftColumns)
{
    const QString path = QStringLiteral(KORVEL_TEST_DATA "/io/cp932_odd_bytes.dat");
    Rows rows;
    const LoadResult r = readRowFile(path, rows);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.encoding, TextEncoding::Cp932);
    ASSERT_EQ(rows.size(), 2u);

    const TBase &a = rows[0];
    EXPECT_EQ(a.item(1), u"9784000000001");
    EXPECT_EQ(a.item(2), u"題名\u0080A");
    EXPECT_EQ(a.item(3), u"ﾀﾞｲﾒｲ");
    EXPECT_EQ(a.item(4), u"副\uF8F0題");
    EXPECT_EQ(a.item(6), u"著者");
    EXPECT_EQ(a.item(13), u"出版\uF8F1\uF8F2\uF8F3社");
    EXPECT_EQ(a.item(21), u"購入");
    EXPECT_EQ(a.item(22), u"1000");
    EXPECT_EQ(a.item(23), u"5");
    EXPECT_EQ(a.item(24), u"900");
    EXPECT_EQ(a.item(25), u"8");
    EXPECT_EQ(a.item(26), u"2003");
    EXPECT_EQ(a.item(42), u"棚\u007F1");
    EXPECT_EQ(a.item(47), u"既読");

    const TBase &b = rows[1];
    EXPECT_EQ(b.item(18), u"memo\uFFFD");
    EXPECT_EQ(b.item(19), u"x\uFFFDy");
    EXPECT_EQ(b.item(21), u"未購入");
    EXPECT_EQ(b.item(22), u"2000");
    EXPECT_EQ(b.item(23), u"10");
    EXPECT_EQ(b.item(47), u"未読");

    // The undecodable bytes are reported with their line; the first row's
    // odd bytes are characters and are written back as they were.
    const DecodedText d = readTextFile(path);
    EXPECT_TRUE(d.decodeError);
    EXPECT_EQ(d.badLines, QList<int>{2});
    EXPECT_EQ(r.undecodableLines, QList<int>{2});
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.dat"));
    ASSERT_TRUE(WriteRowFile(rows, nullptr, out, QStringLiteral("SHIFTJIS"), false));
    const QByteArray original = readBytes(path);
    const qsizetype firstLine = original.indexOf('\n') + 1;
    EXPECT_EQ(readBytes(out).left(firstLine), original.left(firstLine));
}

// Opening such a file loads every row and names the line with a lost byte.
TEST(Cp932, UndecodableBytesAreToldWithTheirLine)
{
    QTemporaryDir dir;
    QFile::copy(QStringLiteral(KORVEL_TEST_DATA "/io/cp932_odd_bytes.dat"), dir.filePath(QStringLiteral("BaseData.dat")));
    test::RecordingPrompts prompts;
    Collection c(prompts);
    c.setDataDir(dir.path());
    ASSERT_TRUE(c.LoadCollection().ok);
    EXPECT_EQ(c.size(), 2);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_TRUE(prompts.shown[0].text.contains(QStringLiteral("\r\n2行目を確認してください")));
}

TEST(Cp932, BadLinesCountLinesAsTheLineSplitterDoes)
{
    // LF CR is two breaks, CR LF one; lines are numbered from 1.
    const DecodedText d = decodeText(QByteArray("ok\r\n\x81\nok\n\r\x85\x40\rx\x81\x81\x81"));
    EXPECT_EQ(d.badLines, (QList<int>{2, 5, 6}));
    EXPECT_EQ(splitLines(d.text).size(), 6);
    EXPECT_TRUE(decodeText(QByteArray("plain\r\n")).badLines.isEmpty());
}
