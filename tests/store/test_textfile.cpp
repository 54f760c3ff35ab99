#include "TextFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include "TestUtil.h"
#include <gtest/gtest.h>

#include <iconv.h>

using namespace korvel;
using namespace Qt::Literals::StringLiterals;

namespace {

// An independent decoder (glibc iconv) to check what the writers produce.
QString iconvDecode(const QByteArray &bytes, const char *from)
{
    iconv_t cd = iconv_open("UTF-16LE", from);
    if (cd == iconv_t(-1)) return u"<no converter>"_s;
    QByteArray in = bytes;
    QByteArray out(in.size() * 4 + 16, '\0');
    char *ip = in.data();
    size_t il = size_t(in.size());
    char *op = out.data();
    size_t ol = size_t(out.size());
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (r == size_t(-1)) return u"<invalid>"_s;
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(out.constData()),
                              (out.size() - qsizetype(ol)) / 2);
}

const QString kTricky = u"髙橋①㈱～ｱｶﾞabc"_s;

} // namespace

TEST(TextFile, ShiftJisFixtureReadsWithWindowsMapping)
{
    TextEncoding enc = TextEncoding::Utf8;
    bool exists = false;
    const QStringList lines = readLines(KORVEL_TEST_DATA "/io/sjis_rows.dat", &enc, &exists);
    EXPECT_TRUE(exists);
    EXPECT_EQ(enc, TextEncoding::Cp932);
    ASSERT_EQ(lines.size(), 3); // CR LF, LF, and no final break
    EXPECT_TRUE(lines[0].startsWith(u"9784000000001,髙橋くんの本～上～,ﾀｶﾊｼｸﾝﾉﾎﾝ,"_s));
    EXPECT_TRUE(lines[0].contains(u"①"_s));
    EXPECT_TRUE(lines[0].contains(u"㈱岩波書店"_s));
    // 0x8160 is U+FF5E on Windows, not the JIS WAVE DASH.
    EXPECT_FALSE(lines[0].contains(QChar(0x301C)));
    EXPECT_TRUE(lines[2].startsWith(u"B000000003,最後の行"_s));
}

TEST(TextFile, ByteOrderMarksSelectTheEncodingAndAreRemoved)
{
    const QString text = u"一行目\r\n"_s + kTricky;
    struct Case { QByteArray bytes; TextEncoding enc; };
    QByteArray be("\xFE\xFF", 2);
    for (QChar c : text) { be.append(char(c.unicode() >> 8)); be.append(char(c.unicode() & 0xFF)); }
    const Case cases[] = {
        {QByteArray("\xEF\xBB\xBF") + text.toUtf8(), TextEncoding::Utf8},
        {encodeText(text, TextEncoding::Utf16LE), TextEncoding::Utf16LE},
        {be, TextEncoding::Utf16BE},
        {encodeText(text, TextEncoding::Cp932), TextEncoding::Cp932},
    };
    for (const Case &c : cases) {
        const DecodedText d = decodeText(c.bytes);
        EXPECT_EQ(d.encoding, c.enc) << encodingLabel(c.enc);
        EXPECT_EQ(d.text, text) << encodingLabel(c.enc);
        EXPECT_FALSE(d.decodeError);
    }
    // UTF-8 without a mark is not guessed: it is read as CP932 (and shows as damaged).
    EXPECT_NE(decodeText(u"日本"_s.toUtf8()).text, u"日本"_s);
    EXPECT_TRUE(decodeText(QByteArray("\xEF\xBB\xBF\xFF", 4)).decodeError);
    EXPECT_TRUE(decodeText(QByteArray("ab\x81", 3)).decodeError); // cut in the middle of a character
}

