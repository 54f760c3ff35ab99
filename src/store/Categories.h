#pragma once
// Saved categories (Kategorie.dat), the category selector's entries, the
// category tree built from the rows by up to five items, its reselection
// and the tree filter that narrows the title list.
#include "RecordModel.h"
#include "TBase.h"
#include <QString>
#include <QStringList>
#include <array>
#include <utility>
#include <vector>

namespace korvel {

class IniFile;
class ItemNames;

// One saved category: a line of Kategorie.dat.
struct TKategorie {
    QString KRNO;        // line index in Kategorie.dat, decimal
    QString Name;
    int Select1 = -1, Select2 = -1, Select3 = -1, Select4 = -1, Select5 = -1; // item or -1
    int select(int level) const;          // level 1..5
    void setSelect(int level, int item);
    bool operator==(const TKategorie &) const = default;
};

inline constexpr char kKategorieFile[] = "Kategorie.dat";
inline constexpr int kDefaultCategoryNumber = 100;
inline constexpr int kUserCategoryNumber = 101;
inline constexpr char16_t kUserCategoryCaption[] = u"ユーザーカテゴリー";

// Items a level may group by, in the order the category dialog offers them.
inline constexpr std::array<int, 40> kGroupableItems{
    2, 3, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 21, 26, 27, 30, 31, 33,
    34, 38, 39, 42, 43, 47, 48, 49, 51, 52, 54, 55, 57, 58, 60, 61, 63, 64, 66, 67};
bool isGroupableItem(int item);

// Parses Kategorie.dat lines; every line (even an empty one) is a category
// so that KRNO stays the line index used by ReplaceLine/DeleteLine. A level
// field that is empty or not a number reads as no level (-1).
std::vector<TKategorie> parseKategorieLines(const QStringList &lines);
std::vector<TKategorie> readKategorie(const QString &path);
// The six-field line the category dialog writes; -1 levels are empty.
QString formatKategorieLine(const QString &name, const std::array<int, 5> &levels);

// Caption of a groupable item in the category dialog: date years get
// "－年", the month after a year "－月".
QString categoryItemCaption(int item, const ItemNames &names);

// One entry of the category selector comTree.
struct CategoryChoice {
    QString text;
    int number = -1;     // index of the saved category, 100 default, 101 user categories
    bool operator==(const CategoryChoice &) const = default;
};
// Saved categories in file order, the default category only when there are
// none, then the user-category tree.
std::vector<CategoryChoice> categoryChoices(const std::vector<TKategorie> &cats,
                                            const QString &kindName);

// The data attached to every tree node.
struct Point {
    QString KNoKey;      // item grouped at the node's level; "41" on user-category nodes
    int BRNO = 0;        // user-category nodes: position when loaded
    QString UKNO;        // user-category nodes: the folder number
};

struct CategoryNode {
    QString text;
    int level = 1;       // 1-based depth
    Point point;
    int parent = -1;
    std::vector<int> children;
};

// A category tree as plain data; `nodes` is in pre-order.
struct CategoryTree {
    std::vector<CategoryNode> nodes;
    std::vector<int> roots;
    std::vector<int> levelItems; // item of each level that exists, level 1 first

    // (text, item) pairs from the node up to its root.
    std::vector<std::pair<QString, int>> path(int node) const;
    // Texts from the root down to the node.
    QStringList texts(int node) const;
};

// Levels whose item is -1 are skipped. Rows are ordered by SortRowsByGroupItem
// (deepest level first, level 1 last) and grouped by their Group values; the
// walk after the sort is linear.
CategoryTree BuildCategoryTree(const Rows &rows, const std::array<int, 5> &levels);

// The node to reselect after a rebuild: remembered texts matched from the
// root level down in pre-order; -1 when nothing matches.
int findNodeByTexts(const CategoryTree &tree, const QStringList &texts);

// TreeFilter of a category node: every (text, item) pair must equal the
// row's Group value of the item.
RowFilter categoryFilter(std::vector<std::pair<QString, int>> pairs);
// TreeFilter of a user-category folder: rows filed under that number only
// (an empty or "-----" UKNO counts as the root "0").
RowFilter userCategoryFilter(const QString &number);
// A row's user-category number as the tree sees it.
QString rowUserCategory(const TBase &row);

} // namespace korvel
