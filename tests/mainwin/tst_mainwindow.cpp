// The main window as a user meets it: first start, data folders, status
// bar, hand-over, regrouping by drop, persisted layout.
#include "DataDirs.h"
#include "IniFile.h"
#include "MainTestRows.h"
#include "RecordingPrompts.h"
#include "RowListModel.h"
#include "RowListView.h"
#include "Settings.h"
#include "TfrmMain.h"
#include <QAction>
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

class TstMainWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void firstStartOnEmptyHome();
    void secondFolderOpensAndRowsAppear();
    void deletingOpenFolderSwitchesToDefault();
    void handOverReachesWindow();
    void dropVolumesOnTitle();
    void layoutAndPagesFromSettings();
    void standardButtonsReadJapanese();

private:
    std::unique_ptr<TfrmMain> makeWindow();
    void prepareSecondFolder();
    void openRegistration(TfrmMain &w, const QString &name);
    void selectTreeRoot(TfrmMain &w);
    static QAbstractItemModel *model(TfrmMain &w, const char *view);

    std::unique_ptr<QTemporaryDir> m_home;
    ProgramPaths m_paths;
    RecordingPrompts m_prompts;
};

void TstMainWindow::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    qputenv("KORVEL_HOME", m_home->path().toUtf8());
    m_paths = resolveProgramPaths(m_home->path());
    m_prompts = RecordingPrompts();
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

void TstMainWindow::prepareSecondFolder()
{
    const QString dir = m_home->filePath(QStringLiteral("second"));
    QVERIFY(test::writeCollection(dir, {{"星の本", "1", "甲", "1000", "8"},
                                        {"星の本", "2", "甲", "999", "8"},
                                        {"月の本", "ONLY ONE", "乙", "500", "税込10"}}));
    const QString list = dirListPath(m_home->path());
    QVERIFY(AppendLine(list, dirListLine(QStringLiteral("Default"), QStringLiteral("data"))));
    QVERIFY(AppendLine(list, dirListLine(QStringLiteral("二冊目"), QStringLiteral("second"))));
}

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

void TstMainWindow::selectTreeRoot(TfrmMain &w)
{
    auto *tree = w.findChild<QTreeWidget *>(QStringLiteral("TreeView"));
    QVERIFY(tree);
    QVERIFY(tree->topLevelItemCount() > 0);
    tree->setCurrentItem(tree->topLevelItem(0));
}

void TstMainWindow::firstStartOnEmptyHome()
{
    auto w = makeWindow();
    const QString data = m_home->path() + QStringLiteral("/data/");
    QVERIFY(QFileInfo(data).isDir());
    QVERIFY(QFileInfo(m_home->filePath(QStringLiteral("temp/noimage.jpg"))).isFile());
    QCOMPARE(w->currentDataDir().name, QStringLiteral("Default"));
    QCOMPARE(w->findChild<QLabel *>(QStringLiteral("MsgPanel"))->text(),
             QStringLiteral("【Default】") + data);
    QCOMPARE(w->windowTitle(), QStringLiteral("コルベルPlus　　【Default】") + data);
    QVERIFY(m_prompts.shown.empty());

    for (const char *view : {"ListViewBase", "ListViewDetails", "ListViewFind", "ListViewDownload"}) {
        QVERIFY2(model(*w, view), view);
        QCOMPARE(model(*w, view)->rowCount(), 0);
    }
    QCOMPARE(w->findChild<QListWidget *>(QStringLiteral("ListViewDataDir"))->count(), 0);

    auto *pages = w->findChild<QTabWidget *>(QStringLiteral("PageControlTree"));
    QStringList captions;
    for (int i = 0; i < pages->count(); ++i)
        captions << pages->tabText(i);
    QCOMPARE(captions, (QStringList{QStringLiteral("ﾃﾞｰﾀﾌｫﾙﾀﾞ"), QStringLiteral("ｶﾃｺﾞﾘｰ"),
                                    QStringLiteral("検索"), QStringLiteral("一括登録")}));
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("TabSheetKategorie"));

    QTRY_COMPARE(w->statusPanelText(1), QStringLiteral("総冊数 ： 0冊"));
    QCOMPARE(w->statusPanelText(2), QStringLiteral("総金額 ： 0円"));
    QCOMPARE(w->statusPanelText(4), QString()); // cleared by every load
    QVERIFY(w->findChild<QWidget *>(QStringLiteral("StatusBarAll")));

    // Commands of later work are there and disabled; the page decides the
    // data-folder commands.
    auto *newRow = w->findChild<QAction *>(QStringLiteral("mnuMainNew"));
    QVERIFY(newRow && !newRow->isEnabled());
    QCOMPARE(newRow->text(), QStringLiteral("新規登録(&N)..."));
    QVERIFY(w->findChild<QAction *>(QStringLiteral("mnuMainRefresh"))->isEnabled());
    auto *addDir = w->findChild<QAction *>(QStringLiteral("TBtnDataDirNew"));
    QVERIFY(!addDir->isEnabled());
    pages->setCurrentIndex(0);
    QVERIFY(addDir->isEnabled());
    QVERIFY(!w->findChild<QAction *>(QStringLiteral("TBtnDataDirDelete"))->isEnabled());
}

