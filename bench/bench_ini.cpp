// Settings-file reading on a large file: 80,000 sections (about 2.4 MB as
// UTF-16), beside the floor of reading and decoding the same file.
#include "IniFile.h"
#include "TextFile.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace korvel;

namespace {

// Builds the settings file once: section i holds Key=i, so i = 7 writes "[Section7]\r\nKey=7\r\n",
// all encoded as UTF-16LE.
struct IniFixture {
    QTemporaryDir dir;
    QString path;
    IniFixture()
    {
        path = dir.filePath(QStringLiteral("Setting.ini"));
        QString text;
        for (int i = 0; i < 80000; ++i)
            text += QStringLiteral("[Section%1]\r\nKey=%1\r\n").arg(i);
        writeFileAtomic(path, encodeText(text, TextEncoding::Utf16LE));
    }
};

IniFixture &iniFixture()
{
    // Built on the first call, which comes before either benchmark's timed loop, and shared by
    // both benchmarks.
    static IniFixture f;
    return f;
}

void BM_Floor_ReadIniText(benchmark::State &state)
{
    const IniFixture &f = iniFixture();
    for (auto _ : state) {
        const DecodedText t = readTextFile(f.path);
        // Using the decoded text keeps the read and decode from being optimized away.
        benchmark::DoNotOptimize(t.text.data());
    }
}

void BM_IniRead80000Sections(benchmark::State &state)
{
    const IniFixture &f = iniFixture();
    for (auto _ : state) {
        // Each iteration constructs a new IniFile from the path, then reads Key of the last
        // section written, Section79999, whose stored value is 79999.
        const IniFile ini(f.path);
        benchmark::DoNotOptimize(ini.readString(QStringLiteral("Section79999"), QStringLiteral("Key")));
    }
}

} // namespace

BENCHMARK(BM_Floor_ReadIniText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IniRead80000Sections)->Unit(benchmark::kMillisecond);
