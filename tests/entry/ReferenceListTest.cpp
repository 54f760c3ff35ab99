// Pick-list filling: which rows a field's list takes, on small collections,
// and the index giving exactly the same lists as the plain scan.
#include "ReferenceList.h"

#include "Collection.h"
#include "RecordingPrompts.h"
#include "RowLine.h"
#include "TestUtil.h"
#include "TextFile.h"

#include <QTemporaryDir>

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace korvel {
inline void PrintTo(const ReferenceLine &l, std::ostream *os) { *os << l.text.toStdString() << '@' << l.row; }
} // namespace korvel

namespace {

Rows sample()
{
    return {
        makeRow({{Title, u"銀河"_s}, {Author1, u"佐藤"_s}, {OtherAuthor, u"田中\r\n\r\n鈴木"_s}}, 0),
        makeRow({{Title, u"Abc"_s}, {Author1, u"高橋"_s}, {OtherAuthor, u"鈴木\r\n田中\r\n田中"_s}}, 1),
        makeRow({{Title, u"銀河"_s}, {Author1, u"佐藤"_s}}, 2),
        makeRow({{Title, u"あさ"_s}, {Author1, u"佐藤 "_s}, {OtherAuthor, u"山田"_s}}, 3),
        makeRow({{Title, u"abc"_s}, {Author1, u"佐藤"_s}}, 4),
        makeRow({{Title, QString()}, {Author1, u"佐藤"_s}}, 5),
    };
}

ReferenceLines lines(std::initializer_list<std::pair<const char16_t *, int>> l)
{
    ReferenceLines out;
    for (const auto &[t, r] : l) out.push_back({QString::fromUtf16(t), r});
    return out;
}

struct FillCase {
    const char *name;
    ReferenceQuery query;
    ReferenceLines expected;
};

TEST(ReferenceList, FillsAsDescribed)
{
    const Rows rows = sample();
    const FillCase cases[] = {
        // Sorted: case ignored in the order (ties by the text), both spellings
        // listed, each with its first row; the empty title is skipped.
        {"sorted", {Title, 0, {}, true}, lines({{u"Abc", 1}, {u"abc", 4}, {u"あさ", 3}, {u"銀河", 0}})},
        // Insertion order: newest row first, each value with its last row.
        {"newest first", {Title, 0, {}, false}, lines({{u"abc", 4}, {u"あさ", 3}, {u"銀河", 2}, {u"Abc", 1}})},
        // Lines of a multi-line value listed one by one, empty lines and
        // repeats dropped, the lines of one row kept in their order.
        {"multi-line newest", {OtherAuthor, 0, {}, false}, lines({{u"山田", 3}, {u"鈴木", 1}, {u"田中", 1}})},
        {"multi-line sorted", {OtherAuthor, 0, {}, true}, lines({{u"山田", 3}, {u"田中", 0}, {u"鈴木", 0}})},
        // Narrowing: exact equality ("佐藤 " with its space is another value).
        {"narrowed", {Title, Author1, u"佐藤"_s, true}, lines({{u"abc", 4}, {u"銀河", 0}})},
        {"narrowed newest", {Title, Author1, u"佐藤"_s, false}, lines({{u"abc", 4}, {u"銀河", 2}})},
        {"narrowed to nothing", {Title, Author1, u"佐"_s, true}, {}},
        {"empty narrowing text", {Title, Author1, QString(), false},
         lines({{u"abc", 4}, {u"あさ", 3}, {u"銀河", 2}, {u"Abc", 1}})},
        {"no narrowing item", {Title, 0, u"佐藤"_s, false}, lines({{u"abc", 4}, {u"あさ", 3}, {u"銀河", 2}, {u"Abc", 1}})},
    };
    ReferenceIndex index(&rows);
    for (const FillCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fillReferenceList(rows, c.query), c.expected);
        EXPECT_EQ(index.fill(c.query), c.expected);
    }
}

TEST(ReferenceList, FindIgnoresCaseAndNarrowing)
{
    const Rows rows = sample();
    ReferenceIndex index(&rows);
    const ReferenceLines abc = lines({{u"Abc", 1}, {u"abc", 4}});
    EXPECT_EQ(findReferenceList(rows, Title, u"ABC"_s), abc);
    EXPECT_EQ(index.find(Title, u"bC"_s), abc);
    EXPECT_EQ(index.find(Title, u"河"_s), lines({{u"銀河", 0}}));
    EXPECT_TRUE(index.find(Title, QString()).empty());
    EXPECT_TRUE(findReferenceList(rows, Title, QString()).empty());
    EXPECT_EQ(index.find(OtherAuthor, u"中"_s), lines({{u"田中", 0}}));
}

