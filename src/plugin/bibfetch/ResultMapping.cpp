#include "ResultMapping.h"

#include "TextUtil.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace bibfetch {

using Json = nlohmann::json;

namespace {

// Member lookup that never throws: null for a missing member or a non-object.
const Json &At(const Json &node, const char *name)
{
    static const Json none;
    if (!node.is_object())
        return none;
    const auto it = node.find(name);
    return it == node.end() ? none : *it;
}

std::string Clean(const std::string &text)
{
    std::string out;
    out.reserve(std::min(text.size(), kMaxFieldBytes));
    for (char c : text)
        if (c != '\0')
            out.push_back(c);
    return CutUtf8(out, kMaxFieldBytes);
}

std::string DisplayText(const Json &node)
{
    const Json &value = At(node, "DisplayValue");
    return value.is_string() ? Clean(value.get<std::string>()) : std::string();
}

bool AllDigits(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::string Upper(std::string text)
{
    for (char &c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string ErrorText(const Json &errors)
{
    std::string text;
    if (!errors.is_array())
        return "error answer";
    for (const Json &error : errors) {
        const Json &code = At(error, "Code");
        const Json &message = At(error, "Message");
        if (!text.empty())
            text += "; ";
        text += code.is_string() ? code.get<std::string>() : std::string("error");
        if (message.is_string())
            text += ": " + message.get<std::string>();
    }
    return CutUtf8(text.empty() ? "error answer" : text, 1000);
}

void TakeDate(const std::string &date, LookupRecord &record)
{
    // "2019-05-10T00:00:01Z", "2019-05" or "2019"
    const std::string year = date.substr(0, 4);
    if (year.size() != 4 || !AllDigits(year))
        return;
    std::string month, day;
    if (date.size() >= 7 && date[4] == '-' && AllDigits(date.substr(5, 2))) {
        month = date.substr(5, 2);
        if (date.size() >= 10 && date[7] == '-' && AllDigits(date.substr(8, 2)))
            day = date.substr(8, 2);
    }
    record[FirstY] = record[ScheduleY] = year;
    record[FirstM] = record[ScheduleM] = month;
    record[FirstD] = record[ScheduleD] = day;
}

void TakeImage(const Json &item, LookupRecord &record)
{
    const Json &primary = At(At(item, "Images"), "Primary");
    long long bestArea = -1;
    for (const char *size : {"Small", "Medium", "Large"}) {
        const Json &image = At(primary, size);
        const Json &url = At(image, "URL");
        if (!url.is_string() || url.get_ref<const std::string &>().empty())
            continue;
        const Json &height = At(image, "Height");
        const Json &width = At(image, "Width");
        const long long h = height.is_number_integer() ? height.get<long long>() : 0;
        const long long w = width.is_number_integer() ? width.get<long long>() : 0;
        const long long area = (h > 0 && w > 0 && h < 100000 && w < 100000) ? h * w : 0;
        if (area >= bestArea) {
            bestArea = area;
            record[FrontCover] = Clean(url.get<std::string>());
        }
    }
}

void TakeAuthors(const Json &byLine, LookupRecord &record)
{
    const Json &contributors = At(byLine, "Contributors");
    if (!contributors.is_array())
        return;
    int taken = 0;
    for (const Json &person : contributors) {
        const Json &roleType = At(person, "RoleType");
        const Json &name = At(person, "Name");
        if (!name.is_string() || !roleType.is_string() || roleType.get_ref<const std::string &>() != "author")
            continue;
        record[taken == 0 ? Author1 : Author2] = Clean(name.get<std::string>());
        if (++taken == 2)
            break;
    }
}

void TakePrice(const Json &item, LookupRecord &record)
{
    // Offers, then its successor OffersV2 (amount one level deeper).
    for (const bool v2 : {false, true}) {
        const Json &listings = At(At(item, v2 ? "OffersV2" : "Offers"), "Listings");
        if (!listings.is_array())
            continue;
        for (const Json &listing : listings) {
            const Json &price = At(listing, "Price");
            const Json &amount = At(v2 ? At(price, "Money") : price, "Amount");
            if (!amount.is_number())
                continue;
            const double value = amount.get<double>();
            if (std::isfinite(value) && value >= 0 && value < 1e12) {
                record[Price] = std::to_string(static_cast<long long>(value));
                return;
            }
        }
    }
}

void TakePages(const Json &itemInfo, LookupRecord &record)
{
    const Json &pages = At(At(At(itemInfo, "ContentInfo"), "PagesCount"), "DisplayValue");
    if (pages.is_number_integer() && pages.get<long long>() > 0)
        record[Page] = std::to_string(pages.get<long long>());
    else if (pages.is_string() && AllDigits(pages.get_ref<const std::string &>()))
        record[Page] = Clean(pages.get<std::string>());
}

const Json *FindItem(const Json &answer, const std::string &itemId, std::string &reason)
{
    const Json &items = At(At(answer, "ItemsResult"), "Items");
    const Json &errors = At(answer, "Errors");
    if (items.is_array()) {
        const std::string wanted = Upper(itemId);
        for (const Json &item : items) {
            const Json &asin = At(item, "ASIN");
            if (asin.is_string() && Upper(asin.get<std::string>()) == wanted)
                return &item;
        }
        // An answer without item IDs still names its one item.
        if (errors.is_null() && items.size() == 1 && items[0].is_object() && At(items[0], "ASIN").is_null())
            return &items[0];
    }
    reason = errors.is_null() ? "the answer holds no item " + itemId : ErrorText(errors);
    return nullptr;
}

} // namespace

bool ParseGetItemsAnswer(std::string_view answer, const std::string &itemId, LookupRecord &record,
                         std::string &reason)
{
    if (answer.substr(0, 3) == "\xEF\xBB\xBF")
        answer.remove_prefix(3);
    const Json document = Json::parse(answer.begin(), answer.end(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        reason = "the answer is not a JSON object";
        return false;
    }
    const Json *found = FindItem(document, itemId, reason);
    if (!found)
        return false;
    const Json &item = *found;
    const Json &itemInfo = At(item, "ItemInfo");
    const Json &byLine = At(itemInfo, "ByLineInfo");

    if (const Json &url = At(item, "DetailPageURL"); url.is_string())
        record[Link] = Clean(url.get<std::string>());
    TakeImage(item, record);
    TakeAuthors(byLine, record);
    record[Publication] = DisplayText(At(byLine, "Manufacturer"));
    record[Size] = DisplayText(At(At(itemInfo, "Classifications"), "Binding"));
    TakePages(itemInfo, record);
    std::string date = DisplayText(At(At(itemInfo, "ContentInfo"), "PublicationDate"));
    if (date.empty())
        date = DisplayText(At(At(itemInfo, "ProductInfo"), "ReleaseDate"));
    TakeDate(date, record);
    record[Title] = DisplayText(At(itemInfo, "Title"));
    TakePrice(item, record);
    return true;
}

bool ParseGetItemsResponse(const std::string &responseFile, const std::string &itemId, LookupRecord &record,
                           std::string &reason)
{
    const auto bytes = ReadWholeFile(responseFile);
    if (!bytes || bytes->empty() || *bytes == "\xEF\xBB\xBF") {
        reason = "no answer was saved";
        return false;
    }
    return ParseGetItemsAnswer(*bytes, itemId, record, reason);
}

std::string EncodeLineField(std::string_view value)
{
    std::string out;
    out.reserve(value.size() + 8);
    bool quote = false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\r' || c == '\n') {
            // A line break of any kind would split the row; CR LF counts once.
            if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n')
                ++i;
            out += "$$";
        } else if (c == '"') {
            out += "\xE2\x80\x9D"; // ”
        } else if (c == ',') {
            out += "\xEF\xBC\x8C"; // ，
        } else if (c == '\0') {
            continue;
        } else {
            if (static_cast<unsigned char>(c) <= 0x20)
                quote = true;
            out.push_back(c);
        }
    }
    return quote ? "\"" + out + "\"" : out;
}

std::string FormatResultLine(const LookupRecord &source)
{
    LookupRecord record = source;
    for (Field kana : {TitleKana, Author1Kana, Author2Kana})
        record[kana] = ToHalfWidth(record[kana]);

    std::string line;
    line.reserve(512);
    int written = 0;
    auto put = [&](std::string_view value) {
        if (written++ > 0)
            line.push_back(',');
        line += EncodeLineField(value);
    };
    for (int f = ISBN; f <= BaseNote2; ++f)
        put(record.fields[f]);
    put({}); // the count is never stored
    for (int f = Purachase; f <= DetailsNote2; ++f)
        put(record.fields[f]);
    put({}); // the user category is the host's business
    for (int f = Cavinet; f <= OtherNote3; ++f)
        put(record.fields[f]);
    while (written < 71)
        put({});
    return line;
}

} // namespace bibfetch
