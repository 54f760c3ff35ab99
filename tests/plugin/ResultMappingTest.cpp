// Reading GetItems answers into the row and writing the row line.
#include "PluginTestSupport.h"
#include "ResultMapping.h"

#include <gtest/gtest.h>

using namespace bibfetch;
using namespace bibfetch::test;

namespace {

const fs::path kAnswers = fs::path(KORVEL_TEST_DATA) / "paapi5";

// Checks that the parser's success matches expectRow, printing its reason on a mismatch, and
// returns the record either way.
LookupRecord Parsed(const std::string &answer, const std::string &itemId, bool expectRow = true)
{
    LookupRecord record;
    std::string reason;
    EXPECT_EQ(ParseGetItemsAnswer(answer, itemId, record, reason), expectRow) << reason;
    return record;
}

TEST(GetItemsAnswer, RecordedBookAnswerFillsEveryFieldFromItsPlace)
{
    const LookupRecord r = Parsed(ReadFile(kAnswers / "sample-response.jp-book.SYNTHETIC.json"), "4000000004");
    EXPECT_EQ(r[Title], "サンプル書名");
    EXPECT_EQ(r[Author1], "山田 太郎");
    EXPECT_EQ(r[Author2], "") << "a translator is not the second author";
    EXPECT_EQ(r[OtherAuthor], "佐藤 花子（翻訳）");
    EXPECT_EQ(r[Publication], "サンプル出版");
    EXPECT_EQ(r[Size], "単行本");
    EXPECT_EQ(r[Page], "320");
    EXPECT_EQ(r[FirstY], "2015");
    EXPECT_EQ(r[FirstM], "08");
    EXPECT_EQ(r[FirstD], "28");
    EXPECT_EQ(r[ScheduleY], "2015");
    EXPECT_EQ(r[ScheduleM], "08");
    EXPECT_EQ(r[ScheduleD], "28");
    EXPECT_EQ(r[Price], "1540");
    EXPECT_EQ(r[FrontCover], "https://m.media-amazon.com/images/I/00000000000._SL500_.jpg");
    EXPECT_EQ(r[Link], "https://www.amazon.co.jp/dp/4000000004?tag=example-22&linkCode=ogi&th=1&psc=1");
}

// The old reading cut text between markers: it broke on escaped quotes, on
// reordered members and on titles that hold a marker.
TEST(GetItemsAnswer, EscapesReorderedMembersAndMarkerTextDoNotConfuseTheReading)
{
    const std::string answer = R"({"ItemsResult":{"Items":[{
        "ItemInfo":{
          "Title":{"DisplayValue":"He said \"\"Name\":\" \\ \u672c, \"Height\":1,"},
          "ContentInfo":{"PagesCount":{"DisplayValue":208}},
          "ProductInfo":{"ReleaseDate":{"DisplayValue":"2019-05-10T00:00:01Z"}},
          "ByLineInfo":{"Manufacturer":{"DisplayValue":"出版社"},
            "Contributors":[{"Name":"編者","RoleType":"editor"},{"Name":"著者一","RoleType":"author"},
                            {"Name":"訳者","RoleType":"translator"},{"Name":"著者二","RoleType":"author"}]}},
        "Offers":{"Listings":[{"Price":{"DisplayAmount":"￥990","Amount":990.0}}]},
        "Images":{"Primary":{"Large":{"Width":353,"URL":"https://img/L.jpg","Height":500},
                             "Small":{"URL":"https://img/S.jpg","Height":75,"Width":53},
                             "Medium":{"URL":"https://img/M.jpg","Height":160,"Width":113}}},
        "DetailPageURL":"https://www.amazon.co.jp/dp/B0REORDER1",
        "ASIN":"B0REORDER1"}]}})";
    const LookupRecord r = Parsed(answer, "B0REORDER1");
    EXPECT_EQ(r[Title], "He said \"\"Name\":\" \\ 本, \"Height\":1,");
    EXPECT_EQ(r[Author1], "著者一");
    EXPECT_EQ(r[Author2], "著者二");
    EXPECT_EQ(r[Publication], "出版社");
    EXPECT_EQ(r[Page], "208");
    EXPECT_EQ(r[FirstY] + r[FirstM] + r[FirstD], "20190510") << "release date stands in for the publication date";
    EXPECT_EQ(r[ScheduleY] + r[ScheduleM] + r[ScheduleD], "20190510");
    EXPECT_EQ(r[Price], "990");
    EXPECT_EQ(r[FrontCover], "https://img/L.jpg") << "the largest image, wherever it stands";
    EXPECT_EQ(r[Link], "https://www.amazon.co.jp/dp/B0REORDER1");
}

