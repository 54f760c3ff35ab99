// The built plug-in file, loaded as the host loads it, binding the fake host
// exports of this test program through the running program.
#include "KorvelPluginAbi.h"
#include "PluginTestSupport.h"
#include "TextUtil.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

using namespace bibfetch;
using namespace bibfetch::test;

namespace {

// The test loads the plug-in from the build tree, from the DLL folder where the host keeps it.
const std::string kPlugin = std::string(KORVEL_BINARY_DIR) + "/DLL/bibfetch.so";

class PluginLibrary : public testing::Test {
protected:
    void *library = nullptr;
    KorvelGetInfoFunc getInfo = nullptr;
    KorvelEntryFunc lookup = nullptr;

    void SetUp() override
    {
        // The plug-in reads these settings from the environment, so they are cleared first so that
        // one test's keys and endpoint cannot leak into the next.
        for (const char *name : {"BIBFETCH_ACCESS_KEY", "BIBFETCH_SECRET_KEY", "BIBFETCH_PARTNER_TAG",
                                 "BIBFETCH_ENDPOINT", "BIBFETCH_MARKETPLACE", "BIBFETCH_CA_FILE"})
            unsetenv(name);
        ResetHostLog();
        // RTLD_NOW resolves every symbol at load time, so a host export the plug-in cannot bind
        // fails here with dlerror's text, not in the middle of a lookup.
        library = dlopen(kPlugin.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        getInfo = reinterpret_cast<KorvelGetInfoFunc>(dlsym(library, KORVEL_GETINFO_NAME));
        lookup = reinterpret_cast<KorvelEntryFunc>(dlsym(library, "DownlaodFunc"));
        ASSERT_NE(getInfo, nullptr);
        ASSERT_NE(lookup, nullptr);
    }
    void TearDown() override
    {
        // library can be null when SetUp's assertion failed.
        if (library)
            dlclose(library);
    }
};

TEST_F(PluginLibrary, DescribesItselfAsALookupPlugin)
{
    // The first buffer is filled with R, and the test checks that getInfo leaves it unchanged.
    char reserved[KORVEL_INFO_BUFFER_SIZE];
    std::memset(reserved, 'R', sizeof reserved);
    char entry[KORVEL_INFO_BUFFER_SIZE] = {}, show[KORVEL_INFO_BUFFER_SIZE] = {},
         author[KORVEL_INFO_BUFFER_SIZE] = {}, version[KORVEL_INFO_BUFFER_SIZE] = {},
         kind[KORVEL_INFO_BUFFER_SIZE] = {};
    getInfo(reserved, entry, show, author, version, kind, KORVEL_INFO_BUFFER_SIZE);
    EXPECT_STREQ(entry, "DownlaodFunc");
    EXPECT_EQ(Cp932ToUtf8(show), "ISBN検索 Amazon.co.jp 本");
    EXPECT_STREQ(author, "TOVRIM");
    EXPECT_STREQ(version, "7.0.0");
    EXPECT_STREQ(kind, KORVEL_START_LOOKUP);
    EXPECT_EQ(std::string(reserved, sizeof reserved), std::string(sizeof reserved, 'R'));

    char small[8];
    std::memset(small, 'x', sizeof small);
    // With a size of 5, only "Down" and its terminator may be written, and byte 5 must keep its x.
    getInfo(reserved, small, show, author, version, kind, 5);
    EXPECT_EQ(std::string(small, 5), std::string("Down\0", 5));
    EXPECT_EQ(small[5], 'x');
}

TEST_F(PluginLibrary, LooksUpThroughTheLoadedLibraryWithSettingsFromTheEnvironment)
{
    // The server answers item 4000000004, the ASIN that the fake host's ASIN check derives from
    // the code 9784000000000 below.
    PaapiTestServer server({{"4000000004", 200,
                             (fs::path(KORVEL_TEST_DATA) / "paapi5" / "sample-response.jp-book.SYNTHETIC.json").string()}});
    setenv("BIBFETCH_ACCESS_KEY", PaapiTestServer::kAccessKey, 1);
    setenv("BIBFETCH_SECRET_KEY", PaapiTestServer::kSecretKey, 1);
    setenv("BIBFETCH_PARTNER_TAG", "korvel-22", 1);
    setenv("BIBFETCH_ENDPOINT", server.endpoint().c_str(), 1);
    setenv("BIBFETCH_CA_FILE", server.caFile().c_str(), 1);
    TempDir data, temp;
    const std::string result = (temp.path / "Temp.dat").string();
    // The stale contents must be replaced: the file is read back with exactly one line.
    WriteFile(result, "stale rows");

    lookup(data.str().c_str(), result.c_str(), "9784000000000");

    const std::vector<std::string> lines = ReadResultLines(result);
    ASSERT_EQ(lines.size(), 1u);
    const std::vector<std::string> f = SplitLineFields(lines[0]);
    EXPECT_EQ(f[0], "9784000000000");
    EXPECT_EQ(f[1], "サンプル書名");
    // 1540 is the price the sample answer yields in ResultMappingTest.
    EXPECT_EQ(f[21], "1540");
    EXPECT_EQ(HostLog().asinChecks, std::vector<std::string> {"9784000000000"});
    EXPECT_EQ(ListFiles(data.path), std::vector<std::string> {"dldata.txt"});
}

TEST_F(PluginLibrary, WithoutKeysTheStatusSaysWhyAndLookupsSayNothing)
{
    auto getStatus = reinterpret_cast<KorvelGetStatusFunc>(dlsym(library, KORVEL_GETSTATUS_NAME));
    ASSERT_NE(getStatus, nullptr);
    char status[KORVEL_INFO_BUFFER_SIZE] = {};
    getStatus(status, KORVEL_INFO_BUFFER_SIZE);
    EXPECT_EQ(Cp932ToUtf8(status),
              "PA-APIのキー（AccessKey・SecretKey・PartnerTag）が設定されていません"
              "（DLL/bibfetch.ini の [PAAPI] または環境変数 BIBFETCH_ACCESS_KEY など）");
    // A small buffer is cut between characters, never inside one.
    char small[12];
    std::memset(small, 'x', sizeof small);
    // Size 10 leaves room for 9 bytes. PA-API is 6 bytes and の is 2 in CP932, which makes 8. The
    // next character would need 10 bytes plus the terminator, so the cut falls before it.
    getStatus(small, 10);
    EXPECT_EQ(std::string(small), "PA-API" + Utf8ToCp932("の"));
    EXPECT_EQ(small[10], 'x');

    TempDir data, temp;
    const std::string result = (temp.path / "Temp.dat").string();
    // Each call is followed by an unload and a fresh load, as the host does, so state held only in
    // the loaded library does not last between calls.
    for (int call = 0; call < 3; ++call) {
        lookup(data.str().c_str(), result.c_str(), "9784000000000");
        dlclose(library); // the host unloads the plug-in after every call
        library = dlopen(kPlugin.c_str(), RTLD_NOW | RTLD_LOCAL);
        lookup = reinterpret_cast<KorvelEntryFunc>(dlsym(library, "DownlaodFunc"));
    }
    // Without keys the result file holds only the byte-order mark, and no message, ASIN check,
    // extra temp file or data file appears.
    EXPECT_EQ(ReadFile(result), "\xFF\xFE");
    EXPECT_TRUE(HostLog().messages.empty());
    EXPECT_TRUE(HostLog().asinChecks.empty());
    EXPECT_EQ(ListFiles(temp.path), std::vector<std::string> {"Temp.dat"});
    EXPECT_EQ(ListFiles(data.path), std::vector<std::string> {});

    setenv("BIBFETCH_ACCESS_KEY", "A", 1);
    setenv("BIBFETCH_SECRET_KEY", "S", 1);
    setenv("BIBFETCH_PARTNER_TAG", "t-22", 1);
    // The handle was replaced in the loop, so the status function is looked up again in the
    // currently loaded copy.
    getStatus = reinterpret_cast<KorvelGetStatusFunc>(dlsym(library, KORVEL_GETSTATUS_NAME));
    std::memset(status, 'x', sizeof status);
    getStatus(status, KORVEL_INFO_BUFFER_SIZE);
    EXPECT_STREQ(status, "");
}

TEST_F(PluginLibrary, RefusedKeysAreToldOnceAcrossLoads)
{
    PaapiTestServer server({{"4000000004", 200,
                             (fs::path(KORVEL_TEST_DATA) / "paapi5" / "sample-response.jp-book.SYNTHETIC.json").string()}});
    setenv("BIBFETCH_ACCESS_KEY", PaapiTestServer::kAccessKey, 1);
    // A secret the server does not accept, so every request is refused with 403.
    setenv("BIBFETCH_SECRET_KEY", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEZ", 1); // not the server's
    setenv("BIBFETCH_PARTNER_TAG", "korvel-22", 1);
    setenv("BIBFETCH_ENDPOINT", server.endpoint().c_str(), 1);
    setenv("BIBFETCH_CA_FILE", server.caFile().c_str(), 1);
    TempDir data, temp;
    const std::string result = (temp.path / "Temp.dat").string();
    // The plug-in's stderr output is captured and then discarded.
    testing::internal::CaptureStderr();
    for (int call = 0; call < 3; ++call) {
        lookup(data.str().c_str(), result.c_str(), "9784000000000");
        dlclose(library);
        library = dlopen(kPlugin.c_str(), RTLD_NOW | RTLD_LOCAL);
        lookup = reinterpret_cast<KorvelEntryFunc>(dlsym(library, "DownlaodFunc"));
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadFile(result), "\xFF\xFE");
    // Three loads send three requests, yet only one message reaches the host, so the refusal is
    // reported once across the reloads.
    EXPECT_EQ(server.requestLog().size(), 3u);
    ASSERT_EQ(HostLog().messages.size(), 1u);
    EXPECT_NE(HostLog().messages[0].find("HTTP 403"), std::string::npos);
}

TEST(PluginLibraryHost, WithoutHostExportsTheResultFileIsEmpty)
{
    TempDir data, temp;
    const std::string result = (temp.path / "Temp.dat").string();
    WriteFile(result, "stale rows");
    // The paths are quoted for the shell, and stderr is dropped. The bare host offers no exports,
    // and the command must still exit with status 0.
    const std::string command = std::string(BIBFETCH_BARE_HOST) + " '" + kPlugin + "' '" + data.str() + "' '"
        + result + "' 9784000000000 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadFile(result), "\xFF\xFE");
    EXPECT_EQ(ListFiles(data.path), std::vector<std::string> {});
}

} // namespace
