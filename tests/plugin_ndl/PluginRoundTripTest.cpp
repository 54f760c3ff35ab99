// The built plug-in driven through its real exports, with the recorded
// answers served by a local HTTP server and a fake host standing in for the
// program's exports. Nothing leaves the machine.
#include "KorvelPluginAbi.h"
#include "Lookup.h"
#include "RowLine.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <dlfcn.h>
#include <fstream>
#include <map>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::vector<std::string> g_messages; // what the plug-in told the user
KorvelProxyInfo g_proxy{};           // the host's answer to ProxyForUrlFunc
std::vector<std::string> g_proxyAsked; // the addresses the plug-in asked about

// Reads a whole file as raw bytes; a missing or unreadable file gives an empty string, which
// spawnScript relies on while the port file is not yet written.
std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Decodes the narrow strings the plug-in hands the host with Qt's Shift_JIS decoder, so tests can
// compare them with UTF-8 literals.
std::string cp932ToUtf8(const char *text)
{
    QStringDecoder dec("Shift_JIS");
    return QString(dec(QByteArray(text))).toStdString();
}

// Runs a helper script that writes the port it listens on to portFile.
pid_t spawnScript(const std::vector<std::string> &args, const std::string &portFile, int &port)
{
    // The child execs python3 with the script and its arguments, while the parent polls the port
    // file the script writes.
    const pid_t pid = fork();
    if (pid == 0) {
        // A crashed test must not leave the script holding the test
        // runner's output open.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // argv starts with the program name and must end with nullptr for execvp. The pointers
        // stay valid because exec replaces the child's image before args could go away.
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>("python3"));
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execvp("python3", argv.data());
        // Only reached when execvp fails. _exit skips the parent's atexit handlers and stdio
        // flushing in the forked child. 127 is the usual code for a command that could not be run.
        _exit(127);
    }
    // Polls up to 200 times at 50 ms, about 10 seconds. atoi of an empty or half-written file
    // gives 0, so the loop keeps waiting. If no number ever appears, port stays 0 and callers
    // assert on that.
    port = 0;
    for (int i = 0; i < 200 && port == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        port = std::atoi(slurp(portFile).c_str());
    }
    return pid;
}

