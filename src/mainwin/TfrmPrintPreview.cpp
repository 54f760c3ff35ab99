/*
 * Shows the given print text as page images and prints it. The constructor reads the stored print
 * settings (when an ini path is given), builds the widgets, puts the stored paper and landscape
 * orientation on the shared printer, and only then lays out, because the layout reads the paper
 * size from that printer. m_pages turns m_text into pages from pageSetup(), and one page at a time
 * is shown as an image, scaled by the zoom. Changes to the font, size, column gap, line grouping
 * or paper lay the text out again and keep the row at the top of the view in place. Printing uses
 * the same layout, and done() writes back any setting that changed.
 */
#include "TfrmPrintPreview.h"
#include "SaveFailure.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace korvel {

namespace {

// Shown both for a typed size that is not accepted and for a layout that m_pages rejects.
const QString kSizeMessage = u"フォントサイズには 1 以上の整数を指定してください。"_s;

// A font size as typed: a whole number of points.
bool parseFontSize(const QString &text, int *size)
{
    // Accepts whole numbers from 1 to 400 after trimming: " 12 " gives 12, while "0", "401" and
    // "12.5" are refused and *size is left as it was.
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v <= 0 || v > 400) return false;
    *size = v;
    return true;
}

} // namespace

TfrmPrintPreview::TfrmPrintPreview(PrintText text, QPrinter &printer, Prompts &prompts, QWidget *parent,
                                   const QString &programIni)
    : QDialog(parent), m_base(std::move(text)), m_printer(printer), m_prompts(prompts), m_programIni(programIni)
{
    setObjectName(u"frmPrintPreview"_s);
    setWindowTitle(u"印刷プレビュー"_s);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    // Page images are made at this logical DPI, kept at least 1; setScreenDpi can replace it
    // later.
    if (const QScreen *s = QGuiApplication::primaryScreen()) m_dpi = qMax(1, qRound(s->logicalDotsPerInchY()));
    // With an empty path nothing is read here and done() writes nothing.
    if (!m_programIni.isEmpty()) m_stored = readPrintSettings(m_programIni);
    m_fontName = m_stored.fontName.isEmpty() ? defaultPrintFontName() : m_stored.fontName;
    m_fontSize = m_stored.fontSize;
    // m_base keeps the text as passed in; m_text is always derived from it with a gap, so changing
    // the gap never adds spaces on top of spaces.
    m_text = withColumnGap(m_base, m_stored.columnGap);

    auto *message = new QLabel(u"このプレビューは目安です。実際の印刷結果とは異なります。ご了承ください。"_s);
    message->setObjectName(u"lblMessage"_s);
    auto *capped = new QLabel;
    capped->setObjectName(u"lblLineCap"_s);
    // leftOut counts the rows cut off beyond kPrintMaxLines; the red line appears only when there
    // are some.
    if (m_text.leftOut > 0)
        capped->setText(u"印刷できるのは %1 行までです。検索結果の最後の %2 件は印刷されません。"_s
                            .arg(kPrintMaxLines)
                            .arg(m_text.leftOut));
    capped->setVisible(m_text.leftOut > 0);
    capped->setStyleSheet(u"color: #b00000;"_s);

    m_font = new QComboBox;
    m_font->setObjectName(u"CboFont"_s);
    m_font->setEditable(true);
    // Typed names are not added to the list; CboFontChange takes them straight from the edit
    // field.
    m_font->setInsertPolicy(QComboBox::NoInsert);
    m_font->setMinimumWidth(220);
    m_font->addItems(fixedPitchJapaneseFamilies());
    m_font->setCurrentText(m_fontName);
    m_size = new QComboBox;
    m_size->setObjectName(u"CboFontSize"_s);
    m_size->setEditable(true);
    m_size->setInsertPolicy(QComboBox::NoInsert);
    m_size->addItems({u"8"_s, u"9"_s, u"10"_s, u"11"_s, u"12"_s, u"14"_s, u"16"_s, u"18"_s, u"20"_s});
    m_size->setCurrentText(QString::number(m_fontSize));
    // Layout choices for reading: both leave the text as laid out when off.
    m_gap = new QSpinBox;
    m_gap->setObjectName(u"spnColumnSpace"_s);
    m_gap->setRange(0, kPrintMaxColumnGap);
    m_gap->setSuffix(u" 文字"_s);
    // With tracking off, typing "12" lays out once when editing ends, not once for 1 and again for
    // 12.
    m_gap->setKeyboardTracking(false);
    m_gap->setValue(m_stored.columnGap);
    m_gap->setToolTip(u"列と列の間に入れる空白の数"_s);
    m_keep = new QCheckBox(u"1冊の行がページをまたがないようにする"_s);
    m_keep->setObjectName(u"chkKeepTogether"_s);
    m_keep->setChecked(m_stored.keepLinesTogether);
    m_keep->setToolTip(u"用紙の幅に収まらず複数行に分かれた1冊分を、同じページにまとめます"_s);
    auto *setting = new QPushButton(u"印刷設定"_s);
    setting->setObjectName(u"BtnPrintSetting"_s);

    auto button = [this](const char *name, QStyle::StandardPixmap icon, const QString &tip) {
        auto *b = new QPushButton;
        b->setObjectName(QLatin1String(name));
        b->setIcon(style()->standardIcon(icon));
        b->setToolTip(tip);
        return b;
    };
    QPushButton *top = button("BtnPageTop", QStyle::SP_MediaSkipBackward, u"最初のページ"_s);
    QPushButton *up = button("BtnPageUP", QStyle::SP_MediaSeekBackward, u"前のページ"_s);
    QPushButton *down = button("BtnPageDoun", QStyle::SP_MediaSeekForward, u"次のページ"_s);
    QPushButton *end = button("BtnPageEnd", QStyle::SP_MediaSkipForward, u"最後のページ"_s);
    m_pageLabel = new QLabel(u"1/1"_s);
    m_pageLabel->setObjectName(u"lblPage"_s);
    m_pageLabel->setMinimumWidth(60);
    m_pageLabel->setAlignment(Qt::AlignCenter);
    auto *larger = new QPushButton(u"拡大"_s);
    larger->setObjectName(u"BtnL"_s);
    auto *smaller = new QPushButton(u"縮小"_s);
    smaller->setObjectName(u"BtnS"_s);
    m_zoomLabel = new QLabel(u"100%"_s);
    m_zoomLabel->setObjectName(u"lblSL"_s);
    m_zoomLabel->setMinimumWidth(44);
    m_zoomLabel->setAlignment(Qt::AlignCenter);
    auto *print = new QPushButton(u"印刷"_s);
    print->setObjectName(u"BtnPrint"_s);
    auto *cancel = new QPushButton(u"ｷｬﾝｾﾙ"_s);
    cancel->setObjectName(u"BtnCancel"_s);

    m_imageLabel = new QLabel;
    m_imageLabel->setObjectName(u"ImgPreview"_s);
    // The label stretches the 100 % image to the geometry that showZoom sets, so zooming never
    // renders the page again.
    m_imageLabel->setScaledContents(true);
    m_imageLabel->setFrameShape(QFrame::Box);
    m_panel = new QWidget;
    m_panel->setObjectName(u"PanelPreview"_s);
    m_panel->setAutoFillBackground(true);
    QPalette pal = m_panel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    m_panel->setPalette(pal);
    m_imageLabel->setParent(m_panel);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(u"ScrollBoxPreview"_s);
    m_scroll->setWidget(m_panel);
    // The panel keeps the size showZoom gives it, and that size sets the scroll range.
    m_scroll->setWidgetResizable(false);
    m_scroll->setBackgroundRole(QPalette::Dark);

    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(u"フォント"_s));
    bar->addWidget(m_font);
    bar->addWidget(new QLabel(u"フォントサイズ"_s));
    bar->addWidget(m_size);
    bar->addWidget(setting);
    bar->addSpacing(12);
    for (QWidget *w : std::initializer_list<QWidget *>{top, up, m_pageLabel, down, end}) bar->addWidget(w);
    bar->addSpacing(12);
    bar->addWidget(smaller);
    bar->addWidget(m_zoomLabel);
    bar->addWidget(larger);
    bar->addStretch(1);
    bar->addWidget(print);
    bar->addWidget(cancel);
    auto *options = new QHBoxLayout;
    options->addWidget(new QLabel(u"列の間隔"_s));
    options->addWidget(m_gap);
    options->addSpacing(12);
    options->addWidget(m_keep);
    options->addStretch(1);
    auto *l = new QVBoxLayout(this);
    l->addLayout(bar);
    l->addLayout(options);
    l->addWidget(message);
    l->addWidget(capped);
    l->addWidget(m_scroll, 1);
    resize(1000, 680);
    // Enter ends the editing of the font and its size; it must not press a
    // button (the printer dialog, or printing) on the way.
    for (QPushButton *b : findChildren<QPushButton *>()) b->setAutoDefault(false);

    // activated and editingFinished can both fire for one choice; the handlers return early when
    // the value has not changed, so the second call does nothing.
    connect(m_font, &QComboBox::activated, this, [this] { CboFontChange(); });
    connect(m_font->lineEdit(), &QLineEdit::editingFinished, this, [this] { CboFontChange(); });
    connect(m_size, &QComboBox::activated, this, [this] { CboFontSizeChange(); });
    connect(m_size->lineEdit(), &QLineEdit::editingFinished, this, [this] { CboFontSizeChange(); });
    connect(m_gap, &QSpinBox::valueChanged, this, [this] { SpinColumnSpaceChange(); });
    connect(m_keep, &QCheckBox::toggled, this, [this] { ChkKeepTogetherClick(); });
    connect(setting, &QPushButton::clicked, this, &TfrmPrintPreview::BtnPrintSettingClick);
    connect(top, &QPushButton::clicked, this, &TfrmPrintPreview::BtnPageTopClick);
    connect(up, &QPushButton::clicked, this, &TfrmPrintPreview::BtnPageUPClick);
    connect(down, &QPushButton::clicked, this, &TfrmPrintPreview::BtnPageDounClick);
    connect(end, &QPushButton::clicked, this, &TfrmPrintPreview::BtnPageEndClick);
    connect(larger, &QPushButton::clicked, this, &TfrmPrintPreview::BtnLClick);
    connect(smaller, &QPushButton::clicked, this, &TfrmPrintPreview::BtnSClick);
    connect(print, &QPushButton::clicked, this, &TfrmPrintPreview::BtnPrintClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The stored paper goes to the printer; the printer turns to landscape
    // and stays so after the window closes.
    if (const QPageSize paper = printPaper(m_stored.paper); paper.isValid()) m_printer.setPageSize(paper);
    // Set before DrawPage, because pageSetup() reads the paper from the printer's page layout.
    m_printer.setPageOrientation(QPageLayout::Landscape);
    DrawPage();
}

