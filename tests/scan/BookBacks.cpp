/*
 * Draws synthetic book backs with EAN-13 symbols from ZXing's writer, then degrades them the way a
 * handheld camera would, so the scan tests have pictures to read back. ean13 makes one symbol and
 * bookBack lays one or two of them on a cream label. spoil turns, scales, blurs, adds noise and
 * JPEG loss and hands back an 8-bit grey picture, and onDesk places such pictures on a
 * desk-coloured canvas. scanSessionFrames strings these into a frame sequence, and makeVideo turns
 * a frame list into an AVI by running gst-launch-1.0. Noise comes from a QRandomGenerator seeded
 * by the caller, so the same seed reproduces the same picture.
 */
#include "BookBacks.h"

#include "BookCode.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QPainter>
#include <QRandomGenerator>
#include <QTransform>
#define ZX_USE_UTF8 1
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <algorithm>
#include <vector>

namespace scantest {

// Appends the digit korvel::ean13CheckDigit computes, so twelve digits become the thirteen an
// EAN-13 symbol encodes.
QString withCheck(const QString &twelve) { return twelve + QString::number(korvel::ean13CheckDigit(twelve)); }

QImage ean13(const QString &digits, int module, int height)
{
    // Drawn one pixel a module, then widened: the writer would round the
    // module to whatever fits the width asked for.
    const int quiet = 11;
    // The 95 modules of EAN-13 plus 11 quiet modules on each side make 117 columns, so each matrix
    // column is exactly one module.
    const ZXing::BitMatrix m = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::EAN13)
                                   .setMargin(quiet)
                                   .encode(digits.toStdString(), 95 + 2 * quiet, 1);
    QImage img(m.width(), 1, QImage::Format_Grayscale8);
    for (int x = 0; x < m.width(); ++x)
        img.scanLine(0)[x] = m.get(x, 0) ? 20 : 245;
    // Nearest-neighbour scaling keeps every module exactly `module` pixels wide with hard edges;
    // with the defaults 3 and 110 the symbol is 351 by 110 pixels.
    return img.scaled(m.width() * module, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QImage bookBack(const QString &isbn, const QString &second, int module)
{
    // An empty code gives a null image, which the checks further down skip, so a back may carry
    // one code or none.
    const QImage top = isbn.isEmpty() ? QImage() : ean13(isbn, module);
    const QImage bottom = second.isEmpty() ? QImage() : ean13(second, module);
    // The width is the symbol's 117 modules plus 60 pixels on each side. The height is two
    // 150-pixel rows (110 of symbol, 40 for caption and gap) plus 80 of margin, so module 3 gives
    // 471 by 380.
    const int w = 117 * module + 120, h = 2 * (110 + 40) + 80;
    QImage back(w, h, QImage::Format_RGB32);
    back.fill(QColor(236, 228, 210));
    QPainter p(&back);
    QFont f(QStringLiteral("Noto Sans CJK JP"));
    f.setPixelSize(14);
    p.setFont(f);
    p.setPen(QColor(40, 40, 40));
    // White label under the symbols, as printed on most covers.
    p.fillRect(QRect(40, 20, 117 * module + 40, h - 40), QColor(248, 248, 246));
    if (!top.isNull()) {
        p.drawImage(60, 36, top);
        // The caption sits 18 pixels below the symbol and prints the digits as passed, after the
        // word ISBN.
        p.drawText(60, 36 + 110 + 18, QStringLiteral("ISBN") + isbn);
    }
    if (!bottom.isNull()) {
        // The second symbol starts one 150-pixel row lower, at y 186.
        p.drawImage(60, 36 + 150, bottom);
        // This caption is fixed text, whatever digits `second` holds.
        p.drawText(60, 36 + 150 + 110 + 18, QStringLiteral("C0193 ¥680E 定価：本体680円（税別）"));
    }
    return back;
}

namespace {

// Blurs in place with three rounds of a horizontal and then a vertical box filter of radius r;
// together they approach a Gaussian. At the borders the window is cut short and n counts only the
// pixels inside it. Each byte of a scan line is taken as one pixel, so the image must be
// Format_Grayscale8.
void boxBlur(QImage &g, int r)
{
    if (r <= 0)
        return;
    const int w = g.width(), h = g.height();
    // One buffer sized to the larger side serves both rows and columns. Copying each row or column
    // first keeps pixels that are already blurred out of their neighbours' sums.
    std::vector<int> line(size_t(std::max(w, h)));
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            uchar *row = g.scanLine(y);
            for (int x = 0; x < w; ++x)
                line[size_t(x)] = row[x];
            for (int x = 0; x < w; ++x) {
                int sum = 0, n = 0;
                for (int k = std::max(0, x - r); k <= std::min(w - 1, x + r); ++k, ++n)
                    sum += line[size_t(k)];
                // Integer division rounds down: a window of 20, 20 and 245 gives 285 / 3 = 95.
                row[x] = uchar(sum / n);
            }
        }
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y)
                line[size_t(y)] = g.scanLine(y)[x];
            for (int y = 0; y < h; ++y) {
                int sum = 0, n = 0;
                for (int k = std::max(0, y - r); k <= std::min(h - 1, y + r); ++k, ++n)
                    sum += line[size_t(k)];
                g.scanLine(y)[x] = uchar(sum / n);
            }
        }
    }
}

} // namespace

