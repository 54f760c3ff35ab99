// The print preview and the data-sort dialog as the user drives them:
// zoom, pages, font size, layout options, printing to a PDF read back with
// pdftotext, korvelctl's PDF of the same pages, and a sort chosen in the
// dialog reaching the data file.
#include "Collection.h"
#include "IniFile.h"
#include "ItemNames.h"
#include "PrintFont.h"
#include "RecordingPrompts.h"
#include "RowLine.h"
#include "Settings.h"
#include "TextFile.h"
#include "TfrmDataSort.h"
#include "TfrmPrintPreview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace korvel;
using namespace Qt::StringLiterals;
using korvel::test::RecordingPrompts;

namespace {

// Ten titles, picked in turn by line % 10 in sampleText, so any run of ten or more lines holds
// every one of them, the first and the last included.
const char *const kTitles[] = {"吾輩は猫である", "坊っちゃん", "草枕", "三四郎", "それから", "門", "こころ",
                               "明暗", "The Tale of Genji", "ノルウェイの森"};

// A print text like the search list's: title, volume, publisher, price.
PrintText sampleText(int lines)
{
    // The number after each heading is the column's width in display cells, where a full-width
    // character counts as two; the four widths sum to 40 + 6 + 16 + 10 = 72, the dash count
    // checked in printsThePagesToPdf.
    const std::vector<PrintColumn> columns{{QStringLiteral("タイトル"), 40}, {QStringLiteral("巻"), 6},
                                           {QStringLiteral("出版社"), 16}, {QStringLiteral("定価"), 10}};
    // BuildPrintText asks the callback for one line's cells by index, so the text has a header, a
    // dash line and then `lines` data lines.
    return BuildPrintText(columns, lines, [](int line) {
        return QStringList{QString::fromUtf8(kTitles[line % 10]), QString::number(line / 10 + 1),
                           QStringLiteral("新潮社"), QStringLiteral("1,200円")};
    });
}

// Empty unless KORVEL_SCREENSHOTS is set, and the tests take screenshots only when it is not
// empty.
QString shotDir()
{
    return QString::fromLocal8Bit(qgetenv("KORVEL_SCREENSHOTS"));
}

// What the user does in the size field: type, then leave it.
void typeFontSize(TfrmPrintPreview &w, const QString &text)
{
    w.findChild<QComboBox *>(u"CboFontSize"_s)->setCurrentText(text);
    // Setting the text alone does not lay the pages out again (typedFontSizeAppliesWhenEditingEnds
    // shows this), so the handler for the end of editing is called by hand.
    w.CboFontSizeChange();
}

// code stays -1 when the process timed out or did not exit normally, so a test comparing it with 0
// or with an exit status fails.
struct Run {
    int code = -1;
    QString out, err;
};

Run run(const QString &program, const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    // After two minutes with no exit the default Run is returned: code -1 and empty output.
    if (!p.waitForFinished(120000)) return {};
    // A crash reports -1 rather than whatever exitCode() holds after an abnormal exit.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Returns an empty string when the program is not on the PATH; the callers skip their test on
// that.
QString tool(const char *name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// No character of the Kangxi radicals and the radicals supplement.
bool hasRadicals(const QString &text)
{
    // 0x2E80 to 0x2EFF is the CJK Radicals Supplement block and 0x2F00 to 0x2FDF the Kangxi
    // Radicals block. Both lie in the BMP, so testing each UTF-16 unit is enough.
    for (const QChar c : text)
        if (c.unicode() >= 0x2E80 && c.unicode() < 0x2FE0) return true;
    return false;
}

} // namespace

class TstPrintSort : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test, so every prompt count below starts from zero.
    void init() { m_prompts = RecordingPrompts(); }
    void opensLandscapeAtFullSize();
    void zoomHalvesAndDoublesWithinItsRange();
    void pagesFollowTheFontSize();
    void fontSizeMustBeAWholeNumber();
    void lineCapIsTold();
    void printsThePagesToPdf();
    void printTwinKeepsTheTextAndTheLook();
    void pdfTextKeepsTheCharacters();
    void typedFontSizeAppliesWhenEditingEnds();
    void layoutOptionsAreStoredWithThePrintSettings();
    void korvelctlPrintsThePreviewPagesToPdf();
    void dataSortDialogReadsAndStoresItsKeys();

private:
    // A new high-resolution A4 printer is made for each preview, and the screen DPI is pinned at
    // 96 so that the pixel sizes the tests compare do not depend on the machine.
    std::unique_ptr<TfrmPrintPreview> preview(PrintText text)
    {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printer->setPageSize(QPageSize(QPageSize::A4));
        auto w = std::make_unique<TfrmPrintPreview>(std::move(text), *m_printer, m_prompts);
        w->setScreenDpi(96);
        return w;
    }
    // Held as a member so a test can read back the layout the preview gave it, or point it at a
    // PDF file before printing.
    std::unique_ptr<QPrinter> m_printer;
    RecordingPrompts m_prompts;
};

void TstPrintSort::opensLandscapeAtFullSize()
{
    auto w = preview(sampleText(5));
    // The preview turns the A4 printer to landscape itself; the test never sets the orientation.
    QCOMPARE(m_printer->pageLayout().orientation(), QPageLayout::Landscape);
    // A4 landscape at 96 pixels per inch: Trunc(297 / 10 × 96 / 2.54) × Trunc(210 / 10 × 96 / 2.54).
    QCOMPARE(w->pageSize(), QSize(1122, 793));
    QCOMPARE(w->findChild<QLabel *>(QStringLiteral("lblSL"))->text(), QStringLiteral("100%"));
    QCOMPARE(w->findChild<QLabel *>(QStringLiteral("lblPage"))->text(), QStringLiteral("1/1"));
    QCOMPARE(w->findChild<QLabel *>(QStringLiteral("lblMessage"))->text(),
             QStringLiteral("このプレビューは目安です。実際の印刷結果とは異なります。ご了承ください。"));
    // Some font is chosen; the log line records which one and the list it came from, so a failure
    // on another machine can be traced.
    QVERIFY(!w->findChild<QComboBox *>(QStringLiteral("CboFont"))->currentText().isEmpty());
    qInfo() << "font:" << w->findChild<QComboBox *>(QStringLiteral("CboFont"))->currentText()
            << TfrmPrintPreview::fixedPitchJapaneseFamilies();
    // Header, dashes and five lines on the first page, dark pixels drawn.
    QCOMPARE(w->layout().pages.size(), size_t(1));
    QCOMPARE(w->layout().pages[0].size(), size_t(7));
    // The top-left 400 × 80 pixels hold the header and the first rows, and more than 200 dark
    // pixels there means text was really drawn, not an empty white page.
    const QImage &img = w->pageImage();
    int dark = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 400; ++x) dark += qGray(img.pixel(x, y)) < 128;
    QVERIFY(dark > 200);
}

