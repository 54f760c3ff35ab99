// Store benchmarks on generated collections. Each figure is shown beside a
// floor measured in the same run (reading and decoding, or reading and
// writing the same bytes), so the ratio, not the raw time, is what counts.
#include "Categories.h"
#include "Collection.h"
#include "Prompts.h"
#include "SyntheticCollection.h"
#include "TextFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <map>
#include <memory>

using namespace korvel;

namespace {

struct Fixture {
    QTemporaryDir dir;
    QString path;
    qint64 bytes = 0;
};

// One generated folder per size, made once per process.
Fixture &folder(int rows)
{
    static std::map<int, std::unique_ptr<Fixture>> folders;
    auto &f = folders[rows];
    if (!f) {
        f = std::make_unique<Fixture>();
        f->path = QDir(f->dir.path()).filePath(QStringLiteral("BaseData.dat"));
        const Rows generated = generateCollection(rows, 42);
        WriteRowFile(generated, nullptr, f->path, QStringLiteral("UNICODE"), false);
        f->bytes = QFileInfo(f->path).size();
    }
    return *f;
}

// Heap in use, large blocks (mapped separately by malloc) included.
size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

QByteArray readAllBytes(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void BM_Floor_ReadDecode(benchmark::State &state)
{
    Fixture &f = folder(int(state.range(0)));
    for (auto _ : state) {
        const DecodedText t = decodeText(readAllBytes(f.path));
        benchmark::DoNotOptimize(t.text.data());
    }
    state.counters["file_MB"] = double(f.bytes) / 1e6;
}

void BM_LoadCollection(benchmark::State &state)
{
    Fixture &f = folder(int(state.range(0)));
    SilentPrompts prompts;
    double heapRatio = 0;
    for (auto _ : state) {
        Collection c(prompts);
        c.setDataDir(f.dir.path());
        const size_t before = heapInUse();
        c.LoadCollection();
        const size_t after = heapInUse();
        heapRatio = double(after - before) / double(f.bytes);
        benchmark::DoNotOptimize(c.rows().data());
    }
    // Heap held by the loaded collection per byte of the data file.
    state.counters["mem_per_file_byte"] = heapRatio;
}

void BM_Floor_ReadWrite(benchmark::State &state)
{
    Fixture &f = folder(int(state.range(0)));
    const QString out = f.path + QStringLiteral(".copy");
    for (auto _ : state) {
        const QByteArray b = readAllBytes(f.path);
        writeFileAtomic(out, b);
    }
    QFile::remove(out);
}

void BM_AppendRow(benchmark::State &state)
{
    Fixture &f = folder(int(state.range(0)));
    QTemporaryDir work;
    QFile::copy(f.path, QDir(work.path()).filePath(QStringLiteral("BaseData.dat")));
    SilentPrompts prompts;
    Collection c(prompts);
    c.setDataDir(work.path());
    c.LoadCollection();
    QStringList fields(kLineFields);
    fields[Title - 1] = QStringLiteral("追加の本");
    fields[UKNO - 1] = QStringLiteral("0");
    const QString line = joinCommaText(fields);
    for (auto _ : state) c.AppendRow(line);
}

// Deleting every tenth row (spread through the whole file) in one
// DeleteRows: one read, one compaction of lines and rows, one write. Shown
// beside BM_Floor_ReadWrite, one whole-file rewrite.
void BM_DeleteTenthOfRows(benchmark::State &state)
{
    Fixture &f = folder(int(state.range(0)));
    QTemporaryDir work;
    const QString path = QDir(work.path()).filePath(QStringLiteral("BaseData.dat"));
    SilentPrompts prompts;
    std::vector<int> gone;
    for (int i = 5; i < int(state.range(0)); i += 10) gone.push_back(i);
    std::unique_ptr<Collection> c;
    for (auto _ : state) {
        state.PauseTiming();
        c.reset(); // the previous collection is released outside the measured time
        QFile::remove(path);
        QFile::copy(f.path, path);
        c = std::make_unique<Collection>(prompts);
        c->setDataDir(work.path());
        c->LoadCollection();
        state.ResumeTiming();
        if (!c->DeleteRows(gone)) state.SkipWithError("DeleteRows failed");
    }
    state.counters["deleted"] = double(gone.size());
}

void BM_BuildTitleList(benchmark::State &state)
{
    Fixture &f = folder(int(state.range(0)));
    Rows rows;
    readRowFile(f.path, rows);
    TitleKeyShown shown{};
    shown[0] = shown[2] = shown[8] = true; // title, first author, publisher
    size_t titles = 0;
    for (auto _ : state) {
        const RowList t = BuildTitleList(rows, shown);
        titles = t.size();
        benchmark::DoNotOptimize(t.data());
    }
    state.counters["titles"] = double(titles);
}

// What the totals worker takes before it starts: a copy of every row,
// which only counts references to the loaded text.
void BM_CopyRows(benchmark::State &state)
{
    Fixture &f = folder(int(state.range(0)));
    Rows rows;
    readRowFile(f.path, rows);
    for (auto _ : state) {
        auto copy = std::make_shared<const Rows>(rows);
        benchmark::DoNotOptimize(copy->data());
    }
}

void BM_SortRowsByTitle(benchmark::State &state)
{
    Fixture &f = folder(int(state.range(0)));
    Rows rows;
    readRowFile(f.path, rows);
    RowList base(rows.size());
    for (size_t i = 0; i < base.size(); ++i) base[i] = int(i);
    for (auto _ : state) {
        RowList list = base;
        SortRowsByItem(rows, Title, u"up", list);
        benchmark::DoNotOptimize(list.data());
    }
}

// The non-widget part of opening a folder: load, a two-level category tree
// (classification, first author), the title list of the first node.
void BM_OpenFolder(benchmark::State &state)
{
    Fixture &f = folder(int(state.range(0)));
    SilentPrompts prompts;
    TitleKeyShown shown{};
    shown[0] = shown[2] = shown[8] = true;
    size_t nodes = 0;
    for (auto _ : state) {
        Collection c(prompts);
        c.setDataDir(f.dir.path());
        c.LoadCollection();
        const CategoryTree tree = BuildCategoryTree(c.rows(), {Kind, Author1, -1, -1, -1});
        nodes = tree.nodes.size();
        const RowList titles = BuildTitleList(c.rows(), shown, categoryFilter(tree.path(tree.roots.front())));
        benchmark::DoNotOptimize(titles.data());
    }
    state.counters["tree_nodes"] = double(nodes);
}

// What a refresh after a change repeats: the tree and the title list.
void BM_MainShowRefresh(benchmark::State &state)
{
    Fixture &f = folder(int(state.range(0)));
    Rows rows;
    readRowFile(f.path, rows);
    TitleKeyShown shown{};
    shown[0] = shown[2] = shown[8] = true;
    for (auto _ : state) {
        const CategoryTree tree = BuildCategoryTree(rows, {Kind, Author1, -1, -1, -1});
        const RowList titles = BuildTitleList(rows, shown, categoryFilter(tree.path(tree.roots.front())));
        benchmark::DoNotOptimize(titles.data());
    }
}

// Many one-byte files written into one folder with writeFileAtomic, as a
// restore of a large archive once wrote its entries: each write flushes the
// file and the folder to disk. Shown beside the same files written and
// renamed without the flushes, in the same run.
void BM_WriteManyFilesIntoOneFolder(benchmark::State &state)
{
    const int files = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir work;
        const QDir dir(work.path());
        state.ResumeTiming();
        for (int i = 0; i < files; ++i)
            if (!writeFileAtomic(dir.filePath(QStringLiteral("entry%1.dat").arg(i)), QByteArray(1, 'x')))
                state.SkipWithError("write failed");
        state.PauseTiming();
        work.remove();
        state.ResumeTiming();
    }
    state.counters["files"] = files;
}

void BM_Floor_WriteRenameWithoutFlush(benchmark::State &state)
{
    const int files = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir work;
        const QDir dir(work.path());
        state.ResumeTiming();
        for (int i = 0; i < files; ++i) {
            const QString target = dir.filePath(QStringLiteral("entry%1.dat").arg(i));
            QFile tmp(target + QStringLiteral(".tmp"));
            if (!tmp.open(QIODevice::WriteOnly) || tmp.write("x", 1) != 1) state.SkipWithError("write failed");
            tmp.close();
            if (!tmp.rename(target)) state.SkipWithError("rename failed");
        }
        state.PauseTiming();
        work.remove();
        state.ResumeTiming();
    }
    state.counters["files"] = files;
}

} // namespace

BENCHMARK(BM_OpenFolder)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainShowRefresh)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_ReadDecode)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCollection)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_ReadWrite)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendRow)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteTenthOfRows)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTitleList)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyRows)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortRowsByTitle)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteManyFilesIntoOneFolder)->Arg(2000)->Arg(8000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_WriteRenameWithoutFlush)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);
