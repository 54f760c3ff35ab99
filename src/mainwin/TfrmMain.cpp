/*
 * Builds and runs the main window: four pages in a tab widget (data folders, categories, search,
 * bulk registration), a preview pane beside them, the menus, tool bar and status bar. Their
 * actions are wired to the folder session, the entry window host, the exchange commands and the
 * settings dialogs. FolderSession holds the data, and the window follows its signals by rebuilding
 * columns, the category tree and selections. Enabled states and tab visibility come from
 * updateCommands, which gives the window's facts to the session and applies the states it returns.
 * Window and pane sizes are read at start, placed once the splitters have real sizes, and written
 * back on close with the colours, font, item names and column widths.
 */
#include "TfrmMain.h"
#include "SaveFailure.h"
#include "CategoryPage.h"
#include "CategoryPanel.h"
#include "CategoryTreeView.h"
#include "DataDirPage.h"
#include "BulkRegistration.h"
#include "DownloadPage.h"
#include "EntryWindowHost.h"
#include "IniFile.h"
#include "PluginHost.h"
#include "PluginMenu.h"
#include "ProxyCredentials.h"
#include "TfrmISBNSearchSet.h"
#include "TextFile.h"
#include "TfrmWait.h"
#include "WorkProgressWindow.h"
#include "TfrmInport.h"
#include "FindPage.h"
#include "ListCommands.h"
#include "ListViewPanel.h"
#include "MessageBoxPrompts.h"
#include "RowListModel.h"
#include "RowListView.h"
#include "StatusPanel.h"
#include "TfrmColor.h"
#include "TfrmDataDir.h"
#include "TfrmIndicationSet.h"
#include "TfrmItemListSet.h"
#include "TfrmItemNameRevision.h"
#include "TfrmItemRevision.h"
#include "RowChanges.h"
#include <QLineEdit>
#include <QShortcut>
#include "TfrmDataSort.h"
#include "TfrmPrintPreview.h"
#include "TfrmStatistics.h"
#include "IniFile.h"
#include "ListThumbnails.h"
#include "PreviewPane.h"
#include "ColorValue.h"
#include <QTimer>
#include <QVBoxLayout>
#include <QPrinter>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <array>

namespace korvel {

namespace {

const QString kCaption = QStringLiteral("コルベルPlus");

QString stripSlash(QString p)
{
    // Trailing slashes are dropped but a lone "/" is kept: "C:/data//" becomes "C:/data", while
    // "/" stays "/".
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

// Size of the window on a first start: the lists show a useful number of
// lines on a 1366 x 768 screen; a larger screen gives a larger window (four
// fifths of it), the title list about two fifths of the height.
constexpr QSize kFirstStartSize(1220, 700);

} // namespace

TfrmMain::TfrmMain(const ProgramPaths &paths, Prompts *prompts, QStringList params, QWidget *parent)
    : QMainWindow(parent), m_paths(paths)
{
    setObjectName(QStringLiteral("frmMain"));
    // Without prompts from the caller, the window makes its own message-box prompts and owns them
    // through m_ownPrompts.
    if (!prompts) {
        m_ownPrompts = std::make_unique<MessageBoxPrompts>(this);
        prompts = m_ownPrompts.get();
    }
    // The session is made before m_ctx is filled, because the context points at the session and
    // its collection; FormCreate comes last because the pages it builds take m_ctx.
    m_session = std::make_unique<FolderSession>(paths, *prompts);
    m_workProgress = std::make_unique<WorkProgressWindow>(this);
    m_session->collection().setWorkProgress(m_workProgress.get());
    m_ctx.prompts = prompts;
    m_ctx.programDir = paths.programDir;
    m_ctx.homeDir = paths.homeDir;
    m_ctx.tempDir = paths.tempDir;
    m_ctx.collection = &m_session->collection();
    m_ctx.session = m_session.get();
    // Both callbacks go through the session at each call and capture no state of their own.
    m_ctx.load = [this] { m_session->Load(); };
    m_ctx.reloadPending = [this] { return m_session->reloadPending(); };
    FormCreate(params);
}

TfrmMain::~TfrmMain()
{
    // A bulk run ends first; the entry window works on the session: it goes next.
    m_session->setLeaveGuard({});
    // The collection stops reporting to the progress window, which is destroyed with the members
    // after this body.
    m_session->collection().setWorkProgress(nullptr);
    delete m_bulk;
    delete m_entry;
    // The plug-in host singleton outlives the window, so its pointers to this window's host UI and
    // prompts are cleared before those are destroyed.
    PluginHost::instance().setUi(nullptr);
    PluginHost::instance().setPrompts(nullptr);
    // Background totals work ends before the scratch files are removed.
    m_session->totalsWorker().waitForAll();
    clearScratchFiles(m_paths);
}

// ---------------------------------------------------------------- creation

void TfrmMain::FormCreate(const QStringList &params)
{
    // Dates read "yyyy/MM/dd" in the Japanese locale.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    // The caption starts with the program's name; Qt would append the
    // application display name a second time.
    QGuiApplication::setApplicationDisplayName(QString());
    prepareProgramHome(m_paths, writePlaceholderCover);

    buildUi();
    // connectEntryWindow and connectRowChanges look up actions and list panels, so buildUi has to
    // create them first.
    m_pages->setCurrentWidget(m_categoryPage);
    connectEntryWindow();
    connectRowChanges();
    connectBulkRegistration();

    m_window = readMainWindowLayout(m_session->programIni());
    // On a first start with a 1920 x 1040 free area, four fifths is 1536 x 832. That is larger
    // than the first-start size and fits the area, so it is kept. The window is centred 192 pixels
    // from the left, and the title list gets 832 * 2 / 5 = 332 pixels.
    if (!mainWindowSizeStored(m_session->programIni())) {
        QSize size = kFirstStartSize;
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            size = size.expandedTo(area.size() * 4 / 5).boundedTo(area.size());
            m_window.left = area.x() + (area.width() - size.width()) / 2;
            m_window.top = area.y() + (area.height() - size.height()) / 2;
        }
        m_window.width = size.width();
        m_window.height = size.height();
        m_window.listViewBase = size.height() * 2 / 5;
    }
    applyWindowSettings();
    m_colors = readListColors(m_session->programIni());
    m_font = readListFont(m_session->programIni());
    // applyListLook uses the colours and font read just above.
    applyListLook();
    listPanel(ListKind::Details)
        ->setDisplayMode(displayModeFromSetting(ListKind::Details, m_window.listViewDetailsIcon));
    listPanel(ListKind::Find)->setDisplayMode(displayModeFromSetting(ListKind::Find, m_window.listViewFindIcon));
    m_indication = readPageIndication(m_session->programIni());
    applyIndication();

    m_dirPage->refill(m_paths.homeDir);
    Collection &c = m_session->collection();
    // The collection asks this callback whether the download page is showing; it reads the current
    // tab at each call.
    c.setLookupPageVisible([this] { return m_pages->currentWidget() == m_downloadPage; });

