/*
 * Tests thumbnail making and storage. fittedThumbnailSize scales a picture into a box, and
 * makeThumbnail loads a picture by its file extension. CreateThumbnail walks a ThumbnailRun's
 * lines, asks coverFile for each path, and appends BMP pictures to a ThumbnailStore file with an
 * offset per line. A run can be told not to store, stopped through StopFlag, or cut short when the
 * store is cleared while it runs. DrawThumbnail paints stored pictures centred in a rectangle,
 * decoding each only once, with fallbacks for unreadable data and for lines without a picture.
 */
#include "Thumbnails.h"
#include "StopFlag.h"
#include "TestUtil.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

// Fills a picture with one colour and saves it; a failed save is recorded as a test failure, and
// the path is returned so calls can be used inline.
QString writePicture(const QString &path, QSize size, const char *format, QColor colour = QColor(200, 40, 40))
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    EXPECT_TRUE(img.save(path, format)) << path.toStdString();
    return path;
}

} // namespace

// Fitting keeps the aspect ratio and scales up as well as down, and halves round to even. 280 by 5
// scaled by 140/280 gives 2.5, which rounds to 2, and 280 by 7 gives 3.5, which rounds to 4. A
// zero side gives an empty size.
TEST(Thumbnails, FittedSizes)
{
    struct Case {
        QSize picture, box, expected;
    };
    const Case cases[] = {
        {{70, 100}, kLargeThumbnailBox, {140, 200}},   // enlarged
        {{300, 300}, kLargeThumbnailBox, {140, 140}},
        {{300, 300}, kSmallThumbnailBox, {65, 65}},
        {{1000, 100}, kLargeThumbnailBox, {140, 14}},
        {{280, 5}, kLargeThumbnailBox, {140, 2}},      // 2.5 rounds to even
        {{280, 7}, kLargeThumbnailBox, {140, 4}},      // 3.5 rounds to even
        {{0, 10}, kLargeThumbnailBox, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fittedThumbnailSize(c.picture, c.box), c.expected)
            << c.picture.width() << "x" << c.picture.height();
}

TEST(Thumbnails, PicturesAreLoadedByExtension)
{
    QTemporaryDir dir;
    // Qt writes no GIF: a 1 x 1 picture as bytes.
    QFile gif(dir.filePath(u"a.gif"_s));
    ASSERT_TRUE(gif.open(QIODevice::WriteOnly));
    gif.write(QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///ywAAAAAAQABAAACAUwAOw=="));
    gif.close();
    EXPECT_EQ(makeThumbnail(gif.fileName(), kLargeThumbnailBox).size(), QSize(140, 140));
    for (const char *fmt : {"jpg", "jpeg", "png", "bmp"}) {
        // Qt's writer calls the format "JPEG", so "jpg" is mapped for saving while the file keeps
        // its .jpg name.
        const QString f = writePicture(dir.filePath(u"a."_s + QLatin1String(fmt)), {300, 300},
                                       QByteArray(fmt) == "jpg" ? "JPEG" : fmt);
        const QImage t = makeThumbnail(f, kLargeThumbnailBox);
        EXPECT_EQ(t.size(), QSize(140, 140)) << fmt;
    }
    // A PDF, a picture under a foreign extension and broken bytes fail.
    const QString pdf = dir.filePath(u"c.pdf"_s);
    QFile p(pdf);
    ASSERT_TRUE(p.open(QIODevice::WriteOnly));
    p.write("%PDF-1.4\n");
    p.close();
    EXPECT_TRUE(makeThumbnail(pdf, kLargeThumbnailBox).isNull());
    const QString png = writePicture(dir.filePath(u"x.png"_s), {10, 10}, "PNG");
    QFile::copy(png, dir.filePath(u"x.jpg"_s));
    // These are PNG bytes under a .jpg name; makeThumbnail chooses the decoder by extension, so it
    // fails, just as it does for a missing file.
    EXPECT_TRUE(makeThumbnail(dir.filePath(u"x.jpg"_s), kLargeThumbnailBox).isNull());
    EXPECT_TRUE(makeThumbnail(dir.filePath(u"none.png"_s), kLargeThumbnailBox).isNull());

    // LoadPictureBitmap goes by content and gives premultiplied 32 bits.
    const QImage b = LoadPictureBitmap(dir.filePath(u"x.jpg"_s));
    EXPECT_EQ(b.size(), QSize(10, 10));
    EXPECT_EQ(b.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_TRUE(LoadPictureBitmap(pdf).isNull());
}

TEST(Thumbnails, StoreHoldsBmpPicturesAtTheirOffsets)
{
    QTemporaryDir dir;
    const QString good = writePicture(dir.filePath(u"g.png"_s), {70, 100}, "PNG");
    const QString wide = writePicture(dir.filePath(u"w.jpg"_s), {400, 200}, "JPEG");
    const QStringList files{good, dir.filePath(u"missing.png"_s), wide, dir.filePath(u"doc.pdf"_s)};
    ThumbnailStore store(dir.filePath(u"D.dat"_s));
    store.clear();
    ThumbnailRun run;
    run.lines = int(files.size());
    run.coverFile = [&](int line) { return files[line]; };
    EXPECT_EQ(CreateThumbnail(store, run), 4);
    ASSERT_EQ(store.count(), 4);
    EXPECT_EQ(store.offset(0), 0);
    EXPECT_EQ(store.offset(1), -1);
    EXPECT_EQ(store.offset(3), -1);
    const QByteArray bytes = fileBytes(store.path());
    EXPECT_EQ(bytes.mid(0, 2), "BM");
    EXPECT_EQ(bytes.mid(int(store.offset(2)), 2), "BM");
    EXPECT_EQ(store.offsetTexts(), (QStringList{u"0"_s, u"-1"_s, QString::number(store.offset(2)), u"-1"_s}));
    EXPECT_EQ(QImage::fromData(bytes.left(int(store.offset(2))), "BMP").size(), QSize(140, 200));
    EXPECT_EQ(store.image(2).size(), QSize(140, 70));

    // Without storing, a run only resolves the covers.
    ThumbnailStore hidden(dir.filePath(u"H.dat"_s));
    hidden.clear();
    int resolved = 0;
    // With store off, coverFile is still called once per line, but nothing is added and the file
    // stays at zero bytes.
    run.store = false;
    run.coverFile = [&](int line) { ++resolved; return files[line]; };
    CreateThumbnail(hidden, run);
    EXPECT_EQ(resolved, 4);
    EXPECT_EQ(hidden.count(), 0);
    EXPECT_EQ(QFileInfo(hidden.path()).size(), 0);
}

TEST(Thumbnails, StoppedBuildLeavesLaterLinesWithoutEntries)
{
    QTemporaryDir dir;
    const QString good = writePicture(dir.filePath(u"g.png"_s), {70, 100}, "PNG");
    ThumbnailStore store(dir.filePath(u"D.dat"_s));
    store.clear();
    ThumbnailRun run;
    run.lines = 10;
    run.coverFile = [&](int) { return good; };
    // progress gets the number of lines done. Setting the flag when it reaches 3 makes
    // CreateThumbnail return 3, and no later line gets an entry.
    run.progress = [](int done, int) {
        if (done == 3)
            StopFlag() = true;   // "中止" pressed while line 3 is made
    };
    EXPECT_EQ(CreateThumbnail(store, run), 3);
    EXPECT_EQ(store.count(), 3);
    // A new build clears the flag and makes every line.
    run.progress = {};
    store.clear();
    // The flag was left true above; the new build starts with it cleared, so all 10 lines are made
    // and the flag ends false.
    EXPECT_EQ(CreateThumbnail(store, run), 10);
    EXPECT_FALSE(StopFlag());
}

TEST(Thumbnails, BuildOfAnOldListNeverWritesIntoTheNewOne)
{
    QTemporaryDir dir;
    const QString good = writePicture(dir.filePath(u"g.png"_s), {70, 100}, "PNG");
    ThumbnailStore store(dir.filePath(u"D.dat"_s));
    store.clear();
    ThumbnailRun run;
    run.lines = 50;
    // Clearing the store during the run must leave it empty: nothing is written for any line, and
    // the file stays at zero bytes.
    run.coverFile = [&](int line) {
        // A new list arrives while the old build resolves line 5.
        if (line == 5)
            store.clear();
        return good;
    };
    CreateThumbnail(store, run);
    EXPECT_EQ(store.count(), 0);
    EXPECT_EQ(QFileInfo(store.path()).size(), 0);
}

TEST(Thumbnails, DrawThumbnailPaintsFromTheStoreOnce)
{
    QTemporaryDir dir;
    const QString red = writePicture(dir.filePath(u"r.png"_s), {70, 100}, "PNG", Qt::red);
    ThumbnailStore store(dir.filePath(u"D.dat"_s));
    store.clear();
    ThumbnailRun run;
    run.lines = 2;
    run.box = kSmallThumbnailBox;
    run.coverFile = [&](int line) { return line == 0 ? red : QString(); };
    CreateThumbnail(store, run);

    QImage canvas(100, 120, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    const QRect icon(0, 0, 100, 120);
    EXPECT_FALSE(DrawThumbnail(p, icon, store, 2, u"x"_s));            // beyond the list
    EXPECT_TRUE(DrawThumbnail(p, icon, store, 0, u"赤"_s));
    p.end();
    // 70 x 100 in 65 x 95 is 67 x 95 after rounding... 66.5 -> 66: centred.
    const QSize t = fittedThumbnailSize({70, 100}, kSmallThumbnailBox);
    // The thumbnail is centred by halving the spare space on each axis, so a pixel just inside its
    // corner is red and one two pixels to its left is still white.
    const int left = (100 - t.width()) / 2, top = (120 - t.height()) / 2;
    EXPECT_EQ(canvas.pixelColor(left + 1, top + 1), QColor(Qt::red));
    EXPECT_EQ(canvas.pixelColor(left - 2, top + 1), QColor(Qt::white));

    // Painting again decodes nothing.
    const int decodes = store.decodeCount();
    // Twenty repaints must not raise the decode count, because the decoded image is kept in the
    // store.
    for (int i = 0; i < 20; ++i) {
        QPainter again(&canvas);
        DrawThumbnail(again, icon, store, 0, u"赤"_s);
    }
    EXPECT_EQ(store.decodeCount(), decodes);

    // A stored picture that cannot be read shows "Invalid Image".
    {
        QFile f(store.path());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.write("XX");
    }
    store.forgetDecoded();
    QImage invalid(100, 120, QImage::Format_RGB32);
    invalid.fill(Qt::white);
    QPainter vp(&invalid);
    // Drawing still succeeds, but the decoded image has width 0 and the centre shows a non-white
    // fill.
    EXPECT_TRUE(DrawThumbnail(vp, icon, store, 0, u"赤"_s));
    vp.end();
    EXPECT_EQ(store.image(0).width(), 0);
    EXPECT_NE(invalid.pixelColor(50, 60), QColor(Qt::white));   // the button colour

    // A line without picture shows a file-type icon.
    QImage icons(100, 120, QImage::Format_RGB32);
    icons.fill(Qt::white);
    QPainter ip(&icons);
    EXPECT_TRUE(DrawThumbnail(ip, icon, store, 1, u"report.pdf"_s));
    ip.end();
    bool drawn = false;
    // The 32 by 32 square at the centre of the icon rectangle must hold at least one non-white
    // pixel for the file-type icon.
    for (int y = 44; y < 76; ++y)
        for (int x = 34; x < 66; ++x)
            drawn = drawn || icons.pixelColor(x, y) != QColor(Qt::white);
    EXPECT_TRUE(drawn);
}
