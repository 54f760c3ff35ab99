/*
 * Reads and writes saved category lines, builds the category tree from the rows and turns a chosen
 * node into a row filter. BuildCategoryTree sorts row positions by the level items, then walks
 * them once, appending nodes in pre-order with parent and child indices. path, texts and
 * findNodeByTexts walk that node list. categoryFilter and userCategoryFilter return closures that
 * test one row at a time.
 */
#include "Categories.h"

#include "IniFile.h"
#include "ItemNames.h"
#include "RowLine.h"
#include "TextFile.h"

#include <algorithm>

namespace korvel {

int TKategorie::select(int level) const
{
    switch (level) {
    case 1: return Select1;
    case 2: return Select2;
    case 3: return Select3;
    case 4: return Select4;
    case 5: return Select5;
    // Any level outside 1..5 reads as no level.
    default: return -1;
    }
}

void TKategorie::setSelect(int level, int item)
{
    switch (level) {
    case 1: Select1 = item; break;
    case 2: Select2 = item; break;
    case 3: Select3 = item; break;
    case 4: Select4 = item; break;
    case 5: Select5 = item; break;
    // A level outside 1..5 is ignored, so nothing is stored.
    default: break;
    }
}

bool isGroupableItem(int item)
{
    // A linear search over the 40 offered items.
    return std::find(kGroupableItems.begin(), kGroupableItems.end(), item) != kGroupableItems.end();
}

namespace {

int levelField(const QStringList &fields, int index)
{
    // A line with fewer fields lacks that level.
    if (index >= fields.size()) return -1;
    int v = -1;
    // A level that is not a number is no level; so is a number outside the items.
    if (!isInteger(fields[index], &v) || v < 0 || v > kItemCount) return -1;
    return v;
}

} // namespace

std::vector<TKategorie> parseKategorieLines(const QStringList &lines)
{
    std::vector<TKategorie> out;
    out.reserve(lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList f = splitCommaText(lines[i]);
        TKategorie k;
        // KRNO is the position in `lines`, counting empty lines, so it can address the same line
        // again later.
        k.KRNO = QString::number(i);
        k.Name = f.value(0);
        for (int level = 1; level <= 5; ++level) k.setSelect(level, levelField(f, level));
        out.push_back(k);
    }
    return out;
}

std::vector<TKategorie> readKategorie(const QString &path)
{
    return parseKategorieLines(readLines(path));
}

QString formatKategorieLine(const QString &name, const std::array<int, 5> &levels)
{
    QStringList f{name};
    // For example ("本", {3, -1, -1, -1, -1}) gives the fields "本", "3" and four empty ones.
    for (int item : levels) f << (item < 0 ? QString() : QString::number(item));
    return joinCommaText(f);
}

QString categoryItemCaption(int item, const ItemNames &names)
{
    const QString name = names.itemName(item);
    if (isDateYearItem(item)) return name + QStringLiteral("－年");
    if (isDateMonthItem(item)) return name + QStringLiteral("－月");
    return name;
}

std::vector<CategoryChoice> categoryChoices(const std::vector<TKategorie> &cats,
                                            const QString &kindName)
{
    std::vector<CategoryChoice> out;
    for (size_t i = 0; i < cats.size(); ++i) out.push_back({cats[i].Name, int(i)});
    // The default entry stands in only when no category is saved; the user-category entry is
    // always last.
    if (cats.empty())
        out.push_back({kindName + QStringLiteral("(初期値)"), kDefaultCategoryNumber});
    out.push_back({QString::fromUtf16(kUserCategoryCaption), kUserCategoryNumber});
    return out;
}

std::vector<std::pair<QString, int>> CategoryTree::path(int node) const
{
    std::vector<std::pair<QString, int>> out;
    // The walk climbs parents until it reaches -1, so the first pair belongs to the node itself
    // and the last to its root.
    for (int n = node; n >= 0 && n < int(nodes.size()); n = nodes[n].parent)
        out.emplace_back(nodes[n].text, nodes[n].point.KNoKey.toInt());
    return out;
}

QStringList CategoryTree::texts(int node) const
{
    QStringList out;
    // Prepending puts the root's text first.
    for (int n = node; n >= 0 && n < int(nodes.size()); n = nodes[n].parent)
        out.prepend(nodes[n].text);
    return out;
}

CategoryTree BuildCategoryTree(const Rows &rows, const std::array<int, 5> &levels)
{
    CategoryTree tree;
    for (int item : levels)
        if (item >= 0) tree.levelItems.push_back(item);
    const int depth = int(tree.levelItems.size());
    // With no level chosen, or no rows, the tree is empty.
    if (depth == 0 || rows.empty()) return tree;

    RowList order(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) order[i] = int(i);
    // The passes run from the deepest level up, with level 1 last, so rows that share values sit
    // together for the walk below.
    for (int k = depth - 1; k >= 0; --k)
        SortRowsByGroupItem(rows, tree.levelItems[k], u"up", order);

    // A single space never equals a Group value of a fresh tree, so the
    // first row always opens a node.
    std::vector<QString> previous(depth, QStringLiteral(" "));
    std::vector<int> lastNode(depth, -1);
    std::vector<QString> keys(depth);
    for (int k = 0; k < depth; ++k) keys[k] = QString::number(tree.levelItems[k]);

    auto addNode = [&](const QString &text, int k) {
        CategoryNode node;
        node.text = text;
        node.level = k + 1;
        node.point.KNoKey = keys[k];
        // The parent is the node opened most recently one level up. That node always exists,
        // because only the deepest level can be skipped.
        node.parent = k == 0 ? -1 : lastNode[k - 1];
        const int index = int(tree.nodes.size());
        if (node.parent < 0) tree.roots.push_back(index);
        else tree.nodes[node.parent].children.push_back(index);
        tree.nodes.push_back(std::move(node));
        lastNode[k] = index;
    };

    for (int r : order) {
        const TBase &row = rows[r];
        bool parentNew = false;
        for (int k = 0; k < depth; ++k) {
            QString v = ItemValue(row, tree.levelItems[k], ItemMode::Group);
            // A value repeats its node only while every level above it also repeated. Take rows
            // (A,x), (A,y), (B,x): the third row's "x" still opens a new node, this time under B.
            if (v == previous[k] && !parentNew) {
                parentNew = false;
                continue;
            }
            previous[k] = v;
            // An empty value at the deepest level opens no leaf.
            if (k > 0 && v.isEmpty() && k == depth - 1) {
                // The row belongs to its parent alone; later levels see it unchanged.
                parentNew = false;
                continue;
            }
            addNode(v, k);
            parentNew = true;
        }
    }
    return tree;
}

int findNodeByTexts(const CategoryTree &tree, const QStringList &texts)
{
    if (texts.isEmpty()) return -1;
    int level = 0; // index into texts of the level being matched
    for (int n = 0; n < int(tree.nodes.size()); ++n) {
        const CategoryNode &node = tree.nodes[n];
        // Each remembered text is looked for at its level among the nodes that come later in
        // pre-order. The deeper text is only searched for after the shallower one has matched.
        if (node.level != level + 1 || node.text != texts[level]) continue;
        if (level == texts.size() - 1) return n;
        ++level;
    }
    return -1;
}

namespace {

// Items whose Group value is the stored text itself.
bool groupsByStoredText(int item)
{
    // Count, day items and the kana, volume, cover and Cavinet items compare their Group value
    // rather than the stored text.
    if (item < 1 || item > kItemCount || item == Count) return false;
    if (isDateDayItem(item)) return false;
    switch (item) {
    case TitleKana: case Author1Kana: case Author2Kana: case Volume: case FrontCover: case Cavinet:
        return false;
    default:
        return true;
    }
}

} // namespace

RowFilter categoryFilter(std::vector<std::pair<QString, int>> pairs)
{
    // The pairs are moved into the closure. With no pairs, every row passes.
    return [pairs = std::move(pairs)](const TBase &row) {
        for (const auto &[text, item] : pairs) {
            if (groupsByStoredText(item)) {
                if (row.item(item) != text) return false;
            } else if (ItemValue(row, item, ItemMode::Group) != text) {
                return false;
            }
        }
        return true;
    };
}

QString rowUserCategory(const TBase &row)
{
    const QStringView v = row.item(UKNO);
    // Unfiled rows report folder "0".
    if (v.isEmpty() || v == u"-----") return QStringLiteral("0");
    return v.toString();
}

RowFilter userCategoryFilter(const QString &number)
{
    const bool root = number == u"0";
    // For "0", rows whose UKNO is empty or "-----" pass, and so do rows filed as "0".
    return [number, root](const TBase &row) {
        const QStringView v = row.item(UKNO);
        if (v.isEmpty() || v == u"-----") return root;
        return v == number;
    };
}

} // namespace korvel