    FolderSession *s = m_session.get();
    // Plug-ins talk to this window through the host exports.
    m_hostUi = std::make_unique<WindowHostUi>(this);
    m_hostUi->onRefresh = [this] { m_session->Load(); };
    // SelectExportFunc: the search list for the plug-in.
    m_hostUi->onSelectExport = [this](const QString &path) { return WriteSearchList(*m_session, path); };
    // The bulk code list: codes a plug-in acquired, and codes a failed
    // download gives back.
    auto codeList = [this] { return findChild<QPlainTextEdit *>(QStringLiteral("txtISBNLump")); };
    m_hostUi->onAcquireCDShow = [this, codeList](const QString &path) {
        if (QFileInfo::exists(path))
            if (QPlainTextEdit *memo = codeList()) {
                // One code a line: the file's last line break adds no empty line.
                QString text = readTextFile(path).text;
                // A file ending in "\r\n" loses both characters, so appendPlainText adds its lines
                // with no empty line after them.
                while (text.endsWith(u'\n') || text.endsWith(u'\r'))
                    text.chop(1);
                memo->appendPlainText(text);
            }
        // After the codes are added, the download tabs switch to the code sheet, found by object
        // name; if either widget is missing, nothing switches.
        if (auto *tabs = findChild<QTabWidget *>(QStringLiteral("PageControlDownload")))
            if (QWidget *sheet = tabs->findChild<QWidget *>(QStringLiteral("TabSheetDLISBN")))
                tabs->setCurrentWidget(sheet);
    };
    m_hostUi->onPutBack = [codeList](const QString &code) {
        if (QPlainTextEdit *memo = codeList())
            memo->appendPlainText(code);
    };
    // Backup, export and import, and a plug-in's InportFunc.
    m_exchange = std::make_unique<ExchangeCommands>(*m_session, *m_ctx.prompts, this);
    m_hostUi->onInport = [this](const QString &path) { m_exchange->inportFile(path); };
    for (Command c : {Command::Import, Command::ImportTool})
        connect(action(c), &QAction::triggered, this, [this] {
            // The imported rows are shown on the category page.
            if (m_exchange->mnuMainAllInportClick())
                m_pages->setCurrentWidget(m_categoryPage);
        });
    for (Command c : {Command::Backup, Command::BackupTool})
        connect(action(c), &QAction::triggered, this, [this] { m_exchange->mnuMainAllExportClick(); });
    for (Command c : {Command::Export, Command::VolumeExportTool, Command::SearchExportTool})
        connect(action(c), &QAction::triggered, this, [this] {
            const QWidget *page = m_pages->currentWidget();
            // Export gets the volume list on the category page or the search list on the search
            // page; on other pages, or when that list is empty, nullptr is passed instead.
            const RowList *rows = page == m_categoryPage ? &m_session->volumeList()
                                  : page == m_findPage   ? &m_session->searchList()
                                                         : nullptr;
            m_exchange->mnuMainExportClick(rows && !rows->empty() ? rows : nullptr);
        });
    PluginHost::instance().setPrompts(m_ctx.prompts);
    PluginHost::instance().setUi(m_hostUi.get());
    // Each plug-in scan reloads the proxy settings and rebuilds the plug-in menu.
    connect(s, &FolderSession::pluginsChanged, this, [this] {
        loadLookupProxy();
        rebuildPluginMenu();
    });
    connect(s, &FolderSession::reloaded, this, &TfrmMain::sessionReloaded);
    connect(s, &FolderSession::refreshing, this, [this] { m_categoryPage->rebuildTree(false); });
    connect(s, &FolderSession::refreshed, this, &TfrmMain::sessionRefreshed);
    connect(s, &FolderSession::commandsChanged, this, &TfrmMain::updateCommands);
    // "リンク表示" and "保管場所表示" follow the current row.
    connect(s, &FolderSession::currentRowChanged, this, &TfrmMain::updateCommands);

