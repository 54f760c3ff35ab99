// The exchange windows: the import dialog and its settings, the progress
// window and its stop button, the main window's backup and export commands
// driven through the real save dialog, and the messages they give. Saves
// screenshots when KORVEL_SCREENSHOTS names a folder.
#include "FolderSession.h"
#include "HostExports.h"
#include "PluginHost.h"
#include "Lzh.h"
#include "Cp932.h"
#include "RecordingPrompts.h"
#include "RowLine.h"
#include "Settings.h"
#include "TextFile.h"
#include "TfrmInport.h"
#include "TfrmWait.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace korvel;
using namespace Qt::StringLiterals;
using korvel::test::RecordingPrompts;

namespace {

// Saves the widget's rendered picture into the folder KORVEL_SCREENSHOTS names, creating that
// folder first so the save has a place to go; with the variable unset or empty it returns before
// touching the widget, so tests behave the same without screenshots.
void shoot(QWidget *w, const QString &name)
{
    const QByteArray out = qgetenv("KORVEL_SCREENSHOTS");
    if (out.isEmpty()) return;
    QDir().mkpath(QString::fromLocal8Bit(out));
    w->grab().save(QDir(QString::fromLocal8Bit(out)).filePath(name));
}

// Builds a CSV text with the header line and `rows` records, each line ended by CRLF, so a size
// can be chosen to make an import last as long as a test needs.
QString csvOf(int rows)
{
    QString text = joinCommaText(headerFields(ItemNames())) + u"\r\n"_s;
    for (int i = 0; i < rows; ++i) {
        // Every record has 71 cells; only cells 0, 1, 4 and 5 get values and the rest stay empty.
        QStringList l(71);
        // The index is padded to six digits: i = 42 gives 978-4-00-000042, so the first cell
        // differs in every record up to a million rows.
        l[0] = QStringLiteral("978-4-00-%1").arg(i, 6, 10, QLatin1Char('0'));
        l[1] = QStringLiteral("取り込み%1").arg(i);
        // Cell 4 cycles 1 to 10 and cell 5 cycles through 97 author names, so rows repeat values
        // without being identical.
        l[4] = QString::number(i % 10 + 1);
        l[5] = QStringLiteral("著者%1").arg(i % 97);
        text += joinCommaText(l) + u"\r\n"_s;
    }
    return text;
}

// Returns the first visible TfrmWait among the top-level widgets, or nullptr when none is up; the
// timers below poll it while an import runs.
TfrmWait *progressWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<TfrmWait *>(w); t && t->isVisible()) return t;
    return nullptr;
}

// Runs `act` from the event loop of the first modal window of type T to
// come up (polled, since the window is opened by exec() further down the
// caller's stack).
template <class T>
void whenModal(std::function<void(T *)> act)
{
    // Parented to qApp so the timer outlives the caller's frame; cleanup() finds it by the name
    // set next and deletes any that never fired.
    auto *poll = new QTimer(qApp);
    poll->setObjectName(u"modalPoll"_s);
    poll->setInterval(10);
    // The timer itself is the context, so deleting it also drops this connection.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        auto *w = qobject_cast<T *>(QApplication::activeModalWidget());
        // Other modal windows, or a T not yet shown, are skipped and the poll goes on every 10 ms.
        if (!w || !w->isVisible()) return;
        // Stopped and scheduled for deletion before act runs, so act may open further modal
        // windows and arm new polls without this one firing again.
        poll->stop();
        poll->deleteLater();
        act(w);
    });
    poll->start();
}

// What a user does in the save dialog, step by step. A step that cannot be
// done closes the dialog and says why in `problem`, so a test never hangs
// on a dialog left open.
struct SaveDialogUser {
    // The dialog being driven, and the first reason a step failed, shared with the test that reads
    // it afterwards.
    QFileDialog *d;
    QString *problem;

