// The main window as a user meets it: first start, data folders, status
// bar, hand-over, regrouping by drop, persisted layout, and the lists with
// their settings dialogs working inside the window.
#include "CommandCheck.h"
#include "ElidedLabel.h"
#include "DataDirs.h"
#include "IniFile.h"
#include "MainTestRows.h"
#include "RecordingPrompts.h"
#include "ProgramHomeFixture.h"
#include "RowListModel.h"
#include "RowListView.h"
#include "Settings.h"
#include "TfrmIndicationSet.h"
#include "TfrmItemListSet.h"
#include "TfrmItemNameRevision.h"
#include "SingleInstance.h"
#include "TfrmMain.h"
#include "CategoryPanel.h"
#include "CategoryTreeView.h"
#include "ListThumbnails.h"
#include "ListViewPanel.h"
#include "TfrmEntrySet.h"
#include "TfrmKindCodeRevision.h"
#include <QComboBox>
#include <QSplitter>
#include <QStatusBar>
#include <QThread>
#include <QUuid>
#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QMessageBox>
#include <QAbstractButton>
#include <QTranslator>
#include <QtTest>

using namespace korvel;
using korvel::test::RecordingPrompts;

// Each case gets a fresh home from init and a window from makeWindow. m_prompts records and
// answers every message instead of showing it, so each test can check the exact texts a user would
// see.
class TstMainWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void firstStartOnEmptyHome();
    void secondFolderOpensAndRowsAppear();
    void deletingOpenFolderSwitchesToDefault();
    void handOverReachesWindow();
    void handOverReachesRunningCopy();
    void dropVolumesOnTitle();
    void layoutAndPagesFromSettings();
    void standardButtonsReadJapanese();
    void twoTitlesFillTheVolumeList();
    void unboughtRowsCountButAddNothing();
    void headerClickSortsTitles();
    void listSettingsSplitTitlesAtNextRefresh();
    void renamedItemRenamesItsColumn();
    void captionCarriesTheProgramNameOnce();
    void splitterSizesSurviveRestarts();
    void hiddenPagesCannotBeOpenedByCommands();
    void collectionTextIsShownLiterally();
    void narrowWindowKeepsStatusPanelsApart();
    void dropRefusedByFreshnessShowsOneMessage();
    void everyNamedActionIsACommand();
    void commandsFollowTheOneRule();
    void settingsMenuOpensTheEntryDialogs();
    void listsByKeyboardAndVolumesInCountedOrder();

private:
    // Builds the window over the fixture's paths and shows it. Its constructor runs the first
    // load, so the tests can inspect the window as soon as this returns.
    std::unique_ptr<TfrmMain> makeWindow();
    void prepareSecondFolder();
    void openRegistration(TfrmMain &w, const QString &name);
    void selectTreeRoot(TfrmMain &w);
    // Returns null when no view has that name, so callers can name the missing view in QVERIFY2.
    static QAbstractItemModel *model(TfrmMain &w, const char *view);
    // Lists find their cells by column caption: the columns come from the settings.
    static int column(const QAbstractItemModel *m, const QString &caption);
    static QStringList columnTexts(const QAbstractItemModel *m, const QString &caption);
    static void clickLine(TfrmMain &w, const char *view, int line, Qt::KeyboardModifiers mods = {});
    // Answers the next modal dialog of type Dlg with `answer`, which ends it.
    template <class Dlg> static void whenOpened(std::function<void(Dlg *)> answer);
    void writeAlphaBeta();

    std::unique_ptr<QTemporaryDir> m_home;
    ProgramPaths m_paths;
    RecordingPrompts m_prompts;
};

void TstMainWindow::init()
{
    test::startProgramHome(m_home, m_paths, m_prompts);
}

void TstMainWindow::cleanup()
{
    m_home.reset();
}

std::unique_ptr<TfrmMain> TstMainWindow::makeWindow()
{
    auto w = std::make_unique<TfrmMain>(m_paths, &m_prompts);
    w->show();
    return w;
}

QAbstractItemModel *TstMainWindow::model(TfrmMain &w, const char *view)
{
    auto *v = w.findChild<QAbstractItemView *>(QLatin1String(view));
    return v ? v->model() : nullptr;
}

// Searches the header captions from left to right in model order. It returns -1 when the caption
// is absent or the model is null.
int TstMainWindow::column(const QAbstractItemModel *m, const QString &caption)
{
    for (int c = 0; m && c < m->columnCount(); ++c)
        if (m->headerData(c, Qt::Horizontal).toString() == caption)
            return c;
    return -1;
}

// Gives an empty list when the caption is absent. Otherwise it gives one text per model row, in
// model order rather than any visual order.
QStringList TstMainWindow::columnTexts(const QAbstractItemModel *m, const QString &caption)
{
    QStringList out;
    const int c = column(m, caption);
    for (int line = 0; c >= 0 && line < m->rowCount(); ++line)
        out << m->index(line, c).data().toString();
    return out;
}

// Clicks the cell of whichever logical column sits at x = 5 in the header, the leftmost one on
// screen, so moved or hidden columns do not matter. mods lets a caller Ctrl-click to add to the
// selection.
void TstMainWindow::clickLine(TfrmMain &w, const char *view, int line, Qt::KeyboardModifiers mods)
{
    auto *v = w.findChild<QTableView *>(QLatin1String(view));
    QVERIFY(v && line >= 0 && line < v->model()->rowCount());
    const int col = v->horizontalHeader()->logicalIndexAt(5);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, mods, v->visualRect(v->model()->index(line, col)).center());
}

// Unlike a polling helper, this looks at the active modal widget only once. A dialog of another
// type is closed, so the triggering call returns instead of hanging.
template <class Dlg> void TstMainWindow::whenOpened(std::function<void(Dlg *)> answer)
{
    QTimer::singleShot(0, [answer] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *dlg = qobject_cast<Dlg *>(modal)) {
            answer(dlg);
        } else if (modal) {
            modal->close(); // never leave a test waiting on a dialog
        }
    });
}

// Alpha 1 at 1000 and Beta 1 at 500 (tax included) are bought, and Alpha 2 at 2000 is not.
// baseSelectMode lets several selected titles feed the volume list together.
void TstMainWindow::writeAlphaBeta()
{
    // Default folder: opens at the first start. Alpha 2 is not bought.
    const QString dir = m_home->filePath(QStringLiteral("data"));
    QVERIFY(test::writeCollection(dir, {{"Alpha", "1", "甲", "1000", "8"},
                                        {"Alpha", "2", "甲", "2000", "8", QStringLiteral("未購入")},
                                        {"Beta", "1", "乙", "500", "税込10"}}));
    ListSettings lists;
    lists.baseSelectMode = true;
    lists.detailsSort.items[0] = QStringLiteral("5"); // volumes by number: Alpha 1, Beta 1, Alpha 2
    QVERIFY(writeListSettings(dir, lists));
}

// 星の本 has volumes at 1000 and 999, both at 8%. 月の本 has a single volume whose volume text is not a
// number. Both "Default" (pointing at data) and "二冊目" (pointing at second) are registered, so the
// page lists the registered Default instead of the built-in entry.
void TstMainWindow::prepareSecondFolder()
{
    const QString dir = m_home->filePath(QStringLiteral("second"));
    QVERIFY(test::writeCollection(dir, {{"星の本", "1", "甲", "1000", "8"},
                                        {"星の本", "2", "甲", "999", "8"},
                                        {"月の本", "ONLY ONE", "乙", "500", "税込10"}}));
    ListSettings lists;
    lists.sBase[13] = true; // the volume count column "冊"
    QVERIFY(writeListSettings(dir, lists));
    const QString list = dirListPath(m_home->path());
    QVERIFY(AppendLine(list, dirListLine(QStringLiteral("Default"), QStringLiteral("data"))));
    QVERIFY(AppendLine(list, dirListLine(QStringLiteral("二冊目"), QStringLiteral("second"))));
}

