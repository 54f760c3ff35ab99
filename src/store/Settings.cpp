#include "Settings.h"

#include <QRegularExpression>
#include "IniFile.h"
#include "TextFile.h"

#include <QDir>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace korvel {

namespace {

QString key(int n) { return QString::number(n); }

bool saveIni(const IniFile &ini) { return ini.save(); }

QString settingIni(const QString &dataDir) { return dataFile(dataDir, QLatin1String(kSettingIni)); }
QString listIni(const QString &dataDir) { return dataFile(dataDir, QLatin1String(kItemListSetIni)); }
QString downloadIni(const QString &dataDir) { return dataFile(dataDir, QLatin1String(kItemDownloadIni)); }

const QString kMainSetting = u"Main Setting"_s;
const QString kEntry = u"Entry"_s;

} // namespace

QString dataFile(const QString &dataDir, const QString &name)
{
    QString dir = dataDir;
    while (dir.size() > 1 && (dir.endsWith(u'\\') || dir.endsWith(u'/'))) dir.chop(1);
    return QDir(dir).filePath(name);
}

bool convertFolderIniToUnicode(const QString &dataDir)
{
    bool ok = true;
    for (const char *name : {kSettingIni, kItemNameIni, kItemListSetIni, kItemDownloadIni,
                             kCodeIni[0], kCodeIni[1], kCodeIni[2]})
        ok = convertFileToUnicode(dataFile(dataDir, QLatin1String(name))) && ok;
    return ok;
}

// ------------------------------------------------------- program settings

MainWindowLayout readMainWindowLayout(const QString &programIni)
{
    const IniFile ini(programIni);
    MainWindowLayout l;
    l.top = ini.readInteger(kMainSetting, u"TOP"_s, l.top);
    l.left = ini.readInteger(kMainSetting, u"Left"_s, l.left);
    l.width = ini.readInteger(kMainSetting, u"Width"_s, l.width);
    l.height = ini.readInteger(kMainSetting, u"Height"_s, l.height);
    l.maxSize = ini.readBool(kMainSetting, u"MaxSize"_s, l.maxSize);
    l.splitter01 = ini.readInteger(kMainSetting, u"Splitter01"_s, l.splitter01);
    l.listViewBase = ini.readInteger(kMainSetting, u"ListViewBase"_s, l.listViewBase);
    l.listViewDetailsIcon = ini.readInteger(kMainSetting, u"ListViewDetailsIcon"_s, l.listViewDetailsIcon);
    l.listViewFindIcon = ini.readInteger(kMainSetting, u"ListViewFindIcon"_s, l.listViewFindIcon);
    l.detailsPreview = ini.readBool(kMainSetting, u"DetailsPreview"_s, l.detailsPreview);
    l.detailsPreviewWidth = ini.readInteger(kMainSetting, u"DetailsPreviewWidth"_s, l.detailsPreviewWidth);
    for (int level = 1; level <= 5; ++level)
        l.treeViewIcon[level - 1] = ini.readInteger(kMainSetting, treeViewIconKey(level), 0);
    return l;
}

bool writeMainWindowLayout(const QString &programIni, const MainWindowLayout &l)
{
    IniFile ini(programIni);
    if (!l.maxSize) {
        ini.writeInteger(kMainSetting, u"TOP"_s, l.top);
        ini.writeInteger(kMainSetting, u"Left"_s, l.left);
        ini.writeInteger(kMainSetting, u"Width"_s, l.width);
        ini.writeInteger(kMainSetting, u"Height"_s, l.height);
    }
    ini.writeBool(kMainSetting, u"MaxSize"_s, l.maxSize);
    ini.writeInteger(kMainSetting, u"Splitter01"_s, l.splitter01);
    ini.writeInteger(kMainSetting, u"ListViewBase"_s, l.listViewBase);
    ini.writeInteger(kMainSetting, u"ListViewDetailsIcon"_s, l.listViewDetailsIcon);
    ini.writeInteger(kMainSetting, u"ListViewFindIcon"_s, l.listViewFindIcon);
    ini.writeBool(kMainSetting, u"DetailsPreview"_s, l.detailsPreview);
    ini.writeInteger(kMainSetting, u"DetailsPreviewWidth"_s, l.detailsPreviewWidth);
    for (int level = 1; level <= 5; ++level)
        ini.writeInteger(kMainSetting, treeViewIconKey(level), qMax(0, l.treeViewIcon[level - 1]));
    return saveIni(ini);
}

