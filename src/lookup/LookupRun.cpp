/*
 * Drives a lookup. A code field is split into codes, a plan is built from the host's priority
 * list, and each code is put to each plug-in in order; the first row of every answer goes to a
 * LookupTarget, and every target call is handed to the user-interface thread. runLookup calls
 * begin once, then status and merge for each plug-in, twoBarcodes when it applies and codeDone for
 * each code, and end at the finish. StopFlag is checked between codes and between plug-ins. The
 * chooser functions read fetch items from rows and forms, join three-part dates with slashes, and
 * write the chosen values back in fill or overwrite mode.
 */
#include "LookupRun.h"

#include "KorvelPluginAbi.h"
#include "RowLine.h"
#include "Settings.h"
#include "StopFlag.h"

#include <QFile>
#include <QFileInfo>

namespace korvel {

QStringList lookupCodes(const QString &field)
{
    QStringList codes;
    // Pieces that split to empty text are dropped.
    for (const QString &c : splitCommaText(field))
        if (!c.isEmpty())
            codes.append(c);
    return codes;
}

LookupPlan lookupPlanFor(const QString &dataDir, const QStringList &codes)
{
    LookupPlan plan;
    plan.codes = codes;
    plan.plugins = PluginHost::instance().priorityList();
    const LookupChoices choices = readLookupChoices(dataDir);
    // Without a list the delivered plug-in is asked, under the bulk choice's
    // name only when that choice is the delivered plug-in itself.
    const QString chosen = QFileInfo(choices.packageSearch.file).completeBaseName();
    // Example: a bulk choice file of bibfetch.dll has completeBaseName "bibfetch" and keeps its
    // sName. Any other file takes the default LookupChoices name.
    const QString name = chosen.isEmpty() || chosen == QLatin1String("bibfetch") ? choices.packageSearch.sName
                                                                                 : LookupChoices().packageSearch.sName;
    plan.fallback = {name, QStringLiteral("DownlaodFunc"), QStringLiteral("bibfetch.dll")};
    return plan;
}

void EntryApplyTwoBarcodes(EntryForm &form)
{
    const QString code = form[ISBN];
    if (form[KindCD].isEmpty())
        form[KindCD] = code.mid(16, 4);
    if (form[Price].isEmpty()) {
        bool ok = false;
        const int price = code.mid(20, 5).toInt(&ok);
        // A price that is not a number, or is empty because the code is short, is written as 0 and
        // not left empty.
        form[Price] = QString::number(ok ? price : 0);
    }
    // Done last because the kind code and the price are cut from the full code before it is
    // shortened.
    form[ISBN] = code.left(13);
}

bool speaksThroughAmazonEnd(const QString &filePath)
{
    // Older marketplace plug-ins are known by their file name; others say so.
    if (QFileInfo(filePath).completeBaseName().contains(QLatin1String("amazon"), Qt::CaseInsensitive))
        return true;
    const TDLLSet *plugin = PluginHost::instance().registeredPlugin(pluginRelativePath(filePath));
    // A registered plug-in is found by its path relative to the plug-in folder. An unregistered
    // one counts as not speaking through the host.
    return plugin && (plugin->Capabilities & KORVEL_CAP_TELLS_BY_HOST);
}

namespace {

void askPlugin(const PluginPriorityEntry &p, const QString &code, LookupTarget &target)
{
    PluginHost &host = PluginHost::instance();
    // Refused, Inactive and Failed all skip the read. CallLookup deletes Temp.dat first, so only a
    // Called plug-in can have written the file read next.
    if (host.CallLookup(p.filePath, p.funcName, code) != PluginHost::LookupCall::Called)
        return; // nothing found; never an answer left by an earlier call
    // The read and merge run on the user-interface thread, which owns the target and the prompts.
    // The capture by reference is valid because runOnUiThread blocks until the work is done.
    runOnUiThread([&] {
        const ResultRead read = readResultFile(host.resultFilePath(), host.dataDir(), host.prompts());
        // A partly bad file still keeps its good leading rows, so the merge below can happen even
        // after a problem is noted.
        if (!read.ok)
            host.notePluginProblem();
        if (!read.rows.empty())
            target.merge(read.rows.front());
    });
}

} // namespace

void runLookup(const LookupPlan &plan, LookupTarget &target, std::atomic<int> *nowCount,
               std::atomic<int> *maxCount)
{
    PluginHost &host = PluginHost::instance();
    // Both flags are reset for each run. AmazonFlag is set again below only when a plug-in's
    // DllMessageAmazonEnd messages should be shown.
    StopFlag() = false;
    host.AmazonFlag() = false;
    // Bulk mode collects the saved rows in Temp.dat01 (the target makes it
    // the active data file and saves each code's row there); it becomes the
    // download list Temp.dat at the end.
    const QString collected = host.resultFilePath() + QStringLiteral("01");
    // Removed before begin so that only this run's saved rows end up in the file.
    if (plan.bulk)
        QFile::remove(collected);
    runOnUiThread([&] { target.begin(); });
    const int max = int(plan.plugins.size());
    for (const QString &code : plan.codes) {
        if (StopFlag())
            break;
        if (max > 0) {
            for (int i = 0; i < max; ++i) {
                const PluginPriorityEntry &p = plan.plugins[i];
                // nowCount is the zero-based index of the plug-in being asked; status shows it
                // plus one.
                if (nowCount)
                    *nowCount = i;
                if (maxCount)
                    *maxCount = max;
                // Only a list of exactly one plug-in enables AmazonFlag. With several plug-ins,
                // such a plug-in's messages are not shown and do not stop the run.
                if (max == 1 && speaksThroughAmazonEnd(p.filePath))
                    host.AmazonFlag() = true;
                runOnUiThread([&] { target.status(p.showName, i, max); });
                // Checked after the status update. A stop here skips the remaining plug-ins for
                // this code, but the code still gets twoBarcodes and codeDone below, and then the
                // outer check ends the loop.
                if (StopFlag())
                    break;
                askPlugin(p, code, target);
            }
        } else {
            if (nowCount)
                *nowCount = 0;
            if (maxCount)
                *maxCount = 1;
            // The fallback path always listens to DllMessageAmazonEnd.
            host.AmazonFlag() = true;
            runOnUiThread([&] { target.status(plan.fallback.showName, 0, 1); });
            askPlugin(plan.fallback, code, target);
        }
        // Book code and second barcode in one: whichever plug-ins answered.
        if (code.size() == 26)
            runOnUiThread([&] { target.twoBarcodes(); });
        runOnUiThread([&] { target.codeDone(code); });
    }
    runOnUiThread([&] { target.end(); });
    // The old Temp.dat is removed first because QFile::rename does not overwrite an existing file.
    // If no rows were collected, no Temp.dat is left.
    if (plan.bulk) {
        QFile::remove(host.resultFilePath());
        if (QFile::exists(collected))
            QFile::rename(collected, host.resultFilePath());
    }
}

TDLISBNEntry::TDLISBNEntry(LookupPlan plan, LookupTarget &target, QObject *parent)
    : QThread(parent), m_plan(std::move(plan)), m_target(target)
{
}

// NowCount and MaxCount are atomics, so the user-interface thread can read the progress while this
// thread writes it.
void TDLISBNEntry::run() { runLookup(m_plan, m_target, &NowCount, &MaxCount); }

// ------------------------------------------------------------------ chooser

namespace {

template <typename Get> QString fetchValue(int key, Get &&get)
{
    const std::vector<int> &items = volumeClearItems(key);
    // Three items make a date, joined as year/month/day. When all three are empty the join gives
    // "//", which is returned as empty text.
    if (items.size() == 3) {
        const QString date = get(items[0]) + QLatin1Char('/') + get(items[1]) + QLatin1Char('/') + get(items[2]);
        return date == QLatin1String("//") ? QString() : date;
    }
    // Other keys use only their first item, so volumeClearItems must return at least one item for
    // such a key.
    return get(items[0]);
}

} // namespace

QString fetchValueOf(const TBase &row, int key)
{
    return fetchValue(key, [&](int item) { return row.itemString(item); });
}

QString fetchValueOf(const EntryForm &form, int key)
{
    return fetchValue(key, [&](int item) { return form[item]; });
}

void chooserTake(FetchValues &values, const TBase &row)
{
    for (int k = 0; k < kFetchItems; ++k)
        if (values[size_t(k)].isEmpty())
            values[size_t(k)] = fetchValueOf(row, k);
}

void chooserApply(EntryForm &form, const FetchValues &offered, const std::array<bool, kFetchItems> &checked,
                  ChooserMode mode)
{
    for (int k = 0; k < kFetchItems; ++k) {
        if (!checked[size_t(k)])
            continue;
        const QString current = fetchValueOf(form, k);
        const QString &value = offered[size_t(k)];
        QString result = current;
        // Fill: a current "" with an offered "X" gives "X", and a current "Y" stays "Y".
        // Overwrite: any non-empty offered value replaces the current one, and an empty one keeps
        // it.
        if (mode == ChooserMode::Fill) {
            if (current.isEmpty())
                result = value;
        } else if (!value.isEmpty()) {
            result = value;
        }
        // Unchanged values leave the form untouched, including a date's separate parts when the
        // joined text is equal.
        if (result == current)
            continue;
        const std::vector<int> &items = volumeClearItems(k);
        if (items.size() == 3) {
            const QStringList parts = result.split(QLatin1Char('/'));
            // Example: "2020//5" splits into "2020", "" and "5". The year and day are written and
            // the month keeps its old value; parts past the third are ignored.
            for (int i = 0; i < 3 && i < parts.size(); ++i)
                if (!parts[i].isEmpty())
                    form[items[size_t(i)]] = parts[i];
        } else {
            form[items[0]] = result;
        }
    }
}

} // namespace korvel
