/*
 * Runs the category panel: a selector of trees, a toolbar, and a tree that shows either category
 * nodes grouped by the values of up to five items over the collection's rows, or user-category
 * folders loaded from and saved to the data folder. rebuild refills the tree for the selector's
 * choice and reselects the previous node. The selected node becomes a row filter for the title
 * list and for title drags. In the user tree, folders can be created, renamed, reordered, moved
 * and deleted. Rows dropped on a node get that node's values written into them. m_building
 * silences the tree's signals during programmatic changes.
 */
#include "CategoryPanel.h"

#include "CategoryIcons.h"
#include "CategoryTreeView.h"
#include "ItemNames.h"
#include "Prompts.h"
#include "SaveFailure.h"
#include "Settings.h"
#include "TfrmKategorieSave.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHash>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <optional>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace korvel {

namespace {

// Per-node data: the item number a level groups by, a pre-order number, the folder number, the two
// image numbers, the level, and the value when it differs from the caption.
enum Role {
    RoleKNoKey = Qt::UserRole,
    RoleBRNO,
    RoleUKNO,
    RoleImage,
    RoleSelectedImage,
    RoleLevel,
    RoleValue, // a category node's item value, when its caption differs
};

// Rows with no value in a level's item are grouped under a named node; the
// value the node stands for stays the empty text.
const QString kNoValueCaption = QStringLiteral("(未分類)");

// Nodes for rows without a value hold an empty RoleValue, so their filter and path use the empty
// text, not the shown caption.
QString nodeValue(const QTreeWidgetItem *item)
{
    const QVariant v = item->data(0, RoleValue);
    return v.isValid() ? v.toString() : item->text(0);
}

const QString kNewFolderText = QStringLiteral("新しいフォルダ");
const QString kMoveRefused = QStringLiteral("この移動はできません。");
const QString kMoveFailed = QStringLiteral("移動に失敗しました。もう一度行って下さい");

// Items whose Group value is not a value a row could be given (a kana row,
// the folder part of a path, the host of an address): filing a row under
// such a node leaves the item alone instead of overwriting it with the
// group's caption.
bool fileableGroupItem(int item)
{
    // Only item numbers from 1 to kItemCount are written, except Count and the listed ones. Any
    // other number, such as 0 from a key that does not parse, is skipped.
    switch (item) {
    case TitleKana: case Author1Kana: case Author2Kana: case FrontCover: case Cavinet:
        return false;
    default:
        return item >= 1 && item <= kItemCount && item != Count;
    }
}

// Depth-first, each parent before its children, with top-level items in order. The whole walk
// stops the first time visit returns true.
void preorder(QTreeWidget *tree, const std::function<bool(QTreeWidgetItem *)> &visit)
{
    std::function<bool(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *item) {
        if (visit(item)) return true;
        for (int i = 0; i < item->childCount(); ++i)
            if (walk(item->child(i))) return true;
        return false;
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (walk(tree->topLevelItem(i))) return;
}

// Stores the expanded flag of an item and of every descendant. A branch that is taken out and
// reinserted gets these flags back, so it shows as before.
void collectExpansion(QTreeWidgetItem *item, QHash<QTreeWidgetItem *, bool> &out)
{
    out.insert(item, item->isExpanded());
    for (int i = 0; i < item->childCount(); ++i) collectExpansion(item->child(i), out);
}

void applyExpansion(const QHash<QTreeWidgetItem *, bool> &states)
{
    for (auto it = states.begin(); it != states.end(); ++it) it.key()->setExpanded(it.value());
}

// The category selector: as wide as its entries when there is room, and
// never narrower than the program's own entries (「ユーザーカテゴリー」,
// the default category), whatever the font; a long saved name may be cut
// when the panel is narrow.
class CategorySelector : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Only entries whose data is at least kDefaultCategoryNumber (the program's own entries) set
    // the width; saved categories, numbered from 0, never do. The widest text plus 4 pixels is
    // turned into a full combo size by the style, and the result never falls below QComboBox's own
    // minimum.
    QSize minimumSizeHint() const override
    {
        int width = 0;
        for (int i = 0; i < count(); ++i)
            if (itemData(i).toInt() >= kDefaultCategoryNumber)
                width = std::max(width, fontMetrics().horizontalAdvance(itemText(i)));
        QStyleOptionComboBox opt;
        initStyleOption(&opt);
        const QSize content(width + 4, fontMetrics().height());
        const QSize own = style()->sizeFromContents(QStyle::CT_ComboBox, &opt, content, this);
        return QComboBox::minimumSizeHint().expandedTo(own);
    }
};

} // namespace

CategoryPanel::CategoryPanel(MainContext &ctx, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
{
    buildUi();
}

void CategoryPanel::buildUi()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    // AdjustToContents with stretch 1 lets the selector take the row's spare width beside the
    // button.
    m_comTree = new CategorySelector(this);
    m_comTree->setObjectName(QStringLiteral("comTree"));
    m_comTree->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_btnKategorie = new QPushButton(QStringLiteral("ｶﾃｺﾞﾘｰｶｽﾀﾏｲｽﾞ"), this);
    m_btnKategorie->setObjectName(QStringLiteral("BtnKategorie"));
    top->addWidget(m_comTree, 1);
    top->addWidget(m_btnKategorie);
    layout->addLayout(top);

    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("ToolBarTree"));
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    layout->addWidget(m_toolBar);

