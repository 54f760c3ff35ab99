#pragma once
// The collection list of an open data folder and the only operations that
// change its data file. Every change rereads the file, repairs it from
// memory when it lost its lines, refuses a file another writer changed
// since our last read (after telling the user and asking the owner to
// reload), writes the whole file atomically under an advisory lock and
// refreshes the update stamp.
#include "RecordModel.h"
#include "RowLine.h"
#include "TextFile.h"
#include "TBase.h"
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace korvel {

class Prompts;
class DataFileText;
class DataFileLock;

// The shown update stamp of a file ("" when it does not exist).
QString FileStamp(const QString &path);

// Outcome of reading a row file. `ok` is true only when the whole file was
// read and every line parsed.
struct LoadResult {
    bool ok = true;
    QString readError;       // the file is there but could not be read; no rows
    int failedLine = -1;     // the failing line's position in the file, from 0, empty lines counted
    int failedRow = -1;      // ... among the non-empty lines, from 0
    QString failedText;
    int lineCount = 0;       // non-empty lines in the file
    TextEncoding encoding = TextEncoding::Utf16LE;
    bool exists = false;
    FileStampInfo stamp;     // of the bytes that were read
    // Lines (from 1, empty lines counted) holding bytes that had no
    // character in the file's encoding; they were read as U+FFFD.
    QList<int> undecodableLines;
    bool unreadable() const { return !readError.isEmpty(); }
};

// Reads a row file without messages (korvelctl, import, tests).
// `progress` is told the share of the work done (bytes read, then lines
// parsed), as 0-1000; a load is never stopped by it.
LoadResult readRowFile(const QString &path, Rows &rows, const LookupDefaults *defaults = nullptr,
                       const std::function<void(int permille)> &progress = {});

// Writes rows in the line format; with `header` the item-name line first.
// An empty row list writes nothing. Returns false (and *error) on failure.
bool WriteRowFile(const Rows &rows, const RowList *list, const QString &path,
                  const QString &encodingName, bool header, QString *error = nullptr,
                  const QStringList *headerFields = nullptr);

// Line files (Kategorie.dat, DirList.dat, DownloadDll.dat): whole-file
// rewrite as UTF-16LE with BOM.
bool AppendLine(const QString &path, const QString &line);
bool ReplaceLine(const QString &path, const QString &line, int index);
bool DeleteLine(const QString &path, int index);
bool ConvertToUnicode(const QString &path);

// What one change did to the rows. The collection announces it once the
// operation that made it has returned, so every list can follow in place.
struct RowsChange {
    enum class Kind {
        Appended,  // rows: the new rows' numbers
        Replaced,  // rows: the rows whose values changed; numbers stay
        Removed,   // rows: the old numbers of the rows that left, ascending
        Reordered, // rows: the new order, row i being the old row rows[i]
        Reloaded,  // the rows were read anew: no number can be carried over
    };
    Kind kind = Kind::Reloaded;
    std::vector<int> rows;

    RowsChange(Kind k = Kind::Reloaded, std::vector<int> r = {}) : kind(k), rows(std::move(r)) {}
    static RowsChange reordered(std::vector<int> order);
    // The number an old row has after the change, -1 when it left (or when
    // the rows were reloaded).
    int renumbered(int oldRow) const;
    // Carries a list of row numbers over the change: rows that left are
    // dropped, the others take their new numbers in the same order.
    void renumber(std::vector<int> &list) const;

private:
    std::vector<int> m_newNumber; // Reordered: old row → new row
};

// Shown while a change or a load takes a while (a large file, a slow
// disk). The collection calls begin when an outermost operation starts,
// step as the file is read, changed and written (percent of the
// operation), and end once the lists have followed the change and before
// its messages are shown. Returning false from step stops a change before
// its file is replaced: file and memory stay as they were. A load cannot
// be stopped (canStop false): there would be no rows to show.
class WorkProgress {
public:
    virtual ~WorkProgress() = default;
    virtual void begin() = 0;
    virtual bool step(int percent, bool canStop) = 0;
    virtual void end() = 0;
};

class Collection : public QObject {
    Q_OBJECT
public:
    explicit Collection(Prompts &prompts, QObject *parent = nullptr);
    ~Collection() override;

    // The data folder; the active data file becomes its BaseData.dat.
    void setDataDir(const QString &dir);
    QString dataDir() const { return m_dataDir; }
    QString dataFilePath() const;   // <data folder>/BaseData.dat
    QString undoFilePath() const;   // <data folder>/Undo.dat

    // The active data file: BaseData.dat, or the download file while a bulk
    // lookup's results are prepared. Rows parsed from the download file get
    // the lookup defaults of the data folder's settings.
    QString activePath() const { return m_activePath; }
    void setActivePath(const QString &path);
    void resetActivePath();
    bool isDownloadActive() const;
    void setDownloadFilePath(const QString &path) { m_downloadPath = path; }
    QString downloadFilePath() const { return m_downloadPath; }

    Rows &rows() { return m_rows; }
    const Rows &rows() const { return m_rows; }
    int size() const { return int(m_rows.size()); }
    Rows &downloadRows() { return m_downloadRows; }
    const Rows &downloadRows() const { return m_downloadRows; }

    // Stamp of the active data file as of our own last read or write.
    QString storedStamp() const { return m_stamp.text; }
    const FileStampInfo &storedStampInfo() const { return m_stamp; }

    // A data file that could not be read, or was read only up to a bad
    // line, is kept read-only: every change is refused with a message.
    bool isReadOnly() const { return m_loadState != LoadState::Whole; }
    // Why (empty when writable); names the file and the line to repair.
    QString readOnlyReason() const;

    // How the last change ended, for callers that tell failures apart
    // (korvelctl's exit status).
    enum class WriteStatus {
        Done,
        Invalid,     // the arguments or the line to store were wrong
        ReadOnly,    // the loaded file is unreadable or was read only in part
        ReadFailed,  // the data file could not be read for the change
        Refused,     // changed by another writer, or locked by one: retry after the reload
        WriteFailed, // writing failed (disk full, no permission ...), or the
                     // file would have grown past what the reader accepts
        Stopped,     // the user stopped it before the file was replaced
    };
    WriteStatus lastWriteStatus() const { return m_lastStatus; }
    TextEncoding lastEncoding() const { return m_lastEncoding; }

    // Single-volume marker and date-page state used by the operations.
    void setSingleVolumeMarker(const QString &m) { m_marker = m; }
    void setLookupPageVisible(std::function<bool()> f) { m_lookupPageVisible = std::move(f); }
    // The owner's full reload (the main window's Load), asked for by the
    // freshness check and after a failed write. It runs only once the
    // operation that asked for it has finished its write and released the
    // lock, never in the middle of it; `reloadRequested` is emitted at the
    // same moment. With neither a handler nor a connection, LoadCollection
    // is used. Messages of an operation are shown at that point too, so no
    // message box (a nested event loop) runs while the file is locked.
    void setReloadHandler(std::function<void()> f) { m_reload = std::move(f); }
    // The window that shows long work (nullptr: none). Not owned.
    void setWorkProgress(WorkProgress *p) { m_progress = p; }

    // A command that loads the data file and then changes it at once
    // (korvelctl) holds the write lock from before the load to the end of
    // the change: no other writer can come in between, so the change is
    // not refused as stale. Waits up to DataFileLock::kWaitMs for another
    // writer; when that one keeps the lock, tells so and returns false
    // (lastWriteStatus Refused). The lock is the active data file's; the
    // operations use it while that file stays active.
    bool holdWriteLock();
    void releaseWriteLock();

    // --- the collection operations ---
    // Reads the active file anew; announces Reloaded.
    LoadResult LoadCollection();
    bool AppendRow(const QString &line);
    bool ReplaceRow(const QString &line, int index);
    bool DeleteRows(std::vector<int> indices);
    bool ReviseItemOnRows(int field, const QString &value, const std::vector<int> &indices);
    bool SetItemOnRows(int field, const QString &value, const std::vector<int> &indices);
    bool SwapItemsOnRows(int fieldA, int fieldB, const std::vector<int> &indices);
    // Rewrites the stored order: line i of the file becomes the line of row
    // order[i] (a permutation of the row numbers), kept as it was written;
    // the rows take their new numbers and derived lists are released.
    bool ReorderRows(const std::vector<int> &order);
    bool RecoverDataFile(const Rows &rows, const QString &path);
    bool CheckFreshness();
    void CheckDataFileOnClose();
    // `change` names what is about to be done ("一括修正", "データ整列" ...):
    // the undo command's question says what it will undo.
    bool SaveUndoCopy(const QString &change = QStringLiteral("一括修正"));
    // The undo command: after confirmation, puts Undo.dat back as the data
    // file and reloads it. False when there is no copy or the user declines.
    bool RestoreUndoCopy();
    bool CopyDataFile(const QString &source, const QString &destination);
    LoadResult LoadDownloadRows();
    // The import's one change: replaces rows by index and appends rows, in
    // one read and one write under the write protocol. The lines are
    // stored as given (callers pass FormatRowLine texts).
    bool ImportRows(const std::vector<std::pair<int, QString>> &replaced, const QStringList &appended);

signals:
    void stampChanged(const QString &stamp);       // shown as "更新 ： " + stamp
    void rowsReset();                              // derived lists must be released
    void rowAppended(int brno);                    // becomes the current row
    void undoEnabled();                            // enable "データを元に戻す"
    // Rows were appended, replaced, removed, reordered or reloaded. Emitted
    // after the outermost operation has written the file and released the
    // lock, before its messages are shown; never for a refused change.
    void rowsChanged(const korvel::RowsChange &change);
    // The data file must be reloaded; emitted after the operation that
    // found out has finished (see setReloadHandler).
    void reloadRequested();

public:
    // One operation of the collection, or a sequence of them held as one
    // (a save that also revises the title's other volumes): its changes,
    // messages and reload are delivered when the outermost one returns, so
    // a message box's event loop or an owner's rebuild never runs into a
    // half-done change and the lists follow the sequence once.
    class Operation {
    public:
        explicit Operation(Collection &c) : m_c(c)
        {
            if (m_c.m_operationDepth++ == 0) m_c.startOperation();
        }
        ~Operation()
        {
            if (--m_c.m_operationDepth == 0) m_c.finishOperation();
        }
        Operation(const Operation &) = delete;
        Operation &operator=(const Operation &) = delete;

    private:
        Collection &m_c;
    };

private:
    enum class LoadState { Whole, Unreadable, Partial };
    using Change = std::function<bool(DataFileText &file)>;
    WriteStatus runWrite(const Change &change);
    bool holdsWriteLockOf(const QString &path) const;
    bool refusedAsTooLarge(qint64 bytes);
    bool refusedAsReadOnly();
    bool saveRecoveryCopy();
    void setStamp(const FileStampInfo &stamp);
    LookupDefaults lookupDefaults() const;
    bool editFields(const std::vector<int> &indices, const std::function<void(QStringList &)> &edit);
    void requestReload() { m_reloadPending = true; }
    void startOperation();
    void finishOperation();
    // Tells the progress window how far the operation has got; false when
    // the user stopped it (only where canStop).
    bool reportProgress(int percent, bool canStop = true);
    enum class MessageKind { Information, Warning, Error };
    void tell(MessageKind kind, const QString &text);

    Prompts &m_prompts;
    QString m_dataDir;
    QString m_activePath;
    QString m_downloadPath;
    Rows m_rows;
    Rows m_downloadRows;
    FileStampInfo m_stamp;
    TextEncoding m_lastEncoding = TextEncoding::Utf16LE;
    QString m_marker = QStringLiteral("ONLY ONE");
    std::function<bool()> m_lookupPageVisible;
    std::function<void()> m_reload;
    LoadState m_loadState = LoadState::Whole;
    QString m_loadedPath;   // the file the rows were loaded from
    QString m_loadError;
    int m_badLine = -1;
    WriteStatus m_lastStatus = WriteStatus::Done;
    int m_operationDepth = 0;
    bool m_reloadPending = false;
    std::vector<std::pair<MessageKind, QString>> m_pendingMessages;
    std::vector<RowsChange> m_pendingChanges;
    void announce(RowsChange change);
    LoadResult loadRows();
    std::unique_ptr<DataFileLock> m_heldLock;
    WorkProgress *m_progress = nullptr;
    QString m_undoChange; // what the undo copy was saved before; empty after a restart
    bool m_stopRequested = false;
    bool m_writing = false; // a change is between its read and its write
};

} // namespace korvel