// Switches to the data-folder page first so the list is visible, then clicks and double-clicks the
// one item with that exact name; the double-click opens it.
void TstMainWindow::openRegistration(TfrmMain &w, const QString &name)
{
    auto *list = w.findChild<QListWidget *>(QStringLiteral("ListViewDataDir"));
    QVERIFY(list);
    auto *pages = w.findChild<QTabWidget *>(QStringLiteral("PageControlTree"));
    pages->setCurrentWidget(w.findChild<QWidget *>(QStringLiteral("TabSheetDir")));
    const QList<QListWidgetItem *> found = list->findItems(name, Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    const QPoint at = list->visualItemRect(found.first()).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// Choosing the first top-level node fills the title list.
void TstMainWindow::selectTreeRoot(TfrmMain &w)
{
    auto *tree = w.findChild<QTreeWidget *>(QStringLiteral("TreeView"));
    QVERIFY(tree);
    QVERIFY(tree->topLevelItemCount() > 0);
    tree->setCurrentItem(tree->topLevelItem(0));
}

void TstMainWindow::firstStartOnEmptyHome()
{
    // The first start has to create home/data and temp/noimage.jpg by itself.
    auto w = makeWindow();
    const QString data = m_home->path() + QStringLiteral("/data/");
    QVERIFY(QFileInfo(data).isDir());
    QVERIFY(QFileInfo(m_home->filePath(QStringLiteral("temp/noimage.jpg"))).isFile());
    QCOMPARE(w->currentDataDir().name, QStringLiteral("Default"));
    QCOMPARE(w->findChild<QLabel *>(QStringLiteral("MsgPanel"))->text(),
             QStringLiteral("【Default】") + data);
    QCOMPARE(w->windowTitle(), QStringLiteral("コルベルPlus　　【Default】") + data);
    QVERIFY(m_prompts.shown.empty());

    // All four lists exist and start empty.
    for (const char *view : {"ListViewBase", "ListViewDetails", "ListViewFind", "ListViewDownload"}) {
        QVERIFY2(model(*w, view), view);
        QCOMPARE(model(*w, view)->rowCount(), 0);
    }
    // Only the Default folder is offered until others are registered.
    auto *dirs = w->findChild<QListWidget *>(QStringLiteral("ListViewDataDir"));
    QCOMPARE(dirs->count(), 1);
    QCOMPARE(dirs->item(0)->text(), QStringLiteral("Default"));

    auto *pages = w->findChild<QTabWidget *>(QStringLiteral("PageControlTree"));
    QStringList captions;
    for (int i = 0; i < pages->count(); ++i)
        captions << pages->tabText(i);
    // The tab captions are the program's own half-width katakana texts, and the category page is
    // the one open at start.
    QCOMPARE(captions, (QStringList{QStringLiteral("ﾃﾞｰﾀﾌｫﾙﾀﾞ"), QStringLiteral("ｶﾃｺﾞﾘｰ"),
                                    QStringLiteral("検索"), QStringLiteral("一括登録")}));
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("TabSheetKategorie"));

    // An empty folder says, over the title list, how to begin; the preview
    // and the empty volume list say what fills them.
    auto *guide = w->findChild<QWidget *>(QStringLiteral("pnlFirstStart"));
    QVERIFY(guide && guide->isVisible());
    for (const char *b : {"btnFirstNew", "btnFirstImport", "btnFirstFolder"})
        QVERIFY2(guide->findChild<QPushButton *>(QLatin1String(b)), b);
    auto *preview = w->findChild<QLabel *>(QStringLiteral("previewPlaceholder"));
    QVERIFY(preview && !preview->isHidden());
    // The volume list has a text to show while it is empty.
    QVERIFY(!w->listPanel(ListKind::Details)->emptyText().isEmpty());
    // The guide's first button opens the entry window.
    guide->findChild<QPushButton *>(QStringLiteral("btnFirstNew"))->click();
    const auto entryWindow = [] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->objectName() == QStringLiteral("frmEntry") && top->isVisible()) return top;
        return static_cast<QWidget *>(nullptr);
    };
    // The entry window is a separate top-level widget, found by its object name, and may appear
    // only after events are processed.
    QTRY_VERIFY(entryWindow());
    entryWindow()->close();

    // QTRY waits because the totals arrive after the window is shown rather than during
    // construction.
    QTRY_COMPARE(w->statusPanelText(1), QStringLiteral("総冊数 ： 0冊"));
    QCOMPARE(w->statusPanelText(2), QStringLiteral("総金額 ： 0円"));
    QCOMPARE(w->statusPanelText(4), QString()); // cleared by every load
    QVERIFY(w->findChild<QWidget *>(QStringLiteral("StatusBarAll")));

    // New registration is on from the start; the page decides the
    // data-folder commands.
    auto *newRow = w->findChild<QAction *>(QStringLiteral("mnuMainNew"));
    QVERIFY(newRow && newRow->isEnabled());
    QCOMPARE(newRow->text(), QStringLiteral("新規登録(&N)..."));
    QVERIFY(w->findChild<QAction *>(QStringLiteral("mnuMainRefresh"))->isEnabled());
    auto *addDir = w->findChild<QAction *>(QStringLiteral("TBtnDataDirNew"));
    // Adding a data folder is off until the data-folder page is current, and deleting one stays
    // off with nothing selected.
    QVERIFY(!addDir->isEnabled());
    pages->setCurrentIndex(0);
    QVERIFY(addDir->isEnabled());
    QVERIFY(!w->findChild<QAction *>(QStringLiteral("TBtnDataDirDelete"))->isEnabled());

    // The first book shows in the title list at once: its node is chosen.
    pages->setCurrentIndex(1);
    // The first book shows in the title list at once: its node is chosen.
    QVERIFY(w->context().collection->AppendRow(test::rowLine({QStringLiteral("最初の本"), QStringLiteral("1"), {}, {}, {}})));
    QTRY_COMPARE(model(*w, "ListViewBase")->rowCount(), 1);
    QVERIFY(!guide->isVisible());
}

