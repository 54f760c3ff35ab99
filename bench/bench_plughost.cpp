// Host overhead of one lookup: load the plug-in, call it, read the result
// file it wrote and merge the row into a form, with a plug-in that answers
// at once (it only copies a prepared answer). The floors are the parts the
// host cannot avoid: reading and merging the same result file, and loading
// and unloading the library without a call.
#include "HostExports.h"
#include "LookupRun.h"
#include "PluginHost.h"

#include "Collection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <dlfcn.h>

using namespace korvel;

namespace {

const QString kPlugin = QStringLiteral(KORVEL_BENCH_PLUGIN);

struct Fixture {
    QTemporaryDir tmp;
    QString dataDir, pluginDir, tempDir;
    Fixture()
    {
        dataDir = tmp.filePath(QStringLiteral("data"));
        pluginDir = tmp.filePath(QStringLiteral("DLL"));
        tempDir = tmp.filePath(QStringLiteral("temp"));
        for (const QString &d : {dataDir, pluginDir, tempDir})
            QDir().mkpath(d);
        QFile::copy(kPlugin, pluginDir + QStringLiteral("/instant.so"));
        TBase row;
        row.setItem(ISBN, QStringLiteral("9784101010014"));
        row.setItem(Title, QStringLiteral("雪国"));
        row.setItem(Author1, QStringLiteral("川端康成"));
        row.setItem(Publication, QStringLiteral("新潮社"));
        row.setItem(Price, QStringLiteral("460"));
        row.setItem(Memo, QString(400, QChar(0x3042)));
        WriteRowFile({row}, nullptr, dataDir + QStringLiteral("/instant-9784101010014.dat"), QStringLiteral("UNICODE"),
                     false);
        PluginHost &host = PluginHost::instance();
        host.setDataDir(dataDir);
        host.setPluginDir(pluginDir);
        host.setTempDir(tempDir);
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

struct MergeTarget : LookupTarget {
    EntryForm form;
    std::array<bool, kFetchItems> keys;
    MergeTarget() { keys.fill(true); }
    void merge(const TBase &row) override { EntryMergeResult(form, row, keys); }
    void codeDone(const QString &) override { form = EntryForm(); }
};

void BM_Lookup_OnePluginAnswersAtOnce(benchmark::State &state)
{
    fixture();
    LookupPlan plan;
    plan.codes = {QStringLiteral("9784101010014")};
    plan.plugins = {{QStringLiteral("Instant"), QStringLiteral("LookupFunc"), QStringLiteral("instant.dll")}};
    MergeTarget target;
    for (auto _ : state)
        runLookup(plan, target);
}
BENCHMARK(BM_Lookup_OnePluginAnswersAtOnce)->Unit(benchmark::kMicrosecond);

void BM_Floor_ReadAndMergeResult(benchmark::State &state)
{
    Fixture &f = fixture();
    const QString answer = f.dataDir + QStringLiteral("/instant-9784101010014.dat");
    MergeTarget target;
    for (auto _ : state) {
        const ResultRead r = readResultFile(answer, f.dataDir, nullptr);
        target.merge(r.rows.front());
        target.codeDone({});
    }
}
BENCHMARK(BM_Floor_ReadAndMergeResult)->Unit(benchmark::kMicrosecond);

void BM_Floor_LoadAndUnload(benchmark::State &state)
{
    const QByteArray path = QFile::encodeName(fixture().pluginDir + QStringLiteral("/instant.so"));
    for (auto _ : state) {
        void *h = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
        benchmark::DoNotOptimize(dlsym(h, "LookupFunc"));
        dlclose(h);
    }
}
BENCHMARK(BM_Floor_LoadAndUnload)->Unit(benchmark::kMicrosecond);

} // namespace
