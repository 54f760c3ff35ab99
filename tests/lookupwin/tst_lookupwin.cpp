// The lookup's windows with real plug-ins: the plug-in menu after a folder
// load, the progress window a plug-in opens, a code typed into the entry
// window and Enter filling its fields through the plug-ins in priority
// order, the chooser for an existing row, and the lookup settings.
#include "MemoryCredentialStore.h"
#include "../mainwin/MainTestRows.h"
#include "EntryWindowHost.h"
#include "HostExports.h"
#include "PluginHost.h"
#include "ProxyCredentials.h"
#include "RecordingPrompts.h"
#include "ProgramHomeFixture.h"
#include "Settings.h"
#include "StopFlag.h"
#include "TfrmDownloadShow.h"
#include "TfrmEntry.h"
#include "TfrmISBNSearchSet.h"
#include "TfrmMain.h"
#include "TextFile.h"
#include "TfrmWait.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <map>

using namespace korvel;
using korvel::test::RecordingPrompts;
using namespace Qt::StringLiterals;

namespace {

// Drives the lookup windows against real plug-in libraries copied into a per-test program folder.
// Each test slot builds a main window with `makeWindow` over the home that `init` prepares,
// installs plug-ins with `install`, and writes the rows a plug-in should return with `answer`. It
// then acts on menus, the progress window, the entry window or the settings dialog, and checks
// widgets, saved files and prompts. The windows and dialogs reach the plug-ins through
// `PluginHost` and the exported host functions. `m_prompts` collects every message the windows
// show, so tests can assert that nothing, or exactly one text, was shown.
const QString kBuilt = QStringLiteral(KORVEL_TEST_PLUGIN_DIR);


// Does nothing unless `KORVEL_SCREENSHOTS` is set and non-empty; then it saves `<name>.png` into
// that folder. The result of `save` is not checked, so a bad folder never fails a test.
void saveShot(QWidget *w, const QString &name)
{
    const QByteArray out = qgetenv("KORVEL_SCREENSHOTS");
    if (!out.isEmpty())
        w->grab().save(QString::fromLocal8Bit(out) + u"/"_s + name + u".png"_s);
}

} // namespace

// QtTest runs each private slot as one test, calling `init` before and `cleanup` after it. Every
// test therefore starts from a fresh temporary home.
class TstLookupWin : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void pluginMenuFollowsTheFolder();
    void progressWindowAndStop();
    void acquiredCodesReachTheBulkList();
    void entryWindowLooksUpInPriorityOrder();
    void existingRowGoesThroughTheChooser();
    void stopButtonWaitsForThePluginAndAsksNoMore();
    void settingsDialogEditsThePriorityList();
    void settingsDialogSaysWhyAPluginIsInactive();

private:
    std::unique_ptr<TfrmMain> makeWindow(const QList<test::RowSpec> &rows = {});
    void install(const QString &name)
    {
        // A failed copy fails the test, but `QVERIFY` returns only from `install`; the calling
        // test goes on.
        QDir().mkpath(m_paths.programDir + u"/DLL"_s);
        QVERIFY(QFile::copy(kBuilt + u"/"_s + name + u".so"_s, m_paths.programDir + u"/DLL/"_s + name + u".so"_s));
    }
    void answer(const QString &name, const QString &code, const QList<std::pair<int, QString>> &items)
    {
        // The row file is named `<plug-in>-<code>.dat` in the data folder. The tests expect the
        // plug-in of that name to answer with this row when asked for that code.
        TBase row;
        row.setItem(ISBN, code);
        for (const auto &[item, value] : items)
            row.setItem(item, value);
        QVERIFY(WriteRowFile({row}, nullptr, dataDir() + u"/"_s + name + u"-"_s + code + u".dat"_s, u"UNICODE"_s,
                             false));
    }
    QString dataDir() const { return m_home->filePath(u"data"_s); }

    std::unique_ptr<QTemporaryDir> m_home;
    ProgramPaths m_paths;
    RecordingPrompts m_prompts;
};

void TstLookupWin::init()
{
    // Fills `m_home`, `m_paths` and `m_prompts` for this test; every helper below builds its paths
    // from them.
    test::startLookupHome(m_home, m_paths, m_prompts);
}

