// The lookup entry point's work against a local HTTPS stand-in of the
// service that checks every signature.
#include "Lookup.h"
#include "Paapi.h"
#include "PluginTestSupport.h"
#include "ResultMapping.h"
#include "TextUtil.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

using namespace bibfetch;
using namespace bibfetch::test;

namespace {

// Drives the plug-in's lookup entry point in-process against a local HTTPS server that checks each
// request's signature. Checks the result rows, the files left behind, the messages shown through
// the host exports and what went over the wire. The Lookup fixture gives each test its own
// folders, clears the environment keys and the host log, and writes bibfetch.ini pointing at the
// server. Each Run binds the host exports, looks up the codes and returns the result file's lines.
// The told-once mark lives beside the result file.
const fs::path kAnswers = fs::path(KORVEL_TEST_DATA) / "paapi5";
const std::string kBook = (kAnswers / "sample-response.jp-book.SYNTHETIC.json").string();

// The plug-in also takes keys from these variables; SetupProblem below accepts a partner tag set
// only here. Clearing them makes each test start from the ini file alone.
void UnsetBibfetchEnvironment()
{
    for (const char *name : {"BIBFETCH_ACCESS_KEY", "BIBFETCH_SECRET_KEY", "BIBFETCH_PARTNER_TAG",
                             "BIBFETCH_ENDPOINT", "BIBFETCH_MARKETPLACE", "BIBFETCH_CA_FILE"})
        unsetenv(name);
}

class Lookup : public testing::Test {
protected:
    TempDir data, temp, plugins, program, bodies;

    // HostLog is shared by every test in the process, so the calls and messages a test counts must
    // start empty.
    void SetUp() override
    {
        UnsetBibfetchEnvironment();
        ResetHostLog();
    }

    // Passing another secret leaves everything else unchanged, so only the signature comes out
    // wrong.
    void Configure(const PaapiTestServer &server, const std::string &secret = PaapiTestServer::kSecretKey)
    {
        WriteFile(plugins.path / "bibfetch.ini",
                  "[PAAPI]\nAccessKey=" + std::string(PaapiTestServer::kAccessKey) + "\nSecretKey=" + secret
                      + "\nPartnerTag=korvel-22\nEndpoint=" + server.endpoint() + "\nCaFile=" + server.caFile()
                      + "\n");
    }

    std::string ResultPath() const { return (temp.path / "Temp.dat").string(); }

    std::vector<std::string> Run(const std::string &codes) { return RunWithResultIn(temp, codes); }

    // The result file goes to `folder`: a folder of its own is a fresh host.
    std::vector<std::string> RunWithResultIn(const TempDir &folder, const std::string &codes)
    {
        const std::string resultPath = (folder.path / "Temp.dat").string();
        LookupContext context {data.str(), resultPath, plugins.str(), program.str(), 0};
        // A failed bind is only an expected failure; the lookup still runs.
        HostExports host;
        EXPECT_TRUE(BindHostExports(host));
        LookupCodes(context, codes, &host);
        ReleaseHostExports(host);
        return ReadResultLines(resultPath);
    }

    // Files the plug-in left beside the result file.
    std::vector<std::string> MarksBesideResult() const
    {
        std::vector<std::string> files = ListFiles(temp.path);
        files.erase(std::remove(files.begin(), files.end(), "Temp.dat"), files.end());
        return files;
    }

