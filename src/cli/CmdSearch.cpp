// korvelctl search: the search page's rules over a data folder, the found
// rows printed as `rows` prints them, in the search list's order.
#include "Collection.h"
#include "Commands.h"
#include "ItemNames.h"
#include "SearchOptions.h"
#include "Settings.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace korvel::cli {

// takeSearchOptions strips the search criteria out of the arguments first, so parseFolderArgs sees
// only DIR and --items. --items accepts numbers from 0 to 70 in the given order, duplicates kept;
// without it, every item from 1 to kItemCount is printed. The whole collection is loaded, and
// SearchRows returns row indices in list order. Each line starts with the row's BRNO, then the
// escaped display values, tab-separated. Buffered text is flushed once it passes 1<<20 (1,048,576)
// characters, which bounds memory on large lists. The exit is ExitOk even when nothing matches.
int cmdSearch(const QStringList &argsIn)
{
    QStringList args = argsIn;
    SearchCriteria criteria;
    QString error;
    if (!takeSearchOptions(args, criteria, &error)) {
        err(error);
        return ExitUsage;
    }
    QString dir;
    QHash<QString, QString> options;
    if (!parseFolderArgs(args, {u"--items"_s}, &dir, &options))
        return ExitUsage;
    std::vector<int> items;
    for (const QString &p : options.value(u"--items"_s).split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = p.trimmed().toInt(&ok);
        if (!ok || n < 0 || n > 70) {
            err(u"項目番号が正しくありません: "_s + p);
            return ExitUsage;
        }
        items.push_back(n);
    }
    if (!checkDir(dir))
        return ExitUsage;
    if (items.empty())
        for (int n = 1; n <= kItemCount; ++n)
            items.push_back(n);

    // Searching part of a collection would report rows as missing.
    Rows rows;
    if (!loadRows(dir, rows))
        return ExitUnreadable;
    const QString marker = ItemNames::read(dir).singleVolumeMarker();
    const RowList found = SearchRows(rows, criteria, AmountSettings{}, readListSettings(dir), marker);
    QString text;
    for (int brno : found) {
        const TBase &row = rows[size_t(brno)];
        text += QString::number(row.BRNO);
        for (int n : items) {
            text += u'\t';
            text += escapeValue(ItemValue(row, n, ItemMode::Display, marker));
        }
        text += u'\n';
        if (text.size() > (1 << 20)) {
            out(text);
            text.clear();
        }
    }
    out(text);
    return ExitOk;
}

} // namespace korvel::cli
