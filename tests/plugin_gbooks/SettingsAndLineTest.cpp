// The plug-in's settings, its request address, its pacing and its row line
// as the program's own reader takes it.
#include "Lookup.h"
#include "ResultLine.h"

#include "RowLine.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

using namespace gbooksfetch;

namespace {

// Writes the text in the named encoding. For UTF-16LE it puts the mark FF FE first, then the
// string's 16-bit units as raw bytes, size() * 2 of them, in the host's byte order, which matches
// UTF-16LE only on a little-endian host. Any other name goes through QStringEncoder with no mark,
// so the Shift_JIS file reaches the reader unmarked.
void writeIni(const QString &path, const QString &text, const char *encoding)
{
    QFile f(path);
    // ASSERT_TRUE here returns only from this helper, so the calling test goes on. Truncate lets
    // the loop rewrite the same path without old bytes surviving.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    if (QByteArray(encoding) == "UTF-16LE") {
        f.write("\xFF\xFE");
        f.write(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    } else {
        QStringEncoder enc(encoding);
        f.write(enc(text));
    }
}

// Clears both variables on creation and again on destruction. Otherwise a value already set in the
// shell would win over the file, and the values set below would reach later tests in the same
// process.
struct EnvGuard {
    EnvGuard()
    {
        unsetenv("GBOOKSFETCH_URL");
        unsetenv("GBOOKSFETCH_KEY");
    }
    ~EnvGuard()
    {
        unsetenv("GBOOKSFETCH_URL");
        unsetenv("GBOOKSFETCH_KEY");
    }
};

} // namespace

TEST(GbooksSettings, OptionFileThenEnvironment)
{
    EnvGuard env;
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";

    // A fresh temporary folder has no gbooksfetch.ini, so both values are the built-in ones. This
    // test passes the folder with a trailing slash; the others pass it without one.
    const Settings none = LoadSettings(folder);
    EXPECT_EQ(none.url, "https://www.googleapis.com/books/v1/volumes");
    EXPECT_EQ(none.key, "");

    // The program writes its INI files as UTF-16LE; a user's editor may
    // leave code page 932 without a mark.
    for (const char *encoding : {"UTF-16LE", "Shift_JIS"}) {
        SCOPED_TRACE(encoding);
        // Both encodings get the same text. It has a comment before any section and an [Other] Url
        // that must be passed over. It has spaces around the = of Url to be trimmed, and a
        // non-ASCII key that decodes right only if the reader picked the right encoding.
        writeIni(dir.filePath("gbooksfetch.ini"),
                 QStringLiteral("; 検索の設定\r\n[Other]\r\nUrl=https://wrong.example/\r\n"
                                "[GoogleBooks]\r\nUrl = https://books.example.jp/v1/volumes\r\nKey=鍵abc\r\n"),
                 encoding);
        const Settings s = LoadSettings(folder);
        EXPECT_EQ(s.url, "https://books.example.jp/v1/volumes");
        EXPECT_EQ(s.key, "鍵abc");
    }

    // Environment values win over the file, which still holds the Shift_JIS round's values.
    setenv("GBOOKSFETCH_URL", "http://127.0.0.1:9/books/v1/volumes", 1);
    setenv("GBOOKSFETCH_KEY", "envkey", 1);
    const Settings fromEnv = LoadSettings(folder);
    EXPECT_EQ(fromEnv.url, "http://127.0.0.1:9/books/v1/volumes");
    EXPECT_EQ(fromEnv.key, "envkey");

    // An empty Url in the file keeps the public endpoint.
    unsetenv("GBOOKSFETCH_URL");
    unsetenv("GBOOKSFETCH_KEY");
    // An empty Url counts as no value rather than as an empty address.
    writeIni(dir.filePath("gbooksfetch.ini"), QStringLiteral("[GoogleBooks]\r\nUrl=\r\n"), "UTF-16LE");
    EXPECT_EQ(LoadSettings(folder).url, "https://www.googleapis.com/books/v1/volumes");
}

TEST(GbooksSettings, RequestAddress)
{
    Settings s;
    EXPECT_EQ(VolumesRequestUrl(s, "9784003101018"),
              "https://www.googleapis.com/books/v1/volumes?q=isbn:9784003101018");
    // With a query already present, q is added with & instead of ?. The key is percent-encoded, so
    // + becomes %2B, / %2F, space %20, = %3D and & %26, and it cannot split into extra parameters.
    s.url = "https://example.jp/volumes?country=JP";
    s.key = "AIza+/ key=1&x";
    EXPECT_EQ(VolumesRequestUrl(s, "9784003101018"),
              "https://example.jp/volumes?country=JP&q=isbn:9784003101018&key=AIza%2B%2F%20key%3D1%26x");
}

