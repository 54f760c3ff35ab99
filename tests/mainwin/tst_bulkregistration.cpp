// Bulk registration in the main window with a real plug-in on a real
// thread: a 50-code run with a pause per code, stopped part-way; review,
// edit, delete and re-search of the candidates; register and cancel; the
// priority-list mode; a code list handed over by a second start; and the
// faults it must not have (overlapping lookups, lost candidates after a
// refused write, candidates dropped unasked on quit or folder switch,
// the menu bar taking the page's Alt letter, a summary that mixes rejected
// codes with codes not found, candidates discarded without a question, a
// book on two lines asked and listed twice).
#include "../mainwin/MainTestRows.h"
#include "BookCode.h"
#include "BulkRegistration.h"
#include "CommandCheck.h"
#include "Collection.h"
#include "EntryWindowHost.h"
#include "HostExports.h"
#include "PluginHost.h"
#include "RecordingPrompts.h"
#include "ProgramHomeFixture.h"
#include "Settings.h"
#include "SingleInstance.h"
#include "StopFlag.h"
#include "TextFile.h"
#include "TextServices.h"
#include "TfrmEntry.h"
#include "TfrmMain.h"

#include <QAction>
#include <QLabel>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace korvel;
using korvel::test::RecordingPrompts;
using namespace Qt::StringLiterals;

namespace {

const QString kBuilt = QStringLiteral(KORVEL_TEST_PLUGIN_DIR);

void saveShot(QWidget *w, const QString &name)
{
    const QByteArray out = qgetenv("KORVEL_SCREENSHOTS");
    if (!out.isEmpty())
        w->grab().save(QString::fromLocal8Bit(out) + u"/"_s + name + u".png"_s);
}

// A valid ISBN-13 for a number: 9784 + eight digits + check digit.
QString isbn(int n)
{
    QString s = u"9784"_s + QString::number(10000000 + n).right(8);
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (s[i].unicode() - u'0') * (i % 2 ? 3 : 1);
    return s + QString::number((10 - sum % 10) % 10);
}

// The ISBN-10 of one of those codes.
QString isbn10Of(const QString &thirteen)
{
    const QString nine = thirteen.mid(3, 9);
    return nine + isbn10CheckChar(nine);
}

// What a message box showed, and the window it was shown over.
struct SeenBox {
    QWidget *parent = nullptr;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool shown = false;
};

} // namespace

class TstBulkRegistration : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void codeListSteps_data();
    void codeListSteps();
    void acquireInput_data();
    void acquireInput();
    void fiftyCodesRunAndStop();
    void reviewEditDeleteAndRegister();
    void cancelLeavesTheCollectionUntouched();
    void priorityListModeSavesEachCodesRow();
    void secondStartHandsItsCodesOver();
    void korvelctlBulkRegistersWithoutAWindow();
    void acquireWordSearchFillsTheCodeList();
    void BulkRunAndEntryLookupNeverOverlap();
    void RefusedRegistrationKeepsCandidatesPending();
    void LeavingWithPendingCandidatesAsksFirst();
    void PendingCandidatesStayWhole();
    void registeringUsesTheImportsDuplicateCheck();
    void codesOfOneBook_data();
    void codesOfOneBook();
    void altLettersPressThePagesButtons();
    void summaryKeepsRejectedCodesApart();
    void cancelAsksWhetherToKeepTheCandidates();
    void oneBookOnSeveralLinesIsOneCandidateAndOneRow();

private:
    // `realBoxes`: the window's own message boxes answer, not the recorder.
    std::unique_ptr<TfrmMain> makeWindow(const QList<test::RowSpec> &rows = {}, bool realBoxes = false);
    // Answers the next message box with `button` and tells what it showed.
    void answerNextBox(QMessageBox::StandardButton button, SeenBox *seen, const QString &shot = {});
    // The bulk plug-in in DLL/ as the bulk lookup's choice, `pauseMs` per
    // code, an answer for each code but those in `missing`.
    void setUpPlugin(const QStringList &codes, const QSet<QString> &missing = {}, int pauseMs = 0,
                     QString folder = {});
    QString dataDir() const { return m_home->filePath(u"data"_s); }
    QString downloadFile() const { return m_paths.tempDir + u"/Temp.dat"_s; }
    static QPlainTextEdit *codeList(TfrmMain &w) { return w.findChild<QPlainTextEdit *>(u"txtISBNLump"_s); }
    static QPushButton *button(TfrmMain &w, const char *name)
    {
        return w.findChild<QPushButton *>(QLatin1String(name));
    }
    // Runs the list to its end (or its stop) and waits for the candidates.
    void runToPending(TfrmMain &w, const QString &codes)
    {
        codeList(w)->setPlainText(codes);
        QTest::mouseClick(button(w, "BtnDLISBN"), Qt::LeftButton);
        QVERIFY(w.bulk().isRunning());
        QTRY_VERIFY_WITH_TIMEOUT(w.bulk().isPending(), 30000);
    }

    std::unique_ptr<QTemporaryDir> m_home;
    ProgramPaths m_paths;
    RecordingPrompts m_prompts;
    QPointer<QTimer> m_boxPoll;
};

void TstBulkRegistration::init()
{
    test::startLookupHome(m_home, m_paths, m_prompts);
}

void TstBulkRegistration::cleanup()
{
    delete m_boxPoll;
    m_home.reset();
}

std::unique_ptr<TfrmMain> TstBulkRegistration::makeWindow(const QList<test::RowSpec> &rows, bool realBoxes)
{
    if (!rows.isEmpty())
        [&] { QVERIFY(test::writeCollection(dataDir(), rows)); }();
    auto w = std::make_unique<TfrmMain>(m_paths, realBoxes ? nullptr : &m_prompts);
    w->resize(1100, 700);
    w->show();
    return w;
}

void TstBulkRegistration::answerNextBox(QMessageBox::StandardButton button, SeenBox *seen, const QString &shot)
{
    *seen = SeenBox{};
    delete m_boxPoll;
    auto *poll = new QTimer(this);
    m_boxPoll = poll;
    poll->setInterval(20);
    connect(poll, &QTimer::timeout, this, [=] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->button(button))
            return;
        poll->stop();
        poll->deleteLater();
        *seen = {box->parentWidget(), box->text(), box->icon(), true};
        // With KORVEL_SCREENSHOTS set: the screen with the box over the window.
        const QByteArray out = qgetenv("KORVEL_SCREENSHOTS");
        if (!shot.isEmpty() && !out.isEmpty()) {
            QTest::qWait(400);
            QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(out) + u"/"_s + shot
                                                                  + u".png"_s);
        }
        box->button(button)->click();
    });
    poll->start();
}