// Resetting the pointer destroys the `QTemporaryDir`, which by default removes the whole home with
// its data, DLL folder and logs.
void TstLookupWin::cleanup() { m_home.reset(); }

std::unique_ptr<TfrmMain> TstLookupWin::makeWindow(const QList<test::RowSpec> &rows)
{
    // `QVERIFY` expands to a bare `return;` on failure, which cannot compile in a function
    // returning a `unique_ptr`, so it runs inside a lambda. A failed write marks the test failed,
    // but the window is still built.
    if (!rows.isEmpty())
        [&] { QVERIFY(test::writeCollection(dataDir(), rows)); }();
    auto w = std::make_unique<TfrmMain>(m_paths, &m_prompts);
    w->show();
    return w;
}

void TstLookupWin::pluginMenuFollowsTheFolder()
{
    auto w = makeWindow();
    auto *menu = w->findChild<QMenu *>(u"mnuMainPulgin"_s);
    QVERIFY(menu);
    // No plug-in folder: the submenu, two separators and the fixed items.
    QList<QAction *> a = menu->actions();
    // With no plug-ins, the menu holds five actions: the lookup submenu, two separators and the
    // two fixed items.
    QCOMPARE(a.size(), 5);
    QCOMPARE(a[0]->menu()->title(), u"取得・検索プラグイン"_s);
    QVERIFY(a[1]->isSeparator() && a[2]->isSeparator());
    QCOMPARE(a[3]->text(), u"プラグインフォルダを開く"_s);
    QCOMPARE(a[4]->text(), u"プラグインダウンロード(&D)"_s);
    QVERIFY(a[3]->isEnabled() && a[4]->isEnabled());
    QVERIFY(QFile::exists(QStringLiteral(KORVEL_BINARY_DIR "/readme/plugins.html")));

    // Dropped into DLL/, a plug-in appears at the next load.
    install(u"alpha"_s);
    install(u"kind2"_s);
    // Plug-ins are picked up only when `Load` runs, not when the files are copied.
    w->Load();
    a = menu->actions();
    // After the load there are six actions. Alpha sits in the lookup submenu, disabled; kind2
    // takes index 2, between the separators, and is enabled.
    QCOMPARE(a.size(), 6);
    QCOMPARE(a[0]->menu()->actions().size(), 1);
    QCOMPARE(a[0]->menu()->actions()[0]->text(), u"Test alpha ver:1.0"_s);
    QVERIFY(!a[0]->menu()->actions()[0]->isEnabled());
    QCOMPARE(a[2]->text(), u"Test kind2 ver:1.0"_s);
    QVERIFY(a[2]->isEnabled());
    // Kind "2": called at each load, and again from the menu.
    QFile log(dataDir() + u"/kind2.log"_s);
    a[2]->trigger();
    QVERIFY(log.open(QIODevice::ReadOnly));
    // Two calls are logged: one from `Load` and one from the trigger above.
    QCOMPARE(log.readAll().count("call"), 2);
    // The menu is opened at a point in the window and must be exposed before `grab` can capture
    // it.
    menu->popup(w->mapToGlobal(QPoint(40, 0)));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    saveShot(menu, u"plugin-menu"_s);
    menu->hide();
}

void TstLookupWin::progressWindowAndStop()
{
    auto w = makeWindow();
    // The host string holds three UTF-16 code units plus a terminator. Only `characters` is
    // passed, and the title check below shows the text it carries.
    static const KORVEL_HOST_STRING(3) caption = {-1, 3, {0x691C, 0x7D22, 0x4E2D, 0}};
    WaitWindowView(caption.characters);
    auto *wait = w->findChild<TfrmWait *>();
    QVERIFY(wait);
    QCOMPARE(wait->windowTitle(), u"検索中"_s);
    QCOMPARE(wait->counterText(), u"-/-"_s);
    QVERIFY(WaitBarView(2, 3));
    // Two of three is 66.67 percent; the window shows 66.
    QCOMPARE(wait->percent(), 66); // truncated
    QCOMPARE(wait->counterText(), u"2/3"_s);
    QVERIFY(WaitBarView(0, 0));
    // A call with a zero total returns true but leaves the last counter shown.
    QCOMPARE(wait->counterText(), u"2/3"_s);
    saveShot(wait, u"progress-window"_s);
    QTest::mouseClick(wait->findChild<QPushButton *>(u"btnStop"_s), Qt::LeftButton);
    // Clicking Stop sets the shared stop flag; after that, `WaitBarView` returns false and keeps
    // doing so even once the window is closed.
    QVERIFY(StopFlag());
    QVERIFY(!WaitBarView(3, 3));
    WaitWindowClose();
    QVERIFY(!WaitBarView(3, 3));
}

