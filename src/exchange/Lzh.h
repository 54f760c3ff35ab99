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
    int files = 0;
};
// Archives every file of `folder` (sub-folders kept) into `archive`,
// written beside the target and renamed over it only when complete. Each
// folder's files (in name order) come before its sub-folders; links are not
// followed, and the archive itself is left out when it lies in the folder.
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
struct UnpackResult {
    bool ok = false;
    QString error;           // for the user, when !ok; nothing was written
    QStringList written;     // relative paths of the files written
};
// Reads every entry of an archive with liblhasa, checking each CRC.
bool readLzhArchive(const QString &archive, std::vector<LzhEntry> *entries, QString *error);
// Restores an archive into `folder`: every entry is checked first (no "..",
// no absolute path or drive letter, no link, CRC right); when one is
// refused nothing is written. Files are written beside their targets and
// renamed over them; existing files of the same name are replaced.
UnpackResult unpackArchive(const QString &archive, const QString &folder);
// The check alone: empty when the relative path may be written below a
// folder, else the reason.
QString unsafeEntryReason(const QString &path);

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
