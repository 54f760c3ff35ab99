// The category panel over a real data folder: saved categories, the
// user-category commands, filing rows by dropping them, and bad files.
#include "CategoryPanel.h"
#include "CategoryTreeView.h"
#include "Collection.h"
#include "ListCommands.h"
#include "MainContext.h"
#include "RecordingPrompts.h"
#include "RowListModel.h"
#include "RowListView.h"
#include "RowLine.h"
#include "Settings.h"
#include "TextFile.h"
#include "TfrmKategorieSave.h"
#include "UserCategories.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <csignal>
#include <functional>
#include <memory>
#include <sys/resource.h>

using namespace korvel;

namespace {

// Describes one test row as strings, positionally kind, author, year, UKNO, title, so a brace list
// such as {"Novel", "Abe"} sets only kind and author. Empty title and UKNO get defaults in
// rowLine; other empty fields stay empty.
struct Spec {
    Spec(QString k = {}, QString a = {}, QString y = {}, QString u = {}, QString t = {})
        : kind(std::move(k)), author(std::move(a)), year(std::move(y)), ukno(std::move(u)), title(std::move(t)) {}
    QString kind, author, year, ukno, title;
};

// Builds one data-file line for row number n. An empty title becomes 本 followed by n, so titles
// differ from row to row unless the test sets one. A year also sets month 04 and day 01 so the
// first date is complete. An empty UKNO becomes "0", the user-category root, so rows start out
// unfiled.
QString rowLine(const Spec &s, int n)
{
    TBase row;
    row.setItem(Title, s.title.isEmpty() ? QStringLiteral("本%1").arg(n) : s.title);
    row.setItem(Kind, s.kind);
    row.setItem(Author1, s.author);
    row.setItem(FirstY, s.year);
    if (!s.year.isEmpty()) {
        row.setItem(FirstM, QStringLiteral("04"));
        row.setItem(FirstD, QStringLiteral("01"));
    }
    row.setItem(UKNO, s.ukno.isEmpty() ? QStringLiteral("0") : s.ukno);
    return FormatRowLine(row);
}

// Captions of the top-level items in column 0, in display order, for comparing the visible tree
// with a list.
QStringList topTexts(QTreeWidget *t)
{
    QStringList out;
    for (int i = 0; i < t->topLevelItemCount(); ++i) out << t->topLevelItem(i)->text(0);
    return out;
}

// Same as topTexts, for the direct children of one item only, not deeper levels.
QStringList childTexts(QTreeWidgetItem *item)
{
    QStringList out;
    for (int i = 0; i < item->childCount(); ++i) out << item->child(i)->text(0);
    return out;
}

// Walks the tree by caption, one path element per level, taking the first match at each level. It
// returns null as soon as a level has no match; an empty path also returns null because cur is
// never set. For example {"Novel", "Aoki"} finds the top-level Novel node, then its child Aoki.
QTreeWidgetItem *find(QTreeWidget *t, const QStringList &path)
{
    QTreeWidgetItem *cur = nullptr;
    for (const QString &text : path) {
        QTreeWidgetItem *next = nullptr;
        const int n = cur ? cur->childCount() : t->topLevelItemCount();
        for (int i = 0; i < n && !next; ++i) {
            QTreeWidgetItem *c = cur ? cur->child(i) : t->topLevelItem(i);
            if (c->text(0) == text) next = c;
        }
        if (!next) return nullptr;
        cur = next;
    }
    return cur;
}

// Files written while this lives fail: a size limit stops the write itself
// (the tests run as root, which permissions would not stop).
class WritesFail {
public:
    // Saves the current file-size limit and SIGXFSZ handler, then ignores the signal before
    // lowering the limit. That way a write past the limit fails with an error instead of ending
    // the process. Only the soft limit is set to 0; the hard limit is kept, so the destructor can
    // raise it again.
    WritesFail()
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit none = m_old;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
    }
    // Restores the old limit and handler so writes later in the same test succeed again; tests
    // scope an instance in braces for exactly the calls that should fail.
    ~WritesFail()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    // Limits in force before construction, zero-filled until getrlimit fills them.
    struct rlimit m_old {};
    void (*m_handler)(int) = nullptr;
};

} // namespace