    m_tree = new CategoryTreeView(this);
    m_tree->setObjectName(QStringLiteral("TreeView"));
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_tree, 1);

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("PopupMenuTree"));
    m_ukMenu = new QMenu(QStringLiteral("ユーザカテゴリー"), this);
    m_ukMenu->setObjectName(QStringLiteral("mnuMainUKMenu"));
    m_ukMenu->menuAction()->setObjectName(QStringLiteral("mnuMainUK"));

    m_mnuKategorie = new QAction(QStringLiteral("カテゴリー登録(&K)..."), this);
    m_mnuKategorie->setObjectName(QStringLiteral("mnuMainKategorie"));
    connect(m_mnuKategorie, &QAction::triggered, this, &CategoryPanel::openCategoryDialog);
    connect(m_btnKategorie, &QPushButton::clicked, this, &CategoryPanel::openCategoryDialog);

    // Every command gets a menu action and a toolbar action, plus a context-menu action when popup
    // is set; all of them call the same slot. Expand and Collapse have no context-menu entry.
    struct Def { CommandId id; const char *name; QString text; QStyle::StandardPixmap icon;
                 void (CategoryPanel::*slot)(); bool popup; };
    const Def defs[] = {
        {New, "UKNew", QStringLiteral("作成"), QStyle::SP_FileDialogNewFolder, &CategoryPanel::createFolder, true},
        {Rename, "UKRename", QStringLiteral("名前変更"), QStyle::SP_FileDialogDetailedView, &CategoryPanel::renameFolder, true},
        {Up, "UKUp", QStringLiteral("1つ上に移動"), QStyle::SP_ArrowUp, &CategoryPanel::moveFolderUp, true},
        {Down, "UKDown", QStringLiteral("1つ下に移動"), QStyle::SP_ArrowDown, &CategoryPanel::moveFolderDown, true},
        {Delete, "UKDelete", QStringLiteral("削除"), QStyle::SP_TrashIcon, &CategoryPanel::deleteFolder, true},
        {Expand, "UKExpand", QStringLiteral("展開"), QStyle::SP_ToolBarVerticalExtensionButton, &CategoryPanel::expandAll, false},
        {Collapse, "UKCollapse", QStringLiteral("折りたたみ"), QStyle::SP_ToolBarHorizontalExtensionButton, &CategoryPanel::collapseAll, false},
    };
    for (const Def &d : defs) {
        const QIcon icon = style()->standardIcon(d.icon);
        // m_cmd is indexed by CommandId, so toolbarActions returns the tool actions in that order.
        Faces &c = m_cmd[d.id];
        c.menu = new QAction(d.text, this);
        c.menu->setObjectName(QStringLiteral("mnuMain") + QLatin1String(d.name));
        m_ukMenu->addAction(c.menu);
        c.tool = new QAction(icon, d.text, this);
        c.tool->setObjectName(QStringLiteral("TBtn") + QLatin1String(d.name));
        c.tool->setToolTip(d.text);
        m_toolBar->addAction(c.tool);
        // The main window's command states enable them.
        connect(c.menu, &QAction::triggered, this, d.slot);
        connect(c.tool, &QAction::triggered, this, d.slot);
        if (d.popup) {
            c.popup = new QAction(d.text, this);
            c.popup->setObjectName(QStringLiteral("Pmnu") + QLatin1String(d.name));
            m_popup->addAction(c.popup);
            connect(c.popup, &QAction::triggered, this, d.slot);
        }
    }

    connect(m_comTree, &QComboBox::currentIndexChanged, this, &CategoryPanel::comTreeChange);
    // Selection, not the current item: a click makes a node current before it
    // is selected, and the filter follows the selected node.
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, [this] { treeViewChange(); });
    // Fires for inline renames and other item data changes. A root renamed away from its fixed
    // text gets that text back, with m_building set so the reset does not re-enter. The forest is
    // then saved, so each finished rename is written at once.
    connect(m_tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int) {
        if (m_building || !isUserCategoryTree() || !m_ukUsable) return;
        if (isRoot(item) && item->text(0) != QString::fromUtf16(kUserCategoryRootText)) {
            m_building = true;
            item->setText(0, QString::fromUtf16(kUserCategoryRootText));
            m_building = false;
        }
        saveUserCategories();
    });
    // Category trees have no folder commands, so the context menu only opens on the user tree.
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (isUserCategoryTree()) m_popup->popup(m_tree->viewport()->mapToGlobal(pos));
    });
    connect(m_tree, &CategoryTreeView::rowsDropped, this,
            [this](QTreeWidgetItem *target, const RowList &rows) { fileRows(target, rows); });
    connect(m_tree, &CategoryTreeView::nodeDropped, this, &CategoryPanel::moveFolder);
    // Pending folder reorders are written when the tree loses focus.
    connect(m_tree, &CategoryTreeView::focusLost, this, [this] { saveUserCategories(); });
    // The Delete key also reaches the root, whose delete command is off, so
    // that it says why the root stays.
    connect(m_tree, &CategoryTreeView::deletePressed, this, [this] {
        if (isUserCategoryTree() && m_ukUsable && hasSelection()) deleteFolder();
    });
}

