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
    void listsFollowChangesMadeElsewhere();
    void heldSequenceIsFollowedOnce();
    void commandRule_data();
    void commandRule();
    void pagesFollowTheHolds();
    void sessionGivesItsCommandFacts();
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
        // Every posted call runs now; the reload must not be among them.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(reloaded.count(), 0);
    }
    QTRY_COMPARE(reloaded.count(), 1);
    QCOMPARE(s->rows().size(), size_t(3));
    QCOMPARE(s->titleList().size(), size_t(3));
    QVERIFY(!s->reloadPending());
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(reloaded.count(), 1);
}

namespace {

// The situations the command table is read in, one column each (the
// patterns below give one character per column, 1 for enabled).
struct Situation {
    const char *name;
    SessionFacts session;
    WindowFacts window;
};

std::vector<Situation> situations()
{
    std::vector<Situation> out;
    auto add = [&out](const char *name, auto &&setUp) {
        Situation s{name, {}, {}};
        setUp(s.session, s.window);
        out.push_back(s);
    };
    add("idle", [](SessionFacts &, WindowFacts &) {});
    add("data folder selected", [](SessionFacts &, WindowFacts &w) {
        w.page = MainPage::DataDir;
        w.dataDirSelected = true;
    });
    add("titles, user root", [](SessionFacts &s, WindowFacts &w) {
        s.rowCommandsFor = ListKind::Base;
        s.volumeListHasLines = true;
        s.currentRowHasLink = true;
        w.userCategories = {true, true, true};
    });
    add("volumes, user folder, thumbnails", [](SessionFacts &s, WindowFacts &w) {
        s.rowCommandsFor = ListKind::Details;
        s.volumeListHasLines = true;
        s.currentRowHasLink = true;
        w.userCategories = {true, true, false};
        w.volumeThumbnailsBuilding = true;
    });
    add("search, storage place", [](SessionFacts &s, WindowFacts &w) {
        w.page = MainPage::Find;
        w.pages.dataDir = false;
        s.rowCommandsFor = ListKind::Find;
        s.searchListHasLines = true;
        s.currentRowHasStoragePlace = true;
        s.undoAvailable = true;
    });
    add("search thumbnails building", [](SessionFacts &s, WindowFacts &w) {
        w.page = MainPage::Find;
        w.searchInReportMode = false;
        w.searchThumbnailsBuilding = true;
        s.rowCommandsFor = ListKind::Find;
        s.searchListHasLines = true;
        s.currentRowHasLink = s.currentRowHasStoragePlace = true;
        s.undoAvailable = true;
    });
    add("bulk running", [](SessionFacts &s, WindowFacts &w) {
        w.page = MainPage::Download;
        w.pages.allSave = false;
        w.bulk = BulkPhase::Running;
        s.undoAvailable = true;
    });
    add("candidates", [](SessionFacts &s, WindowFacts &w) {
        w.page = MainPage::Download;
        w.bulk = BulkPhase::Pending;
        s.downloadActive = true;
        s.rowCommandsFor = ListKind::Download;
        s.undoAvailable = true;
    });
    add("acquiring", [](SessionFacts &, WindowFacts &w) {
        w.page = MainPage::Download;
        w.bulk = BulkPhase::Acquiring;
    });
    add("pages hidden", [](SessionFacts &s, WindowFacts &w) {
        w.pages.dataDir = w.pages.find = w.pages.allSave = false;
        w.userCategories = {true, false, false};
        s.searchListHasLines = true;
        s.undoAvailable = true;
    });
    add("volumes, storage place", [](SessionFacts &s, WindowFacts &) {
        s.rowCommandsFor = ListKind::Details;
        s.volumeListHasLines = true;
        s.currentRowHasStoragePlace = true;
    });
    add("search thumbnails, link", [](SessionFacts &s, WindowFacts &w) {
        w.page = MainPage::Find;
        w.searchInReportMode = false;
        s.rowCommandsFor = ListKind::Find;
        s.searchListHasLines = true;
        s.currentRowHasLink = true;
    });
    return out;
}

using C = Command;
// Every command with its expected state in each situation, in the order above.
const std::vector<std::pair<std::vector<Command>, const char *>> kExpected = {
    {{C::FileMenu, C::EditMenu, C::ViewMenu, C::SettingsMenu, C::PluginMenu}, "111110000111"},
    {{C::HelpMenu, C::HelpContents, C::Manual, C::QuestionBoard, C::About, C::HelpContentsTool, C::StatisticsTool},
     "111111111111"},
    {{C::NewRow, C::Import, C::Backup, C::Quit, C::DataSort, C::CategorySetup, C::GoToTitles, C::GoToVolumes,
      C::Statistics, C::Refresh},
     "111110000111"},
    {{C::VolumeModeMenu, C::VolumeReport, C::VolumeLargeThumbnails, C::VolumeSmallThumbnails, C::VolumeUserThumbnails,
      C::SearchModeMenu, C::SearchReport, C::SearchLargeThumbnails, C::SearchSmallThumbnails},
     "111110000111"},
    {{C::ListSettings, C::DisplaySettings, C::Colors, C::ListFont, C::ItemNames, C::EntrySettings, C::KindCodes,
      C::LookupSettings, C::OpenPluginFolder, C::PluginDownloads},
     "111110000111"},
    {{C::NewRowTool, C::DataSortTool, C::BackupTool, C::ImportTool, C::RefreshTool, C::NewRowPopup}, "111110000111"},
    {{C::AddDataFolder, C::RemoveDataFolder, C::AddDataFolderTool, C::RemoveDataFolderTool, C::AddDataFolderPopup,
      C::RemoveDataFolderPopup},
     "010000000000"},
    {{C::Export}, "001110000111"},
    {{C::Print}, "000010000100"},
    {{C::SelectAll, C::Revise, C::ReviseItem, C::Delete}, "001110000011"},
    {{C::Undo}, "000010000100"},
    {{C::UserCategoryMenu, C::ExpandFolders, C::CollapseFolders, C::ExpandFoldersTool, C::CollapseFoldersTool},
     "001100000100"},
    {{C::NewFolder, C::NewFolderTool, C::NewFolderPopup}, "001100000000"},
    {{C::RenameFolder, C::DeleteFolder, C::FolderUp, C::FolderDown, C::RenameFolderTool, C::DeleteFolderTool,
      C::FolderUpTool, C::FolderDownTool, C::RenameFolderPopup, C::DeleteFolderPopup, C::FolderUpPopup,
      C::FolderDownPopup},
     "000100000000"},
    {{C::ShowDataFolders}, "111100000011"},
    {{C::ShowSearch, C::ShowBulkRegistration}, "111110000011"},
    {{C::TitleReviseTool, C::TitleReviseItemTool, C::TitleDeleteTool, C::TitleSelectAllPopup, C::TitleRevisePopup,
      C::TitleReviseItemPopup, C::TitleDeletePopup},
     "001000000000"},
    {{C::TitleListSettingsTool, C::VolumeReportTool, C::VolumeLargeThumbnailsTool, C::VolumeSmallThumbnailsTool,
      C::VolumeUserThumbnailsTool, C::VolumeListSettingsTool},
     "111111111111"},
    {{C::VolumeReviseTool, C::VolumeReviseItemTool, C::VolumeDeleteTool, C::VolumeSelectAllPopup,
      C::VolumeRevisePopup, C::VolumeReviseItemPopup, C::VolumeDeletePopup},
     "000100000010"},
    {{C::VolumeExportTool}, "001100000010"},
    {{C::VolumeStopTool, C::VolumeLinkPopup}, "000100000000"},
    {{C::VolumeStoragePlacePopup}, "000000000010"},
    {{C::SearchDetails, C::SearchCodes, C::SearchReportTool, C::SearchLargeThumbnailsTool,
      C::SearchSmallThumbnailsTool, C::SearchListSettingsTool},
     "111110111111"},
    {{C::SearchReviseTool, C::SearchReviseItemTool, C::SearchDeleteTool, C::SearchSelectAllPopup,
      C::SearchRevisePopup, C::SearchReviseItemPopup, C::SearchDeletePopup},
     "000010000001"},
    {{C::SearchExportTool}, "000010000101"},
    {{C::SearchPrintTool}, "000010000100"},
    {{C::SearchStopTool}, "000001000000"},
    {{C::SearchLinkPopup}, "000000000001"},
    {{C::SearchStoragePlacePopup}, "000010000000"},
    {{C::BulkSearch, C::AcquireSearch}, "111110000111"},
    {{C::BulkRegister, C::BulkCancel}, "000000010000"},
    {{C::BulkStopTool}, "000000101000"},
    {{C::CandidateReviseTool, C::CandidateReviseItemTool, C::CandidateDeleteTool, C::CandidateLookUpAgainPopup,
      C::CandidateSelectAllPopup, C::CandidateRevisePopup, C::CandidateReviseItemPopup, C::CandidateDeletePopup},
     "000000010000"},
};

} // namespace

