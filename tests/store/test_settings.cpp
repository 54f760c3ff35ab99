/*
 * Tests that the settings readers fall back to built-in defaults, that each writer's values read
 * back, and that writers leave each other's keys alone. They also cover numbered key runs, lookup
 * defaults, plug-in paths, classification code texts and item names. Every INI file is written
 * through writeIni as UTF-16LE. Readers take either a single program INI path or a data folder
 * that holds several INI files. The round-trip test needs all the writers to run before any
 * changed value is read back, because several of them share one file.
 */
#include "IniFile.h"
#include "ItemNames.h"
#include "RowLine.h"
#include "Settings.h"
#include "TextFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace korvel;
using namespace Qt::Literals::StringLiterals;

namespace {

void writeIni(const QString &path, const QString &text)
{
    // Writing through writeFileAtomic with an assertion makes a failed write stop the calling
    // test, instead of letting it go on to read a file that is missing.
    ASSERT_TRUE(writeFileAtomic(path, encodeText(text, TextEncoding::Utf16LE)));
}

} // namespace

TEST(Settings, DefaultsWhenTheFilesAreMissing)
{
    QTemporaryDir dir;
    // The "temp" folder is never created, so the reader that takes the program INI faces a path
    // whose folder does not exist, not just a file that is missing.
    const QString programIni = dir.filePath(u"temp/Setting.ini"_s);

    const ListSettings l = readListSettings(dir.path());
    // Only the columns at positions 1, 3 and 9 are shown by default; the next three checks tie
    // those positions (indices 0, 2 and 8) to Title, Author1 and Publication.
    for (int k = 1; k <= 14; ++k) EXPECT_EQ(l.sBase[k - 1], k == 1 || k == 3 || k == 9) << k;
    EXPECT_EQ(kBaseColumnItems[0], Title);
    EXPECT_EQ(kBaseColumnItems[2], Author1);
    EXPECT_EQ(kBaseColumnItems[8], Publication);
    EXPECT_EQ(l.wBase[13], 80);
    EXPECT_TRUE(l.sDetails[38] && l.sFind[0]);
    EXPECT_EQ(l.baseSort.items[0], u"2"_s);
    EXPECT_EQ(l.detailsSort.items[0], u"1"_s);
    EXPECT_EQ(l.findSort.items[4], u"-1"_s);
    EXPECT_EQ(l.findSort.directions[2], u"up"_s);
    // With no saved order, the column order is the identity over the requested count, so a count
    // of 3 gives 0, 1, 2.
    EXPECT_EQ(readColumnOrder(dir.path(), u"oDetails"_s, 3), (std::vector<int>{0, 1, 2}));

    const EntryDefaults e = readEntryDefaults(dir.path());
    EXPECT_EQ(e.purachaseSet, u"購入"_s);
    EXPECT_EQ(e.taxSet, u"0"_s);
    EXPECT_TRUE(e.kanaOutSet && e.referenceSort && !e.selfMenu && !e.volumeClear[45]);

    const MainWindowLayout m = readMainWindowLayout(programIni);
    EXPECT_EQ(m.width, 755);
    EXPECT_EQ(m.listViewFindIcon, 4);
    const ListColors c = readListColors(programIni);
    EXPECT_EQ(c.color, 0xFFFFFFu);
    EXPECT_EQ(c.listSelectColor, 16772846u);
    EXPECT_EQ(readListFont(programIni).name, u"ＭＳ Ｐゴシック"_s);
    // The default data folder is derived from the program folder passed in: "/opt/korvel" becomes
    // "/opt/korvel/data/", with a trailing slash.
    EXPECT_EQ(readDataFolderChoice(programIni, u"/opt/korvel"_s).dir, u"/opt/korvel/data/"_s);
    EXPECT_EQ(readAmountSettings(programIni).taxReckon, u"4-5"_s);
    EXPECT_EQ(readOutSoft(programIni).edit, u"NOTEPAD.EXE"_s);
    const StatisticsSettings st = readStatisticsSettings(programIni);
    EXPECT_EQ(st.height, 420);
    EXPECT_TRUE(st.showItem[0]);
    EXPECT_EQ(readDataSortSettings(dir.path()).items[5], u"0"_s);
    EXPECT_TRUE(readImportSettings(dir.path()).compare[7]);

    const LookupChoices lc = readLookupChoices(dir.path());
    EXPECT_EQ(lc.packageSearch.file, u"bibfetch.dll"_s);
    EXPECT_EQ(lc.addISBN.fName, u"DownlaodFunc"_s);
    EXPECT_TRUE(lc.addISBN.sName.startsWith(u"ISBN取得 "_s));
    EXPECT_TRUE(lc.sDownload[32]);

    // Reading wrote nothing.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST(Settings, WrittenValuesReadBackAndKeepOtherKeys)
{
    QTemporaryDir dir;
    const QString programIni = dir.filePath(u"Setting.ini"_s);
    // Keys that no writer below touches are put in first, so the checks on TOP and Edit show that
    // writing one struct keeps the rest of the file.
    writeIni(programIni, u"[Main Setting]\r\nTOP=5\r\nLeft=6\r\n\r\n[Out Soft]\r\nEdit=vi\r\n\r\n"_s);

    MainWindowLayout m;
    m.maxSize = true;
    // Because maxSize is set, the width is not written, and it reads back as the default 755
    // rather than 1.
    m.width = 1; // not written while maximised
    // The stored -1 reads back as 0, as the expected array below shows; the other four slots keep
    // their values.
    m.treeViewIcon = {1, -1, 3, 0, 2};
    ASSERT_TRUE(writeMainWindowLayout(programIni, m));
    const MainWindowLayout back = readMainWindowLayout(programIni);
    EXPECT_EQ(back.top, 5);
    EXPECT_EQ(back.width, 755);
    EXPECT_TRUE(back.maxSize);
    EXPECT_EQ(back.treeViewIcon, (std::array<int, 5>{1, 0, 3, 0, 2}));
    EXPECT_EQ(treeViewIconKey(3), u"TreeViewIcon03"_s);
    EXPECT_EQ(readOutSoft(programIni).edit, u"vi"_s);

    ListSettings l;
    l.sBase.fill(false);
    l.wDetails[38] = 123;
    l.findSort.directions[0] = u"down"_s;
    ASSERT_TRUE(writeListSettings(dir.path(), l));
    // Only three positions are written; reading asks for four, and the missing column 3 is
    // appended after them.
    ASSERT_TRUE(writeColumnOrder(dir.path(), u"oBase"_s, {2, 0, 1}));
    const ListSettings lb = readListSettings(dir.path());
    EXPECT_EQ(lb.sBase, l.sBase);
    EXPECT_EQ(lb.wDetails[38], 123);
    EXPECT_EQ(lb.findSort.directions[0], u"down"_s);
    EXPECT_EQ(readColumnOrder(dir.path(), u"oBase"_s, 4), (std::vector<int>{2, 0, 1, 3}));
}

namespace {

// Gives every value handed to it a non-default value, each one different, so
// that a key read into the wrong member or left out of a file shows.
struct Change {
    // A running counter makes each changed value differ from the others as well as from its
    // default, so two keys swapped between members would be caught. For example, the first int
    // gets +1 and the second gets +2.
    int n = 0;
    void operator()(int &v) { v += ++n; }
    void operator()(bool &v) { v = !v; ++n; }
    // The counter is shifted left by four before the XOR, so the first quint32 changes by 16 and
    // the next by 32.
    void operator()(quint32 &v) { v ^= quint32(++n) << 4; }
    void operator()(QString &v) { v += u"変"_s + QString::number(++n); }
    template <class T, size_t N> void operator()(std::array<T, N> &a)
    {
        for (T &v : a) (*this)(v);
    }
    // The constraint limits this overload to more than one argument, so a single value goes to the
    // exact overloads above. The fold applies them left to right, which keeps the numbering in
    // argument order.
    template <class... T> void operator()(T &...values) requires(sizeof...(T) > 1) { ((*this)(values), ...); }
};

// One settings struct (or one value): written changed, read from an empty file.
struct RoundTrip {
    const char *name;
    // Decides which path the test hands over: the program INI file, or the data folder that holds
    // several INI files.
    bool folder; // handed the data folder rather than the program's Setting.ini
    std::function<bool(const QString &)> writeChanged, readsChanged, readsDefaults;
};

template <class S, class Read, class Write>
RoundTrip roundTrip(const char *name, bool folder, const S &changed, Read read, Write write, const S &defaults = S{})
{
    // A changed value equal to its defaults would pass both checks without testing anything, so
    // this guard fails such a case at once.
    EXPECT_FALSE(changed == defaults) << name;
    // The lambdas capture changed, defaults and the callables by copy, so each RoundTrip still
    // works after roundTrip returns.
    return {name, folder, [=](const QString &where) { return write(where, changed); },
            [=](const QString &where) { return read(where) == changed; },
            [=](const QString &where) { return read(where) == defaults; }};
}

} // namespace

TEST(Settings, EveryStructReadsBackWhatWasWrittenAndAnEmptyFileGivesTheDefaults)
{
    Change change;
    // A maximised window skips writing its place and size, as the earlier test shows, so keeping
    // maxSize off lets every changed field be read back.
    MainWindowLayout layout; // maxSize stays off: a maximised window keeps its place
    change(layout.top, layout.left, layout.width, layout.height, layout.splitter01, layout.listViewBase,
           layout.listViewDetailsIcon, layout.listViewFindIcon, layout.detailsPreview, layout.detailsPreviewWidth,
           layout.treeViewIcon);
    ListColors colors;
    change(colors.color, colors.listOddColor, colors.listEvenColor, colors.listSelectColor);
    ListFont font;
    change(font.name, font.size, font.style, font.color);
    DataFolderChoice folder;
    change(folder.name, folder.dir);
    PageIndication pages;
    change(pages.dataDir, pages.kategorie, pages.find, pages.allSave, pages.details);
    AmountSettings amount;
    change(amount.sumMoney, amount.purchase, amount.taxReckon);
    EntryWindowPos entryPos;
    change(entryPos.top, entryPos.left);
    OutSoft outSoft;
    change(outSoft.imageSoft, outSoft.edit, outSoft.openApp);
    ProxyFileSettings proxy;
    change(proxy.proxy, proxy.address, proxy.port, proxy.user, proxy.local);
    StatisticsSettings stats;
    change(stats.shown, stats.top, stats.left, stats.width, stats.height, stats.maxSize, stats.item, stats.sort,
           stats.autItemSort, stats.author, stats.purachase, stats.read, stats.space, stats.showItem);
    EntryDefaults entry;
    change(entry.purachaseSet, entry.taxSet, entry.readSet, entry.dateOutSet, entry.readOutSetTxt, entry.itemRevision,
           entry.iMEOutSet, entry.kanaOutSet, entry.kindOutSet, entry.referenceIn, entry.detailsOutSet,
           entry.imageView, entry.referenceSort, entry.selfMenu, entry.otherOutSet, entry.readOutSet,
           entry.volumeClear);
    ImportSettings imports;
    change(imports.check, imports.compare, imports.overWrite);
    DataSortSettings dataSort;
    change(dataSort.items, dataSort.up);
    ListSettings lists;
    change(lists.sBase, lists.wBase, lists.sDetails, lists.sFind, lists.wDetails, lists.wFind, lists.wDownload,
           lists.baseSelectMode, lists.baseSelectSubTitle, lists.detailsCustomPath, lists.detailsCustomListPath);
    // The three sort-key sets share one SortKeys type; they are changed in order, each getting its
    // own counter values.
    for (SortKeys *k : {&lists.baseSort, &lists.detailsSort, &lists.findSort}) change(k->items, k->directions);
    LookupChoices lookup;
    change(lookup.addISBN.sName, lookup.addISBN.fName, lookup.packageSearch.sName, lookup.packageSearch.fName,
           lookup.sDownload);
    // Plug-in files read back as names alone, so these are given as bare names; a full path would
    // come back shortened and fail the equality check.
    lookup.addISBN.file = u"find.dll"_s; // read back as a name in the plug-in folder
    lookup.packageSearch.file = u"search.so"_s;

    // The default data folder depends on the program folder, so the defaults case for
    // DataFolderChoice uses its own expected value here instead of a default-built one.
    const QString programFolder = u"/opt/korvel"_s;
    DataFolderChoice folderDefaults;
    folderDefaults.dir = u"/opt/korvel/data/"_s;
    // Sort<item> shares its section with StatisticsSettings' Sort.
    const auto itemSort = [](const QString &ini) { return readStatisticsItemSort(ini, 7); };
    // Item 7 is written with sort 2; the defaults check expects 0 for the int case from an empty
    // file.
    const auto writeItemSort = [](const QString &ini, int sort) { return writeStatisticsItemSort(ini, 7, sort); };

    const std::vector<RoundTrip> cases{
        roundTrip("MainWindowLayout", false, layout, readMainWindowLayout, writeMainWindowLayout),
        roundTrip("ListColors", false, colors, readListColors, writeListColors),
        roundTrip("ListFont", false, font, readListFont, writeListFont),
        roundTrip("DataFolderChoice", false, folder,
                  [&](const QString &ini) { return readDataFolderChoice(ini, programFolder); }, writeDataFolderChoice,
                  folderDefaults),
        roundTrip("PageIndication", false, pages, readPageIndication, writePageIndication),
        roundTrip("AmountSettings", false, amount, readAmountSettings, writeAmountSettings),
        roundTrip("EntryWindowPos", false, entryPos, readEntryWindowPos, writeEntryWindowPos),
        roundTrip("OutSoft", false, outSoft, readOutSoft, writeOutSoft),
        roundTrip("ProxyFileSettings", false, proxy, readProxyFileSettings, writeProxyFileSettings),
        roundTrip("StatisticsSettings", false, stats, readStatisticsSettings, writeStatisticsSettings),
        roundTrip("statistics item sort", false, 2, itemSort, writeItemSort),
        roundTrip("TreeCaption", true, 3, readTreeCaption, writeTreeCaption),
        roundTrip("TreeFull", true, 1, readTreeFull, writeTreeFull),
        roundTrip("EntryDefaults", true, entry, readEntryDefaults, writeEntryDefaults),
        roundTrip("ImportSettings", true, imports, readImportSettings, writeImportSettings),
        roundTrip("DataSortSettings", true, dataSort, readDataSortSettings, writeDataSortSettings),
        roundTrip("ListSettings", true, lists, readListSettings, writeListSettings),
        roundTrip("LookupChoices", true, lookup, readLookupChoices, writeLookupChoices),
    };

    // emptyDir holds empty files in the places the readers look. dir receives the changed values,
    // with the data folder kept apart from the program INI.
    QTemporaryDir emptyDir, dir;
    const QString emptyProgramIni = emptyDir.filePath(u"temp/Setting.ini"_s);
    ASSERT_TRUE(QDir(emptyDir.path()).mkdir(u"temp"_s));
    for (const QString &path : {emptyProgramIni, emptyDir.filePath(QLatin1String(kSettingIni)),
                                emptyDir.filePath(QLatin1String(kItemListSetIni)),
                                emptyDir.filePath(QLatin1String(kItemDownloadIni))}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    }
    const QString programIni = dir.filePath(u"Setting.ini"_s); // the folder's own Setting.ini elsewhere
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"data"_s));
    const QString dataDir = dir.filePath(u"data"_s);

    for (const RoundTrip &c : cases) {
        // Each case reads its defaults from the empty files before writing its changed values into
        // dir, so a writer cannot affect what is read from the empty files.
        EXPECT_TRUE(c.readsDefaults(c.folder ? emptyDir.path() : emptyProgramIni)) << c.name;
        ASSERT_TRUE(c.writeChanged(c.folder ? dataDir : programIni)) << c.name;
    }
    // Read after all were written: no writer touched another one's keys.
    for (const RoundTrip &c : cases) EXPECT_TRUE(c.readsChanged(c.folder ? dataDir : programIni)) << c.name;
}