void stopScript(pid_t pid)
{
    // A pid of 0 or less (s_server before it starts, or a failed fork) kills nothing. waitpid
    // reaps the child so it does not linger as a zombie.
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

// A missing or empty log gives an empty vector, which NonBookCodesAreNeverSent expects as "no
// request".
std::vector<std::string> logLines(const std::string &path)
{
    std::vector<std::string> out;
    std::istringstream in(slurp(path));
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Field n of a tab-separated log line.
std::string column(const std::string &line, int n)
{
    // Reads fields 0 through n and keeps the last. For "a\tb\tc" and n = 1 the result is "b". A
    // line with fewer than n + 1 fields gives an empty string.
    std::istringstream in(line);
    std::string field;
    for (int i = 0; i <= n; ++i)
        if (!std::getline(in, field, '\t'))
            return {};
    return field;
}

// A port nobody listens on: bound once, then released.
int closedPort()
{
    // Binding to port 0 lets the kernel pick a free loopback port, and getsockname reads it back.
    // Once the socket is closed, connecting there is refused, so a test pointing a URL at it sees
    // a failed connection.
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr *>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

} // namespace

// The host export the plug-in binds through the running program.
extern "C" __attribute__((visibility("default"))) void DllMessageAmazonEnd(const char *message)
{
    // Each call appends one entry, so tests can count messages; for example, two unreachable codes
    // must give exactly one.
    g_messages.push_back(cp932ToUtf8(message));
}

// The host's proxy answer, as korvel gives it from the user's settings.
extern "C" __attribute__((visibility("default"))) KorvelBool ProxyForUrlFunc(const char *url, KorvelProxyInfo *info)
{
    // A null url or info, or a size field smaller than this build's KorvelProxyInfo, returns false
    // without recording the url. The plug-in has to fill in size before calling.
    if (!url || !info || info->size < sizeof(KorvelProxyInfo))
        return KORVEL_FALSE;
    g_proxyAsked.push_back(url);
    *info = g_proxy;
    // The whole-struct copy just overwrote size with g_proxy's, which is zero after SetUp, so the
    // real size is written back for the plug-in.
    info->size = sizeof(KorvelProxyInfo);
    return KORVEL_TRUE;
}

// One recorded server serves the whole suite, and each test loads the plug-in anew and tallies its
// own messages, proxy questions and requests.
class NdlFetchPlugin : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Allocated on the heap so the served files outlive every test until TearDownTestSuite
        // deletes them.
        s_served = new QTemporaryDir;
        const QString data = QStringLiteral(KORVEL_TEST_DATA "/open-lookup/");
        const QString served = s_served->path() + "/";
        // ASSERT_TRUE inside the lambda only returns from the lambda, so a failed copy marks the
        // failure but the remaining files are still served.
        const auto serve = [&](const char *recorded, const char *as) {
            ASSERT_TRUE(QFile::copy(data + recorded, served + as)) << recorded;
        };
        // Each served name carries the code a test looks up. Here the ISBN-13 and the ISBN-10 of
        // one book get differently packed records.
        serve("ndl_sru_dcndl_isbn_9784797350999_2025-05.xml", "sru-9784797350999.xml");
        serve("derived_ndl_sru_isbn_9784797350999_xmlpacking.xml", "sru-4797350997.xml");
        serve("ndl_sru_dcndl_isbn_9780007264551_notfound_2025-05.xml", "sru-notfound.xml");
        // Books without a cover picture (no thumb-*.jpg: the thumbnail is 404).
        serve("modelled_ndl_sru_dcndl_volume_isbn_9784062166126.xml", "sru-9784062166126.xml");
        serve("modelled_ndl_sru_dcndl_series_isbn_9784106015649.xml", "sru-4106015641.xml");
        // NDL failing on one code, and answering garbage on another.
        std::ofstream(served.toStdString() + "sru-9784757506237.status") << "500";
        std::ofstream(served.toStdString() + "sru-9784049137224.xml") << "<searchRetrieveResponse><records><rec";
        // No openBD record of this book was recorded; another book's record
        // stands in for its C-code and description.
        serve("openbd_onix_only_isbn_9784797386295.json", "openbd-9784797350999.json");
        // Only the status of the thumbnail's HEAD request matters, because item 38 stores the URL,
        // not the picture.
        std::ofstream(served.toStdString() + "thumb-9784797350999.jpg") << "\xFF\xD8\xFF\xE0 not much of a picture";
        {
            // A runaway answer far beyond what the plug-in reads.
            std::ofstream huge(served.toStdString() + "sru-9784101010014.xml");
            huge << "<searchRetrieveResponse><records><record><recordData>";
            // pad is 1 << 20 = 1,048,576 bytes, so six of them make a body over 6 MiB.
            // RunawayAnswerGivesNoRowAndIsTold expects the plug-in to give up on it with "answer
            // unreadable".
            const std::string pad(1 << 20, 'x');
            for (int i = 0; i < 6; ++i)
                huge << pad;
            huge << "</recordData></record></records></searchRetrieveResponse>";
        }

        // The server writes one tab-separated line per request to this log. The request path is in
        // column 0 and the method in column 2.
        s_log = s_served->path().toStdString() + "/requests.log";
        const std::string portFile = s_served->path().toStdString() + "/port";
        s_server = spawnScript({NDLFETCH_SERVER_SCRIPT, served.toStdString(), portFile, s_log}, portFile, s_port);
        // A failure here only ends this function, so SetUp asserts on s_port again to fail every
        // test rather than run them against no server.
        ASSERT_NE(s_port, 0) << "the recorded server did not start";
    }

    static void TearDownTestSuite()
    {
        stopScript(s_server);
        delete s_served;
    }

    void SetUp() override
    {
        // A fatal failure in SetUpTestSuite does not skip the tests, so each one checks the port
        // itself.
        ASSERT_NE(s_port, 0);
        g_messages.clear();
        g_proxyAsked.clear();
        // Straight to the local server, whatever proxy the environment names.
        g_proxy = KorvelProxyInfo{};
        g_proxy.mode = KORVEL_PROXY_DIRECT;
        // Opening with trunc empties the log, so requests() sees only this test's requests. The
        // temporary stream closes at the end of the statement.
        std::ofstream(s_log, std::ios::trunc);
        const std::string base = "http://127.0.0.1:" + std::to_string(s_port);
        // The plug-in takes its three addresses from these variables. The thumbnail template's
        // {isbn} becomes the code, e.g. /thumbnail/9784797350999.jpg.
        setenv("NDLFETCH_SRU_URL", (base + "/sru").c_str(), 1);
        setenv("NDLFETCH_OPENBD_URL", (base + "/openbd").c_str(), 1);
        setenv("NDLFETCH_THUMBNAIL_URL", (base + "/thumbnail/{isbn}.jpg").c_str(), 1);
        // RTLD_NOW resolves every symbol at load, so an unresolved one fails here with dlerror's
        // text rather than mid-lookup.
        m_plugin = dlopen(NDLFETCH_PLUGIN, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_plugin, nullptr) << dlerror();
    }

    void TearDown() override
    {
        // m_plugin stays null when SetUp's dlopen failed.
        if (m_plugin)
            dlclose(m_plugin);
        // Unsetting keeps later tests, including the settings tests that read the environment,
        // from seeing this server's addresses.
        unsetenv("NDLFETCH_SRU_URL");
        unsetenv("NDLFETCH_OPENBD_URL");
        unsetenv("NDLFETCH_THUMBNAIL_URL");
    }

    // Calls the entry point the plug-in reports and reads the result file
    // back the way the host does.
    std::vector<korvel::TBase> lookup(const std::string &request)
    {
        // Six zeroed buffers for the info call. Buffer 1 receives the name of the entry point,
        // which dlsym then looks up.
        char buffers[6][KORVEL_INFO_BUFFER_SIZE] = {};
        auto info = reinterpret_cast<KorvelGetInfoFunc>(dlsym(m_plugin, KORVEL_GETINFO_NAME));
        EXPECT_NE(info, nullptr);
        info(buffers[0], buffers[1], buffers[2], buffers[3], buffers[4], buffers[5], KORVEL_INFO_BUFFER_SIZE);
        auto entry = reinterpret_cast<KorvelEntryFunc>(dlsym(m_plugin, buffers[1]));
        EXPECT_NE(entry, nullptr) << buffers[1];
        const std::string result = m_temp.filePath("Temp.dat").toStdString();
        // Seeding the file with stale text proves the plug-in replaces it: leftovers would fail
        // the BOM check or fail to parse as a row.
        std::ofstream(result) << "stale rows of an earlier lookup";
        // The first argument is the work folder with a trailing slash, then the result path, then
        // the codes, one per line.
        entry((m_temp.path() + "/").toStdString().c_str(), result.c_str(), request.c_str());

        const std::string bytes = slurp(result);
        // The result is UTF-16LE after an FF FE byte-order mark. The remaining bytes are read as
        // char16_t, and an odd trailing byte is dropped by the halving.
        EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
        const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.data() + 2),
                                                static_cast<qsizetype>((bytes.size() - 2) / 2));
        // Every row ends in CR LF, so SkipEmptyParts only drops the empty piece after the last
        // one.
        EXPECT_TRUE(text.isEmpty() || text.endsWith(QStringLiteral("\r\n")));
        std::vector<korvel::TBase> rows;
        for (const QString &line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            // Rows the host's parser rejects are reported and left out, so counts below compare
            // only rows that parsed.
            auto row = korvel::ParseRowLine(line, static_cast<int>(rows.size()));
            EXPECT_TRUE(row) << line.toStdString();
            if (row)
                rows.push_back(*row);
        }
        return rows;
    }

    std::vector<std::string> requests() const { return logLines(s_log); }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(s_port); }

    static std::string item(const korvel::TBase &row, int n) { return row.itemString(n).toStdString(); }

    static inline QTemporaryDir *s_served = nullptr;
    static inline pid_t s_server = 0;
    static inline int s_port = 0;
    static inline std::string s_log;
    // Fresh per test: it holds Temp.dat and is removed when the fixture is destroyed.
    QTemporaryDir m_temp;
    void *m_plugin = nullptr;
};