void TstMainWindow::secondFolderOpensAndRowsAppear()
{
    prepareSecondFolder();
    auto w = makeWindow();
    // The stored choice is still empty, so the first start opens Default even though other folders
    // are registered.
    QCOMPARE(w->currentDataDir().name, QStringLiteral("Default")); // nothing stored yet
    openRegistration(*w, QStringLiteral("二冊目"));
    QCOMPARE(w->currentDataDir().name, QStringLiteral("二冊目"));
    const QString second = m_home->path() + QStringLiteral("/second/");
    QCOMPARE(w->findChild<QLabel *>(QStringLiteral("MsgPanel"))->text(),
             QStringLiteral("【二冊目】") + second);
    // The choice is stored as typed.
    const DataFolderChoice stored = readDataFolderChoice(w->context().programIni(), m_home->path());
    QCOMPARE(stored.name, QStringLiteral("二冊目"));
    QCOMPARE(stored.dir, QStringLiteral("second"));

    QTRY_COMPARE(w->statusPanelText(1), QStringLiteral("総冊数 ： 3冊"));
    QCOMPARE(w->statusPanelText(2), QStringLiteral("総金額 ： 2,659円")); // 1080 + 1079 + 500 (tax included)
    selectTreeRoot(*w);
    QAbstractItemModel *titles = model(*w, "ListViewBase");
    const QStringList names = columnTexts(titles, QStringLiteral("タイトル"));
    QCOMPARE(names.size(), 2);
    const int star = int(names.indexOf(QStringLiteral("星の本")));
    QVERIFY(star >= 0);
    // The 冊 column is on in this folder's list settings; 星の本 groups its two volumes as "2冊".
    QCOMPARE(columnTexts(titles, QStringLiteral("冊")).value(star), QStringLiteral("2冊"));
    QCOMPARE(columnTexts(titles, QStringLiteral("作者1")).value(star), QStringLiteral("甲"));
    // Two title groups: 星の本 and 月の本.
    QCOMPARE(w->statusPanelText(4), QStringLiteral("グループ件数 ： 2件"));

    auto *base = w->findChild<RowListView *>(QStringLiteral("ListViewBase"));
    base->selectRow(star);
    QAbstractItemModel *volumes = model(*w, "ListViewDetails");
    QCOMPARE(columnTexts(volumes, QStringLiteral("巻")), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    QCOMPARE(columnTexts(volumes, QStringLiteral("定価")),
             (QStringList{QStringLiteral("1000円"), QStringLiteral("999円")}));
    // The panel for the selected title gives 1000 at 8% = 1080 plus 999 at 8% = 1078.92 rounded to
    // 1079, for 2,159.
    QCOMPARE(w->statusPanelText(5), QStringLiteral("　【星の本】　2冊　2,159円"));
}

void TstMainWindow::deletingOpenFolderSwitchesToDefault()
{
    prepareSecondFolder();
    auto w = makeWindow();
    openRegistration(*w, QStringLiteral("二冊目"));
    QCOMPARE(w->currentDataDir().name, QStringLiteral("二冊目"));

    auto *list = w->findChild<QListWidget *>(QStringLiteral("ListViewDataDir"));
    list->setCurrentItem(list->findItems(QStringLiteral("二冊目"), Qt::MatchExactly).first());
    // The list's tooltip follows the current item and ends with its stored path.
    QVERIFY(list->toolTip().endsWith(QStringLiteral("second")));
    auto *del = w->findChild<QAction *>(QStringLiteral("TBtnDataDirDelete"));
    QVERIFY(del->isEnabled());
    m_prompts.clear();
    // The deletion runs with no scripted answer, after its confirmation.
    del->trigger();

    QCOMPARE(m_prompts.texts(), QStringList{QStringLiteral(
        "登録を削除してよろしいですか。\r\nフォルダは削除されません。ユーザ側で削除して下さい。")});
    QCOMPARE(w->currentDataDir().name, QStringLiteral("Default"));
    QCOMPARE(w->findChild<QLabel *>(QStringLiteral("MsgPanel"))->text(),
             QStringLiteral("【Default】") + m_home->path() + QStringLiteral("/data/"));
    // The open folder's registration is gone, so the window falls back to Default. Only the
    // registered "Default" remains on the page, while the folder second and its data stay on disk.
    QCOMPARE(list->count(), 1);
    QCOMPARE(readDirList(dirListPath(m_home->path())).first().name, QStringLiteral("Default"));
    QVERIFY(QFileInfo::exists(m_home->filePath(QStringLiteral("second/BaseData.dat"))));
    QTRY_COMPARE(w->statusPanelText(1), QStringLiteral("総冊数 ： 0冊"));
}

void TstMainWindow::handOverReachesWindow()
{
    auto w = makeWindow();
    // startCommand carries the parsed StartCommand and a flag; the spy counts its emissions.
    QSignalSpy commands(w.get(), &TfrmMain::startCommand);
    w->receiveHandOver({QStringLiteral("/usr/bin/korvel"), QStringLiteral("/f"), QString()});
    QCOMPARE(commands.count(), 0); // one parameter only raises the window

    w->receiveHandOver({QStringLiteral("/usr/bin/korvel"), QStringLiteral("/F"),
                        QStringLiteral("isbn=9784003101018")});
    QCOMPARE(commands.count(), 1);
    const auto cmd = commands.at(0).at(0).value<StartCommand>();
    QCOMPARE(int(cmd.kind), int(StartCommand::IsbnSearch));
    QCOMPARE(cmd.codes, QStringLiteral("9784003101018"));
    // The flag that comes with a hand-over is true.
    QCOMPARE(commands.at(0).at(1).toBool(), true);
    auto *pages = w->findChild<QTabWidget *>(QStringLiteral("PageControlTree"));
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("TabSheetFind"));

    // The program path may be empty, and codes separated by CR LF still make a bulk command, which
    // turns to the bulk page.
    w->receiveHandOver({QString(), QStringLiteral("/i"), QStringLiteral("9784003101018\r\n4003101014")});
    QCOMPARE(w->lastStartCommand().kind, StartCommand::BulkRegistration);
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("TabSheetDownload"));

    // The program's own command line goes the same way.
    QTemporaryDir other;
    // The extra window resolves its paths under a separate temporary home, so it does not share
    // the fixture's files.
    qputenv("KORVEL_HOME", other.path().toUtf8());
    // The third constructor argument is the command line. Parsing it at construction records the
    // same StartCommand a hand-over would.
    TfrmMain started(resolveProgramPaths(other.path()), &m_prompts,
                     {QStringLiteral("/i"), QStringLiteral("9784003101018")});
    QCOMPARE(started.lastStartCommand().codes, QStringLiteral("9784003101018"));
}

void TstMainWindow::handOverReachesRunningCopy()
{
    // A random name keeps test runs that happen at the same time from finding each other's
    // listener.
    const QString name = QStringLiteral("korvel-test-") + QUuid::createUuid().toString(QUuid::Id128);
    SingleInstance running(name);
    QVERIFY(running.listen());
    QSignalSpy received(&running, &SingleInstance::handOverReceived);

    SingleInstance later(name);
    // listen fails when a listener already answers to the name; that is how a later start knows it
    // must hand over instead.
    QVERIFY(!later.listen()); // the name answers: this start is the later one

    const HandOver sent{QStringLiteral("/usr/bin/korvel"), QStringLiteral("/f"),
                        QStringLiteral("isbn=9784003101018　漢字かなカナ")};
    bool delivered = false;
    // The sender blocks until acknowledged, so it runs beside our event loop.
    QThread *t = QThread::create([&] { delivered = SingleInstance(name).sendToRunning(sent); });
    t->start();
    QTRY_COMPARE(received.count(), 1);
    // delivered is written on the sender thread and read here only after wait() has returned.
    QVERIFY(t->wait(5000));
    delete t;
    QVERIFY(delivered);
    QCOMPARE(received.at(0).at(0).value<HandOver>(), sent);
}

