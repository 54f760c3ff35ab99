/*
 * Serves pages built in memory to Qt WebEngine views under the "korvel" scheme and limits what
 * they may load. Each pane's host name keys a shared Allowance record: showPage fills it,
 * MemoryPageScheme answers the page and its listed local covers from it, and PageGuard blocks
 * other requests before they are sent. Every pane uses one off-the-record profile made on first
 * use. GuardedPage passes clicked links and new-window requests to the pane's link handler. The
 * view is made only when first needed, so a pane showing just its placeholder never starts the
 * engine.
 */
#include "WebPages.h"

#include <QApplication>
#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QMutex>
#include <QMutexLocker>
#include <QLabel>
#include <QVBoxLayout>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <unistd.h>

namespace korvel {

using namespace Qt::StringLiterals;

namespace {

// Used for the scheme registration, the profile's handler, the guard's check and the page
// addresses; all four must agree or pages from memory do not load.
const QByteArray kScheme = "korvel";

// What a page from memory may load: its own address, the local covers it
// names (served by the scheme handler) and its cover addresses. Asked on
// the engine's IO thread, hence the lock.
struct Allowance {
    // Guards every field below. The handler and the guard read them on the engine's IO thread
    // while showPage and showFile write them on the GUI thread.
    QMutex lock;
    QString html;
    quint64 serial = 0;
    QSet<QString> localFiles;      // absolute paths
    QSet<QString> remote;          // full addresses
    bool openFile = false;         // the user's own page: not restricted
    // Both lists are only appended to here, so they hold everything since the host's record was
    // made.
    QStringList refused;
    QStringList served;
};

// Records are never removed: one lives for the whole process, and two panes with the same host
// share it.
QHash<QString, std::shared_ptr<Allowance>> &allowances()
{
    static QHash<QString, std::shared_ptr<Allowance>> a;
    return a;
}

// Finds or creates the host's record. The shared pointer keeps it alive while the caller holds its
// lock.
std::shared_ptr<Allowance> allowanceFor(const QString &host)
{
    auto &all = allowances();
    auto it = all.find(host);
    if (it == all.end())
        it = all.insert(host, std::make_shared<Allowance>());
    return *it;
}

// Serves the page text and the covers of the pages made in memory.
class MemoryPageScheme : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        const QUrl url = job->requestUrl();
        const std::shared_ptr<Allowance> a = allowanceFor(url.host());
        QMutexLocker locker(&a->lock);
        if (url.path() == u"/"_s && url.hasQuery()) {
            auto *buf = new QBuffer(job);
            buf->setData(a->html.toUtf8());
            buf->open(QIODevice::ReadOnly);
            job->reply("text/html;charset=utf-8", buf);
            return;
        }
        const QString path = QDir::cleanPath(url.path(QUrl::FullyDecoded));
        // A listed path that no longer names a regular file is refused and logged like an unlisted
        // one.
        if (!a->localFiles.contains(path) || !QFileInfo(path).isFile()) {
            a->refused << url.toString();
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        // Parented to the job, so the file goes away with it.
        auto *file = new QFile(path, job);
        if (!file->open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        a->served << path;
        static QMimeDatabase db;
        job->reply(db.mimeTypeForFile(path).name().toLatin1(), file);
    }
};

} // namespace

// Refuses every request of a page from memory that is not one of its own.
class PageGuard : public QWebEngineUrlRequestInterceptor {
public:
    PageGuard(const QString &host, QObject *parent)
        : QWebEngineUrlRequestInterceptor(parent), m_host(host), m_allow(allowanceFor(host))
    {
    }
    // Checked in order: a user's file passes everything; this pane's own korvel host is left to
    // the handler; http(s) passes only when listed; about: passes (showBlank). Anything else is
    // logged and blocked, including another pane's korvel host.
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QUrl url = info.requestUrl();
        QMutexLocker locker(&m_allow->lock);
        if (m_allow->openFile)
            return;
        if (url.scheme() == QLatin1String(kScheme) && url.host() == m_host)
            return;   // the scheme handler checks the covers
        // Compared as whole address strings in the form showPage stored them, so the same cover
        // with a different query is refused.
        if ((url.scheme() == u"http"_s || url.scheme() == u"https"_s) && m_allow->remote.contains(url.toString()))
            return;
        if (url.scheme() == u"about"_s)
            return;
        m_allow->refused << url.toString();
        info.block(true);
    }
    std::shared_ptr<Allowance> allowance() const { return m_allow; }

private:
    QString m_host;
    std::shared_ptr<Allowance> m_allow;
};

namespace {

// Owned by the application object. The scheme handler installed here serves the korvel pages of
// every pane.
QWebEngineProfile *pageProfile()
{
    static QWebEngineProfile *profile = [] {
        // Off the record: nothing of these pages is kept on disk.
        auto *p = new QWebEngineProfile(qApp);
        p->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        p->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        p->installUrlSchemeHandler(kScheme, new MemoryPageScheme(p));
        return p;
    }();
    return profile;
}

// Links leave the pane: clicked ones and those asking for a new window.
class GuardedPage : public QWebEnginePage {
public:
    // `open` points at the pane's own handler, so a later setLinkHandler takes effect without
    // touching the page.
    GuardedPage(std::function<void(const QUrl &)> *open, QObject *parent)
        : QWebEnginePage(pageProfile(), parent), m_open(open)
    {
        connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &r) {
            openOutside(r.requestedUrl());
        });
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        // Only main-frame link clicks leave the pane. Loads the pane starts itself, reloads and
        // frame navigation go ahead.
        if (type == NavigationTypeLinkClicked && isMainFrame) {
            openOutside(url);
            return false;
        }
        return true;
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override {}

private:
    void openOutside(const QUrl &url)
    {
        // Empty and korvel addresses are never handed outside.
        if (url.isEmpty() || url.scheme() == QLatin1String(kScheme))
            return;
        if (*m_open)
            (*m_open)(url);
    }
    std::function<void(const QUrl &)> *m_open;
};

} // namespace

