// Signing checked against the public AWS Signature Version 4 test suite and
// a known-answer GetItems case, byte for byte.
#include "Paapi.h"
#include "PluginTestSupport.h"
#include "SigV4.h"
#include "TextUtil.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace bibfetch;
using namespace bibfetch::test;

namespace {

const fs::path kSuite = fs::path(KORVEL_TEST_DATA) / "sigv4" / "aws-sig-v4-test-suite";
// In the suite's two form cases the string to sign does not hash the
// canonical request beside it; the corrected variant holds consistent files.
const fs::path kSuiteFixed = fs::path(KORVEL_TEST_DATA) / "sigv4" / "aws-sig-v4-test-suite.bazel-variant";

// A .req file: request line, headers (continuation lines fold into the
// previous header as further values), an empty line, the body.
SigV4Request ParseReq(const std::string &text)
{
    // Each line is cut at '\n' and has a trailing '\r' removed, so files with CRLF and LF line
    // ends parse alike; lines gather until the first empty line that follows at least one line.
    SigV4Request request;
    std::vector<std::string> lines;
    std::size_t pos = 0;
    std::size_t bodyStart = std::string::npos;
    // Using <= lets a last line without a newline be read. When the text ends in '\n', pos reaches
    // text.size(), one more empty line is read, and bodyStart becomes size + 1, which the check
    // below treats as "no body".
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        pos = end + 1;
        // An empty line seen before any other line is kept as the request line. Only a later empty
        // line ends the headers, and the body starts right after it.
        if (line.empty() && !lines.empty()) {
            bodyStart = pos;
            break;
        }
        lines.push_back(line);
    }
    // bodyStart is npos when no empty line was found, or size + 1 when the blank line was the very
    // end of the text; in both cases the body stays empty.
    if (bodyStart != std::string::npos && bodyStart <= text.size())
        request.body = text.substr(bodyStart);
    // at() throws std::out_of_range on an empty text rather than reading past the vector.
    const std::string &first = lines.at(0);
    const std::size_t space = first.find(' ');
    // rfind takes the last " HTTP/", so a path with spaces survives: "GET /example space/
    // HTTP/1.1" gives method "GET" and target "/example space/".
    const std::size_t version = first.rfind(" HTTP/");
    request.method = first.substr(0, space);
    const std::string target = first.substr(space + 1, version - space - 1);
    // The target splits at the first '?'. The rest, including any later '?', is kept as the raw,
    // undecoded query.
    const std::size_t question = target.find('?');
    request.path = target.substr(0, question);
    if (question != std::string::npos)
        request.query = target.substr(question + 1);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        // A line that starts with a space or tab becomes a second entry under the previous
        // header's name, and its leading whitespace is kept. It is not appended to the earlier
        // value.
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            request.headers.emplace_back(request.headers.back().first, line);
            continue;
        }
        const std::size_t colon = line.find(':');
        // Only the first colon splits the line. Spaces after it stay in the value, because no
        // trimming happens here.
        request.headers.emplace_back(line.substr(0, colon), line.substr(colon + 1));
    }
    return request;
}

std::vector<fs::path> SuiteCases()
{
    std::vector<fs::path> cases;
    // The walk is recursive, so .req files in nested folders are found too. The case is the folder
    // that holds the file, not the file itself.
    for (const auto &entry : fs::recursive_directory_iterator(kSuite)) {
        if (entry.path().extension() != ".req")
            continue;
        const fs::path folder = entry.path().parent_path();
        // A corrected case is matched by folder name alone and replaces the suite folder of the
        // same name.
        const fs::path fixed = kSuiteFixed / folder.filename();
        cases.push_back(fs::exists(fixed) ? fixed : folder);
    }
    // Sorting fixes the order of the cases and of their generated test names, whatever order the
    // directory walk returns.
    std::sort(cases.begin(), cases.end());
    return cases;
}

