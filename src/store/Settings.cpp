/*
 * Reads and writes the program's ini file, the data folder's ini files and the folder's plug-in
 * priority list. Most setting structs go through a static Table built once from member-pointer
 * paths. readSettings and writeSettings walk a table's rows in order, and writeSetting uses rowOf
 * to write the row of a single member. Computed keys (tree icon levels, RePosition controls,
 * per-item sorts), numbered integer lists and the classification code tables use the typed
 * readValue and writeValue helpers directly. Each writer returns IniFile::save's result, and a
 * read that finds no key keeps the default it was handed.
 */
#include "Settings.h"

#include "IniFile.h"
#include "TextFile.h"

#include <QDir>
#include <QRegularExpression>
#include <tuple>
#include <type_traits>
#include <variant>

using namespace Qt::Literals::StringLiterals;

namespace korvel {

// Every settings struct has one table: the file it lives in and rows of
// {section, key, member}. Its reader and its writer both walk that table, so
// a key is spelled once. The stored form follows the member's type: int as a
// number, bool as "1"/"0", quint32 (colours, the only unsigned values) as
// IniFile's colour text and QString as it is. A reader starts from the
// struct's own defaults, so a key missing from the file keeps the default
// the header gives.
namespace {

// Numbered keys are the plain decimal text of the number, e.g. 3 gives "3"; array elements and
// numbered lists are keyed this way.
QString key(int n) { return QString::number(n); }

// The typed helpers every row and every hand-written key goes through. A
// reader's value is its default on the way in.
void readValue(const IniFile &ini, const QString &section, const QString &k, int &v) { v = ini.readInteger(section, k, v); }
void readValue(const IniFile &ini, const QString &section, const QString &k, bool &v) { v = ini.readBool(section, k, v); }
void readValue(const IniFile &ini, const QString &section, const QString &k, quint32 &v) { v = ini.readColor(section, k, v); }
void readValue(const IniFile &ini, const QString &section, const QString &k, QString &v) { v = ini.readString(section, k, v); }
// std::visit hands each row's pointer to the overload matching its variant alternative, so the
// stored form follows the member's declared type.
void writeValue(IniFile &ini, const QString &section, const QString &k, int v) { ini.writeInteger(section, k, v); }
void writeValue(IniFile &ini, const QString &section, const QString &k, bool v) { ini.writeBool(section, k, v); }
void writeValue(IniFile &ini, const QString &section, const QString &k, quint32 v) { ini.writeColor(section, k, v); }
void writeValue(IniFile &ini, const QString &section, const QString &k, const QString &v) { ini.writeString(section, k, v); }

// One key of a file, for keys that are computed rather than listed.
template <class V> V readKey(const QString &path, const QString &section, const QString &k, V value)
{
    // The default travels in `value` and is replaced only by what the file holds; the IniFile is a
    // temporary opened for this one read.
    readValue(IniFile(path), section, k, value);
    return value;
}

template <class V> bool writeKey(const QString &path, const QString &section, const QString &k, const V &value)
{
    // Opens the file, sets one key and saves it back; the result is the save's success.
    IniFile ini(path);
    writeValue(ini, section, k, value);
    return ini.save();
}

// Program settings are handed the file itself, folder settings the folder.
enum class File { Program, FolderSetting, ItemListSet, ItemDownload };

// Program tables receive the ini path itself, e.g. readMainWindowLayout(programIni), while folder
// tables receive the data folder and add their fixed file name through dataFile.
QString filePath(File file, const QString &where)
{
    switch (file) {
    case File::Program: return where;
    case File::FolderSetting: return dataFile(where, QLatin1String(kSettingIni));
    case File::ItemListSet: return dataFile(where, QLatin1String(kItemListSetIni));
    case File::ItemDownload: return dataFile(where, QLatin1String(kItemDownloadIni));
    }
    // Reached only for a value outside the enum; the text given is then used unchanged as the
    // path.
    return where;
}

using ValueRef = std::variant<int *, bool *, quint32 *, QString *>;
using ConstValueRef = std::variant<const int *, const bool *, const quint32 *, const QString *>;

// The value a path of member pointers leads to: <&Outer::inner, &Inner::value>.
template <auto First, auto... Rest, class Obj> auto *follow(Obj &o)
{
    // Each recursion step peels off one member pointer: follow<&Outer::inner, &Inner::value>(o)
    // becomes follow<&Inner::value>(o.inner), which returns &o.inner.value. A const object gives a
    // const pointer, which is the form constAt needs.
    if constexpr (sizeof...(Rest) == 0)
        return &(o.*First);
    else
        return follow<Rest...>(o.*First);
}

// Per-row options; a default Rule writes the row unconditionally and keeps negative numbers.
template <class S> struct Rule {
    bool (*skipIf)(const S &) = nullptr; // the row is not written while this holds
    bool notNegative = false;            // a negative number is stored as 0
};

// Binds one key to one member. at and constAt are captureless lambdas turned into function
// pointers, so a Row holds no object and a table can be built once as a static; index is stored
// here and handed back on every access.
template <class S> struct Row {
    QString section, key;
    ValueRef (*at)(S &, size_t);
    ConstValueRef (*constAt)(const S &, size_t);
    size_t index;                        // the element, for rows of an array member
    Rule<S> rule;
};

template <class S> struct Table {
    explicit Table(File f) : file(f) {}

    // A member, or a member of a member.
    template <auto... Path> Table &add(const QString &section, const QString &k, Rule<S> rule = {})
    {
        // Both accessors ignore the index, so add rows store 0.
        rows.push_back({section, k, [](S &s, size_t) -> ValueRef { return follow<Path...>(s); },
                        [](const S &s, size_t) -> ConstValueRef { return follow<Path...>(s); }, 0, rule});
        return *this;
    }
    // Element i of an array member.
    template <auto... Path> Table &element(size_t i, const QString &section, const QString &k, Rule<S> rule = {})
    {
        // The lambdas cannot capture i, so the element number rides in the row and comes back as
        // n.
        rows.push_back({section, k, [](S &s, size_t n) -> ValueRef { return &(*follow<Path...>(s))[n]; },
                        [](const S &s, size_t n) -> ConstValueRef { return &(*follow<Path...>(s))[n]; }, i, rule});
        return *this;
    }
    // Every element of an array member, keys <prefix><first>, <prefix><first + 1>, ...
    template <auto... Path> Table &elements(const QString &section, int first, const QString &prefix = {})
    {
        using Array = std::remove_cvref_t<decltype(*follow<Path...>(std::declval<S &>()))>;
        // tuple_size_v gives the array length; e.g. elements<&E::volumeClear>(s, 0, "VolumeClear")
        // adds VolumeClear0, VolumeClear1 and onward, one key per element.
        for (size_t i = 0; i < std::tuple_size_v<Array>; ++i) element<Path...>(i, section, prefix + key(first + int(i)));
        return *this;
    }

    File file;
    std::vector<Row<S>> rows;
};

template <class S> void writeRow(IniFile &ini, const Row<S> &r, const S &s)
{
    // A skipped row leaves its key untouched, so a window saved while maximised keeps its last
    // restored TOP, Left, Width and Height.
    if (r.rule.skipIf && r.rule.skipIf(s)) return;
    std::visit(
        [&](const auto *v) {
            // notNegative acts only on int rows; -3 is written as 0, since qMax(0, -3) is 0.
            if constexpr (std::is_same_v<decltype(v), const int *>)
                writeValue(ini, r.section, r.key, r.rule.notNegative ? qMax(0, *v) : *v);
            else
                writeValue(ini, r.section, r.key, *v);
        },
        r.constAt(s, r.index));
}

// The struct as the file holds it; keys the file lacks keep the values of `s`.
template <class S> S readSettings(const QString &where, const Table<S> &t, S s = {})
{
    // The file is opened once for the whole table. Each row reads through a pointer into the local
    // copy s, so nested and array members all land in the returned struct.
    const IniFile ini(filePath(t.file, where));
    for (const Row<S> &r : t.rows)
        std::visit([&](auto *v) { readValue(ini, r.section, r.key, *v); }, r.at(s, r.index));
    return s;
}

template <class S> bool writeSettings(const QString &where, const Table<S> &t, const S &s)
{
    IniFile ini(filePath(t.file, where));
    // The result reflects only the save; rows skipped by skipIf do not make it false.
    for (const Row<S> &r : t.rows) writeRow(ini, r, s);
    return ini.save();
}

// The row of one member (null when the table has none).
template <class S, class V> const Row<S> *rowOf(const Table<S> &t, V S::*member)
{
    // A row is found by address: a default-constructed probe is built and each row's
    // constAt(probe) is compared with the member's address in that probe. For example,
    // &MainWindowLayout::width matches the Width row, and the first matching row wins. S must be
    // default-constructible.
    const S probe{};
    for (const Row<S> &r : t.rows)
        if (r.constAt(probe, r.index) == ConstValueRef(&(probe.*member))) return &r;
    return nullptr;
}

// Writes the key of one member alone; the file's other keys stay as they are.
template <class S, class V> bool writeSetting(const QString &where, const Table<S> &t, V S::*member, const V &value)
{
    const Row<S> *r = rowOf(t, member);
    // With no row for the member, nothing is opened and false is returned.
    if (!r) return false;
    // Only the one member is set in an otherwise default struct. writeRow reads just that member,
    // but a skipIf rule is evaluated against this default struct, not against the caller's values.
    S s{};
    s.*member = value;
    IniFile ini(filePath(t.file, where));
    writeRow(ini, *r, s);
    return ini.save();
}

// Section names shared by tables and by the hand-built keys below.
const QString kMainSetting = u"Main Setting"_s;
const QString kStatisticsSetting = u"Statistics Setting"_s;

} // namespace

QString dataFile(const QString &dataDir, const QString &name)
{
    // Trailing slashes and backslashes are dropped down to one character, so "C:/data//" becomes
    // "C:/data" while "/" stays "/"; QDir then joins the name.
    QString dir = dataDir;
    while (dir.size() > 1 && (dir.endsWith(u'\\') || dir.endsWith(u'/'))) dir.chop(1);
    return QDir(dir).filePath(name);
}

bool convertFolderIniToUnicode(const QString &dataDir)
{
    bool ok = true;
    // The conversion is called before && ok, so short-circuiting never skips a later file after a
    // failure; the result is false if any conversion failed.
    for (const char *name : {kSettingIni, kItemNameIni, kItemListSetIni, kItemDownloadIni,
                             kCodeIni[0], kCodeIni[1], kCodeIni[2]})
        ok = convertFileToUnicode(dataFile(dataDir, QLatin1String(name))) && ok;
    return ok;
}

// ------------------------------------------------------- program settings

namespace {

bool maximised(const MainWindowLayout &l) { return l.maxSize; }

const Table<MainWindowLayout> kMainWindowTable = [] {
    using L = MainWindowLayout;
    const QString &s = kMainSetting;
    // A maximised window keeps the place it is restored to.
    const Rule<L> restoredPlace{.skipIf = maximised};
    Table<L> t(File::Program);
    t.add<&L::top>(s, u"TOP"_s, restoredPlace)
        .add<&L::left>(s, u"Left"_s, restoredPlace)
        .add<&L::width>(s, u"Width"_s, restoredPlace)
        .add<&L::height>(s, u"Height"_s, restoredPlace)
        .add<&L::maxSize>(s, u"MaxSize"_s)
        .add<&L::splitter01>(s, u"Splitter01"_s)
        .add<&L::listViewBase>(s, u"ListViewBase"_s)
        .add<&L::listViewDetailsIcon>(s, u"ListViewDetailsIcon"_s)
        .add<&L::listViewFindIcon>(s, u"ListViewFindIcon"_s)
        .add<&L::detailsPreview>(s, u"DetailsPreview"_s)
        .add<&L::detailsPreviewWidth>(s, u"DetailsPreviewWidth"_s);
    // Levels 1 to 5 fill treeViewIcon elements 0 to 4. Level 1's key is plain TreeViewIcon and
    // levels 2 to 5 get two-digit suffixes, TreeViewIcon02 to TreeViewIcon05, the same keys
    // readTreeViewIcon and writeTreeViewIcon use.
    for (int level = 1; level <= 5; ++level)
        t.element<&L::treeViewIcon>(size_t(level - 1), s, treeViewIconKey(level), {.notNegative = true});
    return t;
}();

const Table<ListColors> kListColorsTable = Table<ListColors>(File::Program)
    .add<&ListColors::color>(u"Main"_s, u"Color"_s)
    .add<&ListColors::listOddColor>(u"Main"_s, u"ListOddColor"_s)
    .add<&ListColors::listEvenColor>(u"Main"_s, u"ListEvenColor"_s)
    .add<&ListColors::listSelectColor>(u"Main"_s, u"ListSelectColor"_s);

const Table<ListFont> kListFontTable = Table<ListFont>(File::Program)
    .add<&ListFont::name>(u"Font"_s, u"Name"_s)
    .add<&ListFont::size>(u"Font"_s, u"Size"_s)
    .add<&ListFont::style>(u"Font"_s, u"Style"_s)
    .add<&ListFont::color>(u"Font"_s, u"Color"_s);

const Table<DataFolderChoice> kDataFolderTable = Table<DataFolderChoice>(File::Program)
    .add<&DataFolderChoice::name>(u"Data"_s, u"Name"_s)
    .add<&DataFolderChoice::dir>(u"Data"_s, u"Dir"_s);

const Table<PageIndication> kPageIndicationTable = Table<PageIndication>(File::Program)
    .add<&PageIndication::dataDir>(u"Indication"_s, u"DataDir"_s)
    .add<&PageIndication::kategorie>(u"Indication"_s, u"Kategorie"_s)
    .add<&PageIndication::find>(u"Indication"_s, u"Find"_s)
    .add<&PageIndication::allSave>(u"Indication"_s, u"AllSave"_s)
    .add<&PageIndication::details>(u"Indication"_s, u"Details"_s);

const Table<AmountSettings> kAmountTable = Table<AmountSettings>(File::Program)
    .add<&AmountSettings::sumMoney>(u"SumMoneySet"_s, u"SumMoney"_s)
    .add<&AmountSettings::purchase>(u"SumMoneySet"_s, u"Purchase"_s)
    .add<&AmountSettings::taxReckon>(u"TaxReckonSet"_s, u"TaxReckon"_s);

const Table<EntryWindowPos> kEntryWindowTable = Table<EntryWindowPos>(File::Program)
    .add<&EntryWindowPos::top>(u"Entry Setting"_s, u"TOP"_s)
    .add<&EntryWindowPos::left>(u"Entry Setting"_s, u"Left"_s);

const Table<OutSoft> kOutSoftTable = Table<OutSoft>(File::Program)
    .add<&OutSoft::imageSoft>(u"Out Soft"_s, u"ImageSoft"_s)
    .add<&OutSoft::edit>(u"Out Soft"_s, u"Edit"_s)
    .add<&OutSoft::openApp>(u"Out Soft"_s, u"OpenApp"_s);

const Table<ProxyFileSettings> kProxyTable = Table<ProxyFileSettings>(File::Program)
    .add<&ProxyFileSettings::proxy>(u"Proxy"_s, u"Proxy"_s)
    .add<&ProxyFileSettings::address>(u"Proxy"_s, u"Address"_s)
    .add<&ProxyFileSettings::port>(u"Proxy"_s, u"Port"_s)
    .add<&ProxyFileSettings::user>(u"Proxy"_s, u"User"_s)
    .add<&ProxyFileSettings::local>(u"Proxy"_s, u"Local"_s);

const Table<StatisticsSettings> kStatisticsTable = [] {
    using St = StatisticsSettings;
    const QString &s = kStatisticsSetting;
    Table<St> t(File::Program);
    // The shown flags sit under keys 1, 2 and onward in their own sStatistic section, apart from
    // the Statistics Setting section used by the rest of the table.
    t.elements<&St::shown>(u"sStatistic"_s, 1)
        .add<&St::top>(s, u"TOP"_s)
        .add<&St::left>(s, u"Left"_s)
        .add<&St::width>(s, u"Width"_s)
        .add<&St::height>(s, u"Height"_s)
        .add<&St::maxSize>(s, u"MaxSize"_s)
        .add<&St::item>(s, u"Item"_s)
        .add<&St::sort>(s, u"Sort"_s)
        .add<&St::autItemSort>(s, u"AutItemSort"_s)
        .add<&St::author>(s, u"Author"_s)
        .add<&St::purachase>(s, u"Purachase"_s)
        .add<&St::read>(s, u"Read"_s)
        .add<&St::space>(s, u"Space"_s);
    // ShowItem keys carry the item number stored in kStatisticsItems, not the position; e.g. if
    // element i holds 7, its key is ShowItem7.
    for (size_t i = 0; i < kStatisticsItems.size(); ++i)
        t.element<&St::showItem>(i, s, u"ShowItem"_s + key(kStatisticsItems[i]));
    return t;
}();

// Lists of integers under keys first, first + 1, ...; key k defaults to def(k).
template <class Def>
std::vector<int> readNumbered(const QString &path, const QString &section, int count, int first, Def def)
{
    const IniFile ini(path);
    // A count of zero or less gives an empty vector, and the loop then does not run.
    std::vector<int> values(size_t(qMax(0, count)));
    for (int k = 0; k < count; ++k) {
        // The default is set before the read, so a missing key keeps def(k); e.g. readColumnOrder
        // with count 3 and an empty section yields 0, 1, 2.
        values[size_t(k)] = def(first + k);
        readValue(ini, section, key(first + k), values[size_t(k)]);
    }
    return values;
}

bool writeNumbered(const QString &path, const QString &section, const std::vector<int> &values, int first)
{
    IniFile ini(path);
    // Keys run from first upward; numbered keys past the vector's length are not touched here.
    for (size_t k = 0; k < values.size(); ++k) writeValue(ini, section, key(first + int(k)), values[k]);
    return ini.save();
}

const QString kRePosition = u"RePosition"_s;
// A control named X is stored as X_Width and X_Height in the RePosition section.
QString rePositionWidthKey(const QString &control) { return control + u"_Width"_s; }
QString rePositionHeightKey(const QString &control) { return control + u"_Height"_s; }
// Item 4 gives Sort4 in the Statistics Setting section, beside the table's own plain Sort key.
QString statisticsItemSortKey(int item) { return u"Sort"_s + key(item); }
const QString kStatisticsWidths = u"wStatistics"_s;

} // namespace

MainWindowLayout readMainWindowLayout(const QString &programIni) { return readSettings(programIni, kMainWindowTable); }
bool writeMainWindowLayout(const QString &programIni, const MainWindowLayout &l)
{
    return writeSettings(programIni, kMainWindowTable, l);
}

// True when the Width key exists in the program file. The key comes from the table row, so it
// matches what writeMainWindowLayout writes. Width is skipped while maximised, so a file only ever
// written maximised has no such key.
bool mainWindowSizeStored(const QString &programIni)
{
    const Row<MainWindowLayout> *width = rowOf(kMainWindowTable, &MainWindowLayout::width);
    return width && IniFile(programIni).hasKey(width->section, width->key);
}

QString treeViewIconKey(int level)
{
    // Level 1 and below share the unnumbered key; level 3 gives TreeViewIcon03, and level 12 gives
    // TreeViewIcon12, since rightJustified pads but never cuts.
    if (level <= 1) return u"TreeViewIcon"_s;
    return u"TreeViewIcon"_s + QString::number(level).rightJustified(2, u'0');
}

int readTreeViewIcon(const QString &programIni, int level)
{
    // Reads one level directly without loading the whole layout, and gives 0 when the key is
    // absent.
    return readKey(programIni, kMainSetting, treeViewIconKey(level), 0);
}

bool writeTreeViewIcon(const QString &programIni, int level, int index)
{
    // Negative indexes are written as 0, the same rule the table applies to these keys.
    return writeKey(programIni, kMainSetting, treeViewIconKey(level), qMax(0, index));
}

ListColors readListColors(const QString &programIni) { return readSettings(programIni, kListColorsTable); }
bool writeListColors(const QString &programIni, const ListColors &c) { return writeSettings(programIni, kListColorsTable, c); }

ListFont readListFont(const QString &programIni) { return readSettings(programIni, kListFontTable); }
bool writeListFont(const QString &programIni, const ListFont &f) { return writeSettings(programIni, kListFontTable, f); }

DataFolderChoice readDataFolderChoice(const QString &programIni, const QString &programFolder)
{
    DataFolderChoice c;
    // Used when the Dir key is absent: the program folder's data subfolder, with a trailing '/'.
    c.dir = QDir(programFolder).filePath(u"data"_s) + u'/';
    return readSettings(programIni, kDataFolderTable, c);
}

bool writeDataFolderChoice(const QString &programIni, const DataFolderChoice &c)
{
    return writeSettings(programIni, kDataFolderTable, c);
}

PageIndication readPageIndication(const QString &programIni) { return readSettings(programIni, kPageIndicationTable); }
bool writePageIndication(const QString &programIni, const PageIndication &i)
{
    return writeSettings(programIni, kPageIndicationTable, i);
}

AmountSettings readAmountSettings(const QString &programIni) { return readSettings(programIni, kAmountTable); }
bool writeAmountSettings(const QString &programIni, const AmountSettings &a) { return writeSettings(programIni, kAmountTable, a); }

EntryWindowPos readEntryWindowPos(const QString &programIni) { return readSettings(programIni, kEntryWindowTable); }
bool writeEntryWindowPos(const QString &programIni, const EntryWindowPos &p)
{
    return writeSettings(programIni, kEntryWindowTable, p);
}

OutSoft readOutSoft(const QString &programIni) { return readSettings(programIni, kOutSoftTable); }
bool writeOutSoft(const QString &programIni, const OutSoft &o) { return writeSettings(programIni, kOutSoftTable, o); }

ProxyFileSettings readProxyFileSettings(const QString &programIni) { return readSettings(programIni, kProxyTable); }
bool writeProxyFileSettings(const QString &programIni, const ProxyFileSettings &p)
{
    return writeSettings(programIni, kProxyTable, p);
}

// Either pointer may be null to skip that key, and each pointee's current value is its default.
void readRePosition(const QString &programIni, const QString &control, int *width, int *height)
{
    const IniFile ini(programIni);
    if (width) readValue(ini, kRePosition, rePositionWidthKey(control), *width);
    if (height) readValue(ini, kRePosition, rePositionHeightKey(control), *height);
}

bool writeRePosition(const QString &programIni, const QString &control, int width, int height)
{
    IniFile ini(programIni);
    // Both keys go into one load and one save.
    writeValue(ini, kRePosition, rePositionWidthKey(control), width);
    writeValue(ini, kRePosition, rePositionHeightKey(control), height);
    return ini.save();
}

StatisticsSettings readStatisticsSettings(const QString &programIni) { return readSettings(programIni, kStatisticsTable); }
bool writeStatisticsSettings(const QString &programIni, const StatisticsSettings &st)
{
    return writeSettings(programIni, kStatisticsTable, st);
}

int readStatisticsItemSort(const QString &programIni, int item)
{
    return readKey(programIni, kStatisticsSetting, statisticsItemSortKey(item), 0);
}

bool writeStatisticsItemSort(const QString &programIni, int item, int sort)
{
    return writeKey(programIni, kStatisticsSetting, statisticsItemSortKey(item), sort);
}

std::vector<int> readStatisticsWidths(const QString &programIni, int count)
{
    // Each column width defaults to 80, under keys 1 to count.
    return readNumbered(programIni, kStatisticsWidths, count, 1, [](int) { return 80; });
}

bool writeStatisticsWidths(const QString &programIni, const std::vector<int> &widths)
{
    return writeNumbered(programIni, kStatisticsWidths, widths, 1);
}

// --------------------------------------------------- data-folder settings

namespace {

// The folder's tree choices; read and written one key at a time.
struct FolderTree {
    int treeCaption = 0; // TreeCaption
    int treeFull = 0;    // TreeFull
};

// Writes go only through writeSetting, so changing the caption never rewrites TreeFull, even
// though reads load both keys.
const Table<FolderTree> kFolderTreeTable = Table<FolderTree>(File::FolderSetting)
    .add<&FolderTree::treeCaption>(kMainSetting, u"TreeCaption"_s)
    .add<&FolderTree::treeFull>(kMainSetting, u"TreeFull"_s);

const Table<EntryDefaults> kEntryDefaultsTable = [] {
    using E = EntryDefaults;
    const QString s = u"Entry"_s;
    Table<E> t(File::FolderSetting);
    t.add<&E::purachaseSet>(s, u"PurachaseSet"_s)
        .add<&E::taxSet>(s, u"TaxSet"_s)
        .add<&E::readSet>(s, u"ReadSet"_s)
        .add<&E::dateOutSet>(s, u"DateOutSet"_s)
        .add<&E::readOutSetTxt>(s, u"ReadOutSetTxt"_s)
        .add<&E::itemRevision>(s, u"ItemRevision"_s)
        .add<&E::iMEOutSet>(s, u"IMEOutSet"_s)
        .add<&E::kanaOutSet>(s, u"KanaOutSet"_s)
        .add<&E::kindOutSet>(s, u"KindOutSet"_s)
        .add<&E::referenceIn>(s, u"ReferenceIn"_s)
        .add<&E::detailsOutSet>(s, u"DetailsOutSet"_s)
        .add<&E::imageView>(s, u"ImageView"_s)
        .add<&E::referenceSort>(s, u"ReferenceSort"_s)
        .add<&E::selfMenu>(s, u"SelfMenu"_s)
        .add<&E::otherOutSet>(s, u"OtherOutSet"_s)
        .add<&E::readOutSet>(s, u"ReadOutSet"_s)
        .elements<&E::volumeClear>(s, 0, u"VolumeClear"_s);
    return t;
}();

// The compare elements sit under bare keys 0, 1 and onward in the Inport section, beside Check and
// OverWrite.
const Table<ImportSettings> kImportTable = Table<ImportSettings>(File::FolderSetting)
    .add<&ImportSettings::check>(u"Inport"_s, u"Check"_s)
    .elements<&ImportSettings::compare>(u"Inport"_s, 0)
    .add<&ImportSettings::overWrite>(u"Inport"_s, u"OverWrite"_s);

const Table<DataSortSettings> kDataSortTable = [] {
    using D = DataSortSettings;
    Table<D> t(File::FolderSetting);
    // Six pairs: keys 1 to 6 hold items[0] to items[5], and sort1 to sort6 hold up[0] to up[5].
    for (size_t i = 0; i < 6; ++i)
        t.element<&D::items>(i, u"DataSort"_s, key(int(i) + 1))
            .element<&D::up>(i, u"DataSort"_s, u"sort"_s + key(int(i) + 1));
    return t;
}();

} // namespace

// Reads the whole small table and returns one field; a missing key gives 0.
int readTreeCaption(const QString &dataDir) { return readSettings(dataDir, kFolderTreeTable).treeCaption; }
bool writeTreeCaption(const QString &dataDir, int index)
{
    return writeSetting(dataDir, kFolderTreeTable, &FolderTree::treeCaption, index);
}

int readTreeFull(const QString &dataDir) { return readSettings(dataDir, kFolderTreeTable).treeFull; }
bool writeTreeFull(const QString &dataDir, int full)
{
    return writeSetting(dataDir, kFolderTreeTable, &FolderTree::treeFull, full);
}

EntryDefaults readEntryDefaults(const QString &dataDir) { return readSettings(dataDir, kEntryDefaultsTable); }
bool writeEntryDefaults(const QString &dataDir, const EntryDefaults &e) { return writeSettings(dataDir, kEntryDefaultsTable, e); }

// Loads every entry default to return this one flag.
bool readReferenceSort(const QString &dataDir) { return readEntryDefaults(dataDir).referenceSort; }

LookupDefaults readLookupDefaults(const QString &dataDir, const QDate &today)
{
    const EntryDefaults e = readEntryDefaults(dataDir);
    LookupDefaults d;
    d.purachase = e.purachaseSet;
    d.tax = e.taxSet;
    d.read = e.readSet;
    d.dateOut = e.dateOutSet;
    // Today's date is formatted only when dateOut is set, with the month and day as two digits
    // with a leading zero; otherwise the three texts stay empty.
    if (d.dateOut) {
        d.todayY = today.toString(u"yyyy"_s);
        d.todayM = today.toString(u"MM"_s);
        d.todayD = today.toString(u"dd"_s);
    }
    return d;
}

ImportSettings readImportSettings(const QString &dataDir) { return readSettings(dataDir, kImportTable); }
bool writeImportSettings(const QString &dataDir, const ImportSettings &s) { return writeSettings(dataDir, kImportTable, s); }

DataSortSettings readDataSortSettings(const QString &dataDir) { return readSettings(dataDir, kDataSortTable); }
bool writeDataSortSettings(const QString &dataDir, const DataSortSettings &s)
{
    return writeSettings(dataDir, kDataSortTable, s);
}

// ------------------------------------------------------------ list settings

namespace {

// Every item is "-1" except the first, and every direction is "up"; the constructor passes "2" for
// the base list and "1" for the details and find lists.
SortKeys defaultSortKeys(const QString &first)
{
    SortKeys k;
    k.items.fill(u"-1"_s);
    k.items[0] = first;
    k.directions.fill(u"up"_s);
    return k;
}

// Keys 1..5 with the item numbers, Sort1..Sort5 with their directions.
template <auto Keys> void addSortKeys(Table<ListSettings> &t, const QString &section)
{
    // Five pairs per list: keys 1 to 5 hold the items, and Sort1 to Sort5 hold the directions.
    // Both follow the nested path from ListSettings through the SortKeys member to its array.
    for (size_t i = 0; i < 5; ++i)
        t.element<Keys, &SortKeys::items>(i, section, key(int(i) + 1))
            .template element<Keys, &SortKeys::directions>(i, section, u"Sort"_s + key(int(i) + 1));
}

const Table<ListSettings> kListTable = [] {
    using L = ListSettings;
    Table<L> t(File::ItemListSet);
    // Each column array gets keys 1 to N in its own section. The s arrays hold the shown flags and
    // the w arrays the widths.
    t.elements<&L::sBase>(u"sBase"_s, 1)
        .elements<&L::wBase>(u"wBase"_s, 1)
        .elements<&L::sDetails>(u"sDetails"_s, 1)
        .elements<&L::wDetails>(u"wDetails"_s, 1)
        .elements<&L::sFind>(u"sFind"_s, 1)
        .elements<&L::wFind>(u"wFind"_s, 1)
        .elements<&L::wDownload>(u"wDownload"_s, 1)
        .add<&L::baseSelectMode>(u"BaseSelect"_s, u"Mode"_s)
        .add<&L::baseSelectSubTitle>(u"BaseSelect"_s, u"SubTitle"_s);
    addSortKeys<&L::baseSort>(t, u"BaseSort"_s);
    addSortKeys<&L::detailsSort>(t, u"DetailsSort"_s);
    addSortKeys<&L::findSort>(t, u"FindSort"_s);
    t.add<&L::detailsCustomPath>(u"DetailsDetailsCustom"_s, u"DetailsCustomPath"_s)
        .add<&L::detailsCustomListPath>(u"DetailsDetailsCustom"_s, u"DetailsCustomListPath"_s);
    return t;
}();

QString listIni(const QString &dataDir) { return filePath(File::ItemListSet, dataDir); }

} // namespace

ListSettings::ListSettings()
{
    // readListSettings starts from a default-constructed ListSettings, so these are the values
    // kept for keys the file lacks.
    sBase.fill(false);
    sBase[0] = sBase[2] = sBase[8] = true; // title, first author, publisher
    wBase.fill(80);
    sDetails.fill(true);
    sFind.fill(true);
    wDetails.fill(80);
    wFind.fill(80);
    wDownload.fill(80);
    // A typical Japanese title needs about fifteen characters, a name or a
    // publisher eight, a code thirteen digits.
    wBase[0] = 240;  // title
    wBase[2] = 120;  // first author
    wBase[5] = 120;  // publisher
    for (auto *w : {&wDetails, &wFind}) {
        (*w)[0] = 120; // ISBN
        (*w)[1] = 240; // title
        (*w)[5] = 120; // first author
    }
    wDownload[0] = 120;
    wDownload[1] = 240;
    baseSort = defaultSortKeys(u"2"_s);
    detailsSort = defaultSortKeys(u"1"_s);
    findSort = defaultSortKeys(u"1"_s);
}

TitleKeyShown titleKeysFor(const ListSettings &s)
{
    TitleKeyShown shown{};
    for (size_t k = 0; k < shown.size(); ++k)
        shown[k] = s.sBase[k];
    // The first key is shown whatever sBase[0] says. The copy covers shown.size() elements, so
    // sBase must have at least that many.
    shown[0] = true;
    return shown;
}

ListSettings readListSettings(const QString &dataDir) { return readSettings(dataDir, kListTable); }
bool writeListSettings(const QString &dataDir, const ListSettings &s) { return writeSettings(dataDir, kListTable, s); }

// Widths are keyed from 1, while column order below is keyed from 0.
bool writeColumnWidths(const QString &dataDir, const QString &section, const std::vector<int> &widths)
{
    return writeNumbered(listIni(dataDir), section, widths, 1);
}

std::vector<int> readColumnOrder(const QString &dataDir, const QString &section, int count)
{
    // Missing keys default to the identity order, e.g. count 4 gives 0, 1, 2, 3 for an empty
    // section.
    return readNumbered(listIni(dataDir), section, count, 0, [](int k) { return k; });
}

bool writeColumnOrder(const QString &dataDir, const QString &section, const std::vector<int> &order)
{
    return writeNumbered(listIni(dataDir), section, order, 0);
}
// ---------------------------------------------------------- lookup choices

QString marketplaceName() { return u"Amazon.co.jp"_s; }
QString entryPriorityChoice() { return u"↓登録画面－検索優先順位"_s; }

LookupChoices::LookupChoices()
{
    addISBN = {u"ISBN取得 "_s + marketplaceName() + u" 和書"_s, u"DownlaodFunc"_s, u"bibfetchfind.dll"_s};
    packageSearch = {u"ISBN検索 "_s + marketplaceName() + u" 本"_s, u"DownlaodFunc"_s, u"bibfetch.dll"_s};
    // Every download column starts shown.
    sDownload.fill(true);
}

QString pluginRelativePath(const QString &path)
{
    // Stored paths come from Windows ("C:\\...\\DLL\\x.dll") and from here;
    // a plug-in is named by its file name alone, so folders of either kind go.
    // A path that climbs ("..") is refused outright: a copied or restored
    // data folder must not make the program load a library from elsewhere.
    const QStringList parts = path.split(QRegularExpression(u"[\\\\/]"_s));
    for (const QString &part : parts)
        if (part.trimmed() == u".."_s) return {};
    // "C:\\x\\DLL\\a.dll" and "DLL/a.dll" both give "a.dll", and "DLL/../a.dll" gives empty. An
    // empty path, ".", or a path ending in a separator also gives empty, since the last part is
    // then empty or ".".
    const QString name = parts.isEmpty() ? QString() : parts.last().trimmed();
    return name == u"."_s ? QString() : name;
}

namespace {

template <auto Plugin> void addPlugin(Table<LookupChoices> &t, const QString &section)
{
    t.add<Plugin, &PluginChoice::sName>(section, u"SName"_s)
        .template add<Plugin, &PluginChoice::fName>(section, u"FName"_s)
        .template add<Plugin, &PluginChoice::file>(section, u"File"_s);
}

const Table<LookupChoices> kLookupChoicesTable = [] {
    Table<LookupChoices> t(File::ItemDownload);
    addPlugin<&LookupChoices::addISBN>(t, u"AddISBN"_s);
    addPlugin<&LookupChoices::packageSearch>(t, u"PackageSearch"_s);
    t.elements<&LookupChoices::sDownload>(u"sDownload"_s, 0);
    return t;
}();

} // namespace

LookupChoices readLookupChoices(const QString &dataDir)
{
    // Paths are reduced on every read, so a choice read and written back stores the bare file
    // name, or an empty one for a refused path.
    LookupChoices c = readSettings(dataDir, kLookupChoicesTable);
    for (PluginChoice *p : {&c.addISBN, &c.packageSearch}) p->file = pluginRelativePath(p->file);
    return c;
}

bool writeLookupChoices(const QString &dataDir, const LookupChoices &c) { return writeSettings(dataDir, kLookupChoicesTable, c); }
QList<PluginPriorityEntry> readPluginPriority(const QString &dataDir)
{
    QList<PluginPriorityEntry> out;
    const QStringList lines = readLines(dataFile(dataDir, QLatin1String(kDownloadDllDat)));
    for (const QString &line : lines) {
        // Blank lines are skipped. Fields a line lacks come back empty, since QStringList::value
        // returns an empty string out of range.
        if (line.trimmed().isEmpty()) continue;
        const QStringList f = splitCommaText(line);
        PluginPriorityEntry e;
        e.showName = f.value(0);
        e.funcName = f.value(1);
        e.filePath = pluginRelativePath(f.value(2));
        // storedPath keeps the text as written, while filePath is the reduced name and may be
        // empty.
        e.storedPath = f.value(2);
        out << e;
    }
    return out;
}

bool writePluginPriority(const QString &dataDir, const QList<PluginPriorityEntry> &list)
{
    QStringList lines;
    // Only the reduced filePath is written, so storedPath never reaches the file.
    for (const PluginPriorityEntry &e : list) lines << joinCommaText({e.showName, e.funcName, e.filePath});
    return writeLines(dataFile(dataDir, QLatin1String(kDownloadDllDat)), lines);
}

// ------------------------------------------------------ classification texts

namespace {

const std::array<QString, 10> &audienceNames()
{
    static const std::array<QString, 10> n{u"一般"_s, u"教養"_s, u"実用"_s, u"専門"_s, QString(),
                                           u"婦人"_s, u"学参Ⅰ（小中）"_s, u"学参Ⅱ（高校）"_s, u"児童"_s, u"雑誌扱い"_s};
    return n;
}

const std::array<QString, 10> &formNames()
{
    static const std::array<QString, 10> n{u"単行本"_s, u"文庫"_s, u"新書"_s, u"全集・叢書"_s, u"ムック・その他"_s,
                                           u"事・辞典"_s, u"図鑑"_s, u"絵本"_s, u"磁性媒体など"_s, u"コミック"_s};
    return n;
}

const std::array<QString, 99> &contentNames()
{
    // Built once; codes with no entry, such as 3 or 5, stay empty strings.
    static const std::array<QString, 99> n = [] {
        std::array<QString, 99> a;
        const std::pair<int, const char16_t *> entries[] = {
            {0, u"総記"}, {1, u"百科事典"}, {2, u"年鑑・雑誌"}, {4, u"情報科学"}, {10, u"哲学"},
            {11, u"心理（学）"}, {12, u"倫理（学）"}, {14, u"宗教"}, {15, u"仏教"}, {16, u"キリスト教"},
            {20, u"歴史総記"}, {21, u"日本歴史"}, {22, u"外国歴史"}, {23, u"伝記"}, {25, u"地理"},
            {26, u"旅行"}, {30, u"社会科学総記"}, {31, u"政治-含む国防軍事"}, {32, u"法律"},
            {33, u"経済・財政・統計"}, {34, u"経営"}, {36, u"社会"}, {37, u"教育"}, {39, u"民族・風習"},
            {40, u"自然科学総記"}, {41, u"数学"}, {42, u"物理学"}, {43, u"化学"}, {44, u"天文・地学"},
            {45, u"生物学"}, {47, u"医学・歯学・薬学"}, {50, u"工学・工学総記"}, {51, u"土木"},
            {52, u"建築"}, {53, u"機械"}, {54, u"電気"}, {55, u"電子通信"}, {56, u"海事"},
            {57, u"採鉱・冶金"}, {58, u"その他の工業"}, {60, u"産業総記"}, {61, u"農林業"},
            {62, u"水産業"}, {63, u"商業"}, {65, u"交通・通信"}, {70, u"芸術総記"}, {71, u"絵画・彫刻"},
            {72, u"写真・工芸"}, {73, u"音楽・舞踊"}, {74, u"演劇・映画"}, {75, u"体育・スポーツ"},
            {76, u"諸芸・娯楽"}, {77, u"家事"}, {79, u"コミックス・劇画"}, {80, u"語学総記"},
            {81, u"日本語"}, {82, u"英米語"}, {84, u"ドイツ語"}, {85, u"フランス語"}, {87, u"各国語"},
            {90, u"文学総記"}, {91, u"日本文学総記"}, {92, u"日本文学詩歌"}, {93, u"日本文学、小説・物語"},
            {95, u"日本文学、評論、随筆、その他"}, {97, u"外国文学小説"}, {98, u"外国文学その他"},
        };
        for (const auto &[k, name] : entries) a[size_t(k)] = QString::fromUtf16(name);
        return a;
    }();
    return n;
}

} // namespace

QString codeTableSection(CodeTable t)
{
    switch (t) {
    case CodeTable::Audience: return u"Code1"_s;
    case CodeTable::Form: return u"Code2"_s;
    case CodeTable::Content: return u"Code3"_s;
    }
    // Reached only for a value outside the enum.
    return {};
}

// The content table has keys 0 to 98, and the other two tables 0 to 9.
int codeTableKeyCount(CodeTable t) { return t == CodeTable::Content ? 99 : 10; }

QString builtinCodeName(CodeTable t, int k)
{
    // Codes out of range give an empty name, as do the gaps in the tables.
    if (k < 0 || k >= codeTableKeyCount(t)) return {};
    switch (t) {
    case CodeTable::Audience: return audienceNames()[size_t(k)];
    case CodeTable::Form: return formNames()[size_t(k)];
    case CodeTable::Content: return contentNames()[size_t(k)];
    }
    return {};
}

QString readCodeText(const QString &dataDir, CodeTable t, const QString &codeKey)
{
    bool isNumber = false;
    // Only a numeric key gets a built-in default; e.g. key "12" in the content table falls back to
    // that table's element 12, while a non-numeric key falls back to empty.
    const int n = codeKey.toInt(&isNumber);
    const QString def = isNumber ? builtinCodeName(t, n) : QString();
    // The enum's integer value picks the file name from kCodeIni.
    const IniFile ini(dataFile(dataDir, QLatin1String(kCodeIni[int(t)])));
    return ini.readString(codeTableSection(t), codeKey, def);
}

bool writeBuiltinCodeTables(const QString &dataDir)
{
    bool ok = true;
    for (CodeTable t : {CodeTable::Audience, CodeTable::Form, CodeTable::Content}) {
        // Starting from empty text means each code file ends up holding only the built-in names,
        // gaps written as empty values. All three files are attempted even if one save fails.
        IniFile ini = IniFile::fromText(QString(), dataFile(dataDir, QLatin1String(kCodeIni[int(t)])));
        for (int k = 0; k < codeTableKeyCount(t); ++k)
            ini.writeString(codeTableSection(t), key(k), builtinCodeName(t, k));
        ok = ini.save() && ok;
    }
    return ok;
}

std::array<QString, 3> readPluginLabels(const QString &pluginIniPath)
{
    const IniFile ini(pluginIniPath);
    // Key 1 falls back to a fixed label, and keys 2 and 3 to empty.
    return {ini.readString(u"Name"_s, u"1"_s, u"タイトル"_s), ini.readString(u"Name"_s, u"2"_s),
            ini.readString(u"Name"_s, u"3"_s)};
}

} // namespace korvel
