#pragma once
// Text helpers of the plug-in (UTF-8 inside, ICU for the code page and width conversions).
#include "PluginSupport.h"
#include <string>
#include <string_view>

namespace ndlfetch {

// The interface's 8-bit text (code page 932); characters without a code
// become '?'.
std::string Utf8ToCp932(std::string_view utf8);
// A file's bytes as UTF-8: a byte-order mark selects UTF-8 or UTF-16LE/BE,
// anything else is code page 932, as the host's own files are read.
std::string DecodeFileText(std::string_view bytes);

// Full-width letters, digits, signs and katakana to their half-width forms,
// the form the collection keeps its readings in.
using korvel_plugin::ToHalfWidth;
// Only full-width ASCII (U+FF01-FF5E) and the ideographic space to ASCII, so
// digits and signs of a catalogue field can be read; kana stay as they are.
std::string AsciiWidth(std::string_view utf8);
// Without leading and trailing spaces, tabs, line breaks and ideographic spaces.
std::string Trim(std::string_view utf8);
// Without any spaces (half-width or ideographic).
std::string RemoveSpaces(std::string_view utf8);
// True when the text holds a character outside Latin script (kana, kanji).
bool HasNonLatin(std::string_view utf8);

} // namespace ndlfetch