QList<QAction *> CategoryPanel::menuActions() const
{
    return {m_mnuKategorie, m_ukMenu->menuAction()};
}

QList<QAction *> CategoryPanel::toolbarActions() const
{
    QList<QAction *> out;
    for (const Faces &c : m_cmd) out << c.tool;
    return out;
}

UserCategoryFacts CategoryPanel::userCategoryFacts() const
{
    UserCategoryFacts f;
    f.shown = isUserCategoryTree() && m_ukUsable;
    // A current item that is not selected counts as no selection, as in hasSelection.
    QTreeWidgetItem *cur = hasSelection() ? m_tree->currentItem() : nullptr;
    f.nodeSelected = cur != nullptr;
    f.rootSelected = cur && isRoot(cur);
    return f;
}

void CategoryPanel::updateCommands() { emit commandsChanged(); }

QString CategoryPanel::kindName() const
{
    return ItemNames::read(m_ctx.dataDir()).itemName(Kind);
}

void CategoryPanel::loadCategories()
{
    // The shown entry is kept by its text across the reload. If that text is gone, findText gives
    // -1 and nothing is chosen. The caller's m_building is restored, not cleared, so a reload
    // inside a rebuild stays quiet.
    const QString shown = m_comTree->currentText();
    const bool building = m_building;
    m_building = true;
    m_comTree->clear();
    m_categories = readKategorie(dataFile(m_ctx.dataDir(), QLatin1String(kKategorieFile)));
    for (const CategoryChoice &c : categoryChoices(m_categories, kindName()))
        m_comTree->addItem(c.text, c.number);
    m_comTree->setCurrentIndex(shown.isEmpty() ? -1 : m_comTree->findText(shown));
    m_building = building;
}

void CategoryPanel::loadForDataDir()
{
    // Folder moves not yet written belong to the folder they came from.
    if (isUserCategoryTree() && m_ukDirty) saveUserCategories();
    loadCategories();
    // The stored choice is a selector index; one outside the current entries leaves nothing
    // chosen.
    const int stored = readTreeCaption(m_ctx.dataDir());
    m_building = true;
    m_comTree->setCurrentIndex(stored >= 0 && stored < m_comTree->count() ? stored : -1);
    m_building = false;
}

int CategoryPanel::currentChoiceNumber() const
{
    const int i = m_comTree->currentIndex();
    // -1 when nothing is chosen; otherwise the entry's number, either a saved category's index or
    // one of the special numbers.
    return i < 0 ? -1 : m_comTree->itemData(i).toInt();
}

bool CategoryPanel::isRoot(const QTreeWidgetItem *item) const
{
    return item && !item->parent();
}

bool CategoryPanel::hasSelection() const
{
    const QTreeWidgetItem *cur = m_tree->currentItem();
    // A click makes a node current before it is selected, so both are required.
    return cur && cur->isSelected();
}

QStringList CategoryPanel::selectedPath() const
{
    QStringList texts;
    if (!hasSelection()) return texts;
    // Values run from the root down, for example [top value, child value]. rebuild uses them to
    // find the same node again.
    for (const QTreeWidgetItem *i = m_tree->currentItem(); i; i = i->parent()) texts.prepend(nodeValue(i));
    return texts;
}

