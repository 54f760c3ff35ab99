// The built plug-in loaded with dlopen and driven through its exports, with
// the answers served by a local stand-in of the volumes search and this
// program standing in for the host's exports. Nothing leaves the machine.
#include "KorvelPluginAbi.h"
#include "RowLine.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Filled by DllMessageAmazonEnd after decoding to UTF-8; SetUp clears it before each test.
std::vector<std::string> g_messages; // what the plug-in told the user
// Copied out by ProxyForUrlFunc; SetUp resets it to a direct connection, and the proxy test fills
// it in.
KorvelProxyInfo g_proxy{};           // the host's answer to ProxyForUrlFunc
// Each URL the plug-in asked a proxy for. Tests count these to show that every transfer asks, and
// that a refused URL never reaches this point.
std::vector<std::string> g_proxyAsked;

std::string slurp(const std::string &path)
{
    // Binary mode keeps CRLF and UTF-16 bytes unchanged. A file that cannot be opened gives an
    // empty string, which the port polling reads as 0.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string cp932ToUtf8(const char *text)
{
    // The plug-in passes Shift_JIS text; it is decoded so tests can compare it with UTF-8
    // literals.
    QStringDecoder dec("Shift_JIS");
    return QString(dec(QByteArray(text))).toStdString();
}

// A port nobody listens on: bound once, then released.
int closedPort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The address is zero-initialised, so the port is 0 and the kernel picks a free loopback port.
    // getsockname reads back which one it chose.
    bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr *>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

} // namespace

// The host exports the plug-in binds through the running program.
extern "C" __attribute__((visibility("default"))) void DllMessageAmazonEnd(const char *message)
{
    // Every message is recorded, so tests can check that a failure is reported exactly once, or
    // not at all.
    g_messages.push_back(cp932ToUtf8(message));
}

extern "C" __attribute__((visibility("default"))) KorvelBool ProxyForUrlFunc(const char *url, KorvelProxyInfo *info)
{
    // A struct whose size field is smaller than this one's is refused and not recorded.
    if (!info || info->size < sizeof(KorvelProxyInfo))
        return KORVEL_FALSE;
    g_proxyAsked.push_back(url);
    // The whole-struct copy would overwrite size with g_proxy's zero, so the caller's value is
    // saved and put back.
    const uint32_t size = info->size;
    *info = g_proxy;
    info->size = size;
    return KORVEL_TRUE;
}