void TstLookupWin::acquiredCodesReachTheBulkList()
{
    auto w = makeWindow();
    const QString file = m_home->filePath(u"codes.txt"_s);
    QVERIFY(writeLines(file, {u"9784101010014"_s, u"4101010013"_s}));
    // The path is passed in local 8-bit encoding, as a plug-in would hand it over. Each line of
    // the file becomes one line of the bulk list, and the download page switches to the ISBN tab.
    AcquireCDShow(QFile::encodeName(file).constData());
    auto *memo = w->findChild<QPlainTextEdit *>(u"txtISBNLump"_s);
    QCOMPARE(memo->toPlainText(), u"9784101010014\n4101010013"_s);
    QCOMPARE(w->findChild<QTabWidget *>(u"PageControlDownload"_s)->currentWidget()->objectName(), u"TabSheetDLISBN"_s);
    // A missing file adds nothing.
    AcquireCDShow("/nonexistent/codes.txt");
    // A file that cannot be read leaves the list unchanged instead of clearing it.
    QCOMPARE(memo->toPlainText(), u"9784101010014\n4101010013"_s);
}

void TstLookupWin::entryWindowLooksUpInPriorityOrder()
{
    install(u"alpha"_s);
    install(u"beta"_s);
    // Alpha comes first in the priority list, then Beta. Each entry names a `.dll` file, while the
    // installed plug-ins are `.so` files.
    QVERIFY(writePluginPriority(dataDir(), {{u"Alpha"_s, u"LookupFunc"_s, u"alpha.dll"_s},
                                            {u"Beta"_s, u"LookupFunc"_s, u"beta.dll"_s}}));
    answer(u"alpha"_s, u"9784101010014"_s, {{Title, u"雪国"_s}});
    answer(u"beta"_s, u"9784101010014"_s, {{Title, u"ゆきぐに"_s}, {Author1, u"川端康成"_s}, {Price, u"460"_s}});
    auto w = makeWindow();
    TfrmEntry *e = w->entryHost().openNew();
    QVERIFY(QTest::qWaitForWindowActive(e));
    auto *isbn = e->findChild<QLineEdit *>(u"txtISBN"_s);
    isbn->setFocus();
    QTest::keyClicks(isbn, u"9784101010014"_s);
    e->findChild<QLineEdit *>(u"txtPrice"_s)->setText(u"500"_s);
    // Enter starts a lookup thread at once. The entry pages stay disabled until the thread ends,
    // which `QTRY_VERIFY` polls for.
    QTest::keyClick(isbn, Qt::Key_Return);
    QVERIFY(e->lookupThread());
    QVERIFY(!e->findChild<QWidget *>(u"PageControlEntry"_s)->isEnabled());
    QTRY_VERIFY(!e->lookupThread());
    QVERIFY(e->findChild<QWidget *>(u"PageControlEntry"_s)->isEnabled());
    QVERIFY(!e->findChild<QWidget *>(u"pnlISBNSearchMessage"_s)->isVisible());
    // Alpha's title wins because it was asked first. Beta only fills what is still empty (the
    // author), and the price typed before Enter is kept rather than replaced by 460.
    QCOMPARE(e->findChild<QLineEdit *>(u"txtTitle"_s)->text(), u"雪国"_s);
    QCOMPARE(e->findChild<QLineEdit *>(u"txtAuthor1"_s)->text(), u"川端康成"_s);
    QCOMPARE(e->findChild<QLineEdit *>(u"txtPrice"_s)->text(), u"500"_s);
    // The panel names the last plug-in asked. The counter 2/2 shows that both were called, even
    // though Alpha had already answered.
    QCOMPARE(e->findChild<QLabel *>(u"pnlMessageDLL"_s)->text(), u"【Beta】 にて検索"_s);
    QCOMPARE(e->findChild<QLabel *>(u"lblCountEntry"_s)->text(), u"2/2"_s);
    QVERIFY(m_prompts.texts().isEmpty());
}