QString CategoryPanel::selectedUserCategory() const
{
    // "0" is also the value deleteFolder writes into rows whose folder is removed.
    if (!isUserCategoryTree() || !hasSelection()) return QStringLiteral("0");
    return m_tree->currentItem()->data(0, RoleUKNO).toString();
}

RowFilter CategoryPanel::treeFilter() const
{
    // With no node selected, the filter matches no row, so the title list is empty.
    if (!hasSelection()) return [](const TBase &) { return false; };
    const QTreeWidgetItem *cur = m_tree->currentItem();
    if (isUserCategoryTree()) return userCategoryFilter(cur->data(0, RoleUKNO).toString());
    // Pairs run from the node up to the root, each holding a value and the item number its level
    // groups by.
    std::vector<std::pair<QString, int>> pairs;
    for (const QTreeWidgetItem *i = cur; i; i = i->parent())
        pairs.emplace_back(nodeValue(i), i->data(0, RoleKNoKey).toString().toInt());
    return categoryFilter(std::move(pairs));
}

void CategoryPanel::rebuild()
{
    // 1. What was selected, in the terms of the tree that showed it.
    const bool wasUser = isUserCategoryTree();
    QString number;
    QStringList texts;
    if (hasSelection()) {
        if (wasUser) number = m_tree->currentItem()->data(0, RoleUKNO).toString();
        else texts = selectedPath();
    }
    if (wasUser && m_ukDirty) saveUserCategories();

    // 2. An empty, read-only tree without commands.
    m_building = true;
    m_tree->clear();
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setNodeMovesEnabled(false);
    m_tree->setRowDropsEnabled(true);
    m_ukUsable = false;
    // Called while m_ukUsable is false, so every command goes off while the tree is empty.
    updateCommands();
    m_ukDirty = false;

    // 3. The tree of the current choice.
    const int choice = currentChoiceNumber();
    m_shown = choice;
    // Category trees are built only when the collection has rows. The user tree is built either
    // way, since its folders come from their own file.
    const bool haveRows = m_ctx.collection && m_ctx.collection->size() > 0;
    if (choice == kDefaultCategoryNumber) {
        // The default tree has a single level on Kind; -1 marks the unused levels.
        if (haveRows) buildCategoryNodes({Kind, -1, -1, -1, -1});
    } else if (choice == kUserCategoryNumber) {
        m_tree->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
        m_ukDir = m_ctx.dataDir();
        const UserCategoryLoad load = LoadUserCategories(m_ukDir, *m_ctx.prompts);
        m_ukUsable = load.usable();
        buildUserNodes(load.forest);
        m_tree->setNodeMovesEnabled(m_ukUsable);
        m_tree->setRowDropsEnabled(m_ukUsable);
        // 1 is what expandAll stores. Otherwise only the top-level nodes are open, as collapseAll
        // leaves them.
        if (readTreeFull(m_ukDir) == 1) {
            m_tree->expandAll();
        } else {
            m_tree->collapseAll();
            for (int i = 0; i < m_tree->topLevelItemCount(); ++i) m_tree->topLevelItem(i)->setExpanded(true);
        }
    } else if (choice >= 0 && choice < int(m_categories.size())) {
        const TKategorie &k = m_categories[choice];
        if (haveRows) buildCategoryNodes({k.Select1, k.Select2, k.Select3, k.Select4, k.Select5});
    }

    // 4. Reselect.
    if (choice == kUserCategoryNumber) {
        if (!number.isEmpty()) selectUserCategory(number);
    } else if (!texts.isEmpty()) {
        selectPath(texts);
    }
    m_building = false;
    updateCommands();
}

void CategoryPanel::buildCategoryNodes(const std::array<int, 5> &levels)
{
    const CategoryTree t = BuildCategoryTree(m_ctx.collection->rows(), levels);
    std::vector<QIcon> icons;
    for (size_t k = 0; k < t.levelItems.size(); ++k) {
        // The icon colour choice is read per level, 1-based; a value outside 0–3 becomes 0. For
        // example, choice 2 gives image 4 when closed and 5 when open.
        int choice = readTreeViewIcon(m_ctx.programIni(), int(k) + 1);
        if (choice < 0 || choice > 3) choice = 0;
        icons.push_back(categoryIcon(2 * choice, 2 * choice + 1));
    }
    // Each node's parent must come earlier in t.nodes, because items[n.parent] is used as soon as
    // the child is made.
    std::vector<QTreeWidgetItem *> items(t.nodes.size());
    QList<QTreeWidgetItem *> tops;
    for (size_t i = 0; i < t.nodes.size(); ++i) {
        const CategoryNode &n = t.nodes[i];
        auto *item = new QTreeWidgetItem;
        item->setText(0, n.text.isEmpty() ? kNoValueCaption : n.text);
        if (n.text.isEmpty()) item->setData(0, RoleValue, QString());
        // Levels are 1-based, hence n.level - 1.
        item->setIcon(0, icons[n.level - 1]);
        item->setData(0, RoleKNoKey, n.point.KNoKey);
        item->setData(0, RoleLevel, n.level);
        // Category nodes take row drops but cannot be dragged or edited.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled);
        items[i] = item;
        if (n.parent < 0) tops << item;
        else items[n.parent]->addChild(item);
    }
    m_tree->addTopLevelItems(tops);
}

