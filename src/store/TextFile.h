#pragma once
// Reading and writing the system's text files: byte-order-mark detection on
// read (UTF-8, UTF-16LE, UTF-16BE, otherwise CP932), and whole-file writes in
// the encodings the program offers.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <functional>

namespace korvel {

enum class TextEncoding { Utf16LE, Utf16BE, Utf8, Cp932, Jis, Euc };

struct DecodedText {
    QString text;
    TextEncoding encoding = TextEncoding::Cp932;
    bool exists = false;   // the file was there and could be read
    bool decodeError = false; // some bytes had no character in the encoding (read as U+FFFD)
    // The 1-based numbers of the lines holding such bytes, counted as
    // splitLines counts them, ascending, at most kMaxBadLines of them.
    QList<int> badLines;
    // Set when something is at the path but could not be read whole (no
    // permission, a directory or device, a read error part-way, too large);
    // `exists` is then false and `text` empty. Callers that would write the
    // file back must not do so.
    QString readError;
};
inline constexpr int kMaxBadLines = 100;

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

// The stamp of a file as it is now (exists == false when missing).
FileStampInfo fileStampInfo(const QString &path);

// Files larger than this are refused on reading: no data file of the
// program comes near it, and a link to a device or a huge file must not
// exhaust memory. Writers of the collection refuse a change that would
// take the data file past it, so the file stays readable.
constexpr qint64 kMaxReadBytes = qint64(512) * 1024 * 1024;
// The limit in force: kMaxReadBytes, or a lower one set for a test (0 puts
// kMaxReadBytes back), so the limit can be reached without writing 512 MB.
qint64 maxReadBytes();
void setMaxReadBytesForTesting(qint64 bytes);

// The whole content of a file together with the stamp of exactly those
// bytes. Only regular files are opened (a FIFO or device never blocks or
// streams forever); the descriptor is stamped before and after reading and
// the file read again when the two differ, so a write by someone else
// during the read is never stamped as read.
struct FileBytes {
    QByteArray bytes;
    bool exists = false;  // something is at the path
    QString error;        // set when it could not be read whole; bytes are then empty
    FileStampInfo stamp;  // of the bytes read (exists == false for a missing file)
    bool stopped = false; // the progress callback asked to stop; error is set too
    bool ok() const { return error.isEmpty(); }
};
// How far a long read or write has got, in bytes; returning false stops it
// (a stopped write leaves the target as it was). Called between chunks of a
// few megabytes, so a stop is seen within one chunk.
using ByteProgress = std::function<bool(qint64 done, qint64 total)>;
// maxBytes < 0: maxReadBytes().
FileBytes readFileBytes(const QString &path, qint64 maxBytes = -1, const ByteProgress &progress = {});

// Decodes bytes by their byte-order mark (removed), else as code page 932
// exactly as Windows does (Cp932.h): no byte ever becomes a control
// character it was not, so a damaged byte cannot split a line's fields.
DecodedText decodeText(const QByteArray &bytes);

// A file's text in a buffer the caller owns and may write over: what
// decodeText gives, without its copy where the bytes already are the text.
// UTF-16LE bytes of even length are kept in `bytes`, the text starting at
// `offset`; otherwise `text` holds the decoded text and the bytes are let go
// at once. Text, encoding and bad lines are the same as decodeText's.
struct DecodedBuffer {
    QByteArray bytes;
    qsizetype offset = 0;
    QString text;
    TextEncoding encoding = TextEncoding::Cp932;
    QList<int> badLines;
    bool inBytes() const { return !bytes.isNull(); }
    QStringView view() const
    {
        if (!inBytes()) return text;
        return QStringView(reinterpret_cast<const char16_t *>(bytes.constData() + offset), (bytes.size() - offset) / 2);
    }
};
DecodedBuffer decodeBuffer(QByteArray &&bytes);
// Reads a whole file; a missing file gives exists == false, an unreadable
// one exists == false and readError set.
DecodedText readTextFile(const QString &path);
// Splits at CR LF, lone CR or lone LF; a final line break adds no empty line.
QStringList splitLines(QStringView text);
// The same split without copying: calls f(QStringView line) for every line.
// The position of the first CR or LF at or after `i`, or `n`. Four
// characters are tested at a time: a 36 MB data file is scanned several
// times by every change, and almost no character is a break.
inline qsizetype nextLineBreak(const char16_t *p, qsizetype i, qsizetype n)
{
    constexpr quint64 kBelow14 = 0x000E000E000E000Eull, kHigh = 0x8000800080008000ull;
    for (;;) {
        for (; i + 4 <= n; i += 4) {
            quint64 w;
            std::memcpy(&w, p + i, sizeof w);
            // Set in a lane below 14 (CR is 13, LF 10, a tab flags too); a
            // borrow may flag a neighbour, which the exact test sorts out.
            if (((w - kBelow14) & ~w & kHigh) != 0)
                break;
        }
        const qsizetype stop = std::min(n, i + 4);
        for (; i < stop; ++i)
            if (p[i] == u'\r' || p[i] == u'\n')
                return i;
        if (i >= n)
            return n;
    }
}

template <typename F> void forEachLine(QStringView text, F &&f)
{
    const QChar *p = text.data();
    const char16_t *u = text.utf16();
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; (i = nextLineBreak(u, i, n)) < n; ++i) {
        const char16_t c = u[i];
        f(QStringView(p + start, i - start));
        if (c == u'\r' && i + 1 < n && p[i + 1].unicode() == u'\n') ++i;
        start = i + 1;
    }
    if (start < n) f(QStringView(p + start, n - start));
}
// The non-empty lines forEachLine finds, counted without visiting them.
qsizetype countNonEmptyLines(QStringView text);
// Convenience: readTextFile + splitLines. *readError as in DecodedText.
QStringList readLines(const QString &path, TextEncoding *encoding = nullptr, bool *exists = nullptr,
                      QString *readError = nullptr);

