#pragma once
// The thumbnail modes of the volume and search lists: the thumbnails of the
// shown list are made once into the list's thumbnail store (temp/D.dat,
// temp/F.dat) with progress and "中止", painted from there, and, for the
// volume list, the user thumbnail page. Also the lists' "リンク表示" and
// "保管場所表示".
#include "ListViewOperation.h"
#include "Thumbnails.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <functional>

class QAction;
class QLabel;
class QProgressBar;
class QToolBar;

namespace korvel {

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
    QString coverFile(int line) const;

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
};

} // namespace korvel
