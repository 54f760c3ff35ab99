/*
 * Turns the list settings into the columns each of the four list views shows, and supplies the
 * cell texts, sort states, status texts and command states that go with them. BuildListColumns
 * walks candidateItems in key order against the shown flags and widths that viewSettings picks for
 * the kind, and always puts the "NO" column first. The folder overload then replaces the defined
 * order with the stored one from LoadColumnOrder. SaveColumnWidths maps widths by column index
 * back to settings keys, so it needs the ListColumns built from the same settings.
 * DisableListCommands builds a name-to-enabled map, and EnableListCommands then switches on one
 * view's group in it.
 */
#include "ListViewOperation.h"

#include <QDir>
#include <QSet>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace korvel {

namespace {

// Used for a column whose stored width is 0, in every view except the download list.
constexpr int kDefaultWidth = 80;

// The title list's items are the base items plus Count, built on the first call and then kept. So
// the title list has one key more than kBaseColumnItems, and the last key is the volume count.
const std::vector<int> &baseItems()
{
    static const std::vector<int> items = [] {
        std::vector<int> v(kBaseColumnItems.begin(), kBaseColumnItems.end());
        v.push_back(Count);
        return v;
    }();
    return items;
}

// Shown flags and widths of a view, by key index.
struct ViewSettings {
    // Both vectors are indexed like candidateItems(kind): entry k belongs to settings key k + 1.
    std::vector<bool> shown;
    std::vector<int> widths;
};

// Copies the shown flags and widths of one kind out of the settings. The download list has no
// shown flags in the settings, so all of its candidate items count as shown. Only as many widths
// are taken as it has items.
ViewSettings viewSettings(ListKind kind, const ListSettings &s)
{
    ViewSettings v;
    switch (kind) {
    case ListKind::Base:
        v.shown.assign(s.sBase.begin(), s.sBase.end());
        v.widths.assign(s.wBase.begin(), s.wBase.end());
        break;
    case ListKind::Details:
        v.shown.assign(s.sDetails.begin(), s.sDetails.end());
        v.widths.assign(s.wDetails.begin(), s.wDetails.end());
        break;
    case ListKind::Find:
        v.shown.assign(s.sFind.begin(), s.sFind.end());
        v.widths.assign(s.wFind.begin(), s.wFind.end());
        break;
    case ListKind::Download:
        v.shown.assign(kDownloadColumnItems.size(), true);
        v.widths.assign(s.wDownload.begin(), s.wDownload.begin() + kDownloadColumnItems.size());
        break;
    }
    return v;
}

// True when order holds each index from 0 to size - 1 exactly once, and an empty order passes.
// Example: {0,2,1} passes; {0,2,2} fails at the second 2; {0,3,1} fails because 3 is out of range.
bool isPermutation(const std::vector<int> &order)
{
    std::vector<bool> seen(order.size(), false);
    for (int c : order) {
        if (c < 0 || c >= int(order.size()) || seen[size_t(c)])
            return false;
        seen[size_t(c)] = true;
    }
    return true;
}

} // namespace

// These are the objectNames of the list widgets. listKindFromName matches against them, so a new
// kind must be handled in both functions.
QString listViewName(ListKind kind)
{
    switch (kind) {
    case ListKind::Base: return u"ListViewBase"_s;
    case ListKind::Details: return u"ListViewDetails"_s;
    case ListKind::Find: return u"ListViewFind"_s;
    case ListKind::Download: return u"ListViewDownload"_s;
    }
    return {};
}

// Tries each of the four names in turn; any other text, an empty one included, gives nullopt.
std::optional<ListKind> listKindFromName(QStringView name)
{
    for (ListKind k : {ListKind::Base, ListKind::Details, ListKind::Find, ListKind::Download})
        if (name == listViewName(k))
            return k;
    return std::nullopt;
}

// This word is shared by the order, width and sort section names.
static QString kindWord(ListKind kind)
{
    switch (kind) {
    case ListKind::Base: return u"Base"_s;
    case ListKind::Details: return u"Details"_s;
    case ListKind::Find: return u"Find"_s;
    case ListKind::Download: return u"Download"_s;
    }
    return {};
}

