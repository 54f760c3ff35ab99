/*
 * Turns one scanned book code into a BookCode and a collection row, with no network access.
 * ParseBookCode normalises and checks the code, and the *RequestUrl functions build the service
 * addresses from it. ParseSruAnswer loads the DC-NDL XML with pugixml and passes the first titled
 * BibResource to mapBibResource, which fills the row items through the small text helpers (title
 * and volume splitting, name cleaning, extent, dates, NDC). ParseOpenBdAnswer reads the openBD
 * JSON with nlohmann::json. Apart from the ISBN item, the Apply functions fill only items that are
 * still empty, so the order in which the caller applies them decides which source wins.
 */
#include "NdlRecord.h"

#include "TextUtil.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <vector>

namespace ndlfetch {

namespace {

bool allDigits(std::string_view s)
{
    // An empty view is rejected, so a zero-length substring never counts as digits.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The first 12 digits are weighted 1,3,1,3… and the check digit brings the sum to a multiple of
// 10. For 9780306406157 the weighted sum is 93, and (10 - 3) % 10 = 7 matches the last digit. The
// outer % 10 turns a remainder of 0 into check digit 0 instead of 10.
bool isbn13Valid(std::string_view s)
{
    if (s.size() != 13 || !allDigits(s) || !(s.substr(0, 3) == "978" || s.substr(0, 3) == "979"))
        return false;
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (s[i] - '0') * (i % 2 ? 3 : 1);
    return (10 - sum % 10) % 10 == s[12] - '0';
}

// The first nine digits are weighted 10 down to 2, and the last digit is weighted 1, with X
// counting as 10. The code is valid when the total divides by 11. For 0306406152 the nine digits
// give 130, and adding 2 gives 132 = 11 × 12. Only an upper-case X passes, which is why
// ParseBookCode upper-cases its input first.
bool isbn10Valid(std::string_view s)
{
    if (s.size() != 10 || !allDigits(s.substr(0, 9)))
        return false;
    const char last = s[9];
    if (!(std::isdigit(static_cast<unsigned char>(last)) || last == 'X'))
        return false;
    int sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += (s[i] - '0') * (10 - i);
    sum += last == 'X' ? 10 : last - '0';
    return sum % 11 == 0;
}

// Drops the ISBN-10 check digit, puts 978 in front and computes a new check digit with the same
// weights as isbn13Valid. For example, 0306406152 becomes 978030640615 plus 7. The input is
// expected to have passed isbn10Valid already.
std::string isbn10To13(std::string_view s)
{
    std::string out = "978" + std::string(s.substr(0, 9));
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (out[i] - '0') * (i % 2 ? 3 : 1);
    out += static_cast<char>('0' + (10 - sum % 10) % 10);
    return out;
}

std::string withQuery(const std::string &base, const std::string &query)
{
    // With "&" when the base already has a query, a configured endpoint keeps its own parameters.
    return base + (base.find('?') == std::string::npos ? "?" : "&") + query;
}

// Drops the namespace prefix, so matching does not depend on the prefix an answer chooses;
// "srw:records" gives "records". A name without a colon is returned whole.
std::string_view localName(const char *qualified)
{
    std::string_view n(qualified);
    const size_t colon = n.find(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

pugi::xml_node childByLocal(pugi::xml_node parent, std::string_view name)
{
    for (pugi::xml_node c : parent.children())
        if (c.type() == pugi::node_element && localName(c.name()) == name)
            return c;
    // A null node is falsy, and pugixml treats a null parent as having no children, so calls can
    // be chained and the first missing level yields null.
    return {};
}

// The text of an element: its own text, or the rdf:value of an
// rdf:Description inside it (DC-NDL uses both shapes).
std::string valueOf(pugi::xml_node n)
{
    if (!n)
        return {};
    // These lookups use the prefixed names exactly as written, not childByLocal.
    if (pugi::xml_node d = n.child("rdf:Description"))
        return Trim(d.child("rdf:value").text().get());
    return Trim(n.text().get());
}

// There is always at least one part, so callers may index [0]. Empty input gives one empty part.
// "a : b" split at " : " gives {"a", "b"}, and a separator at the very end leaves an empty last
// part.
std::vector<std::string> splitAt(std::string_view s, std::string_view sep)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t pos; (pos = s.find(sep, start)) != std::string_view::npos; start = pos + sep.size())
        parts.emplace_back(s.substr(start, pos - start));
    parts.emplace_back(s.substr(start));
    return parts;
}

bool startsWith(std::string_view s, std::string_view p)
{
    return s.substr(0, p.size()) == p;
}

// "結城, 浩, 1963-" in parts without the life dates: the parts that start
// with a digit, a question mark or a dash.
std::vector<std::string> nameParts(std::string_view text)
{
    std::vector<std::string> parts;
    for (const std::string &p : splitAt(AsciiWidth(text), ",")) {
        const std::string t = Trim(p);
        // Parts left empty by doubled commas are dropped, as are life dates such as "1963-" or
        // "?-1900".
        if (t.empty() || std::isdigit(static_cast<unsigned char>(t[0])) || t[0] == '?' || t[0] == '-')
            continue;
        parts.push_back(t);
    }
    return parts;
}

// A Japanese name's family and given names are written together, a Latin one
// keeps its "family, given" order as catalogued.
std::string cleanName(std::string_view text)
{
    const std::vector<std::string> parts = nameParts(text);
    std::string out;
    // The script test looks at the whole text, not at each part. "結城, 浩, 1963-" becomes "結城浩" when
    // HasNonLatin reports it, while a Latin name such as "Knuth, Donald E., 1938-" keeps "Knuth,
    // Donald E.".
    const bool together = HasNonLatin(text);
    for (const std::string &p : parts) {
        if (!out.empty() && !together)
            out += ", ";
        out += p;
    }
    return out;
}

std::string cleanReading(std::string_view text)
{
    // Reading parts are always joined with no separator, whatever the script: "ユウキ, ヒロシ" gives
    // "ユウキヒロシ" before the spaces are removed and ToHalfWidth is applied.
    std::string joined;
    for (const std::string &p : nameParts(text))
        joined += p;
    return ToHalfWidth(RemoveSpaces(joined));
}

// The first run of digits (commas between digits allowed) as plain digits.
std::string firstNumber(std::string_view s)
{
    // Text before the first digit is skipped. A comma is kept in the run only when a digit follows
    // it, so "定価1,500円" gives "1500", while "1200, 300" stops at the comma and gives "1200".
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(s[i]))) {
            out += s[i];
        } else if (!out.empty()) {
            if (s[i] == ',' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))
                continue;
            break;
        }
    }
    return out;
}

