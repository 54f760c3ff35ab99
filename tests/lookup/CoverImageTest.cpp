// ResolveCoverImage: local covers, the image cache, downloads from a real
// local server and the two messages.
#include "DownloadOperation.h"
#include "FileSizeLimit.h"
#include "LocalServers.h"
#include "RecordingPrompts.h"
#include "StopFlag.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace korvel;
using korvel::test::HttpServer;

namespace {

const QString kIsbnName = QStringLiteral("ISBN/JAN");

// Writing through QFile and letting it close at the end of scope flushes the bytes to disk. An
// ASSERT here only leaves this helper, so the calling test keeps running after a failed open.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Lists every file under root, hidden ones included, as paths relative to root. The list is sorted
// so it can be compared with a fixed QStringList whatever order the directory gives. A root that
// does not exist yields an empty list, which is what the tests expect when the cache folder was
// never created.
QStringList allFiles(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

class CoverImage : public ::testing::Test {
protected:
    // One server serves every test in the suite, so no test may rely on a request an earlier test
    // made or did not make.
    static void SetUpTestSuite()
    {
        s_server = new HttpServer;
        ASSERT_TRUE(s_server->start());
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    // Each test gets a new home folder. The cache folder's path is set but not created, and the
    // no-image file is written so the fallback path always exists. StopFlag is shared global
    // state, so it is reset here before any test checks it.
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        QDir(m_home.path()).mkpath(QStringLiteral("temp"));
        m_cache.imageCacheDir = m_home.filePath(QStringLiteral("ImageCache"));
        m_cache.noImagePath = m_home.filePath(QStringLiteral("temp/noimage.jpg"));
        m_cache.isbnItemName = kIsbnName;
        writeFile(m_cache.noImagePath, "no image");
        StopFlag() = false;
    }
    QString cached(const QString &name) const { return QDir(m_cache.imageCacheDir).filePath(name); }
    static QString url(const QString &p) { return s_server->url(p); }
    // The prompts go to m_prompts, so every message is recorded in shown rather than displayed,
    // and tests can count and read them.
    QString resolve(const QString &cover, const QString &key)
    {
        return ResolveCoverImage(cover, key, m_cache, m_prompts);
    }

    QTemporaryDir m_home;
    CoverCache m_cache;
    test::RecordingPrompts m_prompts;
    static HttpServer *s_server;
};
HttpServer *CoverImage::s_server = nullptr;

// The first call downloads into the cache under the key plus the URL's ".jpg". The second call
// passes an address that would fail, yet still gets the cached path, which shows the cache is
// checked before any request.
TEST_F(CoverImage, DownloadsIntoCacheThenUsesCachedCopy)
{
    const QString cover = url(QStringLiteral("/img/cover.jpg"));
    const QString expected = cached(QStringLiteral("9784101010014.jpg"));
    EXPECT_EQ(resolve(cover, QStringLiteral("9784101010014")), expected);
    QFile f(expected);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), HttpServer::coverBytes());

    // Cached: a cover address that would fail now is never asked.
    EXPECT_EQ(resolve(url(QStringLiteral("/gone.jpg")), QStringLiteral("9784101010014")), expected);
    EXPECT_FALSE(StopFlag());
    EXPECT_TRUE(m_prompts.shown.empty());
}

// Only the key names the cached file, so a file left by the failure would be taken as a cache hit
// the next time. The empty folder and the successful retry show nothing was left behind.
TEST_F(CoverImage, FailedDownloadGivesNoImageAndCachesNothing)
{
    EXPECT_EQ(resolve(url(QStringLiteral("/missing.jpg")), QStringLiteral("9784101010014")),
              m_cache.noImagePath);
    EXPECT_EQ(allFiles(m_cache.imageCacheDir), QStringList());
    EXPECT_TRUE(StopFlag());
    // The next request tries again rather than showing an empty "cached" file.
    StopFlag() = false;
    EXPECT_EQ(resolve(url(QStringLiteral("/img/cover.jpg")), QStringLiteral("9784101010014")),
              cached(QStringLiteral("9784101010014.jpg")));
}