TEST_F(NdlFetchPlugin, DescribesItselfAsALookupPluginWithTheCredit)
{
    // Filling with 'z' shows which buffers the plug-in writes: buffer 0 must keep its 'z'.
    char buffers[6][KORVEL_INFO_BUFFER_SIZE];
    std::memset(buffers, 'z', sizeof buffers);
    auto info = reinterpret_cast<KorvelGetInfoFunc>(dlsym(m_plugin, KORVEL_GETINFO_NAME));
    ASSERT_NE(info, nullptr);
    info(buffers[0], buffers[1], buffers[2], buffers[3], buffers[4], buffers[5], KORVEL_INFO_BUFFER_SIZE);
    EXPECT_EQ(buffers[0][0], 'z') << "the reserved buffer is left alone";
    // The same name lookup() passes to dlsym to find the entry point.
    EXPECT_STREQ(buffers[1], "DownlaodFunc");
    EXPECT_NE(cp932ToUtf8(buffers[2]).find("出典：国立国会図書館サーチ"), std::string::npos) << buffers[2];
    EXPECT_STREQ(buffers[4], "1.0.0");
    EXPECT_STREQ(buffers[5], KORVEL_START_LOOKUP);

    // A short buffer gets a cut, terminated text.
    char small[6][4];
    info(small[0], small[1], small[2], small[3], small[4], small[5], 4);
    EXPECT_STREQ(small[1], "Dow");
}