// Pages: the last number written with "p" (or ページ, 頁) in the extent's
// first part, e.g. "xii, 404p".
std::string pagesOf(std::string_view part)
{
    std::string found;
    for (size_t i = 0; i < part.size(); ++i) {
        // The scan starts only at the first digit of each run; digits inside a run are skipped.
        if (!std::isdigit(static_cast<unsigned char>(part[i])) || (i > 0 && std::isdigit(static_cast<unsigned char>(part[i - 1]))))
            continue;
        size_t e = i;
        while (e < part.size() && std::isdigit(static_cast<unsigned char>(part[e])))
            ++e;
        size_t u = e;
        while (u < part.size() && part[u] == ' ')
            ++u;
        const std::string_view rest = part.substr(u);
        // Spaces between the number and its unit are allowed, so "250 p" counts. A later match
        // replaces an earlier one, so "図版10p, 250p" gives "250".
        if (startsWith(rest, "p") || startsWith(rest, "P") || startsWith(rest, "ページ") || startsWith(rest, "頁"))
            found = std::string(part.substr(i, e - i));
        // Setting i to the run's end makes the loop's ++i step past the non-digit that follows the
        // run.
        i = e;
    }
    return found;
}

struct Ymd {
    std::string y, m, d;
    // This counts the leading filled fields. parseDate sets m only after y and d only after m, so
    // the count reflects how precise the date is.
    int parts() const { return y.empty() ? 0 : m.empty() ? 1 : d.empty() ? 2 : 3; }
};

