#pragma once
// Regrouping volumes under another title: the volumes take the target
// title's values of every shown title key item. No widgets.
#include "RecordModel.h"

namespace korvel {

class Collection;
class Prompts;

// Takes the undo copy, asks, and on Yes writes each shown title key item
// of `targetRow` onto `volumes`. Returns true when the rows were written.
bool regroupVolumes(Collection &collection, Prompts &prompts, const TitleKeyShown &shown,
                    int targetRow, const RowList &volumes);

} // namespace korvel
