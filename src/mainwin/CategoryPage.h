#pragma once
// The category page (TabSheetKategorie): the category selector and tree,
// the title list ListViewBase and the volume list ListViewDetails. It turns
// selections into session steps (a tree node builds the titles, a title
// selection collects its volumes) and regroups volumes dropped on a title.
#include "MainContext.h"
#include "PageParts.h"
#include <QWidget>

class QSplitter;

namespace korvel {

class CategoryPanel;

class CategoryPage : public QWidget {
    Q_OBJECT
public:
    CategoryPage(FolderSession &session, MainContext &ctx, QWidget *parent = nullptr);

    CategoryPanel *categoryPanel() const { return m_panel; }
    ListViewPanel *basePanel() const { return m_base.panel; }
    ListViewPanel *detailsPanel() const { return m_details.panel; }
    RowListView *baseView() const { return m_base.view; }
    RowListView *detailsView() const { return m_details.view; }
    QWidget *detailsArea() const { return m_detailsArea; }
    QSplitter *treeSplitter() const { return m_split01; }    // MovePanel01
    QSplitter *listSplitter() const { return m_split02; }    // MovePanel02

    // The tree is being rebuilt by a load or refresh: its selection signals
    // are not a user's choice.
    void rebuildTree(bool forNewFolder);
    // Rows dropped on the title list at `line`, dragged from `source`.
    void ListViewBaseDragDrop(int line, QObject *source);
    // Runs the title selection again (thumbnails follow the selection).
    void titleSelectionChanged();

private:
    void buildFirstStartGuide();
    void updateFirstStartGuide();
    void categorySelectionChanged();
    void volumeSelectionChanged();

    FolderSession &m_session;
    MainContext &m_ctx;
    CategoryPanel *m_panel = nullptr;
    SessionList m_base, m_details;
    QSplitter *m_split01 = nullptr, *m_split02 = nullptr;
    QWidget *m_detailsArea = nullptr;
    QWidget *m_firstStart = nullptr; // over the title list while the folder holds no book
    bool m_building = false;
};

} // namespace korvel