// A buffered write cut short by a full disk used to be reported as a
// download, and the truncated cover stayed in the cache for good.
TEST_F(CoverImage, CutShortDownloadLeavesNoTruncatedCover)
{
    const QString key = QStringLiteral("9784101010014");
    {
        // The limit holds only inside this block. The "/big" body is 256 KiB (see the size check
        // below), so writing it is cut off at 16 KiB.
        test::FileSizeLimit limit(16 * 1024);
        // Without a working limit the download would succeed and the expectations below would fail
        // for the wrong reason.
        ASSERT_TRUE(limit.active());
        EXPECT_EQ(resolve(url(QStringLiteral("/big/cover.jpg")), key), m_cache.noImagePath);
    }
    EXPECT_EQ(allFiles(m_cache.imageCacheDir), QStringList());
    EXPECT_TRUE(StopFlag());

    // Without the limit the same cover arrives whole.
    StopFlag() = false;
    const QString path = resolve(url(QStringLiteral("/big/cover.jpg")), key);
    EXPECT_EQ(path, cached(QStringLiteral("9784101010014.jpg")));
    // 256 * 1024 = 262144 bytes, the whole body, so the retry was not truncated either.
    EXPECT_EQ(QFileInfo(path).size(), 256 * 1024);
    EXPECT_EQ(allFiles(m_cache.imageCacheDir), QStringList{QStringLiteral("9784101010014.jpg")});
}

// An existing local path comes back unchanged. A missing one, or an empty cover with nothing
// cached, falls back to the no-image file.
TEST_F(CoverImage, LocalCovers)
{
    const QString local = m_home.filePath(QStringLiteral("mine.png"));
    writeFile(local, "png");
    EXPECT_EQ(resolve(local, QStringLiteral("k")), local);
    EXPECT_EQ(resolve(m_home.filePath(QStringLiteral("absent.png")), QStringLiteral("k")), m_cache.noImagePath);
    EXPECT_EQ(resolve(QString(), QStringLiteral("k")), m_cache.noImagePath);

    // An empty cover finds a cached picture of any of the known extensions.
    QDir().mkpath(m_cache.imageCacheDir);
    // The cache folder is created on the line above because writeFile does not create parent
    // folders.
    writeFile(cached(QStringLiteral("k.png")), "png");
    EXPECT_EQ(resolve(QString(), QStringLiteral("k")), cached(QStringLiteral("k.png")));
    EXPECT_TRUE(m_prompts.shown.empty());
}

// With no key there is no cache name, so the web cover is not downloaded and exactly one warning
// is shown.
TEST_F(CoverImage, EmptyKeyWarnsOnce)
{
    EXPECT_EQ(resolve(url(QStringLiteral("/img/cover.jpg")), QString()), m_cache.noImagePath);
    ASSERT_EQ(m_prompts.shown.size(), 1u);
    EXPECT_EQ(m_prompts.shown[0].kind, QStringLiteral("warning"));
    EXPECT_EQ(m_prompts.shown[0].text,
              QStringLiteral("画像はキャッシュフォルダーへダウンロードされませんでした。画像をローカルに"
                             "ダウンロードしてからローカルパスにて登録するか、ISBN/JANに重複しないNOを入力してください。"));
}

// Whatever the key holds, nothing is written outside the cache folder.
TEST_F(CoverImage, KeyCannotLeaveCacheFolder)
{
    // Each key holds a path separator, a name made only of dots, a colon or an extension, or a
    // relative path that climbs back toward the home folder. Each one must be refused before any
    // file is written.
    const QString keys[] = {
        QStringLiteral("../escape"), QStringLiteral("..\\escape"), QStringLiteral("a/b"),
        QStringLiteral(".."), QStringLiteral("."), QStringLiteral("x:y"), QStringLiteral("my.DLL"),
        QStringLiteral("../../") + m_home.path().mid(1) + QStringLiteral("/out"),
    };
    for (const QString &key : keys) {
        SCOPED_TRACE(key.toStdString());
        // Clearing between keys makes the check below count exactly one error per key. The error
        // text quotes the key as given.
        m_prompts.clear();
        EXPECT_EQ(resolve(url(QStringLiteral("/img/cover.jpg")), key), m_cache.noImagePath);
        ASSERT_EQ(m_prompts.shown.size(), 1u);
        EXPECT_EQ(m_prompts.shown[0].kind, QStringLiteral("error"));
        EXPECT_EQ(m_prompts.shown[0].text, QStringLiteral("ISBN/JANの項目に不正な文字列を見つけました。 「")
                                               + key + QStringLiteral(" 」を削除してください。"));
    }
    // The whole home folder, not only the cache, holds nothing but the no-image file, so no key
    // wrote anywhere.
    QStringList expected{QStringLiteral("temp/noimage.jpg")};
    EXPECT_EQ(allFiles(m_home.path()), expected);
}

// The text after the last "." may hold slashes; the cache name stays one
// file in the folder.
TEST_F(CoverImage, ExtensionWithSlashStaysInCache)
{
    // The text after the last "." is "b/cover". The slash becomes "_", giving the single file name
    // "9784101010014.b_cover".
    const QString result = resolve(url(QStringLiteral("/img/a.b/cover")), QStringLiteral("9784101010014"));
    EXPECT_EQ(result, cached(QStringLiteral("9784101010014.b_cover")));
    EXPECT_TRUE(QFileInfo(result).isFile());
}

} // namespace