void TstPrintSort::zoomHalvesAndDoublesWithinItsRange()
{
    auto w = preview(sampleText(5));
    auto *zoom = w->findChild<QLabel *>(QStringLiteral("lblSL"));
    auto *image = w->findChild<QLabel *>(QStringLiteral("ImgPreview"));
    // Enlarging at 100% leaves it unchanged, since 100% is the upper bound.
    w->BtnLClick();
    QCOMPARE(zoom->text(), QStringLiteral("100%"));
    QCOMPARE(image->width(), 1122);
    w->BtnSClick();
    w->BtnSClick();
    // Each shrink halves the zoom: 100, then 50, then 25. At 25% the image is 1122 / 4 = 280 by
    // 793 / 4 = 198, and its 10-pixel offset becomes 2.
    QCOMPARE(zoom->text(), QStringLiteral("25%"));
    QCOMPARE(image->geometry(), QRect(2, 2, 280, 198));
    // 25% is the lower bound, so a third shrink changes nothing.
    w->BtnSClick();
    QCOMPARE(zoom->text(), QStringLiteral("25%"));
    w->BtnLClick();
    w->BtnLClick();
    QCOMPARE(zoom->text(), QStringLiteral("100%"));
    // Back at full size the image sits 10 pixels from the corner.
    QCOMPARE(image->geometry(), QRect(10, 10, 1122, 793));
    // A redraw returns to 100 %.
    w->BtnSClick();
    w->DrawPage();
    QCOMPARE(zoom->text(), QStringLiteral("100%"));
}

