/*
 * Writes and reads LZH archives and restores one into a folder. The writer side computes the
 * format's CRC-16, compresses with an -lh5- encoder (hash-chain matching with one step of lazy
 * matching, then static Huffman blocks) and frames each entry with a level-2 header; packFolder
 * walks a folder into such an archive. The reader side hands a file descriptor to liblhasa through
 * a buffered stream and checks every entry's length, CRC and raw stored name against the header
 * count. StagedArchive restores in a fixed order: stage() runs survey() over the headers only,
 * checks links and free space, then extract() writes every file into a staging folder; commit()
 * runs only after a Done outcome and moves the files in under a journal that it replays backwards
 * on failure.
 */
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

#include <cerrno>
#include <utility>

#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

extern "C" {
#include <lhasa.h>
}

namespace korvel {

// ---------------------------------------------------------------- CRC-16

namespace {

// Eight tables: table k gives the CRC of a byte followed by k zero bytes,
// so eight bytes are taken in one step (a restore checks every byte of the
// archive).
using CrcTables = std::array<std::array<std::uint16_t, 256>, 8>;

// Built once, on the first call, through a function-local static. Table 0 is the byte-wise table
// of the reflected polynomial 0xA001. Table k comes from table k-1 by running its value through
// one more zero byte: shift right by 8, then xor the table-0 entry of the low byte.
const CrcTables &crcTables()
{
    static const CrcTables tables = [] {
        CrcTables t{};
        for (unsigned i = 0; i < 256; ++i) {
            unsigned r = i;
            for (int k = 0; k < 8; ++k) r = (r & 1) ? (r >> 1) ^ 0xA001u : r >> 1;
            t[0][i] = std::uint16_t(r);
        }
        for (size_t k = 1; k < 8; ++k)
            for (unsigned i = 0; i < 256; ++i) t[k][i] = std::uint16_t((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
        return t;
    }();
    return tables;
}

} // namespace

// Slicing by eight. `crc` carries a running value, so a caller can feed the data in chunks,
// starting from 0, and get the same result as one call over the whole.
std::uint16_t lzhCrc16(const char *data, qsizetype size, std::uint16_t crc)
{
    const CrcTables &t = crcTables();
    const auto *p = reinterpret_cast<const std::uint8_t *>(data);
    for (; size >= 8; size -= 8, p += 8) {
        // The 16-bit register only reaches the first two bytes of the group, so only those are
        // mixed with it. p[0] has seven bytes after it and therefore takes table 7; p[7] takes
        // table 0.
        const unsigned lo = (crc ^ p[0]) & 0xFF, hi = ((crc >> 8) ^ p[1]) & 0xFF;
        crc = std::uint16_t(t[7][lo] ^ t[6][hi] ^ t[5][p[2]] ^ t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
    }
    // The last 0 to 7 bytes go one at a time through table 0.
    for (; size > 0; --size, ++p) crc = std::uint16_t(t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8));
    return crc;
}

// ---------------------------------------------------------------- -lh5-

namespace {

constexpr int kDicBits = 13;
// A 13-bit window: a distance of at most 8192, so distance - 1 always fits the 13 bits that a
// position code's extra bits can carry.
constexpr int kDicSize = 1 << kDicBits; // distances 1..8192
constexpr int kMaxMatch = 256;
constexpr int kThreshold = 3;           // shortest match
// 256 literals plus one symbol for each match length from 3 to 256 (254 lengths): 510 symbols in
// all, so a length L is sent as symbol 256 + L - 3.
constexpr int kNC = 256 + kMaxMatch - kThreshold + 1; // 510 literal/length symbols
constexpr int kCBits = 9;
constexpr int kNT = 19;                 // code-length symbols
constexpr int kTBits = 5;
// Position symbol 0 stands for distance 1; symbol k stands for a distance - 1 whose bit length is
// k, up to 13, which makes 14 symbols.
constexpr int kNP = kDicBits + 1;       // position symbols
constexpr int kPBits = 4;
constexpr int kMaxCodeLen = 16;         // what the decoders' tables take
// The token count is written in 16 bits at the head of each block, so a block must stay below
// 65536 tokens.
constexpr int kBlockTokens = 32768;     // codes per static block (the size field has 16 bits)

// Packs values most significant bit first into bytes. Every call in this file passes at most 16
// bits. After each call fewer than 8 bits are pending; they are the low m_count bits of m_acc, and
// the bits shifted out above them are no longer needed.
class BitWriter {
public:
    explicit BitWriter(QByteArray &out) : m_out(out) {}
    void put(int bits, std::uint32_t value)
    {
        if (bits == 0) return;
        // Example: with 5 bits pending, put(3, 0b101) makes 8, so one byte is emitted and m_count
        // returns to 0.
        m_acc = (m_acc << bits) | (value & ((1u << bits) - 1));
        m_count += bits;
        while (m_count >= 8) {
            m_count -= 8;
            m_out.append(char((m_acc >> m_count) & 0xFF));
        }
    }
    void flush()
    {
        // Pads the last partial byte with zero bits. A call with nothing pending writes nothing.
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
    // With no used symbol, or only one, every length stays 0. The caller then finds the single
    // symbol with loneSymbol.
    if (used.size() < 2) return len;

    // Tree by a heap of (weight, node); leaves 0..m-1, inner nodes after.
    const int m = int(used.size());
    // m leaves and m - 1 inner nodes; 2m slots hold them all.
    std::vector<int> parent(size_t(2 * m), -1);
    using Node = std::pair<std::uint64_t, int>;
    // A min-heap of (weight, node). Equal weights fall back to the node index, so the same
    // frequencies always give the same tree.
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
    // The root is the last node made (next - 1) and sits at depth 0. Each node's parent was made
    // after it and so has a higher index, which means walking downwards from next - 2 always finds
    // the parent's depth already set.
    for (int node = next - 2; node >= 0; --node) depth[size_t(node)] = depth[size_t(parent[size_t(node)])] + 1;

    // Large enough for any leaf depth (at most m - 1) and for index limit + 1.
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
            // j is the deepest level above i - 1 that still holds a leaf; that leaf will be split
            // to take a moved symbol.
            int j = i - 2;
            while (count[size_t(j)] == 0) --j;
            // Each step keeps the number of leaves the same (-2 +1 +2 -1) and keeps the Kraft sum
            // at exactly 1: two leaves at depth i collapse into one at i - 1, and a leaf at j
            // becomes two at j + 1.
            count[size_t(i)] -= 2;
            count[size_t(i - 1)] += 1;
            count[size_t(j + 1)] += 2;
            count[size_t(j)] -= 1;
        }
    }
    // The most frequent symbols take the shortest codes.
    std::vector<int> order(used);
    // stable_sort keeps symbol order among equal frequencies, which keeps the output
    // deterministic.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return freq[a] > freq[b]; });
    size_t k = 0;
    // count[1..limit] sums to m once the adjustment is done, so k ends exactly at the end of
    // `order`.
    for (int l = 1; l <= limit; ++l)
        for (int c = 0; c < count[size_t(l)]; ++c) len[size_t(order[k++])] = std::uint8_t(l);
    return len;
}

// Canonical codes: shorter codes first, equal lengths in symbol order.
std::vector<std::uint16_t> canonicalCodes(const std::vector<std::uint8_t> &len)
{
    std::array<int, kMaxCodeLen + 2> count{};
    for (std::uint8_t l : len) ++count[l];
    // Unused symbols (length 0) must not shift the codes of the used ones.
    count[0] = 0;
    std::array<std::uint32_t, kMaxCodeLen + 2> next{};
    std::uint32_t code = 0;
    for (int l = 1; l <= kMaxCodeLen; ++l) {
        // The first code of each length is the previous length's first code plus that length's
        // count, shifted left by one. Example: lengths {1,2,2} give next[1]=0 and
        // next[2]=(0+1)<<1=2, so the codes are 0, 10 and 11.
        code = (code + std::uint32_t(count[size_t(l - 1)])) << 1;
        next[size_t(l)] = code;
    }
    std::vector<std::uint16_t> codes(len.size(), 0);
    for (size_t i = 0; i < len.size(); ++i)
        if (len[i]) codes[i] = std::uint16_t(next[len[i]]++);
    return codes;
}

// -1 when two or more symbols occur; the index of the only used symbol when exactly one occurs; 0
// when none occurs, so an empty table (a block with no matches) is sent as a one-value tree
// holding 0.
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
    // A match of length L is stored as 256 + L - 3, the same numbering as its literal/length
    // symbol.
    std::uint16_t c; // literal 0..255 or 256 + length - 3
    std::uint16_t p; // distance - 1 (matches only)
};

// The number of significant bits: 0 gives 0, 1 gives 1, 5 gives 3. This is the position symbol of
// a distance - 1.
int bitLength(unsigned v)
{
    int c = 0;
    while (v) {
        v >>= 1;
        ++c;
    }
    return c;
}

// Collects tokens and writes them as static -lh5- blocks. Each block holds the token count, the
// tree for the code lengths, the literal/length lengths coded with it, the position tree, and then
// the tokens. finish() must be called last, to write the final partial block and pad to a byte.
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
            // Runs of zeros: one or two as single 0 symbols; 3 to 18 as symbol 1 with 4 extra bits
            // holding run - 3 (a run of 7 sends 4); 19 as one 0 plus symbol 1 with 15; 20 and
            // above as symbol 2 with 9 bits of run - 20. With at most 510 lengths, the 9 bits are
            // always enough.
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

