#include "TextFile.h"
#include "Cp932.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel {

namespace {

// Code page 932 with the writers' "lossy" flag.
QByteArray toCp932(QStringView text, bool *lossy)
{
    QList<qsizetype> unmappable;
    QByteArray out = encodeCp932(text, lossy ? &unmappable : nullptr);
    if (lossy) *lossy = !unmappable.isEmpty();
    return out;
}

// The 1-based numbers of the lines (counted as forEachLine splits them)
// that hold the given text positions (ascending), each line once, at most
// `limit` of them.
QList<int> linesOfPositions(QStringView text, const QList<qsizetype> &positions, int limit)
{
    QList<int> lines;
    int line = 1;
    qsizetype i = 0;
    for (const qsizetype pos : positions) {
        for (; i < pos && i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            if (c == u'\n' || (c == u'\r' && !(i + 1 < text.size() && text[i + 1].unicode() == u'\n')))
                ++line;
        }
        if (lines.isEmpty() || lines.last() != line) {
            if (lines.size() == limit) break;
            lines.append(line);
        }
    }
    return lines;
}

// JIS X 0208 row/cell (each 0x21..0x7E) of a code page 932 double-byte code,
// or 0 when the code lies outside the 94 rows (IBM extensions, user area).
quint16 sjisToJis(quint8 s1, quint8 s2)
{
    int lead = s1;
    if (lead >= 0xE0) lead -= 0x40;
    int j1 = (lead - 0x81) * 2 + 0x21;
    int j2;
    if (s2 >= 0x9F) {
        j1 += 1;
        j2 = s2 - 0x9F + 0x21;
    } else {
        j2 = s2 - 0x40 + 0x21;
        if (s2 >= 0x80) j2 -= 1;
    }
    if (j1 < 0x21 || j1 > 0x7E || j2 < 0x21 || j2 > 0x7E) return 0;
    return quint16((j1 << 8) | j2);
}

// IBM extension codes (0xFA40..0xFC4B) have no place in JIS X 0208; Windows
// writes them as their NEC-selected twins (rows 89-92). The table is built
// from the converter itself: every IBM code is matched by its character.
const QHash<quint16, quint16> &ibmToNecSelected()
{
    static QHash<quint16, quint16> table;
    static std::once_flag once;
    std::call_once(once, [] {
        QHash<char16_t, quint16> necByChar;
        for (int s1 = 0xED; s1 <= 0xEE; ++s1) {
            for (int s2 = 0x40; s2 <= 0xFC; ++s2) {
                if (s2 == 0x7F) continue;
                if (const char16_t c = cp932CharOf((s1 << 8) | s2))
                    necByChar.insert(c, quint16((s1 << 8) | s2));
            }
        }
        for (int s1 = 0xFA; s1 <= 0xFC; ++s1) {
            for (int s2 = 0x40; s2 <= 0xFC; ++s2) {
                if (s2 == 0x7F) continue;
                const char16_t c = cp932CharOf((s1 << 8) | s2);
                if (!c) continue;
                const auto it = necByChar.constFind(c);
                if (it != necByChar.constEnd()) table.insert(quint16((s1 << 8) | s2), it.value());
            }
        }
    });
    return table;
}

// Half-width katakana become full-width (with voiced marks joined) for the
// ISO-2022-JP writer, which like code page 50220 has no half-width kana.
QString halfwidthKanaToFull(QStringView text)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const char16_t c = text.at(i).unicode();
        if (c >= 0xFF61 && c <= 0xFF9F) {
            qsizetype j = i;
            while (j < text.size() && text.at(j).unicode() >= 0xFF61 && text.at(j).unicode() <= 0xFF9F) ++j;
            out += text.mid(i, j - i).toString().normalized(QString::NormalizationForm_KC);
            i = j;
        } else {
            out += QChar(c);
            ++i;
        }
    }
    return out;
}

// Code page 932 bytes -> JIS X 0208 pairs, via the IBM -> NEC-selected table.
// Returns 0 for codes with no JIS place.
quint16 cp932PairToJis(quint8 s1, quint8 s2)
{
    if (s1 >= 0xFA && s1 <= 0xFC) {
        const auto &t = ibmToNecSelected();
        const auto it = t.constFind(quint16((s1 << 8) | s2));
        if (it == t.constEnd()) return 0;
        s1 = quint8(it.value() >> 8);
        s2 = quint8(it.value() & 0xFF);
    }
    return sjisToJis(s1, s2);
}