// "2008.12", "2008-12-05", "2008" (ASCII or full-width digits).
Ymd parseDate(std::string_view text)
{
    std::vector<std::string> nums;
    std::string cur;
    // The extra trailing space makes the loop flush the last run of digits.
    for (char c : AsciiWidth(text) + " ") {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            cur += c;
        } else if (!cur.empty()) {
            nums.push_back(cur);
            cur.clear();
        }
    }
    Ymd r;
    // The year must be exactly four digits, or the whole date stays empty; "20.12" gives nothing.
    if (nums.empty() || nums[0].size() != 4)
        return r;
    r.y = nums[0];
    // The month and day are taken only as runs of one or two digits within their ranges, and they
    // are zero-padded: "2008.3.5" gives 2008, 03, 05. An out-of-range month drops the day as well.
    if (nums.size() > 1 && nums[1].size() <= 2) {
        const int m = std::stoi(nums[1]);
        if (m >= 1 && m <= 12) {
            r.m = (m < 10 ? "0" : "") + std::to_string(m);
            if (nums.size() > 2 && nums[2].size() <= 2) {
                const int d = std::stoi(nums[2]);
                if (d >= 1 && d <= 31)
                    r.d = (d < 10 ? "0" : "") + std::to_string(d);
            }
        }
    }
    return r;
}

const char *ndcClassName(char digit)
{
    static const char *names[] = {"総記", "哲学", "歴史", "社会科学", "自然科学",
                                  "技術", "産業", "芸術", "言語", "文学"};
    // Only a digit selects a class; any other character gives nullptr, so fKind stays unset.
    return digit >= '0' && digit <= '9' ? names[digit - '0'] : nullptr;
}

// The NDC number of the record: a subject pointing at an NDC class, or a
// subject typed as NDC.
std::string ndcOf(pugi::xml_node bib)
{
    // The first subject that yields a number decides. For a resource ending in
    // "…/class/ndc9/913.6", the text after the last slash, "913.6", is returned. The check slash >
    // at + 1 skips a resource whose last slash is the one that opens "/class/ndc".
    for (pugi::xml_node s : bib.children("dcterms:subject")) {
        const std::string res = s.attribute("rdf:resource").value();
        const size_t at = res.find("/class/ndc");
        if (at != std::string::npos) {
            const size_t slash = res.rfind('/');
            if (slash > at + 1)
                return res.substr(slash + 1);
        }
        const std::string type = s.attribute("rdf:datatype").value();
        if (type.find("/NDC") != std::string::npos)
            return Trim(s.text().get());
    }
    return {};
}

// NDL's record page: the resource address without its "#material" fragment.
std::string recordPage(pugi::xml_node bib)
{
    // A record without rdf:about gives an empty link.
    std::string about = bib.attribute("rdf:about").value();
    const size_t hash = about.find('#');
    if (hash != std::string::npos)
        about.resize(hash);
    return Trim(about);
}

bool endsWith(std::string_view s, std::string_view e)
{
    return s.size() >= e.size() && s.substr(s.size() - e.size()) == e;
}

