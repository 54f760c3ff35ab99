#pragma once
// One running copy per user: the first start listens on a local socket, a
// later start hands its command line to it and ends.
#include "HandOver.h"
#include <QObject>
#include <QString>

class QLocalServer;

namespace korvel {

// The socket name of the current user, derived from the mutex name of the
// Windows design.
QString defaultInstanceName();

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString name = defaultInstanceName(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the running copy (it now listens). False when
    // another copy answers on the name.
    bool listen();

    // Sends a record to the running copy; every later start sends one, with
    // empty parameters when it has fewer than two, so the copy comes to the
    // front. Returns false when nobody received it.
    bool sendToRunning(const HandOver &h, int timeoutMs = 3000) const;

    const QString &name() const { return m_name; }

signals:
    // A later start knocked: raise the window; with a record of two
    // parameters, handle its command.
    void handOverReceived(const korvel::HandOver &h);

private:
    void acceptConnection();

    QString m_name;
    QLocalServer *m_server = nullptr;
};

} // namespace korvel
