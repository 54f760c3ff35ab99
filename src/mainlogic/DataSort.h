#pragma once
// "データ整列": rewrites the stored order of the collection by up to six
// items, after taking the undo copy, through the collection's write
// protocol.
#include "Collection.h"
#include "Prompts.h"
#include "Settings.h"

#include <array>

namespace korvel {

// The 37 items offered as keys, in the pick lists' order.
inline constexpr std::array<int, 37> kDataSortItems{1,  2,  3,  4,  5,  6,  7,  8,  9,  11, 12, 13, 14,
                                                    15, 16, 18, 21, 22, 23, 24, 25, 26, 29, 30, 33, 36,
                                                    39, 42, 43, 44, 47, 48, 51, 54, 57, 60, 63};
bool isDataSortItem(int item);

struct DataSortKey {
    int item = 0; // 0: no key
    bool up = true;
};
using DataSortKeys = std::array<DataSortKey, 6>;

// From [DataSort]: "0", a non-number or an item that is not offered is no key.
DataSortKeys dataSortKeysFrom(const DataSortSettings &s);
DataSortSettings dataSortSettingsFrom(const DataSortKeys &keys);

// The new stored order: the rows sorted by key 6 first and key 1 last with
// the stable item sort, so key 1 is the primary key and rows equal in every
// key keep their stored order.
RowList DataSortOrder(const Rows &rows, const DataSortKeys &keys, QStringView singleVolumeMarker = u"ONLY ONE");

// Stores the keys in the folder's Setting.ini, takes the undo copy and
// writes the rows in the new order. Without an undo copy nothing is
// written: the order could not be brought back. A refused or failed write
// is told by the collection and leaves the file as it was. True when the
// collection now holds the new order.
bool RunDataSort(Collection &collection, const DataSortKeys &keys, Prompts &prompts,
                 QStringView singleVolumeMarker = u"ONLY ONE");

} // namespace korvel
