#pragma once
// Finds the EAN-13 symbols of a picture with ZXing. Safe on any thread: each
// call has its own state.
#include "ScanCodes.h"

#include <QImage>

namespace korvel::scan {

// A grey picture as it lies in memory (8 bits a pixel, `pixStride` bytes
// from one pixel to the next, as in a YUYV frame's luma).
struct GreyView {
    const uchar *data = nullptr;
    int width = 0, height = 0;
    int rowStride = 0;
    int pixStride = 1;
};

// How hard to look. A camera frame shows one book: a quick pass first, the
// thorough one only when the quick one found no complete book (the next
// frame comes soon). A photo may show several books: always thorough.
enum class Depth { Frame, Picture };

// The EAN-13 symbols in the picture, read as a book's back is photographed:
// tilted, upside down, blurred or pale. While no complete book is found:
// ZXing's thorough pass, then one with a fixed middle threshold (blurred
// bars), then, on a large picture, a half-size copy.
QList<Symbol> readSymbols(const GreyView &grey, Depth depth = Depth::Frame);
QList<Symbol> readSymbols(const QImage &image, Depth depth = Depth::Picture);
// The books of a photo (readSymbols, then pairSymbols).
FrameBooks readBooks(const QImage &image);

// The same picture through one ZXing ReadBarcodes call with its default
// options for EAN-13 (without its downscaling, which aborts, see the .cpp):
// the number of symbols. The benchmark's floor.
int zxingDefaultRead(const QImage &image);

} // namespace korvel::scan