class GbooksFetchPlugin : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Allocated on the heap so the folder outlives single tests and is removed only after the
        // server has been stopped in TearDownTestSuite.
        s_served = new QTemporaryDir;
        const QDir recorded(QStringLiteral(KORVEL_TEST_DATA "/gbooks"));
        for (const QString &name : recorded.entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(recorded.filePath(name), s_served->filePath(name))) << name.toStdString();
        {
            // A runaway answer far beyond what the plug-in reads.
            std::ofstream huge(s_served->filePath("volumes-9784101010014.json").toStdString());
            // 3 << 20 is 3,145,728 'x' characters in a single title, so the answer is over 3 MiB.
            huge << R"({"kind": "books#volumes", "totalItems": 1, "items": [{"volumeInfo": {"title": ")";
            huge << std::string(3 << 20, 'x') << R"("}}]})";
        }
        s_log = s_served->filePath("requests.log").toStdString();
        const std::string portFile = s_served->filePath("port").toStdString();
        // The child runs the Python server script with the served folder, the file it writes its
        // port to, and the log it appends requests to.
        s_server = fork();
        if (s_server == 0) {
            // A crashed test must not leave the server holding the test
            // runner's output open.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            execlp("python3", "python3", GBOOKSFETCH_SERVER_SCRIPT, s_served->path().toStdString().c_str(),
                   portFile.c_str(), s_log.c_str(), static_cast<char *>(nullptr));
            // Reached only if exec fails. _exit keeps the child from running the test runner's
            // exit handlers.
            _exit(127);
        }
        // Polls up to 200 × 50 ms, which is 10 s, until the port file holds a nonzero number.
        for (int i = 0; i < 200 && s_port == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            s_port = std::atoi(slurp(portFile).c_str());
        }
        ASSERT_NE(s_port, 0) << "the stand-in server did not start";
    }

    static void TearDownTestSuite()
    {
        if (s_server > 0) {
            // SIGTERM is sent and the child is reaped before the folder it serves from is deleted.
            kill(s_server, SIGTERM);
            waitpid(s_server, nullptr, 0);
        }
        delete s_served;
    }

    void SetUp() override
    {
        ASSERT_NE(s_port, 0);
        g_messages.clear();
        g_proxyAsked.clear();
        g_proxy = KorvelProxyInfo{};
        g_proxy.mode = KORVEL_PROXY_DIRECT; // keeps a developer's proxy variables out
        // Truncates the shared log, so requests() sees only this test's traffic.
        std::ofstream(s_log, std::ios::trunc);
        // Points the plug-in at the local server; individual tests override or unset this.
        setenv("GBOOKSFETCH_URL", (base() + "/books/v1/volumes").c_str(), 1);
        unsetenv("GBOOKSFETCH_KEY");
        // Each test loads the plug-in afresh. The exported functions above have default
        // visibility, so they are what it binds to.
        m_plugin = dlopen(GBOOKSFETCH_PLUGIN, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_plugin, nullptr) << dlerror();
    }

    void TearDown() override
    {
        if (m_plugin)
            dlclose(m_plugin);
        unsetenv("GBOOKSFETCH_URL");
        unsetenv("GBOOKSFETCH_KEY");
    }

    static std::string base() { return "http://127.0.0.1:" + std::to_string(s_port); }

    // Calls the entry point the plug-in reports and reads the result file
    // back the way the host does.
    std::vector<korvel::TBase> lookup(const std::string &request)
    {
        char buffers[6][KORVEL_INFO_BUFFER_SIZE] = {};
        auto info = reinterpret_cast<KorvelGetInfoFunc>(dlsym(m_plugin, KORVEL_GETINFO_NAME));
        EXPECT_NE(info, nullptr);
        if (!info)
            return {};
        // buffers[1] receives the name of the entry symbol, which is then looked up by that name.
        info(buffers[0], buffers[1], buffers[2], buffers[3], buffers[4], buffers[5], KORVEL_INFO_BUFFER_SIZE);
        auto entry = reinterpret_cast<KorvelEntryFunc>(dlsym(m_plugin, buffers[1]));
        EXPECT_NE(entry, nullptr) << buffers[1];
        if (!entry)
            return {};
        const std::string result = m_temp.filePath("Temp.dat").toStdString();
        // Stale text is written first, so a plug-in that appended to the file instead of rewriting
        // it would fail the checks below.
        std::ofstream(result) << "stale rows of an earlier lookup";
        // The data folder is passed with a trailing slash; the codes go in one string, separated
        // by line breaks.
        entry((m_temp.path() + "/").toStdString().c_str(), result.c_str(), request.c_str());

        const std::string bytes = slurp(result);
        EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
        // After the FF FE mark, (size − 2) / 2 UTF-16 units are read; an odd trailing byte would
        // be dropped.
        const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.data() + 2),
                                                static_cast<qsizetype>((bytes.size() - 2) / 2));
        // Every row line, including the last, ends in CRLF, and an empty result has no text at
        // all.
        EXPECT_TRUE(text.isEmpty() || text.endsWith(QStringLiteral("\r\n")));
        std::vector<korvel::TBase> rows;
        for (const QString &line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            auto row = korvel::ParseRowLine(line, static_cast<int>(rows.size()));
            EXPECT_TRUE(row) << line.toStdString();
            if (row)
                rows.push_back(*row);
        }
        return rows;
    }

    struct Request {
        std::string target, userAgent, proxyAuthorization;
    };
    // Each log line holds the target, User-Agent and Proxy-Authorization, separated by tabs;
    // missing fields stay empty.
    std::vector<Request> requests() const
    {
        std::vector<Request> out;
        std::istringstream in(slurp(s_log));
        for (std::string line; std::getline(in, line);) {
            Request r;
            std::istringstream fields(line);
            std::getline(fields, r.target, '\t');
            std::getline(fields, r.userAgent, '\t');
            std::getline(fields, r.proxyAuthorization, '\t');
            out.push_back(r);
        }
        return out;
    }

    static std::string item(const korvel::TBase &row, int n) { return row.itemString(n).toStdString(); }

    static inline QTemporaryDir *s_served = nullptr;
    static inline pid_t s_server = 0;
    static inline int s_port = 0;
    static inline std::string s_log;
    QTemporaryDir m_temp;
    void *m_plugin = nullptr;
};