// Who becomes the first and second author: an author when the answer names
// one, else whoever comes first; the rest are the further authors.
TEST(GetItemsAnswer, AuthorsComeFromTheContributorsInTheirRoles)
{
    const std::string answer = ReadFile(kAnswers / "sample-response.contributors.SYNTHETIC.json");
    struct Case {
        const char *itemId;
        const char *author1;
        const char *author2;
        const char *others;
    };
    // Further authors are joined with CR LF, and each carries its role in full-width brackets. A
    // contributor without a role is listed by name alone.
    const Case cases[] = {
        {"4100000001", "ジョン・スミス", "", "佐藤 花子（翻訳）"},          // translator listed first
        {"4100000002", "田中 一郎", "鈴木 次郎", "高橋 三郎（イラスト）\r\n寄稿 四郎（寄稿）"}, // editors only
        {"4100000003", "岡本 絵美", "", "河野 訳子（翻訳）"},              // illustrator first
        {"4100000004", "訳者 一人", "", ""},                               // translator only
        {"4100000005", "著者 一", "著者 二", "訳者 甲（翻訳）\r\n著者 三（著）"},
        {"4100000006", "山田 太郎", "川村 四郎", ""},                     // one person, three entries
        {"4100000007", "木村 五郎", "森 七海", "林 六子（編集）"},         // nameless entries skipped
        {"4100000008", "", "", ""},                                         // no contributors
        {"4100000009", "著者 八", "", "無役 者"},                          // no role, no role text
    };
    for (const Case &c : cases) {
        const LookupRecord r = Parsed(answer, c.itemId);
        EXPECT_EQ(r[Author1], c.author1) << c.itemId;
        EXPECT_EQ(r[Author2], c.author2) << c.itemId;
        EXPECT_EQ(r[OtherAuthor], c.others) << c.itemId;
        // When a first author exists, the second author is never the same text.
        EXPECT_TRUE(r[Author1].empty() || r[Author1] != r[Author2]) << c.itemId;
    }
    // The further authors are one multi-line item of the row.
    EXPECT_EQ(SplitLineFields(FormatResultLine(Parsed(answer, "4100000005")))[9],
              "訳者 甲（翻訳）$$著者 三（著）");
}

TEST(GetItemsAnswer, PartialSuccessTakesTheRequestedItemOnly)
{
    const std::string answer = ReadFile(kAnswers / "sample-response.partial-success-with-errors.it.json");
    const LookupRecord r = Parsed(answer, "B084Q4T9NM");
    EXPECT_EQ(r[Title].substr(0, 40), "Sony KD-49XH9505 - Televisore 49\" 4K Ult");
    // The item the errors are about gets nothing from its neighbour.
    LookupRecord other;
    std::string reason;
    // The errors in this answer are about B07VMG4ZL5, so asking for it fails with that error code
    // as the reason, even though another item in the same answer parsed.
    EXPECT_FALSE(ParseGetItemsAnswer(answer, "B07VMG4ZL5", other, reason));
    EXPECT_NE(reason.find("InvalidParameterValue"), std::string::npos);
    EXPECT_EQ(other[Title], "");
}

TEST(GetItemsAnswer, ErrorAnswersGiveNoRowAndNameTheReason)
{
    struct Case {
        const char *file;
        const char *itemId;
        const char *reason;
    };
    const Case cases[] = {
        {"sample-error.item-not-accessible.json", "B01180YUXS", "ItemNotAccessible"},
        {"sample-error.429-too-many-requests.json", "B01180YUXS", "TooManyRequests"},
        {"sample-error.invalid-itemids.official-docs.json", "B001AWBYRAA", "InvalidParameterValue"},
    };
    for (const Case &c : cases) {
        LookupRecord record;
        std::string reason;
        EXPECT_FALSE(ParseGetItemsAnswer(ReadFile(kAnswers / c.file), c.itemId, record, reason)) << c.file;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        // A failed answer leaves every field of the record empty.
        for (const std::string &field : record.fields)
            EXPECT_EQ(field, "");
    }
}

