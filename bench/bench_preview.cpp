// Thumbnails of a 500-volume title in the main window (offscreen): how long
// the store takes to make from covers on disk and from covers downloaded
// into an empty cache, how often the list is painted meanwhile, and what
// scrolling through all 500 costs once they are made.
#include "GateServer.h"
#include "ListThumbnails.h"
#include "ListViewPanel.h"
#include "ProgramHome.h"
#include "Prompts.h"
#include "RowLine.h"
#include "TextFile.h"
#include "TfrmMain.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QItemSelectionModel>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <benchmark/benchmark.h>

using namespace korvel;

namespace {

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// One title of `count` volumes, each with its own JPEG cover, between 280
// and 700 pixels wide (the sizes lookups bring), made once for all
// benchmarks. Local covers lie in the image cache; web covers are served by
// a server in this process (answering on this thread's event loop, as a
// quick site would) and the cache starts empty.
struct Folder {
    QTemporaryDir home;
    ProgramPaths paths;
    std::unique_ptr<test::GateServer> server;
    QString cache;
    Folder(int count, bool web)
    {
        qputenv("KORVEL_HOME", home.path().toUtf8());
        const QString data = home.filePath(QStringLiteral("data"));
        cache = home.filePath(QStringLiteral("ImageCache"));
        QDir().mkpath(data);
        QDir().mkpath(cache);
        if (web) server = std::make_unique<test::GateServer>();
        QStringList lines;
        for (int i = 0; i < count; ++i) {
            TBase r;
            const QString isbn = QStringLiteral("97840%1").arg(i, 8, 10, QLatin1Char('0'));
            r.setItem(ISBN, isbn);
            r.setItem(Title, QStringLiteral("長い物語"));
            r.setItem(Volume, QString::number(i + 1));
            r.setItem(Purachase, QStringLiteral("購入"));
            const int width = 280 + i * 53 % 421;
            QImage cover(width, width * 142 / 100, QImage::Format_RGB32);
            cover.fill(QColor::fromHsv(i * 7 % 360, 160, 200));
            QPainter p(&cover);
            p.setPen(Qt::white);
            p.drawText(QRect(20, 20, width - 40, 200), QString::number(i + 1));
            p.fillRect(QRect(0, cover.height() * 2 / 3, width, cover.height() / 3), QColor(0, 0, 0, 80));
            p.end();
            if (web) {
                QByteArray jpeg;
                QBuffer b(&jpeg);
                b.open(QIODevice::WriteOnly);
                cover.save(&b, "JPEG", 85);
                const QString path = QStringLiteral("/cover/") + isbn + QStringLiteral(".jpg");
                server->setBody(path, jpeg);
                r.setItem(FrontCover, server->url(path));
            } else {
                cover.save(cache + QLatin1Char('/') + isbn + QStringLiteral(".jpg"), "JPEG", 85);
            }
            lines << FormatRowLine(r);
        }
        writeLines(data + QStringLiteral("/BaseData.dat"), lines);
        paths = resolveProgramPaths(home.path());
    }
    // The downloaded covers go: the next build starts from an empty cache.
    void emptyCache() const
    {
        QDir dir(cache);
        for (const QString &f : dir.entryList(QDir::Files)) dir.remove(f);
    }
};

Folder &folder()
{
    static Folder f(500, false);
    return f;
}

Folder &webFolder()
{
    static Folder f(500, true);
    return f;
}

struct Window {
    SilentPrompts prompts;
    TfrmMain w;
    ListViewPanel *details;
    ListThumbnails *thumbs;
    explicit Window(const Folder &from = folder()) : w(from.paths, &prompts)
    {
        w.resize(1300, 760);
        // The preview is measured on its own: only the list's work here.
        if (QWidget *preview = w.findChild<QWidget *>(QStringLiteral("PnlWebBrowser")))
            preview->hide();
        w.show();
        auto *tree = w.findChild<QTreeWidget *>(QStringLiteral("TreeView"));
        tree->setCurrentItem(tree->topLevelItem(0));
        details = w.listPanel(ListKind::Details);
        thumbs = w.thumbnails(ListKind::Details);
        w.findChild<QAction *>(QStringLiteral("TBtnDetailsIcnG"))->trigger();
        auto *titles = w.findChild<QTableView *>(QStringLiteral("ListViewBase"));
        titles->selectionModel()->select(titles->model()->index(0, 0),
                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QApplication::processEvents();
    }
};

void BM_Thumbnails500(benchmark::State &state)
{
    Window win;
    if (win.details->model()->rowCount() != 500) {
        state.SkipWithError("the title does not list 500 volumes");
        return;
    }
    PaintCounter counter;
    QWidget *viewport = win.details->iconView()->viewport();
    viewport->installEventFilter(&counter);
    int during = 0, after = 0;
    for (auto _ : state) {
        counter.paints = 0;
        win.thumbs->rebuild();
        during = counter.paints;
        state.PauseTiming();
        QApplication::processEvents();
        after = counter.paints - during;
        state.ResumeTiming();
    }
    state.counters["stored"] = win.thumbs->store().count();
    state.counters["paints_while_building"] = during;
    state.counters["paints_when_ready"] = after;
}

// The window's whole path for 500 covers on the web with an empty cache:
// local pass, downloads four at a time, each stored as it arrives, until
// the build reports it is done.
void BM_Thumbnails500FromWeb(benchmark::State &state)
{
    const Folder &from = webFolder();
    Window win(from);
    if (win.details->model()->rowCount() != 500) {
        state.SkipWithError("the title does not list 500 volumes");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        from.emptyCache();
        state.ResumeTiming();
        QEventLoop done;
        QObject::connect(win.thumbs, &ListThumbnails::built, &done, &QEventLoop::quit);
        win.thumbs->rebuild();
        if (win.thumbs->building()) done.exec();
    }
    state.counters["stored"] = win.thumbs->store().count();
    state.counters["downloaded"] = double(QDir(from.cache).entryList(QDir::Files).size());
}

void BM_ScrollThrough500(benchmark::State &state)
{
    Window win;
    QListView *icons = win.details->iconView();
    QScrollBar *bar = icons->verticalScrollBar();
    // Arg 1: the decoded pictures are dropped before every pass, so each
    // line is read from the file once in the pass, however often it is painted.
    const bool cold = state.range(0) == 1;
    const int before = win.thumbs->store().decodeCount();
    int paints = 0;
    for (auto _ : state) {
        if (cold)
            win.thumbs->store().forgetDecoded();
        for (int v = bar->minimum(); v <= bar->maximum(); v += std::max(1, bar->pageStep() / 2)) {
            bar->setValue(v);
            icons->viewport()->repaint();
            ++paints;
        }
        bar->setValue(bar->minimum());
    }
    state.counters["paints"] = paints;
    state.counters["decodes"] = win.thumbs->store().decodeCount() - before;
    state.counters["lines"] = 500.0 * double(state.iterations());
}

// The store alone: 500 covers resolved, decoded and stored, no window.
void BM_Store500(benchmark::State &state)
{
    const QString cache = folder().home.filePath(QStringLiteral("ImageCache"));
    QStringList files;
    for (int i = 0; i < 500; ++i)
        files << cache + QStringLiteral("/97840%1.jpg").arg(i, 8, 10, QLatin1Char('0'));
    ThumbnailStore store(folder().home.filePath(QStringLiteral("bench.dat")));
    for (auto _ : state) {
        store.clear();
        ThumbnailRun run;
        run.lines = 500;
        run.coverFile = [&](int line) { return files[line]; };
        CreateThumbnail(store, run);
    }
    state.counters["stored"] = store.count();
}

} // namespace

BENCHMARK(BM_Store500)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Thumbnails500)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Thumbnails500FromWeb)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ScrollThrough500)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
