#include "Lzh.h"

#include "Cp932.h"
#include "TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <functional>
#include <queue>

#include <fcntl.h>
#include <sys/stat.h>

extern "C" {
#include <lhasa.h>
}

namespace korvel {

// ---------------------------------------------------------------- CRC-16

namespace {

const std::array<std::uint16_t, 256> &crcTable()
{
    static const std::array<std::uint16_t, 256> table = [] {
        std::array<std::uint16_t, 256> t{};
        for (unsigned i = 0; i < 256; ++i) {
            unsigned r = i;
            for (int k = 0; k < 8; ++k) r = (r & 1) ? (r >> 1) ^ 0xA001u : r >> 1;
            t[i] = std::uint16_t(r);
        }
        return t;
    }();
    return table;
}

} // namespace

std::uint16_t lzhCrc16(const char *data, qsizetype size, std::uint16_t crc)
{
    const auto &t = crcTable();
    for (qsizetype i = 0; i < size; ++i) crc = std::uint16_t(t[(crc ^ std::uint8_t(data[i])) & 0xFF] ^ (crc >> 8));
    return crc;
}

// ---------------------------------------------------------------- -lh5-

namespace {

constexpr int kDicBits = 13;
constexpr int kDicSize = 1 << kDicBits; // distances 1..8192
constexpr int kMaxMatch = 256;
constexpr int kThreshold = 3;           // shortest match
constexpr int kNC = 256 + kMaxMatch - kThreshold + 1; // 510 literal/length symbols
constexpr int kCBits = 9;
constexpr int kNT = 19;                 // code-length symbols
constexpr int kTBits = 5;
constexpr int kNP = kDicBits + 1;       // position symbols
constexpr int kPBits = 4;
constexpr int kMaxCodeLen = 16;         // what the decoders' tables take
constexpr int kBlockTokens = 32768;     // codes per static block (the size field has 16 bits)

class BitWriter {
public:
    explicit BitWriter(QByteArray &out) : m_out(out) {}
    void put(int bits, std::uint32_t value)
    {
        if (bits == 0) return;
        m_acc = (m_acc << bits) | (value & ((1u << bits) - 1));
        m_count += bits;
        while (m_count >= 8) {
            m_count -= 8;
            m_out.append(char((m_acc >> m_count) & 0xFF));
        }
    }
    void flush()
    {
        if (m_count > 0) put(8 - m_count, 0);
    }

private:
    QByteArray &m_out;
    std::uint64_t m_acc = 0;
    int m_count = 0;
};

// Code lengths of a Huffman code no longer than `limit` bits. Symbols with
// no frequency get 0; a lone symbol gets 0 too (the caller sends it as the
// tree's only value).
std::vector<std::uint8_t> huffmanLengths(const std::uint32_t *freq, int n, int limit)
{
    std::vector<std::uint8_t> len(size_t(n), 0);
    std::vector<int> used;
    for (int i = 0; i < n; ++i)
        if (freq[i]) used.push_back(i);
    if (used.size() < 2) return len;

    // Tree by a heap of (weight, node); leaves 0..m-1, inner nodes after.
    const int m = int(used.size());
    std::vector<int> parent(size_t(2 * m), -1);
    using Node = std::pair<std::uint64_t, int>;
    std::priority_queue<Node, std::vector<Node>, std::greater<Node>> heap;
    for (int i = 0; i < m; ++i) heap.push({freq[used[size_t(i)]], i});
    int next = m;
    while (heap.size() > 1) {
        const Node a = heap.top();
        heap.pop();
        const Node b = heap.top();
        heap.pop();
        parent[size_t(a.second)] = next;
        parent[size_t(b.second)] = next;
        heap.push({a.first + b.first, next++});
    }
    std::vector<int> depth(size_t(next), 0);
    for (int node = next - 2; node >= 0; --node) depth[size_t(node)] = depth[size_t(parent[size_t(node)])] + 1;

    std::vector<int> count(size_t(std::max(m, limit) + 2), 0);
    int maxDepth = 0;
    for (int i = 0; i < m; ++i) {
        ++count[size_t(depth[size_t(i)])];
        maxDepth = std::max(maxDepth, depth[size_t(i)]);
    }
    // Too deep: move leaves up keeping the code complete (the adjustment of
    // the JPEG standard's annex K.3).
    for (int i = maxDepth; i > limit; --i) {
        while (count[size_t(i)] > 0) {
            int j = i - 2;
            while (count[size_t(j)] == 0) --j;
            count[size_t(i)] -= 2;
            count[size_t(i - 1)] += 1;
            count[size_t(j + 1)] += 2;
            count[size_t(j)] -= 1;
        }
    }
    // The most frequent symbols take the shortest codes.
    std::vector<int> order(used);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return freq[a] > freq[b]; });
    size_t k = 0;
    for (int l = 1; l <= limit; ++l)
        for (int c = 0; c < count[size_t(l)]; ++c) len[size_t(order[k++])] = std::uint8_t(l);
    return len;
}

