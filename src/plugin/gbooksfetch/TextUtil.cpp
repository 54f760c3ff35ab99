/*
 * Converts text between UTF-8 and code page 932 and trims and normalises UTF-8 text. Every
 * conversion goes through convert, which opens two ICU converters per call and closes both before
 * returning. DecodeFileText picks the source encoding from a byte-order mark, and Trim relies on
 * blankAt to tell one-byte blanks from the three-byte ideographic space.
 */
#include "TextUtil.h"

#include <unicode/ucnv.h>

namespace gbooksfetch {

namespace {

// One conversion through ICU's converters; an unknown converter leaves the
// text as it came.
std::string convert(const char *to, const char *from, std::string_view bytes, bool questionMarks)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter *source = ucnv_open(from, &status);
    UConverter *target = ucnv_open(to, &status);
    // One status covers both opens, so an unknown name on either side returns the input unchanged;
    // ICU accepts closing a null converter.
    if (U_FAILURE(status)) {
        ucnv_close(source);
        ucnv_close(target);
        return std::string(bytes);
    }
    if (questionMarks)
        ucnv_setSubstChars(target, "?", 1, &status);
    // Cleared so that a failed substitution setting does not stop the conversion itself.
    status = U_ZERO_ERROR;
    // Code page 932 needs at most two bytes, UTF-8 at most three per UTF-16
    // unit; four bytes per input byte covers every pair used here.
    std::string out(bytes.size() * 4 + 8, '\0');
    char *dst = out.data();
    const char *src = bytes.data();
    ucnv_convertEx(target, source, &dst, out.data() + out.size(), &src, bytes.data() + bytes.size(),
                   nullptr, nullptr, nullptr, nullptr, true, true, &status);
    ucnv_close(source);
    ucnv_close(target);
    // Any error status from the conversion gives an empty string rather than partial output.
    out.resize(U_SUCCESS(status) ? static_cast<size_t>(dst - out.data()) : 0);
    return out;
}

size_t blankAt(std::string_view s, size_t i)
{
    const char c = s[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
        return 1;
    return s.substr(i, 3) == "\xE3\x80\x80" ? 3 : 0; // U+3000
}

} // namespace

std::string Utf8ToCp932(std::string_view utf8)
{
    return convert("windows-31j", "UTF-8", utf8, true);
}

std::string DecodeFileText(std::string_view bytes)
{
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return std::string(bytes.substr(3));
    if (bytes.substr(0, 2) == "\xFF\xFE")
        return convert("UTF-8", "UTF-16LE", bytes.substr(2), false);
    if (bytes.substr(0, 2) == "\xFE\xFF")
        return convert("UTF-8", "UTF-16BE", bytes.substr(2), false);
    return convert("UTF-8", "windows-31j", bytes, false);
}

std::string Trim(std::string_view s)
{
    size_t begin = 0;
    while (begin < s.size()) {
        const size_t n = blankAt(s, begin);
        if (n == 0)
            break;
        begin += n;
    }
    size_t end = s.size();
    while (end > begin) {
        // Stripping from the end checks one byte, then three: for "ab" followed by a space and an
        // ideographic space, the last byte is not an ASCII blank, so three bytes go, then one,
        // leaving "ab".
        if (blankAt(s, end - 1) == 1)
            end -= 1;
        else if (end >= begin + 3 && blankAt(s, end - 3) == 3)
            end -= 3;
        else
            break;
    }
    return std::string(s.substr(begin, end - begin));
}

std::string CrLfLines(std::string_view s)
{
    std::string out;
    out.reserve(s.size() + 16);
    // A lone CR or LF becomes CR LF and a CR LF pair stays one break, so "a\nb\r" gives
    // "a\r\nb\r\n".
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' || s[i] == '\n') {
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
                ++i;
            out += "\r\n";
        } else {
            out += s[i];
        }
    }
    return out;
}

} // namespace gbooksfetch