void TstPrintSort::pagesFollowTheFontSize()
{
    auto w = preview(sampleText(300));
    auto *label = w->findChild<QLabel *>(QStringLiteral("lblPage"));
    typeFontSize(*w, u"20"_s);
    // At 20 pt the 300 lines need more than four pages, enough to test moving forwards and
    // backwards.
    const int big = w->pageCount();
    QVERIFY(big > 4);
    w->BtnPageEndClick();
    QCOMPARE(w->currentPage(), big);
    w->BtnPageDounClick(); // beyond the last page: nothing
    QCOMPARE(w->currentPage(), big);
    w->BtnPageUPClick();
    QCOMPARE(w->currentPage(), big - 1);
    w->BtnPageEndClick();
    // A smaller font gives fewer pages; the page shown is the one that
    // holds the line the last page began with.
    const int reading = w->layout().pages.back().front().line;
    typeFontSize(*w, u"8"_s);
    QVERIFY(w->pageCount() < big);
    // printPageOfLine returns a page number counted from 1, like currentPage and the page label.
    QCOMPARE(w->currentPage(), printPageOfLine(w->layout(), reading));
    QCOMPARE(label->text(), QString::number(w->currentPage()) + QStringLiteral("/") + QString::number(w->pageCount()));
    w->BtnPageTopClick();
    QCOMPARE(label->text(), QStringLiteral("1/") + QString::number(w->pageCount()));
    // Every row of every page is where the next one starts: no row reaches the edge.
    const int b = 8 * 96 / 72;
    for (const PrintPage &page : w->layout().pages)
        QVERIFY(page.back().y + b < w->pageSize().height());
}

void TstPrintSort::fontSizeMustBeAWholeNumber()
{
    auto w = preview(sampleText(300));
    const int pages = w->pageCount();
    // 9.5 is turned down with one warning, and the layout stays as it was.
    typeFontSize(*w, u"9.5"_s);
    QCOMPARE(m_prompts.shown.size(), size_t(1));
    QCOMPARE(m_prompts.shown[0].kind, QStringLiteral("warning"));
    QCOMPARE(w->pageCount(), pages);
    // The field shows the size in use again, so leaving it asks no more.
    QCOMPARE(w->findChild<QComboBox *>(u"CboFontSize"_s)->currentText(), u"9"_s);
    // Leaving the field a second time finds a whole number and raises no second prompt.
    w->CboFontSizeChange();
    QCOMPARE(m_prompts.shown.size(), size_t(1));
}

void TstPrintSort::lineCapIsTold()
{
    auto w = preview(sampleText(kPrintMaxLines));
    // Five data lines gave seven rows earlier, so kPrintMaxLines data lines with a header and a
    // dash line run two past the cap; the text is cut to kPrintMaxLines and the label names those
    // two.
    QCOMPARE(w->printText().lines.size(), kPrintMaxLines);
    auto *cap = w->findChild<QLabel *>(QStringLiteral("lblLineCap"));
    QVERIFY(!cap->isHidden());
    QVERIFY(cap->text().contains(QStringLiteral("最後の 2 件")));
    auto small = preview(sampleText(10));
    // With ten lines nothing is cut and the label stays hidden.
    QVERIFY(small->findChild<QLabel *>(QStringLiteral("lblLineCap"))->isHidden());
}

void TstPrintSort::printsThePagesToPdf()
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty()) QSKIP("pdftotext (poppler-utils) is not installed");
    QTemporaryDir dir;
    auto w = preview(sampleText(120));
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    // The preview prints to the printer it was given, so pointing that printer at a file makes the
    // print button write a PDF.
    m_printer->setOutputFormat(QPrinter::PdfFormat);
    m_printer->setOutputFileName(pdf);
    w->DrawPage();
    const int pages = w->pageCount();
    QVERIFY(pages >= 2);
    if (!shotDir().isEmpty()) {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QTest::qWait(100);
        QDir().mkpath(shotDir());
        QVERIFY(w->grab().save(shotDir() + QStringLiteral("/print-preview.png")));
        // A second screenshot at 50%, after one shrink from 100%.
        w->BtnSClick();
        QTest::qWait(50);
        QVERIFY(w->grab().save(shotDir() + QStringLiteral("/print-preview-50.png")));
    }
    w->BtnPrintClick();
    QVERIFY(m_prompts.shown.empty());
    // A print without errors closes the dialog as accepted, with no prompt shown.
    QCOMPARE(w->result(), int(QDialog::Accepted));
    // More than 1000 bytes rules out an empty or failed document.
    QVERIFY(QFileInfo(pdf).size() > 1000);

    QProcess p;
    // -layout keeps the columns apart on each line, and "-" sends the text to standard output.
    p.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(text.contains(QStringLiteral("タイトル")), qPrintable(text.left(400)));
    QVERIFY(text.contains(QStringLiteral("出版社")));
    // The dash line is as long as the four column widths together: 72.
    QVERIFY(text.contains(QString(72, u'-')));
    // The first and the last of the ten titles; 120 lines contain both.
    QVERIFY(text.contains(QStringLiteral("吾輩は猫である")));
    QVERIFY(text.contains(QStringLiteral("ノルウェイの森")));
    QCOMPARE(int(text.count(u'\f')), pages); // one form feed after each page
    if (!shotDir().isEmpty()) QFile::copy(pdf, shotDir() + QStringLiteral("/search-list.pdf"));
}