// Canonical codes: shorter codes first, equal lengths in symbol order.
std::vector<std::uint16_t> canonicalCodes(const std::vector<std::uint8_t> &len)
{
    std::array<int, kMaxCodeLen + 2> count{};
    for (std::uint8_t l : len) ++count[l];
    count[0] = 0;
    std::array<std::uint32_t, kMaxCodeLen + 2> next{};
    std::uint32_t code = 0;
    for (int l = 1; l <= kMaxCodeLen; ++l) {
        code = (code + std::uint32_t(count[size_t(l - 1)])) << 1;
        next[size_t(l)] = code;
    }
    std::vector<std::uint16_t> codes(len.size(), 0);
    for (size_t i = 0; i < len.size(); ++i)
        if (len[i]) codes[i] = std::uint16_t(next[len[i]]++);
    return codes;
}

int loneSymbol(const std::uint32_t *freq, int n)
{
    int found = -1;
    for (int i = 0; i < n; ++i)
        if (freq[i]) {
            if (found >= 0) return -1;
            found = i;
        }
    return found < 0 ? 0 : found;
}

struct Token {
    std::uint16_t c; // literal 0..255 or 256 + length - 3
    std::uint16_t p; // distance - 1 (matches only)
};

int bitLength(unsigned v)
{
    int c = 0;
    while (v) {
        v >>= 1;
        ++c;
    }
    return c;
}

class BlockEncoder {
public:
    explicit BlockEncoder(QByteArray &out) : m_bits(out) {}

    void add(Token t)
    {
        m_tokens.push_back(t);
        if (m_tokens.size() == kBlockTokens) flushBlock();
    }
    void finish()
    {
        flushBlock();
        m_bits.flush();
    }

private:
    // The code lengths of the literal/length tree as the decoder reads them:
    // runs of zeros as symbols 0-2, a length k as symbol k + 2.
    template <typename Emit> void walkCLen(const std::vector<std::uint8_t> &cLen, int n, Emit &&put)
    {
        int i = 0;
        while (i < n) {
            const int k = cLen[size_t(i++)];
            if (k != 0) {
                put(k + 2, 0, 0);
                continue;
            }
            int run = 1;
            while (i < n && cLen[size_t(i)] == 0) {
                ++i;
                ++run;
            }
            if (run <= 2) {
                for (int r = 0; r < run; ++r) put(0, 0, 0);
            } else if (run <= 18) {
                put(1, 4, run - 3);
            } else if (run == 19) {
                put(0, 0, 0);
                put(1, 4, 15);
            } else {
                put(2, kCBits, run - 20);
            }
        }
    }

    void writePtLen(const std::vector<std::uint8_t> &len, int nbit, int special)
    {
        int n = int(len.size());
        while (n > 0 && len[size_t(n - 1)] == 0) --n;
        m_bits.put(nbit, std::uint32_t(n));
        int i = 0;
        while (i < n) {
            const int k = len[size_t(i++)];
            if (k <= 6)
                m_bits.put(3, std::uint32_t(k));
            else
                m_bits.put(k - 3, (1u << (k - 3)) - 2);
            if (i == special) {
                while (i < 6 && len[size_t(i)] == 0) ++i;
                m_bits.put(2, std::uint32_t(i - 3));
            }
        }
    }