    // Only the first reason is kept, so the call that closes a dialog after an earlier failure
    // does not overwrite the real cause; reject() makes the caller's exec() return.
    bool fail(const QString &why)
    {
        if (problem->isEmpty()) *problem = why;
        d->reject();
        return false;
    }
    // Opens the type list and clicks the type's row.
    bool pickType(int row)
    {
        // When the widget is not found, the step fails and closes the dialog instead of waiting
        // for input that will never come.
        auto *types = d->findChild<QComboBox *>(u"fileTypeCombo"_s);
        if (!types || !types->isVisible()) return fail(u"no type list"_s);
        // The row is clicked with the mouse in the opened popup rather than set with
        // setCurrentIndex, so the dialog reacts through the same signals a user's choice sends.
        types->showPopup();
        QAbstractItemView *view = types->view();
        const QModelIndex item = view->model()->index(row, 0);
        if (!item.isValid()) return fail(u"no type in row %1"_s.arg(row));
        const QPoint at = view->visualRect(item).center();
        QTest::mouseMove(view->viewport(), at);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        // A click that hit the row closes the popup; a popup still open means the click missed.
        if (view->isVisible()) return fail(u"the type list stayed open"_s);
        if (types->currentIndex() != row) return fail(u"type %1 not chosen"_s.arg(row));
        return true;
    }
    // Focuses the name field and selects its text first, so the typed keys replace the name the
    // dialog proposed instead of being appended to it.
    bool typeName(const QString &name)
    {
        auto *edit = d->findChild<QLineEdit *>(u"fileNameEdit"_s);
        if (!edit) return fail(u"no name field"_s);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, name);
        return true;
    }
    bool save()
    {
        // A missing or disabled Save button, for example while the name field is empty, is taken
        // as a failed step.
        auto *box = d->findChild<QDialogButtonBox *>(u"buttonBox"_s);
        QPushButton *button = box ? box->button(QDialogButtonBox::Save) : nullptr;
        if (!button || !button->isEnabled()) return fail(u"no save button"_s);
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }
};

// Answers the next question box with `answer`, recording its text.
void answerNextQuestion(QMessageBox::StandardButton answer, QStringList *asked)
{
    // The text is recorded before answering, so a test can check what was asked even when it
    // expected no question; a box without the wanted button is rejected so it never stays open.
    whenModal<QMessageBox>([answer, asked](QMessageBox *box) {
        *asked << box->text();
        if (QAbstractButton *b = box->button(answer))
            b->click();
        else
            box->reject();
    });
}

// What each save-dialog row should produce: Lzh and ShnCopy are compared with the folder's data
// file, the other kinds are decoded as text and compared line by line.
enum class Written { Lzh, ShnCopy, ShnRows, CsvSjis, CsvUtf16, CsvUtf8 };

} // namespace

// Registered so QFETCH can carry Written through a data column.
Q_DECLARE_METATYPE(Written)

class TstExchange : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void dialogShowsTheStoredSettingsAndWritesThemOnClose();
    void importShowsProgressAndStoresTheRows();
    void stopButtonKeepsTheRowsImportedBeforeTheStop();
    void saveDialogTypeDecidesTheFileWritten_data();
    void saveDialogTypeDecidesTheFileWritten();
    void replacingTheFileTheExtensionLeadsToIsAsked();
    void chosenPathKeepsItsCaseAndTheFilterDecidesTheFormat();
    void failedBackupIsNeverReportedAsSaved();
    void archiveChosenInTheImportRestoresTheFolder();
    void exportWithoutAListSaysThereIsNoData();
    void pluginInportFuncImportsWithTheStoredSettings();

private:
    // Opens a session on a folder of the given name inside the temporary home; each call gives a
    // separate folder and session.
    std::unique_ptr<FolderSession> open(const QString &name);
    // A new temporary directory for each test, made in init(), so no file carries over between
    // tests.
    std::unique_ptr<QTemporaryDir> m_home;
    ProgramPaths m_paths;
    RecordingPrompts m_prompts;
};

// Runs before each test: a fresh home, paths that all lie inside it, a temp folder created in
// advance, and an empty prompt recorder so texts() holds only this test's messages.
void TstExchange::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    m_paths = {m_home->path(), m_home->path(), m_home->path() + u"/temp"_s};
    QDir().mkpath(m_paths.tempDir);
    m_prompts = RecordingPrompts();
}

