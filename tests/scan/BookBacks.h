#pragma once
// Pictures of book backs for the scan tests, drawn here with ZXing's writer
// and then spoiled as a phone camera spoils them: turned, scaled, blurred,
// noisy, pale, saved as JPEG.
#include <QImage>
#include <QString>

namespace scantest {

// Twelve digits and their EAN-13 check digit.
QString withCheck(const QString &twelve);

// The books the scan tests draw: A with both barcodes, B's ISBN and second
// code, and a JAN of another article.
inline const QString kIsbnA = withCheck(QStringLiteral("978406182297"));
inline const QString kSecondA = withCheck(QStringLiteral("192019300680"));
inline const QString kIsbnB = withCheck(QStringLiteral("978410101001"));
inline const QString kSecondB = withCheck(QStringLiteral("192009501500"));
inline const QString kJan = withCheck(QStringLiteral("490123456789"));

// A bar code symbol, `module` pixels a bar unit, quiet zone included.
QImage ean13(const QString &digits, int module = 3, int height = 110);

// The lower back of a book: cream paper, the ISBN above and the second code
// below it (either may be empty), captions in small print.
QImage bookBack(const QString &isbn, const QString &second, int module = 3);

struct Spoil {
    double angle = 0;        // degrees, clockwise
    double scale = 1;
    double blur = 0;         // box-blur radius in pixels (three passes)
    int noise = 0;           // ± grey levels
    double contrast = 1;     // 1 = as drawn; 0.3 = pale
    int jpeg = -1;           // JPEG quality, -1: none
    bool upsideDown = false;
};
QImage spoil(const QImage &picture, const Spoil &s, quint32 seed = 1);

// `pieces` laid on a desk-coloured `size` picture, centred on `at`.
QImage onDesk(QSize size, const QList<QPair<QImage, QPointF>> &pieces);

// A desk picture with print and shapes but no bar code.
QImage noBarcode(QSize size);

// An MJPEG AVI of `frames` at `fps`, made with GStreamer's gst-launch-1.0.
// Empty on success, else what went wrong.
QString makeVideo(const QList<QImage> &frames, const QString &path, int fps);

// The frames of a short video of a book scan session at 10 frames a second:
// desk, book A with both codes (1 s), desk, book B with its ISBN only
// (1.5 s), desk, book A again. Read as A's 26 digits, B's ISBN, A's 26 digits.
QList<QImage> scanSessionFrames(const QString &isbnA, const QString &secondA, const QString &isbnB);

} // namespace scantest
