// Reading NDL Search and openBD answers into a collection row, from the
// recorded answers and small hand-made records.
#include "NdlRecord.h"
#include "TextUtil.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace ndlfetch;

namespace {

std::string readData(const std::string &name)
{
    // Reads an open-lookup data file byte for byte. An empty result, from a missing or empty file,
    // is a non-fatal failure.
    std::ifstream in(std::string(KORVEL_TEST_DATA) + "/open-lookup/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    EXPECT_FALSE(s.str().empty()) << name;
    return s.str();
}

// An SRU answer around one DC-NDL BibResource body, packed as XML.
std::string sruWith(const std::string &bibBody)
{
    // The wrapper gives numberOfRecords 1, XML packing and the namespaces the body's prefixes
    // need. The link later tests expect is this rdf:about without #material.
    return R"(<searchRetrieveResponse xmlns="http://www.loc.gov/zing/srw/"><numberOfRecords>1</numberOfRecords>
<records><record><recordPacking>xml</recordPacking><recordData>
<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" xmlns:dc="http://purl.org/dc/elements/1.1/"
 xmlns:dcterms="http://purl.org/dc/terms/" xmlns:dcndl="http://ndl.go.jp/dcndl/terms/" xmlns:foaf="http://xmlns.com/foaf/0.1/">
<dcndl:BibResource rdf:about="https://ndlsearch.ndl.go.jp/books/R100000002-I000000000001#material">)"
        + bibBody + R"(</dcndl:BibResource></rdf:RDF></recordData></record></records></searchRetrieveResponse>)";
}

} // namespace

// Each parameter is a data file name under open-lookup.
class NdlRecordedSruAnswer : public ::testing::TestWithParam<const char *> {};

// The recorded answer packs the record as an escaped string; the derived one
// carries the same record as XML. Both must give the same row.
TEST_P(NdlRecordedSruAnswer, FillsEveryFieldItCarries)
{
    // Both files meet the same expectations, so any difference between the two packings shows as a
    // failed field.
    const SruResult r = ParseSruAnswer(readData(GetParam()));
    ASSERT_EQ(r.status, SruStatus::Found);
    const ResultFields &f = r.fields;
    EXPECT_EQ(f[fTitle], "暗号技術入門");
    EXPECT_EQ(f[fSubTitle], "秘密の国のアリス");
    EXPECT_EQ(f[fTitleKana], "ｱﾝｺﾞｳｷﾞｼﾞｭﾂﾆｭｳﾓﾝ");
    EXPECT_EQ(f[fVolume], "");
    EXPECT_EQ(f[fAuthor1], "結城浩");
    EXPECT_EQ(f[fAuthor1Kana], "ﾕｳｷﾋﾛｼ");
    EXPECT_EQ(f[fAuthor2], "");
    EXPECT_EQ(f[fAuthor2Kana], "");
    EXPECT_EQ(f[fOtherAuthor], ""); // "結城浩 著" is the first author
    EXPECT_EQ(f[fPublication], "ソフトバンククリエイティブ");
    EXPECT_EQ(f[fSeries], "");
    EXPECT_EQ(f[fSize], "21cm");
    EXPECT_EQ(f[fPage], "404");
    EXPECT_EQ(f[fPrice], "3000");
    EXPECT_EQ(f[fFirstY], "2008");
    EXPECT_EQ(f[fFirstM], "12");
    // The recorded date has only a year and a month, so the day is **.
    EXPECT_EQ(f[fFirstD], "**");
    EXPECT_EQ(f[fEdition], "新版");
    EXPECT_EQ(f[fKind], "総記"); // NDC 007.1
    EXPECT_EQ(f[fLink], "https://ndlsearch.ndl.go.jp/books/R100000002-I000009899346");
    EXPECT_EQ(f[fMemo], "");
    EXPECT_EQ(f[fKindCD], "");
    EXPECT_EQ(f[fISBN], ""); // the code is the caller's
}