QString treeViewIconKey(int level)
{
    if (level <= 1) return u"TreeViewIcon"_s;
    return u"TreeViewIcon"_s + QString::number(level).rightJustified(2, u'0');
}

int readTreeViewIcon(const QString &programIni, int level)
{
    return IniFile(programIni).readInteger(kMainSetting, treeViewIconKey(level), 0);
}

bool writeTreeViewIcon(const QString &programIni, int level, int index)
{
    IniFile ini(programIni);
    ini.writeInteger(kMainSetting, treeViewIconKey(level), qMax(0, index));
    return saveIni(ini);
}

ListColors readListColors(const QString &programIni)
{
    const IniFile ini(programIni);
    const QString s = u"Main"_s;
    ListColors c;
    c.color = ini.readColor(s, u"Color"_s, c.color);
    c.listOddColor = ini.readColor(s, u"ListOddColor"_s, c.listOddColor);
    c.listEvenColor = ini.readColor(s, u"ListEvenColor"_s, c.listEvenColor);
    c.listSelectColor = ini.readColor(s, u"ListSelectColor"_s, c.listSelectColor);
    return c;
}

bool writeListColors(const QString &programIni, const ListColors &c)
{
    IniFile ini(programIni);
    const QString s = u"Main"_s;
    ini.writeColor(s, u"Color"_s, c.color);
    ini.writeColor(s, u"ListOddColor"_s, c.listOddColor);
    ini.writeColor(s, u"ListEvenColor"_s, c.listEvenColor);
    ini.writeColor(s, u"ListSelectColor"_s, c.listSelectColor);
    return saveIni(ini);
}

ListFont readListFont(const QString &programIni)
{
    const IniFile ini(programIni);
    const QString s = u"Font"_s;
    ListFont f;
    f.name = ini.readString(s, u"Name"_s, f.name);
    f.size = ini.readInteger(s, u"Size"_s, f.size);
    f.style = ini.readInteger(s, u"Style"_s, f.style);
    f.color = ini.readColor(s, u"Color"_s, f.color);
    return f;
}

bool writeListFont(const QString &programIni, const ListFont &f)
{
    IniFile ini(programIni);
    const QString s = u"Font"_s;
    ini.writeString(s, u"Name"_s, f.name);
    ini.writeInteger(s, u"Size"_s, f.size);
    ini.writeInteger(s, u"Style"_s, f.style);
    ini.writeColor(s, u"Color"_s, f.color);
    return saveIni(ini);
}

DataFolderChoice readDataFolderChoice(const QString &programIni, const QString &programFolder)
{
    const IniFile ini(programIni);
    DataFolderChoice c;
    c.dir = QDir(programFolder).filePath(u"data"_s) + u'/';
    c.name = ini.readString(u"Data"_s, u"Name"_s, c.name);
    c.dir = ini.readString(u"Data"_s, u"Dir"_s, c.dir);
    return c;
}

bool writeDataFolderChoice(const QString &programIni, const DataFolderChoice &c)
{
    IniFile ini(programIni);
    ini.writeString(u"Data"_s, u"Name"_s, c.name);
    ini.writeString(u"Data"_s, u"Dir"_s, c.dir);
    return saveIni(ini);
}

PageIndication readPageIndication(const QString &programIni)
{
    const IniFile ini(programIni);
    const QString s = u"Indication"_s;
    PageIndication i;
    i.dataDir = ini.readBool(s, u"DataDir"_s, i.dataDir);
    i.kategorie = ini.readBool(s, u"Kategorie"_s, i.kategorie);
    i.find = ini.readBool(s, u"Find"_s, i.find);
    i.allSave = ini.readBool(s, u"AllSave"_s, i.allSave);
    i.details = ini.readBool(s, u"Details"_s, i.details);
    return i;
}

