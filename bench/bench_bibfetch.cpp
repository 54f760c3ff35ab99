// bibfetch: reading a recorded GetItems answer and formatting the result row,
// beside the floor of parsing the same bytes as JSON and nothing more.
#include "ResultMapping.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace {

const std::string &RecordedAnswer()
{
    static const std::string text = [] {
        std::ifstream in(std::string(KORVEL_TEST_DATA) + "/paapi5/sample-response.jp-book.SYNTHETIC.json",
                         std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }();
    return text;
}

void BM_Floor_ParseJsonOnly(benchmark::State &state)
{
    const std::string &answer = RecordedAnswer();
    for (auto _ : state) {
        auto document = nlohmann::json::parse(answer, nullptr, false);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
}
BENCHMARK(BM_Floor_ParseJsonOnly);

// Goal: under 1 ms for one answer and its row.
void BM_ParseAnswerAndFormatRow(benchmark::State &state)
{
    const std::string &answer = RecordedAnswer();
    bibfetch::LookupRecord record;
    for (auto _ : state) {
        record.Clear();
        std::string reason;
        if (!bibfetch::ParseGetItemsAnswer(answer, "4000000004", record, reason))
            state.SkipWithError(reason.c_str());
        std::string line = bibfetch::FormatResultLine(record);
        benchmark::DoNotOptimize(line);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
}
BENCHMARK(BM_ParseAnswerAndFormatRow);

} // namespace

BENCHMARK_MAIN();
