// Recorded-style Google Books answers read into rows, without the network:
// the table holds, per answer, the items the row must carry.
#include "BookCode.h"
#include "VolumeMapping.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

using namespace gbooksfetch;

namespace {

// Reads a recorded answer byte for byte from the gbooks test-data folder. A missing file is a
// non-fatal failure and yields an empty string.
std::string recorded(const std::string &name)
{
    std::ifstream in(KORVEL_TEST_DATA "/gbooks/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// On a parse failure it records the failure and returns an empty BookCode, so the loop goes on.
BookCode code(const char *text)
{
    const auto c = ParseBookCode(text);
    EXPECT_TRUE(c) << text;
    return c.value_or(BookCode{});
}

// Item numbers are one-based as in the row, while fields is indexed from zero, hence item - 1
// below. Only the listed items are compared.
struct MappingCase {
    const char *file;
    const char *code;
    std::map<int, std::string> items; // item number -> expected text
};

} // namespace

TEST(GbooksVolumeMapping, RecordedAnswersGiveTheirRows)
{
    // The codes come in different forms: 13 digits, 10 digits (item 1 keeps that form),
    // hyphenated, and 26 digits ending in an add-on. From the add-on 1920055026000 come item 11,
    // its digits 4 to 7 (0055), and item 22, the next five digits 02600 read as 2600. A third and
    // later author share item 10, joined by 、.
    const MappingCase cases[] = {
        {"volumes-9784003101018.json", "9784003101018",
         {{1, "9784003101018"}, {2, "吾輩は猫である"}, {4, ""}, {6, "夏目漱石"}, {8, ""}, {10, ""},
          {13, "岩波書店"}, {26, "1990"}, {27, "04"}, {28, "**"}, {36, "552"},
          {37, "中学教師苦沙弥先生の書斎に集まる明治の俗物紳士達の語る珍談・奇譚、小事件の数かずを、"
               "先生の家に住みついた猫の眼から風刺的に描いた漱石最初の長編小説。\r\n"
               "「吾輩は猫である。名前はまだ無い。」"},
          {38, "https://books.google.com/books/content?id=kQ8nAQAAMAAJ&printsec=frontcover&img=1&zoom=1&source=gbs_api"}}},
        {"volumes-9780132350884.json", "0132350882",
         {{1, "0132350882"}, {2, "Clean Code"}, {4, "A Handbook of Agile Software Craftsmanship"},
          {6, "Robert C. Martin"}, {13, "Pearson Education"}, {26, "2008"}, {27, "08"}, {28, "01"}, {36, "464"},
          {38, "https://books.google.com/books/content?id=hjEFCAAAQBAJ&printsec=frontcover&img=1&zoom=1&edge=curl&source=gbs_api"}}},
        {"volumes-9780201633610.json", "978-0-201-63361-0",
         {{1, "9780201633610"}, {2, "Design Patterns"}, {4, "Elements of Reusable Object-Oriented Software"},
          {6, "Erich Gamma"}, {8, "Richard Helm"}, {10, "Ralph Johnson、John Vlissides"},
          {13, "Addison-Wesley"}, {26, "1994"}, {27, "**"}, {28, "**"}, {36, "395"}}},
        // The second volume is the asked one; the first is a later edition.
        {"volumes-9784797350999.json", "97847973509991920055026000",
         {{1, "9784797350999"}, {2, "暗号技術入門"}, {4, "秘密の国のアリス 新版"}, {6, "結城浩"},
          {11, "0055"}, {13, "ソフトバンククリエイティブ"}, {22, "2600"},
          {26, "2008"}, {27, "11"}, {28, "26"}, {36, "418"},
          {38, "https://books.google.com/books/content?id=8x1sPgAACAAJ&printsec=frontcover&img=1&zoom=1&source=gbs_api"}}},
    };
    for (const MappingCase &c : cases) {
        SCOPED_TRACE(c.file);
        const BookCode asked = code(c.code);
        VolumeAnswer answer = ReadVolumesAnswer(recorded(c.file), asked);
        ASSERT_EQ(answer.status, AnswerStatus::Found);
        // Item 1 is compared after ApplyBookCode, so for the 10-digit case it holds the asked
        // 0132350882.
        ApplyBookCode(answer.fields, asked);
        for (const auto &[item, expected] : c.items)
            EXPECT_EQ(answer.fields[item - 1], expected) << "item " << item;
        // Nothing Google does not give: no reading, classification text, link.
        for (int item : {3, 7, 9, 12, 17})
            EXPECT_EQ(answer.fields[item - 1], "") << "item " << item;
    }
}

// When no volume carries the asked code, the first volume with a non-blank title is used. In the
// recorded answer that is the later edition, whose publisher differs from the matched one above. A
// title of only spaces counts as blank, so the second hand-made volume wins.
TEST(GbooksVolumeMapping, NoVolumeMatchesTakesTheFirstWithATitle)
{
    // The same two-volume answer asked for a code neither volume carries.
    const VolumeAnswer answer = ReadVolumesAnswer(recorded("volumes-9784797350999.json"), code("9784101010014"));
    ASSERT_EQ(answer.status, AnswerStatus::Found);
    EXPECT_EQ(answer.fields[fPublication], "SBクリエイティブ");

    const std::string untitledFirst = R"({"totalItems": 2, "items": [
        {"volumeInfo": {"title": "  ", "publisher": "A"}},
        {"volumeInfo": {"title": "Second", "publisher": "B"}}]})";
    EXPECT_EQ(ReadVolumesAnswer(untitledFirst, code("9784101010014")).fields[fPublication], "B");
}

