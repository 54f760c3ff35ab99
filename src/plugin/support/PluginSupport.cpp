/*
 * Plain C++ support shared by the lookup plug-ins: an INI reader, UTF-8 decoding and encoding, a
 * table-driven half-width conversion, iconv-based code page conversion and the writer of the
 * host's result file. Settings bytes go through DecodeSettingsText to UTF-8 and then IniValue,
 * which ReadEntryDefaults combines; result rows go through Utf8ToUtf16LE into WriteResultFile.
 * NextCodePoint and AppendUtf8 are the decoder and encoder that the UTF-16 writer and ToHalfWidth
 * build on.
 */
#include "PluginSupport.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iconv.h>
#include <sstream>

namespace korvel_plugin {

namespace {

// Only ASCII letters are folded, so section and key names in other scripts must match exactly.
std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

std::string_view Trim(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::optional<std::string> IniValue(std::string_view text, std::string_view section, std::string_view key)
{
    const std::string wantSection = Lower(section);
    const std::string wantKey = Lower(key);
    bool inSection = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // CR and LF both end a line; stepping one past the end makes the LF of a CR LF pair an
        // empty line that is skipped.
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            const auto close = line.find(']');
            // A bracket line without ']' also leaves the current section, so the keys after it are
            // ignored.
            inSection = close != std::string_view::npos && Lower(Trim(line.substr(1, close - 1))) == wantSection;
            continue;
        }
        if (!inSection)
            continue;
        const auto eq = line.find('=');
        // Keys are matched in the current section only, and the first matching line wins over
        // later duplicates.
        if (eq == std::string_view::npos || Lower(Trim(line.substr(0, eq))) != wantKey)
            continue;
        std::string_view value = Trim(line.substr(eq + 1));
        // Only a value quoted at both ends loses its quotes, e.g. "a b" in quotes gives a b; a
        // present but empty value gives an empty string, not nullopt.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        return std::string(value);
    }
    return std::nullopt;
}

// pos must be below text.size() on entry. Example: E3 81 82 gives lead bits 3, then (3 << 6) | 1 =
// 0xC1, then (0xC1 << 6) | 2 = 0x3042.
char32_t NextCodePoint(std::string_view text, std::size_t &pos)
{
    const auto lead = static_cast<unsigned char>(text[pos++]);
    if (lead < 0x80)
        return lead;
    int extra = 0;
    char32_t cp = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
    } else {
        return 0xFFFD;
    }
    for (int i = 0; i < extra; ++i) {
        // A missing continuation byte is not consumed, so the next call starts at that byte.
        if (pos >= text.size() || (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80)
            return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(text[pos++]) & 0x3F);
    }
    // Indexed by continuation count: an overlong form such as C0 80 decodes to 0, below 0x80, and
    // is rejected.
    static const char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0xFFFD;
    return cp;
}

// The length follows the range, from one byte below 0x80 up to four bytes from 0x10000.
void AppendUtf8(std::string &out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string Utf8ToUtf16LE(std::string_view text)
{
    std::string out;
    out.reserve(text.size() * 2);
    auto unit = [&out](char16_t u) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    };
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t cp = NextCodePoint(text, pos);
        // Code points above the BMP become a surrogate pair: U+1F600 gives 0xF600, so 0xD800 +
        // 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            unit(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            unit(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            unit(static_cast<char16_t>(cp));
        }
    }
    return out;
}

bool WriteResultFile(const std::string &path, const std::vector<std::string> &lines)
{
    // The UTF-16LE byte-order mark comes first, so an empty list still writes two bytes.
    std::string bytes = "\xFF\xFE";
    for (const std::string &line : lines) {
        bytes += Utf8ToUtf16LE(line);
        // The length 4 is needed because the literal holds zero bytes; this is CR LF as UTF-16LE.
        bytes += std::string("\r\0\n\0", 4);
    }
    // The old file is removed before opening; the removal's result is not checked, and opening
    // with "wb" truncates in any case.
    std::remove(path.c_str());
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Both a short write and a failing close report false; the file is closed either way.
    return std::fclose(f) == 0 && ok;
}