TEST_F(GbooksFetchPlugin, DescribesItselfAsALookupPlugin)
{
    char buffers[6][KORVEL_INFO_BUFFER_SIZE];
    // Filling with 'z' shows whether the plug-in wrote to the reserved first buffer.
    std::memset(buffers, 'z', sizeof buffers);
    auto info = reinterpret_cast<KorvelGetInfoFunc>(dlsym(m_plugin, KORVEL_GETINFO_NAME));
    ASSERT_NE(info, nullptr);
    info(buffers[0], buffers[1], buffers[2], buffers[3], buffers[4], buffers[5], KORVEL_INFO_BUFFER_SIZE);
    EXPECT_EQ(buffers[0][0], 'z') << "the reserved buffer is left alone";
    EXPECT_STREQ(buffers[1], "DownlaodFunc");
    EXPECT_EQ(cp932ToUtf8(buffers[2]), "ISBN検索 Google Books 洋書・和書");
    EXPECT_STREQ(buffers[3], "korvel");
    EXPECT_STREQ(buffers[4], "1.0.0");
    EXPECT_STREQ(buffers[5], KORVEL_START_LOOKUP);

    char small[6][4];
    // With a size of 4 there is room for three characters plus the terminator, which gives "Dow".
    info(small[0], small[1], small[2], small[3], small[4], small[5], 4);
    EXPECT_STREQ(small[1], "Dow") << "a short buffer gets a cut, terminated text";
}