// The escaped-string packing and the XML packing of one record.
INSTANTIATE_TEST_SUITE_P(BothPackings, NdlRecordedSruAnswer,
                         ::testing::Values("ndl_sru_dcndl_isbn_9784797350999_2025-05.xml",
                                           "derived_ndl_sru_isbn_9784797350999_xmlpacking.xml"));

// One answer for each way a DC-NDL record states its title: the title comes
// from the title value, the volume from dcndl:volume (or, without one, the
// end of the title value), never from cutting the display title.
TEST(NdlTitleShapes, EachShapeGivesTitleSubtitleVolumeSeriesAndReading)
{
    // One file per shape: plain title with subtitle, volume from dcndl:volume, series, series with
    // volume, volume inside the title, a volume with its own title, and an alternative title. The
    // last two give the subtitle. Every expected reading is halfwidth katakana with the spaces
    // gone.
    const struct {
        const char *file;
        const char *title, *subTitle, *volume, *series, *kana;
    } cases[] = {
        {"ndl_sru_dcndl_isbn_9784797350999_2025-05.xml",
         "暗号技術入門", "秘密の国のアリス", "", "", "ｱﾝｺﾞｳｷﾞｼﾞｭﾂﾆｭｳﾓﾝ"},
        {"modelled_ndl_sru_dcndl_volume_isbn_9784062166126.xml",
         "地のはてから", "", "上", "", "ﾁﾉﾊﾃｶﾗ"},
        {"modelled_ndl_sru_dcndl_series_isbn_9784106015649.xml",
         "棟方志功", "", "", "新潮日本美術文庫", "ﾑﾅｶﾀｼｺｳ"},
        {"modelled_ndl_sru_dcndl_series_volume_isbn_9784757506237.xml",
         "鋼の錬金術師", "", "1", "ガンガンコミックス", "ﾊｶﾞﾈﾉﾚﾝｷﾝｼﾞｭﾂｼ"},
        {"modelled_ndl_sru_dcndl_volume_in_title_isbn_9784049137224.xml",
         "よつばと!", "", "15", "電撃コミックス", "ﾖﾂﾊﾞﾄ"},
        {"modelled_ndl_sru_dcndl_volume_title_isbn_9784103096108.xml",
         "ローマ人の物語", "ローマは一日にして成らず", "1", "", "ﾛｰﾏｼﾞﾝﾉﾓﾉｶﾞﾀﾘ"},
        {"modelled_ndl_sru_dcndl_alternative_isbn_9784320026926.xml",
         "プログラミング言語C", "ANSI規格準拠", "", "", "ﾌﾟﾛｸﾞﾗﾐﾝｸﾞｹﾞﾝｺﾞｼｰ"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const SruResult r = ParseSruAnswer(readData(c.file));
        ASSERT_EQ(r.status, SruStatus::Found);
        EXPECT_EQ(r.fields[fTitle], c.title);
        EXPECT_EQ(r.fields[fSubTitle], c.subTitle);
        EXPECT_EQ(r.fields[fVolume], c.volume);
        EXPECT_EQ(r.fields[fSeries], c.series);
        EXPECT_EQ(r.fields[fTitleKana], c.kana);
    }
}

// Title values that carry their volume, from records without dcndl:volume,
// and titles whose end only looks like one.
TEST(NdlTitleShapes, VolumeAtTheEndOfTheTitleValue)
{
    // Builds a record whose display title and dc:title value are the same text, with the given
    // reading. extra is appended after dc:title, and is used below for a dcndl:volume.
    const auto titled = [](const std::string &value, const std::string &reading, const std::string &extra = "") {
        return sruWith("<dcterms:title>" + value + "</dcterms:title><dc:title><rdf:Description><rdf:value>" + value
                       + "</rdf:value><dcndl:transcription>" + reading
                       + "</dcndl:transcription></rdf:Description></dc:title>" + extra);
    };
    // A trailing volume may follow ". ", a fullwidth space, a plain space, parentheses or a volume
    // word. The volume becomes halfwidth (第３巻 to 第3巻, ｖｏｌ．２ to vol.2), while the title keeps its
    // fullwidth letters. The reading loses its matching end, so チ ノ ハテ カラ. ゲ gives ﾁﾉﾊﾃｶﾗ. Text
    // after " : " is the subtitle, and a bare trailing colon is dropped.
    const struct {
        std::string answer;
        const char *title, *subTitle, *volume, *kana;
    } cases[] = {
        {titled("地のはてから. 下", "チ ノ ハテ カラ. ゲ"), "地のはてから", "", "下", "ﾁﾉﾊﾃｶﾗ"},
        {titled("名探偵コナン　第３巻", "メイタンテイ コナン ダイ3カン"), "名探偵コナン", "", "第3巻", "ﾒｲﾀﾝﾃｲｺﾅﾝ"},
        {titled("ＳＬＡＭ ＤＵＮＫ　ｖｏｌ．２", "スラム ダンク"), "ＳＬＡＭ ＤＵＮＫ", "", "vol.2", "ｽﾗﾑﾀﾞﾝｸ"},
        {titled("Dr. STONE 12", "ドクター ストーン 12"), "Dr. STONE", "", "12", "ﾄﾞｸﾀｰｽﾄｰﾝ"},
        {titled("ヒカルの碁 (1)", "ヒカル ノ ゴ"), "ヒカルの碁", "", "1", "ﾋｶﾙﾉｺﾞ"},
        {titled("ハリー・ポッターと死の秘宝 上巻", "ハリー ポッター ト シ ノ ヒホウ"), "ハリー・ポッターと死の秘宝", "", "上巻",
         "ﾊﾘｰﾎﾟｯﾀｰﾄｼﾉﾋﾎｳ"},
        {titled("1Q84 : a novel. BOOK1", "イチ キュウ ハチ ヨン : ア ノベル. ブック 1"), "1Q84", "a novel", "BOOK1",
         "ｲﾁｷｭｳﾊﾁﾖﾝ"},
        // Nothing to take: no separator, no volume word, or a volume given.
        {titled("2001年宇宙の旅", "ニセンイチネン ウチュウ ノ タビ"), "2001年宇宙の旅", "", "", "ﾆｾﾝｲﾁﾈﾝｳﾁｭｳﾉﾀﾋﾞ"},
        {titled("R.U.R.", "アール ユー アール"), "R.U.R.", "", "", "ｱｰﾙﾕｰｱｰﾙ"},
        {titled("ファイナルファンタジーXIV 設定資料集", "ファイナル ファンタジー"), "ファイナルファンタジーXIV 設定資料集", "", "", "ﾌｧｲﾅﾙﾌｧﾝﾀｼﾞｰ"},
        {titled("ねじ式 :", "ネジシキ"), "ねじ式", "", "", "ﾈｼﾞｼｷ"},
        {titled("魔法科高校の劣等生 21", "マホウカ コウコウ ノ レットウセイ 21",
                "<dcndl:volume><rdf:Description><rdf:value>ダブルセブン編</rdf:value></rdf:Description></dcndl:volume>"),
         "魔法科高校の劣等生 21", "", "ダブルセブン編", "ﾏﾎｳｶｺｳｺｳﾉﾚｯﾄｳｾｲ21"},
        // Only the display title: the volume of dcndl:volume comes off its end.
        {sruWith("<dcterms:title>地のはてから. 上</dcterms:title>"
                 "<dcndl:volume><rdf:Description><rdf:value>上</rdf:value></rdf:Description></dcndl:volume>"),
         "地のはてから", "", "上", ""},
    };
    // A dcndl:volume that is not the title's end, as ダブルセブン編 against 21, cuts nothing from title
    // or reading. One that is, as 上, removes the ending with its separator.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        const SruResult r = ParseSruAnswer(c.answer);
        ASSERT_EQ(r.status, SruStatus::Found);
        EXPECT_EQ(r.fields[fTitle], c.title);
        EXPECT_EQ(r.fields[fSubTitle], c.subTitle);
        EXPECT_EQ(r.fields[fVolume], c.volume);
        EXPECT_EQ(r.fields[fTitleKana], c.kana);
    }
}