// A window a failed test never opened must not be answered in the next one.
void TstExchange::cleanup()
{
    // Only direct children of qApp named modalPoll are deleted, which is exactly where whenModal
    // puts its timers.
    qDeleteAll(qApp->findChildren<QTimer *>(u"modalPoll"_s, Qt::FindDirectChildrenOnly));
}

std::unique_ptr<FolderSession> TstExchange::open(const QString &name)
{
    auto s = std::make_unique<FolderSession>(m_paths, m_prompts);
    // The title filter source always yields a default RowFilter.
    s->setTitleFilterSource([] { return std::optional<RowFilter>(RowFilter{}); });
    CurrentDataDir dir = defaultDataDir(m_paths.homeDir);
    dir.name = name;
    dir.path = m_home->filePath(name);
    s->openFolder(dir, false);
    return s;
}

// Stored settings must appear in the dialog's controls, and changes made in it must be written
// back even when the dialog is rejected.
void TstExchange::dialogShowsTheStoredSettingsAndWritesThemOnClose()
{
    auto s = open(u"data"_s);
    ImportSettings stored;
    stored.check = true;
    // The eight flags map in order to the eight list rows: index 0 is ISBN and index 2 is 巻, which
    // starts unchecked here.
    stored.compare = {true, true, false, true, false, true, false, false};
    stored.overWrite = true;
    QVERIFY(writeImportSettings(s->dataDir(), stored));
    TfrmInport d(*s, m_prompts);
    QCOMPARE(d.windowTitle(), u"バックアップをインポート"_s);
    auto *list = d.findChild<QListWidget *>(u"ClbCheck"_s);
    QVERIFY(list);
    QCOMPARE(list->count(), 8);
    const QStringList names{u"ISBN"_s, u"タイトル"_s, u"巻"_s, u"作者1"_s, u"発行所"_s, u"レーベル"_s, u"サイズ"_s, u"版"_s};
    for (int k = 0; k < 8; ++k) {
        QCOMPARE(list->item(k)->text(), names[k]);
        QCOMPARE(list->item(k)->checkState() == Qt::Checked, stored.compare[size_t(k)]);
    }
    QVERIFY(d.findChild<QRadioButton *>(u"rbtnOverWrite"_s)->isChecked());
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    shoot(&d, u"import-dialog.png"_s);

    // Turning off chkCheck disables the list, yet the item checked afterwards is still saved, as
    // compare[2] shows after reading back.
    d.findChild<QCheckBox *>(u"chkCheck"_s)->setChecked(false);
    QVERIFY(!list->isEnabled());
    list->item(2)->setCheckState(Qt::Checked);
    d.findChild<QRadioButton *>(u"rbtnNoOverWrite"_s)->setChecked(true);
    // Rejected, not accepted: the settings are written on any close.
    d.reject();
    const ImportSettings after = readImportSettings(s->dataDir());
    QVERIFY(!after.check);
    QVERIFY(after.compare[2]);
    QVERIFY(!after.overWrite);
}

void TstExchange::importShowsProgressAndStoresTheRows()
{
    auto s = open(u"data"_s);
    const QString path = m_home->filePath(u"list.csv"_s);
    // Twenty thousand CP932 rows make the import long enough for the watch timer to see a
    // percentage above zero.
    QVERIFY(writeFileAtomic(path, encodeText(csvOf(20000), TextEncoding::Cp932)));
    TfrmInport d(*s, m_prompts);
    d.setOpenFileChooser([&](QWidget *, const QList<FileFilter> &filters) {
        // The inner lambda lets QCOMPARE return on failure from a void function while the outer
        // one still returns the path.
        [&] { QCOMPARE(filters.size(), 5); }();
        return path;
    });
    d.show();
    bool seen = false;
    QTimer watch;
    watch.setInterval(5);
    connect(&watch, &QTimer::timeout, this, [&] {
        TfrmWait *w = progressWindow();
        // Fires only after progress has moved past zero, and only once, because seen is set before
        // the checks.
        if (!w || w->percent() == 0 || seen) return;
        seen = true;
        watch.stop();
        QCOMPARE(w->windowTitle(), u"コルベルPlus"_s);
        shoot(w, u"import-progress.png"_s);
    });
    watch.start();
    // Blocks until the import ends; the watch timer can fire only because the import processes
    // events while it runs.
    d.BtnInportClick();
    QVERIFY(seen);
    QVERIFY(d.changed());
    QCOMPARE(s->rows().size(), size_t(20000));
    QVERIFY(m_prompts.texts().last().startsWith(u"20000件を追加"_s));
}

