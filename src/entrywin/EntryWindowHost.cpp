/*
 * Holds the hooks handed to the entry window and opens at most one TfrmEntry at a time over the
 * main window. The hooks made in the constructor open the pick list, entry settings, kind-code and
 * list-edit dialogs on the session's data, each with prompts chosen by promptsFor. openNew and
 * openForRevision first close any open window, which may refuse, then set the session's current
 * row and list and call open(). List views reach openForRevision by double click or Enter through
 * the event filter. A session reload closes the window unsaved when the data folder changed, and
 * otherwise tells it to refresh.
 */
#include "EntryWindowHost.h"

#include "EntrySetLogic.h"
#include "KindCode.h"
#include "TfrmEntrySet.h"
#include "TfrmItemEdit.h"
#include "TfrmKindCodeRevision.h"
#include "TfrmReference.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QItemSelectionModel>
#include <QKeyEvent>

namespace korvel {

EntryWindowHost::EntryWindowHost(FolderSession &session, Prompts &prompts, QWidget *mainWindow)
    : QObject(mainWindow), m_session(session), m_prompts(prompts), m_main(mainWindow)
{
    // Pick lists reuse one distinct-value index across windows, invalidated whenever the
    // collection's rows change.
    attachReferenceIndex(m_referenceIndex, session.collection(), this);
    // The dialogs of the entry window.
    m_hooks.reference = [this](QWidget *parent, QWidget *target, int item, int narrowItem,
                               const QString &narrowText) -> std::optional<EntryHooks::Choice> {
        // The window puts the choice into its control; the scratch box only
        // carries the control's name, which keys the dialog's stored size.
        QLineEdit scratch;
        // Without a target, a fixed control name still keys the dialog's stored size.
        scratch.setObjectName(target ? target->objectName() : QStringLiteral("txtOtherAuthor"));
        const int row = ReferenceSelect(parent, promptsFor(parent), referenceSource(m_session, &m_referenceIndex), &scratch,
                                        nullptr, entryItemCaption(m_session.names(), item) + QStringLiteral("参照"), item,
                                        narrowItem, narrowText);
        // A negative row from ReferenceSelect means nothing was chosen.
        if (row < 0)
            return std::nullopt;
        return EntryHooks::Choice{scratch.text(), row};
    };
    m_hooks.entrySettings = [this](QWidget *parent) {
        TfrmEntrySet dialog(m_session.dataDir(), m_session.programIni(), m_session.names(), m_session.titleKeys(),
                            m_session.rows(), promptsFor(parent), parent);
        dialog.exec();
    };
    m_hooks.kindCodeRevision = [this](QWidget *parent) {
        TfrmKindCodeRevision dialog(m_session.dataDir(), m_session.names(), promptsFor(parent), parent);
        dialog.exec();
    };
    m_hooks.kindDecode = [this](const QString &code) {
        const KindCodeNames k = KindCDSet(m_session.dataDir(), code);
        // The decoded names are returned in the order audience, form, content.
        return QStringList{k.audience, k.form, k.content};
    };
    m_hooks.listEdit = [this](QWidget *parent, const QString &caption, QStringList &items) {
        TfrmItemEdit dialog(caption, items, m_session.dataDir(), promptsFor(parent), parent);
        // The caller's list is replaced only when the dialog is accepted.
        if (dialog.exec() != QDialog::Accepted)
            return false;
        items = dialog.lines();
        return true;
    };

    // Another folder closes the window unsaved; a reload of the same folder
    // (a refused write, the refresh command) keeps what was typed.
    connect(&session, &FolderSession::reloaded, this, [this] {
        if (!m_window)
            return;
        // The current folder is compared with the one recorded by open() for this window.
        if (m_session.dataDir() != m_openFolder)
            m_window->closeWithoutSaving();
        else
            m_window->sessionReloaded();
    });
}

EntryWindowHost::~EntryWindowHost()
{
    // Deletes a window that is still open. After a close with WA_DeleteOnClose, the QPointer is
    // null and nothing is deleted.
    delete m_window.data();
}

void EntryWindowHost::openEntrySettings(QWidget *parent)
{
    m_hooks.entrySettings(parent);
    // The settings may have changed, so an open window reads them again.
    if (m_window)
        m_window->IniLoad();
}

void EntryWindowHost::openKindCodes(QWidget *parent) { m_hooks.kindCodeRevision(parent); }

bool EntryWindowHost::closeWindow()
{
    if (!m_window)
        return true;
    // close() is false when the window refuses to close, for example after its question was
    // answered with Cancel.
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
    // A new row has no current row and no origin list.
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
    // The origin list is set only after any previous window has closed.
    m_session.setCurrentList(kind);
    return open();
}

TfrmEntry *EntryWindowHost::open()
{
    // With window message boxes, no prompts are passed; otherwise the host's prompts answer the
    // window's messages.
    auto *w = new TfrmEntry(m_session, m_windowBoxes ? nullptr : &m_prompts, m_hooks, m_main);
    // Closing frees the window, and m_window then becomes null, so the next open sees no window.
    w->setAttribute(Qt::WA_DeleteOnClose);
    m_window = w;
    m_openFolder = m_session.dataDir();
    // The main window's lists followed every save already; candidates of
    // the bulk registration are rebuilt by their own page.
    connect(w, &TfrmEntry::closedAfterChanges, this, [this, w] {
        // Only a window opened from the download list signals, because the other lists already
        // followed each save.
        if (w->origin() == ListKind::Download)
            emit downloadRowsChanged();
    });
    w->FormShow();
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

Prompts &EntryWindowHost::promptsFor(QWidget *parent)
{
    // Dialogs over the entry window use its prompts; any other parent, or a null one, gets the
    // host's.
    if (m_window && parent && parent->window() == m_window)
        return m_window->prompts();
    return m_prompts;
}

void EntryWindowHost::attachListView(QAbstractItemView *view, ListKind kind)
{
    m_views.insert(view, kind);
    view->installEventFilter(this);
    // The kind is captured here, so a double click on this view opens revision for that list.
    connect(view, &QAbstractItemView::doubleClicked, this, [this, kind] { openForRevision(kind); });
}

bool EntryWindowHost::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && m_views.contains(watched)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        auto *view = static_cast<QAbstractItemView *>(watched);
        // Enter is consumed only when the view has a selection. Otherwise the key goes on to the
        // view as usual.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && view->selectionModel() &&
            view->selectionModel()->hasSelection()) {
            openForRevision(m_views.value(watched));
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace korvel