    // The folder opens only after all connections above are made, so whatever it signals reaches
    // those slots.
    m_session->openFolder(chooseCurrentDataDir(m_paths.homeDir, m_session->programIni(), *m_ctx.prompts), false);
    pageChanged();
    // QStringList::value gives an empty string for a missing entry, so absent parameters arrive as
    // empty strings.
    handleCommandLine(params.value(0), params.value(1), false);
}

void TfrmMain::rebuildPluginMenu()
{
    PluginMenuActions actions;
    actions.pluginClicked = [](int index) { mnuMainPulginClick(index); };
    actions.openFolder = [this] {
        const QString dir = m_session->pluginDir();
        // mkpath lets the folder open even before it exists.
        QDir().mkpath(dir);
        QDesktopServices::openUrl(QUrl::fromLocalFile(dir));
    };
    // Notes for plug-in authors and users, shipped with the program.
    actions.openNotes = [this] {
        openWebPage(QUrl::fromLocalFile(pluginNotesPath(m_paths.programDir)), *m_ctx.prompts);
    };
    BuildPluginMenu(m_pluginMenu, PluginHost::instance().registry(), actions);
    // The new entries take the states of the moment.
    updateCommands();
}

void TfrmMain::loadLookupProxy()
{
    // The credential store is asked only when a proxy is set.
    const QString ini = m_session->programIni();
    // Without a proxy the active settings are cleared, so a proxy removed in the settings stops
    // applying.
    if (readProxyFileSettings(ini).proxy)
        setActiveProxySettings(readProxySettings(ini, ProxyPasswordStore::instance(), *m_ctx.prompts));
    else
        setActiveProxySettings({});
}

void TfrmMain::openLookupSettings()
{
    TfrmISBNSearchSet dialog(m_session->dataDir(), m_session->programIni(), m_session->names(),
                             ProxyPasswordStore::instance(), *m_ctx.prompts, this);
    dialog.exec();
    // The acquire sheet's captions follow the plug-in chosen.
    m_downloadPage->TabSheetDownloadShow();
}

void TfrmMain::connectEntryWindow()
{
    m_entry = new EntryWindowHost(*m_session, *m_ctx.prompts, this);
    // With the window's own message boxes (not a caller's prompts, as in
    // tests), the entry window shows its boxes over itself.
    m_entry->setWindowMessageBoxes(m_ownPrompts != nullptr);
    // A new entry first brings the category page forward.
    m_entry->setBeforeNew([this] { m_pages->setCurrentWidget(m_categoryPage); });
    CategoryPanel *panel = m_categoryPage->categoryPanel();
    m_entry->hooks().userCategoriesShown = [panel] { return panel->isUserCategoryTree(); };
    m_entry->hooks().userCategoryPath = [panel](const QString &kno) {
        return userCategoryPathText(panel->userCategoryForest(), kno);
    };
    m_entry->hooks().lookupPageVisible = [this] { return m_pages->currentWidget() == m_downloadPage; };
    // "タイトル移動": the title above or below in the title list becomes
    // selected, which makes its row current.
    m_entry->hooks().moveTitle = [this](int step) {
        QTableView *view = listPanel(ListKind::Base)->table();
        const int next = view->currentIndex().row() + step;
        // At either end of the list -1 is returned and nothing moves; step -1 on row 0, for
        // example, gives -1.
        if (next < 0 || next >= view->model()->rowCount())
            return -1;
        view->setFocus();
        // Selecting the row makes it current through the view, and the session's current row is
        // read only after that.
        view->selectRow(next);
        return m_session->currentRow();
    };
    // The tree pop-up's "新規登録" files the new row under the selected folder.
    auto *popupNew = new QAction(QStringLiteral("新規登録"), panel);
    popupNew->setObjectName(QStringLiteral("PopupMainNew"));
    QMenu *popup = panel->popupMenu();
    // On an empty menu value(0) is null and the action is appended; otherwise the separator goes
    // before the old first entry, now at index 1.
    popup->insertAction(popup->actions().value(0), popupNew);
    popup->insertSeparator(popup->actions().value(1));
    connect(popupNew, &QAction::triggered, this, [this, panel] {
        const bool userTree = panel->isUserCategoryTree();
        // With the user tree showing, it is saved before the entry window opens, and its node is
        // selected again once the window exists.
        if (userTree)
            panel->saveUserCategories();
        const QString kno = panel->selectedUserCategory();
        // When openNew gives no window, no category is set.
        if (TfrmEntry *e = m_entry->openNew()) {
            e->setUserCategory(kno);
            if (userTree)
                panel->selectUserCategory(kno);
        }
    });
    for (Command c : {Command::NewRow, Command::NewRowTool})
        connect(action(c), &QAction::triggered, m_entry, &EntryWindowHost::openNew);
    connect(action(Command::Revise), &QAction::triggered, this, [this] {
        // Revise works on the session's current list; with no current list nothing opens.
        if (const auto kind = m_session->currentList())
            m_entry->openForRevision(*kind);
    });
    const std::pair<ListKind, std::array<Command, 2>> revise[] = {
        {ListKind::Base, {Command::TitleReviseTool, Command::TitleRevisePopup}},
        {ListKind::Details, {Command::VolumeReviseTool, Command::VolumeRevisePopup}},
        {ListKind::Find, {Command::SearchReviseTool, Command::SearchRevisePopup}},
        {ListKind::Download, {Command::CandidateReviseTool, Command::CandidateRevisePopup}}};
    for (const auto &[kind, commands] : revise) {
        for (Command c : commands)
            connect(action(c), &QAction::triggered, m_entry, [this, kind] { m_entry->openForRevision(kind); });
        // The table and the icon view of each list are both attached, so the entry window is
        // reached in either display mode.
        m_entry->attachListView(listPanel(kind)->table(), kind);
        m_entry->attachListView(listPanel(kind)->iconView(), kind);
    }
}

QAction *TfrmMain::addAction(QMenu *menu, const char *name, const QString &caption)
{
    auto *a = new QAction(caption, this);
    a->setObjectName(QLatin1String(name));
    a->setEnabled(false); // the command states decide
    menu->addAction(a);
    return a;
}

QAction *TfrmMain::action(Command c) const
{
    // Actions are found by object name among this window's children, so an action must carry the
    // name commandObjectName gives; otherwise the result is null.
    return findChild<QAction *>(commandObjectName(c));
}

void TfrmMain::buildMenus()
{
    QMenuBar *bar = menuBar();
    auto menu = [&](const char *name, const QString &caption) {
        QMenu *m = bar->addMenu(caption);
        m->setObjectName(QLatin1String(name));
        return m;
    };
    // Connections made through `on` use this window as context, so they end with it.
    auto on = [this](QAction *a, auto &&slot) { connect(a, &QAction::triggered, this, slot); };

    QMenu *file = menu("mnuMainFile", QStringLiteral("ファイル(&F)"));
    // Actions added without `on` are connected later through action(Command) lookups.
    addAction(file, "mnuMainNew", QStringLiteral("新規登録(&N)..."));
    file->addSeparator();
    on(addAction(file, "mnuMainDataDirNew", QStringLiteral("データフォルダ追加...")), &TfrmMain::addDataDirDialog);
    on(addAction(file, "mnuMainDataDirDelete", QStringLiteral("データフォルダ削除")),
       &TfrmMain::deleteSelectedDataDir);
    file->addSeparator();
    addAction(file, "mnuMainAllInport", QStringLiteral("インポート(&I)..."));
    addAction(file, "mnuMainExport", QStringLiteral("エクスポート(&T)..."));
    addAction(file, "mnuMainAllExport", QStringLiteral("バックアップ(&B)..."));
    file->addSeparator();
    addAction(file, "mnuMainPrint", QStringLiteral("印刷(&P)..."));
    file->addSeparator();
    // close() passes through closeEvent, which can refuse to close.
    on(addAction(file, "mnuMainClose", QStringLiteral("終了(&X)")), &QWidget::close);

    QMenu *edit = menu("mnuMainEdit", QStringLiteral("編集(&E)"));
    on(addAction(edit, "mnuMainSelectAll", QStringLiteral("すべて選択")), &TfrmMain::SelectAll);
    addAction(edit, "mnuMainBaseRevision", QStringLiteral("データ修正..."));
    addAction(edit, "mnuMainBaseAllRevision", QStringLiteral("データ項目一括修正..."));
    addAction(edit, "mnuMainDelete", QStringLiteral("データ削除"));
    edit->addSeparator();
    // Enabled by every undo copy, disabled again after each use.
    on(addAction(edit, "mnuMainUndo", QStringLiteral("データを元に戻す")), [this] { m_session->restoreUndo(); });
    edit->addSeparator();
    addAction(edit, "mnuMainDataSort", QStringLiteral("データ整列..."));

    QMenu *show = menu("mnuMainShow", QStringLiteral("表示(&V)"));
    on(addAction(show, "mnuMainDirList", QStringLiteral("データフォルダ一覧")), [this] { showPage(m_dirPage); });
    // On an empty list only the category page is shown; nothing is selected and the current list
    // stays as it was.
    auto firstLineOf = [this](ListKind kind) {
        m_pages->setCurrentWidget(m_categoryPage);
        ListViewPanel *p = listPanel(kind);
        if (p->model()->rowCount() > 0) {
            p->table()->selectRow(0);
            p->currentView()->setFocus();
            m_session->setCurrentList(kind);
        }
    };
    on(addAction(show, "mnuMainListViewBase", QStringLiteral("タイトル一覧(&T)")),
       [firstLineOf] { firstLineOf(ListKind::Base); });
    on(addAction(show, "mnuMainListViewDetails", QStringLiteral("詳細一覧(&D)")),
       [firstLineOf] { firstLineOf(ListKind::Details); });
    on(addAction(show, "mnuMainFind", QStringLiteral("検索(&F)")), [this] { showPage(m_findPage); });
    QAction *lump = addAction(show, "mnuMainLumpFind", QStringLiteral("一括登録"));
    lump->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    on(lump, [this] { showPage(m_downloadPage); });
    show->addSeparator();
    QMenu *detailsMode = show->addMenu(QStringLiteral("詳細一覧"));
    detailsMode->setObjectName(QStringLiteral("mnuMainDetailsIcon"));
    // The four actions are given in the same order as the tool buttons bound further down,
    // starting with the report view.
    listPanel(ListKind::Details)
        ->bindModeActions({addAction(detailsMode, "mnuMainDetailsIconD", QStringLiteral("一覧")),
                           addAction(detailsMode, "mnuMainDetailsIconG", QStringLiteral("サムネイル（大）")),
                           addAction(detailsMode, "mnuMainDetailsIconM", QStringLiteral("サムネイル（小）")),
                           addAction(detailsMode, "mnuMainDetailsCustom", QStringLiteral("ユーザサムネイル"))});
    QMenu *findMode = show->addMenu(QStringLiteral("検索一覧"));
    findMode->setObjectName(QStringLiteral("mnuMainFindIcon"));
    listPanel(ListKind::Find)
        ->bindModeActions({addAction(findMode, "mnuMainFindIconD", QStringLiteral("一覧")),
                           addAction(findMode, "mnuMainFindIconG", QStringLiteral("サムネイル（大）")),
                           addAction(findMode, "mnuMainFindIconM", QStringLiteral("サムネイル（小）"))});
    show->addSeparator();
    addAction(show, "mnuMainStatistics", QStringLiteral("集計..."));
    show->addSeparator();
    QAction *refresh = addAction(show, "mnuMainRefresh", QStringLiteral("最新の情報に更新(&R)"));
    refresh->setShortcut(QKeySequence(Qt::Key_F5));
    on(refresh, [this] { m_session->Load(); });

    QMenu *option = menu("mnuMainOption", QStringLiteral("設定(&O)"));
    on(addAction(option, "mnuMainListViewCustomize", QStringLiteral("一覧表示設定...")), &TfrmMain::openListSettings);
    on(addAction(option, "mnuMainShowSet", QStringLiteral("メイン表示設定...")), &TfrmMain::openIndicationSettings);
    on(addAction(option, "mnuMainColor", QStringLiteral("色設定(&C)...")), &TfrmMain::openColorSettings);
    on(addAction(option, "mnuMainFont", QStringLiteral("フォント設定(&F)...")), &TfrmMain::openFontSettings);
    option->addSeparator();
    on(addAction(option, "mnuMainItemName", QStringLiteral("項目名設定...")), &TfrmMain::openItemNames);
    on(addAction(option, "mnuMainEntrySet", QStringLiteral("登録画面入力設定...")),
       [this] { m_entry->openEntrySettings(this); });
    on(addAction(option, "mnuMainKindCode", QStringLiteral("分類コード修正...")),
       [this] { m_entry->openKindCodes(this); });
    on(addAction(option, "mnuMainISBNSearchSet", QStringLiteral("ｲﾝﾀｰﾈｯﾄﾃﾞｰﾀ取得設定...")),
       &TfrmMain::openLookupSettings);

    // "カテゴリー登録(&K)..." and the "ユーザカテゴリー" submenu.
    edit->addSeparator();
    edit->addActions(m_categoryPage->categoryPanel()->menuActions());
    connect(m_categoryPage->categoryPanel(), &CategoryPanel::commandsChanged, this, &TfrmMain::updateCommands);

    // Filled by every plug-in scan (rebuildPluginMenu).
    m_pluginMenu = menu("mnuMainPulgin", QStringLiteral("プラグイン(&P)"));
    // rebuildPluginMenu calls updateCommands, which returns early here because the status bar does
    // not exist yet.
    rebuildPluginMenu();

    QMenu *help = menu("mnuMainHelp", QStringLiteral("ヘルプ(&H)"));
    auto openHelp = [this] { openHelpFile(m_paths.programDir, *m_ctx.prompts); };
    QAction *helpList = addAction(help, "mnuMainHelpList", QStringLiteral("目次(&C)"));
    helpList->setShortcut(QKeySequence(Qt::Key_F1));
    on(helpList, openHelp);
    on(addAction(help, "mnuMainManual", QStringLiteral("基本操作マニュアル(&M)")),
       [this] { openManualPage(manualPage(m_paths.programDir), *m_ctx.prompts); });
    on(addAction(help, "mnuMainBBS", QStringLiteral("質問・要望掲示板(&B)")),
       [this] { openManualPage(questionBoardPage(m_paths.programDir), *m_ctx.prompts); });
    help->addSeparator();
    on(addAction(help, "mnuMainAbout", QStringLiteral("バージョン情報(&A)...")),
       [this] { (new TfrmVersion(m_paths.programDir, this))->show(); });

    QToolBar *tb = addToolBar(QStringLiteral("ToolBarMain"));
    tb->setObjectName(QStringLiteral("ToolBarMain"));
    tb->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tb->setMovable(false);
    toolAction(tb, "TBtnBaseNew", QStringLiteral("新規登録"), this);
    tb->addSeparator();
    toolAction(tb, "TBtnMainDataSort", QStringLiteral("ﾃﾞｰﾀ整列"), this);
    toolAction(tb, "TBtnMainExport", QStringLiteral("ﾊﾞｯｸｱｯﾌﾟ"), this);
    toolAction(tb, "TBtnMainInport", QStringLiteral("ｲﾝﾎﾟｰﾄ"), this);
    tb->addSeparator();
    on(toolAction(tb, "TBtnMainRefresh", QStringLiteral("最新の情報に更新"), this), [this] { m_session->Load(); });
    toolAction(tb, "TBtnStatistics", QStringLiteral("集計"), this);
    tb->addSeparator();
    on(toolAction(tb, "TBtnHelpList", QStringLiteral("目次"), this), openHelp);
    // The menu and tool bar forms of each command share one slot.
    for (Command c : {Command::DataSort, Command::DataSortTool})
        on(action(c), &TfrmMain::mnuMainDataSortClick);
    for (Command c : {Command::Statistics, Command::StatisticsTool})
        on(action(c), &TfrmMain::mnuMainStatisticsClick);
    for (Command c : {Command::Print, Command::SearchPrintTool})
        on(action(c), &TfrmMain::mnuMainPrintClick);

    // The list pages' "表示ｶｽﾀﾏｲｽﾞ" buttons open the list settings on their tab.
    for (Command c : {Command::TitleListSettingsTool, Command::VolumeListSettingsTool, Command::SearchListSettingsTool}) {
        QAction *a = action(c);
        on(a, [this, a] {
            // The button's object name is kept, so tabForButton opens the dialog on that list's
            // tab; opening from the menu leaves the last name unchanged.
            m_lastCustomizeButton = a->objectName();
            openListSettings();
        });
    }
    ListViewPanel *details = listPanel(ListKind::Details);
    ListViewPanel *find = listPanel(ListKind::Find);
    details->bindModeActions({action(Command::VolumeReportTool), action(Command::VolumeLargeThumbnailsTool),
                              action(Command::VolumeSmallThumbnailsTool), action(Command::VolumeUserThumbnailsTool)});
    find->bindModeActions({action(Command::SearchReportTool), action(Command::SearchLargeThumbnailsTool),
                           action(Command::SearchSmallThumbnailsTool)});
    connect(details, &ListViewPanel::displayModeChanged, this, [this](ListDisplayMode mode) {
        // The stop button shows only in display modes that show progress.
        action(Command::VolumeStopTool)->setVisible(ListViewPanel::showsProgress(mode));
        // Thumbnails are made for the titles selected now.
        if (mode != ListDisplayMode::Report)
            m_categoryPage->titleSelectionChanged();
    });
    connect(find, &ListViewPanel::displayModeChanged, this, &TfrmMain::findDisplayModeChanged);

    connect(m_dirPage, &DataDirPage::addRequested, this, &TfrmMain::addDataDirDialog);
    connect(m_dirPage, &DataDirPage::deleteRequested, this, &TfrmMain::deleteSelectedDataDir);
    connect(m_dirPage, &DataDirPage::selectionChanged, this, &TfrmMain::updateCommands);
    connect(m_dirPage, &DataDirPage::openRequested, this, [this](const DataDirEntry &e) {
        m_session->openFolder({e.name, e.path, QString()}, true);
    });
}

void TfrmMain::buildUi()
{
    m_split03 = new QSplitter(Qt::Horizontal, this);
    m_split03->setObjectName(QStringLiteral("movePanel03"));
    // Neither pane can be dragged to nothing.
    m_split03->setChildrenCollapsible(false);

    m_pages = new QTabWidget(m_split03);
    m_pages->setObjectName(QStringLiteral("PageControlTree"));
    m_dirPage = new DataDirPage;
    m_categoryPage = new CategoryPage(*m_session, m_ctx);
    m_findPage = new FindPage(*m_session);
    m_downloadPage = new DownloadPage(*m_session);
    m_pages->addTab(m_dirPage, QStringLiteral("ﾃﾞｰﾀﾌｫﾙﾀﾞ"));
    m_pages->addTab(m_categoryPage, QStringLiteral("ｶﾃｺﾞﾘｰ"));
    m_pages->addTab(m_findPage, QStringLiteral("検索"));
    m_pages->addTab(m_downloadPage, QStringLiteral("一括登録"));
    m_split03->addWidget(m_pages);

    // The detail preview arrives with its own work; its place is kept.
    auto *preview = new QFrame(m_split03);
    preview->setObjectName(QStringLiteral("PnlWebBrowser"));
    preview->setFrameShape(QFrame::StyledPanel);
    preview->setAutoFillBackground(true);
    QPalette pal = preview->palette();
    pal.setColor(QPalette::Window, Qt::white);
    preview->setPalette(pal);
    // The 50-pixel least width matches the least width applyWindowSettings gives a stored preview.
    preview->setMinimumWidth(50);
    m_preview = preview;
    auto *previewLayout = new QVBoxLayout(preview);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    m_previewPane = new PreviewPane(*m_session, preview);
    previewLayout->addWidget(m_previewPane);
    m_split03->addWidget(m_preview);
    // Growing the window widens the lists; the tree, the title list and
    // the preview keep their sizes.
    m_split03->setStretchFactor(0, 1);
    m_split03->setStretchFactor(1, 0);
    m_categoryPage->treeSplitter()->setStretchFactor(0, 0);
    m_categoryPage->treeSplitter()->setStretchFactor(1, 1);
    m_categoryPage->listSplitter()->setStretchFactor(0, 0);
    m_categoryPage->listSplitter()->setStretchFactor(1, 1);
    for (QSplitter *s : {m_split03, m_categoryPage->treeSplitter(), m_categoryPage->listSplitter()}) {
        // The window watches each splitter's resize and show events to place stored sizes, and
        // each drag applies the size limits again.
        s->installEventFilter(this);
        connect(s, &QSplitter::splitterMoved, this, &TfrmMain::limitSplitters);
    }
    setCentralWidget(m_split03);

    buildMenus();
    buildPreviewParts();
    m_statusBar = new MainStatusBar(*m_session, statusBar());
    // Connected after the tabs were added, so adding them calls no pageChanged before the window
    // is built.
    connect(m_pages, &QTabWidget::currentChanged, this, &TfrmMain::pageChanged);
    setWindowTitle(kCaption);
}

void TfrmMain::buildPreviewParts()
{
    m_detailsThumbs = new ListThumbnails(*m_session, listPanel(ListKind::Details),
                                         findChild<QToolBar *>(QStringLiteral("ToolBarDetails")),
                                         action(Command::VolumeStopTool), this);
    // Volume thumbnails are made only while the details area is not hidden.
    m_detailsThumbs->setAreaShown([this] { return !m_categoryPage->detailsArea()->isHidden(); });
    // m_colors is read at each call, so a colour change applies to thumbnails made later.
    m_detailsThumbs->setTreeColor([this] { return colorFromDelphi(m_colors.color); });
    m_findThumbs = new ListThumbnails(*m_session, listPanel(ListKind::Find),
                                      findChild<QToolBar *>(QStringLiteral("ToolBarFind")),
                                      action(Command::SearchStopTool), this);
    connect(m_findThumbs, &ListThumbnails::buildingChanged, this, [this](bool building) {
        m_searchThumbsBuilding = building;
        updateCommands();
    });
    connect(m_detailsThumbs, &ListThumbnails::buildingChanged, this, [this](bool building) {
        m_volumeThumbsBuilding = building;
        updateCommands();
    });
    for (ListThumbnails *t : {m_detailsThumbs, m_findThumbs})
        connect(t, &ListThumbnails::popupOpening, this, &TfrmMain::updateCommands);
    // A refresh or reload selects the rows again: the preview follows.
    connect(m_session.get(), &FolderSession::refreshed, this,
            [this] { m_previewPane->ShowPreview(m_session->currentRow()); });
    connect(m_session.get(), &FolderSession::loadFinished, this,
            [this] { m_previewPane->ShowPreview(m_session->currentRow()); });
}

ListThumbnails *TfrmMain::thumbnails(ListKind kind) const
{
    // Only the volume and search lists have thumbnails; the title and download lists give null.
    return kind == ListKind::Find ? m_findThumbs : kind == ListKind::Details ? m_detailsThumbs : nullptr;
}

// ---------------------------------------------------------------- session steps

void TfrmMain::sessionReloaded()
{
    const QString dir = m_session->dataDir();
    const ItemNames &names = m_session->names();
    // A reload rebuilds every list's columns from the current names and forgets header-click sort
    // orders.
    for (ListKind kind : {ListKind::Base, ListKind::Details, ListKind::Find, ListKind::Download}) {
        ListViewPanel *p = listPanel(kind);
        p->setDataDir(dir);
        p->BuildListColumns(names);
        p->resetColumnSortState();
    }
    listPanel(ListKind::Details)->model()->setSubTitleCaptions(m_session->listSettings().baseSelectSubTitle);
    // Categories and the selected node, before the session builds the titles.
    m_categoryPage->rebuildTree(true);
    m_dirPage->setFolderCaption(m_session->folderCaption());
    setWindowTitle(kCaption + QStringLiteral("　　") + m_session->folderCaption());
}

void TfrmMain::sessionRefreshed()
{
    // The title selection comes back only when the user was working on the
    // titles or volumes; reselecting refills the volume list.
    const std::optional<ListKind> current = m_session->currentList();
    // Comparing the optional with a kind is false when no list is current.
    if (current == ListKind::Base || current == ListKind::Details)
        listPanel(ListKind::Base)->ReSelect(m_session->selectedTitles());
    // Row commands follow the current list only while it still has selected lines after the
    // refresh.
    if (current && !listPanel(*current)->selectedLines().empty())
        m_session->setRowCommandsFor(*current);
}

// ---------------------------------------------------------------- settings

void TfrmMain::applyWindowSettings()
{
    const MainWindowLayout &s = m_window;
    move(s.left, s.top);
    // Stored sizes too small to use are raised; a width of 0 becomes 300.
    resize(qMax(300, s.width), qMax(200, s.height));
    m_preview->setVisible(s.detailsPreview);
    // Pane sizes: applied once each splitter has its own size.
    m_pendingPreviewWidth = s.detailsPreview ? qMax(50, s.detailsPreviewWidth) : -1;
    m_pendingTreeWidth = qMax(30, s.splitter01);
    m_pendingBaseHeight = qMax(30, s.listViewBase);
    applyPendingSplitters();
}

void TfrmMain::applyPendingSplitters()
{
    auto place = [](QSplitter *sp, int &pending, int fixedIndex) {
        // The handle is not shared out: a 1000-pixel horizontal splitter with a 5-pixel handle
        // leaves 995 for the panes.
        const int total = (sp->orientation() == Qt::Horizontal ? sp->width() : sp->height()) - sp->handleWidth();
        // A splitter not yet shown or sized keeps its size pending; eventFilter tries again on its
        // next resize or show.
        if (pending < 0 || !sp->isVisible() || total <= 0)
            return;
        // The stored size stays at least 30 pixels from either end: with 995 to share, a pending
        // 2000 becomes 965; with less than 60, the upper bound falls to 30.
        int fixed = qBound(30, pending, qMax(30, total - 30));
        // A splitter passing through a small size on its way to the real one
        // would squeeze the panes to their least sizes and then share the
        // growth out evenly: wait until both panes fit as stored.
        const auto least = [sp](int i) {
            const QSize m = sp->widget(i)->minimumSizeHint();
            return sp->orientation() == Qt::Horizontal ? m.width() : m.height();
        };
        // `mine` is the pane whose size was stored: the first for the tree and title list, the
        // second for the preview.
        const int mine = fixedIndex == 0 ? 0 : 1;
        fixed = qMax(fixed, least(mine));
        if (total - fixed < least(1 - mine))
            return;
        // Pending is cleared only after placing, so later resizes leave the sizes the user drags
        // alone.
        sp->setSizes(fixedIndex == 0 ? QList<int>{fixed, total - fixed} : QList<int>{total - fixed, fixed});
        pending = -1;
    };
    // The preview is the second pane of its splitter, so its width is placed as index 1.
    place(m_split03, m_pendingPreviewWidth, 1);
    place(m_categoryPage->treeSplitter(), m_pendingTreeWidth, 0);
    place(m_categoryPage->listSplitter(), m_pendingBaseHeight, 0);
    limitSplitters();
}

void TfrmMain::storeWindowSettings(MainWindowLayout &s) const
{
    // While maximised, the stored position and size are left as they were, so restoring returns to
    // them.
    s.maxSize = isMaximized();
    if (!s.maxSize) {
        // When no valid normal geometry is available, the current geometry is used.
        const QRect g = normalGeometry().isValid() ? normalGeometry() : geometry();
        s.left = g.x();
        s.top = g.y();
        s.width = g.width();
        s.height = g.height();
    }
    // The same measures as restored: the pane sizes. A pane not laid out
    // yet keeps the size it is waiting for.
    const QSplitter *tree = m_categoryPage->treeSplitter();
    const QSplitter *lists = m_categoryPage->listSplitter();
    if (m_pendingTreeWidth >= 0)
        s.splitter01 = m_pendingTreeWidth;
    else if (m_categoryPage->categoryPanel()->isVisible())
        s.splitter01 = tree->sizes().value(0);
    if (m_pendingBaseHeight >= 0)
        s.listViewBase = m_pendingBaseHeight;
    else if (m_categoryPage->detailsArea()->isVisible())
        s.listViewBase = lists->sizes().value(0);
    // The preview counts as shown unless it was hidden itself, even when the window is no longer
    // visible at close.
    s.detailsPreview = !m_preview->isHidden();
    if (m_pendingPreviewWidth >= 0)
        s.detailsPreviewWidth = m_pendingPreviewWidth;
    else if (s.detailsPreview)
        s.detailsPreviewWidth = m_split03->sizes().value(1);
    s.listViewDetailsIcon = settingFromDisplayMode(listPanel(ListKind::Details)->displayMode());
    s.listViewFindIcon = settingFromDisplayMode(listPanel(ListKind::Find)->displayMode());
}

MainWindowLayout TfrmMain::currentLayout() const
{
    // Starts from m_window, so fields that storeWindowSettings does not set keep their start-up
    // values.
    MainWindowLayout l = m_window;
    storeWindowSettings(l);
    return l;
}

void TfrmMain::limitSplitters()
{
    // The title list leaves 200 pixels of the window; the preview leaves 300
    // pixels beside it.
    QSplitter *lists = m_categoryPage->listSplitter();
    QList<int> s2 = lists->sizes();
    // In a 700-pixel window the title list may take at most 500: sizes {600, 100} become {500,
    // 200}.
    const int maxBase = qMax(30, height() - 200);
    // Skipped while a stored height still waits to be placed.
    if (m_pendingBaseHeight < 0 && s2.size() == 2 && s2[0] > maxBase) {
        s2[1] += s2[0] - maxBase;
        s2[0] = maxBase;
        lists->setSizes(s2);
    }
    QList<int> s3 = m_split03->sizes();
    // In a 1220-pixel window with a 5-pixel handle, the preview may take at most 915 pixels.
    const int maxPreview = qMax(50, width() - m_split03->handleWidth() - 300);
    if (m_pendingPreviewWidth < 0 && s3.size() == 2 && s3[1] > maxPreview) {
        s3[0] += s3[1] - maxPreview;
        s3[1] = maxPreview;
        m_split03->setSizes(s3);
    }
}

void TfrmMain::applyIndication()
{
    // The tabs follow in the command states.
    m_categoryPage->detailsArea()->setVisible(m_indication.details);
    updateCommands();
}

bool TfrmMain::showPage(QWidget *page)
{
    const int index = m_pages->indexOf(page);
    // A page whose tab is hidden is not shown, and false tells the caller.
    if (index < 0 || !m_pages->isTabVisible(index))
        return false;
    m_pages->setCurrentIndex(index);
    return true;
}

void TfrmMain::showAsStored()
{
    if (m_window.maxSize)
        showMaximized();
    else
        show();
}

// ---------------------------------------------------------------- commands

WindowFacts TfrmMain::windowFacts() const
{
    WindowFacts f;
    QWidget *page = m_pages ? m_pages->currentWidget() : nullptr;
    // Any other page, and no page at all, counts as the category page.
    f.page = page == m_dirPage        ? MainPage::DataDir
        : page == m_findPage          ? MainPage::Find
        : page == m_downloadPage      ? MainPage::Download
                                      : MainPage::Category;
    // The Default entry (registration -1) cannot be deleted.
    const std::optional<DataDirEntry> dir = m_dirPage ? m_dirPage->selectedEntry() : std::nullopt;
    f.dataDirSelected = dir && dir->index >= 0;
    f.userCategories = m_categoryPage->categoryPanel()->userCategoryFacts();
    // Before the search page exists, report mode is assumed.
    f.searchInReportMode = !m_findPage || m_findPage->panel()->displayMode() == ListDisplayMode::Report;
    f.pages = m_indication;
    // Without a bulk registration object, f.bulk keeps its default.
    if (m_bulk)
        switch (m_bulk->state()) {
        case BulkRegistration::State::Idle: f.bulk = BulkPhase::Idle; break;
        case BulkRegistration::State::Running: f.bulk = BulkPhase::Running; break;
        case BulkRegistration::State::Pending: f.bulk = BulkPhase::Pending; break;
        case BulkRegistration::State::Acquiring: f.bulk = BulkPhase::Acquiring; break;
        }
    f.searchThumbnailsBuilding = m_searchThumbsBuilding;
    f.volumeThumbnailsBuilding = m_volumeThumbsBuilding;
    return f;
}

void TfrmMain::updateCommands()
{
    if (!m_findPage || !m_statusBar)
        return; // still being built
    // A call made while states are being applied, for example from a tab change, only sets
    // m_commandsAgain; the outer loop then runs once more, so the states settle without recursion.
    if (m_applyingCommands) {
        m_commandsAgain = true;
        return;
    }
    m_applyingCommands = true;
    do {
        m_commandsAgain = false;
        const CommandStates states = m_session->commandStates(windowFacts());
        // Hiding the current tab shows another page: its facts differ, so
        // the states are worked out once more.
        const std::pair<MainPage, QWidget *> pages[] = {{MainPage::DataDir, m_dirPage},
                                                        {MainPage::Category, m_categoryPage},
                                                        {MainPage::Find, m_findPage},
                                                        {MainPage::Download, m_downloadPage}};
        for (const auto &[page, widget] : pages) {
            const int index = m_pages->indexOf(widget);
            // Visibility is set only where it differs, so unchanged tabs emit nothing.
            if (m_pages->isTabVisible(index) != states.pageShown(page))
                m_pages->setTabVisible(index, states.pageShown(page));
        }
        applyCommandStates(this, states);
        // The plug-in entries come from the registry scan and carry no id:
        // they follow their menu.
        if (m_pluginMenu)
            for (QAction *a : m_pluginMenu->actions())
                if (a->data().isValid() && !a->menu())
                    a->setEnabled(states[Command::PluginMenu]);
    } while (m_commandsAgain);
    m_applyingCommands = false;
}

void TfrmMain::findDisplayModeChanged()
{
    // The stop button shows only in progress-showing modes of the search list.
    if (QAction *stop = action(Command::SearchStopTool))
        stop->setVisible(ListViewPanel::showsProgress(m_findPage->panel()->displayMode()));
    updateCommands();
}

void TfrmMain::pageChanged() { updateCommands(); }

void TfrmMain::handleCommandLine(const QString &param1, const QString &param2, bool fromHandOver)
{
    const StartCommand cmd = parseStartCommand(param1, param2);
    if (cmd.kind == StartCommand::None)
        return;
    m_lastCommand = cmd;
    // The bulk command opens the download page and every other command the search page; if that
    // tab is hidden no page changes, and startCommand is emitted anyway.
    showPage(cmd.kind == StartCommand::BulkRegistration ? static_cast<QWidget *>(m_downloadPage) : m_findPage);
    emit startCommand(cmd, fromHandOver);
}

void TfrmMain::receiveHandOver(const HandOver &h)
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
    // A hand-over with either parameter empty only brings the window forward.
    if (!h.param1.isEmpty() && !h.param2.isEmpty())
        handleCommandLine(h.param1, h.param2, true);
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
    const std::optional<ListKind> kind = m_session->currentList();
    if (!kind)
        return;
    // The focused view is the table or the icon view, whichever the list's display mode shows.
    QAbstractItemView *view = listPanel(*kind)->currentView();
    view->setFocus();
    view->selectAll();
}

