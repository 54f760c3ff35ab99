// korvelctl bulk: the bulk registration without a window. The codes are
// looked up as the "一括登録" page looks them up (the folder's bulk choice,
// or one plug-in given with --plugin; codes the code check rejects are not
// asked, a book named twice is asked once); the candidates are printed, the
// counts of found, not found and invalid codes told on standard error, and
// with --register the candidates are appended to the collection through its
// write protocol.
#include "BulkLookup.h"
#include "Collection.h"
#include "CliHost.h"
#include "Commands.h"
#include "HostExports.h"
#include "Inport.h"
#include "PluginHost.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace korvel::cli {

namespace {

// The page's side of a run: progress and the codes that found nothing
// become lines on standard error.
class StderrRunUi : public BulkRunUi {
public:
    explicit StderrRunUi(int count) : m_count(count) {}
    void statusText(const QString &text) override
    {
        if (!text.isEmpty() && text != m_status)
            err(text.trimmed());
        m_status = text;
    }
    void codeAsked(const QString &code) override
    {
        err(QString::number(++m_asked) + QLatin1Char('/') + QString::number(m_count) + QLatin1Char(' ') + code);
    }
    void putBack(const QStringList &codes) override { notFound += codes; }
    QStringList notFound;

private:
    int m_count;
    int m_asked = 0;
    QString m_status;
};

} // namespace

int cmdBulk(const QStringList &args)
{
    CodeArgs parsed;
    if (!parseCodeArgs(args, {u"--plugin"_qs}, {u"--register"_qs}, &parsed))
        return ExitUsage;
    if (parsed.dir.isEmpty() || parsed.codes.isEmpty()) {
        err(QStringLiteral("使い方: korvelctl bulk DIR CODE... [--plugin FILE] [--register]"));
        return ExitUsage;
    }
    const BulkCodes sorted = sortBulkCodes(parsed.codes);
    const QStringList &codes = sorted.lookup;
    const bool doRegister = parsed.flags.contains(u"--register"_qs);
    CliHost h;
    if (const int code = setUpCliHost(h, parsed.dir, parsed.values.value(u"--plugin"_qs)); code != ExitOk)
        return code;
    PluginHost &host = PluginHost::instance();
    StderrPrompts &prompts = h.prompts;
    const QString &dataDir = h.dataDir;
    BulkPlan plan;
    if (h.chosen) {
        plan.codes = codes;
        plan.dataDir = dataDir;
        plan.plugin = *h.chosen;
    } else {
        plan = bulkPlanFor(dataDir, codes);
    }

    StderrRunUi ui(int(codes.size()));
    if (codes.isEmpty()) {
        // Nothing a plug-in could be asked: no candidates.
        writeLines(host.resultFilePath(), {}, TextEncoding::Utf16LE);
    } else if (plan.usePriorityList) {
        BulkEntryTarget target(plan, ui, prompts);
        runLookup(plan.entryPlan, target);
    } else {
        runLump(plan, ui);
    }
    host.setPrompts(nullptr);
    BulkSummary summary;
    summary.notFound = ui.notFound;
    summary.invalid = sorted.invalid;
    summary.merged = sorted.merged;
    summary.found = int(codes.size() - ui.notFound.size());
    for (const QString &code : ui.notFound)
        err(QStringLiteral("見つかりませんでした: ") + code);
    for (const QString &code : sorted.invalid)
        err(QStringLiteral("正しくないコードです（検索していません）: ") + code);
    err(bulkCountsText(summary));

    // The candidates as the download list loads them (lookup defaults on).
    Collection collection(prompts);
    collection.setDataDir(dataDir);
    collection.setDownloadFilePath(host.resultFilePath());
    collection.setActivePath(host.resultFilePath());
    if (!collection.LoadCollection().ok)
        return ExitUnreadable;
    QStringList lines;
    for (const TBase &row : collection.rows()) {
        lines << FormatRowLine(row);
        out(escapeValue(row.itemString(ISBN)) + QLatin1Char('\t') + escapeValue(row.itemString(Title)) + QLatin1Char('\n'));
    }
    const int found = ui.notFound.isEmpty() && sorted.invalid.isEmpty() ? ExitOk : ExitNotFound;
    if (!doRegister || lines.isEmpty())
        return found;

    // The candidates as loaded (lookup defaults applied) are imported as
    // the "一括登録" page registers them: with the import's settings, in one
    // write through the write protocol.
    if (!writeLines(host.resultFilePath(), lines, TextEncoding::Utf16LE)) {
        err(QStringLiteral("作業ファイルを書き込めませんでした: ") + host.resultFilePath());
        return ExitWriteFailed;
    }
    collection.resetActivePath();
    // Locked from the load to the write, as append does.
    if (!collection.holdWriteLock())
        return writeStatusCode(collection.lastWriteStatus());
    if (!collection.LoadCollection().ok)
        return ExitUnreadable;
    const InportResult r = Inport(collection, host.resultFilePath(), inportOptionsFor(dataDir, false));
    if (!r.message.isEmpty())
        err(r.message);
    if (r.outcome != InportResult::Outcome::Done)
        return r.outcome == InportResult::Outcome::WriteFailed ? writeStatusCode(collection.lastWriteStatus())
                                                               : ExitUnreadable;
    return found;
}

} // namespace korvel::cli
