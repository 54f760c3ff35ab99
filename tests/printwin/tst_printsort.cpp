// The print preview and the data-sort dialog as the user drives them:
// zoom, pages, font size, printing to a PDF read back with pdftotext, and a
// sort chosen in the dialog reaching the data file.
#include "Collection.h"
#include "RecordingPrompts.h"
#include "RowLine.h"
#include "Settings.h"
#include "TextFile.h"
#include "TfrmDataSort.h"
#include "TfrmPrintPreview.h"

#include <QComboBox>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace korvel;
using korvel::test::RecordingPrompts;

namespace {

const char *const kTitles[] = {"吾輩は猫である", "坊っちゃん", "草枕", "三四郎", "それから", "門", "こころ",
                               "明暗", "The Tale of Genji", "ノルウェイの森"};

// A print text like the search list's: title, volume, publisher, price.
PrintText sampleText(int lines)
{
    const std::vector<PrintColumn> columns{{QStringLiteral("タイトル"), 40}, {QStringLiteral("巻"), 6},
                                           {QStringLiteral("出版社"), 16}, {QStringLiteral("定価"), 10}};
    return BuildPrintText(columns, lines, [](int line) {
        return QStringList{QString::fromUtf8(kTitles[line % 10]), QString::number(line / 10 + 1),
                           QStringLiteral("新潮社"), QStringLiteral("1,200円")};
    });
}

QString shotDir()
{
    return QString::fromLocal8Bit(qgetenv("KORVEL_SCREENSHOTS"));
}

} // namespace

class TstPrintSort : public QObject {
    Q_OBJECT
private slots:
    void init() { m_prompts = RecordingPrompts(); }
    void opensLandscapeAtFullSize();
    void zoomHalvesAndDoublesWithinItsRange();
    void pagesFollowTheFontSize();
    void fontSizeMustBeAWholeNumber();
    void lineCapIsTold();
    void printsThePagesToPdf();
    void dataSortDialogReadsAndStoresItsKeys();

private:
    std::unique_ptr<TfrmPrintPreview> preview(PrintText text)
    {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printer->setPageSize(QPageSize(QPageSize::A4));
        auto w = std::make_unique<TfrmPrintPreview>(std::move(text), *m_printer, m_prompts);
        w->setScreenDpi(96);
        return w;
    }
    std::unique_ptr<QPrinter> m_printer;
    RecordingPrompts m_prompts;
};

void TstPrintSort::opensLandscapeAtFullSize()
{
    auto w = preview(sampleText(5));
    QCOMPARE(m_printer->pageLayout().orientation(), QPageLayout::Landscape);
    // A4 landscape at 96 pixels per inch: Trunc(297 / 10 × 96 / 2.54) × Trunc(210 / 10 × 96 / 2.54).
    QCOMPARE(w->pageSize(), QSize(1122, 793));
    QCOMPARE(w->findChild<QLabel *>(QStringLiteral("lblSL"))->text(), QStringLiteral("100%"));
    QCOMPARE(w->findChild<QLabel *>(QStringLiteral("lblPage"))->text(), QStringLiteral("1/1"));
    QCOMPARE(w->findChild<QLabel *>(QStringLiteral("lblMessage"))->text(),
             QStringLiteral("このプレビューは目安です。実際の印刷結果とは異なります。ご了承ください。"));
    QVERIFY(!w->findChild<QComboBox *>(QStringLiteral("CboFont"))->currentText().isEmpty());
    qInfo() << "font:" << w->findChild<QComboBox *>(QStringLiteral("CboFont"))->currentText()
            << TfrmPrintPreview::fixedPitchJapaneseFamilies();
    // Header, dashes and five lines on the first page, dark pixels drawn.
    QCOMPARE(w->layout().pages.size(), size_t(1));
    QCOMPARE(w->layout().pages[0].size(), size_t(7));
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
    w->BtnLClick();
    QCOMPARE(zoom->text(), QStringLiteral("100%"));
    QCOMPARE(image->width(), 1122);
    w->BtnSClick();
    w->BtnSClick();
    QCOMPARE(zoom->text(), QStringLiteral("25%"));
    QCOMPARE(image->geometry(), QRect(2, 2, 280, 198));
    w->BtnSClick();
    QCOMPARE(zoom->text(), QStringLiteral("25%"));
    w->BtnLClick();
    w->BtnLClick();
    QCOMPARE(zoom->text(), QStringLiteral("100%"));
    QCOMPARE(image->geometry(), QRect(10, 10, 1122, 793));
    // A redraw returns to 100 %.
    w->BtnSClick();
    w->DrawPage();
    QCOMPARE(zoom->text(), QStringLiteral("100%"));
}

