#include "TfrmMain.h"
#include "CategoryTreeView.h"
#include "IniFile.h"
#include "ListCommands.h"
#include "ListViewPanel.h"
#include "MessageBoxPrompts.h"
#include "Regroup.h"
#include "StopFlag.h"
#include "RowListModel.h"
#include "RowListView.h"
#include "TfrmColor.h"
#include "TfrmDataDir.h"
#include "TfrmIndicationSet.h"
#include "TfrmItemListSet.h"
#include "TfrmItemNameRevision.h"
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "CategoryPanel.h"

namespace korvel {

namespace {

const QString kCaption = QStringLiteral("コルベルPlus");
constexpr int kDirNameRole = Qt::UserRole + 1;
constexpr int kDirPathRole = Qt::UserRole + 2;
constexpr int kDirIndexRole = Qt::UserRole + 3;

QString stripSlash(QString p)
{
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

QWidget *withToolbar(QToolBar *bar, QWidget *body, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(bar);
    l->addWidget(body, 1);
    return w;
}

QToolBar *pageToolBar(const char *name, QWidget *parent)
{
    auto *bar = new QToolBar(parent);
    bar->setObjectName(QLatin1String(name));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->setMovable(false);
    bar->setFloatable(false);
    return bar;
}

} // namespace

TfrmMain::TfrmMain(const ProgramPaths &paths, Prompts *prompts, QStringList params, QWidget *parent)
    : QMainWindow(parent), m_paths(paths)
{
    setObjectName(QStringLiteral("frmMain"));
    if (!prompts) {
        m_ownPrompts = std::make_unique<MessageBoxPrompts>(this);
        prompts = m_ownPrompts.get();
    }
    m_ctx.prompts = prompts;
    m_ctx.programDir = paths.programDir;
    m_ctx.homeDir = paths.homeDir;
    m_ctx.tempDir = paths.tempDir;
    m_collection = std::make_unique<Collection>(*prompts);
    m_ctx.collection = m_collection.get();
    m_totals = std::make_unique<TStatusBarShow>();
    m_ctx.load = [this] { Load(); };
    m_ctx.mainShowRefresh = [this] { MainShowRefresh(); };
    m_ctx.startTotals = [this] { startTotals(); };
    FormCreate(params);
}

TfrmMain::~TfrmMain()
{
    m_totals->waitForAll();
    clearScratchFiles(m_paths);
}

// ---------------------------------------------------------------- creation

void TfrmMain::FormCreate(const QStringList &params)
{
    // Dates read "yyyy/MM/dd" in the Japanese locale.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    prepareProgramHome(m_paths);

    buildUi();
    m_pages->setCurrentWidget(m_tabKategorie);

    m_window = readMainWindowLayout(m_ctx.programIni());
    applyWindowSettings();
    m_colors = readListColors(m_ctx.programIni());
    m_font = readListFont(m_ctx.programIni());
    applyListLook();
    m_detailsPanel->setDisplayMode(displayModeFromSetting(ListKind::Details, m_window.listViewDetailsIcon));
    m_findPanel->setDisplayMode(displayModeFromSetting(ListKind::Find, m_window.listViewFindIcon));
    m_indication = readPageIndication(m_ctx.programIni());
    applyIndication();

    refillDataDirList();
    m_current = chooseCurrentDataDir(m_paths.homeDir, m_ctx.programIni(), *m_ctx.prompts);

    connect(m_collection.get(), &Collection::stampChanged, this,
            [this](const QString &stamp) { setStatusPanel(0, QStringLiteral("更新 ： ") + stamp); });
    connect(m_collection.get(), &Collection::rowsReset, this, [this] {
        m_ctx.titleList.clear();
        m_ctx.volumeList.clear();
        m_ctx.searchList.clear();
        m_downloadList.clear();
        for (RowListModel *m : {m_baseModel, m_detailsModel, m_findModel, m_downloadModel})
            m->reset();
    });
    m_collection->setReloadHandler([this] { Load(); });
    // Rows of a bulk lookup are kept in the program's temp folder.
    m_collection->setDownloadFilePath(QDir(m_ctx.tempDir).filePath(QStringLiteral("Temp.dat")));
    m_collection->setLookupPageVisible([this] { return m_pages->currentWidget() == m_tabDownload; });
    connect(m_totals.get(), &TStatusBarShow::totalsReady, this, &TfrmMain::showTotals);

    Load();
    pageChanged();
    handleCommandLine(params.value(0), params.value(1), false);
}

QAction *TfrmMain::addAction(QMenu *menu, const char *name, const QString &caption, bool enabled)
{
    auto *a = new QAction(caption, this);
    a->setObjectName(QLatin1String(name));
    a->setEnabled(enabled);
    menu->addAction(a);
    m_actions.insert(a->objectName(), a);
    return a;
}

QAction *TfrmMain::toolAction(QToolBar *bar, const char *name, const QString &caption, bool enabled)
{
    auto *a = new QAction(caption, this);
    a->setObjectName(QLatin1String(name));
    a->setEnabled(enabled);
    bar->addAction(a);
    m_actions.insert(a->objectName(), a);
    return a;
}

void TfrmMain::buildMenus()
{
    QMenuBar *bar = menuBar();
    auto menu = [&](const char *name, const QString &caption) {
        QMenu *m = bar->addMenu(caption);
        m->setObjectName(QLatin1String(name));
        return m;
    };

    QMenu *file = menu("mnuMainFile", QStringLiteral("ファイル(&F)"));
    addAction(file, "mnuMainNew", QStringLiteral("新規登録(&N)..."), false);
    file->addSeparator();
    m_dataDirAdd << addAction(file, "mnuMainDataDirNew", QStringLiteral("データフォルダ追加..."), true);
    m_dataDirDelete << addAction(file, "mnuMainDataDirDelete", QStringLiteral("データフォルダ削除"), false);
    file->addSeparator();
    addAction(file, "mnuMainAllInport", QStringLiteral("インポート(&I)..."), false);
    addAction(file, "mnuMainExport", QStringLiteral("エクスポート(&T)..."), false);
    addAction(file, "mnuMainAllExport", QStringLiteral("バックアップ(&B)..."), false);
    file->addSeparator();
    addAction(file, "mnuMainPrint", QStringLiteral("印刷(&P)..."), false);
    file->addSeparator();
    connect(addAction(file, "mnuMainClose", QStringLiteral("終了(&X)"), true), &QAction::triggered,
            this, &QWidget::close);

    QMenu *edit = menu("mnuMainEdit", QStringLiteral("編集(&E)"));
    connect(addAction(edit, "mnuMainSelectAll", QStringLiteral("すべて選択"), false), &QAction::triggered,
            this, &TfrmMain::SelectAll);
    addAction(edit, "mnuMainBaseRevision", QStringLiteral("データ修正..."), false);
    addAction(edit, "mnuMainBaseAllRevision", QStringLiteral("データ項目一括修正..."), false);
    addAction(edit, "mnuMainDelete", QStringLiteral("データ削除"), false);
    edit->addSeparator();
    // Enabled by every undo copy, disabled again after each use.
    QAction *undo = addAction(edit, "mnuMainUndo", QStringLiteral("データを元に戻す"), false);
    connect(m_collection.get(), &Collection::undoEnabled, undo, [undo] { undo->setEnabled(true); });
    connect(undo, &QAction::triggered, this, [this, undo] {
        if (!m_collection->RestoreUndoCopy()) return;
        undo->setEnabled(false);
    });
    edit->addSeparator();
    addAction(edit, "mnuMainDataSort", QStringLiteral("データ整列..."), false);

    QMenu *show = menu("mnuMainShow", QStringLiteral("表示(&V)"));
    connect(addAction(show, "mnuMainDirList", QStringLiteral("データフォルダ一覧"), true),
            &QAction::triggered, this, [this] {
                if (m_pages->indexOf(m_tabDir) >= 0 && m_pages->isTabVisible(m_pages->indexOf(m_tabDir)))
                    m_pages->setCurrentWidget(m_tabDir);
            });
    connect(addAction(show, "mnuMainListViewBase", QStringLiteral("タイトル一覧(&T)"), true),
            &QAction::triggered, this, [this] {
                m_pages->setCurrentWidget(m_tabKategorie);
                if (m_baseModel->rowCount() > 0) {
                    m_base->selectRow(0);
                    m_basePanel->currentView()->setFocus();
                    m_ctx.currentList = QStringLiteral("ListViewBase");
                }
            });
    connect(addAction(show, "mnuMainListViewDetails", QStringLiteral("詳細一覧(&D)"), true),
            &QAction::triggered, this, [this] {
                m_pages->setCurrentWidget(m_tabKategorie);
                if (m_detailsModel->rowCount() > 0) {
                    m_details->selectRow(0);
                    m_detailsPanel->currentView()->setFocus();
                    m_ctx.currentList = QStringLiteral("ListViewDetails");
                }
            });
    connect(addAction(show, "mnuMainFind", QStringLiteral("検索(&F)"), true), &QAction::triggered,
            this, [this] { m_pages->setCurrentWidget(m_tabFind); });
    QAction *lump = addAction(show, "mnuMainLumpFind", QStringLiteral("一括登録"), true);
    lump->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    connect(lump, &QAction::triggered, this, [this] { m_pages->setCurrentWidget(m_tabDownload); });
    show->addSeparator();
    QMenu *detailsMode = show->addMenu(QStringLiteral("詳細一覧"));
    detailsMode->setObjectName(QStringLiteral("mnuMainDetailsIcon"));
    m_detailsPanel->bindModeActions(
        {addAction(detailsMode, "mnuMainDetailsIconD", QStringLiteral("一覧"), false),
         addAction(detailsMode, "mnuMainDetailsIconG", QStringLiteral("サムネイル（大）"), false),
         addAction(detailsMode, "mnuMainDetailsIconM", QStringLiteral("サムネイル（小）"), false),
         addAction(detailsMode, "mnuMainDetailsCustom", QStringLiteral("ユーザサムネイル"), false)});
    QMenu *findMode = show->addMenu(QStringLiteral("検索一覧"));
    findMode->setObjectName(QStringLiteral("mnuMainFindIcon"));
    m_findPanel->bindModeActions(
        {addAction(findMode, "mnuMainFindIconD", QStringLiteral("一覧"), false),
         addAction(findMode, "mnuMainFindIconG", QStringLiteral("サムネイル（大）"), false),
         addAction(findMode, "mnuMainFindIconM", QStringLiteral("サムネイル（小）"), false)});
    show->addSeparator();
    addAction(show, "mnuMainStatistics", QStringLiteral("集計..."), false);
    show->addSeparator();
    QAction *refresh = addAction(show, "mnuMainRefresh", QStringLiteral("最新の情報に更新(&R)"), true);
    refresh->setShortcut(QKeySequence(Qt::Key_F5));
    connect(refresh, &QAction::triggered, this, &TfrmMain::Load);

    QMenu *option = menu("mnuMainOption", QStringLiteral("設定(&O)"));
    connect(addAction(option, "mnuMainListViewCustomize", QStringLiteral("一覧表示設定..."), true),
            &QAction::triggered, this, &TfrmMain::openListSettings);
    connect(addAction(option, "mnuMainShowSet", QStringLiteral("メイン表示設定..."), true),
            &QAction::triggered, this, &TfrmMain::openIndicationSettings);
    connect(addAction(option, "mnuMainColor", QStringLiteral("色設定(&C)..."), true), &QAction::triggered,
            this, &TfrmMain::openColorSettings);
    connect(addAction(option, "mnuMainFont", QStringLiteral("フォント設定(&F)..."), true),
            &QAction::triggered, this, &TfrmMain::openFontSettings);
    option->addSeparator();
    connect(addAction(option, "mnuMainItemName", QStringLiteral("項目名設定..."), true), &QAction::triggered,
            this, &TfrmMain::openItemNames);
    addAction(option, "mnuMainEntrySet", QStringLiteral("登録画面入力設定..."), false);
    addAction(option, "mnuMainKindCode", QStringLiteral("分類コード修正..."), false);
    addAction(option, "mnuMainISBNSearchSet", QStringLiteral("ｲﾝﾀｰﾈｯﾄﾃﾞｰﾀ取得設定..."), false);

    // "カテゴリー登録(&K)..." and the "ユーザカテゴリー" submenu.
    edit->addSeparator();
    edit->addActions(m_panel->menuActions());

    QMenu *plugin = menu("mnuMainPulgin", QStringLiteral("プラグイン(&P)"));
    addAction(plugin, "mnuMainInternetDll", QStringLiteral("取得・検索プラグイン"), false);
    plugin->addSeparator();
    addAction(plugin, "mnuMainPluginFolder", QStringLiteral("プラグインフォルダを開く"), false);
    addAction(plugin, "mnuMainPluginDownload", QStringLiteral("プラグインダウンロード(&D)"), false);

    QMenu *help = menu("mnuMainHelp", QStringLiteral("ヘルプ(&H)"));
    auto openHelp = [this] { openHelpFile(m_ctx.programDir, *m_ctx.prompts); };
    QAction *helpList = addAction(help, "mnuMainHelpList", QStringLiteral("目次(&C)"), true);
    helpList->setShortcut(QKeySequence(Qt::Key_F1));
    connect(helpList, &QAction::triggered, this, openHelp);
    connect(addAction(help, "mnuMainManual", QStringLiteral("基本操作マニュアル(&M)"), true),
            &QAction::triggered, this, [this] { openWebPage(manualPage(), *m_ctx.prompts); });
    connect(addAction(help, "mnuMainBBS", QStringLiteral("質問・要望掲示板(&B)"), true), &QAction::triggered,
            this, [this] { openWebPage(questionBoardPage(), *m_ctx.prompts); });
    help->addSeparator();
    connect(addAction(help, "mnuMainAbout", QStringLiteral("バージョン情報(&A)..."), true),
            &QAction::triggered, this, [this] { (new TfrmVersion(this))->show(); });

    QToolBar *tb = addToolBar(QStringLiteral("ToolBarMain"));
    tb->setObjectName(QStringLiteral("ToolBarMain"));
    tb->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tb->setMovable(false);
    toolAction(tb, "TBtnBaseNew", QStringLiteral("新規登録"), false);
    tb->addSeparator();
    toolAction(tb, "TBtnMainDataSort", QStringLiteral("ﾃﾞｰﾀ整列"), false);
    toolAction(tb, "TBtnMainExport", QStringLiteral("ﾊﾞｯｸｱｯﾌﾟ"), false);
    toolAction(tb, "TBtnMainInport", QStringLiteral("ｲﾝﾎﾟｰﾄ"), false);
    tb->addSeparator();
    connect(toolAction(tb, "TBtnMainRefresh", QStringLiteral("最新の情報に更新"), true),
            &QAction::triggered, this, &TfrmMain::Load);
    toolAction(tb, "TBtnStatistics", QStringLiteral("集計"), false);
    tb->addSeparator();
    connect(toolAction(tb, "TBtnHelpList", QStringLiteral("目次"), true), &QAction::triggered, this, openHelp);

    // The list pages' "表示ｶｽﾀﾏｲｽﾞ" buttons open the list settings on their tab.
    for (const char *name : {"TBtnBaseGroupe", "TBtnDetailsList", "TBtnFindList"}) {
        QAction *a = m_actions.value(QLatin1String(name));
        a->setEnabled(true);
        connect(a, &QAction::triggered, this, [this, a] {
            m_lastCustomizeButton = a->objectName();
            openListSettings();
        });
    }
    m_detailsPanel->bindModeActions({m_actions.value(QStringLiteral("TBtnDetailsIcnD")),
                                     m_actions.value(QStringLiteral("TBtnDetailsIcnG")),
                                     m_actions.value(QStringLiteral("TBtnDetailsIcnM")),
                                     m_actions.value(QStringLiteral("TBtnDetailsCustom"))});
    m_findPanel->bindModeActions({m_actions.value(QStringLiteral("TBtnFindIcnD")),
                                  m_actions.value(QStringLiteral("TBtnFindIcnG")),
                                  m_actions.value(QStringLiteral("TBtnFindIcnM"))});
    connect(m_detailsPanel, &ListViewPanel::displayModeChanged, this, [this](ListDisplayMode mode) {
        m_actions.value(QStringLiteral("TBtnDetailsStop"))->setVisible(ListViewPanel::showsProgress(mode));
        // Thumbnails are made for the titles selected now.
        if (mode != ListDisplayMode::Report)
            titleSelectionChanged();
    });
    connect(m_findPanel, &ListViewPanel::displayModeChanged, this, &TfrmMain::findDisplayModeChanged);

    for (QAction *a : m_dataDirAdd)
        connect(a, &QAction::triggered, this, &TfrmMain::addDataDirDialog);
    for (QAction *a : m_dataDirDelete)
        connect(a, &QAction::triggered, this, &TfrmMain::deleteSelectedDataDir);
}

QWidget *TfrmMain::buildDataDirPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheetDir"));
    QToolBar *bar = pageToolBar("ToolBarDataDir", page);
    m_dataDirAdd << toolAction(bar, "TBtnDataDirNew", QStringLiteral("データフォルダ追加"), true);
    m_dataDirDelete << toolAction(bar, "TBtnDataDirDelete", QStringLiteral("データフォルダ削除"), false);

