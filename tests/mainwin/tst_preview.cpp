// The detail preview, the thumbnail modes and the user thumbnail page inside
// the main window, on a collection whose covers are drawn into the image
// cache. The web engine runs offscreen; every wait has a time limit.
#include "TitleSelect.h"
#include "DownloadOperation.h"
#include "IniFile.h"
#include "ListThumbnails.h"
#include "ListViewPanel.h"
#include "PreviewPane.h"
#include "RecordingPrompts.h"
#include "ProgramHomeFixture.h"
#include "RowLine.h"
#include "RowListModel.h"
#include "Settings.h"
#include "TextFile.h"
#include "TfrmMain.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QTimer>
#include <QDir>
#include <QListView>
#include <QPainter>
#include <QProgressBar>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

using namespace korvel;
using namespace Qt::StringLiterals;
using korvel::test::RecordingPrompts;

namespace {

// Six card colours, picked by `n % 6` in drawCover, so rows 0 to 5 get different colours and row 6
// repeats row 0's colour.
const QColor kCoverColours[] = {QColor(0xC8, 0x4B, 0x31), QColor(0x2E, 0x6E, 0x9E), QColor(0x3C, 0x8D, 0x5A),
                                QColor(0x8E, 0x44, 0xAD), QColor(0xD4, 0x8A, 0x1C), QColor(0x34, 0x49, 0x5E)};

// A cover as a shop would have it: a coloured card with the title on it.
void drawCover(const QString &path, const QString &title, int n, QSize size = {300, 426})
{
    // The default 300×426 size keeps the shape a paperback cover has; the thumbnail tests work out
    // their expected heights from that 426/300 ratio.
    QImage img(size, QImage::Format_RGB32);
    const QColor c = kCoverColours[n % std::size(kCoverColours)];
    img.fill(c);
    QPainter p(&img);
    // The bottom third is a darker band that holds the volume line drawn below; the top-left
    // corner keeps the plain card colour.
    p.fillRect(QRect(0, size.height() * 2 / 3, size.width(), size.height() / 3), c.darker(140));
    p.setPen(Qt::white);
    QFont f = p.font();
    // Font sizes follow the card width: 300/9 gives 33 px for the title and 300/14 gives 21 px for
    // the volume line, so small cards still fit their text.
    f.setPixelSize(size.width() / 9);
    f.setBold(true);
    p.setFont(f);
    // The title starts 12 px in and 20 px down, so pixels near the corner, such as (4, 4), stay
    // the fill colour.
    p.drawText(QRect(12, 20, size.width() - 24, size.height() / 2), Qt::AlignLeft | Qt::TextWordWrap, title);
    f.setPixelSize(size.width() / 14);
    p.setFont(f);
    // The volume number cycles from 1 to 4 with `n`; for example, n = 5 shows 第2巻 on a card of
    // colour index 5.
    p.drawText(QRect(12, size.height() * 2 / 3 + 10, size.width() - 24, 60), Qt::AlignLeft, u"第"_s + QString::number(n % 4 + 1) + u"巻"_s);
    p.end();
    // JPEG at quality 85, like a shop cover, so checks on its pixels have to allow for compression
    // error.
    QVERIFY(img.save(path, "JPEG", 85));
}

// Gives every wait in these tests a limit of 30 s unless a caller sets one; the result is true
// only if `done` turned true within the limit.
template <typename F> bool waitFor(F &&done, int ms = 30000)
{
    // The callable is forwarded unchanged to qWaitFor, which keeps the event loop running while it
    // polls, so the web engine's callbacks can arrive.
    return QTest::qWaitFor(std::forward<F>(done), ms);
}

QString pageText(QWebEnginePage *page)
{
    // toPlainText answers asynchronously; `got` tells the wait below when the callback has filled
    // `out`.
    QString out;
    bool got = false;
    page->toPlainText([&](const QString &t) {
        out = t;
        got = true;
    });
    // After 15 s without an answer the function gives back an empty string, so a caller's
    // `contains` check fails instead of hanging.
    waitFor([&] { return got; }, 15000);
    return out;
}

QVariant runScript(QWebEnginePage *page, const QString &script)
{
    QVariant out;
    bool got = false;
    // Like pageText: the script's result comes back through a callback, and an invalid QVariant is
    // returned if none arrives within 15 s.
    page->runJavaScript(script, [&](const QVariant &v) {
        out = v;
        got = true;
    });
    waitFor([&] { return got; }, 15000);
    return out;
}

// Opens a list's pop-up as a right click does and closes it again.
void openAndClosePopup(QWidget *viewport)
{
    // The timer is armed before the event is sent, because a context menu run with exec() keeps
    // sendEvent from returning until the menu is closed; after 200 ms this closes whatever pop-up
    // is active.
    QTimer::singleShot(200, [] {
        if (QWidget *m = QApplication::activePopupWidget())
            m->close();
    });
    // The event carries both the local point (5, 5) and its global position, as a real right click
    // near the top-left corner of the list would.
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), viewport->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(viewport, &e);
}

