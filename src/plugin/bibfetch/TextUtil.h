// Small text and file helpers of the plug-in (no Qt here): UTF-8 inside,
// CP932 at the interface, UTF-16LE in the result file.
#pragma once

#include "PluginSupport.h"
#include <optional>
#include <string>
#include <string_view>

namespace bibfetch {

// Converts between character sets with iconv; nullopt when the text does not
// convert cleanly.
std::optional<std::string> ConvertCharset(std::string_view text, const char *from, const char *to);
std::string Cp932ToUtf8(std::string_view text);   // falls back to the bytes as given
std::string Utf8ToCp932(std::string_view text);   // falls back to the bytes as given

// UTF-8 to UTF-16LE bytes; invalid sequences become U+FFFD.
using korvel_plugin::Utf8ToUtf16LE;
// Decodes one code point at pos (advancing it); U+FFFD for a broken sequence.
using korvel_plugin::NextCodePoint;
using korvel_plugin::AppendUtf8;
// Cuts to at most maxBytes without splitting a UTF-8 sequence.
std::string CutUtf8(std::string_view text, std::size_t maxBytes);

std::optional<std::string> ReadWholeFile(const std::string &path);
bool WriteWholeFile(const std::string &path, std::string_view bytes);
bool FileExists(const std::string &path);

// A settings file's text as UTF-8: byte-order mark honoured (UTF-8,
// UTF-16LE/BE), otherwise UTF-8 when valid, else CP932.
std::string DecodeOptionFileText(std::string_view bytes);
// Value of key in [section] of INI text (names compared without case);
// nullopt when absent.
using korvel_plugin::IniValue;

// Folder of a path, with a trailing "/".
std::string FolderOf(const std::string &path);
std::string JoinPath(const std::string &folder, const std::string &name);

} // namespace bibfetch