TEST(GbooksVolumeMapping, AnswersWithoutABook)
{
    const BookCode asked = code("9784101010014");
    // A volume without a title is no book. totalItems 0 gives NotFound even when a titled volume
    // follows.
    EXPECT_EQ(ReadVolumesAnswer(recorded("volumes-notfound.json"), asked).status, AnswerStatus::NotFound);
    EXPECT_EQ(ReadVolumesAnswer(R"({"totalItems": 1, "items": [{"volumeInfo": {}}]})", asked).status,
              AnswerStatus::NotFound);
    EXPECT_EQ(ReadVolumesAnswer(R"({"totalItems": 0, "items": [{"volumeInfo": {"title": "x"}}]})", asked).status,
              AnswerStatus::NotFound);
    // A cut-off answer, an error answer and text that is no answer at all.
    for (const std::string &bad : {recorded("volumes-9784062938402.json"), recorded("error-9780123456786.json"),
                                   std::string("<html>503</html>"), std::string("[]"), std::string()})
        EXPECT_EQ(ReadVolumesAnswer(bad, asked).status, AnswerStatus::Malformed) << bad.substr(0, 40);
}

TEST(GbooksVolumeMapping, FieldsOfTheWrongTypeAreLeftEmpty)
{
    // Each value is taken only with the expected JSON type. A numeric subtitle or date, a null
    // publisher, a string pageCount, an array thumbnail and an object description all leave their
    // fields empty. Authors skip "" and 7, and the trimmed " 著者 " becomes author 1 with no author
    // 2.
    const std::string odd = R"({"totalItems": 1, "items": [{"volumeInfo": {
        "title": "T", "subtitle": 5, "authors": ["", 7, " 著者 "], "publisher": null,
        "publishedDate": 2001, "pageCount": "300", "imageLinks": {"thumbnail": ["x"]},
        "description": {"text": "d"}}}]})";
    const VolumeAnswer answer = ReadVolumesAnswer(odd, code("9784101010014"));
    ASSERT_EQ(answer.status, AnswerStatus::Found);
    EXPECT_EQ(answer.fields[fTitle], "T");
    EXPECT_EQ(answer.fields[fAuthor1], "著者");
    for (Field f : {fSubTitle, fAuthor2, fPublication, fFirstY, fFirstM, fFirstD, fPage, fFrontCover, fMemo})
        EXPECT_EQ(answer.fields[f], "") << "field " << f;
}