TEST(NdlSruAnswer, RecordDoesNotExistIsNotFound)
{
    // A recorded answer for a code the service does not hold and a bare numberOfRecords 0 both
    // give NotFound.
    EXPECT_EQ(ParseSruAnswer(readData("ndl_sru_dcndl_isbn_9780007264551_notfound_2025-05.xml")).status,
              SruStatus::NotFound);
    EXPECT_EQ(ParseSruAnswer(R"(<searchRetrieveResponse xmlns="http://www.loc.gov/zing/srw/">
        <version>1.2</version><numberOfRecords>0</numberOfRecords></searchRetrieveResponse>)").status,
              SruStatus::NotFound);
    // A record without any titled BibResource carries no book.
    EXPECT_EQ(ParseSruAnswer(sruWith("<dcterms:title>  </dcterms:title>")).status, SruStatus::NotFound);
}

TEST(NdlSruAnswer, BadAnswersGiveNoRow)
{
    // EXPECT_NE accepts any status but Found, so each bad answer may be reported either as
    // NotFound or as an error, as long as no row results.
    const std::string recorded = readData("ndl_sru_dcndl_isbn_9784797350999_2025-05.xml");
    const std::string cases[] = {
        "",
        "not xml at all",
        recorded.substr(0, recorded.size() / 2), // cut off in the middle
        // An escaped record that is itself not well formed.
        R"(<searchRetrieveResponse><records><record><recordData>&lt;rdf:RDF&gt;&lt;dcndl:BibResource&gt;</recordData></record></records></searchRetrieveResponse>)",
        // recordData holding nothing.
        R"(<searchRetrieveResponse><records><record><recordData> </recordData></record></records></searchRetrieveResponse>)",
        R"({"searchRetrieveResponse": 1})",
    };
    for (const std::string &c : cases)
        EXPECT_NE(ParseSruAnswer(c).status, SruStatus::Found) << c.substr(0, 80);
}