TEST_F(GbooksFetchPlugin, EveryKindOfCodeInOneCall)
{
    // Line ends are mixed, CRLF and then LF. The unknown book adds no row, so later rows move up
    // by one and the double barcode becomes rows[3].
    const auto rows = lookup("9784003101018\r\n"                // Japanese book
                             "0132350882\r\n"                   // ISBN-10 of an English book
                             "978-0-201-63361-0\n"              // four authors
                             "9784883371037\n"                  // Google knows nothing
                             "97847973509991920055026000\n"     // double barcode, two volumes answered
                             "9780132350884\n");                // the English book again, as ISBN-13
    ASSERT_EQ(rows.size(), 5u);

    EXPECT_EQ(item(rows[0], 1), "9784003101018");
    EXPECT_EQ(item(rows[0], 2), "吾輩は猫である");
    EXPECT_EQ(item(rows[0], 6), "夏目漱石");
    EXPECT_EQ(item(rows[0], 13), "岩波書店");
    // The date is split over columns 26 to 28, and unknown parts are shown as "**".
    EXPECT_EQ(item(rows[0], 26) + "/" + item(rows[0], 27) + "/" + item(rows[0], 28), "1990/04/**");
    EXPECT_EQ(item(rows[0], 36), "552");
    EXPECT_NE(item(rows[0], 37).find("長編小説。\r\n「吾輩は猫である。名前はまだ無い。」"), std::string::npos)
        << "the description keeps its line break";
    // rfind(…, 0) == 0 checks that the value starts with the given prefix.
    EXPECT_EQ(item(rows[0], 38).rfind("https://books.google.com/books/content?id=kQ8nAQAAMAAJ", 0), 0u);
    // The entry defaults, as the program folder has no Setting.ini.
    EXPECT_EQ(item(rows[0], 21), "購入");
    EXPECT_EQ(item(rows[0], 23), "0");
    EXPECT_EQ(item(rows[0], 25), "0");
    EXPECT_EQ(item(rows[0], 47), "既読");

    EXPECT_EQ(item(rows[1], 1), "0132350882") << "the code as given";
    EXPECT_EQ(item(rows[1], 2), "Clean Code");
    EXPECT_EQ(item(rows[1], 4), "A Handbook of Agile Software Craftsmanship");
    EXPECT_EQ(item(rows[1], 26) + "/" + item(rows[1], 27) + "/" + item(rows[1], 28), "2008/08/01");
    EXPECT_NE(item(rows[1], 37).find("with ”Clean Code: A Handbook"), std::string::npos) << item(rows[1], 37);

    EXPECT_EQ(item(rows[2], 1), "9780201633610");
    EXPECT_EQ(item(rows[2], 6), "Erich Gamma");
    EXPECT_EQ(item(rows[2], 8), "Richard Helm");
    // From the third author on, names are joined into column 10 with "、".
    EXPECT_EQ(item(rows[2], 10), "Ralph Johnson、John Vlissides");
    EXPECT_EQ(item(rows[2], 26) + "/" + item(rows[2], 27) + "/" + item(rows[2], 28), "1994/**/**");

    EXPECT_EQ(item(rows[3], 1), "9784797350999") << "the ISBN part of the double barcode";
    EXPECT_EQ(item(rows[3], 13), "ソフトバンククリエイティブ") << "the volume that carries the code";
    // Columns 11 and 22 are digit groups taken from the second barcode part, 1920055026000.
    EXPECT_EQ(item(rows[3], 11), "0055");
    EXPECT_EQ(item(rows[3], 22), "2600");

    EXPECT_EQ(item(rows[4], 1), "9780132350884");
    EXPECT_EQ(item(rows[4], 2), "Clean Code");
    EXPECT_TRUE(g_messages.empty());

    const auto asked = requests();
    ASSERT_EQ(asked.size(), 5u) << "one request per book";
    // Six codes produce five requests. The ISBN-10 0132350882 is sent as 9780132350884 and hyphens
    // are removed, while the book that is not found is still asked. The repeated English book gets
    // its row without a second request.
    const char *isbns[] = {"9784003101018", "9780132350884", "9780201633610", "9784883371037", "9784797350999"};
    for (size_t i = 0; i < asked.size(); ++i) {
        EXPECT_EQ(asked[i].target, std::string("/books/v1/volumes?q=isbn:") + isbns[i]);
        EXPECT_EQ(asked[i].userAgent.rfind("korvel/", 0), 0u) << asked[i].userAgent;
        EXPECT_NE(asked[i].userAgent.find(" gbooksfetch/1.0.0"), std::string::npos) << asked[i].userAgent;
    }
    EXPECT_EQ(g_proxyAsked.size(), 5u) << "every transfer asks the host for its proxy";
}

TEST_F(GbooksFetchPlugin, KeyFromTheEnvironmentIsSent)
{
    setenv("GBOOKSFETCH_KEY", "AIza test", 1);
    ASSERT_EQ(lookup("9784003101018").size(), 1u);
    const auto asked = requests();
    ASSERT_EQ(asked.size(), 1u);
    // The key is added as &key=, and its space is encoded as %20.
    EXPECT_EQ(asked[0].target, "/books/v1/volumes?q=isbn:9784003101018&key=AIza%20test");
}

TEST_F(GbooksFetchPlugin, NothingFoundLeavesAnEmptyResult)
{
    EXPECT_TRUE(lookup("9784883371037").empty());
    EXPECT_EQ(requests().size(), 1u);
    EXPECT_TRUE(g_messages.empty()) << "not finding a book is no failure";
}

TEST_F(GbooksFetchPlugin, BrokenOrRunawayAnswersGiveNoRow)
{
    // Both codes are asked, yet a broken answer and a 3 MiB one both yield no row and no message.
    EXPECT_TRUE(lookup("9784062938402\n9784101010014").empty());
    EXPECT_EQ(requests().size(), 2u);
    EXPECT_TRUE(g_messages.empty());
}

TEST_F(GbooksFetchPlugin, HttpErrorGivesNoRowAndTellsTheUserOnce)
{
    // The failing code yields no row, and the lookup goes on to the next code.
    const auto rows = lookup("9780123456786\n9784003101018");
    ASSERT_EQ(rows.size(), 1u) << "the next code is still asked";
    EXPECT_EQ(item(rows[0], 2), "吾輩は猫である");
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0], "Google Booksに接続できませんでした。\r\nHTTP 429");
}