// Each slot gets a fresh temporary home from init, and builds its collection and panel through
// open. cleanup releases the panel before the collection it was built over.
class TestCategories : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_home;
    // Data folder inside the temporary home; every file the tests read or write lives here.
    QString m_data;
    // Records each prompt the code under test shows; script holds the answers it gives, in order.
    test::RecordingPrompts m_prompts;
    // Owned here and handed to the panel only by pointer through m_ctx.
    std::unique_ptr<Collection> m_coll;
    // Rebuilt from scratch by open, so nothing carries over from an earlier open in the same test.
    MainContext m_ctx;
    // Recreated by open; helpers look widgets up through it each time, so they always reach the
    // current panel.
    std::unique_ptr<CategoryPanel> m_panel;
    // The list a drag comes from: the tree takes rows from the program's own lists only.
    RowListView m_source{QStringLiteral("ListViewDetails")};

    // Writes the rows as BaseData.dat with row i numbered i, which is why passing and the drop
    // strings use list positions. It then loads the collection and builds the panel.
    // loadForDataDir reads the saved files before rebuild fills the tree. Calling it a second time
    // replaces the collection and the panel.
    void open(const QList<Spec> &rows)
    {
        QStringList lines;
        for (int i = 0; i < rows.size(); ++i) lines << rowLine(rows[i], i);
        QVERIFY(writeLines(QDir(m_data).filePath("BaseData.dat"), lines));
        m_coll = std::make_unique<Collection>(m_prompts);
        m_coll->setDataDir(m_data);
        QVERIFY(m_coll->LoadCollection().ok);
        m_ctx = MainContext{};
        m_ctx.prompts = &m_prompts;
        m_ctx.collection = m_coll.get();
        m_ctx.homeDir = m_home->path();
        m_ctx.tempDir = m_home->path() + "/temp";
        m_panel = std::make_unique<CategoryPanel>(m_ctx);
        m_panel->loadForDataDir();
        m_panel->rebuild();
    }
    // Looked up by object name on every call rather than cached, so it stays valid after open
    // replaces the panel.
    QTreeWidget *tree() const { return m_panel->findChild<QTreeWidget *>("TreeView"); }
    QComboBox *combo() const { return m_panel->findChild<QComboBox *>("comTree"); }
    // The action with the state the main window would give it on the
    // category page.
    QAction *action(const char *name) const
    {
        WindowFacts facts;
        facts.userCategories = m_panel->userCategoryFacts();
        applyCommandStates(m_panel.get(), commandStates({}, facts));
        return m_panel->findChild<QAction *>(name);
    }
    // Row numbers of every loaded row that the current tree filter accepts, in collection order.
    // It is empty while no node is selected, as the first test shows.
    std::vector<int> passing() const
    {
        std::vector<int> out;
        const RowFilter f = m_panel->treeFilter();
        for (const TBase &r : m_coll->rows())
            if (f(r)) out.push_back(r.BRNO);
        return out;
    }
    // UKNO of every row as stored in the data file.
    QStringList storedUkno() const
    {
        Rows rows;
        readRowFile(QDir(m_data).filePath("BaseData.dat"), rows);
        QStringList out;
        for (const TBase &r : rows) out << r.itemString(UKNO);
        return out;
    }
    // Picks the entry by its data, not its index, because the user-category entry moves when saved
    // categories are added or removed.
    void chooseUserCategories()
    {
        combo()->setCurrentIndex(combo()->findData(kUserCategoryNumber));
        QVERIFY(m_panel->isUserCategoryTree());
    }
    // Drops row numbers onto an item as a drag from one of our lists does.
    // (A synthetic drop event has no source: that is a drag from outside.)
    void dropRows(QTreeWidgetItem *target, const QString &rows)
    {
        QMimeData mime;
        mime.setData(kRowsMimeType, rows.toLatin1());
        dropMime(target, &mime);
    }
    // Scrolls the target into view so its rectangle lies in the viewport, then drops at its
    // centre. The source defaults to m_source, one of the program's lists; the drop must report
    // that it was filed.
    void dropMime(QTreeWidgetItem *target, const QMimeData *mime, QObject *source = nullptr)
    {
        tree()->scrollToItem(target);
        const QPoint pos = tree()->visualItemRect(target).center();
        QVERIFY(m_panel->tree()->dropRows(source ? source : &m_source, mime, pos));
    }

