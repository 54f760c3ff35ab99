#include "ReferenceList.h"

#include "Collection.h"
#include "RecordModel.h"
#include "TextFile.h"

#include <QSet>
#include <algorithm>
#include <cstring>
#include <numeric>

namespace korvel {

namespace {

// Pick lists order text as the row lists do: case ignored, kana type and
// width told apart (ICU Japanese rules on the case-folded text at the
// identical level), ties broken by the text itself so the order is fixed.
// The keys of a whole list are written into one buffer: tens of thousands
// of small allocations would cost more than the keys themselves.
class SortKeys {
public:
    explicit SortKeys(size_t count) { m_spans.reserve(count); m_bytes.reserve(count * 24); }
    void add(const QString &text)
    {
        const size_t at = m_bytes.size();
        appendTextSortKey(text, m_bytes);
        m_spans.push_back({at, m_bytes.size() - at});
    }
    // Key order, then the text's own order.
    bool less(size_t a, const QString &ta, size_t b, const QString &tb) const
    {
        const Span &sa = m_spans[a], &sb = m_spans[b];
        const int c = std::memcmp(m_bytes.data() + sa.at, m_bytes.data() + sb.at, qMin(sa.size, sb.size));
        if (c) return c < 0;
        if (sa.size != sb.size) return sa.size < sb.size;
        return ta < tb;
    }

private:
    struct Span { size_t at, size; };
    std::vector<Span> m_spans;
    std::vector<uint8_t> m_bytes;
};

void sortLines(ReferenceLines &lines)
{
    SortKeys keys(lines.size());
    for (const ReferenceLine &l : lines) keys.add(l.text);
    std::vector<size_t> order(lines.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return keys.less(a, lines[a].text, b, lines[b].text); });
    ReferenceLines sorted;
    sorted.reserve(lines.size());
    for (size_t i : order) sorted.push_back(std::move(lines[i]));
    lines = std::move(sorted);
}

// Items whose Display value is the stored text itself, read without a copy.
bool isPlainItem(int item)
{
    return item >= 1 && item <= kItemCount && item != Count && !isDateYearItem(item) && !isDateDayItem(item);
}

// Calls f(QStringView value) with the Display value of an item of a row.
template <typename F> void withDisplayValue(const TBase &row, int item, QStringView marker, F &&f)
{
    if (isPlainItem(item)) {
        f(row.item(item));
    } else {
        const QString v = ItemValue(row, item, ItemMode::Display, marker);
        f(QStringView(v));
    }
}

bool narrowedOut(const TBase &row, const ReferenceQuery &q)
{
    if (q.narrowItem == 0 || q.narrowText.isEmpty()) return false;
    bool out = true;
    withDisplayValue(row, q.narrowItem, q.singleVolumeMarker, [&](QStringView v) { out = v != q.narrowText; });
    return out;
}

} // namespace

ReferenceLines fillReferenceList(const Rows &rows, const ReferenceQuery &q)
{
    ReferenceLines out;
    QSet<QString> seen;
    auto visit = [&](int r) {
        const TBase &row = rows[size_t(r)];
        if (narrowedOut(row, q)) return;
        withDisplayValue(row, q.item, q.singleVolumeMarker, [&](QStringView value) {
            forEachLine(value, [&](QStringView line) {
                if (line.isEmpty()) return;
                const QString s = line.toString();
                if (seen.contains(s)) return;
                seen.insert(s);
                out.push_back({s, r});
            });
        });
    };
    const int n = int(rows.size());
    if (q.sorted) {
        for (int r = 0; r < n; ++r) visit(r);
        sortLines(out);
    } else {
        for (int r = n - 1; r >= 0; --r) visit(r);
    }
    return out;
}

ReferenceLines findReferenceList(const Rows &rows, int item, const QString &text, QStringView marker)
{
    ReferenceLines out;
    if (text.isEmpty()) return out;
    const QString needle = text.toUpper();
    QSet<QString> seen;
    for (int r = 0; r < int(rows.size()); ++r) {
        withDisplayValue(rows[size_t(r)], item, marker, [&](QStringView value) {
            forEachLine(value, [&](QStringView line) {
                if (line.isEmpty()) return;
                const QString s = line.toString();
                if (seen.contains(s) || !s.toUpper().contains(needle)) return;
                seen.insert(s);
                out.push_back({s, r});
            });
        });
    }
    return out;
}

