#include "EntryWindowHost.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QKeyEvent>

namespace korvel {

EntryWindowHost::EntryWindowHost(FolderSession &session, Prompts &prompts, QWidget *mainWindow)
    : QObject(mainWindow), m_session(session), m_prompts(prompts), m_main(mainWindow)
{
    // Another folder closes the window unsaved; a reload of the same folder
    // (a refused write, the refresh command) keeps what was typed.
    connect(&session, &FolderSession::reloaded, this, [this] {
        if (!m_window)
            return;
        if (m_session.dataDir() != m_openFolder)
            m_window->closeWithoutSaving();
        else
            m_window->sessionReloaded();
    });
}

EntryWindowHost::~EntryWindowHost()
{
    delete m_window.data();
}

bool EntryWindowHost::closeWindow()
{
    if (!m_window)
        return true;
    if (!m_window->close())
        return false;
    return true;
}

TfrmEntry *EntryWindowHost::openNew()
{
    if (!closeWindow())
        return nullptr;
    if (m_beforeNew)
        m_beforeNew();
    m_session.setCurrentRow(-1);
    m_session.setCurrentList(std::nullopt);
    return open();
}

TfrmEntry *EntryWindowHost::openForRevision(ListKind kind)
{
    // The list must have a selected line, which made its row current.
    if (m_session.rowCommandsFor() != kind || m_session.currentRow() < 0)
        return nullptr;
    if (!closeWindow())
        return nullptr;
    m_session.setCurrentList(kind);
    return open();
}

TfrmEntry *EntryWindowHost::open()
{
    auto *w = new TfrmEntry(m_session, m_prompts, m_hooks, m_main);
    w->setAttribute(Qt::WA_DeleteOnClose);
    m_window = w;
    m_openFolder = m_session.dataDir();
    connect(w, &TfrmEntry::closedAfterChanges, this, [this, w] {
        // Candidates of the bulk registration are rebuilt by their own page.
        if (w->origin() == ListKind::Download)
            emit downloadRowsChanged();
        else
            m_session.MainShowRefresh();
    });
    w->FormShow();
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

void EntryWindowHost::attachListView(QAbstractItemView *view, ListKind kind)
{
    m_views.insert(view, kind);
    view->installEventFilter(this);
    connect(view, &QAbstractItemView::doubleClicked, this, [this, kind] { openForRevision(kind); });
}

bool EntryWindowHost::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && m_views.contains(watched)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        auto *view = static_cast<QAbstractItemView *>(watched);
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && view->selectionModel() &&
            view->selectionModel()->hasSelection()) {
            openForRevision(m_views.value(watched));
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace korvel
