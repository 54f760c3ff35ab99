#pragma once
// The live picture of the scan dialog: the last frame of the video sink (or
// the photo being read) scaled to fit, with the barcodes of the last decoded
// frame outlined and their codes written beside them.
#include "ScanCodes.h"

#include <QElapsedTimer>
#include <QImage>
#include <QVideoFrame>
#include <QWidget>

namespace korvel::scan {

class ScanView : public QWidget {
    Q_OBJECT
public:
    explicit ScanView(QWidget *parent = nullptr);
    void showFrame(const QVideoFrame &frame);
    void showPicture(const QImage &picture);
    // Outlines of the books of the last decoded frame (frame pixels); they
    // fade after a moment on a live picture, stay on a photo.
    void markBooks(const FrameBooks &books, QSize frameSize);
    // Shown over an empty view.
    void setMessage(const QString &text);
    int marksShown() const { return int(m_books.books.size()); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QRectF target(QSize source) const;
    QVideoFrame m_frame;
    QImage m_picture;
    FrameBooks m_books;
    QSize m_marksSize;
    QElapsedTimer m_marked;
    QString m_message;
};

} // namespace korvel::scan
