// Helpers of the bibfetch tests: temporary folders, the result file read back
// into fields, and the fake host the plug-in binds through the test program.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace bibfetch::test {

namespace fs = std::filesystem;

struct TempDir {
    fs::path path;
    TempDir();
    ~TempDir();
    std::string str() const { return path.string() + "/"; }
};

std::string ReadFile(const fs::path &path);
void WriteFile(const fs::path &path, const std::string &bytes);

// The lines of a UTF-16LE result file (byte-order mark required) as UTF-8.
std::vector<std::string> ReadResultLines(const fs::path &path);
// Comma text decoding of the line format (quoted fields, unquoted runs).
std::vector<std::string> SplitLineFields(const std::string &line);

// Every file below a folder, relative to it.
std::vector<std::string> ListFiles(const fs::path &folder);

// The fake host: what the plug-in asked and was told.
struct FakeHostLog {
    std::vector<std::string> asinChecks;
    std::vector<std::string> messages;     // UTF-8
    std::vector<std::string> proxyQueries; // URLs asked of ProxyForUrlFunc
};
FakeHostLog &HostLog();
// Also sets the proxy answer back to the environment's proxy.
void ResetHostLog();

// What the fake host's ProxyForUrlFunc answers (KORVEL_PROXY_* mode).
struct FakeProxyAnswer {
    int mode;
    std::string proxy, noProxy, authorization;
};
void SetHostProxy(const FakeProxyAnswer &answer);

// tinyproxy on a free local port with its own config and log, optionally
// asking for Basic authentication.
class TinyProxy {
public:
    explicit TinyProxy(const std::string &user = {}, const std::string &password = {});
    ~TinyProxy();
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string log() const;

private:
    TempDir dir_;
    int pid_ = -1;
    int port_ = 0;
};

// Sets (or with nullptr unsets) an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const char *value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

// The HTTPS stand-in for the service (tests/plugin/paapi_test_server.py).
class PaapiTestServer {
public:
    struct Answer {
        std::string itemId;
        int status;
        std::string bodyFile;
    };
    PaapiTestServer(const std::vector<Answer> &answers, bool https = true);
    ~PaapiTestServer();
    std::string endpoint() const; // https://127.0.0.1:port
    std::string caFile() const { return (dir_.path / "cert.pem").string(); }
    std::vector<std::string> requestLog() const; // one JSON text per request
    static constexpr const char *kAccessKey = "AKIDEXAMPLE000000000";
    static constexpr const char *kSecretKey = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";

private:
    TempDir dir_;
    int pid_ = -1;
    int port_ = 0;
    bool https_;
};

} // namespace bibfetch::test