// Entity b would expand to ten copies of a, 100 characters. A title under 64 characters with no
// run of ten a's shows neither entity was expanded. Found is still required, so the DOCTYPE does
// not make the whole answer fail.
TEST(NdlSruAnswer, EntitiesAreNeverExpandedFromOutside)
{
    // An external entity and an entity bomb: the parser reads no file and
    // builds no huge text; the literal references stay behind.
    const std::string xxe = R"(<?xml version="1.0"?>
<!DOCTYPE r [<!ENTITY xxe SYSTEM "file:///etc/passwd"><!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>)"
        + sruWith("<dcterms:title>&xxe;&b;</dcterms:title>");
    const SruResult r = ParseSruAnswer(xxe);
    ASSERT_EQ(r.status, SruStatus::Found);
    EXPECT_EQ(r.fields[fTitle].find("root:"), std::string::npos);
    EXPECT_EQ(r.fields[fTitle].find("aaaaaaaaaa"), std::string::npos);
    EXPECT_LT(r.fields[fTitle].size(), 64u);
}

TEST(NdlSruAnswer, NamesAndReadingsComeFromTheSameAgent)
{
    // The first agent has no reading: its reading stays empty instead of
    // borrowing the second one's. The third creator keeps its role.
    const SruResult r = ParseSruAnswer(sruWith(R"(
        <dcterms:title>ＯＮＥ ＰＩＥＣＥ　２１</dcterms:title>
        <dc:title><rdf:Description><rdf:value>ＯＮＥ ＰＩＥＣＥ</rdf:value>
          <dcndl:transcription>ワンピース</dcndl:transcription></rdf:Description></dc:title>
        <dcndl:volume><rdf:Description><rdf:value>２１</rdf:value></rdf:Description></dcndl:volume>
        <dcterms:creator><foaf:Agent><foaf:name>尾田, 栄一郎</foaf:name></foaf:Agent></dcterms:creator>
        <dcterms:creator><foaf:Agent><foaf:name>Martin, Robert C., 1952-</foaf:name>
          <dcndl:transcription>マーティン, ロバート C.</dcndl:transcription></foaf:Agent></dcterms:creator>
        <dcterms:creator><foaf:Agent><foaf:name>山田, 太郎, 1960-</foaf:name>
          <dcndl:transcription>ヤマダ, タロウ, 1960-</dcndl:transcription></foaf:Agent></dcterms:creator>
        <dc:creator>尾田栄一郎 著</dc:creator>
        <dc:creator>山田太郎 訳</dc:creator>
        <dcndl:seriesTitle><rdf:Description><rdf:value>ジャンプ・コミックス ; 2545</rdf:value></rdf:Description></dcndl:seriesTitle>
        <dcterms:extent>  xii, ３２０p ; １８ cm </dcterms:extent>
        <dcndl:price> ￥１，２００ (税別) </dcndl:price>
        <dcterms:date>２００１．１１</dcterms:date>
        <dcterms:issued>2001-11-05</dcterms:issued>
        <dcterms:subject rdf:resource="http://id.ndl.go.jp/class/ndc10/726.1"/>
        <dcterms:abstract>  海賊の物語。 </dcterms:abstract>)"));
    ASSERT_EQ(r.status, SruStatus::Found);
    const ResultFields &f = r.fields;
    EXPECT_EQ(f[fTitle], "ＯＮＥ ＰＩＥＣＥ");
    // The fullwidth ２１ of dcndl:volume comes back as 21.
    EXPECT_EQ(f[fVolume], "21");
    EXPECT_EQ(f[fTitleKana], "ﾜﾝﾋﾟｰｽ");
    EXPECT_EQ(f[fAuthor1], "尾田栄一郎");
    EXPECT_EQ(f[fAuthor1Kana], "");
    EXPECT_EQ(f[fAuthor2], "Martin, Robert C.");
    EXPECT_EQ(f[fAuthor2Kana], "ﾏｰﾃｨﾝﾛﾊﾞｰﾄC.");
    EXPECT_EQ(f[fOtherAuthor], "山田太郎 訳");
    EXPECT_EQ(f[fSeries], "ジャンプ・コミックス") << "the number is the volume's, the series a title's";
    // From the extent, the number before p gives the pages and the roman xii is ignored; the size
    // loses its space: 320 and 18cm. ￥１，２００ (税別) keeps only its digits, 1200.
    EXPECT_EQ(f[fPage], "320");
    EXPECT_EQ(f[fSize], "18cm");
    EXPECT_EQ(f[fPrice], "1200");
    EXPECT_EQ(f[fFirstY], "2001");
    EXPECT_EQ(f[fFirstM], "11");
    // The day 05 can come only from dcterms:issued, since dcterms:date gives just year and month.
    EXPECT_EQ(f[fFirstD], "05");
    // NDC 726.1 starts with 7 and gives 芸術, as 007.1 gave 総記 above.
    EXPECT_EQ(f[fKind], "芸術");
    EXPECT_EQ(f[fMemo], "海賊の物語。");
    EXPECT_EQ(f[fLink], "https://ndlsearch.ndl.go.jp/books/R100000002-I000000000001");
}

TEST(NdlSruAnswer, TitleLosesItsVolumeAndNonSaleHasNoPrice)
{
    // The volume 21 matches the display title's end, so " 21" is cut off. 非売品 has no digits, so
    // there is no price. 1冊 holds neither a page count nor a size in cm, and with no date the year
    // stays empty.
    const SruResult r = ParseSruAnswer(sruWith(R"(
        <dcterms:title>魔法科高校の劣等生 21</dcterms:title>
        <dcndl:volume><rdf:Description><rdf:value>21</rdf:value></rdf:Description></dcndl:volume>
        <dcndl:price>非売品</dcndl:price>
        <dcterms:extent>1冊</dcterms:extent>)"));
    ASSERT_EQ(r.status, SruStatus::Found);
    EXPECT_EQ(r.fields[fTitle], "魔法科高校の劣等生");
    EXPECT_EQ(r.fields[fVolume], "21");
    EXPECT_EQ(r.fields[fPrice], "");
    EXPECT_EQ(r.fields[fPage], "");
    EXPECT_EQ(r.fields[fSize], "");
    EXPECT_EQ(r.fields[fFirstY], "");
}

TEST(NdlBookCodes, OnlyBookCodesAreLookedUp)
{
    // isbnField and query keep the length given after hyphens are removed, fullwidth digits
    // converted and x uppercased. isbn13 is the 13-digit form, and second is the add-on of a
    // 26-digit code, empty otherwise.
    struct Case {
        const char *text;
        const char *isbnField, *query, *isbn13, *second;
    } cases[] = {
        {"9784797350999", "9784797350999", "9784797350999", "9784797350999", ""},
        {"978-4-7973-5099-9", "9784797350999", "9784797350999", "9784797350999", ""},
        {"4797350997", "4797350997", "4797350997", "9784797350999", ""},
        {"４７９７３５０９９７", "4797350997", "4797350997", "9784797350999", ""},
        {"080442957x", "080442957X", "080442957X", "9780804429573", ""},
        {"97840489266901920193006108", "9784048926690", "9784048926690", "9784048926690", "1920193006108"},
    };
    for (const Case &c : cases) {
        const auto code = ParseBookCode(c.text);
        ASSERT_TRUE(code) << c.text;
        EXPECT_EQ(code->isbnField, c.isbnField) << c.text;
        EXPECT_EQ(code->query, c.query) << c.text;
        EXPECT_EQ(code->isbn13, c.isbn13) << c.text;
        EXPECT_EQ(code->second, c.second) << c.text;
    }
    for (const char *bad : {"", "4901234567894" /* JAN of a non-book */, "B00005FOOB" /* ASIN */,
                            "9784797350998" /* check digit */, "4797350998",
                            "97840489266904901234567894" /* second code is no book barcode */})
        EXPECT_FALSE(ParseBookCode(bad)) << bad;
}

TEST(NdlBookCodes, SecondBarcodeFillsOnlyEmptyCodeAndPrice)
{
    const BookCode code = *ParseBookCode("97840489266901920193006108");
    ResultFields row;
    // The add-on 1920193006108 splits as 192, 0193, 00610 and check digit 8, giving fKindCD 0193
    // and fPrice 610 without its leading zeros.
    ApplyBookCode(row, code);
    EXPECT_EQ(row[fISBN], "9784048926690");
    EXPECT_EQ(row[fKindCD], "0193");
    EXPECT_EQ(row[fPrice], "610");

    ResultFields known;
    known[fKindCD] = "0093";
    known[fPrice] = "700";
    // Values already in the row are kept, so the add-on only fills blanks.
    ApplyBookCode(known, code);
    EXPECT_EQ(known[fKindCD], "0093");
    EXPECT_EQ(known[fPrice], "700");
}

TEST(NdlRequestUrls, AskForOneDcndlRecordByIsbn)
{
    // The SRU address fixes searchRetrieve 1.2, the dcndl schema, bibliographic records only, XML
    // packing and one record, and sends the query's = as %3D. openBD gets ?isbn= or, after an
    // existing query, &isbn=.
    EXPECT_EQ(SruRequestUrl("https://ndlsearch.ndl.go.jp/api/sru", "9784797350999"),
              "https://ndlsearch.ndl.go.jp/api/sru?operation=searchRetrieve&version=1.2"
              "&recordSchema=dcndl&onlyBib=true&recordPacking=xml&maximumRecords=1"
              "&query=isbn%3D9784797350999");
    EXPECT_EQ(OpenBdRequestUrl("https://api.openbd.jp/v1/get", "9784797350999"),
              "https://api.openbd.jp/v1/get?isbn=9784797350999");
    EXPECT_EQ(OpenBdRequestUrl("http://127.0.0.1:1/get?x=1", "9784797350999"),
              "http://127.0.0.1:1/get?x=1&isbn=9784797350999");
    // {isbn} in the template is replaced; without it, the code and .jpg are appended to the base.
    EXPECT_EQ(ThumbnailRequestUrl("https://ndlsearch.ndl.go.jp/thumbnail/{isbn}.jpg", "9784797350999"),
              "https://ndlsearch.ndl.go.jp/thumbnail/9784797350999.jpg");
    EXPECT_EQ(ThumbnailRequestUrl("http://localhost:8/t/", "9784797350999"),
              "http://localhost:8/t/9784797350999.jpg");
}

TEST(NdlOpenBd, RecordsGiveCCodeAndDescription)
{
    const auto full = ParseOpenBdAnswer(readData("openbd_get_isbn_9784048926690.json"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->cCode, "0193");
    // rfind(text, 0) == 0 checks only that the description starts with the text. The ONIX-only
    // file yields both values as well.
    EXPECT_EQ(full->description.rfind("二〇九七年三月。", 0), 0u) << full->description;

    const auto onix = ParseOpenBdAnswer(readData("openbd_onix_only_isbn_9784797386295.json"));
    ASSERT_TRUE(onix);
    EXPECT_EQ(onix->cCode, "0055");
    EXPECT_EQ(onix->description.rfind("いちばん売れているRuby入門書の決定版。", 0), 0u) << onix->description;
}

TEST(NdlOpenBd, NullAndBadAnswersGiveNothing)
{
    // A null entry, an empty array, truncated JSON and a bare number all give no result.
    for (const char *text : {"[null]", "null", "[]", "", "{", "[{\"onix\":", "42"})
        EXPECT_FALSE(ParseOpenBdAnswer(text)) << text;
    // Wrong shapes inside a record: no crash, nothing taken.
    const auto odd = ParseOpenBdAnswer(R"([{"onix":{"DescriptiveDetail":{"Subject":{"a":1}},
        "CollateralDetail":{"TextContent":[1,"x",{"TextType":3,"Text":"t"}]}}}])");
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->cCode, "");
    EXPECT_EQ(odd->description, "");
    // A top-level object is read as a record, but C12 is not taken as a code, so cCode stays
    // empty.
    const auto badCode = ParseOpenBdAnswer(R"({"DescriptiveDetail":{"Subject":[{"SubjectSchemeIdentifier":"78","SubjectCode":"C12"}]}})");
    ASSERT_TRUE(badCode);
    EXPECT_EQ(badCode->cCode, "");
}

