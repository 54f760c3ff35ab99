// The search page and the revision dialog inside the main window: the form
// filled from item names and rows, searches from the controls, the "発売済"
// preset, the code list with its key rule and the hand-over, deletion from
// the search list, and the revision dialog's modes and key filter.
#include "FindPage.h"
#include "HostExports.h"
#include "ListViewPanel.h"
#include "MainTestRows.h"
#include "RecordingPrompts.h"
#include "ProgramHomeFixture.h"
#include "RowListModel.h"
#include "TfrmItemRevision.h"
#include "TfrmMain.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace korvel;
using namespace Qt::StringLiterals;
using korvel::test::RecordingPrompts;

// Each slot runs against a fresh program home set up by init, and most build their own main window
// with makeWindow, so no test sees rows, settings or prompts left by another.
class TstFindPage : public QObject {
    Q_OBJECT
private slots:
    void init();
    void formTakesItemNamesAndRows();
    void detailSearchFromTheControls();
    void releasedPresetFillsDatesAndPurchase();
    void codeListTypesXAndRunsFromHandOver();
    void deletedRowsLeaveTheSearchList();
    void revisionDialogModesAndKeys();
    void pluginExportWritesTheSearchList();
    void screenshots();

private:
    std::unique_ptr<TfrmMain> makeWindow();
    // Looks a widget up by object name anywhere under w; a name that is not found yields a null
    // pointer, and the test then crashes on first use rather than failing a comparison.
    template <typename T> static T *child(QWidget *w, const char *name)
    {
        return w->findChild<T *>(QLatin1String(name));
    }
    std::unique_ptr<QTemporaryDir> m_home;
    ProgramPaths m_paths;
    RecordingPrompts m_prompts;
};

// Runs before every test slot, so m_home, m_paths and m_prompts are replaced each time and no
// earlier test's files reach the next one.
void TstFindPage::init()
{
    test::startProgramHome(m_home, m_paths, m_prompts);
}

// Writes four rows to data/BaseData.dat before the window is built, so the window loads them as
// its collection. Three rows are by 宮沢賢治, one of them written with a half-width space, and the 講談社
// row is the only one not bought. The tests below count on these rows.
std::unique_ptr<TfrmMain> TstFindPage::makeWindow()
{
    const QString dir = m_home->filePath(u"data"_s);
    QStringList lines;
    const struct {
        const char16_t *code, *title, *author, *publisher, *price, *purchase, *firstY;
    } rows[] = {
        {u"9784101092058", u"銀河鉄道の夜", u"宮沢 賢治", u"新潮社", u"490", u"購入", u"1989"},
        {u"9784003101018", u"こころ", u"夏目漱石", u"岩波書店", u"600", u"購入", u"1927"},
        {u"406123456X", u"猫の事務所", u"宮沢賢治", u"講談社", u"800", u"未購入", u"2020"},
        {u"9784041098264", u"注文の多い料理店", u"宮沢賢治", u"角川書店", u"1100", u"購入", u"2018"},
    };
    // Volume, tax rate and the April 1 date parts are the same for every row, so only the fields
    // in the table above tell the rows apart.
    for (const auto &r : rows) {
        TBase row;
        row.setItem(ISBN, QString::fromUtf16(r.code));
        row.setItem(Title, QString::fromUtf16(r.title));
        row.setItem(Volume, u"1"_s);
        row.setItem(Author1, QString::fromUtf16(r.author));
        row.setItem(Publication, QString::fromUtf16(r.publisher));
        row.setItem(Price, QString::fromUtf16(r.price));
        row.setItem(Tax1, u"10"_s);
        row.setItem(Purachase, QString::fromUtf16(r.purchase));
        row.setItem(FirstY, QString::fromUtf16(r.firstY));
        row.setItem(FirstM, u"04"_s);
        row.setItem(FirstD, u"01"_s);
        lines << FormatRowLine(row);
    }
    QDir().mkpath(dir);
    // QVERIFY returns from the function it sits in, and that return has no value; wrapping it in a
    // lambda lets the check fail here inside a function that returns a window.
    [&] { QVERIFY(writeLines(dir + u"/BaseData.dat"_s, lines)); }();
    // The window is given the recording prompts, so any question it would put to the user is
    // recorded rather than shown.
    auto w = std::make_unique<TfrmMain>(m_paths, &m_prompts);
    w->resize(1220, 700);
    w->show();
    return w;
}