    m_msgPanel = new QLabel(page);
    m_msgPanel->setObjectName(QStringLiteral("MsgPanel"));
    m_msgPanel->setFrameShape(QFrame::StyledPanel);
    m_msgPanel->setMargin(4);
    m_msgPanel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_dataDirList = new QListWidget(page);
    m_dataDirList->setObjectName(QStringLiteral("ListViewDataDir"));
    m_dataDirList->setViewMode(QListView::IconMode);
    m_dataDirList->setIconSize(QSize(32, 32));
    m_dataDirList->setGridSize(QSize(110, 72));
    m_dataDirList->setResizeMode(QListView::Adjust);
    m_dataDirList->setMovement(QListView::Static);
    m_dataDirList->setWordWrap(true);
    m_dataDirList->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *popAdd = new QAction(QStringLiteral("データフォルダ追加..."), this);
    popAdd->setObjectName(QStringLiteral("mnuDataDirAdd"));
    auto *popDelete = new QAction(QStringLiteral("データフォルダ削除"), this);
    popDelete->setObjectName(QStringLiteral("mnuDataDirDelete"));
    popDelete->setEnabled(false);
    m_dataDirList->addAction(popAdd);
    m_dataDirList->addAction(popDelete);
    m_actions.insert(popAdd->objectName(), popAdd);
    m_actions.insert(popDelete->objectName(), popDelete);
    m_dataDirAdd << popAdd;
    m_dataDirDelete << popDelete;
    // Double click and Enter both activate.
    connect(m_dataDirList, &QListWidget::itemActivated, this, &TfrmMain::ListViewDataDirOpen);
    connect(m_dataDirList, &QListWidget::itemSelectionChanged, this, &TfrmMain::dataDirSelectionChanged);