TEST_F(NdlFetchPlugin, RecordedRecordFillsTheNewRow)
{
    // Items 21, 23 and 47 match what LoadEntryDefaults gives with no Setting.ini; items 11 and 37
    // come from openBD, the rest from the NDL record.
    const auto rows = lookup("9784797350999");
    ASSERT_EQ(rows.size(), 1u);
    const korvel::TBase &r = rows[0];
    EXPECT_EQ(item(r, 1), "9784797350999");
    EXPECT_EQ(item(r, 2), "暗号技術入門");
    EXPECT_EQ(item(r, 3), "ｱﾝｺﾞｳｷﾞｼﾞｭﾂﾆｭｳﾓﾝ");
    EXPECT_EQ(item(r, 4), "秘密の国のアリス");
    EXPECT_EQ(item(r, 6), "結城浩");
    EXPECT_EQ(item(r, 7), "ﾕｳｷﾋﾛｼ");
    EXPECT_EQ(item(r, 11), "0055") << "C-code from openBD";
    EXPECT_EQ(item(r, 12), "総記");
    EXPECT_EQ(item(r, 13), "ソフトバンククリエイティブ");
    EXPECT_EQ(item(r, 16), "21cm");
    EXPECT_EQ(item(r, 17), "https://ndlsearch.ndl.go.jp/books/R100000002-I000009899346");
    EXPECT_EQ(item(r, 21), "購入");
    EXPECT_EQ(item(r, 22), "3000");
    EXPECT_EQ(item(r, 23), "0");
    EXPECT_EQ(item(r, 25), "0");
    EXPECT_EQ(item(r, 26), "2008");
    EXPECT_EQ(item(r, 27), "12");
    EXPECT_EQ(item(r, 28), "**");
    EXPECT_EQ(item(r, 29), "新版");
    EXPECT_EQ(item(r, 36), "404");
    EXPECT_EQ(item(r, 37).rfind("いちばん売れているRuby入門書の決定版。\r\n", 0), 0u) << "description from openBD";
    // Kept because the HEAD request for this picture succeeded; a 404 leaves item 38 empty.
    EXPECT_EQ(item(r, 38), "http://127.0.0.1:" + std::to_string(s_port) + "/thumbnail/9784797350999.jpg");
    EXPECT_EQ(item(r, 47), "既読");
    EXPECT_TRUE(g_messages.empty());

    const auto asked = requests();
    // Exactly three requests, in this order: the SRU search, openBD, then the thumbnail's HEAD.
    ASSERT_EQ(asked.size(), 3u);
    // The log's first column is the path and query; the '=' of the query value is sent encoded as
    // %3D.
    EXPECT_EQ(asked[0].substr(0, asked[0].find('\t')),
              "/sru?operation=searchRetrieve&version=1.2&recordSchema=dcndl&onlyBib=true"
              "&recordPacking=xml&maximumRecords=1&query=isbn%3D9784797350999");
    EXPECT_EQ(asked[1].substr(0, asked[1].find('\t')), "/openbd?isbn=9784797350999");
    EXPECT_EQ(asked[2].substr(0, asked[2].find('\t')), "/thumbnail/9784797350999.jpg");
    EXPECT_EQ(column(asked[2], 2), "HEAD") << "the picture is only asked for, not fetched";
    // Every request carries a "korvel/" token, and the SRU request also " ndlfetch/1.0.0", the
    // version the info call reports.
    for (const std::string &a : asked)
        EXPECT_NE(a.find("\tkorvel/"), std::string::npos) << a;
    EXPECT_NE(asked[0].find(" ndlfetch/1.0.0"), std::string::npos) << asked[0];
}

TEST_F(NdlFetchPlugin, IsbnTenAndDoubleBarcodeFindTheSameBook)
{
    // The second code is 26 digits: the ISBN 9784797350999 followed by the 13-digit 1920055026000.
    // Only the first 13 digits are looked up.
    const auto rows = lookup("4797350997\r\n97847973509991920055026000");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(item(rows[0], 1), "4797350997");
    EXPECT_EQ(item(rows[0], 2), "暗号技術入門") << "answered with the record packed as XML";
    EXPECT_EQ(item(rows[1], 1), "9784797350999") << "a double barcode keeps the ISBN only";
    EXPECT_EQ(item(rows[1], 11), "0055");
    EXPECT_EQ(item(rows[1], 22), "3000") << "NDL's price before the barcode's";
}