void TstMainWindow::dropVolumesOnTitle()
{
    prepareSecondFolder();
    auto w = makeWindow();
    openRegistration(*w, QStringLiteral("二冊目"));
    selectTreeRoot(*w);
    auto *base = w->findChild<RowListView *>(QStringLiteral("ListViewBase"));
    auto *details = w->findChild<RowListView *>(QStringLiteral("ListViewDetails"));

    m_prompts.clear();
    // A drop whose source is the title list is refused with a hint to drag from the volume list.
    w->ListViewBaseDragDrop(0, base);
    QCOMPARE(m_prompts.texts(), QStringList{QStringLiteral("詳細一覧からドラッグしてください。")});

    // Volume 2 of 星の本 goes under 月の本; the drag starts on the volume list.
    QAbstractItemModel *titles = model(*w, "ListViewBase");
    const QStringList names = columnTexts(titles, QStringLiteral("タイトル"));
    base->selectRow(int(names.indexOf(QStringLiteral("星の本"))));
    // Row 1 of the volume list is 星の本 volume 2; making Details the current list marks it as the
    // drag source.
    details->selectRow(1);
    w->session().setCurrentList(ListKind::Details);
    m_prompts.clear();
    w->ListViewBaseDragDrop(int(names.indexOf(QStringLiteral("月の本"))), details);
    QCOMPARE(m_prompts.texts(), QStringList{QStringLiteral(
        "「月の本」とグループ化します。よろしいですか？\r\nバックアップを取得することをお勧めします。")});
    QVERIFY(QFileInfo::exists(m_home->filePath(QStringLiteral("second/Undo.dat"))));
    // After the drop there are still two titles, but the counts move: 星の本 keeps one volume and 月の本
    // gains one.
    QCOMPARE(titles->rowCount(), 2);
    const QStringList after = columnTexts(titles, QStringLiteral("タイトル"));
    const QStringList counts = columnTexts(titles, QStringLiteral("冊"));
    QCOMPARE(counts.value(int(after.indexOf(QStringLiteral("星の本")))), QStringLiteral("1冊"));
    QCOMPARE(counts.value(int(after.indexOf(QStringLiteral("月の本")))), QStringLiteral("2冊"));
    const Rows &rows = w->context().collection->rows();
    // File row 1, the moved volume, takes 月の本's title and author 乙 and keeps its own volume
    // number.
    QCOMPARE(rows[1].itemString(Title), QStringLiteral("月の本"));
    QCOMPARE(rows[1].itemString(Author1), QStringLiteral("乙"));
    QCOMPARE(rows[1].itemString(Volume), QStringLiteral("2"));
    // The selected title stays selected after the refresh.
    QCOMPARE(base->selectedRows(), std::vector<int>{0});

    // The regrouping took an undo copy: the undo command names it and puts it back once.
    auto *undo = w->findChild<QAction *>(QStringLiteral("mnuMainUndo"));
    QVERIFY(undo && undo->isEnabled());
    m_prompts.clear();
    undo->trigger();
    QCOMPARE(m_prompts.texts(), QStringList{QStringLiteral("グループ化前の状態に戻します。よろしいですか。")});
    // The reload runs once the undo command has returned.
    QTRY_COMPARE(w->context().collection->rows()[1].itemString(Title), QStringLiteral("星の本"));
    QCOMPARE(titles->rowCount(), 2);
    // The undo copy is used once, so the command turns off after the reload.
    QVERIFY(!undo->isEnabled());
}

void TstMainWindow::layoutAndPagesFromSettings()
{
    {
        auto w = makeWindow();
        w->resize(900, 700);
        w->move(60, 50);
        // Closing writes the window's size and position to temp/Setting.ini.
        QVERIFY(w->close());
    }
    const QString ini = m_paths.tempDir + QStringLiteral("/Setting.ini");
    const MainWindowLayout l = readMainWindowLayout(ini);
    QCOMPARE(l.width, 900);
    QCOMPARE(l.height, 700);
    QVERIFY(!l.maxSize);

    PageIndication ind;
    ind.find = false;
    ind.details = false;
    // Hiding the search page and the volume panel is stored before the next window is built, which
    // then applies both at start.
    QVERIFY(writePageIndication(ini, ind));
    auto w = makeWindow();
    QCOMPARE(w->size(), QSize(900, 700));
    auto *pages = w->findChild<QTabWidget *>(QStringLiteral("PageControlTree"));
    // Tab 2 is the search page, and the data-folder page at tab 0 stays visible.
    QVERIFY(!pages->isTabVisible(2));
    QVERIFY(pages->isTabVisible(0));
    QVERIFY(!w->findChild<QWidget *>(QStringLiteral("PnlDetails"))->isVisible());
}