QByteArray encodeIso2022Jp(const QString &text, bool *lossy)
{
    const QByteArray sj = toCp932(halfwidthKanaToFull(text), lossy);
    QByteArray out;
    out.reserve(sj.size() + sj.size() / 4 + 8);
    bool kanji = false;
    for (qsizetype i = 0; i < sj.size(); ++i) {
        const quint8 b = quint8(sj.at(i));
        if (isCp932LeadByte(b) && i + 1 < sj.size()) {
            const quint16 j = cp932PairToJis(b, quint8(sj.at(i + 1)));
            ++i;
            if (j) {
                if (!kanji) { out.append("\x1b$B", 3); kanji = true; }
                out.append(char(j >> 8));
                out.append(char(j & 0xFF));
                continue;
            }
            if (lossy) *lossy = true;
            if (kanji) { out.append("\x1b(B", 3); kanji = false; }
            out.append('?');
            continue;
        }
        if (kanji) { out.append("\x1b(B", 3); kanji = false; }
        out.append(b < 0x80 ? char(b) : '?');
        if (b >= 0x80 && lossy) *lossy = true;
    }
    if (kanji) out.append("\x1b(B", 3);
    return out;
}

QByteArray encodeEucJp(const QString &text, bool *lossy)
{
    const QByteArray sj = toCp932(text, lossy);
    QByteArray out;
    out.reserve(sj.size() + sj.size() / 8);
    for (qsizetype i = 0; i < sj.size(); ++i) {
        const quint8 b = quint8(sj.at(i));
        if (b < 0x80) { out.append(char(b)); continue; }
        if (b >= 0xA1 && b <= 0xDF) { // half-width katakana: single shift 2
            out.append(char(0x8E));
            out.append(char(b));
            continue;
        }
        if (isCp932LeadByte(b) && i + 1 < sj.size()) {
            const quint16 j = cp932PairToJis(b, quint8(sj.at(i + 1)));
            ++i;
            if (j) {
                out.append(char((j >> 8) | 0x80));
                out.append(char((j & 0xFF) | 0x80));
                continue;
            }
        }
        if (lossy) *lossy = true;
        out.append('?');
    }
    return out;
}

} // namespace

DecodedText decodeText(const QByteArray &bytes)
{
    DecodedText r;
    r.exists = true;
    const auto *u = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    auto decodeWith = [&](QStringConverter::Encoding enc, qsizetype skip) {
        QStringDecoder dec(enc, QStringConverter::Flag::Stateless);
        r.text = dec.decode(QByteArrayView(bytes.constData() + skip, bytes.size() - skip));
        r.decodeError = dec.hasError();
    };
    if (n >= 3 && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF) {
        r.encoding = TextEncoding::Utf8;
        decodeWith(QStringConverter::Utf8, 3);
    } else if (n >= 2 && u[0] == 0xFF && u[1] == 0xFE) {
        r.encoding = TextEncoding::Utf16LE;
        decodeWith(QStringConverter::Utf16LE, 2);
    } else if (n >= 2 && u[0] == 0xFE && u[1] == 0xFF) {
        r.encoding = TextEncoding::Utf16BE;
        decodeWith(QStringConverter::Utf16BE, 2);
    } else {
        r.encoding = TextEncoding::Cp932;
        QList<qsizetype> bad;
        r.text = decodeCp932(bytes, &bad);
        r.decodeError = !bad.isEmpty();
        if (r.decodeError) r.badLines = linesOfPositions(r.text, bad, kMaxBadLines);
        return r;
    }
    if (r.decodeError) { // the Unicode decoders put U+FFFD where bytes were bad
        QList<qsizetype> bad;
        for (qsizetype i = 0; i < r.text.size(); ++i)
            if (r.text[i].unicode() == 0xFFFD) bad.append(i);
        r.badLines = linesOfPositions(r.text, bad, kMaxBadLines);
    }
    return r;
}

