#pragma once
// The main window's commands by id, and the one rule that says which of
// them are enabled and which pages can be reached. The window knows some
// facts (the page shown, a bulk run, thumbnails being made), the session
// the others (lists, selection, undo); commandStates() turns both into the
// state of every command, and the window applies that in one place.
//
// Each id names one action, menu or button by the objectName it carries;
// those names are what tests and users' files know, so they stay as they
// are and are spelled once, in the table of MainCommands.cpp.
#include "ListViewOperation.h"
#include "Settings.h"

#include <QLatin1StringView>
#include <QStringView>
#include <array>
#include <cstddef>
#include <optional>

namespace korvel {

enum class Command {
    // The menu bar's menus.
    FileMenu,
    EditMenu,
    ViewMenu,
    SettingsMenu,
    PluginMenu,
    HelpMenu,

    // File menu.
    NewRow,
    AddDataFolder,
    RemoveDataFolder,
    Import,
    Export,
    Backup,
    Print,
    Quit,

    // Edit menu, with the category commands.
    SelectAll,
    Revise,
    ReviseItem,
    Delete,
    Undo,
    DataSort,
    CategorySetup,
    UserCategoryMenu,
    NewFolder,
    RenameFolder,
    FolderUp,
    FolderDown,
    DeleteFolder,
    ExpandFolders,
    CollapseFolders,

    // View menu.
    ShowDataFolders,
    GoToTitles,
    GoToVolumes,
    ShowSearch,
    ShowBulkRegistration,
    VolumeModeMenu,
    VolumeReport,
    VolumeLargeThumbnails,
    VolumeSmallThumbnails,
    VolumeUserThumbnails,
    SearchModeMenu,
    SearchReport,
    SearchLargeThumbnails,
    SearchSmallThumbnails,
    Statistics,
    Refresh,

    // Settings menu.
    ListSettings,
    DisplaySettings,
    Colors,
    ListFont,
    ItemNames,
    EntrySettings,
    KindCodes,
    LookupSettings,

    // Plug-in menu (its plug-in entries come from the registry scan).
    OpenPluginFolder,
    PluginDownloads,

    // Help menu.
    HelpContents,
    Manual,
    QuestionBoard,
    About,

    // Main toolbar.
    NewRowTool,
    DataSortTool,
    BackupTool,
    ImportTool,
    RefreshTool,
    StatisticsTool,
    HelpContentsTool,

    // Data-folder page.
    AddDataFolderTool,
    RemoveDataFolderTool,
    AddDataFolderPopup,
    RemoveDataFolderPopup,

    // Category tree: its toolbar and pop-up.
    NewFolderTool,
    RenameFolderTool,
    FolderUpTool,
    FolderDownTool,
    DeleteFolderTool,
    ExpandFoldersTool,
    CollapseFoldersTool,
    NewRowPopup,
    NewFolderPopup,
    RenameFolderPopup,
    FolderUpPopup,
    FolderDownPopup,
    DeleteFolderPopup,

    // Title list.
    TitleReviseTool,
    TitleReviseItemTool,
    TitleDeleteTool,
    TitleListSettingsTool,
    TitleSelectAllPopup,
    TitleRevisePopup,
    TitleReviseItemPopup,
    TitleDeletePopup,

    // Volume list.
    VolumeReviseTool,
    VolumeReviseItemTool,
    VolumeDeleteTool,
    VolumeExportTool,
    VolumeReportTool,
    VolumeLargeThumbnailsTool,
    VolumeSmallThumbnailsTool,
    VolumeUserThumbnailsTool,
    VolumeListSettingsTool,
    VolumeStopTool,
    VolumeSelectAllPopup,
    VolumeLinkPopup,
    VolumeStoragePlacePopup,
    VolumeRevisePopup,
    VolumeReviseItemPopup,
    VolumeDeletePopup,

    // Search page.
    SearchDetails,
    SearchCodes,
    SearchReviseTool,
    SearchReviseItemTool,
    SearchDeleteTool,
    SearchExportTool,
    SearchPrintTool,
    SearchReportTool,
    SearchLargeThumbnailsTool,
    SearchSmallThumbnailsTool,
    SearchListSettingsTool,
    SearchStopTool,
    SearchSelectAllPopup,
    SearchLinkPopup,
    SearchStoragePlacePopup,
    SearchRevisePopup,
    SearchReviseItemPopup,
    SearchDeletePopup,

    // Bulk registration page.
    BulkSearch,
    BulkRegister,
    BulkCancel,
    AcquireSearch,
    BulkStopTool,
    CandidateReviseTool,
    CandidateReviseItemTool,
    CandidateDeleteTool,
    CandidateLookUpAgainPopup,
    CandidateSelectAllPopup,
    CandidateRevisePopup,
    CandidateReviseItemPopup,
    CandidateDeletePopup,

    Count
};
inline constexpr std::size_t kCommandCount = std::size_t(Command::Count);

// The menu-bar menu a command sits in (directly or in a submenu); None for
// the menus themselves, toolbars, pop-ups and page buttons.
enum class CommandMenu { None, File, Edit, View, Settings, Plugin, Help };

// The objectName of the action, menu or button that carries the command.
QLatin1StringView commandObjectName(Command c);
// The command an object carries, by its objectName.
std::optional<Command> commandNamed(QStringView objectName);
CommandMenu commandMenu(Command c);
// The menu-bar menu itself (FileMenu for File ...); none for None.
std::optional<Command> menuCommand(CommandMenu m);

// The pages of the main window.
enum class MainPage { DataDir, Category, Find, Download };

// The user-category tree as its panel shows it.
struct UserCategoryFacts {
    bool shown = false;          // the tree shows user categories and their files are usable
    bool nodeSelected = false;
    bool rootSelected = false;
};

// Where a bulk registration stands.
enum class BulkPhase { Idle, Running, Pending, Acquiring };

// What only the window knows.
struct WindowFacts {
    MainPage page = MainPage::Category;
    UserCategoryFacts userCategories;
    bool dataDirSelected = false;            // a registration is selected on the data-folder page
    bool searchInReportMode = true;          // the search list shows 一覧
    PageIndication pages;                    // which tabs the display settings show
    BulkPhase bulk = BulkPhase::Idle;        // a run or its candidates hold the window unless Idle
    bool searchThumbnailsBuilding = false;   // only the search page and its "中止" work meanwhile
    bool volumeThumbnailsBuilding = false;
};

// What the open-folder session knows.
struct SessionFacts {
    bool volumeListHasLines = false;
    bool searchListHasLines = false;
    std::optional<ListKind> rowCommandsFor; // the list whose lines are selected
    bool undoAvailable = false;
    bool downloadActive = false;            // the bulk candidates are the active file
    bool currentRowHasLink = false;
    bool currentRowHasStoragePlace = false;
};

class CommandStates {
public:
    bool operator[](Command c) const { return m_on[std::size_t(c)]; }
    void set(Command c, bool on) { m_on[std::size_t(c)] = on; }
    bool pageShown(MainPage p) const { return m_pages[std::size_t(p)]; }
    void setPageShown(MainPage p, bool shown) { m_pages[std::size_t(p)] = shown; }

private:
    std::array<bool, kCommandCount> m_on{};
    std::array<bool, 4> m_pages{};
};

// The enabled state of every command and the pages that can be reached.
CommandStates commandStates(const SessionFacts &session, const WindowFacts &window);

} // namespace korvel