void TstFindPage::formTakesItemNamesAndRows()
{
    auto w = makeWindow();
    FindPage *p = w->findPage();
    QCOMPARE(child<QLabel>(p, "lblFAuthor")->text(), u"作者"_s);
    QCOMPARE(child<QCheckBox>(p, "chkOtherAuthor")->text(), u"その他の作者も含む"_s);
    QCOMPARE(child<QLabel>(p, "lblFPublication")->text(), u"発行所"_s);
    QCOMPARE(p->subPages()->tabText(1), u"ISBN"_s);
    auto *publisher = child<QComboBox>(p, "comPublication");
    // One entry for each distinct publisher among the four rows.
    QCOMPARE(publisher->count(), 4);
    auto *purchase = child<QComboBox>(p, "comPurachase");
    QStringList states;
    for (int i = 0; i < purchase->count(); ++i)
        states << purchase->itemText(i);
    // Sorting first makes the check independent of the order in which the combo lists the purchase
    // states.
    states.sort();
    QCOMPARE(states, QStringList({u"未購入"_s, u"購入"_s}));
    auto *dates = child<QComboBox>(p, "comDateSelect");
    QCOMPARE(dates->itemText(0), u"発売済"_s);
    // The "発売済" preset comes first, ahead of the other ten date choices.
    QCOMPARE(dates->count(), 11);
}

void TstFindPage::detailSearchFromTheControls()
{
    auto w = makeWindow();
    FindPage *p = w->findPage();
    // Author typed with a full-width space, AND with the publisher.
    child<QLineEdit>(p, "txtAuthor")->setText(u"宮沢　賢治"_s);
    child<QPushButton>(p, "btnFindDetails")->click();
    // The full-width space in the typed author does not stop a match: all three 宮沢賢治 rows are
    // found, including the one stored with a half-width space and the one stored with no space.
    QCOMPARE(w->session().searchList().size(), size_t(3));
    // 490 and 1100 with 10% tax; the row not bought counts nothing.
    QCOMPARE(w->statusPanelText(5), u" 【検索結果】　3冊　1,749円"_s);
    QCOMPARE(p->panel()->model()->rowCount(), 3);

    child<QComboBox>(p, "comPublication")->setEditText(u"講談社"_s);
    child<QPushButton>(p, "btnFindDetails")->click();
    // With AND, author and publisher must both match, and only row 2 (猫の事務所, 講談社) does.
    QCOMPARE(w->session().searchList(), RowList({2}));
    child<QRadioButton>(p, "rdoOR")->setChecked(true);
    child<QPushButton>(p, "btnFindDetails")->click();
    // With OR, the three author matches are found again; the 講談社 row is one of them, so the count
    // stays at three.
    QCOMPARE(w->session().searchList().size(), size_t(3));

    // A header click order survives a search and goes with "クリア(&C)".
    int titleColumn = 0;
    // The Title column is located by its item, so this does not depend on the column order of the
    // list.
    while (p->panel()->model()->itemOfColumn(titleColumn) != Title)
        QVERIFY(++titleColumn < p->panel()->model()->columnCount());
    p->panel()->ColumnClick(titleColumn);
    // A nonzero sort state means a header-click order is in force for the search list.
    QVERIFY(w->session().columnSortState(ListKind::Find) != 0);
    child<QPushButton>(p, "btnFindDetails")->click();
    QVERIFY(w->session().columnSortState(ListKind::Find) != 0);
    child<QPushButton>(p, "btnFindClear")->click();
    QCOMPARE(w->session().columnSortState(ListKind::Find), 0);
    QVERIFY(w->session().searchList().empty());
    QVERIFY(child<QLineEdit>(p, "txtAuthor")->text().isEmpty());
    QVERIFY(child<QRadioButton>(p, "rdoOR")->isChecked()); // the mode stays
}

