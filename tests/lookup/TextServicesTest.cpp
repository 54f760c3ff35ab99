// Text services: the EUC-JP file conversion, Base64 of the old password
// format, percent-encoding and file extensions.
#include "DownloadOperation.h"
#include "TextServices.h"
#include "Cp932.h"
#include "FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace korvel;

namespace {

QByteArray convertFile(const QByteArray &bytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dl.txt"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    EXPECT_TRUE(ConvertEucFileToSjis(path));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

TEST(JisToSjis, Table)
{
    struct Case { int row, cell; quint8 first, second; };
    const Case cases[] = {
        {0x24, 0x22, 0x82, 0xA0}, // あ
        {0x21, 0x21, 0x81, 0x40}, // ideographic space
        {0x21, 0x60, 0x81, 0x80}, // odd row, cell >= 0x60
        {0x30, 0x21, 0x88, 0x9F}, // 亜
        {0x5F, 0x21, 0xE0, 0x40}, // first row above 0x5E
        {0x7E, 0x7E, 0xEF, 0xFC},
    };
    for (const Case &c : cases) {
        const auto sjis = JisToSjis(c.row, c.cell);
        EXPECT_EQ(sjis[0], c.first) << std::hex << c.row << "/" << c.cell;
        EXPECT_EQ(sjis[1], c.second) << std::hex << c.row << "/" << c.cell;
    }
}

TEST(ConvertEucFileToSjis, AsciiOnlyChangesLineEnds)
{
    EXPECT_EQ(convertFile("abc\nde\rf\r\ng"), QByteArray("abc\r\nde\r\nf\r\ng\r\n"));
    EXPECT_EQ(convertFile("one\r\n"), QByteArray("one\r\n"));
}

TEST(ConvertEucFileToSjis, JapaneseTextMatchesShiftJis)
{
    const QString text = QStringLiteral("日本語のテキスト、漢字と記号①");
    // ① is an NEC extension at row 0x2D, outside strict EUC-JP; build the bytes by hand.
    QStringEncoder euc("EUC-JP");
    QByteArray eucBytes = euc.encode(text.chopped(1));
    eucBytes += "\xAD\xA1";
    const QByteArray expected = encodeCp932(text) + "\r\n";
    ASSERT_FALSE(euc.hasError());
    EXPECT_EQ(convertFile(eucBytes + "\n"), expected);
}

TEST(ConvertEucFileToSjis, SingleShiftAndTruncatedLead)
{
    // 8E B1: half-width katakana ｱ; a lead byte at the line end pairs with cell 0.
    EXPECT_EQ(convertEucLineToSjis("\x8E\xB1x"), QByteArray("\xB1x"));
    EXPECT_EQ(convertEucLineToSjis("a\xA4"), QByteArray("a\x82\x7E"));
    EXPECT_EQ(convertEucLineToSjis("\x80\xFF"), QByteArray("\x80\xFF"));
}

// A conversion cut short by a full disk fails and leaves the file as it was,
// with no temporary file beside it.
TEST(ConvertEucFileToSjis, CutShortWriteFailsAndKeepsTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dl.txt"));
    QByteArray euc;
    for (int i = 0; i < 4000; ++i)
        euc += "\xC6\xFC\xCB\xDC\n"; // 日本: the result grows by a CR per line
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(euc), euc.size());
    }
    {
        test::FileSizeLimit limit(euc.size() + 1024);
        ASSERT_TRUE(limit.active());
        EXPECT_FALSE(ConvertEucFileToSjis(path));
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), euc);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("dl.txt")});
}

TEST(ConvertEucFileToSjis, MissingFileIsLeftAlone)
{
    QTemporaryDir dir;
    EXPECT_FALSE(ConvertEucFileToSjis(dir.filePath(QStringLiteral("none.txt"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none.txt"))));
}

TEST(Base64Text, EncodeAndDecode)
{
    EXPECT_EQ(Base64EncodeText(QStringLiteral("user:pass")), QStringLiteral("dXNlcjpwYXNz"));
    EXPECT_EQ(Base64EncodeText(QString()), QString());
    EXPECT_EQ(Base64EncodeText(QStringLiteral("user:")), QStringLiteral("dXNlcjo="));
    // Non-alphabet characters are skipped; "=" ends the data.
    EXPECT_EQ(Base64DecodeText(QStringLiteral("dXNl\r\ncjpw YXNz")), QStringLiteral("user:pass"));
    EXPECT_EQ(Base64DecodeText(QStringLiteral("YQ==YWJj")), QStringLiteral("a"));
    const QString latin1 = QString::fromLatin1("p\xE4ss\xFF\x01");
    EXPECT_EQ(Base64DecodeText(Base64EncodeText(latin1)), latin1);
}

TEST(PercentEncodeUtf8, EveryByteEncoded)
{
    EXPECT_EQ(PercentEncodeUtf8(QStringLiteral("2024")), QStringLiteral("%32%30%32%34"));
    EXPECT_EQ(PercentEncodeUtf8(QStringLiteral("ア")), QStringLiteral("%E3%82%A2"));
    EXPECT_EQ(PercentEncodeUtf8(QString()), QString());
}

TEST(ExtensionOf, Table)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("a/cover.jpg"), QStringLiteral("jpg")},
        {QStringLiteral("noext"), QStringLiteral("noext")},
        {QString(), QString()},
        {QStringLiteral("ends."), QString()},
        {QStringLiteral("http://h/a.b/c"), QStringLiteral("b/c")},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(ExtensionOf(in), out) << in.toStdString();
}

} // namespace
