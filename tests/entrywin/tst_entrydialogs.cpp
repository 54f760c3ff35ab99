// The dialogs of registration: pick lists (narrowing, order, keyboard,
// memo target, remembered size), the entry settings (forced carry-over
// lines, round trip through the files), the list editor and the
// class-code tables.
#include "EntrySetLogic.h"
#include "IniFile.h"
#include "ItemNames.h"
#include "KindCode.h"
#include "RecordingPrompts.h"
#include "Settings.h"
#include "TestUtil.h"
#include "TextFile.h"
#include "TfrmEntrySet.h"
#include "TfrmItemEdit.h"
#include "TfrmKindCodeRevision.h"
#include "TfrmReference.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

// Runs `f` on the modal dialog as soon as it is shown.
void onModal(std::function<void(QWidget *)> f)
{
    // The timer has no parent and is deleted only through deleteLater once it finds a visible
    // modal widget. It must be started before the call that opens the dialog, because that
    // dialog's own event loop is what fires it.
    auto *timer = new QTimer;
    timer->setInterval(5);
    // It polls every 5 ms instead of firing once, because the dialog may not be shown at the first
    // timeout. The lambda holds a copy of `f`, so whatever `f` captures by reference must outlive
    // the modal call.
    QObject::connect(timer, &QTimer::timeout, [timer, f] {
        QWidget *modal = QApplication::activeModalWidget();
        // If no modal widget ever appears, the timer keeps polling and `f` is never called.
        if (!modal || !modal->isVisible()) return;
        // The timer is stopped before `f` runs, so `f` runs only once even if it processes events
        // while sending keys.
        timer->stop();
        timer->deleteLater();
        f(modal);
    });
    timer->start();
}

// Reads the lines through lineCount and lineText in the order the dialog shows them, so each test
// compares exactly what the user sees.
QStringList shownLines(TfrmReference *d)
{
    QStringList l;
    for (int i = 0; i < d->lineCount(); ++i) l << d->lineText(i);
    return l;
}

// Four rows at indexes 0 to 3, three of them by 宮沢賢治. Row 0 has a two-line OtherAuthor separated
// by CRLF. Only row 0 sets Purachase and Read, which the settings dialog later offers after its
// default items.
Rows sampleRows()
{
    return {
        makeRow({{Title, u"銀河鉄道"_s}, {TitleKana, u"ｷﾞﾝｶﾞﾃﾂﾄﾞｳ"_s}, {Author1, u"宮沢賢治"_s}, {OtherAuthor, u"挿絵A\r\n解説B"_s},
                 {Purachase, u"予約"_s}, {Read, u"途中"_s}}, 0),
        makeRow({{Title, u"風の又三郎"_s}, {Author1, u"宮沢賢治"_s}}, 1),
        makeRow({{Title, u"こころ"_s}, {Author1, u"夏目漱石"_s}, {OtherAuthor, u"解説B"_s}}, 2),
        makeRow({{Title, u"abc Book"_s}, {Author1, u"宮沢賢治"_s}}, 3),
    };
}

} // namespace

// init gives each test a fresh data folder and program ini. m_rows lives across tests, so a test
// that changes it puts sampleRows back before it ends.
class TestEntryDialogs : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_home;
    QString m_dataDir, m_programIni;
    Rows m_rows = sampleRows();
    test::RecordingPrompts m_prompts;

    // Points ReferenceSelect at the shared rows and the two settings locations. `index` is null
    // unless a test passes one; the first test reuses one index across two calls.
    ReferenceSource source(ReferenceIndex *index = nullptr)
    {
        ReferenceSource s;
        s.rows = &m_rows;
        s.index = index;
        s.dataDir = m_dataDir;
        s.programIni = m_programIni;
        return s;
    }
    // Writes the flag into the data folder's Setting.ini, where the pick list reads whether to
    // sort its lines.
    void setReferenceSort(bool on)
    {
        IniFile ini(dataFile(m_dataDir, u"Setting.ini"_s));
        ini.writeBool(u"Entry"_s, u"ReferenceSort"_s, on);
        QVERIFY(ini.save());
    }

