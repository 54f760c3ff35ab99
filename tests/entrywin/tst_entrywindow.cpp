// The entry window as a desktop window: its message boxes open over it and
// leave the user in it, it keeps its size and its buttons on a small screen,
// every button and pick list is reached from the keyboard, its questions
// and captions read right, and the external editor works without NOTEPAD.
#include "EntryWindowHost.h"
#include "../mainwin/MainTestRows.h"
#include "ProgramHomeFixture.h"
#include "Settings.h"
#include "TfrmEntry.h"
#include "TfrmEntrySet.h"
#include "TfrmMain.h"
#include "TfrmReference.h"

#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using namespace korvel;
using korvel::test::RecordingPrompts;
using namespace Qt::StringLiterals;

namespace {

// Answers every message box that opens with `answer`, noting its text and
// parent, as a user would click it.
class BoxAnswerer {
public:
    struct Seen { QString text; QPointer<QWidget> parent; };
    explicit BoxAnswerer(QMessageBox::StandardButton answer) : m_answer(answer)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // The note that waits for the external editor closes by itself.
            if (!box || !box->isVisible() || box->objectName() == u"EditorWait")
                return;
            seen.push_back({box->text(), box->parentWidget()});
            QAbstractButton *b = box->button(m_answer);
            (b ? b : box->buttons().value(0))->click();
        });
        m_timer.start(10);
    }
    QStringList texts() const
    {
        QStringList t;
        for (const Seen &s : seen)
            t << s.text;
        return t;
    }
    QList<Seen> seen;

private:
    QMessageBox::StandardButton m_answer;
    QTimer m_timer;
};

// A shell script in `dir` that writes its leading arguments, what the file
// held and "+編集" into the file, the last argument.
QString writeEditorScript(const QString &dir, const QString &name)
{
    const QString path = dir + u'/' + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write("#!/bin/sh\n"
            "out=''\n"
            "while [ $# -gt 1 ]; do out=\"$out$1 \"; shift; done\n"
            "IFS= read -r old < \"$1\"\n"
            "printf '%s%s+\xE7\xB7\xA8\xE9\x9B\x86' \"$out\" \"$old\" > \"$1\"\n");
    f.close();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

class TstEntryWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void messageBoxesStayWithTheEntryWindow_data();
    void messageBoxesStayWithTheEntryWindow();
    void keepsItsSizeAndButtonsAfterALookup();
    void opensInsideTheScreen();
    void smallButtonsTakeTheFocusInRowOrder();
    void pickListOpensFromTheKeyboard_data();
    void pickListOpensFromTheKeyboard();
    void untitledEntryAsksAboutTheInput();
    void itemsOfOneNameAreToldApart();
    void editorFromTheEnvironment_data();
    void editorFromTheEnvironment();
    void editorThroughTheDesktop();
    void screenshotAfterALookup();

private:
    // The main window with the program's own message boxes; the entry
    // window shows its own, as the program sets it up.
    std::unique_ptr<TfrmMain> makeWindow(const QList<test::RowSpec> &rows = {});
    TfrmEntry *openNew(TfrmMain &w);
    TfrmEntry *openRow(TfrmMain &w, int row);
    // Gives `field` the focus in the active entry window.
    static void focusField(TfrmEntry *e, QWidget *field);
    // A lookup's answer with long texts, merged while the lookup panel shows.
    static void mergeLongLookup(TfrmEntry *e);
    static QLineEdit *edit(QWidget *w, const char *name) { return w->findChild<QLineEdit *>(QLatin1String(name)); }
    static QPushButton *button(QWidget *w, const char *name)
    {
        return w->findChild<QPushButton *>(QLatin1String(name));
    }

    std::unique_ptr<QTemporaryDir> m_home;
    ProgramPaths m_paths;
    RecordingPrompts m_unused;
    QByteArray m_path;
};

void TstEntryWindow::init()
{
    test::startProgramHome(m_home, m_paths, m_unused);
    m_path = qgetenv("PATH");
    // The editor tests say which editor there is.
    qunsetenv("VISUAL");
    qunsetenv("EDITOR");
}

void TstEntryWindow::cleanup()
{
    qputenv("PATH", m_path);
    m_home.reset();
}

