#pragma once
// The main window: a shell of pages (data folders, categories, search,
// bulk registration) and the preview pane around the open-folder session,
// which owns the folder's state. The window builds the menus, applies the
// session's command states and keeps the window layout.
#include "FolderSession.h"
#include "HandOver.h"
#include "MainContext.h"
#include "Settings.h"
#include <QMainWindow>
#include <QPointer>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QTabWidget;
class QToolBar;
class QPrinter;

namespace korvel {

class BulkRegistration;
class CategoryPage;
class DataDirPage;
class DownloadPage;
class EntryWindowHost;
class FindPage;
class ListThumbnails;
class ListViewPanel;
class MainStatusBar;
class PreviewPane;
class WindowHostUi;
class ExchangeCommands;

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    // `prompts` answers the messages (message boxes when null). `params` are
    // the command-line parameters after the program path.
    TfrmMain(const ProgramPaths &paths, Prompts *prompts = nullptr, QStringList params = {},
             QWidget *parent = nullptr);
    ~TfrmMain() override; // FormDestroy

    FolderSession &session() { return *m_session; }
    MainContext &context() { return m_ctx; }
    const ProgramPaths &paths() const { return m_paths; }
    const CurrentDataDir &currentDataDir() const { return m_session->currentDataDir(); }

    // Full reload of the current data folder.
    void Load() { m_session->Load(); }
    // Rebuild of tree, title list and panels after a change, selections kept.
    void MainShowRefresh() { m_session->MainShowRefresh(); }

    // The one place a start command arrives: from this start's command line
    // or from a later start. The bulk-registration and search pages take it
    // from the startCommand signal.
    void handleCommandLine(const QString &param1, const QString &param2, bool fromHandOver);
    // A later start knocked: come to the front and handle its parameters.
    void receiveHandOver(const korvel::HandOver &h);
    const StartCommand &lastStartCommand() const { return m_lastCommand; }

    // Shows the window as the settings left it (maximised or not).
    void showAsStored();

    // Data folders.
    void openDataDir(int registration);          // by DirList.dat line
    void addDataDirDialog();
    void deleteSelectedDataDir();

    // Rows dropped on the title list.
    void ListViewBaseDragDrop(int line, QObject *source);

    // Settings and help commands of the menus.
    // Column widths of the four lists; a failed write is told once.
    void saveColumnWidths();
    void openListSettings();      // "一覧表示設定..."
    void openIndicationSettings(); // "メイン表示設定..."
    void openColorSettings();     // "色設定(&C)..."
    void openFontSettings();      // "フォント設定(&F)..."
    void openItemNames();         // "項目名設定..."
    void SelectAll();             // "すべて選択"
    // Bulk revision, deletion and undo.
    void mnuMainBaseAllRevisionClick(); // "データ項目一括修正..."
    void mnuMainBaseDeleteClick();      // "ﾀｲﾄﾙ削除"
    void mnuMainDeleteClick();          // "データ削除" / "詳細削除"
    // The search page.
    FindPage *findPage() const { return m_findPage; }
    void mnuMainDataSortClick();   // "データ整列..." and its tool button
    void mnuMainStatisticsClick(); // "集計..." and its tool button
    void mnuMainPrintClick();      // "印刷(&P)..." and the search list's button

    // Opens the entry window (new row, revision from a list).
    EntryWindowHost &entryHost() { return *m_entry; }
    // Backup, export and import commands.
    ExchangeCommands &exchange() { return *m_exchange; }
    // The bulk registration of the "一括登録" page.
    BulkRegistration &bulk() { return *m_bulk; }

    // The list views as panels (header sorting, colours, display modes).
    ListViewPanel *listPanel(ListKind kind) const;

    // The detail preview and the thumbnails of the volume and search lists.
    PreviewPane *previewPane() const { return m_previewPane; }
    ListThumbnails *thumbnails(ListKind kind) const;

    // Status bar panel texts (0..5), whole even when shown shortened.
    QString statusPanelText(int panel) const;
    // The window layout as it would be stored now.
    MainWindowLayout currentLayout() const;
    // What the window knows for the command states now (page, selections,
    // a bulk run, thumbnails being made).
    WindowFacts windowFacts() const;

signals:
    void startCommand(const korvel::StartCommand &command, bool fromHandOver);

protected:
    void closeEvent(QCloseEvent *e) override; // FormClose
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate(const QStringList &params);
    void buildUi();
    void buildMenus();
    void connectEntryWindow();
    void buildPreviewParts();
    // Bulk registration (TfrmMainBulk.cpp): the page, its run as a fact of
    // the command states, "/i".
    void connectBulkRegistration();
    void bulkStateChanged();
    void rebuildPluginMenu();
    void loadLookupProxy();
    void openLookupSettings();
    QAction *addAction(QMenu *menu, const char *name, const QString &caption);
    QAction *action(Command c) const;
    void applyWindowSettings();
    void storeWindowSettings(MainWindowLayout &l) const;
    void applyPendingSplitters();
    void limitSplitters();
    void applyIndication();
    bool showPage(QWidget *page); // false when its tab is hidden
    // The one place the command states are applied: the pages that can be
    // reached, then every command's enabled state.
    void updateCommands();
    void pageChanged();
    void applyListLook();
    void findDisplayModeChanged();

    // Session steps that need the widgets.
    void sessionReloaded();
    void sessionRefreshed();
    void connectRowChanges();
    // Row numbers of the selected lines of the list in use (the title list
    // when none was used yet), in list order.
    RowList selectedRowsOfCurrentList() const;

    ProgramPaths m_paths;
    std::unique_ptr<Prompts> m_ownPrompts;
    std::unique_ptr<FolderSession> m_session;
    std::unique_ptr<class WorkProgressWindow> m_workProgress;
    // The printer of the print preview: its orientation and choice last the session.
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<WindowHostUi> m_hostUi;
    std::unique_ptr<ExchangeCommands> m_exchange;
    QMenu *m_pluginMenu = nullptr;
    MainContext m_ctx;
    StartCommand m_lastCommand;
    MainWindowLayout m_window;
    PageIndication m_indication;
    ListColors m_colors;
    ListFont m_font;
    bool m_closed = false;
    // The "表示ｶｽﾀﾏｲｽﾞ" button pressed last: the list settings open on its tab.
    QString m_lastCustomizeButton;
    // Splitter sizes waiting for their splitter's first real size: the
    // stored sizes are pane sizes, so they are applied to the splitter as
    // laid out, never to the whole window.
    int m_pendingTreeWidth = -1, m_pendingBaseHeight = -1, m_pendingPreviewWidth = -1;

    QTabWidget *m_pages = nullptr;
    DataDirPage *m_dirPage = nullptr;
    CategoryPage *m_categoryPage = nullptr;
    FindPage *m_findPage = nullptr;
    DownloadPage *m_downloadPage = nullptr;
    QSplitter *m_split03 = nullptr;
    QWidget *m_preview = nullptr;
    MainStatusBar *m_statusBar = nullptr;
    EntryWindowHost *m_entry = nullptr;
    PreviewPane *m_previewPane = nullptr;
    ListThumbnails *m_detailsThumbs = nullptr;
    ListThumbnails *m_findThumbs = nullptr;
    BulkRegistration *m_bulk = nullptr;
    // Thumbnails being made: the search list's hold the window.
    bool m_searchThumbsBuilding = false, m_volumeThumbsBuilding = false;
    // Applying the states can change the page, which asks for them again.
    bool m_applyingCommands = false, m_commandsAgain = false;
};

} // namespace korvel