bool writePageIndication(const QString &programIni, const PageIndication &i)
{
    IniFile ini(programIni);
    const QString s = u"Indication"_s;
    ini.writeBool(s, u"DataDir"_s, i.dataDir);
    ini.writeBool(s, u"Kategorie"_s, i.kategorie);
    ini.writeBool(s, u"Find"_s, i.find);
    ini.writeBool(s, u"AllSave"_s, i.allSave);
    ini.writeBool(s, u"Details"_s, i.details);
    return saveIni(ini);
}

AmountSettings readAmountSettings(const QString &programIni)
{
    const IniFile ini(programIni);
    AmountSettings a;
    a.sumMoney = ini.readInteger(u"SumMoneySet"_s, u"SumMoney"_s, a.sumMoney);
    a.purchase = ini.readBool(u"SumMoneySet"_s, u"Purchase"_s, a.purchase);
    a.taxReckon = ini.readString(u"TaxReckonSet"_s, u"TaxReckon"_s, a.taxReckon);
    return a;
}

bool writeAmountSettings(const QString &programIni, const AmountSettings &a)
{
    IniFile ini(programIni);
    ini.writeInteger(u"SumMoneySet"_s, u"SumMoney"_s, a.sumMoney);
    ini.writeBool(u"SumMoneySet"_s, u"Purchase"_s, a.purchase);
    ini.writeString(u"TaxReckonSet"_s, u"TaxReckon"_s, a.taxReckon);
    return saveIni(ini);
}

EntryWindowPos readEntryWindowPos(const QString &programIni)
{
    const IniFile ini(programIni);
    EntryWindowPos p;
    p.top = ini.readInteger(u"Entry Setting"_s, u"TOP"_s, p.top);
    p.left = ini.readInteger(u"Entry Setting"_s, u"Left"_s, p.left);
    return p;
}

bool writeEntryWindowPos(const QString &programIni, const EntryWindowPos &p)
{
    IniFile ini(programIni);
    ini.writeInteger(u"Entry Setting"_s, u"TOP"_s, p.top);
    ini.writeInteger(u"Entry Setting"_s, u"Left"_s, p.left);
    return saveIni(ini);
}

OutSoft readOutSoft(const QString &programIni)
{
    const IniFile ini(programIni);
    const QString s = u"Out Soft"_s;
    OutSoft o;
    o.imageSoft = ini.readString(s, u"ImageSoft"_s, o.imageSoft);
    o.edit = ini.readString(s, u"Edit"_s, o.edit);
    o.openApp = ini.readString(s, u"OpenApp"_s, o.openApp);
    return o;
}

bool writeOutSoft(const QString &programIni, const OutSoft &o)
{
    IniFile ini(programIni);
    const QString s = u"Out Soft"_s;
    ini.writeString(s, u"ImageSoft"_s, o.imageSoft);
    ini.writeString(s, u"Edit"_s, o.edit);
    ini.writeString(s, u"OpenApp"_s, o.openApp);
    return saveIni(ini);
}

void readRePosition(const QString &programIni, const QString &control, int *width, int *height)
{
    const IniFile ini(programIni);
    if (width) *width = ini.readInteger(u"RePosition"_s, control + u"_Width"_s, *width);
    if (height) *height = ini.readInteger(u"RePosition"_s, control + u"_Height"_s, *height);
}

bool writeRePosition(const QString &programIni, const QString &control, int width, int height)
{
    IniFile ini(programIni);
    ini.writeInteger(u"RePosition"_s, control + u"_Width"_s, width);
    ini.writeInteger(u"RePosition"_s, control + u"_Height"_s, height);
    return saveIni(ini);
}

