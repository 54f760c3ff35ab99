#include "ListThumbnails.h"
#include "CoverFetcher.h"
#include "CoverSource.h"
#include "DownloadOperation.h"
#include "FolderSession.h"
#include "ListViewPanel.h"
#include "OpenWithApp.h"
#include "PluginHost.h"
#include "PreviewPane.h"
#include "RowListModel.h"
#include "StopFlag.h"
#include "WebPages.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QProgressBar>
#include <QTableView>
#include <QToolBar>

namespace korvel {

using namespace Qt::StringLiterals;

namespace {

QString storeFile(const FolderSession &s, ListKind kind)
{
    return s.paths().tempDir + (kind == ListKind::Find ? u"/F.dat"_s : u"/D.dat"_s);
}

QString shortName(ListKind kind) { return kind == ListKind::Find ? u"Find"_s : u"Details"_s; }

CoverCache coverCacheOf(FolderSession &s)
{
    CoverCache cache;
    cache.imageCacheDir = s.paths().homeDir + u"/ImageCache"_s;
    cache.noImagePath = s.paths().tempDir + u"/noimage.jpg"_s;
    cache.isbnItemName = s.names().itemName(ISBN);
    cache.proxy = activeProxySettings();
    return cache;
}

// Covers downloaded at the same time by one list: as many connections as a
// browser opens to one site, so a slow cover site is not asked harder.
constexpr int kParallelDownloads = 6;

// Opens the pop-up's enabled states just before the menu shows.
class PopupWatcher : public QObject {
public:
    PopupWatcher(std::function<void()> f, QObject *parent) : QObject(parent), m_f(std::move(f)) {}
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::ContextMenu)
            m_f();
        return false;
    }

private:
    std::function<void()> m_f;
};

} // namespace

ListThumbnails::ListThumbnails(FolderSession &session, ListViewPanel *panel, QToolBar *bar, QAction *stop,
                               QObject *parent)
    : QObject(parent), m_session(session), m_panel(panel), m_store(storeFile(session, panel->kind())), m_stop(stop)
{
    const QString name = shortName(panel->kind());
    m_progress = new QProgressBar;
    m_progress->setObjectName(u"ProgressBar"_s + name);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(120);
    m_progress->setMinimumWidth(0);
    m_count = new QLabel;
    m_count->setObjectName(u"lblCount"_s + name);
    m_count->setMinimumWidth(0);
    // The progress panel under the list, shown with "中止" (the thumbnail
    // modes); the toolbar has no room left for it.
    Q_UNUSED(bar);
    auto *strip = new QWidget;
    strip->setObjectName(u"PnlProgress"_s + name);
    // The strip never makes the window wider than the lists allow.
    strip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(4, 2, 4, 2);
    row->addWidget(m_progress);
    row->addWidget(m_count);
    row->addStretch(1);
    if (panel->layout())
        panel->layout()->addWidget(strip);
    const auto follow = [strip, stop] { strip->setVisible(!stop || stop->isVisible()); };
    if (stop)
        connect(stop, &QAction::changed, this, follow);
    follow();
    m_progressLater.setSingleShot(true);
    connect(&m_progressLater, &QTimer::timeout, this, [this] { showProgress(true); });
    m_fetcher = new CoverFetcher(kParallelDownloads, this);
    connect(m_fetcher, &CoverFetcher::fetched, this, &ListThumbnails::coverFetched);
    if (stop)
        connect(stop, &QAction::triggered, this, [this] {
            StopFlag() = true;
            // A build waiting for downloads ends here; one in its first
            // pass sees the flag at its next line.
            if (m_fetching)
                finishBuild();
        });

    // Lines are painted from the store.
    panel->iconDelegate()->setThumbnailPainter(
        [this](QPainter *p, const QRect &r, const QModelIndex &index) {
            DrawThumbnail(*p, r, m_store, index.row(), index.data(RowListModel::CaptionRole).toString());
        });

    if (panel->kind() == ListKind::Details) {
        m_userPage = new WebPane(u"thumbs"_s);
        m_userPage->setObjectName(u"DetailsCustom"_s);
        m_userPage->setLinkHandler([this](const QUrl &url) {
            OpenWithApp(m_session.programIni(), url.isLocalFile() ? url.toLocalFile() : url.toString());
        });
        panel->setUserPage(m_userPage);
    }

    // "保管場所表示" after "リンク表示" in the list's pop-up.
    const QString prefix = u"Pmnu"_s + name;
    for (QAction *a : panel->table()->actions())
        if (a->objectName() == prefix + u"Link"_s)
            m_link = a;
    m_cavinet = new QAction(u"保管場所表示"_s, this);
    m_cavinet->setObjectName(prefix + u"Cavinet"_s);
    for (QAbstractItemView *v : {static_cast<QAbstractItemView *>(panel->table()),
                                 static_cast<QAbstractItemView *>(panel->iconView())}) {
        QAction *before = nullptr;
        const QList<QAction *> acts = v->actions();
        const qsizetype at = m_link ? acts.indexOf(m_link) : -1;
        if (at >= 0 && at + 1 < acts.size())
            before = acts[at + 1];
        v->insertAction(before, m_cavinet);
        v->viewport()->installEventFilter(new PopupWatcher([this] { emit popupOpening(); }, this));
    }
    if (m_link)
        connect(m_link, &QAction::triggered, this, &ListThumbnails::PmnuLinkClick);
    connect(m_cavinet, &QAction::triggered, this, &ListThumbnails::PmnuCavinetClick);

    const auto rebuildFor = [this](ListKind k) {
        if (k == m_panel->kind())
            rebuild();
    };
    connect(&session, &FolderSession::listRebuilt, this, rebuildFor);
    connect(&session, &FolderSession::listFollowed, this, rebuildFor);
    // The search list's mode buttons show it anew; the volume list's run the
    // title selection again, which rebuilds the list.
    if (panel->kind() == ListKind::Find)
        connect(panel, &ListViewPanel::displayModeChanged, this, &ListThumbnails::rebuild);
    m_store.clear();
}