    void flushBlock()
    {
        if (m_tokens.empty()) return;
        std::array<std::uint32_t, kNC> cFreq{};
        std::array<std::uint32_t, kNP> pFreq{};
        for (const Token &t : m_tokens) {
            ++cFreq[t.c];
            if (t.c >= 256) ++pFreq[size_t(bitLength(t.p))];
        }
        m_bits.put(16, std::uint32_t(m_tokens.size()));

        const std::vector<std::uint8_t> cLen = huffmanLengths(cFreq.data(), kNC, kMaxCodeLen);
        const std::vector<std::uint16_t> cCode = canonicalCodes(cLen);
        const int cLone = loneSymbol(cFreq.data(), kNC);
        if (cLone < 0) {
            int n = kNC;
            while (n > 0 && cLen[size_t(n - 1)] == 0) --n;
            std::array<std::uint32_t, kNT> tFreq{};
            walkCLen(cLen, n, [&](int sym, int, int) { ++tFreq[size_t(sym)]; });
            const std::vector<std::uint8_t> tLen = huffmanLengths(tFreq.data(), kNT, kMaxCodeLen);
            const std::vector<std::uint16_t> tCode = canonicalCodes(tLen);
            const int tLone = loneSymbol(tFreq.data(), kNT);
            if (tLone < 0) {
                writePtLen(tLen, kTBits, 3);
            } else {
                m_bits.put(kTBits, 0);
                m_bits.put(kTBits, std::uint32_t(tLone));
            }
            m_bits.put(kCBits, std::uint32_t(n));
            walkCLen(cLen, n, [&](int sym, int extraBits, int extra) {
                m_bits.put(tLen[size_t(sym)], tCode[size_t(sym)]);
                m_bits.put(extraBits, std::uint32_t(extra));
            });
        } else {
            m_bits.put(kTBits, 0);
            m_bits.put(kTBits, 0);
            m_bits.put(kCBits, 0);
            m_bits.put(kCBits, std::uint32_t(cLone));
        }

        const std::vector<std::uint8_t> pLen = huffmanLengths(pFreq.data(), kNP, kMaxCodeLen);
        const std::vector<std::uint16_t> pCode = canonicalCodes(pLen);
        const int pLone = loneSymbol(pFreq.data(), kNP);
        if (pLone < 0) {
            writePtLen(pLen, kPBits, -1);
        } else {
            m_bits.put(kPBits, 0);
            m_bits.put(kPBits, std::uint32_t(pLone));
        }

        for (const Token &t : m_tokens) {
            m_bits.put(cLen[t.c], cCode[t.c]);
            if (t.c < 256) continue;
            const int pc = bitLength(t.p);
            m_bits.put(pLen[size_t(pc)], pCode[size_t(pc)]);
            if (pc > 1) m_bits.put(pc - 1, t.p);
        }
        m_tokens.clear();
    }

    BitWriter m_bits;
    std::vector<Token> m_tokens;
};

constexpr int kHashBits = 15;
constexpr int kHashSize = 1 << kHashBits;
constexpr int kChainLimit = 48;   // candidates tried per position
constexpr int kGoodEnough = 128;  // a match this long ends the search
constexpr int kLazyLimit = 32;    // no lazy look after a match this long

inline std::uint32_t hash3(const std::uint8_t *p)
{
    return ((std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]) * 2654435761u) >> (32 - kHashBits);
}

class Matcher {
public:
    Matcher(const std::uint8_t *data, qsizetype size) : m_data(data), m_size(size), m_head(kHashSize, -1), m_prev(kDicSize, -1) {}

    void insert(qsizetype pos)
    {
        if (pos + kThreshold > m_size) return;
        const std::uint32_t h = hash3(m_data + pos);
        m_prev[size_t(pos & (kDicSize - 1))] = m_head[h];
        m_head[h] = std::int32_t(pos);
    }