void TfrmPrintPreview::setScreenDpi(int dpi)
{
    m_dpi = qMax(1, dpi);
    DrawPage();
}

PrintSettings TfrmPrintPreview::settings() const
{
    // Fields not edited here keep their stored values. The paper is replaced only after a print
    // dialog was accepted, so a paper the printer had already is not stored by accident.
    PrintSettings s = m_stored;
    s.fontName = m_fontName;
    s.fontSize = m_fontSize;
    if (m_paperChosen) s.paper = m_printer.pageLayout().pageSize().key();
    s.columnGap = m_text.columnGap;
    s.keepLinesTogether = m_keep->isChecked();
    return s;
}

PrintPageSetup TfrmPrintPreview::pageSetup() const
{
    PrintPageSetup setup;
    setup.fontName = m_fontName;
    setup.fontSize = m_fontSize;
    // fullRect follows the orientation, so in landscape the width is the longer side of the paper.
    setup.paperMm = m_printer.pageLayout().fullRect(QPageLayout::Millimeter).size();
    setup.dpi = m_dpi;
    setup.keepLinesTogether = m_keep->isChecked();
    return setup;
}

void TfrmPrintPreview::SizePage()
{
    // Each shown page starts at 100 %, so changing page or laying out again resets the zoom.
    m_zoom = 100;
    showZoom();
}