StatisticsSettings readStatisticsSettings(const QString &programIni)
{
    const IniFile ini(programIni);
    StatisticsSettings st;
    for (int k = 0; k < 4; ++k) st.shown[k] = ini.readBool(u"sStatistic"_s, key(k + 1), true);
    const QString s = u"Statistics Setting"_s;
    st.top = ini.readInteger(s, u"TOP"_s, st.top);
    st.left = ini.readInteger(s, u"Left"_s, st.left);
    st.width = ini.readInteger(s, u"Width"_s, st.width);
    st.height = ini.readInteger(s, u"Height"_s, st.height);
    st.maxSize = ini.readBool(s, u"MaxSize"_s, st.maxSize);
    st.item = ini.readInteger(s, u"Item"_s, st.item);
    st.sort = ini.readInteger(s, u"Sort"_s, st.sort);
    st.autItemSort = ini.readBool(s, u"AutItemSort"_s, st.autItemSort);
    st.author = ini.readBool(s, u"Author"_s, st.author);
    st.purachase = ini.readBool(s, u"Purachase"_s, st.purachase);
    st.read = ini.readBool(s, u"Read"_s, st.read);
    st.space = ini.readBool(s, u"Space"_s, st.space);
    for (size_t i = 0; i < kStatisticsItems.size(); ++i)
        st.showItem[i] = ini.readBool(s, u"ShowItem"_s + key(kStatisticsItems[i]), true);
    return st;
}

bool writeStatisticsSettings(const QString &programIni, const StatisticsSettings &st)
{
    IniFile ini(programIni);
    for (int k = 0; k < 4; ++k) ini.writeBool(u"sStatistic"_s, key(k + 1), st.shown[k]);
    const QString s = u"Statistics Setting"_s;
    ini.writeInteger(s, u"TOP"_s, st.top);
    ini.writeInteger(s, u"Left"_s, st.left);
    ini.writeInteger(s, u"Width"_s, st.width);
    ini.writeInteger(s, u"Height"_s, st.height);
    ini.writeBool(s, u"MaxSize"_s, st.maxSize);
    ini.writeInteger(s, u"Item"_s, st.item);
    ini.writeInteger(s, u"Sort"_s, st.sort);
    ini.writeBool(s, u"AutItemSort"_s, st.autItemSort);
    ini.writeBool(s, u"Author"_s, st.author);
    ini.writeBool(s, u"Purachase"_s, st.purachase);
    ini.writeBool(s, u"Read"_s, st.read);
    ini.writeBool(s, u"Space"_s, st.space);
    for (size_t i = 0; i < kStatisticsItems.size(); ++i)
        ini.writeBool(s, u"ShowItem"_s + key(kStatisticsItems[i]), st.showItem[i]);
    return saveIni(ini);
}

std::vector<int> readStatisticsWidths(const QString &programIni, int count)
{
    const IniFile ini(programIni);
    std::vector<int> w(size_t(qMax(0, count)));
    for (int k = 0; k < count; ++k) w[size_t(k)] = ini.readInteger(u"wStatistics"_s, key(k + 1), 80);
    return w;
}

bool writeStatisticsWidths(const QString &programIni, const std::vector<int> &widths)
{
    IniFile ini(programIni);
    for (size_t k = 0; k < widths.size(); ++k) ini.writeInteger(u"wStatistics"_s, key(int(k) + 1), widths[k]);
    return saveIni(ini);
}

// --------------------------------------------------- data-folder settings

int readTreeCaption(const QString &dataDir)
{
    return IniFile(settingIni(dataDir)).readInteger(kMainSetting, u"TreeCaption"_s, 0);
}

bool writeTreeCaption(const QString &dataDir, int index)
{
    IniFile ini(settingIni(dataDir));
    ini.writeInteger(kMainSetting, u"TreeCaption"_s, index);
    return saveIni(ini);
}

int readTreeFull(const QString &dataDir)
{
    return IniFile(settingIni(dataDir)).readInteger(kMainSetting, u"TreeFull"_s, 0);
}

bool writeTreeFull(const QString &dataDir, int full)
{
    IniFile ini(settingIni(dataDir));
    ini.writeInteger(kMainSetting, u"TreeFull"_s, full);
    return saveIni(ini);
}

