#include "PrintPages.h"
#include "PrintFont.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace korvel {

namespace {

const QString kInitialFont = u"ＭＳ ゴシック"_s;

} // namespace

PrintPages::PrintPages() = default;
PrintPages::~PrintPages() = default;

QSize PrintPages::pagePixels(const QSizeF &mm, int dpi)
{
    return QSize(int(mm.width() / 10.0 * (dpi / 2.54)), int(mm.height() / 10.0 * (dpi / 2.54)));
}

bool PrintPages::layOut(const QStringList &lines, const PrintPageSetup &setup)
{
    if (setup.fontSize <= 0 || setup.fontSize > 400 || setup.dpi <= 0) return false;
    const int b = setup.fontSize * setup.dpi / 72;
    if (b <= 0) return false;
    if (!m_face || m_face->family() != setup.fontName) {
        m_face.reset(); // its application font goes before the next one comes
        m_face = std::make_unique<PrintFontFace>(setup.fontName);
    }
    QFont font(m_face->drawingFamily());
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(b);

    m_font = font;
    m_lineHeight = b;
    m_pageSize = pagePixels(setup.paperMm, setup.dpi);
    // The width of one half-width cell, measured on the dashes.
    const QFontMetricsF fm(font);
    const int dashes = qMax(1, int(lines.value(1).size()));
    m_cell = fm.horizontalAdvance(QString(dashes, u'-')) / dashes;
    if (m_cell <= 0) m_cell = qMax(1.0, b / 2.0);
    m_layout = LayoutPrintPages(lines, m_cell, b, m_pageSize.width(), m_pageSize.height(), setup.keepLinesTogether);
    return true;
}

QImage PrintPages::pageImage(int page) const
{
    QImage image(m_pageSize.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(Qt::white);
    if (page >= 1 && size_t(page) <= m_layout.pages.size()) {
        QPainter p(&image);
        drawRows(p, m_layout.pages[size_t(page - 1)]);
    }
    return image;
}

void PrintPages::drawRows(QPainter &p, const PrintPage &page) const
{
    p.setFont(m_font);
    p.setPen(Qt::black);
    p.setBackgroundMode(Qt::TransparentMode);
    const QFontMetricsF fm(m_font);
    // The baseline within the row, so the character box fills the row.
    const double baseline = m_lineHeight * fm.ascent() / qMax(1.0, fm.ascent() + fm.descent());
    for (const PrintRow &row : page) {
        // Characters go to their cells: runs of half-width text together,
        // every wider character at its own cell, so a font whose glyphs are
        // not exactly two cells wide cannot shift the columns. Spaces are
        // not drawn: the cells place the text.
        const double y = row.y + baseline;
        int cellAt = 0;
        QString run;
        int runStart = 0;
        auto flush = [&] {
            if (!run.isEmpty()) p.drawText(QPointF(1 + runStart * m_cell, y), run);
            run.clear();
        };
        const QString &t = row.text;
        for (qsizetype i = 0; i < t.size();) {
            const qsizetype n = t[i].isHighSurrogate() && i + 1 < t.size() ? 2 : 1;
            const char32_t c = n == 2 ? QChar::surrogateToUcs4(t[i], t[i + 1]) : t[i].unicode();
            const int w = printCharCells(c);
            if (c < 0x80 && c != u' ') {
                if (run.isEmpty()) runStart = cellAt;
                run += t[i];
            } else {
                flush();
                if (c != u' ') p.drawText(QPointF(1 + cellAt * m_cell, y), t.mid(i, n));
            }
            cellAt += w;
            i += n;
        }
        flush();
    }
}

bool PrintPages::print(QPagedPaintDevice &device) const
{
    QPainter p;
    if (!p.begin(&device)) return false;
    // The pages fall as in the preview; they are scaled onto the printable
    // area of the paper, the same in both directions.
    const double scale = qMin(device.width() / double(qMax(1, m_pageSize.width())),
                              device.height() / double(qMax(1, m_pageSize.height())));
    p.scale(scale, scale);
    bool ok = true;
    for (size_t i = 0; i < m_layout.pages.size() && ok; ++i) {
        if (i > 0) ok = device.newPage();
        if (ok) drawRows(p, m_layout.pages[i]);
    }
    return p.end() && ok;
}

QStringList fixedPitchJapaneseFamilies()
{
    QStringList out;
    for (const QString &f : QFontDatabase::families(QFontDatabase::Japanese))
        if ((QFontDatabase::isFixedPitch(f) || f.contains(u"Mono"_s)) && !isPrintTwinFamily(f)) out << f;
    out.sort();
    out.removeDuplicates();
    return out;
}

QString defaultPrintFontName()
{
    const QStringList families = fixedPitchJapaneseFamilies();
    // Where the Windows font is missing, a Japanese fixed-pitch font that is
    // installed stands in for it.
    if (families.contains(kInitialFont) || families.isEmpty()) return kInitialFont;
    return families.contains(u"Noto Sans Mono CJK JP"_s) ? u"Noto Sans Mono CJK JP"_s : families.first();
}

QPageSize printPaper(const QString &key)
{
    for (int id = 0; id <= int(QPageSize::LastPageSize); ++id) {
        const auto pageId = QPageSize::PageSizeId(id);
        if (pageId != QPageSize::Custom && QPageSize::key(pageId).compare(key, Qt::CaseInsensitive) == 0)
            return QPageSize(pageId);
    }
    return {};
}

QSizeF landscapeMillimetres(const QPageSize &paper)
{
    const QSizeF mm = paper.size(QPageSize::Millimeter);
    return mm.width() >= mm.height() ? mm : mm.transposed();
}

} // namespace korvel
