// Pick lists on generated collections. The first open of a list builds the
// index of the item's distinct values; later opens and narrowing reuse it.
// The dialog figure adds the window (offscreen) to the first open.
// The floors are one pass over the rows reading the same item, and one
// pass putting each row's value into a hash set.
#include "ReferenceList.h"
#include "SyntheticCollection.h"
#include "TfrmReference.h"

#include <QApplication>
#include <QSet>
#include <benchmark/benchmark.h>

#include <map>

using namespace korvel;

namespace {

const Rows &rowsOf(int n)
{
    static std::map<int, Rows> cache;
    auto it = cache.find(n);
    if (it == cache.end()) it = cache.emplace(n, generateCollection(n, 42)).first;
    return it->second;
}

void BM_Floor_ReadItem(benchmark::State &state)
{
    const Rows &rows = rowsOf(int(state.range(0)));
    const int item = int(state.range(1));
    for (auto _ : state) {
        qsizetype chars = 0;
        for (const TBase &row : rows) chars += row.item(item).size();
        benchmark::DoNotOptimize(chars);
    }
}

// The least any distinct-value list costs: one hash insert per row.
void BM_Floor_HashDistinct(benchmark::State &state)
{
    const Rows &rows = rowsOf(int(state.range(0)));
    const int item = int(state.range(1));
    for (auto _ : state) {
        QSet<QStringView> seen;
        seen.reserve(qsizetype(rows.size() / 2));
        for (const TBase &row : rows) seen.insert(row.item(item));
        benchmark::DoNotOptimize(seen.size());
    }
}

// A fresh index each time: what the user waits for when the list opens for
// the first time after the collection changed.
void BM_ReferenceFirstOpen(benchmark::State &state)
{
    const Rows &rows = rowsOf(int(state.range(0)));
    const ReferenceQuery q{int(state.range(1)), 0, {}, state.range(2) != 0};
    size_t lines = 0;
    for (auto _ : state) {
        ReferenceIndex index(&rows);
        lines = index.fill(q).size();
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = double(lines);
}

// What the user waits for: a fresh index, the list, the dialog shown.
void BM_ReferenceDialogFirstOpen(benchmark::State &state)
{
    const Rows &rows = rowsOf(int(state.range(0)));
    for (auto _ : state) {
        ReferenceIndex index(&rows);
        TfrmReference dialog(index, Title);
        dialog.setLines(index.fill({Title, 0, {}, true}));
        dialog.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(dialog.lineCount());
    }
}

// The plain rule, one scan of all rows per open, as the baseline the index is measured against.
void BM_ReferencePlainScan(benchmark::State &state)
{
    const Rows &rows = rowsOf(int(state.range(0)));
    const ReferenceQuery q{int(state.range(1)), 0, {}, state.range(2) != 0};
    for (auto _ : state) benchmark::DoNotOptimize(fillReferenceList(rows, q).size());
}

// A later open with narrowing (titles of one author), index already built.
void BM_ReferenceNarrowedReopen(benchmark::State &state)
{
    const Rows &rows = rowsOf(int(state.range(0)));
    ReferenceIndex index(&rows);
    const QString author = rows[rows.size() / 2].itemString(Author1);
    const ReferenceQuery q{Title, Author1, author, true};
    index.fill(q);
    for (auto _ : state) benchmark::DoNotOptimize(index.fill(q).size());
}

void BM_ReferenceFind(benchmark::State &state)
{
    const Rows &rows = rowsOf(int(state.range(0)));
    ReferenceIndex index(&rows);
    index.fill({Title, 0, {}, true});
    for (auto _ : state) benchmark::DoNotOptimize(index.find(Title, QStringLiteral("の")).size());
}

} // namespace

// Args: rows, item, sorted.
BENCHMARK(BM_Floor_ReadItem)->Args({100000, Title, 1})->Args({100000, OtherAuthor, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_HashDistinct)->Args({100000, Title, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceFirstOpen)
    ->Args({100000, Title, 1})
    ->Args({100000, Title, 0})
    ->Args({100000, Author1, 1})
    ->Args({100000, OtherAuthor, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceDialogFirstOpen)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferencePlainScan)->Args({100000, Title, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceNarrowedReopen)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceFind)->Arg(100000)->Unit(benchmark::kMillisecond);