QString orderSection(ListKind kind) { return u"o"_s + kindWord(kind); }
QString widthSection(ListKind kind) { return u"w"_s + kindWord(kind); }
// An empty name means the download list has no sort section.
QString sortSection(ListKind kind)
{
    return kind == ListKind::Download ? QString() : kindWord(kind) + u"Sort"_s;
}

// The volume and search lists share kDetailsColumnItems, so the same key means the same item in
// both views.
std::vector<int> candidateItems(ListKind kind)
{
    switch (kind) {
    case ListKind::Base: return baseItems();
    case ListKind::Details:
    case ListKind::Find: return {kDetailsColumnItems.begin(), kDetailsColumnItems.end()};
    case ListKind::Download: return {kDownloadColumnItems.begin(), kDownloadColumnItems.end()};
    }
    return {};
}

// isAlwaysShown returns true for every download item, so download columns stay shown even without
// their all-true flags.
bool isAlwaysShown(ListKind kind, int item)
{
    switch (kind) {
    case ListKind::Base:
    case ListKind::Find: return item == Title;
    case ListKind::Details: return item == Volume;
    case ListKind::Download: return true;
    }
    return false;
}

// Linear search in defined order, returning the first column with the item, or -1 if there is
// none.
int ListColumns::columnOfItem(int item) const
{
    for (size_t c = 0; c < columns.size(); ++c)
        if (columns[c].item == item)
            return int(c);
    return -1;
}

int ListColumns::itemOfColumn(int column) const
{
    return column >= 0 && column < count() ? columns[size_t(column)].item : -1;
}

// The candidate at index k becomes a column with key k + 1 only when it is shown or always shown.
// Example: a title list with key 3 hidden gives keys 0, 1, 2, 4, …, so after a hidden key the
// column index and the key differ. SaveColumnWidths maps widths back through the key for this
// reason.
ListColumns BuildListColumns(ListKind kind, const ListSettings &settings, const ItemNames &names)
{
    ListColumns out;
    out.kind = kind;
    // The "NO" column keeps width 0, because kDefaultWidth is applied only inside the loop.
    out.columns.push_back({0, 0, u"NO"_s, 0});
    const std::vector<int> items = candidateItems(kind);
    const ViewSettings v = viewSettings(kind, settings);
    for (size_t k = 0; k < items.size(); ++k) {
        const int item = items[k];
        // Indexes shown and widths by k, so both must have at least as many entries as the
        // candidate items.
        if (!v.shown[k] && !isAlwaysShown(kind, item))
            continue;
        ListColumn c;
        c.item = item;
        c.key = int(k) + 1;
        // The Count column's caption is the count unit, not an item name.
        c.caption = item == Count ? names.countUnit() : names.itemName(item);
        // The download list takes its widths as stored; elsewhere 0 means "never sized".
        c.width = v.widths[k];
        if (kind != ListKind::Download && c.width == 0)
            c.width = kDefaultWidth;
        out.columns.push_back(c);
    }
    // Display position i shows column i.
    out.order.resize(out.columns.size());
    for (size_t i = 0; i < out.order.size(); ++i)
        out.order[i] = int(i);
    return out;
}

// The settings are read first so the column count is known. The stored order is sized by that
// count.
ListColumns BuildListColumns(ListKind kind, const QString &dataDir, const ItemNames &names)
{
    ListColumns out = BuildListColumns(kind, readListSettings(dataDir), names);
    out.order = LoadColumnOrder(dataDir, kind, out.count());
    return out;
}

// If the stored order reads as, for example, {0,2,2,3} for 4 columns, it fails the permutation
// check and becomes {0,1,2,3}.
std::vector<int> LoadColumnOrder(const QString &dataDir, ListKind kind, int count)
{
    std::vector<int> order = readColumnOrder(dataDir, orderSection(kind), count);
    if (!isPermutation(order)) {
        for (int i = 0; i < count; ++i)
            order[size_t(i)] = i;
    }
    return order;
}