    // Longest earlier match at `pos` within the dictionary; 0 when none of
    // at least kThreshold bytes.
    int longest(qsizetype pos, int *distance) const
    {
        if (pos + kThreshold > m_size) return 0;
        const int maxLen = int(std::min<qsizetype>(kMaxMatch, m_size - pos));
        const std::uint8_t *cur = m_data + pos;
        int best = kThreshold - 1;
        std::int32_t cand = m_head[hash3(cur)];
        for (int chain = 0; cand >= 0 && chain < kChainLimit; ++chain) {
            const qsizetype dist = pos - cand;
            if (dist > kDicSize || dist <= 0) break;
            const std::uint8_t *c = m_data + cand;
            if (c[best] == cur[best] && c[0] == cur[0] && c[1] == cur[1]) {
                int l = 2;
                while (l < maxLen && c[l] == cur[l]) ++l;
                if (l > best) {
                    best = l;
                    *distance = int(dist);
                    if (l >= kGoodEnough || l == maxLen) break;
                }
            }
            const std::int32_t older = m_prev[size_t(cand & (kDicSize - 1))];
            if (older >= cand) break; // the slot was reused by a newer position
            cand = older;
        }
        return best >= kThreshold ? best : 0;
    }

private:
    const std::uint8_t *m_data;
    qsizetype m_size;
    std::vector<std::int32_t> m_head;
    std::vector<std::int32_t> m_prev;
};

} // namespace

QByteArray lh5Compress(const QByteArray &input)
{
    QByteArray out;
    out.reserve(input.size() / 3 + 64);
    const auto *data = reinterpret_cast<const std::uint8_t *>(input.constData());
    const qsizetype size = input.size();
    BlockEncoder enc(out);
    Matcher m(data, size);
    qsizetype pos = 0;
    while (pos < size) {
        int dist = 0;
        int len = m.longest(pos, &dist);
        if (len >= kThreshold && len < kLazyLimit && pos + 1 < size) {
            // One step of lazy matching: a longer match at the next byte
            // wins over this one.
            m.insert(pos);
            int dist2 = 0;
            const int len2 = m.longest(pos + 1, &dist2);
            if (len2 > len) {
                enc.add({data[pos], 0});
                ++pos;
                len = len2;
                dist = dist2;
            } else {
                enc.add({std::uint16_t(256 + len - kThreshold), std::uint16_t(dist - 1)});
                for (qsizetype i = pos + 1; i < pos + len; ++i) m.insert(i);
                pos += len;
                continue;
            }
        }
        if (len >= kThreshold) {
            enc.add({std::uint16_t(256 + len - kThreshold), std::uint16_t(dist - 1)});
            for (qsizetype i = pos; i < pos + len; ++i) m.insert(i);
            pos += len;
        } else {
            enc.add({data[pos], 0});
            m.insert(pos);
            ++pos;
        }
    }
    enc.finish();
    return out;
}

// ---------------------------------------------------------------- headers

namespace {

void putU16(QByteArray &b, std::uint16_t v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}
void putU32(QByteArray &b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF));
}

void setU16(QByteArray &b, qsizetype at, std::uint16_t v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

// A level-2 header: the base part, the common header holding the header
// CRC, the file name and the directory name (0xFF between the names, as
// the format says; readers turn it into their own separator).
QByteArray level2Header(const char method[5], std::uint32_t packed, std::uint32_t original, std::uint32_t time,
                        std::uint16_t crc, const QByteArray &name, const QByteArray &dir)
{
    QByteArray h;
    putU16(h, 0); // total size, set below
    h.append(method, 5);
    putU32(h, packed);
    putU32(h, original);
    putU32(h, time);
    h.append(char(0x20)); // attribute: archive
    h.append(char(2));    // level
    putU16(h, crc);
    h.append('M');        // MS-DOS family, as the Windows archivers write
    auto ext = [&](char type, const QByteArray &data) {
        putU16(h, std::uint16_t(3 + data.size()));
        h.append(type);
        h.append(data);
    };
    ext(0x00, QByteArray(2, '\0'));
    const qsizetype crcAt = h.size() - 2;
    if (!name.isEmpty()) ext(0x01, name);
    if (!dir.isEmpty()) ext(0x02, dir);
    putU16(h, 0);
    // A total size whose low byte is 0 would read as the end mark of the
    // archive: one byte of padding, as LHa does.
    if ((h.size() & 0xFF) == 0) h.append('\0');
    setU16(h, 0, std::uint16_t(h.size()));
    setU16(h, crcAt, lzhCrc16(h.constData(), h.size()));
    return h;
}

QByteArray dirBytes(const QString &dir)
{
    if (dir.isEmpty()) return {};
    QByteArray out;
    for (const QString &part : dir.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        out += encodeCp932(part);
        out += char(0xFF);
    }
    return out;
}

std::uint32_t unixTime(const QDateTime &t)
{
    return t.isValid() ? std::uint32_t(std::max<qint64>(0, t.toSecsSinceEpoch())) : 0;
}

} // namespace

