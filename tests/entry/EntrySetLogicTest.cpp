// The carry-over lines and the pick-list button table.
#include "EntrySetLogic.h"

#include "ItemNames.h"
#include "TestUtil.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

// Line numbers index the new-volume carry-over list; a number past the last line gives no items.
TEST(EntrySetLogic, CarryOverLinesMatchTheNewVolumeTable)
{
    // Line -> the items a new volume clears for it.
    EXPECT_EQ(carryOverLineItems(0), (std::vector<int>{ISBN}));
    EXPECT_EQ(carryOverLineItems(19), (std::vector<int>{Purachase}));
    EXPECT_EQ(carryOverLineItems(24), (std::vector<int>{FirstY, FirstM, FirstD}));
    EXPECT_EQ(carryOverLineItems(25), (std::vector<int>{Edition}));
    EXPECT_EQ(carryOverLineItems(36), (std::vector<int>{Read}));
    EXPECT_EQ(carryOverLineItems(42), (std::vector<int>{Date4Y, Date4M, Date4D}));
    EXPECT_EQ(carryOverLineItems(45), (std::vector<int>{OtherNote3}));
    EXPECT_TRUE(carryOverLineItems(46).empty());
    // carryOverLine is the inverse lookup: all three date parts of a line map to that line, as
    // ReadEndD does to 38.
    EXPECT_EQ(carryOverLine(ReadEndD), 38);
    // -1 means no line covers the item, so a new volume never clears it through this list.
    EXPECT_EQ(carryOverLine(Count), -1);
    EXPECT_EQ(carryOverLine(UKNO), -1);
    // Every item but Count and UKNO has exactly one line.
    for (int item = 1; item <= kItemCount; ++item)
        if (item != Count && item != UKNO) {
            // Items are numbered from 1 to kItemCount, so the loop starts at 1.
            EXPECT_GE(carryOverLine(item), 0) << item;
        }
}

TEST(EntrySetLogic, ShownTitleKeysForceTheirLines)
{
    TitleKeyShown shown{};
    shown[0] = true; // Title
    shown[8] = true; // Publication
    shown[12] = true; // BaseNote1
    const auto forced = forcedCarryOverLines(shown);
    std::vector<int> lines;
    for (int k = 0; k < kVolumeClearKeys; ++k)
        if (forced[size_t(k)]) lines.push_back(k);
    EXPECT_EQ(lines, (std::vector<int>{1, 12, 17}));

    TitleKeyShown all;
    all.fill(true);
    lines.clear();
    const auto allForced = forcedCarryOverLines(all);
    for (int k = 0; k < kVolumeClearKeys; ++k)
        if (allForced[size_t(k)]) lines.push_back(k);
    // Even with every key shown, only these thirteen lines are forced; the rest stay free to set.
    EXPECT_EQ(lines, (std::vector<int>{1, 2, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 17}));

    std::array<bool, kVolumeClearKeys> stored{};
    stored[30] = true;
    // The merge is an OR: stored lines stay set, forced lines are added, and everything else stays
    // false.
    const auto merged = withForcedCarryOver(stored, shown);
    EXPECT_TRUE(merged[30]);
    EXPECT_TRUE(merged[1]);
    EXPECT_FALSE(merged[2]);
}

TEST(EntrySetLogic, CaptionsFollowTheItemNames)
{
    ItemNames names;
    names.setText(ItemNames::Base, 2, u"書名"_s);
    // Captions are taken from the names object, so renaming base item 2 changes caption 1.
    const QStringList captions = carryOverCaptions(names);
    ASSERT_EQ(captions.size(), kVolumeClearKeys);
    EXPECT_EQ(captions[1], u"書名"_s);
    EXPECT_EQ(captions[24], names.itemName(FirstY));
    EXPECT_EQ(captions[45], names.itemName(OtherNote3));
}

