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
#include <optional>

namespace korvel {

class Prompts;
class DataFileText;

// A file's identity for the freshness check. `text` is the shown stamp
// ("yyyy/MM/dd HH:mm:ss", empty for a missing file); the comparison also
// uses the full-resolution time, the size and the inode, so a change made
// within the same second is still seen.
struct FileStampInfo {
    QString text;
    bool exists = false;
    qint64 mtimeNs = 0;
    qint64 size = 0;
    quint64 inode = 0;
    bool sameAs(const FileStampInfo &o) const
    {
        return exists == o.exists && mtimeNs == o.mtimeNs && size == o.size && inode == o.inode;
    }
};

FileStampInfo fileStampInfo(const QString &path);
// The shown update stamp of a file ("" when it does not exist).
QString FileStamp(const QString &path);

// Outcome of reading a row file.
struct LoadResult {
    bool ok = true;
    int failedLine = -1;     // index of the failing line, from 0
    QString failedText;
    int lineCount = 0;       // non-empty lines in the file
    TextEncoding encoding = TextEncoding::Utf16LE;
    bool exists = false;
};

// Reads a row file without messages (korvelctl, import, tests).
LoadResult readRowFile(const QString &path, Rows &rows, const LookupDefaults *defaults = nullptr);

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

class Collection : public QObject {
    Q_OBJECT
public:
    explicit Collection(Prompts &prompts, QObject *parent = nullptr);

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
    TextEncoding lastEncoding() const { return m_lastEncoding; }

    // Single-volume marker and date-page state used by the operations.
    void setSingleVolumeMarker(const QString &m) { m_marker = m; }
    void setLookupPageVisible(std::function<bool()> f) { m_lookupPageVisible = std::move(f); }
    // Called by CheckFreshness and after a failed write: the owner's full
    // reload (the main window's Load). Without one, LoadCollection is used.
    void setReloadHandler(std::function<void()> f) { m_reload = std::move(f); }

    // --- the collection operations ---
    LoadResult LoadCollection();
    bool AppendRow(const QString &line);
    bool ReplaceRow(const QString &line, int index);
    bool DeleteRows(std::vector<int> indices);
    bool ReviseItemOnRows(int field, const QString &value, const std::vector<int> &indices);
    bool SetItemOnRows(int field, const QString &value, const std::vector<int> &indices);
    bool SwapItemsOnRows(int fieldA, int fieldB, const std::vector<int> &indices);
    bool RecoverDataFile(const Rows &rows, const QString &path);
    bool CheckFreshness();
    void CheckDataFileOnClose();
    bool SaveUndoCopy();
    // The undo command: after confirmation, puts Undo.dat back as the data
    // file and reloads it. False when there is no copy or the user declines.
    bool RestoreUndoCopy();
    bool CopyDataFile(const QString &source, const QString &destination);
    LoadResult LoadDownloadRows();

signals:
    void stampChanged(const QString &stamp);       // shown as "更新 ： " + stamp
    void rowsReset();                              // derived lists must be released
    void rowAppended(int brno);                    // becomes the current row
    void undoEnabled();                            // enable "データを元に戻す"
    // A full reload is wanted (a refused or failed write). Observers run it
    // queued, once the write has unwound.
    void reloadRequested();

private:
    enum class LostCheck { Append, Replace, Many };
    using Change = std::function<bool(DataFileText &file)>;
    bool runWrite(LostCheck check, int needed, const Change &change);
    void refreshStamp();
    LookupDefaults lookupDefaults() const;
    bool editFields(const std::vector<int> &indices, const std::function<void(QStringList &)> &edit);
    void reload();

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
};

} // namespace korvel
