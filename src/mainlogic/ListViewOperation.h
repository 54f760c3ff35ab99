#pragma once
// The list machinery behind the four list views, free of widgets: which
// columns a view shows and in what order, the texts of a line, header-click
// and initial sorting, the status texts of titles and groups, selections
// kept as "NO" texts, and which row commands are enabled in which state.
#include "ItemNames.h"
#include "RecordModel.h"
#include "Settings.h"
#include "StatusTotals.h"

#include <QHash>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace korvel {

enum class ListKind { Base, Details, Find, Download };

QString listViewName(ListKind kind);                       // "ListViewBase", ...
std::optional<ListKind> listKindFromName(QStringView name);
QString orderSection(ListKind kind);                       // "oBase", "oDetails", "oFind", "oDownload"
QString widthSection(ListKind kind);                       // "wBase", ...
QString sortSection(ListKind kind);                        // "BaseSort", "DetailsSort", "FindSort"; empty for downloads

// The item behind each settings key of a view, in key order (the title list
// ends with item 20, the volume count).
std::vector<int> candidateItems(ListKind kind);
// Columns that stay shown whatever the settings say: the title in the title
// and search lists, the volume in the volume list.
bool isAlwaysShown(ListKind kind, int item);

struct ListColumn {
    int item = 0;      // the tag; 0 is the hidden "NO" column
    int key = 0;       // 1-based settings key (sBase/wBase ...); 0 for "NO"
    QString caption;
    int width = 0;
};

struct ListColumns {
    ListKind kind = ListKind::Base;
    std::vector<ListColumn> columns;   // defined order; columns[0] is "NO"
    std::vector<int> order;            // display position -> column index
    int count() const { return int(columns.size()); }
    int columnOfItem(int item) const;  // -1 when not shown
    int itemOfColumn(int column) const; // -1 out of range
};

// Columns of one view from the list settings; `order` is the defined order.
ListColumns BuildListColumns(ListKind kind, const ListSettings &settings, const ItemNames &names);
// The same, reading ItemListSet.ini of the folder and applying its stored order.
ListColumns BuildListColumns(ListKind kind, const QString &dataDir, const ItemNames &names);

// The stored display order of a view with `count` columns. An order that is
// not a permutation of the columns (columns were added or removed since it
// was stored) gives the defined order.
std::vector<int> LoadColumnOrder(const QString &dataDir, ListKind kind, int count);
bool SaveColumnOrder(const QString &dataDir, ListKind kind, const std::vector<int> &order);
// Stores the widths of the shown columns (by column index, "NO" included)
// under their keys; columns not shown keep their stored width.
bool SaveColumnWidths(const QString &dataDir, const ListColumns &columns, const std::vector<int> &widths);

// The texts that lines are made of, taken once from the item names.
struct ListTextUnits {
    QString kindPrefix = QStringLiteral("C");     // BaseSub 1
    QString currency = QStringLiteral("円");      // DetailsSub 1
    QString tax = QStringLiteral("％");           // DetailsSub 2
    QString page = QStringLiteral("P");           // DetailsSub 3
    QString countUnit = QStringLiteral("冊");     // MainSub 2
    QString marker = QStringLiteral("ONLY ONE");  // BaseSub 5
    QString volumeName = QStringLiteral("巻");    // Base 5
    static ListTextUnits from(const ItemNames &names);
};

// The text of one cell: item 0 the row number, item 11 with its prefix,
// item 20 the volume count with its unit, prices, tax rates and pages with
// their units, dates as yyyy/mm/dd.
QString ListCellText(const TBase &row, int brno, int item, const ListTextUnits &u);
// Caption and cell texts of a line in report mode, one per column; empty
// when the line is beyond the row list.
QStringList FillListRow(const ListColumns &columns, const Rows &rows, const RowList &list, int line,
                        const ListTextUnits &u);
// Caption of a thumbnail: the title (in the volume list the subtitle when
// `subTitle` is on and the row has one), then " " + volume + volume name
// unless the volume is the single-volume marker.
QString ThumbnailCaption(ListKind kind, const TBase &row, const ListTextUnits &u, bool subTitle);

// Header clicks. The state is 0 (not sorted by a click) or the item of the
// clicked column, negative when descending.
int nextColumnSortState(int state, int item);
QString columnSortDirection(int state); // "down" for a negative state, else "up"

// Sorts by keys 5 down to 1 of the sort settings; a key that is empty or
// not an item number leaves the order as it is.
void ApplyInitialSort(const Rows &rows, RowList &list, const SortKeys &keys,
                      QStringView singleVolumeMarker = u"ONLY ONE");

// Status panel 5 for the volume list ("　【title】　n冊　1,234円"); empty
// when the list is empty. The title is that of the last row.
QString titleTotalsText(const Rows &rows, const RowList &volumes, const ItemNames &names,
                        const AmountSettings &amounts);
// Status panel 4: "グループ件数 ： n件".
QString groupCountText(qsizetype titles);

// Selections kept across rebuilds as the "NO" texts of their lines.
// `maxCount` < 0 takes every line.
QStringList noTextsOfLines(const RowList &list, const std::vector<int> &lines, int maxCount = -1);
// Lines of `list` whose "NO" text is one of `texts`, in list order.
std::vector<int> linesOfNoTexts(const RowList &list, const QStringList &texts);

// Row commands, by the objectName of their menu entry or tool button.
QStringList editMenuCommands();
QStringList listCommands(ListKind kind);   // toolbar and context menu of a view
QStringList exportPrintCommands();
QStringList allListCommands();             // the union of the groups above

struct ListCommandInput {
    bool volumeListHasLines = false;
    bool searchListHasLines = false;
    bool searchInReportMode = true;
};
// State after DisableListCommands: every command of every group, with the
// export and print commands that still apply switched on.
QHash<QString, bool> DisableListCommands(const ListCommandInput &in);
// EnableListCommands: switches on the Edit menu and that view's group.
void EnableListCommands(QHash<QString, bool> &state, ListKind kind);

// Display modes of the volume and search lists (Main Setting
// ListViewDetailsIcon / ListViewFindIcon).
enum class ListDisplayMode { SmallThumbnails = 1, LargeThumbnails = 2, UserThumbnails = 3, Report = 4 };
ListDisplayMode displayModeFromSetting(ListKind kind, int value);
int settingFromDisplayMode(ListDisplayMode mode);
QSize thumbnailSize(ListDisplayMode mode); // 140 x 200, 65 x 95; invalid for the others

// The user manual beside the program: readme/index.html (its contents
// page); `manualPagePath` names one of its pages.
QString helpFilePath(const QString &programDir);
QString manualPagePath(const QString &programDir, const QString &page);

} // namespace korvel