TEST(NdlOpenBd, FillsOnlyWhatNdlLeftEmpty)
{
    ResultFields row;
    row[fMemo] = "NDLの内容";
    // Only empty items are filled: the code is written and the NDL memo stays.
    ApplyOpenBd(row, OpenBdInfo{"0193", "openBDの内容"});
    EXPECT_EQ(row[fKindCD], "0193");
    EXPECT_EQ(row[fMemo], "NDLの内容");
}

TEST(NdlIni, ValuesBySectionAndKeyIgnoringCase)
{
    // Section and key names match without case. Spaces around key and value are trimmed, and both
    // \r\n and \n end lines.
    const std::string ini = "; comment\r\n[NDL]\r\n SruUrl = http://127.0.0.1:9/sru \r\n[openBD]\nenabled=0\n";
    EXPECT_EQ(IniValue(ini, "ndl", "SRUURL").value_or("?"), "http://127.0.0.1:9/sru");
    EXPECT_EQ(IniValue(ini, "openBD", "Enabled").value_or("?"), "0");
    // A key that exists only in another section, or a missing section, gives no value rather than
    // an empty string.
    EXPECT_FALSE(IniValue(ini, "NDL", "Enabled"));
    EXPECT_FALSE(IniValue(ini, "Other", "SruUrl"));
}