std::string asciiLower(std::string_view s)
{
    // Lower-casing lets the prefixes "vol.", "no." and "book" match "Vol.", "No." and "BOOK".
    std::string out(s);
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The marks a cut or an empty subtitle leaves at the end of a title:
// "地のはてから." of "地のはてから. 上", "ねじ式 :".
std::string stripTrailingMarks(std::string_view text)
{
    std::string out = Trim(text);
    // Removal repeats until no mark is left, with trimming in between, so stacked marks such as
    // "題名 : ." reduce to "題名" and the spaces before them go too.
    for (bool again = true; again && !out.empty();) {
        again = false;
        for (std::string_view mark : {".", ":", ",", ";", "\xEF\xBC\x8E" /* ． */, "\xEF\xBC\x9A" /* ： */,
                                      "\xEF\xBC\x8C" /* ， */, "\xEF\xBC\x9B" /* ； */})
            if (endsWith(out, mark)) {
                out = Trim(std::string_view(out).substr(0, out.size() - mark.size()));
                again = true;
            }
    }
    return out;
}

std::string_view withoutParentheses(std::string_view t)
{
    // Only one outer pair of ASCII parentheses is removed, which is why callers pass text in ASCII
    // width. The inner spaces are then trimmed, so "( 3 )" gives "3".
    if (t.size() >= 2 && t.front() == '(' && t.back() == ')')
        t = t.substr(1, t.size() - 2);
    while (!t.empty() && t.front() == ' ')
        t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ')
        t.remove_suffix(1);
    return t;
}

// A volume designation as titles end with it (text in ASCII width): 上, 下巻,
// 前編, 3, 第3巻, 巻3, vol.3, No.3, BOOK1, その3, (3).
bool isVolumeWord(std::string_view text)
{
    // A volume is either one of the fixed words, or an optional prefix, optional spaces, one to
    // four digits and an optional suffix with nothing after it. "第3巻", "vol. 12" and "2008" pass.
    // "12345" fails on the digit count, and "vol.3a" fails because "a" is not a suffix.
    const std::string_view t = withoutParentheses(text);
    for (std::string_view w : {"上", "中", "下", "前", "後", "上巻", "中巻", "下巻", "前編", "中編", "後編",
                               "前篇", "後篇", "完結編"})
        if (t == w)
            return true;
    const std::string lower = asciiLower(t);
    size_t i = 0;
    // "vol." is tried before "vol", and "no." before "no", so the dot is consumed and is not left
    // in front of the digits.
    for (std::string_view p : {"第", "巻", "vol.", "vol", "v.", "no.", "no", "#", "book", "part", "その"})
        if (startsWith(lower, p)) {
            i = p.size();
            break;
        }
    while (i < lower.size() && lower[i] == ' ')
        ++i;
    size_t d = i;
    while (d < lower.size() && std::isdigit(static_cast<unsigned char>(lower[d])))
        ++d;
    // With no digits the word fails here, so a bare "上" passes only through the fixed list.
    if (d == i || d - i > 4)
        return false;
    const std::string_view rest = std::string_view(lower).substr(d);
    for (std::string_view suffix : {"", "巻", "部", "集", "編", "号", "冊", "章", "話"})
        if (rest == suffix)
            return true;
    return false;
}

// A title split before its last word: at the last space (either width), or
// before a closing parenthesised part. Nothing when the text has neither.
struct LastWord {
    std::string head, word; // word in ASCII width, trimmed
};
// The later of the two kinds of space wins, and skip is its byte length (1 or 3). The parenthesis
// cut is tried only when there is no space. "名探偵コナン(3)" gives the head "名探偵コナン" and the word
// "(3)", with the parentheses left for withoutParentheses.
std::optional<LastWord> lastWord(std::string_view text)
{
    const std::string s = Trim(text);
    const size_t ascii = s.rfind(' ');
    const size_t wide = s.rfind("\xE3\x80\x80");
    size_t cut = std::string::npos, skip = 0;
    if (ascii != std::string::npos && (wide == std::string::npos || ascii > wide))
        cut = ascii, skip = 1;
    else if (wide != std::string::npos)
        cut = wide, skip = 3;
    if (cut == std::string::npos) {
        if (endsWith(AsciiWidth(s), ")")) {
            // "(" and "（" both become one byte in ASCII width: find the
            // opening one in the original text from its own width.
            const size_t open = s.rfind('(');
            const size_t openWide = s.rfind("\xEF\xBC\x88");
            cut = open != std::string::npos && (openWide == std::string::npos || open > openWide) ? open : openWide;
        }
    }
    // A cut at position 0 would leave no head. A title such as "(上)" therefore never becomes a
    // volume only.
    if (cut == std::string::npos || cut == 0)
        return std::nullopt;
    return LastWord{s.substr(0, cut), Trim(AsciiWidth(s.substr(cut + skip)))};
}

// Takes a volume off the end of a title value: the given volume when the
// value repeats it, or, when none is given, a word that reads as a volume.
std::optional<LastWord> volumeAtEnd(std::string_view value, const std::string &givenVolume)
{
    // With no dcndl:volume given, "地のはてから. 上" splits into the head "地のはてから." and the word "上". "上"
    // is a volume word, so the result is the title "地のはてから" and the volume "上". When the given
    // volume is "3" but the title ends in "上", nothing is cut and the given volume stands.
    const std::optional<LastWord> last = lastWord(value);
    if (!last)
        return std::nullopt;
    const bool matches = givenVolume.empty() ? isVolumeWord(last->word)
                                             : withoutParentheses(last->word) == givenVolume;
    if (!matches)
        return std::nullopt;
    LastWord cut{stripTrailingMarks(last->head), std::string(withoutParentheses(last->word))};
    // If stripping the marks empties the head, the value is kept whole.
    if (cut.head.empty())
        return std::nullopt;
    return cut;
}

// The same volume off the end of the reading: the reading of a title value
// that held its volume usually holds it too ("ヨツバト 15", "チ ノ ハテ
// カラ. ゲ", "メイタンテイ コナン ダイ3カン").
std::string readingWithoutVolume(std::string_view reading)
{
    const std::string r = Trim(reading);
    // A stop (". " first, then the wide one) is taken as the volume boundary: "チ ノ ハテ カラ. ゲ" gives
    // "チ ノ ハテ カラ". The first kind found returns, even if the other occurs later.
    for (std::string_view stop : {". ", "\xEF\xBC\x8E"}) {
        const size_t at = r.rfind(stop);
        if (at != std::string::npos && at > 0)
            return stripTrailingMarks(r.substr(0, at));
    }
    const std::optional<LastWord> last = lastWord(r);
    if (!last)
        return r;
    bool volume = isVolumeWord(last->word);
    // Any digit counts here, which catches readings such as "ダイ3カン" that isVolumeWord rejects, so
    // "メイタンテイ コナン ダイ3カン" gives "メイタンテイ コナン". A last word that is not a volume leaves the reading
    // untouched.
    for (char c : last->word)
        volume = volume || std::isdigit(static_cast<unsigned char>(c));
    for (std::string_view w : {"ジョウ", "チュウ", "ゲ", "ゼン", "コウ", "ジョウカン", "チュウカン", "ゲカン",
                               "ゼンペン", "チュウヘン", "コウヘン"})
        volume = volume || last->word == w;
    return volume ? stripTrailingMarks(last->head) : r;
}

struct TitleParts {
    std::string title, subTitle, volume, kana;
};

// The title of a DC-NDL record. The title value (dc:title) holds the title
// and its subtitle after " : "; the volume and the volume's own title have
// properties of their own. dcterms:title joins all of it for display
// ("地のはてから. 上") and is only read when a record has no title value.
TitleParts titleParts(pugi::xml_node bib)
{
    const pugi::xml_node dcTitle = bib.child("dc:title");
    std::string value = valueOf(dcTitle);
    // The reading comes from the transcription inside dc:title, with dcndl:titleTranscription as
    // the fallback.
    std::string reading = Trim(dcTitle.child("rdf:Description").child("dcndl:transcription").text().get());
    if (reading.empty())
        reading = Trim(bib.child("dcndl:titleTranscription").text().get());
    if (value.empty())
        value = Trim(bib.child("dcterms:title").text().get());

    TitleParts parts;
    // The volume is put in ASCII width so that volumeAtEnd compares it in the same width as the
    // word it cuts off.
    parts.volume = Trim(AsciiWidth(valueOf(bib.child("dcndl:volume"))));
    if (const std::optional<LastWord> cut = volumeAtEnd(value, parts.volume)) {
        value = cut->head;
        // After a cut the volume is the word taken from the title, which is the given volume when
        // one was set. The reading is trimmed only in this case.
        parts.volume = cut->word;
        reading = readingWithoutVolume(reading);
    }

    // The split happens after the volume is cut, so a volume is never read as part of a subtitle.
    // "数学ガール : フェルマーの最終定理" gives the title "数学ガール" and the subtitle "フェルマーの最終定理"; further pieces
    // are joined with " : ", and empty pieces are skipped.
    const std::vector<std::string> titleParts = splitAt(value, " : ");
    parts.title = Trim(titleParts[0]);
    // A value such as "ねじ式 :" has no " : " to split on, so its trailing colon is stripped here.
    if (endsWith(parts.title, " :") || endsWith(parts.title, " \xEF\xBC\x9A"))
        parts.title = stripTrailingMarks(parts.title);
    for (size_t i = 1; i < titleParts.size(); ++i)
        if (const std::string p = Trim(titleParts[i]); !p.empty())
            parts.subTitle += (parts.subTitle.empty() ? "" : " : ") + p;
    // A volume's own title is what tells this volume apart: its subtitle.
    if (const std::string volumeTitle = valueOf(bib.child("dcndl:volumeTitle")); !volumeTitle.empty())
        parts.subTitle += (parts.subTitle.empty() ? "" : " : ") + volumeTitle;

    // The reading keeps only the part for the main title, before " : ".
    parts.kana = ToHalfWidth(RemoveSpaces(stripTrailingMarks(splitAt(reading, " : ")[0])));
    return parts;
}

struct Agent {
    std::string name, reading;
};

void mapBibResource(pugi::xml_node bib, ResultFields &row)
{
    // Title, subtitle, volume and reading.
    const TitleParts t = titleParts(bib);
    // The title items are assigned even when empty, while price, dates and kind below are written
    // only when found.
    row[fTitle] = t.title;
    row[fSubTitle] = t.subTitle;
    row[fVolume] = t.volume;
    row[fTitleKana] = t.kana;

    // Creators: a name and its reading always come from the same agent.
    std::vector<Agent> agents;
    for (pugi::xml_node c : bib.children("dcterms:creator"))
        for (pugi::xml_node a : c.children("foaf:Agent")) {
            Agent agent{cleanName(a.child("foaf:name").text().get()),
                        cleanReading(a.child("dcndl:transcription").text().get())};
            // Agents without a name are skipped, so fAuthor1 is the first named agent, and its
            // reading goes with it.
            if (!agent.name.empty())
                agents.push_back(agent);
        }
    if (agents.size() > 0) {
        row[fAuthor1] = agents[0].name;
        row[fAuthor1Kana] = agents[0].reading;
    }
    if (agents.size() > 1) {
        row[fAuthor2] = agents[1].name;
        row[fAuthor2Kana] = agents[1].reading;
    }
    // The further creators come from the statements of responsibility, which
    // carry the roles ("山田太郎 訳"); the two authors are left out.
    const auto mentions = [](const std::string &statement, const std::string &name) {
        // Both sides lose their spaces and are put in ASCII width, so "山田 太郎" is found in "山田太郎
        // 訳". An empty name never matches, so a missing second author filters nothing.
        const std::string n = RemoveSpaces(AsciiWidth(name));
        return !n.empty() && RemoveSpaces(AsciiWidth(statement)).find(n) != std::string::npos;
    };
    std::vector<std::string> others;
    for (pugi::xml_node c : bib.children("dc:creator")) {
        const std::string s = Trim(c.text().get());
        if (s.empty() || mentions(s, row[fAuthor1]) || mentions(s, row[fAuthor2]))
            continue;
        others.push_back(s);
    }
    // Agents beyond the second are added by name only when no kept statement already names them.
    // All entries are appended to fOtherAuthor, separated by CR LF.
    for (size_t i = 2; i < agents.size(); ++i) {
        const bool listed = std::any_of(others.begin(), others.end(),
                                        [&](const std::string &s) { return mentions(s, agents[i].name); });
        if (!listed)
            others.push_back(agents[i].name);
    }
    for (const std::string &o : others)
        row[fOtherAuthor] += (row[fOtherAuthor].empty() ? "" : "\r\n") + o;

    row[fPublication] = Trim(bib.child("dcterms:publisher").child("foaf:Agent").child("foaf:name").text().get());

    // Series: the name without the number after ";". The series is one of
    // the items that make up a title, and the number differs from volume to
    // volume (ジャンプ・コミックス ; 2545, 2546 …).
    row[fSeries] = Trim(splitAt(valueOf(bib.child("dcndl:seriesTitle")), ";")[0]);

    // Extent: "404p ; 21cm".
    const std::string extent = AsciiWidth(Trim(bib.child("dcterms:extent").text().get()));
    if (!extent.empty()) {
        const size_t semi = extent.find(';');
        // With no ";", substr(0, npos) takes the whole extent. "404p ; 21cm" gives the page "404"
        // and the size "21cm".
        const std::string pagesPart = extent.substr(0, semi);
        row[fPage] = pagesOf(pagesPart);
        std::string sizePart = semi == std::string::npos ? std::string() : extent.substr(semi + 1);
        // An extent such as "21cm" alone gives no pages, so its only part becomes the size. "xii,
        // 404p" leaves the size empty.
        if (sizePart.empty() && pagesPart.find("cm") != std::string::npos && row[fPage].empty())
            sizePart = pagesPart;
        row[fSize] = RemoveSpaces(sizePart);
    }

    const std::string price = AsciiWidth(Trim(bib.child("dcndl:price").text().get()));
    // A price marked 非売 leaves fPrice empty, so ApplyBookCode may still fill it from a second
    // barcode.
    if (price.find("非売") == std::string::npos)
        row[fPrice] = firstNumber(price);

    // First edition: the more precise of dcterms:date and dcterms:issued.
    const Ymd date = parseDate(bib.child("dcterms:date").text().get());
    const Ymd issued = parseDate(bib.child("dcterms:issued").text().get());
    // dcterms:issued wins only when it has strictly more parts; a tie goes to dcterms:date. With
    // date "2008" and issued "2008.12", the result is 2008, 12, "**".
    const Ymd &first = issued.parts() > date.parts() ? issued : date;
    if (first.parts() > 0) {
        row[fFirstY] = first.y;
        row[fFirstM] = first.m.empty() ? "**" : first.m;
        row[fFirstD] = first.d.empty() ? "**" : first.d;
    }

    row[fEdition] = Trim(AsciiWidth(bib.child("dcndl:edition").text().get()));

    // Only the first digit of the NDC picks the class: "913.6" gives '9', which is 文学.
    const std::string ndc = AsciiWidth(ndcOf(bib));
    if (!ndc.empty())
        if (const char *name = ndcClassName(ndc[0]))
            row[fKind] = name;

    row[fLink] = recordPage(bib);
    row[fMemo] = Trim(bib.child("dcterms:abstract").text().get());
}

// The inner document is passed in because the returned node belongs to it, so the caller must keep
// that document alive while using the node.
pugi::xml_node findRdf(pugi::xml_node recordData, pugi::xml_document &inner)
{
    if (pugi::xml_node rdf = childByLocal(recordData, "RDF"))
        return rdf;
    // recordPacking "string": the record is the element's text.
    std::string text;
    for (pugi::xml_node c : recordData.children())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            text += c.value();
    text = Trim(text);
    if (text.empty())
        return {};
    if (!inner.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8))
        return {};
    return childByLocal(inner, "RDF");
}

} // namespace

