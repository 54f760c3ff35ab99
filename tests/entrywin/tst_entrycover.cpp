// The entry window's web cover comes from a download on a worker: the
// window is up with the no-image picture at once and shows the cover when
// it arrives; an answer for a book the user has left, or for fields typed
// over since, is dropped. The covers come from a server in this process
// that holds them until the test lets them go.
#include "CoverFetcher.h"
#include "CoverView.h"
#include "EntryWindowHost.h"
#include "GateServer.h"
#include "ProgramHomeFixture.h"
#include "RecordingPrompts.h"
#include "RowLine.h"
#include "Settings.h"
#include "TextFile.h"
#include "TfrmEntry.h"
#include "TfrmMain.h"

#include <QBuffer>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using namespace korvel;
using korvel::test::GateServer;
using korvel::test::RecordingPrompts;
using namespace Qt::StringLiterals;

namespace {

struct Book {
    QString isbn, path;
    QSize size;
    QColor colour;
};
// Two volumes of one title, each with its cover on the server; sizes that
// fit the box differently, so the picture shown tells which one it is.
const Book kBooks[] = {{u"9784000000011"_s, u"/a.png"_s, {300, 150}, QColor(200, 40, 40)},
                       {u"9784000000028"_s, u"/b.png"_s, {150, 300}, QColor(40, 40, 200)}};
const QSize kNoImageSize(100, 100);

QByteArray png(QSize size, QColor colour)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return bytes;
}

bool shows(const CoverView *view, QSize picture, QColor colour)
{
    if (!view->hasImage() || view->image().size() != CoverView::fittedSize(picture))
        return false;
    const QImage &img = view->image();
    return img.pixelColor(img.width() / 2, img.height() / 2) == colour;
}

} // namespace

class TstEntryCover : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void coverArrivesWhileTheWindowCarriesOn();
    void answerForABookLeftBehindIsDropped();

private:
    TfrmEntry *openTitle();
    static QLineEdit *edit(QWidget *w, const char *name) { return w->findChild<QLineEdit *>(QLatin1String(name)); }

    std::unique_ptr<QTemporaryDir> m_home;
    ProgramPaths m_paths;
    RecordingPrompts m_prompts;
    std::unique_ptr<GateServer> m_server;
    std::unique_ptr<TfrmMain> m_main;
};

void TstEntryCover::init()
{
    test::startProgramHome(m_home, m_paths, m_prompts);
    m_server = std::make_unique<GateServer>();
    QVERIFY(m_server->isListening());
    QStringList lines;
    for (int v = 0; v < 2; ++v) {
        const Book &b = kBooks[v];
        TBase r;
        r.setItem(ISBN, b.isbn);
        r.setItem(Title, u"表紙の本"_s);
        r.setItem(Volume, QString::number(v + 1));
        r.setItem(FrontCover, m_server->url(b.path));
        r.setItem(Purachase, u"購入"_s);
        lines << FormatRowLine(r);
        m_server->setBody(b.path, png(b.size, b.colour));
    }
    const QString data = m_home->filePath(u"data"_s);
    QVERIFY(QDir().mkpath(data));
    QVERIFY(writeLines(data + u"/BaseData.dat"_s, lines));
    ListSettings lists;
    lists.baseSelectMode = true;
    QVERIFY(writeListSettings(data, lists));
    // A no-image picture of its own size, to tell it from the covers.
    QVERIFY(QDir().mkpath(m_paths.tempDir));
    QImage none(kNoImageSize, QImage::Format_RGB32);
    none.fill(Qt::gray);
    QVERIFY(none.save(m_paths.tempDir + u"/noimage.jpg"_s, "JPEG"));
}

void TstEntryCover::cleanup()
{
    if (m_main && m_main->entryHost().window())
        m_main->entryHost().window()->closeWithoutSaving();
    m_main.reset();
    m_server.reset();
    m_home.reset();
}