void TfrmMain::ListViewBaseDragDrop(int line, QObject *source)
{
    m_categoryPage->ListViewBaseDragDrop(line, source);
}

// ---------------------------------------------------------------- revision, deletion

void TfrmMain::connectRowChanges()
{
    // Renamed items show in every list's headers at once.
    connect(m_session.get(), &FolderSession::itemNamesChanged, this, [this] {
        for (ListKind kind : {ListKind::Base, ListKind::Details, ListKind::Find, ListKind::Download})
            listPanel(kind)->BuildListColumns(m_session->names());
    });
    for (Command c : {Command::ReviseItem, Command::TitleReviseItemTool, Command::TitleReviseItemPopup,
                      Command::VolumeReviseItemTool, Command::VolumeReviseItemPopup, Command::SearchReviseItemTool,
                      Command::SearchReviseItemPopup, Command::CandidateReviseItemTool, Command::CandidateReviseItemPopup})
        connect(action(c), &QAction::triggered, this, &TfrmMain::mnuMainBaseAllRevisionClick);
    // Titles are deleted with all their volumes; the other lists delete rows.
    for (Command c : {Command::TitleDeleteTool, Command::TitleDeletePopup})
        connect(action(c), &QAction::triggered, this, &TfrmMain::mnuMainBaseDeleteClick);
    for (Command c : {Command::Delete, Command::VolumeDeleteTool, Command::VolumeDeletePopup, Command::SearchDeleteTool,
                      Command::SearchDeletePopup, Command::CandidateDeleteTool, Command::CandidateDeletePopup})
        connect(action(c), &QAction::triggered, this, &TfrmMain::mnuMainDeleteClick);
    // The Delete key: titles in the title list, rows in the volume and
    // search lists.
    for (QAbstractItemView *v : {static_cast<QAbstractItemView *>(listPanel(ListKind::Base)->table())})
        connect(new QShortcut(QKeySequence::Delete, v, nullptr, nullptr, Qt::WidgetShortcut), &QShortcut::activated,
                this, &TfrmMain::mnuMainBaseDeleteClick);
    for (ListKind kind : {ListKind::Details, ListKind::Find})
        for (QAbstractItemView *v : {static_cast<QAbstractItemView *>(listPanel(kind)->table()),
                                     static_cast<QAbstractItemView *>(listPanel(kind)->iconView())})
            connect(new QShortcut(QKeySequence::Delete, v, nullptr, nullptr, Qt::WidgetShortcut),
                    &QShortcut::activated, this, [this, kind] {
                        // The list is made current first, so mnuMainDeleteClick takes its
                        // selection.
                        m_session->setCurrentList(kind);
                        mnuMainDeleteClick();
                    });
    // The "/f isbn=" hand-over runs the code-list search.
    connect(this, &TfrmMain::startCommand, this, [this](const StartCommand &c) {
        if (c.kind == StartCommand::IsbnSearch)
            m_findPage->runCodeListSearch(c.codes);
    });
}