QTreeWidgetItem *CategoryPanel::userItem(const UserCategoryNode &node) const
{
    auto *item = new QTreeWidgetItem;
    item->setText(0, node.text);
    item->setIcon(0, categoryIcon(node.image, node.selectedImage));
    item->setData(0, RoleKNoKey, QStringLiteral("41"));
    item->setData(0, RoleUKNO, node.number);
    item->setData(0, RoleImage, node.image);
    item->setData(0, RoleSelectedImage, node.selectedImage);
    // Folders, unlike category nodes, can be renamed in place and dragged onto another folder.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                   | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
    for (const auto &c : node.children) item->addChild(userItem(c));
    return item;
}

void CategoryPanel::buildUserNodes(const UserCategoryForest &forest)
{
    QList<QTreeWidgetItem *> tops;
    for (const auto &n : forest) tops << userItem(n);
    m_tree->addTopLevelItems(tops);
    // Numbers every folder 0, 1, 2… in pre-order once the forest is loaded.
    int k = 0;
    preorder(m_tree, [&k](QTreeWidgetItem *i) {
        i->setData(0, RoleBRNO, k++);
        return false;
    });
}

// Rebuilds the node from the tree as it now stands, so names, order and nesting changed in the
// view are what get saved.
UserCategoryNode CategoryPanel::userNode(const QTreeWidgetItem *item) const
{
    UserCategoryNode n;
    n.text = item->text(0);
    n.number = item->data(0, RoleUKNO).toString();
    n.image = item->data(0, RoleImage).toInt();
    n.selectedImage = item->data(0, RoleSelectedImage).toInt();
    for (int i = 0; i < item->childCount(); ++i) n.children.push_back(userNode(item->child(i)));
    return n;
}

UserCategoryForest CategoryPanel::userCategoryForest() const
{
    UserCategoryForest f;
    if (!isUserCategoryTree()) return f;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) f.push_back(userNode(m_tree->topLevelItem(i)));
    return f;
}

// Every node's filter is tested against the row, and the deepest match is kept. A later match must
// be strictly deeper, so among equal depths the first in pre-order wins. In the user tree it
// always returns false.
bool CategoryPanel::selectNodeOf(const TBase &row)
{
    if (isUserCategoryTree()) return false;
    QTreeWidgetItem *found = nullptr;
    int foundDepth = -1;
    preorder(m_tree, [&](QTreeWidgetItem *item) {
        std::vector<std::pair<QString, int>> pairs;
        int depth = 0;
        for (const QTreeWidgetItem *i = item; i; i = i->parent(), ++depth)
            pairs.emplace_back(nodeValue(i), i->data(0, RoleKNoKey).toString().toInt());
        if (depth > foundDepth && categoryFilter(std::move(pairs))(row)) {
            found = item;
            foundDepth = depth;
        }
        return false;
    });
    if (!found) return false;
    m_tree->setCurrentItem(found);
    return true;
}

bool CategoryPanel::selectPath(const QStringList &texts)
{
    // The remembered texts are matched level by level in pre-order.
    int level = 0;
    QTreeWidgetItem *found = nullptr;
    preorder(m_tree, [&](QTreeWidgetItem *item) {
        int depth = 0;
        for (QTreeWidgetItem *p = item->parent(); p; p = p->parent()) ++depth;
        if (depth != level || nodeValue(item) != texts[level]) return false;
        if (level == texts.size() - 1) {
            found = item;
            return true;
        }
        ++level;
        return false;
    });
    if (!found) return false;
    m_tree->setCurrentItem(found);
    m_tree->scrollToItem(found);
    return true;
}

bool CategoryPanel::selectUserCategory(const QString &number)
{
    QTreeWidgetItem *found = nullptr;
    // The first folder in pre-order with that number is selected.
    preorder(m_tree, [&](QTreeWidgetItem *item) {
        if (item->data(0, RoleUKNO).toString() != number) return false;
        found = item;
        return true;
    });
    if (!found) return false;
    m_tree->setCurrentItem(found);
    m_tree->scrollToItem(found);
    return true;
}

