#pragma once
// The open data folder and everything loaded from it, without widgets: the
// collection, the title, volume, search and download lists, the current row
// and list, the folder's settings that shape the lists, and the load and
// refresh sequences. Windows observe its signals and read its lists; only
// the session changes them.
#include "Collection.h"
#include "DataDirs.h"
#include "ItemNames.h"
#include "ListViewOperation.h"
#include "MainCommands.h"
#include "ProgramHome.h"
#include "Search.h"
#include "Prompts.h"
#include "Settings.h"
#include "StatusTotals.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace korvel {

class FolderSession : public QObject {
    Q_OBJECT
public:
    FolderSession(const ProgramPaths &paths, Prompts &prompts, QObject *parent = nullptr);
    ~FolderSession() override;

    const ProgramPaths &paths() const { return m_paths; }
    // The plug-in folder DLL/ beside the program.
    QString pluginDir() const { return m_paths.programDir + QStringLiteral("/DLL"); }
    QString programIni() const { return m_paths.tempDir + QStringLiteral("/Setting.ini"); }
    Prompts &prompts() const { return m_prompts; }
    Collection &collection() { return *m_collection; }
    const Collection &collection() const { return *m_collection; }
    const Rows &rows() const { return m_collection->rows(); }
    // The open folder without a trailing separator ("" before the first load).
    QString dataDir() const { return m_collection->dataDir(); }

    // --- folders
    const CurrentDataDir &currentDataDir() const { return m_current; }
    // "【name】path", shown on the data-folder page and in the caption.
    QString folderCaption() const;
    // Opens `dir` (stored as the current folder when `store`): the active
    // file becomes its BaseData.dat, then the full load runs.
    void openFolder(const CurrentDataDir &dir, bool store);
    // Asked before another folder is opened; false keeps the open one (the
    // bulk registration's candidates must not be dropped unasked).
    void setLeaveGuard(std::function<bool()> guard) { m_leaveGuard = std::move(guard); }
    bool mayLeaveFolder() { return !m_leaveGuard || m_leaveGuard(); }
    // The full reload of the open folder (refresh command, a stale data
    // file, an undo). The active file stays what it was, so a reload while
    // the download file is active reads the download file again.
    void Load();
    // Asks for Load once the running operation has returned: a write that
    // was refused or failed must not have its window rebuilt under it.
    void requestReload();
    bool reloadPending() const { return m_reloadPending; }
    // Marks a sequence of writes (a regrouping, a drop, a revision dialog
    // kept open): a queued reload that comes due inside it, for instance in
    // the event loop of a message box, waits until the sequence has ended,
    // and the lists follow the sequence's changes once, at its end.
    class Operation {
    public:
        explicit Operation(FolderSession &s) : m_s(s) { ++m_s.m_operations; }
        ~Operation();
        Operation(const Operation &) = delete;
        Operation &operator=(const Operation &) = delete;

    private:
        FolderSession &m_s;
    };

    // --- settings of the open folder
    const ItemNames &names() const { return m_names; }
    const ListSettings &listSettings() const { return m_lists; }
    const TitleKeyShown &titleKeys() const { return m_titleKeys; }
    bool baseSelectMode() const { return m_lists.baseSelectMode; }
    const TotalsSettings &totalsSettings() const { return m_totalsSettings; }
    void setTotalsSettings(const TotalsSettings &s);
    // After the list settings dialog: new title keys (used from the next
    // build of the title list), the lists re-sorted by their initial keys.
    void reloadListSettings();
    // After the item-name dialog.
    void reloadItemNames();

    // --- lists (read only to everyone else)
    const RowList &list(ListKind kind) const;
    const RowList &titleList() const { return m_titleList; }
    const RowList &volumeList() const { return m_volumeList; }
    const RowList &searchList() const { return m_searchList; }
    const RowList &downloadList() const { return m_downloadList; }

    int currentRow() const { return m_currentRow; }
    void setCurrentRow(int row);
    // The list view last used (CurrentList), by kind; none after a load.
    std::optional<ListKind> currentList() const { return m_currentList; }
    QString currentListName() const { return m_currentList ? listViewName(*m_currentList) : QString(); }
    void setCurrentList(std::optional<ListKind> kind) { m_currentList = kind; }
    // The view whose row commands are on (it has selected lines).
    std::optional<ListKind> rowCommandsFor() const { return m_rowCommandsFor; }
    void setRowCommandsFor(std::optional<ListKind> kind);
    // Selected titles as "NO" texts, reselected after a refresh.
    const QStringList &selectedTitles() const { return m_selectedTitles; }
    void setSelectedTitles(const QStringList &t) { m_selectedTitles = t; }

    // --- the title list and the volumes
    // The category tree's filter: nullopt while no node is selected (the
    // title list is then empty); an empty filter takes every row.
    using TitleFilterSource = std::function<std::optional<RowFilter>()>;
    void setTitleFilterSource(TitleFilterSource f) { m_titleFilter = std::move(f); }
    void buildTitleList();
    // A new title selection: collects the volumes of the titles (all of them
    // with BaseSelect/Mode, else the first) in one pass, sorts them.
    void selectTitles(const std::vector<int> &titleRows);
    // Status panel 5 for the collected volumes (named before sorting).
    const QString &titleTotals() const { return m_titleTotals; }
    // Titles rebuilt, selections restored by the window (after a change of
    // the rows, or of the tree that filters the titles).
    void MainShowRefresh();
    // The entry window's title as the volume list, with status panel 5
    // (ShowTitleTotals) for it.
    void showVolumes(const RowList &volumes);
    // A list filled by its page's own work (the download list after a bulk
    // run, the search list with the rows just registered), sorted by its
    // header state or initial keys.
    void setListRows(ListKind kind, RowList rows);