void TstMainWindow::standardButtonsReadJapanese()
{
    QTranslator ja;
    QVERIFY(loadQtJapanese(ja));
    // Installed on the application, so the QMessageBox built next picks up the Japanese texts.
    QApplication::installTranslator(&ja);
    QMessageBox box(QMessageBox::Question, QString(), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QStringList texts;
    for (QAbstractButton *b : box.buttons())
        texts << b->text().remove(QRegularExpression(QStringLiteral("\\(&.\\)|&")));
    // Removed before comparing, so a failure does not leave the translation behind for later
    // cases.
    QApplication::removeTranslator(&ja);
    // Both lists are sorted because the order of the buttons depends on the platform style.
    texts.sort();
    QStringList expected{QStringLiteral("いいえ"), QStringLiteral("はい"), QStringLiteral("キャンセル")};
    expected.sort();
    QCOMPARE(texts, expected);
}

void TstMainWindow::twoTitlesFillTheVolumeList()
{
    writeAlphaBeta();
    auto w = makeWindow();
    selectTreeRoot(*w);
    QAbstractItemModel *titles = model(*w, "ListViewBase");
    QCOMPARE(columnTexts(titles, QStringLiteral("タイトル")), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));
    // The volume list starts in large thumbnails; its report shows the columns.
    w->findChild<QAction *>(QStringLiteral("TBtnDetailsIcnD"))->trigger();

    clickLine(*w, "ListViewBase", 0);
    // Ctrl-click adds Beta to the Alpha selection.
    clickLine(*w, "ListViewBase", 1, Qt::ControlModifier);
    QAbstractItemModel *volumes = model(*w, "ListViewDetails");
    // Both titles, sorted together by volume; the panel names the title selected later.
    QCOMPARE(columnTexts(volumes, QStringLiteral("タイトル")),
             (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Alpha")}));
    // The panel names Beta, the title selected last, but counts all three volumes: 1000 at 8% =
    // 1080 plus the tax-included 500 is 1,580, since unbought Alpha 2 adds nothing.
    QCOMPARE(w->statusPanelText(5), QStringLiteral("　【Beta】　3冊　1,580円"));
    // The title list stays current after the clicks, so its row commands are the ones that apply.
    QCOMPARE(w->session().currentListName(), QStringLiteral("ListViewBase"));
    // The title list's row commands are on, with the export of the volumes
    // collected and the deletions.
    QVERIFY(w->findChild<QAction *>(QStringLiteral("PmnuBaseSelectAll"))->isEnabled());
    QVERIFY(w->findChild<QAction *>(QStringLiteral("TBtnBaseRevision"))->isEnabled());
    QVERIFY(!w->findChild<QAction *>(QStringLiteral("PmnuDetailsSelectAll"))->isEnabled());
    QVERIFY(w->findChild<QAction *>(QStringLiteral("TBtnBaseDelete"))->isEnabled());
    for (const char *now : {"TBtnKategorieExport", "mnuMainExport"})
        QVERIFY2(w->findChild<QAction *>(QLatin1String(now))->isEnabled(), now);
    for (const char *later : {"TBtnDetailsRevision"})
        QVERIFY2(!w->findChild<QAction *>(QLatin1String(later))->isEnabled(), later);

    // Without BaseSelect/Mode only the first selected title is taken.
    ListSettings lists = readListSettings(w->context().dataDir());
    lists.baseSelectMode = false;
    QVERIFY(writeListSettings(w->context().dataDir(), lists));
    // Load rereads the folder and its list settings, so the changed mode takes effect.
    w->Load();
    selectTreeRoot(*w);
    clickLine(*w, "ListViewBase", 0);
    clickLine(*w, "ListViewBase", 1, Qt::ControlModifier);
    QCOMPARE(columnTexts(volumes, QStringLiteral("タイトル")), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Alpha")}));
}

void TstMainWindow::unboughtRowsCountButAddNothing()
{
    writeAlphaBeta();
    auto w = makeWindow();
    selectTreeRoot(*w);
    QTRY_COMPARE(w->statusPanelText(1), QStringLiteral("総冊数 ： 3冊"));
    QCOMPARE(w->statusPanelText(2), QStringLiteral("総金額 ： 1,580円")); // 1080 + 500; Alpha 2 left out
    clickLine(*w, "ListViewBase", 0);
    // Alpha counts both its volumes but only the bought one's 1,080.
    QCOMPARE(w->statusPanelText(5), QStringLiteral("　【Alpha】　2冊　1,080円"));

    // "購入以外も合計" in the display settings counts it from then on.
    whenOpened<TfrmIndicationSet>([](TfrmIndicationSet *dlg) {
        dlg->findChild<QCheckBox *>(QStringLiteral("chkPurchase"))->setChecked(true);
        dlg->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    });
    w->findChild<QAction *>(QStringLiteral("mnuMainShowSet"))->trigger();
    // Alpha now adds 2000 at 8% = 2160, so 1080 + 2160 = 3,240. The status total follows after the
    // background count: 3240 + 500 = 3,740.
    QCOMPARE(w->statusPanelText(5), QStringLiteral("　【Alpha】　2冊　3,240円"));
    QTRY_COMPARE(w->statusPanelText(2), QStringLiteral("総金額 ： 3,740円"));
    // The choice is kept in the program's settings file.
    QVERIFY(readAmountSettings(w->context().programIni()).purchase);
}

void TstMainWindow::headerClickSortsTitles()
{
    // The first authors are z for A, x for B and y for C, so sorting by author gives a different
    // order from sorting by title.
    QVERIFY(test::writeCollection(m_home->filePath(QStringLiteral("data")),
                                  {{"A", "1", "z", "", ""}, {"B", "1", "x", "", ""}, {"C", "1", "y", "", ""}}));
    auto w = makeWindow();
    selectTreeRoot(*w);
    auto *view = w->findChild<QTableView *>(QStringLiteral("ListViewBase"));
    QHeaderView *header = view->horizontalHeader();
    const QString title = QStringLiteral("タイトル");
    auto click = [&](const QString &caption) {
        const int c = column(view->model(), caption);
        // Column 0 is never expected here, so c must be greater than 0.
        QVERIFY(c > 0);
        const QPoint at(header->sectionViewportPosition(c) + header->sectionSize(c) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };
    QCOMPARE(columnTexts(view->model(), title), (QStringList{"A", "B", "C"}));
    clickLine(*w, "ListViewBase", 0);
    auto *revise = w->findChild<QAction *>(QStringLiteral("PmnuBaseSelectAll"));
    QVERIFY(revise->isEnabled());
    click(QStringLiteral("作者1"));
    // The first click sorts ascending by author: B (x), C (y), A (z).
    QCOMPARE(columnTexts(view->model(), title), (QStringList{"B", "C", "A"}));
    QVERIFY(!revise->isEnabled()); // the lines were drawn anew without a selection
    click(QStringLiteral("作者1"));
    // A second click on the same header reverses the order to descending: A, C, B.
    QCOMPARE(columnTexts(view->model(), title), (QStringList{"A", "C", "B"}));
    QCOMPARE(header->sortIndicatorSection(), column(view->model(), QStringLiteral("作者1")));
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // The order survives a refresh; another column starts ascending.
    w->MainShowRefresh();
    QCOMPARE(columnTexts(view->model(), title), (QStringList{"A", "C", "B"}));
    click(title);
    QCOMPARE(columnTexts(view->model(), title), (QStringList{"A", "B", "C"}));
    QCOMPARE(header->sortIndicatorSection(), column(view->model(), title));
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
}

void TstMainWindow::listSettingsSplitTitlesAtNextRefresh()
{
    const QString dir = m_home->filePath(QStringLiteral("data"));
    QVERIFY(test::writeCollection(dir, {{"同じ", "1", "甲", "", ""}, {"同じ", "2", "乙", "", ""}}));
    ListSettings lists;
    lists.sBase[2] = false; // no first author: both rows are one title
    QVERIFY(writeListSettings(dir, lists));
    auto w = makeWindow();
    selectTreeRoot(*w);
    QAbstractItemModel *titles = model(*w, "ListViewBase");
    QCOMPARE(titles->rowCount(), 1);
    // 作者1 has no column while that item is off.
    QCOMPARE(column(titles, QStringLiteral("作者1")), -1);

    int tab = -1;
    whenOpened<TfrmItemListSet>([&tab](TfrmItemListSet *dlg) {
        // The dialog is expected to open on its title-list tab when it is opened from the title
        // list.
        tab = dlg->findChild<QTabWidget *>()->currentIndex();
        auto *clb = dlg->findChild<QListWidget *>(QStringLiteral("ClbBase"));
        // Item 2 of ClbBase is the same item as sBase[2], the first author.
        clb->item(2)->setCheckState(Qt::Checked);
        dlg->accept();
    });
    w->findChild<QAction *>(QStringLiteral("TBtnBaseGroupe"))->trigger();
    QCOMPARE(tab, int(TfrmItemListSet::TabBaseSet));
    // The column is there at once; the title splits with the next rebuild.
    QVERIFY(column(titles, QStringLiteral("作者1")) > 0);
    QCOMPARE(titles->rowCount(), 1);
    w->MainShowRefresh();
    // The refresh groups by title and first author, so the two rows with different authors become
    // two titles.
    QCOMPARE(titles->rowCount(), 2);
    QCOMPARE(w->statusPanelText(4), QStringLiteral("グループ件数 ： 2件"));
}

void TstMainWindow::renamedItemRenamesItsColumn()
{
    auto w = makeWindow();
    bool edited = false;
    whenOpened<TfrmItemNameRevision>([&edited](TfrmItemNameRevision *dlg) {
        QString text = dlg->textBox()->toPlainText();
        const QRegularExpression line(QStringLiteral("^6=作者1$"), QRegularExpression::MultilineOption);
        edited = text.contains(line);
        text.replace(line, QStringLiteral("6=著者"));
        dlg->textBox()->setPlainText(text);
        dlg->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    });
    w->findChild<QAction *>(QStringLiteral("mnuMainItemName"))->trigger();
    QVERIFY(edited);
    // Every list and the search page take the new name at once.
    for (const char *view : {"ListViewBase", "ListViewDetails", "ListViewFind", "ListViewDownload"}) {
        QVERIFY2(column(model(*w, view), QStringLiteral("著者")) > 0, view);
        QCOMPARE(column(model(*w, view), QStringLiteral("作者1")), -1);
    }
    QStringList labels;
    // The search page's labels take the new name too, and all of them are joined into the failure
    // message to help diagnosis.
    for (const QLabel *l : w->findChild<QWidget *>(QStringLiteral("TabSheetFind"))->findChildren<QLabel *>())
        labels << l->text();
    QVERIFY2(labels.contains(QStringLiteral("著者")), qPrintable(labels.join(u'|')));
    // Closing keeps the new name rather than writing the old one back.
    QVERIFY(w->close());
    // The name is stored in the data folder, so it is read back from there after the close.
    QCOMPARE(ItemNames::read(w->context().dataDir()).itemName(Author1), QStringLiteral("著者"));
}

void TstMainWindow::captionCarriesTheProgramNameOnce()
{
    // Qt appends the application display name to a caption that does not
    // end with it; the caption begins with the program's name already.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("コルベルPlus"));
    auto w = makeWindow();
    const QString title = w->windowTitle();
    const QString name = QGuiApplication::applicationDisplayName();
    // Rebuilds the caption as Qt would show it, then checks that the program's name appears in it
    // once.
    const QString shown = name.isEmpty() || title.endsWith(name) ? title : title + QStringLiteral(" — ") + name;
    QVERIFY(title.startsWith(QStringLiteral("コルベルPlus　　【Default】")));
    QCOMPARE(shown.count(QStringLiteral("コルベルPlus")), 1);
}

void TstMainWindow::splitterSizesSurviveRestarts()
{
    // Store, restore, store: the panes keep their sizes, run after run.
    const QString ini = m_paths.tempDir + QStringLiteral("/Setting.ini");
    {
        auto w = makeWindow();
        w->resize(780, 560);
        // The window must be exposed, or the splitters have no real size yet.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto *lists = w->findChild<QSplitter *>(QStringLiteral("MovePanel02"));
        auto *tree = w->findChild<QSplitter *>(QStringLiteral("MovePanel01"));
        // QTRY waits until layout gives the list splitter more than 300 pixels, so a first pane of
        // 180 leaves room for the second.
        QTRY_VERIFY(lists->height() > 300);
        lists->setSizes({180, lists->height() - 180});
        // Wider than the category panel's least width (its selector).
        tree->setSizes({250, tree->width() - 250});
        QVERIFY(w->close());
    }
    const MainWindowLayout first = readMainWindowLayout(ini);
    QCOMPARE(first.listViewBase, 180);
    QCOMPARE(first.splitter01, 250);
    // Two more runs of restore and close must give back exactly the first stored values, so the
    // sizes do not drift from run to run.
    for (int run = 0; run < 2; ++run) {
        auto w = makeWindow();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QTRY_COMPARE(w->findChild<QSplitter *>(QStringLiteral("MovePanel02"))->sizes().value(0), 180);
        QVERIFY(w->close());
        const MainWindowLayout again = readMainWindowLayout(ini);
        QCOMPARE(again.listViewBase, first.listViewBase);
        QCOMPARE(again.splitter01, first.splitter01);
        QCOMPARE(again.detailsPreviewWidth, first.detailsPreviewWidth);
        QCOMPARE(QSize(again.width, again.height), QSize(first.width, first.height));
    }
}

void TstMainWindow::hiddenPagesCannotBeOpenedByCommands()
{
    PageIndication ind;
    ind.find = false;
    ind.allSave = false;
    QDir().mkpath(m_paths.tempDir);
    // The page settings are written before the window is built, since the window reads them at
    // start.
    QVERIFY(writePageIndication(m_paths.tempDir + QStringLiteral("/Setting.ini"), ind));
    auto w = makeWindow();
    auto *pages = w->findChild<QTabWidget *>(QStringLiteral("PageControlTree"));
    for (const char *name : {"mnuMainFind", "mnuMainLumpFind"}) {
        auto *a = w->findChild<QAction *>(QLatin1String(name));
        QVERIFY2(a && !a->isEnabled(), name);
        // Each command is triggered even though it is off; the current page must still be the
        // category page afterwards.
        a->trigger();
        QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("TabSheetKategorie"));
    }
    // The data-folder command stays on, since that page is not hidden.
    QVERIFY(w->findChild<QAction *>(QStringLiteral("mnuMainDirList"))->isEnabled());
    // A start command does not open a hidden page either.
    w->handleCommandLine(QStringLiteral("/i"), QStringLiteral("9784003101018"), false);
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("TabSheetKategorie"));
}

void TstMainWindow::collectionTextIsShownLiterally()
{
    // Titles and folder names are the user's text, never markup.
    const QString img = QStringLiteral("<img src=/etc/hosts>");
    QVERIFY(test::writeCollection(m_home->filePath(QStringLiteral("markup")),
                                  {{img, "1", "<b>甲</b>", "1000", "8"}}));
    const QString list = dirListPath(m_home->path());
    QVERIFY(AppendLine(list, dirListLine(QStringLiteral("<b>棚</b>"), QStringLiteral("markup"))));
    auto w = makeWindow();
    openRegistration(*w, QStringLiteral("<b>棚</b>"));
    selectTreeRoot(*w);
    clickLine(*w, "ListViewBase", 0);
    // The panel shows the tags as written, with 1000 at 8% = 1,080.
    QCOMPARE(w->statusPanelText(5), QStringLiteral("　【") + img + QStringLiteral("】　1冊　1,080円"));
    // The status panels draw plain text only; the folder caption is a plain label.
    for (const char *name : {"StatusBarAllPanel5", "StatusBarAllPanel0"})
        QVERIFY(w->findChild<ElidedLabel *>(QLatin1String(name)));
    QCOMPARE(w->findChild<QLabel *>(QStringLiteral("MsgPanel"))->textFormat(), Qt::PlainText);
    QVERIFY(w->findChild<QLabel *>(QStringLiteral("MsgPanel"))->text().startsWith(QStringLiteral("【<b>棚</b>】")));
    QVERIFY(w->windowTitle().contains(QStringLiteral("【<b>棚</b>】")));
    // A cell's tooltip shows the markup as text too.
    QAbstractItemModel *titles = model(*w, "ListViewBase");
    const QString tip =
        titles->index(0, column(titles, QStringLiteral("タイトル"))).data(Qt::ToolTipRole).toString();
    // The tooltip escapes the markup, so "<" appears as "&lt;" and the raw tag is absent.
    QVERIFY(tip.contains(QStringLiteral("&lt;img")));
    QVERIFY(!tip.contains(img));
}

void TstMainWindow::narrowWindowKeepsStatusPanelsApart()
{
    writeAlphaBeta();
    auto w = makeWindow();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QTRY_VERIFY(!w->statusPanelText(2).isEmpty());
    const QString amount = w->statusPanelText(2);
    selectTreeRoot(*w);
    clickLine(*w, "ListViewBase", 0);
    w->resize(420, 400);
    // QTRY waits until the status bar has taken the narrower width before the panels are measured.
    QTRY_VERIFY(w->statusBar()->width() <= 420);
    QApplication::processEvents();
    // Every panel inside the bar, none over another; the texts stay whole.
    QRect previous;
    // Panels 0 to 5 are checked from left to right: each must start at or after the previous one's
    // right edge and end inside the bar.
    for (int i = 0; i < 6; ++i) {
        auto *panel = w->findChild<ElidedLabel *>(QStringLiteral("StatusBarAllPanel%1").arg(i));
        const QRect r = panel->geometry();
        if (i > 0)
            QVERIFY2(r.left() >= previous.right(), qPrintable(QString::number(i)));
        QVERIFY(r.right() <= w->statusBar()->width());
        previous = r;
    }
    // The total is unchanged after the resize, so the narrowing did not cut its text.
    QCOMPARE(w->statusPanelText(2), amount);
}

void TstMainWindow::dropRefusedByFreshnessShowsOneMessage()
{
    const QString dir = m_home->filePath(QStringLiteral("data"));
    QVERIFY(test::writeCollection(dir, {{"Alpha", "1", "甲", "1000", "8"}, {"Beta", "1", "乙", "500", "8"}}));
    // This one line gives the category panel a top-level node to drop onto.
    QVERIFY(writeLines(dir + QStringLiteral("/Kategorie.dat"), {QStringLiteral("KA,12,6,,,")}));
    auto w = makeWindow();
    auto *panel = w->findChild<CategoryPanel *>();
    QVERIFY(panel && panel->tree()->topLevelItemCount() > 0);
    // Another copy writes the file after our load.
    QVERIFY(test::writeCollection(dir, {{"Alpha", "1", "甲", "1000", "8"}, {"Beta", "1", "乙", "500", "8"},
                                        {"Gamma", "1", "丙", "700", "8"}}));
    m_prompts.clear();
    // fileRows refuses the drop with one message about newer data.
    QVERIFY(!panel->fileRows(panel->tree()->topLevelItem(0), {0}));
    QCOMPARE(m_prompts.texts(), QStringList{QStringLiteral(
        "最新のデータが存在します。\r\n現在の処理を中止し、最新のデータを表示します。")});
    // The reload runs after the drop has returned.
    QCOMPARE(w->context().collection->size(), 2);
    QTRY_COMPARE(w->context().collection->size(), 3);
    QCOMPARE(m_prompts.texts().size(), 1);
}

void TstMainWindow::listsByKeyboardAndVolumesInCountedOrder()
{
    // Alpha's volumes are stored as 10, 2, 1 and Beta's as 下 then 上.
    QVERIFY(test::writeCollection(m_home->filePath(QStringLiteral("data")),
                                  {{"Alpha", "10", "", "", ""}, {"Alpha", "2", "", "", ""}, {"Beta", "下", "", "", ""},
                                   {"Alpha", "1", "", "", ""}, {"Beta", "上", "", "", ""}}));
    auto w = makeWindow();
    selectTreeRoot(*w);
    w->findChild<QAction *>(QStringLiteral("TBtnDetailsIcnD"))->trigger();
    // Volumes read in counted order, whatever the file's order.
    clickLine(*w, "ListViewBase", 0);
    // The order is counted, not textual: 1, 2, 10 rather than 1, 10, 2.
    QCOMPARE(columnTexts(model(*w, "ListViewDetails"), QStringLiteral("巻")),
             (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("10")}));
    clickLine(*w, "ListViewBase", 1);
    // 上 comes before 下 even though the file stores 下 first.
    QCOMPARE(columnTexts(model(*w, "ListViewDetails"), QStringLiteral("巻")),
             (QStringList{QStringLiteral("上"), QStringLiteral("下")}));

    // Enter on a selected title opens it in the entry window.
    auto *titles = w->findChild<QTableView *>(QStringLiteral("ListViewBase"));
    titles->setFocus();
    QTest::keyClick(titles, Qt::Key_Return);
    // The entry window is found among the top-level widgets by its object name.
    QWidget *entry = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->objectName() == QStringLiteral("frmEntry") && top->isVisible()) entry = top;
    QVERIFY(entry);
    entry->close();

    // Delete in the search list deletes its selected rows after the question.
    w->session().setListRows(ListKind::Find, {0, 1});
    w->session().setCurrentList(ListKind::Find);
    auto *found = w->findChild<QTableView *>(QStringLiteral("ListViewFind"));
    auto *pages = w->findChild<QTabWidget *>(QStringLiteral("PageControlTree"));
    pages->setCurrentWidget(w->findChild<QWidget *>(QStringLiteral("TabSheetFind")));
    w->activateWindow();
    // Key events reach the view only once the window is active and the view holds focus.
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    found->setFocus();
    QTRY_VERIFY(found->hasFocus());
    found->selectRow(0);
    m_prompts.clear();
    m_prompts.script = {Prompts::Answer::Ok};
    QTest::keyClick(found, Qt::Key_Delete);
    QCOMPARE(m_prompts.texts(), QStringList{QStringLiteral("削除します。よろしいですか。")});
    // Only the selected search row is deleted: the collection drops from 5 to 4 rows, and the
    // search list keeps 1 line.
    QCOMPARE(w->context().collection->size(), 4);
    QCOMPARE(found->model()->rowCount(), 1);
}

