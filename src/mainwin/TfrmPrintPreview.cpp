#include "TfrmPrintPreview.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

using namespace Qt::StringLiterals;

namespace korvel {

namespace {

const QString kInitialFont = u"ＭＳ ゴシック"_s;

} // namespace

QStringList TfrmPrintPreview::fixedPitchJapaneseFamilies()
{
    QStringList out;
    for (const QString &f : QFontDatabase::families(QFontDatabase::Japanese))
        if (QFontDatabase::isFixedPitch(f) || f.contains(u"Mono"_s)) out << f;
    out.sort();
    out.removeDuplicates();
    return out;
}

TfrmPrintPreview::TfrmPrintPreview(PrintText text, QPrinter &printer, Prompts &prompts, QWidget *parent)
    : QDialog(parent), m_text(std::move(text)), m_printer(printer), m_prompts(prompts)
{
    setObjectName(u"frmPrintPreview"_s);
    setWindowTitle(u"印刷プレビュー"_s);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    if (const QScreen *s = QGuiApplication::primaryScreen()) m_dpi = qMax(1, qRound(s->logicalDotsPerInchY()));

    auto *message = new QLabel(u"このプレビューは目安です。実際の印刷結果とは異なります。ご了承ください。"_s);
    message->setObjectName(u"lblMessage"_s);
    auto *capped = new QLabel;
    capped->setObjectName(u"lblLineCap"_s);
    if (m_text.leftOut > 0)
        capped->setText(u"印刷できるのは %1 行までです。検索結果の最後の %2 件は印刷されません。"_s
                            .arg(kPrintMaxLines)
                            .arg(m_text.leftOut));
    capped->setVisible(m_text.leftOut > 0);
    capped->setStyleSheet(u"color: #b00000;"_s);

    m_font = new QComboBox;
    m_font->setObjectName(u"CboFont"_s);
    m_font->setEditable(true);
    m_font->setMinimumWidth(220);
    const QStringList families = fixedPitchJapaneseFamilies();
    m_font->addItems(families);
    // Where the Windows font is missing, a Japanese fixed-pitch font that is
    // installed stands in for it.
    QString initial = kInitialFont;
    if (!families.contains(kInitialFont) && !families.isEmpty())
        initial = families.contains(u"Noto Sans Mono CJK JP"_s) ? u"Noto Sans Mono CJK JP"_s : families.first();
    m_font->setCurrentText(initial);
    m_size = new QComboBox;
    m_size->setObjectName(u"CboFontSize"_s);
    m_size->setEditable(true);
    m_size->addItems({u"8"_s, u"9"_s, u"10"_s, u"11"_s, u"12"_s, u"14"_s, u"16"_s, u"18"_s, u"20"_s});
    m_size->setCurrentText(u"9"_s);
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
    auto *l = new QVBoxLayout(this);
    l->addLayout(bar);
    l->addWidget(message);
    l->addWidget(capped);
    l->addWidget(m_scroll, 1);
    resize(1000, 680);

    connect(m_font, &QComboBox::currentTextChanged, this, [this] { CboFontChange(); });
    connect(m_size, &QComboBox::currentTextChanged, this, [this] { CboFontSizeChange(); });
    connect(setting, &QPushButton::clicked, this, &TfrmPrintPreview::BtnPrintSettingClick);
    connect(top, &QPushButton::clicked, this, &TfrmPrintPreview::BtnPageTopClick);
    connect(up, &QPushButton::clicked, this, &TfrmPrintPreview::BtnPageUPClick);
    connect(down, &QPushButton::clicked, this, &TfrmPrintPreview::BtnPageDounClick);
    connect(end, &QPushButton::clicked, this, &TfrmPrintPreview::BtnPageEndClick);
    connect(larger, &QPushButton::clicked, this, &TfrmPrintPreview::BtnLClick);
    connect(smaller, &QPushButton::clicked, this, &TfrmPrintPreview::BtnSClick);
    connect(print, &QPushButton::clicked, this, &TfrmPrintPreview::BtnPrintClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The printer turns to landscape and stays so after the window closes.
    m_printer.setPageOrientation(QPageLayout::Landscape);
    DrawPage();
}

void TfrmPrintPreview::setScreenDpi(int dpi)
{
    m_dpi = qMax(1, dpi);
    DrawPage();
}

void TfrmPrintPreview::SizePage()
{
    const QRectF mm = m_printer.pageLayout().fullRect(QPageLayout::Millimeter);
    m_pageSize = QSize(int(mm.width() / 10.0 * (m_dpi / 2.54)), int(mm.height() / 10.0 * (m_dpi / 2.54)));
    m_zoom = 100;
    showZoom();
}

void TfrmPrintPreview::showZoom()
{
    // Sizes follow from the 100 % page, so zooming back in restores them exactly.
    const auto scaled = [this](int v) { return v * m_zoom / 100; };
    m_imageLabel->setGeometry(scaled(10), scaled(10), scaled(m_pageSize.width()), scaled(m_pageSize.height()));
    m_panel->resize(scaled(m_pageSize.width() + 20), scaled(m_pageSize.height() + 20));
    m_zoomLabel->setText(QString::number(m_zoom) + u"%"_s);
}

bool TfrmPrintPreview::currentFont(QFont *font, int *lineHeight) const
{
    bool ok = false;
    const int size = m_size->currentText().trimmed().toInt(&ok);
    if (!ok || size <= 0 || size > 400) return false;
    *lineHeight = size * m_dpi / 72;
    if (*lineHeight <= 0) return false;
    QFont f(m_font->currentText());
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setPixelSize(*lineHeight);
    *font = f;
    return true;
}

bool TfrmPrintPreview::DrawPage()
{
    SizePage();
    QFont font;
    int b = 0;
    if (!currentFont(&font, &b)) {
        m_prompts.warning(u"フォントサイズには 1 以上の整数を指定してください。"_s);
        return false;
    }
    // The width of one half-width cell, measured on the dashes.
    const QFontMetricsF fm(font);
    const int dashes = qMax(1, int(m_text.lines.value(1).size()));
    m_cell = fm.horizontalAdvance(QString(dashes, u'-')) / dashes;
    if (m_cell <= 0) m_cell = qMax(1.0, font.pixelSize() / 2.0);
    m_layout = LayoutPrintPages(m_text.lines, m_cell, b, m_pageSize.width(), m_pageSize.height());
    m_pageCount = qMax(1, int(m_layout.pages.size()));
    if (m_page > m_pageCount) m_page = m_pageCount;

    m_image = QImage(m_pageSize.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    m_image.fill(Qt::white);
    if (!m_layout.pages.empty()) {
        QPainter p(&m_image);
        drawRows(p, m_layout.pages[size_t(m_page - 1)], font, m_cell, b);
    }
    m_imageLabel->setPixmap(QPixmap::fromImage(m_image));
    m_pageLabel->setText(QString::number(m_page) + u"/"_s + QString::number(m_pageCount));
    return true;
}

void TfrmPrintPreview::drawRows(QPainter &p, const PrintPage &page, const QFont &font, double cell,
                                int lineHeight) const
{
    p.setFont(font);
    p.setPen(Qt::black);
    p.setBackgroundMode(Qt::TransparentMode);
    const QFontMetricsF fm(font);
    // The baseline within the row, so the character box fills the row.
    const double baseline = lineHeight * fm.ascent() / qMax(1.0, fm.ascent() + fm.descent());
    for (const PrintRow &row : page) {
        // Characters go to their cells: runs of half-width text together,
        // every wider character at its own cell, so a font whose glyphs are
        // not exactly two cells wide cannot shift the columns.
        const double y = row.y + baseline;
        int cellAt = 0;
        QString run;
        int runStart = 0;
        auto flush = [&] {
            if (!run.isEmpty()) p.drawText(QPointF(1 + runStart * cell, y), run);
            run.clear();
        };
        const QString &t = row.text;
        for (qsizetype i = 0; i < t.size();) {
            const qsizetype n = t[i].isHighSurrogate() && i + 1 < t.size() ? 2 : 1;
            const char32_t c = n == 2 ? QChar::surrogateToUcs4(t[i], t[i + 1]) : t[i].unicode();
            const int w = printCharCells(c);
            if (c < 0x80) {
                if (run.isEmpty()) runStart = cellAt;
                if (c != u' ') run += t[i];
                else {
                    flush();
                }
            } else {
                flush();
                p.drawText(QPointF(1 + cellAt * cell, y), t.mid(i, n));
            }
            cellAt += w;
            i += n;
        }
        flush();
    }
}

void TfrmPrintPreview::goTo(int page)
{
    if (page == m_page || page < 1 || page > m_pageCount) return;
    m_page = page;
    DrawPage();
}

void TfrmPrintPreview::BtnPageTopClick() { goTo(1); }
void TfrmPrintPreview::BtnPageUPClick() { goTo(m_page - 1); }
void TfrmPrintPreview::BtnPageDounClick() { goTo(m_page + 1); }
void TfrmPrintPreview::BtnPageEndClick() { goTo(m_pageCount); }

void TfrmPrintPreview::BtnSClick()
{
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
    if (dlg.exec() == QDialog::Accepted) DrawPage();
}

bool TfrmPrintPreview::printTo(QPrinter &printer)
{
    QFont font;
    int b = 0;
    if (!currentFont(&font, &b)) {
        m_prompts.warning(u"フォントサイズには 1 以上の整数を指定してください。"_s);
        return false;
    }
    printer.setPageOrientation(QPageLayout::Landscape);
    QPainter p;
    if (!p.begin(&printer)) return false;
    // The pages fall as in the preview; they are scaled onto the printable
    // area of the paper, the same in both directions.
    const double scale = qMin(printer.width() / double(qMax(1, m_pageSize.width())),
                              printer.height() / double(qMax(1, m_pageSize.height())));
    p.scale(scale, scale);
    bool ok = true;
    for (size_t i = 0; i < m_layout.pages.size() && ok; ++i) {
        if (i > 0) ok = printer.newPage();
        if (ok) drawRows(p, m_layout.pages[i], font, m_cell, b);
    }
    return p.end() && ok;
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
        DrawPage();
    }
    if (!printTo(m_printer)) m_prompts.error(u"印刷エラー"_s);
    accept();
}

} // namespace korvel
