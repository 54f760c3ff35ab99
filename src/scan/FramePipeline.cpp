/*
 * Decodes video frames and still pictures on one worker thread and hands the readings to a
 * CodeAssembler on the pipeline's own thread. start marks the pipeline busy and queues a job on
 * the worker object. The job reads and pairs the symbols, then queues done back. done clears busy,
 * emits frameRead and the taken codes, then starts the next queued picture or, with none left,
 * runs a deferred finish and emits idle. A timer polls the assembler while ISBNs wait, so a lone
 * ISBN is taken even when no further frame arrives.
 */
#include "FramePipeline.h"

#include "BarcodeReader.h"

#include <QThread>
#include <QVideoFrameFormat>
#include <QVideoSink>

namespace korvel::scan {

namespace {

// The luma plane of the usual camera and video formats is the grey picture
// the decoder wants: read in place, no colour conversion.
QList<Symbol> readFrame(QVideoFrame frame)
{
    // An invalid frame yields no symbols and is neither mapped nor converted.
    if (!frame.isValid())
        return {};
    // When mapping fails, or the format has no luma plane read here, the frame is converted to a
    // QImage at the end instead.
    if (frame.map(QVideoFrame::ReadOnly)) {
        // In the planar and semi-planar YUV formats below, plane 0 is the luma plane, so its bytes
        // and stride are the grey picture as they stand.
        GreyView grey{frame.bits(0), frame.width(), frame.height(), frame.bytesPerLine(0), 1};
        bool luma = true;
        switch (frame.pixelFormat()) {
        case QVideoFrameFormat::Format_NV12:
        case QVideoFrameFormat::Format_NV21:
        case QVideoFrameFormat::Format_YUV420P:
        case QVideoFrameFormat::Format_YUV422P:
        case QVideoFrameFormat::Format_YV12:
        case QVideoFrameFormat::Format_IMC1:
        case QVideoFrameFormat::Format_IMC2:
        case QVideoFrameFormat::Format_IMC3:
        case QVideoFrameFormat::Format_IMC4:
        case QVideoFrameFormat::Format_Y8:
            break;
        // YUYV is Y0 U Y1 V: luma on every second byte, from the first.
        case QVideoFrameFormat::Format_YUYV:
            grey.pixStride = 2;
            break;
        // UYVY is U Y0 V Y1: luma starts one byte in, then every second byte.
        case QVideoFrameFormat::Format_UYVY:
            grey.data += 1;
            grey.pixStride = 2;
            break;
        default:
            luma = false;
        }
        // Symbols are read before unmap, because the view points into the mapped memory.
        if (luma && grey.data) {
            QList<Symbol> symbols = readSymbols(grey);
            frame.unmap();
            return symbols;
        }
        frame.unmap();
    }
    // Depth::Frame here too, so a converted frame also gets the quick pass first.
    return readSymbols(frame.toImage(), Depth::Frame);
}

} // namespace

FramePipeline::FramePipeline(QObject *parent) : QObject(parent)
{
    // FrameBooks is a signal argument of frameRead; registering it lets queued connections carry
    // it.
    qRegisterMetaType<FrameBooks>();
    m_clock.start();
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("barcode decoder"));
    // The worker has no parent so it can be moved to the thread. It is deleted on that thread once
    // the thread finishes.
    m_worker = new QObject;
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
    // An ISBN seen alone is taken when its wait ends, frames or not.
    m_poll.setInterval(100);
    // Each tick passes the clock to the assembler, and the timer stops itself once nothing waits;
    // done starts it again.
    connect(&m_poll, &QTimer::timeout, this, [this] {
        emitCodes(m_assembler.poll(m_clock.elapsed()));
        if (!m_assembler.waiting())
            m_poll.stop();
    });
}

FramePipeline::~FramePipeline()
{
    // Detaching first stops new submissions. quit and wait then let the running job end before the
    // members it reports to go.
    attach(nullptr);
    m_thread->quit();
    m_thread->wait();
}

void FramePipeline::attach(QVideoSink *sink)
{
    // The old connection is cut before the new one is made, so attaching again never doubles the
    // frames.
    if (m_sinkConnection)
        disconnect(m_sinkConnection);
    m_sink = sink;
    if (sink)
        m_sinkConnection = connect(sink, &QVideoSink::videoFrameChanged, this, &FramePipeline::submitFrame);
}

void FramePipeline::submitFrame(const QVideoFrame &frame)
{
    // One job runs at a time. A frame arriving during a job is counted in framesDropped, not
    // queued.
    if (m_busy || !frame.isValid()) {
        ++m_dropped;
        return;
    }
    start(Job{frame, {}, false});
}

void FramePipeline::submitPicture(const QImage &picture)
{
    if (m_busy) {
        m_pictures.push_back(picture);
        return;
    }
    start(Job{{}, picture, true});
}

void FramePipeline::finish()
{
    if (m_busy) {
        // The finish is deferred to done, after the running job and any queued pictures, so their
        // codes count before waiting ISBNs are taken alone.
        m_finishWhenIdle = true;
        return;
    }
    emitCodes(m_assembler.finish());
}

void FramePipeline::start(Job job)
{
    m_busy = true;
    // The destructor stops this thread before the pipeline goes, so the
    // pipeline outlives every job; a result posted during its destruction
    // is dropped with its other events.
    FramePipeline *p = this;
    QMetaObject::invokeMethod(m_worker, [p, job = std::move(job)] {
        // The source size travels with the result, so frameRead can report the pixels the outlines
        // are in.
        const QSize size = job.isPicture ? job.picture.size() : job.frame.size();
        const FrameBooks books = pairSymbols(job.isPicture ? readSymbols(job.picture, Depth::Picture) : readFrame(job.frame));
        // The result is posted back to the pipeline's thread, so the assembler, the flags and the
        // queue are only touched there.
        QMetaObject::invokeMethod(p, [p, books, size, isPicture = job.isPicture] { p->done(books, size, isPicture); },
                                  Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void FramePipeline::done(const FrameBooks &books, QSize size, bool isPicture)
{
    m_busy = false;
    ++m_decoded;
    emit frameRead(books, size);
    // A reading is timed when its result arrives, not when the frame was shot.
    emitCodes(m_assembler.addFrame(books, m_clock.elapsed()));
    if (isPicture)
        emitCodes(m_assembler.finish());
    // Polling starts only when an ISBN waits.
    if (m_assembler.waiting() && !m_poll.isActive())
        m_poll.start();
    // Queued pictures run before the deferred finish and before idle, so idle means nothing runs
    // or waits in the queue.
    if (!m_pictures.empty()) {
        QImage next = std::move(m_pictures.front());
        m_pictures.pop_front();
        start(Job{{}, next, true});
        return;
    }
    if (m_finishWhenIdle) {
        m_finishWhenIdle = false;
        emitCodes(m_assembler.finish());
    }
    emit idle();
}

void FramePipeline::emitCodes(const QStringList &codes)
{
    for (const QString &c : codes)
        emit codeTaken(c);
}

} // namespace korvel::scan