TEST_F(NdlFetchPlugin, NotFoundLeavesAnEmptyResultAndAsksNothingMore)
{
    // No record gives a result file holding only the BOM, with nothing sent after the SRU search.
    EXPECT_TRUE(lookup("9780007264551").empty());
    EXPECT_EQ(requests().size(), 1u) << "no openBD or thumbnail request without a record";
    EXPECT_TRUE(g_messages.empty());
}

TEST_F(NdlFetchPlugin, OpenBdDownKeepsTheNdlRow)
{
    // openBD on a refused port: the row is still written, with items 11 and 37 empty.
    setenv("NDLFETCH_OPENBD_URL", ("http://127.0.0.1:" + std::to_string(closedPort()) + "/get").c_str(), 1);
    const auto rows = lookup("9784797350999");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(item(rows[0], 2), "暗号技術入門");
    EXPECT_EQ(item(rows[0], 11), "");
    EXPECT_EQ(item(rows[0], 37), "");
    EXPECT_TRUE(g_messages.empty()) << "openBD is optional: no message";
}

TEST_F(NdlFetchPlugin, NdlUnreachableTellsTheUserOncePerRun)
{
    // Two codes both fail to connect, yet the user is told only once.
    setenv("NDLFETCH_SRU_URL", ("http://127.0.0.1:" + std::to_string(closedPort()) + "/sru").c_str(), 1);
    EXPECT_TRUE(lookup("9784797350999\n9784048926690").empty());
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_NE(g_messages[0].find("国立国会図書館サーチに接続できませんでした。"), std::string::npos);
}

TEST_F(NdlFetchPlugin, PlainHttpToAnotherHostIsRefused)
{
    // Plain http to a host other than this machine is refused before any request, with one message
    // and no rows.
    setenv("NDLFETCH_SRU_URL", "http://ndlsearch.ndl.go.jp/api/sru", 1);
    EXPECT_TRUE(lookup("9784797350999").empty());
    EXPECT_EQ(g_messages.size(), 1u);
}

TEST_F(NdlFetchPlugin, NonBookCodesAreNeverSent)
{
    // The first code does not start with 978 or 979, the second is not a digit code, and the third
    // is the recorded ISBN with its last digit changed.
    EXPECT_TRUE(lookup("4901234567894\nB00005FOOB\n9784797350998").empty());
    EXPECT_TRUE(requests().empty());
    EXPECT_TRUE(g_messages.empty());
}

TEST_F(NdlFetchPlugin, RunawayAnswerGivesNoRowAndIsTold)
{
    // The oversized answer from SetUpTestSuite gives no row and one message.
    EXPECT_TRUE(lookup("9784101010014").empty());
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_NE(g_messages[0].find("answer unreadable"), std::string::npos) << g_messages[0];
}

TEST_F(NdlFetchPlugin, CodeAskedTwiceIsAnsweredFromTheFirstAnswer)
{
    // The hyphenated code is the same ISBN, so its row comes from the first answer without new
    // requests.
    const auto rows = lookup("9784797350999\n978-4-7973-5099-9");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(item(rows[1], 2), "暗号技術入門");
    EXPECT_EQ(requests().size(), 3u) << "one SRU, one openBD and one thumbnail request";
}

TEST_F(NdlFetchPlugin, BookWithoutCoverPictureHasNoCoverLink)
{
    // The thumbnail URL answers 404, so item 38 stays empty though the HEAD request is still sent.
    const auto rows = lookup("9784062166126");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(item(rows[0], 2), "地のはてから");
    EXPECT_EQ(item(rows[0], 5), "上");
    EXPECT_EQ(item(rows[0], 38), "") << "NDL has no picture of this book (404)";
    const auto asked = requests();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(column(asked[2], 0), "/thumbnail/9784062166126.jpg");
    EXPECT_EQ(column(asked[2], 2), "HEAD");
    EXPECT_TRUE(g_messages.empty());
}