ListThumbnails::~ListThumbnails()
{
    StopFlag() = true;
    m_store.clear();
}

QString ListThumbnails::coverFile(int line)
{
    const RowList &list = m_panel->model()->rowList();
    if (line < 0 || line >= int(list.size()))
        return {};
    const TBase &row = m_session.rows()[size_t(list[size_t(line)])];
    const CoverCache cache = coverCacheOf(m_session);
    const CoverPlan plan = ThumbnailCoverPlan(row, m_session.dataDir(), cache);
    const quint64 generation = m_store.generation();
    showCoverMessage(plan, m_session.prompts());
    // The message box may have let a newer list in: this line is not its.
    if (m_store.generation() != generation)
        return {};
    if (plan.needsDownload()) {
        // The line stays empty until its cover arrives.
        m_waiting.insert(m_fetcher->fetch(plan, cache), line);
        return {};
    }
    ++m_settled;
    return plan.file;
}

void ListThumbnails::coverFetched(quint64 ticket, const QString &file, bool downloaded)
{
    const auto it = m_waiting.constFind(ticket);
    if (it == m_waiting.cend() || m_store.generation() != m_fetchGeneration)
        return;
    const int line = *it;
    m_waiting.erase(it);
    ++m_settled;
    // A failed download shows the no-image picture, as it always did.
    if (m_fetchStores) {
        const QImage thumb = makeThumbnail(file, m_fetchBox);
        if (!thumb.isNull() && m_store.store(line, thumb))
            m_panel->iconView()->viewport()->update();
    }
    // A failed download stops the build like any failed internet access
    // stops a batch job: the covers still queued would wait for the same
    // unreachable server.
    if (!downloaded)
        StopFlag() = true;
    if (m_fetching && (m_waiting.isEmpty() || StopFlag())) {
        finishBuild();
        return;
    }
    showProgress(false);
}

void ListThumbnails::showProgress(bool now)
{
    // Redrawn every 40 ms at most: repainting at every line would cost more
    // than the pictures. A count held back is shown when the 40 ms are up,
    // so the last answer of a burst is never left out.
    if (!now && m_shown.isValid() && m_shown.elapsed() < 40) {
        if (!m_progressLater.isActive())
            m_progressLater.start(int(40 - m_shown.elapsed()));
        return;
    }
    m_progressLater.stop();
    if (m_total > 0) {
        m_progress->setValue(int(qint64(m_settled) * 100 / m_total));
        m_count->setText(QString::number(m_settled) + u"/"_s + QString::number(m_total));
    }
    m_shown.start();
}

