/*
 * Turns the [DataSort] text into sort keys and back, computes the new stored order and writes it
 * after the undo copy.
 */
#include "DataSort.h"

#include <algorithm>

namespace korvel {

bool isDataSortItem(int item)
{
    return std::find(kDataSortItems.begin(), kDataSortItems.end(), item) != kDataSortItems.end();
}

DataSortKeys dataSortKeysFrom(const DataSortSettings &s)
{
    DataSortKeys keys;
    for (size_t n = 0; n < keys.size(); ++n) {
        bool ok = false;
        const int item = s.items[n].trimmed().toInt(&ok);
        // For example, " 11 " gives item 11; "10" (not offered) and "abc" both give 0, no key.
        keys[n].item = ok && isDataSortItem(item) ? item : 0;
        keys[n].up = s.up[n];
    }
    return keys;
}

DataSortSettings dataSortSettingsFrom(const DataSortKeys &keys)
{
    DataSortSettings s;
    for (size_t n = 0; n < keys.size(); ++n) {
        s.items[n] = QString::number(keys[n].item);
        s.up[n] = keys[n].up;
    }
    return s;
}

RowList DataSortOrder(const Rows &rows, const DataSortKeys &keys, QStringView marker)
{
    RowList order(rows.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    for (auto k = keys.rbegin(); k != keys.rend(); ++k)
        if (k->item != 0) SortRowsByItem(rows, k->item, k->up ? u"up" : u"down", order, marker);
    return order;
}

bool RunDataSort(Collection &collection, const DataSortKeys &keys, Prompts &prompts, QStringView marker)
{
    // The keys are stored before any check, so the user's choice is kept even when the sort is
    // refused.
    writeDataSortSettings(collection.dataDir(), dataSortSettingsFrom(keys));
    if (collection.isReadOnly()) {
        prompts.error(collection.readOnlyReason());
        return false;
    }
    // The order of a bulk registration's download file is not the collection's.
    if (collection.isDownloadActive()) return false;
    // An empty collection counts as sorted, and no undo copy is taken.
    if (collection.size() == 0) return true;
    if (!collection.SaveUndoCopy(QStringLiteral("データ整列"))) {
        prompts.error(QStringLiteral("元に戻すためのデータ「Undo.dat」を作成できなかったため、データ整列を中止しました。\r\n")
                      + collection.undoFilePath());
        return false;
    }
    return collection.ReorderRows(DataSortOrder(collection.rows(), keys, marker));
}

} // namespace korvel
