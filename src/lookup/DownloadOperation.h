#pragma once
// The host's download layer: one libcurl easy handle per session, the user's
// proxy settings, fixed time-outs. Used for cover images and by the plug-in
// host exports. Every call blocks its caller's thread; a failure sets
// StopFlag() (unless a DownloadControl says otherwise) and is otherwise
// silent.
#include "ProxyCredentials.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace korvel {

class Prompts;

// Connect, send and receive time-out: a transfer fails when it makes no
// progress for this long.
constexpr int kInternetTimeoutMs = 10000;

// Open flags of the plug-in interface carry the WinInet values. Only the
// redirect switch means anything here; cache flags are accepted and ignored
// (there is no cache), and certificate checks are never switched off.
constexpr quint32 kFlagNoAutoRedirect = 0x00200000;

// Receives the body as it arrives; returning false ends the transfer early
// without making it a failure.
using BodySink = std::function<bool(const char *data, qsizetype size)>;

struct UrlOutcome {
    long status = 0;      // HTTP status of the final answer, 0 when none came
    QString error;        // libcurl's description of a transport failure
    bool timedOut = false;
};

// A download run for a window rather than for a batch job: `cancel`, once
// set, ends it soon as a failure (checked while the transfer waits, too);
// with `raiseStopFlag` off a failed transfer leaves StopFlag alone, so it cannot
// stop a batch job running meanwhile.
struct DownloadControl {
    const std::atomic<bool> *cancel = nullptr;
    bool raiseStopFlag = true;
};

// How one connection to a URL goes under the proxy settings: the host's own
// downloads and the plug-ins (through the ProxyForUrlFunc export) take it
// from here, so both leave the machine the same way.
struct ProxyRoute {
    enum Mode { Direct = 0, Environment = 1, Explicit = 2 };
    Mode mode = Environment;
    QByteArray proxy;         // "host:port" (explicit)
    QByteArray noProxy;       // libcurl's no-proxy list (explicit)
    QByteArray authorization; // "Basic ..." for the proxy only, or empty
};
ProxyRoute proxyRouteFor(const QString &url, const ProxySettings &proxy);

class InternetSession {
public:
    ~InternetSession();
    InternetSession(const InternetSession &) = delete;
    InternetSession &operator=(const InternetSession &) = delete;

    const ProxySettings &proxy() const { return m_proxy; }
    int timeoutMs() const { return m_timeoutMs; }

private:
    InternetSession(void *curl, ProxySettings proxy, int timeoutMs);
    friend std::unique_ptr<InternetSession> OpenInternetSession(const ProxySettings &, int);
    friend bool OpenUrl(InternetSession &, const QString &, quint32, const BodySink &, UrlOutcome *,
                        const DownloadControl &);

    void *m_curl; // CURL *
    ProxySettings m_proxy;
    int m_timeoutMs;
};

// A session in one of three proxy modes: the environment's proxy variables
// (http_proxy, https_proxy, no_proxy) when proxy is off; the explicit
// address:port, bypassed for local hosts when `local` is set; direct when
// proxy is on but no address is given. Null (and StopFlag set) on failure.
// The handles close when the session is destroyed.
std::unique_ptr<InternetSession> OpenInternetSession(const ProxySettings &proxy,
                                                     int timeoutMs = kInternetTimeoutMs);

// Requests the URL (http and https only, redirects followed unless
// kFlagNoAutoRedirect) and streams the body to the sink. Fails, setting
// StopFlag, when no answer arrives in time or the answer is an HTTP error
// status (400 and above). The explicit proxy gets a Basic
// "Proxy-Authorization" header when a user is set; it is sent only to the
// proxy, never to the server.
bool OpenUrl(InternetSession &session, const QString &url, quint32 flags, const BodySink &sink,
             UrlOutcome *outcome = nullptr, const DownloadControl &control = {});

// Bounds of one download beyond the no-progress time-out (0: none): the
// body's size, and the whole transfer's time, which a server sending a byte
// now and then would otherwise stretch without end.
struct DownloadLimits {
    qint64 maxBytes = 0;
    int totalMs = 0;
};
// What the program's own cover downloads may take.
constexpr DownloadLimits kCoverDownloadLimits{20 * 1024 * 1024, 30000};

// Downloads the URL into the file. Any old file is deleted first; the new one
// appears complete or not at all. False when the session, the URL or the
// file fails, or a limit is passed.
bool DownloadToFile(const QString &filePath, const QString &url, quint32 flags,
                    const ProxySettings &proxy, int timeoutMs = kInternetTimeoutMs,
                    const DownloadLimits &limits = {}, const DownloadControl &control = {});

// The first 255 bytes of the body (8-bit, as sent), or nothing when the URL
// cannot be opened.
std::optional<QByteArray> DownloadText(const QString &url, const ProxySettings &proxy,
                                       int timeoutMs = kInternetTimeoutMs);

// True when a session and the URL could be opened.
bool CheckConnection(const QString &url, const ProxySettings &proxy,
                     int timeoutMs = kInternetTimeoutMs);

// Waits for the file to appear: true as soon as it exists, false once more
// than limitSeconds whole seconds have passed.
bool WaitForFile(const QString &path, int limitSeconds = 4);

// The text after the last "."; the whole path when it holds none; empty for
// an empty path or one ending with ".".
QString ExtensionOf(const QString &path);

// Where covers are cached and what stands in for a missing one.
struct CoverCache {
    QString imageCacheDir;   // the ImageCache folder
    QString noImagePath;     // temp/noimage.jpg
    QString isbnItemName;    // display name of item 1, for the two messages
    ProxySettings proxy;
    int timeoutMs = kInternetTimeoutMs;
    DownloadLimits limits = kCoverDownloadLimits;
};

// True when the key can name a file in the cache folder: no path separators,
// no drive colon, no control characters, no "..".
bool isSafeCoverKey(const QString &key);
// The cache file key + "." + ext inside the folder, or empty when the key is
// unsafe. Separators and control characters in ext become "_".
QString coverCacheFilePath(const QString &imageCacheDir, const QString &key, const QString &ext);

// What a row's cover (item 38) and key (item 1) come to without the network:
// the picture to show now and, for a web cover that is not cached yet, the
// download that brings the real one. Working it out only looks at files, so
// a window does it on its own thread and hands the download to a worker
// (CoverFetcher); the message, when there is one, is for that window to show.
struct CoverPlan {
    enum class Message { None, Warning, Error };
    QString file;        // the cover itself, a cached copy or the no-image picture
    QString url;         // to download into `target`; empty when nothing is due
    QString target;      // the cache file the download goes to
    Message messageKind = Message::None;
    QString message;
    bool needsDownload() const { return !url.isEmpty(); }
};
CoverPlan planCoverImage(const QString &cover, const QString &key, const CoverCache &cache);
// Shows the plan's message, if any, as a warning or an error.
void showCoverMessage(const CoverPlan &plan, Prompts &prompts);
// The plan's download: its target once the picture is there, else the
// no-image picture (also when nothing was due). Blocks; shows nothing, so it
// may run on any thread.
QString downloadCover(const CoverPlan &plan, const CoverCache &cache, const DownloadControl &control = {});

// A local picture file for a row's cover (item 38) and key (item 1): the
// cover itself, a cached copy, a fresh download into the cache, or the
// no-image picture. Blocks its caller for the download; the windows go
// through planCoverImage and CoverFetcher instead.
QString ResolveCoverImage(const QString &cover, const QString &key, const CoverCache &cache,
                          Prompts &prompts);

} // namespace korvel
