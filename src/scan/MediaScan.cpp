/*
 * Reads book codes from files without a dialog. A photo is decoded in one call. A video is played
 * into a sink attached to a FramePipeline, and a local event loop runs until the end of the video
 * and the pipeline's idle, a player error, or a guard timer. Codes are collected in the order
 * codeTaken emits them.
 */
#include "MediaScan.h"

#include "BarcodeReader.h"
#include "FramePipeline.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QImageReader>
#include <QMediaPlayer>
#include <QMimeDatabase>
#include <QTimer>
#include <QUrl>
#include <QVideoSink>

namespace korvel::scan {

bool isVideoFile(const QString &path)
{
    // Any MIME type under video/ counts.
    return QMimeDatabase().mimeTypeForFile(path).name().startsWith(u"video/");
}

FileCodes readPictureFile(const QString &path)
{
    FileCodes result;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        result.error = reader.errorString();
        return result;
    }
    // Each book gives its joined code: 26 digits with a second code, else the code alone.
    for (const FrameBooks::Book &b : readBooks(image).books)
        result.codes.append(b.joined());
    return result;
}

FileCodes readVideoFile(const QString &path)
{
    FileCodes result;
    // A missing path reports an error without starting a player.
    if (!QFileInfo(path).isFile()) {
        result.error = QStringLiteral("ファイルがありません");
        return result;
    }
    QVideoSink sink;
    QMediaPlayer player;
    FramePipeline pipeline;
    // The pipeline is attached before the player gets the sink, so the first frame is read too.
    pipeline.attach(&sink);
    player.setVideoSink(&sink);
    QEventLoop loop;
    bool ended = false;
    QObject::connect(&pipeline, &FramePipeline::codeTaken, &loop, [&](const QString &c) { result.codes.append(c); });
    // idle also comes between frames, so it quits the loop only after the end of the video was
    // seen.
    QObject::connect(&pipeline, &FramePipeline::idle, &loop, [&] {
        if (ended)
            loop.quit();
    });
    QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, &loop, [&](QMediaPlayer::MediaStatus s) {
        // finish takes waiting ISBNs. If a job still runs, its later idle quits the loop;
        // otherwise the loop quits here.
        if (s == QMediaPlayer::EndOfMedia && !ended) {
            ended = true;
            pipeline.finish();
            if (!pipeline.busy())
                loop.quit();
        } else if (s == QMediaPlayer::InvalidMedia) {
            result.error = player.errorString().isEmpty() ? QStringLiteral("動画を再生できません") : player.errorString();
            loop.quit();
        }
    });
    QObject::connect(&player, &QMediaPlayer::errorOccurred, &loop, [&](QMediaPlayer::Error, const QString &text) {
        result.error = text;
        loop.quit();
    });
    // A player that never reports the end (a broken file) must not hang a
    // script: the video's length, once known, plus a margin.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, [&] {
        if (!ended) {
            result.error = QStringLiteral("動画の再生が終わりませんでした");
            loop.quit();
        }
    });
    QObject::connect(&player, &QMediaPlayer::durationChanged, &loop, [&](qint64 ms) {
        // The length is capped at an hour, plus 30 seconds: a 10-minute video gives a guard of
        // 600000 + 30000 = 630000 ms.
        guard.start(int(std::min<qint64>(ms, 3'600'000)) + 30'000);
    });
    // Until the length is known, the guard is 60 seconds.
    guard.start(60'000);
    player.setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    player.play();
    loop.exec();
    // Playback stops and the pipeline detaches before the sink, player and pipeline go out of
    // scope.
    player.stop();
    pipeline.attach(nullptr);
    return result;
}

FileCodes readMediaFile(const QString &path)
{
    return isVideoFile(path) ? readVideoFile(path) : readPictureFile(path);
}

} // namespace korvel::scan