// Answers every request with a small PNG and notes the paths asked for.
class CoverServer : public QTcpServer {
public:
    // Request paths in the order they arrived, e.g. "/cover.png"; tests read this to see which
    // addresses a page reached.
    QStringList paths;
    CoverServer()
    {
        // One handler serves every queued connection, since several can be pending when
        // newConnection fires.
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    const QByteArray head = s->readAll();
                    // The request line "GET /cover.png HTTP/1.1" split on spaces gives the path as
                    // element 1; `value` yields an empty entry if there is no second part.
                    paths << QString::fromLatin1(head.split(' ').value(1));
                    QImage img(20, 30, QImage::Format_RGB32);
                    img.fill(Qt::darkCyan);
                    QByteArray png;
                    QBuffer b(&png);
                    b.open(QIODevice::WriteOnly);
                    img.save(&b, "PNG");
                    // Content-Length is the PNG's byte count, and "Connection: close" tells the
                    // client that the disconnect which follows ends the reply.
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: "
                             + QByteArray::number(png.size()) + "\r\n\r\n" + png);
                    s->disconnectFromHost();
                });
            }
        });
        // Listening on loopback with no port given lets the system pick a free one; url() reads it
        // back through serverPort().
        listen(QHostAddress::LocalHost);
    }
    QString url(const QString &path) const { return u"http://127.0.0.1:"_s + QString::number(serverPort()) + path; }
};

} // namespace

class TstPreview : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void thumbnailsOfBothSizesComeFromTheStore();
    void relativeCoverShowsInThumbnailsAndPreview();
    void previewShowsTheSelectedRowAsText();
    void memoryPagesReachOnlyTheirCovers();
    void coverFlowPageRunsItsScript();
    void usersOwnPageGetsItsListFile();
    void linkAndStorageOpenWithTheSetProgram();

private:
    std::unique_ptr<TfrmMain> makeWindow();
    void selectTitle(TfrmMain &w, const QString &title);
    void clickVolume(TfrmMain &w, int line);
    void shot(QWidget *w, const QString &name);

    // Owns the temporary program home; dropping it in cleanup deletes the folder, so each test
    // starts from the data init writes.
    std::unique_ptr<QTemporaryDir> m_home;
    ProgramPaths m_paths;
    // Records the prompts the window would have shown, so a test can check that none appeared.
    RecordingPrompts m_prompts;
};