TEST(ReferenceList, IndexFollowsChangedRows)
{
    Rows rows = sample();
    ReferenceIndex index(&rows);
    const ReferenceQuery q{Title, 0, {}, false};
    ASSERT_EQ(index.fill(q).front().text, u"abc"_s);

    // A replaced value needs the announcement...
    rows[4].setItem(Title, u"新しい"_s);
    const quint64 before = index.generation();
    index.invalidate();
    EXPECT_GT(index.generation(), before);
    EXPECT_EQ(index.fill(q).front(), (ReferenceLine{u"新しい"_s, 4}));

    // ... an appended row is noticed even without it.
    rows.push_back(makeRow({{Title, u"最新"_s}, {Author1, u"佐藤"_s}}, 6));
    EXPECT_EQ(index.fill(q).front(), (ReferenceLine{u"最新"_s, 6}));
    EXPECT_EQ(index.fill({Title, Author1, u"佐藤"_s, false}).front(), (ReferenceLine{u"最新"_s, 6}));
}

// The index must agree with the plain rule on every kind of query: random
// rows with few distinct values, repeats within and across rows, and empty
// lines.
TEST(ReferenceList, IndexAgreesWithThePlainScan)
{
    QRandomGenerator rng(20261213);
    const QStringList words{u"a"_s, u"A"_s, u"b"_s, u"ｱ"_s, u"ア"_s, u"あ"_s, u"漢"_s, QString(), u"b c"_s};
    auto word = [&] { return words[int(rng.bounded(words.size()))]; };
    Rows rows;
    for (int r = 0; r < 400; ++r) {
        QString other = word();
        for (int n = int(rng.bounded(4)); n > 0; --n) other += u"\r\n"_s + word();
        rows.push_back(makeRow({{Title, word()}, {Author1, word()}, {OtherAuthor, other}, {Kind, word()}}, r));
    }
    ReferenceIndex index(&rows);
    for (int item : {int(Title), int(OtherAuthor)}) {
        for (int narrowItem : {0, int(Author1), int(Kind)}) {
            for (const QString &text : words) {
                for (bool sorted : {true, false}) {
                    const ReferenceQuery q{item, narrowItem, text, sorted};
                    ASSERT_EQ(index.fill(q), fillReferenceList(rows, q))
                        << item << ' ' << narrowItem << ' ' << text.toStdString() << ' ' << sorted;
                }
            }
            for (const QString &text : words)
                ASSERT_EQ(index.find(item, text), findReferenceList(rows, item, text));
        }
    }
}

} // namespace

namespace {

QString rowLine(std::initializer_list<std::pair<int, QString>> items)
{
    QStringList f(kLineFields);
    for (const auto &[n, v] : items) f[n - 1] = encodeEntryValue(n, v);
    return joinCommaText(f);
}

// A saved edit keeps the row count; the list must still show the new value
// and no longer the old one.
TEST(ReferenceList, AttachedIndexListsSavedChanges)
{
    QTemporaryDir dir;
    test::RecordingPrompts prompts;
    Collection collection(prompts);
    collection.setDataDir(dir.path());
    ASSERT_TRUE(writeLines(collection.dataFilePath(),
                           {rowLine({{Title, u"古い題"_s}, {Volume, u"1"_s}}), rowLine({{Title, u"別の本"_s}, {Volume, u"1"_s}})}));
    ASSERT_TRUE(collection.LoadCollection().ok);
    ReferenceIndex index;
    QObject context;
    attachReferenceIndex(index, collection, &context);
    const ReferenceQuery q{Title, 0, {}, true};
    ASSERT_EQ(index.fill(q), (ReferenceLines{{u"古い題"_s, 0}, {u"別の本"_s, 1}}));

    ASSERT_TRUE(collection.ReplaceRow(rowLine({{Title, u"新しい題"_s}, {Volume, u"1"_s}}), 0));
    EXPECT_EQ(index.fill(q), (ReferenceLines{{u"新しい題"_s, 0}, {u"別の本"_s, 1}}));

    ASSERT_TRUE(collection.DeleteRows({0}));
    EXPECT_EQ(index.fill(q), (ReferenceLines{{u"別の本"_s, 0}}));

    // A reload of a file changed elsewhere (same row count) is followed too.
    ASSERT_TRUE(writeLines(collection.dataFilePath(), {rowLine({{Title, u"外で変更"_s}, {Volume, u"1"_s}})}));
    ASSERT_TRUE(collection.LoadCollection().ok);
    EXPECT_EQ(index.fill(q), (ReferenceLines{{u"外で変更"_s, 0}}));
}

} // namespace