void TfrmPrintPreview::showZoom()
{
    // Sizes follow from the 100 % page, so zooming back in restores them exactly.
    const QSize page = m_pages.pageSize();
    // Integer scaling, e.g. at 50 % a page 1123 pixels wide is shown 561 wide with a 5-pixel
    // margin.
    const auto scaled = [this](int v) { return v * m_zoom / 100; };
    m_imageLabel->setGeometry(scaled(10), scaled(10), scaled(page.width()), scaled(page.height()));
    m_panel->resize(scaled(page.width() + 20), scaled(page.height() + 20));
    m_zoomLabel->setText(QString::number(m_zoom) + u"%"_s);
}

bool TfrmPrintPreview::layOut()
{
    // On failure the page count and the page in view stay as they were, and DrawPage leaves the
    // old image on screen.
    if (!m_pages.layOut(m_text.lines, pageSetup())) {
        m_prompts.warning(kSizeMessage);
        return false;
    }
    m_pageCount = m_pages.pageCount();
    // A new layout with fewer pages moves the view to the last page.
    if (m_page > m_pageCount) m_page = m_pageCount;
    return true;
}

void TfrmPrintPreview::showPage()
{
    SizePage();
    m_image = m_pages.pageImage(m_page);
    m_imageLabel->setPixmap(QPixmap::fromImage(m_image));
    m_pageLabel->setText(QString::number(m_page) + u"/"_s + QString::number(m_pageCount));
}

