// The main window's side of bulk registration: the "一括登録" page bound to
// BulkRegistration, the window's state while a run or its candidates hold
// it (a fact of the command states), the search page after registering,
// and "/i" from a start.
#include "BulkRegistration.h"
#include "CategoryPage.h"
#include "DataDirPage.h"
#include "DownloadPage.h"
#include "EntryWindowHost.h"
#include "FindPage.h"
#include "TfrmMain.h"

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
    // The run hides the other pages and holds the menus (command states);
    // when it ends the tabs are those of the display settings again.
    updateCommands();
    // Nothing but the page may work on the collection meanwhile.
    if (m_bulk->state() != BulkRegistration::State::Idle)
        m_pages->setCurrentWidget(m_downloadPage);
}

} // namespace korvel
