// The stored-order sort: keys, stability, the undo copy, and the data file
// left whole when a step fails.
#include "Collection.h"
#include "DataSort.h"
#include "FileSizeLimit.h"
#include "RecordingPrompts.h"
#include "RowLine.h"
#include "TextFile.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korvel;
using korvel::test::RecordingPrompts;

namespace {

// The texts are UTF-8 literals, read with fromUtf8.
struct Book { const char *title, *volume, *publisher; };

class DataSort : public ::testing::Test {
protected:
    QString data() const { return m_dir.filePath(u"BaseData.dat"_qs); }
    // Writes the books (in the given encoding) and loads them.
    void open(std::initializer_list<Book> books, TextEncoding enc = TextEncoding::Utf16LE)
    {
        m_lines.clear();
        for (const Book &b : books) {
            TBase row;
            row.setItem(Title, QString::fromUtf8(b.title));
            row.setItem(Volume, QString::fromUtf8(b.volume));
            row.setItem(Publication, QString::fromUtf8(b.publisher));
            m_lines << FormatRowLine(row);
        }
        ASSERT_TRUE(writeLines(data(), m_lines, enc));
        m_col.setDataDir(m_dir.path());
        ASSERT_TRUE(m_col.LoadCollection().ok);
    }
    QStringList titlesAndVolumes() const
    {
        QStringList out;
        for (const TBase &r : m_col.rows()) out << r.itemString(Title) + u"/"_qs + r.itemString(Volume);
        return out;
    }
    QStringList fileLines() const { return readLines(data()); }

    QTemporaryDir m_dir;
    RecordingPrompts m_prompts;
    // m_prompts is declared before m_col, so it is built first and exists when passed to the
    // collection.
    Collection m_col{m_prompts};
    QStringList m_lines;
};

// Fills the key slots from index 0 in list order; slots not filled keep their default value.
DataSortKeys keys(std::initializer_list<DataSortKey> list)
{
    DataSortKeys k;
    size_t i = 0;
    for (const DataSortKey &key : list) k[i++] = key;
    return k;
}

} // namespace

TEST_F(DataSort, TitleThenVolumeFromTheHighestKeepsTiesInStoredOrder)
{
    open({{"ベータ", "1", "乙社"}, {"アルファ", "2", "甲社"}, {"ベータ", "10", "甲社"}, {"アルファ", "9", "乙社"},
          {"ベータ", "2", "丙社"}, {"アルファ", "2", "丙社"}});
    const QByteArray before = fileBytes(data());
    // Title ascending, then Volume descending, compared as numbers. For the second title this
    // gives 10, 2, 1, and the two equal first-title rows stay in stored order: 甲社 before 丙社.
    ASSERT_TRUE(RunDataSort(m_col, keys({{Title, true}, {Volume, false}}), m_prompts));
    // Volumes compare as numbers; the two "アルファ 2" keep their stored order.
    EXPECT_EQ(titlesAndVolumes(), (QStringList{u"アルファ/9"_qs, u"アルファ/2"_qs, u"アルファ/2"_qs, u"ベータ/10"_qs,
                                               u"ベータ/2"_qs, u"ベータ/1"_qs}));
    EXPECT_EQ(m_col.rows()[1].itemString(Publication), u"甲社"_qs);
    EXPECT_EQ(m_col.rows()[2].itemString(Publication), u"丙社"_qs);
    // Row numbers are renumbered 0 to n-1 in the new order.
    for (int i = 0; i < m_col.size(); ++i) EXPECT_EQ(m_col.rows()[size_t(i)].BRNO, i);
    // The file holds the same lines in the new order, and the undo copy the old file.
    EXPECT_EQ(fileLines(), (QStringList{m_lines[3], m_lines[1], m_lines[5], m_lines[2], m_lines[4], m_lines[0]}));
    EXPECT_EQ(fileBytes(m_dir.filePath(u"Undo.dat"_qs)), before);
    // The stored stamp matches the file written, so the collection treats the file as its own
    // afterwards.
    EXPECT_EQ(m_col.storedStamp(), FileStamp(data()));
    // The keys are stored for the next time.
    const DataSortSettings s = readDataSortSettings(m_dir.path());
    // Settings keep item numbers as text: Title "2", Volume "5", and "0" for an unused slot.
    EXPECT_EQ(s.items[0], u"2"_qs);
    EXPECT_EQ(s.items[1], u"5"_qs);
    EXPECT_EQ(s.items[2], u"0"_qs);
    EXPECT_TRUE(s.up[0]);
    EXPECT_FALSE(s.up[1]);
    EXPECT_TRUE(m_prompts.shown.empty());

    // The undo command says it undoes the sort, and puts the old order back.
    m_prompts.script = {Prompts::Answer::Ok};
    ASSERT_TRUE(m_col.RestoreUndoCopy());
    EXPECT_EQ(m_prompts.texts(), QStringList{u"データ整列前の状態に戻します。よろしいですか。"_qs});
    EXPECT_EQ(fileBytes(data()), before);
}

TEST_F(DataSort, ThreeKeysWithKeyOneMostSignificant)
{
    // Publication ascending, Title descending, Volume ascending: the P group gives B/1, A/2 and
    // the Q group gives C/1, B/2, A/1.
    open({{"B", "1", "P"}, {"A", "1", "Q"}, {"B", "2", "Q"}, {"A", "2", "P"}, {"C", "1", "Q"}});
    ASSERT_TRUE(RunDataSort(m_col, keys({{Publication, true}, {Title, false}, {Volume, true}}), m_prompts));
    EXPECT_EQ(titlesAndVolumes(), (QStringList{u"B/1"_qs, u"A/2"_qs, u"C/1"_qs, u"B/2"_qs, u"A/1"_qs}));
}