// The file texts below give only the first and last key of each run. Any member read between them
// keeps its default, such as ShowItem4 staying true and the wDownload entry at index 8 staying 80.
TEST(Settings, NumberedKeysAsTheFilesNameThem)
{
    // The first and last key of each numbered run, as other programs' files
    // have them: a run that starts one off would read its neighbour.
    QTemporaryDir dir;
    const QString programIni = dir.filePath(u"program.ini"_s);
    // TreeViewIcon has no number and fills the first slot, while TreeViewIcon05 fills the last.
    // ShowItem runs from 3 to 64, and Sort64 is a per-item sort that must not change the plain
    // Sort, which stays 0.
    writeIni(programIni, u"[Main Setting]\r\nTreeViewIcon=2\r\nTreeViewIcon05=3\r\n"
                         u"[sStatistic]\r\n1=0\r\n4=0\r\n"
                         u"[Statistics Setting]\r\nShowItem3=0\r\nShowItem64=0\r\nSort64=2\r\n"_s);
    // VolumeClear runs from 0 to 45 and Inport from 0 to 7. DataSort items run from 1 to 6, and
    // sort6 sets the direction of the sixth, so that one reads as false while the others stay
    // true.
    writeIni(dir.filePath(u"Setting.ini"_s), u"[Entry]\r\nVolumeClear0=1\r\nVolumeClear45=1\r\n"
                                              u"[Inport]\r\n0=0\r\n7=0\r\n[DataSort]\r\n1=5\r\n6=12\r\nsort6=0\r\n"_s);
    // sBase runs from 1 to 14, and key 10 of wDownload is its last width. FindSort numbers its
    // item key 5 and its direction key Sort5 the same way.
    writeIni(dir.filePath(u"ItemListSet.ini"_s), u"[sBase]\r\n1=0\r\n14=1\r\n[wDownload]\r\n10=33\r\n"
                                                  u"[FindSort]\r\n5=7\r\nSort5=down\r\n"_s);
    writeIni(dir.filePath(u"ItemDownload.ini"_s), u"[sDownload]\r\n0=0\r\n32=0\r\n"_s);

    const MainWindowLayout m = readMainWindowLayout(programIni);
    EXPECT_EQ(m.treeViewIcon, (std::array<int, 5>{2, 0, 0, 0, 3}));
    const StatisticsSettings st = readStatisticsSettings(programIni);
    // sStatistic keys 1 to 4 map to indices 0 to 3, so the two zeros turn off only the ends.
    EXPECT_EQ(st.shown, (std::array<bool, 4>{false, true, true, false}));
    EXPECT_FALSE(st.showItem.front() || st.showItem.back());
    EXPECT_TRUE(st.showItem[1]);
    EXPECT_EQ(st.sort, 0);
    EXPECT_EQ(readStatisticsItemSort(programIni, 64), 2);

    const EntryDefaults e = readEntryDefaults(dir.path());
    EXPECT_TRUE(e.volumeClear.front() && e.volumeClear.back() && !e.volumeClear[1]);
    const ImportSettings i = readImportSettings(dir.path());
    EXPECT_FALSE(i.compare.front() || i.compare.back());
    EXPECT_TRUE(i.compare[1]);
    const DataSortSettings d = readDataSortSettings(dir.path());
    // Unset DataSort items read as "0", and the sixth comes from key 6.
    EXPECT_EQ(d.items, (std::array<QString, 6>{u"5"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"12"_s}));
    EXPECT_EQ(d.up, (std::array<bool, 6>{true, true, true, true, true, false}));

    const ListSettings l = readListSettings(dir.path());
    EXPECT_FALSE(l.sBase.front());
    EXPECT_TRUE(l.sBase.back());
    EXPECT_EQ(l.wDownload.back(), 33);
    EXPECT_EQ(l.wDownload[8], 80);
    EXPECT_EQ(l.findSort.items.back(), u"7"_s);
    EXPECT_EQ(l.findSort.directions.back(), u"down"_s);
    const LookupChoices c = readLookupChoices(dir.path());
    EXPECT_FALSE(c.sDownload.front() || c.sDownload.back());
    EXPECT_TRUE(c.sDownload[1]);
}

