// CoverFetcher against a real local server that holds its answers until the
// test lets them go: answers on the caller's thread, a bounded number of
// downloads at a time, rounds whose old answers are dropped, and downloads
// abandoned by stop() or by the fetcher going away.
#include "CoverFetcher.h"
#include "GateServer.h"
#include "StopFlag.h"
#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace korvel;
using korvel::test::GateServer;
using korvel::test::spinUntil;

namespace {

struct Answer {
    quint64 ticket;
    QString file;
    bool downloaded;
    bool onCallersThread;
};

class CoverFetch : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        ASSERT_TRUE(m_server.isListening());
        QDir(m_home.path()).mkpath(QStringLiteral("temp"));
        m_cache.imageCacheDir = m_home.filePath(QStringLiteral("ImageCache"));
        m_cache.noImagePath = m_home.filePath(QStringLiteral("temp/noimage.jpg"));
        m_cache.isbnItemName = QStringLiteral("ISBN");
        QFile f(m_cache.noImagePath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("no image");
        StopFlag() = false;
    }

    CoverPlan plan(const QString &path, const QString &key) const
    {
        return planCoverImage(m_server.url(path), key, m_cache);
    }
    QString cached(const QString &name) const { return QDir(m_cache.imageCacheDir).filePath(name); }
    void record(CoverFetcher &fetcher)
    {
        QObject::connect(&fetcher, &CoverFetcher::fetched, &fetcher,
                         [this](quint64 ticket, const QString &file, bool downloaded) {
                             m_answers.push_back({ticket, file, downloaded,
                                                  QThread::currentThread() == QCoreApplication::instance()->thread()});
                         });
    }

    QTemporaryDir m_home;
    GateServer m_server;
    CoverCache m_cache;
    std::vector<Answer> m_answers;
};

