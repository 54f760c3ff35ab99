// korvelctl print: the text the print preview lays out for the search list
// (header, dashes, one line per row, fitted to the stored column widths),
// on standard output. The search options are those of korvelctl search;
// without them every row is listed.
#include "Commands.h"

#include "ItemNames.h"
#include "PrintText.h"
#include "Search.h"
#include "SearchOptions.h"
#include "Settings.h"

#include <QDir>

namespace korvel::cli {

int cmdPrint(const QStringList &arguments)
{
    QStringList args = arguments;
    SearchCriteria criteria;
    QString error;
    bool searching = false;
    if (!takeSearchOptions(args, criteria, &error, &searching)) {
        err(error);
        return ExitUsage;
    }
    QString dir;
    QHash<QString, QString> options;
    if (!parseFolderArgs(args, {}, &dir, &options) || dir.isEmpty()) {
        err(QStringLiteral("使い方: korvelctl print DIR [検索条件...]"));
        return ExitUsage;
    }
    if (!checkDir(dir))
        return ExitUsage;

    Rows rows;
    if (!loadRows(dir, rows))
        return ExitUnreadable;
    const ItemNames names = ItemNames::read(dir);
    const ListSettings lists = readListSettings(dir);
    RowList list;
    if (searching) {
        list = SearchRows(rows, criteria, AmountSettings{}, lists, names.singleVolumeMarker());
    } else {
        list.resize(rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
            list[i] = int(i);
    }
    const PrintText text = BuildListPrintText(BuildListColumns(ListKind::Find, dir, names), {}, rows, list,
                                              ListTextUnits::from(names));
    QString all;
    for (const QString &line : text.lines)
        all += line + QLatin1Char('\n');
    out(all);
    if (text.leftOut > 0)
        err(QString::number(text.leftOut) + QStringLiteral("行は印刷の上限を超えるため含まれていません"));
    return ExitOk;
}

} // namespace korvel::cli