// Writes straight to the collection, as another window (the entry window,
// a plug-in, an import) does: no refresh is called, yet the totals, the
// search list and its status, the titles and the current row follow.
void TstSession::listsFollowChangesMadeElsewhere()
{
    auto s = open({{"Alpha", "1", "甲", "1000", "8"}, {"Alpha", "2", "甲", "2000", "8"},
                   {"Beta", "1", "乙", "500", "8"}, {"Gamma", "1", "甲", "300", "8"}});
    QVERIFY(s);
    QSignalSpy totals(s.get(), &FolderSession::totalsReady);
    QSignalSpy status(s.get(), &FolderSession::searchStatusChanged);
    QSignalSpy followed(s.get(), &FolderSession::listFollowed);
    QVERIFY(totals.wait());
    const qint64 amountBefore = totals.last().at(1).toLongLong();
    SearchCriteria c;
    c.author = QStringLiteral("甲");
    QCOMPARE(s->runSearch(c).rows, (RowList{0, 1, 3}));
    s->setCurrentRow(3);
    totals.clear();
    status.clear();

    // A revision: the row stays in the search list, with its new value
    // counted, even though it no longer meets the search.
    QVERIFY(s->collection().SetItemOnRows(Author1 - 1, QStringLiteral("丙"), {1}));
    QVERIFY(s->collection().SetItemOnRows(Price - 1, QStringLiteral("4000"), {1}));
    QCOMPARE(s->searchList(), (RowList{0, 1, 3}));
    QCOMPARE(followed.count(), 2);
    QCOMPARE(status.last().at(0).toInt(), 5);
    QVERIFY(status.last().at(1).toString().contains(QStringLiteral("3冊")));
    QTRY_VERIFY(!totals.isEmpty() && totals.last().at(1).toLongLong() > amountBefore);

    // A deletion: the row leaves, the others take their new numbers, the
    // current row moves with its book.
    QVERIFY(s->collection().DeleteRows({0}));
    QCOMPARE(s->searchList(), (RowList{0, 2}));
    QCOMPARE(s->currentRow(), 2);
    QCOMPARE(s->rows()[size_t(s->currentRow())].itemString(Title), QStringLiteral("Gamma"));
    QVERIFY(status.last().at(1).toString().contains(QStringLiteral("2冊")));
    QCOMPARE(s->titleList().size(), size_t(3));
    // The current row's own deletion drops it: no other book takes its place.
    QVERIFY(s->collection().DeleteRows({2}));
    QCOMPARE(s->currentRow(), -1);
    QCOMPARE(s->searchList(), RowList{0});

    // An append shows in the titles at once, not in the search list.
    QVERIFY(s->collection().AppendRow(test::rowLine({"Delta", "1", "甲", "100", "8"})));
    QCOMPARE(s->titleList().size(), size_t(3));
    QCOMPARE(s->searchList(), RowList{0});
    QTRY_VERIFY(!totals.isEmpty() && totals.last().at(0).toLongLong() == 3);

    // A new stored order: the search list names the same book by its new number.
    QVERIFY(s->collection().ReorderRows({2, 1, 0}));
    QCOMPARE(s->searchList(), RowList{2});
    QCOMPARE(s->rows()[2].itemString(Title), QStringLiteral("Alpha"));
}

