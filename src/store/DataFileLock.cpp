#include "DataFileLock.h"

#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>

namespace korvel {

DataFileLock::DataFileLock(const QString &dataFile)
    : m_dataFile(dataFile), m_file(dataFile + QStringLiteral(".lock"))
{
    // A live holder is never taken for stale (its lock file stays locked
    // while it runs); this only frees the lock of a writer that died.
    m_file.setStaleLockTime(30000);
}

DataFileLock::Outcome DataFileLock::lock(int waitMs)
{
    // QLockFile's own wait doubles its pause up to seconds, so a waiter
    // keeps missing the short moments the lock is free under contention.
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        if (m_file.tryLock(0)) return Outcome::Locked;
        if (m_file.error() != QLockFile::LockFailedError) return Outcome::Unavailable;
        if (deadline.hasExpired()) return Outcome::Busy;
        const qint64 left = deadline.remainingTime();
        QThread::msleep(ulong(std::min<qint64>(left, 2 + QRandomGenerator::global()->bounded(9))));
    }
}

void DataFileLock::unlock()
{
    if (m_file.isLocked()) m_file.unlock();
}

QString DataFileLock::busyMessage(const QString &dataFile)
{
    return QStringLiteral("データファイルが他の処理で使用中のため、書き込めませんでした。\r\n") + dataFile
           + QStringLiteral("\r\nしばらくしてからやり直してください。");
}

} // namespace korvel
