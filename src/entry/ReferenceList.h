#pragma once
// Pick lists: the distinct values of one item in the collection, each with
// the index of the row it came from.
//
// `fillReferenceList` is the plain filling rule (one scan of the rows);
// `ReferenceIndex` gives the same lists from an index of distinct values
// built once per item and kept until the rows change, so a list on 100,000
// rows opens quickly and narrowing costs a hash lookup, not a scan.
// `findReferenceList` is the dialog's find: lines containing a text, case
// ignored. QtCore only.
#include "RecordModel.h"

#include <QHash>
#include <QString>
#include <memory>
#include <vector>

class QObject;

namespace korvel {

class Collection;

struct ReferenceLine {
    QString text; // one line of the item's value
    int row = -1; // collection index of the row it came from
    bool operator==(const ReferenceLine &) const = default;
};
using ReferenceLines = std::vector<ReferenceLine>;

struct ReferenceQuery {
    int item = 0;        // the listed item (1..68)
    int narrowItem = 0;  // 0: no narrowing
    QString narrowText;  // empty: no narrowing
    bool sorted = true;  // ReferenceSort
    QString singleVolumeMarker = QStringLiteral("ONLY ONE");
};

// The list as the pick-list dialog shows it. Sorted: rows visited in
// collection order (a value keeps its first row), lines ordered as the
// lists sort text (case ignored, Japanese rules). Unsorted: rows visited
// from the last to the first, so the newest values come first. Values are
// split into lines; empty lines and lines already listed are skipped; a row
// whose narrowing item (ItemValue, Display) is not exactly the narrowing
// text is skipped.
ReferenceLines fillReferenceList(const Rows &rows, const ReferenceQuery &q);

// The find of the pick-list dialog: rows in collection order, every line
// that contains `text` when both are upper-cased, each listed once, in the
// order found. No narrowing; an empty text finds nothing.
ReferenceLines findReferenceList(const Rows &rows, int item, const QString &text,
                                 QStringView singleVolumeMarker = u"ONLY ONE");

// A cache of distinct values over one collection's rows. The owner keeps it
// as long as the collection is open and calls invalidate() whenever the rows
// change (connect the collection's stampChanged and rowsReset to it). Each
// item's index is built on first use. Not thread-safe; UI thread only.
class ReferenceIndex {
public:
    explicit ReferenceIndex(const Rows *rows = nullptr, QString singleVolumeMarker = QStringLiteral("ONLY ONE"));
    ~ReferenceIndex();
    ReferenceIndex(const ReferenceIndex &) = delete;
    ReferenceIndex &operator=(const ReferenceIndex &) = delete;

    // Points the index at other rows (or the same rows after a reload).
    void setRows(const Rows *rows);
    const Rows *rows() const { return m_rows; }
    void setSingleVolumeMarker(const QString &marker);
    // Drops every built index and bumps the generation.
    void invalidate();
    // Bumped by every invalidate(); callers holding results compare it.
    quint64 generation() const { return m_generation; }

    // fillReferenceList(*rows(), q), from the index.
    ReferenceLines fill(const ReferenceQuery &q);
    // findReferenceList(*rows(), item, text), from the index.
    ReferenceLines find(int item, const QString &text);

private:
    struct ItemIndex;
    struct NarrowIndex;
    ItemIndex &itemIndex(int item);
    NarrowIndex &narrowIndex(int item);
    const Rows *m_rows = nullptr;
    QString m_marker;
    quint64 m_generation = 0;
    QHash<int, std::shared_ptr<ItemIndex>> m_items;
    QHash<int, std::shared_ptr<NarrowIndex>> m_narrow;
};

// Keeps `index` on the collection's rows: it points the index at them and
// invalidates it at every load and every change of the data file (the
// collection's rowsReset and stampChanged). The connections live as long as
// `context`; the index must outlive it.
void attachReferenceIndex(ReferenceIndex &index, Collection &collection, QObject *context);

} // namespace korvel
