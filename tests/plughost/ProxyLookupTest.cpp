// A lookup as a user runs it (korvelctl, the delivered ndlfetch in DLL/)
// behind the proxy of the lookup settings: the plug-in's own requests must
// go through tinyproxy, with the user's Basic authorisation, unless the
// user bypasses the proxy for local addresses.
#include "../lookup/LocalServers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korvel::test;

namespace {

// Runs a real lookup through korvelctl with the delivered ndlfetch plug-in, then reads a logging
// proxy's own log to see whether the plug-in's request went through the proxy named in the user's
// settings. LoggingProxy and RecordedNdl each start a child process in a temporary folder and kill
// it when destroyed. writeProxySetting writes the settings file that korvelctl finds under
// KORVEL_HOME, and lookupThroughKorvelctl runs one lookup against the recorded server. s_port
// carries the proxy's port from the test to writeProxySetting, so it must be set before the
// settings are written.
quint16 s_port = 0; // the proxy of the current test

// tinyproxy logging every request line, Basic authorisation required.
class LoggingProxy {
public:
    bool start()
    {
        m_port = unusedPort();
        const QString conf = m_dir.filePath(QStringLiteral("tinyproxy.conf"));
        QFile f(conf);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write("Port " + QByteArray::number(m_port) + "\nListen 127.0.0.1\nTimeout 10\nMaxClients 8\n"
                "Allow 127.0.0.1\nBasicAuth reader hon-pass\nLogLevel Info\nUser nobody\nGroup nogroup\n");
        f.close();
        // Merging the channels lets log() see what the proxy prints on either stream.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("tinyproxy"), {QStringLiteral("-d"), QStringLiteral("-c"), conf});
        return m_process.waitForStarted(5000) && waitForPort(m_port, 5000);
    }
    ~LoggingProxy()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    quint16 port() const { return m_port; }
    // Waits up to 300 ms for new output, appends it and returns everything read so far. A caller
    // can therefore keep an earlier size and slice off only what a later step added.
    QByteArray log()
    {
        m_process.waitForReadyRead(300);
        m_text += m_process.readAll();
        return m_text;
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QByteArray m_text;
};

// The recorded NDL answers on 127.0.0.1.
class RecordedNdl {
public:
    // Copies the recorded answer into the served folder and starts the server with that folder, a
    // port file and a log path. It then polls every 50 ms, for up to 10 s, until the port file
    // appears. An unreadable file or a port of 0 counts as failure.
    bool start()
    {
        const QString src = QStringLiteral(KORVEL_TEST_DATA "/open-lookup/ndl_sru_dcndl_isbn_9784797350999_2025-05.xml");
        if (!QFile::copy(src, m_dir.filePath(QStringLiteral("sru-9784797350999.xml"))))
            return false;
        const QString portFile = m_dir.filePath(QStringLiteral("port"));
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral(KORVEL_NDL_SERVER), m_dir.path(), portFile, m_dir.filePath(QStringLiteral("log"))});
        QElapsedTimer t;
        t.start();
        while (!QFile::exists(portFile) && t.elapsed() < 10000)
            QThread::msleep(50);
        QFile p(portFile);
        if (!p.open(QIODevice::ReadOnly))
            return false;
        m_port = quint16(p.readAll().trimmed().toUInt());
        return m_port != 0;
    }
    ~RecordedNdl()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

struct CtlRun {
    int exitCode = -1;
    QString out;
};

// Points the plug-in's three service URLs at the recorded server and removes every proxy variable
// from the environment. The settings file is then the only proxy the plug-in can learn of. Waits
// up to 60 s and returns the exit code with standard output only.
CtlRun lookupThroughKorvelctl(const QString &home, const QString &data, const RecordedNdl &ndl)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KORVEL_HOME"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("NDLFETCH_SRU_URL"), ndl.base() + QStringLiteral("/sru"));
    env.insert(QStringLiteral("NDLFETCH_OPENBD_URL"), ndl.base() + QStringLiteral("/openbd"));
    env.insert(QStringLiteral("NDLFETCH_THUMBNAIL_URL"), ndl.base() + QStringLiteral("/thumbnail/{isbn}.jpg"));
    for (const char *name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "no_proxy"})
        env.remove(QLatin1String(name));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KORVEL_BINARY_DIR "/korvelctl"),
            {QStringLiteral("lookup"), data, QStringLiteral("9784797350999"), QStringLiteral("--plugin"),
             QStringLiteral("ndlfetch.so")});
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput())};
}

void writeProxySetting(const QString &home, bool local)
{
    QDir().mkpath(home + QStringLiteral("/temp"));
    QFile f(home + QStringLiteral("/temp/Setting.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("[Proxy]\r\nProxy=1\r\nAddress=127.0.0.1\r\nPort=") + QByteArray::number(s_port)
            + "\r\nUser=reader\r\nPass=" + QByteArray("hon-pass").toBase64() + "\r\nLocal=" + (local ? "1" : "0")
            + "\r\n");
}

} // namespace

TEST(PluginProxy, DeliveredPluginGoesThroughTheUsersProxyWithItsAuthorisation)
{
    LoggingProxy proxy;
    ASSERT_TRUE(proxy.start());
    RecordedNdl ndl;
    ASSERT_TRUE(ndl.start());
    s_port = proxy.port();

    // Table: the proxy is used; local addresses bypass it when asked.
    for (const bool local : {false, true}) {
        SCOPED_TRACE(local ? "local addresses bypass the proxy" : "through the proxy");
        QTemporaryDir home, data;
        writeProxySetting(home.path(), local);
        // The proxy keeps running across both passes, so only log lines added after this point
        // belong to this pass.
        const QByteArray before = proxy.log();
        const CtlRun run = lookupThroughKorvelctl(home.path(), data.path(), ndl);
        EXPECT_EQ(run.exitCode, 0) << qPrintable(run.out);
        EXPECT_TRUE(run.out.contains(QStringLiteral("暗号技術入門"))) << qPrintable(run.out);
        const QByteArray added = proxy.log().mid(before.size());
        const bool sruViaProxy = added.contains("GET " + ndl.base().toLatin1() + "/sru");
        EXPECT_EQ(sruViaProxy, !local) << added.constData();
    }
}