// The font's own map names 入 by the radical ⼊ in a PDF; the twin the
// pages are drawn with names every character by itself and looks the same.
void TstPrintSort::printTwinKeepsTheTextAndTheLook()
{
    const QString noto = u"Noto Sans Mono CJK JP"_s;
    if (!TfrmPrintPreview::fixedPitchJapaneseFamilies().contains(noto)) QSKIP("fonts-noto-cjk is not installed");
    // Each of these eight characters must be reported as misread for the installed font, so the
    // check below shows the twin changes something real.
    const QString misread = pdfMisreadCharacters(QFont(noto));
    for (const QChar c : u"入日文人大一二山"_s) QVERIFY2(misread.contains(c), qPrintable(misread.left(80)));

    PrintFontFace face(noto);
    // The twin is a family of its own, absent from the listed fixed-pitch families, and none of
    // its characters reads back wrong.
    QVERIFY(face.isTwin());
    QVERIFY(isPrintTwinFamily(face.drawingFamily()));
    QVERIFY(!TfrmPrintPreview::fixedPitchJapaneseFamilies().contains(face.drawingFamily()));
    QCOMPARE(pdfMisreadCharacters(QFont(face.drawingFamily())), QString());

    // Draws the same mixed string of kanji, kana, full-width digits and ASCII at 24 pixels onto a
    // white 640 × 40 image.
    const auto draw = [](const QString &family) {
        QImage image(640, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        QFont font(family);
        font.setPixelSize(24);
        p.setFont(font);
        p.drawText(QPointF(2, 30), u"入日文人大中出本 かなカナ ０１２ ABC-"_s);
        return image;
    };
    // Pixel-equal images show that the twin draws the same glyphs as the font it stands for.
    QCOMPARE(draw(face.drawingFamily()), draw(noto));
}

// Common kanji, kana and full-width digits: PDF text that reads back as
// Kangxi radicals (入 as ⼊) cannot be searched or copied.
void TstPrintSort::pdfTextKeepsTheCharacters()
{
    const QString pdftotext = tool("pdftotext");
    if (pdftotext.isEmpty()) QSKIP("pdftotext (poppler-utils) is not installed");
    const QStringList words{u"入門"_s, u"日本文学"_s, u"人間失格"_s, u"大中小"_s, u"出版社"_s, u"一二三"_s,
                            u"上下巻"_s, u"山川草木"_s, u"手紙"_s, u"月と六ペンス"_s, u"水車小屋"_s,
                            u"言語学"_s, u"長い長い話"_s, u"かなカナ"_s, u"０１２３４５６７８９"_s, u"文庫"_s};
    // Two columns, enough to hold each word and its number.
    const std::vector<PrintColumn> columns{{u"タイトル"_s, 24}, {u"巻"_s, 6}};
    PrintText text = BuildPrintText(columns, int(words.size()), [&](int line) {
        return QStringList{words[line], QString::number(line + 1)};
    });
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"kanji.pdf"_s);
    auto w = preview(std::move(text));
    m_printer->setOutputFormat(QPrinter::PdfFormat);
    m_printer->setOutputFileName(pdf);
    // printTo writes straight to the printer, with no button and no dialog result involved.
    QVERIFY(w->printTo(*m_printer));

    const Run r = run(pdftotext, {u"-layout"_s, pdf, u"-"_s});
    QCOMPARE(r.code, 0);
    // Any Kangxi or supplement radical in the text read back fails the test, and the output is
    // shown.
    QVERIFY2(!hasRadicals(r.out), qPrintable(r.out));
    for (const QString &word : words) QVERIFY2(r.out.contains(word), qPrintable(word + u" not in: "_s + r.out));
}