void CategoryPanel::treeViewChange()
{
    // Rebuilds and programmatic moves do not count as the user choosing a node.
    if (m_building) return;
    updateCommands();
    emit selectionChanged();
}

QString CategoryPanel::settingIniPath() const
{
    return dataFile(m_ctx.dataDir(), QLatin1String(kSettingIni));
}

void CategoryPanel::comTreeChange(int index)
{
    if (m_building) return;
    // The new index is stored as the data folder's tree choice, and a failed write is reported.
    if (m_ctx.prompts) reportSave(*m_ctx.prompts, settingIniPath(), writeTreeCaption(m_ctx.dataDir(), index));
    if (isUserCategoryTree()) saveUserCategories();
    // Another tree filters the titles another way.
    if (m_ctx.session) {
        m_ctx.session->MainShowRefresh();
    } else {
        rebuild();
        emit selectionChanged();
    }
}

QString CategoryPanel::userCategoriesFailedMessage() const
{
    return saveFailedMessage(QStringList{dataFile(m_ukDir, QLatin1String(kUserCategoryFile)),
                                         dataFile(m_ukDir, QLatin1String(kUserCategoryNumberFile))});
}

bool CategoryPanel::saveUserCategories()
{
    if (!isUserCategoryTree() || !m_ukUsable) return false;
    if (SaveUserCategories(m_ukDir, userCategoryForest())) {
        // A success clears m_ukSaveFailed, so the next failure is told again.
        m_ukDirty = false;
        m_ukSaveFailed = false;
        return true;
    }
    // Told once per run of failures: the message box takes the focus from
    // the tree, and losing the focus is itself a save occasion.
    m_ukDirty = true;
    if (!m_ukSaveFailed && m_ctx.prompts) {
        m_ukSaveFailed = true;
        m_ctx.prompts->error(userCategoriesFailedMessage());
    }
    return false;
}

void CategoryPanel::saveOnClose()
{
    if (!isUserCategoryTree() || !m_ukUsable) return;
    // At close every failure is reported, with no once-only limit.
    if (SaveUserCategories(m_ukDir, userCategoryForest())) m_ukDirty = false;
    else if (m_ctx.prompts) m_ctx.prompts->error(userCategoriesFailedMessage());
}

void CategoryPanel::createFolder()
{
    if (!isUserCategoryTree() || !m_ukUsable || !hasSelection()) return;
    QTreeWidgetItem *parent = m_tree->currentItem();
    UserCategoryNode node;
    node.text = kNewFolderText;
    // The new number is derived from all existing numbers in pre-order. The folder is added under
    // the selected node and saved, then opened for editing; itemChanged saves again when the edit
    // ends.
    node.number = QString::number(NextUserCategoryNumber(preorderNumbers(userCategoryForest())));
    m_building = true;
    QTreeWidgetItem *item = userItem(node);
    parent->addChild(item);
    parent->setExpanded(true);
    m_building = false;
    m_tree->setCurrentItem(item);
    saveUserCategories();
    m_tree->editItem(item, 0);
}

void CategoryPanel::renameFolder()
{
    if (!isUserCategoryTree() || !m_ukUsable || !hasSelection()) return;
    // editItem only opens the editor. The typed name is saved later by the itemChanged handler.
    m_tree->editItem(m_tree->currentItem(), 0);
    saveUserCategories();
}

void CategoryPanel::moveSibling(QTreeWidgetItem *item, int delta)
{
    QTreeWidgetItem *parent = item->parent();
    const int index = parent ? parent->indexOfChild(item) : m_tree->indexOfTopLevelItem(item);
    const int count = parent ? parent->childCount() : m_tree->topLevelItemCount();
    const int to = index + delta;
    // Works for top-level and nested items alike. A move past either end does nothing, for example
    // up from index 0 (to = -1).
    if (to < 0 || to >= count) return;
    QHash<QTreeWidgetItem *, bool> expansion;
    collectExpansion(item, expansion);
    m_building = true;
    if (parent) {
        parent->takeChild(index);
        parent->insertChild(to, item);
    } else {
        m_tree->takeTopLevelItem(index);
        m_tree->insertTopLevelItem(to, item);
    }
    applyExpansion(expansion);
    m_tree->setCurrentItem(item);
    m_building = false;
    // Only marked dirty. The write comes with a focus loss, a rebuild, a folder change or another
    // saving command.
    m_ukDirty = true;
    updateCommands();
}

void CategoryPanel::moveFolderUp()
{
    if (!isUserCategoryTree() || !m_ukUsable || !hasSelection()) return;
    moveSibling(m_tree->currentItem(), -1);
}

