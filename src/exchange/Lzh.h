#pragma once
// LZH archives of a data folder: our own -lh5- encoder and level-2 header
// writer (no library on this system writes LZH), and extraction through
// liblhasa. Names are stored in code page 932 with the directory part in
// the level-2 directory header, as the Windows archivers of the collection's
// users read and write them.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

namespace korvel {

// CRC-16 as LZH uses it (polynomial 0xA001, reflected, initial 0).
std::uint16_t lzhCrc16(const char *data, qsizetype size, std::uint16_t crc = 0);

// Compresses `data` as one -lh5- stream (8 KiB sliding dictionary, hash
// chains with a lazy match, static Huffman blocks). The stream decodes to
// exactly `data`; its length is known only from the header.
QByteArray lh5Compress(const QByteArray &data);

// Writes an archive entry by entry into memory or a file.
class LzhWriter {
public:
    // A file; `dir` the folder part with '/' between names ("" for none),
    // `name` the file name. Names are written in CP932. Stored as -lh0-
    // when compressing gains nothing.
    void addFile(const QString &dir, const QString &name, const QByteArray &data, const QDateTime &modified);
    // A folder entry (-lhd-), so empty sub-folders are kept.
    void addDirectory(const QString &dir, const QDateTime &modified);
    // Raw names for tests of hostile archives: the bytes exactly as given.
    void addRawFile(const QByteArray &dirBytes, const QByteArray &nameBytes, const QByteArray &data,
                    std::uint32_t unixTime = 0, bool compress = true);
    // An entry whose header says what the caller wants (method, original
    // size, CRC) over the body given as it stands, for tests of damaged
    // and hostile archives.
    void addDeclaredFile(const QByteArray &nameBytes, const char method[5], const QByteArray &body,
                         std::uint32_t declaredLength, std::uint16_t crc, std::uint32_t declaredPacked);
    // A Unix symbolic link entry ("name|target"), for tests of the restore.
    void addRawLink(const QByteArray &dirBytes, const QByteArray &nameBytes, const QByteArray &target);
    // The archive with its end mark.
    QByteArray finish();

private:
    QByteArray m_out;
};

struct PackResult {
    bool ok = false;
    QString error;          // for the user, when !ok
    bool readFailed = false; // a file of the folder could not be read (else the archive could not be written)
    int files = 0;
};
// Archives every file of `folder` (sub-folders kept) into `archive`,
// written beside the target and renamed over it only when complete. Each
// folder's files (in name order) come before its sub-folders; links are not
// followed, and the archive itself is left out when it lies in the folder,
// as are lock files and the folders of restores (isRestoreFolderName).
PackResult packFolder(const QString &folder, const QString &archive);

// One entry as read from an archive.
struct LzhEntry {
    QString path;            // relative, '/' separators; folders end without '/'
    bool directory = false;
    bool symlink = false;
    QByteArray data;
    std::uint32_t unixTime = 0;
    QString refused;         // why the stored name may not be restored
};
// Reads every entry of an archive with liblhasa into memory, checking each
// CRC (tests and small archives; an archive whose contents exceed the
// reader's file limit is refused).
bool readLzhArchive(const QString &archive, std::vector<LzhEntry> *entries, QString *error);

// How an unpack ended. Everything but Done leaves the target folder as it
// was (for CommitFailed: when `rollbackFailed` is false).
enum class UnpackOutcome {
    Done,
    Refused,      // damaged, truncated or unsafe archive: nothing written
    NoSpace,      // the declared sizes exceed the free space: nothing written
    WriteFailed,  // the staging folder could not be written: nothing changed
    CommitFailed, // a file could not be moved into place: every move was undone
    Stopped,      // the progress callback asked to stop: nothing changed
};
struct UnpackResult {
    bool ok = false;
    UnpackOutcome outcome = UnpackOutcome::Refused;
    QString error;           // for the user, when !ok
    QStringList written;     // relative paths of the files written, in archive order
    QString keptIn;          // folder (inside the target) holding the replaced files, "" when none
    bool rollbackFailed = false; // a failed commit could not undo every move (error says where things are)
};
// Called while the archive is extracted with (entries done, entries);
// returning false stops before anything is replaced.
using UnpackProgress = std::function<bool(int done, int total)>;

// Entries an archive may hold; a data folder has far fewer files, and the
// restore keeps one small record per entry.
inline constexpr int kMaxArchiveEntries = 100000;

// An archive extracted into a staging folder beside the target folder (on
// the same file system, so the files can be renamed into place), waiting to
// be moved in. Entries are read a chunk at a time, so memory stays small
// whatever the archive declares. The staging folder is removed when the
// object goes.
class StagedArchive {
public:
    StagedArchive() = default;
    ~StagedArchive();
    StagedArchive(const StagedArchive &) = delete;
    StagedArchive &operator=(const StagedArchive &) = delete;

    // Reads every header first and refuses, before anything is written, an
    // archive that is damaged or truncated, holds an unsafe entry (no "..",
    // no absolute path or drive letter, no link, none through a link in the
    // folder), or declares more than the free space; then extracts every
    // entry, checking its size and CRC. False with result() set otherwise.
    bool stage(const QString &archive, const QString &folder, const UnpackProgress &progress = {});
    // The staged copy of a file of the archive ("" when the archive has no
    // such file).
    QString stagedFile(const QString &relative) const;

    // Moves the staged files into the folder in archive order. Files they
    // replace go to a new folder `keepName` inside the target (made unique
    // with "-2", "-3" ...) or, with an empty name, are deleted once every
    // file is in place. When a move fails, every move made is undone.
    bool commit(const QString &keepName = QString());

    const UnpackResult &result() const { return m_result; }

private:
    struct Entry {
        QString path;
        bool directory = false;
        bool repeated = false; // a later entry of a path already seen: it replaced the earlier copy
        bool skipped = false;  // never restored: a lock file, a restore's own folder
        std::uint32_t unixTime = 0;
        std::uint64_t length = 0;
    };
    bool fail(UnpackOutcome outcome, const QString &error);
    bool survey(const QString &archive);
    bool extract(const QString &archive, const UnpackProgress &progress);

    QString m_folder;    // the target folder, absolute
    QString m_staging;   // the staging folder ("" until made)
    std::vector<Entry> m_entries;
    UnpackResult m_result;
};

// Restores an archive into `folder`, all or nothing: stage, then commit
// (replaced files are deleted). Existing files of the same name are
// replaced; other files of the folder stay.
UnpackResult unpackArchive(const QString &archive, const QString &folder);
// The check alone: empty when the relative path may be written below a
// folder, else the reason.
QString unsafeEntryReason(const QString &path);
// Folders inside a data folder that belong to a restore, never to the
// collection: the kept files of earlier restores ("Restore-before-...")
// and a staging folder made inside the folder. Backups leave them out.
bool isRestoreFolderName(const QString &name);

// The archiver component the backup and the import use. It lives for one
// command; the result of each call says whether it worked and why not.
class TplArchieverLZH {
public:
    struct Result {
        bool ok = false;
        QString message;
    };
    // Archives the folder (or a single file) `source` into `destination`.
    Result PackFiles(const QString &source, const QString &destination);
    // Restores `archive` into the folder `destination`.
    Result UnPackFiles(const QString &archive, const QString &destination);
};

} // namespace korvel