bool SaveColumnOrder(const QString &dataDir, ListKind kind, const std::vector<int> &order)
{
    return writeColumnOrder(dataDir, orderSection(kind), order);
}

// Starts from all of the view's stored widths, so hidden keys keep their widths. It then
// overwrites the entry for each shown column's key, skipping column 0 and any column past the end
// of widths. Example: keys 0,1,2,4 with widths {0,120,90,60} set keys 1, 2 and 4 to 120, 90 and
// 60, and key 3 is left unchanged.
bool SaveColumnWidths(const QString &dataDir, const ListColumns &columns, const std::vector<int> &widths)
{
    const ListSettings stored = readListSettings(dataDir);
    std::vector<int> all;
    switch (columns.kind) {
    case ListKind::Base: all.assign(stored.wBase.begin(), stored.wBase.end()); break;
    case ListKind::Details: all.assign(stored.wDetails.begin(), stored.wDetails.end()); break;
    case ListKind::Find: all.assign(stored.wFind.begin(), stored.wFind.end()); break;
    case ListKind::Download: all.assign(stored.wDownload.begin(), stored.wDownload.end()); break;
    }
    for (size_t c = 1; c < columns.columns.size() && c < widths.size(); ++c) {
        const int key = columns.columns[c].key;
        // A key beyond the stored list is ignored; it does not extend the list.
        if (key >= 1 && key <= int(all.size()))
            all[size_t(key - 1)] = widths[c];
    }
    return writeColumnWidths(dataDir, widthSection(columns.kind), all);
}

// The struct's default texts apply only to a ListTextUnits not built by from().
ListTextUnits ListTextUnits::from(const ItemNames &names)
{
    ListTextUnits u;
    u.kindPrefix = names.kindCDPrefix();
    u.currency = names.currencyUnit();
    u.tax = names.taxUnit();
    u.page = names.pageUnit();
    u.countUnit = names.countUnit();
    u.marker = names.singleVolumeMarker();
    u.volumeName = names.volumeUnit();
    return u;
}

// An empty value stays empty, so a bare unit is never shown.
static QString withSuffix(QStringView text, const QString &suffix)
{
    return text.isEmpty() ? QString() : text.toString() + suffix;
}

// Item 0 shows the row index brno, not a stored value. Count shows Count + 1 with the count unit,
// so Count 2 gives "3" and the unit. Items without a unit go to ItemValue in display mode, which
// is given the single-volume marker.
QString ListCellText(const TBase &row, int brno, int item, const ListTextUnits &u)
{
    switch (item) {
    case BRNO: return QString::number(brno);
    // The kind prefix is added only when the code is not empty.
    case KindCD: return row.item(KindCD).isEmpty() ? QString() : u.kindPrefix + row.item(KindCD).toString();
    case Count: return QString::number(row.Count + 1) + u.countUnit;
    case Price:
    case PurchasePrice: return withSuffix(row.item(item), u.currency);
    case Tax1:
    case Tax2: return withSuffix(row.item(item), u.tax);
    case Page: return withSuffix(row.item(item), u.page);
    default: break;
    }
    return ItemValue(row, item, ItemMode::Display, u.marker);
}

// line indexes list, and list's entry is the index into rows; either one out of range gives an
// empty list. The texts follow the defined column order, with "NO" first, not the display order.
QStringList FillListRow(const ListColumns &columns, const Rows &rows, const RowList &list, int line,
                        const ListTextUnits &u)
{
    QStringList out;
    if (line < 0 || line >= int(list.size()))
        return out;
    const int brno = list[size_t(line)];
    if (brno < 0 || brno >= int(rows.size()))
        return out;
    const TBase &row = rows[size_t(brno)];
    out.reserve(columns.count());
    for (const ListColumn &c : columns.columns)
        out << ListCellText(row, brno, c.item, u);
    return out;
}

// The subtitle replaces the title only in the volume list. Example: title "A", volume "3" and
// volume name "巻" give "A 3巻"; a volume equal to the marker gives just "A".
QString ThumbnailCaption(ListKind kind, const TBase &row, const ListTextUnits &u, bool subTitle)
{
    QString base = row.itemString(Title);
    if (kind == ListKind::Details && subTitle && !row.item(SubTitle).isEmpty())
        base = row.itemString(SubTitle);
    const QStringView volume = row.item(Volume);
    if (volume == u.marker)
        return base;
    return base + u' ' + volume.toString() + u.volumeName;
}

