#pragma once
// What ndlfetch makes of one book code: the request addresses, the reading of
// an NDL Search SRU answer (DC-NDL) and of an openBD answer, and the mapping
// of both into a collection row. No network here, so all of it can be fed
// with recorded answers.
#include "PluginSupport.h"
#include "ResultLine.h"

#include <optional>
#include <string>
#include <string_view>

namespace ndlfetch {

// A code the services can answer: ISBN-10, ISBN-13 (978/979) or the 26-digit
// double barcode of a Japanese book (ISBN-13 + the second barcode "192…").
struct BookCode {
    std::string isbnField; // what the row's ISBN item gets
    std::string query;     // the ISBN sent to NDL Search (10 or 13 digits)
    std::string isbn13;    // the ISBN-13, for openBD and the thumbnail
    std::string second;    // the second barcode of a 26-digit code, else empty
};
// Spaces and hyphens are ignored; a wrong check digit, a JAN of a non-book,
// an ASIN or anything else gives nothing.
std::optional<BookCode> ParseBookCode(std::string_view text);

std::string SruRequestUrl(const std::string &base, const std::string &isbn);
std::string OpenBdRequestUrl(const std::string &base, const std::string &isbn13);
// "{isbn}" in the template stands for the ISBN-13; without it the ISBN-13 and
// ".jpg" are appended.
std::string ThumbnailRequestUrl(const std::string &pattern, const std::string &isbn13);

enum class SruStatus { Found, NotFound, Malformed };
struct SruResult {
    SruStatus status = SruStatus::Malformed;
    ResultFields fields; // filled when Found (ISBN and defaults not yet)
};
// Reads a searchRetrieve answer with recordPacking "xml", or with the record
// packed as an escaped string inside recordData. The parser expands no
// entities beyond the XML ones and never reads outside the given text.
SruResult ParseSruAnswer(std::string_view xml);

struct OpenBdInfo {
    std::string cCode;       // subject scheme 78, four digits
    std::string description; // the long description (text type 03, else 02)
};
// An openBD "get" answer (an array of records or null) or one ONIX record.
// Nothing for null, an empty array or text that is not JSON.
std::optional<OpenBdInfo> ParseOpenBdAnswer(std::string_view json);

using korvel_plugin::EntryDefaults;

// The ISBN item, the C-code and price of a second barcode (only into empty
// items) and the first 13 digits of a 26-digit code.
void ApplyBookCode(ResultFields &row, const BookCode &code);
// The C-code into KindCD and the description into Memo, each only when empty.
void ApplyOpenBd(ResultFields &row, const OpenBdInfo &info);
void ApplyEntryDefaults(ResultFields &row, const EntryDefaults &defaults);

// The value of a key in INI text (names compared without regard to case);
// nullopt when the section or key is missing.
using korvel_plugin::IniValue;

} // namespace ndlfetch