DecodedBuffer decodeBuffer(QByteArray &&bytes)
{
    DecodedBuffer r;
    const auto *u = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    if (n >= 2 && u[0] == 0xFF && u[1] == 0xFE && n % 2 == 0) {
        // Even-length UTF-16LE decodes to its own code units (no error is
        // possible); the decoder drops one more byte-order mark right after
        // the first, so that one is skipped too.
        r.encoding = TextEncoding::Utf16LE;
        r.offset = n >= 4 && u[2] == 0xFF && u[3] == 0xFE ? 4 : 2;
        r.bytes = std::move(bytes);
        return r;
    }
    DecodedText d = decodeText(bytes);
    bytes = QByteArray(); // only the text is needed from here on
    r.text = std::move(d.text);
    r.encoding = d.encoding;
    r.badLines = std::move(d.badLines);
    return r;
}

namespace {

FileReadHooks &readHooks()
{
    static FileReadHooks hooks;
    return hooks;
}

FileStampInfo stampOfStat(const struct stat &st)
{
    FileStampInfo s;
    s.exists = true;
    s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    s.size = qint64(st.st_size);
    s.inode = quint64(st.st_ino);
    s.text = QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec).toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    return s;
}

bool sameStat(const struct stat &a, const struct stat &b)
{
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size
           && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

QString systemText(int e) { return qt_error_string(e); }

QString notRegularText() { return QStringLiteral("通常のファイルではありません（フォルダ、デバイス、パイプなど）"); }

QString tooLargeText(qint64 limit)
{
    return QStringLiteral("ファイルが大きすぎます（上限 %1 MB）").arg(limit / (1024 * 1024));
}

QString readErrorText(int e)
{
    switch (e) {
    case EACCES:
    case EPERM: return QStringLiteral("読み取りの権限がありません（") + systemText(e) + QStringLiteral("）");
    case ELOOP: return QStringLiteral("シンボリックリンクが循環しています（") + systemText(e) + QStringLiteral("）");
    default: return QStringLiteral("読み込み中にエラーが発生しました（") + systemText(e) + QStringLiteral("）");
    }
}

QString stoppedText() { return QStringLiteral("中止しました"); }

QString shortWriteText()
{
    return QStringLiteral("ディスクの空き容量が不足しているか、書き込みが途中で失敗しました");
}

QString writeErrorText(int e)
{
    switch (e) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return shortWriteText() + QStringLiteral("（") + systemText(e) + QStringLiteral("）");
    case EACCES:
    case EPERM:
    case EROFS: return QStringLiteral("書き込みの権限がありません（") + systemText(e) + QStringLiteral("）");
    default: return QStringLiteral("書き込み中にエラーが発生しました（") + systemText(e) + QStringLiteral("）");
    }
}

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { if (m_fd >= 0) ::close(m_fd); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    int release() { const int f = m_fd; m_fd = -1; return f; }
private:
    int m_fd;
};

} // namespace

FileStampInfo fileStampInfo(const QString &path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return stampOfStat(st);
}

void setFileReadHooksForTesting(FileReadHooks hooks) { readHooks() = std::move(hooks); }

namespace {
std::atomic<qint64> s_maxReadBytes{kMaxReadBytes};
} // namespace

qint64 maxReadBytes() { return s_maxReadBytes.load(std::memory_order_relaxed); }

void setMaxReadBytesForTesting(qint64 bytes)
{
    s_maxReadBytes.store(bytes > 0 && bytes < kMaxReadBytes ? bytes : kMaxReadBytes, std::memory_order_relaxed);
}

