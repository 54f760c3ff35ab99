// The entry window's edit session without a window: save (new row, existing
// row, a write the data file refuses), delete and the row shown next, new
// volume with the unsaved question, and the pick lists' narrowing and
// companion fill, on a real data file.
#include "EntrySession.h"
#include "RecordingPrompts.h"
#include "RowLine.h"
#include "TestUtil.h"
#include "TextFile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

using Fields = QList<std::pair<int, QString>>;

EntryForm form(const Fields &items)
{
    EntryForm f;
    f[UKNO] = u"0"_s;
    for (const auto &[item, v] : items) f[item] = v;
    return f;
}

// A data folder with its collection and a session on it, and what the
// session told its window.
struct Desk {
    QTemporaryDir tmp;
    test::RecordingPrompts prompts;
    Collection col{prompts};
    ItemNames names;
    TitleKeyShown shown{};
    EntrySession s{col, prompts, names, shown};
    QList<int> rowsShown;                       // rowChanged
    QList<std::pair<int, bool>> saved;          // rowSaved
    QList<std::pair<int, int>> deleted;         // rowDeleted
    int newVolumes = 0;                         // newVolumeStarted

    Desk()
    {
        shown[0] = true; // Title
        shown[2] = true; // Author1
        col.setDataDir(tmp.path());
        col.setReloadHandler([this] { col.LoadCollection(); });
        col.LoadCollection();
        QObject::connect(&s, &EntrySession::rowChanged, [this](int r) { rowsShown << r; });
        QObject::connect(&s, &EntrySession::rowSaved, [this](int r, bool a) { saved.push_back({r, a}); });
        QObject::connect(&s, &EntrySession::rowDeleted, [this](int r, int n) { deleted.push_back({r, n}); });
        QObject::connect(&s, &EntrySession::newVolumeStarted, [this] { ++newVolumes; });
        s.reloadDefaults();
    }
    void add(const Fields &items)
    {
        EntryForm f = form(items);
        if (f[Volume].isEmpty()) f[Volume] = u"ONLY ONE"_s;
        ASSERT_TRUE(col.AppendRow(EntryFormLine(f)));
    }
    void edit(int item, const QString &v)
    {
        EntryForm f = s.form();
        f[item] = v;
        s.setForm(f);
    }
    Rows reread() const
    {
        Rows rows;
        readRowFile(col.dataFilePath(), rows);
        return rows;
    }
    // Another copy of the program appends a row behind this one's back.
    void writeBehindOurBack()
    {
        QStringList lines = readLines(col.dataFilePath());
        lines << EntryFormLine(form({{Title, u"他"_s}, {Volume, u"1"_s}}));
        QFile file(col.dataFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(encodeText(joinLines(lines), TextEncoding::Utf16LE));
    }
    void writeDefaults(const std::function<void(EntryDefaults &)> &change)
    {
        EntryDefaults d = readEntryDefaults(col.dataDir());
        change(d);
        ASSERT_TRUE(writeEntryDefaults(col.dataDir(), d));
    }
};

} // namespace

// A new row is appended and becomes the row edited; saving it again
// replaces it in place. The row number lives in the session alone.
TEST(EntrySession, SaveAppendsANewRowThenReplacesIt)
{
    Desk d;
    d.s.open(-1);
    EXPECT_EQ(d.s.row(), -1);
    EXPECT_EQ(d.s.rowCaption(), u"-----"_s);
    d.edit(Title, u" 猫 "_s);
    d.edit(Author1, u"漱石"_s);
    d.edit(FirstY, u"1905"_s);
    EXPECT_TRUE(d.s.isModified());
    ASSERT_TRUE(d.s.save());
    EXPECT_EQ(d.s.row(), 0);
    EXPECT_EQ(d.s.rowCaption(), u"0"_s);
    EXPECT_EQ(d.saved, (QList<std::pair<int, bool>>{{0, true}}));
    EXPECT_EQ(d.s.volumes(), RowList{0});
    EXPECT_TRUE(d.s.collectionChanged());
    EXPECT_FALSE(d.s.isModified());
    // The form shows what was stored.
    EXPECT_EQ(d.s.form()[Title], u"猫"_s);
    EXPECT_EQ(d.s.form()[Volume], u"ONLY ONE"_s);
    EXPECT_EQ(d.s.form()[FirstM], u"**"_s);

    d.edit(Author1, u"夏目漱石"_s);
    ASSERT_TRUE(d.s.save());
    EXPECT_EQ(d.saved.back(), (std::pair<int, bool>{0, false}));
    const Rows rows = d.reread();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].itemString(Author1), u"夏目漱石"_s);
    EXPECT_TRUE(d.prompts.shown.empty());
}