void TstLookupWin::existingRowGoesThroughTheChooser()
{
    install(u"alpha"_s);
    QVERIFY(writePluginPriority(dataDir(), {{u"Alpha"_s, u"LookupFunc"_s, u"alpha.so"_s}}));
    auto w = makeWindow({{"銀河鉄道の夜", "1", "", "", ""}});
    // The chooser is reached only for a revised row, so a current row and the row commands for the
    // details list are set before opening.
    w->session().setCurrentRow(0);
    w->session().setRowCommandsFor(ListKind::Details);
    TfrmEntry *e = w->entryHost().openForRevision(ListKind::Details);
    QVERIFY(e);
    auto *isbn = e->findChild<QLineEdit *>(u"txtISBN"_s);
    isbn->setText(u"9784101010014"_s);
    // The answer is written after the window opens; the plug-in is asked only when Enter is
    // pressed.
    answer(u"alpha"_s, u"9784101010014"_s, {{Title, u"新しい題"_s}, {Author1, u"宮沢賢治"_s}, {FirstY, u"1934"_s}});

    auto runLookup = [&] {
        QTest::keyClick(isbn, Qt::Key_Return);
        QTRY_VERIFY(!e->lookupThread());
        QTRY_VERIFY(e->chooser() && e->chooser()->isVisible());
    };
    // Fill: the title stays, the empty author and date are filled.
    runLookup();
    TfrmDownloadShow *c = e->chooser();
    // Chooser row 1 holds the title and row 24 the first-issue date, which the chooser shows as
    // `1934//` with empty month and day.
    QCOMPARE(c->list()->topLevelItem(1)->text(1), u"新しい題"_s);
    QCOMPARE(c->list()->topLevelItem(24)->text(1), u"1934//"_s);
    saveShot(c, u"chooser"_s);
    // Fill only writes fields that are empty: the stored title stays, while the author and year
    // are filled.
    QTest::mouseClick(c->findChild<QPushButton *>(u"btnFill"_s), Qt::LeftButton);
    QCOMPARE(e->findChild<QLineEdit *>(u"txtTitle"_s)->text(), u"銀河鉄道の夜"_s);
    QCOMPARE(e->findChild<QLineEdit *>(u"txtAuthor1"_s)->text(), u"宮沢賢治"_s);
    QCOMPARE(e->findChild<QLineEdit *>(u"txtFirstYear"_s)->text(), u"1934"_s);

    // Overwrite with the author unchecked: the title is replaced, the
    // author typed meanwhile stays.
    e->findChild<QLineEdit *>(u"txtAuthor1"_s)->setText(u"けんじ"_s);
    runLookup();
    c = e->chooser();
    // Unchecking row 5 leaves the author out of the overwrite, as the check of `txtAuthor1` below
    // shows. Every other checked row replaces what the form holds.
    c->setCheck(5, false);
    QTest::mouseClick(c->findChild<QPushButton *>(u"btnOverwrite"_s), Qt::LeftButton);
    QCOMPARE(e->findChild<QLineEdit *>(u"txtTitle"_s)->text(), u"新しい題"_s);
    QCOMPARE(e->findChild<QLineEdit *>(u"txtAuthor1"_s)->text(), u"けんじ"_s);
}