void TstExchange::stopButtonKeepsTheRowsImportedBeforeTheStop()
{
    auto s = open(u"data"_s);
    const QString path = m_home->filePath(u"big.csv"_s);
    // Sixty thousand UTF-16LE rows give the stop button time to land partway through.
    QVERIFY(writeFileAtomic(path, encodeText(csvOf(60000), TextEncoding::Utf16LE)));
    QTimer press;
    press.setInterval(5);
    connect(&press, &QTimer::timeout, this, [&press] {
        TfrmWait *w = progressWindow();
        if (w && w->percent() > 0) {
            press.stop();
            w->findChild<QPushButton *>(u"btnStop"_s)->click();
        }
    });
    press.start();
    const InportResult r = runInportWithProgress(*s, path, false, nullptr, m_prompts);
    QCOMPARE(int(r.outcome), int(InportResult::Outcome::Stopped));
    QVERIFY(r.appended > 0 && r.appended < 60000);
    Rows onDisk;
    // The data file holds exactly as many rows as were reported added, so rows imported before the
    // stop are stored, not just counted.
    QVERIFY(readRowFile(s->dataDir() + u"/BaseData.dat"_s, onDisk).ok);
    QCOMPARE(int(onDisk.size()), r.appended);
    QVERIFY(m_prompts.texts().last().startsWith(u"インポートを中止しました。"_s));
    QVERIFY(m_prompts.texts().last().contains(QString::number(r.appended) + u"件を追加"_s));
}

void TstExchange::saveDialogTypeDecidesTheFileWritten_data()
{
    QTest::addColumn<bool>("backup");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::addColumn<Written>("kind");
    // Every type of both dialogs; names without extension, with the right
    // one (kept, whatever its case) and with another one (kept, the type's
    // added).
    QTest::newRow("backup lzh") << true << 0 << u"full"_s << u"full.lzh"_s << Written::Lzh;
    // The typed upper-case .SHN matches the type's extension, so it is kept as typed and nothing
    // is added.
    QTest::newRow("backup shn") << true << 1 << u"copy.SHN"_s << u"copy.SHN"_s << Written::ShnCopy;
    QTest::newRow("backup csv sjis") << true << 2 << u"sjis"_s << u"sjis.csv"_s << Written::CsvSjis;
    QTest::newRow("backup csv unicode") << true << 3 << u"utf16.csv"_s << u"utf16.csv"_s << Written::CsvUtf16;
    // A name ending in another extension keeps it and gets the type's added: utf8.txt becomes
    // utf8.txt.csv.
    QTest::newRow("backup csv utf8") << true << 4 << u"utf8.txt"_s << u"utf8.txt.csv"_s << Written::CsvUtf8;
    // The export dialog has no lzh row, so its type numbers are one lower than the backup's for
    // the same caption.
    QTest::newRow("export shn") << false << 0 << u"rows"_s << u"rows.shn"_s << Written::ShnRows;
    // The dot in list.2024 does not count as the type's extension, so .csv is added after it.
    QTest::newRow("export csv sjis") << false << 1 << u"list.2024"_s << u"list.2024.csv"_s << Written::CsvSjis;
    QTest::newRow("export csv unicode") << false << 2 << u"u16"_s << u"u16.csv"_s << Written::CsvUtf16;
    QTest::newRow("export csv utf8") << false << 3 << u"u8.csv"_s << u"u8.csv"_s << Written::CsvUtf8;
}