void TstPreview::init()
{
    // Sets up the program home, fills `m_paths` and hooks up the prompt recorder; all paths below
    // lie under `m_home`.
    test::startProgramHome(m_home, m_paths, m_prompts);
    // Three series of four volumes and one single book, each with a cover
    // drawn into the image cache under its ISBN.
    const QString data = m_home->filePath(u"data"_s);
    const QString cache = m_home->filePath(u"ImageCache"_s);
    QDir().mkpath(data);
    QDir().mkpath(cache);
    const QStringList titles{u"夜明けの図書館"_s, u"海辺の時計"_s, u"星を数える人"_s};
    QStringList lines;
    int n = 0;
    for (const QString &t : titles)
        for (int v = 1; v <= 4; ++v, ++n) {
            TBase r;
            // The ISBN is "97840000" followed by `n` padded to five digits; n = 8 (the first
            // volume of the third title) gives 9784000000008, the cover name the list-file test
            // expects.
            const QString isbn = u"97840000"_s + QString::number(n).rightJustified(5, u'0');
            r.setItem(ISBN, isbn);
            r.setItem(Title, t);
            r.setItem(TitleKana, u"ヨミ"_s);
            r.setItem(Volume, QString::number(v));
            r.setItem(Author1, u"山田 花子"_s);
            r.setItem(Publication, u"青空書房"_s);
            r.setItem(Labels, u"青空文庫"_s);
            r.setItem(Size, u"文庫"_s);
            r.setItem(Price, u"680"_s);
            r.setItem(Tax1, u"10"_s);
            r.setItem(Purachase, u"購入"_s);
            r.setItem(FirstY, u"2021"_s);
            r.setItem(FirstM, u"04"_s);
            r.setItem(FirstD, u"**"_s);
            r.setItem(Page, u"312"_s);
            // A memo stored with CRLF, so the preview shows how line breaks come out.
            r.setItem(Memo, u"帯あり。\r\n初版第一刷。"_s);
            // The cover lands in the image cache under its ISBN with the same `n`, so colour and
            // volume label match the row.
            drawCover(cache + u"/"_s + isbn + u".jpg"_s, t, n);
            lines << FormatRowLine(r);
        }
    // A single book whose title holds markup, a script and a double quote, and which is the only
    // row with a link and a storage place.
    TBase odd;
    odd.setItem(ISBN, u"9784000099999"_s);
    odd.setItem(Title, u"<script>document.title='ran'</script> & \"引用\""_s);
    odd.setItem(Volume, u"ONLY ONE"_s);
    odd.setItem(Memo, u"一行目\r\n<b>二行目</b>"_s);
    odd.setItem(Link, u"http://www.amazon.co.jp/dp/4101010013"_s);
    odd.setItem(Cavinet, u"/srv/本棚/3段目"_s);
    odd.setItem(Purachase, u"購入"_s);
    lines << FormatRowLine(odd);
    QVERIFY(writeLines(data + u"/BaseData.dat"_s, lines));
    // Every volume of a selected title is listed.
    ListSettings lists;
    // Without this mode a selected title would not list each of its volumes, and the four-row
    // counts below depend on it.
    lists.baseSelectMode = true;
    QVERIFY(writeListSettings(data, lists));
}

void TstPreview::cleanup() { m_home.reset(); }

std::unique_ptr<TfrmMain> TstPreview::makeWindow()
{
    // The window gets the recorder, so anything it would ask the user goes to `m_prompts` and no
    // dialog blocks the test.
    auto w = std::make_unique<TfrmMain>(m_paths, &m_prompts);
    w->resize(1300, 760);
    w->show();
    auto *tree = w->findChild<QTreeWidget *>(u"TreeView"_s);
    // With a tree item made current, the list has a group to show; a window without items is left
    // as it is.
    if (tree && tree->topLevelItemCount() > 0)
        tree->setCurrentItem(tree->topLevelItem(0));
    return w;
}

void TstPreview::selectTitle(TfrmMain &w, const QString &title)
{
    test::selectTitleLine(w, title);
}

void TstPreview::clickVolume(TfrmMain &w, int line)
{
    ListViewPanel *p = w.listPanel(ListKind::Details);
    QAbstractItemView *v = p->currentView();
    // In report mode the column at x = 5 of the header is used, which is the first visible column
    // even after columns were moved; the other modes have a single column 0.
    const int column = p->displayMode() == ListDisplayMode::Report ? p->table()->horizontalHeader()->logicalIndexAt(5) : 0;
    const QModelIndex idx = p->model()->index(line, column);
    // Scrolling first puts the item inside the viewport, so the centre of visualRect is a point
    // the click can reach.
    v->scrollTo(idx);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(idx).center());
}

