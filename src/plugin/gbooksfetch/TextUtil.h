#pragma once
// Text helpers of gbooksfetch: UTF-8 inside, code page 932 at the interface.
#include <string>
#include <string_view>

namespace gbooksfetch {

// The interface's 8-bit text (code page 932); characters it cannot hold
// become '?'.
std::string Utf8ToCp932(std::string_view utf8);

// A settings file's bytes as UTF-8: a byte-order mark selects UTF-8 or
// UTF-16LE/BE; without one the text is code page 932, as the program's own
// files are read.
std::string DecodeFileText(std::string_view bytes);

// Without leading and trailing blanks: spaces, tabs, line breaks and the
// ideographic space.
std::string Trim(std::string_view utf8);

// Every line break (CR LF, lone CR, lone LF) as CR LF, the form the
// collection's multi-line items hold.
std::string CrLfLines(std::string_view utf8);

} // namespace gbooksfetch