// An existing row keeps its number; with ItemRevision a title item changed
// since the row was loaded is written into every volume of the title.
TEST(EntrySession, SaveOfAnExistingRowRevisesItsTitleUnderItemRevision)
{
    for (const bool revise : {true, false}) {
        SCOPED_TRACE(revise);
        Desk d;
        d.writeDefaults([revise](EntryDefaults &e) { e.itemRevision = revise; });
        d.add({{Title, u"別"_s}, {Author1, u"乙"_s}});
        for (const char *vol : {"1", "2", "3"})
            d.add({{Title, u"全集"_s}, {Volume, QString::fromLatin1(vol)}, {Author1, u"甲"_s}});
        d.s.reloadDefaults();
        d.s.open(2);
        EXPECT_EQ(d.s.volumes(), (RowList{1, 2, 3}));
        EXPECT_FALSE(d.s.isModified());
        d.edit(Author1, u"丙"_s);
        ASSERT_TRUE(d.s.save());
        EXPECT_EQ(d.s.row(), 2);
        EXPECT_EQ(d.saved, (QList<std::pair<int, bool>>{{2, false}}));
        QStringList authors;
        for (const TBase &r : d.reread()) authors << r.itemString(Author1);
        EXPECT_EQ(authors, revise ? (QStringList{u"乙"_s, u"丙"_s, u"丙"_s, u"丙"_s})
                                  : (QStringList{u"乙"_s, u"甲"_s, u"丙"_s, u"甲"_s}));
        // The title as saved is the new reference: a save that leaves it
        // alone revises nothing.
        ASSERT_TRUE(d.col.SetItemOnRows(Author1 - 1, u"甲"_s, {3}));
        d.edit(Volume, u"二"_s);
        ASSERT_TRUE(d.s.save());
        EXPECT_EQ(d.reread()[3].itemString(Author1), u"甲"_s);
    }
}

// A save the data file refuses leaves the form exactly as typed (dates not
// cleaned, the title untrimmed), the row new and the form unsaved; after the
// reload the same form saves.
TEST(EntrySession, RefusedSaveKeepsEverythingAsTyped)
{
    Desk d;
    d.add({{Title, u"甲"_s}});
    d.s.open(-1);
    d.edit(Title, u" 新しい本"_s);
    d.edit(FirstY, u"2020"_s);
    d.edit(FirstM, u"2"_s);
    d.edit(FirstD, u"30"_s);
    const EntryForm typed = d.s.form();
    d.writeBehindOurBack();
    EXPECT_FALSE(d.s.save());
    EXPECT_FALSE(d.prompts.shown.empty()); // the write protocol told the user
    EXPECT_EQ(d.s.form().values, typed.values);
    EXPECT_EQ(d.s.row(), -1);
    EXPECT_TRUE(d.s.isModified());
    EXPECT_FALSE(d.s.collectionChanged());
    EXPECT_TRUE(d.saved.isEmpty());

    // The collection was read again (two rows now): the form saves as row 2.
    d.s.collectionReloaded();
    ASSERT_EQ(d.col.size(), 2);
    ASSERT_TRUE(d.s.save());
    EXPECT_EQ(d.s.row(), 2);
    EXPECT_EQ(d.reread().back().itemString(Title), u"新しい本"_s);
}

