#include "BarcodeReader.h"

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <vector>

namespace korvel::scan {

namespace {

ZXing::ImageView viewOf(const GreyView &g)
{
    return ZXing::ImageView(g.data, g.width, g.height, ZXing::ImageFormat::Lum, g.rowStride, g.pixStride);
}

ZXing::DecodeHints hints(bool thorough, ZXing::Binarizer binarizer = ZXing::Binarizer::LocalAverage)
{
    ZXing::DecodeHints h;
    h.setBinarizer(binarizer);
    h.setFormats(ZXing::BarcodeFormat::EAN13);
    h.setTryHarder(thorough);
    // Turned by a quarter, or held upside down: the line readers try the
    // picture turned and each line backwards.
    h.setTryRotate(true);
    // Not ZXing's own downscaling: Debian's libzxing 1.4 keeps its asserts,
    // and merging a symbol read on the small copy with the same symbol read
    // on the picture trips one (the program aborts; a book back photographed
    // at 2.8 pixels a module is enough). Large pictures get a half-size copy
    // read separately below instead.
    h.setTryDownscale(false);
    // A book shows two symbols; a shelf photo a few more.
    h.setMaxNumberOfSymbols(16);
    return h;
}

// Adds what a pass found; true when the picture holds a complete book (each
// ISBN found with a second code) so that no slower pass is needed.
bool collect(const ZXing::Results &results, QList<Symbol> &out)
{
    for (const ZXing::Result &r : results) {
        if (!r.isValid())
            continue;
        const QString text = QString::fromStdString(r.text());
        if (classify(text) == CodeKind::None)
            continue;
        if (std::any_of(out.begin(), out.end(), [&](const Symbol &s) { return s.text == text; }))
            continue;
        const ZXing::Position &p = r.position();
        QPolygonF outline;
        for (const ZXing::PointI &pt : {p.topLeft(), p.topRight(), p.bottomRight(), p.bottomLeft()})
            outline << QPointF(pt.x, pt.y);
        out.append({text, outline});
    }
    int isbns = 0, seconds = 0, others = 0;
    for (const Symbol &s : out) {
        if (classify(s.text) == CodeKind::Second)
            ++seconds;
        else if (isIsbn13(s.text))
            ++isbns;
        else
            ++others;
    }
    return (isbns > 0 && seconds >= isbns) || (others > 0 && isbns == 0);
}

// A half-size copy (2×2 averages): a photo of tens of megapixels shows the
// bars at many pixels a module, where the line reader does better smaller.
std::vector<uchar> halved(const GreyView &g, int *w, int *h)
{
    *w = g.width / 2;
    *h = g.height / 2;
    std::vector<uchar> out(size_t(*w) * size_t(*h));
    for (int y = 0; y < *h; ++y) {
        const uchar *a = g.data + qsizetype(2 * y) * g.rowStride;
        const uchar *b = a + g.rowStride;
        uchar *dst = out.data() + size_t(y) * size_t(*w);
        for (int x = 0; x < *w; ++x) {
            const qsizetype i = qsizetype(2 * x) * g.pixStride, j = i + g.pixStride;
            dst[x] = uchar((a[i] + a[j] + b[i] + b[j] + 2) / 4);
        }
    }
    return out;
}

constexpr int kLargePicture = 1600;

} // namespace

QList<Symbol> readSymbols(const GreyView &grey, Depth depth)
{
    QList<Symbol> found;
    if (!grey.data || grey.width <= 0 || grey.height <= 0)
        return found;
    if (depth == Depth::Frame && collect(ZXing::ReadBarcodes(viewOf(grey), hints(false)), found))
        return found;
    if (collect(ZXing::ReadBarcodes(viewOf(grey), hints(true)), found))
        return found;
    // A blurred thin bar stays a grey dip that the reader's own thresholds
    // (from the histogram of each line) miss; a fixed middle threshold still
    // splits it from the spaces. (Pale pictures need no stretched copy: the
    // line histograms adapt to them; the tests hold one at a tenth of the
    // contrast.)
    if (collect(ZXing::ReadBarcodes(viewOf(grey), hints(true, ZXing::Binarizer::FixedThreshold)), found))
        return found;
    if (std::max(grey.width, grey.height) > kLargePicture) {
        int w = 0, h = 0;
        const std::vector<uchar> half = halved(grey, &w, &h);
        QList<Symbol> small = readSymbols(GreyView{half.data(), w, h, w, 1}, Depth::Picture);
        for (Symbol &s : small) {
            if (std::any_of(found.begin(), found.end(), [&](const Symbol &f) { return f.text == s.text; }))
                continue;
            for (QPointF &p : s.outline)
                p *= 2;
            found.append(s);
        }
    }
    return found;
}

QList<Symbol> readSymbols(const QImage &image, Depth depth)
{
    const QImage grey = image.format() == QImage::Format_Grayscale8 ? image
                                                                     : image.convertToFormat(QImage::Format_Grayscale8);
    return readSymbols(GreyView{grey.constBits(), grey.width(), grey.height(), int(grey.bytesPerLine()), 1}, depth);
}

FrameBooks readBooks(const QImage &image) { return pairSymbols(readSymbols(image)); }

int zxingDefaultRead(const QImage &image)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    ZXing::DecodeHints h; // ZXing's defaults (tryHarder, tryRotate) for EAN-13
    h.setFormats(ZXing::BarcodeFormat::EAN13);
    h.setTryDownscale(false); // see hints()
    return int(ZXing::ReadBarcodes(view, h).size());
}

} // namespace korvel::scan
