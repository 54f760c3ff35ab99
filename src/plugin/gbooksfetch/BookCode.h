#pragma once
// The book codes Google Books can answer: ISBN-10, ISBN-13 (978/979) and the
// 26-digit double barcode of a Japanese book (ISBN-13, then the second
// barcode "192" + C-code + price + check digit).
#include <optional>
#include <string>
#include <string_view>

namespace gbooksfetch {

struct BookCode {
    std::string isbnItem; // what the row's ISBN item gets
    std::string isbn13;   // the ISBN sent to the service
    std::string isbn10;   // the same book's ISBN-10; empty for a 979 ISBN
    std::string addOn;    // the second barcode of a 26-digit code, else empty
};

// Hyphens, spaces and full-width digits are accepted; a wrong check digit
// (of either barcode), a JAN of anything but a book, an ASIN or any other
// text gives nothing.
std::optional<BookCode> ParseBookCode(std::string_view text);

} // namespace gbooksfetch
