// The entry window as a user meets it: opened from the main window, typed
// into, saved, given a second volume and deleted again, with the input aids
// and the cases where edits must not be lost.
#include "CoverView.h"
#include "EntryWindowHost.h"
#include "IniFile.h"
#include "KindCode.h"
#include "../mainwin/MainTestRows.h"
#include "RecordingPrompts.h"
#include "ProgramHomeFixture.h"
#include "Settings.h"
#include "TfrmEntry.h"
#include "TfrmMain.h"
#include "TfrmReference.h"

#include <QAction>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QAbstractButton>
#include <QPointer>
#include <QtTest>

using namespace korvel;
using korvel::test::RecordingPrompts;
using namespace Qt::StringLiterals;

class TstEntry : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void keyboardPathRegistersEditsAndDeletes();
    void savedTextSurvivesReload();
    void cancelKeepsEditsOnTheRow();
    void refusedSaveKeepsTheForm();
    void deleteMovesToTheNextVolume();
    void codeBoxTurnsStarIntoXAndLooksUp();
    void keyFiltersAndAids();
    void readingCaptureFromPreedit();
    void oneEntryWindowAtATime();
    void folderSwitchClosesWithoutAsking();
    void coverThumbnailKeepsProportions();
    void externalEditorRoundTrip();
    void pickListNarrowsAndFillsCompanions();
    void titleMoveLoadsTheNextTitle();
    void realPickListAndDecoderAreWired();
    void screenshotsOfTheThreeTabs();

private:
    std::unique_ptr<TfrmMain> makeWindow(const QList<test::RowSpec> &rows = {});
    void selectTreeRoot(TfrmMain &w);
    static QStringList titles(const TfrmMain &w);
    static QLineEdit *edit(QWidget *w, const char *name) { return w->findChild<QLineEdit *>(QLatin1String(name)); }
    static QPushButton *button(QWidget *w, const char *name)
    {
        return w->findChild<QPushButton *>(QLatin1String(name));
    }
    TfrmEntry *openRevision(TfrmMain &w, int titleLine);
    // Japanese text arrives as a finished input-method composition.
    static void typeJapanese(QWidget *w, const QString &text)
    {
        QInputMethodEvent ev(QString(), {});
        ev.setCommitString(text);
        QApplication::sendEvent(w, &ev);
    }
    // Alt + a letter as the platform delivers it, through the shortcut map;
    // a button's mnemonic clicks it once its press animation has run.
    static void altKey(QWidget *w, Qt::Key key)
    {
        QTest::keyClick(w->windowHandle(), key, Qt::AltModifier);
        // Until the pressed button has come up and clicked (however slow
        // the machine), not for a fixed time.
        const QPointer<QWidget> window = w->window();
        const auto buttonDown = [window] {
            if (!window) return false;
            const auto buttons = window->findChildren<QAbstractButton *>();
            return std::any_of(buttons.begin(), buttons.end(), [](const QAbstractButton *b) { return b->isDown(); });
        };
        QTRY_VERIFY_WITH_TIMEOUT(!buttonDown(), 10000);
    }
    // A key press carrying a character QTest cannot name.
    static void typeChar(QWidget *w, QChar c)
    {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }

    std::unique_ptr<QTemporaryDir> m_home;
    ProgramPaths m_paths;
    RecordingPrompts m_prompts;
};

void TstEntry::init()
{
    test::startProgramHome(m_home, m_paths, m_prompts);
}

void TstEntry::cleanup()
{
    m_home.reset();
}

std::unique_ptr<TfrmMain> TstEntry::makeWindow(const QList<test::RowSpec> &rows)
{
    const QString dir = m_home->filePath(u"data"_s);
    if (!rows.isEmpty())
        [&] { QVERIFY(test::writeCollection(dir, rows)); }();
    auto w = std::make_unique<TfrmMain>(m_paths, &m_prompts);
    w->show();
    selectTreeRoot(*w);
    return w;
}

void TstEntry::selectTreeRoot(TfrmMain &w)
{
    auto *tree = w.findChild<QTreeWidget *>(u"TreeView"_s);
    QVERIFY(tree);
    if (tree->topLevelItemCount() > 0)
        tree->setCurrentItem(tree->topLevelItem(0));
}

QStringList TstEntry::titles(const TfrmMain &w)
{
    QStringList t;
    for (int row : const_cast<TfrmMain &>(w).session().titleList())
        t << const_cast<TfrmMain &>(w).session().rows()[size_t(row)].itemString(Title);
    return t;
}