void LzhWriter::addRawFile(const QByteArray &dir, const QByteArray &name, const QByteArray &data,
                           std::uint32_t time, bool compress)
{
    const std::uint16_t crc = lzhCrc16(data.constData(), data.size());
    QByteArray packed;
    if (compress && !data.isEmpty()) packed = lh5Compress(data);
    const bool stored = packed.isEmpty() || packed.size() >= data.size();
    const QByteArray &body = stored ? data : packed;
    m_out += level2Header(stored ? "-lh0-" : "-lh5-", std::uint32_t(body.size()), std::uint32_t(data.size()), time,
                          crc, name, dir);
    m_out += body;
}

void LzhWriter::addFile(const QString &dir, const QString &name, const QByteArray &data, const QDateTime &modified)
{
    addRawFile(dirBytes(dir), encodeCp932(name), data, unixTime(modified));
}

void LzhWriter::addDirectory(const QString &dir, const QDateTime &modified)
{
    m_out += level2Header("-lhd-", 0, 0, unixTime(modified), 0, QByteArray(), dirBytes(dir));
}

void LzhWriter::addRawLink(const QByteArray &dir, const QByteArray &name, const QByteArray &target)
{
    m_out += level2Header("-lhd-", 0, 0, 0, 0, name + '|' + target, dir);
}

QByteArray LzhWriter::finish()
{
    m_out.append('\0');
    return std::move(m_out);
}

// ---------------------------------------------------------------- packing

PackResult packFolder(const QString &folder, const QString &archive)
{
    PackResult r;
    const QFileInfo root(folder);
    if (!root.isDir()) {
        r.error = QStringLiteral("バックアップするフォルダが見つかりません。\r\n") + folder;
        return r;
    }
    const QDir base(root.absoluteFilePath());
    const QString self = QFileInfo(archive).absoluteFilePath();
    LzhWriter w;
    // Folders in name order, each folder's files before its sub-folders.
    std::function<bool(const QString &)> walk = [&](const QString &rel) -> bool {
        const QDir d(rel.isEmpty() ? base.path() : base.filePath(rel));
        const QFileInfoList files =
            d.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &fi : files) {
            if (fi.isSymLink()) continue; // a link may point anywhere
            // A lock of a running write belongs to this machine's moment,
            // not to the backup: restored, it would hold other writers off.
            if (fi.fileName().endsWith(QLatin1String(".lock"))) continue;
            if (fi.absoluteFilePath() == self) continue;
            // Left-overs of an interrupted atomic write of the archive itself.
            if (fi.fileName().startsWith(QFileInfo(archive).fileName() + QLatin1Char('.'))
                && fi.absolutePath() == QFileInfo(archive).absolutePath())
                continue;
            const FileBytes b = readFileBytes(fi.absoluteFilePath());
            if (!b.ok()) {
                r.error = QStringLiteral("ファイルを読み込めませんでした。\r\n") + fi.absoluteFilePath() + QStringLiteral("\r\n")
                          + b.error;
                return false;
            }
            w.addFile(rel, fi.fileName(), b.bytes, fi.lastModified());
            ++r.files;
        }
        const QFileInfoList dirs = d.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &di : dirs) {
            if (di.isSymLink()) continue;
            const QString sub = rel.isEmpty() ? di.fileName() : rel + QLatin1Char('/') + di.fileName();
            w.addDirectory(sub, di.lastModified());
            if (!walk(sub)) return false;
        }
        return true;
    };
    if (!walk(QString())) return r;
    QString error;
    if (!writeFileAtomic(archive, w.finish(), &error)) {
        r.error = QStringLiteral("バックアップファイルを書き込めませんでした。\r\n") + archive + QStringLiteral("\r\n") + error;
        return r;
    }
    r.ok = true;
    return r;
}