void TstFindPage::releasedPresetFillsDatesAndPurchase()
{
    auto w = makeWindow();
    // The find page must be the current tab and the window active, so that the focus event and key
    // clicks below reach the page's widgets.
    w->findChild<QTabWidget *>(u"PageControlTree"_s)->setCurrentWidget(w->findPage());
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    FindPage *p = w->findPage();
    auto *dates = child<QComboBox>(p, "comDateSelect");
    auto *purchase = child<QComboBox>(p, "comPurachase");
    purchase->setEditText(u"購入"_s);
    QFocusEvent entered(QEvent::FocusIn);
    // The date combo is entered before the preset is picked, and the purchase combo already shows
    // 購入; the test later expects that 購入 to come back when the preset is left.
    QApplication::sendEvent(dates, &entered);
    dates->setCurrentIndex(0);
    const QDate today = QDate::currentDate();
    // The preset starts ten years back from today and ends in the current month, written as two
    // digits.
    QCOMPARE(child<QLineEdit>(p, "txtStartYear")->text(), QString::number(today.year() - 10));
    QCOMPARE(child<QLineEdit>(p, "txtEndMonth")->text(), today.toString(u"MM"_s));
    QCOMPARE(purchase->currentText(), u"未購入"_s);
    const SearchCriteria c = p->detailCriteria();
    // While the preset is chosen, the search's date item is the scheduled year; the next check
    // shows other choices use the first-edition year instead.
    QCOMPARE(c.dateItem, int(ScheduleY));
    dates->setCurrentIndex(1);
    QCOMPARE(purchase->currentText(), u"購入"_s);
    QCOMPARE(p->detailCriteria().dateItem, int(FirstY));

    // A full date field hands the focus on.
    auto *year = child<QLineEdit>(p, "txtStartYear");
    year->clear();
    year->setFocus();
    // Four digits fill the year field, and focus then moves on to the month field; QTRY waits,
    // since the focus change need not arrive at once.
    QTest::keyClicks(year, u"2018"_s);
    QTRY_COMPARE(QApplication::focusWidget(), child<QLineEdit>(p, "txtStartMonth"));
}

void TstFindPage::codeListTypesXAndRunsFromHandOver()
{
    auto w = makeWindow();
    FindPage *p = w->findPage();
    auto *codes = child<QPlainTextEdit>(p, "txtISBNs");
    // Tab 1 holds the code list; it has to be current for the key clicks to reach the text box.
    p->subPages()->setCurrentIndex(1);
    codes->setFocus();
    // Typed "*" comes out as X, and the next check shows "+" does the same.
    QTest::keyClicks(codes, u"4-06-123456-*"_s);
    QCOMPARE(codes->toPlainText(), u"4-06-123456-X"_s);
    QTest::keyClicks(codes, u"+"_s);
    QCOMPARE(codes->toPlainText(), u"4-06-123456-XX"_s);

    p->subPages()->setCurrentIndex(0);
    // The hand-over's "/f" argument with an isbn= value switches the page to the code tab, fills
    // in the code and searches, even though the detail tab was current.
    w->receiveHandOver({u"/usr/bin/korvel"_s, u"/f"_s, u"isbn=9784003101018"_s});
    QCOMPARE(p->subPages()->currentIndex(), 1);
    QCOMPARE(codes->toPlainText(), u"9784003101018"_s);
    QCOMPARE(w->session().searchList(), RowList({1}));
    // The one hit is こころ, row 1: 600 × 1.1 = 660.
    QCOMPARE(w->statusPanelText(4), u"【検索結果】　1冊　660円"_s);
    // Clearing the code tab clears both the text box and the search list.
    child<QPushButton>(p, "btnFindISBNClear")->click();
    QVERIFY(codes->toPlainText().isEmpty());
    QVERIFY(w->session().searchList().empty());
}

void TstFindPage::deletedRowsLeaveTheSearchList()
{
    auto w = makeWindow();
    FindPage *p = w->findPage();
    child<QLineEdit>(p, "txtAuthor")->setText(u"宮沢賢治"_s);
    child<QPushButton>(p, "btnFindDetails")->click();
    QCOMPARE(w->session().searchList().size(), size_t(3));
    QTableView *view = p->panel()->table();
    view->setFocus();
    view->selectRow(0);
    w->session().setCurrentList(ListKind::Find);
    QAction *del = w->findChild<QAction *>(u"TBtnFindDelete"_s);
    QVERIFY(del->isEnabled());
    del->trigger();
    // One of the four rows is gone from the collection, and the search list drops to two entries.
    QCOMPARE(w->session().rows().size(), size_t(3));
    QCOMPARE(w->session().searchList().size(), size_t(2));
    // Each remaining entry still names a 宮沢賢治 row once spaces are removed, and every index is
    // below 3; the search list's numbers follow the collection after the deletion.
    for (int row : w->session().searchList()) {
        QVERIFY(w->session().rows()[size_t(row)].itemString(Author1).remove(u' ').contains(u"宮沢賢治"_s));
        QVERIFY(row < 3);
    }
    QCOMPARE(p->panel()->model()->rowCount(), 2);
    QVERIFY(w->statusPanelText(5).contains(u"2冊"_s));
}

