#include "FolderSession.h"
#include "PluginHost.h"
#include "StopFlag.h"

#include <QDir>
#include <QFileInfo>
#include <numeric>
#include <utility>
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
    connect(c, &Collection::rowsChanged, this, &FolderSession::collectionChanged);
    connect(c, &Collection::stampChanged, this, &FolderSession::stampChanged);
    // A book just added is the current one, before the lists follow it: its
    // category node is chosen when none was, and the preview shows it.
    connect(c, &Collection::rowAppended, this, &FolderSession::setCurrentRow);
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
    if (--m_s.m_operations != 0)
        return;
    if (m_s.m_reloadPending)
        m_s.postReload();
    else
        m_s.applyChanges();
}

void FolderSession::collectionChanged(const RowsChange &change)
{
    // A reload builds every list from the file; nothing is carried over.
    if (change.kind == RowsChange::Kind::Reloaded) {
        m_pendingChanges.clear();
        return;
    }
    m_pendingChanges.push_back(change);
    if (m_operations == 0)
        applyChanges();
}

void FolderSession::applyChanges()
{
    // A reload on its way rebuilds everything from the file.
    if (m_reloadPending) {
        m_pendingChanges.clear();
        return;
    }
    const std::vector<RowsChange> changes = std::exchange(m_pendingChanges, {});
    if (changes.empty())
        return;
    const std::function<int(int)> renumber = [changes](int row) {
        for (const RowsChange &c : changes)
            if (row >= 0)
                row = c.renumbered(row);
        return row;
    };

    // The selection follows its rows or is dropped, never left on a number
    // that now names another book.
    if (m_currentRow >= 0)
        setCurrentRow(renumber(m_currentRow));
    QStringList titles;
    for (const QString &no : std::as_const(m_selectedTitles)) {
        bool ok = false;
        const int old = no.toInt(&ok);
        const int row = ok ? renumber(old) : -1;
        if (row >= 0)
            titles << QString::number(row);
    }
    m_selectedTitles = titles;

    // The search list keeps the rows it found, with their new values and
    // numbers, sorted again; rows that left leave it.
    const bool searchFollows = !m_searchList.empty();
    if (searchFollows) {
        for (const RowsChange &c : changes)
            c.renumber(m_searchList);
        sortInPlace(ListKind::Find);
        emit listFollowed(ListKind::Find, renumber);
    }
    // Candidates of a bulk registration are every row of the active file.
    if (m_collection->isDownloadActive())
        rebuildDownloadList();
    // Titles group rows by their values: they are built again, and the
    // window selects the same titles again.
    MainShowRefresh();
    // Last, so the panel the search shares with the title totals shows it.
    if (searchFollows && m_lastSearch) {
        showSearchStatus(qsizetype(m_searchList.size()), CountedAmount(rows(), m_searchList, m_totalsSettings));
    }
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
    emit itemNamesChanged();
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
    if (state != 0) {
        SortRowsByItem(rows(), std::abs(state), columnSortDirection(state), *list, markerText());
        return;
    }
    const SortKeys *keys = initialKeys(m_lists, kind);
    if (keys)
        ApplyInitialSort(rows(), *list, *keys, markerText());
    // A title's volumes read in the order they are counted (1, 2 … 10,
    // 上 before 下), not in the order of their codes; the code order of the
    // first key (the default) only orders copies of one volume. Keys the
    // user chose otherwise keep their order.
    const auto byCode = [](const QString &item) { return item == u"1"_s || item.isEmpty() || item == u"-1"_s; };
    if (kind == ListKind::Details && (!keys || byCode(keys->items[0])))
        SortVolumesWithinTitles(rows(), m_titleKeys, *list);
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
    showSearchStatus(qsizetype(r.rows.size()), r.amount);
    emit commandsChanged();
    return r;
}

void FolderSession::showSearchStatus(qsizetype rows, qint64 amount)
{
    // The code list reports on panel 4, the detail search on panel 5.
    if (m_lastSearch && m_lastSearch->codeList)
        emit searchStatusChanged(4, CodeListStatusText(rows, amount, m_names));
    else
        emit searchStatusChanged(5, DetailSearchStatusText(rows, amount, m_names));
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

SessionFacts FolderSession::commandFacts() const
{
    SessionFacts f;
    f.volumeListHasLines = !m_volumeList.empty();
    f.searchListHasLines = !m_searchList.empty();
    f.rowCommandsFor = m_rowCommandsFor;
    f.undoAvailable = m_undoAvailable;
    f.downloadActive = m_collection->isDownloadActive();
    if (m_currentRow >= 0 && m_currentRow < int(rows().size())) {
        const TBase &row = rows()[size_t(m_currentRow)];
        f.currentRowHasLink = !row.item(Link).isEmpty();
        f.currentRowHasStoragePlace = !row.item(Cavinet).isEmpty();
    }
    return f;
}

} // namespace korvel