    // --- sorting
    // Header-click state of a list (0: sorted by the initial keys).
    int columnSortState(ListKind kind) const { return m_sortState[size_t(kind)]; }
    void setColumnSortState(ListKind kind, int state) { m_sortState[size_t(kind)] = state; }
    void resetColumnSortStates();
    // Sorts a list by its header-click state, else its initial keys, and
    // hands it to the views.
    void sortList(ListKind kind);

    // --- totals (status panels 1 and 2)
    void startTotals();
    TStatusBarShow &totalsWorker() { return *m_totals; }

    // --- search (the search page; korvelctl uses the rules directly)
    // Runs a search over the collection, keeps its criteria, sorts the
    // search list as the view does and hands it to the views; the status
    // text goes to panel 5 (detail search) or panel 4 (code list).
    SearchResult runSearch(const SearchCriteria &c);
    // Empties the search list and forgets the criteria ("クリア(&C)").
    void clearSearch();
    const std::optional<SearchCriteria> &lastSearch() const { return m_lastSearch; }
    // The rows of the given titles (representative rows), title by title
    // in the given order, under the category tree's filter.
    RowList volumesOfTitles(const std::vector<int> &titleRows) const;
    // After rows of the download list were removed: every row of the
    // active file in the download list, sorted by its header-click state.
    // Emits candidatesGone when no row is left.
    void rebuildDownloadList();

    // --- commands
    bool undoAvailable() const { return m_undoAvailable; }
    // "データを元に戻す": puts the undo copy back; its command goes off.
    bool restoreUndo();
    // What the command states need of the session: its lists, selection,
    // undo copy, active file and current row.
    SessionFacts commandFacts() const;
    // The enabled state of every command, from the session's facts and the
    // window's (the rule is korvel::commandStates).
    CommandStates commandStates(const WindowFacts &facts) const { return korvel::commandStates(commandFacts(), facts); }

signals:
    void reloaded();                          // rows read: columns, tree, captions
    void loadFinished();                      // Load done, titles built
    void pluginsChanged();                    // plug-ins scanned, priority list read
    void refreshing();                        // MainShowRefresh: rebuild the tree now
    void refreshed();                         // MainShowRefresh done: restore selections
    void listRebuilt(korvel::ListKind kind);  // a list changed: models take it anew
    void titlesBuilt(int count);              // status panel 4
    void titleTotalsChanged(const QString &text); // status panel 5
    void activeFileChanged(const QString &path);
    void currentRowChanged(int row);
    void commandsChanged();                   // command states may differ
    void itemNamesChanged();                  // headers and labels take the new names
    void totalsReady(qint64 rows, qint64 amount);
    void stampChanged(const QString &stamp);
    void searchStatusChanged(int panel, const QString &text); // status panel 4 or 5
    void candidatesGone();                    // the download list lost its last row
    // A list followed a change of the rows in place: its lines are the rows
    // it named before, renumbered, without the rows that left, and sorted
    // again. `renumber` maps a row's old number to its new one (-1: gone),
    // so views can carry their selections over.
    void listFollowed(korvel::ListKind kind, const std::function<int(int)> &renumber);

private:
    void clearLists();
    // Every change of the rows comes through here: the lists, the current
    // row, the selected titles, the search status and the totals follow it.
    void collectionChanged(const RowsChange &change);
    void applyChanges();
    // The status of the last search's list (its panel by the search's kind).
    void showSearchStatus(qsizetype rows, qint64 amount);
    void sortInPlace(ListKind kind);
    void postReload();
    void loadPlugins(const QString &dir);
    QString markerText() const { return m_names.singleVolumeMarker(); }
    void readFolderSettings(const QString &dir);

    ProgramPaths m_paths;
    Prompts &m_prompts;
    std::unique_ptr<Collection> m_collection;
    std::unique_ptr<TStatusBarShow> m_totals;
    CurrentDataDir m_current;
    QString m_activePath;

    ItemNames m_names;
    ListSettings m_lists;
    TitleKeyShown m_titleKeys{};
    TotalsSettings m_totalsSettings;

    RowList m_titleList, m_volumeList, m_searchList, m_downloadList;
    int m_currentRow = -1;
    std::optional<ListKind> m_currentList;
    std::optional<ListKind> m_rowCommandsFor;
    QStringList m_selectedTitles;
    QString m_titleTotals;
    std::array<int, 4> m_sortState{};
    TitleFilterSource m_titleFilter;
    bool m_reloadPending = false;
    int m_operations = 0;
    bool m_undoAvailable = false;
    std::optional<SearchCriteria> m_lastSearch;
    std::vector<RowsChange> m_pendingChanges;
    std::function<bool()> m_leaveGuard;
};

} // namespace korvel