bool TfrmPrintPreview::DrawPage()
{
    if (!layOut()) return false;
    showPage();
    return true;
}

void TfrmPrintPreview::redrawKeepingPlace()
{
    // The line of the first row at the top of the view, and where it stands
    // in the view.
    int line = -1;
    int offset = 0;
    const PrintLayout &before = m_pages.layout();
    // No page to read the place from: the line stays −1 and the page is only laid out and shown
    // again.
    if (m_page >= 1 && size_t(m_page) <= before.pages.size()) {
        const PrintPage &page = before.pages[size_t(m_page - 1)];
        const int scroll = m_scroll->verticalScrollBar()->value();
        const int top = scroll * 100 / m_zoom - 10;
        // When every row lies above the top of the view, the last row of the page stands for the
        // place.
        const PrintRow *first = &page.back();
        for (const PrintRow &row : page)
            if (row.y >= top) {
                first = &row;
                break;
            }
        line = first->line;
        offset = (10 + first->y) * m_zoom / 100 - scroll;
    }
    if (!layOut()) return;
    if (line >= 0) {
        const int page = printPageOfLine(m_pages.layout(), line);
        // If the line is not found, m_page stays as layOut clamped it.
        if (page > 0) m_page = page;
    }
    showPage();
    if (line >= 0 && m_page >= 1 && size_t(m_page) <= m_pages.layout().pages.size()) {
        for (const PrintRow &row : m_pages.layout().pages[size_t(m_page - 1)])
            if (row.line == line) {
                m_scroll->verticalScrollBar()->setValue(qMax(0, 10 + row.y - offset));
                break;
            }
    }
}

void TfrmPrintPreview::CboFontChange()
{
    const QString name = m_font->currentText().trimmed();
    // An empty or unchanged name puts the name in use back into the field and lays nothing out.
    if (name.isEmpty() || name == m_fontName) {
        m_font->setCurrentText(m_fontName);
        return;
    }
    m_fontName = name;
    redrawKeepingPlace();
}