void TstLookupWin::stopButtonWaitsForThePluginAndAsksNoMore()
{
    install(u"alpha"_s);
    install(u"beta"_s);
    QVERIFY(writePluginPriority(dataDir(), {{u"Alpha"_s, u"LookupFunc"_s, u"alpha.so"_s},
                                            {u"Beta"_s, u"LookupFunc"_s, u"beta.so"_s}}));
    // This empty `alpha-sleep` marker in the data folder keeps Alpha's call running. The panel
    // therefore still names Alpha when Stop is clicked.
    QFile(dataDir() + u"/alpha-sleep"_s).open(QIODevice::WriteOnly);
    answer(u"alpha"_s, u"9784101010014"_s, {{Title, u"雪国"_s}});
    auto w = makeWindow();
    TfrmEntry *e = w->entryHost().openNew();
    auto *isbn = e->findChild<QLineEdit *>(u"txtISBN"_s);
    isbn->setText(u"9784101010014"_s);
    QTest::keyClick(isbn, Qt::Key_Return);
    QTRY_COMPARE(e->findChild<QLabel *>(u"pnlMessageDLL"_s)->text(), u"【Alpha】 にて検索"_s);
    QTest::mouseClick(e->findChild<QPushButton *>(u"btnEntryStop"_s), Qt::LeftButton);
    // The plug-in's call is not cut short: the panel says that it waits.
    QVERIFY(e->findChild<QLabel *>(u"pnlMessageDLL"_s)->text().contains(u"応答を待っています"_s));
    // Closing is refused while the lookup runs.
    e->close();
    QVERIFY(e->isVisible());
    QTRY_VERIFY(!e->lookupThread());
    // Alpha's answer still arrives; beta is never asked.
    QCOMPARE(isbn->text(), u"9784101010014"_s);
    QCOMPARE(e->findChild<QLineEdit *>(u"txtTitle"_s)->text(), u"雪国"_s);
    // Beta would leave `beta.log` if it were called; the missing file shows that the stop kept it
    // from being asked.
    QVERIFY(!QFile::exists(dataDir() + u"/beta.log"_s));
    QCOMPARE(m_prompts.texts(), QStringList{u"現在この画面を閉じることができません。"_s});
}

void TstLookupWin::settingsDialogEditsThePriorityList()
{
    install(u"alpha"_s);
    install(u"beta"_s);
    install(u"gamma"_s);
    // Three entries: Beta by bare file name, a plug-in that is not installed, and Alpha by a full
    // Windows path, which still resolves to the installed alpha.
    QVERIFY(writePluginPriority(dataDir(), {{u"B"_s, u"LookupFunc"_s, u"beta.dll"_s},
                                            {u"Gone"_s, u"LookupFunc"_s, u"gone.dll"_s},
                                            {u"A"_s, u"LookupFunc"_s, u"C:\\Prog\\DLL\\alpha.dll"_s}}));
    auto w = makeWindow();
    test::MemoryCredentialStore credentials;
    ProxyPasswordStore passwords(credentials);
    TfrmISBNSearchSet d(w->session().dataDir(), w->session().programIni(), w->session().names(), passwords,
                        m_prompts, w.get());
    QListWidget *list = d.priorityList();
    // Entries without an installed plug-in are dropped; names come from the plug-ins.
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(0)->text(), u"Test beta"_s);
    QCOMPARE(list->item(1)->text(), u"Test alpha"_s);
    list->setCurrentRow(1);
    // Moving up the first row is a no-op, so the second click leaves the order as it is.
    d.btnUPClick();
    QCOMPARE(list->item(0)->text(), u"Test alpha"_s);
    QCOMPARE(list->currentRow(), 0);
    d.btnUPClick();
    QCOMPARE(list->item(0)->text(), u"Test alpha"_s);
    // Refresh rebuilds the list from the installed lookup plug-ins, giving three: alpha, beta and
    // gamma.
    d.btnRefreshiClick();
    QCOMPARE(list->count(), 3);
    list->setCurrentRow(2);
    d.btnDeleteClick();
    QCOMPARE(list->count(), 2);
    // The bulk choice: the lookup plug-ins and the priority-list entry last.
    QComboBox *bulk = d.packageSearch();
    // The bulk choice lists the three installed lookup plug-ins and, last, the entry that uses the
    // priority list.
    QCOMPARE(bulk->count(), 4);
    QCOMPARE(bulk->itemText(3), entryPriorityChoice());
    bulk->setCurrentIndex(3);
    QCOMPARE(d.fetchItems()->count(), kFetchItems);
    d.fetchItems()->item(2)->setCheckState(Qt::Unchecked);
    d.findChild<QCheckBox *>(u"chkProxy"_s)->setChecked(true);
    d.findChild<QLineEdit *>(u"txtAddress"_s)->setText(u"proxy.example"_s);
    d.findChild<QLineEdit *>(u"txtPassword"_s)->setText(u"s3cret"_s);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    saveShot(&d, u"lookup-settings"_s);
    // `save` writes the priority file, the lookup choices, the proxy section and the password
    // store, and updates the running host's priority list.
    QVERIFY(d.save());

    const QList<PluginPriorityEntry> saved = readPluginPriority(dataDir());
    QCOMPARE(saved.size(), 2);
    QCOMPARE(saved[0].showName, list->item(0)->text());
    QCOMPARE(PluginHost::instance().priorityList().size(), 2);
    const LookupChoices c = readLookupChoices(dataDir());
    QCOMPARE(c.packageSearch.sName, entryPriorityChoice());
    // Choosing the priority-list entry stores no plug-in file.
    QVERIFY(c.packageSearch.file.isEmpty());
    // Unchecking fetch item 2 above clears the same index in `sDownload`.
    QVERIFY(!c.sDownload[2]);
    // The password went to the credential store, not into Setting.ini.
    QCOMPARE(passwords.password(), u"s3cret"_s);
    QFile ini(w->session().programIni());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    // Drops the first two bytes and decodes the rest as UTF-16, so the address and password can be
    // searched as text.
    const QByteArray bytes = ini.readAll().mid(2);
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    QVERIFY(text.contains(u"proxy.example"_s));
    QVERIFY(!text.contains(u"s3cret"_s));
    // Saving also updates the proxy settings the running program uses, not only the file.
    QCOMPARE(activeProxySettings().address, u"proxy.example"_s);
}