void TstFindPage::revisionDialogModesAndKeys()
{
    auto w = makeWindow();
    FindPage *p = w->findPage();
    // With no condition typed, the AND search matches all four rows; selectAll then selects them
    // all, so the revision below reaches every row.
    child<QPushButton>(p, "btnFindDetails")->click(); // AND, nothing typed: every row
    p->panel()->table()->selectAll();
    w->session().setCurrentList(ListKind::Find);

    // The dialog gets the selection through a function, not a fixed list, so each OK press revises
    // whatever the search list has selected at that moment; this test relies on that after the new
    // search further down.
    TfrmItemRevision d(w->session(), [&] { return p->panel()->selectedRowNumbers(); }, {}, w.get());
    auto *item1 = child<QComboBox>(&d, "cboItem01");
    auto *item2 = child<QComboBox>(&d, "cboItem02");
    auto *value = child<QLineEdit>(&d, "txtRevision");
    // The second item combo belongs to swap mode and is hidden in the dialog's starting mode.
    QVERIFY(item2->isHidden());
    QCOMPARE(item1->itemText(0), u"-----タイトル-----"_s);

    // Swap mode: a date leaves only dates, anything else removes them.
    child<QRadioButton>(&d, "rdoMove")->click();
    QVERIFY(!item2->isHidden() && value->isHidden());
    item1->setCurrentIndex(item1->findData(int(FirstY)));
    d.cboItem01Change();
    // Once a date item is chosen as the first item, the second combo is cut down to ten date
    // items.
    QCOMPARE(item2->count(), 10);
    item1->setCurrentIndex(item1->findData(int(Title)));
    d.cboItem01Change();
    // A text item as the first item takes the dates out of the second combo and leaves other
    // items, such as the subtitle, available.
    QCOMPARE(item2->findData(int(FirstY)), -1);
    QVERIFY(item2->findData(int(SubTitle)) >= 0);

    // Revise mode: item 22 takes digits only.
    child<QRadioButton>(&d, "rdoRevision")->click();
    item1->setCurrentIndex(item1->findData(int(Price)));
    value->setFocus();
    // The letters a and x are dropped as they are typed, leaving 1200.
    QTest::keyClicks(value, u"12a0x0"_s);
    QCOMPARE(value->text(), u"1200"_s);
    // Text committed by the input method obeys the same rule.
    for (const QString &commit : {u"５"_s, u"円"_s, u"3"_s}) {
        QInputMethodEvent ime;
        ime.setCommitString(commit);
        QCoreApplication::sendEvent(value, &ime);
    }
    // The full-width ５ and 円 are rejected and the ASCII 3 is taken, giving 12003.
    QCOMPARE(value->text(), u"12003"_s);
    // The backspace removes the 3, so OK revises with 1200.
    value->backspace();
    // Prompts recorded earlier are cleared before OK.
    m_prompts.clear();
    child<QPushButton>(&d, "BtnOK")->click();
    // OK revises all four selected rows, and the revision can be undone.
    QVERIFY(d.revised());
    for (const TBase &row : w->session().rows())
        QCOMPARE(row.itemString(Price), u"1200"_s);
    QVERIFY(w->findChild<QAction *>(u"mnuMainUndo"_s)->isEnabled());
    // A date typed with one-digit month and day.
    item1->setCurrentIndex(item1->findData(int(FirstY)));
    value->setText(u"2010/4/1"_s);
    child<QPushButton>(&d, "BtnOK")->click();
    // The date is entered without leading zeros, and row 0 then shows its month and day as two
    // digits.
    QCOMPARE(ItemValue(w->session().rows()[0], FirstY, ItemMode::Display), u"2010/04/01"_s);
    // A revised row stays in the search list with its new value, and stays
    // selected, whether or not it still meets the search.
    child<QLineEdit>(p, "txtTitle")->setText(u"こころ"_s);
    child<QPushButton>(p, "btnFindDetails")->click();
    p->panel()->table()->selectAll();
    // The index is taken before the revision, because the revised title 心 no longer matches the
    // search for こころ.
    const int found = w->session().searchList().at(0);
    item1->setCurrentIndex(item1->findData(int(Title)));
    value->setText(u"心"_s);
    child<QPushButton>(&d, "BtnOK")->click();
    QCOMPARE(w->session().searchList(), RowList{found});
    QCOMPARE(w->session().rows()[size_t(found)].itemString(Title), u"心"_s);
    QCOMPARE(p->panel()->selectedRowNumbers(), RowList{found});
}

