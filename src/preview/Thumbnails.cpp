/*
 * Makes and draws list thumbnails. CreateThumbnail walks the lines, gets cover files from
 * callbacks, decodes batches on worker threads and appends each result to ThumbnailStore's file as
 * a BMP, recording per-line offsets. The store reads BMPs back through a cost-limited cache keyed
 * by offset. A generation number bumped by clear tells a running build that its list is gone.
 */
#include "Thumbnails.h"
#include "StopFlag.h"

#include <QBuffer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QPalette>
#include <QThread>
#include <QtEndian>
#include <cmath>
#include <future>

namespace korvel {

using namespace Qt::StringLiterals;

// Scales by the tighter ratio, up or down: 600 by 800 into 100 by 100 gives s = 0.125 and 75 by
// 100, while 50 by 50 grows to 100 by 100.
QSize fittedThumbnailSize(const QSize &picture, const QSize &box)
{
    if (picture.width() <= 0 || picture.height() <= 0)
        return {};
    const double s = std::min(double(box.width()) / picture.width(), double(box.height()) / picture.height());
    // nearbyint rounds halves to even in the default rounding mode.
    const int w = int(std::nearbyint(picture.width() * s));
    const int h = int(std::nearbyint(picture.height() * s));
    return {std::max(1, w), std::max(1, h)};
}

QImage makeThumbnail(const QString &file, const QSize &box)
{
    // The format comes from the suffix alone, so an unknown or missing suffix gives a null image.
    const QByteArray format = QFileInfo(file).suffix().toLower().toLatin1();
    if (format.isEmpty() || !QImageReader::supportedImageFormats().contains(format))
        return {};
    QImageReader reader(file, format);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(true);
    // If the reader reports no size, the fitted size is invalid, so the picture is decoded at full
    // size and scaled below.
    const QSize size = fittedThumbnailSize(reader.size(), box);
    if (size.isValid())
        reader.setScaledSize(size);
    QImage img = reader.read();
    if (img.isNull() || img.width() <= 0 || img.height() <= 0)
        return {};
    const QSize want = fittedThumbnailSize(img.size(), box);
    if (img.size() != want)
        img = img.scaled(want, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return img;
}

// Decodes the first image, format judged from content, as premultiplied ARGB.
QImage LoadPictureBitmap(const QString &path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    QImage frame = reader.read();
    if (frame.isNull())
        return {};
    return frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// ------------------------------------------------------------ ThumbnailStore

ThumbnailStore::ThumbnailStore(const QString &path) : m_path(path), m_file(path)
{
    // About a hundred megabytes of decoded thumbnails: every line of a large
    // list stays decoded while it is scrolled through.
    m_cache.setMaxCost(96 * 1024);
}

ThumbnailStore::~ThumbnailStore()
{
    if (m_file.isOpen())
        m_file.close();
}

bool ThumbnailStore::open() const
{
    if (m_file.isOpen())
        return true;
    return m_file.open(QIODevice::ReadWrite);
}

// Bumping the generation lets a running CreateThumbnail stop. The cache goes with the file because
// its keys are file offsets, which restart at 0.
void ThumbnailStore::clear()
{
    ++m_generation;
    m_offsets.clear();
    m_cache.clear();
    if (open())
        m_file.resize(0);
}

qint64 ThumbnailStore::offset(int line) const
{
    if (line < 0 || line >= count())
        return -1;
    return m_offsets[size_t(line)];
}

QStringList ThumbnailStore::offsetTexts() const
{
    QStringList out;
    out.reserve(count());
    for (qint64 o : m_offsets)
        out << QString::number(o);
    return out;
}

// Appends a BMP at the end of the file. Storing a line again leaves its old bytes unused. The
// cache cost is the size in KiB, at least 1.
bool ThumbnailStore::store(int line, const QImage &image)
{
    if (line < 0 || line >= count() || !open())
        return false;
    const qint64 at = m_file.size();
    if (!m_file.seek(at))
        return false;
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    if (!image.save(&buf, "BMP") || m_file.write(bytes) != bytes.size())
        return false;
    m_offsets[size_t(line)] = at;
    // Painting comes right after a build: keep what was just made.
    m_cache.insert(at, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    return true;
}

// Checks "BM" and the little-endian file size at byte 2, then rereads that many bytes from the
// start. Sizes of 6 or less, or 64 MiB or more, are refused. A failure is cached as a 0 by 0
// image, so that offset is not read again.
QImage ThumbnailStore::image(int line) const
{
    const qint64 at = offset(line);
    if (at < 0)
        return {};
    if (const QImage *cached = m_cache.object(at))
        return *cached;
    QImage img;
    if (open() && m_file.seek(at)) {
        ++m_decodes;
        const QByteArray header = m_file.read(6);
        if (header.size() == 6 && header.startsWith("BM")) {
            const quint32 size = qFromLittleEndian<quint32>(header.constData() + 2);
            if (size > 6 && size < 64u * 1024 * 1024 && m_file.seek(at)) {
                const QByteArray bytes = m_file.read(size);
                img = QImage::fromData(bytes, "BMP");
            }
        }
    }
    // A picture that cannot be read is drawn as "Invalid Image".
    if (img.isNull())
        img = QImage(0, 0, QImage::Format_RGB32);
    m_cache.insert(at, new QImage(img), std::max<qsizetype>(1, img.sizeInBytes() / 1024));
    return img;
}

// ---------------------------------------------------------- CreateThumbnail

int CreateThumbnail(ThumbnailStore &store, const ThumbnailRun &run)
{
    // The captured generation is compared after every step that may process events.
    StopFlag() = false;
    const quint64 generation = store.generation();
    // Covers are resolved one line after another on this thread (a cover
    // may be downloaded, and events are processed between lines); a batch
    // of resolved files is then decoded on all cores and stored in order.
    constexpr int kBatch = 16;
    const int workers = std::max(1, std::min(QThread::idealThreadCount(), 4));
    std::vector<std::pair<int, QString>> batch;
    const auto flush = [&] {
        std::vector<QImage> thumbs(batch.size());
        std::vector<std::future<void>> jobs;
        // Worker w takes entries w, w + workers, and so on: with 16 entries and 4 workers, worker
        // 0 decodes 0, 4, 8 and 12. After all workers join, the results are stored in line order
        // on this thread. Null thumbnails are skipped, leaving those lines without an offset.
        for (int w = 0; w < workers; ++w)
            jobs.push_back(std::async(std::launch::async, [&, w] {
                for (size_t k = size_t(w); k < batch.size(); k += size_t(workers))
                    thumbs[k] = makeThumbnail(batch[k].second, run.box);
            }));
        for (auto &j : jobs)
            j.get();
        for (size_t k = 0; k < batch.size(); ++k)
            if (store.generation() == generation && !thumbs[k].isNull())
                store.store(batch[k].first, thumbs[k]);
        batch.clear();
    };
    int done = 0;
    for (int i = 0; i < run.lines; ++i) {
        if (StopFlag() || store.generation() != generation)
            break;
        if (run.store)
            store.appendLine();
        if (run.progress)
            run.progress(i + 1, run.lines);
        // The events processed above may have ended this list.
        if (store.generation() != generation)
            break;
        // Counts each line that got past the progress call, with or without a cover file.
        ++done;
        const QString file = run.coverFile ? run.coverFile(i) : QString();
        if (store.generation() != generation)
            break;
        if (!run.store || file.isEmpty())
            continue;
        batch.emplace_back(i, file);
        if (int(batch.size()) >= kBatch)
            flush();
    }
    // A run ended by the stop flag still stores its last partial batch; a cleared list does not.
    if (store.generation() == generation)
        flush();
    return done;
}

// ------------------------------------------------------------ DrawThumbnail

namespace {

// Matches a MIME type on the name "file" plus the caption's extension only, falling back to the
// generic icon.
QPixmap fileTypeIcon(const QString &caption)
{
    const qsizetype dot = caption.lastIndexOf(u'.');
    const QString name = dot >= 0 ? u"file"_s + caption.mid(dot) : u"file"_s;
    static QMimeDatabase db;
    const QMimeType mime = db.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName()));
    if (!icon.isNull())
        return icon.pixmap(32, 32);
    // No icon theme: a plain sheet with a folded corner.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPolygonF sheet({QPointF(7, 2.5), QPointF(20, 2.5), QPointF(26, 8.5), QPointF(26, 29.5), QPointF(7, 29.5)});
    p.setPen(QPen(QColor(0x80, 0x86, 0x90), 1));
    p.setBrush(Qt::white);
    p.drawPolygon(sheet);
    p.drawPolyline(QPolygonF({QPointF(20, 2.5), QPointF(20, 8.5), QPointF(26, 8.5)}));
    return pm;
}

} // namespace

bool DrawThumbnail(QPainter &painter, const QRect &r, const ThumbnailStore &store, int line, const QString &caption)
{
    if (store.count() == 0 || line < 0 || line >= store.count())
        return false;
    if (store.offset(line) < 0) {
        // Icons are cached for the program's lifetime by lowercased extension.
        static QHash<QString, QPixmap> icons;
        const qsizetype dot = caption.lastIndexOf(u'.');
        const QString ext = dot >= 0 ? caption.mid(dot).toLower() : QString();
        auto it = icons.find(ext);
        if (it == icons.end())
            it = icons.insert(ext, fileTypeIcon(caption));
        painter.drawPixmap(r.left() + (r.width() - 32) / 2, r.top() + (r.height() - 32) / 2, *it);
        return true;
    }
    const QImage img = store.image(line);
    // Zero width marks an entry that ThumbnailStore::image could not read.
    if (img.width() > 0) {
        painter.drawImage(r.left() + (r.width() - img.width()) / 2, r.top() + (r.height() - img.height()) / 2, img);
    } else {
        painter.fillRect(r, QGuiApplication::palette().color(QPalette::Button));
        painter.drawText(QPoint(r.left() + 4, r.top() + 4 + painter.fontMetrics().ascent()), u"Invalid Image"_s);
    }
    return true;
}

} // namespace korvel