    // Writes the lengths of the code-length tree or the position tree. A length of 0 to 6 takes 3
    // bits. A longer one is 111 followed by k - 7 ones and a closing zero: 7 gives 1110 and 9
    // gives 111110. When `special` is 3, a 2-bit count after the third length skips the zero
    // lengths among positions 3 to 5.
    void writePtLen(const std::vector<std::uint8_t> &len, int nbit, int special)
    {
        // Trailing zero lengths are left out; the count that follows tells the decoder how many
        // were sent.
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
                // Example: if the lengths at positions 3 and 4 are zero and the one at 5 is not, i
                // moves from 3 to 5 and the count written is 2.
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
            // Literals have no position; a match counts under its position symbol, the bit length
            // of distance - 1.
            if (t.c >= 256) ++pFreq[size_t(bitLength(t.p))];
        }
        m_bits.put(16, std::uint32_t(m_tokens.size()));

        const std::vector<std::uint8_t> cLen = huffmanLengths(cFreq.data(), kNC, kMaxCodeLen);
        const std::vector<std::uint16_t> cCode = canonicalCodes(cLen);
        const int cLone = loneSymbol(cFreq.data(), kNC);
        if (cLone < 0) {
            // The literal/length lengths are sent only up to the last non-zero one; n is at most
            // 510 and fits the 9-bit field.
            int n = kNC;
            while (n > 0 && cLen[size_t(n - 1)] == 0) --n;
            std::array<std::uint32_t, kNT> tFreq{};
            // First pass: it only counts how often each code-length symbol occurs, to build that
            // tree. The second pass below writes the codes and extra bits.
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
            // Only one literal/length symbol in the block: both tree counts are sent as 0 and the
            // symbol as the single value. cLen is all zeros, so each token then costs no code
            // bits.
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

        // Each token is its literal/length code; a match adds its position code and then the pc -
        // 1 low bits of distance - 1. The top bit is implied by the symbol, and position symbols 0
        // and 1 carry no extra bits.
        for (const Token &t : m_tokens) {
            m_bits.put(cLen[t.c], cCode[t.c]);
            if (t.c < 256) continue;
            const int pc = bitLength(t.p);
            m_bits.put(pLen[size_t(pc)], pCode[size_t(pc)]);
            // Example: distance 6 gives p = 5 (binary 101) and pc = 3, so the 2 bits "01" follow
            // the position code.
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
    // The three bytes form a 24-bit value, which is multiplied and cut to its top kHashBits bits
    // as the bucket.
    return ((std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]) * 2654435761u) >> (32 - kHashBits);
}

// Hash chains over the input. m_head holds the newest position of each bucket. m_prev is a ring of
// kDicSize slots, indexed by position modulo the window, that links each position to the previous
// one in its bucket.
class Matcher {
public:
    Matcher(const std::uint8_t *data, qsizetype size) : m_data(data), m_size(size), m_head(kHashSize, -1), m_prev(kDicSize, -1) {}

