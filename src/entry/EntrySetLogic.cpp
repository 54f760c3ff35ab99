/*
 * Maps items to the lines of the carry-over list and back, builds the captions the entry window
 * shows for items, supplies the fixed drop-down choices and merges collection values into them,
 * and holds the pick-list button table. A carry-over line is an index into kCarryOverItems; a
 * date's month and day fall back to their year's line, and a date line expands back into all three
 * parts. The forced-line helpers sit on top of carryOverLine. entryItemCaption adds a place only
 * when another whole item has the same name, and takes that place from entryItemPlace.
 */
#include "EntrySetLogic.h"

#include <algorithm>

#include "ItemNames.h"

#include <QSet>

namespace korvel {

// Searches kCarryOverItems in order, so an item listed in the table returns its own line. A month
// item not listed retries with the item one below, and a day item with the item two below, both of
// which are its year; anything else gives -1.
int carryOverLine(int item)
{
    for (int k = 0; k < kVolumeClearKeys; ++k)
        if (kCarryOverItems[size_t(k)] == item) return k;
    if (isDateMonthItem(item)) return carryOverLine(item - 1);
    if (isDateDayItem(item)) return carryOverLine(item - 2);
    return -1;
}

// A line outside 0..kVolumeClearKeys-1 clears nothing. A year line clears three consecutive item
// numbers (year, month, day), which mirrors the -1 and -2 steps in carryOverLine.
std::vector<int> carryOverLineItems(int line)
{
    if (line < 0 || line >= kVolumeClearKeys) return {};
    const int item = kCarryOverItems[size_t(line)];
    if (isDateYearItem(item)) return {item, item + 1, item + 2};
    return {item};
}

// Each title key item shown in the title list marks its own carry-over line. Lines of keys that
// are not shown stay false.
std::array<bool, kVolumeClearKeys> forcedCarryOverLines(const TitleKeyShown &shown)
{
    std::array<bool, kVolumeClearKeys> forced{};
    for (size_t i = 0; i < kTitleKeyItems.size(); ++i)
        if (shown[i]) forced[size_t(carryOverLine(kTitleKeyItems[i]))] = true;
    return forced;
}

// An OR of the two arrays. A forced line that the user unchecked comes back checked, and no line
// is ever unchecked here.
std::array<bool, kVolumeClearKeys> withForcedCarryOver(std::array<bool, kVolumeClearKeys> checked,
                                                       const TitleKeyShown &shown)
{
    const auto forced = forcedCarryOverLines(shown);
    for (int k = 0; k < kVolumeClearKeys; ++k) checked[size_t(k)] = checked[size_t(k)] || forced[size_t(k)];
    return checked;
}

// Built in kCarryOverItems order, so caption k belongs to line k.
QStringList carryOverCaptions(const ItemNames &names)
{
    QStringList captions;
    for (int item : kCarryOverItems) captions << entryItemCaption(names, item);
    return captions;
}

namespace {

// Where an item sits in the entry window, to tell items of one name apart.
QString entryItemPlace(const ItemNames &names, int item)
{
    // A tax rate belongs to the price beside it.
    if (item == Tax1) return names.itemName(Price);
    // Each of the two tax rates takes the name of its price, which tells them apart.
    if (item == Tax2) return names.itemName(PurchasePrice);
    // All three date parts report one place.
    if (isDateYearItem(item) || isDateMonthItem(item) || isDateDayItem(item)) return QStringLiteral("日付");
    ItemNames::Group group = ItemNames::Base;
    int key = 0;
    // An item without a name key has no place, and the caller then shows its bare name.
    if (!itemNameKey(item, &group, &key)) return {};
    // The link is a title item shown on the details tab.
    if (group == ItemNames::Base && item != Link) return QStringLiteral("タイトル登録");
    if (group == ItemNames::Other) return QStringLiteral("その他");
    return QStringLiteral("詳細登録");
}

} // namespace

// Returns the item's name, adding its place only when some other whole item has the same name.
QString entryItemCaption(const ItemNames &names, int item)
{
    const QString name = names.itemName(item);
    // A date's parts share their year's name; compare whole items only.
    const auto year = [](int i) {
        if (isDateMonthItem(i)) return i - 1;
        if (isDateDayItem(i)) return i - 2;
        return i;
    };
    bool shared = false;
    // An empty name is returned before the scan, so empty names are never treated as shared.
    if (name.isEmpty()) return name;
    // The scan skips Count, UKNO, every month and day item (year(other) differs from other) and
    // the item's own year. Without that last check, a date's month would match its own year's
    // name.
    for (int other = 1; other <= kItemCount && !shared; ++other)
        shared = other != Count && other != UKNO && year(other) == other && other != year(item)
                 && names.itemName(other) == name;
    if (!shared) return name;
    const QString place = entryItemPlace(names, item);
    // When no place is known, the shared name is shown bare.
    return place.isEmpty() ? name : name + QStringLiteral("（") + place + QStringLiteral("）");
}

QStringList taxChoices()
{
    return {QStringLiteral("0"),      QStringLiteral("3"),      QStringLiteral("5"),
            QStringLiteral("税抜3"),  QStringLiteral("税込3"),  QStringLiteral("税抜5"),
            QStringLiteral("税込5"),  QStringLiteral("税抜8"),  QStringLiteral("税込8"),
            QStringLiteral("税抜10"), QStringLiteral("税込10")};
}

QStringList purachaseChoices() { return {QStringLiteral("購入"), QStringLiteral("未購入")}; }
QStringList readChoices() { return {QStringLiteral("既読"), QStringLiteral("未読")}; }

// Wraps the single base and item into one-element vectors and returns the one merged list.
QStringList choicesWithCollectionValues(QStringList base, const Rows &rows, int item)
{
    return choicesWithCollectionValues(std::vector<QStringList>{std::move(base)}, rows, {item}).front();
}

std::vector<QStringList> choicesWithCollectionValues(std::vector<QStringList> bases, const Rows &rows,
                                                     const std::vector<int> &items)
{
    // Only the first min(bases, items) pairs take values. Extra bases are returned unchanged.
    const size_t n = std::min(bases.size(), items.size());
    std::vector<QSet<QStringView>> listed(n);
    // Views into the rows: they outlive this call's sets.
    std::vector<QList<QStringView>> added(n);
    for (size_t k = 0; k < n; ++k)
        for (const QString &s : bases[k]) listed[k].insert(QStringView(s));
    for (const TBase &row : rows)
        for (size_t k = 0; k < n; ++k) {
            const QStringView v = row.item(items[k]);
            // Skips empty values and any value already in the base or taken from an earlier row,
            // so the first occurrence wins and order follows the collection.
            if (v.isEmpty() || listed[k].contains(v)) continue;
            listed[k].insert(v);
            added[k] << v;
        }
    // Values are appended only after every row has been scanned.
    for (size_t k = 0; k < n; ++k)
        for (QStringView v : added[k]) bases[k] << v.toString();
    return bases;
}

// Built once on first call. Each entry names the listed item, the narrowing item and its fallback,
// the two companions, the fill rule and the memo flag. For example, the title-kana button narrows
// by Title and fills Title only while Title is empty.
const std::array<ReferenceButton, 18> &referenceButtons()
{
    using F = CompanionFill;
    static const std::array<ReferenceButton, 18> buttons{{
        {"btnTitleReference", Title, Author1, 0, {TitleKana, 0}, F::Replace, false},
        {"btnTitleKanaReference", TitleKana, Title, 0, {Title, 0}, F::OnlyIfEmpty, false},
        {"btnAuthor1Reference", Author1, Author1Kana, Kind, {Author1Kana, 0}, F::Replace, false},
        {"btnAuthor1KanaReference", Author1Kana, Author1, Kind, {Author1, 0}, F::OnlyIfEmpty, false},
        {"btnAuthor2Reference", Author2, Author2Kana, Kind, {Author2Kana, 0}, F::Replace, false},
        {"btnAuthor2KanaReference", Author2Kana, Author2, Kind, {Author2, 0}, F::OnlyIfEmpty, false},
        {"btnPublicationReference", Publication, Labels, Kind, {0, 0}, F::None, false},
        {"btnLabelReference", Labels, Publication, 0, {Publication, Size}, F::OnlyIfEmpty, false},
        {"btnSeriesReference", Series, Author1, Publication, {0, 0}, F::None, false},
        {"btnOtherAuthorReferencd", OtherAuthor, 0, 0, {0, 0}, F::None, true},
        {"btnKindReference", Kind, 0, 0, {0, 0}, F::None, false},
        {"btnSizeReference", Size, 0, 0, {0, 0}, F::None, false},
        {"btnLinkReference", Link, 0, 0, {0, 0}, F::None, false},
        {"btnBaseNote1Referencd", BaseNote1, 0, 0, {0, 0}, F::None, false},
        {"btnCavinetReference", Cavinet, 0, 0, {0, 0}, F::None, false},
        {"btnLendCavinetReference", LendCavinet, 0, 0, {0, 0}, F::None, false},
        {"btnOtherNote1Reference", OtherNote1, 0, 0, {0, 0}, F::None, false},
        {"BtnOtherNote2Reference", OtherNote2, 0, 0, {0, 0}, F::None, false},
    }};
    return buttons;
}

// A linear scan that compares the object name with each entry's Latin-1 name. An unknown name
// gives nullptr.
const ReferenceButton *referenceButton(QStringView objectName)
{
    for (const ReferenceButton &b : referenceButtons())
        if (objectName == QLatin1String(b.button)) return &b;
    return nullptr;
}

} // namespace korvel
