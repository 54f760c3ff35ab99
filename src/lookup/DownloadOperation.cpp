/*
 * Turns URLs into bytes or local files through libcurl, and turns a row's cover into a picture
 * file. OpenInternetSession makes one easy handle, OpenUrl configures it for each request from the
 * proxy route, the time-out and a sink, and DownloadToFile, DownloadText and CheckConnection are
 * sinks over that. planCoverImage decides from files alone what to show and what to fetch, and
 * downloadCover carries out the fetch, so a window can plan on its own thread and download
 * elsewhere. The only state shared between calls is StopFlag, raised on failure unless a
 * DownloadControl turns that off, and libcurl's global initialisation, done once.
 */
#include "DownloadOperation.h"

#include "Prompts.h"
#include "StopFlag.h"
#include "TextServices.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QRegularExpression>
#include <QUrl>

#include <cerrno>
#include <chrono>
#include <curl/curl.h>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel {

namespace {

void ensureCurlInitialised()
{
    // std::call_once makes the first sessions opened at the same moment on pool threads initialise
    // libcurl exactly once; curl_global_init itself must not run concurrently.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Per-request state shared by the two libcurl callbacks through their user pointer; it lives on
// OpenUrl's stack for the length of curl_easy_perform.
struct Transfer {
    const BodySink *sink = nullptr;
    bool stoppedBySink = false;
    int timeoutMs = kInternetTimeoutMs;
    bool timedOut = false;
    const std::atomic<bool> *cancel = nullptr;
    // -1 can never equal a real byte count, so the first progress call always counts as progress
    // and starts the silence clock afresh.
    curl_off_t lastBytes = -1;
    std::chrono::steady_clock::time_point lastProgress = std::chrono::steady_clock::now();
};

size_t writeBody(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    const size_t n = size * count;
    // Arriving body bytes also reset the silence clock, alongside the byte counts seen by
    // checkProgress.
    t->lastProgress = std::chrono::steady_clock::now();
    if (t->sink && *t->sink && !(*t->sink)(data, qsizetype(n))) {
        t->stoppedBySink = true;
        // Returning less than n makes libcurl end with CURLE_WRITE_ERROR; stoppedBySink lets
        // OpenUrl tell that apart from a real failure.
        return 0; // ends the transfer
    }
    return n;
}

// No bytes moved in either direction for the time-out: give up. This is the
// send/receive time-out; connecting has its own.
int checkProgress(void *user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow)
{
    // Any non-zero return makes libcurl abort the transfer with an error, so both cancelling and
    // timing out count as failures.
    auto *t = static_cast<Transfer *>(user);
    // libcurl calls this while it waits for an answer too, so an abandoned
    // download ends without waiting for the server.
    if (t->cancel && t->cancel->load())
        return 1;
    const auto now = std::chrono::steady_clock::now();
    const curl_off_t bytes = dlnow + ulnow;
    if (bytes != t->lastBytes) {
        t->lastBytes = bytes;
        t->lastProgress = now;
        return 0;
    }
    // Example: with timeoutMs 10000, equal byte counts reported from t=2s to t=12.1s give 10.1s of
    // silence, so the transfer ends and timedOut is recorded for UrlOutcome.
    if (now - t->lastProgress > std::chrono::milliseconds(t->timeoutMs)) {
        t->timedOut = true;
        return 1;
    }
    return 0;
}

// Streams a file into place. Written unbuffered to a temporary file beside
// the target with every write checked, so a full disk or a size limit fails
// at the write that hits it instead of at a close nobody looks at; synced and
// renamed over the target by commit(). Dropped without commit(), the
// temporary file is removed.
class StreamingFileWriter {
public:
    explicit StreamingFileWriter(const QString &target)
        : m_target(QFile::encodeName(target)), m_temp(m_target + ".XXXXXX")
    {
        // mkostemp replaces the six X's in m_temp in place and creates the file exclusively; the
        // temporary name therefore differs per writer even for the same target.
        m_fd = ::mkostemp(m_temp.data(), O_CLOEXEC);
        m_created = m_fd >= 0;
        // mkostemp creates the file readable by its owner only; 0644 gives the final cover the
        // usual permissions after the rename.
        if (m_created)
            ::fchmod(m_fd, 0644);
    }
    ~StreamingFileWriter()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        // Without a successful commit the half-written temporary file is deleted, so only a
        // complete download ever reaches the target name.
        if (m_created && !m_committed)
            ::unlink(m_temp.constData());
    }
    StreamingFileWriter(const StreamingFileWriter &) = delete;
    StreamingFileWriter &operator=(const StreamingFileWriter &) = delete;

    bool isOpen() const { return m_fd >= 0; }

    bool write(const char *data, qsizetype size)
    {
        while (size > 0) {
            const ssize_t n = ::write(m_fd, data, size_t(size));
            // A write interrupted by a signal before moving any bytes is simply retried.
            if (n < 0 && errno == EINTR)
                continue;
            // A zero-byte write is treated as failure too, so the loop cannot spin forever on a
            // descriptor that accepts nothing.
            if (n <= 0)
                return false;
            // Partial writes are normal for write(2): the loop advances past what was written and
            // sends the rest.
            data += n;
            size -= n;
        }
        return true;
    }

    bool commit()
    {
        // Syncing before the rename means the target name never points at a file whose data is
        // still only in the page cache.
        const bool synced = ::fsync(m_fd) == 0;
        const bool closed = ::close(m_fd) == 0;
        // The descriptor is closed whatever happens, so the destructor must not close it again; it
        // still unlinks the temporary file if the rename fails.
        m_fd = -1;
        if (!synced || !closed || ::rename(m_temp.constData(), m_target.constData()) != 0)
            return false;
        m_committed = true;
        return true;
    }

private:
    QByteArray m_target;
    QByteArray m_temp;
    int m_fd = -1;
    bool m_created = false;
    bool m_committed = false;
};

// The hosts "<local>" stands for: loopback and names without a dot.
QByteArray localBypassList(const QString &url)
{
    QByteArray list = "localhost,127.0.0.0/8,::1";
    const QString host = QUrl(url).host();
    if (!host.isEmpty() && !host.contains(u'.') && !host.contains(u':'))
        list += ',' + host.toUtf8();
    return list;
}

QByteArray explicitProxy(const ProxySettings &p)
{
    // Example: address "host" with an empty port becomes "host:80"; "host:8080" is left alone;
    // port "3128" gives "host:3128".
    QString proxy = p.address.trimmed();
    if (!p.port.trimmed().isEmpty())
        proxy += u':' + p.port.trimmed();
    else if (!QRegularExpression(QStringLiteral(":[0-9]+/?$")).match(proxy).hasMatch())
        proxy += QStringLiteral(":80");
    return proxy.toUtf8();
}

bool isLocalHost(const QString &url)
{
    QString host = QUrl(url).host();
    if (host.isEmpty())
        return false;
    if (host == QLatin1String("localhost") || host == QLatin1String("::1") || host.startsWith(QLatin1String("127.")))
        return true;
    return !host.contains(u'.') && !host.contains(u':');
}

} // namespace

