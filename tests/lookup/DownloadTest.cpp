// The download layer against real local servers: a Python HTTP server and
// tinyproxy, all on 127.0.0.1.
#include "DownloadOperation.h"
#include "LocalServers.h"
#include "RecordingPrompts.h"
#include "StopFlag.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace korvel;
using korvel::test::HttpServer;
using korvel::test::ScopedEnv;
using korvel::test::TinyProxy;

namespace {

// These are the proxy's credentials, used both to start it and in explicitProxy.
// WrongPasswordIsRefused passes a different password.
const QString kProxyUser = QStringLiteral("korvel");
const QString kProxyPassword = QStringLiteral("s3cret");

// Returns an empty array when the file cannot be opened, so a missing file just fails the
// comparison.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class Download : public ::testing::Test {
protected:
    // One HTTP server serves the whole suite. ThroughTinyproxy starts it too by calling this
    // function.
    static void SetUpTestSuite()
    {
        s_server = new HttpServer;
        ASSERT_TRUE(s_server->start()) << "python3 http server did not start";
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    // Many tests check StopFlag afterwards, so it must start false in each one.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        StopFlag() = false;
    }
    // No proxy from the environment leaks into the tests.
    ScopedEnv m_httpProxy{"http_proxy", std::nullopt};
    ScopedEnv m_httpProxyUpper{"HTTP_PROXY", std::nullopt};
    ScopedEnv m_allProxy{"ALL_PROXY", std::nullopt};
    ScopedEnv m_allProxyLower{"all_proxy", std::nullopt};
    ScopedEnv m_noProxy{"no_proxy", std::nullopt};
    ScopedEnv m_noProxyUpper{"NO_PROXY", std::nullopt};

    // Default settings have the proxy off. With the proxy off the environment's proxy variables
    // apply (see PreconfiguredProxyComesFromEnvironment), which is why the fixture clears them.
    static ProxySettings direct() { return {}; }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    static QString url(const QString &p) { return s_server->url(p); }

    QTemporaryDir m_dir;
    static HttpServer *s_server;
};
HttpServer *Download::s_server = nullptr;

TEST_F(Download, WritesBodyToFile)
{
    const QString file = path(QStringLiteral("cover.jpg"));
    EXPECT_TRUE(DownloadToFile(file, url(QStringLiteral("/img/cover.jpg")), 0, direct()));
    EXPECT_EQ(readAll(file), HttpServer::coverBytes());
    EXPECT_FALSE(StopFlag());
}

// With kFlagNoAutoRedirect the redirect response's own body, "moved", is written and the call
// still counts as a success. The same file is overwritten by the second call.
TEST_F(Download, FollowsRedirectUnlessAskedNotTo)
{
    const QString file = path(QStringLiteral("r.jpg"));
    EXPECT_TRUE(DownloadToFile(file, url(QStringLiteral("/redirect")), 0, direct()));
    EXPECT_EQ(readAll(file), HttpServer::coverBytes());

    EXPECT_TRUE(DownloadToFile(file, url(QStringLiteral("/redirect")), kFlagNoAutoRedirect, direct()));
    EXPECT_EQ(readAll(file), QByteArray("moved"));
}

// A failed download must not leave a file that would later pass for a
// cached cover; any earlier file of that name is gone as well.
TEST_F(Download, FailureLeavesNoFileAndSetsStopFlag)
{
    struct Case { const char *name; QString url; };
    // An HTTP error status, a refused connection on a port nothing listens on, and a scheme other
    // than HTTP.
    const Case cases[] = {
        {"http 404", url(QStringLiteral("/missing"))},
        {"refused", QStringLiteral("http://127.0.0.1:%1/img/a.jpg").arg(test::unusedPort())},
        {"not http", QStringLiteral("file:///etc/hostname")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StopFlag() = false;
        // A stale file is written first in every case, to show that a failure removes an earlier
        // file of the same name too.
        const QString file = path(QStringLiteral("old.jpg"));
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("stale");
        old.close();

        EXPECT_FALSE(DownloadToFile(file, c.url, 0, direct()));
        EXPECT_FALSE(QFileInfo::exists(file));
        EXPECT_TRUE(StopFlag());
        // The folder must be empty, so no temporary or partial file is left beside the target.
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList());
    }
}

TEST_F(Download, SlowAnswerTimesOut)
{
    // The session timeout is 300 ms, so the request should end long before the server answers.
    auto session = OpenInternetSession(direct(), 300);
    ASSERT_TRUE(session);
    UrlOutcome outcome;
    QElapsedTimer timer;
    timer.start();
    // The chunk callback accepts every chunk, so only the timeout can end the request.
    // outcome.timedOut tells a timeout apart from other failures.
    EXPECT_FALSE(OpenUrl(*session, url(QStringLiteral("/slow")), 0, [](const char *, qsizetype) { return true; },
                         &outcome));
    // Gave up before the server's 5 s answer came.
    EXPECT_LT(timer.elapsed(), 4500);
    EXPECT_TRUE(outcome.timedOut);
    EXPECT_TRUE(StopFlag());
}

