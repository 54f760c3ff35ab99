/*
 * Builds the category page: a horizontal splitter with the category panel on the left and a
 * vertical splitter on the right, holding the title list above the volume list, each with its
 * toolbar. A tree selection rebuilds the title list through the session. A title selection hands
 * those titles to the session, and a volume selection sets the current row; both switch the row
 * commands to their list. Volumes dropped on a title are regrouped under it. While the folder
 * holds no rows, a guide with three start buttons covers the empty title list.
 */
#include "CategoryPage.h"
#include "CategoryPanel.h"
#include "FolderSession.h"
#include "ListViewPanel.h"
#include "Regroup.h"
#include "RowListModel.h"
#include "RowListView.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace korvel {

CategoryPage::CategoryPage(FolderSession &session, MainContext &ctx, QWidget *parent)
    : QWidget(parent), m_session(session), m_ctx(ctx)
{
    setObjectName(QStringLiteral("TabSheetKategorie"));

    m_split01 = new QSplitter(Qt::Horizontal, this);
    m_split01->setObjectName(QStringLiteral("MovePanel01"));
    m_split01->setChildrenCollapsible(false);

    m_panel = new CategoryPanel(m_ctx, m_split01);
    connect(m_panel, &CategoryPanel::selectionChanged, this, &CategoryPage::categorySelectionChanged);
    m_split01->addWidget(m_panel);
    // The title list follows the selected node; none selected, no titles.
    session.setTitleFilterSource([this]() -> std::optional<RowFilter> {
        if (!m_panel->hasSelection())
            return std::nullopt;
        return m_panel->treeFilter();
    });

    m_split02 = new QSplitter(Qt::Vertical, m_split01);
    m_split02->setObjectName(QStringLiteral("MovePanel02"));
    m_split02->setChildrenCollapsible(false);

    m_base = makeSessionList(session, ListKind::Base, this);
    // A dragged title carries all of its volumes under the selected node.
    m_base.view->setDragRows([this, &session](const std::vector<int> &titles) {
        return m_panel->volumesOfTitles(titles, session.titleKeys());
    });
    // Drops are enabled on the viewport as well, since an item view receives drag and drop events
    // there.
    m_base.view->setAcceptDrops(true);
    m_base.view->viewport()->setAcceptDrops(true);
    m_base.view->setDropIndicatorShown(true);
    QToolBar *baseBar = pageToolBar("ToolBarBase", nullptr);
    toolAction(baseBar, "TBtnBaseRevision", QStringLiteral("ﾀｲﾄﾙ修正"), this);
    toolAction(baseBar, "TBtnBaseAllRevision", QStringLiteral("データ項目別一括修正"), this);
    toolAction(baseBar, "TBtnBaseDelete", QStringLiteral("ﾀｲﾄﾙ削除"), this);
    baseBar->addSeparator();
    toolAction(baseBar, "TBtnBaseGroupe", QStringLiteral("表示ｶｽﾀﾏｲｽﾞ"), this);
    m_split02->addWidget(withToolbar(baseBar, m_base.panel, m_split02));

    m_details = makeSessionList(session, ListKind::Details, this);
    QToolBar *detailsBar = pageToolBar("ToolBarDetails", nullptr);
    toolAction(detailsBar, "TBtnDetailsRevision", QStringLiteral("詳細表示"), this);
    toolAction(detailsBar, "TBtnDetailsAllRevision", QStringLiteral("データ項目一括修正"), this);
    toolAction(detailsBar, "TBtnDetailsDelete", QStringLiteral("詳細削除"), this);
    toolAction(detailsBar, "TBtnKategorieExport", QStringLiteral("ｴｸｽﾎﾟｰﾄ"), this);
    detailsBar->addSeparator();
    toolAction(detailsBar, "TBtnDetailsIcnD", QStringLiteral("一覧"), this);
    toolAction(detailsBar, "TBtnDetailsIcnG", QStringLiteral("サムネイル（大）"), this);
    toolAction(detailsBar, "TBtnDetailsIcnM", QStringLiteral("サムネイル（小）"), this);
    toolAction(detailsBar, "TBtnDetailsCustom", QStringLiteral("ユーザサムネイル"), this);
    toolAction(detailsBar, "TBtnDetailsList", QStringLiteral("表示ｶｽﾀﾏｲｽﾞ"), this);
    toolAction(detailsBar, "TBtnDetailsStop", QStringLiteral("中止"), this);
    m_detailsArea = withToolbar(detailsBar, m_details.panel, m_split02);
    m_detailsArea->setObjectName(QStringLiteral("PnlDetails"));
    m_split02->addWidget(m_detailsArea);
    m_split01->addWidget(m_split02);
    // Index 1 is the list splitter: extra width goes to the lists, while the tree panel keeps its
    // default stretch of 0.
    m_split01->setStretchFactor(1, 1);
    // A taller window (maximised on a large screen) grows both lists.
    m_split02->setStretchFactor(0, 1);
    m_split02->setStretchFactor(1, 1);

    connect(m_base.view, &RowListView::rowsDropped, this, &CategoryPage::ListViewBaseDragDrop);
    connect(m_base.view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CategoryPage::titleSelectionChanged);
    connect(m_details.view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CategoryPage::volumeSelectionChanged);

    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_split01);

    buildFirstStartGuide();
    m_base.panel->setEmptyText(QStringLiteral("左の分類を選ぶと、その分類のタイトルがここに表示されます。"));
    m_details.panel->setEmptyText(QStringLiteral("タイトルを選ぶと、その巻がここに表示されます。"));
}

