#pragma once
// Real servers on 127.0.0.1 for the network tests: a small Python HTTP
// server and tinyproxy. Every start and wait is bounded.
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QElapsedTimer>

#include <cstdlib>
#include <optional>

namespace korvel::test {

// A port nobody listens on: bound, noted and released again.
inline quint16 unusedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

inline bool waitForPort(quint16 port, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        QTcpSocket sock;
        sock.connectToHost(QHostAddress::LocalHost, port);
        if (sock.waitForConnected(200))
            return true;
        QThread::msleep(50);
    }
    return false;
}

// Routes:
//   /img/...      200, the bytes of kCoverBytes
//   /redirect     302 to /img/cover.jpg
//   /long         200, 1000 bytes
//   /big/...      200, 256 KiB
//   /headers      200, the request line and headers as received
//   /slow         answers after 5 s
//   /drip         200, 40 bytes, one every 0.25 s
//   anything else 404 with a short body
// A request whose target is an absolute URL (as sent to a proxy) is answered
// the same way, so the server can stand in as a plain proxy that reports
// what it was sent.
class HttpServer {
public:
    static QByteArray coverBytes() { return QByteArray("\xFF\xD8\xFF\xE0 fake jpeg body\x00\x01\x02", 22); }

    bool start()
    {
        if (!m_dir.isValid())
            return false;
        const QString script = m_dir.filePath(QStringLiteral("server.py"));
        QFile f(script);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(R"PY(
import sys, time, urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

COVER = b"\xff\xd8\xff\xe0 fake jpeg body\x00\x01\x02"

class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def send(self, status, body, extra=()):
        self.send_response(status)
        for k, v in extra:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def do_GET(self):
        path = urllib.parse.urlsplit(self.path).path
        if path.startswith("/img/"):
            self.send(200, COVER)
        elif path == "/redirect":
            self.send(302, b"moved", [("Location", "/img/cover.jpg")])
        elif path.startswith("/big/"):
            self.send(200, bytes(range(256)) * 1024)
        elif path == "/long":
            self.send(200, bytes(range(256)) * 3 + b"x" * 232)
        elif path == "/headers":
            text = self.requestline + "\n" + str(self.headers)
            self.send(200, text.encode("latin-1"))
        elif path == "/drip":
            self.send_response(200)
            self.send_header("Content-Length", "40")
            self.end_headers()
            try:
                for _ in range(40):
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(0.25)
            except OSError:
                pass
        elif path == "/slow":
            time.sleep(5)
            self.send(200, b"late")
        else:
            self.send(404, b"not found")

class Server(ThreadingHTTPServer):
    daemon_threads = True

srv = Server(("127.0.0.1", 0), Handler)
print("PORT", srv.server_address[1], flush=True)
srv.serve_forever()
)PY");
        f.close();
        // The system interpreter starts fastest; version-manager shims add
        // most of a second to every test.
        const QString python = QFile::exists(QStringLiteral("/usr/bin/python3"))
            ? QStringLiteral("/usr/bin/python3") : QStringLiteral("python3");
        m_process.start(python, {QStringLiteral("-u"), script});
        if (!m_process.waitForStarted(5000))
            return false;
        QElapsedTimer t;
        t.start();
        QByteArray line;
        while (!line.contains('\n') && t.elapsed() < 10000) {
            m_process.waitForReadyRead(500);
            line += m_process.readAllStandardOutput();
        }
        if (!line.startsWith("PORT "))
            return false;
        m_port = quint16(line.mid(5).trimmed().toUInt());
        return m_port != 0;
    }
    ~HttpServer() { stop(); }
    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    quint16 port() const { return m_port; }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

// tinyproxy in the foreground with Basic authorisation.
class TinyProxy {
public:
    bool start(const QString &user, const QString &password)
    {
        if (!m_dir.isValid())
            return false;
        m_port = unusedPort();
        const QString conf = m_dir.filePath(QStringLiteral("tinyproxy.conf"));
        QFile f(conf);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        QByteArray text;
        text += "Port " + QByteArray::number(m_port) + "\n";
        text += "Listen 127.0.0.1\n";
        text += "Timeout 10\n";
        text += "MaxClients 8\n";
        text += "Allow 127.0.0.1\n";
        text += "BasicAuth " + user.toUtf8() + " " + password.toUtf8() + "\n";
        text += "LogLevel Critical\n";
        // Started as root it drops to an unprivileged account.
        text += "User nobody\nGroup nogroup\n";
        f.write(text);
        f.close();
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("tinyproxy"), {QStringLiteral("-d"), QStringLiteral("-c"), conf});
        if (!m_process.waitForStarted(5000))
            return false;
        return waitForPort(m_port, 5000);
    }
    ~TinyProxy()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    quint16 port() const { return m_port; }
    QByteArray output() { return m_process.readAll(); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

// Sets (or unsets, with nullopt) an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char *name, std::optional<QByteArray> value) : m_name(name)
    {
        if (qEnvironmentVariableIsSet(name))
            m_old = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            qputenv(m_name, *m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    std::optional<QByteArray> m_old;
};

} // namespace korvel::test