std::unique_ptr<TfrmMain> TstEntryWindow::makeWindow(const QList<test::RowSpec> &rows)
{
    const QString dir = m_home->filePath(u"data"_s);
    if (!rows.isEmpty())
        [&] { QVERIFY(test::writeCollection(dir, rows)); }();
    auto w = std::make_unique<TfrmMain>(m_paths, nullptr);
    w->entryHost().setWindowMessageBoxes(true);
    w->show();
    return w;
}

TfrmEntry *TstEntryWindow::openNew(TfrmMain &w)
{
    TfrmEntry *e = w.entryHost().openNew();
    if (e && !QTest::qWaitForWindowActive(e))
        return nullptr;
    return e;
}

TfrmEntry *TstEntryWindow::openRow(TfrmMain &w, int row)
{
    w.session().setCurrentRow(row);
    w.session().setRowCommandsFor(ListKind::Details);
    TfrmEntry *e = w.entryHost().openForRevision(ListKind::Details);
    if (e && !QTest::qWaitForWindowActive(e))
        return nullptr;
    return e;
}

void TstEntryWindow::focusField(TfrmEntry *e, QWidget *field)
{
    auto *tabs = e->findChild<QTabWidget *>(u"PageControlEntry"_s);
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->widget(i)->isAncestorOf(field))
            tabs->setCurrentIndex(i);
    field->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), field);
}

void TstEntryWindow::mergeLongLookup(TfrmEntry *e)
{
    QWidget *panel = e->findChild<QWidget *>(u"pnlISBNSearchMessage"_s);
    panel->show();
    e->EntryWaitBarEntryView(1, 2);
    TBase found;
    found.setItem(ISBN, u"9784101092058"_s);
    found.setItem(Title, QString(u"とても長い書名の本"_s).repeated(12));
    found.setItem(SubTitle, QString(u"副題"_s).repeated(40));
    found.setItem(Author1, u"夏目漱石"_s);
    found.setItem(Publication, QString(u"出版社"_s).repeated(30));
    found.setItem(KindCD, u"0193"_s);
    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines << u"%1 行目の内容紹介。"_s.arg(i + 1).repeated(4);
    found.setItem(Memo, lines.join(u'\n'));
    found.setItem(OtherAuthor, lines.mid(0, 12).join(u'\n'));
    e->ItemDLShow(found);
    auto *tabs = e->findChild<QTabWidget *>(u"PageControlEntry"_s);
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        QTest::qWait(20);
    }
    panel->hide();
    QTest::qWait(20);
}

// After each of these messages the entry window is still in front and the
// next keystroke goes to the field the user was in.
void TstEntryWindow::messageBoxesStayWithTheEntryWindow_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("message"); // empty: no message
    QTest::addColumn<bool>("fromEntry");  // the box belongs to the entry window
    QTest::newRow("delete") << u"delete"_s << u"txtTitle"_s << u"削除します。よろしいですか。"_s << true;
    QTest::newRow("empty pick list") << u"pick"_s << u"txtSeries"_s << u"参照できるデータがありません"_s << true;
    QTest::newRow("duplicate code") << u"lookup"_s << u"txtISBN"_s
                                    << u"ISBNが重複しているデータがあります。検索を続けますか。"_s << true;
    QTest::newRow("no editor") << u"editor"_s << u"txtOtherAuthor"_s << u"外部エディタが見つかりません。"_s << true;
    QTest::newRow("first save") << u"save"_s << u"txtTitle"_s << QString() << true;
    // The data file's own messages are the main window's; the user still
    // comes back to the entry window.
    QTest::newRow("file changed meanwhile") << u"stale"_s << u"txtTitle"_s << u"最新のデータが存在します。"_s
                                            << false;
}