std::optional<BookCode> ParseBookCode(std::string_view text)
{
    std::string s;
    // Once the code is in ASCII width, separators are dropped and letters upper-cased, so
    // "4-06-123456-x" is checked as "406123456X".
    for (char c : AsciiWidth(text)) {
        if (c == '-' || c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        s += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    BookCode code;
    // ISBN-10 is tried first, and it keeps its 10 digits for the ISBN item and the query, while
    // the ISBN-13 is derived for openBD and the thumbnail.
    if (isbn10Valid(s)) {
        code.isbnField = code.query = s;
        code.isbn13 = isbn10To13(s);
    } else if (isbn13Valid(s)) {
        code.isbnField = code.query = code.isbn13 = s;
    } else if (s.size() == 26 && isbn13Valid(s.substr(0, 13)) && allDigits(s.substr(13))
               && startsWith(s.substr(13), "192")) {
        code.isbnField = code.query = code.isbn13 = s.substr(0, 13);
        code.second = s.substr(13);
    } else {
        return std::nullopt;
    }
    return code;
}

std::string SruRequestUrl(const std::string &base, const std::string &isbn)
{
    // "%3D" is the encoded "=" of the CQL query "isbn=…", and maximumRecords=1 asks for a single
    // record.
    return withQuery(base, "operation=searchRetrieve&version=1.2&recordSchema=dcndl&onlyBib=true"
                           "&recordPacking=xml&maximumRecords=1&query=isbn%3D" + isbn);
}

std::string OpenBdRequestUrl(const std::string &base, const std::string &isbn13)
{
    return withQuery(base, "isbn=" + isbn13);
}

std::string ThumbnailRequestUrl(const std::string &pattern, const std::string &isbn13)
{
    const size_t at = pattern.find("{isbn}");
    if (at == std::string::npos)
        return pattern + isbn13 + ".jpg";
    // Six is the length of "{isbn}", and only its first occurrence is replaced.
    // "…/thumbnail/{isbn}.jpg" with 9780306406157 gives "…/thumbnail/9780306406157.jpg".
    return pattern.substr(0, at) + isbn13 + pattern.substr(at + 6);
}

SruResult ParseSruAnswer(std::string_view xml)
{
    SruResult result;
    pugi::xml_document doc;
    // Text that does not parse, or has no searchRetrieveResponse, keeps the default status
    // Malformed.
    if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8))
        return result;
    const pugi::xml_node response = childByLocal(doc, "searchRetrieveResponse");
    if (!response)
        return result;
    // From here on a well-formed answer counts as NotFound. Diagnostics, zero records or a record
    // without recordData therefore read as no book rather than as a broken answer.
    result.status = SruStatus::NotFound;
    if (childByLocal(response, "diagnostics"))
        return result;
    const pugi::xml_node recordData =
        childByLocal(childByLocal(childByLocal(response, "records"), "record"), "recordData");
    if (!recordData)
        return result;
    pugi::xml_document inner;
    const pugi::xml_node rdf = findRdf(recordData, inner);
    // A recordData without a readable RDF is Malformed.
    if (!rdf) {
        result.status = SruStatus::Malformed;
        return result;
    }
    // Only the first BibResource with a title is mapped. When none has a title, the status stays
    // NotFound.
    for (pugi::xml_node bib : rdf.children("dcndl:BibResource")) {
        if (Trim(bib.child("dcterms:title").text().get()).empty() && valueOf(bib.child("dc:title")).empty())
            continue;
        mapBibResource(bib, result.fields);
        result.status = SruStatus::Found;
        return result;
    }
    return result;
}