// ------------------------------------------------------------ the index

// The distinct lines of one item. `texts` are in first-seen order (rows in
// collection order, lines in their order), which is also the find order.
// `rowIds` holds, row by row, the ids of that row's lines (without repeats
// within the row), so a narrowed list visits only its rows.
struct ReferenceIndex::ItemIndex {
    std::vector<QString> texts;
    std::vector<int> firstRow, lastRow, lastPos; // lastPos: line position within lastRow
    std::vector<quint32> rowStart;               // rows + 1 offsets into rowIds
    std::vector<quint32> rowIds;
    // Built when first needed.
    std::vector<quint32> sortedIds;              // ids in sort order
    std::vector<quint32> sortRank;               // id -> position in sortedIds
    std::vector<quint32> newestIds;              // ids, newest row first
    std::vector<QString> upper;                  // upper-cased texts for the find
};

// The rows of each Display value of a narrowing item, in collection order.
struct ReferenceIndex::NarrowIndex {
    size_t rowCount = 0;
    QHash<QString, std::vector<int>> rowsByValue;
};

ReferenceIndex::ReferenceIndex(const Rows *rows, QString marker) : m_rows(rows), m_marker(std::move(marker)) {}
ReferenceIndex::~ReferenceIndex() = default;

void ReferenceIndex::setRows(const Rows *rows)
{
    m_rows = rows;
    invalidate();
}

void ReferenceIndex::setSingleVolumeMarker(const QString &marker)
{
    if (marker == m_marker) return;
    m_marker = marker;
    invalidate();
}

void ReferenceIndex::invalidate()
{
    m_items.clear();
    m_narrow.clear();
    ++m_generation;
}

ReferenceIndex::ItemIndex &ReferenceIndex::itemIndex(int item)
{
    auto it = m_items.find(item);
    // A changed row count means a change nobody announced: build anew.
    if (it != m_items.end() && (*it)->rowStart.size() == (m_rows ? m_rows->size() : 0) + 1) return **it;
    auto idx = std::make_shared<ItemIndex>();
    const Rows empty;
    const Rows &rows = m_rows ? *m_rows : empty;
    const int n = int(rows.size());
    idx->rowStart.reserve(size_t(n) + 1);
    idx->rowIds.reserve(size_t(n));
    // Keys are views of the stored texts, whose buffers stay put when the
    // vector grows (a moved QString keeps its data).
    QHash<QStringView, quint32> ids;
    ids.reserve(n / 2 + 16);
    for (int r = 0; r < n; ++r) {
        idx->rowStart.push_back(quint32(idx->rowIds.size()));
        int pos = 0;
        withDisplayValue(rows[size_t(r)], item, m_marker, [&](QStringView value) {
            forEachLine(value, [&](QStringView line) {
                if (line.isEmpty()) return;
                quint32 id;
                auto found = ids.constFind(line);
                if (found == ids.cend()) {
                    id = quint32(idx->texts.size());
                    idx->texts.push_back(line.toString());
                    idx->firstRow.push_back(r);
                    idx->lastRow.push_back(-1);
                    idx->lastPos.push_back(0);
                    ids.insert(QStringView(idx->texts.back()), id);
                } else {
                    id = *found;
                    if (idx->lastRow[id] == r) return; // repeated within the row
                }
                idx->lastRow[id] = r;
                idx->lastPos[id] = pos++;
                idx->rowIds.push_back(id);
            });
        });
    }
    idx->rowStart.push_back(quint32(idx->rowIds.size()));
    m_items.insert(item, idx);
    return *idx;
}

ReferenceIndex::NarrowIndex &ReferenceIndex::narrowIndex(int item)
{
    auto it = m_narrow.find(item);
    const size_t n = m_rows ? m_rows->size() : 0;
    if (it != m_narrow.end() && (*it)->rowCount == n) return **it;
    auto idx = std::make_shared<NarrowIndex>();
    idx->rowCount = n;
    for (size_t r = 0; r < n; ++r) {
        withDisplayValue((*m_rows)[r], item, m_marker, [&](QStringView v) {
            idx->rowsByValue[v.toString()].push_back(int(r));
        });
    }
    m_narrow.insert(item, idx);
    return *idx;
}

