/*
 * Builds the parts the list pages share: text-only toolbars that cannot be moved or floated,
 * disabled actions placed on them, a container that stacks a toolbar over a body, and a list
 * (view, model and panel) bound to a FolderSession. makeSessionList connects the session's rebuild
 * and follow signals to the model and sends header sorting back to the session. It also hangs one
 * press watcher and one context menu on both the table face and the icon face. ListPage holds one
 * such list and lays it out under a top widget through place. It turns selection changes into the
 * session's current row and into the list that owns the row commands. The lambdas capture the
 * session by reference, so the session must outlive every list built here.
 */
#include "PageParts.h"
#include <QItemSelectionModel>
#include "FolderSession.h"
#include "ListViewPanel.h"
#include "RowListModel.h"
#include "RowListView.h"

#include <QAction>
#include <QHash>
#include <QListView>
#include <QMouseEvent>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace korvel {

QToolBar *pageToolBar(const char *name, QWidget *parent)
{
    auto *bar = new QToolBar(parent);
    bar->setObjectName(QLatin1String(name));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->setMovable(false);
    bar->setFloatable(false);
    return bar;
}

QAction *toolAction(QToolBar *bar, const char *name, const QString &caption, QObject *owner)
{
    auto *a = new QAction(caption, owner);
    a->setObjectName(QLatin1String(name));
    // Actions start disabled; they are looked up later by objectName and switched on from outside.
    a->setEnabled(false);
    bar->addAction(a);
    return a;
}

QWidget *withToolbar(QToolBar *bar, QWidget *body, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(bar);
    // Stretch 1 gives the body all spare height, while the bar keeps its natural height.
    l->addWidget(body, 1);
    return w;
}

namespace {

// Mouse presses on either face of a list (report and icons) make it the
// list in use (CurrentList) and its first selected row the current row.
class ListPressWatcher : public QObject {
public:
    // Parented to the panel, so the watcher is deleted together with it.
    ListPressWatcher(FolderSession &session, ListViewPanel *panel)
        : QObject(panel), m_session(session), m_panel(panel)
    {
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress) {
            const Qt::MouseButton b = static_cast<QMouseEvent *>(event)->button();
            if (b == Qt::LeftButton || b == Qt::RightButton) {
                m_session.setCurrentList(m_panel->kind());
                // The filter runs before the viewport handles the press, so these are the lines
                // selected before this click.
                const std::vector<int> rows = m_panel->selectedRowNumbers();
                if (!rows.empty())
                    m_session.setCurrentRow(rows.front());
            }
        }
        // False lets the press reach the view, so its selection handling and drag start still run;
        // the watcher only observes.
        return false;
    }

private:
    FolderSession &m_session;
    ListViewPanel *m_panel;
};

// The context menu of a list: its row commands by objectName, switched by
// the session's command states; "すべて選択" selects every line.
void addListPopup(ListViewPanel *panel, QObject *owner)
{
    static const QHash<QString, QString> captions{
        {QStringLiteral("SelectAll"), QStringLiteral("すべて選択")},
        {QStringLiteral("Link"), QStringLiteral("リンク表示")},
        {QStringLiteral("Revision"), QStringLiteral("修正")},
        {QStringLiteral("AllRevision"), QStringLiteral("項目一括修正")},
        {QStringLiteral("Delete"), QStringLiteral("削除")},
        {QStringLiteral("ReISBN"), QStringLiteral("再ISBN検索")}};
    // The first qstrlen("ListView") characters of the view name are cut off, whatever they are.
    // For a name such as ListViewDownload the prefix is PmnuDL, so the command PmnuDLDelete gets
    // the role Delete.
    const QString prefix = QStringLiteral("Pmnu")
        + listViewName(panel->kind()).mid(int(qstrlen("ListView"))).replace(QStringLiteral("Download"),
                                                                            QStringLiteral("DL"));
    for (const QString &name : listCommands(panel->kind())) {
        // Commands that belong to other lists are skipped.
        if (!name.startsWith(prefix))
            continue;
        const QString role = name.mid(prefix.size());
        // A role missing from the table gets an empty caption, because QHash::value returns a
        // default QString.
        QString caption = captions.value(role);
        if (panel->kind() == ListKind::Download && role == QLatin1String("AllRevision"))
            caption = QStringLiteral("一括修正");
        auto *a = new QAction(caption, owner);
        a->setObjectName(name);
        a->setEnabled(false);
        // Only SelectAll gets a slot here; the other actions are reached by their objectName.
        if (role == QLatin1String("SelectAll"))
            QObject::connect(a, &QAction::triggered, panel, [panel] {
                QAbstractItemView *view = panel->currentView();
                view->setFocus();
                view->selectAll();
            });
        // The same action goes on both faces, so the menu is the same whichever face is shown.
        // ActionsContextMenu builds the menu from the widget's own actions.
        for (QAbstractItemView *v : {static_cast<QAbstractItemView *>(panel->table()),
                                     static_cast<QAbstractItemView *>(panel->iconView())}) {
            v->setContextMenuPolicy(Qt::ActionsContextMenu);
            v->addAction(a);
        }
    }
}

} // namespace

