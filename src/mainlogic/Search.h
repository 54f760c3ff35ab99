#pragma once
// The search rules of the search page: the detail search (title, author,
// seven pick-list items, one date item with a range, keywords; AND or OR)
// and the code-list search. The page, korvelctl and the plug-in host's
// export of the search list share them; the page only fills the criteria
// from its controls.
#include "RecordModel.h"
#include "Settings.h"
#include "ItemNames.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <array>

namespace korvel {

// The items of the detail search's pick lists, in form order: classification
// code, classification, publisher, size, purchase state, storage place, read state.
inline constexpr std::array<int, 7> kSearchPickItems{11, 12, 13, 16, 21, 42, 47};
// The items whose texts the keywords are looked for in, in joining order.
// Dates, the volume count (20) and the user-category number (41) are not among them.
inline constexpr std::array<int, 36> kKeywordItems{1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                                   13, 14, 15, 16, 17, 18, 19, 21, 22, 23, 24, 25,
                                                   29, 36, 37, 38, 39, 40, 42, 43, 47, 66, 67, 68};

struct SearchCriteria {
    // The code-list search replaces the detail search when set: the rows
    // whose code equals one of `codes` (one per typed line), in line order.
    bool codeList = false;
    QStringList codes;

    // Detail search.
    bool orMode = false;          // false: AND (the default)
    QString title;                // items 2 and 3
    QString author;               // items 6 to 9, spaces ignored
    bool otherAuthors = false;    // also item 10, spaces kept
    QMap<int, QString> picks;     // item of kSearchPickItems -> text (equal after upper-casing)
    int dateItem = 0;             // year item of the date criterion; 0: none
    QString startY, startM, startD, endY, endM, endD;
    QString keywords;             // separated by half- or full-width spaces

    bool setPick(int item, const QString &text); // false for an item that has no pick list
};

struct SearchResult {
    RowList rows;       // found rows, in collection order (code list: line order)
    qint64 amount = 0;  // the amounts of the counted rows
};

// The detail search over every row of `rows`.
SearchResult DetailSearch(const Rows &rows, const SearchCriteria &c, const AmountSettings &amounts);
// The code-list search: an ISBN equals every form of the same book
// (BookIdentity); other codes compare with "-" removed and "x" upper-cased
// on both sides. A row is listed once for every line that equals its code.
SearchResult CodeListSearch(const Rows &rows, const QStringList &codes, const AmountSettings &amounts);
// The amount of the counted rows of a list (a search list that followed a
// change of the rows).
qint64 CountedAmount(const Rows &rows, const RowList &list, const AmountSettings &amounts);
// The one a criteria set asks for.
SearchResult RunSearch(const Rows &rows, const SearchCriteria &c, const AmountSettings &amounts);
// Code text as the code-list search compares it: the book's ISBN-13 for an
// ISBN, else the text without "-" and with "X" for "x".
QString NormaliseSearchCode(QString code);

// Sorts a search list as the search list is sorted: by the header-click
// state when it is not 0, else by the initial keys of FindSort.
void SortSearchList(const Rows &rows, RowList &list, int columnSortState, const SortKeys &findSort,
                    QStringView singleVolumeMarker = u"ONLY ONE");

// RunSearch and SortSearchList in one call, with the folder's settings:
// the found rows in the order the search list shows them.
RowList SearchRows(const Rows &rows, const SearchCriteria &c, const AmountSettings &amounts,
                   const ListSettings &lists, QStringView singleVolumeMarker = u"ONLY ONE",
                   int columnSortState = 0);

// Status texts: detail search (panel 5, begins with a half-width space) and
// code-list search (panel 4).
QString DetailSearchStatusText(qsizetype count, qint64 amount, const ItemNames &names);
QString CodeListStatusText(qsizetype count, qint64 amount, const ItemNames &names);

// The "発売済" preset for `today`: start ten years back, end today.
struct DatePreset {
    QString startY, startM, startD, endY, endM, endD;
};
DatePreset ReleasedPreset(const QDate &today);

// The date item pick list: caption and year item of every entry, from the
// item names ("発売済" first).
struct DateChoice {
    QString caption;
    int yearItem = 0;
};
std::vector<DateChoice> SearchDateChoices(const ItemNames &names);

} // namespace korvel
