// korvelctl sort: "データ整列" without a window. The stored order of the
// collection is rewritten by up to six keys, after the undo copy, through
// the write protocol; the keys given are stored as the dialog stores them.
#include "Commands.h"

#include "DataSort.h"
#include "ItemNames.h"

#include <algorithm>

namespace korvel::cli {

int cmdSort(const QStringList &args)
{
    QString dir;
    QStringList keyTexts;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == u"--key" && i + 1 < args.size()) {
            keyTexts << args[++i];
        } else if (dir.isEmpty() && !a.startsWith(u"--")) {
            dir = a;
        } else {
            err(QStringLiteral("不明な引数です: ") + a);
            return ExitUsage;
        }
    }
    if (dir.isEmpty() || keyTexts.size() > 6) {
        err(QStringLiteral("使い方: korvelctl sort DIR [--key N[:down]]...（キーは6つまで）"));
        return ExitUsage;
    }
    if (!checkDir(dir))
        return ExitUsage;

    DataSortKeys keys = dataSortKeysFrom(readDataSortSettings(dir));
    if (!keyTexts.isEmpty()) {
        keys = {};
        for (int k = 0; k < keyTexts.size(); ++k) {
            const QString item = keyTexts[k].section(u':', 0, 0);
            const QString order = keyTexts[k].section(u':', 1);
            bool ok = false;
            const int n = item.toInt(&ok);
            if (!ok || !isDataSortItem(n) || !(order.isEmpty() || order == u"up" || order == u"down")) {
                err(QStringLiteral("整列できない項目番号またはキーの指定です: ") + keyTexts[k]);
                return ExitUsage;
            }
            keys[size_t(k)] = {n, order != u"down"};
        }
    }
    if (std::all_of(keys.begin(), keys.end(), [](const DataSortKey &k) { return k.item == 0; })) {
        err(QStringLiteral("整列のキーがありません: --key で指定してください"));
        return ExitUsage;
    }

    StderrPrompts prompts;
    Collection collection(prompts);
    collection.setDataDir(dir);
    // Locked from the load to the write, as append does.
    if (!collection.holdWriteLock())
        return writeStatusCode(collection.lastWriteStatus());
    if (!collection.LoadCollection().ok)
        return ExitUnreadable;
    if (!RunDataSort(collection, keys, prompts, ItemNames::read(dir).singleVolumeMarker()))
        return collection.lastWriteStatus() == Collection::WriteStatus::Done
                   ? ExitWriteFailed // the undo copy could not be saved
                   : writeStatusCode(collection.lastWriteStatus());
    out(QStringLiteral("sorted: %1 rows\n").arg(collection.size()));
    return ExitOk;
}

} // namespace korvel::cli