namespace {

// Katakana U+30A1..U+30FA: half-width base and sound mark (0 none, 1 voiced,
// 2 semi-voiced). A zero base means the letter has no half-width form.
struct KanaForm {
    char16_t base;
    char mark;
};
// Indexed by code point minus 0x30A1; the static_assert below ties its length to that range of 90
// letters.
constexpr KanaForm kKatakana[] = {
    {0xFF67, 0}, {0xFF71, 0}, {0xFF68, 0}, {0xFF72, 0}, {0xFF69, 0}, {0xFF73, 0}, {0xFF6A, 0}, {0xFF74, 0}, // ァ-エ
    {0xFF6B, 0}, {0xFF75, 0},                                                                             // ォ オ
    {0xFF76, 0}, {0xFF76, 1}, {0xFF77, 0}, {0xFF77, 1}, {0xFF78, 0}, {0xFF78, 1}, {0xFF79, 0}, {0xFF79, 1}, // カ-ゲ
    {0xFF7A, 0}, {0xFF7A, 1},                                                                             // コ ゴ
    {0xFF7B, 0}, {0xFF7B, 1}, {0xFF7C, 0}, {0xFF7C, 1}, {0xFF7D, 0}, {0xFF7D, 1}, {0xFF7E, 0}, {0xFF7E, 1}, // サ-ゼ
    {0xFF7F, 0}, {0xFF7F, 1},                                                                             // ソ ゾ
    {0xFF80, 0}, {0xFF80, 1}, {0xFF81, 0}, {0xFF81, 1}, {0xFF6F, 0}, {0xFF82, 0}, {0xFF82, 1},             // タ-ヅ
    {0xFF83, 0}, {0xFF83, 1}, {0xFF84, 0}, {0xFF84, 1},                                                   // テ-ド
    {0xFF85, 0}, {0xFF86, 0}, {0xFF87, 0}, {0xFF88, 0}, {0xFF89, 0},                                      // ナ-ノ
    {0xFF8A, 0}, {0xFF8A, 1}, {0xFF8A, 2}, {0xFF8B, 0}, {0xFF8B, 1}, {0xFF8B, 2},                         // ハ-ピ
    {0xFF8C, 0}, {0xFF8C, 1}, {0xFF8C, 2}, {0xFF8D, 0}, {0xFF8D, 1}, {0xFF8D, 2},                         // フ-ペ
    {0xFF8E, 0}, {0xFF8E, 1}, {0xFF8E, 2},                                                                // ホ-ポ
    {0xFF8F, 0}, {0xFF90, 0}, {0xFF91, 0}, {0xFF92, 0}, {0xFF93, 0},                                      // マ-モ
    {0xFF6C, 0}, {0xFF94, 0}, {0xFF6D, 0}, {0xFF95, 0}, {0xFF6E, 0}, {0xFF96, 0},                         // ャ-ヨ
    {0xFF97, 0}, {0xFF98, 0}, {0xFF99, 0}, {0xFF9A, 0}, {0xFF9B, 0},                                      // ラ-ロ
    {0, 0},      {0xFF9C, 0}, {0, 0},      {0, 0},      {0xFF66, 0}, {0xFF9D, 0},                         // ヮ ワ ヰ ヱ ヲ ン
    {0xFF73, 1}, {0, 0},      {0, 0},      {0xFF9C, 1}, {0, 0},      {0, 0},      {0xFF66, 1},            // ヴ ヵ ヶ ヷ ヸ ヹ ヺ
};
static_assert(sizeof kKatakana / sizeof kKatakana[0] == 0x30FA - 0x30A1 + 1);

// Zero stands for no mapping, which the if-with-initializer in ToHalfWidth relies on.
char32_t HalfWidthSymbol(char32_t cp)
{
    switch (cp) {
    case 0x3000: return 0x0020; // ideographic space
    case 0x3001: return 0xFF64; // 、
    case 0x3002: return 0xFF61; // 。
    case 0x300C: return 0xFF62; // 「
    case 0x300D: return 0xFF63; // 」
    case 0x30FB: return 0xFF65; // ・
    case 0x30FC: return 0xFF70; // ー
    case 0x309B: return 0xFF9E; // ゛
    case 0x309C: return 0xFF9F; // ゜
    case 0xFF5F: return 0x2985; // ｟
    case 0xFF60: return 0x2986; // ｠
    case 0xFFE0: return 0x00A2; // ￠
    case 0xFFE1: return 0x00A3; // ￡
    case 0xFFE2: return 0x00AC; // ￢
    case 0xFFE3: return 0x00AF; // ￣
    case 0xFFE4: return 0x00A6; // ￤
    case 0xFFE5: return 0x00A5; // ￥
    case 0xFFE6: return 0x20A9; // ￦
    case 0x2502: return 0xFFE8; // │
    case 0x2190: return 0xFFE9; // ←
    case 0x2191: return 0xFFEA; // ↑
    case 0x2192: return 0xFFEB; // →
    case 0x2193: return 0xFFEC; // ↓
    case 0x25A0: return 0xFFED; // ■
    case 0x25CB: return 0xFFEE; // ○
    default: return 0;
    }
}

} // namespace

