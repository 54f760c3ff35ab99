// The open-folder session without any window: opening and reloading a real
// folder, reloads asked for by a write, the command states and the title
// key rule.
#include "FolderSession.h"
#include "MainTestRows.h"
#include "RecordingPrompts.h"
#include "Settings.h"
#include "TextFile.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <random>

using namespace korvel;
using korvel::test::RecordingPrompts;
using korvel::test::RowSpec;

class TstSession : public QObject {
    Q_OBJECT
private slots:
    void init();
    void openReadsTheFolderAndBuildsTitles();
    void reloadKeepsTheDownloadFileActive();
    void reloadRequestedDuringWriteRunsAfterIt();
    void commandStates_data();
    void commandStates();
    void titleIsAlwaysATitleKey();
    void volumesOfManyTitlesMatchOneTitleAtATime();
    void newFolderStartsWithTheDeliveredLookupPlugins();

private:
    // Opens <home>/data with `rows`; the tree selects every row.
    std::unique_ptr<FolderSession> open(const QList<RowSpec> &rows, const ListSettings &lists = {});
    QString dataDir() const { return m_home->filePath(QStringLiteral("data")); }

    std::unique_ptr<QTemporaryDir> m_home;
    ProgramPaths m_paths;
    RecordingPrompts m_prompts;
};

void TstSession::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    m_paths = {m_home->path(), m_home->path(), m_home->path() + QStringLiteral("/temp")};
    QDir().mkpath(m_paths.tempDir);
    m_prompts = RecordingPrompts();
}

std::unique_ptr<FolderSession> TstSession::open(const QList<RowSpec> &rows, const ListSettings &lists)
{
    if (!test::writeCollection(dataDir(), rows) || !writeListSettings(dataDir(), lists))
        return nullptr;
    auto s = std::make_unique<FolderSession>(m_paths, m_prompts);
    s->setTitleFilterSource([] { return std::optional<RowFilter>(RowFilter{}); });
    s->openFolder(defaultDataDir(m_paths.homeDir), false);
    return s;
}

void TstSession::openReadsTheFolderAndBuildsTitles()
{
    ListSettings lists;
    lists.baseSelectMode = true;
    auto s = open({{"Alpha", "1", "甲", "1000", "8"}, {"Alpha", "2", "甲", "2000", "8"}, {"Beta", "1", "乙", "500", "8"}},
                  lists);
    QVERIFY(s);
    QCOMPARE(s->rows().size(), size_t(3));
    QCOMPARE(s->dataDir(), dataDir());
    QCOMPARE(s->folderCaption(), QStringLiteral("【Default】") + dataDir() + QStringLiteral("/"));
    QCOMPARE(s->titleList().size(), size_t(2));
    QCOMPARE(s->currentRow(), -1);
    QVERIFY(!s->currentList());

    // Selecting both titles collects their volumes and names the last one.
    QSignalSpy rebuilt(s.get(), &FolderSession::listRebuilt);
    s->selectTitles(s->titleList());
    QCOMPARE(s->volumeList().size(), size_t(3));
    QVERIFY(s->titleTotals().contains(QStringLiteral("【Beta】")));
    QCOMPARE(rebuilt.count(), 1);
    QCOMPARE(rebuilt.at(0).at(0).value<ListKind>(), ListKind::Details);
}

void TstSession::reloadKeepsTheDownloadFileActive()
{
    auto s = open({{"Alpha", "1", "甲", "1000", "8"}, {"Beta", "1", "乙", "500", "8"}});
    QVERIFY(s);
    Collection &c = s->collection();
    const QString download = c.downloadFilePath();
    QCOMPARE(download, m_paths.tempDir + QStringLiteral("/Temp.dat"));
    QVERIFY(writeLines(download, {test::rowLine({"Gamma", "1", "丙", "700", "8"})}));

    QSignalSpy active(s.get(), &FolderSession::activeFileChanged);
    c.setActivePath(download);
    s->Load();
    QCOMPARE(c.activePath(), download);
    QCOMPARE(s->rows().size(), size_t(1));
    QCOMPARE(s->rows()[0].itemString(Title), QStringLiteral("Gamma"));
    QCOMPARE(active.count(), 1);

    // Opening the folder again is what makes BaseData.dat active.
    s->openFolder(s->currentDataDir(), false);
    QCOMPARE(c.activePath(), c.dataFilePath());
    QCOMPARE(s->rows().size(), size_t(2));
}