ProxyRoute proxyRouteFor(const QString &url, const ProxySettings &p)
{
    ProxyRoute r;
    // With the proxy switch off the route stays Environment, and OpenUrl leaves the proxy options
    // unset so libcurl reads the proxy variables.
    if (!p.proxy)
        return r; // preconfigured: the environment's proxy variables
    // Proxy on but no address means direct; with `local` set, a local target also goes direct
    // instead of through the proxy.
    if (p.address.trimmed().isEmpty() || (p.local && isLocalHost(url))) {
        r.mode = ProxyRoute::Direct;
        return r;
    }
    r.mode = ProxyRoute::Explicit;
    r.proxy = explicitProxy(p);
    r.noProxy = p.local ? localBypassList(url) : QByteArray("");
    // The credentials "user:password" are encoded by Base64EncodeText for the Basic scheme; with
    // no user no header is built, even if a password is set.
    if (!p.user.isEmpty())
        r.authorization = "Basic " + Base64EncodeText(p.user + u':' + p.password).toLatin1();
    return r;
}

InternetSession::InternetSession(void *curl, ProxySettings proxy, int timeoutMs)
    : m_curl(curl), m_proxy(std::move(proxy)), m_timeoutMs(timeoutMs)
{
}

InternetSession::~InternetSession()
{
    curl_easy_cleanup(static_cast<CURL *>(m_curl));
}

