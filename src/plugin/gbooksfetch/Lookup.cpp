/*
 * Looks up book codes on a Google Books volumes endpoint and turns the answers into result lines.
 * LoadSettings takes the address and key from gbooksfetch.ini in the plug-in folder, and
 * environment variables override both. LookupCodes then reads the request line by line, waits on a
 * Pacer before each request, fetches through HttpGet and builds one row for each accepted code.
 * Pacer keeps its time in a stamp file, so requests from any Pacer using the same folder keep the
 * set interval.
 */
#include "Lookup.h"

#include "HostProxy.h"
#include "PluginSupport.h"
#include "TextUtil.h"

#include <chrono>
#include <cstdlib>
#include <curl/curl.h>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#ifndef GBOOKSFETCH_USER_AGENT
#define GBOOKSFETCH_USER_AGENT "korvel gbooksfetch"
#endif

namespace gbooksfetch {

namespace {

// A volumes answer for one ISBN is a few kilobytes; anything near this is
// not an answer to read.
constexpr size_t kAnswerCap = 1024 * 1024;

std::string fileText(const std::string &path)
{
    // A missing file is not an error here; the stream simply reads nothing.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return DecodeFileText(bytes.str());
}

std::string inFolder(const std::string &folder, const char *name)
{
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

std::string lowered(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string percentEncoded(const std::string &s)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
                           || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

struct Sink {
    std::string &body;
    size_t cap;
    bool overflow = false;
};

size_t collect(char *data, size_t size, size_t count, void *user)
{
    Sink &sink = *static_cast<Sink *>(user);
    const size_t n = size * count;
    // body never grows past cap, so cap - size cannot wrap. With a 1 MiB cap and 1 048 000 bytes
    // held, only 576 bytes are left, so a chunk of 1 000 bytes is refused.
    if (n > sink.cap - sink.body.size()) {
        sink.overflow = true;
        return 0; // libcurl ends the transfer
    }
    sink.body.append(data, n);
    return n;
}

long long nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

Settings LoadSettings(const std::string &pluginFolder)
{
    Settings s;
    const std::string ini = fileText(inFolder(pluginFolder, "gbooksfetch.ini"));
    // An empty Url in the file is ignored, while an empty Key is taken as set. Non-empty
    // environment values win over both.
    if (auto v = korvel_plugin::IniValue(ini, "GoogleBooks", "Url"); v && !v->empty())
        s.url = *v;
    if (auto v = korvel_plugin::IniValue(ini, "GoogleBooks", "Key"))
        s.key = *v;
    if (const char *e = std::getenv("GBOOKSFETCH_URL"); e && *e)
        s.url = e;
    if (const char *e = std::getenv("GBOOKSFETCH_KEY"); e && *e)
        s.key = e;
    return s;
}

bool UrlAllowed(const std::string &url)
{
    const std::string u = lowered(url);
    if (u.starts_with("https://"))
        return u.size() > 8;
    if (!u.starts_with("http://"))
        return false;
    const std::string rest = u.substr(7);
    const std::string host = rest.starts_with("[") ? rest.substr(0, rest.find(']') + 1)
                                                   : rest.substr(0, rest.find_first_of(":/?#"));
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

std::string VolumesRequestUrl(const Settings &settings, const std::string &isbn13)
{
    // Joins with '&' when the configured address already has a query. The ISBN-13 is only digits
    // and goes in as it is, while the key is encoded.
    std::string url = settings.url + (settings.url.find('?') == std::string::npos ? "?" : "&") + "q=isbn:" + isbn13;
    if (!settings.key.empty())
        url += "&key=" + percentEncoded(settings.key);
    return url;
}

HttpAnswer HttpGet(const std::string &url, size_t maxBytes)
{
    HttpAnswer answer;
    if (!UrlAllowed(url)) {
        answer.error = "not an https address: " + url;
        return answer;
    }
    CURL *curl = curl_easy_init();
    if (!curl) {
        answer.error = "no HTTP client";
        return answer;
    }
    Sink sink{answer.body, maxBytes};
    char errorText[CURL_ERROR_SIZE] = {};
    korvel_plugin::CurlProxy proxy;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Redirects are followed at most three times and only to https, so an allowed http loopback
    // address cannot pass the request on over plain http.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 3L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, GBOOKSFETCH_USER_AGENT);
    // An empty string lets libcurl offer and decode every encoding it supports.
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    // Timeouts then work without signals, which matters when the host runs several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    proxy.apply(curl, url);
    const CURLcode rc = curl_easy_perform(curl);
    // status stays 0 when no HTTP answer came back.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    answer.tooLarge = sink.overflow;
    // A transfer stopped by collect ends in a write error, yet the server did answer. It therefore
    // counts as reached, and tooLarge tells the caller what happened.
    answer.reached = answer.status != 0 && (rc == CURLE_OK || sink.overflow);
    if (!answer.reached)
        answer.error = errorText[0] ? errorText : curl_easy_strerror(rc);
    curl_easy_cleanup(curl);
    return answer;
}

Pacer::Pacer(std::string stampFolder, int intervalMs)
    : m_stampFile(inFolder(stampFolder, "gbooksfetch.stamp")), m_intervalMs(intervalMs)
{
}

// The stamp holds the time of the last request in milliseconds. With no file, last is 0 and
// nothing waits. With an interval of 1000 and a stamp 400 ms old, left is 600.
void Pacer::wait()
{
    long long last = 0;
    std::ifstream(m_stampFile) >> last;
    const long long left = last + m_intervalMs - nowMs();
    // A stamp from the future (the clock was set back) must not stall us.
    if (left > 0 && left <= m_intervalMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(left));
    // The stamp is written after the wait, so the next caller measures from this request.
    std::ofstream(m_stampFile, std::ios::trunc) << nowMs() << '\n';
}

LookupOutcome LookupCodes(const std::string &request, const Settings &settings,
                          const EntryDefaults &defaults, Pacer &pacer)
{
    LookupOutcome outcome;
    // The book's data by ISBN-13; each row then gets its own code.
    std::map<std::string, std::optional<ResultFields>> books;
    std::istringstream lines(request);
    for (std::string line; std::getline(lines, line);) {
        const std::optional<BookCode> code = ParseBookCode(line);
        if (!code)
            continue;
        // A second line naming the same book, such as its ISBN-10 after its ISBN-13, uses the
        // cached entry and sends no request. A failed or empty lookup is also cached, as nullopt,
        // so it is not retried within this call.
        auto known = books.find(code->isbn13);
        if (known == books.end()) {
            std::optional<ResultFields> book;
            pacer.wait();
            const HttpAnswer http = HttpGet(VolumesRequestUrl(settings, code->isbn13), kAnswerCap);
            // Only the first failure is kept. An answer too large to read is not a failure, but it
            // yields no book.
            if (!http.reached || (http.status != 200 && !http.tooLarge)) {
                if (outcome.failure.empty())
                    outcome.failure = http.reached ? "HTTP " + std::to_string(http.status) : http.error;
            } else if (!http.tooLarge) {
                VolumeAnswer answer = ReadVolumesAnswer(http.body, *code);
                if (answer.status == AnswerStatus::Found)
                    book = std::move(answer.fields);
            }
            known = books.emplace(code->isbn13, std::move(book)).first;
        }
        if (!known->second)
            continue;
        // The row is a copy, so the cached data stays free of this row's code and defaults.
        ResultFields row = *known->second;
        ApplyBookCode(row, *code);
        ApplyEntryDefaults(row, defaults);
        outcome.lines.push_back(FormatResultLine(row));
    }
    return outcome;
}

} // namespace gbooksfetch