    auto *body = new QWidget(page);
    auto *l = new QVBoxLayout(body);
    l->setContentsMargins(2, 2, 2, 2);
    l->addWidget(m_msgPanel);
    l->addWidget(m_dataDirList, 1);
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(bar);
    outer->addWidget(body, 1);
    return page;
}

QWidget *TfrmMain::buildCategoryPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheetKategorie"));

    m_split01 = new QSplitter(Qt::Horizontal, page);
    m_split01->setObjectName(QStringLiteral("MovePanel01"));
    m_split01->setChildrenCollapsible(false);

    m_panel = new CategoryPanel(m_ctx, m_split01);
    m_categoryArea = m_panel;
    connect(m_panel, &CategoryPanel::selectionChanged, this, &TfrmMain::categorySelectionChanged);
    connect(m_panel, &CategoryPanel::rowsChanged, this, &TfrmMain::MainShowRefresh);
    m_split01->addWidget(m_categoryArea);

    m_split02 = new QSplitter(Qt::Vertical, m_split01);
    m_split02->setObjectName(QStringLiteral("MovePanel02"));
    m_split02->setChildrenCollapsible(false);

    m_base = new RowListView(QStringLiteral("ListViewBase"));
    m_baseModel = new RowListModel(&m_collection->rows(), &m_ctx.titleList, this);
    m_basePanel = makeListPanel(ListKind::Base, m_base, m_baseModel, &m_ctx.titleList);
    m_base->setDragEnabled(false);
    m_base->setAcceptDrops(true);
    m_base->viewport()->setAcceptDrops(true);
    m_base->setDropIndicatorShown(true);
    QToolBar *baseBar = pageToolBar("ToolBarBase", nullptr);
    toolAction(baseBar, "TBtnBaseRevision", QStringLiteral("ﾀｲﾄﾙ修正"), false);
    toolAction(baseBar, "TBtnBaseAllRevision", QStringLiteral("データ項目別一括修正"), false);
    toolAction(baseBar, "TBtnBaseDelete", QStringLiteral("ﾀｲﾄﾙ削除"), false);
    baseBar->addSeparator();
    toolAction(baseBar, "TBtnBaseGroupe", QStringLiteral("表示ｶｽﾀﾏｲｽﾞ"), false);
    m_split02->addWidget(withToolbar(baseBar, m_basePanel, m_split02));