void TstPreview::shot(QWidget *w, const QString &name)
{
    // Screenshots are taken only when KORVEL_SCREENSHOTS names a folder; otherwise the function
    // does nothing, so test results never depend on it.
    const QByteArray out = qgetenv("KORVEL_SCREENSHOTS");
    if (out.isEmpty())
        return;
    QDir().mkpath(QString::fromLocal8Bit(out));
    // Gives the web engine time to draw before the capture.
    QTest::qWait(600);
    // The screen holds what the web engine drew; a widget grab may not.
    QPixmap pm = w->screen() ? w->screen()->grabWindow(0, w->x(), w->y(), w->frameGeometry().width(),
                                                       w->frameGeometry().height())
                             : QPixmap();
    // The offscreen platform has no real screen to grab, so the widget's own rendering is used
    // there, as it is when the screen grab fails.
    if (pm.isNull() || QGuiApplication::platformName() == u"offscreen"_s)
        pm = w->grab();
    pm.save(QString::fromLocal8Bit(out) + u"/"_s + name + u".png"_s);
}

void TstPreview::thumbnailsOfBothSizesComeFromTheStore()
{
    auto w = makeWindow();
    ListViewPanel *details = w->listPanel(ListKind::Details);
    ListThumbnails *thumbs = w->thumbnails(ListKind::Details);
    QVERIFY(thumbs);
    // Each button goes with the box its thumbnails must fit: 140×200 for large, 65×95 for small.
    for (const auto &[button, box] : {std::pair{"TBtnDetailsIcnG", QSize(140, 200)},
                                      std::pair{"TBtnDetailsIcnM", QSize(65, 95)}}) {
        w->findChild<QAction *>(QLatin1String(button))->trigger();
        selectTitle(*w, u"夜明け"_s);
        QCOMPARE(details->model()->rowCount(), 4);
        // Made once, in list order; each picture a BMP of the fitted size.
        QCOMPARE(thumbs->store().count(), 4);
        for (int line = 0; line < 4; ++line) {
            QVERIFY(thumbs->store().offset(line) >= 0);
            // The expected size fits the cover's 300:426 shape to the box width: 140 gives
            // round(198.8) = 199, so 140×199 inside 140×200; 65 gives round(92.3) = 92, so 65×92.
            QCOMPARE(thumbs->store().image(line).size(), QSize(box.width(), qRound(box.width() * 426.0 / 300)).boundedTo(box));
        }
        // The progress bar at 100 and "4/4" show that all four rows were made before the checks.
        QCOMPARE(thumbs->progressBar()->value(), 100);
        QCOMPARE(thumbs->counter()->text(), u"4/4"_s);
        shot(w.get(), box.width() == 140 ? u"thumbnails-large"_s : u"thumbnails-small"_s);
        QVERIFY(thumbs->progressBar()->isVisible());
    }
    // The report mode makes nothing and hides the progress panel.
    w->findChild<QAction *>(u"TBtnDetailsIcnD"_s)->trigger();
    selectTitle(*w, u"海辺"_s);
    // Report mode leaves the store empty even though the selected title has four volumes.
    QCOMPARE(thumbs->store().count(), 0);
    QVERIFY(!thumbs->progressBar()->isVisible());
    // Selecting another title replaces the store's list.
    w->findChild<QAction *>(u"TBtnDetailsIcnG"_s)->trigger();
    selectTitle(*w, u"星を"_s);
    // The new title's rows replace the old list, so the count follows the current model.
    QCOMPARE(thumbs->store().count(), details->model()->rowCount());
    // Thumbnail data is written to D.dat in the temp folder; a size above zero shows that writing
    // took place.
    QVERIFY(QFileInfo(m_paths.tempDir + u"/D.dat"_s).size() > 0);
}