void TstBulkRegistration::setUpPlugin(const QStringList &codes, const QSet<QString> &missing, int pauseMs,
                                      QString folder)
{
    if (folder.isEmpty())
        folder = dataDir();
    QDir().mkpath(folder);
    QDir().mkpath(m_paths.programDir + u"/DLL"_s);
    QFile::copy(kBuilt + u"/bulk.so"_s, m_paths.programDir + u"/DLL/bulk.so"_s);
    LookupChoices c = readLookupChoices(folder);
    c.packageSearch = {u"Test bulk"_s, u"LookupFunc"_s, u"bulk.dll"_s};
    QVERIFY(writeLookupChoices(folder, c));
    for (int i = 0; i < codes.size(); ++i) {
        if (missing.contains(codes[i]))
            continue;
        TBase row;
        row.setItem(ISBN, codes[i]);
        row.setItem(Title, u"一括の本 "_s + QString::number(i + 1));
        row.setItem(Author1, u"著者"_s + QString::number(i % 7));
        row.setItem(Publication, u"試験社"_s);
        row.setItem(Price, u"1600"_s);
        QVERIFY(WriteRowFile({row}, nullptr, folder + u"/bulk-"_s + codes[i] + u".dat"_s, u"UNICODE"_s, false));
    }
    QFile pause(folder + u"/bulk-pause.txt"_s);
    QVERIFY(pause.open(QIODevice::WriteOnly));
    pause.write(QByteArray::number(pauseMs));
}

// ---------------------------------------------------------------- logic

void TstBulkRegistration::codeListSteps_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("taken");
    QTest::newRow("first line") << u"A\nB\nC"_s << u"A"_s << u"B\nC"_s << true;
    QTest::newRow("last line, case ignored") << u"A\nB\nx"_s << u"X"_s << u"A\nB"_s << true;
    QTest::newRow("only the first of two") << u"A\nB\nA"_s << u"A"_s << u"B\nA"_s << true;
    QTest::newRow("inside a line of several") << u"A,B C\nD"_s << u"B"_s << u"A,C\nD"_s << true;
    QTest::newRow("blanks around") << u" A \nB"_s << u"A"_s << u"B"_s << true;
    QTest::newRow("not there") << u"A\nB"_s << u"C"_s << u"A\nB"_s << false;
}

void TstBulkRegistration::codeListSteps()
{
    QFETCH(QString, list);
    QFETCH(QString, code);
    QFETCH(QString, after);
    QFETCH(bool, taken);
    QCOMPARE(takeBulkCode(list, code), taken);
    QCOMPARE(list, after);
    // Codes put back land on lines of their own after what is left.
    QCOMPARE(appendBulkCodes(u"A"_s, {u"B"_s, u"C"_s}), u"A\nB\nC\n"_s);
    QCOMPARE(appendBulkCodes(u"A\n"_s, {u"B"_s}), u"A\nB\n"_s);
    QCOMPARE(bulkCodeCount(u"A, B\n\nC\n"_s), 3);
}

void TstBulkRegistration::acquireInput_data()
{
    QTest::addColumn<bool>("newVolume");
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("message");
    QTest::newRow("plug-in without NewVolume") << false << u"2026"_s << u"5"_s
                                               << u"設定されたプラグインはこの機能に対応しておりません"_s;
    QTest::newRow("no month") << true << u"2026"_s << QString() << u"年月を入力してください"_s;
    QTest::newRow("short year") << true << u"26"_s << u"5"_s << u"年は4桁で入力してください"_s;
    QTest::newRow("month 13") << true << u"2026"_s << u"13"_s << u"月は1～12の間で入力してください"_s;
    QTest::newRow("month 0") << true << u"2026"_s << u"0"_s << u"月は1～12の間で入力してください"_s;
    QTest::newRow("fine") << true << u"2026"_s << u"12"_s << QString();
}

void TstBulkRegistration::acquireInput()
{
    QFETCH(bool, newVolume);
    QFETCH(QString, year);
    QFETCH(QString, month);
    QFETCH(QString, message);
    AcquireRequest r;
    r.wordSearch = false;
    r.year = year;
    r.month = month;
    QCOMPARE(acquireInputProblem(r, newVolume), message);
    // The request texts the plug-in receives.
    AcquireRequest word;
    word.find1 = u"100%"_s;
    word.find2 = u"夏目"_s;
    QCOMPARE(acquireWordRequest(word), u"100％ \r\n夏目 \r\n \r\n"_s);
    QCOMPARE(acquireAuthorName(u"Ab c　d"_s), u"ABCD"_s);
    QCOMPARE(acquireNewReleaseRequest(u"Ab c　d%"_s, u"2026"_s, u"5"_s),
             u" \r\n"_s + PercentEncodeUtf8(u"ABCD％"_s) + u" \r\n \r\n"_s + PercentEncodeUtf8(u"2026"_s) + u"\r\n"_s
                 + PercentEncodeUtf8(u"5"_s));
}

// ---------------------------------------------------------------- the window

