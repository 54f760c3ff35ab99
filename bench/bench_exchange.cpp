// Exchange benchmarks, each beside a floor measured in the same run:
// - a 10,000-row CSV imported with the duplicate check into a collection of
//   10,000 rows (goal: under 1 s), beside reading and parsing the same CSV
//   and writing the resulting data file once;
// - the LZH backup of a 100,000-row data folder (goal: within 3x of
//   gzip -6 on the same bytes), beside zlib level 6 (qCompress) of the
//   folder's bytes.
#include "Collection.h"
#include "Export.h"
#include "Inport.h"
#include "ItemNames.h"
#include "Lzh.h"
#include "Prompts.h"
#include "RowLine.h"
#include "SyntheticCollection.h"
#include "TextFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace korvel;

namespace {

QByteArray dataFileBytes(qint64 rows, quint64 seed)
{
    QString text;
    for (const TBase &r : generateCollection(rows, seed)) text += FormatRowLine(r) + QStringLiteral("\r\n");
    return encodeText(text, TextEncoding::Utf16LE);
}

void put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

struct ImportFixture {
    QTemporaryDir tmp;
    QString dir, csv;
    QByteArray stored;
    ImportFixture()
    {
        dir = tmp.filePath(QStringLiteral("data"));
        QDir().mkpath(dir);
        stored = dataFileBytes(10000, 1);
        // The CSV: 10,000 rows, a tenth of them copies of stored rows.
        Rows rows = generateCollection(9000, 2);
        Rows old = generateCollection(10000, 1);
        for (int i = 0; i < 1000; ++i) rows.push_back(old[size_t(i * 10)]);
        csv = tmp.filePath(QStringLiteral("in.csv"));
        exportRows(rows, allRows(rows), csv, ExportFormat::CsvSjis, ItemNames());
    }
};

ImportFixture &importFixture()
{
    static ImportFixture f;
    return f;
}

void BM_Inport10kWithDuplicateCheck(benchmark::State &state)
{
    ImportFixture &f = importFixture();
    SilentPrompts prompts;
    int appended = 0;
    for (auto _ : state) {
        state.PauseTiming();
        put(f.dir + QStringLiteral("/BaseData.dat"), f.stored);
        Collection c(prompts);
        c.setDataDir(f.dir);
        c.LoadCollection();
        InportOptions o = inportOptionsFor(f.dir, false);
        o.settings.check = true;
        o.settings.compare.fill(true);
        state.ResumeTiming();
        const InportResult r = Inport(c, f.csv, o);
        appended = r.appended;
    }
    state.counters["appended"] = appended;
}

// The floor: the same CSV read and parsed, and a data file of the result's
// size written once.
void BM_Floor_InportReadParseWrite(benchmark::State &state)
{
    ImportFixture &f = importFixture();
    for (auto _ : state) {
        Rows rows;
        readRowFile(f.csv, rows);
        QByteArray out = f.stored;
        out += encodeText(readTextFile(f.csv).text, TextEncoding::Utf16LE);
        writeFileAtomic(f.dir + QStringLiteral("/floor.dat"), out);
        benchmark::DoNotOptimize(rows.size());
    }
}

struct BackupFixture {
    QTemporaryDir tmp;
    QString dir;
    QByteArray bytes; // every file of the folder, one after the other
    BackupFixture()
    {
        dir = tmp.filePath(QStringLiteral("data"));
        QDir().mkpath(dir);
        const QByteArray data = dataFileBytes(100000, 3);
        put(dir + QStringLiteral("/BaseData.dat"), data);
        put(dir + QStringLiteral("/Undo.dat"), data.left(data.size() / 2));
        ItemNames().write(dir);
        bytes = data + data.left(data.size() / 2) + readFileBytes(dir + QStringLiteral("/ItemName.ini")).bytes;
    }
};

BackupFixture &backupFixture()
{
    static BackupFixture f;
    return f;
}

void BM_LzhBackup100k(benchmark::State &state)
{
    BackupFixture &f = backupFixture();
    const QString archive = f.tmp.filePath(QStringLiteral("backup.lzh"));
    for (auto _ : state) {
        TplArchieverLZH a;
        if (!a.PackFiles(f.dir, archive).ok) state.SkipWithError("pack failed");
    }
    state.counters["MB_in"] = double(f.bytes.size()) / 1e6;
    state.counters["MB_out"] = double(QFileInfo(archive).size()) / 1e6;
}

// The floor: gzip -6 (zlib level 6) of the same bytes, read from the files
// and written to one file as the backup is.
void BM_Floor_Zlib6(benchmark::State &state)
{
    BackupFixture &f = backupFixture();
    qint64 out = 0;
    for (auto _ : state) {
        QByteArray all;
        for (const char *name : {"BaseData.dat", "Undo.dat", "ItemName.ini"})
            all += readFileBytes(f.dir + QLatin1Char('/') + QLatin1String(name)).bytes;
        const QByteArray z = qCompress(all, 6);
        writeFileAtomic(f.tmp.filePath(QStringLiteral("floor.z")), z);
        out = z.size();
    }
    state.counters["MB_out"] = double(out) / 1e6;
}

} // namespace

BENCHMARK(BM_Inport10kWithDuplicateCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_InportReadParseWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzhBackup100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_Zlib6)->Unit(benchmark::kMillisecond);