TfrmEntry *TstEntry::openRevision(TfrmMain &w, int titleLine)
{
    auto *view = w.findChild<QTableView *>(u"ListViewBase"_s);
    view->setFocus();
    view->selectRow(titleLine);
    // Enter in the title list opens the entry window for the selected row.
    QTest::keyClick(view, Qt::Key_Return);
    return w.entryHost().window();
}

// Open "新規登録" from the menu, type code, title, author and price, save
// with Alt+S, see the book in the lists, edit it, add its second volume and
// delete it again.
void TstEntry::keyboardPathRegistersEditsAndDeletes()
{
    auto w = makeWindow();
    QAction *newCmd = w->findChild<QAction *>(u"mnuMainNew"_s);
    QVERIFY(newCmd && newCmd->isEnabled());
    QCOMPARE(newCmd->text(), u"新規登録(&N)..."_s);
    // Alt+F opens the file menu, N chooses "新規登録(&N)...".
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QTest::keyClick(w->windowHandle(), Qt::Key_F, Qt::AltModifier);
    QTRY_VERIFY(QApplication::activePopupWidget());
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_N);
    QTRY_VERIFY(w->entryHost().window());
    TfrmEntry *e = w->entryHost().window();
    QVERIFY(e);
    QVERIFY(QTest::qWaitForWindowActive(e));
    QCOMPARE(e->windowTitle(), u"新規登録"_s);
    QCOMPARE(e->findChild<QLabel *>(u"lblBNO"_s)->text(), u"-----"_s);
    QVERIFY(!button(e, "btnDelete")->isEnabled());
    QCOMPARE(QApplication::focusWidget(), edit(e, "txtISBN"));

    QTest::keyClicks(QApplication::focusWidget(), u"9784101092058"_s);
    // Tab passes the code's three buttons (検索, 読取, 設定), then each field's pick-list button.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), edit(e, "txtTitle"));
    typeJapanese(QApplication::focusWidget(), u"吾輩は猫である"_s);
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), edit(e, "txtAuthor1"));
    typeJapanese(QApplication::focusWidget(), u"夏目漱石"_s);
    // The price sits on the details tab: Ctrl+Tab, then Tab to the box.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(e->findChild<QTabWidget *>(u"PageControlEntry"_s)->currentIndex(), 1);
    for (int i = 0; i < 6 && QApplication::focusWidget() != edit(e, "txtPrice"); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), edit(e, "txtPrice"));
    QTest::keyClicks(edit(e, "txtPrice"), u"6a80"_s); // the letter is refused
    QCOMPARE(edit(e, "txtPrice")->text(), u"680"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    altKey(e, Qt::Key_S);
    QVERIFY2(m_prompts.shown.empty(), qPrintable(m_prompts.texts().join(u'|')));
    QCOMPARE(w->session().rows().size(), size_t(1));
    const TBase &saved = w->session().rows()[0];
    QCOMPARE(saved.itemString(Title), u"吾輩は猫である"_s);
    QCOMPARE(saved.itemString(Author1), u"夏目漱石"_s);
    QCOMPARE(saved.itemString(Price), u"680"_s);
    QCOMPARE(saved.itemString(PurchasePrice), u"680"_s); // copied when the price box was left
    QCOMPARE(saved.itemString(Volume), u"ONLY ONE"_s);
    QCOMPARE(e->findChild<QLabel *>(u"lblBNO"_s)->text(), u"0"_s);
    QVERIFY(button(e, "btnDelete")->isEnabled());
    QCOMPARE(e->findChild<QLabel *>(u"PanelTitle01"_s)->text(), u"　吾輩は猫である　夏目漱石"_s);

    // Closing refreshes the main window's lists.
    altKey(e, Qt::Key_X);
    QTRY_VERIFY(!w->entryHost().window());
    // The tree of an empty collection had no node to select; it has one now.
    selectTreeRoot(*w);
    QTRY_COMPARE(titles(*w), QStringList{u"吾輩は猫である"_s});

    // Edit it: Enter in the title list.
    e = openRevision(*w, 0);
    QVERIFY(e);
    QVERIFY(QTest::qWaitForWindowActive(e));
    QCOMPARE(e->currentRow(), 0);
    QCOMPARE(edit(e, "txtAuthor1")->text(), u"夏目漱石"_s);
    QCOMPARE(e->findChild<QTabWidget *>(u"PageControlEntry"_s)->currentIndex(), 0);
    edit(e, "txtVolume")->setFocus();
    edit(e, "txtVolume")->selectAll();
    QTest::keyClicks(edit(e, "txtVolume"), u"1"_s);
    altKey(e, Qt::Key_S);
    QCOMPARE(w->session().rows()[0].itemString(Volume), u"1"_s);

    // Its second volume: Alt+N keeps the title, clears the volume.
    QCOMPARE(button(e, "btnVolumeNew")->text(), u"新巻(&N)"_s);
    altKey(e, Qt::Key_N);
    QCOMPARE(e->currentRow(), -1);
    QCOMPARE(edit(e, "txtTitle")->text(), u"吾輩は猫である"_s);
    QVERIFY(edit(e, "txtVolume")->text().isEmpty());
    QCOMPARE(edit(e, "txtAuthor1")->text(), u"夏目漱石"_s); // a shown title key stays
    QVERIFY(edit(e, "txtPrice")->text().isEmpty());
    edit(e, "txtVolume")->setFocus();
    QTest::keyClicks(edit(e, "txtVolume"), u"2"_s);
    altKey(e, Qt::Key_S);
    QCOMPARE(w->session().rows().size(), size_t(2));
    QCOMPARE(e->currentRow(), 1);
    auto *volumes = e->findChild<QListWidget *>(u"ListVolume"_s);
    QCOMPARE(volumes->count(), 2);

    // Delete both volumes again: the second, then the first, which closes.
    altKey(e, Qt::Key_C);
    QCOMPARE(w->session().rows().size(), size_t(1));
    QCOMPARE(e->currentRow(), -1); // entering a new volume of the title
    QCOMPARE(volumes->count(), 1);
    QTest::mouseClick(volumes->viewport(), Qt::LeftButton, {}, volumes->visualItemRect(volumes->item(0)).center());
    QCOMPARE(e->currentRow(), 0);
    altKey(e, Qt::Key_C);
    QTRY_VERIFY(!w->entryHost().window());
    QVERIFY(w->session().rows().empty());
    QVERIFY(titles(*w).isEmpty());
    QCOMPARE(m_prompts.texts(), (QStringList{u"削除します。よろしいですか。"_s, u"削除します。よろしいですか。"_s}));
}