RowList TfrmMain::selectedRowsOfCurrentList() const
{
    // With no current list, the title list's selection is used.
    const ListKind kind = m_session->currentList().value_or(ListKind::Base);
    return listPanel(kind)->selectedRowNumbers();
}

void TfrmMain::mnuMainBaseAllRevisionClick()
{
    TfrmItemRevision dialog(
        *m_session, [this] { return selectedRowsOfCurrentList(); },
        [this](int item, QLineEdit *target) {
            // The item's pick list opens over the field's window; the field is set only when a
            // choice comes back.
            if (const auto choice = m_entry->hooks().reference(target->window(), target, item, 0, {}))
                target->setText(choice->value);
        },
        this);
    // Each revision shows at once in the lists, whose lines stay selected.
    connect(&dialog, &TfrmItemRevision::rowsRevised, this, [this] {
        for (ListKind kind : {ListKind::Base, ListKind::Details, ListKind::Find, ListKind::Download})
            listPanel(kind)->currentView()->viewport()->update();
    });
    {
        // The lists follow the revisions once the dialog closes: until then
        // they keep their lines, so the selection can be revised again.
        const FolderSession::Operation revising(*m_session);
        dialog.exec();
        const std::optional<ListKind> current = m_session->currentList();
        // As when deleting, the selected titles are taken from the title list while the Operation
        // still holds; sessionRefreshed selects them again later.
        if (current == ListKind::Base || current == ListKind::Details)
            m_session->setSelectedTitles(listPanel(ListKind::Base)->selectedNoTexts());
    }
}