private slots:
    // Wipes whatever an earlier test wrote, then recreates data and temp. The program ini path is
    // only set here, not created, so a test can check whether a dialog wrote it. Clearing the
    // prompts makes texts() count only this test's messages.
    void init()
    {
        QDir(m_home.path()).removeRecursively();
        QVERIFY(QDir().mkpath(m_home.filePath(u"data"_s)));
        QVERIFY(QDir().mkpath(m_home.filePath(u"temp"_s)));
        m_dataDir = m_home.filePath(u"data"_s);
        m_programIni = m_home.filePath(u"temp/Setting.ini"_s);
        m_prompts.clear();
    }

    void pickListNarrowsOrdersAndChooses()
    {
        QLineEdit target;
        target.setObjectName(u"txtTitle"_s);
        ReferenceIndex index;
        QStringList seen;
        // Sorted and narrowed to one author; Down then Enter takes the second line.
        onModal([&](QWidget *w) {
            auto *d = qobject_cast<TfrmReference *>(w);
            QVERIFY(d);
            QCOMPARE(d->windowTitle(), u"タイトル参照"_s);
            seen = shownLines(d);
            auto *list = d->findChild<QListView *>(u"ListBoxReference"_s);
            QTest::keyClick(list, Qt::Key_Down);
            QTest::keyClick(list, Qt::Key_Return);
        });
        // The last two arguments narrow to rows whose Author1 equals the given name. The result is
        // the chosen row's index.
        const int row = ReferenceSelect(nullptr, m_prompts, source(&index), &target, nullptr, u"タイトル参照"_s, Title,
                                        Author1, u"宮沢賢治"_s);
        QCOMPARE(seen, (QStringList{u"abc Book"_s, u"銀河鉄道"_s, u"風の又三郎"_s}));
        QCOMPARE(target.text(), u"銀河鉄道"_s);
        QCOMPARE(row, 0);

        // Insertion order: the newest row's value first; Esc leaves the target alone.
        setReferenceSort(false);
        // With sorting off, rows 3, 2, 1, 0 give abc Book, こころ, 風の又三郎, 銀河鉄道. Escape returns -1 and
        // leaves the text from the first choice.
        onModal([&](QWidget *w) {
            seen = shownLines(qobject_cast<TfrmReference *>(w));
            QTest::keyClick(w->findChild<QListView *>(u"ListBoxReference"_s), Qt::Key_Escape);
        });
        QCOMPARE(ReferenceSelect(nullptr, m_prompts, source(&index), &target, nullptr, u"x"_s, Title), -1);
        QCOMPARE(seen, (QStringList{u"abc Book"_s, u"こころ"_s, u"風の又三郎"_s, u"銀河鉄道"_s}));
        QCOMPARE(target.text(), u"銀河鉄道"_s);
        QVERIFY(m_prompts.shown.empty());
    }

    void typingNarrowsThePickList()
    {
        QLineEdit target;
        target.setObjectName(u"txtTitle"_s);
        QStringList narrowed, restored;
        // Keys typed into the list land in the find box. "ABC" narrows the list to "abc Book", so
        // matching here ignores case.
        onModal([&](QWidget *w) {
            auto *d = qobject_cast<TfrmReference *>(w);
            auto *list = d->findChild<QListView *>(u"ListBoxReference"_s);
            auto *find = d->findChild<QLineEdit *>(u"txtFind"_s);
            QTest::keyClicks(list, u"ABC"_s); // typed into the list: goes to the find box
            QCOMPARE(find->text(), u"ABC"_s);
            narrowed = shownLines(d);
            // Clearing the box and pressing find again brings back all four titles.
            find->clear();
            d->BtnFindClick();
            restored = shownLines(d);
            // A key event that carries only text stands for input such as a composed character.
            // The list narrows on it without pressing find.
            QTest::sendKeyEvent(QTest::Click, find, Qt::Key_unknown, u"又"_s, Qt::NoModifier);
            QCOMPARE(shownLines(d), QStringList{u"風の又三郎"_s}); // narrowed as typed
            // Enter in the find box moves the focus into the list. Enter there takes the only
            // line, 風の又三郎 at row 1.
            QTest::keyClick(find, Qt::Key_Return); // finds, moves into the list
            QTest::keyClick(list, Qt::Key_Return);  // chooses
        });
        const int row = ReferenceSelect(nullptr, m_prompts, source(), &target, nullptr, u"t"_s, Title);
        QCOMPARE(narrowed, QStringList{u"abc Book"_s});
        QCOMPARE(restored.size(), 4);
        QCOMPARE(target.text(), u"風の又三郎"_s);
        QCOMPARE(row, 1);
    }

    void choiceWithoutTargetGoesToTheMemo()
    {
        QPlainTextEdit memo;
        memo.setPlainText(u"既存"_s);
        QStringList seen;
        // OtherAuthor values are split at line breaks. Rows 0 and 2 both hold 解説B, yet it is
        // listed once, before 挿絵A.
        onModal([&](QWidget *w) {
            auto *d = qobject_cast<TfrmReference *>(w);
            seen = shownLines(d);
            QVERIFY(d->findChild<QListView *>(u"ListBoxReference"_s)->hasFocus());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); // the first line, selected at opening
        });
        QCOMPARE(ReferenceSelect(nullptr, m_prompts, source(), nullptr, &memo, u"o"_s, OtherAuthor), -1);
        QCOMPARE(seen, (QStringList{u"解説B"_s, u"挿絵A"_s})); // each line of a multi-line value
        // With no target field the choice is appended to the memo on its own line, ending in a
        // line break. The call returns -1 even though a line was chosen.
        QCOMPARE(memo.toPlainText(), u"既存\n解説B\n"_s);
    }

    // A filter matching no row and an empty row list both show the same prompt and return -1
    // without any dialog. So no onModal is set, and the program ini is never created.
    void pickListWithoutValuesSaysSo()
    {
        QLineEdit target;
        QCOMPARE(ReferenceSelect(nullptr, m_prompts, source(), &target, nullptr, u"x"_s, Title, Author1, u"誰か"_s), -1);
        Rows none;
        ReferenceSource empty = source();
        empty.rows = &none;
        QCOMPARE(ReferenceSelect(nullptr, m_prompts, empty, &target, nullptr, u"x"_s, Title), -1);
        QCOMPARE(m_prompts.texts(), (QStringList{u"参照できるデータがありません"_s, u"参照できるデータがありません"_s}));
        QVERIFY(!QFileInfo::exists(m_programIni)); // no dialog, no size written
    }

    // The size is stored under RePosition, keyed by the target's object name plus _Width and
    // _Height. It is written even when the dialog is rejected, and the next opening restores it.
    void pickListReopensWithItsSize()
    {
        QLineEdit target;
        target.setObjectName(u"txtSeries"_s);
        // Row 0 gets a Series value so the list is not empty; m_rows is restored at the end of the
        // test.
        rowsWithSeries();
        onModal([](QWidget *w) {
            w->resize(500, 260);
            qobject_cast<QDialog *>(w)->reject();
        });
        ReferenceSelect(nullptr, m_prompts, source(), &target, nullptr, u"s"_s, Series);
        const IniFile ini(m_programIni);
        QCOMPARE(ini.readInteger(u"RePosition"_s, u"txtSeries_Width"_s, 0), 500);
        QCOMPARE(ini.readInteger(u"RePosition"_s, u"txtSeries_Height"_s, 0), 260);
        QSize reopened;
        onModal([&](QWidget *w) {
            reopened = w->size();
            qobject_cast<QDialog *>(w)->reject();
        });
        ReferenceSelect(nullptr, m_prompts, source(), &target, nullptr, u"s"_s, Series);
        QCOMPARE(reopened, QSize(500, 260));
        m_rows = sampleRows();
    }

    void carryOverKeepsShownTitleKeysChecked()
    {
        // Key 0 (Title) and key 8 (Publication) are shown. They appear as list items 1 and 12, so
        // list positions differ from key indexes.
        TitleKeyShown shown{};
        shown[0] = true; // Title
        shown[8] = true; // Publication
        TfrmEntrySet dlg(m_dataDir, m_programIni, ItemNames(), shown, m_rows, m_prompts);
        auto *list = dlg.findChild<QListWidget *>(u"ClbNewVolume"_s);
        QVERIFY(list);
        // The list holds one line per carry-over key, kVolumeClearKeys in all, even with an empty
        // settings file.
        QCOMPARE(list->count(), kVolumeClearKeys);
        QCOMPARE(list->item(1)->text(), ItemNames().itemName(Title));
        QCOMPARE(list->item(1)->checkState(), Qt::Checked);   // forced although the file is empty
        QCOMPARE(list->item(12)->checkState(), Qt::Checked);
        QCOMPARE(list->item(2)->checkState(), Qt::Unchecked); // TitleKana not shown
        list->item(1)->setCheckState(Qt::Unchecked);
        QCOMPARE(list->item(1)->checkState(), Qt::Checked);   // undone at once
        list->item(20)->setCheckState(Qt::Checked);
        list->item(20)->setCheckState(Qt::Unchecked);
        QCOMPARE(list->item(20)->checkState(), Qt::Unchecked);
    }

    void entrySettingsRoundTrip()
    {
        EntryDefaults stored;
        stored.readOutSet = false;
        stored.referenceSort = false;
        stored.taxSet = u"税込8"_s;
        stored.volumeClear[30] = true;
        QVERIFY(writeEntryDefaults(m_dataDir, stored));
        OutSoft soft;
        soft.edit = u"/usr/bin/mousepad"_s;
        QVERIFY(writeOutSoft(m_programIni, soft));

        TitleKeyShown shown{};
        shown[0] = true;
        TfrmEntrySet dlg(m_dataDir, m_programIni, ItemNames(), shown, m_rows, m_prompts);
        QCOMPARE(dlg.windowTitle(), u"登録画面設定"_s);
        auto *tabs = dlg.findChild<QTabWidget *>();
        QCOMPARE(tabs->tabText(0), u"タイトル登録"_s);
        QCOMPARE(tabs->tabText(1), u"詳細登録"_s);
        QCOMPARE(tabs->tabText(2), u"その他"_s);
        // RdobTitle02 stands for sorting off. Choosing RdobTitle01 later saves referenceSort as
        // true.
        QVERIFY(dlg.findChild<QRadioButton *>(u"RdobTitle02"_s)->isChecked());
        QCOMPARE(dlg.findChild<QComboBox *>(u"cmbDetails02"_s)->currentText(), u"税込8"_s);
        QCOMPARE(dlg.findChild<QLineEdit *>(u"txtEditPash"_s)->text(), u"/usr/bin/mousepad"_s);
        QCOMPARE(dlg.findChild<QCheckBox *>(u"chkbTitleKind"_s)->text(), u"自動入力（分類/サイズ）"_s
                                                                           .replace(u"分類"_s, ItemNames().itemName(Kind))
                                                                           .replace(u"サイズ"_s, ItemNames().itemName(Size)));
        // Drop-downs: the defaults, then the collection's own values.
        auto *purachase = dlg.findChild<QComboBox *>(u"cmbDetails01"_s);
        // Two default items, then 予約 taken from row 0's Purachase.
        QCOMPARE(purachase->count(), 3);
        QCOMPARE(purachase->itemText(2), u"予約"_s);
        QCOMPARE(dlg.findChild<QComboBox *>(u"cmbOther02"_s)->itemText(2), u"途中"_s);
        QCOMPARE(dlg.findChild<QComboBox *>(u"cmbDetails02"_s)->lineEdit()->maxLength(), 5);
        // The read state to set follows its check box.
        auto *readOut = dlg.findChild<QCheckBox *>(u"chkOther01"_s);
        auto *readOutText = dlg.findChild<QComboBox *>(u"cmbOther02"_s);
        // The read-state box starts disabled because readOutSet was stored false. Checking
        // chkOther01 enables it.
        QVERIFY(!readOutText->isEnabled());
        readOut->setChecked(true);
        QVERIFY(readOutText->isEnabled());
        readOutText->setEditText(u"途中"_s);

        // Cancel writes nothing.
        const QByteArray before = fileBytes(dataFile(m_dataDir, u"Setting.ini"_s));
        // Cancel leaves Setting.ini byte for byte the same. The dialog object stays alive, so the
        // edits and the OK click below still apply to it.
        dlg.findChild<QPushButton *>(u"BtnCancel"_s)->click();
        QCOMPARE(fileBytes(dataFile(m_dataDir, u"Setting.ini"_s)), before);

        dlg.findChild<QRadioButton *>(u"RdobTitle01"_s)->setChecked(true);
        // chkOther03 is what comes back as dateOutSet.
        dlg.findChild<QCheckBox *>(u"chkOther03"_s)->setChecked(true);
        dlg.findChild<QLineEdit *>(u"txtOpenPash"_s)->setText(u"/usr/bin/xdg-open"_s);
        dlg.findChild<QPushButton *>(u"BtnOK"_s)->click();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));

        const EntryDefaults e = readEntryDefaults(m_dataDir);
        QVERIFY(e.referenceSort);
        QVERIFY(e.readOutSet);
        QCOMPARE(e.readOutSetTxt, u"途中"_s);
        QVERIFY(e.dateOutSet);
        QCOMPARE(e.taxSet, u"税込8"_s);
        QVERIFY(e.volumeClear[30]);
        QVERIFY(e.volumeClear[1]);  // the forced line is written checked
        QVERIFY(!e.volumeClear[2]);
        const OutSoft o = readOutSoft(m_programIni);
        QCOMPARE(o.edit, u"/usr/bin/mousepad"_s);
        QCOMPARE(o.openApp, u"/usr/bin/xdg-open"_s);
        // Saved settings files start with the same two bytes that the item editor and the code
        // tables also produce.
        QCOMPARE(fileBytes(dataFile(m_dataDir, u"Setting.ini"_s)).left(2), QByteArray("\xFF\xFE", 2));
        QVERIFY(m_prompts.shown.empty());
    }

    // On this system programs carry no ".exe": the chooser keeps the
    // caption but offers any executable file.
    void programChooserTakesAnExecutable()
    {
        // A file the owner can execute, with no extension, so the chooser must accept it despite
        // its one filter caption.
        const QString program = m_home.filePath(u"bin/editor"_s);
        QVERIFY(QDir().mkpath(m_home.filePath(u"bin"_s)));
        QFile f(program);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        QVERIFY(f.setPermissions(f.permissions() | QFileDevice::ExeOwner));
        TfrmEntrySet dlg(m_dataDir, m_programIni, ItemNames(), TitleKeyShown{}, m_rows, m_prompts);
        QStringList filters;
        onModal([&](QWidget *w) {
            auto *chooser = qobject_cast<QFileDialog *>(w);
            QVERIFY(chooser);
            filters = chooser->nameFilters();
            chooser->setDirectory(m_home.filePath(u"bin"_s));
            chooser->selectFile(program);
            // accept is invoked by name, as a slot, so the dialog's own accept path fills the path
            // field.
            QMetaObject::invokeMethod(chooser, "accept");
        });
        dlg.findChild<QPushButton *>(u"BtnReference01"_s)->click();
        QCOMPARE(filters.size(), 1);
        // (Qt folds the ideographic space of a filter caption into a space.)
        QVERIFY(filters[0].startsWith(u"実行ファイル　（*.exe）"_s.simplified()));
        QCOMPARE(dlg.findChild<QLineEdit *>(u"txtEditPash"_s)->text(), program);
    }

    void itemEditorWritesTheMenuFile()
    {
        // The lines passed in fill the memo, one per line.
        TfrmItemEdit dlg(u"メニュー修正"_s, {u"初版"_s, u"帯付き"_s}, m_dataDir, m_prompts);
        auto *memo = dlg.findChild<QPlainTextEdit *>(u"txtEdit"_s);
        QCOMPARE(memo->toPlainText(), u"初版\n帯付き"_s);
        memo->appendPlainText(u"サイン本"_s);
        // OK writes the memo into the data folder's comDetaisNote file. readDetailsNoteMenu reads
        // back all three lines, in order.
        dlg.findChild<QPushButton *>(u"btnOK"_s)->click();
        const QString path = dataFile(m_dataDir, u"comDetaisNote"_s);
        QCOMPARE(fileBytes(path).left(2), QByteArray("\xFF\xFE", 2));
        QCOMPARE(readDetailsNoteMenu(m_dataDir), (QStringList{u"初版"_s, u"帯付き"_s, u"サイン本"_s}));
    }

    void kindCodeDialogWritesTheTables()
    {
        ItemNames names;
        // Building the dialog creates the three kCodeIni table files; the loop below checks they
        // exist before any button is pressed.
        TfrmKindCodeRevision dlg(m_dataDir, names, m_prompts);
        QCOMPARE(dlg.windowTitle(), names.itemName(KindCD) + u"修正"_s);
        for (int t = 0; t < 3; ++t)
            QVERIFY(QFileInfo::exists(dataFile(m_dataDir, QLatin1String(kCodeIni[t]))));
        auto *audience = dlg.findChild<QPlainTextEdit *>(u"txtKind1"_s);
        QVERIFY(audience->toPlainText().startsWith(u"[Code1]\n0=一般\n"_s));
        QVERIFY(dlg.findChild<QPlainTextEdit *>(u"txtKind3"_s)->toPlainText().contains(u"\n93=日本文学、小説・物語\n"_s));
        QCOMPARE(dlg.findChild<QLabel *>(u"lblMessage"_s)->textFormat(), Qt::PlainText);

        // Entry 4 of the first table starts empty; filling it and pressing OK writes the tables.
        audience->setPlainText(audience->toPlainText().replace(u"4=\n"_s, u"4=検定教科書\n"_s));
        dlg.findChild<QPushButton *>(u"BtnOK"_s)->click();
        QCOMPARE(fileBytes(dataFile(m_dataDir, u"Code0.ini"_s)).left(2), QByteArray("\xFF\xFE", 2));
        // Looking up code 4093 now resolves its audience through the edited entry 4.
        QCOMPARE(KindCDSet(m_dataDir, u"4093"_s).audience, u"検定教科書"_s);

        // Reopening does not write the tables again; Cancel keeps them.
        const QByteArray saved = fileBytes(dataFile(m_dataDir, u"Code0.ini"_s));
        // A second dialog over the same folder leaves the saved file as it was. Its edit then dies
        // with Cancel.
        TfrmKindCodeRevision again(m_dataDir, names, m_prompts);
        again.findChild<QPlainTextEdit *>(u"txtKind1"_s)->setPlainText(u"[Code1]\n"_s);
        again.findChild<QPushButton *>(u"BtnCancel"_s)->click();
        QCOMPARE(fileBytes(dataFile(m_dataDir, u"Code0.ini"_s)), saved);
        QVERIFY(m_prompts.shown.empty());
    }

    // With KORVEL_SHOTS set, each dialog with Japanese text is saved to
    // /tmp/shot-entryset-*.png for a look.
    void screenshots()
    {
        // The test is skipped unless the variable is set, so normal runs write no files to /tmp.
        if (qEnvironmentVariableIsEmpty("KORVEL_SHOTS")) QSKIP("KORVEL_SHOTS not set");
        TitleKeyShown shown{};
        shown[0] = shown[2] = shown[8] = true;
        TfrmEntrySet set(m_dataDir, m_programIni, ItemNames(), shown, m_rows, m_prompts);
        set.show();
        auto *tabs = set.findChild<QTabWidget *>();
        // Each tab is made current and given 50 ms to paint before the grab.
        for (int i = 0; i < 3; ++i) {
            tabs->setCurrentIndex(i);
            QTest::qWait(50);
            QVERIFY(set.grab().save(u"/tmp/shot-entryset-%1.png"_s.arg(i)));
        }
        ReferenceIndex index(&m_rows);
        TfrmReference ref(index, Title);
        ref.setWindowTitle(u"タイトル参照"_s);
        ref.setLines(index.fill({Title, 0, {}, true}));
        ref.show();
        QTest::qWait(50);
        QVERIFY(ref.grab().save(u"/tmp/shot-entryset-reference.png"_s));
        TfrmKindCodeRevision kind(m_dataDir, ItemNames(), m_prompts);
        kind.show();
        QTest::qWait(50);
        QVERIFY(kind.grab().save(u"/tmp/shot-entryset-kindcode.png"_s));
        TfrmItemEdit edit(u"詳細メモ1メニュー修正"_s, {u"初版"_s, u"帯付き"_s}, m_dataDir, m_prompts);
        edit.show();
        QTest::qWait(50);
        QVERIFY(edit.grab().save(u"/tmp/shot-entryset-itemedit.png"_s));
    }

private:
    // Only row 0 gets a Series value. The caller restores m_rows with sampleRows afterwards.
    void rowsWithSeries()
    {
        m_rows[0].setItem(Series, u"新潮文庫"_s);
    }
};

// QTEST_MAIN supplies the application object the modal dialogs need and runs each private slot,
// calling init before every test.
QTEST_MAIN(TestEntryDialogs)
#include "tst_entrydialogs.moc"