FileBytes readFileBytes(const QString &path, qint64 maxBytes, const ByteProgress &progress)
{
    if (maxBytes < 0) maxBytes = maxReadBytes();
    FileBytes r;
    if (path.isEmpty()) return r;
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) {
        const int e = errno;
        if (e == ENOENT) return r; // missing (a dangling link included)
        r.exists = true;
        r.error = readErrorText(e);
        return r;
    }
    r.exists = true;
    // Checked before opening: opening a FIFO for reading waits for a writer.
    if (!S_ISREG(st.st_mode)) {
        r.error = notRegularText();
        return r;
    }
    if (qint64(st.st_size) > maxBytes) {
        r.error = tooLargeText(maxBytes);
        return r;
    }
    // Non-blocking, so a FIFO put there after the check cannot hang us either.
    Fd fd(::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        r.error = readErrorText(errno);
        return r;
    }
    const FileReadHooks &hooks = readHooks();
    // Larger chunks when someone watches: fewer calls, a stop still seen
    // within a fraction of a second on a slow disk.
    const qint64 kChunk = progress ? qint64(4) << 20 : qint64(1) << 20;
    for (int attempt = 0; attempt < 5; ++attempt) {
        struct stat before {};
        if (::fstat(fd.get(), &before) != 0) {
            r.error = readErrorText(errno);
            return r;
        }
        if (!S_ISREG(before.st_mode)) {
            r.error = notRegularText();
            return r;
        }
        if (qint64(before.st_size) > maxBytes) {
            r.error = tooLargeText(maxBytes);
            return r;
        }
        QByteArray buf;
        buf.resize(qsizetype(before.st_size));
        qint64 got = 0;
        for (;;) {
            if (got == buf.size()) { // the file may have grown: look for more
                if (got > maxBytes) {
                    r.error = tooLargeText(maxBytes);
                    return r;
                }
                buf.resize(qsizetype(got + 65536));
            }
            const qint64 want = std::min<qint64>(buf.size() - got, kChunk);
            if (hooks.readFault) {
                if (const int e = hooks.readFault(path, got)) {
                    r.error = readErrorText(e);
                    return r;
                }
            }
            const ssize_t n = ::pread(fd.get(), buf.data() + got, size_t(want), off_t(got));
            if (n < 0) {
                if (errno == EINTR) continue;
                r.error = readErrorText(errno);
                return r;
            }
            if (n == 0) break;
            got += n;
            if (progress && !progress(got, std::max<qint64>(got, buf.size()))) {
                r.error = stoppedText();
                r.stopped = true;
                return r;
            }
        }
        if (got > maxBytes) {
            r.error = tooLargeText(maxBytes);
            return r;
        }
        buf.resize(qsizetype(got));
        if (hooks.afterRead) hooks.afterRead(path);
        struct stat after {};
        if (::fstat(fd.get(), &after) != 0) {
            r.error = readErrorText(errno);
            return r;
        }
        // The stamp must describe exactly the bytes read: a file written
        // while we read it is read again.
        if (sameStat(before, after) && got == qint64(after.st_size)) {
            r.bytes = std::move(buf);
            r.stamp = stampOfStat(after);
            return r;
        }
    }
    r.error = QStringLiteral("読み込み中にファイルが繰り返し変更されました");
    return r;
}

DecodedText readTextFile(const QString &path)
{
    if (path.isEmpty()) return {};
    FileBytes f = readFileBytes(path);
    if (!f.ok()) {
        DecodedText d;
        d.readError = f.error;
        return d;
    }
    if (!f.exists) return {};
    return decodeText(f.bytes);
}

qsizetype countNonEmptyLines(QStringView text)
{
    // A line starts wherever a character that is no line break follows one
    // (or starts the text). Branch-free and in blocks of a fixed length, so
    // the compiler vectorises the inner loop (seven times faster here).
    const char16_t *p = text.utf16();
    const qsizetype n = text.size();
    if (n == 0) return 0;
    auto isBreak = [](char16_t c) { return unsigned(c == u'\r') | unsigned(c == u'\n'); };
    auto starts = [&](qsizetype i) { return isBreak(p[i - 1]) & (1 - isBreak(p[i])); };
    qsizetype count = 1 - isBreak(p[0]);
    qsizetype i = 1;
    constexpr int kBlock = 32;
    for (; i + kBlock <= n; i += kBlock) {
        unsigned block = 0;
        for (int k = 0; k < kBlock; ++k) block += starts(i + k);
        count += block;
    }
    for (; i < n; ++i) count += starts(i);
    return count;
}

QStringList splitLines(QStringView text)
{
    QStringList lines;
    forEachLine(text, [&](QStringView line) { lines.append(line.toString()); });
    return lines;
}

QStringList readLines(const QString &path, TextEncoding *encoding, bool *exists, QString *readError)
{
    const DecodedText d = readTextFile(path);
    if (encoding) *encoding = d.encoding;
    if (exists) *exists = d.exists;
    if (readError) *readError = d.readError;
    return splitLines(d.text);
}

