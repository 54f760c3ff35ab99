// Bulk registration: the host's own cost per code of a bulk run, beside the
// floor of one call into a plug-in that answers at once (load, call,
// unload). The runs go through the real lookup threads, which hand each
// step to this (the user-interface) thread and wait for it, and through the
// real code list and download file; registering appends the candidates to
// a collection through its write protocol.
#include "BulkLookup.h"
#include "HostExports.h"
#include "PluginHost.h"

#include "Collection.h"
#include "Prompts.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace korvel;

namespace {

const QString kPlugin = QStringLiteral(KORVEL_BENCH_PLUGIN);
constexpr int kCodes = 50;

QString isbn(int n)
{
    QString s = QStringLiteral("9784") + QString::number(10000000 + n).right(8);
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (s[i].unicode() - u'0') * (i % 2 ? 3 : 1);
    return s + QString::number((10 - sum % 10) % 10);
}

struct Fixture {
    QTemporaryDir tmp;
    QString dataDir, pluginDir, tempDir;
    QStringList codes;
    Fixture()
    {
        dataDir = tmp.filePath(QStringLiteral("data"));
        pluginDir = tmp.filePath(QStringLiteral("DLL"));
        tempDir = tmp.filePath(QStringLiteral("temp"));
        for (const QString &d : {dataDir, pluginDir, tempDir})
            QDir().mkpath(d);
        QFile::copy(kPlugin, pluginDir + QStringLiteral("/instant.so"));
        for (int i = 0; i < kCodes; ++i) {
            codes << isbn(i);
            TBase row;
            row.setItem(ISBN, codes.back());
            row.setItem(Title, QStringLiteral("雪国 ") + QString::number(i));
            row.setItem(Author1, QStringLiteral("川端康成"));
            row.setItem(Publication, QStringLiteral("新潮社"));
            row.setItem(Price, QStringLiteral("460"));
            row.setItem(Memo, QString(400, QChar(0x3042)));
            WriteRowFile({row}, nullptr, dataDir + QStringLiteral("/instant-") + codes.back() + QStringLiteral(".dat"),
                         QStringLiteral("UNICODE"), false);
        }
        PluginHost &host = PluginHost::instance();
        host.setDataDir(dataDir);
        host.setPluginDir(pluginDir);
        host.ScanPlugins(pluginDir); // only registered plug-ins are called
        host.setTempDir(tempDir);
        host.setPriorityList({{QStringLiteral("Instant"), QStringLiteral("LookupFunc"), QStringLiteral("instant.dll")}});
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

// The main window's side as BulkRegistration does it: the code list loses
// each code asked, the progress text is made.
struct ListUi : BulkRunUi {
    QString list;
    QString shown;
    int asked = 0;
    void statusText(const QString &t) override { shown = t; }
    void codeAsked(const QString &code) override
    {
        takeBulkCode(list, code);
        ++asked;
        shown = QString::number(asked) + u'/' + QString::number(kCodes);
    }
    void putBack(const QStringList &codes) override { list = appendBulkCodes(list, codes); }
};

BulkPlan lumpPlan()
{
    Fixture &f = fixture();
    BulkPlan plan;
    plan.codes = f.codes;
    plan.dataDir = f.dataDir;
    plan.plugin = {QStringLiteral("Instant"), QStringLiteral("LookupFunc"), QStringLiteral("instant.dll")};
    plan.entryPlan.codes = f.codes;
    plan.entryPlan.plugins = PluginHost::instance().priorityList();
    plan.entryPlan.bulk = true;
    return plan;
}

// Runs the thread to its end while this thread serves its steps.
void runThread(QThread &t)
{
    QEventLoop loop;
    QObject::connect(&t, &QThread::finished, &loop, &QEventLoop::quit);
    t.start();
    loop.exec();
    t.wait();
}

void perCode(benchmark::State &state)
{
    state.counters["per_code"] = benchmark::Counter(double(state.iterations()) * kCodes,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Bulk_LumpThread50Codes(benchmark::State &state)
{
    const BulkPlan plan = lumpPlan();
    for (auto _ : state) {
        ListUi ui;
        ui.list = fixture().codes.join(u'\n');
        TDLISBNLump thread(plan, ui);
        runThread(thread);
        if (!ui.list.isEmpty() || ui.asked != kCodes)
            state.SkipWithError("codes left in the list");
    }
    perCode(state);
}
BENCHMARK(BM_Bulk_LumpThread50Codes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Bulk_PriorityListThread50Codes(benchmark::State &state)
{
    const BulkPlan plan = lumpPlan();
    SilentPrompts prompts;
    for (auto _ : state) {
        ListUi ui;
        ui.list = fixture().codes.join(u'\n');
        BulkEntryTarget target(plan, ui, prompts);
        TDLISBNEntry thread(plan.entryPlan, target);
        runThread(thread);
        if (!ui.list.isEmpty())
            state.SkipWithError("codes left in the list");
    }
    perCode(state);
}
BENCHMARK(BM_Bulk_PriorityListThread50Codes)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the plug-in's own part of one code, fifty times.
void BM_Floor_Call50AtOnce(benchmark::State &state)
{
    Fixture &f = fixture();
    PluginHost &host = PluginHost::instance();
    const QString library = f.pluginDir + QStringLiteral("/instant.so");
    for (auto _ : state) {
        // On a worker thread, as the runs call their plug-ins.
        std::unique_ptr<QThread> t(QThread::create([&] {
            // The answer goes to a fresh file as in a run (truncating a
            // written file makes the file system flush it at close).
            for (const QString &code : f.codes) {
                QFile::remove(host.resultFilePath());
                host.CallPlugin(library, QStringLiteral("LookupFunc"), code);
            }
        }));
        runThread(*t);
    }
    perCode(state);
}
BENCHMARK(BM_Floor_Call50AtOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

// Registering fifty candidates into a collection of `range(0)` rows: each
// goes through the write protocol (reread, freshness check, append).
void BM_Bulk_Register50(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    QStringList base;
    TBase row;
    row.setItem(Title, QStringLiteral("既存の本"));
    row.setItem(Memo, QString(200, QChar(0x3044)));
    const QString line = FormatRowLine(row);
    for (int i = 0; i < state.range(0); ++i)
        base << line;
    QStringList candidates;
    for (int i = 0; i < kCodes; ++i) {
        TBase c;
        c.setItem(ISBN, isbn(i));
        c.setItem(Title, QStringLiteral("雪国"));
        candidates << FormatRowLine(c);
    }
    SilentPrompts prompts;
    for (auto _ : state) {
        state.PauseTiming();
        writeLines(data + QStringLiteral("/BaseData.dat"), base);
        Collection c(prompts);
        c.setDataDir(data);
        c.LoadCollection();
        state.ResumeTiming();
        // As the page registers them: all candidates in one write.
        c.ImportRows({}, candidates);
    }
    perCode(state);
}
BENCHMARK(BM_Bulk_Register50)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
