/*
 * Text helpers built on ICU: UTF-8 input is turned into an ICU UTF-16 string, reworked or
 * converted there, and turned back to UTF-8. The space helpers work on the UTF-8 bytes directly
 * and recognise the ideographic space by its three-byte sequence.
 */
#include "TextUtil.h"

#include <unicode/ucnv.h>
#include <unicode/unistr.h>

namespace ndlfetch {

namespace {

icu::UnicodeString fromUtf8(std::string_view s)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string toUtf8(const icu::UnicodeString &u)
{
    std::string out;
    u.toUTF8String(out);
    return out;
}

std::string convertFrom(const char *charset, std::string_view bytes)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString u(bytes.data(), static_cast<int32_t>(bytes.size()), charset);
    (void)status;
    return toUtf8(u);
}

} // namespace

std::string Utf8ToCp932(std::string_view utf8)
{
    const icu::UnicodeString u = fromUtf8(utf8);
    UErrorCode status = U_ZERO_ERROR;
    // If the converter cannot be opened, the UTF-8 input comes back unchanged rather than empty.
    UConverter *conv = ucnv_open("windows-31j", &status);
    if (U_FAILURE(status))
        return std::string(utf8);
    ucnv_setSubstChars(conv, "?", 1, &status);
    status = U_ZERO_ERROR;
    // Each UTF-16 unit becomes at most two code page 932 bytes, so twice the length plus a margin
    // holds the output; a conversion that still fails yields an empty string.
    std::string out(static_cast<size_t>(u.length()) * 2 + 4, '\0');
    const int32_t n = ucnv_fromUChars(conv, out.data(), static_cast<int32_t>(out.size()),
                                      u.getBuffer(), u.length(), &status);
    ucnv_close(conv);
    out.resize(U_SUCCESS(status) ? static_cast<size_t>(n) : 0);
    return out;
}

std::string DecodeFileText(std::string_view bytes)
{
    // The marks are tested UTF-8 first, then FF FE before FE FF; text without a mark is read as
    // code page 932.
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return std::string(bytes.substr(3));
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE")
        return convertFrom("UTF-16LE", bytes.substr(2));
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF")
        return convertFrom("UTF-16BE", bytes.substr(2));
    return convertFrom("windows-31j", bytes);
}

std::string AsciiWidth(std::string_view utf8)
{
    icu::UnicodeString u = fromUtf8(utf8);
    for (int32_t i = 0; i < u.length(); ++i) {
        const char16_t c = u.charAt(i);
        // Full-width forms sit 0xFEE0 above ASCII, e.g. U+FF11 '１' becomes 0x31 '1'; the
        // ideographic space becomes an ASCII space.
        if (c >= 0xFF01 && c <= 0xFF5E)
            u.setCharAt(i, static_cast<char16_t>(c - 0xFEE0));
        else if (c == 0x3000)
            u.setCharAt(i, u' ');
    }
    return toUtf8(u);
}

namespace {
bool isSpaceAt(std::string_view s, size_t i, size_t *len)
{
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        *len = 1;
        return true;
    }
    // substr clips at the end, so a position fewer than three bytes from the end simply fails this
    // test.
    if (s.substr(i, 3) == "\xE3\x80\x80") { // U+3000
        *len = 3;
        return true;
    }
    return false;
}
} // namespace

std::string Trim(std::string_view s)
{
    size_t len = 0;
    size_t b = 0;
    while (b < s.size() && isSpaceAt(s, b, &len))
        b += len;
    size_t e = s.size();
    while (e > b) {
        // Spaces are ASCII or a three-byte U+3000, so look at both widths.
        if (isSpaceAt(s, e - 1, &len) && len == 1)
            e -= 1;
        else if (e >= b + 3 && isSpaceAt(s, e - 3, &len) && len == 3)
            e -= 3;
        else
            break;
    }
    return std::string(s.substr(b, e - b));
}

std::string RemoveSpaces(std::string_view s)
{
    std::string out;
    size_t len = 0;
    for (size_t i = 0; i < s.size();) {
        if (isSpaceAt(s, i, &len)) {
            i += len;
            continue;
        }
        out += s[i++];
    }
    return out;
}

bool HasNonLatin(std::string_view s)
{
    // Two-byte sequences such as accented Latin letters do not count; kana and kanji, e.g. あ as E3
    // 81 82, do.
    for (unsigned char c : s)
        if (c >= 0xE0) // lead byte of a three- or four-byte character
            return true;
    return false;
}

} // namespace ndlfetch
