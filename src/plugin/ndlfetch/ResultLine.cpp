#include "ResultLine.h"

#include "TextUtil.h"

#include <cstdio>

namespace ndlfetch {

namespace {

bool isMultiLineField(int field)
{
    return field == 9 || field == 18 || field == 36 || field == 39 || field == 67;
}

std::string encodeField(const std::string &value, int field)
{
    const bool multi = isMultiLineField(field);
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\r' || c == '\n') {
            // CR LF, a lone CR and a lone LF are all one line break.
            if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n')
                ++i;
            out += multi ? "$$" : " ";
        } else if (c == '"') {
            out += "\xE2\x80\x9D"; // U+201D
        } else if (c == ',') {
            out += "\xEF\xBC\x8C"; // U+FF0C
        } else if (c == '\0') {
            // A zero would end the field on the host's side; drop it.
        } else {
            out += c;
        }
    }
    bool quote = false;
    for (unsigned char c : out)
        if (c >= 0x01 && c <= 0x20) {
            quote = true;
            break;
        }
    // No '"' is left after the replacement, so nothing needs doubling.
    return quote ? "\"" + out + "\"" : out;
}

} // namespace

std::string FormatResultLine(const ResultFields &fields)
{
    std::string line;
    for (int k = 0; k < 71; ++k) {
        if (k > 0)
            line += ',';
        if (k < kResultFieldCount && k != 19 && k != 40)
            line += encodeField(fields[k], k);
    }
    return line;
}

} // namespace ndlfetch