// ---------------------------------------------------------------- reading

namespace {

struct LhaStream {
    LHAInputStream *stream = nullptr;
    LHAReader *reader = nullptr;
    ~LhaStream()
    {
        if (reader) lha_reader_free(reader);
        if (stream) lha_input_stream_free(stream);
    }
};

QString decodeName(const char *bytes)
{
    return bytes ? decodeCp932(QByteArrayView(bytes, qsizetype(std::strlen(bytes)))) : QString();
}

// The names as the archive stores them. liblhasa cleans its paths (it
// drops ".." and leading separators), which would let a hostile archive
// pass for a harmless one; the restore judges what was written instead.
struct RawNames {
    QByteArray dir, name;
    bool parsed = false;
};

RawNames rawNames(const LHAFileHeader *h)
{
    RawNames r;
    const auto *raw = h->raw_data;
    const size_t n = h->raw_data_len;
    auto u16 = [&](size_t at) { return at + 1 < n ? size_t(raw[at] | raw[at + 1] << 8) : size_t(0); };
    size_t p = 0, size = 0;
    if (h->header_level == 0 || h->header_level == 1) {
        if (n < 22) return r;
        const size_t len = raw[21];
        if (22 + len > n) return r;
        r.name = QByteArray(reinterpret_cast<const char *>(raw + 22), qsizetype(len));
        if (h->header_level == 0) {
            r.parsed = true;
            return r;
        }
        p = size_t(raw[0]);    // the first extension's size ends the base header
        size = u16(p);
        p += 2;
    } else if (h->header_level == 2) {
        size = u16(24);
        p = 26;
    } else {
        return r;
    }
    while (size >= 3 && p + size <= n) {
        const QByteArray data(reinterpret_cast<const char *>(raw + p + 1), qsizetype(size - 3));
        if (raw[p] == 0x01) r.name = data;
        if (raw[p] == 0x02) r.dir = data;
        const size_t next = u16(p + size - 2);
        p += size;
        size = next;
    }
    r.parsed = true;
    return r;
}

// A stored path as text with '/' between its parts; 0xFF and '\\' are the
// separators of the format and of MS-DOS archivers.
// The headers of an archive counted by their sizes (levels 0 to 2), up to
// the end mark; -1 when a header runs past the end.
int countHeaders(const QByteArray &a)
{
    const auto *b = reinterpret_cast<const std::uint8_t *>(a.constData());
    const qsizetype n = a.size();
    qsizetype p = 0;
    int count = 0;
    while (p < n && b[p] != 0) {
        if (p + 24 > n) return -1;
        const qint64 packed = qint64(b[p + 7]) | qint64(b[p + 8]) << 8 | qint64(b[p + 9]) << 16 | qint64(b[p + 10]) << 24;
        qint64 header = 0;
        switch (b[p + 20]) {
        case 0:
        case 1: header = qint64(b[p]) + 2; break; // level 1: the packed size counts its extensions
        case 2: header = qint64(b[p]) | qint64(b[p + 1]) << 8; break;
        default: return -1;
        }
        p += header + packed;
        if (p > n) return -1;
        ++count;
    }
    return count;
}

QString rawPathText(const RawNames &r)
{
    QByteArray all = r.dir;
    if (!all.isEmpty() && !all.endsWith(char(0xFF))) all += char(0xFF);
    all += r.name;
    QString text = decodeCp932(all);
    text.replace(QChar(0xF8F3), QLatin1Char('/')); // 0xFF as the code page decodes it
    return text;
}

} // namespace