// The year must be four digits followed by the end or a dash; otherwise all three parts are empty.
// After a valid year, a missing or bad part becomes **. The month must be two digits from 01 to
// 12, or the day is dropped too. The day must exist: 2000-02-29 passes in a leap year, while
// 2001-02-29 loses its day. A time after the day is ignored.
TEST(GbooksVolumeMapping, PublishedDates)
{
    const struct {
        const char *text;
        std::array<std::string, 3> ymd;
    } cases[] = {
        {"2008-11-26", {"2008", "11", "26"}},
        {"2008-11", {"2008", "11", "**"}},
        {"2008", {"2008", "**", "**"}},
        {"2008-11-26T00:00:00Z", {"2008", "11", "26"}},
        {"2000-02-29", {"2000", "02", "29"}},
        {"2001-02-29", {"2001", "02", "**"}}, // no such day
        {"2008-13", {"2008", "**", "**"}},    // no such month
        {"2008-1-5", {"2008", "**", "**"}},
        {"20081", {"", "", ""}},
        {"198?", {"", "", ""}},
        {"", {"", "", ""}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FirstEditionDate(c.text), c.ymd) << c.text;
}

TEST(GbooksVolumeMapping, CoverLinkUsesHttps)
{
    // Only the scheme changes: http in any case becomes https, and an empty link stays empty.
    EXPECT_EQ(CoverLink("http://books.google.com/books/content?id=x"), "https://books.google.com/books/content?id=x");
    EXPECT_EQ(CoverLink("HTTP://books.google.com/x"), "https://books.google.com/x");
    EXPECT_EQ(CoverLink("https://books.google.com/x"), "https://books.google.com/x");
    EXPECT_EQ(CoverLink(""), "");
}

TEST(GbooksBookCode, WhatIsAskedAndWhatTheRowKeeps)
{
    // isbnItem keeps the length given after hyphens are removed, fullwidth digits converted and x
    // uppercased; isbn13 is the 13-digit form. An add-on must start with 192 and carry a correct
    // check digit.
    const struct {
        const char *text;
        const char *isbnItem; // nullptr: not a code to ask
        const char *isbn13;
        const char *addOn;
    } cases[] = {
        {"9784003101018", "9784003101018", "9784003101018", ""},
        {"978-4-00-310101-8", "9784003101018", "9784003101018", ""},
        {"９７８４００３１０１０１８", "9784003101018", "9784003101018", ""},
        {"4003101014", "4003101014", "9784003101018", ""},
        {"020161622x", "020161622X", "9780201616224", ""},
        {"9791090636071", "9791090636071", "9791090636071", ""},
        {"97847973509991920055026000", "9784797350999", "9784797350999", "1920055026000"},
        {"9784003101017", nullptr, nullptr, nullptr},              // check digit
        {"4003101015", nullptr, nullptr, nullptr},                 // check digit
        {"4901234567894", nullptr, nullptr, nullptr},              // a JAN, no book
        {"B00005FOOB", nullptr, nullptr, nullptr},                 // an ASIN
        {"97847973509991920055026001", nullptr, nullptr, nullptr}, // second check digit
        {"97847973509991910055026001", nullptr, nullptr, nullptr}, // not a book add-on
        {"", nullptr, nullptr, nullptr},
    };
    for (const auto &c : cases) {
        const auto parsed = ParseBookCode(c.text);
        if (!c.isbnItem) {
            EXPECT_FALSE(parsed) << c.text;
            continue;
        }
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(parsed->isbnItem, c.isbnItem) << c.text;
        EXPECT_EQ(parsed->isbn13, c.isbn13) << c.text;
        EXPECT_EQ(parsed->addOn, c.addOn) << c.text;
    }
    // isbn10 comes from the 13-digit form. Dropping 978 and the check digit leaves 400310101,
    // whose weighted sum 4*10+3*7+1*6+1*4+1*2 = 73 leaves 7 mod 11, giving check digit 11-7 = 4. A
    // 979 code has no 10-digit form.
    EXPECT_EQ(code("9784003101018").isbn10, "4003101014");
    EXPECT_EQ(code("9780201616224").isbn10, "020161622X");
    EXPECT_EQ(code("9791090636071").isbn10, "");
}

TEST(GbooksEntryDefaults, FillOnlyEmptyItems)
{
    ResultFields row;
    row[fRead] = "未読";
    // Defaults go only into empty items: purachase and both tax items (from the one tax value) are
    // filled, while read, already 未読, stays.
    ApplyEntryDefaults(row, EntryDefaults{"未購入", "10", "既読"});
    EXPECT_EQ(row[fPurachase], "未購入");
    EXPECT_EQ(row[fTax1], "10");
    EXPECT_EQ(row[fTax2], "10");
    EXPECT_EQ(row[fRead], "未読");
}
