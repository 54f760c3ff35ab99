#pragma once
// Pieces the main window's pages are built from: page toolbars, their
// actions, and a list view bound to the open-folder session (its model
// takes the session's list anew at every change, header clicks sort the
// session's list).
#include "ElidedLabel.h" // plainToolTip
#include "ListViewOperation.h"

#include <QString>
#include <QWidget>

class QAction;
class QToolBar;

namespace korvel {

class FolderSession;
class ListViewPanel;
class RowListModel;
class RowListView;

QToolBar *pageToolBar(const char *name, QWidget *parent);
// An action on `bar`, owned by `owner`, found later by its objectName.
QAction *toolAction(QToolBar *bar, const char *name, const QString &caption, QObject *owner);
// `bar` above `body` in one widget.
QWidget *withToolbar(QToolBar *bar, QWidget *body, QWidget *parent);

struct SessionList {
    RowListView *view = nullptr;
    RowListModel *model = nullptr;
    ListViewPanel *panel = nullptr;
};
// The view (objectName listViewName(kind)), its model and panel, bound to
// `session`.
SessionList makeSessionList(FolderSession &session, ListKind kind, QObject *owner);

// A page of a tab strip above one session list and its toolbar (the search
// and the bulk registration pages). Selecting lines makes the first one the
// current row and gives the row commands to this list.
class ListPage : public QWidget {
    Q_OBJECT
public:
    ListViewPanel *panel() const { return m_list.panel; }
    RowListView *view() const { return m_list.view; }

protected:
    ListPage(FolderSession &session, ListKind kind, QWidget *parent);
    // `top` above the list with `bar` over it; the page's whole layout.
    void place(QWidget *top, QToolBar *bar);

    FolderSession &m_session;
    SessionList m_list;

private:
    void selectionChanged();
    ListKind m_kind;
};

} // namespace korvel