std::string CaseName(const testing::TestParamInfo<fs::path> &info)
{
    std::string name = info.param.filename().string();
    // gtest allows only letters, digits and underscores in parameter names, so "get-vanilla"
    // becomes "get_vanilla".
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

class SigV4Suite : public testing::TestWithParam<fs::path> {};

TEST_P(SigV4Suite, CanonicalRequestStringToSignAndSignatureMatchByteForByte)
{
    const fs::path folder = GetParam();
    const std::string name = folder.filename().string();
    const SigV4Request request = ParseReq(ReadFile(folder / (name + ".req")));
    // Every suite case is signed with the same date, region and service, so one scope serves them
    // all.
    const SigV4Scope scope {"20150830T123600Z", "us-east-1", "service"};
    const SigV4Result result = SignRequest(request, scope, "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY");

    EXPECT_EQ(result.canonicalRequest, ReadFile(folder / (name + ".creq")));
    EXPECT_EQ(result.stringToSign, ReadFile(folder / (name + ".sts")));
    // The suite writes ", " between the parts; the plug-in sends no space.
    std::string authz = ReadFile(folder / (name + ".authz"));
    // Each pass erases the space at at + 1 and keeps the comma, so "a, b, c" becomes "a,b,c". The
    // loop ends when no ", " is left.
    for (std::size_t at; (at = authz.find(", ")) != std::string::npos;)
        authz.erase(at + 1, 1);
    EXPECT_EQ(AuthorizationValue("AKIDEXAMPLE", scope, result), authz);
}

INSTANTIATE_TEST_SUITE_P(AwsTestSuite, SigV4Suite, testing::ValuesIn(SuiteCases()), CaseName);

// Pins the count so that a .req file that is lost, or a corrected folder that stops matching,
// shows up as a failure.
TEST(SigV4Suite, EveryCaseOfTheSuiteIsRun)
{
    // 31 request files, including both variants of the security-token case.
    EXPECT_EQ(SuiteCases().size(), 31u);
}

TEST(SigV4, DigestsAndSigningKeyMatchTheKnownAnswers)
{
    EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // RFC 4231 test case 2.
    const std::string jefe = "Jefe";
    // HmacSha256 takes the message first and the key second.
    EXPECT_EQ(ToHex(HmacSha256("what do ya want for nothing?", Bytes(jefe.begin(), jefe.end()))),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    const fs::path docs = fs::path(KORVEL_TEST_DATA) / "paapi5" / "known-answer-getitems-jp";
    const std::string keys = ReadFile(docs / "getitems-jp.keys.txt");
    // The signing key depends on the secret, the eight-digit date, the region and the service. The
    // date here matches the scope timestamp used elsewhere.
    const Bytes signing = SigningKey("wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", "20150830", "us-west-2",
                                     "ProductAdvertisingAPI");
    // The "kSigning=" prefix and the trailing "\n" make the hex match a whole value in the key
    // file, not just part of one.
    EXPECT_NE(keys.find("kSigning=" + ToHex(signing) + "\n"), std::string::npos);
}

TEST(SigV4, KnownAnswerGetItemsCase)
{
    const fs::path docs = fs::path(KORVEL_TEST_DATA) / "paapi5" / "known-answer-getitems-jp";
    const std::string body = ReadFile(docs / "getitems-jp.body.json");
    // The aggregate order is method, path, query (empty here), headers and body. The headers are
    // lowercase and already sorted, the same order the expected SignedHeaders list shows.
    const SigV4Request request {"POST", "/paapi5/getitems", "",
                                {{"content-encoding", "amz-1.0"},
                                 {"content-type", "application/json; charset=utf-8"},
                                 {"host", "webservices.amazon.co.jp"},
                                 {"x-amz-date", "20150830T123600Z"},
                                 {"x-amz-target", kTarget}},
                                body};
    // The credential below shows the date 20150830 taken from the scope timestamp, with kRegion
    // and kService as us-west-2 and ProductAdvertisingAPI.
    const SigV4Scope scope {"20150830T123600Z", kRegion, kService};
    const SigV4Result result = SignRequest(request, scope, "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY");
    EXPECT_EQ(result.canonicalRequest, ReadFile(docs / "getitems-jp.creq"));
    EXPECT_EQ(result.stringToSign, ReadFile(docs / "getitems-jp.sts"));
    EXPECT_EQ(result.signature, "76db65f71a098cd94c8568c77a21c31b30b2357758770502283cc274cf2386a0");
    // Unlike the suite's .authz files, the parts are joined by a bare comma.
    EXPECT_EQ(AuthorizationValue("AKIDEXAMPLE", scope, result),
              "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-west-2/ProductAdvertisingAPI/aws4_request,"
              "SignedHeaders=content-encoding;content-type;host;x-amz-date;x-amz-target,"
              "Signature=76db65f71a098cd94c8568c77a21c31b30b2357758770502283cc274cf2386a0");
}

TEST(GetItemsRequest, BodyHeadersAndSignatureAreExactlyAsSent)
{
    PaapiSettings settings;
    settings.accessKey = "AKIDEXAMPLE";
    settings.secretKey = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";
    settings.partnerTag = "example-22";
    Endpoint endpoint;
    std::string why;
    // The default endpoint has to parse; the expected URL below shows which host it resolves to.
    ASSERT_TRUE(ParseEndpoint(settings.endpoint, endpoint, why));
    // 2015-08-30 12:36:00 UTC
    const PreparedRequest request = PrepareGetItems("4000000004", settings, endpoint, 1440938160);

    EXPECT_EQ(request.url, "https://webservices.amazon.co.jp/paapi5/getitems");
    // The body is compared byte for byte because its SHA-256 goes into the canonical request. Any
    // change in field order or spacing would change the signature.
    EXPECT_EQ(request.body,
              R"({"ItemIds":["4000000004"],"Resources":["Images.Primary.Small","Images.Primary.Medium",)"
              R"("Images.Primary.Large","ItemInfo.ByLineInfo","ItemInfo.ContentInfo","ItemInfo.ContentRating",)"
              R"("ItemInfo.Classifications","ItemInfo.Features","ItemInfo.ManufactureInfo","ItemInfo.ProductInfo",)"
              R"("ItemInfo.Title","ItemInfo.TradeInInfo","Offers.Listings.Price"],"PartnerTag":"example-22",)"
              R"("PartnerType":"Associates","Marketplace":"www.amazon.co.jp","Operation":"GetItems"})");
    std::vector<std::string> names;
    for (const auto &header : request.headers)
        names.push_back(header.first);
    // Authorization comes last, after the five signed headers, and is not in the SignedHeaders
    // list.
    EXPECT_EQ(names, (std::vector<std::string> {"content-encoding", "content-type", "host", "x-amz-date",
                                                "x-amz-target", "Authorization"}));
    // Index 3 is x-amz-date, given in the basic ISO form built from the epoch seconds passed
    // above.
    EXPECT_EQ(request.headers[3].second, "20150830T123600Z");
    // One empty line for the empty query, one after the headers.
    EXPECT_EQ(request.signing.canonicalRequest,
              "POST\n/paapi5/getitems\n\ncontent-encoding:amz-1.0\ncontent-type:application/json; charset=utf-8\n"
              "host:webservices.amazon.co.jp\nx-amz-date:20150830T123600Z\n"
              "x-amz-target:com.amazon.paapi5.v1.ProductAdvertisingAPIv1.GetItems\n\n"
              "content-encoding;content-type;host;x-amz-date;x-amz-target\n"
              + Sha256Hex(request.body));
    // The names check above guarantees that back() is the Authorization header.
    const std::string &authorization = request.headers.back().second;
    EXPECT_NE(authorization.find(",SignedHeaders=content-encoding;content-type;host;x-amz-date;x-amz-target,Signature="),
              std::string::npos);
    EXPECT_EQ(authorization.find(", "), std::string::npos);
}

TEST(GetItemsRequest, EndpointRules)
{
    struct Case {
        const char *url;
        bool accepted;
        const char *host;
        const char *basePath;
    };
    const Case cases[] = {
        {"https://webservices.amazon.co.jp", true, "webservices.amazon.co.jp", ""},
        {"https://paapi.example.org/api/", true, "paapi.example.org", "/api"},
        {"http://127.0.0.1:8080", true, "127.0.0.1:8080", ""},
        {"http://localhost:9", true, "localhost:9", ""},
        {"http://webservices.amazon.co.jp", false, "", ""},
        {"http://127.0.0.1.evil.example", false, "", ""},
        {"ftp://127.0.0.1", false, "", ""},
        {"webservices.amazon.co.jp", false, "", ""},
    };
    for (const Case &c : cases) {
        Endpoint endpoint;
        std::string why;
        EXPECT_EQ(ParseEndpoint(c.url, endpoint, why), c.accepted) << c.url;
        if (c.accepted) {
            EXPECT_EQ(endpoint.host, c.host);
            EXPECT_EQ(endpoint.basePath, c.basePath);
        } else {
            // A refused endpoint has to come with a reason for the user.
            EXPECT_FALSE(why.empty());
        }
    }
}

TEST(GetItemsRequest, SettingsComeFromTheIniBesideThePluginAndTheEnvironmentOverrides)
{
    // Clears every override variable, so values from the developer's shell cannot leak into what
    // is loaded.
    for (const char *name : {"BIBFETCH_ACCESS_KEY", "BIBFETCH_SECRET_KEY", "BIBFETCH_PARTNER_TAG",
                             "BIBFETCH_ENDPOINT", "BIBFETCH_MARKETPLACE", "BIBFETCH_CA_FILE"})
        unsetenv(name);
    TempDir folder;
    // An empty folder holds no settings file, so this shows the defaults carry no keys.
    EXPECT_FALSE(LoadPaapiSettings(folder.str()).HasKeys()) << "no key may be built in";

    // UTF-16LE with byte-order mark, as the host writes settings files.
    const std::string ini = "[Other]\r\nAccessKey=WRONG\r\n[PAAPI]\r\naccesskey = AKIAFROMINI\r\n"
                            "SecretKey=secretFromIni\r\nPartnerTag=tag-22\r\nEndpoint=https://example.org\r\n";
    // The key "accesskey" is written in lowercase with spaces around '=', yet it is still read.
    // The AccessKey under [Other] is ignored, so only the [PAAPI] section counts.
    WriteFile(folder.path / "bibfetch.ini", "\xFF\xFE" + Utf8ToUtf16LE(ini));
    PaapiSettings settings = LoadPaapiSettings(folder.str());
    EXPECT_EQ(settings.accessKey, "AKIAFROMINI");
    EXPECT_EQ(settings.secretKey, "secretFromIni");
    EXPECT_EQ(settings.partnerTag, "tag-22");
    EXPECT_EQ(settings.endpoint, "https://example.org");
    // No Marketplace line is in the file, so the default stays.
    EXPECT_EQ(settings.marketplace, "www.amazon.co.jp");
    EXPECT_TRUE(settings.HasKeys());

    // The overrides apply key by key: the secret and the endpoint come from the environment, while
    // the access key still comes from the file.
    setenv("BIBFETCH_SECRET_KEY", "secretFromEnv", 1);
    setenv("BIBFETCH_ENDPOINT", "https://env.example.org", 1);
    settings = LoadPaapiSettings(folder.str());
    EXPECT_EQ(settings.secretKey, "secretFromEnv");
    EXPECT_EQ(settings.endpoint, "https://env.example.org");
    EXPECT_EQ(settings.accessKey, "AKIAFROMINI");
    // setenv changes the whole process, so the overrides are removed for the tests that follow.
    unsetenv("BIBFETCH_SECRET_KEY");
    unsetenv("BIBFETCH_ENDPOINT");
}

} // namespace
