#pragma once
// Fixed tables of the entry settings and the pick-list buttons, shared by
// the entry window and its settings dialog. QtCore only.
#include "RecordModel.h"
#include "Settings.h"

#include <QString>
#include <QStringList>
#include <vector>
#include <array>

namespace korvel {

class ItemNames;

// Line k of the carry-over list (key VolumeClear + k): the item whose name
// it shows (a date line shows the date's year item).
inline constexpr std::array<int, kVolumeClearKeys> kCarryOverItems{
    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
    21, 22, 23, 24, 25, 26, 29, 30, 33, 36, 37, 38, 39, 40, 42, 43, 44,
    47, 48, 51, 54, 57, 60, 63, 66, 67, 68};

// The carry-over line of an item (its year item for dates), -1 for none.
int carryOverLine(int item);
// The items one carry-over line clears (a date line: its three parts).
std::vector<int> carryOverLineItems(int line);

// The carry-over lines that are always checked: those of the title key
// items shown in the title list (a shown title key is never cleared).
std::array<bool, kVolumeClearKeys> forcedCarryOverLines(const TitleKeyShown &shown);
// `checked` with the forced lines checked again.
std::array<bool, kVolumeClearKeys> withForcedCarryOver(std::array<bool, kVolumeClearKeys> checked,
                                                       const TitleKeyShown &shown);

// The captions of the carry-over list, line by line, from the item names.
QStringList carryOverCaptions(const ItemNames &names);

// The name of `item` as the entry window's lists and pick lists show it: its
// item name, followed by where it belongs when another item of the window
// carries the same name (the two tax rates, the notes of each tab, the free
// dates), e.g. "消費税（定価）" and "備考1（タイトル登録）". Built from the
// item names, so a renamed item reads as renamed and loses the addition
// once its name is its own.
QString entryItemCaption(const ItemNames &names, int item);

// Choices of the tax drop-downs (at most 5 typed characters).
QStringList taxChoices();
inline constexpr int kTaxMaxLength = 5;
// The default choices of the purchase and read drop-downs.
QStringList purachaseChoices(); // "購入", "未購入"
QStringList readChoices();      // "既読", "未読"
// `base` followed by every non-empty value of `item` in the rows not yet
// listed, in collection order (the settings dialog's drop-downs).
QStringList choicesWithCollectionValues(QStringList base, const Rows &rows, int item);
// The same for several items in one pass over the rows: bases[k] with the
// values of items[k] (the entry window fills four drop-downs at once).
std::vector<QStringList> choicesWithCollectionValues(std::vector<QStringList> bases, const Rows &rows,
                                                     const std::vector<int> &items);

// The pick-list buttons of the entry window: the item they list, how the
// list is narrowed (with ReferenceIn) and which fields the chosen row fills.
enum class CompanionFill {
    None,
    Replace,      // set the companion field from the chosen row
    OnlyIfEmpty,  // set it only while it is empty
};
struct ReferenceButton {
    const char *button;       // objectName of the button
    int item;                 // the item listed
    int narrowItem;           // narrowing item, 0 for none
    int narrowFallbackItem;   // used when the narrowing field is empty, 0 for none
    std::array<int, 2> companions; // items filled from the chosen row, 0 for none
    CompanionFill fill;
    bool toOtherAuthorMemo;   // the choice is appended to the other-authors memo
};
// Narrowing and companion rules, one entry per button.
const std::array<ReferenceButton, 18> &referenceButtons();
const ReferenceButton *referenceButton(QStringView objectName);

// The narrowing of a button given the current text of its fields
// (`fieldText(item)` reads the form's field of an item). Without
// ReferenceIn, or with an empty narrowing text, there is no narrowing.
struct Narrowing { int item = 0; QString text; };
template <typename FieldText>
Narrowing narrowingFor(const ReferenceButton &b, bool referenceIn, FieldText fieldText)
{
    if (!referenceIn || b.narrowItem == 0) return {};
    QString t = fieldText(b.narrowItem);
    if (!t.isEmpty()) return {b.narrowItem, t};
    if (b.narrowFallbackItem == 0) return {};
    t = fieldText(b.narrowFallbackItem);
    if (t.isEmpty()) return {};
    return {b.narrowFallbackItem, t};
}

} // namespace korvel