void TstMainWindow::secondFolderOpensAndRowsAppear()
{
    prepareSecondFolder();
    auto w = makeWindow();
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
    QCOMPARE(titles->rowCount(), 2);
    QCOMPARE(titles->index(0, 0).data().toString(), QStringLiteral("星の本"));
    QCOMPARE(titles->index(0, 1).data().toString(), QStringLiteral("2冊"));
    QCOMPARE(w->statusPanelText(4), QStringLiteral("グループ件数 ： 2件"));

    auto *base = w->findChild<RowListView *>(QStringLiteral("ListViewBase"));
    base->selectRow(0);
    QAbstractItemModel *volumes = model(*w, "ListViewDetails");
    QCOMPARE(volumes->rowCount(), 2);
    QCOMPARE(volumes->index(1, 1).data().toString(), QStringLiteral("2"));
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
    QVERIFY(list->toolTip().endsWith(QStringLiteral("second")));
    auto *del = w->findChild<QAction *>(QStringLiteral("TBtnDataDirDelete"));
    QVERIFY(del->isEnabled());
    m_prompts.clear();
    del->trigger();

    QCOMPARE(m_prompts.texts(), QStringList{QStringLiteral(
        "登録を削除してよろしいですか。\r\nフォルダは削除されません。ユーザ側で削除して下さい。")});
    QCOMPARE(w->currentDataDir().name, QStringLiteral("Default"));
    QCOMPARE(w->findChild<QLabel *>(QStringLiteral("MsgPanel"))->text(),
             QStringLiteral("【Default】") + m_home->path() + QStringLiteral("/data/"));
    QCOMPARE(list->count(), 1);
    QCOMPARE(readDirList(dirListPath(m_home->path())).first().name, QStringLiteral("Default"));
    QVERIFY(QFileInfo::exists(m_home->filePath(QStringLiteral("second/BaseData.dat"))));
    QTRY_COMPARE(w->statusPanelText(1), QStringLiteral("総冊数 ： 0冊"));
}