TEST(Settings, LookupDefaultsFromTheEntrySection)
{
    QTemporaryDir dir;
    // The section and key names are in different letter cases from the ones used elsewhere, and
    // they still match. Read is not set in the file, yet it reads as "既読".
    writeIni(dir.filePath(u"Setting.ini"_s),
             u"[entry]\r\npurachaseset=未購入\r\nTaxSet=税込10\r\ndateoutset=1\r\n"_s);
    // The date is passed in, so the today parts are fixed: 2024-03-05 gives "2024", "03" and "05",
    // with the month and day padded to two digits.
    const LookupDefaults d = readLookupDefaults(dir.path(), QDate(2024, 3, 5));
    EXPECT_EQ(d.purachase, u"未購入"_s);
    EXPECT_EQ(d.tax, u"税込10"_s);
    EXPECT_EQ(d.read, u"既読"_s);
    EXPECT_TRUE(d.dateOut);
    EXPECT_EQ(d.todayY + d.todayM + d.todayD, u"20240305"_s);
    writeIni(dir.filePath(u"Setting.ini"_s), u"[Entry]\r\nDateOutSet=yes\r\n"_s);
    // Only a number sets DateOutSet; "yes" leaves dateOut at its default of false.
    EXPECT_FALSE(readLookupDefaults(dir.path(), QDate(2024, 3, 5)).dateOut); // non-number: default
}