void TfrmMain::mnuMainBaseDeleteClick()
{
    // The callback lets DeleteTitles close the entry window first.
    DeleteTitles(*m_session, listPanel(ListKind::Base)->selectedRowNumbers(), [this] { return m_entry->closeWindow(); });
}

void TfrmMain::mnuMainDeleteClick()
{
    const std::optional<ListKind> current = m_session->currentList();
    // Before volumes are deleted, the title selection is recorded; sessionRefreshed selects those
    // titles again.
    if (current == ListKind::Details)
        m_session->setSelectedTitles(listPanel(ListKind::Base)->selectedNoTexts());
    // With no current list, an empty row list goes to DeleteSelectedRows.
    const RowList selected = current ? listPanel(*current)->selectedRowNumbers() : RowList{};
    DeleteSelectedRows(*m_session, selected, [this] { return m_entry->closeWindow(); });
}

// ---------------------------------------------------------------- data folders

void TfrmMain::openDataDir(int registration)
{
    // An unknown registration opens nothing.
    if (const std::optional<DataDirEntry> e = m_dirPage->entry(registration))
        m_session->openFolder({e->name, e->path, QString()}, true);
}

void TfrmMain::addDataDirDialog()
{
    TfrmDataDir dlg(m_paths.homeDir, *m_ctx.prompts, this);
    if (dlg.exec() == QDialog::Accepted)
        m_dirPage->refill(m_paths.homeDir);
}

