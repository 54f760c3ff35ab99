/*
 * Groups the rows by the value of one item and builds a table with a count and sums of pages, list
 * price and price paid for each value. ComputeStatistics makes the table in first-seen order, and
 * SortStatistics reorders it by a signed sort state. StatisticsCells, StatisticsCommaText and
 * SaveStatisticsFile turn the entries into shown cells, comma text and a code page 932 file, all
 * using the same cell texts. When the two author fields are merged, a row counts under each of its
 * two author names.
 */
#include "Statistics.h"
#include "Cp932.h"
#include "RowLine.h"
#include "StatusTotals.h"
#include "TextFile.h"

#include <QHash>
#include <algorithm>
#include <cstring>

namespace korvel {

namespace {

// Each year-month entry is one more than the matching year entry.
constexpr std::array<int, 6> kYearMonthItems{27, 31, 34, 49, 52, 64};
constexpr std::array<int, 6> kYearItems{26, 30, 33, 48, 51, 63};

template <size_t N> bool contains(const std::array<int, N> &a, int v)
{
    return std::find(a.begin(), a.end(), v) != a.end();
}

} // namespace

bool isStatisticsItem(int item) { return contains(kStatisticsItems, item); }
bool isYearMonthStatisticsItem(int item) { return contains(kYearMonthItems, item); }
bool isYearStatisticsItem(int item) { return contains(kYearItems, item); }

QString statisticsItemCaption(int item, const ItemNames &names)
{
    // A year-month entry takes its caption from the item one below it, so 27 is shown as the name
    // of 26 followed by "－年月".
    if (isYearMonthStatisticsItem(item)) return names.itemName(item - 1) + QStringLiteral("－年月");
    if (isYearStatisticsItem(item)) return names.itemName(item) + QStringLiteral("－年");
    return names.itemName(item);
}

int statisticsAuthorPartner(int item)
{
    switch (item) {
    // The pairing goes both ways, so either author field finds the other.
    case Author1: return Author2;
    case Author1Kana: return Author2Kana;
    case Author2: return Author1;
    case Author2Kana: return Author1Kana;
    default: return 0;
    }
}

StatisticsTable ComputeStatistics(const Rows &rows, int item, const StatisticsOptions &o)
{
    StatisticsTable table;
    // Any item that is not offered for statistics gives an empty table.
    if (!isStatisticsItem(item)) return table;
    // The hash stores the position of each entry, not a pointer to it, because push_back can move
    // the vector's storage.
    QHash<QString, int> index; // group value -> entry
    const bool yearMonth = isYearMonthStatisticsItem(item);
    const int partner = o.authorsMerged ? statisticsAuthorPartner(item) : 0;

    // Year-month items read the date item one below them in month grouping, in the same way as
    // their caption.
    auto groupValue = [&](const TBase &row, int it) {
        return yearMonth ? ItemValue(row, it - 1, ItemMode::GroupMonth, o.singleVolumeMarker)
                         : ItemValue(row, it, ItemMode::Group, o.singleVolumeMarker);
    };
    auto add = [&](QString &&value, qint64 pages, qint64 price, qint64 paid) {
        // With skipEmpty set, the empty value adds neither an entry nor any sums.
        if (o.skipEmpty && value.isEmpty()) return;
        const auto found = index.constFind(value);
        StatisticsRow *entry;
        if (found == index.cend()) {
            index.insert(value, int(table.size()));
            table.push_back({std::move(value)});
            // This pointer is used only before the next push_back, while it still points into the
            // vector.
            entry = &table.back();
        } else {
            entry = &table[size_t(*found)];
        }
        ++entry->count;
        entry->pages += pages;
        entry->price += price;
        entry->paid += paid;
    };

    for (const TBase &row : rows) {
        if (o.skipUnpurchased && row.item(Purachase) == u"未購入") continue;
        if (o.skipUnread && row.item(Read) == u"未読") continue;
        int p = 0;
        // A page field that is not an integer adds 0 pages, but the row still counts once.
        const qint64 pages = isInteger(row.item(Page), &p) ? p : 0;
        const qint64 price = AmountWithTax(row.itemString(Price), row.itemString(Tax1), o.taxReckon);
        const qint64 paid = AmountWithTax(row.itemString(PurchasePrice), row.itemString(Tax2), o.taxReckon);
        QString value = groupValue(row, item);
        // Each row counts once under each of its authors; a name given in
        // both fields is still one book of that author.
        QString other = partner ? groupValue(row, partner) : QString();
        // The two values must be compared here, before add moves value away. For example, a book
        // whose two author fields both read "A" adds once to "A" and not twice.
        const bool second = partner && other != value;
        add(std::move(value), pages, price, paid);
        if (second) add(std::move(other), pages, price, paid);
    }
    return table;
}

void SortStatistics(StatisticsTable &table, int state)
{
    // The sign gives the direction and the size gives the column: -3 sorts by pages, descending.
    const int column = state < 0 ? -state : state;
    // A state of 0, or any column outside 1..5, leaves the table in the order it already has.
    if (column < 1 || column > 5) return;
    const bool down = state < 0;
    if (column == 1) {
        // One collation key per entry, computed before sorting.
        std::vector<std::pair<std::vector<uint8_t>, size_t>> keys(table.size());
        for (size_t i = 0; i < table.size(); ++i) {
            appendTextSortKey(table[i].value, keys[i].first);
            keys[i].second = i;
        }
        // Only the keys are compared, and the sort is stable, so entries with equal keys keep
        // their table order in both directions.
        std::stable_sort(keys.begin(), keys.end(), [down](const auto &l, const auto &r) {
            return down ? r.first < l.first : l.first < r.first;
        });
        StatisticsTable sorted;
        sorted.reserve(table.size());
        // Entries are moved into their new places, not copied, and the old table is then replaced.
        for (const auto &k : keys) sorted.push_back(std::move(table[k.second]));
        table = std::move(sorted);
        return;
    }
    auto value = [column](const StatisticsRow &r) {
        switch (column) {
        case 2: return r.count;
        case 3: return r.pages;
        case 4: return r.price;
        default: return r.paid;
        }
    };
    // The descending order swaps the operands and does not reverse the result, so equal entries
    // keep their order as in the ascending case.
    std::stable_sort(table.begin(), table.end(), [&](const StatisticsRow &l, const StatisticsRow &r) {
        return down ? value(r) < value(l) : value(l) < value(r);
    });
}

int nextStatisticsSortState(int state, int column)
{
    // For example, with state 3 a click on 3 gives -3, a second click gives 3 again, and a click
    // on 2 gives 2.
    if (state == column) return -column;
    if (state == -column) return column;
    return column;
}

StatisticsCaptions StatisticsCaptions::from(const ItemNames &names)
{
    StatisticsCaptions c;
    // Column 1 has a fixed caption, and the four numeric columns take theirs from the item names.
    c.columns = {QStringLiteral("集計項目"), names.text(ItemNames::MainSub, 1), names.text(ItemNames::Details, 10),
                 names.text(ItemNames::Details, 2), names.text(ItemNames::Details, 4)};
    c.countUnit = names.countUnit();
    c.pageUnit = names.pageUnit();
    c.currency = names.currencyUnit();
    return c;
}

QStringList StatisticsCells(const StatisticsRow &row, const StatisticsCaptions &c)
{
    return {row.value, QString::number(row.count) + c.countUnit, formatAmount(row.pages) + c.pageUnit,
            formatAmount(row.price) + c.currency, formatAmount(row.paid) + c.currency};
}

QString StatisticsCommaText(const StatisticsTable &table, const StatisticsCaptions &captions,
                            const StatisticsColumns &columns)
{
    StatisticsColumns used;
    // Column numbers outside 1..5 are dropped before the header is built, so the header and every
    // line keep the same columns.
    for (int c : columns)
        if (c >= 1 && c <= 5) used.push_back(c);
    QStringList fields;
    fields.reserve(qsizetype(used.size()));
    for (int c : used) fields << captions.columns[size_t(c - 1)];
    QString text = joinCommaText(fields) + QStringLiteral("\r\n");
    for (const StatisticsRow &row : table) {
        const QStringList cells = StatisticsCells(row, captions);
        fields.clear();
        // The cells are the ones the window shows, with units and thousands separators, not the
        // raw numbers.
        for (int c : used) fields << cells[c - 1];
        text += joinCommaText(fields);
        text += QStringLiteral("\r\n");
    }
    return text;
}

bool SaveStatisticsFile(const QString &path, const StatisticsTable &table, const StatisticsCaptions &captions,
                        const StatisticsColumns &columns, QString *error)
{
    // The whole text is built and encoded first, then handed to a single atomic write.
    return writeFileAtomic(path, encodeCp932(StatisticsCommaText(table, captions, columns)), error);
}

} // namespace korvel