TEST(GetItemsAnswer, WrongFieldTypesLeaveThoseFieldsEmpty)
{
    const std::string answer = R"({"ItemsResult":{"Items":[{"ASIN":"B0TYPES001","DetailPageURL":17,
        "ItemInfo":{"Title":{"DisplayValue":["not","text"]},"ByLineInfo":{"Contributors":{"Name":"x"},
          "Manufacturer":"flat"},"ContentInfo":{"PagesCount":{"DisplayValue":"many"},
          "PublicationDate":{"DisplayValue":"soon"}},"Classifications":{"Binding":{"DisplayValue":"文庫"}}},
        "Offers":{"Listings":[{"Price":{"Amount":"1540"}},{"Price":{"Amount":-5}},{"Price":{"Amount":1e300}}]},
        "Images":{"Primary":{"Large":{"URL":null,"Height":"500"}}}}]}})";
    // Only the Binding value has the expected type, so Size alone is filled.
    const LookupRecord r = Parsed(answer, "B0TYPES001");
    EXPECT_EQ(r[Size], "文庫");
    for (Field f : {Title, Author1, Publication, Page, FirstY, FirstM, Price, FrontCover, Link})
        EXPECT_EQ(r[f], "") << "field " << f;
}

TEST(GetItemsAnswer, HugeStringsAreCutOnACharacterBoundary)
{
    std::string title;
    // 300000 × 3 bytes = 900000 bytes of UTF-8. The parser cuts this to at most kMaxFieldBytes, at
    // a multiple of 3, so no character is split.
    for (int i = 0; i < 300000; ++i)
        title += "本";
    const LookupRecord r =
        Parsed(R"({"ItemsResult":{"Items":[{"ASIN":"B0HUGE0001","ItemInfo":{"Title":{"DisplayValue":")" + title
                   + R"("}}}]}})",
               "B0HUGE0001");
    EXPECT_LE(r[Title].size(), kMaxFieldBytes);
    EXPECT_EQ(r[Title].size() % 3, 0u);
    EXPECT_EQ(r[Title].substr(0, 6), "本本");
}

TEST(GetItemsAnswer, BrokenAnswersGiveNoRow)
{
    const std::string good = ReadFile(kAnswers / "sample-response.jp-book.SYNTHETIC.json");
    // Each input, from truncated text and wrong container types to deep nesting and bytes that are
    // not UTF-8, must fail with a non-empty reason and no row.
    const std::vector<std::pair<const char *, std::string>> cases = {
        {"truncated", good.substr(0, good.size() / 2)},
        {"empty", ""},
        {"byte-order mark only", "\xEF\xBB\xBF"},
        {"html", "<html><body>Service Unavailable</body></html>"},
        {"top-level array", "[1,2,3]"},
        {"null", "null"},
        {"ItemsResult is an array", R"({"ItemsResult":[]})"},
        {"Items is an object", R"({"ItemsResult":{"Items":{"ASIN":"4000000004"}}})"},
        {"item is a string", R"({"ItemsResult":{"Items":["4000000004"]}})"},
        {"empty ItemsResult", R"({"ItemsResult":{}})"},
        {"empty Items", R"({"ItemsResult":{"Items":[]}})"},
        {"other item only", R"({"ItemsResult":{"Items":[{"ASIN":"4999999999"}]}})"},
        {"deep nesting", std::string(20000, '[') + std::string(20000, ']')},
        {"invalid UTF-8", "{\"ItemsResult\":{\"Items\":[{\"ASIN\":\"4000000004\",\"x\":\"\xFF\xFE\"}]}}"},
    };
    for (const auto &[name, answer] : cases) {
        LookupRecord record;
        std::string reason;
        EXPECT_FALSE(ParseGetItemsAnswer(answer, "4000000004", record, reason)) << name;
        EXPECT_FALSE(reason.empty()) << name;
    }
}

TEST(ResultLine, SeventyOneFieldsInTheCollectionLayout)
{
    LookupRecord r;
    // Record field f gets the text f<f>, so each column of the line shows which field reached it.
    for (int f = 0; f < FieldCount; ++f)
        r.fields[f] = "f" + std::to_string(f);
    const std::vector<std::string> fields = SplitLineFields(FormatResultLine(r));
    ASSERT_EQ(fields.size(), 71u);
    EXPECT_EQ(fields[0], "f0");         // ISBN
    EXPECT_EQ(fields[18], "f18");       // BaseNote2
    // The line has two columns no field fills: column 19 and column 40. Fields 0–18 keep their
    // index, fields 19–38 move up one, fields from 39 move up two, and columns 68–70 stay empty.
    EXPECT_EQ(fields[19], "");          // the count
    EXPECT_EQ(fields[20], "f19");       // Purachase
    EXPECT_EQ(fields[37], "f36");       // FrontCover
    EXPECT_EQ(fields[39], "f38");       // DetailsNote2
    EXPECT_EQ(fields[40], "");          // the user category
    EXPECT_EQ(fields[41], "f39");       // Cavinet
    EXPECT_EQ(fields[67], "f65");       // OtherNote3
    EXPECT_EQ(fields[68] + fields[69] + fields[70], "");
}