void TstEntryWindow::messageBoxesStayWithTheEntryWindow()
{
    QFETCH(QString, action);
    QFETCH(QString, field);
    QFETCH(QString, message);
    QFETCH(bool, fromEntry);
    const bool empty = action == u"pick" || action == u"save";
    auto w = makeWindow(empty ? QList<test::RowSpec>{} : QList<test::RowSpec>{{"猫", "1", "夏目漱石", "", ""}});
    if (action == u"lookup")
        QVERIFY(w->session().collection().SetItemOnRows(ISBN - 1, u"9784101092058"_s, {0}));
    TfrmEntry *e = action == u"delete" ? openRow(*w, 0) : openNew(*w);
    QVERIFY(e);
    QWidget *target = e->findChild<QWidget *>(field);
    focusField(e, target);

    // The user answers No / Cancel; a stray box of the main window is
    // answered too, and shows up below as the wrong parent.
    BoxAnswerer boxes(action == u"lookup" ? QMessageBox::No : QMessageBox::Cancel);
    if (action == u"delete") {
        QTest::keyClick(e->windowHandle(), Qt::Key_C, Qt::AltModifier);
    } else if (action == u"pick") {
        QTest::keyClick(target, Qt::Key_F4);
    } else if (action == u"lookup") {
        QTest::keyClicks(target, u"9784101092058"_s);
        QTest::keyClick(target, Qt::Key_Return);
    } else if (action == u"editor") {
        qputenv("PATH", m_home->filePath(u"no-programs"_s).toUtf8());
        button(e, "btnOtherAuthorEdit")->click();
    } else if (action == u"save") {
        QTest::keyClicks(target, u"Alpha"_s);
        QTest::keyClick(e->windowHandle(), Qt::Key_S, Qt::AltModifier);
        QTRY_COMPARE(w->session().rows().size(), size_t(1));
    } else {
        // Another copy of the program wrote the file since it was read.
        QTest::qWait(20);
        QVERIFY(test::writeCollection(m_home->filePath(u"data"_s), {{"猫", "1", "", "", ""}, {"犬", "1", "", "", ""}}));
        QTest::keyClicks(target, u"Alpha"_s);
        QTest::keyClick(e->windowHandle(), Qt::Key_S, Qt::AltModifier);
    }
    QTest::qWait(150); // a button's mnemonic clicks it once its press animation has run
    QTRY_COMPARE(boxes.seen.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
        QVERIFY2(boxes.seen.first().text.startsWith(message), qPrintable(boxes.seen.first().text));
        QCOMPARE(boxes.seen.first().parent.data(), fromEntry ? static_cast<QWidget *>(e) : w.get());
    }

    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(e));
    QCOMPARE(QApplication::focusWidget(), target);
    // The next key goes to the field, through the window that has the focus.
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Z);
    const QString text = qobject_cast<QLineEdit *>(target) ? qobject_cast<QLineEdit *>(target)->text()
                                                           : qobject_cast<QPlainTextEdit *>(target)->toPlainText();
    QVERIFY2(text.endsWith(u'z'), qPrintable(text));
    if (action == u"delete")
        QCOMPARE(w->session().rows().size(), size_t(1));
}

// A lookup shows its panel and fills long texts: the window keeps its size,
// and its buttons stay on the screen.
void TstEntryWindow::keepsItsSizeAndButtonsAfterALookup()
{
    auto w = makeWindow();
    TfrmEntry *e = openNew(*w);
    QVERIFY(e);
    const QSize before = e->size();
    mergeLongLookup(e);
    QCOMPARE(e->size(), before);
    QCOMPARE(edit(e, "txtTitle")->text().size(), 108); // the merge did fill the form
    const QRect screen = e->screen()->availableGeometry();
    QVERIFY2(screen.contains(e->frameGeometry()), qPrintable(u"%1 in %2"_s.arg(QDebug::toString(e->frameGeometry()),
                                                                                 QDebug::toString(screen))));
    for (const char *name : {"btnDetailsSave", "btnVolumeNew", "btnBaseNew", "btnDelete", "btnClose"}) {
        QPushButton *b = button(e, name);
        QVERIFY(b->isVisible());
        const QRect r(b->mapToGlobal(QPoint()), b->size());
        QVERIFY2(screen.contains(r), name);
        // Nothing lies over it: the whole button is drawn.
        QCOMPARE(b->visibleRegion(), QRegion(b->rect()));
    }
}