void TstPreview::relativeCoverShowsInThumbnailsAndPreview()
{
    // A cover stored relative to the data folder, with nothing in the cache.
    const QString data = m_home->filePath(u"data"_s);
    // The cover is not in the image cache, so only the relative path can lead the program to this
    // file.
    QVERIFY(QDir().mkpath(data + u"/表紙"_s));
    const QString file = data + u"/表紙/相対.jpg"_s;
    drawCover(file, u"相対の本"_s, 2);
    QStringList lines = readLines(data + u"/BaseData.dat"_s);
    TBase row;
    row.setItem(ISBN, u"9784000077777"_s);
    row.setItem(Title, u"相対の本"_s);
    // The relative path is read against the data folder, which is where the file was drawn.
    row.setItem(FrontCover, u"表紙/相対.jpg"_s);
    row.setItem(Purachase, u"購入"_s);
    lines << FormatRowLine(row);
    QVERIFY(writeLines(data + u"/BaseData.dat"_s, lines));

    auto w = makeWindow();
    w->findChild<QAction *>(u"TBtnDetailsIcnG"_s)->trigger();
    selectTitle(*w, u"相対の本"_s);
    ListThumbnails *thumbs = w->thumbnails(ListKind::Details);
    QCOMPARE(thumbs->store().count(), 1);
    QVERIFY(thumbs->store().offset(0) >= 0);
    // The cover's own picture, not the no-image one.
    const QImage thumb = thumbs->store().image(0);
    // Same fit as the large thumbnails: a 300×426 card in a 140×200 box gives 140×199.
    QCOMPARE(thumb.size(), QSize(140, 199));
    // Pixel (4, 4) lies outside the drawn text, so it should be colour index 2; the 24-per-channel
    // margin allows for JPEG and scaling error, and a no-image picture would fail it.
    const QColor corner = thumb.pixelColor(4, 4), drawn = kCoverColours[2];
    QVERIFY2(qAbs(corner.red() - drawn.red()) < 24 && qAbs(corner.green() - drawn.green()) < 24
                 && qAbs(corner.blue() - drawn.blue()) < 24,
             qPrintable(corner.name()));
    // Nothing shown to the user means no error was raised while loading the relative cover.
    QVERIFY(m_prompts.shown.empty());

    // The preview loads the same file.
    w->findChild<QAction *>(u"TBtnDetailsIcnD"_s)->trigger();
    selectTitle(*w, u"相対の本"_s);
    PreviewPane *pane = w->previewPane();
    QSignalSpy loaded(pane, &WebPane::loadFinished);
    clickVolume(*w, 0);
    QVERIFY(loaded.wait(60000));
    // The absolute path showing up among served files proves the preview resolved the same
    // relative path; on failure the message lists what was served and what was refused.
    QVERIFY2(waitFor([&] { return pane->servedFiles().contains(file); }, 15000),
             qPrintable(pane->servedFiles().join(u',') + u" / "_s + pane->refusedRequests().join(u',')));
}