void TstPrintSort::pagesFollowTheFontSize()
{
    auto w = preview(sampleText(300));
    auto *size = w->findChild<QComboBox *>(QStringLiteral("CboFontSize"));
    auto *label = w->findChild<QLabel *>(QStringLiteral("lblPage"));
    size->setCurrentText(QStringLiteral("20"));
    const int big = w->pageCount();
    QVERIFY(big > 4);
    w->BtnPageEndClick();
    QCOMPARE(w->currentPage(), big);
    w->BtnPageDounClick(); // beyond the last page: nothing
    QCOMPARE(w->currentPage(), big);
    w->BtnPageUPClick();
    QCOMPARE(w->currentPage(), big - 1);
    w->BtnPageEndClick();
    // A smaller font gives fewer pages: the current page becomes the last.
    size->setCurrentText(QStringLiteral("8"));
    QVERIFY(w->pageCount() < big);
    QCOMPARE(w->currentPage(), w->pageCount());
    QCOMPARE(label->text(), QString::number(w->pageCount()) + QStringLiteral("/") + QString::number(w->pageCount()));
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
    w->findChild<QComboBox *>(QStringLiteral("CboFontSize"))->setCurrentText(QStringLiteral("9.5"));
    QCOMPARE(m_prompts.shown.size(), size_t(1));
    QCOMPARE(m_prompts.shown[0].kind, QStringLiteral("warning"));
    QCOMPARE(w->pageCount(), pages);
}

void TstPrintSort::lineCapIsTold()
{
    auto w = preview(sampleText(kPrintMaxLines));
    QCOMPARE(w->printText().lines.size(), kPrintMaxLines);
    auto *cap = w->findChild<QLabel *>(QStringLiteral("lblLineCap"));
    QVERIFY(!cap->isHidden());
    QVERIFY(cap->text().contains(QStringLiteral("最後の 2 件")));
    auto small = preview(sampleText(10));
    QVERIFY(small->findChild<QLabel *>(QStringLiteral("lblLineCap"))->isHidden());
}

void TstPrintSort::printsThePagesToPdf()
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty()) QSKIP("pdftotext (poppler-utils) is not installed");
    QTemporaryDir dir;
    auto w = preview(sampleText(120));
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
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
        w->BtnSClick();
        QTest::qWait(50);
        QVERIFY(w->grab().save(shotDir() + QStringLiteral("/print-preview-50.png")));
    }
    w->BtnPrintClick();
    QVERIFY(m_prompts.shown.empty());
    QCOMPARE(w->result(), int(QDialog::Accepted));
    QVERIFY(QFileInfo(pdf).size() > 1000);

    QProcess p;
    p.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(text.contains(QStringLiteral("タイトル")), qPrintable(text.left(400)));
    QVERIFY(text.contains(QStringLiteral("出版社")));
    QVERIFY(text.contains(QString(72, u'-')));
    QVERIFY(text.contains(QStringLiteral("吾輩は猫である")));
    QVERIFY(text.contains(QStringLiteral("ノルウェイの森")));
    QCOMPARE(int(text.count(u'\f')), pages); // one form feed after each page
    if (!shotDir().isEmpty()) QFile::copy(pdf, shotDir() + QStringLiteral("/search-list.pdf"));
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
    stored.items = {QStringLiteral("2"), QStringLiteral("66"), QStringLiteral("0"), QStringLiteral("0"),
                    QStringLiteral("0"), QStringLiteral("0")};
    stored.up[1] = false;
    QVERIFY(writeDataSortSettings(dir.path(), stored));
    Collection col(m_prompts);
    col.setDataDir(dir.path());
    QVERIFY(col.LoadCollection().ok);

    TfrmDataSort dlg(col, ItemNames(), m_prompts);
    auto *key1 = dlg.findChild<QComboBox *>(QStringLiteral("comSort1"));
    auto *key2 = dlg.findChild<QComboBox *>(QStringLiteral("comSort2"));
    QCOMPARE(key1->count(), 38);
    QCOMPARE(key1->currentData().toInt(), 2);
    QCOMPARE(key2->currentIndex(), -1); // 66 is not offered
    QVERIFY(dlg.findChild<QRadioButton *>(QStringLiteral("rbtnDown2"))->isChecked());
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
    QCOMPARE(readLines(dir.filePath(QStringLiteral("BaseData.dat"))),
             (QStringList{lines[2], lines[0], lines[3], lines[1]}));
    QCOMPARE(readDataSortSettings(dir.path()).items[1], QStringLiteral("5"));
    QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("Undo.dat"))));

    // Cancel writes nothing.
    const QByteArray before = fileBytes(dir.filePath(QStringLiteral("BaseData.dat")));
    TfrmDataSort again(col, ItemNames(), m_prompts);
    again.findChild<QComboBox *>(QStringLiteral("comSort1"))->setCurrentIndex(0);
    again.reject();
    QVERIFY(!again.changed());
    QCOMPARE(fileBytes(dir.filePath(QStringLiteral("BaseData.dat"))), before);
}

QTEST_MAIN(TstPrintSort)
#include "tst_printsort.moc"
