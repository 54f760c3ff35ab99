#pragma once
// Cover thumbnails: the pictures scaled into a fixed box once per list,
// kept one after another as BMP pictures in a scratch file (the thumbnail
// store), and painted from there. Painting decodes a stored picture at most
// once while it stays in a small cache, so scrolling does not decode.
#include <QCache>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QPainter;

namespace korvel {

// The two boxes of the thumbnail modes.
constexpr QSize kLargeThumbnailBox(140, 200);
constexpr QSize kSmallThumbnailBox(65, 95);

// The picture scaled to fit `box` with its proportions; smaller pictures
// are enlarged. Sizes are rounded half to even. Invalid for an empty size.
QSize fittedThumbnailSize(const QSize &picture, const QSize &box);

// A picture file decoded by its file-name extension (JPEG, GIF, PNG, BMP
// and whatever else the image plug-ins read), scaled into `box`. Null when
// the extension is not a picture's, the content cannot be decoded or the
// picture has no area.
QImage makeThumbnail(const QString &file, const QSize &box);

// LoadPictureBitmap: the first frame of a picture file, format found from
// its content, as a 32-bit premultiplied bitmap; null on any failure.
QImage LoadPictureBitmap(const QString &path);

class ThumbnailStore {
public:
    explicit ThumbnailStore(const QString &path);
    ~ThumbnailStore();
    ThumbnailStore(const ThumbnailStore &) = delete;
    ThumbnailStore &operator=(const ThumbnailStore &) = delete;

    const QString &path() const { return m_path; }
    // Empties the file and the offsets together; a build still running for
    // the old list sees a new generation and stops.
    void clear();
    quint64 generation() const { return m_generation; }

    // The offset list: entry i belongs to line i, -1 without a picture.
    int count() const { return int(m_offsets.size()); }
    qint64 offset(int line) const;
    QStringList offsetTexts() const;
    // Appends the entry of the next line as -1.
    void appendLine() { m_offsets.push_back(-1); }
    // Appends `image` as BMP at the end of the file and makes it line's
    // picture. False when the file cannot be written.
    bool store(int line, const QImage &image);

    // The picture of a line: null without one (offset -1 or beyond the
    // list); an image of width 0 for a stored picture that cannot be read.
    QImage image(int line) const;
    // Drops the decoded pictures (the next paint reads the file again).
    void forgetDecoded() { m_cache.clear(); }
    // Decodes made since the store was created (for the benchmarks).
    int decodeCount() const { return m_decodes; }

private:
    bool open() const;

    QString m_path;
    mutable QFile m_file;
    std::vector<qint64> m_offsets;
    quint64 m_generation = 0;
    mutable QCache<qint64, QImage> m_cache;
    mutable int m_decodes = 0;
};

// CreateThumbnail for one view. `lines` is the number of lines; `coverFile`
// gives the picture file of a line (it may download); `progress` is told
// (line + 1, lines) before each line and processes pending events. With
// `store` false the covers are only brought into the cache. The run stops
// when StopFlag is set or the store is cleared meanwhile. Returns the
// number of lines handled.
struct ThumbnailRun {
    int lines = 0;
    QSize box = kLargeThumbnailBox;
    bool store = true;
    std::function<QString(int line)> coverFile;
    std::function<void(int done, int total)> progress;
};
int CreateThumbnail(ThumbnailStore &store, const ThumbnailRun &run);

// DrawThumbnail: paints line's picture centred in `iconRect`. Nothing for a
// line beyond the offset list; a file-type icon (by the caption's
// extension) for a line without picture; "Invalid Image" on the button
// colour for a picture that cannot be read. Returns whether it drew.
bool DrawThumbnail(QPainter &painter, const QRect &iconRect, const ThumbnailStore &store, int line,
                   const QString &caption);

} // namespace korvel