    m_details = new RowListView(QStringLiteral("ListViewDetails"));
    m_detailsModel = new RowListModel(&m_collection->rows(), &m_ctx.volumeList, this);
    m_detailsPanel = makeListPanel(ListKind::Details, m_details, m_detailsModel, &m_ctx.volumeList);
    QToolBar *detailsBar = pageToolBar("ToolBarDetails", nullptr);
    toolAction(detailsBar, "TBtnDetailsRevision", QStringLiteral("詳細表示"), false);
    toolAction(detailsBar, "TBtnDetailsAllRevision", QStringLiteral("データ項目一括修正"), false);
    toolAction(detailsBar, "TBtnDetailsDelete", QStringLiteral("詳細削除"), false);
    toolAction(detailsBar, "TBtnKategorieExport", QStringLiteral("ｴｸｽﾎﾟｰﾄ"), false);
    detailsBar->addSeparator();
    toolAction(detailsBar, "TBtnDetailsIcnD", QStringLiteral("一覧"), false);
    toolAction(detailsBar, "TBtnDetailsIcnG", QStringLiteral("サムネイル（大）"), false);
    toolAction(detailsBar, "TBtnDetailsIcnM", QStringLiteral("サムネイル（小）"), false);
    toolAction(detailsBar, "TBtnDetailsCustom", QStringLiteral("ユーザサムネイル"), false);
    toolAction(detailsBar, "TBtnDetailsList", QStringLiteral("表示ｶｽﾀﾏｲｽﾞ"), false);
    toolAction(detailsBar, "TBtnDetailsStop", QStringLiteral("中止"), false);
    m_detailsArea = withToolbar(detailsBar, m_detailsPanel, m_split02);
    m_detailsArea->setObjectName(QStringLiteral("PnlDetails"));
    m_split02->addWidget(m_detailsArea);
    m_split01->addWidget(m_split02);
    m_split01->setStretchFactor(1, 1);

    connect(m_base, &RowListView::rowsDropped, this, &TfrmMain::ListViewBaseDragDrop);
    connect(m_base->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TfrmMain::titleSelectionChanged);
    connect(m_details->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TfrmMain::volumeSelectionChanged);
    connect(m_split02, &QSplitter::splitterMoved, this, &TfrmMain::limitSplitters);

    auto *l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_split01);
    return page;
}

QWidget *TfrmMain::buildFindPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheetFind"));
    auto *sub = new QTabWidget(page);
    sub->setObjectName(QStringLiteral("PageControlFind"));
    auto *details = new QWidget;
    details->setObjectName(QStringLiteral("TabSheetDetailsFind"));
    auto *isbn = new QWidget;
    isbn->setObjectName(QStringLiteral("TabSheetISBNFind"));
    sub->addTab(details, QStringLiteral("詳細検索"));
    sub->addTab(isbn, QStringLiteral("ISBN検索"));
    sub->setMaximumHeight(160);

    m_find = new RowListView(QStringLiteral("ListViewFind"));
    m_findModel = new RowListModel(&m_collection->rows(), &m_ctx.searchList, this);
    m_findPanel = makeListPanel(ListKind::Find, m_find, m_findModel, &m_ctx.searchList);
    connect(m_find->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TfrmMain::searchSelectionChanged);
    QToolBar *bar = pageToolBar("ToolBarFind", nullptr);
    toolAction(bar, "TBtnFindRevision", QStringLiteral("詳細表示"), false);
    toolAction(bar, "TBtnFindAllRevision", QStringLiteral("データ項目一括修正"), false);
    toolAction(bar, "TBtnFindDelete", QStringLiteral("詳細削除"), false);
    toolAction(bar, "TBtnExport", QStringLiteral("ｴｸｽﾎﾟｰﾄ"), false);
    toolAction(bar, "TBtnPrint", QStringLiteral("印刷"), false);
    bar->addSeparator();
    toolAction(bar, "TBtnFindIcnD", QStringLiteral("一覧"), false);
    toolAction(bar, "TBtnFindIcnG", QStringLiteral("サムネイル（大）"), false);
    toolAction(bar, "TBtnFindIcnM", QStringLiteral("サムネイル（小）"), false);
    toolAction(bar, "TBtnFindList", QStringLiteral("表示ｶｽﾀﾏｲｽﾞ"), false);
    toolAction(bar, "TBtnFindStop", QStringLiteral("中止"), false);

    auto *l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(sub);
    l->addWidget(withToolbar(bar, m_findPanel, page), 1);
    return page;
}