namespace {

void buildSortOrder(const std::vector<QString> &texts, std::vector<quint32> &sortedIds, std::vector<quint32> &rank)
{
    const size_t n = texts.size();
    SortKeys keys(n);
    for (const QString &t : texts) keys.add(t);
    sortedIds.resize(n);
    std::iota(sortedIds.begin(), sortedIds.end(), quint32(0));
    std::sort(sortedIds.begin(), sortedIds.end(),
              [&](quint32 a, quint32 b) { return keys.less(a, texts[a], b, texts[b]); });
    rank.resize(n);
    for (size_t i = 0; i < n; ++i) rank[sortedIds[i]] = quint32(i);
}

} // namespace

ReferenceLines ReferenceIndex::fill(const ReferenceQuery &q)
{
    if (q.singleVolumeMarker != m_marker) setSingleVolumeMarker(q.singleVolumeMarker);
    ItemIndex &idx = itemIndex(q.item);
    ReferenceLines out;
    const bool narrowed = q.narrowItem != 0 && !q.narrowText.isEmpty();

    if (!narrowed) {
        if (q.sorted) {
            if (idx.sortedIds.size() != idx.texts.size()) buildSortOrder(idx.texts, idx.sortedIds, idx.sortRank);
            out.reserve(idx.sortedIds.size());
            for (quint32 id : idx.sortedIds) out.push_back({idx.texts[id], idx.firstRow[id]});
        } else {
            if (idx.newestIds.size() != idx.texts.size()) {
                idx.newestIds.resize(idx.texts.size());
                std::iota(idx.newestIds.begin(), idx.newestIds.end(), quint32(0));
                std::sort(idx.newestIds.begin(), idx.newestIds.end(), [&](quint32 a, quint32 b) {
                    if (idx.lastRow[a] != idx.lastRow[b]) return idx.lastRow[a] > idx.lastRow[b];
                    return idx.lastPos[a] < idx.lastPos[b];
                });
            }
            out.reserve(idx.newestIds.size());
            for (quint32 id : idx.newestIds) out.push_back({idx.texts[id], idx.lastRow[id]});
        }
        return out;
    }

    const NarrowIndex &narrow = narrowIndex(q.narrowItem);
    const auto found = narrow.rowsByValue.constFind(q.narrowText);
    if (found == narrow.rowsByValue.cend()) return out;
    const std::vector<int> &rows = *found;
    QHash<quint32, int> rowOf; // id -> the row it is listed with
    std::vector<quint32> listed;
    auto visit = [&](int r) {
        for (quint32 k = idx.rowStart[size_t(r)]; k < idx.rowStart[size_t(r) + 1]; ++k) {
            const quint32 id = idx.rowIds[k];
            if (rowOf.contains(id)) continue;
            rowOf.insert(id, r);
            listed.push_back(id);
        }
    };
    if (q.sorted) {
        for (int r : rows) visit(r);
        if (idx.sortedIds.size() != idx.texts.size()) buildSortOrder(idx.texts, idx.sortedIds, idx.sortRank);
        std::sort(listed.begin(), listed.end(), [&](quint32 a, quint32 b) { return idx.sortRank[a] < idx.sortRank[b]; });
    } else {
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) visit(*it);
    }
    out.reserve(listed.size());
    for (quint32 id : listed) out.push_back({idx.texts[id], rowOf.value(id)});
    return out;
}

ReferenceLines ReferenceIndex::find(int item, const QString &text)
{
    ReferenceLines out;
    if (text.isEmpty()) return out;
    ItemIndex &idx = itemIndex(item);
    if (idx.upper.size() != idx.texts.size()) {
        idx.upper.resize(idx.texts.size());
        for (size_t i = 0; i < idx.texts.size(); ++i) idx.upper[i] = idx.texts[i].toUpper();
    }
    const QString needle = text.toUpper();
    for (size_t id = 0; id < idx.texts.size(); ++id)
        if (idx.upper[id].contains(needle)) out.push_back({idx.texts[id], idx.firstRow[id]});
    return out;
}

void attachReferenceIndex(ReferenceIndex &index, Collection &collection, QObject *context)
{
    index.setRows(&collection.rows());
    // A change announces itself before memory follows the file; the index
    // is rebuilt lazily, at the next list, from the rows as they are then.
    QObject::connect(&collection, &Collection::stampChanged, context, [&index] { index.invalidate(); });
    QObject::connect(&collection, &Collection::rowsReset, context, [&index] { index.invalidate(); });
}

} // namespace korvel
