// ndlfetch: one recorded NDL Search answer into a collection row (goal: under
// 2 ms). The floor is pugixml reading the same bytes into a document, which
// the row cannot beat; the escaped packing parses twice by nature.
#include "NdlRecord.h"

#include <benchmark/benchmark.h>
#include <fstream>
#include <map>
#include <pugixml.hpp>
#include <sstream>

namespace {

const std::string &answer(const char *name)
{
    static std::map<std::string, std::string> cache;
    auto it = cache.find(name);
    if (it == cache.end()) {
        std::ifstream in(std::string(KORVEL_TEST_DATA "/open-lookup/") + name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        it = cache.emplace(name, s.str()).first;
    }
    return it->second;
}

const char *const kEscaped = "ndl_sru_dcndl_isbn_9784797350999_2025-05.xml";
const char *const kXml = "derived_ndl_sru_isbn_9784797350999_xmlpacking.xml";

void BM_Floor_XmlDocument(benchmark::State &state)
{
    const std::string &text = answer(state.range(0) ? kEscaped : kXml);
    for (auto _ : state) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_buffer(text.data(), text.size()));
    }
}
BENCHMARK(BM_Floor_XmlDocument)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_SruAnswerToRowLine(benchmark::State &state)
{
    const std::string &text = answer(state.range(0) ? kEscaped : kXml);
    for (auto _ : state) {
        ndlfetch::SruResult r = ndlfetch::ParseSruAnswer(text);
        if (r.status != ndlfetch::SruStatus::Found)
            state.SkipWithError("no record");
        benchmark::DoNotOptimize(ndlfetch::FormatResultLine(r.fields));
    }
}
BENCHMARK(BM_SruAnswerToRowLine)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
