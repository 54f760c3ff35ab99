// The search rules over a generated 100,000-row collection, beside the
// floor of reading the same text once.
#include "Search.h"
#include "SyntheticCollection.h"

#include <benchmark/benchmark.h>

using namespace korvel;

namespace {

const Rows &collection()
{
    static const Rows rows = generateCollection(100000, 42);
    return rows;
}

SearchCriteria twoKeywordsAndRange(bool orMode)
{
    SearchCriteria c;
    c.orMode = orMode;
    c.keywords = QStringLiteral("猫 文庫");
    c.dateItem = FirstY;
    c.startY = QStringLiteral("1995"), c.startM = QStringLiteral("01"), c.startD = QStringLiteral("01");
    c.endY = QStringLiteral("2015"), c.endM = QStringLiteral("12"), c.endD = QStringLiteral("31");
    return c;
}

void BM_DetailSearch_TwoKeywordsDateRange(benchmark::State &state)
{
    const Rows &rows = collection();
    const SearchCriteria c = twoKeywordsAndRange(state.range(0) != 0);
    size_t found = 0;
    for (auto _ : state) {
        const SearchResult r = DetailSearch(rows, c, {});
        found = r.rows.size();
        benchmark::DoNotOptimize(r.rows.data());
    }
    state.counters["found"] = double(found);
}
// 0: AND (the date first, keywords only for rows in range); 1: OR (the
// keyword text of every row out of range is joined and searched).
BENCHMARK(BM_DetailSearch_TwoKeywordsDateRange)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Keywords alone: every row's keyword text is joined, upper-cased, searched.
void BM_DetailSearch_KeywordsOnly(benchmark::State &state)
{
    const Rows &rows = collection();
    SearchCriteria c;
    c.keywords = QStringLiteral("猫 文庫");
    for (auto _ : state)
        benchmark::DoNotOptimize(DetailSearch(rows, c, {}).rows.data());
}
BENCHMARK(BM_DetailSearch_KeywordsOnly)->Unit(benchmark::kMillisecond);

// The floor: one pass over the characters of every row's keyword items.
void BM_Floor_OnePassOverRowText(benchmark::State &state)
{
    const Rows &rows = collection();
    for (auto _ : state) {
        char16_t mix = 0;
        for (const TBase &row : rows)
            for (int item : kKeywordItems)
                for (QChar ch : row.item(item))
                    mix ^= ch.unicode();
        benchmark::DoNotOptimize(mix);
    }
}
BENCHMARK(BM_Floor_OnePassOverRowText)->Unit(benchmark::kMillisecond);

void BM_CodeListSearch_100Codes(benchmark::State &state)
{
    const Rows &rows = collection();
    QStringList codes;
    for (int i = 0; i < 100; ++i)
        codes << rows[size_t(i * 997)].itemString(ISBN);
    for (auto _ : state)
        benchmark::DoNotOptimize(CodeListSearch(rows, codes, {}).rows.data());
}
BENCHMARK(BM_CodeListSearch_100Codes)->Unit(benchmark::kMillisecond);

} // namespace
