// Opening the main window on a large data folder, widgets included
// (offscreen): how long until the window shows its lists.
#include "DataDirs.h"
#include "ProgramHome.h"
#include "Prompts.h"
#include "RecordModel.h"
#include "SyntheticCollection.h"
#include "Collection.h"
#include "TfrmMain.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace korvel;

namespace {

void BM_OpenMainWindow(benchmark::State &state)
{
    QTemporaryDir home;
    qputenv("KORVEL_HOME", home.path().toUtf8());
    const QString data = QDir(home.path()).filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    const Rows rows = generateCollection(state.range(0), 42);
    WriteRowFile(rows, nullptr, QDir(data).filePath(QStringLiteral("BaseData.dat")), QStringLiteral("UNICODE"), false);
    const ProgramPaths paths = resolveProgramPaths(home.path());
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

} // namespace

BENCHMARK(BM_OpenMainWindow)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