// Codes on lines ended by CR LF, CR or LF; an error of NDL on one code and
// a broken answer on another cost those codes' rows only.
TEST_F(NdlFetchPlugin, OneCodesFailureKeepsTheRowsOfTheOthers)
{
    // Codes are split on CR LF, a lone CR and LF. Codes 2 and 4 fail, so three rows remain, in
    // input order.
    const auto rows = lookup("9784062166126\r\n9784757506237\r4106015641\n9784049137224\r\n4062166127\r\n");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(item(rows[0], 1), "9784062166126");
    EXPECT_EQ(item(rows[0], 2), "地のはてから");
    EXPECT_EQ(item(rows[1], 1), "4106015641");
    EXPECT_EQ(item(rows[1], 2), "棟方志功");
    EXPECT_EQ(item(rows[1], 15), "新潮日本美術文庫");
    EXPECT_EQ(item(rows[2], 1), "4062166127") << "the same book asked as ISBN-10 keeps its own code";
    EXPECT_EQ(item(rows[2], 2), "地のはてから");
    // Only one message in total, so the truncated answer for 9784049137224 adds none.
    ASSERT_EQ(g_messages.size(), 1u) << "NDL's error is told once";
    EXPECT_NE(g_messages[0].find("HTTP 500"), std::string::npos) << g_messages[0];
}

// The user's proxy, as the host tells it for each address, carries every
// request, a redirect's target included; the proxy password goes to the
// proxy and never to the server.
TEST_F(NdlFetchPlugin, RequestsGoThroughTheUsersProxy)
{
    QTemporaryDir dir;
    const std::string portFile = dir.filePath("port").toStdString();
    const std::string log = dir.filePath("proxy.log").toStdString();
    int port = 0;
    const pid_t proxy = spawnScript({NDLFETCH_PROXY_SCRIPT, portFile, log}, portFile, port);
    ASSERT_NE(port, 0) << "the proxy did not start";
    // Explicit mode: the plug-in is to connect to this host:port and pass the authorization value
    // to the proxy.
    g_proxy.mode = KORVEL_PROXY_EXPLICIT;
    std::snprintf(g_proxy.proxy, sizeof g_proxy.proxy, "127.0.0.1:%d", port);
    std::snprintf(g_proxy.authorization, sizeof g_proxy.authorization, "Basic dXNlcjpzZWNyZXQ=");
    // Starting at /moved/sru makes the first answer a redirect to /sru, as the expected address
    // list below shows.
    setenv("NDLFETCH_SRU_URL", (base() + "/moved/sru").c_str(), 1);

    const auto rows = lookup("9784797350999");
    // Stopped before any ASSERT can return early and leave the script running.
    stopScript(proxy);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(item(rows[0], 2), "暗号技術入門");
    EXPECT_EQ(item(rows[0], 38), base() + "/thumbnail/9784797350999.jpg");

    const std::string query = "?operation=searchRetrieve&version=1.2&recordSchema=dcndl&onlyBib=true"
                              "&recordPacking=xml&maximumRecords=1&query=isbn%3D9784797350999";
    const std::vector<std::string> addresses = {base() + "/moved/sru" + query, base() + "/sru" + query,
                                                base() + "/openbd?isbn=9784797350999",
                                                base() + "/thumbnail/9784797350999.jpg"};
    // The host is asked once per address, in request order, the redirect target included.
    EXPECT_EQ(g_proxyAsked, addresses);
    const auto through = logLines(log);
    // The proxy logs each request as method plus absolute URL in column 0 and the authorization it
    // received in column 1.
    ASSERT_EQ(through.size(), 4u);
    const char *methods[] = {"GET ", "GET ", "GET ", "HEAD "};
    for (size_t i = 0; i < through.size(); ++i) {
        EXPECT_EQ(column(through[i], 0), methods[i] + addresses[i]);
        EXPECT_EQ(column(through[i], 1), "Basic dXNlcjpzZWNyZXQ=");
    }
    // Column 3 of the server log must be empty for every request, so the credentials stopped at
    // the proxy.
    const auto reached = requests();
    EXPECT_EQ(reached.size(), 4u);
    for (const std::string &r : reached)
        EXPECT_EQ(column(r, 3), "") << "the proxy password reached the server: " << r;
}

TEST_F(NdlFetchPlugin, RedirectsEndAfterThree)
{
    // Each /moved/ segment costs one redirect, so three redirects are followed and the row
    // arrives.
    setenv("NDLFETCH_SRU_URL", (base() + "/moved/moved/moved/sru").c_str(), 1);
    EXPECT_EQ(lookup("9784797350999").size(), 1u);
    EXPECT_TRUE(g_messages.empty());

    setenv("NDLFETCH_SRU_URL", (base() + "/moved/moved/moved/moved/sru").c_str(), 1);
    // Cleared so the count covers only the second lookup. Its four requests are the start plus
    // three redirects, and the fourth redirect is not followed.
    std::ofstream(s_log, std::ios::trunc);
    EXPECT_TRUE(lookup("9784797350999").empty());
    EXPECT_EQ(requests().size(), 4u);
    EXPECT_EQ(g_messages.size(), 1u);
}