void TstEntry::savedTextSurvivesReload()
{
    auto w = makeWindow();
    TfrmEntry *e = w->entryHost().openNew();
    EntryForm f = e->form();
    f[Title] = u"  本,\"題\"\t"_s;
    f[Memo] = u"一行目\n二行目"_s;
    f[FirstY] = u"2020"_s;
    f[EditionY] = u"2021"_s;
    f[EditionM] = u"3"_s;
    f[ScheduleY] = u"2020"_s;
    f[ScheduleM] = u"2"_s;
    f[ScheduleD] = u"30"_s;
    e->setForm(f);
    QVERIFY(e->btnBaseSaveClick());
    QVERIFY(!e->isModified());
    QCOMPARE(edit(e, "txtTitle")->text(), u"本,\"題\""_s);
    QCOMPARE(edit(e, "txtFirstMonth")->text(), u"**"_s);
    QCOMPARE(edit(e, "txtEditionMonth")->text(), u"03"_s);
    QVERIFY(edit(e, "txtScheduleYear")->text().isEmpty());
    e->close();
    QTRY_VERIFY(!w->entryHost().window());

    w->Load();
    QCOMPARE(w->session().rows().size(), size_t(1));
    w->session().setCurrentRow(0);
    w->session().setRowCommandsFor(ListKind::Base);
    e = w->entryHost().openForRevision(ListKind::Base);
    QVERIFY(e);
    // The stored "，" and "”" come back as stored; the line break as a line break.
    QCOMPARE(edit(e, "txtTitle")->text(), u"本，”題”"_s);
    QCOMPARE(e->findChild<QPlainTextEdit *>(u"Memo"_s)->toPlainText(), u"一行目\n二行目"_s);
    QVERIFY(!e->isModified());
    const QStringList lines = readLines(w->session().collection().dataFilePath());
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines[0].contains(u"一行目$$二行目"_s));
}

