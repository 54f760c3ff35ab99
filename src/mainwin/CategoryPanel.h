#pragma once
// The category side of the category page: the selector comTree, the
// category-setup button, the tree toolbar and the tree, which is either
// built from the rows by a category or is the user-category folder tree.
#include "Categories.h"
#include "FolderSession.h"
#include "MainContext.h"
#include "RecordModel.h"
#include "UserCategories.h"
#include <QList>
#include <QWidget>
#include <vector>

class QAction;
class QComboBox;
class QMenu;
class QPushButton;
class QToolBar;
class QTreeWidgetItem;

namespace korvel {

class CategoryTreeView;

class CategoryPanel : public QWidget {
    Q_OBJECT
public:
    // Children: comTree (QComboBox), BtnKategorie, ToolBarTree, TreeView
    // (CategoryTreeView), PopupMenuTree.
    explicit CategoryPanel(MainContext &ctx, QWidget *parent = nullptr);

    // After LoadCollection: reads the categories into comTree and selects
    // the stored choice (TreeCaption); rebuild() then builds the tree.
    void loadForDataDir();
    // BuildCategoryTree: rebuilds the tree for the current choice and
    // reselects the node selected before (for the user-category tree this is
    // where LoadUserCategories runs). Does not emit selectionChanged; the
    // caller builds the title list.
    void rebuild();
    bool hasSelection() const;
    // TreeFilter of the selected node; rejects every row when none is selected.
    RowFilter treeFilter() const;
    // At FormClose: saves the user-category tree while it is shown.
    void saveOnClose();

    // For the main menu: "カテゴリー登録(&K)..." (mnuMainKategorie) and the
    // submenu "ユーザカテゴリー" (mnuMainUK) holding mnuMainUKNew,
    // mnuMainUKRename, mnuMainUKUp, mnuMainUKDown, mnuMainUKDelete,
    // mnuMainUKExpand and mnuMainUKCollapse.
    QList<QAction *> menuActions() const;
    // The tree toolbar's buttons (TBtnUKNew ... TBtnUKCollapse); they are
    // already on the panel's own toolbar ToolBarTree.
    QList<QAction *> toolbarActions() const;
    // The tree's pop-up menu (user-category tree only).
    QMenu *popupMenu() const { return m_popup; }

    // --- state and commands, public for the main window and tests ---
    int currentChoiceNumber() const;    // number of comTree's entry, -1 for none
    bool isUserCategoryTree() const { return m_shown == kUserCategoryNumber; }
    bool userCategoriesUsable() const { return m_ukUsable; }
    CategoryTreeView *tree() const { return m_tree; }
    QComboBox *selector() const { return m_comTree; }
    // The number of the selected folder, "0" outside the user-category tree:
    // the default user category of new entries.
    QString selectedUserCategory() const;
    // Texts of the selected node and its ancestors, root first.
    QStringList selectedPath() const;
    bool selectPath(const QStringList &texts);
    // Selects the deepest category node that holds the row (a book saved
    // while no node was selected shows in the title list); user categories
    // are left alone.
    bool selectNodeOf(const TBase &row);
    bool selectUserCategory(const QString &number);

    void createFolder();
    void renameFolder();
    void moveFolderUp();
    void moveFolderDown();
    void deleteFolder();
    void expandAll();
    void collapseAll();
    // Files rows under a node (TreeViewDragDrop for titles and volumes).
    bool fileRows(QTreeWidgetItem *target, const RowList &rows);
    // Moves a folder with its sub-tree under another one.
    void moveFolder(QTreeWidgetItem *node, QTreeWidgetItem *target);
    // Opens the category dialog and rebuilds afterwards; the selector keeps
    // the category it showed, and the stored choice follows its new index.
    void openCategoryDialog();
    // What a drag of titles from the title list carries: every volume of the
    // titles under the selected node (CollectVolumes with the tree filter).
    RowList volumesOfTitles(const std::vector<int> &titles, const TitleKeyShown &titleKeys) const;
    // SaveUserCategories of the shown tree (no-op outside it or on bad files).
    bool saveUserCategories();
    // Current user-category tree as data.
    UserCategoryForest userCategoryForest() const;

    // What the user-category commands depend on; the main window's command
    // states (commandStates) turn it into their enabled states.
    UserCategoryFacts userCategoryFacts() const;

signals:
    void selectionChanged();
    void commandsChanged();

private:
    void buildUi();
    void loadCategories();
    void comTreeChange(int index);
    void treeViewChange();
    void updateCommands();
    void buildCategoryNodes(const std::array<int, 5> &levels);
    void buildUserNodes(const UserCategoryForest &forest);
    QTreeWidgetItem *userItem(const UserCategoryNode &node) const;
    UserCategoryNode userNode(const QTreeWidgetItem *item) const;
    bool isRoot(const QTreeWidgetItem *item) const;
    void moveSibling(QTreeWidgetItem *item, int delta);
    QString kindName() const;
    QString settingIniPath() const;
    QString userCategoriesFailedMessage() const;
    // The selector entry that shows, after the categories were edited, what
    // entry `shownNumber` (holding `shown`) showed before.
    int entryAfterCategoriesChanged(int shownNumber, const TKategorie &shown) const;

    MainContext &m_ctx;
    QComboBox *m_comTree = nullptr;
    QPushButton *m_btnKategorie = nullptr;
    QToolBar *m_toolBar = nullptr;
    CategoryTreeView *m_tree = nullptr;
    QMenu *m_popup = nullptr;
    QMenu *m_ukMenu = nullptr;
    QAction *m_mnuKategorie = nullptr;

    // One command, three faces: main menu, toolbar and pop-up entry.
    struct Faces { QAction *menu = nullptr, *tool = nullptr, *popup = nullptr; };
    enum CommandId { New, Rename, Up, Down, Delete, Expand, Collapse, CommandCount };
    Faces m_cmd[CommandCount];

    std::vector<TKategorie> m_categories;
    int m_shown = -1;            // number of the choice the tree was built for
    bool m_ukUsable = false;     // user-category files loaded and consistent
    bool m_ukDirty = false;      // moved up/down since the last save
    bool m_ukSaveFailed = false; // the last save failed and was reported
    QString m_ukDir;             // folder the user-category tree came from
    bool m_building = false;
};

} // namespace korvel