    void insert(qsizetype pos)
    {
        // A position with fewer than three bytes left can begin no match, so it is not hashed.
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
        // Starts at 2, so only a candidate of at least kThreshold bytes is taken.
        int best = kThreshold - 1;
        std::int32_t cand = m_head[hash3(cur)];
        for (int chain = 0; cand >= 0 && chain < kChainLimit; ++chain) {
            const qsizetype dist = pos - cand;
            // A candidate beyond the window, or not before `pos`, ends the chain; everything after
            // it in the chain is older still.
            if (dist > kDicSize || dist <= 0) break;
            const std::uint8_t *c = m_data + cand;
            // The byte at `best` is compared first: a candidate that differs there cannot beat the
            // current best, so most candidates are dropped after one comparison.
            if (c[best] == cur[best] && c[0] == cur[0] && c[1] == cur[1]) {
                int l = 2;
                while (l < maxLen && c[l] == cur[l]) ++l;
                if (l > best) {
                    best = l;
                    *distance = int(dist);
                    // A long enough match, or one that reaches the end of the input, ends the
                    // search; no later candidate can be worth more.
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

// Turns the input into -lh5- tokens and blocks. An empty input gives an empty result, since
// finish() then has no tokens and no bits to write.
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
        // The lazy look is skipped for long matches, which are taken at once, and at the last
        // byte, which has no following position.
        if (len >= kThreshold && len < kLazyLimit && pos + 1 < size) {
            // One step of lazy matching: a longer match at the next byte
            // wins over this one.
            m.insert(pos);
            int dist2 = 0;
            const int len2 = m.longest(pos + 1, &dist2);
            // Example: 4 bytes match at pos and 6 at pos + 1. The byte at pos goes out as a
            // literal and the 6-byte match is emitted below, at the new pos.
            if (len2 > len) {
                enc.add({data[pos], 0});
                ++pos;
                len = len2;
                dist = dist2;
            } else {
                enc.add({std::uint16_t(256 + len - kThreshold), std::uint16_t(dist - 1)});
                // `pos` is already in the chains, so hashing continues from pos + 1.
                for (qsizetype i = pos + 1; i < pos + len; ++i) m.insert(i);
                pos += len;
                continue;
            }
        }
        if (len >= kThreshold) {
            enc.add({std::uint16_t(256 + len - kThreshold), std::uint16_t(dist - 1)});
            // Every position the match covers is hashed, so later matches can start inside it.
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

// Little-endian, as the LZH header fields are.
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
    // The common extension's two CRC bytes stay zero until the size is known. The header CRC is
    // then taken over the whole header with that field still zero.
    ext(0x00, QByteArray(2, '\0'));
    const qsizetype crcAt = h.size() - 2;
    if (!name.isEmpty()) ext(0x01, name);
    if (!dir.isEmpty()) ext(0x02, dir);
    putU16(h, 0);
    // A total size whose low byte is 0 would read as the end mark of the
    // archive: one byte of padding, as LHa does.
    if ((h.size() & 0xFF) == 0) h.append('\0');
    // The size is set before the CRC, because the CRC covers the size field.
    setU16(h, 0, std::uint16_t(h.size()));
    setU16(h, crcAt, lzhCrc16(h.constData(), h.size()));
    return h;
}

QByteArray dirBytes(const QString &dir)
{
    // Each part is CP932 text followed by 0xFF, so "a/b" becomes a, 0xFF, b, 0xFF. An empty folder
    // gives no bytes, and level2Header then writes no directory extension.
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
    // An invalid time, or one before 1970, is stored as 0.
    return t.isValid() ? std::uint32_t(std::max<qint64>(0, t.toSecsSinceEpoch())) : 0;
}

} // namespace

void LzhWriter::addRawFile(const QByteArray &dir, const QByteArray &name, const QByteArray &data,
                           std::uint32_t time, bool compress)
{
    // The CRC is always taken over the original bytes, whichever method is stored.
    const std::uint16_t crc = lzhCrc16(data.constData(), data.size());
    QByteArray packed;
    if (compress && !data.isEmpty()) packed = lh5Compress(data);
    // Stored as -lh0- when compression is off, the data is empty, or the compressed form is not
    // smaller.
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
    // A folder entry has no file name: only the directory extension names it.
    m_out += level2Header("-lhd-", 0, 0, unixTime(modified), 0, QByteArray(), dirBytes(dir));
}

void LzhWriter::addDeclaredFile(const QByteArray &name, const char method[5], const QByteArray &body,
                                std::uint32_t declaredLength, std::uint16_t crc, std::uint32_t declaredPacked)
{
    // The header carries the given method, lengths and CRC exactly as passed, whatever `body`
    // holds.
    m_out += level2Header(method, declaredPacked, declaredLength, 0, crc, name, QByteArray());
    m_out += body;
}

void LzhWriter::addRawLink(const QByteArray &dir, const QByteArray &name, const QByteArray &target)
{
    // The Unix LHa link form: a -lhd- entry named "name|target", which describe() reads back as a
    // link.
    m_out += level2Header("-lhd-", 0, 0, 0, 0, name + '|' + target, dir);
}

QByteArray LzhWriter::finish()
{
    // A single zero byte is the archive's end mark. countHeaders stops at it, and the padding in
    // level2Header keeps a header size from looking like it.
    m_out.append('\0');
    return std::move(m_out);
}

// ---------------------------------------------------------------- packing

PackResult packFolder(const QString &folder, const QString &archive)
{
    // The archive holds the folder's files and sub-folders, but not links, ".lock" files, the
    // archive itself or restore folders at its top. Every file is read whole into memory, and the
    // archive is written only after the walk has succeeded.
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
        // `rel` is "" for the folder itself, which is why its files get no directory part.
        const QDir d(rel.isEmpty() ? base.path() : base.filePath(rel));
        const QFileInfoList files =
            d.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &fi : files) {
            if (fi.isSymLink()) continue; // a link may point anywhere
            // A lock of a running write belongs to this machine's moment,
            // not to the backup: restored, it would hold other writers off.
            if (fi.fileName().endsWith(QLatin1String(".lock"))) continue;
            // The archive may be written inside the folder it packs; it must not pack itself.
            if (fi.absoluteFilePath() == self) continue;
            // Left-overs of an interrupted atomic write of the archive itself.
            if (fi.fileName().startsWith(QFileInfo(archive).fileName() + QLatin1Char('.'))
                && fi.absolutePath() == QFileInfo(archive).absolutePath())
                continue;
            // One unreadable file ends the whole backup, and no archive is written.
            const FileBytes b = readFileBytes(fi.absoluteFilePath());
            if (!b.ok()) {
                r.readFailed = true;
                r.error = QStringLiteral("ファイルを読み込めませんでした。\r\n") + fi.absoluteFilePath() + QStringLiteral("\r\n")
                          + b.error;
                return false;
            }
            w.addFile(rel, fi.fileName(), b.bytes, fi.lastModified());
            ++r.files;
        }
        // Sub-folders are listed without QDir::System.
        const QFileInfoList dirs = d.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &di : dirs) {
            if (di.isSymLink()) continue;
            // Files a restore kept or is staging belong to no backup: a
            // backup taken after a restore would otherwise carry the old
            // files with it, and each restore of it would nest them again.
            if (rel.isEmpty() && isRestoreFolderName(di.fileName())) continue;
            // Paths inside the archive always use '/' between the parts.
            const QString sub = rel.isEmpty() ? di.fileName() : rel + QLatin1Char('/') + di.fileName();
            // The folder entry comes before its contents, so an empty folder is kept too.
            w.addDirectory(sub, di.lastModified());
            if (!walk(sub)) return false;
        }
        return true;
    };
    // On a failed walk, `r` already holds the error and the read failure.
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

QString decodeName(const char *bytes)
{
    // A null name from liblhasa becomes an empty string.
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
    // Out of range it gives 0, and a size of 0 ends the extension loop below.
    auto u16 = [&](size_t at) { return at + 1 < n ? size_t(raw[at] | raw[at + 1] << 8) : size_t(0); };
    size_t p = 0, size = 0;
    // At levels 0 and 1 the byte at offset 21 holds the name length and the name begins at 22.
    // Level 0 has nothing after it.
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
        // At level 2 the first extension's size sits at offset 24, right after the 24-byte base
        // part, and the extensions start at 26, exactly as level2Header writes them.
        size = u16(24);
        p = 26;
    } else {
        return r;
    }
    // Each extension is read as its type byte, its data, and the size of the next extension in its
    // last two bytes. A size below 3, or one that runs past the header, ends the walk.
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
QString rawPathText(const RawNames &r)
{
    QByteArray all = r.dir;
    // The directory gets a closing 0xFF when it lacks one, so the name never runs into its last
    // part.
    if (!all.isEmpty() && !all.endsWith(char(0xFF))) all += char(0xFF);
    all += r.name;
    QString text = decodeCp932(all);
    text.replace(QChar(0xF8F3), QLatin1Char('/')); // 0xFF as the code page decodes it
    return text;
}

// What one header says about its entry.
struct HeaderInfo {
    QString path;
    bool directory = false;
    bool symlink = false;
    // Why the entry must not be written; empty when its raw stored path passed unsafeEntryReason.
    QString refused;
    std::uint32_t unixTime = 0;
    std::uint64_t length = 0;
};

HeaderInfo describe(const LHAFileHeader *h)
{
    HeaderInfo e;
    const QString dir = decodeName(h->path);
    const QString name = decodeName(h->filename);
    // liblhasa's cleaned directory and name, joined with exactly one '/'.
    e.path = dir.isEmpty() ? name : (dir.endsWith(QLatin1Char('/')) ? dir + name : dir + QLatin1Char('/') + name);
    // Archivers of MS-DOS and Windows may put "\\" between the names of
    // the file name itself; decoded from CP932 first, so the second byte
    // of "表" or "ソ" is never taken for one.
    e.path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (e.path.endsWith(QLatin1Char('/'))) e.path.chop(1);
    // A -lhd- entry counts as a folder only when liblhasa gave it no link target.
    e.directory = std::strcmp(h->compress_method, LHA_COMPRESS_TYPE_DIR) == 0 && !h->symlink_target;
    e.symlink = h->symlink_target != nullptr;
    e.unixTime = h->timestamp;
    e.length = h->length;
    const RawNames raw = rawNames(h);
    // Safety is judged on the raw stored bytes when they could be parsed. When they could not,
    // `refused` stays empty and survey() judges the cleaned path instead.
    if (raw.parsed) {
        const QString why = unsafeEntryReason(rawPathText(raw));
        if (!why.isEmpty()) e.refused = why;
        // A Unix LHa link is a folder entry named "name|target".
        if (std::strcmp(h->compress_method, LHA_COMPRESS_TYPE_DIR) == 0 && raw.name.contains('|')) {
            e.symlink = true;
            e.directory = false;
        }
    }
    return e;
}

QString systemText(int e) { return QString::fromLocal8Bit(std::strerror(e)); }

QString writeErrorText(int e)
{
    // ENOSPC, EDQUOT and EFBIG are reported as lack of space, EACCES, EPERM and EROFS as lack of
    // permission, and anything else as a plain write error, each with the system's own text.
    switch (e) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return QStringLiteral("ディスクの空き容量が不足しています（") + systemText(e) + QStringLiteral("）");
    case EACCES:
    case EPERM:
    case EROFS: return QStringLiteral("書き込みの権限がありません（") + systemText(e) + QStringLiteral("）");
    default: return QStringLiteral("書き込み中にエラーが発生しました（") + systemText(e) + QStringLiteral("）");
    }
}

QByteArray native(const QString &path) { return QFile::encodeName(path); }

// Owns one descriptor and closes it when destroyed or reset. release() hands it over without
// closing, so a caller can check close() itself.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd = -1;
};

// The archive opened for reading. Only a regular file is read: a FIFO or
// a device named like an archive must neither block nor stream forever.
bool openArchive(const QString &path, Fd &fd, qint64 *size, QString *error)
{
    // O_NONBLOCK keeps open() from waiting on a FIFO that has no writer. It is cleared again once
    // the file is known to be regular.
    fd.reset(::open(native(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
        *error = QStringLiteral("アーカイブを読み込めませんでした。\r\n") + path + QStringLiteral("\r\n") + systemText(errno);
        return false;
    }
    // fstat on the open descriptor judges the very file that will be read.
    if (!S_ISREG(st.st_mode)) {
        *error = QStringLiteral("アーカイブを読み込めませんでした。\r\n") + path
                 + QStringLiteral("\r\n通常のファイルではありません（フォルダ、デバイス、パイプなど）");
        return false;
    }
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    *size = qint64(st.st_size);
    return true;
}

// liblhasa reads the archive through these, from a descriptor, in the
// small pieces its decoders ask for: served from a buffer of 256 KiB
// refilled as it empties; the data of entries it is not asked to decode
// is skipped by seeking.
struct Source {
    int fd = -1;
    // Set by a read error. The callers check it after liblhasa stops, since liblhasa itself may
    // just treat the failure as the end of the archive.
    bool failed = false;
    std::vector<char> buffer = std::vector<char>(256 * 1024);
    size_t at = 0, end = 0; // the unread part of the buffer
};

int sourceRead(void *handle, void *buf, size_t len)
{
    auto *s = static_cast<Source *>(handle);
    // Capped at 1 GiB so the count returned always fits an int.
    len = std::min<size_t>(len, size_t(1) << 30);
    auto *out = static_cast<char *>(buf);
    size_t got = 0;
    while (got < len) {
        if (s->at == s->end) {
            const ssize_t n = ::read(s->fd, s->buffer.data(), s->buffer.size());
            if (n < 0) {
                // An interrupted read is retried. Any other error returns the bytes already
                // copied, or -1, with `failed` set.
                if (errno == EINTR) continue;
                s->failed = true;
                return got ? int(got) : -1;
            }
            // End of file: the short count tells liblhasa the data has run out.
            if (n == 0) break;
            s->at = 0;
            s->end = size_t(n);
        }
        const size_t take = std::min(len - got, s->end - s->at);
        std::memcpy(out + got, s->buffer.data() + s->at, take);
        s->at += take;
        got += take;
    }
    return int(got);
}

// Returns 1 on success and 0 when the seek fails.
int sourceSkip(void *handle, size_t bytes)
{
    auto *s = static_cast<Source *>(handle);
    const size_t buffered = s->end - s->at;
    if (bytes <= buffered) {
        s->at += bytes;
        return 1;
    }
    s->at = s->end = 0;
    // The descriptor's offset is already past the buffered bytes, so only the rest is sought.
    // Example: with 100 bytes buffered, skipping 300 seeks 200 further.
    return ::lseek(s->fd, off_t(bytes - buffered), SEEK_CUR) != off_t(-1);
}

// The descriptor belongs to Fd, so there is nothing to close here.
void sourceClose(void *) {}

const LHAInputStreamType kSourceType{&sourceRead, &sourceSkip, &sourceClose};

struct Reader {
    Source source;
    LHAInputStream *stream = nullptr;
    LHAReader *reader = nullptr;
    ~Reader()
    {
        // The reader is freed before the stream it reads from.
        if (reader) lha_reader_free(reader);
        if (stream) lha_input_stream_free(stream);
    }
    // From the start of the file.
    bool open(int fd)
    {
        // Each pass rewinds first. countHeaders uses pread, which leaves the offset alone, so
        // survey() and extract() both start at the first header.
        if (::lseek(fd, 0, SEEK_SET) != 0) return false;
        source.fd = fd;
        stream = lha_input_stream_new(&kSourceType, &source);
        if (stream) reader = lha_reader_new(stream);
        if (!reader) return false;
        // Both passes use the same policy, so extract() sees the entries in the order survey()
        // recorded them.
        lha_reader_set_dir_policy(reader, LHA_READER_DIR_PLAIN);
        return true;
    }
};

bool readAt(int fd, void *buf, size_t len, qint64 at)
{
    size_t got = 0;
    while (got < len) {
        // pread leaves the file offset alone. Short reads are continued until `len` bytes are in.
        const ssize_t n = ::pread(fd, static_cast<char *>(buf) + got, len - got, off_t(at + qint64(got)));
        if (n < 0 && errno == EINTR) continue;
        // End of file before `len` bytes counts as a failure, just as an error does.
        if (n <= 0) return false;
        got += size_t(n);
    }
    return true;
}

// The headers of an archive counted by their sizes (levels 0 to 2) up to
// the end mark, reading only the headers; -1 when a header or its data
// runs past the end of the file (a truncated archive) or cannot be sized.
// liblhasa ends the same way at the end mark and at a header it cannot
// read: the archive is whole only when it gave every header counted here.
qint64 countHeaders(int fd, qint64 size)
{
    // Each header is checked against the file size before the next is read. Example: a level-2
    // header of 64 bytes with 1000 packed bytes puts the next header at p + 1064.
    qint64 p = 0, count = 0;
    std::uint8_t b[24];
    while (p < size) {
        if (!readAt(fd, b, 1, p)) return -1;
        // A zero first byte is the end mark; everything after it is ignored.
        if (b[0] == 0) break;
        if (p + 24 > size || !readAt(fd, b, 24, p)) return -1;
        // Packed size at offsets 7 to 10, little-endian; the level is at offset 20.
        const qint64 packed = qint64(b[7]) | qint64(b[8]) << 8 | qint64(b[9]) << 16 | qint64(b[10]) << 24;
        qint64 header = 0;
        switch (b[20]) {
        case 0:
        // At levels 0 and 1 the first byte counts the header without its first two bytes; at level
        // 2 the first two bytes hold the whole size.
        case 1: header = qint64(b[0]) + 2; break; // level 1: the packed size counts its extensions
        case 2: header = qint64(b[0]) | qint64(b[1]) << 8; break;
        default: return -1;
        }
        // A header shorter than the fixed fields cannot be real, and it would also keep p from
        // moving forward.
        if (header < 22) return -1;
        p += header + packed;
        if (p > size) return -1;
        ++count;
    }
    return count;
}

constexpr size_t kChunk = 64 * 1024;

const QString kNothingWritten = QStringLiteral("このアーカイブは復元できません。何も書き込んでいません。\r\n");

} // namespace

QString unsafeEntryReason(const QString &path)
{
    // The checks run in order: no name, a leading separator, a drive letter, a ".." part, and then
    // a NUL character.
    if (path.isEmpty()) return QStringLiteral("名前のない項目があります。");
    if (path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\')))
        return QStringLiteral("絶対パスの項目があります: ") + path;
    // Example: "C:data.dat" is refused for its drive letter.
    if (path.size() >= 2 && path[1] == QLatin1Char(':')) return QStringLiteral("ドライブ名付きの項目があります: ") + path;
    // Both separators are split, so "a\\..\\b" is refused just as "a/../b" is.
    for (const QString &part : path.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts))
        if (part == QLatin1String("..")) return QStringLiteral("フォルダの外を指す項目があります: ") + path;
    if (path.contains(QChar(0))) return QStringLiteral("名前に使えない文字を含む項目があります: ") + path;
    return {};
}

bool isRestoreFolderName(const QString &name)
{
    // Matches the staging folders made by stage(), and the kept folders made by commit(),
    // including their "-2", "-3" numbering.
    static const QRegularExpression kept(QStringLiteral("^Restore-before-\\d{8}-\\d{6}(-\\d+)?$"));
    return name.startsWith(QLatin1String(".korvel-restore-")) || kept.match(name).hasMatch();
}

// Reads the whole archive into memory, entry by entry. Any error returns false with `error` set,
// after the entries read so far have been appended.
bool readLzhArchive(const QString &archive, std::vector<LzhEntry> *entries, QString *error)
{
    Fd fd;
    qint64 size = 0;
    if (!openArchive(archive, fd, &size, error)) return false;
    // Counted before liblhasa reads anything. -1 (a truncated archive) can never equal a real
    // count, so the final check refuses it.
    const qint64 headers = countHeaders(fd.get(), size);
    Reader r;
    if (!r.open(fd.get())) {
        *error = QStringLiteral("アーカイブを読み込めませんでした。\r\n") + archive;
        return false;
    }
    const size_t before = entries->size();
    qint64 total = 0;
    std::vector<char> buf(kChunk);
    while (LHAFileHeader *h = lha_reader_next_file(r.reader)) {
        const HeaderInfo info = describe(h);
        LzhEntry e;
        e.path = info.path;
        e.directory = info.directory;
        e.symlink = info.symlink;
        e.unixTime = info.unixTime;
        e.refused = info.refused;
        // Folders, links and refused entries are listed with no data; their bytes are never
        // decoded.
        if (!e.directory && !e.symlink && e.refused.isEmpty()) {
            // The data grows as it arrives, never to a size a header claims.
            std::uint16_t crc = 0;
            std::uint64_t got = 0;
            while (const size_t n = lha_reader_read(r.reader, buf.data(), buf.size())) {
                total += qint64(n);
                // The cap applies to the total across all entries, not to any one entry.
                if (total > maxReadBytes()) {
                    *error = QStringLiteral("アーカイブが大きすぎます。\r\n") + archive;
                    return false;
                }
                crc = lzhCrc16(buf.data(), qsizetype(n), crc);
                e.data.append(buf.data(), qsizetype(n));
                got += n;
            }
            // Both the decoded length and the running CRC must match the header.
            if (got != info.length || crc != h->crc) {
                *error = QStringLiteral("アーカイブが壊れています。\r\n") + archive + QStringLiteral("\r\n") + e.path;
                return false;
            }
        }
        entries->push_back(std::move(e));
    }
    // Only the entries added by this call are counted, so `entries` may already hold others.
    const qint64 read = qint64(entries->size() - before);
    if (read == 0) {
        *error = QStringLiteral("LZH形式のアーカイブではないか、壊れています。\r\n") + archive;
        return false;
    }
    if (headers != read || r.source.failed) {
        *error = QStringLiteral("アーカイブが壊れているか、読み込めない項目があります。\r\n") + archive;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- restoring

StagedArchive::~StagedArchive()
{
    // After a failed rollback the staging folder still holds files the closing message points to,
    // so it is left in place.
    if (!m_staging.isEmpty() && !m_result.rollbackFailed) QDir(m_staging).removeRecursively();
}

bool StagedArchive::fail(UnpackOutcome outcome, const QString &error)
{
    // Always returns false, so a caller can write `return fail(...)`.
    m_result.ok = false;
    m_result.outcome = outcome;
    m_result.error = error;
    return false;
}

// Every header is read and judged before anything is written; the data of
// the entries is skipped.
bool StagedArchive::survey(const QString &archive)
{
    Fd fd;
    qint64 size = 0;
    QString error;
    if (!openArchive(archive, fd, &size, &error)) return fail(UnpackOutcome::Refused, kNothingWritten + error);
    const qint64 headers = countHeaders(fd.get(), size);
    Reader r;
    if (!r.open(fd.get()))
        return fail(UnpackOutcome::Refused, kNothingWritten + QStringLiteral("アーカイブを読み込めませんでした。\r\n") + archive);
    QSet<QString> seen;
    auto refuse = [&](const QString &why) {
        return fail(UnpackOutcome::Refused, kNothingWritten + archive + QStringLiteral("\r\n") + why);
    };
    while (LHAFileHeader *h = lha_reader_next_file(r.reader)) {
        // Checked before the entry is added, so at most kMaxArchiveEntries entries are ever kept.
        if (m_entries.size() >= size_t(kMaxArchiveEntries))
            return refuse(QStringLiteral("項目が多すぎます（上限 %1 個）。").arg(kMaxArchiveEntries));
        const HeaderInfo info = describe(h);
        // A link entry refuses the whole archive, whatever its target.
        if (info.symlink) return refuse(QStringLiteral("リンクを含むアーカイブは復元できません: ") + info.path);
        // The reason found on the raw stored name comes first; the cleaned path is checked only
        // when there is none.
        const QString why = info.refused.isEmpty() ? unsafeEntryReason(info.path) : info.refused;
        if (!why.isEmpty()) return refuse(why);
        Entry e;
        e.path = info.path;
        e.directory = info.directory;
        e.unixTime = info.unixTime;
        // Folders need no space for data; only file lengths count toward the free-space check.
        e.length = info.directory ? 0 : info.length;
        // What belongs to this machine's moment stays out, as the backup
        // leaves it out: the lock of a running write, and the folders of a
        // restore.
        const QString first = e.path.section(QLatin1Char('/'), 0, 0);
        // A ".lock" file anywhere, and everything under a restore folder at the top, is skipped:
        // it is neither written nor moved.
        e.skipped = (!e.directory && e.path.endsWith(QLatin1String(".lock"))) || isRestoreFolderName(first);
        // The first entry of a path is not repeated; each later one is. extract() writes all of
        // them, so the last one wins, while commit() moves each path once.
        e.repeated = !e.skipped && seen.contains(e.path);
        if (!e.skipped) seen.insert(e.path);
        m_entries.push_back(std::move(e));
    }
    // The order of the checks decides the message: a read error, then no entries, then truncation,
    // then a count liblhasa did not reach.
    if (r.source.failed)
        return refuse(QStringLiteral("読み込み中にエラーが発生しました。"));
    if (m_entries.empty()) return refuse(QStringLiteral("LZH形式のアーカイブではないか、壊れています。"));
    if (headers < 0) return refuse(QStringLiteral("アーカイブが途中で切れています。"));
    if (headers != qint64(m_entries.size())) return refuse(QStringLiteral("アーカイブが壊れているか、読み込めない項目があります。"));
    return true;
}

namespace {

// Makes the folders of `relative` below `base` that are missing. 0, or the
// error: ENOTDIR when something that is not a folder is in the way.
int makeFolders(const QString &base, const QString &relative, QSet<QString> *known)
{
    QString walked;
    for (const QString &part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        walked = walked.isEmpty() ? part : walked + QLatin1Char('/') + part;
        // `known` holds the prefixes already made or checked; each one is done once per pass.
        if (known->contains(walked)) continue;
        const QByteArray path = native(base + QLatin1Char('/') + walked);
        if (::mkdir(path.constData(), 0777) != 0) {
            const int e = errno;
            struct stat st {};
            if (e != EEXIST) return e;
            // lstat, so a link in the way counts as not a folder, and so does a file.
            if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return ENOTDIR;
        }
        known->insert(walked);
    }
    return 0;
}

QString parentOf(const QString &relative)
{
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    // "a/b/c" gives "a/b"; "c" gives "", the folder itself.
    return slash < 0 ? QString() : relative.left(slash);
}

} // namespace

// The staging folder: beside the target when its parent takes one on the
// same file system, else a hidden folder inside the target (which backups
// leave out).
bool StagedArchive::stage(const QString &archive, const QString &folder, const UnpackProgress &progress)
{
    // Every later path is built on this clean absolute form, with no trailing '/'.
    m_folder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    struct stat folderStat {};
    if (::stat(native(m_folder).constData(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode))
        return fail(UnpackOutcome::WriteFailed, kNothingWritten + QStringLiteral("フォルダが見つかりません。\r\n") + m_folder);
    if (!survey(archive)) return false;

    // No existing link below the folder may lead a file outside it.
    const QString root = QFileInfo(m_folder).canonicalFilePath();
    QSet<QString> checked;
    for (const Entry &e : m_entries) {
        if (e.skipped || e.repeated) continue;
        QString walked;
        // Every prefix of the entry's path is checked, not only the full path.
        for (const QString &part : e.path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            walked = walked.isEmpty() ? part : walked + QLatin1Char('/') + part;
            if (checked.contains(walked)) continue;
            const QFileInfo fi(m_folder + QLatin1Char('/') + walked);
            if (fi.isSymLink())
                return fail(UnpackOutcome::Refused, kNothingWritten + archive + QStringLiteral("\r\nデータフォルダ内のリンクを通して書き込む項目があります: ") + e.path);
            // An existing path whose real location is not below the root is refused too.
            if (fi.exists() && !fi.canonicalFilePath().startsWith(root + QLatin1Char('/')))
                return fail(UnpackOutcome::Refused, kNothingWritten + archive + QStringLiteral("\r\nフォルダの外を指す項目があります: ") + e.path);
            // Only existing folders are cached; a path that does not exist is checked again for
            // the next entry.
            if (fi.isDir()) checked.insert(walked);
        }
    }

    // Room for every file as declared, in whole blocks, before the first
    // byte is written.
    struct statvfs vfs {};
    // When statvfs fails, the space check is skipped and the write errors decide instead.
    if (::statvfs(native(m_folder).constData(), &vfs) == 0) {
        const std::uint64_t block = std::max<std::uint64_t>(vfs.f_frsize, 512);
        std::uint64_t needed = 0;
        for (const Entry &e : m_entries)
            if (!e.skipped) needed += (e.length + block - 1) / block * block + (e.directory ? block : 0);
        // f_bavail: the blocks open to an ordinary user.
        const std::uint64_t available = std::uint64_t(vfs.f_bavail) * std::uint64_t(vfs.f_frsize);
        if (needed > available) {
            constexpr double kMB = 1024.0 * 1024.0;
            return fail(UnpackOutcome::NoSpace,
                        QStringLiteral("ディスクの空き容量が足りないため、このアーカイブは復元できません。何も書き込んでいません。\r\n")
                            + archive + QStringLiteral("\r\n必要な容量: %1 MB、空き容量: %2 MB")
                                            .arg(QString::number(double(needed) / kMB, 'f', 1),
                                                 QString::number(double(available) / kMB, 'f', 1)));
        }
    }

    const QFileInfo fi(m_folder);
    int lastError = 0;
    // mkdtemp replaces the XXXXXX. The new folder must sit on the folder's own device, because
    // commit() moves files with rename(), which cannot cross file systems.
    auto makeStaging = [&](const QString &pattern) -> QString {
        QByteArray t = native(pattern);
        if (!::mkdtemp(t.data())) {
            lastError = errno;
            return {};
        }
        struct stat st {};
        if (::stat(t.constData(), &st) != 0 || st.st_dev != folderStat.st_dev) {
            lastError = EXDEV;
            ::rmdir(t.constData());
            return {};
        }
        return QFile::decodeName(t);
    };
    // The beside-the-folder spot is tried only when the folder has a parent of its own; for "/"
    // the parent is the folder itself.
    if (fi.absolutePath() != m_folder)
        m_staging = makeStaging(fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".restore-XXXXXX"));
    // The fallback name begins ".korvel-restore-", which isRestoreFolderName knows, so packFolder
    // and survey() both leave it out.
    if (m_staging.isEmpty()) m_staging = makeStaging(m_folder + QStringLiteral("/.korvel-restore-XXXXXX"));
    if (m_staging.isEmpty())
        return fail(UnpackOutcome::WriteFailed, QStringLiteral("復元用の一時フォルダを作成できなかったため、中止しました。データフォルダは変更していません。\r\n")
                                                    + m_folder + QStringLiteral("\r\n") + writeErrorText(lastError));
    // Only extraction is left: on success the staged files are complete and Done is set for
    // commit().
    return extract(archive, progress);
}

// A second pass over the archive. Each header must meet the entry survey() recorded at the same
// index, so extraction follows the judged list.
bool StagedArchive::extract(const QString &archive, const UnpackProgress &progress)
{
    Fd fd;
    qint64 size = 0;
    QString error;
    if (!openArchive(archive, fd, &size, &error)) return fail(UnpackOutcome::Refused, kNothingWritten + error);
    Reader r;
    if (!r.open(fd.get()))
        return fail(UnpackOutcome::Refused, kNothingWritten + QStringLiteral("アーカイブを読み込めませんでした。\r\n") + archive);
    // 0700: the files being staged are not open to other users.
    const QString base = m_staging + QStringLiteral("/new");
    if (::mkdir(native(base).constData(), 0700) != 0)
        return fail(UnpackOutcome::WriteFailed, QStringLiteral("復元用の一時フォルダを作成できなかったため、中止しました。データフォルダは変更していません。\r\n")
                                                    + base + QStringLiteral("\r\n") + writeErrorText(errno));
    auto refuse = [&](const QString &why) {
        return fail(UnpackOutcome::Refused, kNothingWritten + archive + QStringLiteral("\r\n") + why);
    };
    auto writeFailed = [&](const QString &path, int e) {
        return fail(e == ENOSPC || e == EDQUOT ? UnpackOutcome::NoSpace : UnpackOutcome::WriteFailed,
                    QStringLiteral("復元用のファイルを書き込めなかったため、中止しました。データフォルダは変更していません。\r\n") + path
                        + QStringLiteral("\r\n") + writeErrorText(e));
    };
    // Two entries that disagree on what a name is (a file and a folder).
    auto conflict = [&](const QString &path) {
        return refuse(QStringLiteral("同じ名前のファイルとフォルダがあります: ") + path);
    };
    const int total = int(m_entries.size());
    QSet<QString> known;
    std::vector<char> buf(kChunk);
    size_t i = 0;
    while (LHAFileHeader *h = lha_reader_next_file(r.reader)) {
        // A different path at the same index, or more headers than were surveyed, means the file
        // changed between the two passes.
        if (i >= m_entries.size() || describe(h).path != m_entries[i].path)
            return refuse(QStringLiteral("読み込み中にアーカイブが変わりました。"));
        const Entry &e = m_entries[i++];
        // Reports the entries finished before this one, so a stop leaves the data folder
        // untouched.
        if (progress && !progress(int(i - 1), total))
            return fail(UnpackOutcome::Stopped, QStringLiteral("復元を中止しました。データフォルダは変更していません。"));
        if (e.skipped) continue;
        if (e.directory) {
            // ENOTDIR means a file stands where a folder must be, which is a conflict inside the
            // archive itself.
            if (const int err = makeFolders(base, e.path, &known)) return err == ENOTDIR ? conflict(e.path) : writeFailed(base, err);
            continue;
        }
        if (const int err = makeFolders(base, parentOf(e.path), &known))
            return err == ENOTDIR ? conflict(e.path) : writeFailed(base, err);
        const QString target = base + QLatin1Char('/') + e.path;
        // A later entry of the same name replaces the earlier one, as
        // archivers extract them.
        Fd out(::open(native(target).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
        // O_NOFOLLOW refuses a link in the target's place, and EISDIR means a folder of the same
        // name was already staged.
        if (out.get() < 0) return errno == EISDIR ? conflict(e.path) : writeFailed(target, errno);
        std::uint16_t crc = 0;
        std::uint64_t got = 0;
        int chunks = 0;
        while (const size_t n = lha_reader_read(r.reader, buf.data(), buf.size())) {
            crc = lzhCrc16(buf.data(), qsizetype(n), crc);
            got += n;
            for (size_t done = 0; done < n;) {
                const ssize_t w = ::write(out.get(), buf.data() + done, n - done);
                if (w < 0 && errno == EINTR) continue;
                // A write that returns 0 is treated as a lack of space.
                if (w <= 0) return writeFailed(target, w < 0 ? errno : ENOSPC);
                done += size_t(w);
            }
            // A large entry keeps the caller's window alive too.
            if (++chunks % 16 == 0 && progress && !progress(int(i - 1), total))
                return fail(UnpackOutcome::Stopped, QStringLiteral("復元を中止しました。データフォルダは変更していません。"));
        }
        // Checked before the length and CRC: a read error would also cut the data short.
        if (r.source.failed) return refuse(QStringLiteral("読み込み中にエラーが発生しました。"));
        if (got != e.length || crc != h->crc)
            return refuse(QStringLiteral("アーカイブが壊れています: ") + e.path);
        // close() is checked, because a delayed write error can surface there.
        if (::close(out.release()) != 0) return writeFailed(target, errno);
        // The archive's time, as other archivers restore it.
        if (e.unixTime) {
            // Access and modification times are both set to the archive's time; an entry with time
            // 0 keeps the time of extraction.
            const timespec times[2] = {{time_t(e.unixTime), 0}, {time_t(e.unixTime), 0}};
            ::utimensat(AT_FDCWD, native(target).constData(), times, AT_SYMLINK_NOFOLLOW);
        }
    }
    // Fewer headers than surveyed also means the archive changed.
    if (i != m_entries.size()) return refuse(QStringLiteral("読み込み中にアーカイブが変わりました。"));
    if (progress && !progress(total, total))
        return fail(UnpackOutcome::Stopped, QStringLiteral("復元を中止しました。データフォルダは変更していません。"));
    // Once for all files rather than once per file: the staged files are
    // on disk before any of them replaces a file of the folder.
    Fd dir(::open(native(m_staging).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // If the staging folder cannot be opened, the sync is skipped.
    if (dir.get() >= 0 && ::syncfs(dir.get()) != 0) return writeFailed(m_staging, errno);
    // The one outcome commit() accepts.
    m_result.outcome = UnpackOutcome::Done;
    return true;
}

QString StagedArchive::stagedFile(const QString &relative) const
{
    // The staged copy of a file entry, or "" for a folder, a skipped path or an unknown one. After
    // commit() the file has been moved out of staging.
    if (m_staging.isEmpty()) return {};
    for (const Entry &e : m_entries)
        if (!e.skipped && !e.directory && e.path == relative) return m_staging + QStringLiteral("/new/") + relative;
    return {};
}

// The moves are journalled; a failure undoes them newest first, so every
// replaced file is back in its place and every folder made is gone.
bool StagedArchive::commit(const QString &keepName)
{
    // Runs only after a successful stage(); otherwise returns false and leaves the result as it
    // is.
    if (m_staging.isEmpty() || m_result.outcome != UnpackOutcome::Done) return false;
    const QString base = m_staging + QStringLiteral("/new");
    // Each step records what the undo must reverse: rmdir a folder it made, move a replaced file
    // back, or move a placed file back into staging.
    enum class Step { MadeFolder, MovedAway, Placed };
    std::vector<std::pair<Step, QString>> journal;
    QSet<QString> knownFolders, knownHeld;
    // Folders whose entries changed; each is synced once the moves have succeeded.
    QSet<QString> touched{m_folder};
    QString hold;         // where replaced files go
    bool holdMade = false;
    QString failure;

    auto folderPath = [&](const QString &rel) { return rel.isEmpty() ? m_folder : m_folder + QLatin1Char('/') + rel; };
    // The folders of `rel` in the target, made where missing.
    auto ensureFolders = [&](const QString &rel) -> bool {
        QString walked;
        for (const QString &part : rel.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            walked = walked.isEmpty() ? part : walked + QLatin1Char('/') + part;
            if (knownFolders.contains(walked)) continue;
            const QByteArray p = native(folderPath(walked));
            struct stat st {};
            // lstat: an existing folder is used as it is, while anything else in the way, a link
            // included, stops the commit.
            if (::lstat(p.constData(), &st) == 0) {
                if (!S_ISDIR(st.st_mode)) {
                    failure = QStringLiteral("フォルダを作成できませんでした（同じ名前のファイルがあります）。\r\n") + folderPath(walked);
                    return false;
                }
            } else if (::mkdir(p.constData(), 0777) == 0) {
                // Only the folders made here are journalled; existing ones are never removed by
                // the undo.
                journal.emplace_back(Step::MadeFolder, walked);
                touched.insert(folderPath(parentOf(walked)));
            } else {
                failure = QStringLiteral("フォルダを作成できませんでした。\r\n") + folderPath(walked) + QStringLiteral("\r\n")
                          + writeErrorText(errno);
                return false;
            }
            knownFolders.insert(walked);
        }
        return true;
    };
    auto ensureHold = [&](const QString &rel) -> bool {
        if (!holdMade) {
            // With no keep name, replaced files go into the staging folder and are removed with
            // it.
            if (keepName.isEmpty()) {
                hold = m_staging + QStringLiteral("/replaced");
            } else {
                QString name = keepName;
                // A name that exists, even as a dangling link, moves on to "-2", "-3" and so on.
                for (int n = 2; QFileInfo::exists(folderPath(name)) || QFileInfo(folderPath(name)).isSymLink(); ++n)
                    name = keepName + QLatin1Char('-') + QString::number(n);
                hold = folderPath(name);
                m_result.keptIn = name;
            }
            if (::mkdir(native(hold).constData(), 0777) != 0) {
                failure = QStringLiteral("置き換える前のファイルを残すフォルダを作成できませんでした。\r\n") + hold
                          + QStringLiteral("\r\n") + writeErrorText(errno);
                m_result.keptIn.clear();
                return false;
            }
            holdMade = true;
        }
        // Mirrors the replaced file's sub-folders inside the hold.
        if (const int e = makeFolders(hold, rel, &knownHeld)) {
            failure = QStringLiteral("置き換える前のファイルを残すフォルダを作成できませんでした。\r\n") + hold
                      + QStringLiteral("\r\n") + writeErrorText(e);
            return false;
        }
        return true;
    };

    QStringList written;
    bool ok = true;
    // Archive order, so folders come before the files inside them, as packFolder writes them.
    // Skipped and repeated entries are passed over.
    for (const Entry &e : m_entries) {
        if (e.skipped || e.repeated) continue;
        if (e.directory) {
            if (!(ok = ensureFolders(e.path))) break;
            continue;
        }
        const QString parent = parentOf(e.path);
        if (!(ok = ensureFolders(parent))) break;
        const QString target = folderPath(e.path);
        const QByteArray targetNative = native(target);
        const QByteArray staged = native(base + QLatin1Char('/') + e.path);
        struct stat st {};
        // An existing file is moved into the hold first, so the rename below never overwrites
        // anything.
        if (::lstat(targetNative.constData(), &st) == 0) {
            if (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) {
                failure = (S_ISDIR(st.st_mode) ? QStringLiteral("同じ名前のフォルダがあるため、ファイルを置けませんでした。\r\n")
                                               : QStringLiteral("同じ名前のリンクがあるため、ファイルを置けませんでした。\r\n"))
                          + target;
                ok = false;
                break;
            }
            if (!(ok = ensureHold(parent))) break;
            if (::rename(targetNative.constData(), native(hold + QLatin1Char('/') + e.path).constData()) != 0) {
                failure = QStringLiteral("ファイルを置き換えられませんでした。\r\n") + target + QStringLiteral("\r\n") + writeErrorText(errno);
                ok = false;
                break;
            }
            // Journalled only after the rename has succeeded, so the undo never moves a file it
            // did not move.
            journal.emplace_back(Step::MovedAway, e.path);
            touched.insert(parent.isEmpty() ? hold : hold + QLatin1Char('/') + parent);
            // The restored file keeps the permissions of the one it replaces.
            ::chmod(staged.constData(), st.st_mode & 07777);
        }
        // A failure here leaves the replaced file in the hold, and the undo moves it back.
        if (::rename(staged.constData(), targetNative.constData()) != 0) {
            failure = QStringLiteral("ファイルを置き換えられませんでした。\r\n") + target + QStringLiteral("\r\n") + writeErrorText(errno);
            ok = false;
            break;
        }
        journal.emplace_back(Step::Placed, e.path);
        touched.insert(folderPath(parent));
        written << e.path;
    }

    // Each rename becomes durable through an fsync of the folder holding it; a folder that cannot
    // be opened is passed over.
    if (ok) {
        // The renames themselves made durable.
        for (const QString &dir : std::as_const(touched)) {
            Fd d(::open(native(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (d.get() >= 0) ::fsync(d.get());
        }
        m_result.ok = true;
        m_result.written = written;
        // keptIn is kept only when a kept folder inside the data folder was really made.
        if (!holdMade || keepName.isEmpty()) m_result.keptIn.clear();
        return true;
    }

    bool undone = true;
    // Newest first: placed files leave before their replaced files return, and folders are removed
    // only after everything in them is gone.
    for (auto it = journal.rbegin(); it != journal.rend(); ++it) {
        const QByteArray target = native(folderPath(it->second));
        switch (it->first) {
        case Step::Placed:
            // A placed file that cannot go back into staging is deleted; if even that fails, the
            // undo is incomplete.
            if (::rename(target.constData(), native(base + QLatin1Char('/') + it->second).constData()) != 0
                && ::unlink(target.constData()) != 0)
                undone = false;
            break;
        case Step::MovedAway:
            if (::rename(native(hold + QLatin1Char('/') + it->second).constData(), target.constData()) != 0) undone = false;
            break;
        case Step::MadeFolder:
            // rmdir removes only an empty folder; by this point the undo has emptied the ones it
            // made.
            if (::rmdir(target.constData()) != 0) undone = false;
            break;
        }
    }
    if (holdMade && undone) {
        // Only the folders made for the replaced files are left there.
        std::function<bool(const QString &)> removeEmpty = [&](const QString &dir) -> bool {
            for (const QFileInfo &sub : QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
                if (!sub.isDir() || sub.isSymLink() || !removeEmpty(sub.absoluteFilePath())) return false;
            }
            return ::rmdir(native(dir).constData()) == 0;
        };
        if (!removeEmpty(hold)) undone = false;
    }
    m_result.keptIn.clear();
    if (undone) {
        return fail(UnpackOutcome::CommitFailed,
                    QStringLiteral("ファイルを置き換えられなかったため、復元を取り消しました。データフォルダは元のままです。\r\n") + failure);
    }
    // Keeps the staging folder, since the message sends the user to it.
    m_result.rollbackFailed = true;
    return fail(UnpackOutcome::CommitFailed,
                QStringLiteral("ファイルを置き換えられず、元に戻すこともできませんでした。\r\n") + failure
                    + QStringLiteral("\r\n\r\n置き換える前のファイルは次のフォルダにあります。\r\n") + (holdMade ? hold : m_folder)
                    + QStringLiteral("\r\n復元するファイルは次のフォルダにあります。\r\n") + base);
}

UnpackResult unpackArchive(const QString &archive, const QString &folder)
{
    StagedArchive staged;
    // commit() runs only if staging succeeded; the result tells which step failed and why.
    if (staged.stage(archive, folder)) staged.commit();
    return staged.result();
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
    // The whole staged restore runs with commit()'s default keep name; only success and the
    // message are passed on.
    const UnpackResult u = unpackArchive(archive, destination);
    return {u.ok, u.error};
}

} // namespace korvel