void TstEntry::cancelKeepsEditsOnTheRow()
{
    auto w = makeWindow({{"全集", "1", "甲", "100", "0"}, {"全集", "2", "甲", "200", "0"}});
    w->session().setCurrentRow(0);
    w->session().setRowCommandsFor(ListKind::Details);
    TfrmEntry *e = w->entryHost().openForRevision(ListKind::Details);
    QVERIFY(e);
    QVERIFY(QTest::qWaitForWindowExposed(e));
    edit(e, "txtAuthor1")->setText(u"乙"_s);

    m_prompts.script = {Prompts::Answer::Cancel, Prompts::Answer::Cancel, Prompts::Answer::Cancel,
                        Prompts::Answer::Cancel};
    QVERIFY(!e->selectVolume(1));
    QVERIFY(!e->btnVolumeNewClick());
    QVERIFY(!e->btnBaseNewClick());
    QVERIFY(!e->close());
    QCOMPARE(e->currentRow(), 0);
    QCOMPARE(edit(e, "txtAuthor1")->text(), u"乙"_s);
    QCOMPARE(m_prompts.texts().first(), u"【全集】は保存されていません。保存しますか。"_s);
    QCOMPARE(m_prompts.shown.size(), size_t(4));
    // The line of the row being edited stays selected.
    auto *volumes = e->findChild<QListWidget *>(u"ListVolume"_s);
    QCOMPARE(volumes->currentItem()->data(Qt::UserRole).toInt(), 0);

    // No throws the edits away and moves on.
    m_prompts.script = {Prompts::Answer::No};
    QVERIFY(e->selectVolume(1));
    QCOMPARE(e->currentRow(), 1);
    QCOMPARE(w->session().rows()[0].itemString(Author1), u"甲"_s);
    // A second entry window closes the first; Cancel there abandons the opening.
    edit(e, "txtAuthor1")->setText(u"丙"_s);
    m_prompts.script = {Prompts::Answer::Cancel};
    QVERIFY(!w->entryHost().openNew());
    QCOMPARE(w->entryHost().window(), e);
}

void TstEntry::refusedSaveKeepsTheForm()
{
    auto w = makeWindow({{"甲", "1", "", "", ""}});
    TfrmEntry *e = w->entryHost().openNew();
    edit(e, "txtTitle")->setText(u"新しい本"_s);
    edit(e, "txtFirstYear")->setText(u"2020"_s);
    edit(e, "txtFirstMonth")->setText(u"2"_s);
    edit(e, "txtFirstDay")->setText(u"30"_s);
    const EntryForm before = e->form();
    // Another copy of the program writes the data file meanwhile.
    const QString file = w->session().collection().dataFilePath();
    QVERIFY(test::writeCollection(QFileInfo(file).absolutePath(), {{"甲", "1", "", "", ""}, {"乙", "1", "", "", ""}}));
    QVERIFY(!e->btnBaseSaveClick());
    QVERIFY(!m_prompts.shown.empty()); // the write protocol told the user
    QCOMPARE(e->form().values, before.values);
    QVERIFY(e->isModified());
    QCOMPARE(e->currentRow(), -1);
    // After the reload the same form saves.
    QTRY_VERIFY(!w->session().reloadPending());
    QVERIFY(e->btnBaseSaveClick());
    QCOMPARE(w->session().rows().back().itemString(Title), u"新しい本"_s);
}

void TstEntry::deleteMovesToTheNextVolume()
{
    // Rows 0..4 of other titles, then the title's volumes at rows 5, 7, 9.
    QList<test::RowSpec> rows;
    for (int i = 0; i < 10; ++i)
        rows << (i == 5 || i == 7 || i == 9 ? test::RowSpec{"対象", QString::number(i), "", "", ""}
                                            : test::RowSpec{u"他%1"_s.arg(i), "1", "", "", ""});
    auto w = makeWindow(rows);
    w->session().setCurrentRow(5);
    w->session().setCurrentList(ListKind::Find);
    w->session().setRowCommandsFor(ListKind::Find);
    TfrmEntry *e = w->entryHost().openForRevision(ListKind::Find);
    QVERIFY(e);
    QCOMPARE(e->volumes(), (RowList{5, 7, 9}));
    edit(e, "txtAuthor1")->setText(u"捨てる編集"_s);
    QVERIFY(e->btnDeleteClick());
    // The former row 7 is row 6 now; the window enters a new volume of the title.
    QCOMPARE(e->volumes(), (RowList{6, 8}));
    QCOMPARE(e->currentRow(), -1);
    QCOMPARE(edit(e, "txtTitle")->text(), u"対象"_s);
    QVERIFY(edit(e, "txtAuthor1")->text().isEmpty());
    QVERIFY(!e->isModified());
    QCOMPARE(m_prompts.texts(), QStringList{u"削除します。よろしいですか。"_s}); // no save question
    QCOMPARE(e->findChild<QListWidget *>(u"ListVolume"_s)->count(), 2);
}

