/*
 * Turns a saved GetItems answer into a LookupRecord, and a record into one row of the result file.
 * ParseGetItemsResponse reads the file and passes the bytes to ParseGetItemsAnswer. That function
 * parses without exceptions, picks the requested item through FindItem, and lets the Take helpers
 * and DisplayText fill the fields. At returns one shared null for any missing step, so long lookup
 * chains need no checks. AnswerErrorCodes reads only the error codes of such an answer, and
 * FormatResultLine escapes each field with EncodeLineField and lays the fields out in a fixed row
 * of at least 71 columns.
 */
#include "ResultMapping.h"

#include "TextUtil.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

namespace bibfetch {

using Json = nlohmann::json;

namespace {

// Member lookup that never throws: null for a missing member or a non-object.
const Json &At(const Json &node, const char *name)
{
    // The static null lives for the whole program, so handing out a reference to it is valid.
    static const Json none;
    if (!node.is_object())
        return none;
    const auto it = node.find(name);
    return it == node.end() ? none : *it;
}

std::string Clean(const std::string &text)
{
    // NUL bytes are dropped and the text is cut through CutUtf8 to kMaxFieldBytes, so no mapped
    // field grows past that size.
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
    // A DisplayValue that is not a string, such as a number, gives empty text.
    return value.is_string() ? Clean(value.get<std::string>()) : std::string();
}

bool AllDigits(std::string_view text)
{
    // Empty text is not digits, so an empty year, month or day is refused.
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::string Upper(std::string text)
{
    // ASCII-only raising, used to compare ASINs without regard to case.
    for (char &c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string ErrorText(const Json &errors)
{
    std::string text;
    // Example: [{"Code":"X","Message":"m"},{"Code":"Y"}] gives "X: m; Y"; a non-string code reads
    // "error".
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
    // An empty array also gives "error answer"; the joined text is cut to 1000 bytes.
    return CutUtf8(text.empty() ? "error answer" : text, 1000);
}

void TakeDate(const std::string &date, LookupRecord &record)
{
    // "2019-05-10T00:00:01Z", "2019-05" or "2019"
    const std::string year = date.substr(0, 4);
    // A string shorter than four characters yields a short year and is refused, and the record is
    // then left unchanged.
    if (year.size() != 4 || !AllDigits(year))
        return;
    std::string month, day;
    // Example: "2019-05-10T00:00:01Z" gives 2019, 05 and 10; "2019-05" gives 2019, 05 and an empty
    // day; "2019" gives only the year.
    if (date.size() >= 7 && date[4] == '-' && AllDigits(date.substr(5, 2))) {
        month = date.substr(5, 2);
        if (date.size() >= 10 && date[7] == '-' && AllDigits(date.substr(8, 2)))
            day = date.substr(8, 2);
    }
    // The first and schedule dates get the same parts, and an empty month or day clears any
    // earlier value.
    record[FirstY] = record[ScheduleY] = year;
    record[FirstM] = record[ScheduleM] = month;
    record[FirstD] = record[ScheduleD] = day;
}

void TakeImage(const Json &item, LookupRecord &record)
{
    const Json &primary = At(At(item, "Images"), "Primary");
    // Starting at -1 means even an image with unknown size (area 0) is taken.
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
        // Sides outside 1..99999 count as area 0, which also keeps the product well inside long
        // long.
        const long long area = (h > 0 && w > 0 && h < 100000 && w < 100000) ? h * w : 0;
        // With >=, a later size wins ties, so with no sizes given Large beats Medium beats Small.
        // Example: Small 75x50 (3750), Medium 160x107 (17120) and Large without a URL give Medium.
        if (area >= bestArea) {
            bestArea = area;
            record[FrontCover] = Clean(url.get<std::string>());
        }
    }
}

// A name compared without its spaces: "山田 太郎" and "山田太郎" are one person.
std::string NameKey(const std::string &name)
{
    std::string key;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == ' ' || name[i] == '\t')
            continue;
        // U+3000 is three bytes; adding 2 plus the loop's increment skips all of them.
        if (name.compare(i, 3, "\xE3\x80\x80") == 0) { // ideographic space
            i += 2;
            continue;
        }
        key.push_back(name[i]);
    }
    return key;
}

bool IsRole(const std::string &roleType, std::string_view wanted)
{
    // Only roleType is lowered, so wanted must be given in lowercase; "Author" matches "author".
    return roleType.size() == wanted.size()
        && std::equal(roleType.begin(), roleType.end(), wanted.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// The two authors are the first two people of the leading role: "author"
// when the answer names an author (a translator listed first never displaces
// one), otherwise the role of the first contributor, so an anthology keeps
// its two editors and a picture book its illustrator. Everyone else goes to
// the further authors, one per line with the role as the answer words it.
void TakeAuthors(const Json &byLine, LookupRecord &record)
{
    const Json &contributors = At(byLine, "Contributors");
    if (!contributors.is_array())
        return;
    struct Person {
        std::string name, role, roleType;
    };
    std::vector<Person> people;
    for (const Json &entry : contributors) {
        const Json &name = At(entry, "Name");
        if (!name.is_string())
            continue;
        Person person {Clean(name.get<std::string>()), {}, {}};
        // A name made only of spaces is skipped.
        if (NameKey(person.name).empty())
            continue;
        if (const Json &role = At(entry, "Role"); role.is_string())
            person.role = Clean(role.get<std::string>());
        if (const Json &roleType = At(entry, "RoleType"); roleType.is_string())
            person.roleType = roleType.get<std::string>();
        people.push_back(std::move(person));
    }
    if (people.empty())
        return;
    const bool anyAuthor = std::any_of(people.begin(), people.end(),
                                       [](const Person &p) { return IsRole(p.roleType, "author"); });
    // Without any author, the leading role is the first contributor's roleType, compared exactly
    // below, and it may be empty.
    const std::string leading = anyAuthor ? std::string("author") : people.front().roleType;

    std::vector<std::string> taken; // name keys already written
    // Names are keyed without spaces, so the same person listed twice is written once.
    auto take = [&taken](const Person &p) {
        const std::string key = NameKey(p.name);
        if (std::find(taken.begin(), taken.end(), key) != taken.end())
            return false;
        taken.push_back(key);
        return true;
    };
    std::vector<const Person *> others;
    for (const Person &person : people) {
        const bool lead = anyAuthor ? IsRole(person.roleType, "author") : person.roleType == leading;
        // take runs only while Author2 is empty, so once both slots are filled, later leading
        // people go to others unmarked. Example: translator T and authors A, B, C give Author1 A,
        // Author2 B and further "T（role）" then "C（role）".
        if (lead && record[Author2].empty() && take(person))
            record[record[Author1].empty() ? Author1 : Author2] = person.name;
        else
            others.push_back(&person);
    }
    std::string further;
    for (const Person *person : others) {
        if (!take(*person))
            continue;
        // People are joined by CR LF, which EncodeLineField later turns into "$$".
        if (!further.empty())
            further += "\r\n";
        // name（role）
        further += person->role.empty() ? person->name
                                        : person->name + "\xEF\xBC\x88" + person->role + "\xEF\xBC\x89";
    }
    // The whole list is cut to the field limit once it is built.
    record[OtherAuthor] = CutUtf8(further, kMaxFieldBytes);
}

void TakePrice(const Json &item, LookupRecord &record)
{
    // Offers, then its successor OffersV2 (amount one level deeper).
    for (const bool v2 : {false, true}) {
        // In OffersV2 the amount sits one level deeper, under Price.Money.
        const Json &listings = At(At(item, v2 ? "OffersV2" : "Offers"), "Listings");
        if (!listings.is_array())
            continue;
        for (const Json &listing : listings) {
            const Json &price = At(listing, "Price");
            const Json &amount = At(v2 ? At(price, "Money") : price, "Amount");
            if (!amount.is_number())
                continue;
            const double value = amount.get<double>();
            // NaN, negative and huge amounts are refused, which also keeps the cast defined;
            // 1234.56 gives "1234". The first usable listing wins.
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
    // A positive integer or a digit string is taken; anything else leaves Page alone.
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
        // ASINs compare without regard to ASCII case.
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
    // With no Errors member, the reason names the missing item; otherwise it joins the reported
    // errors.
    reason = errors.is_null() ? "the answer holds no item " + itemId : ErrorText(errors);
    return nullptr;
}

} // namespace

bool ParseGetItemsAnswer(std::string_view answer, const std::string &itemId, LookupRecord &record,
                         std::string &reason)
{
    // Strips the byte-order mark that RequestGetItems writes before the body.
    if (answer.substr(0, 3) == "\xEF\xBB\xBF")
        answer.remove_prefix(3);
    // With exceptions off, malformed input gives a discarded value instead of a throw.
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

    // Link, FrontCover, Price and Page are written only when found, while Publication, Size and
    // Title are always overwritten, with empty text when absent.
    if (const Json &url = At(item, "DetailPageURL"); url.is_string())
        record[Link] = Clean(url.get<std::string>());
    TakeImage(item, record);
    TakeAuthors(byLine, record);
    record[Publication] = DisplayText(At(byLine, "Manufacturer"));
    record[Size] = DisplayText(At(At(itemInfo, "Classifications"), "Binding"));
    TakePages(itemInfo, record);
    // PublicationDate is preferred, and ReleaseDate is the fallback.
    std::string date = DisplayText(At(At(itemInfo, "ContentInfo"), "PublicationDate"));
    if (date.empty())
        date = DisplayText(At(At(itemInfo, "ProductInfo"), "ReleaseDate"));
    TakeDate(date, record);
    record[Title] = DisplayText(At(itemInfo, "Title"));
    TakePrice(item, record);
    return true;
}

std::vector<std::string> AnswerErrorCodes(std::string_view answer)
{
    if (answer.substr(0, 3) == "\xEF\xBB\xBF")
        answer.remove_prefix(3);
    std::vector<std::string> codes;
    // A malformed answer is discarded, At then gives null, and the list comes back empty.
    const Json document = Json::parse(answer.begin(), answer.end(), nullptr, false);
    const Json &errors = At(document, "Errors");
    if (errors.is_array())
        for (const Json &error : errors)
            if (const Json &code = At(error, "Code"); code.is_string())
                codes.push_back(CutUtf8(code.get<std::string>(), 200));
    return codes;
}

bool ParseGetItemsResponse(const std::string &responseFile, const std::string &itemId, LookupRecord &record,
                           std::string &reason)
{
    const auto bytes = ReadWholeFile(responseFile);
    // A file holding only a BOM is what an empty answer body leaves behind.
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
        // Example: "a\r\nb\rc" becomes "a$$b$$c".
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
            // Any byte up to 0x20 (space, tab or control) wraps the whole field in quotes: "A B"
            // becomes "\"A B\"".
            if (static_cast<unsigned char>(c) <= 0x20)
                quote = true;
            out.push_back(c);
        }
    }
    return quote ? "\"" + out + "\"" : out;
}

std::string FormatResultLine(const LookupRecord &source)
{
    // The record is copied, so the caller's kana fields stay as given.
    LookupRecord record = source;
    for (Field kana : {TitleKana, Author1Kana, Author2Kana})
        record[kana] = ToHalfWidth(record[kana]);

    std::string line;
    line.reserve(512);
    // put writes a comma before every field but the first.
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
    // The row is padded to 71 fields; a longer row is not cut.
    while (written < 71)
        put({});
    return line;
}

} // namespace bibfetch