// Typing "20" must not lay the pages out at size 2 (or 20) on the way, and
// the line the user was reading stays where it was in the view.
void TstPrintSort::typedFontSizeAppliesWhenEditingEnds()
{
    auto w = preview(sampleText(600));
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // The window must be active for the key clicks and focus changes below to reach the size
    // field.
    QApplication::setActiveWindow(w.get());
    auto *size = w->findChild<QComboBox *>(u"CboFontSize"_s);
    auto *label = w->findChild<QLabel *>(u"lblPage"_s);
    auto *scroll = w->findChild<QScrollArea *>(u"ScrollBoxPreview"_s)->verticalScrollBar();
    w->BtnPageDounClick();
    w->BtnPageDounClick();
    QCOMPARE(w->currentPage(), 3);
    // pages[2] is page 3, since layout pages count from 0.
    const int reading = w->layout().pages[2].front().line;
    const QString before = label->text();

    size->lineEdit()->setFocus();
    size->lineEdit()->selectAll();
    QTest::keyClick(size->lineEdit(), Qt::Key_2);
    // After each keystroke the page label is unchanged, so no layout was made at size 2 or while
    // the text was being typed.
    QCOMPARE(label->text(), before);
    QTest::keyClick(size->lineEdit(), Qt::Key_0);
    QCOMPARE(label->text(), before);
    QCOMPARE(size->currentText(), u"20"_s);
    QTest::keyClick(size->lineEdit(), Qt::Key_Return);
    QVERIFY(m_prompts.shown.empty());
    // Return only finishes the edit: the dialog is still open, so no default button fired.
    QVERIFY(w->isVisible()); // Enter pressed no button
    QVERIFY(w->pageCount() > 6);
    QCOMPARE(w->currentPage(), printPageOfLine(w->layout(), reading));
    // The line is the first one in the view, as it was.
    const PrintPage &page = w->layout().pages[size_t(w->currentPage() - 1)];
    const auto row = std::find_if(page.begin(), page.end(), [&](const PrintRow &r) { return r.line == reading; });
    QVERIFY(row != page.end());
    // The row is scrolled to the top of the view unless the scroll range is too short, in which
    // case the bar sits at its maximum.
    QCOMPARE(scroll->value(), qMin(scroll->maximum(), row->y));

    // Leaving the field applies what was typed, too.
    const int pagesAt20 = w->pageCount();
    size->lineEdit()->setFocus();
    size->lineEdit()->selectAll();
    QTest::keyClicks(size->lineEdit(), u"13"_s);
    // keyClicks only types, so the layout must still be the one for 20.
    QCOMPARE(w->pageCount(), pagesAt20);
    w->findChild<QSpinBox *>(u"spnColumnSpace"_s)->setFocus();
    // Moving focus to the gap box ends the edit; QTRY_VERIFY waits until the focus-out has been
    // handled.
    QTRY_VERIFY(w->pageCount() < pagesAt20);
    QCOMPARE(w->settings().fontSize, 13);
    QVERIFY(m_prompts.shown.empty());

    // Turning the page shows the next one from its top.
    scroll->setValue(scroll->maximum());
    QVERIFY(scroll->value() > 0);
    w->BtnPageDounClick();
    // A page turn resets the scroll bar to the top even when it was at the bottom.
    QCOMPARE(scroll->value(), 0);
}

