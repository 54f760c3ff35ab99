#pragma once
// The lookup: each code asked of the plug-ins in priority order, each answer
// merged into the entry window (a new row) or offered in the chooser (an
// existing row). The sequence runs on a worker thread (TDLISBNEntry) or, in
// korvelctl, on the only thread; everything it does to windows goes through
// a LookupTarget called on the user-interface thread.
#include "EntryForm.h"
#include "PluginHost.h"

#include <QStringList>
#include <QThread>
#include <array>

namespace korvel {

// Where the answers go. Every call is made on the user-interface thread.
class LookupTarget {
public:
    virtual ~LookupTarget() = default;
    // Shows the search panel (pnlISBNSearchMessage).
    virtual void begin() {}
    // "【name】 にて検索" and progress now + 1 of max.
    virtual void status(const QString &showName, int now, int max) { (void)showName, (void)now, (void)max; }
    // The first row of one plug-in's answer.
    virtual void merge(const TBase &row) = 0;
    // The code had 26 characters (book code and second barcode).
    virtual void twoBarcodes() {}
    // Bulk mode: the code is done (save the row, start a new title).
    virtual void codeDone(const QString &code) { (void)code; }
    // The run is over (all codes done or stopped).
    virtual void end() {}
};

struct LookupPlan {
    QStringList codes;
    // Asked in order; empty: the bulk lookup's plug-in (fallback) alone.
    QList<PluginPriorityEntry> plugins;
    // The delivered plug-in, asked when the list is empty, shown under the
    // bulk lookup's display name.
    PluginPriorityEntry fallback;
    // Bulk mode: the rows the target saves per code go to Temp.dat01, which
    // replaces Temp.dat (the download list) when the run ends.
    bool bulk = false;
};

// The codes of a code field: comma text (commas, spaces and line breaks
// separate codes).
// Whether a plug-in tells the user through DllMessageAmazonEnd, which is
// heard only while AmazonFlag is set: older marketplace plug-ins (their file
// names say "amazon") and registered plug-ins that declare
// KORVEL_CAP_TELLS_BY_HOST (the delivered ones do).
bool speaksThroughAmazonEnd(const QString &filePath);
QStringList lookupCodes(const QString &field);

// The plan for the open data folder: the priority list of the host and the
// bulk lookup's display name from ItemDownload.ini.
LookupPlan lookupPlanFor(const QString &dataDir, const QStringList &codes);

// The second barcode of a 26-character code: an empty kind code takes its
// characters 17-20, an empty price the number in characters 21-25, and the
// code field keeps its first 13 characters.
void EntryApplyTwoBarcodes(EntryForm &form);

// Runs the plan on the calling thread. `nowCount`/`maxCount` follow the
// plug-in being asked. Stops between plug-ins and between codes when
// StopFlag is set.
void runLookup(const LookupPlan &plan, LookupTarget &target, std::atomic<int> *nowCount = nullptr,
               std::atomic<int> *maxCount = nullptr);

// The lookup thread: runs the plan, handing the target's steps to the
// user-interface thread and waiting for each.
class TDLISBNEntry : public QThread {
    Q_OBJECT
public:
    TDLISBNEntry(LookupPlan plan, LookupTarget &target, QObject *parent = nullptr);
    std::atomic<int> NowCount{0};
    std::atomic<int> MaxCount{0};

protected:
    void run() override;

private:
    LookupPlan m_plan;
    LookupTarget &m_target;
};

// ------------------------------------------------------------------ chooser

// The chooser's values of the 33 fetch items; a date reads "y/m/d".
using FetchValues = std::array<QString, kFetchItems>;
// The fetch item's value in a row or form (dates joined with "/", "//"
// giving an empty text).
QString fetchValueOf(const TBase &row, int key);
QString fetchValueOf(const EntryForm &form, int key);
// ListViewDownloadShow: each still empty value takes the row's value, so
// the first plug-in in priority order that delivers a value wins.
void chooserTake(FetchValues &values, const TBase &row);
enum class ChooserMode { Fill, Overwrite };
// ItemDLShow(mode): unchecked items stay; fill takes the offered value only
// into an empty field ("//" for a date); overwrite takes any non-empty
// offered value. A date writes only its non-empty parts.
void chooserApply(EntryForm &form, const FetchValues &offered, const std::array<bool, kFetchItems> &checked,
                  ChooserMode mode);

} // namespace korvel