// A stored place off the screen, or a screen smaller than the form, still
// shows the whole window.
void TstEntryWindow::opensInsideTheScreen()
{
    auto w = makeWindow();
    QVERIFY(writeEntryWindowPos(w->session().programIni(), {5000, 5000}));
    TfrmEntry *e = openNew(*w);
    QVERIFY(e);
    const QRect screen = e->screen()->availableGeometry();
    QVERIFY2(screen.contains(e->frameGeometry()), qPrintable(QDebug::toString(e->frameGeometry())));
    QVERIFY(e->width() <= screen.width() && e->height() <= screen.height());
}

// The small buttons are reached with Tab right after their field and are
// pressed with Space.
void TstEntryWindow::smallButtonsTakeTheFocusInRowOrder()
{
    auto w = makeWindow({{"猫", "1", "夏目漱石", "", ""}});
    TfrmEntry *e = openNew(*w);
    QVERIFY(e);
    for (const char *name : {"BtnBaseNetSearch", "btnISBNSet", "btnTitleReference", "btnOtherAuthorEdit",
                             "btnKindCodeRevision", "btnEntrySet", "btnMemoEdit", "BtnOpenLink", "btnOpenNote1",
                             "btnOtherNote3Edit", "btnCavinetReference"}) {
        QPushButton *b = button(e, name);
        QVERIFY2(b && (b->focusPolicy() & Qt::TabFocus), name);
        focusField(e, b);
    }
    // Tab walks a row from its field over its buttons to the next field.
    focusField(e, edit(e, "txtISBN"));
    const QStringList chain{u"BtnBaseNetSearch"_s, u"btnScan"_s, u"btnISBNSet"_s, u"txtTitle"_s, u"btnTitleReference"_s,
                            u"txtTitleKana"_s, u"btnTitleKanaReference"_s, u"txtSubTitle"_s};
    for (const QString &next : chain) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), next);
    }
    // Space on a pick-list button opens its list; Enter takes the first line.
    focusField(e, edit(e, "txtAuthor1"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), button(e, "btnAuthor1Reference"));
    bool listed = false;
    QTimer::singleShot(0, [&listed] {
        auto *dialog = qobject_cast<TfrmReference *>(QApplication::activeModalWidget());
        listed = dialog != nullptr;
        if (dialog)
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
    });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTRY_VERIFY(listed);
    QTRY_COMPARE(edit(e, "txtAuthor1")->text(), u"夏目漱石"_s);
}

void TstEntryWindow::pickListOpensFromTheKeyboard_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("F4 in a line") << u"txtAuthor1"_s << int(Qt::Key_F4) << int(Qt::NoModifier) << u"夏目漱石"_s;
    QTest::newRow("Alt+Down in a line") << u"txtTitle"_s << int(Qt::Key_Down) << int(Qt::AltModifier) << u"猫"_s;
    QTest::newRow("F4 in a memo") << u"txtBaseNote1"_s << int(Qt::Key_F4) << int(Qt::NoModifier) << u"初版"_s;
}

// F4 and Alt+Down on a field open its pick list, as on a drop-down; the
// choice fills the field and the focus comes back to it.
void TstEntryWindow::pickListOpensFromTheKeyboard()
{
    QFETCH(QString, field);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, chosen);
    auto w = makeWindow({{"猫", "1", "夏目漱石", "", ""}});
    QVERIFY(w->session().collection().SetItemOnRows(BaseNote1 - 1, u"初版"_s, {0}));
    TfrmEntry *e = openNew(*w);
    QVERIFY(e);
    QWidget *target = e->findChild<QWidget *>(field);
    focusField(e, target);
    QString caption;
    QTimer::singleShot(0, [&caption] {
        auto *dialog = qobject_cast<TfrmReference *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        caption = dialog->windowTitle();
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
    });
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY2(!caption.isEmpty(), "no pick list opened");
    const QString text = qobject_cast<QLineEdit *>(target) ? qobject_cast<QLineEdit *>(target)->text()
                                                           : qobject_cast<QPlainTextEdit *>(target)->toPlainText();
    QCOMPARE(text, chosen);
    QTRY_COMPARE(QApplication::focusWidget(), target);
}

