// The GetItems request: settings, body, signing and the HTTPS exchange.
#pragma once

#include "SigV4.h"

#include <ctime>
#include <string>
#include <vector>

namespace bibfetch {

// Where and as whom to ask. Nothing is compiled in: values come from
// bibfetch.ini beside the plug-in and the BIBFETCH_* environment.
struct PaapiSettings {
    std::string accessKey;
    std::string secretKey;
    std::string partnerTag;
    std::string endpoint = "https://webservices.amazon.co.jp"; // base URL
    std::string marketplace = "www.amazon.co.jp";
    std::string caFile; // extra trusted certificates (PEM), optional

    bool HasKeys() const { return !accessKey.empty() && !secretKey.empty() && !partnerTag.empty(); }
};

// Reads [PAAPI] of <pluginFolder>/bibfetch.ini, then lets BIBFETCH_ACCESS_KEY,
// BIBFETCH_SECRET_KEY, BIBFETCH_PARTNER_TAG, BIBFETCH_ENDPOINT,
// BIBFETCH_MARKETPLACE and BIBFETCH_CA_FILE override it.
PaapiSettings LoadPaapiSettings(const std::string &pluginFolder);

struct Endpoint {
    std::string scheme; // "https" or "http"
    std::string host;   // host[:port], as it goes into the host header
    std::string basePath; // "" or "/prefix"
};
// Parses a base URL; false for anything but https, or plain http to the
// local machine (127.0.0.1, localhost, [::1]).
bool ParseEndpoint(const std::string &url, Endpoint &endpoint, std::string &why);

inline constexpr const char *kGetItemsPath = "/paapi5/getitems";
inline constexpr const char *kRegion = "us-west-2";
inline constexpr const char *kService = "ProductAdvertisingAPI";
inline constexpr const char *kTarget = "com.amazon.paapi5.v1.ProductAdvertisingAPIv1.GetItems";

// Compact JSON body, members in the fixed order.
std::string BuildGetItemsBody(const std::string &itemId, const PaapiSettings &settings);

// "20240131T235959Z" for a UTC time.
std::string AmzDate(std::time_t utc);

struct PreparedRequest {
    std::string url;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers; // in sending order
    SigV4Result signing;
};
PreparedRequest PrepareGetItems(const std::string &itemId, const PaapiSettings &settings,
                                const Endpoint &endpoint, std::time_t utc);

struct ExchangeResult {
    bool answered = false; // a response arrived (any status)
    long status = 0;
    std::string error;     // transport error text when not answered
};

// Sends one signed GetItems request and, when an answer arrives, writes its
// body as UTF-8 with byte-order mark to responseFile. True for status 200.
bool RequestGetItems(const std::string &itemId, const std::string &responseFile,
                     const PaapiSettings &settings, ExchangeResult *result = nullptr);

} // namespace bibfetch