// Clicking the sorted column again negates the state; any other column starts at its own item.
// Example: state 0, click item 5 gives 5, click again gives -5, then 5; clicking item 7 then gives
// 7.
int nextColumnSortState(int state, int item)
{
    return item == std::abs(state) ? -state : item;
}

QString columnSortDirection(int state)
{
    return state < 0 ? u"down"_s : u"up"_s;
}

// Passes the key items and directions through unchanged, along with the marker.
void ApplyInitialSort(const Rows &rows, RowList &list, const SortKeys &keys, QStringView singleVolumeMarker)
{
    SortRowsByKeys(rows, keys.items, keys.directions, list, singleVolumeMarker);
}

// Out-of-range indices are skipped and not counted. Every valid row adds 1 to n, but only rows
// that isCountedRow accepts add their amount to the sum. If no index is valid, the text is empty,
// as for an empty list.
QString titleTotalsText(const Rows &rows, const RowList &volumes, const ItemNames &names,
                        const AmountSettings &amounts)
{
    if (volumes.empty())
        return {};
    qint64 sum = 0;
    int last = -1;
    qsizetype count = 0;
    for (int r : volumes) {
        if (r < 0 || r >= int(rows.size()))
            continue;
        ++count;
        last = r;
        if (isCountedRow(rows[size_t(r)], amounts))
            sum += rowAmount(rows[size_t(r)], amounts);
    }
    if (last < 0)
        return {};
    return u"　【"_s + rows[size_t(last)].itemString(Title) + u"】　"_s + QString::number(count)
        + names.countUnit() + u"　"_s + formatAmount(sum) + names.totalAmountUnit();
}

// The status text for the group count.
QString groupCountText(qsizetype titles)
{
    return u"グループ件数 ： "_s + QString::number(titles) + u"件"_s;
}

// Takes list[line] as text for each valid line, in the order of lines. An invalid line is skipped
// without using up maxCount, and maxCount 0 gives an empty list.
QStringList noTextsOfLines(const RowList &list, const std::vector<int> &lines, int maxCount)
{
    QStringList out;
    for (int line : lines) {
        if (maxCount >= 0 && out.size() >= maxCount)
            break;
        if (line >= 0 && line < int(list.size()))
            out << QString::number(list[size_t(line)]);
    }
    return out;
}

// Texts that are not integers are dropped, and duplicates collapse in the set. A number that
// appears on several lines of list returns all of those lines.
std::vector<int> linesOfNoTexts(const RowList &list, const QStringList &texts)
{
    QSet<int> wanted;
    for (const QString &t : texts) {
        int n = 0;
        if (isInteger(t, &n))
            wanted.insert(n);
    }
    std::vector<int> lines;
    if (wanted.isEmpty())
        return lines;
    for (size_t i = 0; i < list.size(); ++i)
        if (wanted.contains(list[i]))
            lines.push_back(int(i));
    return lines;
}

// The Edit menu's row commands, the same for every view.
QStringList editMenuCommands()
{
    return {u"mnuMainSelectAll"_s, u"mnuMainBaseRevision"_s, u"mnuMainBaseAllRevision"_s, u"mnuMainDelete"_s};
}