// Closing an entry without a title asks about "the input", not "【】".
void TstEntryWindow::untitledEntryAsksAboutTheInput()
{
    auto w = makeWindow();
    TfrmEntry *e = openNew(*w);
    QVERIFY(e);
    focusField(e, edit(e, "txtAuthor1"));
    QTest::keyClicks(QApplication::focusWidget(), u"Soseki"_s);
    BoxAnswerer boxes(QMessageBox::Cancel);
    QVERIFY(!e->close());
    QCOMPARE(boxes.texts(), QStringList{u"入力内容は保存されていません。保存しますか。"_s});
    QCOMPARE(boxes.seen.first().parent.data(), static_cast<QWidget *>(e));
    QVERIFY(e->isVisible()); // Cancel keeps the window and what was typed
    QCOMPARE(edit(e, "txtAuthor1")->text(), u"Soseki"_s);
}

// The notes of the tabs share the name 備考1 and the two taxes 消費税: the
// pick list of one note and the carry-over list say which one is meant,
// from the item names of the folder.
void TstEntryWindow::itemsOfOneNameAreToldApart()
{
    auto w = makeWindow({{"猫", "1", "夏目漱石", "", ""}});
    QVERIFY(w->session().collection().SetItemOnRows(BaseNote1 - 1, u"初版"_s, {0}));
    TfrmEntry *e = openNew(*w);
    QVERIFY(e);
    QString caption;
    QTimer::singleShot(0, [&caption] {
        if (auto *dialog = qobject_cast<TfrmReference *>(QApplication::activeModalWidget())) {
            caption = dialog->windowTitle();
            dialog->reject();
        }
    });
    button(e, "btnBaseNote1Referencd")->click();
    QCOMPARE(caption, u"備考1（タイトル登録）参照"_s);

    TfrmEntrySet settings(w->session(), e);
    auto *list = settings.findChild<QListWidget *>(u"ClbNewVolume"_s);
    QVERIFY(list);
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    QCOMPARE(QSet<QString>(lines.begin(), lines.end()).size(), lines.size());
    QVERIFY(lines.contains(u"消費税（定価）"_s) && lines.contains(u"消費税（購入価格）"_s));
    QVERIFY(lines.contains(u"備考1（詳細登録）"_s) && lines.contains(u"備考1（日付）"_s));
}

void TstEntryWindow::editorFromTheEnvironment_data()
{
    QTest::addColumn<QString>("setting"); // "script": the test's editor script
    QTest::addColumn<QString>("visual");
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("edited");
    QTest::newRow("VISUAL first") << u""_s << u"script --visual"_s << u"script --editor"_s << u"--visual 元+編集"_s;
    QTest::newRow("EDITOR next") << u"NOTEPAD.EXE"_s << QString() << u"script --editor"_s << u"--editor 元+編集"_s;
    QTest::newRow("a chosen editor wins") << u"script"_s << u"script --visual"_s << QString() << u"元+編集"_s;
}

// Without a chosen editor (or with the old NOTEPAD.EXE default) 編 uses
// $VISUAL, then $EDITOR; the text goes there and back as typed.
void TstEntryWindow::editorFromTheEnvironment()
{
    QFETCH(QString, setting);
    QFETCH(QString, visual);
    QFETCH(QString, editor);
    QFETCH(QString, edited);
    const QString script = writeEditorScript(m_home->path(), u"edit.sh"_s);
    QVERIFY(!script.isEmpty());
    auto resolve = [&script](QString v) { return v.replace(u"script"_s, script); };
    if (!visual.isEmpty())
        qputenv("VISUAL", resolve(visual).toUtf8());
    if (!editor.isEmpty())
        qputenv("EDITOR", resolve(editor).toUtf8());
    auto w = makeWindow();
    OutSoft soft;
    soft.edit = resolve(setting);
    QVERIFY(writeOutSoft(w->session().programIni(), soft));
    {
        // The settings dialog shows the old default as "not chosen".
        TfrmEntrySet settings(w->session());
        QCOMPARE(settings.findChild<QLineEdit *>(u"txtEditPash"_s)->text(),
                 setting == u"NOTEPAD.EXE" ? QString() : soft.edit);
    }
    TfrmEntry *e = openNew(*w);
    QVERIFY(e);
    auto *memo = e->findChild<QPlainTextEdit *>(u"txtOtherAuthor"_s);
    memo->setPlainText(u"元"_s);
    BoxAnswerer boxes(QMessageBox::Ok); // none expected
    button(e, "btnOtherAuthorEdit")->click();
    QTRY_COMPARE(memo->toPlainText(), edited);
    QVERIFY2(boxes.seen.isEmpty(), qPrintable(boxes.texts().join(u'|')));
    QVERIFY(QDir(m_paths.tempDir).entryList({u"temp*"_s}).isEmpty());
}

