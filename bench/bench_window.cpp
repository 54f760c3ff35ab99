// The main window on a large data folder, widgets included (offscreen):
// how long until it shows its lists, and how long a bulk change of 10,000
// rows takes from OK until the window has followed it.
#include "DataDirs.h"
#include "ProgramHome.h"
#include "Prompts.h"
#include "RecordModel.h"
#include "SyntheticCollection.h"
#include "Collection.h"
#include "TfrmMain.h"
#include "BenchFolder.h"
#include "ListViewPanel.h"
#include "RowChanges.h"

#include <QTableView>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <memory>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace korvel;

namespace {

void BM_OpenMainWindow(benchmark::State &state)
{
    const bench::Folder folder(state.range(0));
    const ProgramPaths &paths = folder.paths;
    SilentPrompts prompts;
    for (auto _ : state) {
        TfrmMain w(paths, &prompts);
        w.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(&w);
        state.PauseTiming();
        w.close();
        state.ResumeTiming();
    }
}

// Start to totals shown: the window built, the folder loaded, the lists
// drawn and the status bar's totals counted.
void BM_OpenFolderToTotals(benchmark::State &state)
{
    const bench::Folder folder(state.range(0));
    SilentPrompts prompts;
    for (auto _ : state) {
        auto w = std::make_unique<TfrmMain>(folder.paths, &prompts);
        QSignalSpy totals(&w->session(), &FolderSession::totalsReady);
        w->show();
        QApplication::processEvents();
        if (totals.isEmpty())
            totals.wait(30000);
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
}

enum class BulkChange { Revise, Swap, Delete, Undo };

// Every tenth row of 100,000 found and selected in the search list, then
// one bulk change, timed from OK until the window has followed it: the
// write, the undo copy, the lists, the titles, the selection. Undo is timed
// after an untimed revision.
void BM_BulkChangeInWindow(benchmark::State &state)
{
    static const bench::Folder folder(100000);
    const auto change = BulkChange(state.range(0));
    SilentPrompts prompts;
    for (auto _ : state) {
        state.PauseTiming();
        folder.restore();
        auto w = std::make_unique<TfrmMain>(folder.paths, &prompts);
        w->show();
        QApplication::processEvents();
        FolderSession &s = w->session();
        RowList found;
        for (int row = 0; row < int(s.rows().size()); row += 10)
            found.push_back(row);
        s.setListRows(ListKind::Find, found);
        s.setCurrentList(ListKind::Find);
        ListViewPanel *panel = w->listPanel(ListKind::Find);
        panel->table()->selectAll();
        RevisionRequest revise;
        revise.first = RevisionChoice{QString(), Price};
        revise.value = QStringLiteral("1234");
        RevisionRequest swap;
        swap.swap = true;
        swap.first = RevisionChoice{QString(), Author1};
        swap.second = RevisionChoice{QString(), Author2};
        if (change == BulkChange::Undo) {
            const FolderSession::Operation held(s);
            ReviseRows(s, revise, panel->selectedRowNumbers());
        }
        QApplication::processEvents();
        QSignalSpy loaded(&s, &FolderSession::loadFinished);
        state.ResumeTiming();

        switch (change) {
        case BulkChange::Revise:
        case BulkChange::Swap: {
            // The window holds an operation while its dialog is open.
            const FolderSession::Operation held(s);
            ReviseRows(s, change == BulkChange::Swap ? swap : revise, panel->selectedRowNumbers());
            break;
        }
        case BulkChange::Delete:
            DeleteSelectedRows(s, panel->selectedRowNumbers(), {});
            break;
        case BulkChange::Undo:
            UndoBulkChange(s);
            if (loaded.isEmpty())
                loaded.wait(30000);
            break;
        }
        QApplication::processEvents();

        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_OpenFolderToTotals)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BulkChangeInWindow)
    ->ArgName("revise0_swap1_delete2_undo3")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_OpenMainWindow)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
