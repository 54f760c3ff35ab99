#pragma once
#include "ElidedLabel.h" // plainToolTip
// Pieces the main window's pages are built from: page toolbars, their
// actions, and a list view bound to the open-folder session (its model
// takes the session's list anew at every change, header clicks sort the
// session's list).
#include "ListViewOperation.h"

#include <QString>

class QAction;
class QToolBar;
class QWidget;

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

} // namespace korvel