// Working out a cover looks at files only; the download is left to the
// fetcher, and a cached copy needs none.
TEST_F(CoverFetch, PlanAsksNoServer)
{
    const CoverPlan web = plan(QStringLiteral("/a.png"), QStringLiteral("k1"));
    EXPECT_TRUE(web.needsDownload());
    EXPECT_EQ(web.file, m_cache.noImagePath);
    EXPECT_EQ(web.target, cached(QStringLiteral("k1.png")));
    EXPECT_EQ(web.messageKind, CoverPlan::Message::None);

    QFile f(cached(QStringLiteral("k2.png")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const CoverPlan hit = plan(QStringLiteral("/a.png"), QStringLiteral("k2"));
    EXPECT_FALSE(hit.needsDownload());
    EXPECT_EQ(hit.file, cached(QStringLiteral("k2.png")));

    // The empty code's warning is for the window to show.
    const CoverPlan noKey = plan(QStringLiteral("/a.png"), QString());
    EXPECT_FALSE(noKey.needsDownload());
    EXPECT_EQ(noKey.messageKind, CoverPlan::Message::Warning);
    EXPECT_TRUE(m_server.asked().isEmpty());
}

TEST_F(CoverFetch, AtMostParallelRunAndEveryAnswerArrivesOnTheCallersThread)
{
    CoverFetcher fetcher(2);
    record(fetcher);
    std::vector<quint64> tickets;
    for (int i = 0; i < 5; ++i) {
        const QString path = QStringLiteral("/v%1.png").arg(i);
        m_server.setBody(path, "picture " + QByteArray::number(i));
        m_server.hold(path);
        tickets.push_back(fetcher.fetch(plan(path, QStringLiteral("v%1").arg(i)), m_cache));
    }
    EXPECT_EQ(fetcher.outstanding(), 5);
    // Let them go one at a time, each once it is the oldest one waiting.
    for (size_t k = 0; k < 5; ++k) {
        ASSERT_TRUE(spinUntil([&] { return m_server.waiting() >= (k < 4 ? 2 : 1); }));
        const QString next = m_server.asked().at(qsizetype(k));
        m_server.release(next);
        ASSERT_TRUE(spinUntil([&] { return m_answers.size() == k + 1; }));
    }
    EXPECT_EQ(m_server.mostWaiting(), 2);
    EXPECT_TRUE(fetcher.idle());
    EXPECT_EQ(fetcher.outstanding(), 0);
    for (size_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        const Answer &a = m_answers[k];
        EXPECT_TRUE(a.onCallersThread);
        EXPECT_TRUE(a.downloaded);
        const auto at = std::find(tickets.begin(), tickets.end(), a.ticket);
        ASSERT_NE(at, tickets.end());
        const int i = int(at - tickets.begin());
        EXPECT_EQ(a.file, cached(QStringLiteral("v%1.png").arg(i)));
        EXPECT_EQ(fileBytes(a.file), "picture " + QByteArray::number(i));
    }
    EXPECT_FALSE(StopFlag());
}

// The user moved on: a download under way still lands in the cache, but its
// answer is dropped, even when it comes after the newer one; a queued one
// never starts.
TEST_F(CoverFetch, NewRoundDropsTheOldAnswers)
{
    CoverFetcher fetcher(1);
    record(fetcher);
    m_server.hold(QStringLiteral("/old.png"));
    fetcher.fetch(plan(QStringLiteral("/old.png"), QStringLiteral("old")), m_cache);
    fetcher.fetch(plan(QStringLiteral("/queued.png"), QStringLiteral("queued")), m_cache);
    ASSERT_TRUE(spinUntil([&] { return m_server.isWaiting(QStringLiteral("/old.png")); }));

    fetcher.restart();
    EXPECT_EQ(fetcher.outstanding(), 0);
    // The held old download does not hold up the new round.
    const quint64 fresh = fetcher.fetch(plan(QStringLiteral("/new.png"), QStringLiteral("new")), m_cache);
    ASSERT_TRUE(spinUntil([&] { return !m_answers.empty(); }));
    m_server.release(QStringLiteral("/old.png"));
    ASSERT_TRUE(spinUntil([&] { return fetcher.idle(); }));

    ASSERT_EQ(m_answers.size(), 1u);
    EXPECT_EQ(m_answers[0].ticket, fresh);
    EXPECT_EQ(m_answers[0].file, cached(QStringLiteral("new.png")));
    EXPECT_TRUE(QFileInfo(cached(QStringLiteral("old.png"))).isFile());
    EXPECT_FALSE(m_server.asked().contains(QStringLiteral("/queued.png")));
}

// "中止" and a closing window: what is under way gives up without waiting
// for the server, leaves nothing in the cache and answers nobody.
TEST_F(CoverFetch, StopAndDestructionAbandonDownloadsUnderWay)
{
    m_server.hold(QStringLiteral("/a.png"));
    m_server.hold(QStringLiteral("/b.png"));
    CoverFetcher fetcher(2);
    record(fetcher);
    fetcher.fetch(plan(QStringLiteral("/a.png"), QStringLiteral("a")), m_cache);
    ASSERT_TRUE(spinUntil([&] { return m_server.isWaiting(QStringLiteral("/a.png")); }));
    fetcher.stop();
    ASSERT_TRUE(spinUntil([&] { return fetcher.idle(); }));

    {
        CoverFetcher going(1);
        going.fetch(plan(QStringLiteral("/b.png"), QStringLiteral("b")), m_cache);
        ASSERT_TRUE(spinUntil([&] { return m_server.isWaiting(QStringLiteral("/b.png")); }));
    }
    m_server.releaseAll();
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_answers.empty());
    EXPECT_FALSE(QFileInfo(cached(QStringLiteral("a.png"))).exists());
    EXPECT_FALSE(QFileInfo(cached(QStringLiteral("b.png"))).exists());
    EXPECT_EQ(QDir(m_cache.imageCacheDir).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_FALSE(StopFlag());
}

// A window's failed download is its own business: the no-image picture, and
// a batch job running meanwhile is not stopped.
TEST_F(CoverFetch, FailedDownloadAnswersNoImageAndLeavesTheStopFlag)
{
    CoverFetcher fetcher(2);
    record(fetcher);
    fetcher.fetch(plan(QStringLiteral("/missing.png"), QStringLiteral("m")), m_cache);
    ASSERT_TRUE(spinUntil([&] { return !m_answers.empty(); }));
    EXPECT_EQ(m_answers[0].file, m_cache.noImagePath);
    EXPECT_FALSE(m_answers[0].downloaded);
    EXPECT_FALSE(StopFlag());
    EXPECT_EQ(QDir(m_cache.imageCacheDir).entryList(QDir::Files | QDir::Hidden), QStringList());
}

} // namespace