// A hidden session (the bulk lookup fills and saves through a hidden
// window) saves a row without a title and asks nothing; a shown one warns.
TEST(EntrySession, OnlyAShownSessionAsksForATitle)
{
    Desk d;
    d.s.open(-1);
    d.edit(Author1, u"著"_s);
    EXPECT_FALSE(d.s.save());
    EXPECT_EQ(d.prompts.texts(), QStringList{u"タイトルを入力して下さい"_s});
    bool shown = false;
    d.s.setShownQuery([&shown] { return shown; });
    d.prompts.clear();
    EXPECT_TRUE(d.s.newVolume()); // no unsaved question either
    d.edit(Author1, u"著"_s);
    EXPECT_TRUE(d.s.save());
    EXPECT_TRUE(d.prompts.shown.empty());
    EXPECT_EQ(d.col.size(), 1);
}

// Deleting a volume moves to a new volume of the title's next row (renumbered
// when it came after the deleted one); deleting the last leaves no row.
TEST(EntrySession, DeleteMovesToTheTitlesNextRow)
{
    const struct {
        int deleted;
        int next;
        RowList volumes;
    } cases[] = {
        {5, 6, {6, 8}}, // the former row 7
        {9, 5, {5, 7}},
        {7, 5, {5, 8}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.deleted);
        Desk d;
        // Rows 0..9: the title's volumes at 5, 7 and 9, other titles between.
        for (int i = 0; i < 10; ++i) {
            if (i == 5 || i == 7 || i == 9)
                d.add({{Title, u"対象"_s}, {Volume, QString::number(i)}, {Author1, u"著"_s}});
            else
                d.add({{Title, u"他%1"_s.arg(i)}});
        }
        d.s.open(c.deleted);
        EXPECT_EQ(d.s.volumes(), (RowList{5, 7, 9}));
        d.edit(Memo, u"捨てる編集"_s);
        ASSERT_TRUE(d.s.deleteRow());
        EXPECT_EQ(d.deleted, (QList<std::pair<int, int>>{{c.deleted, c.next}}));
        EXPECT_EQ(d.col.size(), 9);
        EXPECT_EQ(d.s.volumes(), c.volumes);
        // A new volume of the same title, its edits gone without a question.
        EXPECT_EQ(d.s.row(), -1);
        EXPECT_EQ(d.s.form()[Title], u"対象"_s);
        EXPECT_EQ(d.s.form()[Author1], u"著"_s);
        EXPECT_TRUE(d.s.form()[Memo].isEmpty());
        EXPECT_TRUE(d.s.form()[Volume].isEmpty());
        EXPECT_FALSE(d.s.isModified());
        EXPECT_EQ(d.prompts.texts(), QStringList{u"削除します。よろしいですか。"_s});
        EXPECT_FALSE(d.s.deleteRow()); // a new row has nothing to delete
        EXPECT_EQ(d.prompts.shown.size(), 1u);
    }
}

TEST(EntrySession, DeleteOfTheLastVolumeLeavesNoRowAndCancelDeletesNothing)
{
    Desk d;
    d.add({{Title, u"一冊"_s}});
    d.add({{Title, u"他"_s}});
    d.s.open(0);
    d.prompts.script = {Prompts::Answer::Cancel};
    EXPECT_FALSE(d.s.deleteRow());
    EXPECT_EQ(d.col.size(), 2);
    EXPECT_EQ(d.s.row(), 0);
    ASSERT_TRUE(d.s.deleteRow());
    EXPECT_EQ(d.deleted, (QList<std::pair<int, int>>{{0, -1}}));
    EXPECT_EQ(d.s.row(), -1);
    EXPECT_TRUE(d.s.volumes().empty());
    EXPECT_FALSE(d.s.isModified()); // the window closes without a question
    EXPECT_EQ(d.reread().front().itemString(Title), u"他"_s);

    // A data file changed by another copy refuses the delete: the row stays.
    d.s.open(0);
    d.writeBehindOurBack();
    d.deleted.clear();
    EXPECT_FALSE(d.s.deleteRow());
    EXPECT_TRUE(d.deleted.isEmpty());
    EXPECT_EQ(d.s.row(), 0);
}