TEST_F(GbooksFetchPlugin, UnreachableServiceGivesNoRowAndTellsTheUserOnce)
{
    // A refused connection is reported once, even though two codes fail.
    setenv("GBOOKSFETCH_URL", ("http://127.0.0.1:" + std::to_string(closedPort()) + "/books/v1/volumes").c_str(), 1);
    EXPECT_TRUE(lookup("9784003101018\n9780201633610").empty());
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0].rfind("Google Booksに接続できませんでした。\r\n", 0), 0u) << g_messages[0];
}

TEST_F(GbooksFetchPlugin, PlainHttpToAnotherHostIsNeverSent)
{
    // A plain http URL to a non-loopback host is refused before any proxy lookup, with a single
    // message.
    setenv("GBOOKSFETCH_URL", "http://www.googleapis.com/books/v1/volumes", 1);
    EXPECT_TRUE(lookup("9784003101018").empty());
    EXPECT_TRUE(g_proxyAsked.empty()) << "refused before any transfer";
    EXPECT_EQ(g_messages.size(), 1u);
}

TEST_F(GbooksFetchPlugin, CodesThatAreNoBooksAreNeverSent)
{
    // Four lines are refused without a request: a code not starting with 978 or 979, a non-numeric
    // code, 9784003101017 (whose check digit fails where …018 passes), and an empty line.
    EXPECT_TRUE(lookup("4901234567894\nB00005FOOB\n9784003101017\n\n").empty());
    EXPECT_TRUE(requests().empty());
    EXPECT_TRUE(lookup("").empty()) << "the start-up call";
    EXPECT_TRUE(g_messages.empty());
}

TEST_F(GbooksFetchPlugin, GoesThroughTheUsersProxy)
{
    // The service sits behind the proxy only: a direct connection fails.
    const std::string service = "http://localhost:" + std::to_string(closedPort()) + "/books/v1/volumes";
    setenv("GBOOKSFETCH_URL", service.c_str(), 1);
    g_proxy.mode = KORVEL_PROXY_EXPLICIT;
    std::snprintf(g_proxy.proxy, sizeof g_proxy.proxy, "127.0.0.1:%d", s_port);
    // The host's authorization string reaches the server unchanged as Proxy-Authorization, as the
    // log check below shows.
    std::snprintf(g_proxy.authorization, sizeof g_proxy.authorization, "Basic dXNlcjpwYXNz");
    const auto rows = lookup("9784003101018");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(item(rows[0], 2), "吾輩は猫である");
    const auto asked = requests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].target, service + "?q=isbn:9784003101018");
    EXPECT_EQ(asked[0].proxyAuthorization, "Basic dXNlcjpwYXNz");
    ASSERT_EQ(g_proxyAsked.size(), 1u);
    // The host is asked with the full URL, query included.
    EXPECT_EQ(g_proxyAsked[0], service + "?q=isbn:9784003101018");
}

TEST_F(GbooksFetchPlugin, OptionFileBesideThePlugin)
{
    // A copy of the plug-in in a folder of its own, with its option file.
    QTemporaryDir folder;
    // The ini file is placed beside the copy, so the plug-in finds it next to its own file.
    const QString copy = folder.filePath(QStringLiteral("gbooksfetch.so"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(GBOOKSFETCH_PLUGIN), copy));
    {
        std::ofstream ini(folder.filePath(QStringLiteral("gbooksfetch.ini")).toStdString());
        ini << "[GoogleBooks]\r\nUrl=" << base() << "/from-ini/volumes\r\nKey=inikey\r\n";
    }
    // The first handle is closed before the copy is loaded from its own path.
    dlclose(m_plugin);
    m_plugin = dlopen(copy.toStdString().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(m_plugin, nullptr) << dlerror();
    // With the variable unset, only the ini file supplies the URL and the key.
    unsetenv("GBOOKSFETCH_URL");
    ASSERT_EQ(lookup("9784003101018").size(), 1u);
    const auto asked = requests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].target, "/from-ini/volumes?q=isbn:9784003101018&key=inikey");
}
