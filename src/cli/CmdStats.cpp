// korvelctl stats: the statistics window's table on standard output.
#include "Commands.h"
#include "Collection.h"
#include "ProgramHome.h"
#include "Statistics.h"
#include "StatusTotals.h"

#include <QCoreApplication>
#include <QDir>

namespace korvel::cli {

// Takes the four flag options out first, because parseFolderArgs rejects any argument starting
// with "--" that is not one of its value options. Whatever is left must then be one folder plus
// --item and --sort.
int cmdStats(const QStringList &args)
{
    StatisticsOptions o;
    QStringList rest;
    for (const QString &a : args) {
        if (a == u"--authors-merged") o.authorsMerged = true;
        else if (a == u"--skip-unpurchased") o.skipUnpurchased = true;
        else if (a == u"--skip-unread") o.skipUnread = true;
        else if (a == u"--skip-empty") o.skipEmpty = true;
        else rest << a;
    }
    QString dir;
    QHash<QString, QString> options;
    if (!parseFolderArgs(rest, {u"--item"_qs, u"--sort"_qs}, &dir, &options)) return ExitUsage;
    bool ok = false;
    // With no --item the value is an empty string, so toInt fails and the command stops with the
    // usage message. This makes --item required.
    const int item = options.value(u"--item"_qs).toInt(&ok);
    if (!ok || !isStatisticsItem(item)) {
        err(QStringLiteral("--item には集計できる項目番号を指定してください: 3, 6-9, 11-16, 18, 21, 26, 27, 30, 31, "
                           "33, 34, 39, 42, 43, 47-49, 51, 52, 63, 64"));
        return ExitUsage;
    }
    // A sort of 0 is used when --sort is absent. Given values are limited to -5 through 5, and the
    // message names the sign as the direction.
    int sort = 0;
    if (options.contains(u"--sort"_qs)) {
        sort = options.value(u"--sort"_qs).toInt(&ok);
        if (!ok || sort < -5 || sort > 5) {
            err(QStringLiteral("--sort は -5 から 5 の列番号です（負の数は降順）"));
            return ExitUsage;
        }
    }
    // An empty dir means no positional argument was given. This check comes after the option
    // checks, so option errors are reported first.
    if (dir.isEmpty() || !checkDir(dir)) return ExitUsage;

    Rows rows;
    if (!loadRows(dir, rows))
        return ExitUnreadable;
    // The tax rounding is the program's setting, as in the window.
    const ProgramPaths paths = resolveProgramPaths(QCoreApplication::applicationDirPath());
    // The tax rounding comes from Setting.ini in the program's temp folder, not from the data
    // folder.
    o.taxReckon = readTotalsSettings(paths.tempDir + QStringLiteral("/Setting.ini")).taxReckon;
    const ItemNames names = ItemNames::read(dir);
    o.singleVolumeMarker = names.singleVolumeMarker();

    StatisticsTable table = ComputeStatistics(rows, item, o);
    SortStatistics(table, sort);
    QString text = StatisticsCommaText(table, StatisticsCaptions::from(names), kAllStatisticsColumns);
    // Every CR LF pair in the table text becomes a single LF before printing.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out(text);
    return ExitOk;
}

} // namespace korvel::cli
