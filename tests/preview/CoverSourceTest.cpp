// Covers stored relative to the data folder: the preview and the thumbnails
// find the same picture file.
#include "CoverSource.h"
#include "PreviewTemplate.h"
#include "RecordingPrompts.h"
#include "Thumbnails.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korvel;
using namespace Qt::StringLiterals;

// Each case pairs a stored cover text and a data folder with the path coverInDataFolder must give.
// A relative path, written with "/" or "\\" and with "." or ".." steps, is joined below the folder
// and normalised, and a trailing "/" on the folder adds no second separator. Absolute,
// drive-rooted and URL covers come back unchanged, as do an empty cover and a missing data folder.
TEST(CoverSource, RelativeLocalPathsAreTakenBelowTheDataFolder)
{
    const QString data = u"/srv/本棚/data"_s;
    struct Case {
        QString cover, dataDir, expected;
    };
    const Case cases[] = {
        {u"covers/a.jpg"_s, data, data + u"/covers/a.jpg"_s},
        {u"covers\\a.jpg"_s, data, data + u"/covers/a.jpg"_s},   // stored on Windows
        {u"./covers/../a.jpg"_s, data, data + u"/a.jpg"_s},
        {u"a.png"_s, data + u"/"_s, data + u"/a.png"_s},
        {u"/pictures/a.jpg"_s, data, u"/pictures/a.jpg"_s},      // absolute
        {u"\\pictures\\a.jpg"_s, data, u"\\pictures\\a.jpg"_s},  // rooted on the current drive
        {u"C:\\pictures\\a.jpg"_s, data, u"C:\\pictures\\a.jpg"_s},
        {u"D:/pictures/a.jpg"_s, data, u"D:/pictures/a.jpg"_s},
        {u"https://covers.test/a.jpg"_s, data, u"https://covers.test/a.jpg"_s},
        {u"http://covers.test/a.jpg"_s, data, u"http://covers.test/a.jpg"_s},
        {u"file:///pictures/a.jpg"_s, data, u"file:///pictures/a.jpg"_s},
        {QString(), data, QString()},
        {u"covers/a.jpg"_s, QString(), u"covers/a.jpg"_s},      // no data folder
    };
    // The cover text goes into the failure message so a failing case can be told apart from the
    // others.
    for (const Case &c : cases)
        EXPECT_EQ(coverInDataFolder(c.cover, c.dataDir), c.expected) << c.cover.toStdString();
}

TEST(CoverSource, RelativeCoverShowsInThePreviewAndTheThumbnails)
{
    QTemporaryDir home;
    const QString data = home.filePath(u"data"_s);
    // The picture sits below a non-ASCII folder and has a space in its file name, so path joining
    // must keep Unicode and spaces intact.
    ASSERT_TRUE(QDir().mkpath(data + u"/表紙"_s));
    ASSERT_TRUE(QDir().mkpath(home.filePath(u"temp"_s)));
    QImage picture(300, 426, QImage::Format_RGB32);
    picture.fill(QColor(0x2E, 0x6E, 0x9E));
    const QString file = data + u"/表紙/夜明け 1.png"_s;
    ASSERT_TRUE(picture.save(file, "PNG"));
    // The working folder is not the data folder, as in the program.
    ASSERT_NE(QDir::currentPath(), data);

    Rows rows;
    // The same cover is stored once with "/" and once with "\\", and both rows must lead to the
    // one file; each row gets its own ISBN from the current row count.
    for (const QString &cover : {u"表紙/夜明け 1.png"_s, u"表紙\\夜明け 1.png"_s}) {
        TBase r;
        r.setItem(ISBN, u"978400000000"_s + QString::number(rows.size()));
        r.setItem(FrontCover, cover);
        rows.push_back(r);
    }
    const TemplateContext ctx =
        programTemplateContext(rows, ItemNames(), home.path(), home.filePath(u"temp"_s), data, QString());
    CoverCache cache;
    cache.imageCacheDir = ctx.imageCacheDir;
    cache.noImagePath = ctx.noImagePath;
    test::RecordingPrompts prompts;

    ThumbnailStore store(home.filePath(u"temp/D.dat"_s));
    store.clear();
    ThumbnailRun run;
    run.lines = int(rows.size());
    // The checks run inside the callback, so each line compares the path the thumbnail build
    // resolves with the path the preview would show.
    run.coverFile = [&](int line) {
        const QString thumb = ThumbnailCoverFile(rows[size_t(line)], data, cache, prompts);
        // The preview shows the very file the thumbnail is made from.
        EXPECT_EQ(thumb, CoverReference(rows[size_t(line)], false, ctx)) << line;
        EXPECT_EQ(thumb, file) << line;
        return thumb;
    };
    EXPECT_EQ(CreateThumbnail(store, run), 2);
    ASSERT_EQ(store.count(), 2);
    for (int line = 0; line < 2; ++line) {
        EXPECT_GE(store.offset(line), 0) << line;
        // With 140 as the width limit, the 300 by 426 picture is scaled by 140/300, giving 426 ×
        // 140 / 300 = 198.8 rows, which rounds to 199.
        EXPECT_EQ(store.image(line).size(), QSize(140, 199)) << line;
    }
    // No prompt may be shown, so any failure that would be reported to the user also fails this
    // test.
    EXPECT_TRUE(prompts.shown.empty());
}