EntryDefaults readEntryDefaults(const QString &dataDir)
{
    const IniFile ini(settingIni(dataDir));
    EntryDefaults e;
    e.purachaseSet = ini.readString(kEntry, u"PurachaseSet"_s, e.purachaseSet);
    e.taxSet = ini.readString(kEntry, u"TaxSet"_s, e.taxSet);
    e.readSet = ini.readString(kEntry, u"ReadSet"_s, e.readSet);
    e.dateOutSet = ini.readBool(kEntry, u"DateOutSet"_s, e.dateOutSet);
    e.readOutSetTxt = ini.readString(kEntry, u"ReadOutSetTxt"_s, e.readOutSetTxt);
    e.itemRevision = ini.readBool(kEntry, u"ItemRevision"_s, e.itemRevision);
    e.iMEOutSet = ini.readBool(kEntry, u"IMEOutSet"_s, e.iMEOutSet);
    e.kanaOutSet = ini.readBool(kEntry, u"KanaOutSet"_s, e.kanaOutSet);
    e.kindOutSet = ini.readBool(kEntry, u"KindOutSet"_s, e.kindOutSet);
    e.referenceIn = ini.readBool(kEntry, u"ReferenceIn"_s, e.referenceIn);
    e.detailsOutSet = ini.readBool(kEntry, u"DetailsOutSet"_s, e.detailsOutSet);
    e.imageView = ini.readBool(kEntry, u"ImageView"_s, e.imageView);
    e.referenceSort = ini.readBool(kEntry, u"ReferenceSort"_s, e.referenceSort);
    e.selfMenu = ini.readBool(kEntry, u"SelfMenu"_s, e.selfMenu);
    e.otherOutSet = ini.readBool(kEntry, u"OtherOutSet"_s, e.otherOutSet);
    e.readOutSet = ini.readBool(kEntry, u"ReadOutSet"_s, e.readOutSet);
    for (int k = 0; k < kVolumeClearKeys; ++k)
        e.volumeClear[k] = ini.readBool(kEntry, u"VolumeClear"_s + key(k), false);
    return e;
}

bool writeEntryDefaults(const QString &dataDir, const EntryDefaults &e)
{
    IniFile ini(settingIni(dataDir));
    ini.writeString(kEntry, u"PurachaseSet"_s, e.purachaseSet);
    ini.writeString(kEntry, u"TaxSet"_s, e.taxSet);
    ini.writeString(kEntry, u"ReadSet"_s, e.readSet);
    ini.writeBool(kEntry, u"DateOutSet"_s, e.dateOutSet);
    ini.writeString(kEntry, u"ReadOutSetTxt"_s, e.readOutSetTxt);
    ini.writeBool(kEntry, u"ItemRevision"_s, e.itemRevision);
    ini.writeBool(kEntry, u"IMEOutSet"_s, e.iMEOutSet);
    ini.writeBool(kEntry, u"KanaOutSet"_s, e.kanaOutSet);
    ini.writeBool(kEntry, u"KindOutSet"_s, e.kindOutSet);
    ini.writeBool(kEntry, u"ReferenceIn"_s, e.referenceIn);
    ini.writeBool(kEntry, u"DetailsOutSet"_s, e.detailsOutSet);
    ini.writeBool(kEntry, u"ImageView"_s, e.imageView);
    ini.writeBool(kEntry, u"ReferenceSort"_s, e.referenceSort);
    ini.writeBool(kEntry, u"SelfMenu"_s, e.selfMenu);
    ini.writeBool(kEntry, u"OtherOutSet"_s, e.otherOutSet);
    ini.writeBool(kEntry, u"ReadOutSet"_s, e.readOutSet);
    for (int k = 0; k < kVolumeClearKeys; ++k)
        ini.writeBool(kEntry, u"VolumeClear"_s + key(k), e.volumeClear[k]);
    return saveIni(ini);
}

bool readReferenceSort(const QString &dataDir)
{
    return IniFile(settingIni(dataDir)).readBool(kEntry, u"ReferenceSort"_s, true);
}