void TfrmPrintPreview::CboFontSizeChange()
{
    int size = 0;
    if (!parseFontSize(m_size->currentText(), &size)) {
        // The field shows the size in use again, so leaving it cannot ask twice.
        m_size->setCurrentText(QString::number(m_fontSize));
        m_prompts.warning(kSizeMessage);
        return;
    }
    // Writes the value back in normal form, e.g. " 012" becomes "12".
    m_size->setCurrentText(QString::number(size));
    if (size == m_fontSize) return;
    m_fontSize = size;
    redrawKeepingPlace();
}

void TfrmPrintPreview::SpinColumnSpaceChange()
{
    // The spin box can report the value already in use; only a real change derives the text again.
    if (m_gap->value() == m_text.columnGap) return;
    m_text = withColumnGap(m_base, m_gap->value());
    redrawKeepingPlace();
}

void TfrmPrintPreview::ChkKeepTogetherClick()
{
    // pageSetup() reads the check box directly, so nothing needs storing before the layout runs
    // again.
    redrawKeepingPlace();
}

void TfrmPrintPreview::goTo(int page)
{
    // Out-of-range requests are ignored: "前のページ" on page 1 asks for page 0, and "次のページ" on the
    // last page asks for one past it.
    if (page == m_page || page < 1 || page > m_pageCount) return;
    m_page = page;
    DrawPage();
    // A new page is read from its top.
    m_scroll->verticalScrollBar()->setValue(0);
}

void TfrmPrintPreview::BtnPageTopClick() { goTo(1); }
void TfrmPrintPreview::BtnPageUPClick() { goTo(m_page - 1); }
void TfrmPrintPreview::BtnPageDounClick() { goTo(m_page + 1); }
void TfrmPrintPreview::BtnPageEndClick() { goTo(m_pageCount); }

void TfrmPrintPreview::BtnSClick()
{
    // Zoom only halves from 100 and doubles back, so it takes the values 100, 50 and 25 and always
    // returns exactly to 100.
    if (m_zoom <= 25) return;
    m_zoom /= 2;
    showZoom();
}

void TfrmPrintPreview::BtnLClick()
{
    if (m_zoom >= 100) return;
    m_zoom *= 2;
    showZoom();
}

void TfrmPrintPreview::BtnPrintSettingClick()
{
    QPrintDialog dlg(&m_printer, this);
    dlg.setWindowTitle(u"印刷設定"_s);
    if (dlg.exec() != QDialog::Accepted) return;
    // From now on settings() stores the printer's page size key as the paper.
    m_paperChosen = true;
    redrawKeepingPlace();
}

bool TfrmPrintPreview::printTo(QPrinter &printer)
{
    // Forced on whichever printer is given, so the output matches the landscape layout.
    printer.setPageOrientation(QPageLayout::Landscape);
    return m_pages.print(printer);
}

void TfrmPrintPreview::BtnPrintClick()
{
    // Without a printer (none installed, none chosen) the print dialog asks
    // for one, or for a PDF file.
    if (m_printer.outputFileName().isEmpty()
        && (m_printer.outputFormat() != QPrinter::NativeFormat || m_printer.printerName().isEmpty())) {
        QPrintDialog dlg(&m_printer, this);
        dlg.setWindowTitle(u"印刷"_s);
        if (dlg.exec() != QDialog::Accepted) return;
        m_paperChosen = true;
        DrawPage();
    }
    // The dialog closes even when printing fails, so done() still saves the settings.
    if (!printTo(m_printer)) m_prompts.error(u"印刷エラー"_s);
    accept();
}

void TfrmPrintPreview::done(int result)
{
    // The choices made here are the next preview's and korvelctl's.
    if (!m_programIni.isEmpty()) {
        const PrintSettings now = settings();
        // Written only when one of the five edited fields differs from what was read; m_stored
        // takes the new values only when reportSave reports success.
        if (now.fontName != m_stored.fontName || now.fontSize != m_stored.fontSize || now.paper != m_stored.paper
            || now.columnGap != m_stored.columnGap || now.keepLinesTogether != m_stored.keepLinesTogether) {
            if (reportSave(m_prompts, m_programIni, writePrintSettings(m_programIni, now))) m_stored = now;
        }
    }
    QDialog::done(result);
}

} // namespace korvel