    // Writes a made-up answer body and returns its path, the form a PaapiTestServer answer takes.
    std::string Body(const std::string &name, const std::string &text)
    {
        WriteFile(bodies.path / name, text);
        return (bodies.path / name).string();
    }
};

TEST_F(Lookup, BookFoundOverHttpsFillsTheRowFieldByField)
{
    PaapiTestServer server({{"4000000004", 200, kBook}});
    Configure(server);
    // The host's own entry defaults, UTF-16LE as the host writes them.
    WriteFile(program.path / "Setting.ini",
              "\xFF\xFE" + Utf8ToUtf16LE("[Entry]\r\nPurachaseSet=予約\r\nTaxSet=1\r\n"));

    const std::vector<std::string> lines = Run("9784000000000");
    ASSERT_EQ(lines.size(), 1u);
    const std::vector<std::string> f = SplitLineFields(lines[0]);
    // Every row has 71 fields, whatever the answer held.
    ASSERT_EQ(f.size(), 71u);
    EXPECT_EQ(f[0], "9784000000000");
    EXPECT_EQ(f[1], "サンプル書名");
    EXPECT_EQ(f[5], "山田 太郎");
    EXPECT_EQ(f[7], "");
    EXPECT_EQ(f[12], "サンプル出版");
    EXPECT_EQ(f[15], "単行本");
    EXPECT_EQ(f[16], "https://www.amazon.co.jp/dp/4000000004?tag=example-22&linkCode=ogi&th=1&psc=1");
    EXPECT_EQ(f[20], "予約");
    EXPECT_EQ(f[21], "1540");
    EXPECT_EQ(f[22], "1");
    EXPECT_EQ(f[24], "1");
    // Each date is split over three fields: year, month and day.
    EXPECT_EQ(f[25] + "/" + f[26] + "/" + f[27], "2015/08/28");
    EXPECT_EQ(f[32] + "/" + f[33] + "/" + f[34], "2015/08/28");
    EXPECT_EQ(f[35], "320");
    EXPECT_EQ(f[37], "https://m.media-amazon.com/images/I/00000000000._SL500_.jpg");
    EXPECT_EQ(f[46], "既読");
    // The host's check export is asked about the 13-digit code once; the request itself names item
    // 4000000004.
    EXPECT_EQ(HostLog().asinChecks, std::vector<std::string> {"9784000000000"});

    // What went over the wire: signed correctly, the headers PA-API 5.0
    // signs, in the order they are signed, and the exact body.
    const std::vector<std::string> log = server.requestLog();
    ASSERT_EQ(log.size(), 1u);
    const nlohmann::json request = nlohmann::json::parse(log[0]);
    EXPECT_TRUE(request["signature_ok"].get<bool>());
    EXPECT_EQ(request["path"], "/paapi5/getitems");
    std::vector<std::string> names;
    for (const auto &header : request["headers"]) {
        std::string name = header[0].get<std::string>();
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        if (name != "content-length") // the client's own business
            names.push_back(name);
    }
    // libcurl always writes the request's host line first; the other headers
    // follow in the order they were signed, the authorization last, and
    // nothing else.
    EXPECT_EQ(names, (std::vector<std::string> {"host", "content-encoding", "content-type", "x-amz-date",
                                                "x-amz-target", "authorization"}));
    PaapiSettings settings;
    settings.partnerTag = "korvel-22";
    // The body must equal what BuildGetItemsBody makes for the ISBN-10 with only the partner tag
    // set, so any change to the body builder shows up here.
    EXPECT_EQ(request["body"], BuildGetItemsBody("4000000004", settings));

    // The raw answer stays behind as UTF-8 with byte-order mark.
    EXPECT_EQ(ReadFile(data.path / "dldata.txt"), "\xEF\xBB\xBF" + ReadFile(kBook));
    // A found book leaves no told-once mark: temp holds only the result file.
    EXPECT_EQ(ListFiles(data.path), std::vector<std::string> {"dldata.txt"});
    EXPECT_EQ(ListFiles(temp.path), std::vector<std::string> {"Temp.dat"});
    // Nothing is shown to the user when the lookup succeeds.
    EXPECT_TRUE(HostLog().messages.empty());
}

TEST_F(Lookup, ThreeCodesOfWhichTheSecondIsNotABookCodeGiveTwoRowsInOrder)
{
    PaapiTestServer server({{"4000000004", 200, kBook},
                            {"B084Q4T9NM", 200, (kAnswers / "sample-response.partial-success-with-errors.it.json").string()}});
    Configure(server);
    // Codes may be separated by CRLF or by LF.
    const std::vector<std::string> lines = Run("B084Q4T9NM\r\n4912345678904\n9784000000000");
    // 4912345678904 is not a book code, so it gives no row and no request, yet it still goes to
    // the host's check export. The remaining rows keep input order.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(SplitLineFields(lines[0])[0], "B084Q4T9NM");
    // The escaped quote of the title arrives decoded and stored as ”.
    EXPECT_EQ(SplitLineFields(lines[0])[1].substr(0, 35), "Sony KD-49XH9505 - Televisore 49”");
    EXPECT_EQ(SplitLineFields(lines[1])[0], "9784000000000");
    // An ASIN goes out unchanged, without asking the host.
    EXPECT_EQ(HostLog().asinChecks, (std::vector<std::string> {"4912345678904", "9784000000000"}));
    // Two requests: one for the ASIN and one for the book.
    EXPECT_EQ(server.requestLog().size(), 2u);
}

TEST_F(Lookup, TwentySixDigitCodeTakesClassCodeAndPriceFromTheSecondBarcode)
{
    const std::string noPrice = Body("no-price.json", R"({"ItemsResult":{"Items":[{"ASIN":"4000000004",
        "ItemInfo":{"Title":{"DisplayValue":"値段なし"}}}]}})");
    PaapiTestServer server({{"4000000004", 200, noPrice}});
    Configure(server);
    // A 13-digit book code is followed by the second barcode 1920193005003. f[10] takes 0193 from
    // it, and f[21] takes 500 because the answer carries no price.
    const std::vector<std::string> lines = Run("97840000000001920193005003");
    ASSERT_EQ(lines.size(), 1u);
    const std::vector<std::string> f = SplitLineFields(lines[0]);
    EXPECT_EQ(f[0], "9784000000000");
    EXPECT_EQ(f[10], "0193");
    EXPECT_EQ(f[21], "500");
    // The answer has no product URL, so the link is built from the item id.
    EXPECT_EQ(f[16], "http://www.amazon.co.jp/exec/obidos/ASIN/4000000004") << "fallback product link";
    // There is no Setting.ini in the program folder, so the purchase and tax fields take 購入 and 0.
    EXPECT_EQ(f[20], "購入");
    EXPECT_EQ(f[22], "0");
}