// The buffer a file is parsed in holds the text decodeText gives; only
// UTF-16LE of even length is kept as read, without a second copy.
TEST(TextFile, DecodedBufferHoldsWhatDecodeTextGives)
{
    const QString text = u"一行目\r\n"_s + kTricky;
    const QByteArray le = encodeText(text, TextEncoding::Utf16LE);
    const QByteArray bom("\xFF\xFE", 2);
    struct Case { const char *name; QByteArray bytes; bool kept; };
    const Case cases[] = {
        {"utf-16le", le, true},
        {"utf-16le, odd length", le + QByteArray("\x41", 1), false},
        {"utf-16le, a second mark", bom + le, true},
        {"utf-16le, a third mark", bom + bom + le, true},
        {"utf-16le, a reversed mark", le.left(2) + QByteArray("\xFE\xFF", 2) + le.mid(2), true},
        {"utf-16le, lone surrogates", bom + QByteArray("\x00\xD8\x41\x00\x00\xDC", 6), true},
        {"utf-16le, mark only", bom, true},
        {"empty", QByteArray(), false},
        {"utf-8", encodeText(text, TextEncoding::Utf8), false},
        {"utf-8, damaged", QByteArray("\xEF\xBB\xBF" "a\r\n\xFF", 7), false},
        {"cp932, damaged", QByteArray("ok\r\nab\x81", 7), false},
    };
    for (const Case &c : cases) {
        const DecodedText want = decodeText(c.bytes);
        const DecodedBuffer got = decodeBuffer(QByteArray(c.bytes));
        EXPECT_EQ(got.view().toString(), want.text) << c.name;
        EXPECT_EQ(got.encoding, want.encoding) << c.name;
        EXPECT_EQ(got.badLines, want.badLines) << c.name;
        EXPECT_EQ(got.inBytes(), c.kept) << c.name;
    }
}

// Counted in blocks: texts of every length around the block size, with
// every mix of CR, LF and other characters, count as forEachLine splits.
TEST(TextFile, NonEmptyLinesCountAsForEachLineFindsThem)
{
    quint32 seed = 12345;
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int length = 0; length < 140; ++length) {
        for (int trial = 0; trial < 20; ++trial) {
            QString text;
            for (int i = 0; i < length; ++i) {
                const quint32 r = next() % 8;
                text += r == 0 ? QChar(u'\r') : r == 1 ? QChar(u'\n') : r == 2 ? QChar(0x0D0A) : QChar(u'a');
            }
            qsizetype want = 0;
            forEachLine(text, [&](QStringView l) { want += !l.isEmpty(); });
            ASSERT_EQ(countNonEmptyLines(text), want) << length << " " << trial;
        }
    }
}

TEST(TextFile, SplitLinesAtEveryKindOfBreak)
{
    struct Case { QString text; QStringList lines; };
    const Case cases[] = {
        {u""_s, {}},
        {u"a"_s, {u"a"_s}},
        {u"a\r\nb\r\n"_s, {u"a"_s, u"b"_s}},
        {u"a\rb\nc"_s, {u"a"_s, u"b"_s, u"c"_s}},
        {u"a\r\n\r\nb"_s, {u"a"_s, u""_s, u"b"_s}},
        {u"a\n\rb"_s, {u"a"_s, u""_s, u"b"_s}}, // LF CR is two breaks
        {u"\n"_s, {u""_s}},
        {u"a\r"_s, {u"a"_s}},
    };
    for (const Case &c : cases) EXPECT_EQ(splitLines(c.text), c.lines) << c.text.toStdString();
}

TEST(TextFile, Cp932WriterKeepsWindowsCharactersAndMarksLoss)
{
    bool lossy = true;
    const QByteArray sj = encodeText(kTricky, TextEncoding::Cp932, &lossy);
    EXPECT_FALSE(lossy);
    EXPECT_EQ(decodeText(sj).text, kTricky);
    EXPECT_EQ(encodeText(u"～"_s, TextEncoding::Cp932), QByteArray("\x81\x60"));
    // The JIS-style wave dash and minus sign are written as their code page 932 forms.
    EXPECT_EQ(encodeText(u"\u301C\u2212"_s, TextEncoding::Cp932, &lossy), QByteArray("\x81\x60\x81\x7C"));
    EXPECT_FALSE(lossy);
    // Unmappable characters become '?', as on Windows, not ICU's substitute bytes.
    EXPECT_EQ(encodeText(u"a€b😀"_s, TextEncoding::Cp932, &lossy), QByteArray("a?b?"));
    EXPECT_TRUE(lossy);
}