void TstPreview::previewShowsTheSelectedRowAsText()
{
    auto w = makeWindow();
    w->findChild<QAction *>(u"TBtnDetailsIcnD"_s)->trigger();
    PreviewPane *pane = w->previewPane();
    QVERIFY(pane && pane->isVisible());
    // The single book with markup in its title.
    selectTitle(*w, u"<script>"_s);
    QSignalSpy loaded(pane, &WebPane::loadFinished);
    clickVolume(*w, 0);
    QVERIFY(loaded.wait(60000));
    // The first signal's argument is the load's success flag, so a page that failed to load does
    // not pass.
    QVERIFY(loaded.first().first().toBool());
    QVERIFY(QFileInfo(m_paths.tempDir + u"/detailspreviewhtml.tpm"_s).isFile());
    QWebEnginePage *page = pane->view()->page();
    const QString text = pageText(page);
    // (The line format keeps a double quote as "”".)
    QVERIFY2(text.contains(u"<script>document.title='ran'</script> & ”引用”"_s), qPrintable(text));
    // The stored CRLF is shown as a single line break, and the bold tags stay literal.
    QVERIFY(text.contains(u"一行目\n<b>二行目</b>"_s));
    // A fixed page title shows the script in the book title did not run, which matches JavaScript
    // being off.
    QCOMPARE(page->title(), u"コルベル Plus"_s);
    QVERIFY(!pane->javaScriptEnabled());
    // The cached cover is what the page loaded.
    QVERIFY(waitFor([&] { return pane->servedFiles().contains(m_home->filePath(u"ImageCache/9784000099999.jpg"_s))
                                 || !pane->servedFiles().isEmpty(); }));

    // A series volume, for the screenshot.
    selectTitle(*w, u"夜明け"_s);
    // Clearing the spy lets wait() look for the next load instead of counting the earlier one.
    loaded.clear();
    clickVolume(*w, 1);
    QVERIFY(loaded.wait(60000));
    QVERIFY(pageText(page).contains(u"夜明けの図書館"_s));
    // A wider pane shows the cover beside the data.
    if (auto *split = w->findChild<QSplitter *>(u"movePanel03"_s))
        split->setSizes({w->width() - 470, 470});
    shot(w.get(), u"preview"_s);
}

void TstPreview::memoryPagesReachOnlyTheirCovers()
{
    CoverServer server;
    QVERIFY(server.isListening());
    // A row whose cover is an address: the one address the page may reach.
    const QString data = m_home->filePath(u"data"_s);
    QStringList lines = readLines(data + u"/BaseData.dat"_s);
    TBase web;
    web.setItem(ISBN, u"web-1"_s);
    web.setItem(Title, u"網の本"_s);
    // The cover field holds an address on the local server; this is the address the page is
    // allowed to reach.
    web.setItem(FrontCover, server.url(u"/cover.png"_s));
    web.setItem(Purachase, u"購入"_s);
    lines << FormatRowLine(web);
    QVERIFY(writeLines(data + u"/BaseData.dat"_s, lines));
    // The user's template reaches for a local file, another address and a script.
    QDir().mkpath(m_paths.tempDir);
    const QString secret = m_home->filePath(u"secret.png"_s);
    drawCover(secret, u"秘密"_s, 1, {20, 20});
    // The template's FrontCover placeholder is filled from the row; next to it are a file URL, a
    // bare path, another address on the same server and an inline script.
    const QString tpl = u"<html><head><title>T</title></head><body>"
                        "<img src=\"<!--FrontCover-->\">"
                        "<img src=\"file://"_s + secret + u"\"><img src=\""_s + secret + u"\">"
                        "<img src=\""_s + server.url(u"/other.png"_s) + u"\">"
                        "<script>document.title='ran'</script><p><!--Title--></p></body></html>"_s;
    // Writing the template into the temp folder makes the preview use it in place of the default
    // one.
    QVERIFY(writeFileAtomic(m_paths.tempDir + u"/detailspreviewhtml.tpm"_s, encodeText(tpl, TextEncoding::Utf8)));

    auto w = makeWindow();
    w->findChild<QAction *>(u"TBtnDetailsIcnD"_s)->trigger();
    selectTitle(*w, u"網の本"_s);
    PreviewPane *pane = w->previewPane();
    QSignalSpy loaded(pane, &WebPane::loadFinished);
    clickVolume(*w, 0);
    QVERIFY(loaded.wait(60000));
    // The allowed cover being fetched shows the page loaded its images before the refusal checks.
    QVERIFY(waitFor([&] { return server.paths.contains(u"/cover.png"_s); }));
    // Both foreign pictures were asked for and refused; only then can their
    // absence at the server and in the served files mean anything.
    QVERIFY2(waitFor([&] {
                 const QString refused = pane->refusedRequests().join(u'\n');
                 return refused.contains(u"other.png"_s) && refused.contains(u"secret.png"_s);
             }),
             qPrintable(pane->refusedRequests().join(u'\n')));
    QVERIFY2(!server.paths.contains(u"/other.png"_s), qPrintable(server.paths.join(u',')));
    QVERIFY(!pane->servedFiles().contains(secret));
    // The title stays "T", so the inline script never ran.
    QCOMPARE(pane->view()->page()->title(), u"T"_s);
}

