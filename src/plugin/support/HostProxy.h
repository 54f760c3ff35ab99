#pragma once
// The user's proxy for a plug-in's own libcurl transfers, asked of the host
// through its ProxyForUrlFunc export. Without that export (an older host, a
// test host) libcurl's own environment handling stays in force.
#include "KorvelPluginAbi.h"

#include <string>

typedef void CURL;
struct curl_slist;

namespace korvel_plugin {

// The host's answer for url, or false when the host has no such export.
bool QueryHostProxy(const std::string &url, KorvelProxyInfo &info);

// Sets a libcurl handle's proxy options for one transfer to url. Keep the
// object alive until the transfer ends (it owns the proxy header list).
class CurlProxy {
public:
    CurlProxy() = default;
    ~CurlProxy();
    CurlProxy(const CurlProxy &) = delete;
    CurlProxy &operator=(const CurlProxy &) = delete;
    void apply(CURL *curl, const std::string &url);

private:
    curl_slist *m_headers = nullptr;
};

} // namespace korvel_plugin
