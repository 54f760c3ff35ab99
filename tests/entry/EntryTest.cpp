// The entry window's logic without a display: form line, save steps, group
// revision, carry-over, the next row after a delete, the unsaved question
// and the reading capture.
#include "EntryForm.h"
#include "EntryKana.h"
#include "RecordingPrompts.h"
#include "RowLine.h"
#include "TestUtil.h"
#include "TextFile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

// Fixture giving each test its own empty data folder. Members are built in declaration order, so
// the temporary folder and the prompt recorder exist before the collection that is given the
// recorder.
struct Folder {
    QTemporaryDir tmp;
    test::RecordingPrompts prompts;
    Collection col{prompts};
    Folder()
    {
        col.setDataDir(tmp.path());
        // A reload requested by the collection runs LoadCollection again on this same object.
        col.setReloadHandler([this] { col.LoadCollection(); });
        // Loads the still-empty folder so the collection starts with zero rows and a known data
        // file path.
        col.LoadCollection();
    }
    // Builds a save context whose itemRevision flag the test chooses;
    // GroupRevisionFollowsItemRevision runs both values.
    EntrySaveContext ctx(bool itemRevision = false)
    {
        // Value-initialised, so every title key is false except the two set below.
        TitleKeyShown shown{};
        shown[0] = true;  // Title
        shown[8] = true;  // Publication
        return EntrySaveContext{col, prompts, shown, itemRevision};
    }
    // Reads the data file afresh, as another start would.
    Rows reread() const
    {
        Rows rows;
        readRowFile(col.dataFilePath(), rows);
        return rows;
    }
};

// Builds an unsaved form: UKNO is set to the no-row caption first, so an item in the list may
// still override it.
EntryForm form(std::initializer_list<std::pair<int, QString>> items)
{
    EntryForm f;
    f[UKNO] = kNoRowCaption;
    for (const auto &[item, v] : items) f[item] = v;
    return f;
}

} // namespace

TEST(EntryFormLine, TrimsEveryFieldAndEncodesReservedCharacters)
{
    // Traced: the title trims to 本,"題", whose comma and quotes turn into the full-width forms. The
    // memo loses its trailing line break, and the inner CRLF becomes $$.
    EntryForm f = form({{Title, u" \t本,\"題\" "_s}, {Memo, u"一行\r\n二行\n"_s}, {Author1, u"\u3000著者"_s}});
    // Items are 1-based, so item n is field n-1 of the parsed line.
    const QStringList fields = splitCommaText(EntryFormLine(f));
    ASSERT_EQ(fields.size(), kLineFields);
    EXPECT_EQ(fields[Title - 1], u"本，”題”"_s);
    EXPECT_EQ(fields[Memo - 1], u"一行$$二行"_s);
    // Only U+0000..U+0020 are trimmed: an ideographic space stays.
    EXPECT_EQ(fields[Author1 - 1], u"\u3000著者"_s);
    EXPECT_EQ(fields[UKNO - 1], kNoRowCaption);
    EXPECT_TRUE(fields[Count - 1].isEmpty());
}

TEST(EntrySave, NewRowGetsMarkerCleanDatesAndSurvivesReload)
{
    Folder d;
    EntryForm f = form({{Title, u"題,\"名\""_s}, {Memo, u"a\r\nb"_s}, {FirstY, u"2020"_s},
                        {EditionY, u"2021"_s}, {EditionM, u"3"_s}, {EditionD, u"1"_s},
                        {ScheduleY, u"2020"_s}, {ScheduleM, u"2"_s}, {ScheduleD, u"30"_s}});
    // Row -1 with an empty title snapshot and an empty row list asks for a new row at the end.
    const EntrySaveResult r = EntrySave(f, -1, {}, {}, d.ctx());
    ASSERT_TRUE(r.saved());
    EXPECT_EQ(r.row, 0);
    EXPECT_EQ(f[Volume], u"ONLY ONE"_s);
    // A year with an empty month and day is saved with ** for each missing part. A month or day
    // given as one digit is padded to two, as below.
    EXPECT_EQ((QStringList{f[FirstY], f[FirstM], f[FirstD]}), (QStringList{u"2020"_s, u"**"_s, u"**"_s}));
    EXPECT_EQ((QStringList{f[EditionY], f[EditionM], f[EditionD]}), (QStringList{u"2021"_s, u"03"_s, u"01"_s}));
    // 2020/2/30 is no date: saved empty, the rest of the row is saved.
    EXPECT_TRUE(f[ScheduleY].isEmpty() && f[ScheduleM].isEmpty() && f[ScheduleD].isEmpty());
    // The returned line matches the form after cleaning, so the caller's form holds exactly what
    // was written.
    EXPECT_EQ(r.formLine, EntryFormLine(f));

    const Rows rows = d.reread();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].itemString(Title), u"題，”名”"_s);
    // The reread value has a real CRLF again although the line stored $$.
    EXPECT_EQ(rows[0].itemString(Memo), u"a\r\nb"_s);
    EXPECT_EQ(rows[0].itemString(UKNO), u"0"_s);
    // Loading the saved row gives the saved line again: no false change.
    EntryForm back = EntryForm::fromRow(rows[0]);
    // The saved line was built with the no-row caption in UKNO, so the loaded form needs the same
    // caption to compare equal.
    back[UKNO] = kNoRowCaption;
    EXPECT_EQ(EntryFormLine(back), r.formLine);
}