QString unsafeEntryReason(const QString &path)
{
    if (path.isEmpty()) return QStringLiteral("名前のない項目があります。");
    if (path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\')))
        return QStringLiteral("絶対パスの項目があります: ") + path;
    if (path.size() >= 2 && path[1] == QLatin1Char(':')) return QStringLiteral("ドライブ名付きの項目があります: ") + path;
    for (const QString &part : path.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts))
        if (part == QLatin1String("..")) return QStringLiteral("フォルダの外を指す項目があります: ") + path;
    if (path.contains(QChar(0))) return QStringLiteral("名前に使えない文字を含む項目があります: ") + path;
    return {};
}

bool readLzhArchive(const QString &archive, std::vector<LzhEntry> *entries, QString *error)
{
    const FileBytes file = readFileBytes(archive);
    if (!file.ok() || !file.exists) {
        *error = QStringLiteral("アーカイブを読み込めませんでした。\r\n") + archive
                 + (file.error.isEmpty() ? QString() : QStringLiteral("\r\n") + file.error);
        return false;
    }
    // liblhasa reads from a FILE; the bytes just read are handed over in
    // memory so the archive is read once.
    FILE *mem = fmemopen(const_cast<char *>(file.bytes.constData()), size_t(file.bytes.size()), "rb");
    if (!mem) {
        *error = QStringLiteral("アーカイブを読み込めませんでした。\r\n") + archive;
        return false;
    }
    std::unique_ptr<FILE, int (*)(FILE *)> closer(mem, &fclose);
    LhaStream s;
    s.stream = lha_input_stream_from_FILE(mem);
    if (s.stream) s.reader = lha_reader_new(s.stream);
    if (!s.reader) {
        *error = QStringLiteral("アーカイブを読み込めませんでした。\r\n") + archive;
        return false;
    }
    lha_reader_set_dir_policy(s.reader, LHA_READER_DIR_PLAIN);
    bool any = false;
    const int before = int(entries->size());
    while (LHAFileHeader *h = lha_reader_next_file(s.reader)) {
        any = true;
        LzhEntry e;
        const QString dir = decodeName(h->path);
        const QString name = decodeName(h->filename);
        e.path = dir.isEmpty() ? name : (dir.endsWith(QLatin1Char('/')) ? dir + name : dir + QLatin1Char('/') + name);
        // Archivers of MS-DOS and Windows may put "\\" between the names of
        // the file name itself; decoded from CP932 first, so the second
        // byte of "表" or "ソ" is never taken for one.
        e.path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        while (e.path.endsWith(QLatin1Char('/'))) e.path.chop(1);
        e.directory = std::strcmp(h->compress_method, LHA_COMPRESS_TYPE_DIR) == 0 && !h->symlink_target;
        e.symlink = h->symlink_target != nullptr;
        e.unixTime = h->timestamp;
        const RawNames raw = rawNames(h);
        if (raw.parsed) {
            const QString stored = rawPathText(raw);
            const QString why = unsafeEntryReason(stored);
            if (!why.isEmpty()) e.refused = why;
            // A Unix LHa link is a folder entry named "name|target".
            if (std::strcmp(h->compress_method, LHA_COMPRESS_TYPE_DIR) == 0 && raw.name.contains('|')) e.symlink = true;
        }
        if (!e.directory && !e.symlink && e.refused.isEmpty()) {
            e.data.resize(qsizetype(h->length));
            size_t got = 0;
            while (got < h->length) {
                const size_t n = lha_reader_read(s.reader, e.data.data() + got, h->length - got);
                if (n == 0) break;
                got += n;
            }
            char extra;
            if (got != h->length || lha_reader_read(s.reader, &extra, 1) != 0
                || lzhCrc16(e.data.constData(), e.data.size()) != h->crc) {
                *error = QStringLiteral("アーカイブが壊れています。\r\n") + archive + QStringLiteral("\r\n") + e.path;
                return false;
            }
        }
        entries->push_back(std::move(e));
    }
    // liblhasa ends the same way at the end mark and at a header it cannot
    // read: the archive is whole only when it gave every header there is.
    const int headers = countHeaders(file.bytes);
    if (any && headers != int(entries->size()) - before) {
        *error = QStringLiteral("アーカイブが壊れているか、読み込めない項目があります。\r\n") + archive;
        return false;
    }
    if (!any) {
        *error = QStringLiteral("LZH形式のアーカイブではないか、壊れています。\r\n") + archive;
        return false;
    }
    return true;
}

