// Saved categories, the category tree and its filter, and the user-category files.
#include "Categories.h"
#include "ItemNames.h"
#include "RecordingPrompts.h"
#include "RowLine.h"
#include "TestUtil.h"
#include "TextFile.h"
#include "UserCategories.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korvel;
using namespace Qt::Literals::StringLiterals;

namespace {

// Builds one row per spec. BRNO is the row's index, Title defaults to "T" plus that index and UKNO
// defaults to "0", then the spec's pairs are applied in order. So a spec item overrides a default,
// and a later pair overrides an earlier one for the same item. Example: a third spec with no Title
// gets BRNO 2 and Title "T2".
Rows makeRows(const std::vector<std::vector<std::pair<int, QString>>> &specs)
{
    Rows rows;
    for (const auto &spec : specs) {
        TBase row;
        // rows.size() is read before push_back, so it is the index this row is about to take.
        row.BRNO = int(rows.size());
        row.setItem(Title, QStringLiteral("T%1").arg(rows.size()));
        row.setItem(UKNO, QStringLiteral("0"));
        for (const auto &[item, value] : spec) row.setItem(item, value);
        rows.push_back(row);
    }
    return rows;
}

// Rows as "texts from the root down" of each node, in pre-order.
QStringList describe(const CategoryTree &t)
{
    QStringList out;
    // Joining with '/' keeps empty texts visible as empty segments: a node under an empty-text
    // root reads "/Baba", and an empty inner level reads "K//S1".
    for (size_t i = 0; i < t.nodes.size(); ++i) out << t.texts(int(i)).join(QLatin1Char('/'));
    return out;
}

// Returns the BRNO of every row the filter accepts, in row order; with rows from makeRows these
// are the row indices.
std::vector<int> passing(const Rows &rows, const RowFilter &f)
{
    std::vector<int> out;
    for (const TBase &r : rows)
        if (f(r)) out.push_back(r.BRNO);
    return out;
}

} // namespace

TEST(Kategorie, ParsesLinesWithMissingOrBadLevels)
{
    const QStringList lines{
        QStringLiteral("作者別,12,6,,,"),
        QStringLiteral("三段,2,3,6"),          // four fields: levels 4 and 5 empty
        QStringLiteral("五つ,12,6,13,14"),     // five fields
        QStringLiteral("壊れ,abc,6,x,,"),      // levels that are no numbers
        QStringLiteral("\"名前,カンマ\",26,,,,"),
    };
    // Each line gives one category even when its levels are short or broken. Missing fields and
    // fields that are not numbers become -1, a quoted name keeps its comma, and KRNO is the line's
    // position as text.
    const auto cats = parseKategorieLines(lines);
    ASSERT_EQ(cats.size(), 5u);
    EXPECT_EQ(cats[0].KRNO, u"0");
    EXPECT_EQ(cats[0].Name, u"作者別");
    EXPECT_EQ((std::array{cats[0].Select1, cats[0].Select2, cats[0].Select3, cats[0].Select4, cats[0].Select5}),
              (std::array{12, 6, -1, -1, -1}));
    EXPECT_EQ((std::array{cats[1].Select1, cats[1].Select2, cats[1].Select3, cats[1].Select4, cats[1].Select5}),
              (std::array{2, 3, 6, -1, -1}));
    EXPECT_EQ((std::array{cats[2].Select3, cats[2].Select4, cats[2].Select5}), (std::array{13, 14, -1}));
    // "abc" and "x" both read as -1, while the valid 6 between them is kept.
    EXPECT_EQ((std::array{cats[3].Select1, cats[3].Select2, cats[3].Select3}), (std::array{-1, 6, -1}));
    EXPECT_EQ(cats[4].Name, u"名前,カンマ");
    EXPECT_EQ(cats[4].KRNO, u"4");

    // What the dialog writes reads back the same.
    const QString line = formatKategorieLine(QStringLiteral("名前,カンマ \"引用\""), {12, 6, -1, -1, -1});
    const auto back = parseKategorieLines({line});
    EXPECT_EQ(back[0].Name, u"名前,カンマ \"引用\"");
    EXPECT_EQ(back[0].Select2, 6);
    EXPECT_EQ(back[0].Select3, -1);
    // The written line has six comma fields, the name and five levels; the quoted comma does not
    // split the name.
    EXPECT_EQ(splitCommaText(line).size(), 6);
}