void TstSession::reloadRequestedDuringWriteRunsAfterIt()
{
    auto s = open({{"Alpha", "1", "甲", "1000", "8"}, {"Beta", "1", "乙", "500", "8"}});
    QVERIFY(s);
    // Another copy appends a row: our next write is refused.
    QTest::qWait(20);
    QVERIFY(writeLines(dataDir() + QStringLiteral("/BaseData.dat"),
                       {test::rowLine({"Alpha", "1", "甲", "1000", "8"}), test::rowLine({"Beta", "1", "乙", "500", "8"}),
                        test::rowLine({"Gamma", "1", "丙", "700", "8"})}));
    QSignalSpy reloaded(s.get(), &FolderSession::reloaded);
    m_prompts.clear();
    QVERIFY(!s->collection().SetItemOnRows(Publication - 1, QStringLiteral("x"), {0}));
    // Told once; the rows are still the ones the write worked on.
    QCOMPARE(m_prompts.shown.size(), size_t(1));
    QCOMPARE(reloaded.count(), 0);
    QCOMPARE(s->rows().size(), size_t(2));
    QVERIFY(s->reloadPending());
    // A refresh asked for meanwhile waits for the reload.
    s->MainShowRefresh();
    QCOMPARE(s->titleList().size(), size_t(2));
    // A second request before the first ran is the same reload.
    s->requestReload();

    // Inside an operation (a message box's event loop runs) the reload waits.
    {
        const FolderSession::Operation writing(*s);
        QTest::qWait(50);
        QCOMPARE(reloaded.count(), 0);
    }
    QTRY_COMPARE(reloaded.count(), 1);
    QCOMPARE(s->rows().size(), size_t(3));
    QCOMPARE(s->titleList().size(), size_t(3));
    QVERIFY(!s->reloadPending());
    QTest::qWait(20);
    QCOMPARE(reloaded.count(), 1);
}

void TstSession::commandStates_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("dirSelected");
    QTest::addColumn<bool>("findShown");
    QTest::addColumn<bool>("titlesSelected");
    QTest::addColumn<int>("ukNode"); // 0 none, 1 the root, 2 a folder (user-category tree shown)
    QTest::addColumn<QStringList>("on");
    QTest::addColumn<QStringList>("off");

    const QStringList unbuilt{"PmnuDetailsLink", "mnuMainPrint"};
    QTest::newRow("loaded, category page")
        << int(MainPage::Category) << false << true << false << 0
        << QStringList{"mnuMainRefresh", "mnuMainFind", "mnuMainLumpFind", "mnuMainListViewCustomize",
                       "mnuMainNew", "TBtnBaseNew", "mnuMainAllInport", "TBtnMainInport", "mnuMainAllExport",
                       "TBtnMainExport", "mnuMainStatistics", "TBtnMainDataSort"}
        << QStringList{"mnuMainSelectAll", "mnuMainUndo", "mnuMainDataDirNew", "mnuMainDataDirDelete",
                       "mnuMainBaseRevision", "TBtnBaseRevision", "mnuMainUK", "TBtnUKNew", "TBtnUKExpand"} + unbuilt;
    QTest::newRow("data-folder page, a folder selected")
        << int(MainPage::DataDir) << true << true << false << 2
        << QStringList{"mnuMainDataDirNew", "TBtnDataDirNew", "mnuDataDirAdd", "mnuMainDataDirDelete",
                       "TBtnDataDirDelete", "mnuDataDirDelete"}
        << QStringList{"mnuMainSelectAll", "mnuMainUKNew", "PmnuUKDelete"};
    QTest::newRow("data-folder page, nothing selected")
        << int(MainPage::DataDir) << false << true << false << 0 << QStringList{"mnuMainDataDirNew"}
        << QStringList{"mnuMainDataDirDelete", "TBtnDataDirDelete"};
    QTest::newRow("titles selected, search tab hidden")
        << int(MainPage::Category) << false << false << true << 0
        << QStringList{"mnuMainSelectAll", "PmnuBaseSelectAll", "mnuMainBaseRevision", "TBtnBaseRevision",
                       "PmnuBaseRevision", "mnuMainExport", "TBtnKategorieExport", "mnuMainDelete",
                       "TBtnBaseAllRevision", "TBtnBaseDelete"}
        << QStringList{"mnuMainFind", "PmnuDetailsSelectAll", "TBtnDetailsRevision", "TBtnFindDelete"} + unbuilt;
    QTest::newRow("user-category root selected")
        << int(MainPage::Category) << false << true << false << 1
        << QStringList{"mnuMainUK", "mnuMainUKNew", "TBtnUKNew", "PmnuUKNew", "TBtnUKExpand"}
        << QStringList{"mnuMainUKRename", "mnuMainUKDelete", "TBtnUKUp", "PmnuUKDelete"};
    QTest::newRow("user-category folder selected")
        << int(MainPage::Category) << false << true << false << 2
        << QStringList{"mnuMainUKNew", "mnuMainUKRename", "PmnuUKDelete", "TBtnUKDown", "mnuMainUKCollapse"}
        << QStringList{};
}