TEST(EntrySave, MissingTitleSavesNothingUnlessHidden)
{
    Folder d;
    EntryForm f = form({{Title, u"  "_s}, {Author1, u"著"_s}});
    EXPECT_EQ(EntrySave(f, -1, {}, {}, d.ctx()).outcome, EntrySaveResult::Outcome::TitleMissing);
    // Exactly one question is asked, and nothing reaches the collection.
    EXPECT_EQ(d.prompts.texts(), QStringList{u"タイトルを入力して下さい"_s});
    EXPECT_EQ(d.col.size(), 0);
    EntrySaveContext hidden = d.ctx();
    // With the window not shown, the title check is skipped and the row saves.
    hidden.windowShown = false;
    EXPECT_TRUE(EntrySave(f, -1, {}, {}, hidden).saved());
}

TEST(EntrySave, RefusedSaveKeepsTheFormAsTyped)
{
    Folder d;
    EntryForm first = form({{Title, u"一"_s}});
    ASSERT_TRUE(EntrySave(first, -1, {}, {}, d.ctx()).saved());
    // Another copy appends a row behind our back.
    QStringList lines = readLines(d.col.dataFilePath());
    lines << EntryFormLine(form({{Title, u"他"_s}}));
    QFile file(d.col.dataFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Written as UTF-16LE, like the collection's own file, so only the extra row differs from what
    // was loaded.
    file.write(encodeText(joinLines(lines), TextEncoding::Utf16LE));
    file.close();
    // The impossible date 2020/2/30 would be emptied by a successful save; it is still present
    // after the refusal.
    EntryForm typed = form({{Title, u"二"_s}, {FirstY, u"2020"_s}, {FirstM, u"2"_s}, {FirstD, u"30"_s}});
    const EntryForm before = typed;
    const EntrySaveResult r = EntrySave(typed, -1, {}, {}, d.ctx());
    EXPECT_FALSE(r.saved());
    EXPECT_EQ(typed.values, before.values);
}

TEST(EntrySave, ReadOnlyCollectionRefusesAndKeepsTheForm)
{
    Folder d;
    // A line too short to be a row keeps the collection read-only.
    QFile file(d.col.dataFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The second line has only two fields, too short to be a row.
    file.write(encodeText(joinLines({EntryFormLine(form({{Title, u"一"_s}})), u"壊れた,行"_s}),
                          TextEncoding::Utf16LE));
    file.close();
    d.col.LoadCollection();
    ASSERT_TRUE(d.col.isReadOnly());
    // Cleared so the check below sees only prompts raised by the save attempts.
    d.prompts.clear();
    // An empty Volume would become ONLY ONE on a save; the refusal must leave it empty.
    EntryForm typed = form({{Title, u"二"_s}, {Volume, QString()}});
    const EntryForm before = typed;
    EXPECT_FALSE(EntrySave(typed, -1, {}, {}, d.ctx()).saved());
    EXPECT_EQ(typed.values, before.values);
    EXPECT_FALSE(d.prompts.shown.empty());
    EntryForm first = EntryForm::fromRow(d.col.rows()[0]);
    first[Title] = u"変更"_s;
    // Replacing an existing row (row 0) is refused as well, and the edit stays in the form.
    EXPECT_FALSE(EntrySave(first, 0, {}, {}, d.ctx()).saved());
    EXPECT_EQ(first[Title], u"変更"_s);
}

TEST(EntrySave, GroupRevisionFollowsItemRevision)
{
    for (bool revise : {true, false}) {
        SCOPED_TRACE(revise);
        Folder d;
        for (const char *vol : {"1", "2", "3"}) {
            EntryForm f = form({{Title, u"全集"_s}, {Volume, QString::fromLatin1(vol)}, {Publication, u"甲社"_s}});
            ASSERT_TRUE(EntrySave(f, -1, {}, {}, d.ctx()).saved());
        }
        EntryForm f = EntryForm::fromRow(d.col.rows()[1]);
        // The title line is captured before the edit and passed as the old title line, together
        // with the three rows of the group.
        const QString snapshot = EntryTitleLine(f);
        f[Publication] = u"乙社"_s;
        const EntrySaveResult r = EntrySave(f, 1, snapshot, RowList{0, 1, 2}, d.ctx(revise));
        ASSERT_TRUE(r.saved());
        const Rows rows = d.reread();
        QStringList publishers;
        for (const TBase &row : rows) publishers << row.itemString(Publication);
        // With itemRevision on, all three rows take the new publisher; with it off, only the
        // edited row 1 does.
        EXPECT_EQ(publishers, revise ? (QStringList{u"乙社"_s, u"乙社"_s, u"乙社"_s})
                                     : (QStringList{u"甲社"_s, u"乙社"_s, u"甲社"_s}));
        // Volumes keep their own items.
        EXPECT_EQ(rows[2].itemString(Volume), u"3"_s);
    }
}

TEST(EntryNewVolume, CarriesOverOnlyKeysSetAndTitleKeys)
{
    EntryForm f = form({{ISBN, u"9784000000000"_s}, {Title, u"題"_s}, {Author1, u"著"_s}, {Publication, u"社"_s},
                        {Price, u"500"_s}, {Purachase, u"未購入"_s}, {Tax1, u"税込10"_s}, {Read, u"未読"_s},
                        {Date4Y, u"2001"_s}, {Memo, u"m"_s}});
    f[UKNO] = u"7"_s;
    TitleKeyShown shown{};
    // Only the shown title keys, here Title and Publication, carry over; UKNO is copied as well.
    shown[0] = shown[8] = true; // Title, Publication
    EntryDefaults def;
    const QDate today(2024, 5, 6);
    EntryForm n = EntryNewVolume(f, def, shown, today);
    EXPECT_EQ(n[Title], u"題"_s);
    EXPECT_EQ(n[Publication], u"社"_s);
    EXPECT_EQ(n[UKNO], u"7"_s);
    for (int item : {int(ISBN), int(Author1), int(Price), int(Memo), int(Date4Y)})
        EXPECT_TRUE(n[item].isEmpty()) << item;
    // These four values come from the defaults, not from the source form: 未購入 becomes 購入, both
    // taxes become 0 and 未読 becomes 既読.
    EXPECT_EQ(n[Purachase], u"購入"_s);
    EXPECT_EQ(n[Tax1], u"0"_s);
    EXPECT_EQ(n[Tax2], u"0"_s);
    EXPECT_EQ(n[Read], u"既読"_s);

    // Setting these volumeClear entries makes Author1 and Price carry over on the second call.
    def.volumeClear[5] = true;  // Author1
    def.volumeClear[20] = true; // Price
    // With dateOutSet, Date4 takes today as zero-padded parts: 2024-5-6 gives 2024, 05, 06.
    def.dateOutSet = true;
    n = EntryNewVolume(f, def, shown, today);
    EXPECT_EQ(n[Author1], u"著"_s);
    EXPECT_EQ(n[Price], u"500"_s);
    EXPECT_EQ((QStringList{n[Date4Y], n[Date4M], n[Date4D]}), (QStringList{u"2024"_s, u"05"_s, u"06"_s}));
}

TEST(EntryNextRowAfterDelete, TakesTheSmallestRemainingRenumbered)
{
    struct Case { int deleted; RowList remaining; int next; };
    // Remaining numbers are from before the delete; any above the deleted row drop by one. Deleted
    // 5 with {7, 9} gives 6, and deleted 8 with {3, 9} gives min(3, 8) = 3.
    const Case cases[] = {
        {5, {7, 9}, 6},   // rows after the deleted one move up by one
        {8, {3, 9}, 3},
        {5, {}, -1},
        {5, {5}, -1},     // only the deleted row itself
    };
    for (const Case &c : cases)
        EXPECT_EQ(EntryNextRowAfterDelete(c.deleted, c.remaining), c.next) << c.deleted;
}

TEST(EntryHeading, VolumePartOnlyForRealVolumes)
{
    // A volume equal to the single-volume caption adds no volume part. A real volume is followed
    // by the unit, and every part is preceded by an ideographic space.
    EXPECT_EQ(EntryHeading(form({{Title, u"題"_s}, {Volume, u"ONLY ONE"_s}, {Author1, u"著"_s}}), u"ONLY ONE"_s, u"巻"_s),
              u"\u3000題\u3000著"_s);
    EXPECT_EQ(EntryHeading(form({{Title, u"題"_s}, {SubTitle, u"副"_s}, {Volume, u"2"_s}}), u"ONLY ONE"_s, u"巻"_s),
              u"\u3000題\u3000副\u30002巻"_s);
}

TEST(EntryUnsavedCheck, CancelAlwaysStays)
{
    test::RecordingPrompts p;
    EXPECT_EQ(EntryUnsavedCheck(true, u"a"_s, u"a"_s, u"t"_s, p), UnsavedChoice::Proceed);
    EXPECT_TRUE(p.shown.empty());
    // Scripted answers are used in order: Cancel gives Stay, No gives Proceed, Yes gives
    // SaveFirst.
    p.script = {Prompts::Answer::Cancel, Prompts::Answer::No, Prompts::Answer::Yes};
    EXPECT_EQ(EntryUnsavedCheck(true, u"a"_s, u"b"_s, u"題"_s, p), UnsavedChoice::Stay);
    EXPECT_EQ(EntryUnsavedCheck(true, u"a"_s, u"b"_s, u"題"_s, p), UnsavedChoice::Proceed);
    EXPECT_EQ(EntryUnsavedCheck(true, u"a"_s, u"b"_s, u"題"_s, p), UnsavedChoice::SaveFirst);
    EXPECT_EQ(p.shown.front().text, u"【題】は保存されていません。保存しますか。"_s);
    // With the first argument false, the result is Proceed even though the two lines differ.
    EXPECT_EQ(EntryUnsavedCheck(false, u"a"_s, u"b"_s, u"題"_s, p), UnsavedChoice::Proceed);
    // Without a title (or with blanks only) the question names the input, not "【】".
    for (const QString &untitled : {QString(), u" 　"_s}) {
        p.clear();
        EntryUnsavedCheck(true, u"a"_s, u"b"_s, untitled, p);
        EXPECT_EQ(p.texts(), QStringList{u"入力内容は保存されていません。保存しますか。"_s});
    }
}

TEST(EntryLookupCode, ChecksCodeAndAsksAboutDuplicates)
{
    test::RecordingPrompts p;
    Rows rows{makeRow({{ISBN, u"978-4-10-109205-8"_s}}, 0)};
    // A ten-digit code whose check digit fails gives an empty result and an error message.
    EXPECT_TRUE(EntryLookupCode(u"4-10-109205-0"_s, true, rows, u"ISBN"_s, true, p).isEmpty());
    EXPECT_EQ(p.texts().last(), u"ISBNが間違っています。"_s);
    p.script = {Prompts::Answer::No};
    // A valid code for the same book as the stored 13-digit form raises the duplicate question;
    // answering No empties the result.
    EXPECT_TRUE(EntryLookupCode(u"4-10-109205-2"_s, true, rows, u"ISBN"_s, true, p).isEmpty());
    EXPECT_EQ(p.texts().last(), u"ISBNが重複しているデータがあります。検索を続けますか。"_s);
    p.clear();
    // An existing row is not asked about.
    EXPECT_EQ(EntryLookupCode(u"4-10-109205-2"_s, false, rows, u"ISBN"_s, true, p), u"9784101092058"_s);
    EXPECT_TRUE(p.shown.empty());
}

// The duplicate question knows a book by any form of its ISBN; codes that
// are no ISBN still have to match as checked codes.
TEST(EntryLookupCode, DuplicateQuestionTreatsIsbnFormsAsOneBook)
{
    const struct {
        const char *stored;
        const char *typed;
        bool asked;
    } cases[] = {
        {"4062165937", "978-4-06-216593-8", true},
        {"9784062165938", "4-06-216593-7", true},
        {"0-306-40615-2", "9780306406157", true},
        {"978 0 306 40615 7", "0306406152", true},
        {"020161622x", "9780201616224", true},
        {"97802016162241920979014008", "020161622X", true}, // double scan
        {"9791012345678", "101234567X", false},             // 979 has no ten-digit form
        {"4901234567894", "4901234567894", true},           // JAN: as before
        {"4901234567894", "9784901234566", false},
        {"B00ABCDEFG", "B00ABCDEFG", true},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(std::string(k.stored) + " / " + k.typed);
        test::RecordingPrompts p;
        p.script = {Prompts::Answer::No};
        // A row without an ISBN sits before the row holding the stored code, so the check has to
        // look past it.
        const Rows rows{makeRow({{Title, u"題"_s}}, 0), makeRow({{ISBN, QString::fromLatin1(k.stored)}}, 1)};
        const QString code = EntryLookupCode(QString::fromLatin1(k.typed), true, rows, u"ISBN"_s, true, p);
        EXPECT_EQ(!p.shown.empty(), k.asked);
        // A question answered No always stops the lookup, so the result is empty exactly when a
        // question was shown.
        EXPECT_EQ(code.isEmpty(), k.asked); // No stops the lookup
    }
}

TEST(ReadingCapture, LastKanaPreeditBecomesHalfWidthKatakana)
{
    ReadingCapture c;
    c.preedit(u"ほ"_s);
    c.preedit(u"ほんだ"_s);
    // A preedit that is not kana leaves the last kana reading in place.
    c.preedit(u"本田"_s); // the converted candidate is no reading
    // ほんだ becomes ﾎﾝﾀﾞ, with the voiced mark as its own half-width character.
    EXPECT_EQ(c.commit(u"本田"_s), u"ﾎﾝﾀﾞ"_s);
    // Commit clears the captured reading, so a commit without a new kana preedit gives nothing.
    EXPECT_TRUE(c.commit(u"x"_s).isEmpty()); // nothing carried into the next composition
    c.preedit(u"ぱーてぃー"_s);
    EXPECT_EQ(c.commit(u"パーティー"_s), u"ﾊﾟｰﾃｨｰ"_s);
    EXPECT_FALSE(isKanaText(u"abc"_s));
}

TEST(UserCategoryPath, NamesAncestorsFromTheRoot)
{
    UserCategoryForest forest = defaultUserCategoryTree();
    UserCategoryNode a, b;
    a.text = u"文庫"_s;
    a.number = u"3"_s;
    b.text = u"推理"_s;
    b.number = u"7"_s;
    a.children.push_back(b);
    forest[0].children.push_back(a);
    // The path runs from the default root down to the node numbered 7, each name in brackets and
    // joined by hyphens. Number 0 names the root alone, and an unknown number gives an empty
    // string.
    EXPECT_EQ(userCategoryPathText(forest, u"7"_s), u"[コルベルPlus]-[文庫]-[推理]"_s);
    EXPECT_EQ(userCategoryPathText(forest, u"0"_s), u"[コルベルPlus]"_s);
    EXPECT_TRUE(userCategoryPathText(forest, u"9"_s).isEmpty());
}

TEST(EntryMergeResult, FillsOnlyEmptyFieldsOfEnabledKeys)
{
    EntryForm f = form({{Title, u"手入力"_s}, {FirstY, u"1999"_s}});
    const TBase result = makeRow({{Title, u"取得"_s}, {Author1, u"著者"_s}, {Publication, u"社"_s},
                                  {FirstY, u"2001"_s}, {FirstM, u"02"_s}, {Memo, u"m"_s}});
    std::array<bool, kFetchItems> keys;
    keys.fill(true);
    // Index 12 of the fetch keys is Publication, not item number 12; with it off, the empty
    // Publication stays empty.
    keys[12] = false; // Publication
    EntryMergeResult(f, result, keys);
    EXPECT_EQ(f[Title], u"手入力"_s);
    EXPECT_EQ(f[Author1], u"著者"_s);
    EXPECT_TRUE(f[Publication].isEmpty());
    // The parts of the first-edition date are merged each on its own.
    EXPECT_EQ(f[FirstY], u"1999"_s);
    EXPECT_EQ(f[FirstM], u"02"_s);
    EXPECT_EQ(f[Memo], u"m"_s);
}

// Several codes in the code field (commas, spaces, line breaks) are looked
// up in turn; one code typed with spaces stays one code; one bad code stops
// them all before anything is asked.
TEST(EntryLookupCodes, SplitsSeveralCodesAndKeepsOneSpacedCode)
{
    const struct {
        const char *typed;
        QStringList codes;
    } cases[] = {
        {"4062165937,9784062165938", {u"4062165937"_s, u"9784062165938"_s}},
        {"4062165937 9784101092058", {u"4062165937"_s, u"9784101092058"_s}},
        {"4-06-216593-7\r\n978-4-10-109205-8", {u"4-06-216593-7"_s, u"978-4-10-109205-8"_s}},
        {"978 4 06 216593 8", {u"978 4 06 216593 8"_s}},
        {"9784062165938", {u"9784062165938"_s}},
        {"4062165937,4-10-109205-0", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        test::RecordingPrompts p;
        // The empty row set leaves no duplicate to ask about. A prompt can come only from a bad
        // code, which empties the whole list, as the last case shows.
        EXPECT_EQ(EntryLookupCodes(QString::fromUtf8(c.typed), true, {}, u"ISBN"_s, true, p), c.codes);
        EXPECT_EQ(p.shown.empty(), !c.codes.isEmpty());
    }
}