TEST(Kategorie, SelectorChoices)
{
    // With no saved categories the list holds a default entry, named after the given caption plus
    // "(初期値)" and numbered 100, then the user-category entry numbered 101.
    const std::vector<CategoryChoice> none = categoryChoices({}, QStringLiteral("分類"));
    ASSERT_EQ(none.size(), 2u);
    EXPECT_EQ(none[0], (CategoryChoice{QStringLiteral("分類(初期値)"), 100}));
    EXPECT_EQ(none[1], (CategoryChoice{QStringLiteral("ユーザーカテゴリー"), 101}));

    const auto cats = parseKategorieLines({QStringLiteral("A,12,,,,"), QStringLiteral("B,6,,,,")});
    // Saved categories take their index as number instead, and the default entry is dropped; the
    // user-category entry 101 stays last.
    const auto two = categoryChoices(cats, QStringLiteral("分類"));
    ASSERT_EQ(two.size(), 3u);
    EXPECT_EQ(two[0], (CategoryChoice{QStringLiteral("A"), 0}));
    EXPECT_EQ(two[1], (CategoryChoice{QStringLiteral("B"), 1}));
    EXPECT_EQ(two[2].number, 101);
}

TEST(Kategorie, CaptionsOfDateLevels)
{
    const ItemNames names;
    // Two level numbers get captions with a year or month suffix, while 12 gets the caption a
    // default ItemNames gives it.
    EXPECT_EQ(categoryItemCaption(26, names), u"初版発行日－年");
    EXPECT_EQ(categoryItemCaption(27, names), u"初版発行日－月");
    EXPECT_EQ(categoryItemCaption(12, names), u"分類");
}

TEST(CategoryTree, KindAndAuthorLevels)
{
    const Rows rows = makeRows({
        {{Kind, "Novel"}, {Author1, "Abe"}},  // 0
        {{Kind, "Novel"}, {Author1, ""}},     // 1: no level-2 node
        {{Kind, ""}, {Author1, "Baba"}},      // 2: under the empty root
        {{Kind, "Comic"}, {Author1, "Chiba"}},// 3
        {{Kind, "Novel"}, {Author1, "Abe"}},  // 4
        {{Kind, "Novel"}, {Author1, "Aoki"}}, // 5
    });
    // Roots and children come out sorted by text with the empty text first, and equal texts such
    // as the two "Abe" rows share one node. An empty author at the last level makes no node, while
    // an empty kind still makes an empty root to carry "Baba".
    const CategoryTree t = BuildCategoryTree(rows, {Kind, Author1, -1, -1, -1});
    EXPECT_EQ(describe(t), (QStringList{"", "/Baba", "Comic", "Comic/Chiba", "Novel", "Novel/Abe", "Novel/Aoki"}));
    ASSERT_EQ(t.roots.size(), 3u);
    EXPECT_EQ(t.nodes[t.roots[0]].text, u"");
    EXPECT_EQ(t.nodes[t.roots[0]].point.KNoKey, u"12");
    EXPECT_EQ(t.nodes[1].point.KNoKey, u"6");
    EXPECT_EQ(t.nodes[1].level, 2);

    const int novel = findNodeByTexts(t, {"Novel"});
    const int abe = findNodeByTexts(t, {"Novel", "Abe"});
    ASSERT_GE(novel, 0);
    ASSERT_GE(abe, 0);
    // The row without an author still passes its kind's node.
    EXPECT_EQ(passing(rows, categoryFilter(t.path(novel))), (std::vector<int>{0, 1, 4, 5}));
    EXPECT_EQ(passing(rows, categoryFilter(t.path(abe))), (std::vector<int>{0, 4}));
    // The empty root's filter accepts only the row whose kind is empty.
    EXPECT_EQ(passing(rows, categoryFilter(t.path(findNodeByTexts(t, {""})))), (std::vector<int>{2}));
}

TEST(CategoryTree, EmptyValueOnInnerLevelMakesEmptyNode)
{
    const Rows rows = makeRows({
        {{Kind, "K"}, {Author1, ""}, {Series, "S1"}},
        {{Kind, "K"}, {Author1, ""}, {Series, ""}},
        {{Kind, "K"}, {Author1, "A"}, {Series, "S2"}},
    });
    const CategoryTree t = BuildCategoryTree(rows, {Kind, Author1, Series, -1, -1});
    // An empty author followed by series S1 makes an empty "K/" node to carry "K//S1", but an
    // empty series makes no "K//" node.
    EXPECT_EQ(describe(t), (QStringList{"K", "K/", "K//S1", "K/A", "K/A/S2"}));
}

