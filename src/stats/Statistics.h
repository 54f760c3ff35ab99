#pragma once
// Counts and sums of the collection grouped by the values of one item: the
// table of the statistics window and of `korvelctl stats`, its order, its
// cell texts and its comma-text file.
#include "ItemNames.h"
#include "RecordModel.h"
#include "Settings.h"

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

namespace korvel {

// The year-and-month entries (27, 31, 34, 49, 52, 64) group by the date's
// year and month; the year entries (26, 30, 33, 48, 51, 63) by the year.
bool isStatisticsItem(int item);
bool isYearMonthStatisticsItem(int item);
bool isYearStatisticsItem(int item);
// The item's name, dates with "－年" or "－年月".
QString statisticsItemCaption(int item, const ItemNames &names);
// The partner of an author field when both author fields count as one
// (6 with 8, 7 with 9); 0 for other items.
int statisticsAuthorPartner(int item);

struct StatisticsOptions {
    bool authorsMerged = false;   // Author
    bool skipUnpurchased = false; // Purachase
    bool skipUnread = false;      // Read
    bool skipEmpty = false;       // Space
    QString taxReckon = QStringLiteral("4-5");
    QString singleVolumeMarker = QStringLiteral("ONLY ONE");
};

struct StatisticsRow {
    QString value;
    qint64 count = 0;
    qint64 pages = 0;
    qint64 price = 0; // list prices with tax
    qint64 paid = 0;  // prices paid with tax
};
using StatisticsTable = std::vector<StatisticsRow>;

// One pass over the rows with a hash of the group values; the entries come
// out in first-seen order, the same table as searching the entries for
// every row.
StatisticsTable ComputeStatistics(const Rows &rows, int item, const StatisticsOptions &options);

// Sort state: 0 unsorted, k ascending by column k (1..5), -k descending.
// Column 1 compares in the lists' text order, the others as numbers;
// equal entries keep their order.
void SortStatistics(StatisticsTable &table, int state);
// A click on column k: the current column reverses, another sorts ascending.
int nextStatisticsSortState(int state, int column);

// Column captions and units from the item names.
struct StatisticsCaptions {
    std::array<QString, 5> columns;
    QString countUnit, pageUnit, currency;
    static StatisticsCaptions from(const ItemNames &names);
};
// The five cells of an entry as shown: "0" + count unit, "#,##0" + page
// unit, "#,##0" + currency twice.
QStringList StatisticsCells(const StatisticsRow &row, const StatisticsCaptions &captions);
// The columns a saved table holds, 1..5 in the order they are shown.
using StatisticsColumns = std::vector<int>;
inline const StatisticsColumns kAllStatisticsColumns{1, 2, 3, 4, 5};
// The comma text written by "保存": a line of the captions of `columns`,
// then one line per entry with the cells of the same columns as shown, CR
// LF after each; header and lines always hold the same columns. Numbers
// outside 1..5 are left out.
QString StatisticsCommaText(const StatisticsTable &table, const StatisticsCaptions &captions,
                            const StatisticsColumns &columns);
// Writes that text in code page 932 in one atomic write: a failed write
// leaves an existing file as it was. False with *error on failure.
bool SaveStatisticsFile(const QString &path, const StatisticsTable &table, const StatisticsCaptions &captions,
                        const StatisticsColumns &columns, QString *error = nullptr);

} // namespace korvel