// The flag is a plain static: call from one thread.
void prepareWebEngine()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // Chromium's sandbox refuses to start for root.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
    QWebEngineUrlScheme::registerScheme(scheme);
}

WebPane::WebPane(const QString &host, QWidget *parent) : QWidget(parent), m_host(host)
{
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    m_open = [](const QUrl &url) { QDesktopServices::openUrl(url); };
}

WebPane::~WebPane()
{
    // The page goes before the profile it was made with.
    if (m_view)
        delete m_view->page();
}

// Later calls return at once. Only the "preview" host gets the object name "WebBrowserView"; any
// other gets "DetailsCustomView".
void WebPane::ensureView()
{
    if (m_view)
        return;
    prepareWebEngine();
    m_view = new QWebEngineView(this);
    m_view->setObjectName(m_host == u"preview"_s ? u"WebBrowserView"_s : u"DetailsCustomView"_s);
    auto *page = new GuardedPage(&m_open, m_view);
    // Parented to the page, so the guard is deleted with it.
    m_guard = new PageGuard(m_host, page);
    page->setUrlRequestInterceptor(m_guard);
    QWebEngineSettings *s = page->settings();
    // The view starts with JavaScript off and no file or remote access. showPage and showFile set
    // JavaScript and file access for each load.
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    m_view->setPage(page);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    // m_loading follows these two signals, which is what isBusy reports.
    connect(page, &QWebEnginePage::loadStarted, this, [this] { m_loading = true; });
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        m_loading = false;
        emit loadFinished(ok);
    });
    layout()->addWidget(m_view);
}

void WebPane::setPlaceholder(const QString &text)
{
    if (!m_placeholder) {
        m_placeholder = new QLabel(this);
        m_placeholder->setObjectName(m_host + u"Placeholder"_s);
        m_placeholder->setAlignment(Qt::AlignCenter);
        m_placeholder->setWordWrap(true);
        m_placeholder->setMargin(12);
        m_placeholder->setForegroundRole(QPalette::PlaceholderText);
        layout()->addWidget(m_placeholder);
        // Shown at creation only when no view is visible.
        m_placeholder->setVisible(!m_view || m_view->isHidden());
    }
    m_placeholder->setText(text);
}

void WebPane::showPlaceholder()
{
    // Emptied so pageText reports no page.
    m_html.clear();
    if (m_view) m_view->hide();
    if (m_placeholder) m_placeholder->show();
}

bool WebPane::showsPlaceholder() const { return m_placeholder && !m_placeholder->isHidden(); }

void WebPane::showView()
{
    ensureView();
    if (m_placeholder) m_placeholder->hide();
    m_view->show();
}

QWebEngineView *WebPane::view()
{
    ensureView();
    return m_view;
}

QUrl WebPane::pageUrl() const { return m_view ? m_view->page()->url() : QUrl(); }

bool WebPane::javaScriptEnabled() const
{
    return m_view && m_view->page()->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled);
}

QStringList WebPane::refusedRequests() const
{
    const std::shared_ptr<Allowance> a = allowanceFor(m_host);
    QMutexLocker locker(&a->lock);
    return a->refused;
}

QStringList WebPane::servedFiles() const
{
    const std::shared_ptr<Allowance> a = allowanceFor(m_host);
    QMutexLocker locker(&a->lock);
    return a->served;
}

void WebPane::showPage(const QString &html, const QStringList &covers, bool javaScript)
{
    // The record is filled under its lock before load(), so the first request already sees the new
    // text and covers.
    showView();
    m_html = html;
    {
        const std::shared_ptr<Allowance> a = allowanceFor(m_host);
        QMutexLocker locker(&a->lock);
        a->html = html;
        // Resets what showFile opened, so the restrictions apply again.
        a->openFile = false;
        a->localFiles.clear();
        a->remote.clear();
        for (const QString &c : covers) {
            // An http(s) cover is stored in QUrl's form, the form the guard compares. Any other
            // non-empty cover is a local path, with separators made '/' and then cleaned. Empty
            // entries are skipped.
            if (c.startsWith(u"http://"_s) || c.startsWith(u"https://"_s))
                a->remote.insert(QUrl(c).toString());
            else if (!c.isEmpty())
                a->localFiles.insert(QDir::cleanPath(QDir::fromNativeSeparators(c)));
        }
    }
    QWebEngineSettings *s = m_view->page()->settings();
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, javaScript);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    // A new address each time: the engine must not take the page from its cache.
    QUrl url;
    url.setScheme(QString::fromLatin1(kScheme));
    url.setHost(m_host);
    url.setPath(u"/"_s);
    // The serial rises each call: the second page of a pane loads ?page=2.
    url.setQuery(u"page="_s + QString::number(++m_serial));
    m_view->load(url);
}

void WebPane::showFile(const QString &path)
{
    showView();
    m_html.clear();
    {
        const std::shared_ptr<Allowance> a = allowanceFor(m_host);
        QMutexLocker locker(&a->lock);
        // Lifts every restriction for this host until the next showPage.
        a->openFile = true;
    }
    QWebEngineSettings *s = m_view->page()->settings();
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    m_view->load(QUrl::fromLocalFile(path));
}

void WebPane::showBlank()
{
    showView();
    m_html.clear();
    // The record is left as it is; about: addresses pass the guard in any case.
    m_view->load(QUrl(u"about:blank"_s));
}

} // namespace korvel