private slots:
    // A new temporary dir per test, with the data and temp folders that open points the context
    // at. Both the prompt history and the scripted answers are cleared, so counts start at zero.
    void init()
    {
        m_home = std::make_unique<QTemporaryDir>();
        m_data = m_home->path() + "/data";
        QDir().mkpath(m_data);
        QDir().mkpath(m_home->path() + "/temp");
        m_prompts.clear();
        m_prompts.script.clear();
    }
    // Panel first, then the collection, so the panel never outlives the rows it was built over.
    void cleanup()
    {
        m_panel.reset();
        m_coll.reset();
    }

    // One saved category with two levels. The expected tree shows kinds at the top and authors
    // below them.
    void savedCategoryBuildsTreeAndFilters()
    {
        QVERIFY(writeLines(QDir(m_data).filePath("Kategorie.dat"), {"分類と作者,12,6,,,"}));
        // Row 1 is a Novel with no author: it adds no author node, yet the Novel filter still
        // passes it, giving rows 0, 1 and 4 further down. Row 2 has no kind, so Baba sits under
        // the node for rows without a kind.
        open({{"Novel", "Abe"}, {"Novel", ""}, {"", "Baba"}, {"Comic", "Chiba"}, {"Novel", "Aoki"}});
        QCOMPARE(combo()->count(), 2);
        QCOMPARE(combo()->itemText(0), QString("分類と作者"));
        // The combo lists saved categories first, then the user-category entry last.
        QCOMPARE(combo()->itemText(1), QString("ユーザーカテゴリー"));
        QCOMPARE(combo()->currentIndex(), 0);
        // Rows without a kind are grouped under a named node.
        QCOMPARE(topTexts(tree()), (QStringList{"(未分類)", "Comic", "Novel"}));
        QCOMPARE(childTexts(tree()->topLevelItem(0)), QStringList{"Baba"});
        QCOMPARE(childTexts(find(tree(), {"Novel"})), (QStringList{"Abe", "Aoki"}));

        QVERIFY(!m_panel->hasSelection());
        // Nothing is selected yet, so no row passes.
        QCOMPARE(passing(), std::vector<int>{});
        QSignalSpy changed(m_panel.get(), &CategoryPanel::selectionChanged);
        tree()->setCurrentItem(find(tree(), {"Novel"}));
        // A single selection change is announced exactly once.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(passing(), (std::vector<int>{0, 1, 4}));
        tree()->setCurrentItem(find(tree(), {"(未分類)"}));
        QCOMPARE(passing(), std::vector<int>{2});
        QCOMPARE(m_panel->selectedPath(), QStringList{""}); // the value, not the caption
        m_panel->rebuild();
        QCOMPARE(tree()->currentItem()->text(0), QString("(未分類)"));

        // A rebuild keeps the selected node; user-category commands stay off.
        tree()->setCurrentItem(find(tree(), {"Novel", "Aoki"}));
        m_panel->rebuild();
        QCOMPARE(m_panel->selectedPath(), (QStringList{"Novel", "Aoki"}));
        QCOMPARE(passing(), std::vector<int>{4});
        // Off because the combo shows a saved category, not the user-category tree.
        QVERIFY(!action("mnuMainUKNew")->isEnabled());
        QVERIFY(!action("mnuMainUK")->isEnabled());
    }

    void defaultAndDateYearCategories()
    {
        // The second entry's level is not a number; it still gets a combo entry, used below.
        QVERIFY(writeLines(QDir(m_data).filePath("Kategorie.dat"), {"発行年,26,,,,", "bad,x,,,,"}));
        open({{"K", "", "2003"}, {"K", "", "2001"}, {"K", "", "2003"}, {"K", "", ""}});
        // Years 2003, 2001, 2003 and empty give sorted year nodes plus the node for the empty
        // value; selecting 2003 passes rows 0 and 2.
        QCOMPARE(topTexts(tree()), (QStringList{"(未分類)", "2001", "2003"}));
        tree()->setCurrentItem(find(tree(), {"2003"}));
        QCOMPARE(passing(), (std::vector<int>{0, 2}));

        // A category whose only level is not a number shows an empty tree.
        combo()->setCurrentIndex(1);
        QCOMPARE(tree()->topLevelItemCount(), 0);
        // Switching the combo stores its index as TreeCaption at once.
        QCOMPARE(readTreeCaption(m_data), 1);

        // Without saved categories the default category groups by kind.
        QVERIFY(QFile::remove(QDir(m_data).filePath("Kategorie.dat")));
        m_panel->loadForDataDir();
        m_panel->rebuild();
        QCOMPARE(combo()->itemText(0), QString("分類(初期値)"));
        QCOMPARE(combo()->itemData(0).toInt(), 100);
        QCOMPARE(combo()->currentIndex(), 1); // TreeCaption 1 is now the user-category tree
        combo()->setCurrentIndex(0);
        QCOMPARE(topTexts(tree()), QStringList{"K"});
    }

    void userCategoryCommands()
    {
        open({{"A"}, {"B"}, {"C"}, {"D"}});
        chooseUserCategories();
        QCOMPARE(topTexts(tree()), QStringList{"コルベルPlus"});
        // Choosing the tree writes UKNO.dat holding only the root's number.
        QCOMPARE(readLines(QDir(m_data).filePath("UKNO.dat")), QStringList{"0"});
        // With no node selected, New is off while Expand is on.
        QVERIFY(!action("mnuMainUKNew")->isEnabled());
        QVERIFY(action("mnuMainUKExpand")->isEnabled());

        QTreeWidgetItem *root = tree()->topLevelItem(0);
        tree()->setCurrentItem(root);
        QVERIFY(action("mnuMainUKNew")->isEnabled());
        QVERIFY(action("TBtnUKNew")->isEnabled());
        QVERIFY(action("PmnuUKNew")->isEnabled());
        // On the root, rename, delete and moving are all off; each check names its action on
        // failure.
        for (const char *name : {"mnuMainUKRename", "mnuMainUKDelete", "mnuMainUKUp", "TBtnUKDown", "PmnuUKDelete"})
            QVERIFY2(!action(name)->isEnabled(), name);
        QCOMPARE(passing(), (std::vector<int>{0, 1, 2, 3}));

        // Create: numbered by the first free number, saved at once.
        action("mnuMainUKNew")->trigger();
        QTreeWidgetItem *f1 = tree()->currentItem();
        QCOMPARE(f1->text(0), QString("新しいフォルダ"));
        // Folder 1 is free, so it is used. UKNO.dat below lists every folder number in use, root
        // included.
        QCOMPARE(m_panel->selectedUserCategory(), QString("1"));
        QVERIFY(action("mnuMainUKDelete")->isEnabled());
        QCOMPARE(readLines(QDir(m_data).filePath("UKNO.dat")), (QStringList{"0", "1"}));
        f1->setText(0, "漫画");                     // as a finished edit does
        action("TBtnUKNew")->trigger();             // sub-folder of 漫画
        QTreeWidgetItem *f2 = tree()->currentItem();
        f2->setText(0, "少年");
        // From the root again: the third folder is a sibling of 漫画 and is numbered 3.
        tree()->setCurrentItem(root);
        action("PmnuUKNew")->trigger();
        tree()->currentItem()->setText(0, "小説");
        QCOMPARE(readLines(QDir(m_data).filePath("UKNO.dat")), (QStringList{"0", "1", "2", "3"}));
        QCOMPARE(childTexts(root), (QStringList{"漫画", "小説"}));

        // The root keeps its name.
        root->setText(0, "別名");
        QCOMPARE(root->text(0), QString("コルベルPlus"));

        // Up and down among siblings; written at the next save occasion.
        action("mnuMainUKUp")->trigger();
        QCOMPARE(childTexts(root), (QStringList{"小説", "漫画"}));
        action("mnuMainUKUp")->trigger();
        QCOMPARE(childTexts(root), (QStringList{"小説", "漫画"}));
        action("mnuMainUKDown")->trigger();
        QCOMPARE(childTexts(root), (QStringList{"漫画", "小説"}));
        QCOMPARE(childTexts(find(tree(), {"コルベルPlus", "漫画"})), QStringList{"少年"});
        QCOMPARE(m_panel->selectedPath(), (QStringList{"コルベルPlus", "小説"}));
        // The set of folder numbers did not change, so UKNO.dat reads the same after saving.
        m_panel->saveOnClose();
        QCOMPARE(readLines(QDir(m_data).filePath("UKNO.dat")), (QStringList{"0", "1", "2", "3"}));

        // Expand and collapse store TreeFull.
        action("mnuMainUKCollapse")->trigger();
        QCOMPARE(readTreeFull(m_data), 0);
        QVERIFY(root->isExpanded());
        QVERIFY(!find(tree(), {"コルベルPlus", "漫画"})->isExpanded());
        action("TBtnUKExpand")->trigger();
        QCOMPARE(readTreeFull(m_data), 1);
        QVERIFY(find(tree(), {"コルベルPlus", "漫画"})->isExpanded());

        // A reload shows the same tree and reselects by number.
        tree()->setCurrentItem(find(tree(), {"コルベルPlus", "漫画", "少年"}));
        m_panel->rebuild();
        QCOMPARE(m_panel->selectedUserCategory(), QString("2"));
        QCOMPARE(m_panel->selectedPath(), (QStringList{"コルベルPlus", "漫画", "少年"}));
    }

    void dropFilesRowsAndDeleteMovesBranchToRoot()
    {
        // Row 4 is filed under number 7, which no folder has; later steps show it is left alone
        // throughout.
        open({{"A"}, {"B"}, {"C"}, {"D"}, {"E", "", "", "7"}});
        chooseUserCategories();
        QTreeWidgetItem *root = tree()->topLevelItem(0);
        tree()->setCurrentItem(root);
        m_panel->createFolder();                          // 1
        m_panel->createFolder();                          // 2, inside 1
        tree()->setCurrentItem(root);
        m_panel->createFolder();                          // 3
        // Three folders: 1 and 3 under the root, 2 inside 1.
        QCOMPARE(readLines(QDir(m_data).filePath("UKNO.dat")), (QStringList{"0", "1", "2", "3"}));
        tree()->expandAll();

        // One drop is one announced change, whatever number of items it sets.
        QSignalSpy refreshed(m_coll.get(), &Collection::rowsChanged);
        QTreeWidgetItem *f1 = find(tree(), {"コルベルPlus", "新しいフォルダ"});
        QTreeWidgetItem *f2 = f1->child(0);
        dropRows(f1, "0,1");
        QCOMPARE(refreshed.count(), 1);
        // A drop also leaves an Undo.dat in the data folder.
        QVERIFY(QFile::exists(QDir(m_data).filePath("Undo.dat")));
        dropRows(f2, "2");
        // Out-of-range numbers from a stale drag are ignored.
        dropRows(tree()->topLevelItem(0)->child(1), "3,99");
        // Rows 0 and 1 are in 1, row 2 in 2, row 3 in 3, and row 4 still in 7.
        QCOMPARE(storedUkno(), (QStringList{"1", "1", "2", "3", "7"}));
        QCOMPARE(m_prompts.shown.size(), size_t(0));

        tree()->setCurrentItem(f1);
        QCOMPARE(passing(), (std::vector<int>{0, 1}));   // not the rows of sub-folder 2
        tree()->setCurrentItem(f2);
        QCOMPARE(passing(), std::vector<int>{2});

        // Deleting the root is refused; a "No" keeps the folder.
        tree()->setCurrentItem(root);
        m_panel->deleteFolder();
        QCOMPARE(m_prompts.texts(), QStringList{"このフォルダは削除できません"});
        m_prompts.clear();
        tree()->setCurrentItem(f1);
        // The scripted answer declines the confirmation.
        m_prompts.script = {Prompts::Answer::No};
        action("PmnuUKDelete")->trigger();
        QCOMPARE(m_prompts.texts(), QStringList{"削除してよろしいですか"});
        QCOMPARE(storedUkno(), (QStringList{"1", "1", "2", "3", "7"}));

        // Yes: the whole branch goes, its rows return to the root.
        m_prompts.clear();
        tree()->setCurrentItem(f1);
        // The Delete key takes the same confirmed path as the menu command, and the script is now
        // empty.
        QTest::keyClick(tree(), Qt::Key_Delete);
        QCOMPARE(m_prompts.texts(), QStringList{"削除してよろしいですか"});
        // Rows of folders 1 and 2 go back to 0. Row 3 stays in the surviving folder 3, row 4 stays
        // in 7, and UKNO.dat keeps only 0 and 3.
        QCOMPARE(storedUkno(), (QStringList{"0", "0", "0", "3", "7"}));
        QCOMPARE(childTexts(tree()->topLevelItem(0)), QStringList{"新しいフォルダ"});
        QCOMPARE(readLines(QDir(m_data).filePath("UKNO.dat")), (QStringList{"0", "3"}));
        tree()->setCurrentItem(tree()->topLevelItem(0));
        // The root passes only rows numbered 0, not row 4, which is filed under 7.
        QCOMPARE(passing(), (std::vector<int>{0, 1, 2}));
    }

    void dropOnCategoryNodeSetsItsItems()
    {
        // Same two-level category as the first test, kinds over authors.
        QVERIFY(writeLines(QDir(m_data).filePath("Kategorie.dat"), {"KA,12,6,,,"}));
        open({{"Novel", "Abe"}, {"Comic", "Chiba"}, {"Comic", ""}});
        // Dropping on a kind node sets only the kind. Row 1 becomes a Novel and keeps author
        // Chiba; row 2 becomes a Novel and keeps its empty author.
        dropRows(find(tree(), {"Novel"}), "1");
        dropRows(find(tree(), {"Novel"}), "2");
        m_panel->rebuild();
        tree()->expandAll();
        // The tree is rebuilt and found again before this drop, which targets the Novel/Abe node.
        // Dropping on an author node sets both levels, so row 2 gains author Abe.
        dropRows(find(tree(), {"Novel", "Abe"}), "2");
        Rows rows;
        readRowFile(QDir(m_data).filePath("BaseData.dat"), rows);
        QCOMPARE(rows[1].itemString(Kind), QString("Novel"));
        QCOMPARE(rows[1].itemString(Author1), QString("Chiba"));
        QCOMPARE(rows[2].itemString(Author1), QString("Abe"));
    }

    void folderDragMovesSubtree()
    {
        open({{"A"}});
        chooseUserCategories();
        QTreeWidgetItem *root = tree()->topLevelItem(0);
        tree()->setCurrentItem(root);
        // Folder 1 named A and folder 2 named B under the root; folder 3, C, is created while B is
        // current, so it goes inside B.
        m_panel->createFolder();     // 1
        QTreeWidgetItem *a = tree()->currentItem();
        a->setText(0, "A");
        tree()->setCurrentItem(root);
        m_panel->createFolder();     // 2
        QTreeWidgetItem *b = tree()->currentItem();
        b->setText(0, "B");
        m_panel->createFolder();     // 3 inside B
        QTreeWidgetItem *c = tree()->currentItem();
        c->setText(0, "C");

        // B moves under A with its child C. UKNO.dat keeps the same numbers, and the saved file,
        // read back, has B under A.
        m_panel->moveFolder(b, a);
        QCOMPARE(childTexts(root), QStringList{"A"});
        QCOMPARE(childTexts(a), QStringList{"B"});
        QCOMPARE(childTexts(b), QStringList{"C"});
        QCOMPARE(readLines(QDir(m_data).filePath("UKNO.dat")), (QStringList{"0", "1", "2", "3"}));
        const UserCategoryLoad load = LoadUserCategories(m_data, m_prompts);
        QCOMPARE(load.forest[0].children[0].children[0].text, QString("B"));

        // Moving into the current parent is a silent no-op. A null target, a move into the
        // folder's own sub-tree and moving the root are each refused with one message.
        m_panel->moveFolder(b, a);                     // already its parent: nothing
        QVERIFY(m_prompts.shown.empty());
        m_panel->moveFolder(b, nullptr);
        m_panel->moveFolder(a, c);                     // into its own sub-tree
        m_panel->moveFolder(root, a);
        QCOMPARE(m_prompts.texts(), (QStringList{"この移動はできません。", "この移動はできません。",
                                                 "この移動はできません。"}));
        QCOMPARE(childTexts(a), QStringList{"B"});
    }

    void mismatchingFilesDisableCommands()
    {
        // The saved folder file holds folders 1 and 2, but UKNO.dat lists only 0 and 1, so the
        // files disagree at open.
        UserCategoryForest f = defaultUserCategoryTree();
        f[0].children = {{"A", 43, 35, "1", {}}, {"B", 43, 35, "2", {}}};
        QVERIFY(SaveUserCategories(m_data, f));
        QVERIFY(writeLines(QDir(m_data).filePath("UKNO.dat"), {"0", "1"}));
        // With no saved categories, index 1 is the user-category tree, so open shows it straight
        // away.
        QVERIFY(writeTreeCaption(m_data, 1));   // no saved categories: index 1 is the user tree
        open({{"A", "", "", "1"}, {"B"}});
        // The disagreement is reported once, and the tree is still shown.
        QCOMPARE(m_prompts.texts(), QStringList{"ユーザーカテゴリーファイルが不正です"});
        QVERIFY(m_panel->isUserCategoryTree());
        QCOMPARE(topTexts(tree()), QStringList{"コルベルPlus"});

        tree()->setCurrentItem(tree()->topLevelItem(0)->child(0));
        // Every user-category command is off, even with a folder selected, and no row passes the
        // filter.
        for (const char *name : {"mnuMainUK", "mnuMainUKNew", "mnuMainUKRename", "mnuMainUKDelete",
                                 "mnuMainUKExpand", "TBtnUKNew", "PmnuUKDelete"})
            QVERIFY2(!action(name)->isEnabled(), name);
        QCOMPARE(passing(), std::vector<int>{});
        // Commands, drops and save occasions leave the files alone.
        m_panel->createFolder();
        m_panel->deleteFolder();
        QVERIFY(!m_panel->fileRows(tree()->topLevelItem(0), {0}));
        m_panel->saveOnClose();
        // Gaining and losing focus is also a save occasion for the panel.
        tree()->setFocus();
        tree()->clearFocus();
        QCOMPARE(readLines(QDir(m_data).filePath("UKNO.dat")), (QStringList{"0", "1"}));
        QCOMPARE(storedUkno(), (QStringList{"1", "0"}));
        QCOMPARE(countNodes(m_panel->userCategoryForest()), 3);
    }

    void categoryDialog()
    {
        open({{"K"}});
        const QString ini = m_ctx.programIni();
        // Icon setting 2 is stored as 3 before the dialog opens, and the dialog shows it in
        // ComboBoxEx2.
        QVERIFY(writeTreeViewIcon(ini, 2, 3));
        TfrmKategorieSave dlg(m_data, ini, m_prompts);
        auto *name = dlg.findChild<QLineEdit *>("txtName");
        auto *level1 = dlg.findChild<QComboBox *>("ComboBox1");
        auto *level2 = dlg.findChild<QComboBox *>("ComboBox2");
        auto *del = dlg.findChild<QPushButton *>("BtnDelete");
        QCOMPARE(dlg.findChild<QComboBox *>("ComboBoxEx2")->currentIndex(), 3);
        // The level box offers 41 choices; item 26 is shown with the caption checked here.
        QCOMPARE(level1->count(), 41);
        QCOMPARE(level1->itemText(level1->findData(26)), QString("初版発行日－年"));
        QVERIFY(!del->isEnabled());

        // Saving with no name and no first level is refused with a message and writes nothing.
        dlg.findChild<QPushButton *>("BtnSave")->click();
        QCOMPARE(m_prompts.texts(), QStringList{"「カテゴリー名」,「１」は必ず設定して下さい"});
        QVERIFY(!QFile::exists(QDir(m_data).filePath("Kategorie.dat")));

        name->setText("作者別");
        level1->setCurrentIndex(level1->findData(6));
        level2->setCurrentIndex(level2->findData(13));
        // A save writes name and levels as one line; unset levels stay empty fields. The saved
        // entry becomes selected, which enables Delete.
        dlg.BtnSaveClick();
        QCOMPARE(readLines(QDir(m_data).filePath("Kategorie.dat")), QStringList{"作者別,6,13,,,"});
        QVERIFY(del->isEnabled());
        level2->setCurrentIndex(0);
        dlg.BtnSaveClick();   // replaces the selected one
        QCOMPARE(readLines(QDir(m_data).filePath("Kategorie.dat")), QStringList{"作者別,6,,,,"});
        // New clears the boxes and the selection, so the next save appends instead of replacing.
        dlg.BtnNewClick();
        QVERIFY(name->text().isEmpty());
        QVERIFY(!del->isEnabled());
        name->setText("分類");
        level1->setCurrentIndex(level1->findData(12));
        dlg.BtnSaveClick();
        QCOMPARE(dlg.categories().size(), size_t(2));
        dlg.selectCategory(0);
        QCOMPARE(name->text(), QString("作者別"));
        QCOMPARE(level1->currentData().toInt(), 6);
        // Deleting the selected first entry leaves only 分類 in the file.
        dlg.BtnDeleteClick();
        QCOMPARE(readLines(QDir(m_data).filePath("Kategorie.dat")), QStringList{"分類,12,,,,"});

        // Closing the dialog saves icon setting 1 from ComboBoxEx1 and keeps setting 2 at 3.
        dlg.findChild<QComboBox *>("ComboBoxEx1")->setCurrentIndex(2);
        dlg.findChild<QPushButton *>("BtnClose")->click();
        QCOMPARE(readTreeViewIcon(ini, 1), 2);
        QCOMPARE(readTreeViewIcon(ini, 2), 3);
    }

    void edgeScrollWhileDragging()
    {
        QList<Spec> rows;
        // 200 kinds with zero-padded names, e.g. K007, sort in order and make the tree taller than
        // the panel.
        for (int i = 0; i < 200; ++i) rows << Spec{QStringLiteral("K%1").arg(i, 3, 10, QChar('0'))};
        open(rows);
        m_panel->resize(200, 150);
        m_panel->show();
        auto *view = m_panel->findChild<CategoryTreeView *>("TreeView");
        const int before = view->verticalScrollBar()->value();
        // No scrolling away from the edges. Near the bottom edge it scrolls down, near the top it
        // scrolls back up by the same step.
        QVERIFY(!view->scrollStepNear(view->viewport()->rect().center()));
        QVERIFY(view->scrollStepNear(QPoint(20, view->viewport()->height() - 3)));
        QVERIFY(view->verticalScrollBar()->value() > before);
        QVERIFY(view->scrollStepNear(QPoint(20, 2)));
        QCOMPARE(view->verticalScrollBar()->value(), before);
    }

    // Rows dropped from outside the program (no source) or from a widget
    // that is not one of our lists are not filed.
    void rowDropsFromOutsideTheProgramAreRefused()
    {
        open({{"A"}, {"B"}});
        chooseUserCategories();
        tree()->setCurrentItem(tree()->topLevelItem(0));
        m_panel->createFolder();
        QTreeWidgetItem *folder = tree()->currentItem();
        QMimeData mime;
        // A separate folder, number 1, is the target; the rows still sit in the root.
        mime.setData(kRowsMimeType, "0,1");
        const QPoint pos = tree()->visualItemRect(folder).center();
        QDragEnterEvent enter(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree()->viewport(), &enter);
        // A synthetic drag enter has no source widget, so the tree does not accept it; the drop
        // event is sent anyway and must file nothing.
        QVERIFY(!enter.isAccepted());
        QDropEvent drop(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tree()->viewport(), &drop);
        QWidget notAList;
        QVERIFY(!m_panel->tree()->dropRows(&notAList, &mime, pos));
        QVERIFY(!m_panel->tree()->dropRows(nullptr, &mime, pos));
        // Neither rejected path changed the rows or left an Undo.dat.
        QCOMPARE(storedUkno(), (QStringList{"0", "0"}));
        QVERIFY(!QFile::exists(QDir(m_data).filePath("Undo.dat")));
        // The same drop from one of our lists is filed.
        QVERIFY(m_panel->tree()->dropRows(&m_source, &mime, pos));
        QCOMPARE(storedUkno(), (QStringList{"1", "1"}));
    }

    // A title dragged from the title list carries every volume of the title
    // that the title list was built from (the rows under the selected node).
    void droppedTitleFilesAllItsVolumes()
    {
        // Three rows share the title 甲, but row 3 is filed under 5, so it lies outside the root's
        // rows.
        open({{"", "", "", "", "甲"}, {"", "", "", "", "乙"}, {"", "", "", "", "甲"}, {"", "", "", "5", "甲"}});
        chooseUserCategories();
        QTreeWidgetItem *root = tree()->topLevelItem(0);
        tree()->setCurrentItem(root);
        m_panel->createFolder();
        QTreeWidgetItem *folder = tree()->currentItem();
        tree()->setCurrentItem(root);

        TitleKeyShown keys{};
        keys[0] = true;
        // With only the title key shown, one row stands for each title, the first one found; here
        // 0 for 甲 and 1 for 乙.
        RowList titles = BuildTitleList(m_coll->rows(), keys, m_panel->treeFilter());
        QCOMPARE(titles, (RowList{0, 1}));
        RowListModel model(&m_coll->rows());
        model.setColumns({Title}, {"タイトル"});
        model.setRows(titles);
        RowListView titleList(QStringLiteral("ListViewBase"));
        titleList.setModel(&model);
        // Drags from this list carry the volumes of the selected titles, looked up through the
        // panel with the same keys and the current tree filter.
        titleList.setDragRows([&](const std::vector<int> &t) { return m_panel->volumesOfTitles(t, keys); });
        titleList.selectRow(0);
        std::unique_ptr<QMimeData> mime(titleList.dragMimeData());
        // Title 甲 yields rows 0 and 2, not row 3, which is outside the selected node.
        QCOMPARE(CategoryTreeView::rowsFromMime(mime.get()), (RowList{0, 2}));
        // Several titles at once are collected in one pass, with the same
        // rows as title by title.
        titleList.selectAll();
        std::unique_ptr<QMimeData> all(titleList.dragMimeData());
        QCOMPARE(CategoryTreeView::rowsFromMime(all.get()), (RowList{0, 2, 1}));

        dropMime(folder, mime.get(), &titleList);
        // Rows 0 and 2 go to folder 1; row 3 keeps 5.
        QCOMPARE(storedUkno(), (QStringList{"1", "0", "1", "5"}));

        // Key items are compared one by one: "ab"+"c" is not "a"+"bc".
        open({{"", "c", "", "", "ab"}, {"", "bc", "", "", "a"}, {"", "c", "", "", "ab"}});
        chooseUserCategories();
        tree()->setCurrentItem(tree()->topLevelItem(0));
        keys[2] = true; // Author1
        // With the author key added, rows 0 and 2 match each other but not row 1. A title listed
        // twice gives its volumes once.
        QCOMPARE(m_panel->volumesOfTitles({0, 2}, keys), (RowList{0, 2}));
        QCOMPARE(m_panel->volumesOfTitles({1, 1}, keys), RowList{1});
    }

    void keyboardMovesKeepTheCurrentNodeInView()
    {
        QList<Spec> rows;
        // Same 200 kinds as the scrolling test, enough that keyboard moves must scroll.
        for (int i = 0; i < 200; ++i) rows << Spec{QStringLiteral("K%1").arg(i, 3, 10, QChar('0'))};
        open(rows);
        m_panel->resize(200, 150);
        m_panel->show();
        // Visibility checks need the panel actually on screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
        tree()->setFocus();
        tree()->setCurrentItem(tree()->topLevelItem(0));
        const auto currentShown = [this] {
            return tree()->viewport()->rect().contains(tree()->visualItemRect(tree()->currentItem()));
        };
        // Thirty Down presses land on the 31st top-level node. After each kind of move the current
        // node's whole rectangle must lie inside the viewport.
        for (int i = 0; i < 30; ++i) QTest::keyClick(tree(), Qt::Key_Down);
        QCOMPARE(tree()->indexOfTopLevelItem(tree()->currentItem()), 30);
        QVERIFY(currentShown());
        for (int i = 0; i < 5; ++i) QTest::keyClick(tree(), Qt::Key_PageDown);
        QVERIFY(tree()->indexOfTopLevelItem(tree()->currentItem()) > 40);
        QVERIFY(currentShown());
        QTest::keyClick(tree(), Qt::Key_End);
        QVERIFY(currentShown());
    }

    void deleteKeyOnTheUserCategoryRootSaysItStays()
    {
        open({{"A"}});
        chooseUserCategories();
        tree()->setCurrentItem(tree()->topLevelItem(0));
        // The key path refuses like the command does, and the root remains.
        QTest::keyClick(tree(), Qt::Key_Delete);
        QCOMPARE(m_prompts.texts(), QStringList{"このフォルダは削除できません"});
        QCOMPARE(topTexts(tree()), QStringList{"コルベルPlus"});
    }

    // TreeCaption is an index into the selector: categories saved or deleted
    // in the dialog must not leave it on another entry.
    void storedCategoryChoiceFollowsItsEntry()
    {
        QVERIFY(writeLines(QDir(m_data).filePath("Kategorie.dat"), {"甲,12,,,,"}));
        open({{"K", "X"}});
        chooseUserCategories();
        // Index 1 is the user-category entry, behind the one saved category.
        QCOMPARE(readTreeCaption(m_data), 1);
        // A zero-delay timer runs inside the modal loop of openCategoryDialog. It finds the open
        // dialog, applies the steps, then accepts it. steps is captured by reference, which holds
        // because openCategoryDialog returns only after the dialog is accepted.
        const auto runDialog = [this](const std::function<void(TfrmKategorieSave &)> &steps) {
            QTimer::singleShot(0, this, [&steps] {
                auto *dlg = qobject_cast<TfrmKategorieSave *>(QApplication::activeModalWidget());
                QVERIFY(dlg);
                steps(*dlg);
                dlg->accept();
            });
            m_panel->openCategoryDialog();
        };
        runDialog([](TfrmKategorieSave &dlg) {
            dlg.findChild<QLineEdit *>("txtName")->setText("乙");
            auto *level1 = dlg.findChild<QComboBox *>("ComboBox1");
            level1->setCurrentIndex(level1->findData(6));
            dlg.BtnSaveClick();
        });
        QVERIFY(m_panel->isUserCategoryTree());
        // Saving 乙 appends it ahead of the user-category entry, so the stored index follows that
        // entry from 1 to 2, and a reload keeps the user-category tree.
        QCOMPARE(readTreeCaption(m_data), 2);
        m_panel->loadForDataDir();
        m_panel->rebuild();
        QVERIFY(m_panel->isUserCategoryTree());

        combo()->setCurrentIndex(1);   // 乙
        // Deleting 甲 moves 乙 from index 1 to 0; the stored index follows it, and the tree regroups
        // by 乙, showing the row's value X.
        QCOMPARE(readTreeCaption(m_data), 1);
        runDialog([](TfrmKategorieSave &dlg) {
            dlg.selectCategory(0);
            dlg.BtnDeleteClick();
        });
        QCOMPARE(combo()->currentText(), QString("乙"));
        QCOMPARE(readTreeCaption(m_data), 0);
        QCOMPARE(topTexts(tree()), QStringList{"X"});
    }

    // The selector's own entries are never cut, at any font size, even
    // with the panel at its smallest.
    void selectorShowsItsOwnEntriesWhole()
    {
        open({{"K"}});
        m_panel->show();
        // At each size the panel is shrunk to its minimum hint, and the edit field must be wide
        // enough for both the user-category caption and the first entry.
        for (int points : {9, 14, 20}) {
            QFont f = m_panel->font();
            f.setPointSize(points);
            m_panel->setFont(f);
            m_panel->resize(m_panel->minimumSizeHint());
            m_panel->layout()->activate();
            QComboBox *box = combo();
            QStyleOptionComboBox opt;
            opt.initFrom(box);
            opt.rect = box->rect();
            const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &opt,
                                                             QStyle::SC_ComboBoxEditField, box);
            for (const QString &text : {QStringLiteral("ユーザーカテゴリー"), box->itemText(0)})
                QVERIFY2(field.width() >= box->fontMetrics().horizontalAdvance(text),
                         qPrintable(QStringLiteral("%1 pt: %2").arg(points).arg(text)));
        }
    }

    void userCategorySaveFailuresAreToldOnce()
    {
        open({{"A"}});
        chooseUserCategories();
        tree()->setCurrentItem(tree()->topLevelItem(0));
        {
            // Both the save when the folder is created and the later explicit save fail under the
            // limit, but only one error is shown.
            WritesFail fail;
            m_panel->createFolder();
            QVERIFY(!m_panel->saveUserCategories());   // the next occasion, e.g. the focus leaving
        }
        QCOMPARE(m_prompts.shown.size(), size_t(1));
        QCOMPARE(m_prompts.shown[0].kind, QString("error"));
        QVERIFY(m_prompts.shown[0].text.startsWith("「UK.dat」「UKNO.dat」を保存できませんでした。"));
        // The failed save left UKNO.dat as it was.
        QCOMPARE(readLines(QDir(m_data).filePath("UKNO.dat")), QStringList{"0"});
        // Written at the next occasion once writing works again.
        QVERIFY(m_panel->saveUserCategories());
        QCOMPARE(readLines(QDir(m_data).filePath("UKNO.dat")), (QStringList{"0", "1"}));
    }

    void categoryDialogSaveFailuresAreTold()
    {
        open({{"K"}});
        const QString ini = m_ctx.programIni();
        TfrmKategorieSave dlg(m_data, ini, m_prompts);
        dlg.findChild<QLineEdit *>("txtName")->setText("甲");
        auto *level1 = dlg.findChild<QComboBox *>("ComboBox1");
        level1->setCurrentIndex(level1->findData(12));
        {
            // The category save and the settings write on Close each fail and each report once, in
            // that order.
            WritesFail fail;
            dlg.BtnSaveClick();
            dlg.findChild<QPushButton *>("BtnClose")->click();
        }
        QCOMPARE(m_prompts.texts().size(), 2);
        QVERIFY(m_prompts.texts()[0].startsWith("「Kategorie.dat」を保存できませんでした。"));
        QVERIFY(m_prompts.texts()[1].startsWith("「Setting.ini」を保存できませんでした。"));
        QVERIFY(!QFile::exists(QDir(m_data).filePath("Kategorie.dat")));
        // The unsaved category is still in the boxes.
        QCOMPARE(dlg.findChild<QLineEdit *>("txtName")->text(), QString("甲"));
    }
};

// Creates the application object the widget tests need and runs every private slot in turn, with
// init and cleanup around each.
QTEST_MAIN(TestCategories)
#include "tst_categories.moc"
