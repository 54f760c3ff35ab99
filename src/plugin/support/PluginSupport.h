#pragma once
// What every lookup plug-in of the program needs besides the ABI header:
// reading a value of a settings text and writing the host's result file.
// Plain C++ without Qt, linked into each plug-in.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel_plugin {

// The value of `key` in `[section]` of an INI text (UTF-8), names compared
// without regard to ASCII case, surrounding blanks and one pair of double
// quotes removed; lines starting with ';' are comments.
std::optional<std::string> IniValue(std::string_view text, std::string_view section, std::string_view key);

// The code point of UTF-8 `text` at `pos`, which moves past it; a broken,
// overlong or surrogate sequence gives U+FFFD.
char32_t NextCodePoint(std::string_view text, std::size_t &pos);

// Appends code point `cp` to `out` as UTF-8.
void AppendUtf8(std::string &out, char32_t cp);

// The half-width form the collection keeps readings in: full-width ASCII to
// ASCII, katakana to half-width katakana (voiced ones as letter and sound
// mark), CJK punctuation and full-width signs to their half-width forms;
// everything else as it stands. A table, so no converter is set up per call.
std::string ToHalfWidth(std::string_view text);

// UTF-8 to UTF-16LE bytes (no byte-order mark); a broken sequence becomes
// U+FFFD.
std::string Utf8ToUtf16LE(std::string_view text);

// UTF-8 text as code page 932, the plug-in interface's 8-bit strings; a
// character without a code becomes '?'.
std::string Utf8ToCp932(std::string_view utf8);

// The text of a settings file as UTF-8: by its byte-order mark (UTF-16LE,
// UTF-16BE, UTF-8), else code page 932, as the program reads its own files.
std::string DecodeSettingsText(std::string_view bytes);

// What the entry window fills into a new row, from section "Entry" of the
// program's Setting.ini (kept in its temp folder, beside the result file):
// PurachaseSet, TaxSet, ReadSet, or the program's defaults.
struct EntryDefaults {
    std::string purachase = "購入";
    std::string tax = "0";
    std::string read = "既読";
};
EntryDefaults ReadEntryDefaults(const std::string &settingsFolder);

// Replaces the host's result file with `lines` (UTF-8 row lines): UTF-16LE
// with byte-order mark, CR LF after every line; no lines leave only the mark.
// False when the file cannot be written whole.
bool WriteResultFile(const std::string &path, const std::vector<std::string> &lines);

} // namespace korvel_plugin