void ListThumbnails::enterBuilding()
{
    if (++m_building == 1)
        emit buildingChanged(true);
}

void ListThumbnails::leaveBuilding()
{
    if (--m_building == 0)
        emit buildingChanged(false);
}

void ListThumbnails::dropDownloads()
{
    m_fetcher->restart();
    m_waiting.clear();
    // A build that only waited for them is over; the newer list shows itself.
    if (m_fetching) {
        m_fetching = false;
        leaveBuilding();
    }
}

void ListThumbnails::rebuild()
{
    m_store.clear();
    m_progressLater.stop();
    m_progress->setValue(0);
    m_count->clear();
    const ListDisplayMode mode = m_panel->displayMode();
    if (mode == ListDisplayMode::Report || (m_areaShown && !m_areaShown())) {
        dropDownloads();
        return;
    }
    build(mode);
}

void ListThumbnails::build(ListDisplayMode mode)
{
    enterBuilding();
    dropDownloads();
    PluginHost::instance().AmazonFlag() = false;
    const bool user = mode == ListDisplayMode::UserThumbnails;
    QWidget *viewport = m_panel->iconView()->viewport();
    // Painted once, when every local thumbnail is there.
    viewport->setUpdatesEnabled(false);
    ThumbnailRun run;
    run.lines = m_panel->model()->rowCount();
    run.box = thumbnailSize(user ? ListDisplayMode::LargeThumbnails : mode);
    run.store = !user;
    run.coverFile = [this](int line) { return coverFile(line); };
    m_fetchGeneration = m_store.generation();
    m_fetchStores = run.store;
    m_fetchUser = user;
    m_fetchBox = run.box;
    m_settled = 0;
    m_total = run.lines;
    m_shown.invalidate();
    // Events are processed at every line, so "中止", other commands and
    // the covers downloaded meanwhile act at once.
    run.progress = [this](int, int) {
        showProgress(false);
        QCoreApplication::processEvents();
    };
    const quint64 generation = m_store.generation();
    CreateThumbnail(m_store, run);
    viewport->setUpdatesEnabled(true);
    viewport->update();
    // A newer list took over meanwhile: its own build shows it.
    if (m_store.generation() != generation) {
        leaveBuilding();
        return;
    }
    // Covers still on their way keep the build open; each paints its line.
    if (!m_waiting.isEmpty() && !StopFlag()) {
        m_fetching = true;
        showProgress(true);
        return;
    }
    finishBuild();
}

void ListThumbnails::finishBuild()
{
    // Stopped: what is queued or under way is not waited for.
    m_fetcher->stop();
    m_waiting.clear();
    m_fetching = false;
    showProgress(true);
    leaveBuilding();
    if (m_fetchUser)
        ShowUserThumbnails();
    emit built();
}

void ListThumbnails::ShowUserThumbnails()
{
    if (!m_userPage || m_panel->displayMode() != ListDisplayMode::UserThumbnails)
        return;
    const ListSettings &s = m_session.listSettings();
    const TemplateContext ctx = templateContext(m_session);
    const RowList &volumes = m_panel->model()->rowList();
    if (!s.detailsCustomPath.isEmpty() && !s.detailsCustomListPath.isEmpty()) {
        QString error;
        if (!writeUserListFile(s.detailsCustomListPath, volumes, ctx, &error)) {
            m_session.prompts().error(error);
            m_userPage->showBlank();
            return;
        }
        m_userPage->showFile(s.detailsCustomPath);
        return;
    }
    QStringList covers;
    const QColor bg = m_treeColor ? m_treeColor() : QColor(Qt::white);
    const QString page = builtInUserPage(volumes, ctx, m_session.paths().tempDir, bg, &covers);
    m_userPage->showPage(page, covers, true);
}

void ListThumbnails::PmnuLinkClick()
{
    const int row = m_session.currentRow();
    if (row < 0 || row >= int(m_session.rows().size()))
        return;
    OpenWithApp(m_session.programIni(),
                ProductLink(m_session.rows()[size_t(row)].itemString(Link), TemplateContext().marketHost));
}

void ListThumbnails::PmnuCavinetClick()
{
    const int row = m_session.currentRow();
    if (row < 0 || row >= int(m_session.rows().size()))
        return;
    OpenWithApp(m_session.programIni(), m_session.rows()[size_t(row)].itemString(Cavinet));
}

} // namespace korvel
