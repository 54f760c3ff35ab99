#pragma once
// The frame pipeline of barcode scanning: frames of a video sink (the
// camera's, or a video file's played into the same sink) and still pictures
// are decoded on a worker thread; a frame that arrives while the worker is
// busy is dropped, so the view never waits for the decoder. The readings go
// through a CodeAssembler, whose codes come out as codeTaken.
#include "ScanCodes.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVideoFrame>
#include <deque>

class QThread;
class QVideoSink;

namespace korvel::scan {

class FramePipeline : public QObject {
    Q_OBJECT
public:
    explicit FramePipeline(QObject *parent = nullptr);
    ~FramePipeline() override;

    // Reads the frames `sink` shows from now on (one sink at a time; null
    // detaches).
    void attach(QVideoSink *sink);
    // One frame, dropped when the worker is busy.
    void submitFrame(const QVideoFrame &frame);
    // One still picture: never dropped (queued behind the running job). A
    // picture is complete, so an ISBN alone in it is taken at once.
    void submitPicture(const QImage &picture);
    // The end of the frames (a video file ended): once the worker is idle,
    // ISBNs still waiting for their second code are taken alone.
    void finish();
    // The same book may be taken again (a new run in the same dialog).
    void resetLastBook() { m_assembler.resetLastBook(); }

    bool busy() const { return m_busy; }
    int framesDecoded() const { return m_decoded; }
    int framesDropped() const { return m_dropped; }

signals:
    // The readings of one frame or picture, in its pixels.
    void frameRead(const korvel::scan::FrameBooks &books, QSize frameSize);
    void codeTaken(const QString &code);
    // The worker finished its last job and nothing is queued.
    void idle();

private:
    struct Job { QVideoFrame frame; QImage picture; bool isPicture = false; };
    void start(Job job);
    void done(const FrameBooks &books, QSize size, bool isPicture);
    void emitCodes(const QStringList &codes);

    QThread *m_thread = nullptr;
    QObject *m_worker = nullptr;
    QPointer<QVideoSink> m_sink;
    QMetaObject::Connection m_sinkConnection;
    CodeAssembler m_assembler;
    QElapsedTimer m_clock;
    QTimer m_poll;
    std::deque<QImage> m_pictures;
    bool m_busy = false;
    bool m_finishWhenIdle = false;
    int m_decoded = 0, m_dropped = 0;
};

} // namespace korvel::scan

Q_DECLARE_METATYPE(korvel::scan::FrameBooks)
