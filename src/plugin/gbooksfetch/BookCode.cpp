/*
 * Turns typed or scanned text into the ISBN forms a book lookup needs. ParseBookCode normalises
 * the text, then tries an ISBN-10, an ISBN-13 and the 26-digit double barcode, in that order. It
 * checks every check digit through the helpers and derives the other ISBN form of the same book.
 */
#include "BookCode.h"

#include "PluginSupport.h"

namespace gbooksfetch {

namespace {

bool digits(std::string_view s)
{
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return !s.empty();
}

// The check digit of the first twelve digits of an EAN-13.
char ean13Check(std::string_view first12)
{
    // Weights alternate 1 and 3 from the left. For 978030640615 the sum is 93, and (10 - 3) % 10
    // gives the check digit 7. The outer % 10 turns a sum ending in 0 into 0 rather than 10.
    int sum = 0;
    for (size_t i = 0; i < 12; ++i)
        sum += (first12[i] - '0') * (i % 2 == 0 ? 1 : 3);
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

bool ean13Valid(std::string_view s)
{
    return s.size() == 13 && digits(s) && ean13Check(s) == s[12];
}

bool isbn13Valid(std::string_view s)
{
    return ean13Valid(s) && (s.starts_with("978") || s.starts_with("979"));
}

bool isbn10Valid(std::string_view s)
{
    if (s.size() != 10 || !digits(s.substr(0, 9)))
        return false;
    if (!(s[9] == 'X' || (s[9] >= '0' && s[9] <= '9')))
        return false;
    int sum = 0;
    // Weights run from 10 down to 1, and X, worth 10, is allowed only in the last place.
    // 0306406152 sums to 132, a multiple of 11.
    for (size_t i = 0; i < 10; ++i)
        sum += (s[i] == 'X' ? 10 : s[i] - '0') * static_cast<int>(10 - i);
    return sum % 11 == 0;
}

std::string isbn13From10(std::string_view isbn10)
{
    std::string s = "978" + std::string(isbn10.substr(0, 9));
    return s + ean13Check(s);
}

// Only a 978 ISBN has an ISBN-10; a 979 ISBN gives an empty string. For 9780306406157 the code
// keeps 030640615, which sums to 130, and 11 - 130 % 11 = 2.
std::string isbn10From13(std::string_view isbn13)
{
    if (!isbn13.starts_with("978"))
        return {};
    std::string s(isbn13.substr(3, 9));
    int sum = 0;
    for (size_t i = 0; i < 9; ++i)
        sum += (s[i] - '0') * static_cast<int>(10 - i);
    const int check = (11 - sum % 11) % 11;
    return s + (check == 10 ? 'X' : static_cast<char>('0' + check));
}

} // namespace

std::optional<BookCode> ParseBookCode(std::string_view text)
{
    std::string s;
    // The text is made half-width first so full-width digits and hyphens count. A lower-case x
    // becomes X for the ISBN-10 check.
    for (char c : korvel_plugin::ToHalfWidth(text)) {
        if (c == '-' || c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        s += c == 'x' ? 'X' : c;
    }
    BookCode code;
    if (isbn10Valid(s)) {
        code.isbnItem = code.isbn10 = s;
        code.isbn13 = isbn13From10(s);
    } else if (isbn13Valid(s)) {
        code.isbnItem = code.isbn13 = s;
        code.isbn10 = isbn10From13(s);
    } else if (s.size() == 26 && isbn13Valid(std::string_view(s).substr(0, 13))
               && std::string_view(s).substr(13).starts_with("192") && ean13Valid(std::string_view(s).substr(13))) {
        // The second barcode must start with "192" and pass its own EAN-13 check. Only the first
        // 13 digits act as the ISBN.
        code.isbnItem = code.isbn13 = s.substr(0, 13);
        code.isbn10 = isbn10From13(code.isbn13);
        code.addOn = s.substr(13);
    } else {
        return std::nullopt;
    }
    return code;
}

} // namespace gbooksfetch