// `korvelctl lookup` as a user runs it: the built program and its DLL/
// folder; bibfetch, asked after ndlfetch, is kept from any developer keys.
static std::string RunKorvelctlLookup(const QTemporaryDir &home, const QTemporaryDir &data, const std::string &code,
                                      int &exitCode)
{
    // The plug-ins asked after ndlfetch stay on this machine too.
    const std::string command = "env -u BIBFETCH_ACCESS_KEY -u BIBFETCH_SECRET_KEY -u BIBFETCH_ENDPOINT"
        " GBOOKSFETCH_URL=http://127.0.0.1:" + std::to_string(closedPort()) + "/volumes KORVEL_HOME='"
        + home.path().toStdString() + "' QT_QPA_PLATFORM=offscreen '" KORVEL_BINARY_DIR "/korvelctl' lookup '"
        + data.path().toStdString() + "' " + code + " 2>/dev/null";
    std::string output;
    exitCode = -1;
    // popen runs the command through the shell, with stderr discarded. The output is read until
    // end of file.
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output.append(buffer, n);
        const int status = pclose(pipe);
        // -1 when popen fails or the program ends by a signal.
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return output;
}

// The printed row is the code, then items 1-68 as merged into a new row.
TEST_F(NdlFetchPlugin, KorvelctlLookupPrintsTheRecordedBook)
{
    QTemporaryDir home, data;
    // A priority list naming only ndlfetch, so the printed row comes from this plug-in.
    ASSERT_TRUE(korvel::writePluginPriority(
        data.path(), {{QStringLiteral("NDL"), QStringLiteral("DownlaodFunc"), QStringLiteral("ndlfetch.so")}}));
    int exitCode = -1;
    const std::string output = RunKorvelctlLookup(home, data, "9784797350999", exitCode);
    EXPECT_EQ(exitCode, 0) << output;
    // Only the first output line is checked, split on tabs into the code and the items.
    const QStringList f = QString::fromStdString(output.substr(0, output.find('\n'))).split(QLatin1Char('\t'));
    ASSERT_GE(f.size(), 40) << output;
    // Display form: a date prints as one "year/month/day" field.
    const std::map<int, std::string> expected = {
        {0, "9784797350999"}, {1, "9784797350999"}, {2, "暗号技術入門"}, {3, "ｱﾝｺﾞｳｷﾞｼﾞｭﾂﾆｭｳﾓﾝ"},
        {6, "結城浩"}, {7, "ﾕｳｷﾋﾛｼ"}, {11, "0055"}, {12, "総記"}, {13, "ソフトバンククリエイティブ"},
        {16, "21cm"}, {22, "3000"}, {26, "2008/12/**"}, {36, "404"},
    };
    for (const auto &[n, value] : expected)
        EXPECT_EQ(f[n].toStdString(), value) << "field " << n;
    // The child inherits SetUp's environment, so it hits the same local server and log.
    EXPECT_EQ(requests().size(), 3u) << "SRU, openBD and the thumbnail";

    EXPECT_TRUE(RunKorvelctlLookup(home, data, "9780007264551", exitCode).empty());
    // A code NDL does not know exits with 4, while the oversized answer below exits with 1.
    EXPECT_EQ(exitCode, 4) << "a code NDL does not know is a lookup that found nothing";

    EXPECT_TRUE(RunKorvelctlLookup(home, data, "9784101010014", exitCode).empty());
    EXPECT_EQ(exitCode, 1) << "an answer too large to read is not a clean \"not found\"";
}

// With no priority list in the data folder, korvelctl creates one itself.
TEST_F(NdlFetchPlugin, KorvelctlOnANewDataFolderAsksNdlfetchFirst)
{
    QTemporaryDir home, data;
    int exitCode = -1;
    const std::string output = RunKorvelctlLookup(home, data, "9784797350999", exitCode);
    EXPECT_EQ(exitCode, 0) << output;
    const QStringList f = QString::fromStdString(output.substr(0, output.find('\n'))).split(QLatin1Char('\t'));
    ASSERT_GE(f.size(), 3) << output;
    EXPECT_EQ(f[2].toStdString(), "暗号技術入門");
    // The folder now has the list a folder load in the window gives it.
    const QList<korvel::PluginPriorityEntry> seeded = korvel::readPluginPriority(data.path());
    ASSERT_GE(seeded.size(), 2);
    EXPECT_TRUE(seeded[0].filePath.startsWith(QStringLiteral("ndlfetch")));
    EXPECT_TRUE(seeded[1].filePath.startsWith(QStringLiteral("bibfetch")));
}

