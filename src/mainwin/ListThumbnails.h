#pragma once
// The thumbnail modes of the volume and search lists: the thumbnails of the
// shown list are made once into the list's thumbnail store (temp/D.dat,
// temp/F.dat) with progress and "中止", painted from there, and, for the
// volume list, the user thumbnail page. Also the lists' "リンク表示" and
// "保管場所表示".
#include "ListViewOperation.h"
#include "Thumbnails.h"

#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

class QAction;
class QLabel;
class QProgressBar;
class QToolBar;

namespace korvel {

class CoverFetcher;
class FolderSession;
class ListViewPanel;
class WebPane;

class ListThumbnails : public QObject {
    Q_OBJECT
public:
    // `bar` gets the progress bar and counter; `stop` is the list's "中止".
    ListThumbnails(FolderSession &session, ListViewPanel *panel, QToolBar *bar, QAction *stop,
                   QObject *parent = nullptr);
    ~ListThumbnails() override;

    ThumbnailStore &store() { return m_store; }
    QProgressBar *progressBar() const { return m_progress; }
    QLabel *counter() const { return m_count; }
    WebPane *userPage() const { return m_userPage; }

    // Whether the list's area is shown (the volume area may be hidden).
    void setAreaShown(std::function<bool()> shown) { m_areaShown = std::move(shown); }
    // The category tree's background, the user page's background.
    void setTreeColor(std::function<QColor()> c) { m_treeColor = std::move(c); }

    // The list changed: the store is emptied and, in a thumbnail mode, made
    // again (ListViewFindImageShow's thumbnail part for the search list).
    // Local covers are made at once; covers to download are fetched in the
    // background, a few at a time, and fill their lines as they arrive. The
    // build lasts until the last one is in (or "中止"); built() comes then.
    void rebuild();
    // ShowUserThumbnails.
    void ShowUserThumbnails();
    bool building() const { return m_building > 0; }

    // The two pop-up commands.
    void PmnuLinkClick();
    void PmnuCavinetClick();

signals:
    void built();
    // Thumbnails started or stopped being made (nested builds count once).
    void buildingChanged(bool building);
    // The list's pop-up is about to open: its "リンク表示" and "保管場所表示"
    // follow the current row, whose values may have changed meanwhile.
    void popupOpening();

private:
    void build(ListDisplayMode mode);
    QString coverFile(int line);
    void coverFetched(quint64 ticket, const QString &file, bool downloaded);
    void finishBuild();
    void dropDownloads();
    void showProgress(bool now);
    void enterBuilding();
    void leaveBuilding();

    FolderSession &m_session;
    ListViewPanel *m_panel;
    ThumbnailStore m_store;
    QProgressBar *m_progress = nullptr;
    QLabel *m_count = nullptr;
    QPointer<QAction> m_stop;
    QAction *m_link = nullptr;
    QAction *m_cavinet = nullptr;
    WebPane *m_userPage = nullptr;
    std::function<bool()> m_areaShown;
    std::function<QColor()> m_treeColor;
    int m_building = 0;

    // The downloads of the newest build: the line each ticket fills, the
    // store generation they belong to, and how the build stores them.
    CoverFetcher *m_fetcher = nullptr;
    QHash<quint64, int> m_waiting;
    quint64 m_fetchGeneration = 0;
    bool m_fetching = false; // past its first pass, the build waits for them
    bool m_fetchStores = true;
    bool m_fetchUser = false;
    QSize m_fetchBox;
    // Lines done (local covers resolved, downloads answered) of the lines.
    int m_settled = 0;
    int m_total = 0;
    QElapsedTimer m_shown;
    QTimer m_progressLater;
};

} // namespace korvel