TextEncoding encodingFromName(const QString &name)
{
    if (name == QLatin1String("SHIFTJIS")) return TextEncoding::Cp932;
    if (name == QLatin1String("JIS")) return TextEncoding::Jis;
    if (name == QLatin1String("EUC")) return TextEncoding::Euc;
    if (name == QLatin1String("UTF8")) return TextEncoding::Utf8;
    return TextEncoding::Utf16LE;
}

const char *encodingLabel(TextEncoding e)
{
    switch (e) {
    case TextEncoding::Utf16LE: return "utf-16le";
    case TextEncoding::Utf16BE: return "utf-16be";
    case TextEncoding::Utf8: return "utf-8";
    case TextEncoding::Cp932: return "cp932";
    case TextEncoding::Jis: return "iso-2022-jp";
    case TextEncoding::Euc: return "euc-jp";
    }
    return "utf-16le";
}

QByteArray encodeText(const QString &text, TextEncoding encoding, bool *lossy)
{
    if (lossy) *lossy = false;
    switch (encoding) {
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
    case TextEncoding::Utf8: {
        const auto enc = encoding == TextEncoding::Utf8 ? QStringConverter::Utf8
                       : encoding == TextEncoding::Utf16LE ? QStringConverter::Utf16LE
                                                           : QStringConverter::Utf16BE;
        QStringEncoder e(enc, QStringConverter::Flag::WriteBom);
        QByteArray out = e.encode(text);
        if (lossy) *lossy = e.hasError();
        return out;
    }
    case TextEncoding::Cp932: return toCp932(text, lossy);
    case TextEncoding::Jis: return encodeIso2022Jp(text, lossy);
    case TextEncoding::Euc: return encodeEucJp(text, lossy);
    }
    return {};
}

QByteArray encodeText(const QString &text, TextEncoding encoding)
{
    return encodeText(text, encoding, nullptr);
}

QString joinLines(const QStringList &lines)
{
    qsizetype total = 0;
    for (const QString &l : lines) total += l.size() + 2;
    QString out;
    out.reserve(total);
    for (const QString &l : lines) {
        out += l;
        out += QLatin1String("\r\n");
    }
    return out;
}

namespace {

FileWriteHooks &writeHooks()
{
    static FileWriteHooks hooks;
    return hooks;
}

// Cleared when nameless files cannot be given a name here (no /proc): the
// writer then names its temporaries from the start.
std::atomic<bool> s_namelessTemporaries{true};

const QLatin1String kTemporaryMark(".korvel-tmp-");
const QLatin1String kPendingMark(".korvel-new-");

QString randomPart()
{
    static const char kChars[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QRandomGenerator *g = QRandomGenerator::global();
    QString s(6, QLatin1Char('0'));
    for (QChar &c : s) c = QLatin1Char(kChars[g->bounded(36)]);
    return s;
}

// The target's name is in it only for people reading a listing; a long one
// is cut so the whole stays a valid file name.
QString temporaryName(const QString &name, quint64 inode)
{
    return QLatin1Char('.') + name.left(100) + kTemporaryMark + QString::number(inode, 16) + QLatin1Char('-')
           + randomPart();
}

// The inode a temporary's name claims, or 0 when the name is not shaped
// like one of ours.
quint64 claimedInode(QStringView entry)
{
    if (!entry.startsWith(u'.')) return 0;
    const qsizetype mark = entry.lastIndexOf(kTemporaryMark);
    if (mark < 1) return 0;
    const QStringView tail = entry.mid(mark + kTemporaryMark.size());
    const qsizetype dash = tail.indexOf(u'-');
    if (dash < 1 || dash > 16 || tail.size() - dash - 1 != 6 || tail.front() == u'0') return 0;
    for (qsizetype i = 0; i < tail.size(); ++i) {
        const char16_t c = tail[i].unicode();
        const bool digit = c >= u'0' && c <= u'9';
        if (i == dash) continue;
        if (i < dash ? !(digit || (c >= u'a' && c <= u'f')) : !(digit || (c >= u'a' && c <= u'z'))) return 0;
    }
    bool ok = false;
    const quint64 inode = tail.left(dash).toULongLong(&ok, 16);
    return ok ? inode : 0;
}

// Temporary files are made beside the file a link points to, which is the
// one replaced.
QString writeTarget(const QString &path)
{
    const QFileInfo fi(path);
    if (!fi.isSymLink()) return path;
    const QString canonical = fi.canonicalFilePath();
    return canonical.isEmpty() ? fi.symLinkTarget() : canonical;
}

// A temporary file of ours is stale when no write holds its lock and it
// has not been touched for this long; a write that is still running keeps
// its file locked.
constexpr qint64 kStaleTemporarySecs = 10 * 60;

// Writes all bytes to fd; 0, or the errno of the failed write (-1 when the
// system wrote nothing without saying why).
// 0, an errno, -1 for a write that took nothing, -2 when `progress` stopped it.
int writeAll(int fd, const QByteArray &bytes, const ByteProgress &progress)
{
    const char *p = bytes.constData();
    qint64 left = bytes.size();
    const qint64 chunk = progress ? qint64(4) << 20 : qint64(1) << 30;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(std::min<qint64>(left, chunk)));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return -1;
        p += n;
        left -= n;
        if (progress && !progress(bytes.size() - left, bytes.size())) return -2;
    }
    return 0;
}