void TstFindPage::pluginExportWritesTheSearchList()
{
    auto w = makeWindow();
    const QString path = m_home->filePath(u"select.dat"_s);
    QVERIFY(writeLines(path, {u"old"_s}));
    // No search result: the file goes, nothing is written.
    QVERIFY(!SelectExportFunc(path.toLocal8Bit().constData()));
    QVERIFY(!QFileInfo::exists(path));
    FindPage *p = w->findPage();
    child<QLineEdit>(p, "txtAuthor")->setText(u"宮沢賢治"_s);
    child<QPushButton>(p, "btnFindDetails")->click();
    QVERIFY(SelectExportFunc(path.toLocal8Bit().constData()));
    Rows written;
    // The file is read back with the same row reader used for data files, so the export is in the
    // row format.
    QVERIFY(readRowFile(path, written).ok);
    QCOMPARE(written.size(), size_t(3));
    // In the search list's order.
    for (size_t i = 0; i < written.size(); ++i)
        QCOMPARE(written[i].itemString(ISBN),
                 w->session().rows()[size_t(w->session().searchList()[i])].itemString(ISBN));
}

// Saves PNG images into the folder named by KORVEL_SCREENSHOTS and makes few other checks; it is
// skipped when the variable is unset or empty.
void TstFindPage::screenshots()
{
    const QByteArray out = qgetenv("KORVEL_SCREENSHOTS");
    if (out.isEmpty())
        QSKIP("KORVEL_SCREENSHOTS names no folder");
    auto w = makeWindow();
    w->findChild<QTabWidget *>(u"PageControlTree"_s)->setCurrentWidget(w->findPage());
    FindPage *p = w->findPage();
    child<QLineEdit>(p, "txtAuthor")->setText(u"宮沢　賢治"_s);
    child<QLineEdit>(p, "txtAllKeyword")->setText(u"夜 新潮"_s);
    child<QRadioButton>(p, "rdoOR")->setChecked(true);
    // Index 1 switches the date choice away from the "発売済" preset, so the typed start date stays
    // as set.
    child<QComboBox>(p, "comDateSelect")->setCurrentIndex(1);
    child<QLineEdit>(p, "txtStartYear")->setText(u"1980"_s);
    child<QLineEdit>(p, "txtStartMonth")->setText(u"01"_s);
    child<QLineEdit>(p, "txtstartDay")->setText(u"01"_s);
    child<QPushButton>(p, "btnFindDetails")->click();
    p->panel()->table()->selectRow(0);
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // The short waits give the window time to paint before grab captures it.
    QTest::qWait(100);
    QVERIFY(w->grab().save(QString::fromLocal8Bit(out) + u"/search-detail.png"_s));
    // Two codes come in one hand-over, separated by CR LF, the second one in hyphenated form with
    // a lower-case x.
    w->receiveHandOver({u"/usr/bin/korvel"_s, u"/f"_s, u"isbn=9784003101018\r\n4-06-123456-x"_s});
    QTest::qWait(100);
    QVERIFY(w->grab().save(QString::fromLocal8Bit(out) + u"/search-codes.png"_s));

    w->session().setCurrentList(ListKind::Find);
    // The dialog takes its selection from the find panel, as in the revision test above.
    TfrmItemRevision d(w->session(), [&] { return p->panel()->selectedRowNumbers(); }, {}, w.get());
    auto *item1 = child<QComboBox>(&d, "cboItem01");
    item1->setCurrentIndex(item1->findData(int(Publication)));
    child<QLineEdit>(&d, "txtRevision")->setText(u"新潮社"_s);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QTest::qWait(50);
    QVERIFY(d.grab().save(QString::fromLocal8Bit(out) + u"/revision-revise.png"_s));
    child<QRadioButton>(&d, "rdoMove")->click();
    item1->setCurrentIndex(item1->findData(int(FirstY)));
    // cboItem01Change is called directly so that the second combo is filled from the date item
    // just chosen.
    d.cboItem01Change();
    // Index 2 in the second combo is picked only to show a date item selected in the image.
    child<QComboBox>(&d, "cboItem02")->setCurrentIndex(2);
    QTest::qWait(50);
    QVERIFY(d.grab().save(QString::fromLocal8Bit(out) + u"/revision-swap.png"_s));
}

QTEST_MAIN(TstFindPage)
#include "tst_findpage.moc"
