#pragma once
// Display names of the 68 items and the auxiliary texts kept with them in the
// data folder's ItemName.ini. Lists, entry fields, export headers, the
// preview and the category dialog all label items from here.
#include <QString>
#include <QStringList>
#include <array>

namespace korvel {

class ItemNames {
public:
    // The six sections of ItemName.ini in their written order, with key counts.
    enum Group { Base, BaseSub, Details, DetailsSub, Other, MainSub };
    static constexpr int kGroupCount = 6;
    static const char *groupName(Group g);   // "Base", "BaseSub", ...
    static int groupKeyCount(Group g);       // 19, 5, 14, 3, 13, 4

    ItemNames(); // the built-in names

    // Reads <dataDir>/ItemName.ini; missing keys keep the built-in name. A
    // BaseSub 5 holding "購入/未購入" (an old default) reads as "ONLY ONE".
    static ItemNames read(const QString &dataDir);
    static ItemNames fromIniText(const QString &text);
    // Writes all six sections, every key, in one write (UTF-16LE with BOM).
    bool write(const QString &dataDir, QString *error = nullptr) const;
    QString toIniText() const;

    // key is 1-based as in the file; out-of-range keys read empty.
    QString text(Group g, int key) const;
    void setText(Group g, int key, const QString &value);

    // Name of item 1..68; the three parts of a date share the date's name.
    // Items 20 and 41 have none.
    QString itemName(int item) const;

    QString kindCDPrefix() const { return text(BaseSub, 1); }       // "C"
    QString audienceLabel() const { return text(BaseSub, 2); }      // "販売対象："
    QString formLabel() const { return text(BaseSub, 3); }          // "発行形態："
    QString contentLabel() const { return text(BaseSub, 4); }       // "内容："
    QString singleVolumeMarker() const { return text(BaseSub, 5); } // "ONLY ONE"
    QString volumeUnit() const { return text(Base, 5); }            // "巻"
    QString currencyUnit() const { return text(DetailsSub, 1); }    // "円"
    QString taxUnit() const { return text(DetailsSub, 2); }         // "％"
    QString pageUnit() const { return text(DetailsSub, 3); }        // "P"
    QString totalCountCaption() const { return text(MainSub, 1); }  // "総冊数"
    QString countUnit() const { return text(MainSub, 2); }          // "冊"
    QString totalAmountCaption() const { return text(MainSub, 3); } // "総金額"
    QString totalAmountUnit() const { return text(MainSub, 4); }    // "円"

    bool operator==(const ItemNames &o) const { return m_texts == o.m_texts; }

private:
    std::array<QStringList, kGroupCount> m_texts;
};

// The section and key that name an item (dates: their year item's key);
// false for items 20, 41 and out-of-range numbers.
bool itemNameKey(int item, ItemNames::Group *group, int *key);

// The export header: 71 fields in the line layout, dates as name + ":年",
// ":月", ":日"; fields 19, 40 and 68-70 empty. Join with joinCommaText
// (the header gets no quote and comma replacement).
QStringList headerFields(const ItemNames &names);

} // namespace korvel