TEST(GbooksSettings, OnlyHttpsOrThisMachine)
{
    for (const char *ok : {"https://www.googleapis.com/books/v1/volumes", "HTTPS://books.example/",
                           "http://127.0.0.1:8080/v", "http://localhost/v", "http://[::1]:9/v"})
        EXPECT_TRUE(UrlAllowed(ok)) << ok;
    for (const char *bad : {"http://www.googleapis.com/books/v1/volumes", "http://127.0.0.1.evil.example/",
                            "http://localhost.evil.example/", "file:///etc/passwd", "ftp://127.0.0.1/",
                            "https://", ""})
        EXPECT_FALSE(UrlAllowed(bad)) << bad;
}

// Each [Entry] value falls back on its own: the file sets two keys, so read keeps its default.
TEST(GbooksSettings, EntryDefaultsFromTheProgramFolder)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const EntryDefaults none = LoadEntryDefaults(folder);
    EXPECT_EQ(none.purachase, "購入");
    EXPECT_EQ(none.tax, "0");
    EXPECT_EQ(none.read, "既読");
    writeIni(dir.filePath("Setting.ini"), QStringLiteral("[Entry]\r\nPurachaseSet=未購入\r\nTaxSet=10\r\n"),
             "UTF-16LE");
    const EntryDefaults set = LoadEntryDefaults(folder);
    EXPECT_EQ(set.purachase, "未購入");
    EXPECT_EQ(set.tax, "10");
    EXPECT_EQ(set.read, "既読");
}

// The last request time is kept in gbooksfetch.stamp inside the folder, so two separate objects
// are still held 400 ms apart. The check allows 350 ms.
TEST(GbooksPacer, RequestsStayApartAcrossCalls)
{
    using Clock = std::chrono::steady_clock;
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const auto start = Clock::now();
    Pacer(folder, 400).wait(); // nothing asked yet: no wait
    Pacer(folder, 400).wait(); // a new call (a new object) still waits
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(350));

    // A stamp from the future (clock set back) is no reason to stall.
    std::ofstream(folder + "/gbooksfetch.stamp", std::ios::trunc) << "99999999999999\n";
    const auto again = Clock::now();
    Pacer(folder, 60000).wait();
    EXPECT_LT(Clock::now() - again, std::chrono::seconds(30));
}

// Item numbers are one-based, so fISBN comes back as item 1 and fTitle as item 2.
TEST(GbooksResultLine, TheProgramReadsTheRowBack)
{
    ResultFields f;
    f[fISBN] = "9780132350884";
    f[fTitle] = "Clean Code, \"2nd\"";
    f[fSubTitle] = "A Handbook\nof Craft";
    f[fOtherAuthor] = "Ralph Johnson、John Vlissides";
    f[fPublication] = "Pearson Education";
    f[fFirstY] = "2008";
    f[fFirstM] = "08";
    f[fFirstD] = "**";
    f[fMemo] = "line one, \"quoted\"\r\nline two\nline three $ sign";
    f[fFrontCover] = "https://books.google.com/books/content?id=x&img=1";
    f[fRead] = "既読";
    const std::string line = FormatResultLine(f);
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 70) << "71 fields";

    const auto row = korvel::ParseRowLine(QString::fromStdString(line), 0);
    ASSERT_TRUE(row) << line;
    EXPECT_EQ(row->itemString(1), QStringLiteral("9780132350884"));
    // The ASCII comma and double quote come back as fullwidth ， and ”, so they cannot split the
    // row.
    EXPECT_EQ(row->itemString(2), QStringLiteral("Clean Code， ”2nd”"));
    EXPECT_EQ(row->itemString(4), QStringLiteral("A Handbook of Craft")) << "a single-line item keeps one line";
    EXPECT_EQ(row->itemString(10), QStringLiteral("Ralph Johnson、John Vlissides"));
    EXPECT_EQ(row->itemString(13), QStringLiteral("Pearson Education"));
    EXPECT_EQ(row->itemString(26), QStringLiteral("2008"));
    EXPECT_EQ(row->itemString(27), QStringLiteral("08"));
    EXPECT_EQ(row->itemString(28), QStringLiteral("**"));
    // The memo keeps its lines: a bare \n comes back as \r\n beside the existing \r\n.
    EXPECT_EQ(row->itemString(37), QStringLiteral("line one， ”quoted”\r\nline two\r\nline three $ sign"));
    EXPECT_EQ(row->itemString(38), QStringLiteral("https://books.google.com/books/content?id=x&img=1"));
    EXPECT_EQ(row->itemString(47), QStringLiteral("既読"));
    EXPECT_EQ(row->itemString(41), QStringLiteral("0")) << "no user category";

    EXPECT_EQ(FormatResultLine(ResultFields{}), std::string(70, ','));
}