TEST(Settings, PluginPathsBecomeRelativeToThePluginFolder)
{
    // A plug-in is named by its file name alone; climbing paths are refused.
    const std::pair<QString, QString> cases[] = {
        {u"C:\\Program Files\\korvel\\DLL\\bibfetch.dll"_s, u"bibfetch.dll"_s},
        {u"/opt/korvel/DLL/sub/x.so"_s, u"x.so"_s},
        {u"bibfetch.dll"_s, u"bibfetch.dll"_s},
        {u"/tmp/evil.so"_s, u"evil.so"_s},
        {u"D:\\evil\\evil.dll"_s, u"evil.dll"_s},
        {u"../../lib/evil.so"_s, QString()},
        {u"..\\..\\evil.dll"_s, QString()},
        {u"DLL/../../evil.so"_s, QString()},
        {u".."_s, QString()},
    };
    // Directories are dropped whether written with backslashes or slashes. Any ".." component
    // gives an empty name, even when the path ends in a file name.
    for (const auto &[stored, name] : cases)
        EXPECT_EQ(pluginRelativePath(stored), name) << qPrintable(stored);

    QTemporaryDir dir;
    // A full path stored in the INI file is cut to its file name on reading, and a run key (3)
    // outside the defaults turns that one download item off.
    writeIni(dir.filePath(u"ItemDownload.ini"_s),
             u"[AddISBN]\r\nFile=D:\\soft\\DLL\\find.dll\r\n[sDownload]\r\n3=0\r\n"_s);
    const LookupChoices c = readLookupChoices(dir.path());
    EXPECT_EQ(c.addISBN.file, u"find.dll"_s);
    EXPECT_FALSE(c.sDownload[3]);

    // The second entry's name has no space, so only the first needs quotes; both file paths come
    // back as file names alone.
    ASSERT_TRUE(writePluginPriority(dir.path(), {{u"Amazon 本"_s, u"DownlaodFunc"_s, u"C:\\k\\DLL\\bibfetch.dll"_s},
                                                 {u"other"_s, u"F"_s, u"x.dll"_s}}));
    const QList<PluginPriorityEntry> list = readPluginPriority(dir.path());
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].showName, u"Amazon 本"_s); // quoted on write because of the space
    EXPECT_EQ(list[0].filePath, u"bibfetch.dll"_s);
    EXPECT_EQ(list[1].funcName, u"F"_s);
}