// The real save dialog, used as a user would: the chosen type alone decides
// the format, and the file carries the type's extension.
void TstExchange::saveDialogTypeDecidesTheFileWritten()
{
    QFETCH(bool, backup);
    QFETCH(int, type);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(Written, kind);

    auto s = open(u"data"_s);
    const QString csv = m_home->filePath(u"list.csv"_s);
    QVERIFY(writeFileAtomic(csv, encodeText(csvOf(3), TextEncoding::Utf8)));
    runInportWithProgress(*s, csv, false, nullptr, m_prompts);
    QCOMPARE(s->rows().size(), size_t(3));
    // Row 2 before row 0, so an export in stored order would fail the comparison below.
    const RowList list{2, 0}; // the export writes the list's rows in its order
    ExchangeCommands commands(*s, m_prompts, nullptr);

    // The export opens in the data folder; the backup where the last file
    // dialog was, and the user goes to the folder first.
    const QString folder = backup ? m_home->path() : s->dataDir();
    QString shownFolder, problem;
    QStringList shownTypes, asked;
    whenModal<QFileDialog>([&](QFileDialog *d) {
        // Recorded before the backup case moves the dialog, so it shows where the dialog first
        // opened.
        shownFolder = d->directory().absolutePath();
        if (backup) d->setDirectory(folder);
        if (auto *types = d->findChild<QComboBox *>(u"fileTypeCombo"_s))
            for (int i = 0; i < types->count(); ++i) shownTypes << types->itemText(i);
        SaveDialogUser user{d, &problem};
        // A new file: any question is a fault, answered No.
        answerNextQuestion(QMessageBox::No, &asked);
        // The && chain stops at the first failed step, which has already closed the dialog.
        user.pickType(type) && user.typeName(typed) && user.save();
        if (d->isVisible()) user.fail(u"the dialog stayed open"_s);
    });
    // Cleared so the only message compared is the one the save itself gives.
    m_prompts.clear();
    if (backup)
        commands.mnuMainAllExportClick();
    else
        commands.mnuMainExportClick(&list);
    QVERIFY2(asked.isEmpty(), qPrintable(asked.join(u"|"_s)));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    if (!backup) QCOMPARE(shownFolder, folder);
    QCOMPARE(m_prompts.texts(), QStringList{u"保存しました"_s});

    const QString path = QDir(folder).filePath(written);
    QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
    // Only the extended name is written; no second file under the typed name.
    if (typed != written) QVERIFY(!QFileInfo::exists(QDir(folder).filePath(typed)));
    // The captions exactly, ideographic spaces included.
    QStringList captions{u"コルベルバックアップ　（*.lzh）"_s, u"コルベルバックアップ　（*.shn）"_s,
                         u"カンマ区切り（文字コード：Shift-JIS）　（*.csv）"_s,
                         u"カンマ区切り（文字コード：UNICODE）　（*.csv）"_s, u"カンマ区切り（文字コード：UTF8）　（*.csv）"_s};
    // The export dialog shows the same captions as the backup without the lzh one.
    QCOMPARE(shownTypes, backup ? captions : captions.mid(1));
    const QByteArray bytes = fileBytes(path);

    if (kind == Written::Lzh) {
        // A level-2 header: size, then the method "-lh?-".
        QCOMPARE(bytes.mid(2, 3), QByteArray("-lh"));
        QCOMPARE(bytes.at(6), '-');
        std::vector<LzhEntry> entries;
        QString error;
        QVERIFY2(readLzhArchive(path, &entries, &error), qPrintable(error));
        const auto data = std::find_if(entries.begin(), entries.end(),
                                       [](const LzhEntry &e) { return e.path == u"BaseData.dat"_s; });
        QVERIFY(data != entries.end());
        // The archived data file must equal the folder's byte for byte.
        QCOMPARE(data->data, fileBytes(s->dataDir() + u"/BaseData.dat"_s));
        return;
    }
    if (kind == Written::ShnCopy) {
        // A .shn backup is a plain copy of the folder's data file.
        QCOMPARE(bytes, fileBytes(s->dataDir() + u"/BaseData.dat"_s));
        return;
    }

    QString text;
    switch (kind) {
    case Written::ShnRows:
    case Written::CsvUtf16:
        // The UTF-16 little-endian mark; the rest is read as 16-bit units, so 10 bytes after the
        // mark give 5 characters.
        QVERIFY(bytes.startsWith("\xFF\xFE"));
        text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
        break;
    case Written::CsvUtf8:
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        text = QString::fromUtf8(bytes.mid(3));
        break;
    default: {
        // A Shift-JIS file carries no mark; every byte sequence that fails to decode is listed in
        // bad, which must stay empty.
        QVERIFY(!bytes.startsWith("\xFF\xFE") && !bytes.startsWith("\xEF\xBB\xBF"));
        QList<qsizetype> bad;
        text = decodeCp932(bytes, &bad);
        QVERIFY(bad.isEmpty());
        break;
    }
    }
    QStringList expected;
    // Every CSV type starts with the header line; the .shn export has none.
    if (kind != Written::ShnRows) expected << joinCommaText(headerFields(ItemNames()));
    // A backup writes all rows, an export only the list's rows in list order, and every line, the
    // last included, ends with CRLF.
    for (int i : backup ? allRows(s->rows()) : list) expected << FormatRowLine(s->rows()[size_t(i)]);
    QCOMPARE(text, expected.join(u"\r\n"_s) + u"\r\n"_s);
}

