/*
 * Helpers for the plug-in tests: temporary folders, whole-file reads and writes, and decoding of
 * the UTF-16LE result file into lines and comma fields. TinyProxy and PaapiTestServer each write a
 * config into their own TempDir, spawn a child process, poll until it is reachable, and stop it
 * with SIGTERM and waitpid in their destructors. The extern "C" functions at the end are the host
 * exports the plug-in binds through the running program. They record their calls in g_hostLog and
 * answer proxy queries from g_hostProxy. That shared state is guarded by g_hostMutex, and
 * ResetHostLog clears it between tests.
 */
#include "PluginTestSupport.h"

#include "KorvelPluginAbi.h"
#include "TextUtil.h"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

// Passed to the spawned children so that tinyproxy and python3 inherit the test's environment.
extern char **environ;

namespace bibfetch::test {

TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "bibfetch-test-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in the string's own buffer, so pattern holds the
    // created folder's name afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

TempDir::~TempDir()
{
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

std::string ReadFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const fs::path &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::vector<std::string> ReadResultLines(const fs::path &path)
{
    const std::string bytes = ReadFile(path);
    // The plug-in's result file must begin with the two bytes FF FE; anything else throws and
    // fails the test instead of being decoded as text.
    if (bytes.substr(0, 2) != "\xFF\xFE")
        throw std::runtime_error("result file without UTF-16LE byte-order mark");
    const std::string text = ConvertCharset(bytes.substr(2), "UTF-16LE", "UTF-8").value();
    std::vector<std::string> lines;
    std::size_t pos = 0;
    // Every line, the last included, must end in CR LF: "a\r\nb\r\n" gives {"a", "b"}, "a\r\nb"
    // throws, and a file holding only the byte-order mark gives no lines.
    while (pos < text.size()) {
        const std::size_t end = text.find("\r\n", pos);
        if (end == std::string::npos)
            throw std::runtime_error("last line without CR LF");
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

// Traced example: the line "a ""b""",c, gives {a "b", c, ""}. Inside quotes a doubled quote
// becomes one quote, and a single quote ends the field.
std::vector<std::string> SplitLineFields(const std::string &line)
{
    std::vector<std::string> fields;
    std::size_t pos = 0;
    while (true) {
        std::string field;
        if (pos < line.size() && line[pos] == '"') {
            ++pos;
            while (pos < line.size()) {
                if (line[pos] == '"') {
                    if (pos + 1 < line.size() && line[pos + 1] == '"') {
                        field.push_back('"');
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                field.push_back(line[pos++]);
            }
        } else {
            // An unquoted field runs up to the next comma or the end of the line, and keeps any
            // spaces and quotes inside it.
            while (pos < line.size() && line[pos] != ',')
                field.push_back(line[pos++]);
        }
        fields.push_back(field);
        // A line that ends right after a comma still yields a trailing empty field, and an empty
        // line yields one empty field.
        if (pos >= line.size())
            break;
        ++pos; // the comma
    }
    return fields;
}

std::vector<std::string> ListFiles(const fs::path &folder)
{
    std::vector<std::string> files;
    // The recursive iterator also lists subfolders. Sorting makes the result comparable with a
    // fixed vector.
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        files.push_back(fs::relative(entry.path(), folder).string());
    std::sort(files.begin(), files.end());
    return files;
}

namespace {
std::mutex g_hostMutex;
FakeHostLog g_hostLog;
// The default answer tells the plug-in to use the environment's proxy, and ResetHostLog restores
// it.
FakeProxyAnswer g_hostProxy {KORVEL_PROXY_ENVIRONMENT, {}, {}, {}};
// Entries are appended and never removed. A deque's emplace_back leaves earlier elements where
// they are, so pointers already handed to the plug-in stay valid.
std::deque<std::string> g_hostStrings; // the host never frees what it returns

// ISBN-13 (978) or ISBN-10 to the ten-character ASIN; empty otherwise.
std::string AsinOf(const std::string &code)
{
    std::string body;
    // A 26-character code is read only by its first 13 characters.
    if (code.size() == 26) // with the second book barcode
        return AsinOf(code.substr(0, 13));
    // Only the 978 prefix maps to an ASIN, so a 13-digit code starting with 979 gives an empty
    // string.
    if (code.size() == 13 && code.rfind("978", 0) == 0)
        body = code.substr(3, 9);
    else if (code.size() == 10)
        body = code.substr(0, 9);
    else
        return {};
    int sum = 0;
    for (int i = 0; i < 9; ++i) {
        if (body[i] < '0' || body[i] > '9')
            return {};
        // The nine body digits are weighted 10 down to 2, and any non-digit gives no ASIN.
        sum += (body[i] - '0') * (10 - i);
    }
    // Example: 9784000000000 gives body 400000000 and sum 4×10 = 40. Then 40 % 11 = 7 and 11 − 7 =
    // 4, so the result is 4000000004. A check value of 10 is written as X.
    const int check = (11 - sum % 11) % 11;
    return body + (check == 10 ? 'X' : static_cast<char>('0' + check));
}
} // namespace

// Returns the shared log without taking the mutex, so callers read it after the plug-in's calls
// have finished.
FakeHostLog &HostLog()
{
    return g_hostLog;
}

void ResetHostLog()
{
    std::lock_guard lock(g_hostMutex);
    g_hostLog = {};
    g_hostProxy = {KORVEL_PROXY_ENVIRONMENT, {}, {}, {}};
}

void SetHostProxy(const FakeProxyAnswer &answer)
{
    std::lock_guard lock(g_hostMutex);
    g_hostProxy = answer;
}

namespace {

// Binding to port 0 lets the kernel pick a free loopback port, and getsockname reports which one.
// If the bind or the query fails, the result is 0, which the TinyProxy constructor rejects. The
// socket is closed before returning, so the port is only known to have been free a moment earlier.
int FreeLocalPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// A successful connect means some process is accepting on that loopback port.
bool Listening(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

} // namespace

TinyProxy::TinyProxy(const std::string &user, const std::string &password)
{
    port_ = FreeLocalPort();
    if (port_ == 0)
        throw std::runtime_error("no free port for tinyproxy");
    std::string config = "Port " + std::to_string(port_) + "\nListen 127.0.0.1\nTimeout 30\nMaxClients 10\n"
                         "Allow 127.0.0.1\nLogLevel Info\nLogFile \"" + (dir_.path / "tinyproxy.log").string() + "\"\n";
    // Basic authentication is asked for only when a user name is given. The password is written as
    // given, even when empty.
    if (!user.empty())
        config += "BasicAuth " + user + " " + password + "\n";
    const std::string configPath = (dir_.path / "tinyproxy.conf").string();
    WriteFile(configPath, config);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The proxy's stdout and stderr go to /dev/null so they do not mix into the test output.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // With -d tinyproxy stays in the foreground, so pid_ is the proxy itself and the destructor's
    // SIGTERM reaches it.
    char *argv[] = {const_cast<char *>("tinyproxy"), const_cast<char *>("-d"), const_cast<char *>("-c"),
                    const_cast<char *>(configPath.c_str()), nullptr};
    const int rc = posix_spawn(&pid_, "/usr/bin/tinyproxy", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("tinyproxy could not start");
    // The constructor waits up to 200 × 25 ms = 5 s for the port to accept, and throws if it never
    // does.
    for (int i = 0; i < 200 && !Listening(port_); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    if (!Listening(port_))
        throw std::runtime_error("tinyproxy does not listen");
}

TinyProxy::~TinyProxy()
{
    // pid_ stays -1 when spawning failed, so nothing is killed or waited for.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

std::string TinyProxy::log() const
{
    return ReadFile(dir_.path / "tinyproxy.log");
}

ScopedEnv::ScopedEnv(const char *name, const char *value) : name_(name)
{
    // The old value is saved before it is changed, so the destructor can restore it, or unset the
    // variable if it was absent.
    if (const char *old = std::getenv(name)) {
        had_ = true;
        old_ = old;
    }
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (had_)
        setenv(name_.c_str(), old_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}

PaapiTestServer::PaapiTestServer(const std::vector<Answer> &answers, bool https) : https_(https)
{
    const fs::path cert = dir_.path / "cert.pem";
    const fs::path key = dir_.path / "key.pem";
    if (https) {
        const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
                                    " -addext subjectAltName=IP:127.0.0.1 -keyout '"
            + key.string() + "' -out '" + cert.string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("openssl could not make a certificate");
    }
    nlohmann::json config;
    if (https) {
        config["cert"] = cert.string();
        config["key"] = key.string();
    }
    config["access_key"] = kAccessKey;
    config["secret_key"] = kSecretKey;
    config["port_file"] = (dir_.path / "port").string();
    config["log"] = (dir_.path / "requests.log").string();
    config["answers"] = nlohmann::json::object();
    for (const Answer &answer : answers)
        config["answers"][answer.itemId] = {answer.status, answer.bodyFile};
    WriteFile(dir_.path / "config.json", config.dump());

    const std::string script = BIBFETCH_TEST_SERVER;
    const std::string configPath = (dir_.path / "config.json").string();
    char *argv[] = {const_cast<char *>("python3"), const_cast<char *>(script.c_str()),
                    const_cast<char *>(configPath.c_str()), nullptr};
    // posix_spawnp searches PATH for python3, whereas tinyproxy is started from a fixed path.
    if (posix_spawnp(&pid_, "python3", nullptr, nullptr, argv, environ) != 0)
        throw std::runtime_error("python3 could not start");
    // The script writes its port into the port file. An empty read means the file is not written
    // yet, and the loop waits up to 200 × 50 ms = 10 s.
    for (int i = 0; i < 200 && port_ == 0; ++i) {
        const std::string port = ReadFile(dir_.path / "port");
        if (!port.empty())
            port_ = std::stoi(port);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (port_ == 0)
        throw std::runtime_error("the test server did not start");
}

PaapiTestServer::~PaapiTestServer()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

std::string PaapiTestServer::endpoint() const
{
    // The scheme follows the https flag given to the constructor, and the host is always
    // 127.0.0.1.
    return std::string(https_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> PaapiTestServer::requestLog() const
{
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(dir_.path / "requests.log"));
    // The log is split into lines, one JSON text per request; a log that was never written gives
    // no entries.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace bibfetch::test

// The host exports, as the running program offers them. Only the ASIN check,
// the message and the proxy answer do anything.
using bibfetch::test::g_hostLog;
using bibfetch::test::g_hostMutex;
using bibfetch::test::g_hostProxy;
using bibfetch::test::g_hostStrings;

extern "C" {
// These exports only return fixed values, so a plug-in that relies on them gets no data from them.
KorvelBool InternetConnectFunc(const char *) { return KORVEL_TRUE; }
void HTTPBDownloadFunc(char *, const char *) {}
void HTTPDownloadFunc(const char *, const char *) {}
KorvelBool HTTPBinaryDownloadFunc(const char *, const char *) { return KORVEL_FALSE; }
KorvelBool HTTPFlagDownloadFunc(const char *, const char *, uint32_t) { return KORVEL_FALSE; }
void RefreshFunc(void) {}
KorvelBool ExportFunc(const char *, const char *) { return KORVEL_FALSE; }
KorvelBool SelectExportFunc(const char *) { return KORVEL_FALSE; }
void InportFunc(const char *) {}
char *ISBNChkFunc(const char *) { return nullptr; }
char *JANChkFunc(const char *) { return nullptr; }
// Every code asked about is logged, even one that yields no ASIN. In that case the plug-in gets
// nullptr.
char *ASINChkFunc(const char *code)
{
    std::lock_guard lock(g_hostMutex);
    g_hostLog.asinChecks.emplace_back(code);
    const std::string asin = bibfetch::test::AsinOf(code);
    if (asin.empty())
        return nullptr;
    // The returned pointer points into g_hostStrings and stays valid for the life of the process.
    return g_hostStrings.emplace_back(asin).data();
}
KorvelBool PluginListFunc(const char *) { return KORVEL_TRUE; }
void AcquireCDShow(const char *) {}
void EucSjisFunc(const char *) {}
void WaitWindowView(const uint16_t *) {}
KorvelBool WaitBarView(int32_t, int32_t) { return KORVEL_TRUE; }
void WaitWindowClose(void) {}
void DllMessageAmazonEnd(const char *message)
{
    std::lock_guard lock(g_hostMutex);
    g_hostLog.messages.push_back(bibfetch::Cp932ToUtf8(message));
}
KorvelBool ProxyForUrlFunc(const char *url, KorvelProxyInfo *info)
{
    // A null pointer, or a struct whose size field is smaller than this program's KorvelProxyInfo,
    // is refused before anything is logged or written.
    if (!info || info->size < sizeof(KorvelProxyInfo))
        return KORVEL_FALSE;
    std::lock_guard lock(g_hostMutex);
    g_hostLog.proxyQueries.emplace_back(url);
    // Copies at most size − 1 bytes and always terminates. A 300-byte value in a 256-byte field
    // arrives as 255 bytes and a NUL.
    auto copy = [](char *to, std::size_t size, const std::string &from) {
        const std::size_t n = std::min(size - 1, from.size());
        std::memcpy(to, from.data(), n);
        to[n] = '\0';
    };
    info->mode = g_hostProxy.mode;
    copy(info->proxy, sizeof info->proxy, g_hostProxy.proxy);
    copy(info->noProxy, sizeof info->noProxy, g_hostProxy.noProxy);
    copy(info->authorization, sizeof info->authorization, g_hostProxy.authorization);
    return KORVEL_TRUE;
}
}