QTEST_MAIN(TstMainWindow)
namespace {

// Searches menu and its submenus, depth first, for action.
bool inMenu(const QMenu *menu, const QAction *action)
{
    for (const QAction *a : menu->actions())
        if (a == action || (a->menu() && inMenu(a->menu(), action)))
            return true;
    return false;
}

} // namespace

void TstMainWindow::everyNamedActionIsACommand()
{
    // A named action without an id would never be enabled by the states.
    // The plug-in menu's entries come from the registry and follow their menu.
    auto w = makeWindow();
    const QMenu *plugins = w->findChild<QMenu *>(commandObjectName(Command::PluginMenu));
    QStringList withoutId;
    // Every named action must map to a command, except the plug-in menu's entries, which carry
    // data and come from the registry.
    for (const QAction *a : w->findChildren<QAction *>())
        if (!a->objectName().isEmpty() && !commandNamed(a->objectName())
            && !(plugins->actions().contains(a) && a->data().isValid()))
            withoutId << a->objectName();
    QCOMPARE(withoutId, QStringList{});
    // Each command sits in the menu its id says, which the holds rely on.
    for (std::size_t i = 0; i < kCommandCount; ++i) {
        const Command c = Command(i);
        const std::optional<Command> menuId = menuCommand(commandMenu(c));
        if (!menuId)
            continue;
        const auto *menu = w->findChild<QMenu *>(commandObjectName(*menuId));
        const QAction *carrier = w->findChild<QAction *>(commandObjectName(c));
        if (!carrier)
            if (const auto *submenu = w->findChild<QMenu *>(commandObjectName(c)))
                carrier = submenu->menuAction();
        QVERIFY2(menu && carrier && inMenu(menu, carrier), commandObjectName(c).data());
    }
}