TEST(Settings, ClassificationTexts)
{
    QTemporaryDir dir;
    // No files: the built-in names.
    EXPECT_EQ(readCodeText(dir.path(), CodeTable::Audience, u"0"_s), u"一般"_s);
    EXPECT_EQ(readCodeText(dir.path(), CodeTable::Form, u"1"_s), u"文庫"_s);
    EXPECT_EQ(readCodeText(dir.path(), CodeTable::Content, u"93"_s), u"日本文学、小説・物語"_s);
    EXPECT_EQ(readCodeText(dir.path(), CodeTable::Audience, u"4"_s), u""_s);
    EXPECT_EQ(readCodeText(dir.path(), CodeTable::Content, u"99"_s), u""_s);

    // Writing the built-in tables produces Code2.ini, whose Code3 section has 99 keys. Code 3 has
    // no name, yet it is still written as a key.
    ASSERT_TRUE(writeBuiltinCodeTables(dir.path()));
    const IniFile code2(dir.filePath(u"Code2.ini"_s));
    EXPECT_EQ(code2.keys(u"Code3"_s).size(), 99);
    EXPECT_EQ(code2.readString(u"Code3"_s, u"4"_s), u"情報科学"_s);
    EXPECT_TRUE(code2.hasKey(u"Code3"_s, u"3"_s)); // written with an empty value

    // Audience texts are looked up in section Code1 of Code0.ini, so both the numeric key 4 and
    // the letter key A are found once they are saved.
    IniFile code0(dir.filePath(u"Code0.ini"_s));
    code0.writeString(u"Code1"_s, u"4"_s, u"検定教科書"_s);
    code0.writeString(u"Code1"_s, u"A"_s, u"特別"_s);
    ASSERT_TRUE(code0.save());
    EXPECT_EQ(readCodeText(dir.path(), CodeTable::Audience, u"4"_s), u"検定教科書"_s);
    EXPECT_EQ(readCodeText(dir.path(), CodeTable::Audience, u"A"_s), u"特別"_s);
    // "04" is not the key "4" but still a number: the built-in name.
    EXPECT_EQ(readCodeText(dir.path(), CodeTable::Content, u"04"_s), u"情報科学"_s);
}