// The encoding names of the row-file writer: "SHIFTJIS", "JIS", "EUC",
// "UTF8"; "UNICODE" and any other name mean UTF-16LE.
TextEncoding encodingFromName(const QString &name);
const char *encodingLabel(TextEncoding e); // "utf-16le", "utf-16be", "utf-8", "cp932", "iso-2022-jp", "euc-jp"

// Encodes text; UTF-16LE and UTF-8 get their byte-order mark. Characters the
// encoding cannot hold are written as '?' (and *lossy is set).
// CP932 also takes the JIS-style forms of its characters (U+301C WAVE DASH,
// U+2212, U+2016, ...) as the code page 932 ones. "JIS" follows code page
// 50220: half-width katakana are written full-width.
QByteArray encodeText(const QString &text, TextEncoding encoding);
QByteArray encodeText(const QString &text, TextEncoding encoding, bool *lossy);
// Lines joined with CR LF, the last one included.
QString joinLines(const QStringList &lines);

// Writes the bytes to a temporary file beside the target, unbuffered,
// checking every write, then syncs and renames it over the target: a crash
// or a failed write never leaves a torn file. Returns false and sets *error
// (a sentence for the user) on failure; *written gets the stamp of the file
// as written.
//
// The temporary file has no name while it is written where the filesystem
// allows it (a kill then leaves nothing behind); it is named only for the
// rename, as ".<name>.korvel-tmp-<inode>-<6 letters and digits>", where
// <inode> is its own inode number in hexadecimal. Elsewhere it is created
// as ".<name>.korvel-new-<6 letters and digits>" and given that name at
// once, before anything is written. Only a file whose name and inode agree
// can be one of ours, so a user's file or copy never passes for one (see
// removeStaleTemporaryFiles). The folder is not searched for leftovers
// here: that is done once per operation.
bool writeFileAtomic(const QString &path, const QByteArray &bytes, QString *error = nullptr,
                     FileStampInfo *written = nullptr, const ByteProgress &progress = {});
// Gives the file `source` names (links followed) the second name
// `destination`, replacing it in one step. Sound as a copy only for files
// that are never written in place, as writeFileAtomic never does; false
// where the file system takes no links (the caller copies then).
bool linkFileAtomic(const QString &source, const QString &destination);

// Removes the temporary files that writes into the folder where
// writeFileAtomic(path) puts its temporaries left behind when they were
// killed before their rename: files whose name and inode agree as above,
// not changed for 10 minutes and not held open by a running write. Other
// files are never touched, whatever their names. Lists the folder once;
// call it once per operation (a collection change calls it), not per file.
void removeStaleTemporaryFiles(const QString &path);
// joinLines + encodeText + writeFileAtomic.
bool writeLines(const QString &path, const QStringList &lines,
                TextEncoding encoding = TextEncoding::Utf16LE, QString *error = nullptr);

// ConvertToUnicode: an existing file that is not yet UTF-16LE with BOM is read
// (encoding detected) and written back unchanged as UTF-16LE with BOM. A
// missing file is no error.
bool convertFileToUnicode(const QString &path, QString *error = nullptr);

// Hooks for tests of the reader: `readFault` is asked before every read of
// a chunk (offset) and makes it fail with the returned errno when non-zero;
// `afterRead` runs once the bytes are read and before the descriptor is
// stamped again. Empty hooks (the default) cost nothing.
struct FileReadHooks {
    std::function<int(const QString &path, qint64 offset)> readFault;
    std::function<void(const QString &path)> afterRead;
};
void setFileReadHooksForTesting(FileReadHooks hooks);

// Hooks for tests of the writer: `beforeRename` runs once the temporary
// file is written and named, just before it replaces the target (a test
// stops or kills the process there); `namedTemporaryOnly` makes the writer
// create its temporary under a name from the start, as on filesystems
// without nameless files.
struct FileWriteHooks {
    std::function<void(const QString &temporary)> beforeRename;
    bool namedTemporaryOnly = false;
};
void setFileWriteHooksForTesting(FileWriteHooks hooks);

} // namespace korvel