TEST(CategoryTree, DateYearAndKanaLevels)
{
    const Rows rows = makeRows({
        {{FirstY, "2003"}, {FirstM, "05"}, {FirstD, "01"}, {TitleKana, "カタナ"}},
        {{FirstY, "2001"}, {FirstM, "02"}, {FirstD, "**"}, {TitleKana, "あさ"}},
        {{FirstY, "2003"}, {FirstM, "11"}, {FirstD, "30"}, {TitleKana, "ｶﾞﾗｽ"}},
        {{TitleKana, "abc"}},
    });
    const CategoryTree years = BuildCategoryTree(rows, {FirstY, -1, -1, -1, -1});
    // Years come from FirstY alone, so the row whose day is "**" still falls under 2001. The row
    // with no date forms the empty root, which sorts first.
    EXPECT_EQ(describe(years), (QStringList{"", "2001", "2003"}));
    EXPECT_EQ(passing(rows, categoryFilter(years.path(findNodeByTexts(years, {"2003"})))),
              (std::vector<int>{0, 2}));
    EXPECT_EQ(passing(rows, categoryFilter(years.path(findNodeByTexts(years, {""})))),
              (std::vector<int>{3}));

    // Kana titles are grouped rather than listed one by one. カタナ and the half-width voiced ｶﾞﾗｽ
    // both land in "か行", あさ in "あ行", and the Latin "abc" under a full-width "Ａ", three nodes in
    // all.
    const CategoryTree kana = BuildCategoryTree(rows, {TitleKana, -1, -1, -1, -1});
    EXPECT_EQ(describe(kana).size(), 3);
    EXPECT_TRUE(describe(kana).contains(QStringLiteral("か行")));
    EXPECT_TRUE(describe(kana).contains(QStringLiteral("あ行")));
    EXPECT_TRUE(describe(kana).contains(QStringLiteral("Ａ")));
    EXPECT_EQ(passing(rows, categoryFilter(kana.path(findNodeByTexts(kana, {QStringLiteral("か行")})))),
              (std::vector<int>{0, 2}));
}

TEST(CategoryTree, SkipsUnsetLevelsAndEmptyInput)
{
    // No rows give a tree with no nodes, even with a level set.
    EXPECT_TRUE(BuildCategoryTree({}, {Kind, -1, -1, -1, -1}).nodes.empty());
    const Rows rows = makeRows({{{Kind, "K"}, {Author1, "A"}}});
    // An unset level in the middle is skipped rather than ending the tree, so Author1 becomes the
    // second level and levelItems lists only the two set items.
    const CategoryTree t = BuildCategoryTree(rows, {Kind, -1, Author1, -1, -1});
    EXPECT_EQ(describe(t), (QStringList{"K", "K/A"}));
    EXPECT_EQ(t.levelItems, (std::vector<int>{Kind, Author1}));
}

TEST(CategoryTree, ReselectMatchesLevelByLevel)
{
    const Rows rows = makeRows({
        {{Kind, "Comic"}, {Author1, "Abe"}},
        {{Kind, "Novel"}, {Author1, "Abe"}},
    });
    // findNodeByTexts walks level by level from a matching root, so "Abe" is looked for only under
    // "Novel". An unknown root, an unknown child and an empty list each give -1.
    const CategoryTree t = BuildCategoryTree(rows, {Kind, Author1, -1, -1, -1});
    // "Abe" under Comic comes first in pre-order but belongs to another parent.
    EXPECT_EQ(t.texts(findNodeByTexts(t, {"Novel", "Abe"})), (QStringList{"Novel", "Abe"}));
    EXPECT_EQ(findNodeByTexts(t, {"Drama"}), -1);
    EXPECT_EQ(findNodeByTexts(t, {"Novel", "Zed"}), -1);
    EXPECT_EQ(findNodeByTexts(t, {}), -1);
}

