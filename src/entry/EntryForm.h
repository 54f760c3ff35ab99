#pragma once
// The entry window's logic without widgets: the form's values by item, the
// form, title and volume lines, the heading, the save steps, the carry-over
// into a new volume, the next row after a delete and the unsaved-changes
// question. The window only moves values between its controls and a form.
#include "Collection.h"
#include "Prompts.h"
#include "RecordModel.h"
#include "Settings.h"
#include "TBase.h"
#include "UserCategories.h"

#include <QDate>
#include <QString>
#include <array>

namespace korvel {

// The values of the form's fields by item number (1..68). Item 20 (Count)
// is never part of the form; item 41 (UKNO) is the lblKNO caption.
struct EntryForm {
    std::array<QString, kItemCount + 1> values;
    QString &operator[](int item) { return values[size_t(item)]; }
    const QString &operator[](int item) const { return values[size_t(item)]; }

    static EntryForm fromRow(const TBase &row);
};

// Placeholders of the window's two number captions.
inline const QString kNoRowCaption = QStringLiteral("-----");

// The text without U+0000..U+0020 at either end (an ideographic space stays).
QString trimControls(const QString &v);

// The form line: 71 fields in the collection layout, every field trimmed of
// U+0000..U+0020 at both ends and encoded as stored; Count and fields 68..70
// empty.
QString EntryFormLine(const EntryForm &form);
// The title line: the title-defining items with the stored replacement of
// '"' and ',' (no trimming), as comma text; compared to tell a title change.
QString EntryTitleLine(const EntryForm &form);
// Another volume's line for a group revision: its own stored line with every
// shown title key item taken from the form (trimmed and encoded likewise).
QString EntryVolumeLine(const TBase &other, const EntryForm &form, const TitleKeyShown &shown);

// "　Title　SubTitle　3巻　Author1" (U+3000 separators); the volume part only
// for a volume that is neither empty nor the single-volume marker.
QString EntryHeading(const EntryForm &form, const QString &marker, const QString &volumeUnit);

// The ten date triples of the form, by year item.
inline constexpr std::array<int, 10> kEntryDateYears = kDateYearItems;

// What the save needs of its surroundings.
struct EntrySaveContext {
    Collection &collection;
    Prompts &prompts;
    TitleKeyShown shown{};
    bool itemRevision = false;     // Entry ItemRevision
    bool windowShown = true;       // a hidden window (bulk lookup) skips the title test
    QString marker = QStringLiteral("ONLY ONE");
    QString titleItemName = QStringLiteral("タイトル");
    bool lookupPageVisible = false; // NormaliseDate keeps an empty day empty
};

struct EntrySaveResult {
    enum class Outcome { Saved, TitleMissing, Refused } outcome = Outcome::Refused;
    int row = -1;              // the saved row (the new row after an append)
    QString formLine;          // the saved snapshot after a save
    int revisedVolumes = 0;    // other volumes rewritten by the group revision
    bool saved() const { return outcome == Outcome::Saved; }
};

// Saves the form as row `row` (-1: a new row). On success `form` holds the
// values as saved (trimmed title, single-volume marker, cleaned dates) and
// the result the new snapshot. A save the data file refuses (another copy
// changed it, its lock is held, the collection is read-only) leaves `form`
// exactly as typed, so nothing is lost; so does a missing title. With
// ItemRevision a changed title line (against `titleSnapshot`) is written
// into every other row of `volumes`.
EntrySaveResult EntrySave(EntryForm &form, int row, const QString &titleSnapshot, const RowList &volumes,
                          const EntrySaveContext &ctx);

// The carry-over keys VolumeClear0..45 and the items each one keeps.
const std::vector<int> &volumeClearItems(int key);

// The form of a new volume of the same title: each item is cleared unless its
// VolumeClear key is set; a shown title key item is never cleared; cleared
// items with a default take it (Purachase, Tax1, Tax2, Read; Date4 = today
// with DateOutSet). UKNO stays.
EntryForm EntryNewVolume(const EntryForm &form, const EntryDefaults &defaults, const TitleKeyShown &shown,
                         const QDate &today);
// Merging a lookup result (ItemDLShow): for each enabled fetch key
// (ItemDownload.ini sDownload 0..32, the same item groups as VolumeClear
// 0..32), each empty field takes the result's value; filled fields stay.
void EntryMergeResult(EntryForm &form, const TBase &result, const std::array<bool, kFetchItems> &keys);

// A cleared form with the defaults (new title), before the new volume step.
EntryForm EntryClearedForm(const EntryForm &form, const EntryDefaults &defaults);

// The row to show after row `deleted` was removed, from the row numbers of
// the title's other volumes (before renumbering): the smallest one, one less
// when it came after the deleted row; -1 when none is left.
int EntryNextRowAfterDelete(int deleted, const RowList &remaining);

// The unsaved-changes question "【title】は保存されていません。保存しますか。"
// ("入力内容は…" while the title is empty).
enum class UnsavedChoice { Proceed, SaveFirst, Stay };
UnsavedChoice EntryUnsavedCheck(bool windowShown, const QString &formLine, const QString &snapshot,
                                const QString &title, Prompts &prompts);
QString unsavedQuestion(const QString &title);

// The lookup button's code checks: the checked code, or empty after the
// message (a wrong code, or a declined duplicate of a stored row's code).
QString EntryLookupCode(const QString &typed, bool newRow, const Rows &rows, const QString &isbnItemName,
                        bool windowShown, Prompts &prompts);
// The same for a code field holding several codes (separated by commas,
// spaces or line breaks): the codes as typed, or none after a message.
QStringList EntryLookupCodes(const QString &typed, bool newRow, const Rows &rows, const QString &isbnItemName,
                             bool windowShown, Prompts &prompts);

// The path of the user category `number` as the entry window tells it:
// "[" + name + "]-" for each ancestor from the root down, then "[" + name +
// "]"; empty when no folder has that number.
QString userCategoryPathText(const UserCategoryForest &forest, const QString &number);

} // namespace korvel