// With no editor named anywhere the desktop's opener (xdg-open) edits the
// file. It returns at once, so the window asks the user to say when the
// editing is saved; Cancel keeps the field as it was.
void TstEntryWindow::editorThroughTheDesktop()
{
    const QString bin = m_home->filePath(u"bin"_s);
    QVERIFY(QDir().mkpath(bin));
    QVERIFY(!writeEditorScript(bin, u"xdg-open"_s).isEmpty());
    qputenv("PATH", bin.toUtf8());
    auto w = makeWindow();
    TfrmEntry *e = openNew(*w);
    QVERIFY(e);
    auto *memo = e->findChild<QPlainTextEdit *>(u"txtOtherAuthor"_s);
    focusField(e, memo);
    memo->setPlainText(u"元"_s);
    for (const char *answer : {"btnEditorCancel", "btnEditorDone"}) {
        QPointer<QWidget> noteParent;
        QString noteText;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&, answer] {
            auto *note = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!note || !note->isVisible() || note->objectName() != u"EditorWait")
                return;
            // The user has saved in the editor: the file holds the edit.
            const QString file = m_paths.tempDir + u"/temp_"_s + QString::number(OtherAuthor) + u".txt"_s;
            QFile f(file);
            if (!f.open(QIODevice::ReadOnly) || !f.readAll().contains("+"))
                return;
            noteParent = note->parentWidget();
            noteText = note->text();
            note->findChild<QPushButton *>(QLatin1String(answer))->click();
        });
        poll.start(10);
        button(e, "btnOtherAuthorEdit")->click();
        QCOMPARE(noteParent.data(), static_cast<QWidget *>(e));
        QVERIFY2(noteText.contains(u"「編集終了」"_s), qPrintable(noteText));
        QCOMPARE(memo->toPlainText(), qstrcmp(answer, "btnEditorDone") == 0 ? u"元+編集"_s : u"元"_s);
        QTRY_COMPARE(QApplication::focusWidget(), memo);
    }
    QVERIFY(QDir(m_paths.tempDir).entryList({u"temp*"_s}).isEmpty());
}

// For looking at: the window after a lookup filled long texts. On a real
// display (xcb, e.g. Xvfb at 1366x768) the whole screen is taken too.
void TstEntryWindow::screenshotAfterALookup()
{
    const QByteArray out = qgetenv("KORVEL_SCREENSHOTS");
    if (out.isEmpty())
        QSKIP("KORVEL_SCREENSHOTS names no folder");
    auto w = makeWindow();
    TfrmEntry *e = openNew(*w);
    QVERIFY(e);
    mergeLongLookup(e);
    auto *tabs = e->findChild<QTabWidget *>(u"PageControlEntry"_s);
    const QString dir = QString::fromLocal8Bit(out);
    // While a lookup runs its panel takes room from the form, not the screen.
    QWidget *panel = e->findChild<QWidget *>(u"pnlISBNSearchMessage"_s);
    panel->show();
    QTest::qWait(300);
    QVERIFY(e->grab().save(dir + u"/entry-lookup-running.png"_s));
    panel->hide();
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        QTest::qWait(300);
        QVERIFY(e->grab().save(dir + u"/entry-lookup-tab%1.png"_s.arg(i + 1)));
        if (QGuiApplication::platformName() == u"xcb")
            QProcess::execute(u"import"_s, {u"-window"_s, u"root"_s, dir + u"/entry-lookup-screen%1.png"_s.arg(i + 1)});
    }
}

QTEST_MAIN(TstEntryWindow)
#include "tst_entrywindow.moc"