void TstEntry::codeBoxTurnsStarIntoXAndLooksUp()
{
    auto w = makeWindow({{"既存", "1", "", "", ""}});
    TfrmEntry *e = w->entryHost().openNew();
    QVERIFY(QTest::qWaitForWindowActive(e));
    QLineEdit *isbn = edit(e, "txtISBN");
    isbn->setFocus();
    QTest::keyClicks(isbn, u"080442957"_s);
    QTest::keyClick(isbn, Qt::Key_Asterisk, Qt::KeypadModifier, -1);
    QCOMPARE(isbn->text(), u"080442957X"_s);
    QTest::keyClick(isbn, Qt::Key_Plus);
    QCOMPARE(isbn->text(), u"080442957XX"_s);
    QTest::keyClick(isbn, Qt::Key_Backspace);
    // Enter has the effect of the lookup button: the code passes and the
    // lookup asks the delivered plug-in, which is not installed here.
    QTest::keyClick(isbn, Qt::Key_Return);
    QTRY_VERIFY(!e->lookupThread());
    QCOMPARE(m_prompts.texts(), QStringList{u"DLLがありません。"_s});
    m_prompts.clear();
    isbn->setText(u"0804429571"_s);
    QTest::keyClick(isbn, Qt::Key_Enter);
    QCOMPARE(m_prompts.texts(), QStringList{u"ISBNが間違っています。"_s});
}

void TstEntry::keyFiltersAndAids()
{
    auto w = makeWindow();
    TfrmEntry *e = w->entryHost().openNew();
    QVERIFY(QTest::qWaitForWindowActive(e));
    e->findChild<QTabWidget *>(u"PageControlEntry"_s)->setCurrentIndex(1);
    // Year boxes take digits and the era letters; a full year moves on.
    QLineEdit *year = edit(e, "txtFirstYear");
    year->setFocus();
    QTest::keyClicks(year, u"2x0a19"_s);
    QCOMPARE(year->text(), u"2019"_s);
    QCOMPARE(QApplication::focusWidget(), edit(e, "txtFirstMonth"));
    QTest::keyClicks(QApplication::focusWidget(), u"4"_s);
    edit(e, "txtFirstDay")->setFocus();
    QTest::keyClicks(edit(e, "txtFirstDay"), u"01"_s);
    // Leaving the first-edition day fills the edition and its date.
    QCOMPARE(edit(e, "txtEdition")->text(), u"1版"_s);
    QCOMPARE(edit(e, "txtEditionYear")->text(), u"2019"_s);
    QCOMPARE(edit(e, "txtEditionMonth")->text(), u"4"_s);
    // One click fills the scheduled release with today.
    QTest::mouseClick(edit(e, "txtScheduleDay"), Qt::LeftButton);
    QCOMPARE(edit(e, "txtScheduleYear")->text(), QDate::currentDate().toString(u"yyyy"_s));
    QCOMPARE(edit(e, "txtScheduleDay")->text(), QDate::currentDate().toString(u"dd"_s));
    // The classification code takes letters and digits only.
    auto *kind = e->findChild<QComboBox *>(u"comKindCD"_s);
    kind->lineEdit()->setFocus();
    QTest::keyClicks(kind->lineEdit(), u"0-93"_s);
    typeChar(kind->lineEdit(), QChar(u'あ'));
    QTest::keyClicks(kind->lineEdit(), u"6"_s);
    QCOMPARE(kind->currentText(), u"0936"_s);
}

void TstEntry::readingCaptureFromPreedit()
{
    auto w = makeWindow();
    TfrmEntry *e = w->entryHost().openNew();
    QVERIFY(QTest::qWaitForWindowActive(e));
    QLineEdit *author = edit(e, "txtAuthor1");
    author->setFocus();
    auto send = [author](const QString &preedit, const QString &commit) {
        QInputMethodEvent ev(preedit, {});
        if (!commit.isNull())
            ev.setCommitString(commit);
        QApplication::sendEvent(author, &ev);
    };
    send(u"なつめ"_s, {});
    send(u"夏目"_s, {}); // the converted candidate shown as pre-edit
    send({}, u"夏目"_s);
    send(u"そうせき"_s, {});
    send({}, u"漱石"_s);
    QCOMPARE(author->text(), u"夏目漱石"_s);
    QCOMPARE(edit(e, "txtAuthor1Kana")->text(), u"ﾅﾂﾒｿｳｾｷ"_s);
    // Another box's composition goes to its own reading.
    QLineEdit *title = edit(e, "txtTitle");
    title->setFocus();
    QInputMethodEvent pre(u"こころ"_s, {});
    QApplication::sendEvent(title, &pre);
    QInputMethodEvent commit(QString(), {});
    commit.setCommitString(u"こころ"_s);
    QApplication::sendEvent(title, &commit);
    QCOMPARE(edit(e, "txtTitleKana")->text(), u"ｺｺﾛ"_s);
    QCOMPARE(edit(e, "txtAuthor1Kana")->text(), u"ﾅﾂﾒｿｳｾｷ"_s);
}

