#include "FolderSession.h"
#include "PluginHost.h"
#include "StopFlag.h"

#include <QDir>
#include <QFileInfo>
#include <numeric>
#include <QMetaObject>

using namespace Qt::StringLiterals;

namespace korvel {

namespace {

QString stripSlash(QString p)
{
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

const SortKeys *initialKeys(const ListSettings &s, ListKind kind)
{
    switch (kind) {
    case ListKind::Base: return &s.baseSort;
    case ListKind::Details: return &s.detailsSort;
    case ListKind::Find: return &s.findSort;
    case ListKind::Download: return nullptr;
    }
    return nullptr;
}

} // namespace

FolderSession::FolderSession(const ProgramPaths &paths, Prompts &prompts, QObject *parent)
    : QObject(parent), m_paths(paths), m_prompts(prompts),
      m_collection(std::make_unique<Collection>(prompts)), m_totals(std::make_unique<TStatusBarShow>())
{
    Collection *c = m_collection.get();
    // Rows are about to go: no list may point into them any longer.
    connect(c, &Collection::rowsReset, this, &FolderSession::clearLists);
    connect(c, &Collection::stampChanged, this, &FolderSession::stampChanged);
    connect(c, &Collection::undoEnabled, this, [this] {
        m_undoAvailable = true;
        emit commandsChanged();
    });
    // The collection asks for a reload from inside its write protocol; the
    // reload runs once that write has returned.
    c->setReloadHandler([this] { requestReload(); });
    connect(c, &Collection::reloadRequested, this, &FolderSession::requestReload);
    // Rows of a bulk lookup are kept in the program's temp folder.
    c->setDownloadFilePath(QDir(m_paths.tempDir).filePath(u"Temp.dat"_s));
    connect(m_totals.get(), &TStatusBarShow::totalsReady, this, &FolderSession::totalsReady);
}

FolderSession::~FolderSession()
{
    m_totals->waitForAll();
    // The host outlives the session: it must not keep our prompts.
    if (PluginHost::instance().prompts() == &m_prompts)
        PluginHost::instance().setPrompts(nullptr);
}

QString FolderSession::folderCaption() const
{
    return u"【"_s + m_current.name + u"】"_s + m_current.absolutePath;
}

void FolderSession::openFolder(const CurrentDataDir &dir, bool store)
{
    if (!mayLeaveFolder())
        return;
    m_current = dir;
    m_current.absolutePath = absoluteFolderPath(dir.path, m_paths.homeDir);
    if (store)
        storeCurrentDataDir(programIni(), m_current.name, m_current.path, &m_prompts);
    // Opening is the one step that makes BaseData.dat the active file.
    m_collection->setDataDir(stripSlash(m_current.absolutePath));
    Load();
}

void FolderSession::requestReload()
{
    if (m_reloadPending)
        return;
    m_reloadPending = true;
    postReload();
}

void FolderSession::postReload()
{
    QMetaObject::invokeMethod(
        this, [this] {
            if (!m_reloadPending || m_operations > 0)
                return; // not wanted any more, or the operation's end runs it
            Load();
        },
        Qt::QueuedConnection);
}

FolderSession::Operation::~Operation()
{
    if (--m_s.m_operations == 0 && m_s.m_reloadPending)
        m_s.postReload();
}

void FolderSession::readFolderSettings(const QString &dir)
{
    m_names = ItemNames::read(dir);
    m_lists = readListSettings(dir);
    m_titleKeys = titleKeysFor(m_lists);
    m_collection->setSingleVolumeMarker(m_names.singleVolumeMarker());
}

void FolderSession::Load()
{
    m_reloadPending = false;
    // No current row, no list in use, no row command.
    setCurrentRow(-1);
    m_currentList.reset();
    m_rowCommandsFor.reset();
    m_selectedTitles.clear();
    // A running batch job must not go on against another folder's rows.
    StopFlag() = true;

    QDir::setCurrent(m_paths.homeDir);
    m_current.absolutePath = absoluteFolderPath(m_current.path, m_paths.homeDir);
    if (!QDir().mkpath(m_current.absolutePath))
        m_prompts.error(u"フォルダを作成できませんでした。\r\n"_s + m_current.absolutePath);
    const QString dir = stripSlash(m_current.absolutePath);
    // Settings files of the folder are UTF-16LE from here on.
    convertFolderIniToUnicode(dir);
    readFolderSettings(dir);
    m_sortState.fill(0);

    // The folder changes only by openFolder; a plain reload keeps the active
    // file (the download file stays active while its rows are prepared).
    if (m_collection->dataDir() != dir)
        m_collection->setDataDir(dir);
    m_collection->LoadCollection();
    clearLists();

    m_totalsSettings = readTotalsSettings(programIni());
    m_titleTotals.clear();
    emit reloaded();
    buildTitleList();
    if (m_collection->activePath() != m_activePath) {
        m_activePath = m_collection->activePath();
        emit activeFileChanged(m_activePath);
    }
    startTotals();
    loadPlugins(dir);
    emit loadFinished();
    emit commandsChanged();
}

void FolderSession::loadPlugins(const QString &dir)
{
    // The plug-ins and the lookup lists follow the folder: kinds "1" and "2"
    // are called at every load.
    PluginHost &host = PluginHost::instance();
    host.setDataDir(dir);
    host.setTempDir(m_paths.tempDir);
    host.setPluginDir(pluginDir());
    host.setPrompts(&m_prompts);
    host.ScanPlugins(pluginDir());
    host.seedLookupSetup();
    host.LoadPriorityList();
    emit pluginsChanged();
}

void FolderSession::clearLists()
{
    m_titleList.clear();
    m_volumeList.clear();
    m_searchList.clear();
    m_downloadList.clear();
    for (ListKind k : {ListKind::Base, ListKind::Details, ListKind::Find, ListKind::Download})
        emit listRebuilt(k);
}

void FolderSession::setTotalsSettings(const TotalsSettings &s)
{
    m_totalsSettings = s;
    startTotals();
    if (!m_titleTotals.isEmpty() || !m_volumeList.empty()) {
        m_titleTotals = titleTotalsText(rows(), m_volumeList, m_names, m_totalsSettings);
        emit titleTotalsChanged(m_titleTotals);
    }
}

void FolderSession::reloadListSettings()
{
    m_lists = readListSettings(dataDir());
    // The title keys take effect at the next rebuild of the title list.
    m_titleKeys = titleKeysFor(m_lists);
    m_rowCommandsFor.reset();
    for (ListKind k : {ListKind::Base, ListKind::Details, ListKind::Find}) {
        sortList(k);
    }
    emit commandsChanged();
}

void FolderSession::reloadItemNames()
{
    m_names = ItemNames::read(dataDir());
    m_collection->setSingleVolumeMarker(m_names.singleVolumeMarker());
    m_rowCommandsFor.reset();
    emit commandsChanged();
    // Panels 1 and 2 carry names and units too.
    startTotals();
}

const RowList &FolderSession::list(ListKind kind) const
{
    switch (kind) {
    case ListKind::Base: return m_titleList;
    case ListKind::Details: return m_volumeList;
    case ListKind::Find: return m_searchList;
    case ListKind::Download: return m_downloadList;
    }
    return m_titleList;
}

void FolderSession::setCurrentRow(int row)
{
    if (row == m_currentRow)
        return;
    m_currentRow = row;
    emit currentRowChanged(row);
}

void FolderSession::setRowCommandsFor(std::optional<ListKind> kind)
{
    m_rowCommandsFor = kind;
    emit commandsChanged();
}

void FolderSession::buildTitleList()
{
    const std::optional<RowFilter> filter = m_titleFilter ? m_titleFilter() : std::optional<RowFilter>(RowFilter{});
    // With no tree node selected the title list is empty.
    if (!filter)
        m_titleList.clear();
    else
        m_titleList = BuildTitleList(m_collection->rows(), m_titleKeys, *filter);
    m_volumeList.clear();
    m_titleTotals.clear();
    if (!m_titleList.empty())
        sortInPlace(ListKind::Base);
    emit listRebuilt(ListKind::Base);
    emit listRebuilt(ListKind::Details);
    emit titlesBuilt(int(m_titleList.size()));
}

void FolderSession::selectTitles(const std::vector<int> &titleRows)
{
    if (titleRows.empty())
        return;
    m_volumeList.clear();
    const std::optional<RowFilter> filter = m_titleFilter ? m_titleFilter() : std::nullopt;
    // Several titles fill the volume list together only with BaseSelect/Mode.
    const size_t taken = baseSelectMode() ? titleRows.size() : 1;
    const std::vector<int> titles(titleRows.begin(), titleRows.begin() + std::ptrdiff_t(taken));
    CollectVolumesOfTitles(m_collection->rows(), m_titleKeys, titles, filter.has_value(),
                           filter.value_or(RowFilter{}), m_volumeList);
    setCurrentRow(titles.back());
    // Before sorting: panel 5 names the title collected last.
    m_titleTotals = titleTotalsText(rows(), m_volumeList, m_names, m_totalsSettings);
    emit titleTotalsChanged(m_titleTotals);
    sortList(ListKind::Details);
}

void FolderSession::MainShowRefresh()
{
    // A reload is on its way: it rebuilds everything from the file.
    if (m_reloadPending)
        return;
    m_rowCommandsFor.reset();
    m_titleList.clear();
    m_volumeList.clear();
    emit listRebuilt(ListKind::Base);
    emit listRebuilt(ListKind::Details);
    emit refreshing();
    // A header-click order of the titles survives the rebuild.
    buildTitleList();
    emit refreshed();
    emit commandsChanged();
    startTotals();
}

void FolderSession::showVolumes(const RowList &volumes)
{
    m_volumeList = volumes;
    m_titleTotals = titleTotalsText(rows(), m_volumeList, m_names, m_totalsSettings);
    emit titleTotalsChanged(m_titleTotals);
    sortList(ListKind::Details);
}

void FolderSession::setListRows(ListKind kind, RowList rows)
{
    const_cast<RowList &>(list(kind)) = std::move(rows);
    sortList(kind);
    emit commandsChanged();
}

void FolderSession::resetColumnSortStates()
{
    m_sortState.fill(0);
}

void FolderSession::sortList(ListKind kind)
{
    sortInPlace(kind);
    emit listRebuilt(kind);
}

void FolderSession::sortInPlace(ListKind kind)
{
    RowList *list = const_cast<RowList *>(&this->list(kind));
    const int state = columnSortState(kind);
    if (state != 0)
        SortRowsByItem(rows(), std::abs(state), columnSortDirection(state), *list, markerText());
    else if (const SortKeys *keys = initialKeys(m_lists, kind))
        ApplyInitialSort(rows(), *list, *keys, markerText());
}

void FolderSession::startTotals()
{
    m_totals->start(std::make_shared<const Rows>(m_collection->rows()), m_totalsSettings);
}

bool FolderSession::restoreUndo()
{
    // The copy is of the collection's own file: while bulk-registration
    // candidates are the active file neither may be written over the other.
    if (m_collection->isDownloadActive())
        return false;
    const bool hadCopy = QFileInfo::exists(m_collection->undoFilePath());
    if (!m_collection->RestoreUndoCopy()) {
        // Declined or failed: the copy is still there and still offered.
        if (hadCopy)
            return false;
        m_undoAvailable = false;
        m_searchList.clear();
        emit listRebuilt(ListKind::Find);
        emit commandsChanged();
        MainShowRefresh();
        return false;
    }
    // The reload the collection asked for empties every list.
    m_undoAvailable = false;
    emit commandsChanged();
    return true;
}

SearchResult FolderSession::runSearch(const SearchCriteria &c)
{
    m_lastSearch = c;
    SearchResult r = RunSearch(rows(), c, m_totalsSettings);
    m_searchList = r.rows;
    sortInPlace(ListKind::Find);
    r.rows = m_searchList;
    emit listRebuilt(ListKind::Find);
    if (c.codeList)
        emit searchStatusChanged(4, CodeListStatusText(qsizetype(r.rows.size()), r.amount, m_names));
    else
        emit searchStatusChanged(5, DetailSearchStatusText(qsizetype(r.rows.size()), r.amount, m_names));
    emit commandsChanged();
    return r;
}

void FolderSession::rerunSearch()
{
    if (m_lastSearch) {
        runSearch(*m_lastSearch);
        return;
    }
    m_searchList.clear();
    emit listRebuilt(ListKind::Find);
    emit commandsChanged();
}

void FolderSession::clearSearch()
{
    m_lastSearch.reset();
    m_searchList.clear();
    emit listRebuilt(ListKind::Find);
    emit commandsChanged();
}

RowList FolderSession::volumesOfTitles(const std::vector<int> &titleRows) const
{
    RowList volumes;
    const std::optional<RowFilter> filter = m_titleFilter ? m_titleFilter() : std::nullopt;
    for (int title : titleRows)
        if (title >= 0 && title < int(rows().size()))
            CollectVolumes(rows(), m_titleKeys, title, filter.has_value(), filter.value_or(RowFilter{}), volumes);
    return volumes;
}

void FolderSession::rebuildDownloadList()
{
    m_downloadList.resize(rows().size());
    std::iota(m_downloadList.begin(), m_downloadList.end(), 0);
    if (const int state = columnSortState(ListKind::Download); state != 0)
        SortRowsByItem(rows(), std::abs(state), columnSortDirection(state), m_downloadList, markerText());
    emit listRebuilt(ListKind::Download);
    if (m_downloadList.empty())
        emit candidatesGone();
}

const QStringList &FolderSession::unbuiltCommands()
{
    static const QStringList names = [] {
        QStringList n{u"TBtnDownloadStop"_s};
        // Of the row commands "すべて選択", the revision commands, the bulk
        // revision, the deletions and "リンク表示" have their work today;
        // printing follows the search list.
        for (const QString &c : allListCommands())
            if (!c.endsWith(u"SelectAll") && !c.endsWith(u"Revision") && !c.endsWith(u"Delete")
                && !c.endsWith(u"Link") && c != u"mnuMainPrint" && c != u"TBtnPrint")
                n << c;
        // Export has its work (the exchange commands).
        for (const QString &c : {u"mnuMainExport"_s, u"TBtnKategorieExport"_s, u"TBtnExport"_s})
            n.removeAll(c);
        // The bulk registration's stop and the download list's delete and
        // "再ISBN検索" have their work.
        for (const QString &c : {u"TBtnDownloadStop"_s, u"TBtnDLDelete"_s, u"PmnuDLDelete"_s, u"PmnuDLReISBN"_s})
            n.removeAll(c);
        return n;
    }();
    return names;
}

QHash<QString, bool> userCategoryCommandStates(const UserCategoryFacts &uk, bool onCategoryPage)
{
    QHash<QString, bool> s;
    const bool node = uk.shown && uk.nodeSelected;
    const auto set = [&s](const QString &command, bool on) {
        for (const QString &prefix : {u"mnuMain"_s, u"TBtn"_s, u"Pmnu"_s})
            s.insert(prefix + command, on);
    };
    set(u"UKNew"_s, node && onCategoryPage);
    set(u"UKRename"_s, node && !uk.rootSelected && onCategoryPage);
    set(u"UKDelete"_s, node && !uk.rootSelected && onCategoryPage);
    set(u"UKUp"_s, node && !uk.rootSelected);
    set(u"UKDown"_s, node && !uk.rootSelected);
    set(u"UKExpand"_s, uk.shown);
    set(u"UKCollapse"_s, uk.shown);
    s.insert(u"mnuMainUK"_s, uk.shown);
    return s;
}

QHash<QString, bool> FolderSession::commandStates(const WindowFacts &f) const
{
    QHash<QString, bool> s = DisableListCommands(
        {!m_volumeList.empty(), !m_searchList.empty(), f.searchInReportMode});
    if (m_rowCommandsFor)
        EnableListCommands(s, *m_rowCommandsFor);
    s.insert(userCategoryCommandStates(f.userCategories, f.page == MainPage::Category));

    const bool onDir = f.page == MainPage::DataDir;
    for (const QString &n : {u"mnuMainDataDirNew"_s, u"TBtnDataDirNew"_s, u"mnuDataDirAdd"_s})
        s.insert(n, onDir);
    for (const QString &n : {u"mnuMainDataDirDelete"_s, u"TBtnDataDirDelete"_s, u"mnuDataDirDelete"_s})
        s.insert(n, onDir && f.dataDirSelected);
    // A page hidden by the display settings cannot be reached by a command.
    s.insert(u"mnuMainDirList"_s, f.pages.dataDir);
    s.insert(u"mnuMainFind"_s, f.pages.find);
    s.insert(u"mnuMainLumpFind"_s, f.pages.allSave);
    s.insert(u"mnuMainUndo"_s, m_undoAvailable && !m_collection->isDownloadActive());
    for (const QString &n : {u"mnuMainNew"_s, u"TBtnBaseNew"_s, u"mnuMainClose"_s, u"mnuMainListViewBase"_s, u"mnuMainListViewDetails"_s,
                             u"mnuMainRefresh"_s, u"TBtnMainRefresh"_s, u"mnuMainListViewCustomize"_s,
                             u"mnuMainShowSet"_s, u"mnuMainColor"_s, u"mnuMainFont"_s, u"mnuMainItemName"_s,
                             u"mnuMainISBNSearchSet"_s, u"mnuMainPluginFolder"_s, u"mnuMainPluginDownload"_s,
                             u"mnuMainHelpList"_s, u"mnuMainManual"_s, u"mnuMainBBS"_s, u"mnuMainAbout"_s,
                             u"TBtnHelpList"_s, u"TBtnBaseGroupe"_s, u"TBtnDetailsList"_s, u"TBtnFindList"_s})
        s.insert(n, true);
    // Backup and import work on the open folder whatever the page shows.
    for (const QString &n : {u"mnuMainAllInport"_s, u"mnuMainAllExport"_s, u"TBtnMainExport"_s, u"TBtnMainInport"_s})
        s.insert(n, true);
    // Statistics and the data sort work on the whole open collection.
    for (const QString &n : {u"mnuMainDataSort"_s, u"TBtnMainDataSort"_s, u"mnuMainStatistics"_s, u"TBtnStatistics"_s})
        s.insert(n, true);
    for (const QString &n : unbuiltCommands())
        s.insert(n, false);
    // While a bulk run or its candidates hold the window no other job starts.
    if (f.bulkMode)
        for (const QString &n : {u"mnuMainNew"_s, u"TBtnBaseNew"_s, u"TBtnMainDataSort"_s, u"TBtnMainExport"_s,
                                 u"TBtnMainInport"_s, u"TBtnMainRefresh"_s, u"mnuMainRefresh"_s})
            s.insert(n, false);
    return s;
}

} // namespace korvel