LookupDefaults readLookupDefaults(const QString &dataDir, const QDate &today)
{
    const IniFile ini(settingIni(dataDir));
    LookupDefaults d;
    d.purachase = ini.readString(kEntry, u"PurachaseSet"_s, d.purachase);
    d.tax = ini.readString(kEntry, u"TaxSet"_s, d.tax);
    d.read = ini.readString(kEntry, u"ReadSet"_s, d.read);
    d.dateOut = ini.readBool(kEntry, u"DateOutSet"_s, false);
    if (d.dateOut) {
        d.todayY = today.toString(u"yyyy"_s);
        d.todayM = today.toString(u"MM"_s);
        d.todayD = today.toString(u"dd"_s);
    }
    return d;
}

ImportSettings readImportSettings(const QString &dataDir)
{
    const IniFile ini(settingIni(dataDir));
    ImportSettings s;
    s.check = ini.readBool(u"Inport"_s, u"Check"_s, s.check);
    for (int k = 0; k < 8; ++k) s.compare[k] = ini.readBool(u"Inport"_s, key(k), true);
    s.overWrite = ini.readBool(u"Inport"_s, u"OverWrite"_s, s.overWrite);
    return s;
}

bool writeImportSettings(const QString &dataDir, const ImportSettings &s)
{
    IniFile ini(settingIni(dataDir));
    ini.writeBool(u"Inport"_s, u"Check"_s, s.check);
    for (int k = 0; k < 8; ++k) ini.writeBool(u"Inport"_s, key(k), s.compare[k]);
    ini.writeBool(u"Inport"_s, u"OverWrite"_s, s.overWrite);
    return saveIni(ini);
}

DataSortSettings readDataSortSettings(const QString &dataDir)
{
    const IniFile ini(settingIni(dataDir));
    DataSortSettings s;
    for (int k = 0; k < 6; ++k) {
        s.items[k] = ini.readString(u"DataSort"_s, key(k + 1), u"0"_s);
        s.up[k] = ini.readBool(u"DataSort"_s, u"sort"_s + key(k + 1), true);
    }
    return s;
}

bool writeDataSortSettings(const QString &dataDir, const DataSortSettings &s)
{
    IniFile ini(settingIni(dataDir));
    for (int k = 0; k < 6; ++k) {
        ini.writeString(u"DataSort"_s, key(k + 1), s.items[k]);
        ini.writeBool(u"DataSort"_s, u"sort"_s + key(k + 1), s.up[k]);
    }
    return saveIni(ini);
}

// ------------------------------------------------------------ list settings

namespace {

SortKeys defaultSortKeys(const QString &first)
{
    SortKeys k;
    k.items.fill(u"-1"_s);
    k.items[0] = first;
    k.directions.fill(u"up"_s);
    return k;
}

SortKeys readSortKeys(const IniFile &ini, const QString &section, const SortKeys &def)
{
    SortKeys k;
    for (int i = 0; i < 5; ++i) {
        k.items[i] = ini.readString(section, key(i + 1), def.items[i]);
        k.directions[i] = ini.readString(section, u"Sort"_s + key(i + 1), def.directions[i]);
    }
    return k;
}

void writeSortKeys(IniFile &ini, const QString &section, const SortKeys &k)
{
    for (int i = 0; i < 5; ++i) {
        ini.writeString(section, key(i + 1), k.items[i]);
        ini.writeString(section, u"Sort"_s + key(i + 1), k.directions[i]);
    }
}

template <size_t N> void readBools(const IniFile &ini, const QString &section, std::array<bool, N> &a)
{
    for (size_t i = 0; i < N; ++i) a[i] = ini.readBool(section, key(int(i) + 1), a[i]);
}
template <size_t N> void readInts(const IniFile &ini, const QString &section, std::array<int, N> &a)
{
    for (size_t i = 0; i < N; ++i) a[i] = ini.readInteger(section, key(int(i) + 1), a[i]);
}
template <size_t N> void writeBools(IniFile &ini, const QString &section, const std::array<bool, N> &a)
{
    for (size_t i = 0; i < N; ++i) ini.writeBool(section, key(int(i) + 1), a[i]);
}
template <size_t N> void writeInts(IniFile &ini, const QString &section, const std::array<int, N> &a)
{
    for (size_t i = 0; i < N; ++i) ini.writeInteger(section, key(int(i) + 1), a[i]);
}

} // namespace