void TstEntry::oneEntryWindowAtATime()
{
    auto w = makeWindow({{"甲", "1", "", "", ""}});
    TfrmEntry *first = w->entryHost().openNew();
    QPointer<TfrmEntry> guard(first);
    TfrmEntry *second = w->entryHost().openNew();
    QVERIFY(second && second != first);
    QTRY_VERIFY(!guard);
    second->move(123, 45);
    QVERIFY(second->close());
    const EntryWindowPos pos = readEntryWindowPos(w->session().programIni());
    QCOMPARE(pos.left, second->x());
    QCOMPARE(pos.top, second->y());
    // Revision needs a selected line in that list.
    w->session().setRowCommandsFor(std::nullopt);
    QVERIFY(!w->entryHost().openForRevision(ListKind::Base));
    QAction *rev = w->findChild<QAction *>(u"mnuMainBaseRevision"_s);
    QVERIFY(!rev->isEnabled());
    auto *view = w->findChild<QTableView *>(u"ListViewBase"_s);
    QTRY_COMPARE(view->model()->rowCount(), 1);
    view->selectRow(0);
    QTRY_VERIFY(rev->isEnabled());
    QVERIFY(w->findChild<QAction *>(u"TBtnBaseRevision"_s)->isEnabled());
    // The title list's deletion goes with its selection.
    QVERIFY(w->findChild<QAction *>(u"TBtnBaseDelete"_s)->isEnabled());
}

void TstEntry::folderSwitchClosesWithoutAsking()
{
    auto w = makeWindow({{"甲", "1", "", "", ""}});
    TfrmEntry *e = w->entryHost().openNew();
    edit(e, "txtTitle")->setText(u"書きかけ"_s);
    // The refresh command rereads the same folder: the form stays.
    w->Load();
    QCOMPARE(w->entryHost().window(), e);
    QCOMPARE(edit(e, "txtTitle")->text(), u"書きかけ"_s);
    QVERIFY(m_prompts.shown.empty());
    // Another folder: the window closes unasked, nothing is written.
    const QString other = m_home->filePath(u"other"_s);
    QVERIFY(test::writeCollection(other, {{"乙", "1", "", "", ""}}));
    w->session().openFolder({u"other"_s, other + u"/"_s, QString()}, false);
    QTRY_VERIFY(!w->entryHost().window());
    QVERIFY(m_prompts.shown.empty());
    QCOMPARE(w->session().rows().size(), size_t(1));
}

