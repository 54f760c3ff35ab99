/*
 * Holds the display names of items and their auxiliary labels as six string lists, one per
 * ItemName.ini section, starting from built-in lists whose lengths fix how many keys each section
 * has. Reading goes through IniFile and takes keys "1" to n of each section, keeping the built-in
 * text for any key that is missing; writing builds a fresh IniFile holding every key and saves it.
 * itemNameKey maps an item number to its section and key, and headerFields turns those names into
 * the export header line.
 */
#include "ItemNames.h"
#include "IniFile.h"
#include "TBase.h"

#include <QDir>

using namespace Qt::Literals::StringLiterals;

namespace korvel {

namespace {

const QStringList &builtIn(ItemNames::Group g)
{
    // Built once, in Group order; the list lengths set groupKeyCount and the key range that text
    // and setText accept.
    static const std::array<QStringList, ItemNames::kGroupCount> names = {
        QStringList{u"ISBN"_s, u"タイトル"_s, u"タイトルカナ"_s, u"サブタイトル"_s, u"巻"_s,
                    u"作者1"_s, u"作者1カナ"_s, u"作者2"_s, u"作者2カナ"_s, u"その他の作者"_s,
                    u"分類コード"_s, u"分類"_s, u"発行所"_s, u"レーベル"_s, u"シリーズ"_s,
                    u"サイズ"_s, u"リンク"_s, u"備考1"_s, u"備考2"_s},
        QStringList{u"C"_s, u"販売対象："_s, u"発行形態："_s, u"内容："_s, u"ONLY ONE"_s},
        QStringList{u"購入/未購入"_s, u"定価"_s, u"消費税"_s, u"購入価格"_s, u"消費税"_s,
                    u"初版発行日"_s, u"版"_s, u"発行"_s, u"発売予定日"_s, u"ページ数"_s,
                    u"内容"_s, u"画像"_s, u"備考1"_s, u"備考2"_s},
        QStringList{u"円"_s, u"％"_s, u"P"_s},
        QStringList{u"保管場所"_s, u"貸出場所"_s, u"貸出日"_s, u"既読/未読"_s, u"読書開始日"_s,
                    u"読書終了日"_s, u"備考1"_s, u"備考2"_s, u"備考3"_s, u"備考4"_s,
                    u"備考5"_s, u"備考6"_s, u"備考7"_s},
        QStringList{u"総冊数"_s, u"冊"_s, u"総金額"_s, u"円"_s},
    };
    return names[g];
}

QString iniPath(const QString &dataDir) { return QDir(dataDir).filePath(QStringLiteral("ItemName.ini")); }

} // namespace

const char *ItemNames::groupName(Group g)
{
    // Indexed by Group, so the order must match the enum; g is not range-checked.
    static const char *const names[] = {"Base", "BaseSub", "Details", "DetailsSub", "Other", "MainSub"};
    return names[g];
}

int ItemNames::groupKeyCount(Group g) { return int(builtIn(g).size()); }

ItemNames::ItemNames()
{
    for (int g = 0; g < kGroupCount; ++g) m_texts[g] = builtIn(Group(g));
}

ItemNames ItemNames::fromIniText(const QString &text)
{
    const IniFile ini = IniFile::fromText(text);
    ItemNames names;
    for (int g = 0; g < kGroupCount; ++g) {
        const QString section = QLatin1String(groupName(Group(g)));
        QStringList &list = names.m_texts[g];
        // File key k+1 fills list index k; the built-in text stays when the key is missing.
        for (int k = 0; k < list.size(); ++k)
            list[k] = ini.readString(section, QString::number(k + 1), list[k]);
    }
    // Older files held the purchase caption here; the marker must not be it.
    if (names.m_texts[BaseSub][4] == u"購入/未購入") names.m_texts[BaseSub][4] = u"ONLY ONE"_s;
    return names;
}

ItemNames ItemNames::read(const QString &dataDir)
{
    // A missing or unreadable file gives an empty IniFile, so every name stays built in; the text
    // is parsed again so that both paths go through fromIniText and its BaseSub rule.
    IniFile ini(iniPath(dataDir));
    return fromIniText(ini.toText());
}

QString ItemNames::toIniText() const
{
    // Starts empty, so the output holds exactly the six sections in enum order with every key,
    // whatever the old file held.
    IniFile ini = IniFile::fromText(QString());
    for (int g = 0; g < kGroupCount; ++g) {
        const QString section = QLatin1String(groupName(Group(g)));
        for (int k = 0; k < m_texts[g].size(); ++k)
            ini.writeString(section, QString::number(k + 1), m_texts[g][k]);
    }
    return ini.toText();
}

bool ItemNames::write(const QString &dataDir, QString *error) const
{
    // A model from fromText is never marked unreadable, so this save replaces the file even when
    // the old one could not be read.
    IniFile ini = IniFile::fromText(toIniText(), iniPath(dataDir));
    return ini.save(error);
}

QString ItemNames::text(Group g, int key) const
{
    // Key 0, a key past the list length or a group outside the enum reads empty and writes
    // nothing.
    if (g < 0 || g >= kGroupCount || key < 1 || key > m_texts[g].size()) return {};
    return m_texts[g][key - 1];
}

void ItemNames::setText(Group g, int key, const QString &value)
{
    if (g < 0 || g >= kGroupCount || key < 1 || key > m_texts[g].size()) return;
    m_texts[g][key - 1] = value;
}

bool itemNameKey(int item, ItemNames::Group *group, int *key)
{
    if (item >= 1 && item <= 19) { *group = ItemNames::Base; *key = item; return true; }
    if (item >= 21 && item <= 25) { *group = ItemNames::Details; *key = item - 20; return true; }
    // Item 31 is table entry 5, key 8 ("発行" by default), so the year, month and day items of one
    // date share one name.
    if (item >= 26 && item <= 40) {
        // 26-28 first edition, 29 edition, 30-32 edition date, 33-35 schedule, 36-40 one each
        static constexpr int keys[] = {6, 6, 6, 7, 8, 8, 8, 9, 9, 9, 10, 11, 12, 13, 14};
        *group = ItemNames::Details;
        *key = keys[item - 26];
        return true;
    }
    // Item 50 is table entry 8, key 5 of Other ("読書開始日" by default).
    if (item >= 42 && item <= 68) {
        // 42, 43 one each; 44-46 lending; 47 read; then dates 48..65 by threes; 66-68 one each
        static constexpr int keys[] = {1, 2, 3, 3, 3, 4, 5, 5, 5, 6, 6, 6, 7, 7,
                                       7, 8, 8, 8, 9, 9, 9, 10, 10, 10, 11, 12, 13};
        *group = ItemNames::Other;
        *key = keys[item - 42];
        return true;
    }
    // Items 20, 41, zero, negatives and anything above 68 have no name.
    return false;
}

QString ItemNames::itemName(int item) const
{
    Group g;
    int key;
    return itemNameKey(item, &g, &key) ? text(g, key) : QString();
}

QStringList headerFields(const ItemNames &names)
{
    QStringList fields;
    fields.reserve(kLineFields);
    for (int field = 0; field < kLineFields; ++field) {
        const int item = field + 1;
        // Field numbers run one behind items; a field past the last item, the Count field and UKNO
        // get an empty header.
        if (item > kItemCount || item == Count || item == UKNO) {
            fields << QString();
            continue;
        }
        const QString name = names.itemName(item);
        // The three parts of a date carry the date's shared name and are told apart only by the
        // suffix.
        if (isDateYearItem(item)) fields << name + u":年"_s;
        else if (isDateMonthItem(item)) fields << name + u":月"_s;
        else if (isDateDayItem(item)) fields << name + u":日"_s;
        else fields << name;
    }
    return fields;
}

} // namespace korvel
