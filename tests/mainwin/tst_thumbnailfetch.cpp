// The volume list's thumbnails with covers on the web: local covers are made
// at once, the web ones are downloaded in the background a few at a time
// and fill their lines as they arrive; a newer list drops the older list's
// answers and "中止" ends the build. The covers come from a server in this
// process that holds them until the test lets them go.
#include "TitleSelect.h"
#include "CoverFetcher.h"
#include "GateServer.h"
#include "ListThumbnails.h"
#include "ListViewPanel.h"
#include "ProgramHomeFixture.h"
#include "RecordingPrompts.h"
#include "RowLine.h"
#include "RowListModel.h"
#include "Settings.h"
#include "StopFlag.h"
#include "TextFile.h"
#include "TfrmMain.h"

#include <QAction>
#include <QBuffer>
#include <QLabel>
#include <QProgressBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using namespace korvel;
using korvel::test::GateServer;
using korvel::test::RecordingPrompts;
using namespace Qt::StringLiterals;

namespace {

// Builds a volume list whose covers partly come from a local gate server, then checks how the
// details list's thumbnails fill in. init writes the rows and the local covers and arms the
// server, which holds each cover until released. openWindow and selectTitle bring up the list, and
// lineShowsItsCover reads a line's stored image and compares its centre pixel with the colour
// recorded for that row's ISBN. Each test then releases held covers, switches lists or presses
// stop, and checks the counter, the store, the server's request log and the cache folder.
const QString kWebTitle = u"網の巻"_s, kLocalTitle = u"手元の巻"_s;
constexpr int kWebVolumes = 9, kLocalOnes = 2; // the first two of the web title are local

// A single flat colour, so one pixel is enough to tell which cover a line got.
QImage card(QColor c)
{
    QImage img(150, 200, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

QByteArray png(const QImage &img)
{
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return bytes;
}

// Steps of 47 degrees keep the eleven hues apart: n=1 gives 47, n=7 gives 329, n=8 wraps to 16.
QColor colourOf(int n) { return QColor::fromHsv((n * 47) % 360, 200, 200); }

} // namespace

class TstThumbnailFetch : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void webCoversFillTheirLinesAsTheyArrive();
    void newerListDropsTheOlderAnswers();
    void stopEndsTheBuildAndDropsTheRest();

private:
    void openWindow();
    void selectTitle(const QString &title);
    // The colour of the cover a line should show.
    QColor expected(int line) const;
    bool lineShowsItsCover(int line) const;
    ListThumbnails *thumbs() const { return m_main->thumbnails(ListKind::Details); }
    QAction *stopAction() const { return m_main->findChild<QAction *>(u"TBtnDetailsStop"_s); }

    std::unique_ptr<QTemporaryDir> m_home;
    ProgramPaths m_paths;
    RecordingPrompts m_prompts;
    std::unique_ptr<GateServer> m_server;
    std::unique_ptr<TfrmMain> m_main;
    // Filled by init and read by expected(), which finds a line's row through its ISBN.
    QHash<QString, QColor> m_colours; // by ISBN
    // The paths served with a hold, one per web volume.
    QStringList m_webPaths;
};

void TstThumbnailFetch::init()
{
    test::startProgramHome(m_home, m_paths, m_prompts);
    m_server = std::make_unique<GateServer>();
    QVERIFY(m_server->isListening());
    m_colours.clear();
    m_webPaths.clear();
    const QString data = m_home->filePath(u"data"_s), cache = m_home->filePath(u"ImageCache"_s);
    QVERIFY(QDir().mkpath(data) && QDir().mkpath(cache));
    QStringList lines;
    int n = 0;
    // n counts every row across both titles, so the ISBNs and colours are unique: n=3 gives
    // 9784000000003.
    const auto add = [&](const QString &title, int volume, bool web) {
        const QString isbn = u"97840000"_s + QString::number(++n).rightJustified(5, u'0');
        const QColor c = colourOf(n);
        m_colours.insert(isbn, c);
        TBase r;
        r.setItem(ISBN, isbn);
        r.setItem(Title, title);
        r.setItem(Volume, QString::number(volume));
        r.setItem(Purachase, u"購入"_s);
        // Web covers wait on the server until a test releases them; local ones are written
        // straight into ImageCache under the ISBN.
        if (web) {
            const QString path = u"/cover/"_s + isbn + u".png"_s;
            r.setItem(FrontCover, m_server->url(path));
            m_server->setBody(path, png(card(c)));
            m_server->hold(path);
            m_webPaths << path;
        } else {
            QVERIFY(card(c).save(cache + u"/"_s + isbn + u".png"_s));
        }
        lines << FormatRowLine(r);
    };
    // Volumes 1 and 2 are local and 3 to 9 come from the web, seven downloads in all.
    for (int v = 1; v <= kWebVolumes; ++v)
        add(kWebTitle, v, v > kLocalOnes);
    for (int v = 1; v <= 2; ++v)
        add(kLocalTitle, v, false);
    QVERIFY(writeLines(data + u"/BaseData.dat"_s, lines));
    ListSettings lists;
    lists.baseSelectMode = true;
    QVERIFY(writeListSettings(data, lists));
    // Cleared so each test starts with no stop pending.
    StopFlag() = false;
}

void TstThumbnailFetch::cleanup()
{
    // The window goes first so it stops using the server and the home folder before they are
    // removed.
    m_main.reset();
    m_server.reset();
    m_home.reset();
}

void TstThumbnailFetch::openWindow()
{
    m_main = std::make_unique<TfrmMain>(m_paths, &m_prompts);
    m_main->resize(1200, 700);
    m_main->show();
    auto *tree = m_main->findChild<QTreeWidget *>(u"TreeView"_s);
    // Only done when the tree has items, picking its first one before the list's thumbnail action
    // is triggered.
    if (tree && tree->topLevelItemCount() > 0)
        tree->setCurrentItem(tree->topLevelItem(0));
    m_main->findChild<QAction *>(u"TBtnDetailsIcnG"_s)->trigger();
}

void TstThumbnailFetch::selectTitle(const QString &title)
{
    test::selectTitleLine(*m_main, title);
}

QColor TstThumbnailFetch::expected(int line) const
{
    // The view's lines can be ordered differently from the session's rows, so line, row, ISBN and
    // colour are looked up in that order.
    const RowList &rows = m_main->listPanel(ListKind::Details)->model()->rowList();
    const int row = rows[size_t(line)];
    return m_colours.value(m_main->session().rows()[size_t(row)].itemString(ISBN));
}

bool TstThumbnailFetch::lineShowsItsCover(int line) const
{
    // A negative offset means nothing is stored for the line yet.
    if (thumbs()->store().offset(line) < 0)
        return false;
    const QImage img = thumbs()->store().image(line);
    // The store holds 140×187 images, not the 150×200 card. The colour is rebuilt from rgb() so
    // both sides are opaque RGB.
    return img.size() == QSize(140, 187) && QColor(img.pixel(img.width() / 2, img.height() / 2)) == QColor(expected(line).rgb());
}

void TstThumbnailFetch::webCoversFillTheirLinesAsTheyArrive()
{
    openWindow();
    QSignalSpy built(thumbs(), &ListThumbnails::built);
    selectTitle(kWebTitle);
    const ThumbnailStore &store = thumbs()->store();
    QCOMPARE(store.count(), kWebVolumes);

    // The local covers are there at once; the build goes on for the others
    // and says so.
    int local = 0;
    for (int line = 0; line < kWebVolumes; ++line)
        local += lineShowsItsCover(line) ? 1 : 0;
    QCOMPARE(local, kLocalOnes);
    QVERIFY(thumbs()->building());
    QVERIFY(stopAction()->isEnabled());
    // Two local covers are done out of nine lines.
    QCOMPARE(thumbs()->counter()->text(), u"2/9"_s);
    QCOMPARE(built.count(), 0);

    // Six at a time.
    QTRY_COMPARE(m_server->waiting(), 6);
    // One answer moves the counter by one, which shows lines fill in as covers arrive rather than
    // all at the end.
    m_server->release(m_server->asked().first());
    QTRY_COMPARE(thumbs()->counter()->text(), u"3/9"_s);
    m_server->releaseAll();
    QTRY_VERIFY(!thumbs()->building());
    // The highest number of requests open at once during the build, so the limit of six held the
    // whole time.
    QCOMPARE(m_server->mostWaiting(), 6);
    for (int line = 0; line < kWebVolumes; ++line)
        QVERIFY2(lineShowsItsCover(line), qPrintable(QString::number(line)));
    QCOMPARE(thumbs()->counter()->text(), u"9/9"_s);
    QCOMPARE(thumbs()->progressBar()->value(), 100);
    QCOMPARE(built.count(), 1);
    QVERIFY(!stopAction()->isEnabled());
    QVERIFY(m_prompts.shown.empty());
}

void TstThumbnailFetch::newerListDropsTheOlderAnswers()
{
    openWindow();
    selectTitle(kWebTitle);
    QTRY_COMPARE(m_server->waiting(), 6);
    auto *fetcher = thumbs()->findChild<CoverFetcher *>();
    QVERIFY(fetcher);

    selectTitle(kLocalTitle);
    QVERIFY(!thumbs()->building());
    QCOMPARE(thumbs()->store().count(), 2);
    QVERIFY(lineShowsItsCover(0) && lineShowsItsCover(1));
    QCOMPARE(thumbs()->counter()->text(), u"2/2"_s);
    // The size of D.dat is noted so the test can later show the older answers left that file
    // alone.
    const qint64 stored = QFileInfo(m_paths.tempDir + u"/D.dat"_s).size();

    // The old list's downloads come in: into the cache, not into this list.
    m_server->releaseAll();
    QTRY_VERIFY(fetcher->idle());
    // Switching lists dropped the queued request, so only the six already sent were answered.
    QCOMPARE(m_server->asked().size(), 6); // the queued seventh never started
    QCOMPARE(thumbs()->store().count(), 2);
    QVERIFY(lineShowsItsCover(0) && lineShowsItsCover(1));
    QCOMPARE(QFileInfo(m_paths.tempDir + u"/D.dat"_s).size(), stored);
    QCOMPARE(thumbs()->counter()->text(), u"2/2"_s);
    for (const QString &path : m_server->asked())
        QVERIFY(QFileInfo(m_home->filePath(u"ImageCache"_s + path.mid(6))).isFile());
}

void TstThumbnailFetch::stopEndsTheBuildAndDropsTheRest()
{
    openWindow();
    QSignalSpy built(thumbs(), &ListThumbnails::built);
    selectTitle(kWebTitle);
    QTRY_COMPARE(m_server->waiting(), 6);
    auto *fetcher = thumbs()->findChild<CoverFetcher *>();
    QVERIFY(fetcher);

    QAction *stop = stopAction();
    QVERIFY(stop->isEnabled());
    stop->trigger();
    QVERIFY(!thumbs()->building());
    QVERIFY(!stop->isEnabled());
    // Stopping still ends the build with one built signal, and the counter stays at the two local
    // covers.
    QCOMPARE(built.count(), 1);
    QCOMPARE(thumbs()->counter()->text(), u"2/9"_s);
    // The downloads under way give up while the server still holds them.
    QTRY_VERIFY(fetcher->idle());
    m_server->releaseAll();
    QCOMPARE(m_server->asked().size(), 6);
    for (int line = 0; line < kWebVolumes; ++line)
        QCOMPARE(thumbs()->store().offset(line) >= 0, lineShowsItsCover(line));
    int shown = 0;
    for (int line = 0; line < kWebVolumes; ++line)
        shown += thumbs()->store().offset(line) >= 0 ? 1 : 0;
    QCOMPARE(shown, kLocalOnes);
    // Four files: the two local covers of each title. No downloaded cover reached the cache.
    QCOMPARE(QDir(m_home->filePath(u"ImageCache"_s)).entryList(QDir::Files).size(), kLocalOnes + 2);
}

QTEST_MAIN(TstThumbnailFetch)
#include "tst_thumbnailfetch.moc"
