#pragma once
// The search criteria of korvelctl, shared by every command that selects
// rows as the search page does (`search`, and `export --search`).
#include "Search.h"

#include <QString>
#include <QStringList>

namespace korvel::cli {

// Takes the search options out of `args`, leaving every other argument in
// its order, and fills `criteria`:
//   --title T  --author A  --other-authors  --keywords K  --or
//   --item N=VALUE (N: 11, 12, 13, 16, 21, 42 or 47; repeatable)
//   --date-item N (a date's year item: 26, 30, 33, 44, 48, 51, 54, 57, 60, 63)
//   --from Y[/M[/D]]  --to Y/M/D  (need --date-item)
//   --codes FILE (one code a line: the code-list search instead)
// Returns false with a message in *error on a bad or incomplete option.
// *found (when given) tells whether any search option was present.
bool takeSearchOptions(QStringList &args, SearchCriteria &criteria, QString *error, bool *found = nullptr);

// The usage lines of these options, for the commands' usage texts.
QString searchOptionsUsage();

} // namespace korvel::cli