QImage spoil(const QImage &picture, const Spoil &s, quint32 seed)
{
    QImage img = picture.convertToFormat(QImage::Format_RGB32);
    QTransform t;
    // Upside down adds 180 degrees to the turn. Qt's y axis points down, so a positive angle turns
    // the picture clockwise on screen.
    t.rotate(s.angle + (s.upsideDown ? 180 : 0));
    t.scale(s.scale, s.scale);
    // After a rotation the left and top of these bounds can be negative.
    const QRect bounds = t.mapRect(QRectF(img.rect())).toAlignedRect();
    // This adds 20 pixels of desk colour on every side, so a caller that wants the picture's own
    // size crops 20 pixels off, as scanSessionFrames does.
    QImage turned(bounds.size() + QSize(40, 40), QImage::Format_RGB32);
    turned.fill(QColor(120, 104, 88)); // the desk around the book
    {
        QPainter p(&turned);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // With combine set, t applies first and this translation after, which moves the bounds'
        // top-left corner to (20, 20).
        p.translate(20 - bounds.left(), 20 - bounds.top());
        p.setTransform(t, true);
        p.drawImage(0, 0, img);
    }
    QImage g = turned.convertToFormat(QImage::Format_Grayscale8);
    // The radius is rounded to the nearest pixel: 1.4 gives 1, 0.5 gives 1, and 0.4 gives 0, which
    // means no blur.
    boxBlur(g, int(s.blur + 0.5));
    QRandomGenerator rng(seed);
    for (int y = 0; y < g.height(); ++y) {
        uchar *row = g.scanLine(y);
        for (int x = 0; x < g.width(); ++x) {
            // Contrast scales each pixel's distance from mid-grey 128. At 0.3, bars at 20 become
            // 95.6 and spaces at 245 become 163.1 before rounding.
            double v = 128 + (row[x] - 128) * s.contrast;
            if (s.noise > 0)
                v += int(rng.bounded(2 * s.noise + 1)) - s.noise;
            row[x] = uchar(std::clamp(int(v + 0.5), 0, 255));
        }
    }
    // A round trip through an in-memory JPEG at quality s.jpeg adds block artefacts; the decoded
    // picture is then turned back to grey.
    if (s.jpeg >= 0) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        g.save(&buffer, "JPG", s.jpeg);
        g = QImage::fromData(bytes, "JPG").convertToFormat(QImage::Format_Grayscale8);
    }
    return g;
}

// Each piece is centred on its point, later pieces paint over earlier ones, and anything past the
// canvas edge is clipped.
QImage onDesk(QSize size, const QList<QPair<QImage, QPointF>> &pieces)
{
    QImage desk(size, QImage::Format_RGB32);
    desk.fill(QColor(120, 104, 88));
    QPainter p(&desk);
    for (const auto &[img, at] : pieces)
        p.drawImage(QPointF(at.x() - img.width() / 2.0, at.y() - img.height() / 2.0), img);
    return desk;
}

