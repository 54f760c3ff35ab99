#pragma once
// Synthetic collections for benchmarks and trials (korvelctl generate).
#include "RecordModel.h"

namespace korvel {

// `rowsWanted` rows forming about one title per three volumes.
Rows generateCollection(qint64 rowsWanted, quint64 seed, int *titleCount = nullptr);

} // namespace korvel