// Changes made while an operation is held (a dialog kept open) are followed
// once, when it ends; a reload asked for meanwhile replaces them.
void TstSession::heldSequenceIsFollowedOnce()
{
    auto s = open({{"Alpha", "1", "甲", "1000", "8"}, {"Beta", "1", "乙", "500", "8"}, {"Gamma", "1", "丙", "300", "8"}});
    QVERIFY(s);
    s->setListRows(ListKind::Find, {0, 1, 2});
    const auto found = [&s] {
        RowList l = s->searchList();
        std::sort(l.begin(), l.end());
        return l;
    };
    QSignalSpy refreshed(s.get(), &FolderSession::refreshed);
    {
        const FolderSession::Operation held(*s);
        QVERIFY(s->collection().SetItemOnRows(Price - 1, QStringLiteral("1"), {0, 1}));
        QVERIFY(s->collection().DeleteRows({1}));
        QCOMPARE(refreshed.count(), 0);
        QCOMPARE(found(), (RowList{0, 1, 2})); // still the lines the user sees
    }
    QCOMPARE(refreshed.count(), 1);
    QCOMPARE(found(), (RowList{0, 1}));
}

void TstSession::commandRule_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("expected");
    QHash<int, QString> expected;
    QStringList twice;
    for (const auto &[ids, pattern] : kExpected)
        for (Command c : ids) {
            if (expected.contains(int(c)))
                twice << commandObjectName(c);
            expected.insert(int(c), QLatin1String(pattern));
        }
    QVERIFY2(twice.isEmpty(), qPrintable(twice.join(u' ')));
    for (size_t i = 0; i < kCommandCount; ++i)
        QTest::newRow(commandObjectName(Command(i)).data()) << int(i) << expected.value(int(i));
}

