#pragma once
// Bulk registration without widgets: the bulk code list, a run on its
// thread, the download file as the active data file while its candidates
// are pending, and the three ends of that state (register, cancel, and the
// question before the program or the folder is left). The page and the
// main window show what it announces; korvelctl and the tests drive it
// directly.
#include "BulkLookup.h"
#include "FolderSession.h"

#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>

namespace korvel {

class BulkRegistration : public QObject, public BulkRunUi {
    Q_OBJECT
public:
    enum class State {
        Idle,    // the collection is active; a run can start
        Running, // a bulk lookup thread runs
        Pending, // the download file is active: its candidates wait
        Acquiring, // the acquire search fills the code list
    };

    explicit BulkRegistration(FolderSession &session, QObject *parent = nullptr);
    ~BulkRegistration() override;

    // The bulk code list (txtISBNLump). The page hands its memo's text;
    // without it the list is a string of this object.
    void setCodeList(std::function<QString()> get, std::function<void(const QString &)> set);
    QString codes() const;
    void setCodes(const QString &text);
    // Releases the entry window before a run, a registration or a cancel;
    // false when it stays open (its unsaved question was answered Cancel).
    void setReleaseEntryWindow(std::function<bool()> f) { m_releaseEntry = std::move(f); }

    State state() const { return m_state; }
    bool isRunning() const { return m_state == State::Running; }
    bool isPending() const { return m_state == State::Pending; }
    // BulkCodeCount: the codes the run asks (each book once).
    int codeCount() const { return m_count; }
    // The run's codes, each book once, one a line: searched after
    // registering, so each registered row is listed once.
    const QString &savedText() const { return m_saved; }
    // What the last run came to (the codes set apart before it included).
    const BulkSummary &summary() const { return m_summary; }
    const QString &statusText() const { return m_status; }
    QThread *thread() const { return m_thread; }

    // BtnDLISBNClick. Codes the code check rejects leave the list and are
    // never asked; a book named twice is asked once. False when nothing
    // started: an empty list, no valid code (the user is told), the entry
    // window's lookup running (the user is told), or the entry window kept.
    bool start();
    // "中止": the run ends after the plug-in call in progress.
    void stop();
    // Serves the run's steps until it has ended and its rows are pending.
    void waitForRun();
    // BtnDLSaveClick: the candidates are appended to the collection through
    // its write protocol. When the collection refuses (another copy changed
    // it, its lock is held, it is read-only) the candidates not yet appended
    // stay pending in the download file and false is returned.
    bool registerRows();
    // Discards the candidates: the collection becomes active again;
    // Temp.dat stays.
    void cancel();
    // BtnDLCancelClick: with candidates the user is asked first whether to
    // keep them ("はい": they stay pending, nothing is discarded). True when
    // the registration ended.
    bool cancelAfterAsking();
    // Deletes candidates (row numbers of the download file) after the
    // question "削除します。よろしいですか。" when `confirm`.
    bool deleteRows(const std::vector<int> &rows, bool confirm = true);
    // PmnuDLReISBNClick: the rows' codes go back to the list, in the order
    // given, and the rows are deleted (after the delete question).
    bool reISBN(const std::vector<int> &rows);
    // Before the program is closed or another folder opened: a running run
    // is stopped after asking, pending candidates are registered, discarded
    // or kept as the user answers. False: stay.
    bool confirmLeave();
    // The download list anew from the download file's rows, in file order
    // (after the entry window changed or deleted candidates).
    void refreshDownloadList();

    // BtnDLISBNSearchClick: the acquire search by the AddISBN plug-in. The
    // new-release search's input is checked first (the message is shown
    // and no plug-in asked). False when nothing started.
    bool startAcquire(const AcquireRequest &request);

signals:
    void stateChanged(korvel::BulkRegistration::State state);
    void statusTextChanged(const QString &text);   // lblMessageDLL01
    // MainWaitBarDownloadView: position of max; 0 of 0 resets.
    void progressChanged(int position, int max);
    // The candidates are in the collection: `rows` are the new row numbers.
    void registered(const QString &savedText, const korvel::RowList &rows);
    // A run started or ended: its codes set apart, and at the end its counts.
    void summaryChanged(const korvel::BulkSummary &summary);

private:
    // BulkRunUi (the running thread's steps), on the user-interface thread.
    void statusText(const QString &text) override;
    void codeAsked(const QString &code) override;
    void putBack(const QStringList &codes) override;
    void tellSummary();
    void progress(int position, int max) override { emit progressChanged(position, max); }
    void appendText(const QString &text) override { setCodes(codes() + text); }

    void setState(State s);
    void BulkLookupDone();
    void IsbnAcquireDone();
    bool releaseEntryWindow() { return !m_releaseEntry || m_releaseEntry(); }

    FolderSession &m_session;
    std::function<QString()> m_getCodes;
    std::function<void(const QString &)> m_setCodes;
    QString m_ownCodes;
    std::function<bool()> m_releaseEntry;
    State m_state = State::Idle;
    std::atomic<bool> m_runActive{false};
    int m_count = 0;
    int m_asked = 0;
    QString m_saved;
    QString m_status;
    BulkSummary m_summary;
    // The summary is told in a message box unless the run ends because the
    // program or the folder is being left.
    bool m_quietEnd = false;
    QPointer<QThread> m_thread;
    std::unique_ptr<BulkEntryTarget> m_entryTarget;
};

} // namespace korvel