// Expands to the `main` that runs every slot. The slot defined below is declared in the class, so
// it runs even though its body comes after this macro.
QTEST_MAIN(TstLookupWin)
// bibfetch without PA-API keys stays in the order but says why it is
// skipped; the plug-ins that can look up read as they always did.
void TstLookupWin::settingsDialogSaysWhyAPluginIsInactive()
{
    // Without these three variables set, bibfetch has no keys from the environment; this is the
    // case the dialog has to explain.
    for (const char *name : {"BIBFETCH_ACCESS_KEY", "BIBFETCH_SECRET_KEY", "BIBFETCH_PARTNER_TAG"})
        qunsetenv(name);
    QDir().mkpath(m_paths.programDir + u"/DLL"_s);
    // These are the real plug-ins from the build's DLL folder, not the test plug-ins in `kBuilt`.
    for (const QString &name : {u"ndlfetch.so"_s, u"bibfetch.so"_s})
        QVERIFY(QFile::copy(QStringLiteral(KORVEL_BINARY_DIR "/DLL/") + name, m_paths.programDir + u"/DLL/"_s + name));
    QVERIFY(writePluginPriority(dataDir(), {{u"N"_s, u"DownlaodFunc"_s, u"ndlfetch.so"_s},
                                            {u"B"_s, u"DownlaodFunc"_s, u"bibfetch.dll"_s}}));
    auto w = makeWindow();
    test::MemoryCredentialStore credentials;
    ProxyPasswordStore passwords(credentials);
    TfrmISBNSearchSet d(w->session().dataDir(), w->session().programIni(), w->session().names(), passwords,
                        m_prompts, w.get());
    QListWidget *list = d.priorityList();
    QCOMPARE(list->count(), 2);
    QVERIFY(!list->item(0)->text().contains(u"無効"_s));
    const QString inactive = list->item(1)->text();
    // The inactive entry stays in the list, with a reason naming PA-API added to its shown text
    // and to its tooltip.
    QVERIFY2(inactive.contains(u"（無効："_s) && inactive.contains(u"PA-API"_s), qPrintable(inactive));
    QVERIFY(list->item(1)->toolTip().contains(u"PA-API"_s));
    auto *why = d.findChild<QLabel *>(u"lblPluginStatus"_s);
    QVERIFY(why);
    // The status label points the user at `bibfetch.ini`, where the keys can be given.
    QVERIFY2(why->text().contains(u"bibfetch.ini"_s), qPrintable(why->text()));
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    saveShot(&d, u"lookup-settings-inactive"_s);
    // Saving keeps the entry (with its own name, not the shown reason).
    QVERIFY(d.save());
    const QList<PluginPriorityEntry> saved = readPluginPriority(dataDir());
    QCOMPARE(saved.size(), 2);
    // The reason is only shown in the list. The saved entry keeps its own name, so a later load
    // does not carry the reason text.
    QVERIFY(!saved[1].showName.contains(u"無効"_s));
}

#include "tst_lookupwin.moc"
