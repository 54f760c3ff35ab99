/*
 * Reads a Google Books volumes answer and fills a result row from it, along with helpers that
 * complete the row later. ReadVolumesAnswer parses without exceptions, picks one volume and hands
 * it to mapVolume. mapVolume reads through text and member, so a value of the wrong JSON type
 * counts as absent. ApplyEntryDefaults, and the C-code and price part of ApplyBookCode, run
 * afterwards and only fill items that are still empty, so the volume's own data wins.
 */
#include "VolumeMapping.h"

#include "TextUtil.h"

#include <nlohmann/json.hpp>
#include <vector>

namespace gbooksfetch {

namespace {

using nlohmann::json;

// A missing key or a non-string value such as a number or null gives an empty string.
std::string text(const json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? Trim(it->get<std::string>()) : std::string();
}

const json *member(const json &object, const char *key, json::value_t type)
{
    const auto it = object.find(key);
    return it != object.end() && it->type() == type ? &*it : nullptr;
}

// Hyphens and spaces go and a lowercase x is raised, so "0-12-345678-x" compares as "012345678X".
std::string bareIsbn(std::string_view s)
{
    std::string out;
    for (char c : s)
        if (c != '-' && c != ' ')
            out += c == 'x' ? 'X' : c;
    return out;
}

bool holdsCode(const json &volumeInfo, const BookCode &code)
{
    const json *ids = member(volumeInfo, "industryIdentifiers", json::value_t::array);
    if (!ids)
        return false;
    for (const json &id : *ids) {
        if (!id.is_object())
            continue;
        const std::string type = text(id, "type");
        const std::string value = bareIsbn(text(id, "identifier"));
        // The ISBN-10 branch needs a non-empty isbn10, so an empty identifier cannot match a code
        // without one.
        if ((type == "ISBN_13" && value == code.isbn13)
            || (type == "ISBN_10" && !code.isbn10.empty() && value == code.isbn10))
            return true;
    }
    return false;
}

bool digitsOnly(std::string_view s)
{
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return !s.empty();
}

int daysIn(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 2000 and 2024 give February 29 days and 1900 gives 28. month must be 1 to
    // 12.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

void mapVolume(const json &info, ResultFields &row)
{
    row[fTitle] = text(info, "title");
    row[fSubTitle] = text(info, "subtitle");

    std::vector<std::string> authors;
    if (const json *list = member(info, "authors", json::value_t::array))
        for (const json &a : *list)
            if (a.is_string())
                if (std::string name = Trim(a.get<std::string>()); !name.empty())
                    authors.push_back(std::move(name));
    // The first two authors get their own items and the rest are joined with "、", so names A, B,
    // C, D give A, B and "C、D".
    if (authors.size() > 0)
        row[fAuthor1] = authors[0];
    if (authors.size() > 1)
        row[fAuthor2] = authors[1];
    for (size_t i = 2; i < authors.size(); ++i)
        row[fOtherAuthor] += (i > 2 ? "、" : "") + authors[i];

    row[fPublication] = text(info, "publisher");

    const auto date = FirstEditionDate(text(info, "publishedDate"));
    row[fFirstY] = date[0];
    row[fFirstM] = date[1];
    row[fFirstD] = date[2];

    if (const auto it = info.find("pageCount"); it != info.end() && it->is_number_integer()) {
        const long long pages = it->get<long long>();
        if (pages > 0)
            row[fPage] = std::to_string(pages);
    }

    if (const json *images = member(info, "imageLinks", json::value_t::object))
        row[fFrontCover] = CoverLink(text(*images, "thumbnail"));

    row[fMemo] = CrLfLines(text(info, "description"));
}

} // namespace

VolumeAnswer ReadVolumesAnswer(std::string_view answer, const BookCode &code)
{
    VolumeAnswer result;
    const json doc = json::parse(answer.begin(), answer.end(), nullptr, false);
    // Unparseable text, a non-object or a missing or non-integer totalItems leaves the status
    // Malformed.
    if (doc.is_discarded() || !doc.is_object())
        return result;
    const auto total = doc.find("totalItems");
    if (total == doc.end() || !total->is_number_integer())
        return result;
    result.status = AnswerStatus::NotFound;
    const json *items = member(doc, "items", json::value_t::array);
    // A totalItems of 0 or less, or no items array, is a clean NotFound.
    if (total->get<long long>() <= 0 || !items)
        return result;

    const json *chosen = nullptr;
    for (const json &item : *items) {
        const json *info = item.is_object() ? member(item, "volumeInfo", json::value_t::object) : nullptr;
        // Titleless volumes are never chosen, not even as the fallback; if none has a title the
        // answer stays NotFound.
        if (!info || text(*info, "title").empty())
            continue;
        if (holdsCode(*info, code)) {
            chosen = info;
            break;
        }
        // The first titled volume is the fallback, and the loop keeps scanning for one that holds
        // the code.
        if (!chosen)
            chosen = info;
    }
    if (!chosen)
        return result;
    mapVolume(*chosen, result.fields);
    result.status = AnswerStatus::Found;
    return result;
}

std::array<std::string, 3> FirstEditionDate(std::string_view s)
{
    std::array<std::string, 3> ymd;
    // "YYYY", then "-MM", then "-DD"; anything after that (a time) is ignored.
    if (s.size() < 4 || !digitsOnly(s.substr(0, 4)) || (s.size() > 4 && s[4] >= '0' && s[4] <= '9'))
        return ymd;
    // From here on the year is kept, so "2008/11" ends as 2008, **, **, while "20081" failed above
    // and gives three empty parts.
    ymd = {std::string(s.substr(0, 4)), "**", "**"};
    const int year = std::stoi(ymd[0]);
    // A third month digit as in "2008-111", or a month outside 1 to 12, leaves the month "**".
    if (s.size() < 7 || s[4] != '-' || !digitsOnly(s.substr(5, 2)) || (s.size() > 7 && s[7] >= '0' && s[7] <= '9'))
        return ymd;
    const int month = std::stoi(std::string(s.substr(5, 2)));
    if (month < 1 || month > 12)
        return ymd;
    ymd[1] = std::string(s.substr(5, 2));
    if (s.size() < 10 || s[7] != '-' || !digitsOnly(s.substr(8, 2)) || (s.size() > 10 && s[10] >= '0' && s[10] <= '9'))
        return ymd;
    const int day = std::stoi(std::string(s.substr(8, 2)));
    // A day the month lacks keeps the "**" set above, so "2023-02-29" gives 2023, 02, **.
    if (day >= 1 && day <= daysIn(year, month))
        ymd[2] = std::string(s.substr(8, 2));
    return ymd;
}

std::string CoverLink(std::string_view thumbnail)
{
    if (thumbnail.size() >= 7) {
        std::string scheme(thumbnail.substr(0, 7));
        for (char &c : scheme)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (scheme == "http://")
            return "https://" + std::string(thumbnail.substr(7));
    }
    return std::string(thumbnail);
}

void ApplyBookCode(ResultFields &row, const BookCode &code)
{
    row[fISBN] = code.isbnItem;
    // The ISBN item is written even when already filled; without a 13-character second barcode
    // nothing else changes.
    if (code.addOn.size() != 13)
        return;
    // "192" + C-code (4) + price without tax (5) + check digit.
    if (row[fKindCD].empty())
        row[fKindCD] = code.addOn.substr(3, 4);
    // stoi drops leading zeros, so price digits "01500" are stored as "1500".
    if (row[fPrice].empty())
        row[fPrice] = std::to_string(std::stoi(code.addOn.substr(7, 5)));
}

void ApplyEntryDefaults(ResultFields &row, const EntryDefaults &defaults)
{
    const auto fill = [&row](Field f, const std::string &value) {
        if (row[f].empty())
            row[f] = value;
    };
    fill(fPurachase, defaults.purachase);
    fill(fTax1, defaults.tax);
    fill(fTax2, defaults.tax);
    fill(fRead, defaults.read);
}

} // namespace gbooksfetch