std::optional<OpenBdInfo> ParseOpenBdAnswer(std::string_view text)
{
    using nlohmann::json;
    // The last argument turns exceptions off, so bad text yields a discarded value instead of a
    // throw.
    const json doc = json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded())
        return std::nullopt;
    const json *rec = &doc;
    // Only the first record of a "get" array is read; a null entry fails the object check below.
    if (rec->is_array()) {
        if (rec->empty())
            return std::nullopt;
        rec = &(*rec)[0];
    }
    if (!rec->is_object())
        return std::nullopt;
    // An "onix" member is used when present; otherwise the object itself is read as the ONIX
    // record.
    if (rec->contains("onix"))
        rec = &(*rec)["onix"];
    if (!rec->is_object())
        return std::nullopt;

    const auto str = [](const json &j, const char *key) -> std::string {
        const auto it = j.find(key);
        return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    // Despite its name, this returns arrays or objects, and each caller checks the type it needs.
    const auto arrayAt = [](const json &j, const char *key) -> const json * {
        const auto it = j.find(key);
        return it != j.end() && (it->is_array() || it->is_object()) ? &*it : nullptr;
    };

    OpenBdInfo info;
    if (const json *detail = arrayAt(*rec, "DescriptiveDetail"); detail && detail->is_object())
        if (const json *subjects = arrayAt(*detail, "Subject"); subjects && subjects->is_array())
            for (const json &s : *subjects)
                if (s.is_object() && str(s, "SubjectSchemeIdentifier") == "78") {
                    const std::string c = Trim(AsciiWidth(str(s, "SubjectCode")));
                    if (c.size() == 4 && allDigits(c))
                        info.cCode = c;
                    // The first scheme-78 subject ends the search even when its code is not four
                    // digits.
                    break;
                }
    if (const json *coll = arrayAt(*rec, "CollateralDetail"); coll && coll->is_object())
        if (const json *texts = arrayAt(*coll, "TextContent"); texts && texts->is_array()) {
            std::string shortText;
            for (const json &t : *texts) {
                if (!t.is_object())
                    continue;
                // The first type-03 text wins. The first type-02 text is used only when there is
                // no type-03 text.
                if (str(t, "TextType") == "03" && info.description.empty())
                    info.description = Trim(str(t, "Text"));
                else if (str(t, "TextType") == "02" && shortText.empty())
                    shortText = Trim(str(t, "Text"));
            }
            if (info.description.empty())
                info.description = shortText;
        }
    return info;
}