TEST(ResultLine, FieldEncoding)
{
    struct Case {
        const char *value;
        const char *encoded;
    };
    // A straight double quote becomes ” and a comma becomes ，, so neither breaks the comma format.
    // Each CR LF, lone LF or lone CR becomes $$. A value with a space or tab is wrapped in quotes,
    // and a backslash is kept as is.
    const Case cases[] = {
        {"plain", "plain"},
        {"a\"b", "a\xE2\x80\x9D" "b"},                  // ”
        {"a,b", "a\xEF\xBC\x8C" "b"},                    // ，
        {"one\r\ntwo", "one$$two"},
        {"one\ntwo\rthree", "one$$two$$three"},          // a lone break would split the row too
        {"with space", "\"with space\""},
        {"tab\there", "\"tab\there\""},
        {"back\\slash", "back\\slash"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EncodeLineField(c.value), c.encoded) << c.value;
}

TEST(ResultLine, KanaReadingsAreWrittenHalfWidth)
{
    LookupRecord r;
    r[TitleKana] = "サンプル";
    r[Author1Kana] = "ヤマダ";
    r[Title] = "サンプル";
    const std::vector<std::string> fields = SplitLineFields(FormatResultLine(r));
    // Only the kana reading fields are converted, so the same text in the Title field keeps its
    // full-width form.
    EXPECT_EQ(fields[2], "ｻﾝﾌﾟﾙ");
    EXPECT_EQ(fields[6], "ﾔﾏﾀﾞ");
    EXPECT_EQ(fields[1], "サンプル") << "the title itself stays";
}

TEST(HalfWidth, CoversKatakanaDigitsLatinAndPunctuation)
{
    struct Case {
        const char *full;
        const char *half;
    };
    // A voiced or semi-voiced katakana becomes two half-width characters, the base and its mark: ガ
    // becomes ｶﾞ. Katakana with no half-width form, hiragana, kanji and text already half-width
    // pass through unchanged.
    const Case cases[] = {
        {"ＡＢＣｘｙｚ０１２９", "ABCxyz0129"},
        {"！＂＃＄％＆＇（）＊＋，－．／：；＜＝＞？＠［＼］＾＿｀｛｜｝～", "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"},
        {"　", " "},
        {"ァアィイゥウェエォオカガキギクグケゲコゴ", "ｧｱｨｲｩｳｪｴｫｵｶｶﾞｷｷﾞｸｸﾞｹｹﾞｺｺﾞ"},
        {"サザシジスズセゼソゾタダチヂッツヅテデトド", "ｻｻﾞｼｼﾞｽｽﾞｾｾﾞｿｿﾞﾀﾀﾞﾁﾁﾞｯﾂﾂﾞﾃﾃﾞﾄﾄﾞ"},
        {"ナニヌネノハバパヒビピフブプヘベペホボポ", "ﾅﾆﾇﾈﾉﾊﾊﾞﾊﾟﾋﾋﾞﾋﾟﾌﾌﾞﾌﾟﾍﾍﾞﾍﾟﾎﾎﾞﾎﾟ"},
        {"マミムメモャヤュユョヨラリルレロワヲンヴヷヺ", "ﾏﾐﾑﾒﾓｬﾔｭﾕｮﾖﾗﾘﾙﾚﾛﾜｦﾝｳﾞﾜﾞｦﾞ"},
        {"。「」、・ー゛゜", "｡｢｣､･ｰﾞﾟ"},
        {"￥￠￡￢￣￤￦", "¥¢£¬¯¦₩"},
        {"ヮヰヱヵヶ", "ヮヰヱヵヶ"},                       // no half-width forms
        {"漢字ひらがなabc", "漢字ひらがなabc"},
        {"ｶﾀｶﾅ", "ｶﾀｶﾅ"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ToHalfWidth(c.full), c.half) << c.full;
}

} // namespace