TEST_F(DataSort, WithoutKeysTheStoredOrderIsWrittenAsUtf16)
{
    // A Shift-JIS file sorted with no keys keeps its order but is rewritten as UTF-16LE with
    // identical lines.
    open({{"二", "1", ""}, {"一", "1", ""}}, TextEncoding::Cp932);
    ASSERT_TRUE(RunDataSort(m_col, DataSortKeys{}, m_prompts));
    EXPECT_EQ(titlesAndVolumes(), (QStringList{u"二/1"_qs, u"一/1"_qs}));
    EXPECT_TRUE(fileBytes(data()).startsWith("\xFF\xFE"));
    EXPECT_EQ(fileLines(), m_lines);
}

TEST_F(DataSort, StoredKeysThatAreNotOfferedAreNoKeys)
{
    DataSortSettings s;
    s.items = {u"2"_qs, u"0"_qs, u"66"_qs, u"abc"_qs, u"36"_qs, u"20"_qs};
    s.up = {false, true, true, true, false, true};
    // Only some stored numbers are kept as keys; "66", "abc" and "20" become 0 here, and the up
    // flag of a kept key is kept too. Writing the keys back gives "0" for each rejected slot.
    const DataSortKeys k = dataSortKeysFrom(s);
    EXPECT_EQ(k[0].item, 2);
    EXPECT_FALSE(k[0].up);
    EXPECT_EQ(k[1].item, 0);
    EXPECT_EQ(k[2].item, 0);
    EXPECT_EQ(k[3].item, 0);
    EXPECT_EQ(k[4].item, 36);
    EXPECT_EQ(k[5].item, 0);
    EXPECT_EQ(dataSortSettingsFrom(k).items, (std::array<QString, 6>{u"2"_qs, u"0"_qs, u"0"_qs, u"0"_qs, u"36"_qs, u"0"_qs}));
}

TEST_F(DataSort, EmptyCollectionWritesNothing)
{
    // An empty data file sorts without writing anything and without making an undo copy.
    ASSERT_TRUE(writeFileAtomic(data(), QByteArray()));
    m_col.setDataDir(m_dir.path());
    m_col.LoadCollection();
    EXPECT_TRUE(RunDataSort(m_col, keys({{Title, true}}), m_prompts));
    EXPECT_EQ(fileBytes(data()), QByteArray());
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(u"Undo.dat"_qs)));
}

TEST_F(DataSort, FailedWriteIsToldAndLeavesTheOldFileWhole)
{
    // A Shift-JIS file: the undo copy (same bytes) fits under the cap, the
    // rewrite as UTF-16 does not.
    open({{"ベータ", "1", "乙社"}, {"アルファ", "1", "甲社"}, {"ガンマ", "1", "丙社"}}, TextEncoding::Cp932);
    const QByteArray before = fileBytes(data());
    const QStringList memory = titlesAndVolumes();
    {
        // The size cap holds only inside this block. The sort must fail, leaving the file bytes
        // and the in-memory order as they were.
        test::FileSizeLimit limit(rlim_t(before.size() + 16));
        ASSERT_TRUE(limit.active());
        EXPECT_FALSE(RunDataSort(m_col, keys({{Title, true}}), m_prompts));
    }
    EXPECT_EQ(fileBytes(data()), before);
    EXPECT_EQ(titlesAndVolumes(), memory);
    ASSERT_EQ(m_prompts.shown.size(), size_t(1));
    EXPECT_EQ(m_prompts.shown[0].kind, u"error"_qs);
    EXPECT_TRUE(m_prompts.shown[0].text.startsWith(u"データの書き込みに失敗しました。"_qs));
    // No file named after the data file with an added suffix may be left in the folder.
    EXPECT_EQ(QDir(m_dir.path()).entryList({u"BaseData.dat.*"_qs}, QDir::Files), QStringList{});
}

TEST_F(DataSort, NoUndoCopyMeansNoSort)
{
    open({{"B", "1", ""}, {"A", "1", ""}});
    const QByteArray before = fileBytes(data());
    // A folder named Undo.dat makes the undo copy fail, so the sort stops before the data is
    // written, and the user is told once.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(u"Undo.dat"_qs)); // cannot be written over
    EXPECT_FALSE(RunDataSort(m_col, keys({{Title, true}}), m_prompts));
    EXPECT_EQ(fileBytes(data()), before);
    ASSERT_EQ(m_prompts.shown.size(), size_t(1));
    EXPECT_TRUE(m_prompts.shown[0].text.contains(u"データ整列を中止しました"_qs));
}

TEST_F(DataSort, ChangedByAnotherWriterIsRefused)
{
    open({{"B", "1", ""}, {"A", "1", ""}});
    // An extra line is appended after loading, so the file no longer matches what was loaded; the
    // sort is refused and the other writer's lines are left in place.
    QStringList other = m_lines;
    other << m_lines[0];
    ASSERT_TRUE(writeLines(data(), other));
    EXPECT_FALSE(RunDataSort(m_col, keys({{Title, true}}), m_prompts));
    EXPECT_EQ(fileLines(), other);
}