void TstMainWindow::commandsFollowTheOneRule()
{
    // The window shows, at every step, what the rule gives for its facts:
    // the data-folder page, the list selections, the category panel's
    // user-category tree, the search list's thumbnails holding the window,
    // the volume list's thumbnails and the bulk page at rest.
    writeAlphaBeta();
    prepareSecondFolder();
    auto w = makeWindow();
    auto *pages = w->findChild<QTabWidget *>(QStringLiteral("PageControlTree"));
    auto action = [&w](Command c) { return w->findChild<QAction *>(commandObjectName(c)); };
    auto button = [&w](Command c) { return w->findChild<QPushButton *>(commandObjectName(c)); };
// A failed check inside verifyCommandsFollowTheRule returns only from that helper, so the macro
// ends the test as soon as one has failed.
#define FOLLOWS(when)                                                                                                  \
    do {                                                                                                               \
        test::verifyCommandsFollowTheRule(*w, when);                                                                   \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)
    FOLLOWS("opened");
    QVERIFY(button(Command::BulkSearch)->isEnabled());
    QVERIFY(!button(Command::BulkRegister)->isEnabled() && !button(Command::BulkCancel)->isEnabled());
    QVERIFY(!action(Command::BulkStopTool)->isEnabled());
    QVERIFY(action(Command::EntrySettings)->isEnabled() && action(Command::KindCodes)->isEnabled());

    // A registration selected on the data-folder page.
    pages->setCurrentWidget(w->findChild<QWidget *>(QStringLiteral("TabSheetDir")));
    auto *dirs = w->findChild<QListWidget *>(QStringLiteral("ListViewDataDir"));
    dirs->setCurrentItem(dirs->findItems(QStringLiteral("二冊目"), Qt::MatchExactly).value(0));
    FOLLOWS("data folder selected");
    QVERIFY(action(Command::RemoveDataFolderTool)->isEnabled());

    // A title selected: the volume list is in thumbnails, whose "中止"
    // works while they are made.
    pages->setCurrentWidget(w->findChild<QWidget *>(QStringLiteral("TabSheetKategorie")));
    selectTreeRoot(*w);
    bool volumeStopDuringBuild = false;
    // Commands are checked while the thumbnails are being built, through buildingChanged(true);
    // the volume list's stop command must be on at that moment.
    const QMetaObject::Connection volumes = connect(
        w->thumbnails(ListKind::Details), &ListThumbnails::buildingChanged, this, [&](bool building) {
            if (building) {
                test::verifyCommandsFollowTheRule(*w, "volume thumbnails");
                volumeStopDuringBuild = action(Command::VolumeStopTool)->isEnabled();
            }
        });
    clickLine(*w, "ListViewBase", 0);
    disconnect(volumes);
    // A failed check inside the slot does not end the test by itself, so the failure flag is read
    // once the connection is gone.
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(volumeStopDuringBuild);
    FOLLOWS("title selected");
    QVERIFY(action(Command::TitleDeleteTool)->isEnabled() && !action(Command::VolumeStopTool)->isEnabled());

    // The category panel's user-category tree with its root selected; the
    // folder commands that change the tree stay on the category page.
    auto *selector = w->findChild<QComboBox *>(QStringLiteral("comTree"));
    // The selector picks the user-category tree by its number stored as entry data.
    selector->setCurrentIndex(selector->findData(kUserCategoryNumber));
    selectTreeRoot(*w);
    FOLLOWS("user-category root");
    QVERIFY(action(Command::NewFolderTool)->isEnabled() && !action(Command::DeleteFolderTool)->isEnabled());
    pages->setCurrentWidget(w->findChild<QWidget *>(QStringLiteral("TabSheetDir")));
    FOLLOWS("user-category root, data-folder page");
    // On the data-folder page the commands that change the tree turn off, but expanding it stays
    // on.
    QVERIFY(!action(Command::NewFolderTool)->isEnabled() && action(Command::ExpandFoldersTool)->isEnabled());

    // The search list's thumbnails hold the window: only the search page
    // and its "中止" work, the menus are off with their entries.
    pages->setCurrentWidget(w->findChild<QWidget *>(QStringLiteral("TabSheetFind")));
    action(Command::SearchLargeThumbnailsTool)->trigger();
    QStringList heldWrongly;
    bool searchStopDuringBuild = false;
    // During the search thumbnail build the File, Show and Option menus must be off. The listed
    // commands must be off and the category page hidden, and the slot collects any that are not.
    const QMetaObject::Connection search = connect(
        w->thumbnails(ListKind::Find), &ListThumbnails::buildingChanged, this, [&](bool building) {
            if (!building)
                return;
            test::verifyCommandsFollowTheRule(*w, "search thumbnails");
            searchStopDuringBuild = action(Command::SearchStopTool)->isEnabled();
            for (const char *name : {"mnuMainFile", "mnuMainShow", "mnuMainOption"})
                if (w->findChild<QMenu *>(QLatin1String(name))->menuAction()->isEnabled())
                    heldWrongly << QLatin1String(name);
            for (Command c : {Command::Refresh, Command::NewRow, Command::RefreshTool,
                              Command::SearchDetails, Command::SearchCodes, Command::BulkSearch})
                if (QObject *o = w->findChild<QObject *>(commandObjectName(c));
                    (qobject_cast<QAction *>(o) && qobject_cast<QAction *>(o)->isEnabled())
                    || (qobject_cast<QWidget *>(o) && qobject_cast<QWidget *>(o)->isEnabled()))
                    heldWrongly << commandObjectName(c);
            if (pages->isTabVisible(pages->indexOf(w->findChild<QWidget *>(QStringLiteral("TabSheetKategorie")))))
                heldWrongly << QStringLiteral("TabSheetKategorie");
        });
    // Filling the search list starts its thumbnail build, because the search list was switched to
    // large thumbnails above.
    w->session().setListRows(ListKind::Find, {0, 1, 2});
    disconnect(search);
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(searchStopDuringBuild);
    QCOMPARE(heldWrongly, QStringList{});
    FOLLOWS("search thumbnails made");
    // After the build the menus, the commands and the category page come back, and the stop
    // command turns off.
    QVERIFY(w->findChild<QMenu *>(QStringLiteral("mnuMainFile"))->menuAction()->isEnabled());
    QVERIFY(action(Command::Refresh)->isEnabled() && button(Command::SearchCodes)->isEnabled());
    QVERIFY(!action(Command::SearchStopTool)->isEnabled());
    QVERIFY(pages->isTabVisible(pages->indexOf(w->findChild<QWidget *>(QStringLiteral("TabSheetKategorie")))));
#undef FOLLOWS
}