// The title's entry window, opened as Enter in the title list opens it.
TfrmEntry *TstEntryCover::openTitle()
{
    m_main = std::make_unique<TfrmMain>(m_paths, &m_prompts);
    m_main->show();
    auto *tree = m_main->findChild<QTreeWidget *>(u"TreeView"_s);
    if (tree && tree->topLevelItemCount() > 0)
        tree->setCurrentItem(tree->topLevelItem(0));
    auto *titles = m_main->findChild<QTableView *>(u"ListViewBase"_s);
    if (!titles || titles->model()->rowCount() != 1)
        return nullptr;
    titles->setFocus();
    titles->selectRow(0);
    QTest::keyClick(titles, Qt::Key_Return);
    return m_main->entryHost().window();
}

void TstEntryCover::coverArrivesWhileTheWindowCarriesOn()
{
    for (const Book &b : kBooks)
        m_server->hold(b.path);
    TfrmEntry *e = openTitle();
    QVERIFY(e);
    QVERIFY(e->currentRow() == 0 || e->currentRow() == 1);
    const Book &book = kBooks[e->currentRow()];
    auto *view = e->findChild<CoverView *>(u"ImageView"_s);
    QVERIFY(view);

    // The window is up, with the no-image picture, and nothing was answered.
    QVERIFY(m_server->answered().isEmpty());
    QCOMPARE(view->image().size(), CoverView::fittedSize(kNoImageSize));
    // The request reaches the server, which runs on this thread only while
    // the window leaves it free.
    QTRY_VERIFY(m_server->isWaiting(book.path));
    m_server->release(book.path);
    QTRY_VERIFY(shows(view, book.size, book.colour));
    QVERIFY(QFileInfo(m_home->filePath(u"ImageCache/"_s + book.isbn + u".png"_s)).isFile());
    QVERIFY(m_prompts.shown.empty());
}

void TstEntryCover::answerForABookLeftBehindIsDropped()
{
    for (const Book &b : kBooks)
        m_server->hold(b.path);
    TfrmEntry *e = openTitle();
    QVERIFY(e);
    const int first = e->currentRow(), second = 1 - first;
    QVERIFY(first == 0 || first == 1);
    auto *view = e->findChild<CoverView *>(u"ImageView"_s);
    auto *fetcher = e->findChild<CoverFetcher *>();
    QVERIFY(fetcher);
    QTRY_VERIFY(m_server->isWaiting(kBooks[first].path));

    // The user moves to the other volume, whose cover comes first.
    QVERIFY(e->selectVolume(second));
    QTRY_VERIFY(m_server->isWaiting(kBooks[second].path));
    m_server->release(kBooks[second].path);
    QTRY_VERIFY(shows(view, kBooks[second].size, kBooks[second].colour));

    // The first volume's cover arrives late: into the cache, not the window.
    m_server->release(kBooks[first].path);
    const QString firstCached = m_home->filePath(u"ImageCache/"_s + kBooks[first].isbn + u".png"_s);
    QTRY_VERIFY(QFileInfo(firstCached).isFile());
    QTRY_VERIFY(fetcher->idle());
    QVERIFY(shows(view, kBooks[second].size, kBooks[second].colour));

    // Back on the first volume its cover shows at once, from the cache.
    const qsizetype asked = m_server->asked().size();
    QVERIFY(e->selectVolume(first));
    QVERIFY(shows(view, kBooks[first].size, kBooks[first].colour));
    QCOMPARE(m_server->asked().size(), asked);

    // The cover field typed over while its download runs: the picture that
    // arrives is no longer the field's.
    m_server->hold(u"/c.png"_s);
    m_server->setBody(u"/c.png"_s, png({300, 100}, Qt::green));
    edit(e, "txtFrontCover")->setText(m_server->url(u"/c.png"_s));
    emit view->reloadRequested();
    QTRY_VERIFY(m_server->isWaiting(u"/c.png"_s));
    QCOMPARE(view->image().size(), CoverView::fittedSize(kNoImageSize));
    edit(e, "txtFrontCover")->setText(m_server->url(u"/d.png"_s));
    m_server->release(u"/c.png"_s);
    QTRY_VERIFY(fetcher->idle());
    QCOMPARE(m_server->answered().last(), u"/c.png"_s);
    QCOMPARE(view->image().size(), CoverView::fittedSize(kNoImageSize));
    QVERIFY(m_prompts.shown.empty());
}

QTEST_MAIN(TstEntryCover)
#include "tst_entrycover.moc"