void CategoryPanel::moveFolderDown()
{
    if (!isUserCategoryTree() || !m_ukUsable || !hasSelection()) return;
    moveSibling(m_tree->currentItem(), +1);
}

void CategoryPanel::deleteFolder()
{
    if (!isUserCategoryTree() || !m_ukUsable || !hasSelection()) return;
    QTreeWidgetItem *cur = m_tree->currentItem();
    // The root is refused with a message, so no dialog asks for confirmation.
    if (isRoot(cur)) {
        m_ctx.prompts->information(QStringLiteral("このフォルダは削除できません"));
        return;
    }
    if (!m_ctx.prompts->confirmYesNo(QStringLiteral("削除してよろしいですか"))) return;

    const UserCategoryNode node = userNode(cur);
    // The lists follow the write once the folder is gone from the tree.
    std::optional<FolderSession::Operation> sequence;
    if (m_ctx.session) sequence.emplace(*m_ctx.session);
    // Rows filed in the folder or in any folder of its branch.
    const RowList rows = rowsInUserCategories(m_ctx.collection->rows(), branchNumbers(node));
    // One write for the whole branch; "0" is what an emptied number reads back as.
    // A refused write leaves the folders in place so no row loses its folder.
    if (!rows.empty()
        && !m_ctx.collection->SetItemOnRows(UKNO - 1, QStringLiteral("0"),
                                            std::vector<int>(rows.begin(), rows.end())))
        return;

    // The write may have reloaded the window; find the folder again.
    QTreeWidgetItem *item = nullptr;
    if (isUserCategoryTree() && m_ukUsable) {
        preorder(m_tree, [&](QTreeWidgetItem *i) {
            if (i->data(0, RoleUKNO).toString() != node.number || isRoot(i)) return false;
            item = i;
            return true;
        });
    }
    if (item) {
        m_building = true;
        delete item;
        m_building = false;
        saveUserCategories();
        updateCommands();
    }
    // No row was in the branch: only the tree changed.
    if (rows.empty() && m_ctx.session) m_ctx.session->MainShowRefresh();
}

void CategoryPanel::expandAll()
{
    if (!isUserCategoryTree()) return;
    m_tree->expandAll();
    // The choice is stored as 1 so that the next rebuild of the user tree opens every folder.
    if (m_ctx.prompts) reportSave(*m_ctx.prompts, settingIniPath(), writeTreeFull(m_ctx.dataDir(), 1));
}

void CategoryPanel::collapseAll()
{
    if (!isUserCategoryTree()) return;
    m_tree->collapseAll();
    // Top-level nodes stay open, and 0 is stored for the next rebuild.
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) m_tree->topLevelItem(i)->setExpanded(true);
    if (m_ctx.prompts) reportSave(*m_ctx.prompts, settingIniPath(), writeTreeFull(m_ctx.dataDir(), 0));
}

bool CategoryPanel::fileRows(QTreeWidgetItem *target, const RowList &dropped)
{
    if (!target || !m_ctx.collection) return false;
    if (isUserCategoryTree() && !m_ukUsable) return false;
    RowList rows;
    // Out-of-range numbers are dropped and duplicates removed: [5, 2, 5, 99] with 10 rows gives
    // [2, 5].
    for (int r : dropped)
        if (r >= 0 && r < m_ctx.collection->size()) rows.push_back(r);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.empty()) return false;

    std::vector<std::pair<QString, int>> pairs;
    // The user tree writes the folder number into UKNO. A category tree writes each level's value,
    // from the node up to the root, into the item that level groups by.
    if (isUserCategoryTree()) {
        pairs.emplace_back(target->data(0, RoleUKNO).toString(), int(UKNO));
    } else {
        for (const QTreeWidgetItem *i = target; i; i = i->parent())
            pairs.emplace_back(nodeValue(i), i->data(0, RoleKNoKey).toString().toInt());
    }

    auto failed = [this] {
        // A refused or failed write has told the user and asked for a reload.
        if (!m_ctx.reloadPending || !m_ctx.reloadPending()) m_ctx.prompts->error(kMoveFailed);
        return false;
    };
    // A reload asked for by one of the writes waits until the sequence ends.
    std::optional<FolderSession::Operation> sequence;
    if (m_ctx.session) sequence.emplace(*m_ctx.session);
    // The undo copy is saved once before any write; if it fails, nothing is written.
    if (!m_ctx.collection->SaveUndoCopy(QStringLiteral("分類の移動"))) return failed();
    for (const auto &[text, item] : pairs) {
        // A failed level stops the loop, and levels already written stay written.
        if (!fileableGroupItem(item)) continue;
        if (!m_ctx.collection->SetItemOnRows(item - 1, text, std::vector<int>(rows.begin(), rows.end())))
            return failed();
    }
    return true;
}