TEST(ItemNames, BuiltInNamesAndDateParts)
{
    // A default-built ItemNames holds the built-in names. Items 20 and 41 have no name, and items
    // 26 and 27 share one.
    const ItemNames n;
    EXPECT_EQ(n.itemName(1), u"ISBN"_s);
    EXPECT_EQ(n.itemName(26), u"初版発行日"_s);
    EXPECT_EQ(n.itemName(27), n.itemName(26));
    EXPECT_EQ(n.itemName(35), u"発売予定日"_s);
    EXPECT_EQ(n.itemName(38), u"画像"_s);
    EXPECT_EQ(n.itemName(42), u"保管場所"_s);
    EXPECT_EQ(n.itemName(65), u"備考4"_s);
    EXPECT_EQ(n.itemName(68), u"備考7"_s);
    EXPECT_EQ(n.itemName(20), u""_s);
    EXPECT_EQ(n.itemName(41), u""_s);
    EXPECT_EQ(n.singleVolumeMarker(), u"ONLY ONE"_s);
    EXPECT_EQ(n.volumeUnit(), u"巻"_s);
    EXPECT_EQ(n.countUnit(), u"冊"_s);

    // The header has one field per line field. The three parts of a date each get the date's name
    // plus ":年", ":月" or ":日", and fields 19 and 40 are empty, as is each one from 68 on.
    const QStringList h = headerFields(n);
    ASSERT_EQ(h.size(), kLineFields);
    EXPECT_EQ(h[0], u"ISBN"_s);
    EXPECT_EQ(h[25], u"初版発行日:年"_s);
    EXPECT_EQ(h[26], u"初版発行日:月"_s);
    EXPECT_EQ(h[27], u"初版発行日:日"_s);
    EXPECT_EQ(h[20], u"購入/未購入"_s);
    for (int f : {19, 40, 68, 69, 70}) EXPECT_EQ(h[f], u""_s) << f;
    // The header is comma text without the quote and comma replacement.
    EXPECT_TRUE(joinCommaText(h).startsWith(u"ISBN,タイトル,"_s));
}