// A new volume keeps the shown title keys, the user category and the
// carry-over items of the settings as they are now, gives the defaults, and
// counts as unchanged.
TEST(EntrySession, NewVolumeCarriesOverWhatTheSettingsKeep)
{
    Desk d;
    d.add({{Title, u"全集"_s}, {Volume, u"1"_s}, {Author1, u"甲"_s}, {Publication, u"社"_s}, {Price, u"500"_s},
           {ISBN, u"9784101092058"_s}, {Read, u"未読"_s}});
    ASSERT_TRUE(d.col.SetItemOnRows(UKNO - 1, u"7"_s, {0}));
    d.s.open(0);
    // Written after the session opened: a new volume reads them again.
    d.writeDefaults([](EntryDefaults &e) {
        e.volumeClear[12] = true; // Publication
        e.dateOutSet = true;
    });
    d.rowsShown.clear();
    ASSERT_TRUE(d.s.newVolume(QDate(2024, 5, 6)));
    const EntryForm f = d.s.form();
    EXPECT_EQ(d.rowsShown, QList<int>{-1});
    EXPECT_EQ(d.newVolumes, 1);
    EXPECT_EQ(d.s.row(), -1);
    EXPECT_EQ(f[Title], u"全集"_s);
    EXPECT_EQ(f[Author1], u"甲"_s);
    EXPECT_EQ(f[Publication], u"社"_s);
    EXPECT_EQ(f[UKNO], u"7"_s);
    for (int item : {int(Volume), int(ISBN), int(Price)})
        EXPECT_TRUE(f[item].isEmpty()) << item;
    EXPECT_EQ(f[Read], u"既読"_s);
    EXPECT_EQ((QStringList{f[Date4Y], f[Date4M], f[Date4D]}), (QStringList{u"2024"_s, u"05"_s, u"06"_s}));
    EXPECT_FALSE(d.s.isModified());
    EXPECT_EQ(d.s.volumes(), RowList{0}); // still the title's volumes

    // Saved, the new volume joins the title.
    d.edit(Volume, u"2"_s);
    ASSERT_TRUE(d.s.save());
    EXPECT_EQ(d.s.row(), 1);
    EXPECT_EQ(d.s.volumes(), (RowList{0, 1}));
    EXPECT_EQ(d.reread()[1].itemString(UKNO), u"7"_s);
}

// Unsaved edits are asked about: Cancel stays on the row with its edits, No
// drops them, Yes saves first.
TEST(EntrySession, NewVolumeAsksAboutUnsavedEdits)
{
    Desk d;
    d.add({{Title, u"全集"_s}, {Volume, u"1"_s}});
    d.s.open(0);
    d.edit(Memo, u"メモ"_s);
    d.prompts.script = {Prompts::Answer::Cancel, Prompts::Answer::No};
    EXPECT_FALSE(d.s.newVolume());
    EXPECT_EQ(d.s.row(), 0);
    EXPECT_EQ(d.s.form()[Memo], u"メモ"_s);
    EXPECT_EQ(d.prompts.texts(), QStringList{u"【全集】は保存されていません。保存しますか。"_s});
    EXPECT_EQ(d.newVolumes, 0);
    EXPECT_TRUE(d.s.newVolume());
    EXPECT_TRUE(d.reread()[0].itemString(Memo).isEmpty());

    d.s.open(0);
    d.edit(Memo, u"残す"_s);
    d.prompts.script = {Prompts::Answer::Yes};
    EXPECT_TRUE(d.s.newVolume());
    EXPECT_EQ(d.reread()[0].itemString(Memo), u"残す"_s);
    EXPECT_EQ(d.s.row(), -1);
    EXPECT_EQ(d.col.size(), 1);
}

