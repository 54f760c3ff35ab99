#pragma once
// Typed readers and writers of the settings files. Nothing is cached: every
// reader opens its file, takes the keys it needs (each with its default) and
// drops it; every writer reads the file, sets its keys and rewrites it whole.
// A key missing from the file reads as the default the struct gives here.
//
// Program settings take the path of the program's temp/Setting.ini
// (`programIni`); data-folder settings take the data folder.
#include "RecordModel.h"
#include "RowLine.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

namespace korvel {

// ---------------------------------------------------------------- file names

inline constexpr const char *kSettingIni = "Setting.ini";
inline constexpr const char *kItemNameIni = "ItemName.ini";
inline constexpr const char *kItemListSetIni = "ItemListSet.ini";
inline constexpr const char *kItemDownloadIni = "ItemDownload.ini";
inline constexpr const char *kDownloadDllDat = "DownloadDll.dat";
inline constexpr const char *kCodeIni[3] = {"Code0.ini", "Code1.ini", "Code2.ini"};

// <dataDir>/<name>; a stored folder may end in "\" or "/".
QString dataFile(const QString &dataDir, const QString &name);

// Passes Setting.ini, ItemName.ini, ItemListSet.ini, ItemDownload.ini and
// Code0-2.ini of the folder through convertFileToUnicode. Returns false when
// one of them could not be rewritten (the others are still converted).
bool convertFolderIniToUnicode(const QString &dataDir);

// ----------------------------------------------------- program Setting.ini

struct MainWindowLayout {                     // [Main Setting]
    int top = 40, left = 40;                  // TOP, Left
    int width = 755, height = 600;            // Width, Height
    bool maxSize = false;                     // MaxSize
    int splitter01 = 145;                     // Splitter01
    int listViewBase = 170;                   // ListViewBase
    int listViewDetailsIcon = 2;              // ListViewDetailsIcon: 1 small, 2 large, 3 user, else report
    int listViewFindIcon = 4;                 // ListViewFindIcon: 1 small, 2 large, else report
    bool detailsPreview = true;               // DetailsPreview
    int detailsPreviewWidth = 200;            // DetailsPreviewWidth
    std::array<int, 5> treeViewIcon{};        // TreeViewIcon, TreeViewIcon02 ... 05
    bool operator==(const MainWindowLayout &) const = default;
};
MainWindowLayout readMainWindowLayout(const QString &programIni);
// With maxSize set, TOP, Left, Width and Height are left as they are.
bool writeMainWindowLayout(const QString &programIni, const MainWindowLayout &l);
// Whether the file holds a window size yet (Width); a first start has none.
bool mainWindowSizeStored(const QString &programIni);

QString treeViewIconKey(int level); // level 1..5: "TreeViewIcon", "TreeViewIcon02", ...
int readTreeViewIcon(const QString &programIni, int level);
bool writeTreeViewIcon(const QString &programIni, int level, int index); // -1 is stored as 0

struct ListColors {                           // [Main]
    quint32 color = 0xFFFFFF;                 // Color (clWhite)
    quint32 listOddColor = 0xFFFFFF;          // ListOddColor
    quint32 listEvenColor = 0xFFFFFF;         // ListEvenColor
    quint32 listSelectColor = 16772846;       // ListSelectColor
    bool operator==(const ListColors &) const = default;
};
ListColors readListColors(const QString &programIni);
bool writeListColors(const QString &programIni, const ListColors &c);

struct ListFont {                             // [Font]
    QString name = QStringLiteral("ＭＳ Ｐゴシック");
    int size = 9;
    int style = 0;                            // 1 bold, 2 italic, 4 underline, 8 strike-out
    quint32 color = 0;
    bool operator==(const ListFont &) const = default;
};
ListFont readListFont(const QString &programIni);
bool writeListFont(const QString &programIni, const ListFont &f);

struct DataFolderChoice {                     // [Data]
    QString name = QStringLiteral("Default");
    QString dir;                              // default: <programFolder>/data/
    bool operator==(const DataFolderChoice &) const = default;
};
DataFolderChoice readDataFolderChoice(const QString &programIni, const QString &programFolder);
bool writeDataFolderChoice(const QString &programIni, const DataFolderChoice &c);

struct PageIndication {                       // [Indication]
    bool dataDir = true, kategorie = true, find = true, allSave = true, details = true;
    bool operator==(const PageIndication &) const = default;
};
PageIndication readPageIndication(const QString &programIni);
bool writePageIndication(const QString &programIni, const PageIndication &i);

struct AmountSettings {
    int sumMoney = 22;                        // [SumMoneySet] SumMoney: price item; item + 1 is its tax
    bool purchase = false;                    // [SumMoneySet] Purchase: count rows not "購入" too
    QString taxReckon = QStringLiteral("4-5"); // [TaxReckonSet] TaxReckon: "4-5", "-" or "1-9"
    bool operator==(const AmountSettings &) const = default;
};
AmountSettings readAmountSettings(const QString &programIni);
bool writeAmountSettings(const QString &programIni, const AmountSettings &a);

struct EntryWindowPos {                       // [Entry Setting]; 0 keeps the default place
    int top = 0, left = 0;                    // TOP, Left
    bool operator==(const EntryWindowPos &) const = default;
};
EntryWindowPos readEntryWindowPos(const QString &programIni);
bool writeEntryWindowPos(const QString &programIni, const EntryWindowPos &p);

struct OutSoft {                              // [Out Soft]
    QString imageSoft;
    QString edit = QStringLiteral("NOTEPAD.EXE");
    QString openApp;
    bool operator==(const OutSoft &) const = default;
};
OutSoft readOutSoft(const QString &programIni);
bool writeOutSoft(const QString &programIni, const OutSoft &o);

struct ProxyFileSettings {                    // [Proxy]
    bool proxy = false;                       // Proxy
    QString address, port, user;              // Address, Port, User
    bool local = false;                       // Local
    bool operator==(const ProxyFileSettings &) const = default;
};
// The keys alone. The password lives in the credential store, and moving an
// old one out of the file is lookup/ProxyCredentials.h's work.
ProxyFileSettings readProxyFileSettings(const QString &programIni);
bool writeProxyFileSettings(const QString &programIni, const ProxyFileSettings &p);

// [RePosition] <control>_Width / <control>_Height of the pick-list window.
void readRePosition(const QString &programIni, const QString &control, int *width, int *height);
bool writeRePosition(const QString &programIni, const QString &control, int width, int height);

// Items offered in the statistics item list (keys ShowItem<n>).
inline constexpr std::array<int, 29> kStatisticsItems{3, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 18, 21, 26, 27,
                                                      30, 31, 33, 34, 39, 42, 43, 47, 48, 49, 51, 52, 63, 64};
struct StatisticsSettings {
    std::array<bool, 4> shown{true, true, true, true}; // [sStatistic] 1..4
    int top = 40, left = 40, width = 500, height = 420; // [Statistics Setting]
    bool maxSize = false;
    int item = 0, sort = 0;
    bool autItemSort = false, author = false, purachase = false, read = false, space = false;
    std::array<bool, kStatisticsItems.size()> showItem; // ShowItem<item>, in kStatisticsItems order
    StatisticsSettings() { showItem.fill(true); }
    bool operator==(const StatisticsSettings &) const = default;
};
StatisticsSettings readStatisticsSettings(const QString &programIni);
bool writeStatisticsSettings(const QString &programIni, const StatisticsSettings &s);
// [Statistics Setting] Sort<item>: the sort kept for each item (AutItemSort).
int readStatisticsItemSort(const QString &programIni, int item);
bool writeStatisticsItemSort(const QString &programIni, int item, int sort);
// [wStatistics] keys 1..count (default 80 each).
std::vector<int> readStatisticsWidths(const QString &programIni, int count);
bool writeStatisticsWidths(const QString &programIni, const std::vector<int> &widths);

// ------------------------------------------------- data-folder Setting.ini

int readTreeCaption(const QString &dataDir);            // [Main Setting] TreeCaption
bool writeTreeCaption(const QString &dataDir, int index);
int readTreeFull(const QString &dataDir);               // [Main Setting] TreeFull (1 expanded)
bool writeTreeFull(const QString &dataDir, int full);

inline constexpr int kVolumeClearKeys = 46;             // VolumeClear0 ... VolumeClear45
struct EntryDefaults {                                  // [Entry]
    QString purachaseSet = QStringLiteral("購入");
    QString taxSet = QStringLiteral("0");
    QString readSet = QStringLiteral("既読");
    bool dateOutSet = false;
    QString readOutSetTxt = QStringLiteral("既読");
    bool itemRevision = false;
    bool iMEOutSet = true, kanaOutSet = true, kindOutSet = true, referenceIn = true,
         detailsOutSet = true, imageView = true;
    bool referenceSort = true;
    bool selfMenu = false, otherOutSet = false, readOutSet = false;
    std::array<bool, kVolumeClearKeys> volumeClear{};
    bool operator==(const EntryDefaults &) const = default;
};
EntryDefaults readEntryDefaults(const QString &dataDir);
bool writeEntryDefaults(const QString &dataDir, const EntryDefaults &e);
bool readReferenceSort(const QString &dataDir);

// The values applied to lookup results; today's date when DateOutSet is on.
LookupDefaults readLookupDefaults(const QString &dataDir, const QDate &today);

struct ImportSettings {                                 // [Inport]
    bool check = true;
    std::array<bool, 8> compare{true, true, true, true, true, true, true, true}; // keys 0..7
    bool overWrite = false;
    bool operator==(const ImportSettings &) const = default;
};
ImportSettings readImportSettings(const QString &dataDir);
bool writeImportSettings(const QString &dataDir, const ImportSettings &s);

struct DataSortSettings {                               // [DataSort]
    std::array<QString, 6> items;                       // keys 1..6, default "0"
    std::array<bool, 6> up{true, true, true, true, true, true}; // sort1..sort6
    DataSortSettings() { items.fill(QStringLiteral("0")); }
    bool operator==(const DataSortSettings &) const = default;
};
DataSortSettings readDataSortSettings(const QString &dataDir);
bool writeDataSortSettings(const QString &dataDir, const DataSortSettings &s);

// ------------------------------------------------------------ ItemListSet.ini

// Column key -> item number of the title list (sBase keys 1-13; key 14 is the
// volume count), of the volume and search lists (keys 1-39) and of the
// download list (wDownload keys 1-9).
inline constexpr std::array<int, 13> kBaseColumnItems{2, 3, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 18};
inline constexpr std::array<int, 39> kDetailsColumnItems{
    1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 18, 21, 22, 23, 24,
    25, 26, 29, 30, 33, 36, 39, 42, 43, 44, 47, 48, 51, 54, 57, 60, 63, 66, 67};
inline constexpr std::array<int, 9> kDownloadColumnItems{1, 2, 3, 5, 6, 7, 11, 13, 14};

struct SortKeys {
    std::array<QString, 5> items;                       // keys 1..5: item numbers, "-1" for none
    std::array<QString, 5> directions;                  // Sort1..Sort5: "up" or "down"
    bool operator==(const SortKeys &) const = default;
};

struct ListSettings {
    std::array<bool, 14> sBase{};                       // default: keys 1, 3, 9 shown
    std::array<int, 14> wBase{};
    std::array<bool, 39> sDetails{}, sFind{};
    std::array<int, 39> wDetails{}, wFind{};
    std::array<int, 10> wDownload{};
    bool baseSelectMode = false;                        // [BaseSelect] Mode
    bool baseSelectSubTitle = false;                    // [BaseSelect] SubTitle
    SortKeys baseSort, detailsSort, findSort;           // key 1 default "2" / "1" / "1"
    QString detailsCustomPath, detailsCustomListPath;   // [DetailsDetailsCustom]
    ListSettings();                                     // all defaults
    bool operator==(const ListSettings &) const = default;
};
ListSettings readListSettings(const QString &dataDir);
// The title key items that group rows into titles: sBase keys 1-13, with the
// title itself always a key whatever the file says. Every reader of the
// title list (the window, korvelctl) takes its keys from here.
TitleKeyShown titleKeysFor(const ListSettings &s);
bool writeListSettings(const QString &dataDir, const ListSettings &s);

// Widths of one list (section "wBase", "wDetails", "wFind" or "wDownload"),
// keys 1..widths.size(); written at close.
bool writeColumnWidths(const QString &dataDir, const QString &section, const std::vector<int> &widths);
// Display order (section "oBase", "oDetails", "oFind", "oDownload"): keys
// 0..count-1, default the key itself.
std::vector<int> readColumnOrder(const QString &dataDir, const QString &section, int count);
bool writeColumnOrder(const QString &dataDir, const QString &section, const std::vector<int> &order);

// ----------------------------------------------------------- ItemDownload.ini

inline constexpr int kFetchItems = 33;
struct PluginChoice {
    QString sName, fName, file;
    bool operator==(const PluginChoice &) const = default;
};
struct LookupChoices {
    PluginChoice addISBN;       // [AddISBN]
    PluginChoice packageSearch; // [PackageSearch]
    std::array<bool, kFetchItems> sDownload; // [sDownload] 0..32
    LookupChoices();
    bool operator==(const LookupChoices &) const = default;
};
// The display name of the marketplace the delivered plug-in serves.
QString marketplaceName();
// "ISBN検索 …" value meaning "use the entry window's priority list".
QString entryPriorityChoice(); // "↓登録画面－検索優先順位"
LookupChoices readLookupChoices(const QString &dataDir);
bool writeLookupChoices(const QString &dataDir, const LookupChoices &c);

// The file name inside the plug-in folder that a stored plug-in path names:
// folders ("C:\...\DLL\", "/opt/.../DLL/") are dropped; a path with a ".."
// component gives an empty name (refused).
QString pluginRelativePath(const QString &path);

// ------------------------------------------------------------ DownloadDll.dat

struct PluginPriorityEntry {
    QString showName, funcName, filePath;
    QString storedPath = {}; // as the file has it (filePath is empty when refused)
};
QList<PluginPriorityEntry> readPluginPriority(const QString &dataDir);
bool writePluginPriority(const QString &dataDir, const QList<PluginPriorityEntry> &list);

// ---------------------------------------------------- Code0.ini ... Code2.ini

enum class CodeTable { Audience = 0, Form = 1, Content = 2 }; // Code0/Code1/Code2.ini
QString codeTableSection(CodeTable t);  // "Code1", "Code2", "Code3"
int codeTableKeyCount(CodeTable t);     // 10, 10, 99
// The built-in name of a key (empty for keys without one).
QString builtinCodeName(CodeTable t, int key);
// The text of a key as the user set it, else the built-in name when the key
// is a number (looked up as the characters stand: "04" is not "4").
QString readCodeText(const QString &dataDir, CodeTable t, const QString &key);
// Writes the three files from the built-in names (keys without leading zeros).
bool writeBuiltinCodeTables(const QString &dataDir);

// ---------------------------------------------------------- plug-in labels

// The labels of the new-release search fields from <plugin stem>.ini, section
// [Name] keys 1..3 ("タイトル", "", "").
std::array<QString, 3> readPluginLabels(const QString &pluginIniPath);

} // namespace korvel
