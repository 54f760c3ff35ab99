#include "BulkRegistration.h"

#include "Inport.h"

#include "HostExports.h"
#include "PluginHost.h"
#include "StopFlag.h"

#include <QEventLoop>
#include <QFile>

using namespace Qt::StringLiterals;

namespace korvel {

BulkRegistration::BulkRegistration(FolderSession &session, QObject *parent) : QObject(parent), m_session(session)
{
    // A reload while candidates are pending (a refused write, the refresh
    // of a plug-in) reads the download file again: show its rows anew.
    connect(&session, &FolderSession::loadFinished, this, [this] {
        if (m_state == State::Pending && m_session.collection().isDownloadActive())
            refreshDownloadList();
    });
    // Plug-ins called from the plug-in menu that check codes take them off
    // the list as they go. A run takes its codes itself, and the entry
    // window's lookup is no business of the list.
    setBulkCodeListHook([this](const QString &code) {
        if (m_runActive || runningLookup() != RunningLookup::None)
            return false;
        bool took = false;
        runOnUiThread([&] {
            QString text = codes();
            took = takeBulkCode(text, code);
            if (!took)
                return;
            setCodes(text);
            if (m_count > 0)
                emit progressChanged(qMax(0, m_count - bulkCodeCount(text)), m_count);
        });
        return took;
    });
}

BulkRegistration::~BulkRegistration()
{
    setBulkCodeListHook({});
    m_quietEnd = true;
    if (m_thread) {
        StopFlag() = true;
        waitForRun();
    }
}

void BulkRegistration::setCodeList(std::function<QString()> get, std::function<void(const QString &)> set)
{
    m_getCodes = std::move(get);
    m_setCodes = std::move(set);
}

QString BulkRegistration::codes() const { return m_getCodes ? m_getCodes() : m_ownCodes; }

void BulkRegistration::setCodes(const QString &text)
{
    if (m_setCodes)
        m_setCodes(text);
    else
        m_ownCodes = text;
}

void BulkRegistration::setState(State s)
{
    if (s == m_state)
        return;
    m_state = s;
    emit stateChanged(s);
}

bool BulkRegistration::start()
{
    if (m_state != State::Idle)
        return false;
    const QString text = codes();
    const QStringList list = lookupCodes(text);
    if (list.isEmpty())
        return false;
    const BulkCodes sorted = sortBulkCodes(list);
    // Rejected codes leave the code list for the page's list of their own:
    // asking a plug-in about them would only add them to the not found.
    auto setApart = [&] {
        QString left = text;
        for (const QString &code : sorted.invalid)
            while (takeBulkCode(left, code)) {
            }
        if (left != text)
            setCodes(left);
        m_summary = BulkSummary{};
        m_summary.invalid = sorted.invalid;
        m_summary.merged = sorted.merged;
        emit summaryChanged(m_summary);
    };
    if (sorted.lookup.isEmpty()) {
        setApart();
        tellSummary();
        return false;
    }
    if (!enterLookup(RunningLookup::Bulk)) {
        m_session.prompts().warning(bulkLookupBusyMessage());
        return false;
    }
    if (!releaseEntryWindow()) {
        leaveLookup(RunningLookup::Bulk);
        return false;
    }
    setApart();
    m_count = int(sorted.lookup.size());
    m_asked = 0;
    m_saved = sorted.lookup.join(u'\n');
    emit progressChanged(0, 0);
    const BulkPlan plan = bulkPlanFor(m_session.dataDir(), sorted.lookup);
    m_runActive = true;
    setState(State::Running);
    QThread *thread = nullptr;
    if (plan.usePriorityList) {
        m_entryTarget = std::make_unique<BulkEntryTarget>(plan, *this, m_session.prompts());
        thread = new TDLISBNEntry(plan.entryPlan, *m_entryTarget, this);
    } else {
        thread = new TDLISBNLump(plan, *this, this);
    }
    m_thread = thread;
    connect(thread, &QThread::finished, this, &BulkRegistration::BulkLookupDone, Qt::QueuedConnection);
    thread->start();
    return true;
}

void BulkRegistration::stop() { StopFlag() = true; }

void BulkRegistration::waitForRun()
{
    if (!m_thread)
        return;
    if (!m_thread->isFinished()) {
        // The thread hands its steps to this thread and waits for each:
        // serve them until it ends.
        QEventLoop loop;
        connect(m_thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        if (!m_thread->isFinished())
            loop.exec();
    }
    BulkLookupDone();
}

void BulkRegistration::BulkLookupDone()
{
    if (!m_thread)
        return; // already done (waitForRun ran it first)
    if (m_state == State::Acquiring) {
        IsbnAcquireDone();
        return;
    }
    m_thread->wait();
    m_thread->deleteLater();
    m_thread = nullptr;
    m_entryTarget.reset();
    m_runActive = false;
    leaveLookup(RunningLookup::Bulk);

    // The download file becomes the active data file until the candidates
    // are registered or discarded.
    Collection &c = m_session.collection();
    const QString file = c.downloadFilePath();
    if (!QFile::exists(file))
        writeLines(file, {});
    c.setActivePath(file);
    m_state = State::Pending; // the reload below shows the rows
    m_session.Load();
    // The rows as loaded (the lookup defaults applied) are written back
    // through the collection, so the file the registration imports holds
    // what the list shows and the collection keeps its own stamp.
    if (!c.isReadOnly() && !c.rows().empty()) {
        std::vector<std::pair<int, QString>> lines;
        lines.reserve(c.rows().size());
        for (const TBase &row : c.rows())
            lines.emplace_back(row.BRNO, FormatRowLine(row));
        c.ImportRows(lines, {});
    }
    emit stateChanged(m_state);
    m_summary.found = qMax(0, m_asked - int(m_summary.notFound.size()));
    m_summary.notAsked = qMax(0, m_count - m_asked);
    emit summaryChanged(m_summary);
    if (!m_quietEnd)
        tellSummary();
}

void BulkRegistration::tellSummary()
{
    // The counts stay beside the candidates until they are registered or
    // discarded; the message lists the codes.
    statusText(bulkCountsText(m_summary));
    m_session.prompts().information(bulkSummaryText(m_summary));
}

bool BulkRegistration::startAcquire(const AcquireRequest &request)
{
    if (m_state != State::Idle)
        return false;
    const LookupChoices choices = readLookupChoices(m_session.dataDir());
    AcquirePlan plan;
    plan.plugin = {choices.addISBN.sName, choices.addISBN.fName, choices.addISBN.file};
    plan.request = request;
    const QString library = m_session.pluginDir() + u"/"_s + platformLibraryName(plan.plugin.filePath);
    const QString problem = acquireInputProblem(request, readPluginOptions(library).newVolume);
    if (!problem.isEmpty()) {
        m_session.prompts().information(problem);
        return false;
    }
    if (!enterLookup(RunningLookup::Bulk)) {
        m_session.prompts().warning(bulkLookupBusyMessage());
        return false;
    }
    if (!request.wordSearch)
        plan.authors = acquireAuthors(m_session.rows());
    emit progressChanged(0, 0);
    StopFlag() = false;
    PluginHost::instance().AmazonFlag() = false;
    m_runActive = true;
    setState(State::Acquiring);
    auto *thread = new TDLISBMSearch(plan, *this, this);
    m_thread = thread;
    connect(thread, &QThread::finished, this, &BulkRegistration::BulkLookupDone, Qt::QueuedConnection);
    thread->start();
    return true;
}

void BulkRegistration::IsbnAcquireDone()
{
    m_thread->wait();
    m_thread->deleteLater();
    m_thread = nullptr;
    m_runActive = false;
    leaveLookup(RunningLookup::Bulk);
    setState(State::Idle);
}

void BulkRegistration::refreshDownloadList()
{
    if (m_state != State::Pending)
        return;
    RowList rows(m_session.rows().size());
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = int(i);
    // Download sort key 0: file order.
    m_session.setColumnSortState(ListKind::Download, 0);
    m_session.setListRows(ListKind::Download, std::move(rows));
}

bool BulkRegistration::registerRows()
{
    if (m_state != State::Pending || !releaseEntryWindow())
        return false;
    Collection &c = m_session.collection();
    // A download file read only up to a bad line holds more candidates than
    // were loaded: registering would lose the rest when the file is emptied.
    if (c.isReadOnly()) {
        m_session.prompts().error(c.readOnlyReason());
        return false;
    }
    // The download file holds what the list shows (written back when the
    // run ended, and by every change since): the import reads it.
    QStringList lines;
    lines.reserve(qsizetype(c.rows().size()));
    for (const TBase &row : c.rows())
        lines.append(FormatRowLine(row));
    const QString download = c.downloadFilePath();
    c.resetActivePath();
    m_session.Load();
    const int before = c.size();
    // The import of the import dialog, with its settings (duplicate check,
    // overwrite, defaults): all taken lines go into the collection in one
    // write through the write protocol, or none when it is refused.
    const InportResult r = Inport(c, download, inportOptionsFor(m_session.dataDir(), false));
    if (r.outcome != InportResult::Outcome::Done) {
        if (!r.message.isEmpty())
            m_session.prompts().error(r.message);
        // Lines before a bad one were stored: only the rest stays pending,
        // so registering again never doubles a row.
        if (r.outcome == InportResult::Outcome::BadLine && r.failedLine > 1)
            writeLines(download, lines.mid(r.failedLine - 1), TextEncoding::Utf16LE);
        m_session.prompts().information(u"一括登録の候補は一覧に残っています。"_s);
        c.setActivePath(download);
        m_session.Load();
        return false;
    }
    // The import's own ending says how many were added, overwritten and
    // skipped as already registered.
    if (r.skipped > 0)
        m_session.prompts().information(r.message);
    // Registered: the download file is emptied so the same candidates can
    // never be registered twice.
    writeLines(download, {});
    RowList added;
    for (int row = before; row < c.size(); ++row)
        added.push_back(row);
    emit statusTextChanged(QString());
    m_status.clear();
    setState(State::Idle);
    m_session.setListRows(ListKind::Find, added);
    emit registered(m_saved, added);
    return true;
}

void BulkRegistration::cancel()
{
    if (m_state != State::Pending || !releaseEntryWindow())
        return;
    m_status.clear();
    emit statusTextChanged(QString());
    emit progressChanged(0, 0);
    m_session.collection().resetActivePath();
    setState(State::Idle);
    m_session.Load();
}

bool BulkRegistration::cancelAfterAsking()
{
    if (m_state != State::Pending)
        return false;
    const qsizetype found = qsizetype(m_session.rows().size());
    if (found > 0
        && m_session.prompts().confirmYesNo(
            u"一括登録を中止します。\r\n見つかった%1冊を登録の候補として残しますか。\r\n"
            u"「はい」を選ぶと候補は一覧に残り、あとで登録できます。\r\n"
            u"「いいえ」を選ぶと候補は登録されずに破棄されます。"_s.arg(found)))
        return false;
    cancel();
    return m_state == State::Idle;
}

bool BulkRegistration::deleteRows(const std::vector<int> &rows, bool confirm)
{
    if (m_state != State::Pending || rows.empty())
        return false;
    if (confirm && !m_session.prompts().confirmOkCancel(u"削除します。よろしいですか。"_s))
        return false;
    // An entry window on a candidate would save into a renumbered row.
    if (!releaseEntryWindow())
        return false;
    if (!m_session.collection().DeleteRows(rows))
        return false;
    m_session.setRowCommandsFor(std::nullopt);
    refreshDownloadList();
    // No candidate left: the registration ends as by "中止(&X)".
    if (m_session.rows().empty())
        cancel();
    return true;
}

bool BulkRegistration::reISBN(const std::vector<int> &rows)
{
    if (m_state != State::Pending || rows.empty())
        return false;
    QStringList isbns;
    const Rows &all = m_session.rows();
    for (int r : rows)
        if (r >= 0 && size_t(r) < all.size())
            isbns.append(all[size_t(r)].itemString(ISBN));
    // The codes go back into the list first; they stay there even when the
    // deletion is not confirmed.
    setCodes(appendBulkCodes(codes(), isbns));
    return deleteRows(rows);
}

bool BulkRegistration::confirmLeave()
{
    Prompts &p = m_session.prompts();
    if (m_state == State::Running || m_state == State::Acquiring) {
        if (!p.confirmOkCancel(u"一括登録の検索中です。\r\n検索を中止してよろしいですか。"_s))
            return false;
        stop();
        // The question below follows at once: no summary in between.
        m_quietEnd = true;
        waitForRun();
        m_quietEnd = false;
    }
    if (m_state == State::Pending) {
        switch (p.confirmYesNoCancel(u"一括登録の検索結果が登録されていません。\r\n登録しますか。\r\n"
                                     u"「いいえ」を選ぶと検索結果は登録されません。"_s)) {
        case Prompts::Answer::Yes: return registerRows();
        case Prompts::Answer::No:
            cancel();
            return m_state == State::Idle;
        default: return false;
        }
    }
    return true;
}

// ------------------------------------------------------------ BulkRunUi

void BulkRegistration::statusText(const QString &text)
{
    if (text == m_status)
        return;
    m_status = text;
    emit statusTextChanged(text);
}

void BulkRegistration::codeAsked(const QString &code)
{
    // Every code of the book leaves the list, its other forms included.
    QString text = codes();
    if (takeBulkBook(text, code))
        setCodes(text);
    m_asked = qMin(m_asked + 1, m_count);
    emit progressChanged(m_asked, m_count);
}

void BulkRegistration::putBack(const QStringList &list)
{
    m_summary.notFound += list;
    setCodes(appendBulkCodes(codes(), list));
}

} // namespace korvel
