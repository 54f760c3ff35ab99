#include "TfrmMain.h"
#include "MessageBoxPrompts.h"
#include "Regroup.h"
#include "StopFlag.h"
#include "RowListModel.h"
#include "RowListView.h"
#include "TfrmDataDir.h"
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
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
    m_listCommands << addAction(edit, "mnuMainSelectAll", QStringLiteral("すべて選択"), false)
                   << addAction(edit, "mnuMainBaseRevision", QStringLiteral("データ修正..."), false)
                   << addAction(edit, "mnuMainBaseAllRevision", QStringLiteral("データ項目一括修正..."), false)
                   << addAction(edit, "mnuMainDelete", QStringLiteral("データ削除"), false);
    edit->addSeparator();
    addAction(edit, "mnuMainUndo", QStringLiteral("データを元に戻す"), false);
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
                    m_base->setFocus();
                    m_ctx.currentList = QStringLiteral("ListViewBase");
                }
            });
    connect(addAction(show, "mnuMainListViewDetails", QStringLiteral("詳細一覧(&D)"), true),
            &QAction::triggered, this, [this] {
                m_pages->setCurrentWidget(m_tabKategorie);
                if (m_detailsModel->rowCount() > 0) {
                    m_details->selectRow(0);
                    m_details->setFocus();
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
    addAction(detailsMode, "mnuMainDetailsIconD", QStringLiteral("一覧"), false);
    addAction(detailsMode, "mnuMainDetailsIconG", QStringLiteral("サムネイル（大）"), false);
    addAction(detailsMode, "mnuMainDetailsIconM", QStringLiteral("サムネイル（小）"), false);
    addAction(detailsMode, "mnuMainDetailsCustom", QStringLiteral("ユーザサムネイル"), false);
    QMenu *findMode = show->addMenu(QStringLiteral("検索一覧"));
    findMode->setObjectName(QStringLiteral("mnuMainFindIcon"));
    addAction(findMode, "mnuMainFindIconD", QStringLiteral("一覧"), false);
    addAction(findMode, "mnuMainFindIconG", QStringLiteral("サムネイル（大）"), false);
    addAction(findMode, "mnuMainFindIconM", QStringLiteral("サムネイル（小）"), false);
    show->addSeparator();
    addAction(show, "mnuMainStatistics", QStringLiteral("集計..."), false);
    show->addSeparator();
    QAction *refresh = addAction(show, "mnuMainRefresh", QStringLiteral("最新の情報に更新(&R)"), true);
    refresh->setShortcut(QKeySequence(Qt::Key_F5));
    connect(refresh, &QAction::triggered, this, &TfrmMain::Load);

    QMenu *option = menu("mnuMainOption", QStringLiteral("設定(&O)"));
    addAction(option, "mnuMainListViewCustomize", QStringLiteral("一覧表示設定..."), false);
    addAction(option, "mnuMainShowSet", QStringLiteral("メイン表示設定..."), false);
    addAction(option, "mnuMainColor", QStringLiteral("色設定(&C)..."), false);
    addAction(option, "mnuMainFont", QStringLiteral("フォント設定(&F)..."), false);
    option->addSeparator();
    addAction(option, "mnuMainItemName", QStringLiteral("項目名設定..."), false);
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
    addAction(help, "mnuMainHelpList", QStringLiteral("目次(&C)"), false)->setShortcut(QKeySequence(Qt::Key_F1));
    addAction(help, "mnuMainManual", QStringLiteral("基本操作マニュアル(&M)"), false);
    addAction(help, "mnuMainBBS", QStringLiteral("質問・要望掲示板(&B)"), false);
    help->addSeparator();
    addAction(help, "mnuMainAbout", QStringLiteral("バージョン情報(&A)..."), false);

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
    toolAction(tb, "TBtnHelpList", QStringLiteral("目次"), false);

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
    connect(m_panel, &CategoryPanel::selectionChanged, this, [this] {
        if (!m_building) buildTitleList();
    });
    connect(m_panel, &CategoryPanel::rowsChanged, this, &TfrmMain::MainShowRefresh);
    m_split01->addWidget(m_categoryArea);

    m_split02 = new QSplitter(Qt::Vertical, m_split01);
    m_split02->setObjectName(QStringLiteral("MovePanel02"));
    m_split02->setChildrenCollapsible(false);

    m_base = new RowListView(QStringLiteral("ListViewBase"));
    m_baseModel = new RowListModel(&m_collection->rows(), &m_ctx.titleList, this);
    m_base->setModel(m_baseModel);
    m_base->setDragEnabled(false);
    m_base->setAcceptDrops(true);
    m_base->viewport()->setAcceptDrops(true);
    m_base->setDropIndicatorShown(true);
    QToolBar *baseBar = pageToolBar("ToolBarBase", nullptr);
    m_listCommands << toolAction(baseBar, "TBtnBaseRevision", QStringLiteral("ﾀｲﾄﾙ修正"), false)
                   << toolAction(baseBar, "TBtnBaseAllRevision", QStringLiteral("データ項目別一括修正"), false)
                   << toolAction(baseBar, "TBtnBaseDelete", QStringLiteral("ﾀｲﾄﾙ削除"), false);
    baseBar->addSeparator();
    toolAction(baseBar, "TBtnBaseGroupe", QStringLiteral("表示ｶｽﾀﾏｲｽﾞ"), false);
    m_split02->addWidget(withToolbar(baseBar, m_base, m_split02));

    m_details = new RowListView(QStringLiteral("ListViewDetails"));
    m_detailsModel = new RowListModel(&m_collection->rows(), &m_ctx.volumeList, this);
    m_details->setModel(m_detailsModel);
    QToolBar *detailsBar = pageToolBar("ToolBarDetails", nullptr);
    m_listCommands << toolAction(detailsBar, "TBtnDetailsRevision", QStringLiteral("詳細表示"), false)
                   << toolAction(detailsBar, "TBtnDetailsAllRevision", QStringLiteral("データ項目一括修正"), false)
                   << toolAction(detailsBar, "TBtnDetailsDelete", QStringLiteral("詳細削除"), false);
    toolAction(detailsBar, "TBtnKategorieExport", QStringLiteral("ｴｸｽﾎﾟｰﾄ"), false);
    detailsBar->addSeparator();
    toolAction(detailsBar, "TBtnDetailsIcnD", QStringLiteral("一覧"), false);
    toolAction(detailsBar, "TBtnDetailsIcnG", QStringLiteral("サムネイル（大）"), false);
    toolAction(detailsBar, "TBtnDetailsIcnM", QStringLiteral("サムネイル（小）"), false);
    toolAction(detailsBar, "TBtnDetailsCustom", QStringLiteral("ユーザサムネイル"), false);
    toolAction(detailsBar, "TBtnDetailsList", QStringLiteral("表示ｶｽﾀﾏｲｽﾞ"), false);
    toolAction(detailsBar, "TBtnDetailsStop", QStringLiteral("中止"), false);
    m_detailsArea = withToolbar(detailsBar, m_details, m_split02);
    m_detailsArea->setObjectName(QStringLiteral("PnlDetails"));
    m_split02->addWidget(m_detailsArea);
    m_split01->addWidget(m_split02);
    m_split01->setStretchFactor(1, 1);

    connect(m_base, &RowListView::rowsDropped, this, &TfrmMain::ListViewBaseDragDrop);
    connect(m_base->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TfrmMain::titleSelectionChanged);
    connect(m_details->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const auto rows = m_details->selectedRows();
        if (!rows.empty())
            m_ctx.currentRow = rows.back();
    });
    for (RowListView *v : {m_base, m_details}) {
        connect(v, &RowListView::pressed, this, [this, v] { m_ctx.currentList = v->objectName(); });
    }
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
    m_find->setModel(m_findModel);
    QToolBar *bar = pageToolBar("ToolBarFind", nullptr);
    m_listCommands << toolAction(bar, "TBtnFindRevision", QStringLiteral("詳細表示"), false)
                   << toolAction(bar, "TBtnFindAllRevision", QStringLiteral("データ項目一括修正"), false)
                   << toolAction(bar, "TBtnFindDelete", QStringLiteral("詳細削除"), false);
    toolAction(bar, "TBtnExport", QStringLiteral("ｴｸｽﾎﾟｰﾄ"), false);
    toolAction(bar, "TBtnPrint", QStringLiteral("印刷"), false);
    bar->addSeparator();
    toolAction(bar, "TBtnFindIcnD", QStringLiteral("一覧"), false);
    toolAction(bar, "TBtnFindIcnG", QStringLiteral("サムネイル（大）"), false);
    toolAction(bar, "TBtnFindIcnM", QStringLiteral("サムネイル（小）"), false);
    toolAction(bar, "TBtnFindList", QStringLiteral("表示ｶｽﾀﾏｲｽﾞ"), false);
    toolAction(bar, "TBtnFindStop", QStringLiteral("中止"), false);
    connect(m_find, &RowListView::pressed, this, [this] { m_ctx.currentList = m_find->objectName(); });

    auto *l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(sub);
    l->addWidget(withToolbar(bar, m_find, page), 1);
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
    m_download->setModel(m_downloadModel);
    QToolBar *bar = pageToolBar("ToolBarDownload", nullptr);
    m_listCommands << toolAction(bar, "TBtnDLRevision", QStringLiteral("詳細表示"), false)
                   << toolAction(bar, "TBtnDLAllRevision", QStringLiteral("詳細項目一括修正"), false)
                   << toolAction(bar, "TBtnDLDelete", QStringLiteral("詳細削除"), false);
    toolAction(bar, "TBtnDownloadStop", QStringLiteral("中止"), false);
    connect(m_download, &RowListView::pressed, this,
            [this] { m_ctx.currentList = m_download->objectName(); });

    auto *l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(sub);
    l->addWidget(withToolbar(bar, m_download, page), 1);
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

void TfrmMain::DisableListCommands()
{
    for (QAction *a : m_listCommands)
        a->setEnabled(false);
}

void TfrmMain::Load()
{
    // 1. No current row, no list in use, no row command.
    m_ctx.currentRow = -1;
    m_ctx.currentList.clear();
    DisableListCommands();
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
    const QString marker = m_names.singleVolumeMarker();
    m_collection->setSingleVolumeMarker(marker);
    for (RowListModel *m : {m_baseModel, m_detailsModel, m_findModel, m_downloadModel}) {
        m->setSingleVolumeMarker(marker);
        m->setCountUnit(m_names.countUnit());
    }
    const QString title = m_names.itemName(Title), volume = m_names.itemName(Volume);
    m_baseModel->setColumns({Title, Count}, {title, m_names.countUnit()});
    m_detailsModel->setColumns({Title, Volume}, {title, volume});
    m_findModel->setColumns({Title, Volume}, {title, volume});
    m_downloadModel->setColumns({ISBN, Title, Volume}, {m_names.itemName(ISBN), title, volume});
    m_base->horizontalHeader()->resizeSection(0, 240);
    m_details->horizontalHeader()->resizeSection(0, 240);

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
    const QStringList titles = m_base->selectedNoTexts();
    const QStringList volumes = m_details->selectedNoTexts();
    m_building = true;
    m_panel->rebuild();
    m_building = false;
    buildTitleList();
    m_base->reselect(titles);
    m_details->reselect(volumes);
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

void TfrmMain::buildTitleList()
{
    RowFilter filter;
    // With no tree node selected the title list is empty.
    if (!m_panel->hasSelection()) {
        m_ctx.titleList.clear();
    } else {
        filter = m_panel->treeFilter();
        m_ctx.titleList = BuildTitleList(m_collection->rows(), m_titleKeys, filter);
    }
    m_ctx.volumeList.clear();
    m_baseModel->reset();
    m_detailsModel->reset();
    ShowGroupCount();
}

void TfrmMain::titleSelectionChanged()
{
    const std::vector<int> titles = m_base->selectedRows();
    m_ctx.volumeList.clear();
    if (!titles.empty()) {
        RowFilter filter;
        bool useFilter = false;
        if (m_panel->hasSelection()) {
            filter = m_panel->treeFilter();
            useFilter = true;
        }
        const QModelIndex cur = m_base->currentIndex();
        const int focused = cur.isValid() ? m_baseModel->brnoAt(cur.row()) : titles.back();
        if (m_baseSelectMode) {
            for (int t : titles)
                CollectVolumes(m_collection->rows(), m_titleKeys, t, useFilter, filter, m_ctx.volumeList);
        } else {
            CollectVolumes(m_collection->rows(), m_titleKeys, focused, useFilter, filter,
                           m_ctx.volumeList);
        }
        m_ctx.currentRow = focused;
    }
    m_detailsModel->reset();
    ShowTitleTotals();
}

void TfrmMain::ShowGroupCount()
{
    setStatusPanel(4, QStringLiteral("グループ件数 ： ") + QString::number(m_ctx.titleList.size())
                          + QStringLiteral("件"));
    setStatusPanel(5, QString());
}

void TfrmMain::ShowTitleTotals()
{
    if (m_ctx.volumeList.empty()) {
        setStatusPanel(5, QString());
        return;
    }
    qint64 sum = 0;
    const Rows &rows = m_collection->rows();
    for (int r : m_ctx.volumeList)
        if (r >= 0 && r < int(rows.size()) && isCountedRow(rows[r], m_totalsSettings))
            sum += rowAmount(rows[r], m_totalsSettings);
    const int last = m_ctx.volumeList.back();
    setStatusPanel(5, QStringLiteral("　【") + rows[last].itemString(Title) + QStringLiteral("】　")
                          + QString::number(m_ctx.volumeList.size()) + m_names.countUnit()
                          + QStringLiteral("　") + formatAmount(sum) + m_names.totalAmountUnit());
}

void TfrmMain::ListViewBaseDragDrop(int line, QObject *source)
{
    if (source == m_base) {
        m_ctx.prompts->information(QStringLiteral("詳細一覧からドラッグしてください。"));
        return;
    }
    if (line < 0 || line >= int(m_ctx.titleList.size()))
        return;
    const std::vector<int> volumes = m_details->selectedRows();
    if (volumes.empty())
        return;
    const int target = m_ctx.titleList[line];
    if (!regroupVolumes(*m_collection, *m_ctx.prompts, m_titleKeys, target, volumes))
        return;
    MainShowRefresh();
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
        if (!writeMainWindowLayout(m_ctx.programIni(), layout))
            m_ctx.prompts->error(QStringLiteral("設定を保存できませんでした。") + QStringLiteral("\r\n")
                                 + m_ctx.programIni());
        QString error;
        if (!m_names.write(stripSlash(m_current.absolutePath), &error))
            m_ctx.prompts->error(error);
        m_panel->saveOnClose();
        m_collection->CheckDataFileOnClose();
        m_totals->waitForAll();
    }
    e->accept();
}

} // namespace korvel
