#pragma once
// The main window: owns the open data folder and everything loaded from it.
#include "DataDirs.h"
#include "HandOver.h"
#include "ListViewOperation.h"
#include "MainContext.h"
#include "ItemNames.h"
#include "Settings.h"
#include "ProgramHome.h"
#include "StatusTotals.h"
#include <QHash>
#include <QMainWindow>
#include <memory>

class QAction;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QSplitter;
class QTabWidget;
class QToolBar;

namespace korvel {

class CategoryPanel;
class ListViewPanel;
class RowListModel;
class RowListView;

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    // `prompts` answers the messages (message boxes when null). `params` are
    // the command-line parameters after the program path.
    TfrmMain(const ProgramPaths &paths, Prompts *prompts = nullptr, QStringList params = {},
             QWidget *parent = nullptr);
    ~TfrmMain() override; // FormDestroy

    MainContext &context() { return m_ctx; }
    const ProgramPaths &paths() const { return m_paths; }
    const CurrentDataDir &currentDataDir() const { return m_current; }

    // Full reload of the current data folder.
    void Load();
    // Rebuild of tree, title list and panels after a change, selections kept.
    void MainShowRefresh();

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
    void refillDataDirList();
    void openDataDir(int registration);          // by DirList.dat line
    void ListViewDataDirOpen(QListWidgetItem *item);
    void addDataDirDialog();
    void deleteSelectedDataDir();

    // Rows dropped on the title list.
    void ListViewBaseDragDrop(int line, QObject *source);

    // Settings and help commands of the menus.
    void openListSettings();      // "一覧表示設定..."
    void openIndicationSettings(); // "メイン表示設定..."
    void openColorSettings();     // "色設定(&C)..."
    void openFontSettings();      // "フォント設定(&F)..."
    void openItemNames();         // "項目名設定..."
    void SelectAll();             // "すべて選択"

    // The list views as panels (header sorting, colours, display modes).
    ListViewPanel *listPanel(ListKind kind) const;

    // Status bar panel texts (0..5).
    QString statusPanelText(int panel) const;
    TStatusBarShow &totalsWorker() { return *m_totals; }
    void startTotals();

signals:
    void startCommand(const korvel::StartCommand &command, bool fromHandOver);

protected:
    void closeEvent(QCloseEvent *e) override; // FormClose
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate(const QStringList &params);
    void buildUi();
    void buildMenus();
    QAction *addAction(QMenu *menu, const char *name, const QString &caption, bool enabled);
    QAction *toolAction(QToolBar *bar, const char *name, const QString &caption, bool enabled);
    QWidget *buildDataDirPage();
    QWidget *buildCategoryPage();
    QWidget *buildFindPage();
    QWidget *buildDownloadPage();
    void applyWindowSettings();
    void storeWindowSettings(MainWindowLayout &l) const;
    void applyIndication();
    void pageChanged();
    void dataDirSelectionChanged();
    void setStatusPanel(int panel, const QString &text);
    ListViewPanel *makeListPanel(ListKind kind, RowListView *view, RowListModel *model, RowList *list);
    void bindListPopup(ListViewPanel *panel);
    void applyListLook();
    void categorySelectionChanged();
    void buildTitleList();
    void titleSelectionChanged();
    // Current row from the panel's first selected line; false, with the row
    // commands off, when nothing is selected.
    bool takeCurrentRow(ListViewPanel *panel);
    void volumeSelectionChanged();
    void searchSelectionChanged();
    void downloadSelectionChanged();
    void listMouseDown(ListViewPanel *panel);
    bool listKeyDown(ListViewPanel *panel, int key);
    // Row commands of later work (deletion, the entry window); the keys
    // already lead here.
    void deleteListRows(ListKind kind);
    void reviseCurrentRow(ListKind kind);
    void ShowGroupCount();
    void ShowTitleTotals();
    // DisableListCommands, then EnableListCommands for `enabled` when given.
    void updateListCommands(std::optional<ListKind> enabled);
    void findDisplayModeChanged(ListDisplayMode mode);
    void showTotals(qint64 rows, qint64 amount);
    void limitSplitters();

    ProgramPaths m_paths;
    std::unique_ptr<Prompts> m_ownPrompts;
    MainContext m_ctx;
    std::unique_ptr<Collection> m_collection;
    std::unique_ptr<TStatusBarShow> m_totals;
    CurrentDataDir m_current;
    StartCommand m_lastCommand;
    TitleKeyShown m_titleKeys{};
    TotalsSettings m_totalsSettings;
    ItemNames m_names;
    MainWindowLayout m_window;
    PageIndication m_indication;
    bool m_baseSelectMode = false;
    bool m_building = false;
    bool m_closed = false;

    QTabWidget *m_pages = nullptr;
    QWidget *m_tabDir = nullptr, *m_tabKategorie = nullptr, *m_tabFind = nullptr,
            *m_tabDownload = nullptr;
    QLabel *m_msgPanel = nullptr;
    QListWidget *m_dataDirList = nullptr;
    QSplitter *m_split01 = nullptr, *m_split02 = nullptr, *m_split03 = nullptr;
    QWidget *m_categoryArea = nullptr;
    QWidget *m_detailsArea = nullptr;
    QWidget *m_preview = nullptr;
    CategoryPanel *m_panel = nullptr;
    RowListView *m_base = nullptr, *m_details = nullptr, *m_find = nullptr,
                *m_download = nullptr;
    RowListModel *m_baseModel = nullptr, *m_detailsModel = nullptr, *m_findModel = nullptr,
                 *m_downloadModel = nullptr;
    ListViewPanel *m_basePanel = nullptr, *m_detailsPanel = nullptr, *m_findPanel = nullptr,
                  *m_downloadPanel = nullptr;
    RowList m_downloadList;
    // "NO" texts of the selected lines, kept to reselect after a rebuild.
    QStringList m_selectedTitles, m_selectedSearch, m_selectedDownload;
    // The "表示ｶｽﾀﾏｲｽﾞ" button pressed last: the list settings open on its tab.
    QString m_lastCustomizeButton;
    // The view whose row commands are enabled now, if any.
    std::optional<ListKind> m_commandsFor;
    ListColors m_colors;
    ListFont m_font;
    QLabel *m_panels[6] = {};
    QHash<QString, QAction *> m_actions;
    QList<QAction *> m_dataDirAdd, m_dataDirDelete;
    QHash<QAction *, bool> m_userCategoryState;
};

} // namespace korvel
