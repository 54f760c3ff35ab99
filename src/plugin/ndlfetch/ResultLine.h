#pragma once
// The collection line format as a lookup plug-in writes it: one row per line,
// 71 comma-separated fields, written to the host's result file as UTF-16LE
// with byte-order mark and CR LF line ends. Kept free of Qt so a plug-in can
// link it without the store.
#include "PluginSupport.h"
#include <array>
#include <string>
#include <vector>

namespace ndlfetch {

// Field k holds item k + 1 of the record (field 19, the count, and 40, the
// user category, stay empty in a lookup row). Text is UTF-8.
constexpr int kResultFieldCount = 68;
using ResultFields = std::array<std::string, kResultFieldCount>;

// Field numbers of the items a lookup fills.
enum Field : int {
    fISBN = 0, fTitle = 1, fTitleKana = 2, fSubTitle = 3, fVolume = 4,
    fAuthor1 = 5, fAuthor1Kana = 6, fAuthor2 = 7, fAuthor2Kana = 8, fOtherAuthor = 9,
    fKindCD = 10, fKind = 11, fPublication = 12, fLabels = 13, fSeries = 14,
    fSize = 15, fLink = 16, fBaseNote2 = 18, fPurachase = 20, fPrice = 21,
    fTax1 = 22, fTax2 = 24, fFirstY = 25, fFirstM = 26, fFirstD = 27,
    fEdition = 28, fPage = 35, fMemo = 36, fFrontCover = 37, fDetailsNote2 = 39,
    fRead = 46, fOtherNote3 = 67,
};

// One row as a line (UTF-8, no line end): line breaks of the multi-line items
// become "$$", half-width '"' and ',' become "”" and "，", and a field holding
// a space or control character is quoted. Line breaks in single-line items
// become spaces, since the reader would split the row there.
std::string FormatResultLine(const ResultFields &fields);

// Replaces the file with the lines (UTF-16LE, BOM, CR LF after each line; no
// lines leaves only the BOM). False when the file cannot be written.
using korvel_plugin::WriteResultFile;

} // namespace ndlfetch
