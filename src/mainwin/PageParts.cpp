#include "PageParts.h"
#include "FolderSession.h"
#include "ListViewPanel.h"
#include "RowListModel.h"
#include "RowListView.h"

#include <QAction>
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
    l->addWidget(body, 1);
    return w;
}

SessionList makeSessionList(FolderSession &session, ListKind kind, QObject *owner)
{
    SessionList l;
    l.view = new RowListView(listViewName(kind));
    l.model = new RowListModel(&session.rows(), owner);
    l.panel = new ListViewPanel(kind, l.view, l.model);
    RowListModel *model = l.model;
    QObject::connect(&session, &FolderSession::listRebuilt, model, [model, kind, &session](ListKind k) {
        if (k == kind)
            model->setRows(session.list(kind));
    });
    l.panel->setSortHandler([&session, kind](int state, bool sortNow) {
        session.setColumnSortState(kind, state);
        if (sortNow)
            session.sortList(kind);
    });
    return l;
}

} // namespace korvel

#include <QTextDocument>

namespace korvel {

QString plainToolTip(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace korvel