// The dialog asks before replacing the file it was shown; the extension
// added to the typed name leads to another file, and that one is asked
// about before anything is written.
void TstExchange::replacingTheFileTheExtensionLeadsToIsAsked()
{
    auto s = open(u"data"_s);
    const QString existing = s->dataDir() + u"/list.csv"_s;
    QVERIFY(writeFileAtomic(existing, "kept"));
    QVERIFY(writeFileAtomic(m_home->filePath(u"one.csv"_s), encodeText(csvOf(1), TextEncoding::Utf8)));
    runInportWithProgress(*s, m_home->filePath(u"one.csv"_s), false, nullptr, m_prompts);
    const RowList list{0};
    ExchangeCommands commands(*s, m_prompts, nullptr);

    QString problem;
    QStringList asked;
    bool openAfterNo = false;
    QByteArray afterNo;
    whenModal<QFileDialog>([&](QFileDialog *d) {
        SaveDialogUser user{d, &problem};
        // Row 3 of the export dialog is the UTF8 CSV; the typed list gets .csv added, which names
        // the existing list.csv.
        if (!user.pickType(3) || !user.typeName(u"list"_s)) return;
        answerNextQuestion(QMessageBox::No, &asked);
        if (!user.save()) return;
        // After the No, the dialog must still be open and the file still hold "kept".
        openAfterNo = d->isVisible();
        afterNo = fileBytes(existing);
        answerNextQuestion(QMessageBox::Yes, &asked);
        // A second Save, answered Yes this time; if the dialog stays open even then, the test
        // fails instead of hanging.
        if (d->isVisible()) user.save();
        if (d->isVisible()) user.fail(u"the dialog stayed open"_s);
    });
    m_prompts.clear();
    commands.mnuMainExportClick(&list);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // Two questions, the No and the Yes, and the first must name the extended file, not the typed
    // one.
    QCOMPARE(asked.size(), 2);
    QVERIFY(asked[0].contains(u"list.csv"_s));
    QVERIFY(openAfterNo);
    QCOMPARE(afterNo, QByteArray("kept"));
    QCOMPARE(m_prompts.texts(), QStringList{u"保存しました"_s});
    QVERIFY(fileBytes(existing).startsWith("\xEF\xBB\xBF"));
    // No file under the bare typed name is created.
    QVERIFY(!QFileInfo::exists(s->dataDir() + u"/list"_s));
}

