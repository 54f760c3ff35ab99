#pragma once
// An HTTP server inside the test process on 127.0.0.1 for the cover
// downloads. Every GET is answered with the body set for its path (the
// window tests set pictures), else the path itself; "/missing..." gets 404. A path can be held: its
// requests wait, connection open, until the test releases it, so a test can
// show that a window carries on while a download is under way and decide
// the order answers arrive in. It serves only while the test's thread runs
// its event loop, which is the point: a window that waited for its download
// on this thread would keep the server from answering at all.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace korvel::test {

class GateServer : public QObject {
public:
    GateServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, this, [this, s] { readRequest(s); });
        });
        m_server.listen(QHostAddress::LocalHost);
    }

    bool isListening() const { return m_server.isListening(); }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:") + QString::number(m_server.serverPort()) + path;
    }

    void setBody(const QString &path, const QByteArray &body) { m_bodies.insert(path, body); }
    // Requests for the path wait from now on until release().
    void hold(const QString &path) { m_held.insert(path); }
    // Answers the waiting requests for the path and lets later ones through.
    void release(const QString &path)
    {
        m_held.remove(path);
        const QList<Waiting> waiting = m_waiting;
        m_waiting.clear();
        for (const Waiting &w : waiting) {
            if (w.path == path)
                answer(w.socket, w.path);
            else
                m_waiting << w;
        }
    }
    void releaseAll()
    {
        for (const QString &p : QStringList(m_held.values()))
            release(p);
    }

    // The paths asked for, in the order the requests came in.
    const QStringList &asked() const { return m_asked; }
    // The paths answered, in order.
    const QStringList &answered() const { return m_answered; }
    // Requests held now, and the most held at one time.
    int waiting() const { return int(m_waiting.size()); }
    int mostWaiting() const { return m_mostWaiting; }
    bool isWaiting(const QString &path) const
    {
        for (const Waiting &w : m_waiting)
            if (w.path == path)
                return true;
        return false;
    }

private:
    struct Waiting {
        QPointer<QTcpSocket> socket;
        QString path;
    };

    void readRequest(QTcpSocket *s)
    {
        QByteArray &head = m_heads[s];
        head += s->readAll();
        if (!head.contains("\r\n\r\n"))
            return;
        const QString path = QString::fromLatin1(head.split(' ').value(1));
        m_heads.remove(s);
        m_asked << path;
        if (m_held.contains(path)) {
            m_waiting << Waiting{s, path};
            m_mostWaiting = std::max(m_mostWaiting, int(m_waiting.size()));
            return;
        }
        answer(s, path);
    }

    void answer(QTcpSocket *s, const QString &path)
    {
        m_answered << path;
        if (!s || s->state() != QAbstractSocket::ConnectedState)
            return; // the client gave up meanwhile
        QByteArray status = "200 OK", body;
        if (path.startsWith(QStringLiteral("/missing"))) {
            status = "404 Not Found";
            body = "not found";
        } else {
            body = m_bodies.value(path, path.toUtf8());
        }
        s->write("HTTP/1.1 " + status + "\r\nConnection: close\r\nContent-Length: "
                 + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        s->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QString, QByteArray> m_bodies;
    QSet<QString> m_held;
    QHash<QTcpSocket *, QByteArray> m_heads;
    QList<Waiting> m_waiting;
    int m_mostWaiting = 0;
    QStringList m_asked, m_answered;
};

// Runs the event loop until `done` holds or the time is up; for tests
// without QtTest's QTRY macros.
inline bool spinUntil(const std::function<bool()> &done, int timeoutMs = 20000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

} // namespace korvel::test