void TstEntry::coverThumbnailKeepsProportions()
{
    QCOMPARE(CoverView::fittedSize({220, 210}), QSize(110, 105));
    QCOMPARE(CoverView::fittedSize({100, 400}), QSize(53, 210));
    QCOMPARE(CoverView::fittedSize({55, 105}), QSize(110, 210));

    auto w = makeWindow();
    TfrmEntry *e = w->entryHost().openNew();
    QImage img(300, 150, QImage::Format_RGB32);
    img.fill(Qt::red);
    const QString picture = m_home->filePath(u"cover.png"_s);
    QVERIFY(img.save(picture));
    // Dropping needs a code first.
    auto *view = e->findChild<CoverView *>(u"ImageView"_s);
    emit view->filesDropped({picture});
    QCOMPARE(m_prompts.texts(), QStringList{u"ISBNを入力してください。"_s});
    edit(e, "txtISBN")->setText(u"9784101092058"_s);
    emit view->filesDropped({picture});
    const QString cached = m_home->filePath(u"ImageCache/9784101092058.png"_s);
    QVERIFY(QFileInfo(cached).isFile());
    QCOMPARE(QDir::fromNativeSeparators(edit(e, "txtFrontCover")->text()), cached);
    QVERIFY(view->hasImage());
    QCOMPARE(view->image().size(), QSize(110, 55));

    // A cover stored relative to the data folder is read from there.
    QImage wide(400, 100, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    QVERIFY(QDir().mkpath(w->session().dataDir() + u"/表紙"_s));
    QVERIFY(wide.save(w->session().dataDir() + u"/表紙/横.png"_s));
    edit(e, "txtFrontCover")->setText(u"表紙/横.png"_s);
    emit view->reloadRequested();
    QVERIFY(view->hasImage());
    QCOMPARE(view->image().size(), CoverView::fittedSize({400, 100}));
}

void TstEntry::externalEditorRoundTrip()
{
    auto w = makeWindow();
    // An editor that replaces the text with "改訂" and a second line, as
    // UTF-16 with byte-order mark; started with the file as its argument.
    const QString editor = m_home->filePath(u"editor.sh"_s);
    {
        QFile f(editor);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nprintf '\\377\\376\\071\\145\\002\\212\\015\\000\\012\\000\\062\\000' > \"$1\"\n");
    }
    QFile::setPermissions(editor, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    OutSoft soft;
    soft.edit = editor;
    QVERIFY(writeOutSoft(w->session().programIni(), soft));
    TfrmEntry *e = w->entryHost().openNew();
    auto *memo = e->findChild<QPlainTextEdit *>(u"Memo"_s);
    memo->setPlainText(u"元"_s);
    button(e, "btnMemoEdit")->click();
    QCOMPARE(memo->toPlainText(), u"改訂\n2"_s);
    QVERIFY(QDir(m_paths.tempDir).entryList({u"temp*"_s}).isEmpty());
    // An editor that cannot start is told, the memo stays.
    soft.edit = m_home->filePath(u"missing-editor"_s);
    QVERIFY(writeOutSoft(w->session().programIni(), soft));
    e->IniLoad();
    button(e, "btnMemoEdit")->click();
    QCOMPARE(memo->toPlainText(), u"改訂\n2"_s);
    QCOMPARE(m_prompts.texts().size(), 1);
    QVERIFY(m_prompts.texts().first().startsWith(u"実行できません ("_s));
}

void TstEntry::pickListNarrowsAndFillsCompanions()
{
    auto w = makeWindow({{"猫", "1", "夏目漱石", "", ""}});
    // The row's reading, written as a stored row carries it.
    QVERIFY(w->session().collection().SetItemOnRows(Author1Kana - 1, u"ﾅﾂﾒｿｳｾｷ"_s, {0}));
    struct Asked { int item, narrowItem; QString narrowText, target; };
    QList<Asked> asked;
    w->entryHost().hooks().reference = [&asked](QWidget *, QWidget *target, int item, int narrowItem,
                                                const QString &narrowText) -> std::optional<EntryHooks::Choice> {
        asked.push_back({item, narrowItem, narrowText, target->objectName()});
        if (item == Author1)
            return EntryHooks::Choice{u"夏目漱石"_s, 0};
        if (item == Author1Kana)
            return EntryHooks::Choice{u"ﾅﾂﾒｿｳｾｷ"_s, 0};
        return EntryHooks::Choice{u"他の著者"_s, 0};
    };
    TfrmEntry *e = w->entryHost().openNew();
    edit(e, "txtKind")->setText(u"小説"_s);
    button(e, "btnAuthor1Reference")->click();
    // Narrowed by the kind while the reading is empty; the reading follows the choice.
    QCOMPARE(asked.back().narrowItem, int(Kind));
    QCOMPARE(asked.back().narrowText, u"小説"_s);
    QCOMPARE(asked.back().target, u"txtAuthor1"_s);
    QCOMPARE(edit(e, "txtAuthor1")->text(), u"夏目漱石"_s);
    QCOMPARE(edit(e, "txtAuthor1Kana")->text(), u"ﾅﾂﾒｿｳｾｷ"_s);
    // Choosing a reading fills the author only when it is empty.
    edit(e, "txtAuthor1")->setText(u"漱石"_s);
    button(e, "btnAuthor1KanaReference")->click();
    QCOMPARE(asked.back().narrowItem, int(Author1));
    QCOMPARE(edit(e, "txtAuthor1")->text(), u"漱石"_s);
    // Other authors are appended, each on its own line.
    button(e, "btnOtherAuthorReferencd")->click();
    button(e, "btnOtherAuthorReferencd")->click();
    QCOMPARE(e->findChild<QPlainTextEdit *>(u"txtOtherAuthor"_s)->toPlainText(), u"他の著者\n他の著者\n"_s);
    QCOMPARE(asked.back().narrowItem, 0);
}

// The main window's seam hands the window the real pick list and the
// class-code decoder of the data folder.
void TstEntry::realPickListAndDecoderAreWired()
{
    auto w = makeWindow({{"猫", "1", "夏目漱石", "", ""}, {"草枕", "1", "", "", ""}});
    QVERIFY(w->session().collection().SetItemOnRows(KindCD - 1, u"0193"_s, {1}));
    TfrmEntry *e = w->entryHost().openNew();
    QVERIFY(e);
    bool shown = false;
    QTimer::singleShot(0, [&shown] {
        auto *dialog = qobject_cast<TfrmReference *>(QApplication::activeModalWidget());
        shown = dialog != nullptr;
        if (dialog) // the list opens with its first line chosen: Enter takes it
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
    });
    button(e, "btnAuthor1Reference")->click();
    QVERIFY(shown);
    QCOMPARE(edit(e, "txtAuthor1")->text(), u"夏目漱石"_s);
    e->closeWithoutSaving();

    // A row with a class code and no kind: loading it decodes the code.
    QTRY_COMPARE(titles(*w).size(), 2);
    e = openRevision(*w, int(titles(*w).indexOf(u"草枕"_s)));
    QVERIFY(e);
    const KindCodeNames names = KindCDSet(w->session().dataDir(), u"0193"_s);
    QVERIFY(!names.content.isEmpty());
    QCOMPARE(edit(e, "txtKind")->text(), names.content);
    QCOMPARE(e->findChild<QLabel *>(u"lblCD1"_s)->text(), names.audience);
}

void TstEntry::titleMoveLoadsTheNextTitle()
{
    auto w = makeWindow({{"Alpha", "1", "", "", ""}, {"Beta", "1", "", "", ""}, {"Beta", "2", "", "", ""}});
    QTRY_COMPARE(titles(*w), (QStringList{u"Alpha"_s, u"Beta"_s}));
    TfrmEntry *e = openRevision(*w, 0);
    QVERIFY(e);
    QCOMPARE(edit(e, "txtTitle")->text(), u"Alpha"_s);
    button(e, "btnPageD")->click();
    QCOMPARE(edit(e, "txtTitle")->text(), u"Beta"_s);
    QCOMPARE(e->volumes().size(), size_t(2));
    QCOMPARE(e->findChild<QListWidget *>(u"ListVolume"_s)->count(), 2);
    // There is no title below the last one.
    const int row = e->currentRow();
    button(e, "btnPageD")->click();
    QCOMPARE(e->currentRow(), row);
    button(e, "btnPageU")->click();
    QCOMPARE(edit(e, "txtTitle")->text(), u"Alpha"_s);
}

void TstEntry::screenshotsOfTheThreeTabs()
{
    const QByteArray out = qgetenv("KORVEL_SCREENSHOTS");
    if (out.isEmpty())
        QSKIP("KORVEL_SCREENSHOTS names no folder");
    auto w = makeWindow({{"銀河鉄道の夜", "1", "宮沢賢治", "1200", "税込10"},
                         {"銀河鉄道の夜", "2", "宮沢賢治", "1300", "税込10"}});
    w->session().setCurrentRow(0);
    w->session().setRowCommandsFor(ListKind::Details);
    TfrmEntry *e = w->entryHost().openForRevision(ListKind::Details);
    QVERIFY(e);
    edit(e, "txtTitleKana")->setText(u"ｷﾞﾝｶﾞﾃﾂﾄﾞｳﾉﾖﾙ"_s);
    edit(e, "txtPublication")->setText(u"新潮社"_s);
    e->findChild<QPlainTextEdit *>(u"Memo"_s)->setPlainText(u"改版。\n挿絵入り。"_s);
    // A tall cover, drawn into the thumbnail box.
    QImage cover(300, 450, QImage::Format_RGB32);
    cover.fill(QColor(40, 60, 120));
    QPainter(&cover).fillRect(30, 40, 240, 80, Qt::yellow);
    const QString file = m_home->filePath(u"cover.jpg"_s);
    QVERIFY(cover.save(file));
    edit(e, "txtISBN")->setText(u"9784101092058"_s);
    emit e->findChild<CoverView *>(u"ImageView"_s)->filesDropped({file});
    QVERIFY(QTest::qWaitForWindowExposed(e));
    auto *tabs = e->findChild<QTabWidget *>(u"PageControlEntry"_s);
    for (int i = 0; i < 3; ++i) {
        tabs->setCurrentIndex(i);
        QTest::qWait(50);
        QVERIFY(e->grab().save(QString::fromLocal8Bit(out) + u"/entry-tab%1.png"_s.arg(i + 1)));
    }
}

QTEST_MAIN(TstEntry)
#include "tst_entry.moc"