void TstExchange::chosenPathKeepsItsCaseAndTheFilterDecidesTheFormat()
{
    auto s = open(u"data"_s);
    const QString csv = m_home->filePath(u"list.csv"_s);
    QVERIFY(writeFileAtomic(csv, encodeText(csvOf(3), TextEncoding::Utf8)));
    runInportWithProgress(*s, csv, false, nullptr, m_prompts);
    ExchangeCommands commands(*s, m_prompts, nullptr);
    const QString target = m_home->filePath(u"Backups/MyCollection.CSV"_s);
    QDir().mkpath(QFileInfo(target).absolutePath());
    commands.setSaveFileChooser([&](QWidget *, const QString &, const QList<FileFilter> &f) {
        [&] { QCOMPARE(f.size(), 5); }();
        // Filter 4 is the UTF8 CSV in the backup list; the name already ends in .CSV, so its case
        // is kept and nothing is added.
        return std::optional<ChosenFile>(ChosenFile{target, 4}); // UTF8
    });
    m_prompts.clear();
    commands.mnuMainAllExportClick();
    QCOMPARE(m_prompts.texts(), QStringList{u"保存しました"_s});
    QVERIFY(QFileInfo::exists(target));
    // Checks that no lower-cased copy of the path was created.
    QVERIFY(!QFileInfo::exists(m_home->filePath(u"backups/mycollection.csv"_s)));
    QVERIFY(fileBytes(target).startsWith("\xEF\xBB\xBF"));
}

void TstExchange::failedBackupIsNeverReportedAsSaved()
{
    auto s = open(u"data"_s);
    ExchangeCommands commands(*s, m_prompts, nullptr);
    // Filters 0 to 2 are lzh, shn and Shift-JIS CSV; each must fail writing into a folder that
    // does not exist.
    for (int filter : {0, 1, 2}) {
        commands.setSaveFileChooser([&](QWidget *, const QString &, const QList<FileFilter> &) {
            return std::optional<ChosenFile>(ChosenFile{m_home->filePath(u"no/such/folder/b.x"_s), filter});
        });
        m_prompts.clear();
        commands.mnuMainAllExportClick();
        // Exactly one prompt, and it is an error, so no success message follows the failure.
        QCOMPARE(m_prompts.shown.size(), size_t(1));
        QCOMPARE(m_prompts.shown[0].kind, u"error"_s);
        QVERIFY(!m_prompts.shown[0].text.contains(u"保存しました"_s));
    }
}