void CategoryPanel::moveFolder(QTreeWidgetItem *node, QTreeWidgetItem *target)
{
    if (!isUserCategoryTree() || !m_ukUsable || !node) return;
    if (!target) {
        m_ctx.prompts->information(kMoveRefused);
        return;
    }
    // A drop on the folder's own parent changes nothing.
    if (target == node->parent()) return;
    // The root stays the root, and a folder cannot go inside itself.
    bool inside = isRoot(node);
    for (const QTreeWidgetItem *p = target; p && !inside; p = p->parent()) inside = p == node;
    if (inside) {
        m_ctx.prompts->information(kMoveRefused);
        return;
    }
    QHash<QTreeWidgetItem *, bool> expansion;
    collectExpansion(node, expansion);
    m_building = true;
    QTreeWidgetItem *parent = node->parent();
    parent->takeChild(parent->indexOfChild(node));
    target->addChild(node);
    applyExpansion(expansion);
    target->setExpanded(true);
    m_tree->setCurrentItem(node);
    m_building = false;
    if (!saveUserCategories()) m_ctx.prompts->error(kMoveFailed);
    updateCommands();
}

int CategoryPanel::entryAfterCategoriesChanged(int shownNumber, const TKategorie &shown) const
{
    // Special entries are found by their number. Saved categories use their index as their number.
    const auto indexOfNumber = [this](int number) { return m_comTree->findData(number); };
    if (shownNumber == kUserCategoryNumber || shownNumber == kDefaultCategoryNumber) {
        const int i = indexOfNumber(shownNumber);
        // The default entry goes once the first category is saved: show that one.
        return i >= 0 ? i : (m_categories.empty() ? -1 : 0);
    }
    if (shownNumber < 0) return -1;
    // The same saved category, found by what it is rather than by its line:
    // a category saved or deleted before it has moved it. The old line wins
    // among equal ones; a renamed or changed category stays on its line.
    const auto same = [&](size_t i) {
        const TKategorie &k = m_categories[i];
        return k.Name == shown.Name && k.Select1 == shown.Select1 && k.Select2 == shown.Select2
               && k.Select3 == shown.Select3 && k.Select4 == shown.Select4 && k.Select5 == shown.Select5;
    };
    if (size_t(shownNumber) < m_categories.size() && same(size_t(shownNumber))) return shownNumber;
    for (size_t i = 0; i < m_categories.size(); ++i)
        if (same(i)) return int(i);
    for (size_t i = 0; i < m_categories.size(); ++i)
        if (m_categories[i].Name == shown.Name) return int(i);
    if (size_t(shownNumber) < m_categories.size()) return shownNumber;
    // With no saved category left, the default entry is shown.
    return m_categories.empty() ? indexOfNumber(kDefaultCategoryNumber) : 0;
}

void CategoryPanel::openCategoryDialog()
{
    // The shown category is copied before the dialog runs, since the dialog may rewrite the
    // categories file and its lines.
    const int shownNumber = currentChoiceNumber();
    const TKategorie shown = shownNumber >= 0 && size_t(shownNumber) < m_categories.size()
                                 ? m_categories[size_t(shownNumber)] : TKategorie{};
    {
        TfrmKategorieSave dlg(m_ctx.dataDir(), m_ctx.programIni(), *m_ctx.prompts, this);
        dlg.exec();
    }
    loadCategories();
    const int index = entryAfterCategoriesChanged(shownNumber, shown);
    m_building = true;
    m_comTree->setCurrentIndex(index);
    m_building = false;
    // The stored choice is an index into the selector: entries added or
    // removed before it move it.
    if (index != readTreeCaption(m_ctx.dataDir()))
        reportSave(*m_ctx.prompts, settingIniPath(), writeTreeCaption(m_ctx.dataDir(), index));
    rebuild();
    emit selectionChanged();
}

RowList CategoryPanel::volumesOfTitles(const std::vector<int> &titles, const TitleKeyShown &titleKeys) const
{
    RowList volumes;
    if (!m_ctx.collection || titles.empty()) return volumes;
    const Rows &rows = m_ctx.collection->rows();
    // The rows the title list was built from: those under the selected node.
    const bool useFilter = hasSelection();
    // Without a selected node, the filter is left empty and useFilter tells CollectVolumesOfTitles
    // to take rows from the whole collection.
    const RowFilter filter = useFilter ? treeFilter() : RowFilter{};
    // One pass through an index by title key, also for "すべて選択".
    CollectVolumesOfTitles(rows, titleKeys, titles, useFilter, filter, volumes);
    return volumes;
}

} // namespace korvel
