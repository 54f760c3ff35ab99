#pragma once
// A lookup row as gbooksfetch hands it to the host: the 68 stored fields of
// the collection's line format (field k holds item k + 1) and their encoding
// into one line.
#include <array>
#include <string>

namespace gbooksfetch {

constexpr int kFieldCount = 68;
using ResultFields = std::array<std::string, kFieldCount>; // UTF-8 text

// Field numbers (item number - 1) of what a lookup fills.
enum Field : int {
    fISBN = 0, fTitle = 1, fSubTitle = 3, fAuthor1 = 5, fAuthor2 = 7, fOtherAuthor = 9,
    fKindCD = 10, fPublication = 12, fPurachase = 20, fPrice = 21, fTax1 = 22, fTax2 = 24,
    fFirstY = 25, fFirstM = 26, fFirstD = 27, fPage = 35, fMemo = 36, fFrontCover = 37,
    fRead = 46,
};

// The row as one line of 71 comma-separated fields, without a line end:
// line breaks of the multi-line items become "$$" (elsewhere a space, since
// the reader would split the row there), half-width '"' and ',' become "”"
// and "，", and a field holding a blank or control character is quoted.
// Fields 19 (the count) and 40 (the user category) and 68-70 stay empty.
std::string FormatResultLine(const ResultFields &fields);

} // namespace gbooksfetch
