#pragma once
// Browser panes for the pages the program makes in memory (the detail
// preview, the cover-flow page) and for the user's own thumbnail page.
//
// A page made in memory is served under the scheme "korvel:" from memory:
// it reaches no local file but the covers it shows, no address on the
// network but its cover addresses, and runs JavaScript only when asked
// (the cover-flow page). Links open outside, with OpenWithApp.
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

class QWebEngineView;
class QWebEnginePage;

class QLabel;

namespace korvel {

class PageGuard;

// Makes Qt WebEngine usable in this process: the "korvel" scheme is
// registered and, for root, the sandbox switched off (it refuses to run
// otherwise). Call before the application object exists; later calls do
// nothing.
void prepareWebEngine();

class WebPane : public QWidget {
    Q_OBJECT
public:
    // `host` names the pane in its page addresses ("preview", "thumbs").
    WebPane(const QString &host, QWidget *parent = nullptr);
    ~WebPane() override;

    // A page from memory. `covers` are the cover references written into
    // it (local paths or addresses): the only things it may load.
    void showPage(const QString &html, const QStringList &covers, bool javaScript);
    // The user's own page file, with JavaScript and its own files.
    void showFile(const QString &path);
    void showBlank();
    // What the pane says while it shows no page (nothing selected); the web
    // engine is not started for it.
    void setPlaceholder(const QString &text);
    void showPlaceholder();
    bool showsPlaceholder() const;

    // What the pane shows: the last page text given (empty for a file).
    const QString &pageText() const { return m_html; }
    QUrl pageUrl() const;
    bool javaScriptEnabled() const;
    // Whether a page is still loading.
    bool isBusy() const { return m_loading; }
    // Where links are opened (OpenWithApp by default).
    void setLinkHandler(std::function<void(const QUrl &)> open) { m_open = std::move(open); }
    // Requests refused and local files served since the pane was made.
    QStringList refusedRequests() const;
    QStringList servedFiles() const;
    bool hasView() const { return m_view != nullptr; }

    QWebEngineView *view();   // made on first use

signals:
    void loadFinished(bool ok);

private:
    void ensureView();
    void showView();

    QString m_host;
    QLabel *m_placeholder = nullptr;
    QString m_html;
    QWebEngineView *m_view = nullptr;
    PageGuard *m_guard = nullptr;
    std::function<void(const QUrl &)> m_open;
    bool m_loading = false;
    quint64 m_serial = 0;
};

} // namespace korvel