ListSettings::ListSettings()
{
    sBase.fill(false);
    sBase[0] = sBase[2] = sBase[8] = true; // title, first author, publisher
    wBase.fill(80);
    sDetails.fill(true);
    sFind.fill(true);
    wDetails.fill(80);
    wFind.fill(80);
    wDownload.fill(80);
    baseSort = defaultSortKeys(u"2"_s);
    detailsSort = defaultSortKeys(u"1"_s);
    findSort = defaultSortKeys(u"1"_s);
}

TitleKeyShown titleKeysFor(const ListSettings &s)
{
    TitleKeyShown shown{};
    for (size_t k = 0; k < shown.size(); ++k)
        shown[k] = s.sBase[k];
    shown[0] = true;
    return shown;
}

ListSettings readListSettings(const QString &dataDir)
{
    const IniFile ini(listIni(dataDir));
    ListSettings s;
    readBools(ini, u"sBase"_s, s.sBase);
    readInts(ini, u"wBase"_s, s.wBase);
    readBools(ini, u"sDetails"_s, s.sDetails);
    readInts(ini, u"wDetails"_s, s.wDetails);
    readBools(ini, u"sFind"_s, s.sFind);
    readInts(ini, u"wFind"_s, s.wFind);
    readInts(ini, u"wDownload"_s, s.wDownload);
    s.baseSelectMode = ini.readBool(u"BaseSelect"_s, u"Mode"_s, false);
    s.baseSelectSubTitle = ini.readBool(u"BaseSelect"_s, u"SubTitle"_s, false);
    s.baseSort = readSortKeys(ini, u"BaseSort"_s, s.baseSort);
    s.detailsSort = readSortKeys(ini, u"DetailsSort"_s, s.detailsSort);
    s.findSort = readSortKeys(ini, u"FindSort"_s, s.findSort);
    s.detailsCustomPath = ini.readString(u"DetailsDetailsCustom"_s, u"DetailsCustomPath"_s);
    s.detailsCustomListPath = ini.readString(u"DetailsDetailsCustom"_s, u"DetailsCustomListPath"_s);
    return s;
}

bool writeListSettings(const QString &dataDir, const ListSettings &s)
{
    IniFile ini(listIni(dataDir));
    writeBools(ini, u"sBase"_s, s.sBase);
    writeInts(ini, u"wBase"_s, s.wBase);
    writeBools(ini, u"sDetails"_s, s.sDetails);
    writeInts(ini, u"wDetails"_s, s.wDetails);
    writeBools(ini, u"sFind"_s, s.sFind);
    writeInts(ini, u"wFind"_s, s.wFind);
    writeInts(ini, u"wDownload"_s, s.wDownload);
    ini.writeBool(u"BaseSelect"_s, u"Mode"_s, s.baseSelectMode);
    ini.writeBool(u"BaseSelect"_s, u"SubTitle"_s, s.baseSelectSubTitle);
    writeSortKeys(ini, u"BaseSort"_s, s.baseSort);
    writeSortKeys(ini, u"DetailsSort"_s, s.detailsSort);
    writeSortKeys(ini, u"FindSort"_s, s.findSort);
    ini.writeString(u"DetailsDetailsCustom"_s, u"DetailsCustomPath"_s, s.detailsCustomPath);
    ini.writeString(u"DetailsDetailsCustom"_s, u"DetailsCustomListPath"_s, s.detailsCustomListPath);
    return saveIni(ini);
}

bool writeColumnWidths(const QString &dataDir, const QString &section, const std::vector<int> &widths)
{
    IniFile ini(listIni(dataDir));
    for (size_t k = 0; k < widths.size(); ++k) ini.writeInteger(section, key(int(k) + 1), widths[k]);
    return saveIni(ini);
}

std::vector<int> readColumnOrder(const QString &dataDir, const QString &section, int count)
{
    const IniFile ini(listIni(dataDir));
    std::vector<int> order(size_t(qMax(0, count)));
    for (int k = 0; k < count; ++k) order[size_t(k)] = ini.readInteger(section, key(k), k);
    return order;
}

