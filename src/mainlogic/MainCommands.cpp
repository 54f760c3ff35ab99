/*
 * Maps each Command to the objectName of its widget and the menu it belongs to, and works out from
 * the session and window facts which commands and pages are available. kCommands has one row per
 * enum value, in enum order, so a command's row is found by indexing with its value; a
 * static_assert keeps the table and kCommandCount in step. commandNamed goes the other way through
 * a hash built once from the same table. commandStates starts from what an open folder allows,
 * then applies its rules one after another. Later steps override earlier ones, so their order
 * matters: the final hold switches off menus and jobs while a bulk run or the search thumbnails
 * are in progress.
 */
#include "MainCommands.h"

#include <QHash>
#include <QString>
#include <initializer_list>
#include <iterator>

namespace korvel {

namespace {

// One table row: the command, its widget's objectName, and its top-level menu. The menu is None
// for toolbar buttons, popups, page buttons and the menu titles themselves.
struct CommandEntry {
    Command id;
    const char *objectName;
    CommandMenu menu;
};

using M = CommandMenu;
using C = Command;

// In the order of the enum; a static check below keeps the two in step.
constexpr CommandEntry kCommands[] = {
    {C::FileMenu, "mnuMainFile", M::None},
    {C::EditMenu, "mnuMainEdit", M::None},
    {C::ViewMenu, "mnuMainShow", M::None},
    {C::SettingsMenu, "mnuMainOption", M::None},
    {C::PluginMenu, "mnuMainPulgin", M::None},
    {C::HelpMenu, "mnuMainHelp", M::None},

    {C::NewRow, "mnuMainNew", M::File},
    {C::AddDataFolder, "mnuMainDataDirNew", M::File},
    {C::RemoveDataFolder, "mnuMainDataDirDelete", M::File},
    {C::Import, "mnuMainAllInport", M::File},
    {C::Export, "mnuMainExport", M::File},
    {C::Backup, "mnuMainAllExport", M::File},
    {C::Print, "mnuMainPrint", M::File},
    {C::Quit, "mnuMainClose", M::File},

    {C::SelectAll, "mnuMainSelectAll", M::Edit},
    {C::Revise, "mnuMainBaseRevision", M::Edit},
    {C::ReviseItem, "mnuMainBaseAllRevision", M::Edit},
    {C::Delete, "mnuMainDelete", M::Edit},
    {C::Undo, "mnuMainUndo", M::Edit},
    {C::DataSort, "mnuMainDataSort", M::Edit},
    {C::CategorySetup, "mnuMainKategorie", M::Edit},
    {C::UserCategoryMenu, "mnuMainUK", M::Edit},
    {C::NewFolder, "mnuMainUKNew", M::Edit},
    {C::RenameFolder, "mnuMainUKRename", M::Edit},
    {C::FolderUp, "mnuMainUKUp", M::Edit},
    {C::FolderDown, "mnuMainUKDown", M::Edit},
    {C::DeleteFolder, "mnuMainUKDelete", M::Edit},
    {C::ExpandFolders, "mnuMainUKExpand", M::Edit},
    {C::CollapseFolders, "mnuMainUKCollapse", M::Edit},

    {C::ShowDataFolders, "mnuMainDirList", M::View},
    {C::GoToTitles, "mnuMainListViewBase", M::View},
    {C::GoToVolumes, "mnuMainListViewDetails", M::View},
    {C::ShowSearch, "mnuMainFind", M::View},
    {C::ShowBulkRegistration, "mnuMainLumpFind", M::View},
    {C::VolumeModeMenu, "mnuMainDetailsIcon", M::View},
    {C::VolumeReport, "mnuMainDetailsIconD", M::View},
    {C::VolumeLargeThumbnails, "mnuMainDetailsIconG", M::View},
    {C::VolumeSmallThumbnails, "mnuMainDetailsIconM", M::View},
    {C::VolumeUserThumbnails, "mnuMainDetailsCustom", M::View},
    {C::SearchModeMenu, "mnuMainFindIcon", M::View},
    {C::SearchReport, "mnuMainFindIconD", M::View},
    {C::SearchLargeThumbnails, "mnuMainFindIconG", M::View},
    {C::SearchSmallThumbnails, "mnuMainFindIconM", M::View},
    {C::Statistics, "mnuMainStatistics", M::View},
    {C::Refresh, "mnuMainRefresh", M::View},

    {C::ListSettings, "mnuMainListViewCustomize", M::Settings},
    {C::DisplaySettings, "mnuMainShowSet", M::Settings},
    {C::Colors, "mnuMainColor", M::Settings},
    {C::ListFont, "mnuMainFont", M::Settings},
    {C::ItemNames, "mnuMainItemName", M::Settings},
    {C::EntrySettings, "mnuMainEntrySet", M::Settings},
    {C::KindCodes, "mnuMainKindCode", M::Settings},
    {C::LookupSettings, "mnuMainISBNSearchSet", M::Settings},

    {C::OpenPluginFolder, "mnuMainPluginFolder", M::Plugin},
    {C::PluginDownloads, "mnuMainPluginDownload", M::Plugin},

    {C::HelpContents, "mnuMainHelpList", M::Help},
    {C::Manual, "mnuMainManual", M::Help},
    {C::QuestionBoard, "mnuMainBBS", M::Help},
    {C::About, "mnuMainAbout", M::Help},

    {C::NewRowTool, "TBtnBaseNew", M::None},
    {C::DataSortTool, "TBtnMainDataSort", M::None},
    {C::BackupTool, "TBtnMainExport", M::None},
    {C::ImportTool, "TBtnMainInport", M::None},
    {C::RefreshTool, "TBtnMainRefresh", M::None},
    {C::StatisticsTool, "TBtnStatistics", M::None},
    {C::HelpContentsTool, "TBtnHelpList", M::None},

    {C::AddDataFolderTool, "TBtnDataDirNew", M::None},
    {C::RemoveDataFolderTool, "TBtnDataDirDelete", M::None},
    {C::AddDataFolderPopup, "mnuDataDirAdd", M::None},
    {C::RemoveDataFolderPopup, "mnuDataDirDelete", M::None},

    {C::NewFolderTool, "TBtnUKNew", M::None},
    {C::RenameFolderTool, "TBtnUKRename", M::None},
    {C::FolderUpTool, "TBtnUKUp", M::None},
    {C::FolderDownTool, "TBtnUKDown", M::None},
    {C::DeleteFolderTool, "TBtnUKDelete", M::None},
    {C::ExpandFoldersTool, "TBtnUKExpand", M::None},
    {C::CollapseFoldersTool, "TBtnUKCollapse", M::None},
    {C::NewRowPopup, "PopupMainNew", M::None},
    {C::NewFolderPopup, "PmnuUKNew", M::None},
    {C::RenameFolderPopup, "PmnuUKRename", M::None},
    {C::FolderUpPopup, "PmnuUKUp", M::None},
    {C::FolderDownPopup, "PmnuUKDown", M::None},
    {C::DeleteFolderPopup, "PmnuUKDelete", M::None},

    {C::TitleReviseTool, "TBtnBaseRevision", M::None},
    {C::TitleReviseItemTool, "TBtnBaseAllRevision", M::None},
    {C::TitleDeleteTool, "TBtnBaseDelete", M::None},
    {C::TitleListSettingsTool, "TBtnBaseGroupe", M::None},
    {C::TitleSelectAllPopup, "PmnuBaseSelectAll", M::None},
    {C::TitleRevisePopup, "PmnuBaseRevision", M::None},
    {C::TitleReviseItemPopup, "PmnuBaseAllRevision", M::None},
    {C::TitleDeletePopup, "PmnuBaseDelete", M::None},

    {C::VolumeReviseTool, "TBtnDetailsRevision", M::None},
    {C::VolumeReviseItemTool, "TBtnDetailsAllRevision", M::None},
    {C::VolumeDeleteTool, "TBtnDetailsDelete", M::None},
    {C::VolumeExportTool, "TBtnKategorieExport", M::None},
    {C::VolumeReportTool, "TBtnDetailsIcnD", M::None},
    {C::VolumeLargeThumbnailsTool, "TBtnDetailsIcnG", M::None},
    {C::VolumeSmallThumbnailsTool, "TBtnDetailsIcnM", M::None},
    {C::VolumeUserThumbnailsTool, "TBtnDetailsCustom", M::None},
    {C::VolumeListSettingsTool, "TBtnDetailsList", M::None},
    {C::VolumeStopTool, "TBtnDetailsStop", M::None},
    {C::VolumeSelectAllPopup, "PmnuDetailsSelectAll", M::None},
    {C::VolumeLinkPopup, "PmnuDetailsLink", M::None},
    {C::VolumeStoragePlacePopup, "PmnuDetailsCavinet", M::None},
    {C::VolumeRevisePopup, "PmnuDetailsRevision", M::None},
    {C::VolumeReviseItemPopup, "PmnuDetailsAllRevision", M::None},
    {C::VolumeDeletePopup, "PmnuDetailsDelete", M::None},

    {C::SearchDetails, "btnFindDetails", M::None},
    {C::SearchCodes, "btnFindISBN", M::None},
    {C::SearchReviseTool, "TBtnFindRevision", M::None},
    {C::SearchReviseItemTool, "TBtnFindAllRevision", M::None},
    {C::SearchDeleteTool, "TBtnFindDelete", M::None},
    {C::SearchExportTool, "TBtnExport", M::None},
    {C::SearchPrintTool, "TBtnPrint", M::None},
    {C::SearchReportTool, "TBtnFindIcnD", M::None},
    {C::SearchLargeThumbnailsTool, "TBtnFindIcnG", M::None},
    {C::SearchSmallThumbnailsTool, "TBtnFindIcnM", M::None},
    {C::SearchListSettingsTool, "TBtnFindList", M::None},
    {C::SearchStopTool, "TBtnFindStop", M::None},
    {C::SearchSelectAllPopup, "PmnuFindSelectAll", M::None},
    {C::SearchLinkPopup, "PmnuFindLink", M::None},
    {C::SearchStoragePlacePopup, "PmnuFindCavinet", M::None},
    {C::SearchRevisePopup, "PmnuFindRevision", M::None},
    {C::SearchReviseItemPopup, "PmnuFindAllRevision", M::None},
    {C::SearchDeletePopup, "PmnuFindDelete", M::None},

    {C::BulkSearch, "BtnDLISBN", M::None},
    {C::BulkRegister, "BtnDLSave", M::None},
    {C::BulkCancel, "BtnDLCancel", M::None},
    {C::AcquireSearch, "BtnDLISBNSearch", M::None},
    {C::BulkStopTool, "TBtnDownloadStop", M::None},
    {C::CandidateReviseTool, "TBtnDLRevision", M::None},
    {C::CandidateReviseItemTool, "TBtnDLAllRevision", M::None},
    {C::CandidateDeleteTool, "TBtnDLDelete", M::None},
    {C::CandidateLookUpAgainPopup, "PmnuDLReISBN", M::None},
    {C::CandidateSelectAllPopup, "PmnuDLSelectAll", M::None},
    {C::CandidateRevisePopup, "PmnuDLRevision", M::None},
    {C::CandidateReviseItemPopup, "PmnuDLAllRevision", M::None},
    {C::CandidateDeletePopup, "PmnuDLDelete", M::None},
};

// Checked at compile time: the table has exactly kCommandCount rows, and row i holds the command
// whose value is i. commandObjectName, commandMenu and the hold loop in commandStates rely on this
// when they index by value.
constexpr bool tableInEnumOrder()
{
    if (std::size(kCommands) != kCommandCount)
        return false;
    for (std::size_t i = 0; i < std::size(kCommands); ++i)
        if (std::size_t(kCommands[i].id) != i)
            return false;
    return true;
}
static_assert(tableInEnumOrder(), "kCommands must name every command once, in the order of the enum");

// The selection-dependent commands of each list (besides the Edit menu's).
constexpr Command kTitleRowCommands[] = {C::TitleReviseTool,   C::TitleReviseItemTool,  C::TitleDeleteTool,
                                         C::TitleSelectAllPopup, C::TitleRevisePopup, C::TitleReviseItemPopup,
                                         C::TitleDeletePopup};
// The link and storage-place popups are not in these groups, because commandStates sets them under
// their own conditions.
constexpr Command kVolumeRowCommands[] = {C::VolumeReviseTool,     C::VolumeReviseItemTool, C::VolumeDeleteTool,
                                          C::VolumeSelectAllPopup, C::VolumeRevisePopup,    C::VolumeReviseItemPopup,
                                          C::VolumeDeletePopup};
constexpr Command kSearchRowCommands[] = {C::SearchReviseTool,     C::SearchReviseItemTool, C::SearchDeleteTool,
                                          C::SearchSelectAllPopup, C::SearchRevisePopup,    C::SearchReviseItemPopup,
                                          C::SearchDeletePopup};
// The candidate list's group also contains the look-up-again popup, which no other list has.
constexpr Command kCandidateRowCommands[] = {
    C::CandidateReviseTool,     C::CandidateReviseItemTool, C::CandidateDeleteTool,      C::CandidateLookUpAgainPopup,
    C::CandidateSelectAllPopup, C::CandidateRevisePopup,    C::CandidateReviseItemPopup, C::CandidateDeletePopup};

} // namespace

// Indexes the table by the command's value. The text is a string literal, so the returned view
// stays valid for the whole run.
QLatin1StringView commandObjectName(Command c)
{
    return QLatin1StringView(kCommands[std::size_t(c)].objectName);
}

// The hash is built from every row on the first call. Lookup is case-sensitive, and an objectName
// not in the table gives nullopt.
std::optional<Command> commandNamed(QStringView objectName)
{
    static const QHash<QString, Command> byName = [] {
        QHash<QString, Command> h;
        for (const CommandEntry &e : kCommands)
            h.insert(QLatin1StringView(e.objectName), e.id);
        return h;
    }();
    const auto it = byName.constFind(objectName.toString());
    if (it == byName.cend())
        return std::nullopt;
    return *it;
}

// Returns None for every command outside the six menus, including the menu titles themselves.
CommandMenu commandMenu(Command c) { return kCommands[std::size_t(c)].menu; }

// Gives the command for a menu's own title entry; None has no such entry.
std::optional<Command> menuCommand(CommandMenu m)
{
    switch (m) {
    case CommandMenu::File: return C::FileMenu;
    case CommandMenu::Edit: return C::EditMenu;
    case CommandMenu::View: return C::ViewMenu;
    case CommandMenu::Settings: return C::SettingsMenu;
    case CommandMenu::Plugin: return C::PluginMenu;
    case CommandMenu::Help: return C::HelpMenu;
    case CommandMenu::None: break;
    }
    return std::nullopt;
}

CommandStates commandStates(const SessionFacts &s, const WindowFacts &w)
{
    CommandStates out;
    // set takes a brace list of commands; setAll takes any range, such as the row-command arrays.
    const auto set = [&out](std::initializer_list<Command> ids, bool on) {
        for (Command c : ids)
            out.set(c, on);
    };
    const auto setAll = [&out](const auto &ids, bool on) {
        for (Command c : ids)
            out.set(c, on);
    };

    // Work that needs nothing but an open folder.
    set({C::FileMenu, C::EditMenu, C::ViewMenu, C::SettingsMenu, C::PluginMenu, C::HelpMenu,
         C::NewRow, C::NewRowTool, C::NewRowPopup, C::Quit, C::Import, C::ImportTool, C::Backup, C::BackupTool,
         C::DataSort, C::DataSortTool, C::Statistics, C::StatisticsTool, C::CategorySetup,
         C::GoToTitles, C::GoToVolumes, C::Refresh, C::RefreshTool,
         C::VolumeModeMenu, C::VolumeReport, C::VolumeLargeThumbnails, C::VolumeSmallThumbnails,
         C::VolumeUserThumbnails, C::SearchModeMenu, C::SearchReport, C::SearchLargeThumbnails,
         C::SearchSmallThumbnails, C::VolumeReportTool, C::VolumeLargeThumbnailsTool, C::VolumeSmallThumbnailsTool,
         C::VolumeUserThumbnailsTool, C::SearchReportTool, C::SearchLargeThumbnailsTool, C::SearchSmallThumbnailsTool,
         C::ListSettings, C::DisplaySettings, C::Colors, C::ListFont, C::ItemNames, C::EntrySettings, C::KindCodes,
         C::LookupSettings, C::OpenPluginFolder, C::PluginDownloads,
         C::HelpContents, C::Manual, C::QuestionBoard, C::About, C::HelpContentsTool,
         C::TitleListSettingsTool, C::VolumeListSettingsTool, C::SearchListSettingsTool,
         C::SearchDetails, C::SearchCodes},
        true);

    // Data folders are added and removed on their page.
    const bool onDir = w.page == MainPage::DataDir;
    set({C::AddDataFolder, C::AddDataFolderTool, C::AddDataFolderPopup}, onDir);
    set({C::RemoveDataFolder, C::RemoveDataFolderTool, C::RemoveDataFolderPopup}, onDir && w.dataDirSelected);

    // A page hidden by the display settings cannot be reached by a command.
    out.set(C::ShowDataFolders, w.pages.dataDir);
    out.set(C::ShowSearch, w.pages.find);
    out.set(C::ShowBulkRegistration, w.pages.allSave);

    // The undo copy is of the collection's own file.
    out.set(C::Undo, s.undoAvailable && !s.downloadActive);

    // User categories: creating needs a node, renaming, moving and
    // deleting a node other than the root; the folder commands that change
    // the tree's shape need the category page.
    const UserCategoryFacts &uk = w.userCategories;
    const bool node = uk.shown && uk.nodeSelected;
    const bool onCategory = w.page == MainPage::Category;
    // The User category menu depends only on the tree being shown; its entries get their own
    // conditions below.
    out.set(C::UserCategoryMenu, uk.shown);
    set({C::NewFolder, C::NewFolderTool, C::NewFolderPopup}, node && onCategory);
    set({C::RenameFolder, C::RenameFolderTool, C::RenameFolderPopup, C::DeleteFolder, C::DeleteFolderTool,
         C::DeleteFolderPopup},
        node && !uk.rootSelected && onCategory);
    set({C::FolderUp, C::FolderUpTool, C::FolderUpPopup, C::FolderDown, C::FolderDownTool, C::FolderDownPopup},
        node && !uk.rootSelected);
    set({C::ExpandFolders, C::ExpandFoldersTool, C::CollapseFolders, C::CollapseFoldersTool}, uk.shown);

    // Export takes the list shown; printing prints the search list's report.
    out.set(C::Export, s.volumeListHasLines || s.searchListHasLines);
    // Each list's own export button needs lines in that list, while the File menu's Export needs
    // lines in either list.
    out.set(C::VolumeExportTool, s.volumeListHasLines);
    out.set(C::SearchExportTool, s.searchListHasLines);
    set({C::Print, C::SearchPrintTool}, s.searchListHasLines && w.searchInReportMode);

    // Selection-dependent commands: the Edit menu's and those of the list
    // whose lines are selected. "リンク表示" and "保管場所表示" need the
    // current row to have what they open. While the search list's
    // thumbnails are made no row command works.
    const std::optional<ListKind> rows = w.searchThumbnailsBuilding ? std::nullopt : s.rowCommandsFor;
    set({C::SelectAll, C::Revise, C::ReviseItem, C::Delete}, rows.has_value());
    // rows is nullopt while the search thumbnails are being made, so every group here is off then.
    // Otherwise only the group of rowCommandsFor's list is on. Example: Find, with nothing
    // building, turns on the four Edit commands and kSearchRowCommands and turns the other three
    // groups off.
    setAll(kTitleRowCommands, rows == ListKind::Base);
    setAll(kVolumeRowCommands, rows == ListKind::Details);
    setAll(kSearchRowCommands, rows == ListKind::Find);
    setAll(kCandidateRowCommands, rows == ListKind::Download);
    // The link and storage-place popups need both their own list and the current row's fact.
    out.set(C::VolumeLinkPopup, rows == ListKind::Details && s.currentRowHasLink);
    out.set(C::SearchLinkPopup, rows == ListKind::Find && s.currentRowHasLink);
    out.set(C::VolumeStoragePlacePopup, rows == ListKind::Details && s.currentRowHasStoragePlace);
    out.set(C::SearchStoragePlacePopup, rows == ListKind::Find && s.currentRowHasStoragePlace);

    // The bulk registration page follows its run.
    const bool idle = w.bulk == BulkPhase::Idle;
    set({C::BulkSearch, C::AcquireSearch}, idle);
    set({C::BulkRegister, C::BulkCancel}, w.bulk == BulkPhase::Pending);
    // Idle enables the two searches, Pending enables register and cancel, and Running or Acquiring
    // enables the stop button.
    out.set(C::BulkStopTool, w.bulk == BulkPhase::Running || w.bulk == BulkPhase::Acquiring);
    // "中止" stops thumbnails while they are being made.
    out.set(C::VolumeStopTool, w.volumeThumbnailsBuilding);
    // SearchStopTool is a None row, so the hold below leaves it on while the search thumbnails are
    // being made.
    out.set(C::SearchStopTool, w.searchThumbnailsBuilding);

    // While a bulk run or its candidates, or the search list's thumbnails,
    // hold the window no other job starts and no other folder opens: the
    // menus are off with every entry in them (their shortcuts too), and so
    // are the main toolbar's jobs.
    const auto holdMenusAndJobs = [&] {
        // Switches off every entry of the File, Edit, View, Settings and Plugin menus, so only the
        // Help menu stays usable. None rows are not touched by this loop; of those, only the
        // listed main-toolbar jobs and popup are switched off after it.
        for (std::size_t i = 0; i < kCommandCount; ++i) {
            const CommandMenu m = kCommands[i].menu;
            if (m != CommandMenu::None && m != CommandMenu::Help)
                out.set(Command(i), false);
        }
        set({C::FileMenu, C::EditMenu, C::ViewMenu, C::SettingsMenu, C::PluginMenu, C::NewRowTool, C::NewRowPopup,
             C::DataSortTool, C::BackupTool, C::ImportTool, C::RefreshTool},
            false);
    };
    // Runs after every rule above, so it overrides anything they switched on. Example: during a
    // Running bulk phase, Quit and Undo end up off, while BulkStopTool, a None row, stays on.
    if (!idle)
        holdMenusAndJobs();
    // Holds the menus as a bulk run does, and also switches off the search page's own buttons and
    // the two bulk searches.
    if (w.searchThumbnailsBuilding) {
        holdMenusAndJobs();
        // Of the search page only "中止" works.
        set({C::BulkSearch, C::AcquireSearch, C::SearchDetails, C::SearchCodes, C::SearchListSettingsTool,
             C::SearchExportTool, C::SearchPrintTool, C::SearchReportTool, C::SearchLargeThumbnailsTool,
             C::SearchSmallThumbnailsTool},
            false);
    }

    // The pages: a bulk run keeps its own page only, the search list's
    // thumbnails keep the search page; otherwise the display settings
    // decide (the category page is always there).
    const bool searchHolds = w.searchThumbnailsBuilding;
    // DataDir needs its setting, an idle bulk phase and no search hold. Category needs only idle
    // and no hold. Find stays shown during the search thumbnails, because that is the page they
    // hold. Download is shown when its setting is on or a bulk run is not idle, so a run keeps its
    // page even when the settings hide it, except while the search thumbnails are being made.
    out.setPageShown(MainPage::DataDir, w.pages.dataDir && idle && !searchHolds);
    out.setPageShown(MainPage::Category, idle && !searchHolds);
    out.setPageShown(MainPage::Find, w.pages.find && idle);
    out.setPageShown(MainPage::Download, (w.pages.allSave || !idle) && !searchHolds);
    return out;
}

} // namespace korvel