void TstSession::commandRule()
{
    QFETCH(int, id);
    QFETCH(QString, expected);
    const std::vector<Situation> all = situations();
    QVERIFY2(expected.size() == qsizetype(all.size()), "the command has no expected states");
    for (size_t i = 0; i < all.size(); ++i) {
        const bool on = commandStates(all[i].session, all[i].window)[Command(id)];
        QVERIFY2(on == (expected[qsizetype(i)] == u'1'), all[i].name);
    }
    // The name an id stands for leads back to it.
    QCOMPARE(commandNamed(commandObjectName(Command(id)).toString()), std::optional<Command>(Command(id)));
}

void TstSession::pagesFollowTheHolds()
{
    // Reachable pages, as DataDir, Category, Find, Download.
    const QHash<QString, QString> expected{
        {"idle", "1111"},          {"search, storage place", "0111"}, {"search thumbnails building", "0010"},
        {"bulk running", "0001"},  {"candidates", "0001"},            {"acquiring", "0001"},
        {"pages hidden", "0100"},
    };
    for (const Situation &s : situations()) {
        if (!expected.contains(QLatin1String(s.name)))
            continue;
        const CommandStates states = commandStates(s.session, s.window);
        QString shown;
        for (MainPage p : {MainPage::DataDir, MainPage::Category, MainPage::Find, MainPage::Download})
            shown += states.pageShown(p) ? u'1' : u'0';
        QVERIFY2(shown == expected.value(QLatin1String(s.name)), s.name);
    }
    QVERIFY(!commandNamed(u"mnuMainNotThere"));
}

void TstSession::sessionGivesItsCommandFacts()
{
    // The session's part of the facts comes from its lists, selection, undo
    // copy, active file and current row.
    QVERIFY(test::writeCollection(dataDir(), {}));
    TBase linked, stored;
    linked.setItem(Title, QStringLiteral("Alpha"));
    linked.setItem(Link, QStringLiteral("https://example.org/alpha"));
    stored.setItem(Title, QStringLiteral("Beta"));
    stored.setItem(Cavinet, QStringLiteral("/shelf/2"));
    QVERIFY(writeLines(dataDir() + QStringLiteral("/BaseData.dat"), {FormatRowLine(linked), FormatRowLine(stored)}));
    auto s = std::make_unique<FolderSession>(m_paths, m_prompts);
    s->setTitleFilterSource([] { return std::optional<RowFilter>(RowFilter{}); });
    s->openFolder(defaultDataDir(m_paths.homeDir), false);

    SessionFacts f = s->commandFacts();
    QVERIFY(!f.volumeListHasLines && !f.searchListHasLines && !f.rowCommandsFor && !f.undoAvailable);
    QVERIFY(!f.downloadActive && !f.currentRowHasLink && !f.currentRowHasStoragePlace);

    s->selectTitles(s->titleList());
    s->setListRows(ListKind::Find, {1});
    QSignalSpy changed(s.get(), &FolderSession::commandsChanged);
    s->setRowCommandsFor(ListKind::Details);
    QCOMPARE(changed.count(), 1);
    s->setCurrentRow(0);
    f = s->commandFacts();
    QVERIFY(f.volumeListHasLines && f.searchListHasLines);
    QCOMPARE(f.rowCommandsFor, std::optional<ListKind>(ListKind::Details));
    QVERIFY(f.currentRowHasLink && !f.currentRowHasStoragePlace);
    QVERIFY(s->commandStates({})[Command::VolumeLinkPopup]);
    QVERIFY(!s->commandStates({})[Command::VolumeStoragePlacePopup]);
    s->setCurrentRow(1);
    f = s->commandFacts();
    QVERIFY(!f.currentRowHasLink && f.currentRowHasStoragePlace);

    // The candidates of a bulk run are the active file.
    Collection &c = s->collection();
    QVERIFY(writeLines(c.downloadFilePath(), {test::rowLine({"Cand", "1", "", "100", "8"})}));
    c.setActivePath(c.downloadFilePath());
    s->Load();
    QVERIFY(s->commandFacts().downloadActive);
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