void TfrmMain::deleteSelectedDataDir()
{
    const std::optional<DataDirEntry> e = m_dirPage->selectedEntry();
    // Nothing changes unless the selected folder is deleted; after that the default data folder
    // opens.
    if (!e || !deleteDataDir(m_paths.homeDir, e->index, *m_ctx.prompts))
        return;
    m_dirPage->refill(m_paths.homeDir);
    m_session->openFolder(defaultDataDir(m_paths.homeDir), false);
}

// ---------------------------------------------------------------- lists

ListViewPanel *TfrmMain::listPanel(ListKind kind) const
{
    switch (kind) {
    case ListKind::Base: return m_categoryPage->basePanel();
    case ListKind::Details: return m_categoryPage->detailsPanel();
    case ListKind::Find: return m_findPage->panel();
    case ListKind::Download: return m_downloadPage->panel();
    }
    return nullptr;
}

void TfrmMain::applyListLook()
{
    const QColor text = colorFromDelphi(m_font.color);
    const QFont font = fontFromListFont(m_font);
    for (ListKind kind : {ListKind::Base, ListKind::Details, ListKind::Find, ListKind::Download}) {
        listPanel(kind)->setListFont(font, text);
        listPanel(kind)->setListColors(m_colors, text);
    }
    // The category tree shares the lists' background and font.
    QWidget *tree = m_categoryPage->categoryPanel()->tree();
    QPalette pal = tree->palette();
    // The category tree uses the list background and the list text colour.
    pal.setColor(QPalette::Base, colorFromDelphi(m_colors.color));
    pal.setColor(QPalette::Text, text);
    tree->setPalette(pal);
    tree->setFont(font);
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    // A splitter got its real size: stored pane sizes can be placed now.
    if (event->type() == QEvent::Resize && qobject_cast<QSplitter *>(watched))
        applyPendingSplitters();
    // Sizes given before a splitter was visible bring no later resize:
    // place them once it is shown and laid out.
    if (event->type() == QEvent::Show && qobject_cast<QSplitter *>(watched))
        QTimer::singleShot(0, this, &TfrmMain::applyPendingSplitters);
    return QMainWindow::eventFilter(watched, event);
}