// A gap between the columns and a list line's rows kept on one page, both
// off until chosen, stored with the print settings and read back.
void TstPrintSort::layoutOptionsAreStoredWithThePrintSettings()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(u"Setting.ini"_s);
    {
        IniFile f(ini);
        f.writeInteger(u"Print Setting"_s, u"FontSize"_s, 14);
        f.writeString(u"Print Setting"_s, u"Paper"_s, u"A3"_s);
        // Saved inside the block, so the file exists before the preview reads it.
        QVERIFY(f.save());
    }
    // Lines twice as wide as the page: every line takes two rows.
    const std::vector<PrintColumn> columns{{u"タイトル"_s, 150}, {u"出版社"_s, 150}};
    PrintText text = BuildPrintText(columns, 200, [](int line) {
        return QStringList{u"本"_s + QString::number(line), u"出版"_s};
    });
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    m_printer->setPageSize(QPageSize(QPageSize::A4));
    auto w = std::make_unique<TfrmPrintPreview>(std::move(text), *m_printer, m_prompts, nullptr, ini);
    w->setScreenDpi(96);
    // The stored paper and size, landscape.
    QCOMPARE(m_printer->pageLayout().pageSize().id(), QPageSize::A3);
    // A3 landscape at 96 DPI: 42.0 × 96 / 2.54 = 1587 by 29.7 × 96 / 2.54 = 1122 pixels.
    QCOMPARE(w->pageSize(), QSize(1587, 1122));
    QCOMPARE(w->findChild<QComboBox *>(u"CboFontSize"_s)->currentText(), u"14"_s);
    auto *gap = w->findChild<QSpinBox *>(u"spnColumnSpace"_s);
    auto *keep = w->findChild<QCheckBox *>(u"chkKeepTogether"_s);
    QCOMPARE(gap->value(), 0);
    QVERIFY(!keep->isChecked());
    // Each cell is padded to 150 cells, with 本 taking two: 2 + 1 + 147 = 150, and 出版 takes 4 +
    // 146.
    QCOMPARE(w->printText().lines[2], u"本0"_s + QString(147, u' ') + u"出版"_s + QString(146, u' '));
    QVERIFY(w->layout().rowsPerLine >= 2);
    // Counts page breaks where the next page begins with the same line the previous page ended
    // with, that is a line whose rows were split.
    const auto splitLines = [&] {
        int split = 0;
        for (size_t p = 1; p < w->layout().pages.size(); ++p)
            split += w->layout().pages[p].front().line == w->layout().pages[p - 1].back().line;
        return split;
    };
    QVERIFY(splitLines() > 0);

    gap->setValue(3);
    // The gap only goes between columns: the first column gets three more spaces and the last gets
    // none, so the dash line is 150 + 3 + 150 = 303 long.
    QCOMPARE(w->printText().lines[0], u"タイトル"_s + QString(142 + 3, u' ') + u"出版社"_s + QString(144, u' '));
    QCOMPARE(w->printText().lines[1], QString(303, u'-'));
    QCOMPARE(w->printText().lines[2], u"本0"_s + QString(147 + 3, u' ') + u"出版"_s + QString(146, u' '));
    keep->setChecked(true);
    // With the option on, no line's rows are split across a page break any more.
    QCOMPARE(splitLines(), 0);
    // The dialog is cancelled, and the values read back below are still the ones chosen in it.
    w->reject();

    const PrintSettings stored = readPrintSettings(ini);
    QCOMPARE(stored.fontSize, 14);
    QCOMPARE(stored.paper, u"A3"_s);
    QCOMPARE(stored.columnGap, 3);
    QVERIFY(stored.keepLinesTogether);
    QCOMPARE(stored.fontName, w->settings().fontName);
    QVERIFY(m_prompts.shown.empty());

    auto again = std::make_unique<TfrmPrintPreview>(sampleText(3), *m_printer, m_prompts, nullptr, ini);
    QCOMPARE(again->findChild<QSpinBox *>(u"spnColumnSpace"_s)->value(), 3);
    QVERIFY(again->findChild<QCheckBox *>(u"chkKeepTogether"_s)->isChecked());
    // A new preview takes the stored gap: the 40-cell title column (タイトル is 8 cells, then 32
    // spaces) plus 3 spaces comes before 巻.
    QVERIFY(again->printText().lines[0].startsWith(u"タイトル"_s + QString(32 + 3, u' ') + u"巻"_s));
}