void ApplyBookCode(ResultFields &row, const BookCode &code)
{
    // The ISBN item is always overwritten, unlike the other items. From a second barcode such as
    // "1923055024006", digits 3 to 6 give the C-code "3055", and digits 7 to 11 give "02400",
    // which std::stoi turns into the price "2400".
    row[fISBN] = code.isbnField;
    if (code.second.size() == 13) {
        if (row[fKindCD].empty())
            row[fKindCD] = code.second.substr(3, 4);
        if (row[fPrice].empty())
            row[fPrice] = std::to_string(std::stoi(code.second.substr(7, 5)));
    }
}

void ApplyOpenBd(ResultFields &row, const OpenBdInfo &info)
{
    // ApplyOpenBd fills an item only when it is still empty.
    if (row[fKindCD].empty())
        row[fKindCD] = info.cCode;
    if (row[fMemo].empty())
        row[fMemo] = info.description;
}

void ApplyEntryDefaults(ResultFields &row, const EntryDefaults &defaults)
{
    // Each default is written only into an empty item, and the one tax default fills both tax
    // items.
    if (row[fPurachase].empty())
        row[fPurachase] = defaults.purachase;
    if (row[fTax1].empty())
        row[fTax1] = defaults.tax;
    if (row[fTax2].empty())
        row[fTax2] = defaults.tax;
    if (row[fRead].empty())
        row[fRead] = defaults.read;
}

} // namespace ndlfetch