std::unique_ptr<InternetSession> OpenInternetSession(const ProxySettings &proxy, int timeoutMs)
{
    ensureCurlInitialised();
    CURL *curl = curl_easy_init();
    if (!curl) {
        // A handle that cannot be created raises StopFlag whatever DownloadControl a later caller
        // would pass, since none is known here.
        StopFlag() = true;
        return nullptr;
    }
    return std::unique_ptr<InternetSession>(new InternetSession(curl, proxy, timeoutMs));
}

bool OpenUrl(InternetSession &session, const QString &url, quint32 flags, const BodySink &sink,
             UrlOutcome *outcome, const DownloadControl &control)
{
    CURL *curl = static_cast<CURL *>(session.m_curl);
    const ProxySettings &p = session.m_proxy;
    // The handle may have served an earlier request; resetting clears its options, including a
    // proxy header list that has already been freed.
    curl_easy_reset(curl);

    Transfer transfer;
    transfer.sink = &sink;
    transfer.timeoutMs = session.m_timeoutMs;
    transfer.cancel = control.cancel;

    const QByteArray urlBytes = url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, (flags & kFlagNoAutoRedirect) ? 0L : 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    // NOSIGNAL is required for use from worker threads: libcurl then never uses signals for its
    // time-outs.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Only connecting gets libcurl's own time-out; the send and receive silence is checked in
    // checkProgress, and no total limit is set here.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(session.m_timeoutMs));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, checkProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    // No agent name, as before: the servers we talk to never needed one.
    curl_easy_setopt(curl, CURLOPT_USERAGENT, nullptr);

    const ProxyRoute route = proxyRouteFor(url, p);
    curl_slist *proxyHeaders = nullptr;
    QByteArray authHeader;
    if (route.mode == ProxyRoute::Direct) {
        // An empty proxy string makes libcurl connect directly even when proxy variables are set
        // in the environment.
        curl_easy_setopt(curl, CURLOPT_PROXY, ""); // direct, environment ignored
    } else if (route.mode == ProxyRoute::Explicit) {
        curl_easy_setopt(curl, CURLOPT_PROXY, route.proxy.constData());
        curl_easy_setopt(curl, CURLOPT_NOPROXY, route.noProxy.constData());
        if (!route.authorization.isEmpty()) {
            authHeader = "Proxy-Authorization: " + route.authorization;
            proxyHeaders = curl_slist_append(nullptr, authHeader.constData());
            // Separate lists: the header goes to the proxy only (also in the
            // CONNECT of https), never to a server reached directly.
            curl_easy_setopt(curl, CURLOPT_HEADEROPT, long(CURLHEADER_SEPARATE));
            curl_easy_setopt(curl, CURLOPT_PROXYHEADER, proxyHeaders);
        }
    } // environment: libcurl takes the proxy from the environment

    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // The header list must stay alive until curl_easy_perform returns, because libcurl keeps the
    // pointer rather than a copy.
    curl_slist_free_all(proxyHeaders);

    // A sink that stops the body early still counts as success, so CheckConnection and
    // DownloadText can stop reading once they have enough.
    const bool transportOk = rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && transfer.stoppedBySink);
    // status 0 means no HTTP answer came at all; 3xx answers pass, for example when redirects are
    // switched off with kFlagNoAutoRedirect.
    const bool ok = transportOk && status > 0 && status < 400;
    if (outcome) {
        outcome->status = status;
        outcome->timedOut = transfer.timedOut;
        outcome->error = rc == CURLE_OK ? QString() : QString::fromUtf8(curl_easy_strerror(rc));
    }
    if (!ok && control.raiseStopFlag)
        StopFlag() = true;
    return ok;
}