void TstBulkRegistration::fiftyCodesRunAndStop()
{
    QStringList codes;
    for (int i = 0; i < 50; ++i)
        codes << isbn(i);
    // Every tenth code is unknown to the plug-in.
    QSet<QString> missing;
    for (int i = 4; i < 50; i += 10)
        missing.insert(codes[i]);
    setUpPlugin(codes, missing, 60);
    auto w = makeWindow({{"既存の本", "1", "作者", "500", "8"}});
    const QByteArray collectionBefore = fileBytes(dataDir() + u"/BaseData.dat"_s);
    QAction *lump = w->findChild<QAction *>(u"mnuMainLumpFind"_s);
    QCOMPARE(lump->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    lump->trigger();
    auto *pages = w->findChild<QTabWidget *>(u"PageControlTree"_s);
    QCOMPARE(pages->currentWidget()->objectName(), u"TabSheetDownload"_s);
    codeList(*w)->setPlainText(codes.join(u'\n'));
    saveShot(w.get(), u"bulk-before"_s);

    QTest::mouseClick(button(*w, "BtnDLISBN"), Qt::LeftButton);
    QVERIFY(w->bulk().isRunning());
    // While the run goes on nothing else can be started.
    QVERIFY(!button(*w, "BtnDLISBN")->isEnabled());
    QVERIFY(!pages->isTabVisible(pages->indexOf(w->findChild<QWidget *>(u"TabSheetFind"_s))));
    QVERIFY(!pages->isTabVisible(pages->indexOf(w->findChild<QWidget *>(u"TabSheetKategorie"_s))));
    QVERIFY(!w->findChild<QAction *>(u"mnuMainNew"_s)->isEnabled());
    QVERIFY(!w->findChild<QAction *>(u"mnuMainRefresh"_s)->isEnabled());
    QVERIFY(!w->findChild<QMenu *>(u"mnuMainFile"_s)->menuAction()->isEnabled());
    QAction *stop = w->findChild<QAction *>(u"TBtnDownloadStop"_s);
    QVERIFY(stop->isEnabled());
    // Every item of the held menus is off with them (their shortcuts too),
    // as the one command rule gives it.
    QCOMPARE(w->windowFacts().bulk, BulkPhase::Running);
    QVERIFY(!w->findChild<QAction *>(u"mnuMainClose"_s)->isEnabled());
    test::verifyCommandsFollowTheRule(*w, "bulk running");
    if (QTest::currentTestFailed())
        return;

    // Progress and counter move with the codes.
    auto *count = w->findChild<QLabel *>(u"lblCountDownload"_s);
    auto *bar = w->findChild<QProgressBar *>(u"ProgressBarDownload"_s);
    QTRY_VERIFY_WITH_TIMEOUT(count->text() == u"20/50"_s, 20000);
    QCOMPARE(w->findChild<QLabel *>(u"lblMessageDLL01"_s)->text(), u"  【Test bulk】 にて検索"_s);
    QVERIFY(bar->value() >= 40);
    saveShot(w.get(), u"bulk-during"_s);
    stop->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(w->bulk().isPending(), 10000);

    // Stopped part-way: the codes not asked stay in the list, followed by
    // the asked ones that found nothing.
    const int asked = count->text().section(u'/', 0, 0).toInt();
    QVERIFY2(asked >= 20 && asked < 50, qPrintable(count->text()));
    QStringList notFound;
    for (int i = 0; i < asked; ++i)
        if (missing.contains(codes[i]))
            notFound << codes[i];
    const QStringList left = lookupCodes(codeList(*w)->toPlainText());
    QCOMPARE(left, codes.mid(asked) + notFound);
    QCOMPARE(int(w->session().downloadList().size()), asked - int(notFound.size()));
    QVERIFY(w->session().collection().isDownloadActive());
    // The run's counts: the status line and one message, which says the
    // codes not asked are still in the list.
    BulkSummary summary;
    summary.found = asked - int(notFound.size());
    summary.notFound = notFound;
    summary.notAsked = 50 - asked;
    QCOMPARE(w->findChild<QLabel *>(u"lblMessageDLL01"_s)->text(), bulkCountsText(summary));
    QCOMPARE(m_prompts.texts(), QStringList{bulkSummaryText(summary)});
    QVERIFY(m_prompts.texts().constFirst().contains(u"%1件のコードは検索していません"_s.arg(50 - asked)));
    QCOMPARE(w->session().rows().front().itemString(Title), u"一括の本 1"_s);
    // The lookup defaults of the folder are on the candidates.
    QCOMPARE(w->session().rows().front().itemString(Purachase), u"購入"_s);
    QVERIFY(w->statusPanelText(0).contains(FileStamp(downloadFile())));
    QVERIFY(button(*w, "BtnDLSave")->isEnabled() && button(*w, "BtnDLCancel")->isEnabled());
    QVERIFY(!button(*w, "BtnDLISBN")->isEnabled());
    QVERIFY(!w->findChild<QMenu *>(u"mnuMainShow"_s)->menuAction()->isEnabled());
    QVERIFY(w->findChild<QTableView *>(u"ListViewDownload"_s)->model()->rowCount() > 0);
    test::verifyCommandsFollowTheRule(*w, "candidates");
    if (QTest::currentTestFailed())
        return;
    saveShot(w.get(), u"bulk-after"_s);
    QCOMPARE(fileBytes(dataDir() + u"/BaseData.dat"_s), collectionBefore);
    QCOMPARE(m_prompts.texts().size(), 1);
}

void TstBulkRegistration::reviewEditDeleteAndRegister()
{
    const QStringList codes{isbn(1), isbn(2), isbn(3), isbn(4), isbn(5)};
    setUpPlugin(codes, {isbn(3)});
    auto w = makeWindow({{"既存の本", "1", "作者", "500", "8"}});
    w->findChild<QAction *>(u"mnuMainLumpFind"_s)->trigger();
    runToPending(*w, codes.join(u'\n'));
    // The not-found code is back in the list.
    QCOMPARE(codeList(*w)->toPlainText(), isbn(3) + u"\n"_s);
    FolderSession &s = w->session();
    QCOMPARE(int(s.downloadList().size()), 4);

    // Header clicks sort the candidates; the same column again reverses.
    auto *table = w->findChild<QTableView *>(u"ListViewDownload"_s);
    const int titleColumn = 2; // BRNO, ISBN, Title
    const QPoint titleHeader(table->horizontalHeader()->sectionViewportPosition(titleColumn) + 5, 5);
    QTest::mouseClick(table->horizontalHeader()->viewport(), Qt::LeftButton, {}, titleHeader);
    QCOMPARE(s.columnSortState(ListKind::Download), int(Title));
    QTest::mouseClick(table->horizontalHeader()->viewport(), Qt::LeftButton, {}, titleHeader);
    QCOMPARE(s.columnSortState(ListKind::Download), -Title);
    QCOMPARE(s.rows()[size_t(s.downloadList().front())].itemString(Title), u"一括の本 5"_s);

    // Edit: the entry window on a candidate writes the download file.
    table->selectRow(0);
    TfrmEntry *e = w->entryHost().openForRevision(ListKind::Download);
    QVERIFY(e);
    e->findChild<QLineEdit *>(u"txtTitle"_s)->setText(u"直した題"_s);
    QVERIFY(e->btnBaseSaveClick());
    e->close();
    QVERIFY(readTextFile(downloadFile()).text.contains(u"直した題"_s));
    QVERIFY(!readTextFile(dataDir() + u"/BaseData.dat"_s).text.contains(u"直した題"_s));

    // Delete one candidate (after the question), send one back to the list.
    table->selectRow(1);
    const int deleted = s.downloadList()[1];
    const QString deletedTitle = s.rows()[size_t(deleted)].itemString(Title);
    w->findChild<QAction *>(u"TBtnDLDelete"_s)->trigger();
    QCOMPARE(m_prompts.texts().last(), u"削除します。よろしいですか。"_s);
    QCOMPARE(int(s.downloadList().size()), 3);
    table->selectRow(0);
    const QString backCode = s.rows()[size_t(s.downloadList()[0])].itemString(ISBN);
    w->findChild<QAction *>(u"PmnuDLReISBN"_s)->trigger();
    QCOMPARE(int(s.downloadList().size()), 2);
    QCOMPARE(codeList(*w)->toPlainText(), isbn(3) + u"\n"_s + backCode + u"\n"_s);

    // Register: the two candidates join the collection, the search page
    // shows them, the tabs and menus come back.
    QStringList expected;
    for (int r : s.downloadList())
        expected << s.rows()[size_t(r)].itemString(Title);
    expected.sort();
    QTest::mouseClick(button(*w, "BtnDLSave"), Qt::LeftButton);
    QVERIFY(!w->bulk().isPending());
    QVERIFY(!s.collection().isDownloadActive());
    Rows stored;
    QVERIFY(readRowFile(dataDir() + u"/BaseData.dat"_s, stored).ok);
    QCOMPARE(int(stored.size()), 3);
    QStringList registered;
    for (int r : s.searchList())
        registered << s.rows()[size_t(r)].itemString(Title);
    registered.sort();
    QCOMPARE(registered, expected);
    QVERIFY(!registered.contains(deletedTitle));
    auto *pages = w->findChild<QTabWidget *>(u"PageControlTree"_s);
    QCOMPARE(pages->currentWidget()->objectName(), u"TabSheetFind"_s);
    saveShot(w.get(), u"bulk-registered"_s);
    QVERIFY(w->findChild<QMenu *>(u"mnuMainFile"_s)->menuAction()->isEnabled());
    QVERIFY(w->findChild<QAction *>(u"mnuMainNew"_s)->isEnabled());
    QVERIFY(button(*w, "BtnDLISBN")->isEnabled() && !button(*w, "BtnDLSave")->isEnabled());
    test::verifyCommandsFollowTheRule(*w, "registered");
    if (QTest::currentTestFailed())
        return;
    // The registered candidates cannot be registered a second time.
    QCOMPARE(readTextFile(downloadFile()).text, QString());
}

void TstBulkRegistration::cancelLeavesTheCollectionUntouched()
{
    const QStringList codes{isbn(7), isbn(8)};
    setUpPlugin(codes);
    auto w = makeWindow({{"既存の本", "1", "作者", "500", "8"}});
    const QByteArray before = fileBytes(dataDir() + u"/BaseData.dat"_s);
    // The numeric keypad's "+" and "*" type the check digit X.
    QPlainTextEdit *memo = codeList(*w);
    memo->setFocus();
    QTest::keyClicks(memo, u"400310101+"_s);
    QTest::keyClick(memo, Qt::Key_Asterisk, Qt::KeypadModifier);
    QCOMPARE(memo->toPlainText(), u"400310101XX"_s);
    runToPending(*w, codes.join(u'\n'));
    QCOMPARE(int(w->session().downloadList().size()), 2);
    // A candidate deleted in the entry window leaves the list when it closes.
    w->findChild<QTableView *>(u"ListViewDownload"_s)->selectRow(0);
    TfrmEntry *e = w->entryHost().openForRevision(ListKind::Download);
    QVERIFY(e);
    QVERIFY(e->btnDeleteClick());
    QTRY_VERIFY(!w->entryHost().window());
    QCOMPARE(int(w->session().downloadList().size()), 1);
    QCOMPARE(w->session().rows().front().itemString(ISBN), isbn(8));
    const QByteArray candidates = fileBytes(downloadFile());
    m_prompts.script = {Prompts::Answer::No}; // not kept
    QTest::mouseClick(button(*w, "BtnDLCancel"), Qt::LeftButton);
    QVERIFY(!w->bulk().isPending());
    QCOMPARE(fileBytes(dataDir() + u"/BaseData.dat"_s), before);
    QCOMPARE(w->session().collection().size(), 1);
    QVERIFY(w->session().downloadList().empty());
    QCOMPARE(fileBytes(downloadFile()), candidates); // left as it was
    QVERIFY(w->findChild<QAction *>(u"mnuMainNew"_s)->isEnabled());
}

void TstBulkRegistration::priorityListModeSavesEachCodesRow()
{
    const QStringList codes{isbn(11), isbn(12), isbn(13)};
    setUpPlugin(codes, {isbn(12)});
    LookupChoices c = readLookupChoices(dataDir());
    c.packageSearch = {entryPriorityChoice(), QString(), QString()};
    QVERIFY(writeLookupChoices(dataDir(), c));
    QVERIFY(writePluginPriority(dataDir(), {{u"Bulk"_s, u"LookupFunc"_s, u"bulk.dll"_s}}));
    auto w = makeWindow();
    runToPending(*w, codes.join(u'\n'));
    FolderSession &s = w->session();
    QCOMPARE(int(s.downloadList().size()), 2);
    // Saved as the entry window saves: the single-volume marker and the
    // entry defaults are in the rows.
    QCOMPARE(s.rows()[0].itemString(Title), u"一括の本 1"_s);
    QCOMPARE(s.rows()[0].itemString(Volume), u"ONLY ONE"_s);
    QCOMPARE(s.rows()[1].itemString(ISBN), isbn(13));
    QCOMPARE(codeList(*w)->toPlainText(), isbn(12) + u"\n"_s);
    QVERIFY(!QFile::exists(downloadFile() + u"01"_s));
}

void TstBulkRegistration::secondStartHandsItsCodesOver()
{
    // More codes than the hand-over record's 50-unit field holds.
    QStringList codes;
    for (int i = 0; i < 8; ++i)
        codes << isbn(21 + i);
    setUpPlugin(codes);
    auto w = makeWindow();
    // A socket name of this test only: the later start derives the same
    // one from the same environment.
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", m_home->path().toUtf8());
    SingleInstance running;
    QVERIFY(running.listen());
    connect(&running, &SingleInstance::handOverReceived, w.get(), &TfrmMain::receiveHandOver);

    QProcess later;
    later.start(QStringLiteral(KORVEL_EXE), {u"/i"_s, codes.join(u',')});
    QVERIFY(later.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(later.state() == QProcess::NotRunning, 20000);
    qputenv("HOME", home);
    QCOMPARE(later.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(w->bulk().isPending(), 20000);
    QCOMPARE(int(w->session().downloadList().size()), 8);
    QCOMPARE(w->bulk().savedText(), codes.join(u'\n'));
    QCOMPARE(codeList(*w)->toPlainText(), QString());
}

void TstBulkRegistration::korvelctlBulkRegistersWithoutAWindow()
{
    const QStringList codes{isbn(61), isbn(62), isbn(63)};
    setUpPlugin(codes, {isbn(62)});
    QVERIFY(test::writeCollection(dataDir(), {{"既存の本", "1", "作者", "500", "8"}}));
    // The first book again as its ISBN-10, and a code with a wrong check digit.
    const QString wrong = isbn(64).left(12) + QString::number((isbn(64).right(1).toInt() + 1) % 10);
    QProcess ctl;
    ctl.start(QStringLiteral(KORVELCTL_EXE), {u"bulk"_s, dataDir(), codes.join(u',') + u","_s + isbn10Of(isbn(61)),
                                              wrong, u"--plugin"_s, kBuilt + u"/bulk.so"_s, u"--register"_s});
    QVERIFY(ctl.waitForFinished(30000));
    const QString out = QString::fromUtf8(ctl.readAllStandardOutput());
    const QString err = QString::fromUtf8(ctl.readAllStandardError());
    // Exit 4: a code found nothing; the two found are registered, once each.
    QCOMPARE(ctl.exitCode(), 4);
    QCOMPARE(out, isbn(61) + u"\t一括の本 1\n"_s + isbn(63) + u"\t一括の本 3\n"_s);
    QVERIFY2(err.contains(u"見つかりませんでした: "_s + isbn(62)), qPrintable(err));
    QVERIFY2(err.contains(u"正しくないコードです（検索していません）: "_s + wrong), qPrintable(err));
    QVERIFY2(!err.contains(u"見つかりませんでした: "_s + wrong), qPrintable(err));
    QVERIFY2(err.contains(u"見つかった：2件　見つからない：1件　正しくないコード：1件"_s), qPrintable(err));
    Rows stored;
    QVERIFY(readRowFile(dataDir() + u"/BaseData.dat"_s, stored).ok);
    QCOMPARE(int(stored.size()), 3);
    QCOMPARE(stored[2].itemString(ISBN), isbn(63));
    // The running program's download file is not touched.
    QVERIFY(!QFile::exists(downloadFile()));
}

void TstBulkRegistration::acquireWordSearchFillsTheCodeList()
{
    setUpPlugin({});
    LookupChoices c = readLookupChoices(dataDir());
    c.addISBN = {u"Test bulk"_s, u"LookupFunc"_s, u"bulk.dll"_s};
    QVERIFY(writeLookupChoices(dataDir(), c));
    // The plug-in answers the word request with two codes, one a line.
    QFile answer(dataDir() + u"/bulk-natsume \r\n \r\n \r\n.dat"_s);
    QVERIFY(answer.open(QIODevice::WriteOnly));
    answer.write("9784003101018\r\n4003101014\r\n");
    answer.close();
    auto w = makeWindow();
    codeList(*w)->setPlainText(u"9784101010014\n"_s);
    w->findChild<QLineEdit *>(u"txtFind1"_s)->setText(u"natsume"_s);
    button(*w, "BtnDLISBNSearch")->click();
    QCOMPARE(w->bulk().state(), BulkRegistration::State::Acquiring);
    QVERIFY(!button(*w, "BtnDLISBN")->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(w->bulk().state(), BulkRegistration::State::Idle, 10000);
    QCOMPARE(codeList(*w)->toPlainText(), u"9784101010014\n9784003101018\n4003101014\n"_s);
    QCOMPARE(w->findChild<QLabel *>(u"lblCountDownload"_s)->text(), u"1/1"_s);
    QVERIFY(button(*w, "BtnDLISBN")->isEnabled());
    auto *pages = w->findChild<QTabWidget *>(u"PageControlTree"_s);
    QVERIFY(pages->isTabVisible(pages->indexOf(w->findChild<QWidget *>(u"TabSheetKategorie"_s))));

    // A new-release search the plug-in does not offer asks no plug-in.
    w->findChild<QRadioButton *>(u"rbtnDLISNBSearchNew"_s)->setChecked(true);
    button(*w, "BtnDLISBNSearch")->click();
    QCOMPARE(w->bulk().state(), BulkRegistration::State::Idle);
    QCOMPARE(m_prompts.texts().last(), u"設定されたプラグインはこの機能に対応しておりません"_s);
}

// ---------------------------------------------------------------- mended faults

void TstBulkRegistration::BulkRunAndEntryLookupNeverOverlap()
{
    const QStringList codes{isbn(31), isbn(32)};
    setUpPlugin(codes, {}, 400);
    QVERIFY(writePluginPriority(dataDir(), {{u"Bulk"_s, u"LookupFunc"_s, u"bulk.dll"_s}}));
    auto w = makeWindow();

    // The entry window looks up: the bulk run does not start, and says why.
    TfrmEntry *e = w->entryHost().openNew();
    QVERIFY(e);
    e->findChild<QLineEdit *>(u"txtISBN"_s)->setText(isbn(31));
    e->BtnBaseNetSearchClick();
    QVERIFY(e->lookupThread());
    codeList(*w)->setPlainText(codes.join(u'\n'));
    QVERIFY(!w->bulk().start());
    QCOMPARE(m_prompts.texts().last(), bulkLookupBusyMessage());
    QVERIFY(e->lookupThread()); // untouched: the window was not released
    QTRY_VERIFY_WITH_TIMEOUT(!e->lookupThread(), 10000);
    e->closeWithoutSaving();
    QTRY_VERIFY(!w->entryHost().window());

    // A bulk run goes on: an entry window's lookup does not start.
    QVERIFY(w->bulk().start());
    TfrmEntry *e2 = w->entryHost().openNew();
    QVERIFY(e2);
    e2->findChild<QLineEdit *>(u"txtISBN"_s)->setText(isbn(32));
    e2->BtnBaseNetSearchClick();
    QVERIFY(!e2->lookupThread());
    QCOMPARE(m_prompts.texts().last(), entryLookupBusyMessage());
    e2->closeWithoutSaving();
    QTRY_VERIFY_WITH_TIMEOUT(w->bulk().isPending(), 20000);
    QCOMPARE(int(w->session().downloadList().size()), 2);
}

void TstBulkRegistration::RefusedRegistrationKeepsCandidatesPending()
{
    const QStringList codes{isbn(41), isbn(42), isbn(43)};
    setUpPlugin(codes);
    auto w = makeWindow({{"既存の本", "1", "作者", "500", "8"}});
    runToPending(*w, codes.join(u'\n'));
    const QByteArray candidates = fileBytes(downloadFile());

    // Another copy writes the collection while this one shows candidates;
    // its lock is held when this copy registers.
    const QString data = dataDir() + u"/BaseData.dat"_s;
    QLockFile otherCopy(data + u".lock"_s);
    QVERIFY(otherCopy.tryLock());
    QStringList lines = readTextFile(data).text.split(u"\r\n"_s, Qt::SkipEmptyParts);
    lines << test::rowLine({"別のコピーの本", "1", "", "", ""});
    QVERIFY(writeLines(data, lines));
    const QByteArray theirs = fileBytes(data);
    QVERIFY(!w->bulk().registerRows());
    QVERIFY(w->bulk().isPending());
    QVERIFY(w->session().collection().isDownloadActive());
    QCOMPARE(int(w->session().downloadList().size()), 3);
    QCOMPARE(fileBytes(downloadFile()), candidates);
    QCOMPARE(fileBytes(data), theirs);
    QVERIFY(!m_prompts.texts().isEmpty());

    // A download file read only up to a bad line is not registered (the
    // candidates after it would be lost with the emptied file).
    QStringList download = readTextFile(downloadFile()).text.split(u"\r\n"_s, Qt::SkipEmptyParts);
    QVERIFY(writeLines(downloadFile(), QStringList{download[0], u"壊れた行"_s} + download.mid(1)));
    w->session().Load();
    QCOMPARE(int(w->session().downloadList().size()), 1);
    const int messages = int(m_prompts.shown.size());
    otherCopy.unlock();
    QVERIFY(!w->bulk().registerRows());
    QVERIFY(int(m_prompts.shown.size()) > messages);
    QCOMPARE(fileBytes(data), theirs);
    QVERIFY(writeLines(downloadFile(), download));
    w->session().Load();
    QCOMPARE(int(w->session().downloadList().size()), 3);

    // Once the other copy is done, registering takes its row into account.
    QVERIFY(w->bulk().registerRows());
    Rows stored;
    QVERIFY(readRowFile(data, stored).ok);
    QCOMPARE(int(stored.size()), 5);
    QCOMPARE(stored[1].itemString(Title), u"別のコピーの本"_s);
    QCOMPARE(stored[4].itemString(ISBN), isbn(43));
}

void TstBulkRegistration::LeavingWithPendingCandidatesAsksFirst()
{
    const QStringList codes{isbn(51), isbn(52)};
    setUpPlugin(codes);
    auto w = makeWindow({{"既存の本", "1", "作者", "500", "8"}});
    runToPending(*w, codes.join(u'\n'));
    const QString question = u"一括登録の検索結果が登録されていません。\r\n登録しますか。\r\n"
                             u"「いいえ」を選ぶと検索結果は登録されません。"_s;

    // Quit, answered Cancel: the window stays with its candidates.
    m_prompts.script = {Prompts::Answer::Cancel};
    QVERIFY(!w->close());
    QCOMPARE(m_prompts.texts().last(), question);
    QVERIFY(w->isVisible());
    QVERIFY(w->bulk().isPending());

    // Another folder, answered Cancel: the folder stays open.
    const QString other = m_home->filePath(u"other"_s);
    m_prompts.script = {Prompts::Answer::Cancel};
    w->session().openFolder({u"other"_s, other, QString()}, false);
    QCOMPARE(w->session().dataDir(), dataDir());
    QVERIFY(w->bulk().isPending());

    // Answered No: the candidates are discarded, then the folder opens.
    m_prompts.script = {Prompts::Answer::No};
    w->session().openFolder({u"other"_s, other, QString()}, false);
    QCOMPARE(w->session().dataDir(), other);
    QVERIFY(!w->bulk().isPending());
    Rows stored;
    QVERIFY(readRowFile(dataDir() + u"/BaseData.dat"_s, stored).ok);
    QCOMPARE(int(stored.size()), 1);

    // Quit, answered Yes: registered before the window closes.
    setUpPlugin(codes, {}, 0, other);
    runToPending(*w, codes.join(u'\n'));
    m_prompts.script = {Prompts::Answer::Yes};
    QVERIFY(w->close());
    stored.clear();
    QVERIFY(readRowFile(other + u"/BaseData.dat"_s, stored).ok);
    QCOMPARE(int(stored.size()), 2);
}

QTEST_MAIN(TstBulkRegistration)

void TstBulkRegistration::PendingCandidatesStayWhole()
{
    const QStringList codes{isbn(21), isbn(22)};
    setUpPlugin(codes);
    auto w = makeWindow({{"既存の本", "1", "作者", "500", "8"}});
    runToPending(*w, codes.join(u'\n'));
    FolderSession &s = w->session();
    QCOMPARE(int(s.downloadList().size()), 2);
    const QByteArray candidates = fileBytes(downloadFile());
    auto *table = w->findChild<QTableView *>(u"ListViewDownload"_s);

    // The lookup's answer file is the download file: an entry-window lookup
    // on a candidate is refused instead of writing over the candidates.
    table->selectRow(0);
    TfrmEntry *e = w->entryHost().openForRevision(ListKind::Download);
    QVERIFY(e);
    e->BtnBaseNetSearchClick();
    QVERIFY(m_prompts.texts().last().startsWith(u"一括登録の候補があるため"_s));
    QVERIFY(!e->lookupThread());
    QCOMPARE(fileBytes(downloadFile()), candidates);
    e->close();

    // "再ISBN検索" puts the code back even when the deletion is not confirmed.
    codeList(*w)->clear();
    table->selectRow(0);
    const QString code = s.rows()[size_t(s.downloadList()[0])].itemString(ISBN);
    m_prompts.script = {Prompts::Answer::Cancel};
    w->findChild<QAction *>(u"PmnuDLReISBN"_s)->trigger();
    QCOMPARE(codeList(*w)->toPlainText(), code + u"\n"_s);
    QCOMPARE(int(s.downloadList().size()), 2);

    // Deleting every candidate ends the registration as "中止(&X)" does; the
    // question is asked once.
    const int asked = int(m_prompts.texts().count(u"削除します。よろしいですか。"_s));
    table->selectAll();
    w->findChild<QAction *>(u"TBtnDLDelete"_s)->trigger();
    QCOMPARE(int(m_prompts.texts().count(u"削除します。よろしいですか。"_s)), asked + 1);
    QTRY_VERIFY(!w->bulk().isPending());
    QVERIFY(!s.collection().isDownloadActive());
    QVERIFY(button(*w, "BtnDLISBN")->isEnabled() && !button(*w, "BtnDLSave")->isEnabled());
}

void TstBulkRegistration::registeringUsesTheImportsDuplicateCheck()
{
    // Registering imports the candidates with the import dialog's settings:
    // a book already in the collection is not added a second time.
    const QStringList codes{isbn(31), isbn(32)};
    setUpPlugin(codes);
    auto w = makeWindow({{"既存の本", "1", "作者", "500", "8"}});
    runToPending(*w, isbn(31));
    QTest::mouseClick(button(*w, "BtnDLSave"), Qt::LeftButton);
    QVERIFY(!w->bulk().isPending());
    QCOMPARE(w->session().collection().size(), 2);

    runToPending(*w, codes.join(u'\n'));
    QTest::mouseClick(button(*w, "BtnDLSave"), Qt::LeftButton);
    QVERIFY(!w->bulk().isPending());
    Rows stored;
    QVERIFY(readRowFile(dataDir() + u"/BaseData.dat"_s, stored).ok);
    QCOMPARE(int(stored.size()), 3);
    QCOMPARE(stored[2].itemString(ISBN), isbn(32));
    QVERIFY(m_prompts.texts().last().contains(u"1件を重複のためスキップしました"_s));
    // The search page shows both codes' books: the one registered before
    // and the new one.
    QCOMPARE(int(w->session().searchList().size()), 2);
}

// ---------------------------------------------------------------- codes, keys and the summary

void TstBulkRegistration::codesOfOneBook_data()
{
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QStringList>("invalid");
    QTest::addColumn<int>("merged");
    const QString a = isbn(1), b = isbn(2);
    const QString wrong = a.left(12) + QString::number((a.right(1).toInt() + 1) % 10);
    QTest::newRow("same code twice") << QStringList{a, b, a} << QStringList{a, b} << QStringList{} << 1;
    QTest::newRow("ISBN-10 after its ISBN-13") << QStringList{a, isbn10Of(a)} << QStringList{a} << QStringList{} << 1;
    QTest::newRow("ISBN-10 first, as typed") << QStringList{isbn10Of(b), b} << QStringList{isbn10Of(b)} << QStringList{}
                                             << 1;
    QTest::newRow("hyphens") << QStringList{a.left(3) + u"-"_s + a.mid(3), a} << QStringList{a.left(3) + u"-"_s + a.mid(3)}
                             << QStringList{} << 1;
    QTest::newRow("double scan") << QStringList{a + u"1923093016000"_s, a} << QStringList{a + u"1923093016000"_s}
                                 << QStringList{} << 1;
    QTest::newRow("rejected codes apart, each once")
        << QStringList{a, wrong, u"abc"_s, wrong} << QStringList{a} << QStringList{wrong, u"abc"_s} << 0;
    QTest::newRow("marketplace code") << QStringList{u"B00TEST123"_s, u"B00TEST123"_s} << QStringList{u"B00TEST123"_s}
                                      << QStringList{} << 1;
}

void TstBulkRegistration::codesOfOneBook()
{
    QFETCH(QStringList, codes);
    QFETCH(QStringList, asked);
    QFETCH(QStringList, invalid);
    QFETCH(int, merged);
    const BulkCodes sorted = sortBulkCodes(codes);
    QCOMPARE(sorted.lookup, asked);
    QCOMPARE(sorted.invalid, invalid);
    QCOMPARE(sorted.merged, merged);
    // Asking a book takes every line and every form of it off the list.
    const QString a = isbn(1);
    QString list = a + u"\nX1\n"_s + isbn10Of(a) + u", X2\n978-"_s + a.mid(3) + u"\n"_s;
    QVERIFY(takeBulkBook(list, a));
    QCOMPARE(list, u"X1\nX2\n"_s);
    QVERIFY(!takeBulkBook(list, a));
}

// ---------------------------------------------------------------- the page's keys

void TstBulkRegistration::altLettersPressThePagesButtons()
{
    const QStringList codes{isbn(81), isbn(82)};
    setUpPlugin(codes);
    LookupChoices c = readLookupChoices(dataDir());
    c.addISBN = {u"Test bulk"_s, u"LookupFunc"_s, u"bulk.dll"_s};
    QVERIFY(writeLookupChoices(dataDir(), c));
    auto w = makeWindow({{"既存の本", "1", "作者", "500", "8"}});
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    w->findChild<QAction *>(u"mnuMainLumpFind"_s)->trigger();

    // No two buttons of a sheet share a letter; "検索(&F)" shares its letter
    // with the menu bar's "ファイル(&F)".
    QList<QKeySequence> menuLetters;
    for (QAction *a : w->menuBar()->actions())
        menuLetters << QKeySequence::mnemonic(a->text());
    QVERIFY(menuLetters.contains(QKeySequence::mnemonic(button(*w, "BtnDLISBN")->text())));
    for (const char *sheet : {"TabSheetDLISBN", "TabSheetDLISBNSearch"}) {
        QList<QKeySequence> letters;
        for (QAbstractButton *b : w->findChild<QWidget *>(QLatin1String(sheet))->findChildren<QAbstractButton *>()) {
            const QKeySequence letter = QKeySequence::mnemonic(b->text());
            if (letter.isEmpty())
                continue;
            QVERIFY2(!letters.contains(letter), qPrintable(b->text()));
            letters << letter;
        }
    }
    auto noMenuOpen = [] { return QApplication::activePopupWidget() == nullptr; };

    // Alt+F in the code list starts the run; the menu stays shut and no
    // letter is typed.
    QPlainTextEdit *memo = codeList(*w);
    memo->setPlainText(codes.join(u'\n'));
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_F, Qt::AltModifier);
    QVERIFY(noMenuOpen());
    QCOMPARE(memo->toPlainText(), codes.join(u'\n'));
    QTRY_VERIFY(w->bulk().state() != BulkRegistration::State::Idle);
    QTRY_VERIFY_WITH_TIMEOUT(w->bulk().isPending(), 20000);
    QVERIFY(noMenuOpen());

    // With the candidates: Alt+X is "中止(&X)" (its question answered
    // "keep"), Alt+S "登録(&S)", from the download list as well.
    auto *table = w->findChild<QTableView *>(u"ListViewDownload"_s);
    table->setFocus();
    m_prompts.script = {Prompts::Answer::Yes};
    QTest::keyClick(table, Qt::Key_X, Qt::AltModifier);
    QVERIFY(noMenuOpen());
    QTRY_VERIFY(m_prompts.texts().last().startsWith(u"一括登録を中止します。"_s));
    QVERIFY(w->bulk().isPending());
    QTest::keyClick(table, Qt::Key_S, Qt::AltModifier);
    QTRY_VERIFY(!w->bulk().isPending());
    QCOMPARE(w->session().collection().size(), 3);

    // Letters of no page button still open their menu.
    w->findChild<QAction *>(u"mnuMainLumpFind"_s)->trigger();
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_E, Qt::AltModifier);
    QTRY_COMPARE(QApplication::activePopupWidget(), w->findChild<QMenu *>(u"mnuMainEdit"_s));
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    QTRY_VERIFY(noMenuOpen());

    // The acquire sheet: its own "クリア(&C)" and "検索(&F)"; the hidden code
    // sheet's "検索(&F)" is not pressed.
    auto *sheets = w->findChild<QTabWidget *>(u"PageControlDownload"_s);
    sheets->setCurrentWidget(w->findChild<QWidget *>(u"TabSheetDLISBNSearch"_s));
    auto *find1 = w->findChild<QLineEdit *>(u"txtFind1"_s);
    find1->setText(u"natsume"_s);
    find1->setFocus();
    QTest::keyClick(find1, Qt::Key_C, Qt::AltModifier);
    QVERIFY(noMenuOpen());
    QTRY_COMPARE(find1->text(), QString());
    auto states = std::make_shared<QList<BulkRegistration::State>>();
    connect(&w->bulk(), &BulkRegistration::stateChanged, this, [states](BulkRegistration::State st) { *states << st; });
    find1->setText(u"natsume"_s);
    QTest::keyClick(find1, Qt::Key_F, Qt::AltModifier);
    QVERIFY(noMenuOpen());
    QTRY_VERIFY(states->contains(BulkRegistration::State::Acquiring));
    QTRY_COMPARE(w->bulk().state(), BulkRegistration::State::Idle);
    QVERIFY(!states->contains(BulkRegistration::State::Running));
}

// ---------------------------------------------------------------- the end of a run

void TstBulkRegistration::summaryKeepsRejectedCodesApart()
{
    const QString wrong = isbn(92).left(12) + QString::number((isbn(92).right(1).toInt() + 1) % 10);
    setUpPlugin({isbn(91), isbn(93), isbn(94)}, {isbn(93)});
    auto w = makeWindow({{"既存の本", "1", "作者", "500", "8"}}, true);
    w->findChild<QAction *>(u"mnuMainLumpFind"_s)->trigger();
    auto *invalid = w->findChild<QPlainTextEdit *>(u"txtISBNInvalid"_s);
    QVERIFY(!invalid->isVisible());
    const QString counts = u"見つかった：%1件　見つからない：%2件　正しくないコード：%3件"_s;

    // Nothing but rejected codes: no run; they are told and set apart.
    SeenBox seen;
    answerNextBox(QMessageBox::Ok, &seen);
    codeList(*w)->setPlainText(u"abc\n12345\n"_s);
    QTest::mouseClick(button(*w, "BtnDLISBN"), Qt::LeftButton);
    QVERIFY(seen.shown);
    QCOMPARE(seen.parent, w.get());
    QVERIFY2(seen.text.contains(u"正しくないコード：2件"_s), qPrintable(seen.text));
    QCOMPARE(w->bulk().state(), BulkRegistration::State::Idle);
    QCOMPARE(codeList(*w)->toPlainText().trimmed(), QString());
    QVERIFY(invalid->isVisible());
    QCOMPARE(invalid->toPlainText(), u"abc\n12345"_s);

    // Found, not found and rejected: three counts in a box over the window,
    // each list of codes under its own heading.
    answerNextBox(QMessageBox::Ok, &seen, u"bulk-summary"_s);
    codeList(*w)->setPlainText(QStringList{isbn(91), wrong, isbn(93), u"abc"_s, isbn(94)}.join(u'\n'));
    QTest::mouseClick(button(*w, "BtnDLISBN"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(seen.shown, 20000);
    QVERIFY(w->bulk().isPending());
    QCOMPARE(seen.parent, w.get());
    QCOMPARE(seen.icon, QMessageBox::Information);
    for (const QString &line : {u"見つかったコード：2件"_s, u"見つからなかったコード：1件"_s, u"正しくないコード：2件"_s})
        QVERIFY2(seen.text.contains(line), qPrintable(seen.text));
    const qsizetype notFoundAt = seen.text.indexOf(u"見つからなかったコード（"_s);
    const qsizetype invalidAt = seen.text.indexOf(u"正しくないコード（"_s);
    QVERIFY2(notFoundAt > 0 && invalidAt > notFoundAt, qPrintable(seen.text));
    const QString notFoundPart = seen.text.mid(notFoundAt, invalidAt - notFoundAt);
    const QString invalidPart = seen.text.mid(invalidAt);
    QVERIFY(notFoundPart.contains(isbn(93)) && !notFoundPart.contains(wrong) && !notFoundPart.contains(u"abc"_s));
    QVERIFY(invalidPart.contains(wrong) && invalidPart.contains(u"abc"_s) && !invalidPart.contains(isbn(93)));

    // On the page: the code not found is back in the list, the rejected ones
    // beside it, the counts in the status; the plug-in never saw the latter.
    QCOMPARE(codeList(*w)->toPlainText(), isbn(93) + u"\n"_s);
    QVERIFY(invalid->isVisible());
    QCOMPARE(invalid->toPlainText(), wrong + u"\nabc"_s);
    QCOMPARE(w->findChild<QLabel *>(u"lblMessageDLL01"_s)->text(), counts.arg(2).arg(1).arg(2));
    QCOMPARE(int(w->session().downloadList().size()), 2);
    const QString log = readTextFile(dataDir() + u"/bulk.log"_s).text;
    QVERIFY(log.contains(u"call "_s + isbn(93)));
    QVERIFY2(!log.contains(u"call "_s + wrong) && !log.contains(u"call abc"_s), qPrintable(log));
    saveShot(w.get(), u"bulk-summary-page"_s);
}

void TstBulkRegistration::cancelAsksWhetherToKeepTheCandidates()
{
    const QStringList codes{isbn(95), isbn(96)};
    setUpPlugin(codes);
    auto w = makeWindow({{"既存の本", "1", "作者", "500", "8"}}, true);
    const QByteArray before = fileBytes(dataDir() + u"/BaseData.dat"_s);
    SeenBox seen;
    answerNextBox(QMessageBox::Ok, &seen); // the summary
    runToPending(*w, codes.join(u'\n'));
    QTRY_VERIFY(seen.shown);
    auto *table = w->findChild<QTableView *>(u"ListViewDownload"_s);

    // "中止(&X)" answered "はい": the candidates stay, ready to register.
    answerNextBox(QMessageBox::Yes, &seen, u"bulk-cancel-question"_s);
    QTest::mouseClick(button(*w, "BtnDLCancel"), Qt::LeftButton);
    QVERIFY(seen.shown);
    QCOMPARE(seen.parent, w.get());
    QCOMPARE(seen.icon, QMessageBox::Question);
    QVERIFY2(seen.text.contains(u"見つかった2冊を登録の候補として残しますか。"_s), qPrintable(seen.text));
    QVERIFY(w->bulk().isPending());
    QCOMPARE(table->model()->rowCount(), 2);
    QVERIFY(button(*w, "BtnDLSave")->isEnabled());

    // Answered "いいえ": discarded, the collection as it was.
    const QByteArray candidates = fileBytes(downloadFile());
    answerNextBox(QMessageBox::No, &seen);
    QTest::mouseClick(button(*w, "BtnDLCancel"), Qt::LeftButton);
    QVERIFY(seen.shown);
    QVERIFY(!w->bulk().isPending());
    QCOMPARE(table->model()->rowCount(), 0);
    QCOMPARE(fileBytes(dataDir() + u"/BaseData.dat"_s), before);
    QCOMPARE(fileBytes(downloadFile()), candidates);

    // A run that found nothing has nothing to keep: no question.
    answerNextBox(QMessageBox::Ok, &seen);
    runToPending(*w, isbn(97));
    QTRY_VERIFY(seen.shown);
    QCOMPARE(table->model()->rowCount(), 0);
    answerNextBox(QMessageBox::Yes, &seen);
    QTest::mouseClick(button(*w, "BtnDLCancel"), Qt::LeftButton);
    QVERIFY(!w->bulk().isPending());
    QVERIFY(!seen.shown);
}

void TstBulkRegistration::oneBookOnSeveralLinesIsOneCandidateAndOneRow()
{
    const QStringList books{isbn(71), isbn(72), isbn(73), isbn(74)};
    setUpPlugin(books);
    auto w = makeWindow({{"既存の本", "1", "作者", "500", "8"}});
    const QString hyphened = books[3].left(3) + u"-"_s + books[3].mid(3, 1) + u"-"_s + books[3].mid(4);
    const QStringList lines{books[0], books[1], books[0], books[2], isbn10Of(books[1]), books[3], hyphened, books[2]};
    runToPending(*w, lines.join(u'\n'));
    FolderSession &s = w->session();
    QStringList candidates;
    for (int r : s.downloadList())
        candidates << s.rows()[size_t(r)].itemString(ISBN);
    QCOMPARE(candidates, books);
    // Each book asked once; every line of it has left the list.
    QCOMPARE(int(readTextFile(dataDir() + u"/bulk.log"_s).text.count(u"call "_s)), 4);
    QCOMPARE(codeList(*w)->toPlainText(), QString());
    QCOMPARE(w->bulk().codeCount(), 4);
    QVERIFY(m_prompts.texts().last().contains(u"同じ本のコードが4件重なっていた"_s));

    // Registered: the code search lists each new row once.
    QTest::mouseClick(button(*w, "BtnDLSave"), Qt::LeftButton);
    QVERIFY(!w->bulk().isPending());
    QStringList listed;
    for (int r : s.searchList())
        listed << s.rows()[size_t(r)].itemString(ISBN);
    listed.sort();
    QCOMPARE(listed, books);
    QCOMPARE(w->statusPanelText(4), u"【検索結果】　4冊　6,400円"_s);
}

#include "tst_bulkregistration.moc"
