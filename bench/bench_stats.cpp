// Statistics over a generated collection of 100,000 rows: the table by
// first author (one pass with a hash of the values), with the author
// fields merged, and by classification code (about 9,500 values), beside a
// floor that reads the same items of every row once without grouping. A
// linear search of the entries for every row shows what the hash saves.
#include "Statistics.h"
#include "StatusTotals.h"
#include "SyntheticCollection.h"

#include <benchmark/benchmark.h>

using namespace korvel;

namespace {

const Rows &rows()
{
    static const Rows r = generateCollection(100000, 42);
    return r;
}

void BM_StatisticsByAuthor(benchmark::State &state)
{
    const Rows &r = rows();
    StatisticsOptions o;
    o.authorsMerged = state.range(1) != 0;
    size_t entries = 0;
    for (auto _ : state) {
        StatisticsTable t = ComputeStatistics(r, Author1, o);
        entries = t.size();
        benchmark::DoNotOptimize(t.data());
    }
    state.counters["entries"] = double(entries);
}
BENCHMARK(BM_StatisticsByAuthor)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);

void BM_StatisticsByKindCode(benchmark::State &state)
{
    const Rows &r = rows();
    size_t entries = 0;
    for (auto _ : state) {
        StatisticsTable t = ComputeStatistics(r, KindCD, {});
        entries = t.size();
        benchmark::DoNotOptimize(t.data());
    }
    state.counters["entries"] = double(entries);
}
BENCHMARK(BM_StatisticsByKindCode)->Unit(benchmark::kMillisecond);

// The floor: one pass reading what every row contributes (the group value
// and the three amounts), without looking anything up.
void BM_StatisticsFloorOnePass(benchmark::State &state)
{
    const Rows &r = rows();
    for (auto _ : state) {
        qint64 sum = 0;
        for (const TBase &row : r) {
            const QString value = ItemValue(row, Author1, ItemMode::Group);
            int p = 0;
            sum += value.size() + (isInteger(row.item(Page), &p) ? p : 0)
                   + AmountWithTax(row.itemString(Price), row.itemString(Tax1), u"4-5"_qs)
                   + AmountWithTax(row.itemString(PurchasePrice), row.itemString(Tax2), u"4-5"_qs);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_StatisticsFloorOnePass)->Arg(100000)->Unit(benchmark::kMillisecond);

// Sorting the table by the count (a header click).
void BM_StatisticsSortByCount(benchmark::State &state)
{
    const StatisticsTable table = ComputeStatistics(rows(), Author1, {});
    for (auto _ : state) {
        StatisticsTable t = table;
        SortStatistics(t, -2);
        benchmark::DoNotOptimize(t.data());
    }
}
BENCHMARK(BM_StatisticsSortByCount)->Unit(benchmark::kMillisecond);

// The entries searched in order for every row, for contrast.
void BM_StatisticsLinearSearch(benchmark::State &state)
{
    const Rows &r = rows();
    const int item = int(state.range(0));
    for (auto _ : state) {
        StatisticsTable t;
        for (const TBase &row : r) {
            const QString value = ItemValue(row, item, ItemMode::Group);
            auto it = std::find_if(t.begin(), t.end(), [&](const StatisticsRow &e) { return e.value == value; });
            if (it == t.end()) {
                t.push_back({value});
                it = t.end() - 1;
            }
            ++it->count;
        }
        benchmark::DoNotOptimize(t.data());
    }
}
BENCHMARK(BM_StatisticsLinearSearch)->Arg(Author1)->Arg(KindCD)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace
