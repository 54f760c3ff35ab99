// List-view benchmarks on a generated 100,000-row collection: choosing a
// title (collecting its volumes and sorting them by the initial keys),
// selecting every title at once, a
// header-click sort of the whole search list, and the texts of one screen
// of the title view.
#include "ListViewOperation.h"
#include "RowListModel.h"
#include "SyntheticCollection.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace korvel;

namespace {

constexpr int kRows = 100000;

struct Data {
    Rows rows = generateCollection(kRows, 42);
    TitleKeyShown keys{};
    RowList titles;
    ListSettings settings;
    Data()
    {
        keys = titleKeysFor(settings);
        titles = BuildTitleList(rows, keys);
    }
};

Data &data()
{
    static Data d;
    return d;
}

void BM_SelectTitle(benchmark::State &state)
{
    Data &d = data();
    RowList volumes;
    size_t next = 0;
    for (auto _ : state) {
        const int title = d.titles[next++ % d.titles.size()];
        volumes.clear();
        CollectVolumes(d.rows, d.keys, title, false, {}, volumes);
        ApplyInitialSort(d.rows, volumes, d.settings.detailsSort);
        benchmark::DoNotOptimize(volumes.data());
    }
    state.counters["titles"] = double(d.titles.size());
}
BENCHMARK(BM_SelectTitle)->Unit(benchmark::kMillisecond);

// "すべて選択" on the title list with BaseSelect/Mode on: the volumes of
// every title in one pass through an index by title key, then sorted by
// the initial keys. The floor is one grouping pass over the rows (building
// the title list), which any collection of volumes has to match.
void BM_SelectAllTitles(benchmark::State &state)
{
    Data &d = data();
    RowList volumes;
    for (auto _ : state) {
        volumes.clear();
        CollectVolumesOfTitles(d.rows, d.keys, d.titles, false, {}, volumes);
        ApplyInitialSort(d.rows, volumes, d.settings.detailsSort);
        benchmark::DoNotOptimize(volumes.data());
    }
    state.counters["titles"] = double(d.titles.size());
    state.counters["volumes"] = double(volumes.size());
}
BENCHMARK(BM_SelectAllTitles)->Unit(benchmark::kMillisecond);

void BM_SelectAllTitlesCollectOnly(benchmark::State &state)
{
    Data &d = data();
    RowList volumes;
    for (auto _ : state) {
        volumes.clear();
        CollectVolumesOfTitles(d.rows, d.keys, d.titles, false, {}, volumes);
        benchmark::DoNotOptimize(volumes.data());
    }
}
BENCHMARK(BM_SelectAllTitlesCollectOnly)->Unit(benchmark::kMillisecond);

void BM_SelectAllTitlesFloor(benchmark::State &state)
{
    Data &d = data();
    for (auto _ : state) {
        RowList titles = BuildTitleList(d.rows, d.keys);
        benchmark::DoNotOptimize(titles.data());
    }
}
BENCHMARK(BM_SelectAllTitlesFloor)->Unit(benchmark::kMillisecond);

void BM_HeaderClickSortSearchList(benchmark::State &state)
{
    Data &d = data();
    const int item = int(state.range(0));
    RowList all(d.rows.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = int(i);
    int sortState = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RowList list = all;
        state.ResumeTiming();
        sortState = nextColumnSortState(sortState, item);
        SortRowsByItem(d.rows, item, columnSortDirection(sortState), list);
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(BM_HeaderClickSortSearchList)->Arg(Title)->Arg(Volume)->Arg(FirstY)->Unit(benchmark::kMillisecond);

void BM_TitleViewScreenTexts(benchmark::State &state)
{
    Data &d = data();
    ListSettings s;
    s.sBase.fill(true); // every title column and the volume count
    RowListModel model(&d.rows);
    model.setRows(d.titles);
    model.setListColumns(BuildListColumns(ListKind::Base, s, ItemNames()), ListTextUnits());
    model.setLineColors(Qt::white, QColor(0xEE, 0xEE, 0xFF), Qt::black);
    constexpr int kLines = 40;
    int top = 0;
    for (auto _ : state) {
        for (int line = top; line < top + kLines; ++line) {
            for (int c = 0; c < model.columnCount(); ++c) {
                const QModelIndex i = model.index(line, c);
                benchmark::DoNotOptimize(model.data(i, Qt::DisplayRole));
                benchmark::DoNotOptimize(model.data(i, Qt::BackgroundRole));
            }
        }
        top = (top + kLines) % (int(d.titles.size()) - kLines);
    }
    state.counters["cells"] = double(kLines * model.columnCount());
}
BENCHMARK(BM_TitleViewScreenTexts)->Unit(benchmark::kMicrosecond);

} // namespace
