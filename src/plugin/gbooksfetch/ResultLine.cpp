/*
 * Turns a row of stored fields into the host's comma-separated line. FormatResultLine walks all 71
 * positions and leaves empty the two reserved positions and every position past the stored fields.
 * It runs each stored field through encode, which writes a line break as "$$" or as a space,
 * depending on whether multiLine lists the field as a multi-line item.
 */
#include "ResultLine.h"

namespace gbooksfetch {

namespace {

// Positions kFieldCount to 70 are written as empty fields, so every line holds exactly 70 commas.
constexpr int kLineFields = 71;

bool multiLine(int field)
{
    switch (field) {
    case 9: case 18: case 36: case 39: case 67:
        return true;
    default:
        return false;
    }
}

std::string encode(const std::string &value, bool multi)
{
    std::string text;
    text.reserve(value.size() + 8);
    bool needsQuotes = false;
    for (size_t i = 0; i < value.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        if (c == '\r' || c == '\n') {
            // CR LF counts as one break, so "a\r\nb" in a multi-line field becomes "a$$b" and not
            // "a$$$$b".
            if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n')
                ++i;
            if (multi) {
                text += "$$";
                continue;
            }
            text += ' ';
            needsQuotes = true;
            continue;
        }
        switch (c) {
        case '"': text += "\xE2\x80\x9D"; break; // ”
        case ',': text += "\xEF\xBC\x8C"; break; // ，
        case '\0': break;                        // would end the host's string
        default:
            text += static_cast<char>(c);
            needsQuotes = needsQuotes || c <= 0x20;
        }
    }
    // After the replacement no '"' is left to double.
    return needsQuotes ? '"' + text + '"' : text;
}

} // namespace

std::string FormatResultLine(const ResultFields &fields)
{
    std::string line;
    for (int k = 0; k < kLineFields; ++k) {
        if (k > 0)
            line += ',';
        // Field 19 and field 40 are skipped even when filled, leaving only the separating comma.
        if (k < kFieldCount && k != 19 && k != 40)
            line += encode(fields[static_cast<size_t>(k)], multiLine(k));
    }
    return line;
}

} // namespace gbooksfetch