// The carry-over list and the pick lists name every item once: items that
// share a name say where they belong, from the current item names.
TEST(EntrySetLogic, ItemsOfOneNameAreToldApart)
{
    ItemNames names;
    const QStringList captions = carryOverCaptions(names);
    // Equal sizes of set and list mean no caption repeats; the joined list is printed on failure.
    EXPECT_EQ(QSet<QString>(captions.begin(), captions.end()).size(), captions.size()) << qPrintable(captions.join(u'|'));
    const struct {
        int item;
        QString caption;
    } defaults[] = {
        {Tax1, u"消費税（定価）"_s},          {Tax2, u"消費税（購入価格）"_s},
        {BaseNote1, u"備考1（タイトル登録）"_s}, {DetailsNote1, u"備考1（詳細登録）"_s},
        {Date1Y, u"備考1（日付）"_s},          {Date1D, u"備考1（日付）"_s},
        {Date4Y, u"備考4"_s},                  {OtherNote1, u"備考5"_s},
        {Title, u"タイトル"_s},
    };
    // The Y and D parts of one date share a caption.
    for (const auto &c : defaults)
        EXPECT_EQ(entryItemCaption(names, c.item), c.caption) << c.item;

    // A renamed item reads as renamed; once its name is its own it needs no addition.
    names.setText(ItemNames::Details, 2, u"本体価格"_s);
    // Base item 18 renamed away from "備考1" leaves DetailsNote1 as the only item of that name, so
    // it loses its suffix.
    names.setText(ItemNames::Base, 18, u"書評"_s);
    names.setText(ItemNames::Other, 7, u"購入日"_s);
    // The Tax1 suffix follows the renamed Details item 2.
    EXPECT_EQ(entryItemCaption(names, Tax1), u"消費税（本体価格）"_s);
    EXPECT_EQ(entryItemCaption(names, BaseNote1), u"書評"_s);
    EXPECT_EQ(entryItemCaption(names, DetailsNote1), u"備考1"_s);
    EXPECT_EQ(entryItemCaption(names, Date1Y), u"購入日"_s);
}

TEST(EntrySetLogic, ChoicesAddCollectionValuesOnce)
{
    const Rows rows{makeRow({{Purachase, u"未購入"_s}}), makeRow({{Purachase, u"予約"_s}}),
                    makeRow({{Purachase, QString()}}), makeRow({{Purachase, u"予約"_s}}),
                    makeRow({{Purachase, u"借用"_s}})};
    // The empty value and the second 予約 add nothing, and collection values follow in row order.
    EXPECT_EQ(choicesWithCollectionValues(purachaseChoices(), rows, Purachase),
              (QStringList{u"購入"_s, u"未購入"_s, u"予約"_s, u"借用"_s}));
}

TEST(EntrySetLogic, ReferenceButtonsNarrowWithFallback)
{
    const ReferenceButton *author = referenceButton(u"btnAuthor1Reference");
    ASSERT_NE(author, nullptr);
    EXPECT_EQ(author->companions[0], int(Author1Kana));
    EXPECT_EQ(author->fill, CompanionFill::Replace);
    QHash<int, QString> fields{{Author1Kana, QString()}, {Kind, u"小説"_s}};
    auto field = [&](int item) { return fields.value(item); };
    // Author1Kana is empty, so narrowing falls back to Kind.
    Narrowing n = narrowingFor(*author, true, field);
    EXPECT_EQ(n.item, int(Kind));
    EXPECT_EQ(n.text, u"小説"_s);
    fields[Author1Kana] = u"ｻﾄｳ"_s;
    // A non-empty companion takes precedence over the fallback.
    n = narrowingFor(*author, true, field);
    EXPECT_EQ(n.item, int(Author1Kana));
    // With the reference flag off there is no narrowing, shown as item 0.
    EXPECT_EQ(narrowingFor(*author, false, field).item, 0);

    const ReferenceButton *title = referenceButton(u"btnTitleReference");
    ASSERT_NE(title, nullptr);
    // The hash has no Author1, so the lambda returns an empty string, and the title button has no
    // fallback item.
    EXPECT_EQ(narrowingFor(*title, true, field).item, 0); // Author1 empty, no fallback
    const ReferenceButton *label = referenceButton(u"btnLabelReference");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->fill, CompanionFill::OnlyIfEmpty);
    EXPECT_EQ(label->companions, (std::array<int, 2>{Publication, Size}));
    EXPECT_TRUE(referenceButton(u"btnOtherAuthorReferencd")->toOtherAuthorMemo);
    // An unknown button name gives nullptr, which callers must check before dereferencing.
    EXPECT_EQ(referenceButton(u"nothing"), nullptr);
}

} // namespace
