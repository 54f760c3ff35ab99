#pragma once
// The bulk lookup: every code of the bulk code list asked of one chosen
// plug-in (TDLISBNLump) or of the entry window's priority list (the bulk
// mode of TDLISBNEntry), the rows found collected in the download file
// Temp.dat, the codes that found nothing put back at the end of the list.
// Only one lookup runs in the program at a time (LookupGate). No widgets:
// the main window sees a run through BulkRunUi, called on its thread.
#include "Collection.h"
#include "EntryForm.h"
#include "LookupRun.h"

#include <QStringList>
#include <QThread>
#include <atomic>
#include <memory>

namespace korvel {

// ------------------------------------------------------------ lookup gate

// The lookup that runs now. The entry window's lookup writes into the entry
// window, which a bulk start releases, so the two never overlap.
enum class RunningLookup { None, Entry, Bulk };
RunningLookup runningLookup();
// Takes the gate for `kind`; false (and nothing changes) while another
// lookup holds it.
bool enterLookup(RunningLookup kind);
void leaveLookup(RunningLookup kind);

// What the user is told when a lookup cannot start because the other runs.
QString entryLookupBusyMessage(); // the entry window while a bulk run goes on
QString bulkLookupBusyMessage();  // the bulk start while the entry window looks up

// ------------------------------------------------------------ the code list

// The number of codes of a bulk code list (comma text: commas, spaces and
// line breaks separate codes; empty ones do not count).
int bulkCodeCount(const QString &list);
// Takes the code off the list: the first line that equals it (ignoring case
// and surrounding blanks) goes; failing that, the first code equal to it
// inside a line of several codes. False when the list does not hold it.
bool takeBulkCode(QString &list, const QString &code);
// The list with `codes` appended, one a line, after a line break when the
// list does not end with one.
QString appendBulkCodes(const QString &list, const QStringList &codes);

// The key two codes of one book share: the book's ISBN-13 for the forms of
// an ISBN (ISBN-10, ISBN-13, the double scan, "-" and " " anywhere), else
// the form the code check gives (upper case), else the code itself.
QString bulkCodeKey(const QString &code);
// Takes every code of the book `code` names off the list: lines whose code
// has its key go, and such codes inside a line of several. False when the
// list holds none.
bool takeBulkBook(QString &list, const QString &code);

// The codes of a run, sorted before any plug-in is asked: a code the code
// check (ISBNCD) rejects is set apart, and a book named more than once (the
// same code again, or its ISBN-10 beside its ISBN-13) is asked once, in the
// form it first has in the list.
struct BulkCodes {
    QStringList lookup;  // asked, in list order
    QStringList invalid; // rejected, as typed, each text once
    int merged = 0;      // further codes of a book already in `lookup`
};
BulkCodes sortBulkCodes(const QStringList &codes);

// What a run came to, told when it ends.
struct BulkSummary {
    int found = 0;          // codes that gave candidates
    QStringList notFound;   // asked codes that found nothing
    QStringList invalid;    // codes the code check rejected (never asked)
    int merged = 0;         // codes of a book already asked
    int notAsked = 0;       // left in the list by a stop
};
// The three counts on one short line (the page's status beside the
// progress bar, korvelctl).
QString bulkCountsText(const BulkSummary &s);
// The message at the end of a run: the counts, then the codes that found
// nothing and the rejected ones (the first few of each).
QString bulkSummaryText(const BulkSummary &s);

// ------------------------------------------------------------ a run

// The main window's side of a run; every call comes on its thread.
class BulkRunUi {
public:
    virtual ~BulkRunUi() = default;
    // lblMessageDLL01 ("" clears it).
    virtual void statusText(const QString &text) = 0;
    // A code has been asked: it leaves the bulk code list, the progress moves.
    virtual void codeAsked(const QString &code) = 0;
    // At the end: the codes that found nothing go back to the list.
    virtual void putBack(const QStringList &codes) = 0;
    // The acquire search: its progress (MainWaitBarDownloadView) and the
    // codes a plug-in acquired, appended to the list as they come.
    virtual void progress(int position, int max) { (void)position, (void)max; }
    virtual void appendText(const QString &text) { (void)text; }
};

struct BulkPlan {
    QStringList codes;
    // TDLISBNLump: the bulk lookup's plug-in (PackageSearch).
    PluginPriorityEntry plugin;
    // The bulk mode of TDLISBNEntry: the entry window's priority list.
    LookupPlan entryPlan;
    bool usePriorityList = false;
    // The data folder (entry defaults and lookup settings of the rows).
    QString dataDir;
};

// The plan for the open folder: "↓登録画面－検索優先順位" as the bulk choice
// asks the priority list, any other choice its one plug-in.
BulkPlan bulkPlanFor(const QString &dataDir, const QStringList &codes);

// "  【name】 にて検索", the status of a bulk run.
QString bulkStatusText(const QString &showName);

// TDLISBNLump's run on the calling thread: for each code (until StopFlag)
// the plug-in is asked, its answer lines collected; then Temp.dat holds the
// collected lines (UTF-16LE) and the codes without an answer go back.
// The result file is removed before each call, so a plug-in that writes
// nothing has found nothing (never the previous code's answer again).
void runLump(const BulkPlan &plan, BulkRunUi &ui);

// The bulk mode of TDLISBNEntry: each code's answers merged into a form as
// the entry window merges them, the form kept as a new row with the entry
// window's save steps when it has a title, then emptied for the next code.
// The rows are written to Temp.dat01 once, at the end (it then replaces the
// download file), so the open folder's rows stay as they are while the run
// goes on and no code waits for a file write.
class BulkEntryTarget : public LookupTarget {
public:
    BulkEntryTarget(const BulkPlan &plan, BulkRunUi &ui, Prompts &prompts);
    ~BulkEntryTarget() override;
    void begin() override;
    void status(const QString &showName, int now, int max) override;
    void merge(const TBase &row) override;
    void twoBarcodes() override;
    void codeDone(const QString &code) override;
    void end() override;

private:
    void newForm();
    BulkPlan m_plan;
    BulkRunUi &m_ui;
    Prompts &m_prompts;
    EntryForm m_form;
    EntryDefaults m_defaults;
    TitleKeyShown m_shown{};
    std::array<bool, kFetchItems> m_fetch{};
    QStringList m_lines;
    QStringList m_notFound;
    QString m_marker;
};

// ------------------------------------------------------------ acquire search

// The hidden "ISBN取得" sheet: a word search, or a search for new releases
// of the collection's authors, by the ISBN-acquire plug-in (AddISBN).
struct AcquireRequest {
    bool wordSearch = true;
    QString find1, find2, find3;
    QString year, month;
};
// The new-release search's checks: the message to show, or empty.
// `newVolume` is the plug-in's option NewVolume.
QString acquireInputProblem(const AcquireRequest &r, bool newVolume);
// One entry per distinct first author, in row order (exact comparison).
QStringList acquireAuthors(const Rows &rows);
// The author as the request carries it: upper case, no half- or
// full-width spaces.
QString acquireAuthorName(const QString &author);
// The plug-in request texts: the word search's one, or one per author.
QString acquireWordRequest(const AcquireRequest &r);
QString acquireNewReleaseRequest(const QString &author, const QString &year, const QString &month);

struct AcquirePlan {
    PluginPriorityEntry plugin; // the AddISBN choice
    AcquireRequest request;
    QStringList authors;        // the new-release search's authors
};

// TDLISBMSearch: asks the plug-in once (word search) or once per author
// until StopFlag, appending each answer file's text to the code list.
class TDLISBMSearch : public QThread {
    Q_OBJECT
public:
    TDLISBMSearch(AcquirePlan plan, BulkRunUi &ui, QObject *parent = nullptr);
    std::atomic<int> NowCount{0};
    std::atomic<int> MaxCount{0};
    std::atomic<bool> Chk{false}; // the latest CallPlugin's result

protected:
    void run() override;

private:
    AcquirePlan m_plan;
    BulkRunUi &m_ui;
};

// The bulk lookup thread with one plug-in.
class TDLISBNLump : public QThread {
    Q_OBJECT
public:
    TDLISBNLump(BulkPlan plan, BulkRunUi &ui, QObject *parent = nullptr);

protected:
    void run() override;

private:
    BulkPlan m_plan;
    BulkRunUi &m_ui;
};

} // namespace korvel
