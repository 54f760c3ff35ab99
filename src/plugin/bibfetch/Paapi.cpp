/*
 * Builds, signs and sends one GetItems request, then saves the answer for later parsing.
 * LoadPaapiSettings gathers the keys and the endpoint from bibfetch.ini and then from the
 * environment. RequestGetItems checks the endpoint with ParseEndpoint and has PrepareGetItems
 * build the JSON body, the headers and the SigV4 signature. It posts the request through libcurl
 * using the host's proxy choice and writes any answer body, whatever its status, to the response
 * file as UTF-8 with a byte-order mark. The body and the signed headers must reach the wire
 * exactly as signed, so the client is kept from adding headers of its own.
 */
#include "Paapi.h"

#include "HostProxy.h"
#include "TextUtil.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>

namespace bibfetch {

namespace {

// ASCII-only lowering through std::tolower; the scheme, host and content type it is used on are
// then compared with lowercase literals.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

void OverrideFromEnv(std::string &value, const char *name)
{
    // A variable that is set but empty leaves the file's value or the default in place.
    if (const char *env = std::getenv(name); env && *env)
        value = env;
}

// An answer is a few kilobytes; a body past this is not one, and the
// transfer is broken off (no answer) rather than held in memory.
constexpr std::size_t kMaxAnswerBytes = 16 * 1024 * 1024;

std::size_t CollectBody(char *data, std::size_t size, std::size_t count, void *user)
{
    auto *body = static_cast<std::string *>(user);
    // Returning fewer bytes than offered makes libcurl end the transfer with a write error, so
    // curl_easy_perform fails and nothing counts as answered.
    if (body->size() + size * count > kMaxAnswerBytes)
        return 0;
    body->append(data, size * count);
    return size * count;
}

} // namespace

PaapiSettings LoadPaapiSettings(const std::string &pluginFolder)
{
    PaapiSettings settings;
    // A missing bibfetch.ini is not an error; the defaults of PaapiSettings stay.
    if (auto bytes = ReadWholeFile(JoinPath(pluginFolder, "bibfetch.ini"))) {
        const std::string text = DecodeOptionFileText(*bytes);
        auto take = [&text](const char *key, std::string &into) {
            // An empty value keeps the default, so a bare "Endpoint=" line does not blank the
            // endpoint.
            if (auto value = IniValue(text, "PAAPI", key); value && !value->empty())
                into = *value;
        };
        take("AccessKey", settings.accessKey);
        take("SecretKey", settings.secretKey);
        take("PartnerTag", settings.partnerTag);
        take("Endpoint", settings.endpoint);
        take("Marketplace", settings.marketplace);
        take("CaFile", settings.caFile);
    }
    // The environment is read after the file, so each non-empty variable wins over it.
    OverrideFromEnv(settings.accessKey, "BIBFETCH_ACCESS_KEY");
    OverrideFromEnv(settings.secretKey, "BIBFETCH_SECRET_KEY");
    OverrideFromEnv(settings.partnerTag, "BIBFETCH_PARTNER_TAG");
    OverrideFromEnv(settings.endpoint, "BIBFETCH_ENDPOINT");
    OverrideFromEnv(settings.marketplace, "BIBFETCH_MARKETPLACE");
    OverrideFromEnv(settings.caFile, "BIBFETCH_CA_FILE");
    return settings;
}

bool ParseEndpoint(const std::string &url, Endpoint &endpoint, std::string &why)
{
    const auto sep = url.find("://");
    if (sep == std::string::npos) {
        why = "the endpoint is not a URL: " + url;
        return false;
    }
    endpoint.scheme = Lower(url.substr(0, sep));
    std::string rest = url.substr(sep + 3);
    const auto slash = rest.find('/');
    endpoint.host = Lower(rest.substr(0, slash));
    endpoint.basePath = slash == std::string::npos ? std::string() : rest.substr(slash);
    // Trailing slashes go so that kGetItemsPath joins with exactly one slash.
    while (!endpoint.basePath.empty() && endpoint.basePath.back() == '/')
        endpoint.basePath.pop_back();
    // The host goes into the signed host header and the path into the signature, so a user part,
    // query, fragment or space in either is refused.
    if (endpoint.host.empty() || endpoint.host.find_first_of("@?# ") != std::string::npos
        || endpoint.basePath.find_first_of("?# ") != std::string::npos) {
        why = "the endpoint has no usable host: " + url;
        return false;
    }
    if (endpoint.scheme == "https")
        return true;
    if (endpoint.scheme == "http") {
        // Host without the port; "[::1]:8080" keeps its brackets.
        std::string bare = endpoint.host;
        // The host is non-empty here, so front() is valid; "localhost:8080" becomes "localhost"
        // and "[::1]:8080" becomes "[::1]".
        if (bare.front() == '[')
            bare = bare.substr(0, bare.find(']') + 1);
        else
            bare = bare.substr(0, bare.find(':'));
        if (bare == "127.0.0.1" || bare == "localhost" || bare == "[::1]")
            return true;
        why = "plain http is accepted only for the local machine: " + url;
        return false;
    }
    why = "the endpoint must use https: " + url;
    return false;
}

std::string BuildGetItemsBody(const std::string &itemId, const PaapiSettings &settings)
{
    // ordered_json keeps members in insertion order, so the same inputs always give the same
    // bytes, and those bytes are what the signature hashes.
    nlohmann::ordered_json body;
    body["ItemIds"] = nlohmann::ordered_json::array({itemId});
    body["Resources"] = nlohmann::ordered_json::array({
        "Images.Primary.Small", "Images.Primary.Medium", "Images.Primary.Large", "ItemInfo.ByLineInfo",
        "ItemInfo.ContentInfo", "ItemInfo.ContentRating", "ItemInfo.Classifications", "ItemInfo.Features",
        "ItemInfo.ManufactureInfo", "ItemInfo.ProductInfo", "ItemInfo.Title", "ItemInfo.TradeInInfo",
        "Offers.Listings.Price"});
    body["PartnerTag"] = settings.partnerTag;
    body["PartnerType"] = "Associates";
    body["Marketplace"] = settings.marketplace;
    body["Operation"] = "GetItems";
    // Invalid UTF-8 in an item ID must not throw across the plug-in boundary.
    return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string AmzDate(std::time_t utc)
{
    std::tm parts {};
    // gmtime_r breaks the time down in UTC; the 16-character stamp fits the 32-byte buffer.
    gmtime_r(&utc, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

PreparedRequest PrepareGetItems(const std::string &itemId, const PaapiSettings &settings,
                                const Endpoint &endpoint, std::time_t utc)
{
    PreparedRequest request;
    // The URL and the signed path share basePath, so a prefixed endpoint signs exactly the path
    // that is sent.
    const std::string path = endpoint.basePath + kGetItemsPath;
    request.url = endpoint.scheme + "://" + endpoint.host + path;
    request.body = BuildGetItemsBody(itemId, settings);
    const SigV4Scope scope {AmzDate(utc), kRegion, kService};
    // These are the headers that get signed; host keeps any port exactly as it appears in the URL.
    request.headers = {
        {"content-encoding", "amz-1.0"},
        {"content-type", "application/json; charset=utf-8"},
        {"host", endpoint.host},
        {"x-amz-date", scope.amzDate},
        {"x-amz-target", kTarget},
    };
    // The query string is empty; the secret key only signs and is never sent.
    request.signing = SignRequest({"POST", path, "", request.headers, request.body}, scope, settings.secretKey);
    // Authorization is appended after signing because it carries the signature and is not one of
    // the signed headers.
    request.headers.emplace_back("Authorization", AuthorizationValue(settings.accessKey, scope, request.signing));
    return request;
}

bool RequestGetItems(const std::string &itemId, const std::string &responseFile, const PaapiSettings &settings,
                     ExchangeResult *result)
{
    ExchangeResult local;
    // A null result falls back to a local, so the code below always writes through one reference;
    // the reset clears whatever a reused result held.
    ExchangeResult &outcome = result ? *result : local;
    outcome = {};
    Endpoint endpoint;
    if (!ParseEndpoint(settings.endpoint, endpoint, outcome.error))
        return false;
    // The time is taken once, so x-amz-date and the signing scope agree.
    const PreparedRequest request = PrepareGetItems(itemId, settings, endpoint, std::time(nullptr));

    CURL *curl = curl_easy_init();
    if (!curl) {
        outcome.error = "the HTTP client could not start";
        return false;
    }
    curl_slist *headers = nullptr;
    for (const auto &[name, value] : request.headers)
        headers = curl_slist_append(headers, (name + ": " + value).c_str());
    // Keep the client from adding headers of its own choosing.
    headers = curl_slist_append(headers, "Accept:");
    // Empty values remove the Accept header and the Expect: 100-continue that libcurl would
    // otherwise add, leaving only the signed headers.
    headers = curl_slist_append(headers, "Expect:");

    std::string body;
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its timeouts inside the host's process.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // libcurl reads this buffer in place during the transfer, so request.body must stay alive
    // until curl_easy_perform returns, which it does as a local.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    // At most 10 seconds to connect and 30 seconds for the whole exchange.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    if (!settings.caFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, settings.caFile.c_str());
    // The way the user set for the program's own downloads (proxy, direct).
    korvel_plugin::CurlProxy proxy;
    proxy.apply(curl, request.url);

    const CURLcode rc = curl_easy_perform(curl);
    std::string charset;
    // Any HTTP status counts as an answer, so a 4xx error body is still saved.
    if (rc == CURLE_OK) {
        outcome.answered = true;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &outcome.status);
        char *contentType = nullptr;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType);
        if (contentType) {
            const std::string type = Lower(contentType);
            // Example: "application/json; charset=\"ISO-8859-1\"; x=y" is lowered, cut after
            // "charset=" at the first "; " and unquoted to "iso-8859-1".
            if (const auto at = type.find("charset="); at != std::string::npos) {
                charset = type.substr(at + 8);
                charset = charset.substr(0, charset.find_first_of("; "));
                charset.erase(std::remove(charset.begin(), charset.end(), '"'), charset.end());
            }
        }
    } else {
        // libcurl's error buffer gives the detailed text when it filled it, and the generic code
        // text otherwise.
        outcome.error = errorText[0] ? errorText : curl_easy_strerror(rc);
    }
    // The header list must live until the transfer ends; both it and the handle are freed before
    // any return below.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (!outcome.answered)
        return false;

    if (!charset.empty() && charset != "utf-8" && charset != "utf8") {
        // When conversion fails, the body is kept in its original bytes.
        if (auto converted = ConvertCharset(body, charset.c_str(), "UTF-8"))
            body = std::move(*converted);
    }
    // Any BOM already present is removed and exactly one is written, so the file always starts
    // with a single BOM.
    if (body.rfind("\xEF\xBB\xBF", 0) == 0)
        body.erase(0, 3);
    WriteWholeFile(responseFile, "\xEF\xBB\xBF" + body);
    // The file is written for every status, so the caller can read the Errors of a non-200 answer.
    return outcome.status == 200;
}

} // namespace bibfetch