TEST(UserCategories, FileFormatKeepsTextsNestingAndOrder)
{
    // Each line holds one node, nested by leading tabs, with the default tree's root text first.
    // Names are written as they are, commas, quotes and leading spaces included, and an empty name
    // leaves only its tabs.
    UserCategoryForest f = defaultUserCategoryTree();
    UserCategoryNode a{QStringLiteral("本, \"棚\""), 43, 35, QStringLiteral("3"), {}};
    UserCategoryNode b{QStringLiteral("x,43,35"), 43, 35, QStringLiteral("1"), {}};
    UserCategoryNode c{QString(), 43, 35, QStringLiteral("2"), {}};
    UserCategoryNode d{QStringLiteral(" 空白 "), 43, 35, QStringLiteral("4"), {}};
    a.children = {b, c};
    f[0].children = {a, d};

    const QStringList lines = formatUserCategoryLines(f);
    EXPECT_EQ(lines, (QStringList{u"コルベルPlus"_s, u"\t本, \"棚\""_s, u"\t\tx,43,35"_s, u"\t\t"_s,
                                  u"\t 空白 "_s}));
    // The lines carry no numbers, so a parsed forest has empty ones until assignNumbers lays a
    // pre-order list onto it; with f's numbers the two forests compare equal.
    UserCategoryForest back = parseUserCategoryLines(lines);
    EXPECT_EQ(preorderNumbers(back), (QStringList{"", "", "", "", ""}));
    ASSERT_TRUE(assignNumbers(back, preorderNumbers(f)));
    EXPECT_EQ(back, f);

    // Images follow the nesting; a jump in depth is taken as one level.
    const UserCategoryForest plain =
        parseUserCategoryLines({QStringLiteral("root"), QStringLiteral("\tA"), QStringLiteral("\t\t\tdeep"),
                                QStringLiteral("\tB")});
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].image, kRootImage);
    ASSERT_EQ(plain[0].children.size(), 2u);
    EXPECT_EQ(plain[0].children[0].children[0].text, u"deep");
    EXPECT_EQ(plain[0].children[1].image, kFolderImage);
    EXPECT_EQ(plain[0].children[1].selectedImage, kFolderSelectedImage);

    // Tabs and line breaks in a name cannot change the nesting.
    UserCategoryForest odd = defaultUserCategoryTree();
    odd[0].children = {{QStringLiteral("\ta\r\nb"), 43, 35, QStringLiteral("1"), {}}};
    // Each tab, CR and LF in a name becomes one space on writing, so "\ta\r\nb" is written as " a
    // b" under a single nesting tab.
    EXPECT_EQ(formatUserCategoryLines(odd), (QStringList{u"コルベルPlus"_s, u"\t a  b"_s}));
}

class UserCategoryFiles : public ::testing::Test {
protected:
    // Each test gets a fresh folder and prompt recorder; path() joins a file name onto that
    // folder.
    QTemporaryDir dir;
    test::RecordingPrompts prompts;
    QString path(const char *name) const { return QDir(dir.path()).filePath(QLatin1String(name)); }
};

TEST_F(UserCategoryFiles, MissingFilesGiveASavedRoot)
{
    // With neither file present, a default tree is created and written: the number file holds "0",
    // the tree file is UTF-16LE, and no prompt is shown.
    const UserCategoryLoad load = LoadUserCategories(dir.path(), prompts);
    EXPECT_EQ(load.status, UserCategoryLoad::Status::Created);
    EXPECT_TRUE(load.usable());
    ASSERT_EQ(load.forest.size(), 1u);
    EXPECT_EQ(load.forest[0].text, u"コルベルPlus");
    EXPECT_EQ(load.forest[0].number, u"0");
    EXPECT_EQ(load.forest[0].image, 15);
    EXPECT_EQ(readLines(path(kUserCategoryNumberFile)), QStringList{"0"});
    // enc starts as Cp932 so that reading Utf16LE back shows what readLines detected.
    TextEncoding enc = TextEncoding::Cp932;
    readLines(path(kUserCategoryFile), &enc);
    EXPECT_EQ(enc, TextEncoding::Utf16LE);
    EXPECT_TRUE(load.saved);
    EXPECT_TRUE(prompts.shown.empty());

    // A fresh tree that cannot be written says so.
    const UserCategoryLoad unsaved = LoadUserCategories(dir.filePath(u"no/such/folder"_s), prompts);
    EXPECT_EQ(unsaved.status, UserCategoryLoad::Status::Created);
    EXPECT_FALSE(unsaved.saved);
}

