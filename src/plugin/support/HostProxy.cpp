/*
 * Gives a plug-in's libcurl handle the proxy the host chooses for a URL: the host's export is
 * looked up in the running program, and CurlProxy turns its answer into libcurl options and owns
 * the header list for the transfer.
 */
#include "HostProxy.h"

#include <curl/curl.h>
#include <dlfcn.h>

namespace korvel_plugin {

bool QueryHostProxy(const std::string &url, KorvelProxyInfo &info)
{
    // The running program itself exports the host functions.
    void *self = dlopen(nullptr, RTLD_LAZY);
    if (!self)
        return false;
    auto query = reinterpret_cast<KorvelHostProxyForUrlFunc>(dlsym(self, "ProxyForUrlFunc"));
    dlclose(self);
    if (!query)
        return false;
    info = KorvelProxyInfo{};
    info.size = sizeof(KorvelProxyInfo);
    return query(url.c_str(), &info) != 0;
}

CurlProxy::~CurlProxy() { curl_slist_free_all(m_headers); }

void CurlProxy::apply(CURL *curl, const std::string &url)
{
    KorvelProxyInfo info;
    if (!QueryHostProxy(url, info) || info.mode == KORVEL_PROXY_ENVIRONMENT)
        return;
    // Any mode other than explicit or environment sets an empty proxy, which makes libcurl use no
    // proxy even when environment variables name one.
    if (info.mode != KORVEL_PROXY_EXPLICIT) {
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        return;
    }
    curl_easy_setopt(curl, CURLOPT_PROXY, info.proxy);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, info.noProxy);
    if (info.authorization[0]) {
        curl_slist_free_all(m_headers);
        m_headers = curl_slist_append(nullptr, (std::string("Proxy-Authorization: ") + info.authorization).c_str());
        // Separate headers keep Proxy-Authorization on the requests to the proxy and out of those
        // sent to the server.
        curl_easy_setopt(curl, CURLOPT_HEADEROPT, long(CURLHEADER_SEPARATE));
        curl_easy_setopt(curl, CURLOPT_PROXYHEADER, m_headers);
    }
}

} // namespace korvel_plugin
