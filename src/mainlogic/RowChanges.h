#pragma once
// Bulk revision, deletion and undo over the open folder, without widgets:
// the revision dialog's item choice and rules, the rows concerned by the
// list in use, and the steps of each command with their confirmations.
// The windows hand in what only they know (the selected lines, whether the
// entry window closed); every message goes through the session's prompts.
#include "FolderSession.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace korvel {

// One entry of the revision dialog's item lists: an item, or a group
// heading (item 0) that revises nothing.
struct RevisionChoice {
    QString caption;
    int item = 0;
    bool isHeading() const { return item == 0; }
};
// Every item that can be revised, under the three headings, by its name.
std::vector<RevisionChoice> RevisionItemChoices(const ItemNames &names);
// The second list of the swap mode for a first choice: dates only for a
// date (headings dropped too), everything but dates otherwise.
std::vector<RevisionChoice> SwapPartnerChoices(const std::vector<RevisionChoice> &all, const RevisionChoice &first);
// Items whose revision value takes digits only (classification code, price,
// purchase price).
bool RevisionTakesDigitsOnly(int item);

// The rows a command concerns, from the list `current` names (the title
// list's lines counting as their representative row when no list was used):
// `selected` are the row numbers of that list's selected lines in list
// order; for the title list every row of each selected title.
RowList RowsConcerned(const FolderSession &s, std::optional<ListKind> current, const RowList &selected);

struct RevisionRequest {
    bool swap = false;
    std::optional<RevisionChoice> first, second; // nullopt: no entry chosen
    QString value;                               // revise mode
};
// OK of the revision dialog: checks, confirmation, undo copy, the change.
// Returns true when the data file was changed. The window holds a
// FolderSession::Operation while the dialog is open, so the lists keep their
// lines and selections until it closes; the search list then keeps the
// revised rows with their new values.
bool ReviseRows(FolderSession &s, const RevisionRequest &r, const RowList &selected);

// Asks the entry window to close; false keeps it open and stops a deletion.
using CloseEntryWindow = std::function<bool()>;
// "ﾀｲﾄﾙ削除": every row of the selected titles (representative rows in list order).
bool DeleteTitles(FolderSession &s, const RowList &selectedTitles, const CloseEntryWindow &closeEntry);
// "データ削除" / "詳細削除": the selected lines of the list in use.
bool DeleteSelectedRows(FolderSession &s, const RowList &selected, const CloseEntryWindow &closeEntry);
// "データを元に戻す".
bool UndoBulkChange(FolderSession &s);

// SelectExportFunc: the search list written as UTF-16 row lines to `path`
// (deleted first); false when there is no search result.
bool WriteSearchList(const FolderSession &s, const QString &path, QString *error = nullptr);

} // namespace korvel