// korvelctl print --pdf: the pages of the preview, with the stored print
// settings, read back with pdfinfo and pdftotext.
void TstPrintSort::korvelctlPrintsThePreviewPagesToPdf()
{
    const QString pdfinfo = tool("pdfinfo"), pdftotext = tool("pdftotext");
    if (pdfinfo.isEmpty() || pdftotext.isEmpty()) QSKIP("poppler-utils is not installed");
    // KORVEL_BINARY_DIR is supplied when the test is built and names the folder that holds
    // korvelctl.
    const QString ctl = QStringLiteral(KORVEL_BINARY_DIR "/korvelctl");
    QTemporaryDir home, work;
    const QString data = work.filePath(u"data"_s);
    // A fixed seed gives the same 240 rows each run.
    QCOMPARE(run(ctl, {u"generate"_s, data, u"--rows"_s, u"240"_s, u"--seed"_s, u"7"_s}).code, 0);
    QVERIFY(QDir().mkpath(home.filePath(u"temp"_s)));
    // The settings file is placed under the KORVEL_HOME given to korvelctl, and the preview below
    // reads the same file, so both use the same font, paper, gap and grouping.
    const QString ini = home.filePath(u"temp/Setting.ini"_s);
    PrintSettings settings;
    settings.fontName = u"Noto Sans Mono CJK JP"_s;
    settings.fontSize = 11;
    settings.paper = u"B4"_s; // the page size key of JIS B4
    settings.columnGap = 1;
    settings.keepLinesTogether = true;
    QVERIFY(writePrintSettings(ini, settings));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"KORVEL_HOME"_s, home.path());
    env.remove(u"QT_QPA_PLATFORM"_s); // korvelctl needs no display of its own

    const QString pdf = work.filePath(u"list.pdf"_s);
    const Run r = run(ctl, {u"print"_s, data, u"--pdf"_s, pdf}, env);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // A successful print writes nothing to standard output.
    QVERIFY(r.out.isEmpty());

    // The preview of the same list with the same settings.
    Rows rows;
    QVERIFY(readRowFile(QDir(data).filePath(u"BaseData.dat"_s), rows).ok);
    // Every row in file order, so the preview lists the same rows korvelctl prints.
    RowList all(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) all[i] = int(i);
    const ItemNames names = ItemNames::read(data);
    PrintText text =
        BuildListPrintText(BuildListColumns(ListKind::Find, data, names), {}, rows, all, ListTextUnits::from(names));
    // The printer keeps its default page size here; the B4 paper comes from the settings file.
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    auto w = std::make_unique<TfrmPrintPreview>(std::move(text), *m_printer, m_prompts, nullptr, ini);
    w->setScreenDpi(96);
    QVERIFY(w->pageCount() > 1);

    const Run info = run(pdfinfo, {pdf});
    QCOMPARE(info.code, 0);
    const QRegularExpressionMatch pages = QRegularExpression(u"Pages:\\s+(\\d+)"_s).match(info.out);
    QVERIFY(pages.hasMatch());
    QCOMPARE(pages.captured(1).toInt(), w->pageCount());
    // JIS B4 landscape: 364 × 257 mm, 1031.8 × 728.5 points.
    QVERIFY2(info.out.contains(QRegularExpression(u"Page size:\\s+103[12](\\.\\d+)? x 72[89](\\.\\d+)? pts"_s)), qPrintable(info.out));

    const Run txt = run(pdftotext, {u"-layout"_s, pdf, u"-"_s});
    QCOMPARE(txt.code, 0);
    QVERIFY(!hasRadicals(txt.out));
    // pdftotext ends each page with a form feed, so splitting on it gives the text page by page,
    // and value() yields an empty string for a page that is missing.
    const QStringList pdfPages = txt.out.split(u'\f');
    // Whitespace is dropped on both sides because -layout spaces the columns differently from the
    // preview's text.
    const auto squeeze = [](QString t) { return t.remove(QRegularExpression(u"\\s"_s)); };
    for (int p = 0; p < w->pageCount(); ++p) {
        // Every row of the preview's page is on the same page of the PDF.
        const QString got = squeeze(pdfPages.value(p));
        for (const PrintRow &row : w->layout().pages[size_t(p)])
            QVERIFY2(got.contains(squeeze(row.text)), qPrintable(u"page %1: "_s.arg(p + 1) + row.text));
    }

    struct Case {
        QStringList args;
        int code;
    };
    // A missing output path and a missing data folder exit with 2, a title filter that matches no
    // row with 4, and an output folder that does not exist with 5.
    const Case cases[] = {
        {{u"print"_s, data, u"--pdf"_s}, 2},
        {{u"print"_s, data + u"/missing"_s, u"--pdf"_s, work.filePath(u"a.pdf"_s)}, 2},
        {{u"print"_s, data, u"--title"_s, u"該当なしの書名"_s, u"--pdf"_s, work.filePath(u"b.pdf"_s)}, 4},
        {{u"print"_s, data, u"--pdf"_s, work.filePath(u"no/such/folder/c.pdf"_s)}, 5},
    };
    for (const Case &c : cases) {
        const Run e = run(ctl, c.args, env);
        QVERIFY2(e.code == c.code, qPrintable(c.args.join(u' ') + u" → "_s + QString::number(e.code) + e.err));
        // No failed run may leave its output file behind; the first case has no file name, and its
        // last argument is the data folder, which does exist.
        QVERIFY(!QFileInfo::exists(c.args.last()) || c.args.last() == data);
    }
}