// A cover may be neither huge nor endless: a body past the size and a
// server that sends a byte now and then both fail, leaving no file.
TEST_F(Download, LimitsEndOversizedAndEndlessDownloads)
{
    struct Case {
        const char *name;
        QString url;
        DownloadLimits limits;
    };
    // The first limit is a byte count and the second a total time in ms. 0 leaves that bound off,
    // as the later call with {512 KiB, 0} still succeeds.
    const Case cases[] = {
        {"bigger than the size", url(QStringLiteral("/big/x.jpg")), {100 * 1024, 0}},
        {"dripping past the time", url(QStringLiteral("/drip")), {0, 1500}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StopFlag() = false;
        const QString file = path(QStringLiteral("limited.jpg"));
        QElapsedTimer timer;
        timer.start();
        // The usual per-request timeout is passed, so only the limit under test should end the
        // download. The 6000 ms bound checks it ended early.
        EXPECT_FALSE(DownloadToFile(file, c.url, 0, direct(), kInternetTimeoutMs, c.limits));
        EXPECT_LT(timer.elapsed(), 6000);
        EXPECT_FALSE(QFileInfo::exists(file));
        EXPECT_TRUE(StopFlag());
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList());
    }
    // Within the limits the same downloads succeed.
    EXPECT_TRUE(DownloadToFile(path(QStringLiteral("big.jpg")), url(QStringLiteral("/big/x.jpg")), 0, direct(),
                               kInternetTimeoutMs, {512 * 1024, 0}));
    // 262144 bytes lies between the 102400-byte limit that failed and the 524288-byte limit that
    // passed.
    EXPECT_EQ(QFileInfo(path(QStringLiteral("big.jpg"))).size(), 256 * 1024);
    // The covers' own bounds.
    EXPECT_EQ(CoverCache().limits.maxBytes, 20 * 1024 * 1024);
    EXPECT_EQ(CoverCache().limits.totalMs, 30000);
}

TEST_F(Download, TextKeepsFirst255Bytes)
{
    const auto text = DownloadText(url(QStringLiteral("/long")), direct());
    ASSERT_TRUE(text.has_value());
    // The expected bytes start with 0x00, so the comparison also shows the text is not cut at a
    // zero byte. They end at 0xFE, 255 bytes in all.
    QByteArray expected;
    for (int i = 0; i < 255; ++i)
        expected.append(char(i));
    EXPECT_EQ(*text, expected);

    EXPECT_FALSE(DownloadText(url(QStringLiteral("/missing")), direct()).has_value());
    EXPECT_TRUE(StopFlag());
}

TEST_F(Download, CheckConnection)
{
    EXPECT_TRUE(CheckConnection(url(QStringLiteral("/img/x.jpg")), direct()));
    EXPECT_FALSE(StopFlag());
    // Port from unusedPort has no listener, so the check fails and sets StopFlag like a failed
    // download.
    EXPECT_FALSE(CheckConnection(QStringLiteral("http://127.0.0.1:%1/").arg(test::unusedPort()), direct()));
    EXPECT_TRUE(StopFlag());
}

