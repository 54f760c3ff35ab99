#pragma once
// The pages of the printed search list, measured with the chosen font and
// drawn on the preview's image, on a printer or into a PDF file. The print
// preview and korvelctl draw through this one class, so both give the same
// pages.
#include "PrintText.h"

#include <QFont>
#include <QImage>
#include <QPageSize>
#include <QSizeF>
#include <QStringList>

#include <memory>

class QPagedPaintDevice;
class QPainter;

namespace korvel {

class PrintFontFace;

struct PrintPageSetup {
    QString fontName;
    int fontSize = 9;               // points
    QSizeF paperMm;                 // the paper as it lies (landscape), millimetres
    int dpi = 96;                   // pixels per inch of the preview
    bool keepLinesTogether = false; // a line's rows on one page
};

class PrintPages {
public:
    PrintPages();
    ~PrintPages();
    PrintPages(const PrintPages &) = delete;
    PrintPages &operator=(const PrintPages &) = delete;

    // Lays `lines` out; false (and nothing changed) when the font size is
    // not a usable one.
    bool layOut(const QStringList &lines, const PrintPageSetup &setup);

    QSize pageSize() const { return m_pageSize; } // pixels at 100 %
    const PrintLayout &layout() const { return m_layout; }
    int pageCount() const { return qMax(1, int(m_layout.pages.size())); }
    double cellWidth() const { return m_cell; }
    // The family the glyphs are drawn with (a print twin of the chosen one
    // where the chosen one would lose characters in a PDF).
    QString drawingFamily() const { return m_font.family(); }

    // Page `page` (from 1) on white at 100 %.
    QImage pageImage(int page) const;
    // Every page onto a printer or PDF writer, scaled alike in both
    // directions onto its printable area; false when it cannot be opened or
    // refuses a page. The device's paper and orientation are the caller's.
    bool print(QPagedPaintDevice &device) const;

    // Trunc(mm / 10 × dpi / 2.54) in each direction.
    static QSize pagePixels(const QSizeF &mm, int dpi);

private:
    void drawRows(QPainter &p, const PrintPage &page) const;

    std::unique_ptr<PrintFontFace> m_face;
    QFont m_font;
    int m_lineHeight = 0;
    double m_cell = 0;
    QSize m_pageSize;
    PrintLayout m_layout;
};

// The installed fixed-pitch families that can show Japanese, sorted.
QStringList fixedPitchJapaneseFamilies();
// The font of a print preview without a stored one: "ＭＳ ゴシック" when
// installed, else an installed Japanese fixed-pitch font.
QString defaultPrintFontName();
// A paper by its page size key, as printer descriptions name them ("A4",
// "B5" for JIS B5, "ISOB5", "Letter"); an invalid size when unknown.
QPageSize printPaper(const QString &key);
// The paper's size lying landscape, in millimetres.
QSizeF landscapeMillimetres(const QPageSize &paper);

} // namespace korvel
