// The plug-in under the real host: `korvelctl lookup` loads DLL/bibfetch.so,
// which binds korvelctl's own host exports. Skipped where korvelctl has no
// lookup command yet.
#include "PluginTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace bibfetch::test;

namespace {

// Runs korvelctl's lookup command with the bibfetch plug-in against a local test server and checks
// the first row it prints. RunCommand captures a shell command's standard output through popen and
// returns the wait status from pclose. SplitTabs cuts a line into tab-separated fields. The test
// is skipped when korvelctl is absent, or when its output without arguments does not mention
// lookup.
std::string RunCommand(const std::string &command, int &status)
{
    std::string output;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output.append(buffer, n);
        status = pclose(pipe);
    }
    return output;
}

std::vector<std::string> SplitTabs(const std::string &line)
{
    std::vector<std::string> fields;
    std::size_t pos = 0;
    // Keeps empty fields: "a\t\tb\t" gives a, empty, b, empty. A line without tabs gives one
    // field.
    for (std::size_t tab; (tab = line.find('\t', pos)) != std::string::npos; pos = tab + 1)
        fields.push_back(line.substr(pos, tab - pos));
    fields.push_back(line.substr(pos));
    return fields;
}

TEST(KorvelctlLookup, BookRowThroughTheRealHost)
{
    const char *override = std::getenv("BIBFETCH_TEST_KORVELCTL");
    const std::string korvelctl = override ? override : std::string(KORVEL_BINARY_DIR) + "/korvelctl";
    int status = 0;
    if (!fs::exists(korvelctl) || RunCommand("'" + korvelctl + "' 2>&1", status).find("lookup") == std::string::npos)
        GTEST_SKIP() << "korvelctl without a lookup command";

    // The server answers item 4000000004, the ISBN-10 form of the code 9784000000000 looked up
    // below.
    PaapiTestServer server({{"4000000004", 200,
                             (fs::path(KORVEL_TEST_DATA) / "paapi5" / "sample-response.jp-book.SYNTHETIC.json").string()}});
    TempDir home, data;
    // Keys, endpoint and CA file all come from environment variables here rather than an ini file.
    // Stderr is dropped so only the printed rows are parsed.
    const std::string command = "KORVEL_HOME='" + home.path.string() + "' QT_QPA_PLATFORM=offscreen"
        + " BIBFETCH_ACCESS_KEY=" + PaapiTestServer::kAccessKey + " BIBFETCH_SECRET_KEY='"
        + PaapiTestServer::kSecretKey + "' BIBFETCH_PARTNER_TAG=korvel-22 BIBFETCH_ENDPOINT=" + server.endpoint()
        + " BIBFETCH_CA_FILE='" + server.caFile() + "' '" + korvelctl + "' lookup '" + data.path.string()
        + "' 9784000000000 --plugin bibfetch.so 2>/dev/null";
    const std::string output = RunCommand(command, status);
    ASSERT_EQ(status, 0) << output;
    // The printed row puts the code before the row's fields, so each index is one above the same
    // field in the plug-in's result file.
    const std::vector<std::string> f = SplitTabs(output.substr(0, output.find('\n')));
    // The code, then items 1-68 as merged into a new row.
    ASSERT_GE(f.size(), 40u) << output;
    EXPECT_EQ(f[0], "9784000000000");
    EXPECT_EQ(f[1], "9784000000000");
    EXPECT_EQ(f[2], "サンプル書名");
    EXPECT_EQ(f[6], "山田 太郎");
    EXPECT_EQ(f[13], "サンプル出版");
    EXPECT_EQ(f[16], "単行本");
    EXPECT_EQ(f[22], "1540");
    EXPECT_EQ(f[38], "https://m.media-amazon.com/images/I/00000000000._SL500_.jpg");
    // One request for one code, and the raw answer is the only file left in the data folder.
    EXPECT_EQ(server.requestLog().size(), 1u);
    EXPECT_EQ(ListFiles(data.path), std::vector<std::string> {"dldata.txt"});
}

} // namespace