UnpackResult unpackArchive(const QString &archive, const QString &folder)
{
    UnpackResult r;
    std::vector<LzhEntry> entries;
    if (!readLzhArchive(archive, &entries, &r.error)) {
        r.error = QStringLiteral("このアーカイブは復元できません。何も書き込んでいません。\r\n") + r.error;
        return r;
    }
    // Every entry is judged before anything is written.
    for (const LzhEntry &e : entries) {
        if (e.symlink) {
            r.error = QStringLiteral("リンクを含むアーカイブは復元できません: ") + e.path;
            break;
        }
        const QString why = e.refused.isEmpty() ? unsafeEntryReason(e.path) : e.refused;
        if (!why.isEmpty()) {
            r.error = why;
            break;
        }
    }
    const QDir base(folder);
    if (r.error.isEmpty()) {
        // No existing link below the folder may lead a write outside it.
        const QString root = QFileInfo(folder).canonicalFilePath();
        for (const LzhEntry &e : entries) {
            QString walked;
            for (const QString &part : e.path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
                walked = walked.isEmpty() ? part : walked + QLatin1Char('/') + part;
                const QFileInfo fi(base.filePath(walked));
                if (fi.isSymLink()) {
                    r.error = QStringLiteral("データフォルダ内のリンクを通して書き込む項目があります: ") + e.path;
                    break;
                }
                if (fi.exists() && !fi.canonicalFilePath().startsWith(root + QLatin1Char('/'))) {
                    r.error = QStringLiteral("フォルダの外を指す項目があります: ") + e.path;
                    break;
                }
            }
            if (!r.error.isEmpty()) break;
        }
    }
    if (!r.error.isEmpty()) {
        r.error = QStringLiteral("このアーカイブは復元できません。何も書き込んでいません。\r\n") + archive + QStringLiteral("\r\n")
                  + r.error;
        return r;
    }
    for (const LzhEntry &e : entries) {
        const QString target = base.filePath(e.path);
        if (e.directory) {
            if (!QDir().mkpath(target)) {
                r.error = QStringLiteral("フォルダを作成できませんでした。\r\n") + target;
                return r;
            }
            continue;
        }
        if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
            r.error = QStringLiteral("フォルダを作成できませんでした。\r\n") + QFileInfo(target).absolutePath();
            return r;
        }
        QString error;
        if (!writeFileAtomic(target, e.data, &error)) {
            r.error = QStringLiteral("ファイルを書き込めませんでした。\r\n") + target + QStringLiteral("\r\n") + error;
            return r;
        }
        // The archive's time, as other archivers restore it.
        if (e.unixTime) {
            const timespec times[2] = {{time_t(e.unixTime), 0}, {time_t(e.unixTime), 0}};
            utimensat(AT_FDCWD, QFile::encodeName(target).constData(), times, 0);
        }
        r.written << e.path;
    }
    r.ok = true;
    return r;
}

// ---------------------------------------------------------------- component

TplArchieverLZH::Result TplArchieverLZH::PackFiles(const QString &source, const QString &destination)
{
    QString folder = source;
    while (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))) folder.chop(1);
    const PackResult p = packFolder(folder, destination);
    return {p.ok, p.error};
}

TplArchieverLZH::Result TplArchieverLZH::UnPackFiles(const QString &archive, const QString &destination)
{
    const UnpackResult u = unpackArchive(archive, destination);
    return {u.ok, u.error};
}

} // namespace korvel