// Only the volume and search lists have a link entry, and only the download list has a
// look-up-again entry.
QStringList listCommands(ListKind kind)
{
    switch (kind) {
    case ListKind::Base:
        return {u"TBtnBaseRevision"_s, u"TBtnBaseAllRevision"_s, u"TBtnBaseDelete"_s,
                u"PmnuBaseSelectAll"_s, u"PmnuBaseRevision"_s, u"PmnuBaseAllRevision"_s,
                u"PmnuBaseDelete"_s};
    case ListKind::Details:
        return {u"TBtnDetailsRevision"_s, u"TBtnDetailsAllRevision"_s, u"TBtnDetailsDelete"_s,
                u"PmnuDetailsSelectAll"_s, u"PmnuDetailsLink"_s, u"PmnuDetailsRevision"_s,
                u"PmnuDetailsAllRevision"_s, u"PmnuDetailsDelete"_s};
    case ListKind::Find:
        return {u"TBtnFindRevision"_s, u"TBtnFindAllRevision"_s, u"TBtnFindDelete"_s,
                u"PmnuFindSelectAll"_s, u"PmnuFindLink"_s, u"PmnuFindRevision"_s,
                u"PmnuFindAllRevision"_s, u"PmnuFindDelete"_s};
    case ListKind::Download:
        return {u"TBtnDLRevision"_s, u"TBtnDLAllRevision"_s, u"TBtnDLDelete"_s,
                u"PmnuDLReISBN"_s, u"PmnuDLSelectAll"_s, u"PmnuDLRevision"_s,
                u"PmnuDLAllRevision"_s, u"PmnuDLDelete"_s};
    }
    return {};
}

QStringList exportPrintCommands()
{
    return {u"mnuMainExport"_s, u"TBtnKategorieExport"_s, u"TBtnExport"_s, u"mnuMainPrint"_s, u"TBtnPrint"_s};
}

// Joins the groups in order; DisableListCommands uses this as its full set of keys.
QStringList allListCommands()
{
    QStringList all = editMenuCommands();
    for (ListKind k : {ListKind::Base, ListKind::Details, ListKind::Find, ListKind::Download})
        all << listCommands(k);
    all << exportPrintCommands();
    return all;
}

// Every command starts off. The main Export turns on when either list has lines, and each list's
// own export button only for its own list. Printing also needs the search list to be in report
// mode.
QHash<QString, bool> DisableListCommands(const ListCommandInput &in)
{
    QHash<QString, bool> state;
    for (const QString &name : allListCommands())
        state.insert(name, false);
    if (in.volumeListHasLines) {
        state[u"mnuMainExport"_s] = true;
        state[u"TBtnKategorieExport"_s] = true;
    }
    if (in.searchListHasLines) {
        state[u"mnuMainExport"_s] = true;
        state[u"TBtnExport"_s] = true;
        if (in.searchInReportMode) {
            state[u"mnuMainPrint"_s] = true;
            state[u"TBtnPrint"_s] = true;
        }
    }
    return state;
}

// Only switches entries on and never clears one. So DisableListCommands must run first to turn off
// the previous view's group.
void EnableListCommands(QHash<QString, bool> &state, ListKind kind)
{
    for (const QString &name : editMenuCommands())
        state[name] = true;
    for (const QString &name : listCommands(kind))
        state[name] = true;
}

// Values 1 and 2 give thumbnails in every view. Value 3 gives user thumbnails only for the volume
// list and report for the others. Any other value, 0 and 4 included, gives report.
ListDisplayMode displayModeFromSetting(ListKind kind, int value)
{
    switch (value) {
    case 1: return ListDisplayMode::SmallThumbnails;
    case 2: return ListDisplayMode::LargeThumbnails;
    case 3: return kind == ListKind::Details ? ListDisplayMode::UserThumbnails : ListDisplayMode::Report;
    default: return ListDisplayMode::Report;
    }
}

// The enum values are the setting numbers. So saving returns what was read, except that a 3 read
// for the search list is saved back as 4.
int settingFromDisplayMode(ListDisplayMode mode) { return int(mode); }

// User thumbnails and report get an invalid QSize.
QSize thumbnailSize(ListDisplayMode mode)
{
    switch (mode) {
    case ListDisplayMode::LargeThumbnails: return {140, 200};
    case ListDisplayMode::SmallThumbnails: return {65, 95};
    default: return {};
    }
}

QString helpFilePath(const QString &programDir)
{
    return manualPagePath(programDir, u"index.html"_s);
}

// Joins "readme/" and the page onto programDir with QDir::filePath; whether the file exists is not
// checked.
QString manualPagePath(const QString &programDir, const QString &page)
{
    return QDir(programDir).filePath(u"readme/"_s + page);
}

} // namespace korvel