std::string ToHalfWidth(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t cp = NextCodePoint(text, pos);
        // Subtracting 0xFEE0 lands below 0x80, so one pushed byte is enough; e.g. U+FF21 becomes
        // 'A'.
        if (cp >= 0xFF01 && cp <= 0xFF5E) {
            out.push_back(static_cast<char>(cp - 0xFEE0));
        } else if (cp >= 0x30A1 && cp <= 0x30FA && kKatakana[cp - 0x30A1].base != 0) {
            const KanaForm form = kKatakana[cp - 0x30A1];
            AppendUtf8(out, form.base);
            if (form.mark)
                AppendUtf8(out, form.mark == 1 ? 0xFF9E : 0xFF9F);
        } else if (const char32_t symbol = HalfWidthSymbol(cp)) {
            AppendUtf8(out, symbol);
        } else {
            // Anything unmapped, including a broken sequence that decoded to U+FFFD, is copied as
            // its original bytes.
            out.append(text.substr(start, pos - start));
        }
    }
    return out;
}

namespace {

// Converts with iconv; a sequence without a character in the target is
// skipped (`replacement` empty) or replaced, one input unit at a time.
// `unitOf` gives the length of the input unit that starts at a byte.
std::string convert(std::string_view bytes, const char *from, const char *to, const char *replacement,
                    size_t (*unitOf)(const char *, size_t))
{
    // A pair of encodings iconv cannot open gives an empty string.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    // iconv takes a non-const input pointer, so the bytes are copied into a buffer it can advance
    // through.
    std::string input(bytes), out;
    char *in = input.data();
    size_t inLeft = input.size();
    char buffer[4096];
    while (inLeft > 0) {
        char *toPtr = buffer;
        size_t toLeft = sizeof buffer;
        const size_t rc = iconv(cd, &in, &inLeft, &toPtr, &toLeft);
        out.append(buffer, sizeof buffer - toLeft);
        // E2BIG only means the 4096-byte buffer was full; the loop flushes it and continues. Any
        // other error, an invalid or incomplete sequence, appends the replacement and skips one
        // input unit, capped at what remains.
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            out += replacement;
            const size_t skip = std::min(inLeft, unitOf(in, inLeft));
            in += skip;
            inLeft -= skip;
        }
    }
    iconv_close(cd);
    return out;
}

size_t oneByte(const char *, size_t) { return 1; }

// The lead byte plus the continuation bytes after it, e.g. 2 for C3 A9, so an unconvertible
// character yields a single replacement.
size_t utf8Sequence(const char *p, size_t left)
{
    size_t n = 1;
    while (n < left && (static_cast<unsigned char>(p[n]) & 0xC0) == 0x80)
        ++n;
    return n;
}

// A reader of settings would rather lose one character than the whole file.
std::string convertToUtf8(std::string_view bytes, const char *from)
{
    // An empty replacement with oneByte drops an undecodable byte at a time and keeps the rest.
    return convert(bytes, from, "UTF-8", "", oneByte);
}

} // namespace

std::string Utf8ToCp932(std::string_view utf8)
{
    // A character without a code: one '?' for its whole UTF-8 sequence.
    return convert(utf8, "UTF-8", "CP932", "?", utf8Sequence);
}

std::string DecodeSettingsText(std::string_view bytes)
{
    // The UTF-8 mark is only stripped; the rest is returned without checking that it is valid
    // UTF-8.
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return std::string(bytes.substr(3));
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE")
        return convertToUtf8(bytes.substr(2), "UTF-16LE");
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF")
        return convertToUtf8(bytes.substr(2), "UTF-16BE");
    return convertToUtf8(bytes, "CP932");
}

EntryDefaults ReadEntryDefaults(const std::string &settingsFolder)
{
    EntryDefaults d;
    std::string path = settingsFolder;
    // An empty folder leaves the path relative, so Setting.ini is read from the working directory.
    if (!path.empty() && path.back() != '/')
        path += '/';
    std::ifstream in(path + "Setting.ini", std::ios::binary);
    // A missing or unreadable file keeps all three defaults.
    if (!in)
        return d;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string text = DecodeSettingsText(bytes.str());
    // Each key replaces its default only when present; a key written with an empty value yields an
    // empty setting.
    if (auto v = IniValue(text, "Entry", "PurachaseSet"))
        d.purachase = *v;
    if (auto v = IniValue(text, "Entry", "TaxSet"))
        d.tax = *v;
    if (auto v = IniValue(text, "Entry", "ReadSet"))
        d.read = *v;
    return d;
}

} // namespace korvel_plugin
