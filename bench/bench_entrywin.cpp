// Opening the entry window on a large collection (offscreen), beside the
// floor of one pass over the rows reading the items its drop-down lists
// collect: the window cannot do with less than that pass.
#include "Collection.h"
#include "EntryWindowHost.h"
#include "ProgramHome.h"
#include "Prompts.h"
#include "SyntheticCollection.h"
#include "TfrmMain.h"

#include <QApplication>
#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include "BenchFolder.h"

#include <benchmark/benchmark.h>
#include <functional>

using namespace korvel;

namespace {

using bench::Folder;

Folder &folder(qint64 rows)
{
    static std::map<qint64, std::unique_ptr<Folder>> folders;
    auto &f = folders[rows];
    if (!f)
        f = std::make_unique<Folder>(rows);
    return *f;
}

// Times `open` on a main window over the folder; closing is not timed.
void timeOpenings(benchmark::State &state, const std::function<TfrmEntry *(TfrmMain &)> &open)
{
    Folder &f = folder(state.range(0));
    SilentPrompts prompts;
    TfrmMain w(f.paths, &prompts);
    w.show();
    QApplication::processEvents();
    for (auto _ : state) {
        TfrmEntry *e = open(w);
        QApplication::processEvents();
        benchmark::DoNotOptimize(e);
        state.PauseTiming();
        e->close();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

// Editing a row found in the search list: the window collects its title too.
void BM_OpenEntryWindowForRow(benchmark::State &state)
{
    timeOpenings(state, [](TfrmMain &w) {
        FolderSession &s = w.session();
        s.setCurrentRow(int(s.rows().size() / 2));
        s.setCurrentList(ListKind::Find);
        s.setRowCommandsFor(ListKind::Find);
        return w.entryHost().openForRevision(ListKind::Find);
    });
}

void BM_OpenEntryWindowNew(benchmark::State &state)
{
    timeOpenings(state, [](TfrmMain &w) { return w.entryHost().openNew(); });
}

// Floor: one pass reading the four drop-down items of every row into sets.
void BM_FloorRowPass(benchmark::State &state)
{
    const Rows rows = generateCollection(state.range(0), 42);
    for (auto _ : state) {
        QSet<QString> kinds, purachase, read, notes;
        for (const TBase &r : rows) {
            if (!r.item(KindCD).isEmpty()) kinds.insert(r.item(KindCD).toString());
            if (!r.item(Purachase).isEmpty()) purachase.insert(r.item(Purachase).toString());
            if (!r.item(Read).isEmpty()) read.insert(r.item(Read).toString());
            if (!r.item(DetailsNote1).isEmpty()) notes.insert(r.item(DetailsNote1).toString());
        }
        benchmark::DoNotOptimize(kinds.size() + purachase.size() + read.size() + notes.size());
    }
}

} // namespace

BENCHMARK(BM_FloorRowPass)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenEntryWindowNew)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenEntryWindowForRow)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);
