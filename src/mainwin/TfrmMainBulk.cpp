// The main window's side of bulk registration: the "一括登録" page bound to
// BulkRegistration, the window's state while a run or its candidates hold
// it, the search page after registering, and "/i" from a start.
#include "BulkRegistration.h"
#include "CategoryPage.h"
#include "DataDirPage.h"
#include "DownloadPage.h"
#include "EntryWindowHost.h"
#include "FindPage.h"
#include "TfrmMain.h"

#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>

using namespace Qt::StringLiterals;

namespace korvel {

void TfrmMain::connectBulkRegistration()
{
    m_bulk = new BulkRegistration(*m_session, this);
    m_bulk->setReleaseEntryWindow([this] { return m_entry->closeWindow(); });
    // Another data folder is opened only after the candidates are dealt with.
    m_session->setLeaveGuard([this] { return m_bulk->confirmLeave(); });
    m_downloadPage->attach(*m_bulk, [this] { openLookupSettings(); });
    connect(m_bulk, &BulkRegistration::stateChanged, this, &TfrmMain::bulkStateChanged);
    // The entry window on a candidate renumbers or empties the lists when it
    // deletes: the download list is shown anew when it closes.
    connect(m_entry, &EntryWindowHost::downloadRowsChanged, m_bulk, &BulkRegistration::refreshDownloadList);
    // Deleting the last candidate ends the registration as "中止(&X)" does,
    // once the deletion has unwound.
    connect(m_session.get(), &FolderSession::candidatesGone, m_bulk, &BulkRegistration::cancel, Qt::QueuedConnection);

    // After registering the user sees the new books on the search page.
    // The code search runs over the registered codes, so older copies of
    // the same books show beside the new ones.
    connect(m_bulk, &BulkRegistration::registered, this, [this](const QString &savedText, const RowList &) {
        if (showPage(m_findPage)) {
            m_findPage->runCodeListSearch(savedText);
            m_session->setCurrentList(ListKind::Find);
        } else if (auto *codes = m_findPage->findChild<QPlainTextEdit *>(u"txtISBNs"_s)) {
            codes->setPlainText(savedText);
        }
    });

    // "/i CODES": the codes go into the list and the run starts. While a run
    // or its candidates hold the page the codes are added to the list and
    // wait for the user.
    connect(this, &TfrmMain::startCommand, this, [this](const StartCommand &cmd, bool) {
        // A page the display settings hide is not opened by a command.
        if (cmd.kind != StartCommand::BulkRegistration || !m_indication.allSave)
            return;
        m_pages->setCurrentWidget(m_downloadPage);
        m_downloadPage->showCodeSheet();
        if (m_bulk->state() == BulkRegistration::State::Idle) {
            m_downloadPage->codeList()->setPlainText(cmd.codes);
            m_bulk->start();
            return;
        }
        m_bulk->setCodes(appendBulkCodes(m_bulk->codes(), lookupCodes(cmd.codes)));
        m_ctx.prompts->information(u"一括登録の処理中のため、受け取ったコードは一覧の最後に加えました。\r\n"
                                   u"処理が終わってから、もう一度検索してください。"_s);
    });
}

void TfrmMain::bulkStateChanged()
{
    if (m_bulk->state() == BulkRegistration::State::Idle) {
        // The tabs as the display settings have them.
        applyIndication();
    } else {
        // Nothing but the page may work on the collection meanwhile.
        m_pages->setTabVisible(m_pages->indexOf(m_downloadPage), true);
        m_pages->setCurrentWidget(m_downloadPage);
        for (QWidget *page : {static_cast<QWidget *>(m_dirPage), static_cast<QWidget *>(m_categoryPage),
                              static_cast<QWidget *>(m_findPage)})
            m_pages->setTabVisible(m_pages->indexOf(page), false);
    }
    updateCommands();
}

void TfrmMain::releaseBulkMenus()
{
    for (const QPointer<QAction> &a : std::exchange(m_bulkHeld, {}))
        if (a)
            a->setEnabled(true);
}

void TfrmMain::holdBulkMenus()
{
    if (!m_bulk || m_bulk->state() == BulkRegistration::State::Idle)
        return;
    // The file, edit, view, settings and plug-in menus with every item in
    // them (their shortcuts too), so no other job starts and no other
    // folder opens.
    std::function<void(QMenu *)> hold = [&](QMenu *menu) {
        for (QAction *a : menu->actions()) {
            if (a->menu())
                hold(a->menu());
            if (a->isEnabled() && !a->isSeparator()) {
                a->setEnabled(false);
                m_bulkHeld.append(a);
            }
        }
    };
    for (const char *name : {"mnuMainFile", "mnuMainEdit", "mnuMainShow", "mnuMainOption", "mnuMainPulgin"})
        if (auto *menu = findChild<QMenu *>(QLatin1String(name))) {
            hold(menu);
            if (menu->menuAction()->isEnabled()) {
                menu->menuAction()->setEnabled(false);
                m_bulkHeld.append(menu->menuAction());
            }
        }
}

} // namespace korvel