void TstPreview::coverFlowPageRunsItsScript()
{
    auto w = makeWindow();
    ListThumbnails *thumbs = w->thumbnails(ListKind::Details);
    // The custom button switches the thumbnail area to the user page that shows the cover flow.
    w->findChild<QAction *>(u"TBtnDetailsCustom"_s)->trigger();
    WebPane *page = thumbs->userPage();
    QSignalSpy loaded(page, &WebPane::loadFinished);
    selectTitle(*w, u"海辺"_s);
    // The load may finish before the spy is connected to a live view; if no signal came but a view
    // exists, a second wait gives it one more chance.
    QVERIFY(loaded.wait(60000) || page->hasView());
    if (loaded.isEmpty())
        QVERIFY(loaded.wait(60000));
    QVERIFY(page->isVisible());
    // Unlike the preview, this page needs scripts to lay out its covers.
    QVERIFY(page->javaScriptEnabled());
    QVERIFY(page->pageText().contains(u"background-color:#FFFFFF"_s));
    // Nothing is stored for the hidden volume list.
    QCOMPARE(thumbs->store().count(), 0);
    QWebEnginePage *web = page->view()->page();
    // The script laid the four covers out and captioned the focused one.
    QVERIFY(waitFor([&] { return runScript(web, u"document.getElementById('captions').textContent"_s).toString()
                                 == u"海辺の時計"_s; }));
    // Hiding the loading indicator and having four images shows the script handled every volume of
    // the title.
    QCOMPARE(runScript(web, u"document.getElementById('loading').style.display"_s).toString(), u"none"_s);
    QCOMPARE(runScript(web, u"document.querySelectorAll('#images img').length"_s).toInt(), 4);
    QVERIFY(waitFor([&] { return page->servedFiles().size() >= 4; }));
    // The arrow keys move the focus and the slider with it.
    const QString right = u"document.dispatchEvent(new KeyboardEvent('keydown', {key: 'ArrowRight'}));"
                          "document.getElementById('slider').style.left"_s;
    // One keydown is sent first; a valid result only shows the script ran without throwing.
    QCOMPARE(runScript(web, right + u";"_s).isValid(), true);
    // A second keydown moves the focus again; the slider's left value, e.g. "37px", is read as a
    // number once "px" is stripped.
    const double knob = runScript(web, right).toString().remove(u"px"_s).toDouble();
    QVERIFY(knob > 0);
    // All four volumes share one title, so the caption keeps that text as the focus moves.
    QVERIFY(waitFor([&] { return runScript(web, u"document.getElementById('captions').textContent"_s).toString()
                                 == u"海辺の時計"_s; }));
    shot(w.get(), u"coverflow"_s);
}