SessionList makeSessionList(FolderSession &session, ListKind kind, QObject *owner)
{
    SessionList l;
    l.view = new RowListView(listViewName(kind));
    l.model = new RowListModel(&session.rows(), owner);
    l.panel = new ListViewPanel(kind, l.view, l.model);
    // Rows can be dragged from the thumbnail faces as from the table.
    l.view->addDragFace(l.panel->iconView());
    RowListModel *model = l.model;
    // Session signals name a list kind, and each model reacts only to its own. The model is the
    // connection context, so the connection ends when the model is destroyed.
    QObject::connect(&session, &FolderSession::listRebuilt, model, [model, kind, &session](ListKind k) {
        if (k == kind)
            model->setRows(session.list(kind));
    });
    // Unlike a rebuild, a follow keeps the selection and current line on their rows through the
    // renumber map.
    QObject::connect(&session, &FolderSession::listFollowed, model,
                     [model, kind, &session](ListKind k, const std::function<int(int)> &renumber) {
                         if (k == kind)
                             model->followRows(session.list(kind), renumber);
                     });
    // The sort state is stored before sortList runs, so the sort uses the new state.
    l.panel->setSortHandler([&session, kind](int state, bool sortNow) {
        session.setColumnSortState(kind, state);
        if (sortNow)
            session.sortList(kind);
    });
    ListViewPanel *panel = l.panel;
    // New lines drop the selection: its commands go with it.
    QObject::connect(model, &QAbstractItemModel::modelReset, panel, [&session, kind, panel] {
        // This checks both the owning kind and an empty selection, so row commands held by another
        // list are left alone.
        if (session.rowCommandsFor() == kind && panel->selectedLines().empty())
            session.setRowCommandsFor(std::nullopt);
    });
    // One watcher serves both viewports.
    auto *watcher = new ListPressWatcher(session, panel);
    for (QAbstractItemView *v : {static_cast<QAbstractItemView *>(panel->table()),
                                 static_cast<QAbstractItemView *>(panel->iconView())})
        v->viewport()->installEventFilter(watcher);
    addListPopup(panel, owner);
    return l;
}

ListPage::ListPage(FolderSession &session, ListKind kind, QWidget *parent)
    : QWidget(parent), m_session(session), m_kind(kind)
{
    m_list = makeSessionList(session, kind, this);
    connect(m_list.view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ListPage::selectionChanged);
}

void ListPage::place(QWidget *top, QToolBar *bar)
{
    // The layout is installed on this page; Qt refuses a second layout on a widget that already
    // has one, so place takes effect only once.
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(top);
    l->addWidget(withToolbar(bar, m_list.panel, this), 1);
}

void ListPage::selectionChanged()
{
    const std::vector<int> rows = m_list.panel->selectedRowNumbers();
    if (rows.empty()) {
        // An empty selection clears the row commands whichever list holds them, unlike the check
        // made on a model reset.
        m_session.setRowCommandsFor(std::nullopt);
        return;
    }
    // The current row is set before the commands are handed over.
    m_session.setCurrentRow(rows.front());
    m_session.setRowCommandsFor(m_kind);
}

} // namespace korvel