TEST(NdlFetchSettings, OptionFileThenEnvironment)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    {
        // Written as the program writes its INI files: UTF-16LE with BOM.
        const QString ini = QStringLiteral("[NDL]\r\nSruUrl=http://127.0.0.1:1/sru\r\n"
                                           "ThumbnailUrl=http://127.0.0.1:1/t/{isbn}\r\n"
                                           "[openBD]\r\nUrl=http://127.0.0.1:1/get\r\nEnabled=0\r\n");
        QFile f(dir.filePath("ndlfetch.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Each QChar is two bytes, hence size() * 2 after the BOM.
        f.write("\xFF\xFE");
        f.write(reinterpret_cast<const char *>(ini.utf16()), ini.size() * 2);
    }
    unsetenv("NDLFETCH_SRU_URL");
    unsetenv("NDLFETCH_OPENBD_URL");
    unsetenv("NDLFETCH_THUMBNAIL_URL");
    // With the environment variables unset, the file's values apply, including Enabled=0.
    ndlfetch::Settings s = ndlfetch::LoadSettings(folder);
    EXPECT_EQ(s.sruUrl, "http://127.0.0.1:1/sru");
    EXPECT_EQ(s.thumbnailUrl, "http://127.0.0.1:1/t/{isbn}");
    EXPECT_EQ(s.openBdUrl, "http://127.0.0.1:1/get");
    EXPECT_FALSE(s.openBdEnabled);

    // An environment variable overrides the option file's value.
    setenv("NDLFETCH_SRU_URL", "http://localhost:2/sru", 1);
    EXPECT_EQ(ndlfetch::LoadSettings(folder).sruUrl, "http://localhost:2/sru");
    unsetenv("NDLFETCH_SRU_URL");

    // A folder with no ndlfetch.ini gives the built-in defaults, openBD enabled.
    const ndlfetch::Settings defaults = ndlfetch::LoadSettings(folder + "none/");
    EXPECT_EQ(defaults.sruUrl, "https://ndlsearch.ndl.go.jp/api/sru");
    EXPECT_EQ(defaults.openBdUrl, "https://api.openbd.jp/v1/get");
    EXPECT_EQ(defaults.thumbnailUrl, "https://ndlsearch.ndl.go.jp/thumbnail/{isbn}.jpg");
    EXPECT_TRUE(defaults.openBdEnabled);
}

TEST(NdlFetchSettings, OnlyHttpsOrThisMachine)
{
    for (const char *ok : {"https://ndlsearch.ndl.go.jp/api/sru", "HTTPS://api.openbd.jp/v1/get",
                           "http://127.0.0.1:8080/sru", "http://localhost/sru", "http://[::1]:9/x"})
        EXPECT_TRUE(ndlfetch::UrlAllowed(ok)) << ok;
    for (const char *bad : {"http://ndlsearch.ndl.go.jp/api/sru", "http://127.0.0.1.evil.example/",
                            "http://localhost.evil.example/", "file:///etc/passwd", "ftp://127.0.0.1/", ""})
        EXPECT_FALSE(ndlfetch::UrlAllowed(bad)) << bad;
}

TEST(NdlFetchEntryDefaults, ProgramFolderSettingsOrTheUsualOnes)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    // With no Setting.ini in the folder, the usual values apply.
    const ndlfetch::EntryDefaults none = ndlfetch::LoadEntryDefaults(folder);
    EXPECT_EQ(none.purachase, "購入");
    EXPECT_EQ(none.tax, "0");
    EXPECT_EQ(none.read, "既読");
    // A UTF-8 BOM with LF line endings. No tax key is set, so tax stays "0".
    std::ofstream(folder + "/Setting.ini") << "\xEF\xBB\xBF[Entry]\nPurachaseSet=未購入\nReadSet=未読\n";
    const ndlfetch::EntryDefaults set = ndlfetch::LoadEntryDefaults(folder);
    EXPECT_EQ(set.purachase, "未購入");
    EXPECT_EQ(set.tax, "0");
    EXPECT_EQ(set.read, "未読");
}