QWidget *TfrmMain::buildDownloadPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheetDownload"));
    auto *sub = new QTabWidget(page);
    sub->setObjectName(QStringLiteral("PageControlDownload"));
    auto *codes = new QWidget;
    codes->setObjectName(QStringLiteral("TabSheetDLISBN"));
    auto *memo = new QPlainTextEdit(codes);
    memo->setObjectName(QStringLiteral("txtISBNLump"));
    auto *buttons = new QVBoxLayout;
    for (auto [name, caption] : {std::pair{"BtnDLISBN", "検索(&F)"}, std::pair{"BtnDLSave", "登録(&S)"},
                                 std::pair{"BtnDLCancel", "中止(&X)"}}) {
        auto *b = new QPushButton(QString::fromUtf8(caption), codes);
        b->setObjectName(QLatin1String(name));
        b->setEnabled(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    auto *cl = new QHBoxLayout(codes);
    cl->addWidget(memo, 1);
    cl->addLayout(buttons);
    sub->addTab(codes, QStringLiteral("ISBN検索"));
    sub->setMaximumHeight(160);

    m_download = new RowListView(QStringLiteral("ListViewDownload"));
    m_downloadModel = new RowListModel(&m_collection->rows(), &m_downloadList, this);
    m_downloadPanel = makeListPanel(ListKind::Download, m_download, m_downloadModel, &m_downloadList);
    connect(m_download->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TfrmMain::downloadSelectionChanged);
    QToolBar *bar = pageToolBar("ToolBarDownload", nullptr);
    toolAction(bar, "TBtnDLRevision", QStringLiteral("詳細表示"), false);
    toolAction(bar, "TBtnDLAllRevision", QStringLiteral("詳細項目一括修正"), false);
    toolAction(bar, "TBtnDLDelete", QStringLiteral("詳細削除"), false);
    toolAction(bar, "TBtnDownloadStop", QStringLiteral("中止"), false);

    auto *l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(sub);
    l->addWidget(withToolbar(bar, m_downloadPanel, page), 1);
    return page;
}

void TfrmMain::buildUi()
{
    m_split03 = new QSplitter(Qt::Horizontal, this);
    m_split03->setObjectName(QStringLiteral("movePanel03"));
    m_split03->setChildrenCollapsible(false);

    m_pages = new QTabWidget(m_split03);
    m_pages->setObjectName(QStringLiteral("PageControlTree"));
    m_tabDir = buildDataDirPage();
    m_tabKategorie = buildCategoryPage();
    m_tabFind = buildFindPage();
    m_tabDownload = buildDownloadPage();
    m_pages->addTab(m_tabDir, QStringLiteral("ﾃﾞｰﾀﾌｫﾙﾀﾞ"));
    m_pages->addTab(m_tabKategorie, QStringLiteral("ｶﾃｺﾞﾘｰ"));
    m_pages->addTab(m_tabFind, QStringLiteral("検索"));
    m_pages->addTab(m_tabDownload, QStringLiteral("一括登録"));
    m_split03->addWidget(m_pages);

    // The detail preview arrives with its own issue; its place is kept.
    m_preview = new QFrame(m_split03);
    m_preview->setObjectName(QStringLiteral("PnlWebBrowser"));
    static_cast<QFrame *>(m_preview)->setFrameShape(QFrame::StyledPanel);
    m_preview->setAutoFillBackground(true);
    QPalette pal = m_preview->palette();
    pal.setColor(QPalette::Window, Qt::white);
    m_preview->setPalette(pal);
    m_preview->setMinimumWidth(50);
    m_split03->addWidget(m_preview);
    m_split03->setStretchFactor(0, 1);
    m_split03->setStretchFactor(1, 0);
    connect(m_split03, &QSplitter::splitterMoved, this, &TfrmMain::limitSplitters);
    setCentralWidget(m_split03);

    buildMenus();

    auto *sb = statusBar();
    sb->setObjectName(QStringLiteral("StatusBarAll"));
    sb->setSizeGripEnabled(true);
    for (int i = 0; i < 6; ++i) {
        m_panels[i] = new QLabel(sb);
        m_panels[i]->setObjectName(QStringLiteral("StatusBarAllPanel%1").arg(i));
        m_panels[i]->setFrameShape(QFrame::StyledPanel);
        m_panels[i]->setFrameShadow(QFrame::Sunken);
        m_panels[i]->setContentsMargins(4, 0, 4, 0);
        if (i == 3)
            m_panels[i]->setFixedWidth(8);
        if (i == 5) // takes what is left and clips, never widens the window
            m_panels[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        sb->addWidget(m_panels[i], i == 5 ? 1 : 0);
    }

    connect(m_pages, &QTabWidget::currentChanged, this, &TfrmMain::pageChanged);
    setWindowTitle(kCaption);
}

// ---------------------------------------------------------------- settings

void TfrmMain::applyWindowSettings()
{
    const MainWindowLayout &s = m_window;
    move(s.left, s.top);
    resize(qMax(300, s.width), qMax(200, s.height));
    const int w = width();
    const int prev = s.detailsPreview ? qMax(50, s.detailsPreviewWidth) : 0;
    m_preview->setVisible(s.detailsPreview);
    m_split03->setSizes({qMax(100, w - prev), prev});
    m_split01->setSizes({qMax(30, s.splitter01), qMax(100, w - prev - s.splitter01)});
    const int h = height();
    const int base = qBound(30, s.listViewBase, qMax(30, h - 200));
    m_split02->setSizes({base, qMax(30, h - base)});
}

void TfrmMain::storeWindowSettings(MainWindowLayout &s) const
{
    s.maxSize = isMaximized();
    if (!s.maxSize) {
        const QRect g = normalGeometry().isValid() ? normalGeometry() : geometry();
        s.left = g.x();
        s.top = g.y();
        s.width = g.width();
        s.height = g.height();
    }
    const QList<int> s1 = m_split01->sizes();
    if (m_categoryArea->isVisible() && !s1.isEmpty())
        s.splitter01 = s1.value(0);
    const QList<int> s2 = m_split02->sizes();
    if (m_detailsArea->isVisible() && !s2.isEmpty())
        s.listViewBase = s2.value(0);
    s.detailsPreview = !m_preview->isHidden();
    if (s.detailsPreview)
        s.detailsPreviewWidth = m_split03->sizes().value(1);
    s.listViewDetailsIcon = settingFromDisplayMode(m_detailsPanel->displayMode());
    s.listViewFindIcon = settingFromDisplayMode(m_findPanel->displayMode());
}

void TfrmMain::limitSplitters()
{
    // The title list leaves 200 pixels of the window; the preview leaves 300
    // pixels beside it.
    QList<int> s2 = m_split02->sizes();
    const int maxBase = qMax(30, height() - 200);
    if (s2.size() == 2 && s2[0] > maxBase) {
        s2[1] += s2[0] - maxBase;
        s2[0] = maxBase;
        m_split02->setSizes(s2);
    }
    QList<int> s3 = m_split03->sizes();
    const int maxPreview = qMax(50, width() - m_split03->handleWidth() - 300);
    if (s3.size() == 2 && s3[1] > maxPreview) {
        s3[0] += s3[1] - maxPreview;
        s3[1] = maxPreview;
        m_split03->setSizes(s3);
    }
}

void TfrmMain::applyIndication()
{
    const PageIndication &i = m_indication;
    m_pages->setTabVisible(m_pages->indexOf(m_tabDir), i.dataDir);
    m_pages->setTabVisible(m_pages->indexOf(m_tabKategorie), true); // always shown
    m_pages->setTabVisible(m_pages->indexOf(m_tabFind), i.find);
    m_pages->setTabVisible(m_pages->indexOf(m_tabDownload), i.allSave);
    m_detailsArea->setVisible(i.details);
}

void TfrmMain::showAsStored()
{
    if (m_window.maxSize)
        showMaximized();
    else
        show();
}

// ---------------------------------------------------------------- pages

void TfrmMain::pageChanged()
{
    const bool onDir = m_pages->currentWidget() == m_tabDir;
    const bool onCategory = m_pages->currentWidget() == m_tabKategorie;
    for (QAction *a : m_dataDirAdd)
        a->setEnabled(onDir);
    const bool selected = onDir && !m_dataDirList->selectedItems().isEmpty();
    for (QAction *a : m_dataDirDelete)
        a->setEnabled(selected);
    // The tree's create/rename/delete need the category page; their state is
    // put back when it returns.
    auto isFolderCommand = [](QAction *a) {
        const QString n = a->objectName();
        return n.endsWith(u"UKNew") || n.endsWith(u"UKRename") || n.endsWith(u"UKDelete");
    };
    QList<QAction *> commands;
    for (QAction *a : m_panel->findChildren<QAction *>())
        if (a->objectName().contains(u"UK") && !a->menu())
            commands << a;
    if (!onCategory) {
        for (QAction *a : commands)
            if (isFolderCommand(a) && !m_userCategoryState.contains(a)) {
                m_userCategoryState.insert(a, a->isEnabled());
                a->setEnabled(false);
            }
    } else {
        for (auto it = m_userCategoryState.cbegin(); it != m_userCategoryState.cend(); ++it)
            it.key()->setEnabled(it.value());
        m_userCategoryState.clear();
        if (!m_panel->hasSelection())
            for (QAction *a : commands)
                a->setEnabled(false);
    }
}

// ---------------------------------------------------------------- data folders

void TfrmMain::refillDataDirList()
{
    m_dataDirList->clear();
    const QIcon icon = style()->standardIcon(QStyle::SP_DirIcon);
    for (const DataDirEntry &e : readDirList(dirListPath(m_paths.homeDir))) {
        auto *item = new QListWidgetItem(icon, e.name, m_dataDirList);
        item->setData(kDirNameRole, e.name);
        item->setData(kDirPathRole, e.path);
        item->setData(kDirIndexRole, e.index);
    }
    dataDirSelectionChanged();
}

void TfrmMain::dataDirSelectionChanged()
{
    const QList<QListWidgetItem *> sel = m_dataDirList->selectedItems();
    const bool any = !sel.isEmpty();
    for (QAction *a : m_dataDirDelete)
        a->setEnabled(any && m_pages->currentWidget() == m_tabDir);
    m_dataDirList->setToolTip(any ? sel.first()->data(kDirPathRole).toString() : QString());
}

void TfrmMain::ListViewDataDirOpen(QListWidgetItem *item)
{
    if (!item)
        return;
    m_current.name = item->data(kDirNameRole).toString();
    m_current.path = item->data(kDirPathRole).toString();
    m_current.absolutePath = absoluteFolderPath(m_current.path, m_paths.homeDir);
    storeCurrentDataDir(m_ctx.programIni(), m_current.name, m_current.path);
    Load();
}

void TfrmMain::openDataDir(int registration)
{
    for (int i = 0; i < m_dataDirList->count(); ++i)
        if (m_dataDirList->item(i)->data(kDirIndexRole).toInt() == registration) {
            ListViewDataDirOpen(m_dataDirList->item(i));
            return;
        }
}

void TfrmMain::addDataDirDialog()
{
    TfrmDataDir dlg(m_paths.homeDir, *m_ctx.prompts, this);
    if (dlg.exec() == QDialog::Accepted)
        refillDataDirList();
}

void TfrmMain::deleteSelectedDataDir()
{
    const QList<QListWidgetItem *> sel = m_dataDirList->selectedItems();
    if (sel.isEmpty())
        return;
    if (!deleteDataDir(m_paths.homeDir, sel.first()->data(kDirIndexRole).toInt(), *m_ctx.prompts))
        return;
    m_current = defaultDataDir(m_paths.homeDir);
    refillDataDirList();
    Load();
}

// ---------------------------------------------------------------- Load

void TfrmMain::Load()
{
    // 1. No current row, no list in use, no row command.
    m_ctx.currentRow = -1;
    m_ctx.currentList.clear();
    updateListCommands(std::nullopt);
    // A running batch job must not go on against another folder's rows.
    StopFlag() = true;

    // 2. The folder, absolute, created when missing.
    QDir::setCurrent(m_paths.homeDir);
    m_current.absolutePath = absoluteFolderPath(m_current.path, m_paths.homeDir);
    if (!QDir().mkpath(m_current.absolutePath))
        m_ctx.prompts->error(QStringLiteral("フォルダを作成できませんでした。") + QStringLiteral("\r\n")
                             + m_current.absolutePath);

    // 3. Where we are.
    m_msgPanel->setText(QStringLiteral("【") + m_current.name + QStringLiteral("】")
                        + m_current.absolutePath);

    // 4. Settings files of the folder are UTF-16LE from here on.
    const QString dir = stripSlash(m_current.absolutePath);
    convertFolderIniToUnicode(dir);

    // 6.-8. Names and list layout of the folder.
    m_names = ItemNames::read(dir);
    const ListSettings lists = readListSettings(dir);
    for (size_t k = 0; k < m_titleKeys.size(); ++k)
        m_titleKeys[k] = k == 0 || lists.sBase[k]; // the title is always a key
    m_baseSelectMode = lists.baseSelectMode;
    m_collection->setSingleVolumeMarker(m_names.singleVolumeMarker());
    for (ListViewPanel *p : {m_basePanel, m_detailsPanel, m_findPanel, m_downloadPanel}) {
        p->setDataDir(dir);
        p->BuildListColumns(m_names);
        p->resetColumnSortState();
    }
    m_detailsModel->setSubTitleCaptions(lists.baseSelectSubTitle);

    // 9. The rows.
    m_building = true;
    m_collection->setDataDir(dir);
    m_collection->LoadCollection();
    m_ctx.searchList.clear();
    m_downloadList.clear();
    m_findModel->reset();
    m_downloadModel->reset();

    // 10. Categories and the title list under the selected node.
    m_panel->loadForDataDir();
    m_panel->rebuild();
    m_building = false;
    buildTitleList();

    // 11.-12. Amounts, panels and the totals.
    m_totalsSettings = readTotalsSettings(m_ctx.programIni());
    setStatusPanel(4, QString());
    setStatusPanel(5, QString());
    if (m_collection->storedStamp().isEmpty())
        setStatusPanel(0, QStringLiteral("更新 ： "));
    startTotals();

    // 13.
    setWindowTitle(kCaption + QStringLiteral("　　") + m_msgPanel->text());
}

void TfrmMain::MainShowRefresh()
{
    updateListCommands(std::nullopt);
    m_ctx.titleList.clear();
    m_ctx.volumeList.clear();
    m_basePanel->refreshLines();
    m_detailsPanel->refreshLines();
    m_building = true;
    m_panel->rebuild();
    m_building = false;
    // A header-click order of the titles survives the rebuild.
    buildTitleList();
    // The title selection comes back only when the user was working on the
    // titles or volumes; reselecting refills the volume list.
    const QString current = m_ctx.currentList;
    if (current == listViewName(ListKind::Base) || current == listViewName(ListKind::Details))
        m_basePanel->ReSelect(m_selectedTitles);
    if (const auto kind = listKindFromName(current); kind && !listPanel(*kind)->selectedLines().empty())
        updateListCommands(*kind);
    startTotals();
}

void TfrmMain::startTotals()
{
    m_totals->start(std::make_shared<const Rows>(m_collection->rows()), m_totalsSettings);
}

void TfrmMain::showTotals(qint64 rows, qint64 amount)
{
    setStatusPanel(1, m_names.totalCountCaption() + QStringLiteral(" ： ") + QString::number(rows)
                          + m_names.countUnit());
    setStatusPanel(2, m_names.totalAmountCaption() + QStringLiteral(" ： ") + formatAmount(amount)
                          + m_names.totalAmountUnit());
}

void TfrmMain::setStatusPanel(int panel, const QString &text)
{
    if (panel < 0 || panel > 5)
        return;
    m_panels[panel]->setText(text);
    if (panel != 3 && panel != 5)
        m_panels[panel]->setFixedWidth(m_panels[panel]->sizeHint().width());
}

QString TfrmMain::statusPanelText(int panel) const
{
    return panel >= 0 && panel <= 5 ? m_panels[panel]->text() : QString();
}

// ---------------------------------------------------------------- lists

ListViewPanel *TfrmMain::listPanel(ListKind kind) const
{
    switch (kind) {
    case ListKind::Base: return m_basePanel;
    case ListKind::Details: return m_detailsPanel;
    case ListKind::Find: return m_findPanel;
    case ListKind::Download: return m_downloadPanel;
    }
    return nullptr;
}

ListViewPanel *TfrmMain::makeListPanel(ListKind kind, RowListView *view, RowListModel *model, RowList *list)
{
    auto *panel = new ListViewPanel(kind, view, model, &m_collection->rows(), list);
    // Mouse presses and keys of both faces of the list (report and icons).
    for (QAbstractItemView *v : {static_cast<QAbstractItemView *>(panel->table()),
                                 static_cast<QAbstractItemView *>(panel->iconView())}) {
        v->installEventFilter(this);
        v->viewport()->installEventFilter(this);
    }
    bindListPopup(panel);
    // Redrawing the lines (a header click, new columns) drops the selection:
    // its commands go with it.
    connect(model, &QAbstractItemModel::modelReset, this, [this, kind] {
        if (m_commandsFor == kind && listPanel(kind)->selectedLines().empty())
            updateListCommands(std::nullopt);
    });
    return panel;
}

void TfrmMain::bindListPopup(ListViewPanel *panel)
{
    static const QHash<QString, QString> captions{
        {QStringLiteral("SelectAll"), QStringLiteral("すべて選択")},
        {QStringLiteral("Link"), QStringLiteral("リンク表示")},
        {QStringLiteral("Revision"), QStringLiteral("修正")},
        {QStringLiteral("AllRevision"), QStringLiteral("項目一括修正")},
        {QStringLiteral("Delete"), QStringLiteral("削除")},
        {QStringLiteral("ReISBN"), QStringLiteral("再ISBN検索")}};
    const QString prefix = QStringLiteral("Pmnu")
        + listViewName(panel->kind()).mid(int(qstrlen("ListView"))).replace(QStringLiteral("Download"),
                                                                            QStringLiteral("DL"));
    for (const QString &name : listCommands(panel->kind())) {
        if (!name.startsWith(prefix))
            continue;
        const QString role = name.mid(prefix.size());
        QString caption = captions.value(role);
        if (panel->kind() == ListKind::Download && role == QLatin1String("AllRevision"))
            caption = QStringLiteral("一括修正");
        auto *a = new QAction(caption, this);
        a->setObjectName(name);
        a->setEnabled(false);
        m_actions.insert(name, a);
        if (role == QLatin1String("SelectAll"))
            connect(a, &QAction::triggered, this, &TfrmMain::SelectAll);
        for (QAbstractItemView *v : {static_cast<QAbstractItemView *>(panel->table()),
                                     static_cast<QAbstractItemView *>(panel->iconView())}) {
            v->setContextMenuPolicy(Qt::ActionsContextMenu);
            v->addAction(a);
        }
    }
}

void TfrmMain::applyListLook()
{
    const QColor text = colorFromDelphi(m_font.color);
    const QFont font = fontFromListFont(m_font);
    for (ListViewPanel *p : {m_basePanel, m_detailsPanel, m_findPanel, m_downloadPanel}) {
        p->setListFont(font, text);
        p->setListColors(m_colors, text);
    }
    // The category tree shares the lists' background and font.
    QWidget *tree = m_panel->tree();
    QPalette pal = tree->palette();
    pal.setColor(QPalette::Base, colorFromDelphi(m_colors.color));
    pal.setColor(QPalette::Text, text);
    tree->setPalette(pal);
    tree->setFont(font);
}

void TfrmMain::categorySelectionChanged()
{
    if (m_building)
        return;
    // Another node: header-click orders of titles and volumes start over.
    m_basePanel->resetColumnSortState();
    m_detailsPanel->resetColumnSortState();
    buildTitleList();
    updateListCommands(std::nullopt);
}

void TfrmMain::buildTitleList()
{
    // With no tree node selected the title list is empty.
    if (!m_panel->hasSelection())
        m_ctx.titleList.clear();
    else
        m_ctx.titleList = BuildTitleList(m_collection->rows(), m_titleKeys, m_panel->treeFilter());
    m_ctx.volumeList.clear();
    ShowGroupCount();
    if (!m_ctx.titleList.empty())
        m_basePanel->sortList(readListSettings(m_ctx.dataDir()).baseSort);
    m_basePanel->refreshLines();
    m_detailsPanel->refreshLines();
}

void TfrmMain::titleSelectionChanged()
{
    const std::vector<int> titles = m_basePanel->selectedRowNumbers();
    if (titles.empty()) {
        updateListCommands(std::nullopt);
        return;
    }
    m_ctx.volumeList.clear();
    RowFilter filter;
    const bool useFilter = m_panel->hasSelection();
    if (useFilter)
        filter = m_panel->treeFilter();
    // Several titles fill the volume list together only when BaseSelect/Mode is on.
    const size_t taken = m_baseSelectMode ? titles.size() : 1;
    for (size_t i = 0; i < taken; ++i) {
        m_ctx.currentRow = titles[i];
        CollectVolumes(m_collection->rows(), m_titleKeys, titles[i], useFilter, filter, m_ctx.volumeList);
    }
    // Before sorting: panel 5 names the title collected last.
    ShowTitleTotals();
    m_selectedTitles = m_basePanel->selectedNoTexts();
    m_detailsPanel->sortList(readListSettings(m_ctx.dataDir()).detailsSort);
    m_detailsPanel->refreshLines();
    updateListCommands(ListKind::Base);
}

bool TfrmMain::takeCurrentRow(ListViewPanel *panel)
{
    const std::vector<int> rows = panel->selectedRowNumbers();
    if (rows.empty()) {
        updateListCommands(std::nullopt);
        return false;
    }
    m_ctx.currentRow = rows.front();
    return true;
}

void TfrmMain::volumeSelectionChanged()
{
    if (!takeCurrentRow(m_detailsPanel)) return;
    m_selectedTitles = m_basePanel->selectedNoTexts();
    updateListCommands(ListKind::Details);
}

void TfrmMain::searchSelectionChanged()
{
    if (!takeCurrentRow(m_findPanel)) return;
    m_selectedSearch = m_findPanel->selectedNoTexts();
    updateListCommands(ListKind::Find);
}

void TfrmMain::downloadSelectionChanged()
{
    if (!takeCurrentRow(m_downloadPanel)) return;
    m_selectedDownload = m_downloadPanel->selectedNoTexts();
    updateListCommands(ListKind::Download);
}

void TfrmMain::listMouseDown(ListViewPanel *panel)
{
    m_ctx.currentList = listViewName(panel->kind());
    const std::vector<int> rows = panel->selectedRowNumbers();
    if (!rows.empty())
        m_ctx.currentRow = rows.front();
}

bool TfrmMain::listKeyDown(ListViewPanel *panel, int key)
{
    const ListKind kind = panel->kind();
    if ((kind != ListKind::Base && kind != ListKind::Details) || panel->selectedLines().empty())
        return false;
    if (key == Qt::Key_Delete)
        deleteListRows(kind);
    else if (key == Qt::Key_Return || key == Qt::Key_Enter)
        reviseCurrentRow(kind);
    return false;
}

void TfrmMain::deleteListRows(ListKind) {}

void TfrmMain::reviseCurrentRow(ListKind) {}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::KeyPress) {
        for (ListViewPanel *p : {m_basePanel, m_detailsPanel, m_findPanel, m_downloadPanel}) {
            if (!p)
                continue;
            const bool mine = watched == p->table() || watched == p->table()->viewport()
                || watched == p->iconView() || watched == p->iconView()->viewport();
            if (!mine)
                continue;
            if (type == QEvent::MouseButtonPress) {
                const Qt::MouseButton b = static_cast<QMouseEvent *>(event)->button();
                if (b == Qt::LeftButton || b == Qt::RightButton)
                    listMouseDown(p);
            } else if (listKeyDown(p, static_cast<QKeyEvent *>(event)->key())) {
                return true;
            }
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::SelectAll()
{
    // The two code memos select their text rather than list lines.
    if (auto *memo = qobject_cast<QPlainTextEdit *>(QApplication::focusWidget())) {
        const QString name = memo->objectName();
        if (name == QLatin1String("txtISBNLump") || name == QLatin1String("txtISBNs")) {
            memo->selectAll();
            return;
        }
    }
    const auto kind = listKindFromName(m_ctx.currentList);
    if (!kind)
        return;
    QAbstractItemView *view = listPanel(*kind)->currentView();
    view->setFocus();
    view->selectAll();
}

void TfrmMain::updateListCommands(std::optional<ListKind> enabled)
{
    QHash<QString, bool> state = korvel::DisableListCommands(
        {!m_ctx.volumeList.empty(), !m_ctx.searchList.empty(),
         !m_findPanel || m_findPanel->displayMode() == ListDisplayMode::Report});
    if (enabled)
        EnableListCommands(state, *enabled);
    m_commandsFor = enabled;
    applyCommandStates(this, state);
}

void TfrmMain::findDisplayModeChanged(ListDisplayMode mode)
{
    if (QAction *stop = m_actions.value(QStringLiteral("TBtnFindStop")))
        stop->setVisible(ListViewPanel::showsProgress(mode));
    // Printing follows the search list in report mode only.
    const bool print = mode == ListDisplayMode::Report && !m_ctx.searchList.empty();
    for (const char *name : {"mnuMainPrint", "TBtnPrint"})
        if (QAction *a = m_actions.value(QLatin1String(name)))
            a->setEnabled(print);
}

void TfrmMain::ShowGroupCount()
{
    setStatusPanel(4, groupCountText(qsizetype(m_ctx.titleList.size())));
    setStatusPanel(5, QString());
}

void TfrmMain::ShowTitleTotals()
{
    setStatusPanel(5, titleTotalsText(m_collection->rows(), m_ctx.volumeList, m_names, m_totalsSettings));
}

void TfrmMain::ListViewBaseDragDrop(int line, QObject *source)
{
    if (source == m_base) {
        m_ctx.prompts->information(QStringLiteral("詳細一覧からドラッグしてください。"));
        return;
    }
    if (line < 0 || line >= int(m_ctx.titleList.size()))
        return;
    const std::vector<int> volumes = m_detailsPanel->selectedRowNumbers();
    if (volumes.empty())
        return;
    const int target = m_ctx.titleList[size_t(line)];
    if (!regroupVolumes(*m_collection, *m_ctx.prompts, m_titleKeys, target, volumes))
        return;
    m_selectedTitles = m_basePanel->selectedNoTexts();
    MainShowRefresh();
}

// ---------------------------------------------------------------- settings dialogs

void TfrmMain::openListSettings()
{
    for (ListViewPanel *p : {m_basePanel, m_detailsPanel, m_findPanel, m_downloadPanel})
        p->SaveColumnWidths();
    const QString dir = m_ctx.dataDir();
    TfrmItemListSet dlg(dir, m_names, TfrmItemListSet::tabForButton(m_lastCustomizeButton), this);
    dlg.setPrompts(m_ctx.prompts);
    const bool ok = dlg.exec() == QDialog::Accepted;
    // Header-click orders end with the dialog, whatever the answer.
    for (ListViewPanel *p : {m_basePanel, m_detailsPanel, m_findPanel, m_downloadPanel})
        p->resetColumnSortState();
    if (!ok)
        return;
    const ListSettings lists = readListSettings(dir);
    // The title keys take effect at the next rebuild of the title list.
    for (size_t k = 0; k < m_titleKeys.size(); ++k)
        m_titleKeys[k] = k == 0 || lists.sBase[k];
    m_baseSelectMode = lists.baseSelectMode;
    m_detailsModel->setSubTitleCaptions(lists.baseSelectSubTitle);
    const std::pair<ListViewPanel *, const SortKeys *> views[] = {
        {m_basePanel, &lists.baseSort}, {m_detailsPanel, &lists.detailsSort}, {m_findPanel, &lists.findSort}};
    for (const auto &[panel, keys] : views) {
        panel->BuildListColumns(m_names);
        panel->sortList(*keys);
        panel->refreshLines();
    }
    updateListCommands(std::nullopt);
}

void TfrmMain::openItemNames()
{
    const QString dir = m_ctx.dataDir();
    QString error;
    if (!TfrmItemNameRevision::ensureItemNameFile(dir, m_names, &error)) {
        m_ctx.prompts->error(QStringLiteral("項目名を保存できませんでした。\r\n") + error);
        return;
    }
    TfrmItemNameRevision dlg(dir, m_ctx.prompts, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    m_names = ItemNames::read(dir);
    m_collection->setSingleVolumeMarker(m_names.singleVolumeMarker());
    m_basePanel->BuildListColumns(m_names);
    m_detailsPanel->BuildListColumns(m_names);
    updateListCommands(std::nullopt);
    // Panels 1 and 2 carry names and units too.
    startTotals();
}

void TfrmMain::openIndicationSettings()
{
    const bool previewShown = !m_preview->isHidden();
    TfrmIndicationSet dlg(m_ctx.programIni(), {m_indication, previewShown, m_totalsSettings}, m_names, this);
    dlg.setPrompts(m_ctx.prompts);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const IndicationState s = dlg.state();
    m_indication = s.pages;
    applyIndication();
    if (s.preview != previewShown) {
        if (previewShown)
            m_window.detailsPreviewWidth = m_split03->sizes().value(1);
        m_preview->setVisible(s.preview);
        if (s.preview) {
            const int prev = qMax(50, m_window.detailsPreviewWidth);
            m_split03->setSizes({qMax(100, m_split03->width() - prev), prev});
            limitSplitters();
        }
    }
    m_totalsSettings = s.amounts;
    m_pages->setCurrentWidget(m_tabKategorie);
    startTotals();
    ShowTitleTotals();
}

void TfrmMain::openColorSettings()
{
    TfrmColor dlg(m_colors, colorFromDelphi(m_font.color), this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    m_colors = dlg.colors();
    applyListLook();
}

void TfrmMain::openFontSettings()
{
    const std::optional<QFont> font = chooseListFont(m_base->font(), this);
    if (!font)
        return;
    m_font = listFontFromFont(*font, m_font.color);
    applyListLook();
}

// ---------------------------------------------------------------- commands

void TfrmMain::handleCommandLine(const QString &param1, const QString &param2, bool fromHandOver)
{
    const StartCommand cmd = parseStartCommand(param1, param2);
    if (cmd.kind == StartCommand::None)
        return;
    m_lastCommand = cmd;
    QWidget *page = cmd.kind == StartCommand::BulkRegistration ? m_tabDownload : m_tabFind;
    if (m_pages->isTabVisible(m_pages->indexOf(page)))
        m_pages->setCurrentWidget(page);
    emit startCommand(cmd, fromHandOver);
}

void TfrmMain::receiveHandOver(const HandOver &h)
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
    if (!h.param1.isEmpty() && !h.param2.isEmpty())
        handleCommandLine(h.param1, h.param2, true);
}

// ---------------------------------------------------------------- closing

void TfrmMain::closeEvent(QCloseEvent *e)
{
    if (!m_closed) {
        m_closed = true;
        // Reread first: the tree icons of the same section may have changed
        // since start-up.
        MainWindowLayout layout = readMainWindowLayout(m_ctx.programIni());
        storeWindowSettings(layout);
        if (!writeMainWindowLayout(m_ctx.programIni(), layout) || !writeListColors(m_ctx.programIni(), m_colors)
            || !writeListFont(m_ctx.programIni(), m_font))
            m_ctx.prompts->error(QStringLiteral("設定を保存できませんでした。") + QStringLiteral("\r\n")
                                 + m_ctx.programIni());
        QString error;
        if (!m_names.write(stripSlash(m_current.absolutePath), &error))
            m_ctx.prompts->error(error);
        for (ListViewPanel *p : {m_basePanel, m_detailsPanel, m_findPanel, m_downloadPanel})
            if (!p->SaveColumnWidths())
                m_ctx.prompts->error(QStringLiteral("列の幅を保存できませんでした。"));
        m_panel->saveOnClose();
        m_collection->CheckDataFileOnClose();
        m_totals->waitForAll();
    }
    e->accept();
}

} // namespace korvel
