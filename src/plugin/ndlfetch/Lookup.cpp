/*
 * Runs an NDL lookup: the request is split into lines, each distinct book is looked up once
 * through lookupBook, and each request line gets its own finished, formatted row. lookupBook asks
 * the SRU service, may enrich the row from openBD and probes the thumbnail address with a HEAD
 * request. Each request is preceded by Pacer::wait, which spaces requests per service through a
 * stamp file. HttpGet runs every request with libcurl, following redirects itself and checking
 * each address with UrlAllowed.
 */
#include "Lookup.h"

#include "HostProxy.h"
#include "TextUtil.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <curl/curl.h>
#include <exception>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#ifndef NDLFETCH_USER_AGENT
#define NDLFETCH_USER_AGENT "korvel ndlfetch"
#endif

namespace ndlfetch {

namespace {

// Body caps passed to HttpGet; a larger answer stops the transfer and sets tooLarge.
constexpr size_t kSruCap = 4 * 1024 * 1024;
constexpr size_t kOpenBdCap = 2 * 1024 * 1024;

std::string readFile(const std::string &path)
{
    // A missing file gives an empty string, so LoadSettings keeps its defaults.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string withSlash(const std::string &folder)
{
    return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

struct Sink {
    std::string *body;
    size_t cap;
    bool tooLarge = false;
};

// libcurl treats a return value other than the byte count as an error, so returning 0 aborts the
// transfer; HttpGet still counts it as reached because tooLarge is set.
size_t onData(char *data, size_t size, size_t count, void *user)
{
    auto *sink = static_cast<Sink *>(user);
    const size_t n = size * count;
    if (sink->body->size() + n > sink->cap) {
        sink->tooLarge = true;
        return 0; // stops the transfer
    }
    sink->body->append(data, n);
    return n;
}

bool isHttps(const std::string &url)
{
    return url.size() >= 8 && std::equal(url.begin(), url.begin() + 8, "https://", [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

} // namespace

Settings LoadSettings(const std::string &pluginFolder)
{
    Settings s;
    const std::string ini = DecodeFileText(readFile(withSlash(pluginFolder) + "ndlfetch.ini"));
    if (auto v = IniValue(ini, "NDL", "SruUrl"); v && !v->empty())
        s.sruUrl = *v;
    if (auto v = IniValue(ini, "NDL", "ThumbnailUrl"); v && !v->empty())
        s.thumbnailUrl = *v;
    if (auto v = IniValue(ini, "openBD", "Url"); v && !v->empty())
        s.openBdUrl = *v;
    // Enabled is on for any value except exactly "0", an empty one included; no environment
    // variable overrides it.
    if (auto v = IniValue(ini, "openBD", "Enabled"))
        s.openBdEnabled = *v != "0";
    if (const char *e = std::getenv("NDLFETCH_SRU_URL"); e && *e)
        s.sruUrl = e;
    if (const char *e = std::getenv("NDLFETCH_THUMBNAIL_URL"); e && *e)
        s.thumbnailUrl = e;
    if (const char *e = std::getenv("NDLFETCH_OPENBD_URL"); e && *e)
        s.openBdUrl = e;
    return s;
}

bool UrlAllowed(const std::string &url)
{
    std::string lower = url;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.rfind("https://", 0) == 0)
        return lower.size() > 8;
    if (lower.rfind("http://", 0) != 0)
        return false;
    const std::string rest = lower.substr(7);
    std::string host;
    if (!rest.empty() && rest[0] == '[') {
        host = rest.substr(0, rest.find(']') + 1);
    } else {
        host = rest.substr(0, rest.find_first_of(":/?#"));
    }
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

HttpAnswer HttpGet(const std::string &url, bool headOnly, size_t maxBytes)
{
    // Redirects are followed here, one transfer per hop, so that every
    // address is checked and reached the way the user's proxy settings say
    // for that address (a redirect may lead to another host).
    constexpr int kMaxRedirects = 3;
    std::string current = url;
    for (int hop = 0;; ++hop) {
        HttpAnswer answer;
        // Checked on every hop, so a redirect to a host that is not allowed is refused before it
        // is contacted.
        if (!UrlAllowed(current)) {
            answer.error = "unsafe address " + current;
            return answer;
        }
        CURL *curl = curl_easy_init();
        if (!curl) {
            answer.error = "no HTTP client";
            return answer;
        }
        Sink sink{&answer.body, maxBytes};
        char errorText[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(curl, CURLOPT_URL, current.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_USERAGENT, NDLFETCH_USER_AGENT);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
        // The HEAD form fetches no body, which is why the thumbnail probe can pass a cap of 0.
        curl_easy_setopt(curl, CURLOPT_NOBODY, headOnly ? 1L : 0L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onData);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
        korvel_plugin::CurlProxy proxy; // must outlive the transfer
        proxy.apply(curl, current);
        const CURLcode rc = curl_easy_perform(curl);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
        answer.tooLarge = sink.tooLarge;
        // Status 0 means no status line came back; a transfer stopped by the cap still counts as
        // reached.
        answer.reached = answer.status != 0 && (rc == CURLE_OK || sink.tooLarge);
        if (!answer.reached)
            answer.error = errorText[0] ? errorText : curl_easy_strerror(rc);
        char *location = nullptr;
        // Only a completed 3xx answer with a target continues the loop; a 3xx without one is
        // returned as it came.
        const bool redirected = rc == CURLE_OK && answer.status / 100 == 3
            && curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location && *location;
        const std::string next = redirected ? std::string(location) : std::string();
        curl_easy_cleanup(curl);
        if (!redirected)
            return answer;
        // Never from https down to plain http, not even to this machine.
        const bool downgrade = isHttps(current) && !isHttps(next);
        // The original request and at most three followed redirects are made, so a fourth redirect
        // fails.
        if (hop == kMaxRedirects || downgrade) {
            answer.reached = false;
            answer.error = downgrade ? "redirect to an unsafe address " + next : "too many redirects";
            return answer;
        }
        current = next;
    }
}

Pacer::Pacer(std::string stampFolder, int intervalMs)
    : m_folder(withSlash(stampFolder)), m_intervalMs(intervalMs)
{
}

void Pacer::wait(const std::string &service)
{
    using namespace std::chrono;
    const std::string path = m_folder + "ndlfetch-" + service + ".stamp";
    const auto nowMs = [] {
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    };
    long long last = 0;
    {
        std::ifstream in(path);
        in >> last;
    }
    // With 1000 ms and a stamp 300 ms old, the sleep is 700 ms; a missing stamp reads as 0 and
    // causes no wait.
    const long long due = last + m_intervalMs;
    const long long now = nowMs();
    // A stamp from the future (clock set back) must not stall the lookup.
    if (due > now && due - now <= m_intervalMs)
        std::this_thread::sleep_for(milliseconds(due - now));
    // Written after the sleep, so the stamp holds the time this request starts.
    std::ofstream(path, std::ios::trunc) << nowMs() << '\n';
}

namespace {

// The request's codes: lines split at CR LF, a lone CR or a lone LF.
std::vector<std::string> requestLines(const std::string &request)
{
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < request.size(); ++i) {
        const char c = request[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < request.size() && request[i + 1] == '\n')
                ++i;
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // The last line is kept even without a line end, so an empty request yields one empty line.
    lines.push_back(line);
    return lines;
}

// The row of one book, or nothing; a network failure is noted in `failure`.
std::optional<ResultFields> lookupBook(const BookCode &code, const Settings &settings, Pacer &pacer,
                                       std::string &failure)
{
    pacer.wait("ndl");
    const HttpAnswer sru = HttpGet(SruRequestUrl(settings.sruUrl, code.query), false, kSruCap);
    // Any status other than 200 fails the lookup, except when the cap was hit, which is reported
    // just below.
    if (!sru.reached || (sru.status != 200 && !sru.tooLarge)) {
        failure = sru.reached ? "HTTP " + std::to_string(sru.status) : sru.error;
        return std::nullopt;
    }
    // A runaway or broken answer is no record, and no clean "not found"
    // either: the user is told.
    if (sru.tooLarge) {
        failure = "answer unreadable: larger than " + std::to_string(kSruCap) + " bytes";
        return std::nullopt;
    }
    SruResult parsed = ParseSruAnswer(sru.body);
    // Malformed tells the user; NotFound returns no row and no failure.
    if (parsed.status == SruStatus::Malformed)
        failure = "answer unreadable: not a search answer";
    if (parsed.status != SruStatus::Found)
        return std::nullopt;
    ResultFields &row = parsed.fields;
    ApplyBookCode(row, code);

    // openBD is asked only after NDL found the book, and only a complete 200 answer can change the
    // row.
    if (settings.openBdEnabled) {
        pacer.wait("openbd");
        // openBD is a bonus: null, an error or silence leave the NDL row.
        const HttpAnswer bd = HttpGet(OpenBdRequestUrl(settings.openBdUrl, code.isbn13), false, kOpenBdCap);
        if (bd.reached && bd.status == 200 && !bd.tooLarge)
            if (const auto info = ParseOpenBdAnswer(bd.body))
                ApplyOpenBd(row, *info);
    }
    // Probed only when neither NDL nor openBD gave a cover and a thumbnail address is set.
    if (row[fFrontCover].empty() && !settings.thumbnailUrl.empty()) {
        // NDL answers 404 for a book without a cover picture.
        pacer.wait("ndl");
        const std::string thumb = ThumbnailRequestUrl(settings.thumbnailUrl, code.isbn13);
        const HttpAnswer t = HttpGet(thumb, true, 0);
        if (t.reached && t.status == 200)
            row[fFrontCover] = thumb;
    }
    return row;
}

} // namespace

LookupOutcome LookupCodes(const std::string &request, const Settings &settings,
                          const EntryDefaults &defaults, Pacer &pacer)
{
    LookupOutcome outcome;
    // Keyed by ISBN-13 plus second barcode, so the same book with another second barcode is asked
    // again. A failed lookup is stored as no row, so its repeats are not asked again.
    std::map<std::string, std::optional<ResultFields>> answered; // by ISBN-13 and second barcode
    for (const std::string &line : requestLines(request)) {
        const std::optional<BookCode> code = ParseBookCode(line);
        if (!code)
            continue;
        const std::string key = code->isbn13 + code->second;
        auto it = answered.find(key);
        if (it == answered.end()) {
            std::optional<ResultFields> row;
            std::string failure;
            // Whatever goes wrong with one code costs that code's row only.
            try {
                row = lookupBook(*code, settings, pacer, failure);
            } catch (const std::exception &e) {
                failure = e.what();
            } catch (...) {
                failure = "unexpected failure";
            }
            // Only the first failure is kept; a found or not-found lookup leaves an empty failure
            // and does not clear it.
            if (outcome.failure.empty())
                outcome.failure = failure;
            it = answered.emplace(key, std::move(row)).first;
        }
        if (!it->second)
            continue;
        // A code asked again (as ISBN-10 and ISBN-13, say) keeps its own form.
        ResultFields row = *it->second;
        // Applied again to the copy so that each line keeps its own ISBN item.
        ApplyBookCode(row, *code);
        ApplyEntryDefaults(row, defaults);
        outcome.lines.push_back(FormatResultLine(row));
    }
    return outcome;
}

} // namespace ndlfetch