void TstMainWindow::settingsMenuOpensTheEntryDialogs()
{
    // "登録画面入力設定..." and "分類コード修正..." open their dialogs on the
    // open folder's settings and tables.
    prepareSecondFolder();
    auto w = makeWindow();
    openRegistration(*w, QStringLiteral("二冊目"));
    const QString dir = w->context().dataDir();
    // The open folder is "second", so both dialogs must read that folder's files.
    QCOMPARE(QFileInfo(dir).fileName(), QStringLiteral("second"));
    EntryDefaults entry;
    entry.purachaseSet = QStringLiteral("未購入");
    QVERIFY(writeEntryDefaults(dir, entry));
    // The kind-code table is written as INI lines: a [Code1] section with an entry keyed 4.
    QVERIFY(writeLines(dir + QStringLiteral("/Code0.ini"), {QStringLiteral("[Code1]"), QStringLiteral("4=検定教科書")}));

    // The "not opened" starting value shows plainly if the dialog never opened.
    QString purchase = QStringLiteral("not opened");
    whenOpened<TfrmEntrySet>([&purchase](TfrmEntrySet *d) {
        purchase = d->entryDefaults().purachaseSet;
        d->reject();
    });
    QAction *entrySet = w->findChild<QAction *>(commandObjectName(Command::EntrySettings));
    QVERIFY(entrySet->isEnabled());
    entrySet->trigger();
    QCOMPARE(purchase, QStringLiteral("未購入"));

    QString audience = QStringLiteral("not opened");
    whenOpened<TfrmKindCodeRevision>([&audience](TfrmKindCodeRevision *d) {
        // txtKind1 is expected to show the [Code1] entries, with the line written above among
        // them.
        audience = d->findChild<QPlainTextEdit *>(QStringLiteral("txtKind1"))->toPlainText();
        d->reject();
    });
    QAction *kindCodes = w->findChild<QAction *>(commandObjectName(Command::KindCodes));
    QVERIFY(kindCodes->isEnabled());
    kindCodes->trigger();
    QVERIFY2(audience.contains(QStringLiteral("4=検定教科書")), qPrintable(audience));
}

#include "tst_mainwindow.moc"