bool DownloadToFile(const QString &filePath, const QString &url, quint32 flags,
                    const ProxySettings &proxy, int timeoutMs, const DownloadLimits &limits,
                    const DownloadControl &control)
{
    // The old file is removed first, so a failed download leaves no file at all rather than a
    // stale picture.
    if (QFileInfo::exists(filePath))
        QFile::remove(filePath);
    auto session = OpenInternetSession(proxy, timeoutMs);
    if (!session)
        return false;

    // Written beside the target and renamed into place on success only, so a
    // failed or cut-short download never leaves a file that would pass for a
    // good one.
    // A file that cannot be written fails the download like the network
    // would: StopFlag is set.
    StreamingFileWriter file(filePath);
    if (!file.isOpen()) {
        if (control.raiseStopFlag)
            StopFlag() = true;
        return false;
    }
    bool writeFailed = false;
    bool limitPassed = false;
    qint64 received = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    const BodySink sink = [&](const char *data, qsizetype n) {
        received += n;
        // A body that would pass the size, or bytes still coming after the
        // whole time, end the download as a failure. Silence is the
        // no-progress time-out's.
        if ((limits.maxBytes > 0 && received > limits.maxBytes)
            || (limits.totalMs > 0 && elapsed.elapsed() > limits.totalMs)) {
            limitPassed = true;
            return false;
        }
        if (!file.write(data, n)) {
            writeFailed = true;
            return false;
        }
        return true;
    };
    // The commit comes last and runs only if the transfer, every write and both limits succeeded;
    // otherwise the writer's destructor deletes the temporary file.
    const bool ok = OpenUrl(*session, url, flags, sink, nullptr, control) && !writeFailed && !limitPassed
        && file.commit();
    if (!ok && control.raiseStopFlag)
        StopFlag() = true;
    return ok;
}

std::optional<QByteArray> DownloadText(const QString &url, const ProxySettings &proxy, int timeoutMs)
{
    constexpr qsizetype kKeep = 255;
    auto session = OpenInternetSession(proxy, timeoutMs);
    if (!session)
        return std::nullopt;
    QByteArray body;
    const BodySink sink = [&](const char *data, qsizetype n) {
        // Example: with 250 bytes kept and a 100-byte chunk, only 5 more are appended, the size
        // reaches 255 and the sink returns false.
        body.append(data, qMin(n, kKeep - body.size()));
        return body.size() < kKeep; // the rest would be cut off anyway
    };
    if (!OpenUrl(*session, url, 0, sink))
        return std::nullopt;
    return body;
}

bool CheckConnection(const QString &url, const ProxySettings &proxy, int timeoutMs)
{
    auto session = OpenInternetSession(proxy, timeoutMs);
    if (!session)
        return false;
    // The answer's headers are all we need to know the URL opens.
    return OpenUrl(*session, url, 0, [](const char *, qsizetype) { return false; });
}

bool WaitForFile(const QString &path, int limitSeconds)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (QFileInfo::exists(path))
            return true;
        // Whole seconds are compared, so with the default of 4 the wait ends only once 5000 ms
        // have passed.
        if (timer.elapsed() / 1000 > limitSeconds)
            return false;
        QThread::msleep(10);
    }
}

QString ExtensionOf(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0)
        return path;
    return path.mid(dot + 1);
}