// A file that cannot be read is not a missing one: no fresh tree is written
// over either file.
TEST_F(UserCategoryFiles, UnreadableFilesAreNeverStartedAfresh)
{
    // Each file is blocked in turn by a directory of its name. The load must stop as Unreadable
    // with one prompt naming that file, and must not create the other file.
    for (const char *blocked : {kUserCategoryFile, kUserCategoryNumberFile}) {
        // A separate folder per round keeps the first round's directory out of the second.
        QTemporaryDir d;
        const QString other = QDir(d.path()).filePath(QLatin1String(
            blocked == kUserCategoryFile ? kUserCategoryNumberFile : kUserCategoryFile));
        ASSERT_TRUE(QDir(d.path()).mkdir(QLatin1String(blocked))); // a folder where the file should be
        // prompts belongs to the fixture and is shared by both rounds, so it is emptied first.
        prompts.shown.clear();
        const UserCategoryLoad load = LoadUserCategories(d.path(), prompts);
        EXPECT_EQ(load.status, UserCategoryLoad::Status::Unreadable) << blocked;
        EXPECT_FALSE(load.usable());
        EXPECT_FALSE(QFileInfo::exists(other)) << blocked;
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_TRUE(prompts.shown[0].text.contains(QLatin1String(blocked)));
    }
}

TEST_F(UserCategoryFiles, SavedTreeLoadsWithNumbersInPreOrder)
{
    UserCategoryForest f = defaultUserCategoryTree();
    f[0].children = {{QStringLiteral("漫画"), 43, 35, QStringLiteral("2"),
                      {{QStringLiteral("少年"), 43, 35, QStringLiteral("5"), {}}}},
                     {QStringLiteral("小説"), 43, 35, QStringLiteral("1"), {}}};
    // Saving writes the numbers in pre-order, root first: 0, then 漫画 2, its child 少年 5, then 小説 1;
    // loading pairs them back in the same order.
    ASSERT_TRUE(SaveUserCategories(dir.path(), f));
    EXPECT_EQ(readLines(path(kUserCategoryNumberFile)), (QStringList{"0", "2", "5", "1"}));
    const UserCategoryLoad load = LoadUserCategories(dir.path(), prompts);
    EXPECT_EQ(load.status, UserCategoryLoad::Status::Loaded);
    EXPECT_EQ(load.forest, f);
}

TEST_F(UserCategoryFiles, DisagreeingFilesAreReportedAndLeftAlone)
{
    UserCategoryForest f = defaultUserCategoryTree();
    f[0].children = {{QStringLiteral("A"), 43, 35, QStringLiteral("1"), {}}};
    ASSERT_TRUE(SaveUserCategories(dir.path(), f));
    // The number file is cut to one entry while the tree has two nodes.
    ASSERT_TRUE(writeLines(path(kUserCategoryNumberFile), {QStringLiteral("0")}));
    // The tree file's bytes are kept to prove that the mismatching load leaves it untouched.
    const QByteArray ukBefore = [&] { QFile fl(path(kUserCategoryFile)); fl.open(QIODevice::ReadOnly); return fl.readAll(); }();

    // A count mismatch gives Mismatch with the parsed two-node forest, marked not usable, and one
    // error prompt; neither file is rewritten.
    const UserCategoryLoad load = LoadUserCategories(dir.path(), prompts);
    EXPECT_EQ(load.status, UserCategoryLoad::Status::Mismatch);
    EXPECT_FALSE(load.usable());
    EXPECT_EQ(countNodes(load.forest), 2);
    EXPECT_EQ(prompts.texts(), QStringList{"ユーザーカテゴリーファイルが不正です"});
    EXPECT_EQ(prompts.shown[0].kind, u"error");
    QFile fl(path(kUserCategoryFile));
    fl.open(QIODevice::ReadOnly);
    EXPECT_EQ(fl.readAll(), ukBefore);
    EXPECT_EQ(readLines(path(kUserCategoryNumberFile)), QStringList{"0"});

    // UK.dat without UKNO.dat: the folders have no numbers.
    prompts.clear();
    QFile::remove(path(kUserCategoryNumberFile));
    // Without the number file, the load reports MissingNumbers and does not write a new one.
    const UserCategoryLoad noNumbers = LoadUserCategories(dir.path(), prompts);
    EXPECT_EQ(noNumbers.status, UserCategoryLoad::Status::MissingNumbers);
    EXPECT_FALSE(noNumbers.usable());
    EXPECT_EQ(prompts.texts(), QStringList{"ユーザーカテゴリーファイルが不正です"});
    EXPECT_FALSE(QFile::exists(path(kUserCategoryNumberFile)));
}