QImage noBarcode(QSize size)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(QColor(236, 228, 210));
    QPainter p(&img);
    QFont f(QStringLiteral("Noto Sans CJK JP"));
    f.setPixelSize(22);
    p.setFont(f);
    p.setPen(Qt::black);
    for (int i = 0; i < 12; ++i)
        p.drawText(30, 40 + i * 34, QStringLiteral("吾輩は猫である。名前はまだ無い。 ISBN 978-4 ||| 1 1 11"));
    // Stripes that look like bars to a careless reader.
    for (int x = 0; x < 200; x += 6)
        p.fillRect(size.width() - 260 + x, size.height() - 180, (x / 6) % 3 + 1, 120, Qt::black);
    return img;
}

// Frames go into a temporary directory as f000.png, f001.png and so on, and QTemporaryDir removes
// it on return. The first frame that fails to save ends the call, with its index in the message.
QString makeVideo(const QList<QImage> &frames, const QString &path, int fps)
{
    QTemporaryDir dir;
    for (qsizetype i = 0; i < frames.size(); ++i)
        if (!frames[i].save(dir.filePath(QString::asprintf("f%03d.png", int(i)))))
            return QStringLiteral("could not write frame %1").arg(i);
    QProcess gst;
    // The pipeline reads the PNGs in index order from 0 at `fps` frames a second, decodes them,
    // encodes each at JPEG quality 85 and writes them into an AVI at `path`.
    gst.start(QStringLiteral("gst-launch-1.0"),
              {QStringLiteral("-q"), QStringLiteral("multifilesrc"),
               QStringLiteral("location=") + dir.filePath(QStringLiteral("f%03d.png")), QStringLiteral("index=0"),
               QStringLiteral("caps=image/png,framerate=%1/1").arg(fps), QStringLiteral("!"), QStringLiteral("pngdec"),
               QStringLiteral("!"), QStringLiteral("videoconvert"), QStringLiteral("!"), QStringLiteral("jpegenc"),
               QStringLiteral("quality=85"), QStringLiteral("!"), QStringLiteral("avimux"), QStringLiteral("!"),
               QStringLiteral("filesink"), QStringLiteral("location=") + path});
    // A failed start, a crash, a nonzero exit or two minutes without finishing all count as
    // failure, reported with Qt's error text and the tool's standard error.
    if (!gst.waitForFinished(120000) || gst.exitStatus() != QProcess::NormalExit || gst.exitCode() != 0)
        return QStringLiteral("gst-launch-1.0 failed: ") + gst.errorString() + QString::fromLocal8Bit(gst.readAllStandardError());
    // Success also needs a non-empty file at `path`, and is reported as an empty string.
    return QFileInfo(path).size() > 0 ? QString() : QStringLiteral("no video written");
}

// Frames run 5 desk, 10 A, 5 desk, 15 B, 5 desk, 10 A and 3 desk: 53 in all, or 5.3 seconds at 10
// frames a second.
QList<QImage> scanSessionFrames(const QString &isbnA, const QString &secondA, const QString &isbnB)
{
    const QSize size(1280, 720);
    const QImage backA = bookBack(isbnA, secondA), backB = bookBack(isbnB, {});
    QList<QImage> frames;
    // Empty desk frames get light noise seeded by the frame count, then lose the 20-pixel margin
    // spoil adds, so they stay 1280 by 720.
    auto desk = [&](int n) {
        for (int i = 0; i < n; ++i)
            frames << spoil(onDesk(size, {}), {.noise = 4}, quint32(frames.size())).copy(20, 20, size.width(), size.height());
    };
    // The hand moves a little from frame to frame.
    auto book = [&](const QImage &back, int n) {
        for (int i = 0; i < n; ++i) {
            // Frame i of a run turns the back by -4 + i degrees (-4 to 5 over ten frames). The
            // next line moves its centre 6 pixels right and 3 up per frame, and seeding by the
            // frame count gives each frame its own noise.
            const QImage held = spoil(back, {.angle = -4.0 + i, .scale = 0.9, .noise = 5}, quint32(frames.size()));
            frames << onDesk(size, {{held, QPointF(600 + 6 * i, 360 - 3 * i)}});
        }
    };
    desk(5);
    book(backA, 10);
    desk(5);
    book(backB, 15);
    desk(5);
    book(backA, 10);
    desk(3);
    return frames;
}

} // namespace scantest