bool isSafeCoverKey(const QString &key)
{
    // The empty key passes this check; coverCacheFilePath then relies on its own checks to reject
    // it.
    if (key == u"." || key.contains(u".."))
        return false;
    for (QChar c : key) {
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

QString coverCacheFilePath(const QString &imageCacheDir, const QString &key, const QString &ext)
{
    if (!isSafeCoverKey(key))
        return {};
    QString safeExt = ext;
    for (QChar &c : safeExt) {
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u'_';
    }
    const QString name = key + u'.' + safeExt;
    // Example: an empty key and an empty ext give the name ".", which would mean the folder
    // itself, so no path is returned.
    if (name == u"." || name == u"..")
        return {};
    const QDir dir(imageCacheDir);
    const QString path = dir.absoluteFilePath(name);
    // Belt and braces: the result must be a direct child of the folder.
    if (QFileInfo(path).absolutePath() != QDir::cleanPath(dir.absolutePath()))
        return {};
    return path;
}

CoverPlan planCoverImage(const QString &cover, const QString &key, const CoverCache &cache)
{
    // The cache folder is created up front, so the later existence checks and a download's
    // temporary file have a folder to work in.
    QDir().mkpath(cache.imageCacheDir);
    CoverPlan plan;

    // An existing local file wins over any cached copy or download.
    if (!cover.isEmpty() && QFileInfo(cover).isFile()) {
        plan.file = cover;
        return plan;
    }

    QString ext = ExtensionOf(cover);
    const bool keySafe = isSafeCoverKey(key);
    if (keySafe) {
        const QString cached = coverCacheFilePath(cache.imageCacheDir, key, ext);
        if (!cached.isEmpty() && QFileInfo(cached).isFile()) {
            plan.file = cached;
            return plan;
        }
        if (ext.isEmpty()) {
            // A cover with no extension may have been cached under any of these; they are tried in
            // this order and the first existing file is used.
            for (const char *e : {"jpeg", "jpg", "gif", "bmp", "png"}) {
                const QString p = coverCacheFilePath(cache.imageCacheDir, key, QString::fromLatin1(e));
                if (!p.isEmpty() && QFileInfo(p).isFile()) {
                    plan.file = p;
                    return plan;
                }
            }
        }
    }

    QString source = cover;
    if (source.isEmpty()) {
        source = cache.noImagePath;
        ext = ExtensionOf(source);
    }
    // The no-image picture is the default for every later path, so a message or an unusable target
    // still leaves something to show.
    plan.file = cache.noImagePath;
    // A non-web source is used only if it exists; otherwise the no-image picture stands and
    // nothing is downloaded.
    if (!source.startsWith(u"http://") && !source.startsWith(u"https://")) {
        if (QFileInfo::exists(source))
            plan.file = source;
        return plan;
    }

    if (key.isEmpty()) {
        plan.messageKind = CoverPlan::Message::Warning;
        plan.message = QStringLiteral("画像はキャッシュフォルダーへダウンロードされませんでした。"
                                      "画像をローカルにダウンロードしてからローカルパスにて登録するか、")
            + cache.isbnItemName + QStringLiteral("に重複しないNOを入力してください。");
        return plan;
    }
    // A key must never steer the download outside the cache folder or into a
    // library's name.
    if (!keySafe || key.toLower().contains(u"dll")) {
        plan.messageKind = CoverPlan::Message::Error;
        plan.message = cache.isbnItemName + QStringLiteral("の項目に不正な文字列を見つけました。 「") + key
            + QStringLiteral(" 」を削除してください。");
        return plan;
    }

    const QString target = coverCacheFilePath(cache.imageCacheDir, key, ext);
    // A rejected name leaves the plan without a URL, so no download is due and the no-image
    // picture is shown.
    if (target.isEmpty())
        return plan;
    plan.url = cover;
    plan.target = target;
    return plan;
}

void showCoverMessage(const CoverPlan &plan, Prompts &prompts)
{
    switch (plan.messageKind) {
    case CoverPlan::Message::None:
        break;
    case CoverPlan::Message::Warning:
        prompts.warning(plan.message);
        break;
    case CoverPlan::Message::Error:
        prompts.error(plan.message);
        break;
    }
}

// Plans with a URL always carry a target from planCoverImage, which is where the picture ends up.
QString downloadCover(const CoverPlan &plan, const CoverCache &cache, const DownloadControl &control)
{
    if (!plan.needsDownload())
        return cache.noImagePath;
    // After a committed rename the file already exists, so WaitForFile normally returns at its
    // first check.
    if (!DownloadToFile(plan.target, plan.url, 0, cache.proxy, cache.timeoutMs, cache.limits, control)
        || !WaitForFile(plan.target))
        return cache.noImagePath;
    return plan.target;
}

QString ResolveCoverImage(const QString &cover, const QString &key, const CoverCache &cache,
                          Prompts &prompts)
{
    const CoverPlan plan = planCoverImage(cover, key, cache);
    // The message is shown before the blocking download, which then runs with the default control
    // and so raises StopFlag on failure.
    showCoverMessage(plan, prompts);
    return plan.needsDownload() ? downloadCover(plan, cache) : plan.file;
}

} // namespace korvel