TEST_F(Lookup, ErrorAnswersGiveNoRowAndBadKeysAndThrottlingAreToldOncePerRun)
{
    const std::string denied = Body("403.json",
        R"({"__type":"com.amazon.paapi5#AccessDeniedException","Errors":[{"Code":"AccessDenied","Message":"denied"}]})");
    PaapiTestServer server({
        {"B01180YUXS", 200, (kAnswers / "sample-error.item-not-accessible.json").string()},
        {"B07VMG4ZL5", 200, (kAnswers / "sample-response.partial-success-with-errors.it.json").string()},
        {"B0403DENY0", 403, denied},
        {"B0429SLOW0", 429, (kAnswers / "sample-error.429-too-many-requests.json").string()},
    });
    Configure(server);
    testing::internal::CaptureStderr();
    // One code each for a not-accessible item, a partial success with an invalid-parameter error,
    // a 403 and a 429. None of them gives a row.
    std::vector<std::string> lines = Run("B01180YUXS\nB07VMG4ZL5\nB0403DENY0\nB0429SLOW0");
    // The same result folder means the same run, so the repeated 403 and 429 add no further
    // messages.
    lines = Run("B0403DENY0\nB0429SLOW0"); // the host passes one code per call; the run goes on
    const std::string errors = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(lines.empty());
    // An empty result is still written, holding only the UTF-16LE byte-order mark.
    EXPECT_EQ(ReadFile(ResultPath()), "\xFF\xFE");
    // Only the refused keys (403) and throttling (429) reach the user, once each; the item errors
    // go to stderr only.
    ASSERT_EQ(HostLog().messages.size(), 2u);
    EXPECT_NE(HostLog().messages[0].find("403"), std::string::npos);
    EXPECT_NE(HostLog().messages[1].find("429"), std::string::npos);
    for (const char *reason : {"ItemNotAccessible", "InvalidParameterValue", "HTTP 403", "HTTP 429"})
        EXPECT_NE(errors.find(reason), std::string::npos) << reason;
    // Stderr never carries the secret key.
    EXPECT_EQ(errors.find(PaapiTestServer::kSecretKey), std::string::npos);
    // The error answer stays for inspection.
    EXPECT_NE(ReadFile(data.path / "dldata.txt").find("TooManyRequests"), std::string::npos);
}

TEST_F(Lookup, WrongSecretIsRefusedByTheSignatureCheck)
{
    PaapiTestServer server({{"4000000004", 200, kBook}});
    // Only the secret differs from the server's, so the signature check fails: one request, one
    // message and no row.
    Configure(server, "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEZ");
    EXPECT_TRUE(Run("9784000000000").empty());
    ASSERT_EQ(server.requestLog().size(), 1u);
    EXPECT_FALSE(nlohmann::json::parse(server.requestLog()[0])["signature_ok"].get<bool>());
    ASSERT_EQ(HostLog().messages.size(), 1u);
    // The saved answer does not contain the configured secret.
    EXPECT_EQ(ReadFile(data.path / "dldata.txt").find("wJalrXUtnFEMI"), std::string::npos);
}

TEST_F(Lookup, MalformedAnswersWriteNothingButTheTwoFiles)
{
    const std::string good = ReadFile(kBook);
    // ID and TITLE are replaced by the item id and the raw JSON text of the title.
    const std::string item = R"({"ItemsResult":{"Items":[{"ASIN":"ID","ItemInfo":{"Title":{"DisplayValue":TITLE}}}]}})";
    auto withTitle = [&](const std::string &id, const std::string &title) {
        std::string text = item;
        text.replace(text.find("ID"), 2, id);
        text.replace(text.find("TITLE"), 5, title);
        return text;
    };
    struct Case {
        const char *id;
        std::string body;
        const char *title; // nullptr: no row
    };
    std::string huge = "\"";
    for (int i = 0; i < 200000; ++i)
        huge += "\\\"\\\\";
    huge += "\"";
    // The first five cases are answers cut at a third, Items not an array, no Items, empty Items
    // and an empty body, and none gives a row. In the quoted title each " becomes ” and the comma
    // becomes ，, while backslashes and ../ stay as text. A numeric title gives a row with an empty
    // title.
    const std::vector<Case> cases = {
        {"B0MAL00001", good.substr(0, good.size() / 3), nullptr},
        {"B0MAL00002", R"({"ItemsResult":{"Items":"B0MAL00002"}})", nullptr},
        {"B0MAL00003", R"({"ItemsResult":{}})", nullptr},
        {"B0MAL00004", R"({"ItemsResult":{"Items":[]}})", nullptr},
        {"B0MAL00005", "", nullptr},
        {"B0MAL00006", withTitle("B0MAL00006", R"("a \"quoted\" \\path\\ ../../x, y")"),
         "a ”quoted” \\path\\ ../../x， y"},
        {"B0MAL00007", withTitle("B0MAL00007", "12345"), ""},
        {"B0MAL00008", withTitle("B0MAL00008", huge), "huge"},
    };
    // Each case gets its own answer file and its code on a line of its own, and all are looked up
    // in one Run.
    std::vector<PaapiTestServer::Answer> answers;
    std::string codes;
    for (const Case &c : cases) {
        answers.push_back({c.id, 200, Body(std::string(c.id) + ".json", c.body)});
        codes += std::string(c.id) + "\n";
    }
    PaapiTestServer server(answers);
    Configure(server);
    const std::vector<std::string> lines = Run(codes);

    // Rows come only for cases with a title, in case order.
    std::vector<const Case *> withRow;
    for (const Case &c : cases)
        if (c.title)
            withRow.push_back(&c);
    ASSERT_EQ(lines.size(), withRow.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> f = SplitLineFields(lines[i]);
        ASSERT_EQ(f.size(), 71u) << withRow[i]->id;
        EXPECT_EQ(f[0], withRow[i]->id);
        // The decoded title is cut to at most kMaxFieldBytes*3 bytes. Its first quote becomes the
        // three-byte ”, followed by a backslash, four bytes in all.
        if (std::string(withRow[i]->title) == "huge") {
            EXPECT_LE(f[1].size(), kMaxFieldBytes * 3);
            EXPECT_EQ(f[1].substr(0, 4), "”\\");
        } else {
            EXPECT_EQ(f[1], withRow[i]->title);
        }
    }
    // Whatever the answer holds, nothing but the result and the raw answer is written in any
    // folder.
    EXPECT_EQ(ListFiles(data.path), std::vector<std::string> {"dldata.txt"});
    EXPECT_EQ(ListFiles(temp.path), std::vector<std::string> {"Temp.dat"});
    EXPECT_EQ(ListFiles(plugins.path), std::vector<std::string> {"bibfetch.ini"});
    EXPECT_EQ(ListFiles(program.path), std::vector<std::string> {});
    // Every code is requested, the broken answers included.
    EXPECT_EQ(server.requestLog().size(), cases.size());
}

TEST_F(Lookup, WithoutKeysNothingIsAskedAndNothingIsSaid)
{
    testing::internal::CaptureStderr();
    // Without keys the codes are not even checked with the host, and nothing is requested, shown
    // or saved.
    EXPECT_TRUE(Run("9784000000000").empty());
    EXPECT_TRUE(Run("9784000000001\nB000000001").empty());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The result file still exists, holding only the byte-order mark.
    EXPECT_EQ(ReadFile(ResultPath()), "\xFF\xFE");
    EXPECT_TRUE(HostLog().asinChecks.empty()) << "the codes stay on the host's bulk list";
    EXPECT_TRUE(HostLog().messages.empty());
    EXPECT_FALSE(fs::exists(data.path / "dldata.txt"));
    EXPECT_EQ(ListFiles(temp.path), std::vector<std::string> {"Temp.dat"});

    // Half a set of keys is no set of keys.
    WriteFile(plugins.path / "bibfetch.ini", "[PAAPI]\nAccessKey=A\nSecretKey=S\n");
    // Missing only the partner tag stays silent too: no message.
    EXPECT_TRUE(Run("B000000001").empty());
    EXPECT_TRUE(HostLog().messages.empty());
}

TEST(SetupProblem, NamesTheMissingKeysUntilAllThreeAreSet)
{
    UnsetBibfetchEnvironment();
    TempDir plugins;
    // With no keys at all, the text names each key, the ini file and its section, and the
    // environment variable.
    const std::string problem = SetupProblem(plugins.str());
    for (const char *hint : {"AccessKey", "SecretKey", "PartnerTag", "bibfetch.ini", "[PAAPI]", "BIBFETCH_ACCESS_KEY"})
        EXPECT_NE(problem.find(hint), std::string::npos) << hint;
    // The text must fit under 254 bytes in CP932 and convert back unchanged.
    EXPECT_LT(Utf8ToCp932(problem).size(), 254u);
    EXPECT_EQ(Cp932ToUtf8(Utf8ToCp932(problem)), problem) << "all of it has CP932 characters";

    // Two keys in the ini file are still not enough.
    WriteFile(plugins.path / "bibfetch.ini", "[PAAPI]\nAccessKey=A\nSecretKey=S\n");
    EXPECT_NE(SetupProblem(plugins.str()), "");
    // The third key from the environment completes the set, so the two sources combine.
    setenv("BIBFETCH_PARTNER_TAG", "korvel-22", 1);
    EXPECT_EQ(SetupProblem(plugins.str()), "");
    // setenv lasts for the whole process, so the variable is cleared for the tests that follow.
    UnsetBibfetchEnvironment();
}

// Keys the service refuses are told once per run of the program, whatever
// form the refusal takes; other errors are not the user's to fix.
TEST_F(Lookup, RefusedKeysAreToldOnceAndOtherErrorsNotAtAll)
{
    struct Case {
        const char *itemId;
        int status;
        const char *code;
        const char *toldText; // nullptr: not told
    };
    // Refusals are told by status for 401 and 403, and by error code for the 400 answers about the
    // partner tag or the signature. A 400 invalid parameter, a 404 and a 500 are not told.
    const Case cases[] = {
        {"B0REFUSE01", 401, "UnrecognizedClient", "HTTP 401"},
        {"B0REFUSE02", 403, "AccessDenied", "HTTP 403"},
        {"B0REFUSE03", 400, "InvalidPartnerTag", "InvalidPartnerTag"},
        {"B0REFUSE04", 400, "IncompleteSignature", "IncompleteSignature"},
        {"B0REFUSE05", 401, "InvalidSignature", "HTTP 401"},
        {"B0REFUSE06", 400, "InvalidParameterValue", nullptr},
        {"B0REFUSE07", 404, "ResourceNotFound", nullptr},
        {"B0REFUSE08", 500, "InternalFailure", nullptr},
    };
    std::vector<PaapiTestServer::Answer> answers;
    for (const Case &c : cases)
        answers.push_back({c.itemId, c.status,
                           Body(std::string(c.itemId) + ".json",
                                std::string(R"({"Errors":[{"Code":")") + c.code + R"(","Message":"refused"}]})")});
    PaapiTestServer server(answers);
    Configure(server);
    testing::internal::CaptureStderr();
    for (const Case &c : cases) {
        ResetHostLog();
        // A fresh folder starts a new run. Three lookups in it, two codes in the first call and
        // one in the second, give at most one message.
        const TempDir host; // a program run of its own
        EXPECT_TRUE(RunWithResultIn(host, std::string(c.itemId) + "\n" + c.itemId).empty());
        EXPECT_TRUE(RunWithResultIn(host, c.itemId).empty());
        if (!c.toldText) {
            EXPECT_TRUE(HostLog().messages.empty()) << c.code;
            continue;
        }
        EXPECT_EQ(HostLog().messages.size(), 1u) << c.code;
        for (const std::string &message : HostLog().messages) {
            EXPECT_NE(message.find(c.toldText), std::string::npos) << message;
            // Each message names bibfetch.ini, where the keys are fixed.
            EXPECT_NE(message.find("bibfetch.ini"), std::string::npos) << message;
        }
    }
    testing::internal::GetCapturedStderr();
}

// The mark that the user has been told lives exactly as long as the program:
// another process (a new run) is told again, and the marks of runs that have
// ended are cleared away.
TEST_F(Lookup, AnotherRunOfTheProgramIsToldAgain)
{
    const std::string denied = Body("403.json", R"({"Errors":[{"Code":"AccessDenied","Message":"denied"}]})");
    PaapiTestServer server({{"B0403DENY0", 403, denied}});
    Configure(server);
    auto messagesInNewRun = [&] {
        std::fflush(nullptr);
        // Flushing first keeps the child from writing the parent's buffered output a second time.
        const pid_t child = fork();
        if (child == 0) { // never back into the test runner
            try {
                ResetHostLog();
                Run("B0403DENY0");
                Run("B0403DENY0");
                // The child reports its message count as its exit status. Leaving through _exit
                // keeps the test runner's teardown from running in the child. 99 marks an
                // exception and -1 an abnormal end.
                _exit(static_cast<int>(HostLog().messages.size()));
            } catch (...) {
                _exit(99);
            }
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    testing::internal::CaptureStderr();
    Run("B0403DENY0");
    // The parent has already been told, yet each child, a separate process using the same temp
    // folder, is told once again.
    EXPECT_EQ(messagesInNewRun(), 1);
    EXPECT_EQ(messagesInNewRun(), 1);
    Run("B0403DENY0");
    testing::internal::GetCapturedStderr();

    // The parent's second lookup adds nothing, so this run still has one message.
    EXPECT_EQ(HostLog().messages.size(), 1u);
    // This run's mark and the last child's; the first child's went when the
    // second made its own.
    EXPECT_EQ(MarksBesideResult().size(), 2u);
    // Six requests: two by this process and two by each child.
    EXPECT_EQ(server.requestLog().size(), 6u) << "being told does not stop the lookups";
}

// The request goes the way the user set for the program (the host's
// ProxyForUrlFunc), through a real proxy that asks for a password.
TEST_F(Lookup, RequestGoesThroughTheUsersProxy)
{
    PaapiTestServer server({{"4000000004", 200, kBook}});
    Configure(server);
    TinyProxy proxy("korvel", "s3cret");
    // Environment proxies are cleared so that only the host's setting can route the request.
    const ScopedEnv noEnvironmentProxy("https_proxy", nullptr);
    const ScopedEnv noEnvironmentProxyUpper("HTTPS_PROXY", nullptr);

    // The last value is the proxy authorisation in the form the plug-in sends it.
    SetHostProxy({KORVEL_PROXY_EXPLICIT, proxy.address(), "", "Basic a21icsWcAvYlV2VucD=="});
    EXPECT_EQ(Run("9784000000000").size(), 1u);
    // The plug-in asks the host once, with the full request URL.
    EXPECT_EQ(HostLog().proxyQueries, std::vector<std::string> {server.endpoint() + "/paapi5/getitems"});
    const std::string port = server.endpoint().substr(server.endpoint().rfind(':') + 1);
    // The proxy log shows a CONNECT tunnel to the server's port, which is taken from after the
    // endpoint's last colon.
    EXPECT_NE(proxy.log().find("CONNECT 127.0.0.1:" + port), std::string::npos) << proxy.log();
    ASSERT_EQ(server.requestLog().size(), 1u);
    const std::string seen = server.requestLog()[0];
    EXPECT_EQ(seen.find("a21icsWcAvYlV2VucD"), std::string::npos) << "the proxy password stays with the proxy";

    // Without the password the proxy turns the request away.
    SetHostProxy({KORVEL_PROXY_EXPLICIT, proxy.address(), "", ""});
    testing::internal::CaptureStderr();
    // Without credentials the proxy refuses, the lookup finds no answer, and the server sees no
    // further request.
    EXPECT_TRUE(Run("9784000000000").empty());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no answer"), std::string::npos);
    EXPECT_EQ(server.requestLog().size(), 1u);
}

TEST_F(Lookup, DirectConnectionIgnoresTheEnvironmentsProxy)
{
    PaapiTestServer server({{"4000000004", 200, kBook}});
    Configure(server);
    // A proxy nobody listens on, reached only when the environment counts.
    const ScopedEnv deadProxy("https_proxy", "http://127.0.0.1:1");
    // no_proxy is cleared so that the dead proxy would also apply to 127.0.0.1.
    const ScopedEnv noBypass("no_proxy", nullptr);
    const ScopedEnv noBypassUpper("NO_PROXY", nullptr);

    // Direct mode ignores https_proxy and reaches the server.
    SetHostProxy({KORVEL_PROXY_DIRECT, "", "", ""});
    EXPECT_EQ(Run("9784000000000").size(), 1u);

    // Environment mode goes to the dead proxy, so nothing arrives and no row is written.
    SetHostProxy({KORVEL_PROXY_ENVIRONMENT, "", "", ""});
    testing::internal::CaptureStderr();
    EXPECT_TRUE(Run("9784000000000").empty());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(server.requestLog().size(), 1u);
}

TEST_F(Lookup, PlainHttpOnlyToTheLocalMachine)
{
    PaapiTestServer server({{"4000000004", 200, kBook}}, /*https=*/false);
    Configure(server);
    EXPECT_EQ(Run("9784000000000").size(), 1u);

    // A plain-HTTP endpoint on another host is refused before any request, and one message names
    // http.
    WriteFile(plugins.path / "bibfetch.ini",
              "[PAAPI]\nAccessKey=A\nSecretKey=S\nPartnerTag=t-22\nEndpoint=http://webservices.amazon.co.jp\n");
    EXPECT_TRUE(Run("9784000000000").empty());
    ASSERT_EQ(HostLog().messages.size(), 1u);
    EXPECT_NE(HostLog().messages[0].find("http"), std::string::npos);
    EXPECT_EQ(server.requestLog().size(), 1u);
}

TEST_F(Lookup, NoAnswerGivesNoRow)
{
    // A port nobody listens on: bind one, note it, close it.
    WriteFile(plugins.path / "bibfetch.ini",
              "[PAAPI]\nAccessKey=A\nSecretKey=S\nPartnerTag=t-22\nEndpoint=https://127.0.0.1:1\n");
    testing::internal::CaptureStderr();
    // With nothing behind the endpoint, stderr reports no answer, no raw answer is saved, and the
    // user is not told, since the keys are not at fault.
    EXPECT_TRUE(Run("B000000001").empty());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no answer"), std::string::npos);
    EXPECT_FALSE(fs::exists(data.path / "dldata.txt"));
    EXPECT_TRUE(HostLog().messages.empty());
}

TEST_F(Lookup, AnswerFarLargerThanAnyRealOneIsBrokenOff)
{
    // The answer is over 17 MiB.
    const std::string flood = Body("flood.json", "{\"x\":\"" + std::string(17 * 1024 * 1024, 'a') + "\"}");
    PaapiTestServer server({{"B0FLOOD001", 200, flood}});
    Configure(server);
    testing::internal::CaptureStderr();
    // The download is broken off, so it counts as no answer and nothing is saved.
    EXPECT_TRUE(Run("B0FLOOD001").empty());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no answer"), std::string::npos);
    EXPECT_FALSE(fs::exists(data.path / "dldata.txt"));
}

} // namespace
