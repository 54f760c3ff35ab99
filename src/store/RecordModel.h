#pragma once
// How every view reads, orders and groups rows: the item value function,
// kana rows, date cleaning, the stable row ordering and title grouping.
#include "TBase.h"
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace korvel {

class Prompts;

// A list of rows by row number (BRNO) into the collection list. Title,
// volume and search lists are RowLists; they never own rows.
using RowList = std::vector<int>;
using Rows = std::vector<TBase>;

enum class ItemMode { Display = 0, Group = 1, GroupMonth = 2 };

// The one way views read an item of a row. `singleVolumeMarker` is the
// BaseSub 5 text; GroupMonth reads it as empty for item 5.
QString ItemValue(const TBase &row, int item, ItemMode mode,
                  QStringView singleVolumeMarker = u"ONLY ONE");
// ItemValue of rows[list[index]]; an empty list gives an empty string.
QString ItemValue(const Rows &rows, const RowList &list, int item, int index, ItemMode mode,
                  QStringView singleVolumeMarker = u"ONLY ONE");

// The kana row ("あ行" …, "Ａ" … "Ｚ") of the first character; others map to themselves.
QString KanaRow(QStringView text);

struct TYMD {
    QString Y, M, D;
    bool isEmpty() const { return Y.isEmpty() && M.isEmpty() && D.isEmpty(); }
    bool operator==(const TYMD &) const = default;
};

bool IsCalendarDate(const QString &y, const QString &m, const QString &d);
// Cleans a typed date; warnings go to `prompts`. While the lookup page of
// the main window is visible an empty day stays empty instead of "**".
TYMD NormaliseDate(const QString &y, const QString &m, const QString &d, Prompts &prompts,
                   bool lookupPageVisible = false);

// A typed date split at its separators ("/", "-" or "."): 2010/4/1 reads
// as 2010, 4 and 1, never by character positions.
std::array<QString, 3> SplitTypedDate(const QString &text);

// Delphi-style integer test (optional sign, decimal digits, 32-bit range).
bool isInteger(QStringView s, int *value = nullptr);

// Stable top-down merge sort of `list` by one item; direction "up" or
// "down" (anything else keeps the order). Display values / Group values.
void SortRowsByItem(const Rows &rows, int item, QStringView direction, RowList &list,
                    QStringView singleVolumeMarker = u"ONLY ONE");
void SortRowsByGroupItem(const Rows &rows, int item, QStringView direction, RowList &list,
                         QStringView singleVolumeMarker = u"ONLY ONE");

// Sorts by up to five keys, key 0 the most significant; an item text that
// is not an item number 1..68 ("-1", empty, garbage) means no key.
void SortRowsByKeys(const Rows &rows, const std::array<QString, 5> &items,
                    const std::array<QString, 5> &directions, RowList &list,
                    QStringView singleVolumeMarker = u"ONLY ONE");

// Which of the 13 title key items are shown (sBase keys 1..13 in kTitleKeyItems order).
using TitleKeyShown = std::array<bool, 13>;
using RowFilter = std::function<bool(const TBase &)>;

// Groups the rows that pass `filter` (all when empty) into titles in
// first-seen order; sets Count of every representative (volumes - 1).
RowList BuildTitleList(Rows &rows, const TitleKeyShown &shown, const RowFilter &filter = {});
// Appends to `volumes` every row of the title of rows[rowIndex], in file order;
// with `useFilter` only rows that pass `filter`.
void CollectVolumes(const Rows &rows, const TitleKeyShown &shown, int rowIndex, bool useFilter,
                    const RowFilter &filter, RowList &volumes);
// The volumes of several titles at once, in one pass over the rows through
// an index by title key: for each of `titleRows` in the given order, its
// rows in file order (the same lists as CollectVolumes per title). A title
// given twice is collected once.
// Appends the sort key of a text for the row lists' text order (case
// ignored, kana type and width told apart) to `out`; keys compare as bytes.
void appendTextSortKey(const QString &text, std::vector<uint8_t> &out);

void CollectVolumesOfTitles(const Rows &rows, const TitleKeyShown &shown, const std::vector<int> &titleRows,
                            bool useFilter, const RowFilter &filter, RowList &volumes);

// Order of two volume texts as a reader counts them: numbers by value
// (full-width digits too; 2 before 10), 上・中・下 and 前・後 in that order,
// other characters as they are; an empty text first. <0, 0, >0.
int compareVolumeTexts(QStringView a, QStringView b);
// Each title of the list in volume order (compareVolumeTexts), the titles
// staying where their first volume stood and volumes that compare equal
// keeping their order (so an earlier sort breaks ties).
void SortVolumesWithinTitles(const Rows &rows, const TitleKeyShown &shown, RowList &list);

} // namespace korvel
