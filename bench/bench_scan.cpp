// Decoding one 1280×720 camera frame: the scan pipeline's reading (EAN-13
// only, a quick pass, then a thorough one and a contrast-stretched copy when
// no complete book was found) beside ZXing's own ReadBarcodes of the same
// grey frame with its default options, the floor. Frames: a book back held
// tilted with both codes, the same back pale and blurred, and an empty desk
// (the most common camera frame, which pays for every pass).
#include "BarcodeReader.h"
#include "BookBacks.h"

#include <benchmark/benchmark.h>

using namespace korvel::scan;
using namespace scantest;

namespace {

QImage frame(int kind)
{
    const QImage back = bookBack(withCheck(QStringLiteral("978406182297")), withCheck(QStringLiteral("192019300680")));
    QImage f;
    switch (kind) {
    case 0:
        f = onDesk({1280, 720}, {{spoil(back, {.angle = 8, .noise = 6}), QPointF(700, 360)}});
        break;
    case 1:
        f = onDesk({1280, 720}, {{spoil(back, {.angle = -5, .blur = 1, .contrast = 0.3, .jpeg = 80}), QPointF(600, 380)}});
        break;
    default:
        f = spoil(onDesk({1280, 720}, {}), {.noise = 5});
    }
    return f.convertToFormat(QImage::Format_Grayscale8);
}

const char *kFrameNames[] = {"book", "pale_book", "empty_desk"};

void BM_ScanFrame(benchmark::State &state)
{
    const QImage f = frame(int(state.range(0)));
    const GreyView view{f.constBits(), f.width(), f.height(), int(f.bytesPerLine()), 1};
    qsizetype found = 0;
    for (auto _ : state) {
        const QList<Symbol> s = readSymbols(view);
        found = s.size();
        benchmark::DoNotOptimize(s.data());
    }
    state.counters["symbols"] = double(found);
    state.SetLabel(kFrameNames[state.range(0)]);
}
BENCHMARK(BM_ScanFrame)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_ZXingReadBarcodesFloor(benchmark::State &state)
{
    const QImage f = frame(int(state.range(0)));
    int found = 0;
    for (auto _ : state) {
        found = zxingDefaultRead(f);
        benchmark::DoNotOptimize(found);
    }
    state.counters["symbols"] = double(found);
    state.SetLabel(kFrameNames[state.range(0)]);
}
BENCHMARK(BM_ZXingReadBarcodesFloor)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace
