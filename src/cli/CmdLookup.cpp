// korvelctl lookup: the entry window's lookup without a window. The
// plug-ins run in this process and call back its host exports; what would
// be a window (progress, messages) becomes lines on standard error.
#include "CliHost.h"
#include "Commands.h"
#include "HostExports.h"
#include "IniFile.h"
#include "ItemNames.h"
#include "LookupRun.h"
#include "PluginHost.h"
#include "ProgramHome.h"
#include "ProxyCredentials.h"
#include "RecordModel.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace korvel::cli {

namespace {

// Each code's answers merged as the entry window merges them into a new
// row, then printed as `rows` prints a row (the code in front).
class PrintTarget : public LookupTarget {
public:
    PrintTarget(const std::array<bool, kFetchItems> &keys, std::vector<int> items, QString marker)
        : m_keys(keys), m_items(std::move(items)), m_marker(std::move(marker))
    {
    }
    void status(const QString &showName, int now, int max) override
    {
        err(QStringLiteral("【") + showName + QStringLiteral("】 にて検索 ") + QString::number(now + 1)
            + QLatin1Char('/') + QString::number(max));
    }
    void merge(const TBase &row) override
    {
        EntryMergeResult(m_form, row, m_keys);
        m_found = true;
    }
    void twoBarcodes() override { EntryApplyTwoBarcodes(m_form); }
    void codeDone(const QString &code) override
    {
        if (m_found) {
            TBase row;
            for (int n = 1; n <= kItemCount; ++n)
                row.setItem(n, m_form[n]);
            QString line = escapeValue(code);
            for (int n : m_items)
                line += QLatin1Char('\t') + escapeValue(ItemValue(row, n, ItemMode::Display, m_marker));
            out(line + QLatin1Char('\n'));
        } else if (PluginHost::instance().pluginProblems() != m_problemsBefore) {
            // A plug-in could not get or read the answer: that is not a
            // clean "not found".
            ++unreadable;
            err(QStringLiteral("検索の回答を読めませんでした（answer unreadable）: ") + code);
        } else {
            ++missing;
        }
        m_form = EntryForm();
        m_found = false;
        m_problemsBefore = PluginHost::instance().pluginProblems();
    }
    void begin() override { m_problemsBefore = PluginHost::instance().pluginProblems(); }
    int missing = 0;
    int unreadable = 0;

private:
    std::array<bool, kFetchItems> m_keys;
    std::vector<int> m_items;
    QString m_marker;
    EntryForm m_form;
    bool m_found = false;
    int m_problemsBefore = 0;
};

} // namespace

int cmdLookup(const QStringList &args)
{
    CodeArgs parsed;
    if (!parseCodeArgs(args, {u"--plugin"_qs, u"--items"_qs}, {}, &parsed))
        return ExitUsage;
    if (parsed.dir.isEmpty() || parsed.codes.isEmpty()) {
        err(QStringLiteral("使い方: korvelctl lookup DIR CODE... [--plugin FILE] [--items N,N,...]"));
        return ExitUsage;
    }
    std::vector<int> items;
    for (const QString &p : parsed.values.value(u"--items"_qs).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = p.trimmed().toInt(&ok);
        if (!ok || n < 1 || n > kItemCount) {
            err(QStringLiteral("項目番号が正しくありません: ") + p);
            return ExitUsage;
        }
        items.push_back(n);
    }
    if (items.empty())
        for (int n = 1; n <= kItemCount; ++n)
            items.push_back(n);

    CliHost h;
    if (const int code = setUpCliHost(h, parsed.dir, parsed.values.value(u"--plugin"_qs)); code != ExitOk)
        return code;
    LookupPlan plan;
    if (h.chosen) {
        plan.codes = parsed.codes;
        plan.plugins = {*h.chosen};
    } else {
        plan = lookupPlanFor(h.dataDir, parsed.codes);
    }
    PrintTarget target(readLookupChoices(h.dataDir).sDownload, items,
                       ItemNames::read(h.dataDir).singleVolumeMarker());
    runLookup(plan, target);
    if (target.unreadable > 0)
        return ExitUnreadable;
    return target.missing == 0 ? ExitOk : ExitNotFound;
}

} // namespace korvel::cli
