/*
 * Paints the current frame or photo fitted and centred on black, or the message when there is
 * nothing to show. It also boxes the last marked books over the picture. Marks stay in the
 * source's pixels and are mapped onto the fitted rectangle at paint time. Over a live frame they
 * are drawn only within kMarkMs of the last markBooks; over a photo they stay.
 */
#include "ScanView.h"

#include <QPainter>
#include <QPainterPath>

namespace korvel::scan {

namespace {
// How long the outline of a live frame stays: long enough to be seen, short
// enough not to frame a book that has gone.
constexpr qint64 kMarkMs = 700;
}

ScanView::ScanView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("scanView"));
    setMinimumSize(480, 270);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Each paint fills the whole widget black first, so nothing underneath needs painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ScanView::showFrame(const QVideoFrame &frame)
{
    m_frame = frame;
    // The picture is cleared so the frame shows; marks stay so they can fade over the live
    // picture.
    m_picture = {};
    update();
}

void ScanView::showPicture(const QImage &picture)
{
    m_picture = picture;
    m_frame = {};
    // A new photo drops the marks of earlier readings; its own come from markBooks.
    m_books = {};
    update();
}

void ScanView::markBooks(const FrameBooks &books, QSize frameSize)
{
    // A frame without barcodes keeps the last outline until it fades.
    if (books.books.isEmpty())
        return;
    m_books = books;
    m_marksSize = frameSize;
    m_marked.start();
    update();
}

void ScanView::setMessage(const QString &text)
{
    m_message = text;
    update();
}

QRectF ScanView::target(QSize source) const
{
    // An empty source fills the whole widget.
    if (source.isEmpty())
        return rect();
    // Fitted and centred: a 1280 × 720 source in an 800 × 600 view becomes 800 × 450 at (0, 75).
    const QSizeF fitted = QSizeF(source).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void ScanView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    QSize source;
    if (!m_picture.isNull()) {
        source = m_picture.size();
        p.drawImage(target(source), m_picture);
    } else if (m_frame.isValid()) {
        source = m_frame.size();
        QVideoFrame::PaintOptions options;
        m_frame.paint(&p, target(source), options);
    }
    // With nothing painted, the message is drawn in its place.
    if (source.isEmpty()) {
        p.setPen(Qt::white);
        p.drawText(rect().adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap, m_message);
        return;
    }
    const bool live = m_picture.isNull();
    // The fade applies only to live frames; a photo keeps its marks until the next photo.
    if (m_books.books.isEmpty() || m_marksSize.isEmpty() || (live && m_marked.elapsed() > kMarkMs))
        return;
    const QRectF t = target(m_marksSize);
    QTransform toView;
    toView.translate(t.left(), t.top());
    // Maps source pixels onto the fitted rectangle of the marks' own size.
    toView.scale(t.width() / m_marksSize.width(), t.height() / m_marksSize.height());
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    for (const FrameBooks::Book &b : std::as_const(m_books.books)) {
        // The outline, book code and second code together, is mapped into the view and padded by 8
        // pixels on each side.
        const QRectF box = toView.map(b.outline).boundingRect().adjusted(-8, -8, 8, 8);
        // An ISBN still waiting for its second code is drawn amber.
        const QColor colour = (b.second.isEmpty() && isIsbn13(b.code)) ? QColor(255, 176, 0) : QColor(0, 220, 90);
        p.setPen(QPen(colour, 3));
        p.setBrush(Qt::NoBrush);
        p.drawRect(box);
        const QString label = b.joined();
        // The label sits under the box, at least 220 pixels wide, on a translucent black band.
        const QRectF textBox(box.left(), box.bottom() + 2, std::max<qreal>(box.width(), 220), 20);
        p.fillRect(textBox, QColor(0, 0, 0, 170));
        p.setPen(colour);
        p.drawText(textBox.adjusted(4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, label);
    }
}

} // namespace korvel::scan