// The Python server doubles as a plain proxy here, so the exact header the
// proxy receives can be read back.
TEST_F(Download, ProxyAuthorizationHeaderForms)
{
    struct Case { const char *name; QString user, password; QByteArray header; };
    // An empty password still sends a Basic header. With no user, no header is sent at all.
    const Case cases[] = {
        {"user and password", QStringLiteral("user"), QStringLiteral("pass"),
         "Proxy-Authorization: Basic dXNlcjpwYXNz"},
        {"empty password", QStringLiteral("user"), QString(), "Proxy-Authorization: Basic dXNlcjo="},
        {"no user", QString(), QStringLiteral("pass"), QByteArray()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProxySettings p;
        p.proxy = true;
        p.address = QStringLiteral("127.0.0.1");
        // The same HTTP server is given as the proxy, so it receives the proxied request and
        // echoes what it saw.
        p.port = QString::number(s_server->port());
        p.user = c.user;
        p.password = c.password;
        // The target host does not exist: only a proxy can answer.
        const auto text = DownloadText(QStringLiteral("http://korvel.invalid/headers"), p);
        ASSERT_TRUE(text.has_value());
        // A request line with the full URL is the form a client uses toward a proxy, so this shows
        // the request went through one.
        EXPECT_TRUE(text->startsWith("GET http://korvel.invalid/headers")) << text->constData();
        if (c.header.isEmpty())
            EXPECT_FALSE(text->contains("Proxy-Authorization"));
        else
            EXPECT_TRUE(text->contains(c.header)) << text->constData();
    }
}

// With the proxy on but no address the session is direct: neither the
// environment's proxy nor a Proxy-Authorization header is used.
TEST_F(Download, ProxyWithoutAddressIsDirect)
{
    // If this environment proxy were used, the request would fail, since nothing listens on that
    // port.
    ScopedEnv env("http_proxy", QByteArray("http://127.0.0.1:") + QByteArray::number(test::unusedPort()));
    ProxySettings p;
    p.proxy = true;
    p.user = QStringLiteral("user");
    p.password = QStringLiteral("pass");
    const auto text = DownloadText(url(QStringLiteral("/headers")), p);
    ASSERT_TRUE(text.has_value());
    // A request line with only the path shows the request went straight to the server.
    EXPECT_TRUE(text->startsWith("GET /headers")) << text->constData();
    EXPECT_FALSE(text->contains("Proxy-Authorization"));
}

// "<local>": local hosts bypass the explicit proxy (here a dead one).
TEST_F(Download, LocalBypassSkipsProxyForLocalHosts)
{
    // The proxy points at a dead port. With local on, the request to the local server skips it and
    // succeeds. With local off it goes to the dead proxy and fails.
    ProxySettings p;
    p.proxy = true;
    p.address = QStringLiteral("127.0.0.1");
    p.port = QString::number(test::unusedPort());
    p.local = true;
    EXPECT_TRUE(CheckConnection(url(QStringLiteral("/img/a.jpg")), p));
    p.local = false;
    EXPECT_FALSE(CheckConnection(url(QStringLiteral("/img/a.jpg")), p));
}

class ThroughTinyproxy : public Download {
protected:
    static void SetUpTestSuite()
    {
        // This function hides the base one, so the base must be called explicitly or s_server
        // would stay null. The server starts first and the proxy second, and TearDownTestSuite
        // stops them in reverse order.
        Download::SetUpTestSuite();
        s_proxy = new TinyProxy;
        ASSERT_TRUE(s_proxy->start(kProxyUser, kProxyPassword)) << "tinyproxy did not start";
    }
    static void TearDownTestSuite()
    {
        delete s_proxy;
        s_proxy = nullptr;
        Download::TearDownTestSuite();
    }
    static ProxySettings explicitProxy(const QString &password)
    {
        ProxySettings p;
        p.proxy = true;
        p.address = QStringLiteral("127.0.0.1");
        p.port = QString::number(s_proxy->port());
        p.user = kProxyUser;
        p.password = password;
        return p;
    }
    static TinyProxy *s_proxy;
};
TinyProxy *ThroughTinyproxy::s_proxy = nullptr;

TEST_F(ThroughTinyproxy, ExplicitProxyWithBasicAuthorisation)
{
    // The text is the server's echo of the request that the proxy forwarded.
    const auto text = DownloadText(url(QStringLiteral("/headers")), explicitProxy(kProxyPassword));
    ASSERT_TRUE(text.has_value());
    // tinyproxy marks what it forwards and keeps the credentials to itself.
    EXPECT_TRUE(text->contains("tinyproxy")) << text->constData();
    EXPECT_FALSE(text->contains("Proxy-Authorization"));

    const QString file = path(QStringLiteral("via-proxy.jpg"));
    EXPECT_TRUE(DownloadToFile(file, url(QStringLiteral("/img/c.jpg")), 0, explicitProxy(kProxyPassword)));
    EXPECT_EQ(readAll(file), HttpServer::coverBytes());
    EXPECT_FALSE(StopFlag());
}

TEST_F(ThroughTinyproxy, WrongPasswordIsRefused)
{
    const QString file = path(QStringLiteral("refused.jpg"));
    // The proxy refuses the wrong credentials, so the download fails, leaves no file and sets
    // StopFlag.
    EXPECT_FALSE(DownloadToFile(file, url(QStringLiteral("/img/c.jpg")), 0, explicitProxy(QStringLiteral("wrong"))));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(StopFlag());
}

// Proxy off: the environment's proxy settings apply.
TEST_F(ThroughTinyproxy, PreconfiguredProxyComesFromEnvironment)
{
    // The credentials go in the URL's user:password part, which is the only place the environment
    // variable can carry them.
    ScopedEnv env("http_proxy", QStringLiteral("http://%1:%2@127.0.0.1:%3")
                                    .arg(kProxyUser, kProxyPassword)
                                    .arg(s_proxy->port())
                                    .toUtf8());
    const auto text = DownloadText(url(QStringLiteral("/headers")), direct());
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(text->contains("tinyproxy")) << text->constData();
}

} // namespace