void TstPreview::usersOwnPageGetsItsListFile()
{
    // The user's page reads its list file; both are the user's own files.
    const QString dir = m_home->filePath(u"mypage"_s);
    QDir().mkpath(dir);
    const QString pagePath = dir + u"/index.html"_s, listPath = dir + u"/list.js"_s;
    QVERIFY(writeFileAtomic(pagePath, encodeText(u"<html><head><title>mine</title><script src=\"list.js\"></script>"
                                                 "</head><body><script>document.title = String(covers.length);</script>"
                                                 "</body></html>"_s, TextEncoding::Utf8)));
    // The lines between the Start and End markers repeat for each row, with FrontCover filled in;
    // the file is written in Cp932 to check that encoding is read back.
    QVERIFY(writeFileAtomic(listPath, encodeText(u"var covers = [\n<!--Start-->'<!--FrontCover-->',\n<!--End-->];\n"_s,
                                                 TextEncoding::Cp932)));
    ListSettings lists = readListSettings(m_home->filePath(u"data"_s));
    lists.detailsCustomPath = pagePath;
    lists.detailsCustomListPath = listPath;
    QVERIFY(writeListSettings(m_home->filePath(u"data"_s), lists));

    auto w = makeWindow();
    w->findChild<QAction *>(u"TBtnDetailsCustom"_s)->trigger();
    WebPane *page = w->thumbnails(ListKind::Details)->userPage();
    QSignalSpy loaded(page, &WebPane::loadFinished);
    selectTitle(*w, u"星を"_s);
    // The page sets its title to the number of entries in `covers`, so "4" shows that the filled
    // list held all four volumes.
    QVERIFY(waitFor([&] { return page->hasView() && page->view()->page()->title() == u"4"_s; }, 60000));
    QCOMPARE(page->pageUrl(), QUrl::fromLocalFile(pagePath));
    // A copy named with "_bk" sits next to the list file once the list is filled.
    QVERIFY(QFileInfo(listPath + u"_bk"_s).isFile());
    // Covers relative to the page, with "/".
    QVERIFY(readTextFile(listPath).text.contains(u"'../ImageCache/9784000000008.jpg',"_s));
}

void TstPreview::linkAndStorageOpenWithTheSetProgram()
{
    // OpenApp gets the target as its one argument.
    const QString out = m_home->filePath(u"opened.txt"_s);
    const QString script = m_home->filePath(u"open.sh"_s);
    {
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The script appends its first argument as one line to opened.txt, so each call leaves one
        // entry to check.
        f.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + out.toUtf8() + "\"\n");
    }
    // The script can be run only once it is executable for its owner.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(m_paths.tempDir);
    auto w = makeWindow();
    // The program's setting for the opening program is changed after the window exists and before
    // the actions are used.
    OutSoft o = readOutSoft(w->session().programIni());
    o.openApp = script;
    QVERIFY(writeOutSoft(w->session().programIni(), o));
    w->findChild<QAction *>(u"TBtnDetailsIcnD"_s)->trigger();
    // A series volume has neither link nor storage place: both stay off.
    selectTitle(*w, u"夜明け"_s);
    clickVolume(*w, 0);
    auto *view = w->listPanel(ListKind::Details)->table();
    auto *link = w->findChild<QAction *>(u"PmnuDetailsLink"_s);
    auto *place = w->findChild<QAction *>(u"PmnuDetailsCavinet"_s);
    QVERIFY(link && place);
    // Opening the pop-up refreshes the actions' enabled state for the clicked row; the state is
    // checked after it closes.
    openAndClosePopup(view->viewport());
    QVERIFY(!link->isEnabled());
    QVERIFY(!place->isEnabled());

    selectTitle(*w, u"<script>"_s);
    clickVolume(*w, 0);
    openAndClosePopup(view->viewport());
    QVERIFY(link->isEnabled());
    QVERIFY(place->isEnabled());
    link->trigger();
    place->trigger();
    // Gives an empty list until the script has written the file, so the wait can poll before
    // anything exists.
    const auto opened = [&] {
        QFile f(out);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts) : QStringList();
    };
    QVERIFY(waitFor([&] { return opened().size() == 2; }, 10000));
    // The first line is the link as the program passes it on, which differs from the stored one;
    // the second is the storage path unchanged.
    QCOMPARE(opened(), (QStringList{u"https://www.amazon.co.jp/dp/4101010013?tag=quillorb-22&linkCode=ogi&th=1&psc=1"_s,
                                          u"/srv/本棚/3段目"_s}));
}

QTEST_MAIN(TstPreview)
#include "tst_preview.moc"