bool writeAtomically(const QString &path, const QByteArray &bytes, QString *error, FileStampInfo *written,
                     bool nameless, const ByteProgress &progress)
{
    auto fail = [&](const QString &message) {
        if (error) *error = message;
        return false;
    };
    // A link is written through: the file it points to is replaced.
    const QString target = writeTarget(path);
    const QByteArray nativeTarget = QFile::encodeName(target);
    struct stat old {};
    const bool existed = ::stat(nativeTarget.constData(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode)) return fail(notRegularText());

    const QFileInfo ti(target);
    const QString dir = ti.absolutePath();
    const QString name = ti.fileName();
    const QByteArray nativeDir = QFile::encodeName(dir);
    const FileWriteHooks &hooks = writeHooks();
    auto cannotCreate = [&](int e) {
        return fail(QStringLiteral("一時ファイルを作成できません。\r\n") + writeErrorText(e));
    };

    QByteArray tmp; // the temporary's name, once it has one
    int raw = -1;
    nameless = nameless && !hooks.namedTemporaryOnly && s_namelessTemporaries.load(std::memory_order_relaxed);
    if (nameless) raw = ::open(nativeDir.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    nameless = raw >= 0;
    if (!nameless) {
        // Created under a provisional name and named after its inode at
        // once, so that what a kill leaves while it is written is
        // recognisable as ours.
        QByteArray pending;
        for (int i = 0; i < 100 && raw < 0; ++i) {
            pending = QFile::encodeName(dir + QStringLiteral("/.") + name.left(100) + kPendingMark + randomPart());
            raw = ::open(pending.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (raw < 0 && errno != EEXIST) return cannotCreate(errno);
        }
        if (raw < 0) return fail(QStringLiteral("一時ファイルを作成できません。"));
        struct stat st {};
        ::fstat(raw, &st);
        tmp = QFile::encodeName(dir + QLatin1Char('/') + temporaryName(name, quint64(st.st_ino)));
        if (::rename(pending.constData(), tmp.constData()) != 0) {
            const int e = errno;
            ::close(raw);
            ::unlink(pending.constData());
            return cannotCreate(e);
        }
    }
    Fd fd(raw);
    // Held until the file is closed, so a concurrent cleanup leaves it alone.
    ::flock(fd.get(), LOCK_EX);
    if (existed) ::fchmod(fd.get(), old.st_mode & 07777);
    auto abandon = [&](const QString &message) {
        ::close(fd.release());
        if (!tmp.isEmpty()) ::unlink(tmp.constData());
        return fail(message);
    };

    // Unbuffered: every short write is seen here, before anything replaces
    // the target.
    if (const int e = writeAll(fd.get(), bytes, progress))
        return abandon(e > 0 ? writeErrorText(e) : e == -2 ? stoppedText() : shortWriteText());
    if (::fsync(fd.get()) != 0) return abandon(writeErrorText(errno));
    struct stat done {};
    ::fstat(fd.get(), &done);
    if (nameless) {
        // Named only now, for the rename.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd.get());
        for (int i = 0; i < 100 && tmp.isEmpty(); ++i) {
            const QByteArray candidate = QFile::encodeName(dir + QLatin1Char('/') + temporaryName(name, quint64(done.st_ino)));
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, candidate.constData(), AT_SYMLINK_FOLLOW) == 0) {
                tmp = candidate;
            } else if (errno != EEXIST) {
                const int e = errno;
                if (e == ENOENT || e == EPERM || e == EOPNOTSUPP || e == EXDEV) {
                    s_namelessTemporaries.store(false, std::memory_order_relaxed);
                    ::close(fd.release());
                    return writeAtomically(path, bytes, error, written, false, progress);
                }
                return abandon(writeErrorText(e));
            }
        }
        if (tmp.isEmpty()) return abandon(QStringLiteral("一時ファイルを作成できません。"));
    }
    if (hooks.beforeRename) hooks.beforeRename(QFile::decodeName(tmp));
    if (::close(fd.release()) != 0) {
        const int e = errno;
        ::unlink(tmp.constData());
        return fail(writeErrorText(e));
    }
    if (::rename(tmp.constData(), nativeTarget.constData()) != 0) {
        const int e = errno;
        ::unlink(tmp.constData());
        return fail(writeErrorText(e));
    }
    // The rename itself is made durable too; a folder that cannot be
    // synced (some network shares) is no failure of the write.
    Fd dfd(::open(nativeDir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dfd.get() >= 0) ::fsync(dfd.get());
    if (written) *written = stampOfStat(done);
    return true;
}

} // namespace