void CategoryPage::buildFirstStartGuide()
{
    // Drawn over the title list's empty area: the three ways to a first book.
    QWidget *viewport = m_base.view->viewport();
    m_firstStart = new QWidget(viewport);
    m_firstStart->setObjectName(QStringLiteral("pnlFirstStart"));
    auto *v = new QVBoxLayout(m_firstStart);
    auto *text = new QLabel(QStringLiteral("このデータフォルダには、まだ本が登録されていません。\n"
                                           "はじめに、次のどれかを選んでください。"));
    // Two set lines: a wrapped label in a viewport's layout gets no height for its wrap.
    text->setAlignment(Qt::AlignCenter);
    v->addWidget(text);
    // Each button looks up the main window's action by object name at click time, so the guide
    // reuses the menu commands. If no such action exists, a click does nothing.
    const auto button = [&](const char *name, const QString &caption, const char *action) {
        auto *b = new QPushButton(caption);
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, [this, action] {
            if (auto *a = window()->findChild<QAction *>(QLatin1String(action))) a->trigger();
        });
        v->addWidget(b);
    };
    button("btnFirstNew", QStringLiteral("本を登録する（新規登録）"), "mnuMainNew");
    button("btnFirstImport", QStringLiteral("ファイルから取り込む（インポート）"), "mnuMainAllInport");
    button("btnFirstFolder", QStringLiteral("別のデータフォルダを開く（データフォルダ一覧）"), "mnuMainDirList");
    // A layout on the viewport centres the guide horizontally and splits the spare height 1 above
    // to 2 below, so the guide sits a third of the way down.
    auto *around = new QVBoxLayout(viewport);
    around->addStretch();
    around->addWidget(m_firstStart, 0, Qt::AlignHCenter);
    around->addStretch(2);
    // Hidden until a load or a title-list rebuild tells whether the folder has rows.
    m_firstStart->hide();
    // Only a rebuild of the title list re-checks the guide; volume-list rebuilds are ignored.
    connect(&m_session, &FolderSession::listRebuilt, this, [this](ListKind kind) {
        if (kind == ListKind::Base) updateFirstStartGuide();
    });
    connect(&m_session, &FolderSession::loadFinished, this, &CategoryPage::updateFirstStartGuide);
}

void CategoryPage::updateFirstStartGuide()
{
    // Empty means the whole folder has no rows, not that the selected node has no titles. A node
    // without titles keeps the normal empty text.
    const bool empty = m_session.rows().empty();
    m_firstStart->setVisible(empty);
    // The guide replaces the hint of an empty list.
    m_base.panel->setEmptyTextShown(!empty);
}

void CategoryPage::rebuildTree(bool forNewFolder)
{
    // While set, categorySelectionChanged ignores the selection signals caused by clearing,
    // rebuilding and reselecting the tree.
    m_building = true;
    if (forNewFolder)
        m_panel->loadForDataDir();
    m_panel->rebuild();
    // Nothing selected yet (the first book of a folder was just saved): the
    // node of the current book is chosen, so the book shows at once.
    const int current = m_session.currentRow();
    // Only when the rebuild reselected nothing and the current row index is within the rows; after
    // a folder change the tree is left without a chosen node.
    if (!forNewFolder && !m_panel->hasSelection() && current >= 0 && current < int(m_session.rows().size()))
        m_panel->selectNodeOf(m_session.rows()[size_t(current)]);
    m_building = false;
}

void CategoryPage::categorySelectionChanged()
{
    if (m_building)
        return;
    // Another node: header-click orders of titles and volumes start over.
    m_base.panel->resetColumnSortState();
    m_details.panel->resetColumnSortState();
    // Row commands go off until a title or volume is selected in the rebuilt lists.
    m_session.setRowCommandsFor(std::nullopt);
    m_session.buildTitleList();
}

void CategoryPage::titleSelectionChanged()
{
    const std::vector<int> titles = m_base.panel->selectedRowNumbers();
    // An empty selection only turns the row commands off; the session's selected titles are not
    // touched.
    if (titles.empty()) {
        m_session.setRowCommandsFor(std::nullopt);
        return;
    }
    m_session.selectTitles(titles);
    m_session.setSelectedTitles(m_base.panel->selectedNoTexts());
    m_session.setRowCommandsFor(ListKind::Base);
}

void CategoryPage::volumeSelectionChanged()
{
    const std::vector<int> rows = m_details.panel->selectedRowNumbers();
    if (rows.empty()) {
        m_session.setRowCommandsFor(std::nullopt);
        return;
    }
    // The first of the selected row numbers becomes the session's current row.
    m_session.setCurrentRow(rows.front());
    m_session.setSelectedTitles(m_base.panel->selectedNoTexts());
    m_session.setRowCommandsFor(ListKind::Details);
}

void CategoryPage::ListViewBaseDragDrop(int line, QObject *source)
{
    // A drag from the title list itself is refused with a hint; only volumes are regrouped.
    if (source == m_base.view) {
        m_session.prompts().information(QStringLiteral("詳細一覧からドラッグしてください。"));
        return;
    }
    const RowList &titles = m_session.titleList();
    // line is the title-list row under the drop; a negative or too-large line drops nothing.
    if (line < 0 || line >= int(titles.size()))
        return;
    // The dropped volumes are read from the volume list's current selection, not from the drag
    // data; source is only compared.
    const std::vector<int> volumes = m_details.panel->selectedRowNumbers();
    if (volumes.empty())
        return;
    // titles maps a title-list line to the row number that regroupVolumes gets as its target.
    const int target = titles[size_t(line)];
    m_session.setSelectedTitles(m_base.panel->selectedNoTexts());
    // The lists follow the regrouping's writes once, when it has ended.
    const FolderSession::Operation writing(m_session);
    regroupVolumes(m_session.collection(), m_session.prompts(), m_session.titleKeys(), target, volumes);
}

} // namespace korvel
