#include "SingleInstance.h"
#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

namespace korvel {

QString defaultInstanceName()
{
    // Per user: the socket lives in the shared temp folder, so the name
    // carries the user and the session, hashed to stay short.
    QByteArray who = qgetenv("USER") + '|' + QDir::homePath().toUtf8() + '|' + qgetenv("DISPLAY")
                     + '|' + qgetenv("WAYLAND_DISPLAY");
    const QByteArray h = QCryptographicHash::hash(who, QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("TOVRIMAppUniqueKorvelPlus-") + QString::fromLatin1(h);
}

SingleInstance::SingleInstance(QString name, QObject *parent)
    : QObject(parent), m_name(std::move(name))
{
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::listen()
{
    // Two starts at the same moment must not both become the running copy.
    QLockFile lock(QDir::temp().filePath(m_name + QStringLiteral(".lock")));
    lock.setStaleLockTime(10000);
    lock.tryLock(5000);

    {
        QLocalSocket probe;
        probe.connectToServer(m_name);
        if (probe.waitForConnected(500)) {
            probe.disconnectFromServer();
            return false;
        }
    }
    // Nobody answers: a socket file left by a crashed copy is removed.
    QLocalServer::removeServer(m_name);
    m_server = new QLocalServer(this);
    // Only the same user may hand commands over.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name)) {
        delete m_server;
        m_server = nullptr;
        return true; // run anyway; only the hand-over is lost
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
    return true;
}

void SingleInstance::acceptConnection()
{
    while (QLocalSocket *sock = m_server->nextPendingConnection()) {
        connect(sock, &QLocalSocket::disconnected, sock, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        connect(sock, &QLocalSocket::readyRead, this, [this, sock, buffer] {
            buffer->append(sock->readAll());
            // The record, and with a long parameter the full texts after it.
            const qsizetype size = handOverFrameSize(*buffer);
            if (size < 0 || (size > 0 && buffer->size() < size))
                return;
            const auto h = size > 0 ? decodeHandOverFull(buffer->left(size)) : std::nullopt;
            buffer->clear();
            sock->write("1");
            sock->flush();
            if (h)
                emit handOverReceived(*h);
        });
    }
}

bool SingleInstance::sendToRunning(const HandOver &h, int timeoutMs) const
{
    QLocalSocket sock;
    sock.connectToServer(m_name);
    if (!sock.waitForConnected(timeoutMs))
        return false;
    sock.write(encodeHandOverFull(h));
    if (!sock.waitForBytesWritten(timeoutMs))
        return false;
    // Wait for the acknowledgement so the record is not cut off by our exit.
    const bool ok = sock.waitForReadyRead(timeoutMs) && sock.readAll() == "1";
    sock.disconnectFromServer();
    return ok;
}

} // namespace korvel