TEST(ItemNames, OldMarkerIsReplacedAndWrittenBack)
{
    QTemporaryDir dir;
    // The file holds the old single-volume marker under BaseSub 5 and a Title name under the
    // lowercase section "base". Both are read: the marker is replaced and the name is kept.
    writeIni(dir.filePath(u"ItemName.ini"_s), u"[BaseSub]\r\n5=購入/未購入\r\n\r\n[base]\r\n2=書名\r\n"_s);
    const ItemNames n = ItemNames::read(dir.path());
    EXPECT_EQ(n.singleVolumeMarker(), u"ONLY ONE"_s);
    EXPECT_EQ(n.itemName(Title), u"書名"_s);
    ASSERT_TRUE(n.write(dir.path()));

    const IniFile ini(dir.filePath(u"ItemName.ini"_s));
    EXPECT_EQ(ini.readString(u"BaseSub"_s, u"5"_s), u"ONLY ONE"_s);
    // Writing puts all six sections in a fixed order with canonical capitals, so the lowercase
    // "base" comes back as "Base". It also fills in the default keys, such as the 14 Details
    // names.
    EXPECT_EQ(ini.sections(), (QStringList{u"Base"_s, u"BaseSub"_s, u"Details"_s, u"DetailsSub"_s,
                                           u"Other"_s, u"MainSub"_s}));
    EXPECT_EQ(ini.keys(u"Details"_s).size(), 14);
    EXPECT_EQ(ini.keys(u"MainSub"_s).last(), u"4"_s);
    EXPECT_TRUE(ItemNames().toIniText().startsWith(u"[Base]\r\n1=ISBN\r\n2=タイトル\r\n"_s));
}
