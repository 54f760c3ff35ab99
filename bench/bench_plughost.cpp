// Host overhead of one lookup: load the plug-in, call it, read the result
// file it wrote and merge the row into a form, with a plug-in that answers
// at once (it only copies a prepared answer). The floors are the parts the
// host cannot avoid: reading and merging the same result file, and loading
// and unloading the library without a call. The proxied case has the
// plug-in ask the host for the user's proxy (ProxyForUrlFunc) first, as the
// delivered plug-ins do before each of their own transfers.
#include "HostExports.h"
#include "LookupRun.h"
#include "PluginHost.h"
#include "ProxyCredentials.h"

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
const QString kProxiedPlugin = QStringLiteral(KORVEL_BENCH_PROXIED_PLUGIN);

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
        QFile::copy(kProxiedPlugin, pluginDir + QStringLiteral("/proxied.so"));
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
        host.ScanPlugins(pluginDir);
        // An explicit proxy with a user: the longest answer the export gives.
        ProxySettings proxy;
        proxy.proxy = true;
        proxy.address = QStringLiteral("proxy.example.jp");
        proxy.port = QStringLiteral("8080");
        proxy.user = QStringLiteral("reader");
        proxy.password = QStringLiteral("secret");
        proxy.local = true;
        setActiveProxySettings(proxy);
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

void BM_Lookup_PluginAsksTheProxyFirst(benchmark::State &state)
{
    fixture();
    LookupPlan plan;
    plan.codes = {QStringLiteral("9784101010014")};
    plan.plugins = {{QStringLiteral("Proxied"), QStringLiteral("LookupFunc"), QStringLiteral("proxied.dll")}};
    int found = 0;
    struct Counting : MergeTarget {
        int *found;
        void merge(const TBase &row) override { ++*found, MergeTarget::merge(row); }
    } counting;
    counting.found = &found;
    for (auto _ : state)
        runLookup(plan, counting);
    if (found != int(state.iterations()))
        state.SkipWithError("the plug-in did not get the proxy");
}
BENCHMARK(BM_Lookup_PluginAsksTheProxyFirst)->Unit(benchmark::kMicrosecond);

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
