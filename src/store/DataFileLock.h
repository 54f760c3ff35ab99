#pragma once
// The write lock of a data file: "<file>.lock" beside it, taken for every
// change of the file by every copy of the program and by korvelctl. A
// writer that finds it taken waits a little for the other one to finish
// instead of giving up at once.
#include <QLockFile>
#include <QString>

namespace korvel {

class DataFileLock {
public:
    // How long a writer waits for another one before the change is refused.
    static constexpr int kWaitMs = 2000;

    explicit DataFileLock(const QString &dataFile);
    DataFileLock(const DataFileLock &) = delete;
    DataFileLock &operator=(const DataFileLock &) = delete;

    enum class Outcome {
        Locked,      // held until unlock() or destruction
        Busy,        // another writer kept it for the whole wait
        Unavailable, // no lock file can be made there (a read-only share, a
                     // vanished folder): writers go on without one and let
                     // the write itself report
    };
    // Polls every few milliseconds, in random steps so that waiting writers
    // do not wake in step, until the lock is free or waitMs have passed.
    Outcome lock(int waitMs = kWaitMs);
    void unlock();
    bool isLocked() const { return m_file.isLocked(); }
    const QString &dataFile() const { return m_dataFile; }

    // The refusal told when another writer kept the lock.
    static QString busyMessage(const QString &dataFile);

private:
    QString m_dataFile;
    QLockFile m_file;
};

} // namespace korvel
