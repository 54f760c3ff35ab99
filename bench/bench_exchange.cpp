// Exchange benchmarks, each beside a floor measured in the same run:
// - a 10,000-row CSV imported with the duplicate check into a collection of
//   10,000 rows (goal: under 1 s), beside reading and parsing the same CSV
//   and writing the resulting data file once;
// - the LZH backup of a 100,000-row data folder (goal: within 3x of
//   gzip -6 on the same bytes), beside zlib level 6 (qCompress) of the
//   folder's bytes;
// - the restore of a backup of 20,000 small files (goal: under 5 s), beside
//   writing the same files straight into a folder and syncing once;
// - the restore of a 1 GB archive (a 100,000-row data file and 1 GB of
//   incompressible files), beside copying the archive's bytes to a file and
//   syncing it. Both report the peak memory of the restore beyond the
//   process's size before it (goal: under 100 MB).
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
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstring>

#include <fcntl.h>
#include <unistd.h>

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

// ---------------------------------------------------------------- restore

qint64 statusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The peak of memory from now on (writing 5 to clear_refs resets it), less
// the process's size now, in MB.
struct PeakMemory {
    qint64 base = 0;
    PeakMemory()
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly)) clear.write("5");
        base = statusKb("VmRSS:");
    }
    double overBaseMB() const { return double(statusKb("VmHWM:") - base) / 1024.0; }
};

void syncFolder(const QString &dir)
{
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

// Appends one entry to an archive file, so that an archive larger than
// memory is written entry by entry (the writer's end mark is left off until
// the end).
void appendEntry(QFile &archive, const QByteArray &dir, const QByteArray &name, const QByteArray &data, bool compress)
{
    LzhWriter w;
    w.addRawFile(dir, name, data, 1700000000, compress);
    QByteArray bytes = w.finish();
    bytes.chop(1);
    archive.write(bytes);
}

QByteArray randomBytes(qsizetype n, quint64 seed)
{
    QByteArray b(n, Qt::Uninitialized);
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32 *>(b.data()), n / 4);
    return b;
}

struct RestoreFixture {
    QTemporaryDir tmp;
    QString small, large;         // the archives
    QByteArray smallFile;         // each of the 20,000 files
    RestoreFixture()
    {
        // 20,000 files of 300 bytes in 20 folders, and a data file.
        small = tmp.filePath(QStringLiteral("small.lzh"));
        {
            QFile a(small);
            a.open(QIODevice::WriteOnly);
            appendEntry(a, {}, "BaseData.dat", dataFileBytes(1000, 5), true);
            smallFile = randomBytes(300, 6);
            for (int i = 0; i < 20000; ++i)
                appendEntry(a, "covers" + QByteArray::number(i / 1000) + '\xFF', "c" + QByteArray::number(i) + ".jpg", smallFile,
                            false);
            a.write(QByteArray(1, '\0'));
        }
        // 1 GB: the data file and 64 files of 16 MB that do not compress.
        large = tmp.filePath(QStringLiteral("large.lzh"));
        {
            QFile a(large);
            a.open(QIODevice::WriteOnly);
            appendEntry(a, {}, "BaseData.dat", dataFileBytes(100000, 7), true);
            for (int i = 0; i < 64; ++i)
                appendEntry(a, "scans\xFF", "s" + QByteArray::number(i) + ".bin", randomBytes(16 << 20, 100 + quint64(i)), false);
            a.write(QByteArray(1, '\0'));
        }
    }
    // A data folder holding an older collection, which the restore keeps.
    QString freshFolder(const QByteArray &oldData)
    {
        const QString dir = tmp.filePath(QStringLiteral("data"));
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        put(dir + QStringLiteral("/BaseData.dat"), oldData);
        return dir;
    }
};

RestoreFixture &restoreFixture()
{
    static RestoreFixture f;
    return f;
}

void runRestore(benchmark::State &state, const QString &archive)
{
    RestoreFixture &f = restoreFixture();
    const QByteArray oldData = dataFileBytes(100, 8);
    double peak = 0;
    int files = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString dir = f.freshFolder(oldData);
        syncFolder(dir);
        PeakMemory memory;
        state.ResumeTiming();
        const RestoreResult r = restoreBackup(archive, dir);
        state.PauseTiming();
        if (!r.ok) state.SkipWithError(r.message.toUtf8().constData());
        peak = std::max(peak, memory.overBaseMB());
        files = r.files;
        state.ResumeTiming();
    }
    state.counters["files"] = files;
    state.counters["peak_MB_over_base"] = peak;
    state.counters["archive_MB"] = double(QFileInfo(archive).size()) / 1e6;
}

void BM_Restore20kFiles(benchmark::State &state) { runRestore(state, restoreFixture().small); }
void BM_Restore1GBArchive(benchmark::State &state) { runRestore(state, restoreFixture().large); }

// The floor of the small restore: the same files written straight into a
// folder (open, write, close) and synced once.
void BM_Floor_Write20kFiles(benchmark::State &state)
{
    RestoreFixture &f = restoreFixture();
    for (auto _ : state) {
        state.PauseTiming();
        const QString dir = f.freshFolder({});
        syncFolder(dir);
        state.ResumeTiming();
        for (int d = 0; d < 20; ++d) QDir().mkdir(dir + QStringLiteral("/covers%1").arg(d));
        for (int i = 0; i < 20000; ++i) {
            const QByteArray path = QFile::encodeName(dir + QStringLiteral("/covers%1/c%2.jpg").arg(i / 1000).arg(i));
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            if (::write(fd, f.smallFile.constData(), size_t(f.smallFile.size())) < 0) state.SkipWithError("write failed");
            ::close(fd);
        }
        syncFolder(dir);
    }
}

// The floor of the large restore: the archive's bytes read and written to
// one file in 1 MB chunks, then synced.
void BM_Floor_Copy1GB(benchmark::State &state)
{
    RestoreFixture &f = restoreFixture();
    std::vector<char> buf(1 << 20);
    for (auto _ : state) {
        state.PauseTiming();
        const QString dir = f.freshFolder({});
        state.ResumeTiming();
        const int in = ::open(QFile::encodeName(f.large).constData(), O_RDONLY | O_CLOEXEC);
        const int out = ::open(QFile::encodeName(dir + QStringLiteral("/copy")).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        for (ssize_t n; (n = ::read(in, buf.data(), buf.size())) > 0;)
            if (::write(out, buf.data(), size_t(n)) != n) state.SkipWithError("write failed");
        ::fsync(out);
        ::close(out);
        ::close(in);
    }
}

} // namespace

BENCHMARK(BM_Inport10kWithDuplicateCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_InportReadParseWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzhBackup100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_Zlib6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Restore20kFiles)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Floor_Write20kFiles)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Restore1GBArchive)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Floor_Copy1GB)->Unit(benchmark::kMillisecond)->Iterations(2);