// Which field narrows each pick list, given the form, with and without
// ReferenceIn.
TEST(EntrySession, PickListNarrowing)
{
    const struct {
        const char *button;
        Fields fields;
        bool referenceIn;
        int narrowItem;
        QString narrowText;
    } cases[] = {
        {"btnTitleReference", {{Author1, u"漱石"_s}}, true, Author1, u"漱石"_s},
        {"btnTitleReference", {{Kind, u"小説"_s}}, true, 0, {}}, // no fallback
        {"btnTitleReference", {{Author1, u"漱石"_s}}, false, 0, {}},
        {"btnAuthor1Reference", {{Author1Kana, u"ｿｳｾｷ"_s}, {Kind, u"小説"_s}}, true, Author1Kana, u"ｿｳｾｷ"_s},
        {"btnAuthor1Reference", {{Kind, u"小説"_s}}, true, Kind, u"小説"_s},
        {"btnAuthor2KanaReference", {{Kind, u"小説"_s}}, true, Kind, u"小説"_s},
        {"btnPublicationReference", {{Labels, u"文庫"_s}}, true, Labels, u"文庫"_s},
        {"btnLabelReference", {{Publication, u"新潮社"_s}}, true, Publication, u"新潮社"_s},
        {"btnSeriesReference", {{Publication, u"新潮社"_s}}, true, Publication, u"新潮社"_s},
        {"btnSeriesReference", {{Author1, u"漱石"_s}, {Publication, u"新潮社"_s}}, true, Author1, u"漱石"_s},
        {"btnKindReference", {{Kind, u"小説"_s}}, true, 0, {}},
        {"btnOtherAuthorReferencd", {{Author1, u"漱石"_s}}, true, 0, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.button) + (c.referenceIn ? " on" : " off"));
        Desk d;
        d.writeDefaults([&c](EntryDefaults &e) { e.referenceIn = c.referenceIn; });
        d.s.reloadDefaults();
        d.s.setForm(form(c.fields));
        const ReferenceButton *b = referenceButton(QString::fromLatin1(c.button));
        ASSERT_NE(b, nullptr);
        const Narrowing n = d.s.pickNarrowing(*b);
        EXPECT_EQ(n.item, c.narrowItem);
        EXPECT_EQ(n.text, c.narrowText);
    }
}

// A choice fills its field and the companions from the row it came from:
// always, or only while they are empty; other authors collect line by line.
TEST(EntrySession, PickFillsCompanionsFromTheChosenRow)
{
    Desk d;
    d.add({{Title, u"猫"_s}, {TitleKana, u"ﾈｺ"_s}, {Author1, u"夏目漱石"_s}, {Author1Kana, u"ﾅﾂﾒｿｳｾｷ"_s},
           {Publication, u"新潮社"_s}, {Labels, u"新潮文庫"_s}, {Size, u"文庫"_s}});
    d.s.open(-1);
    auto pick = [&d](const char *button, const QString &value, int row) {
        d.s.pick(*referenceButton(QString::fromLatin1(button)), value, row);
    };
    d.edit(Author1Kana, u"古い読み"_s);
    pick("btnAuthor1Reference", u"夏目漱石"_s, 0);
    EXPECT_EQ(d.s.form()[Author1], u"夏目漱石"_s);
    EXPECT_EQ(d.s.form()[Author1Kana], u"ﾅﾂﾒｿｳｾｷ"_s); // replaced

    d.edit(Title, u"我が猫"_s);
    pick("btnTitleKanaReference", u"ﾈｺ"_s, 0);
    EXPECT_EQ(d.s.form()[TitleKana], u"ﾈｺ"_s);
    EXPECT_EQ(d.s.form()[Title], u"我が猫"_s); // only while empty

    d.edit(Size, u"単行本"_s);
    pick("btnLabelReference", u"新潮文庫"_s, 0);
    EXPECT_EQ(d.s.form()[Publication], u"新潮社"_s);
    EXPECT_EQ(d.s.form()[Size], u"単行本"_s);

    pick("btnOtherAuthorReferencd", u"挿絵 甲"_s, 0);
    pick("btnOtherAuthorReferencd", u"解説 乙"_s, 0);
    EXPECT_EQ(d.s.form()[OtherAuthor], u"挿絵 甲\n解説 乙\n"_s);

    // A value that names no row fills the field alone; a replaced companion empties.
    pick("btnTitleReference", u"手入力"_s, 5);
    EXPECT_EQ(d.s.form()[Title], u"手入力"_s);
    EXPECT_TRUE(d.s.form()[TitleKana].isEmpty());
}