void TstSession::commandStates()
{
    QFETCH(int, page);
    QFETCH(bool, dirSelected);
    QFETCH(bool, findShown);
    QFETCH(bool, titlesSelected);
    QFETCH(int, ukNode);
    QFETCH(QStringList, on);
    QFETCH(QStringList, off);
    auto s = open({{"Alpha", "1", "甲", "1000", "8"}});
    QVERIFY(s);
    if (titlesSelected) {
        s->selectTitles(s->titleList());
        s->setRowCommandsFor(ListKind::Base);
    }
    WindowFacts f;
    f.page = MainPage(page);
    f.dataDirSelected = dirSelected;
    f.pages.find = findShown;
    f.userCategories = {ukNode > 0, ukNode > 0, ukNode == 1};
    const QHash<QString, bool> states = s->commandStates(f);
    for (const QString &name : on)
        QVERIFY2(states.value(name, false), qPrintable(name));
    for (const QString &name : off)
        QVERIFY2(states.contains(name) && !states.value(name), qPrintable(name));
}

void TstSession::titleIsAlwaysATitleKey()
{
    // The title unticked in the list settings, the first author ticked:
    // two books of one author are still two titles, for the window and for
    // korvelctl alike.
    ListSettings lists;
    lists.sBase.fill(false);
    lists.sBase[2] = true;
    QVERIFY(!titleKeysFor(lists)[1]);
    QVERIFY(titleKeysFor(lists)[0]);
    QVERIFY(titleKeysFor(lists)[2]);
    auto s = open({{"Alpha", "1", "甲", "1000", "8"}, {"Beta", "1", "甲", "500", "8"}}, lists);
    QVERIFY(s);
    QCOMPARE(s->titleKeys(), titleKeysFor(lists));
    QCOMPARE(s->titleList().size(), size_t(2));
}

void TstSession::volumesOfManyTitlesMatchOneTitleAtATime()
{
    // The one-pass collection gives what collecting title by title gives,
    // in the order of the selection, with and without a filter, a title
    // chosen twice counting once.
    Rows rows;
    std::mt19937 rng(7);
    for (int i = 0; i < 400; ++i) {
        TBase r;
        r.setItem(Title, QStringLiteral("T%1").arg(rng() % 40));
        r.setItem(Author1, QStringLiteral("A%1").arg(rng() % 3));
        r.setItem(Publication, QStringLiteral("P%1").arg(rng() % 2));
        r.BRNO = i;
        rows.push_back(r);
    }
    TitleKeyShown keys{};
    keys[0] = keys[2] = true;
    const RowList titles = BuildTitleList(rows, keys);
    const RowFilter onlyP0 = [](const TBase &r) { return r.item(Publication) == u"P0"; };
    for (bool useFilter : {false, true}) {
        std::vector<int> chosen(titles.rbegin(), titles.rend());
        chosen.push_back(titles.front());
        RowList expected;
        for (size_t i = 0; i + 1 < chosen.size(); ++i)
            CollectVolumes(rows, keys, chosen[i], useFilter, onlyP0, expected);
        RowList got;
        CollectVolumesOfTitles(rows, keys, chosen, useFilter, onlyP0, got);
        QCOMPARE(got, expected);
    }
}

QTEST_GUILESS_MAIN(TstSession)
// A data folder without a lookup set-up of its own starts with the delivered
// plug-ins found in DLL/: ndlfetch first, then bibfetch; the bulk lookup
// uses ndlfetch. A folder that has its own list keeps it.
void TstSession::newFolderStartsWithTheDeliveredLookupPlugins()
{
    const QString dll = m_paths.programDir + QStringLiteral("/DLL");
    QVERIFY(QDir().mkpath(dll));
    for (const char *name : {"bibfetch.so", "ndlfetch.so"})
        QVERIFY(QFile::copy(QStringLiteral(KORVEL_BINARY_DIR "/DLL/") + QLatin1String(name),
                            dll + QLatin1Char('/') + QLatin1String(name)));
    auto s = open({{"Alpha", "1", "甲", "1000", "8"}});
    QVERIFY(s);
    const QList<PluginPriorityEntry> list = readPluginPriority(dataDir());
    QCOMPARE(list.size(), 2);
    QCOMPARE(list[0].filePath, QStringLiteral("ndlfetch.so"));
    QCOMPARE(list[1].filePath, QStringLiteral("bibfetch.so"));
    QVERIFY(list[0].showName.contains(QStringLiteral("国立国会図書館")));
    QCOMPARE(readLookupChoices(dataDir()).packageSearch.file, QStringLiteral("ndlfetch.so"));

    QVERIFY(writePluginPriority(dataDir(), {list[1]}));
    s->openFolder(defaultDataDir(m_paths.homeDir), false);
    QCOMPARE(readPluginPriority(dataDir()).size(), 1);
}

#include "tst_session.moc"