bool linkFileAtomic(const QString &source, const QString &destination)
{
    const QByteArray from = QFile::encodeName(writeTarget(source));
    const QString to = writeTarget(destination);
    const QFileInfo ti(to);
    const QByteArray pending =
        QFile::encodeName(ti.absolutePath() + QStringLiteral("/.") + ti.fileName().left(100) + kPendingMark + randomPart());
    if (::linkat(AT_FDCWD, from.constData(), AT_FDCWD, pending.constData(), AT_SYMLINK_FOLLOW) != 0)
        return false;
    if (::rename(pending.constData(), QFile::encodeName(to).constData()) != 0) {
        ::unlink(pending.constData());
        return false;
    }
    return true;
}

bool writeFileAtomic(const QString &path, const QByteArray &bytes, QString *error, FileStampInfo *written,
                     const ByteProgress &progress)
{
    return writeAtomically(path, bytes, error, written, true, progress);
}

void removeStaleTemporaryFiles(const QString &path)
{
    const QString dir = QFileInfo(writeTarget(path)).absolutePath();
    const QStringList entries = QDir(dir).entryList({QStringLiteral(".*") + kTemporaryMark + QStringLiteral("*")},
        QDir::Files | QDir::Hidden | QDir::System | QDir::CaseSensitive, QDir::NoSort);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const QString &e : entries) {
        const quint64 inode = claimedInode(e);
        if (!inode) continue;
        const QByteArray native = QFile::encodeName(dir + QLatin1Char('/') + e);
        struct stat st {};
        if (::lstat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode) || quint64(st.st_ino) != inode
            || st.st_nlink != 1)
            continue;
        if (now - qint64(st.st_mtim.tv_sec) < kStaleTemporarySecs) continue;
        Fd fd(::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
        if (fd.get() < 0 || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
        struct stat held {};
        if (::fstat(fd.get(), &held) != 0 || held.st_ino != st.st_ino || held.st_dev != st.st_dev) continue;
        ::unlink(native.constData());
    }
}

void setFileWriteHooksForTesting(FileWriteHooks hooks) { writeHooks() = std::move(hooks); }

bool writeLines(const QString &path, const QStringList &lines, TextEncoding encoding, QString *error)
{
    return writeFileAtomic(path, encodeText(joinLines(lines), encoding), error);
}

bool convertFileToUnicode(const QString &path, QString *error)
{
    const FileBytes f = readFileBytes(path);
    if (!f.ok()) {
        if (error) *error = f.error;
        return false;
    }
    if (!f.exists) return true;
    const QByteArray &bytes = f.bytes;
    // Already in the target form: leave the file (and its time stamp) alone.
    if (bytes.size() >= 2 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xFE) return true;
    const DecodedText d = decodeText(bytes);
    return writeFileAtomic(path, encodeText(d.text, TextEncoding::Utf16LE), error);
}

} // namespace korvel