// The restore replaces the folder's files, reloads it, and then says what
// was restored and how many rows the collection now holds.
void TstExchange::archiveChosenInTheImportRestoresTheFolder()
{
    auto from = open(u"from"_s);
    const QString csv = m_home->filePath(u"list.csv"_s);
    QVERIFY(writeFileAtomic(csv, encodeText(csvOf(5), TextEncoding::Utf8)));
    runInportWithProgress(*from, csv, false, nullptr, m_prompts);
    QDir().mkpath(from->dataDir() + u"/Thumbnail"_s);
    QVERIFY(writeFileAtomic(from->dataDir() + u"/Thumbnail/表紙.jpg"_s, "jpeg"));
    // Default settings written in the source folder go into the archive and replace the settings
    // file in the destination.
    QVERIFY(writeImportSettings(from->dataDir(), ImportSettings{}));
    const QString archive = m_home->filePath(u"BACKUP.LZH"_s);
    ExchangeCommands commands(*from, m_prompts, nullptr);
    commands.setSaveFileChooser(
        [&](QWidget *, const QString &, const QList<FileFilter> &) { return std::optional<ChosenFile>(ChosenFile{archive, 0}); });
    commands.mnuMainAllExportClick();
    QVERIFY(QFileInfo::exists(archive));
    std::vector<LzhEntry> entries;
    QString error;
    QVERIFY2(readLzhArchive(archive, &entries, &error), qPrintable(error));
    // Only file entries are counted, not folder entries, to match the count the restore message
    // gives.
    const auto files = std::count_if(entries.begin(), entries.end(), [](const LzhEntry &e) { return !e.directory; });

    auto to = open(u"to"_s);
    QCOMPARE(to->rows().size(), size_t(0));
    ExchangeCommands toCommands(*to, m_prompts, nullptr);
    toCommands.setOpenFileChooser([&](QWidget *, const QList<FileFilter> &) { return archive; });
    // Clicking BtnInport starts the restore of the chosen archive; rejecting a dialog still open
    // lets the caller's exec() return.
    whenModal<TfrmInport>([](TfrmInport *d) {
        d->findChild<QPushButton *>(u"BtnInport"_s)->click();
        if (d->isVisible()) d->reject();
    });
    m_prompts.clear();
    QVERIFY(toCommands.mnuMainAllInportClick());
    QCOMPARE(to->rows().size(), size_t(5));
    QCOMPARE(fileBytes(to->dataDir() + u"/BaseData.dat"_s), fileBytes(from->dataDir() + u"/BaseData.dat"_s));
    QCOMPARE(fileBytes(to->dataDir() + u"/Thumbnail/表紙.jpg"_s), QByteArray("jpeg"));

    QCOMPARE(m_prompts.shown.size(), size_t(1));
    QCOMPARE(m_prompts.shown[0].kind, u"information"_s);
    const QString told = m_prompts.shown[0].text;
    QVERIFY(told.startsWith(u"バックアップを復元しました。\r\n"_s + archive + u"\r\n"_s));
    QVERIFY(told.contains(u"復元したファイル（"_s + QString::number(files) + u"個）："_s));
    QVERIFY(told.contains(u"　BaseData.dat\r\n"_s));
    QVERIFY(told.contains(u"　Thumbnail/表紙.jpg\r\n"_s));
    QVERIFY(told.endsWith(u"復元後のデータは5件です。"_s));
    // The file it replaced (the settings the dialog wrote) is kept, and
    // the message says where.
    const QStringList kept = QDir(to->dataDir()).entryList({u"Restore-before-*"_s}, QDir::Dirs);
    QCOMPARE(kept.size(), qsizetype(1));
    QVERIFY(told.contains(u"「"_s + kept[0] + u"」フォルダに残しました"_s));
}

void TstExchange::exportWithoutAListSaysThereIsNoData()
{
    auto s = open(u"data"_s);
    ExchangeCommands commands(*s, m_prompts, nullptr);
    bool asked = false;
    // Records whether a save dialog would have been shown; an empty optional stands for a
    // cancelled choice.
    commands.setSaveFileChooser([&](QWidget *, const QString &, const QList<FileFilter> &) {
        asked = true;
        return std::optional<ChosenFile>();
    });
    commands.mnuMainExportClick(nullptr);
    // Without a list the command gives its message before any file is chosen.
    QVERIFY(!asked);
    QCOMPARE(m_prompts.texts(), QStringList{u"データがありません"_s});
}

// A plug-in hands a file to InportFunc: it is imported with the folder's
// stored duplicate settings, the first version's form off.
void TstExchange::pluginInportFuncImportsWithTheStoredSettings()
{
    auto s = open(u"data"_s);
    const QString csv = m_home->filePath(u"plugin.csv"_s);
    QVERIFY(writeFileAtomic(csv, encodeText(csvOf(4), TextEncoding::Cp932)));
    ExchangeCommands commands(*s, m_prompts, nullptr);
    WindowHostUi ui(nullptr);
    // The host's ui routes each InportFunc call to this session's inportFile.
    ui.onInport = [&](const QString &path) { commands.inportFile(path); };
    PluginHost::instance().setUi(&ui);
    InportFunc(csv.toLocal8Bit().constData());
    // The second call adds nothing, since every row matches one stored by the first.
    InportFunc(csv.toLocal8Bit().constData()); // all duplicates now
    // Cleared so the host does not keep a pointer to this local ui after the test ends.
    PluginHost::instance().setUi(nullptr);
    QCOMPARE(s->rows().size(), size_t(4));
    QVERIFY(m_prompts.texts().last().startsWith(u"0件を追加"_s));
}

// Creates the QApplication the widgets need and runs each private slot, with init() before and
// cleanup() after every test.
QTEST_MAIN(TstExchange)
#include "tst_exchange.moc"