void TstMainWindow::handOverReachesWindow()
{
    auto w = makeWindow();
    QSignalSpy commands(w.get(), &TfrmMain::startCommand);
    w->receiveHandOver({QStringLiteral("/usr/bin/korvel"), QStringLiteral("/f"), QString()});
    QCOMPARE(commands.count(), 0); // one parameter only raises the window

    w->receiveHandOver({QStringLiteral("/usr/bin/korvel"), QStringLiteral("/F"),
                        QStringLiteral("isbn=9784003101018")});
    QCOMPARE(commands.count(), 1);
    const auto cmd = commands.at(0).at(0).value<StartCommand>();
    QCOMPARE(int(cmd.kind), int(StartCommand::IsbnSearch));
    QCOMPARE(cmd.codes, QStringLiteral("9784003101018"));
    QCOMPARE(commands.at(0).at(1).toBool(), true);
    auto *pages = w->findChild<QTabWidget *>(QStringLiteral("PageControlTree"));
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("TabSheetFind"));

    w->receiveHandOver({QString(), QStringLiteral("/i"), QStringLiteral("9784003101018\r\n4003101014")});
    QCOMPARE(w->lastStartCommand().kind, StartCommand::BulkRegistration);
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("TabSheetDownload"));

    // The program's own command line goes the same way.
    QTemporaryDir other;
    qputenv("KORVEL_HOME", other.path().toUtf8());
    TfrmMain started(resolveProgramPaths(other.path()), &m_prompts,
                     {QStringLiteral("/i"), QStringLiteral("9784003101018")});
    QCOMPARE(started.lastStartCommand().codes, QStringLiteral("9784003101018"));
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
    w->ListViewBaseDragDrop(0, base);
    QCOMPARE(m_prompts.texts(), QStringList{QStringLiteral("詳細一覧からドラッグしてください。")});

    // Volume 2 of 星の本 goes under 月の本.
    base->selectRow(0);
    details->selectRow(1);
    m_prompts.clear();
    w->ListViewBaseDragDrop(1, details);
    QCOMPARE(m_prompts.texts(), QStringList{QStringLiteral(
        "「月の本」とグループ化します。よろしいですか？\r\nバックアップを取得することをお勧めします。")});
    QVERIFY(QFileInfo::exists(m_home->filePath(QStringLiteral("second/Undo.dat"))));
    QAbstractItemModel *titles = model(*w, "ListViewBase");
    QCOMPARE(titles->rowCount(), 2);
    QCOMPARE(titles->index(0, 1).data().toString(), QStringLiteral("1冊"));
    QCOMPARE(titles->index(1, 1).data().toString(), QStringLiteral("2冊"));
    const Rows &rows = w->context().collection->rows();
    QCOMPARE(rows[1].itemString(Title), QStringLiteral("月の本"));
    QCOMPARE(rows[1].itemString(Author1), QStringLiteral("乙"));
    QCOMPARE(rows[1].itemString(Volume), QStringLiteral("2"));
    // The selected title stays selected after the refresh.
    QCOMPARE(base->selectedRows(), std::vector<int>{0});
}

void TstMainWindow::layoutAndPagesFromSettings()
{
    {
        auto w = makeWindow();
        w->resize(900, 700);
        w->move(60, 50);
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
    QVERIFY(writePageIndication(ini, ind));
    auto w = makeWindow();
    QCOMPARE(w->size(), QSize(900, 700));
    auto *pages = w->findChild<QTabWidget *>(QStringLiteral("PageControlTree"));
    QVERIFY(!pages->isTabVisible(2));
    QVERIFY(pages->isTabVisible(0));
    QVERIFY(!w->findChild<QWidget *>(QStringLiteral("PnlDetails"))->isVisible());
}

void TstMainWindow::standardButtonsReadJapanese()
{
    QTranslator ja;
    QVERIFY(loadQtJapanese(ja));
    QApplication::installTranslator(&ja);
    QMessageBox box(QMessageBox::Question, QString(), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QStringList texts;
    for (QAbstractButton *b : box.buttons())
        texts << b->text().remove(QRegularExpression(QStringLiteral("\\(&.\\)|&")));
    QApplication::removeTranslator(&ja);
    texts.sort();
    QStringList expected{QStringLiteral("いいえ"), QStringLiteral("はい"), QStringLiteral("キャンセル")};
    expected.sort();
    QCOMPARE(texts, expected);
}

QTEST_MAIN(TstMainWindow)
#include "tst_mainwindow.moc"