void TstPrintSort::dataSortDialogReadsAndStoresItsKeys()
{
    QTemporaryDir dir;
    QStringList lines;
    for (const auto &[title, volume] : {std::pair{"こころ", "1"}, {"門", "1"}, {"こころ", "2"}, {"草枕", "1"}}) {
        TBase row;
        row.setItem(Title, QString::fromUtf8(title));
        row.setItem(Volume, QString::fromUtf8(volume));
        lines << FormatRowLine(row);
    }
    QVERIFY(writeLines(dir.filePath(QStringLiteral("BaseData.dat")), lines));
    DataSortSettings stored;
    // Six sort keys: item 2 first, then 66, and zeros after them.
    stored.items = {QStringLiteral("2"), QStringLiteral("66"), QStringLiteral("0"), QStringLiteral("0"),
                    QStringLiteral("0"), QStringLiteral("0")};
    // The second key is stored as descending, which should check its down button.
    stored.up[1] = false;
    QVERIFY(writeDataSortSettings(dir.path(), stored));
    Collection col(m_prompts);
    col.setDataDir(dir.path());
    QVERIFY(col.LoadCollection().ok);

    TfrmDataSort dlg(col, ItemNames(), m_prompts);
    auto *key1 = dlg.findChild<QComboBox *>(QStringLiteral("comSort1"));
    auto *key2 = dlg.findChild<QComboBox *>(QStringLiteral("comSort2"));
    // The first key's list has 38 entries, and the stored 2 is found by its item data.
    QCOMPARE(key1->count(), 38);
    QCOMPARE(key1->currentData().toInt(), 2);
    // A stored key missing from the list leaves the box with nothing selected rather than picking
    // some other item.
    QCOMPARE(key2->currentIndex(), -1); // 66 is not offered
    QVERIFY(dlg.findChild<QRadioButton *>(QStringLiteral("rbtnDown2"))->isChecked());
    // The second key is set to item 5, still descending.
    key2->setCurrentIndex(key2->findData(5));
    dlg.findChild<QRadioButton *>(QStringLiteral("rbtnDown2"))->setChecked(true);
    if (!shotDir().isEmpty()) {
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QTest::qWait(100);
        QVERIFY(dlg.grab().save(shotDir() + QStringLiteral("/data-sort.png")));
    }
    dlg.BtnOKClick();
    QVERIFY(dlg.changed());
    // The file is rewritten in the sorted order, which is the rows written as 2, 0, 3 and 1.
    QCOMPARE(readLines(dir.filePath(QStringLiteral("BaseData.dat"))),
             (QStringList{lines[2], lines[0], lines[3], lines[1]}));
    // The new second key is stored in the sort settings.
    QCOMPARE(readDataSortSettings(dir.path()).items[1], QStringLiteral("5"));
    // An undo file is written next to the data before the sort is saved.
    QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("Undo.dat"))));

    // Cancel writes nothing.
    const QByteArray before = fileBytes(dir.filePath(QStringLiteral("BaseData.dat")));
    TfrmDataSort again(col, ItemNames(), m_prompts);
    // A key is changed and the dialog is then cancelled, so the file must keep its exact bytes.
    again.findChild<QComboBox *>(QStringLiteral("comSort1"))->setCurrentIndex(0);
    again.reject();
    QVERIFY(!again.changed());
    QCOMPARE(fileBytes(dir.filePath(QStringLiteral("BaseData.dat"))), before);
}

QTEST_MAIN(TstPrintSort)
#include "tst_printsort.moc"