TEST(TextFile, EucAndJisWritersReadBackWithIconv)
{
    const QString text = u"漢字ｱ①㈱～abc"_s;
    const QByteArray euc = encodeText(text, TextEncoding::Euc);
    EXPECT_EQ(iconvDecode(euc, "EUC-JP-MS"), text);
    EXPECT_TRUE(euc.contains(QByteArray("\x8E\xB1"))); // half-width ｱ via single shift 2
    // 髙 (an IBM extension in code page 932) goes out as its NEC-selected code, row 92.
    EXPECT_EQ(encodeText(u"髙"_s, TextEncoding::Euc), QByteArray("\xFC\xE2"));

    const QByteArray jis = encodeText(u"漢字ｱｶﾞabc"_s, TextEncoding::Jis);
    EXPECT_EQ(iconvDecode(jis, "ISO-2022-JP"), u"漢字アガabc"_s); // half-width kana written full-width
    EXPECT_TRUE(jis.endsWith("abc"));
    EXPECT_EQ(encodeText(u"①x"_s, TextEncoding::Jis), QByteArray("\x1b$B\x2d\x21\x1b(Bx"));
    EXPECT_EQ(encodeText(u"あ"_s, TextEncoding::Jis), QByteArray("\x1b$B\x24\x22\x1b(B"));
}

TEST(TextFile, EncodingNamesOfTheRowWriter)
{
    EXPECT_EQ(encodingFromName(u"SHIFTJIS"_s), TextEncoding::Cp932);
    EXPECT_EQ(encodingFromName(u"JIS"_s), TextEncoding::Jis);
    EXPECT_EQ(encodingFromName(u"EUC"_s), TextEncoding::Euc);
    EXPECT_EQ(encodingFromName(u"UTF8"_s), TextEncoding::Utf8);
    EXPECT_EQ(encodingFromName(u"UNICODE"_s), TextEncoding::Utf16LE);
    EXPECT_EQ(encodingFromName(u"whatever"_s), TextEncoding::Utf16LE);
}

TEST(TextFile, WriteLinesProducesBomAndCrLf)
{
    QTemporaryDir dir;
    const QString p = dir.filePath(u"out.dat"_s);
    ASSERT_TRUE(writeLines(p, {u"あ"_s, u"b"_s}));
    EXPECT_EQ(fileBytes(p), QByteArray("\xFF\xFE\x42\x30\r\0\n\0b\0\r\0\n\0", 14));
    ASSERT_TRUE(writeLines(p, {u"あ"_s}, TextEncoding::Utf8));
    EXPECT_EQ(fileBytes(p), QByteArray("\xEF\xBB\xBF\xE3\x81\x82\r\n"));
    ASSERT_TRUE(writeLines(p, {u"あ"_s}, TextEncoding::Cp932));
    EXPECT_EQ(fileBytes(p), QByteArray("\x82\xA0\r\n"));

    QString error;
    EXPECT_FALSE(writeLines(dir.filePath(u"missing/x.dat"_s), {u"a"_s}, TextEncoding::Utf16LE, &error));
    EXPECT_FALSE(error.isEmpty());
    bool exists = true;
    EXPECT_TRUE(readLines(dir.filePath(u"none.dat"_s), nullptr, &exists).isEmpty());
    EXPECT_FALSE(exists);
}

TEST(TextFile, ConvertFileToUnicodeRewritesOnlyOtherEncodings)
{
    QTemporaryDir dir;
    const QString p = dir.filePath(u"BaseData.dat"_s);
    QFile::copy(KORVEL_TEST_DATA "/io/sjis_rows.dat", p);
    QFile::setPermissions(p, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QStringList before = readLines(p);
    ASSERT_TRUE(convertFileToUnicode(p));
    const QByteArray after = fileBytes(p);
    EXPECT_TRUE(after.startsWith("\xFF\xFE"));
    TextEncoding enc;
    EXPECT_EQ(readLines(p, &enc), before);
    EXPECT_EQ(enc, TextEncoding::Utf16LE);
    // The text is kept as it was, line breaks included (the last line had none).
    EXPECT_FALSE(decodeText(after).text.endsWith(u'\n'));

    ASSERT_TRUE(convertFileToUnicode(p)); // already converted: left alone
    EXPECT_EQ(fileBytes(p), after);

    const QString missing = dir.filePath(u"none.ini"_s);
    EXPECT_TRUE(convertFileToUnicode(missing));
    EXPECT_FALSE(QFile::exists(missing));
}