// Names were read as comma text: "My Books" came back as "My" and was
// saved back cut.
TEST_F(UserCategoryFiles, NamesWithSpacesCommasAndQuotesSurviveALoadAndSave)
{
    // Names with a space, quotes and commas, in UTF-16LE with CR LF line ends, must load as whole
    // names and save back byte for byte.
    const QString uk = u"コルベルPlus\r\n\tMy Books\r\n\t\t\"Signed\", first editions\r\n\tA,B\r\n"_s;
    ASSERT_TRUE(writeFileAtomic(path(kUserCategoryFile), encodeText(uk, TextEncoding::Utf16LE)));
    ASSERT_TRUE(writeLines(path(kUserCategoryNumberFile), {u"0"_s, u"1"_s, u"2"_s, u"3"_s}));
    const QByteArray before = fileBytes(path(kUserCategoryFile));

    const UserCategoryLoad load = LoadUserCategories(dir.path(), prompts);
    ASSERT_EQ(load.status, UserCategoryLoad::Status::Loaded);
    ASSERT_EQ(load.forest[0].children.size(), 2u);
    EXPECT_EQ(load.forest[0].children[0].text, u"My Books");
    EXPECT_EQ(load.forest[0].children[0].children[0].text, u"\"Signed\", first editions");
    EXPECT_EQ(load.forest[0].children[1].text, u"A,B");
    ASSERT_TRUE(SaveUserCategories(dir.path(), load.forest));
    EXPECT_EQ(fileBytes(path(kUserCategoryFile)), before);
}

TEST_F(UserCategoryFiles, NextNumber)
{
    struct Case { QStringList numbers; int next; };
    // The expected result is the smallest non-negative number not in the list; duplicates,
    // non-numbers and empty entries add nothing. So {"1","2"} gives 0 and {"0","x","","1"} gives
    // 2.
    const Case cases[] = {
        {{}, 0},
        {{"0", "1", "3"}, 2},
        {{"0", "1", "2"}, 3},
        {{"3", "0", "1"}, 2},
        {{"1", "2"}, 0},
        {{"0", "0", "1"}, 2},   // a duplicate must not hand out a number in use
        {{"0", "x", "", "1"}, 2},
    };
    for (const Case &c : cases) EXPECT_EQ(NextUserCategoryNumber(c.numbers), c.next) << c.numbers.join(',').toStdString();

    // Given a path, it reads the number file; a missing file counts as an empty list and gives 0.
    EXPECT_EQ(NextUserCategoryNumber(path(kUserCategoryNumberFile)), 0);
    ASSERT_TRUE(writeLines(path(kUserCategoryNumberFile), {"0", "1", "3"}));
    EXPECT_EQ(NextUserCategoryNumber(path(kUserCategoryNumberFile)), 2);
}

TEST(UserCategoryRows, BranchRowsAndFilter)
{
    UserCategoryNode branch{QStringLiteral("A"), 43, 35, QStringLiteral("1"),
                            {{QStringLiteral("B"), 43, 35, QStringLiteral("2"),
                              {{QStringLiteral("C"), 43, 35, QStringLiteral("4"), {}}}},
                             {QStringLiteral("D"), 43, 35, QStringLiteral("3"), {}}}};
    // branchNumbers lists the branch in pre-order, a child's whole subtree before the next
    // sibling: A 1, B 2, C 4, D 3.
    EXPECT_EQ(branchNumbers(branch), (QStringList{"1", "2", "4", "3"}));

    const Rows rows = makeRows({
        {{UKNO, "1"}}, {{UKNO, "0"}}, {{UKNO, "4"}}, {{UKNO, "5"}}, {{UKNO, "3"}}, {{UKNO, ""}}, {{UKNO, "10"}},
    });
    // Rows whose UKNO is one of the branch numbers: row 0 (1), row 2 (4) and row 4 (3); "5" and
    // "10" are outside the branch.
    EXPECT_EQ(rowsInUserCategories(rows, branchNumbers(branch)), (RowList{0, 2, 4}));
    // Only the folder itself, not its sub-folders; an emptied number is the root.
    EXPECT_EQ(passing(rows, userCategoryFilter("1")), (std::vector<int>{0}));
    EXPECT_EQ(passing(rows, userCategoryFilter("0")), (std::vector<int>{1, 5}));
    // A null number matches no row, not even the one whose UKNO is empty.
    EXPECT_EQ(passing(rows, userCategoryFilter(QString())), (std::vector<int>{}));
}