bool writeColumnOrder(const QString &dataDir, const QString &section, const std::vector<int> &order)
{
    IniFile ini(listIni(dataDir));
    for (size_t k = 0; k < order.size(); ++k) ini.writeInteger(section, key(int(k)), order[k]);
    return saveIni(ini);
}

// ---------------------------------------------------------- lookup choices

QString marketplaceName() { return u"Amazon.co.jp"_s; }
QString entryPriorityChoice() { return u"↓登録画面－検索優先順位"_s; }

LookupChoices::LookupChoices()
{
    addISBN = {u"ISBN取得 "_s + marketplaceName() + u" 和書"_s, u"DownlaodFunc"_s, u"bibfetchfind.dll"_s};
    packageSearch = {u"ISBN検索 "_s + marketplaceName() + u" 本"_s, u"DownlaodFunc"_s, u"bibfetch.dll"_s};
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
    const QString name = parts.isEmpty() ? QString() : parts.last().trimmed();
    return name == u"."_s ? QString() : name;
}

LookupChoices readLookupChoices(const QString &dataDir)
{
    const IniFile ini(downloadIni(dataDir));
    LookupChoices c;
    auto readPlugin = [&](const QString &section, PluginChoice &p) {
        p.sName = ini.readString(section, u"SName"_s, p.sName);
        p.fName = ini.readString(section, u"FName"_s, p.fName);
        p.file = pluginRelativePath(ini.readString(section, u"File"_s, p.file));
    };
    readPlugin(u"AddISBN"_s, c.addISBN);
    readPlugin(u"PackageSearch"_s, c.packageSearch);
    for (int k = 0; k < kFetchItems; ++k) c.sDownload[k] = ini.readBool(u"sDownload"_s, key(k), true);
    return c;
}

bool writeLookupChoices(const QString &dataDir, const LookupChoices &c)
{
    IniFile ini(downloadIni(dataDir));
    auto writePlugin = [&](const QString &section, const PluginChoice &p) {
        ini.writeString(section, u"SName"_s, p.sName);
        ini.writeString(section, u"FName"_s, p.fName);
        ini.writeString(section, u"File"_s, p.file);
    };
    writePlugin(u"AddISBN"_s, c.addISBN);
    writePlugin(u"PackageSearch"_s, c.packageSearch);
    for (int k = 0; k < kFetchItems; ++k) ini.writeBool(u"sDownload"_s, key(k), c.sDownload[k]);
    return saveIni(ini);
}

QList<PluginPriorityEntry> readPluginPriority(const QString &dataDir)
{
    QList<PluginPriorityEntry> out;
    const QStringList lines = readLines(dataFile(dataDir, QLatin1String(kDownloadDllDat)));
    for (const QString &line : lines) {
        if (line.trimmed().isEmpty()) continue;
        const QStringList f = splitCommaText(line);
        PluginPriorityEntry e;
        e.showName = f.value(0);
        e.funcName = f.value(1);
        e.filePath = pluginRelativePath(f.value(2));
        e.storedPath = f.value(2);
        out << e;
    }
    return out;
}

bool writePluginPriority(const QString &dataDir, const QList<PluginPriorityEntry> &list)
{
    QStringList lines;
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
    return {};
}

int codeTableKeyCount(CodeTable t) { return t == CodeTable::Content ? 99 : 10; }

QString builtinCodeName(CodeTable t, int k)
{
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
    const int n = codeKey.toInt(&isNumber);
    const QString def = isNumber ? builtinCodeName(t, n) : QString();
    const IniFile ini(dataFile(dataDir, QLatin1String(kCodeIni[int(t)])));
    return ini.readString(codeTableSection(t), codeKey, def);
}

bool writeBuiltinCodeTables(const QString &dataDir)
{
    bool ok = true;
    for (CodeTable t : {CodeTable::Audience, CodeTable::Form, CodeTable::Content}) {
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
    return {ini.readString(u"Name"_s, u"1"_s, u"タイトル"_s), ini.readString(u"Name"_s, u"2"_s),
            ini.readString(u"Name"_s, u"3"_s)};
}

} // namespace korvel