QString TfrmMain::statusPanelText(int panel) const
{
    return m_statusBar->text(panel);
}

// ---------------------------------------------------------------- settings dialogs

void TfrmMain::saveColumnWidths()
{
    // Saving stops at the first list that fails, with one message naming the list settings file;
    // the remaining lists are not saved.
    for (ListKind kind : {ListKind::Base, ListKind::Details, ListKind::Find, ListKind::Download})
        if (!listPanel(kind)->SaveColumnWidths()) {
            m_ctx.prompts->error(saveFailedMessage(
                dataFile(stripSlash(m_session->currentDataDir().absolutePath), QLatin1String(kItemListSetIni))));
            return;
        }
}

void TfrmMain::openListSettings()
{
    // The current column widths are saved first, so the dialog reads them from the file.
    saveColumnWidths();
    const QString dir = m_session->dataDir();
    TfrmItemListSet dlg(dir, m_session->names(), TfrmItemListSet::tabForButton(m_lastCustomizeButton), this);
    dlg.setPrompts(m_ctx.prompts);
    const bool ok = dlg.exec() == QDialog::Accepted;
    // Header-click orders end with the dialog, whatever the answer.
    for (ListKind kind : {ListKind::Base, ListKind::Details, ListKind::Find, ListKind::Download})
        listPanel(kind)->resetColumnSortState();
    if (!ok)
        return;
    // Only the three lists the dialog sets are rebuilt; the download list keeps its columns.
    for (ListKind kind : {ListKind::Base, ListKind::Details, ListKind::Find})
        listPanel(kind)->BuildListColumns(m_session->names());
    // The subtitle captions come from the file the dialog just wrote.
    listPanel(ListKind::Details)->model()->setSubTitleCaptions(readListSettings(dir).baseSelectSubTitle);
    m_session->reloadListSettings();
}

void TfrmMain::openItemNames()
{
    const QString dir = m_session->dataDir();
    QString error;
    // The file has to exist before the dialog is built, because its constructor reads it.
    if (!TfrmItemNameRevision::ensureItemNameFile(dir, m_session->names(), &error)) {
        m_ctx.prompts->error(QStringLiteral("項目名を保存できませんでした。\r\n") + error);
        return;
    }
    TfrmItemNameRevision dlg(dir, m_ctx.prompts, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // Every list's headers and the search page's labels follow the signal.
    m_session->reloadItemNames();
}

void TfrmMain::openIndicationSettings()
{
    const bool previewShown = !m_preview->isHidden();
    TfrmIndicationSet dlg(m_session->programIni(), {m_indication, previewShown, m_session->totalsSettings()},
                          m_session->names(), this);
    dlg.setPrompts(m_ctx.prompts);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const IndicationState s = dlg.state();
    m_indication = s.pages;
    applyIndication();
    if (s.preview != previewShown) {
        // Hiding the preview records its width, so showing it again restores that width.
        if (previewShown)
            m_window.detailsPreviewWidth = m_split03->sizes().value(1);
        m_preview->setVisible(s.preview);
        if (s.preview) {
            const int prev = qMax(50, m_window.detailsPreviewWidth);
            // A 1220-pixel splitter with a stored width of 300 gives {920, 300}; on a narrow
            // splitter the pages keep at least 100 pixels.
            m_split03->setSizes({qMax(100, m_split03->width() - prev), prev});
            limitSplitters();
        }
    }
    // Whatever changed, the category page is shown after OK.
    m_pages->setCurrentWidget(m_categoryPage);
    m_session->setTotalsSettings(s.amounts);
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
    const std::optional<QFont> font = chooseListFont(listPanel(ListKind::Base)->table()->font(), this);
    if (!font)
        return;
    m_font = listFontFromFont(*font, m_font.color);
    applyListLook();
}

// ---------------------------------------------------------------- closing

void TfrmMain::closeEvent(QCloseEvent *e)
{
    // Candidates of the bulk registration are never dropped unasked.
    if (!m_closed && m_bulk && !m_bulk->confirmLeave()) {
        e->ignore();
        return;
    }
    // The entry window can refuse to close, and then the window stays open; m_closed makes the
    // saving below run once even if closing is asked again.
    if (!m_closed && !m_entry->closeWindow()) {
        e->ignore();
        return;
    }
    if (!m_closed) {
        m_closed = true;
        const QString ini = m_session->programIni();
        // Reread first: the tree icons of the same section may have changed
        // since start-up.
        MainWindowLayout layout = readMainWindowLayout(ini);
        storeWindowSettings(layout);
        // The || stops at the first failed write, so the later settings are skipped and one
        // message is shown.
        if (!writeMainWindowLayout(ini, layout) || !writeListColors(ini, m_colors) || !writeListFont(ini, m_font))
            m_ctx.prompts->error(saveFailedMessage(ini));
        QString error;
        // The item names are written to the current data folder.
        if (!m_session->names().write(stripSlash(m_session->currentDataDir().absolutePath), &error))
            m_ctx.prompts->error(error);
        saveColumnWidths();
        m_categoryPage->categoryPanel()->saveOnClose();
        m_session->collection().CheckDataFileOnClose();
        m_session->totalsWorker().waitForAll();
    }
    e->accept();
}

void TfrmMain::mnuMainDataSortClick()
{
    TfrmDataSort dlg(m_session->collection(), m_session->names(), *m_ctx.prompts, this);
    dlg.exec();
}

void TfrmMain::mnuMainStatisticsClick()
{
    TfrmStatistics dlg(m_session->rows(), m_session->names(), m_session->programIni(),
                       m_session->totalsSettings().taxReckon, *m_ctx.prompts, this);
    dlg.exec();
}

void TfrmMain::mnuMainPrintClick()
{
    const ListViewPanel *find = listPanel(ListKind::Find);
    const ListColumns &columns = find->model()->listColumns();
    std::vector<int> widths(size_t(columns.count()), -1);
    // Each column's width is taken from the search table in column order, replacing the -1 it
    // started with.
    for (int c = 0; c < columns.count(); ++c) widths[size_t(c)] = find->table()->columnWidth(c);
    PrintText text = BuildListPrintText(columns, widths, m_session->rows(), m_session->searchList(),
                                        ListTextUnits::from(m_session->names()));
    // The printer is made on the first print and kept, so its setup carries over to later prints.
    if (!m_printer) m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    TfrmPrintPreview dlg(std::move(text), *m_printer, *m_ctx.prompts, this, m_session->programIni());
    dlg.exec();
}

} // namespace korvel
