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

namespace {

// Katakana U+30A1..U+30FA: half-width base and sound mark (0 none, 1 voiced,
// 2 semi-voiced). A zero base means the letter has no half-width form.
struct KanaForm {
    char16_t base;
    char mark;
};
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
            out.append(text.substr(start, pos - start));
        }
    }
    return out;
}

} // namespace bibfetch
