// Export, backup and import: round trips of every format, the CSV as
// Python's csv module reads it, the first version's backups, the
// duplicate check, and the faults the exchange must never repeat.
#include "ExchangeFixture.h"
#include "Export.h"
#include "FileSizeLimit.h"
#include "ItemNames.h"
#include "Lzh.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korvel;
using namespace korvel::exchange_test;

// Each of the four export formats goes into its own source folder and is imported into a second,
// empty folder, so every appended row comes from the exported file.
TEST(Exchange, EveryFormatRoundTripsThroughTheImport)
{
    const Rows rows = sampleRows();
    ItemNames names;
    names.setText(ItemNames::Base, 2, QStringLiteral("書名, \"正式\"")); // a header cell in quotes
    for (ExportFormat f : {ExportFormat::Shn, ExportFormat::CsvSjis, ExportFormat::CsvUtf16, ExportFormat::CsvUtf8}) {
        // Failures are labelled with the format's enum number.
        SCOPED_TRACE(int(f));
        Folder from(rows);
        const QString path = from.file(QStringLiteral("out.") + exportExtension(f));
        // allRows selects every stored row in its stored order, so the export order is the
        // collection's order.
        const ExportResult e = exportRows(from.c.rows(), allRows(from.c.rows()), path, f, names);
        ASSERT_TRUE(e.ok) << e.error.toStdString();
        EXPECT_EQ(e.unmappableRows, 0);
        Folder to;
        const InportResult r = Inport(to.c, path, options(to.dir));
        EXPECT_EQ(r.outcome, InportResult::Outcome::Done) << r.message.toStdString();
        EXPECT_EQ(r.appended, 2);
        // With the check on, the header line must not match a row and must not count as skipped
        // either.
        EXPECT_EQ(r.skipped, 0); // the header line is no duplicate
        // The imported rows must match the source both in memory and after reading BaseData.dat
        // again.
        EXPECT_EQ(lines(to.c.rows()), lines(rows));
        EXPECT_EQ(lines(to.reread()), lines(rows));
        // The same file again: every row is a duplicate; without the check
        // every row is appended again.
        EXPECT_EQ(Inport(to.c, path, options(to.dir)).appended, 0);
        EXPECT_EQ(Inport(to.c, path, options(to.dir, false)).appended, 2);
        // 2 from the first import, 0 from the checked repeat and 2 from the unchecked one make 4
        // rows on disk.
        EXPECT_EQ(to.reread().size(), 4u);
    }
}

TEST(Exchange, CsvIsReadByPythonsCsvModuleWithTheSameCells)
{
    // The test needs a python3 on the PATH and is skipped rather than failed without one.
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty()) GTEST_SKIP() << "no python3";
    Folder from(sampleRows());
    ItemNames names;
    names.setText(ItemNames::Base, 2, QStringLiteral("書 名")); // a header with a space is quoted
    // The expected cells are the header fields and then each stored line split at its commas, so
    // every CSV cell must decode back to the stored text, line breaks in the multi-line items
    // included.
    QList<QStringList> expected{headerFields(names)};
    for (const TBase &r : from.c.rows()) expected << splitCommaText(FormatRowLine(r));
    // Each CSV format is paired with the name Python uses for its encoding; utf-8-sig also drops a
    // leading UTF-8 byte order mark.
    const std::vector<std::pair<ExportFormat, const char *>> cases{
        {ExportFormat::CsvSjis, "cp932"}, {ExportFormat::CsvUtf16, "utf-16"}, {ExportFormat::CsvUtf8, "utf-8-sig"}};
    for (const auto &[format, encoding] : cases) {
        SCOPED_TRACE(encoding);
        const QString path = from.file(QStringLiteral("py-%1.csv").arg(encoding));
        ASSERT_TRUE(exportRows(from.c.rows(), allRows(from.c.rows()), path, format, names).ok);
        QProcess py;
        // newline='' is what the csv module needs to keep CRLF inside quoted cells, and the parsed
        // rows come back as one JSON array on stdout.
        py.start(QStringLiteral("python3"),
                 {u"-c"_qs, u"import csv,json,sys\n"
                            "with open(sys.argv[1], newline='', encoding=sys.argv[2]) as f:\n"
                            "    sys.stdout.write(json.dumps(list(csv.reader(f))))"_qs,
                  path, QString::fromLatin1(encoding)});
        // The script gets 30 seconds to finish.
        ASSERT_TRUE(py.waitForFinished(30000));
        ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
        const QJsonArray got = QJsonDocument::fromJson(py.readAllStandardOutput()).array();
        ASSERT_EQ(got.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QStringList cells;
            for (const auto &v : got[i].toArray()) cells << v.toString();
            EXPECT_EQ(cells, expected[i]) << "line " << i;
            // The header and both data lines must each have 71 cells, so no quoting mistake may
            // split or merge a cell.
            EXPECT_EQ(cells.size(), 71);
        }
    }
}

TEST(Exchange, ShiftJisExportCountsRowsWithCharactersItCannotHold)
{
    Rows rows = sampleRows();
    rows.push_back(makeRow({{Title, u"寿司🍣"_qs}, {Memo, u"한국어"_qs}}, 2)); // two places, one row
    rows.push_back(makeRow({{Title, u"普通"_qs}}, 3));
    rows.push_back(makeRow({{Title, u"Ꙭ"_qs}}, 4));
    Folder f(rows);
    const QString path = f.file(QStringLiteral("sjis.csv"));
    const ExportResult r = exportRows(f.c.rows(), allRows(f.c.rows()), path, ExportFormat::CsvSjis, ItemNames());
    ASSERT_TRUE(r.ok);
    // The row with index 2 holds two characters Shift JIS cannot store and counts once; the row
    // with index 4 counts once more; the plain row and the sample rows count none, which gives 2.
    EXPECT_EQ(r.unmappableRows, 2);
    // The default item names all map, so the header is not flagged.
    EXPECT_FALSE(r.unmappableHeader);
    // The message after the export must name the count, here "2件".
    EXPECT_TRUE(exportDoneMessage(r).contains(QStringLiteral("2件"))) << exportDoneMessage(r).toStdString();
    // UTF-8 holds everything and says nothing more than "保存しました".
    const ExportResult u = exportRows(f.c.rows(), allRows(f.c.rows()), f.file(QStringLiteral("u.csv")),
                                      ExportFormat::CsvUtf8, ItemNames());
    EXPECT_EQ(exportDoneMessage(u), QStringLiteral("保存しました"));
}

// A list exports only its rows, in its order; the header follows renamed
// items while the columns stay.
TEST(Exchange, ListExportHoldsTheListedRowsUnderTheCurrentNames)
{
    Folder f(sampleRows());
    ItemNames names;
    names.setText(ItemNames::Base, 1, QStringLiteral("コード"));
    const QString path = f.file(QStringLiteral("list.csv"));
    // RowList{1} exports only the second stored row; its header starts with the renamed item 1,
    // "コード", followed by the unchanged name of the next column.
    ASSERT_TRUE(exportRows(f.c.rows(), RowList{1}, path, ExportFormat::CsvUtf16, names).ok);
    const QStringList got = splitLines(readTextFile(path).text);
    // One header line and one data line.
    ASSERT_EQ(got.size(), 2);
    EXPECT_TRUE(got[0].startsWith(QStringLiteral("コード,タイトル,")));
    // A CSV data line is byte for byte the stored line of that row.
    EXPECT_EQ(got[1], FormatRowLine(f.c.rows()[1]));
    const QString shn = f.file(QStringLiteral("list.shn"));
    // The Shn export writes no header and follows the list order, row 1 before row 0.
    ASSERT_TRUE(exportRows(f.c.rows(), RowList{1, 0}, shn, ExportFormat::Shn, names).ok);
    EXPECT_EQ(splitLines(readTextFile(shn).text), (QStringList{FormatRowLine(f.c.rows()[1]), FormatRowLine(f.c.rows()[0])}));
}

TEST(Exchange, ShnBackupIsAByteCopyAndNeverTheDataFileItself)
{
    Folder f(sampleRows());
    const QString data = f.dir + QStringLiteral("/BaseData.dat");
    const QString copy = f.file(QStringLiteral("backup.shn"));
    ASSERT_TRUE(backupDataFolder(f.dir, data, f.c.rows(), copy, ExportFormat::ShnCopy, ItemNames()).ok);
    // ShnCopy copies the data file byte for byte.
    EXPECT_EQ(fileBytes(copy), fileBytes(data));
    const QByteArray before = fileBytes(data);
    // dir/./BaseData.dat spells the data file itself differently, so a plain string comparison
    // would miss it; the backup must still be refused with this message and leave the data
    // untouched.
    const ExportResult same =
        backupDataFolder(f.dir, data, f.c.rows(), f.dir + QStringLiteral("/./BaseData.dat"), ExportFormat::ShnCopy, ItemNames());
    EXPECT_FALSE(same.ok);
    EXPECT_EQ(same.error, QStringLiteral("保存元ファイルと保存先ファイルが同じです"));
    EXPECT_EQ(fileBytes(data), before);
}

// A full disk, an unwritable place: the result says so, the old file at
// the target stays as it was and no half-written file is left.
TEST(Exchange, FailedWriteIsNeverReportedAsSavedAndLeavesNoHalfFile)
{
    Rows rows;
    // 2000 rows with 200-character memos give far more output than the 1024-byte limit below, so
    // each write runs into the limit part of the way through.
    for (int i = 0; i < 2000; ++i) rows.push_back(makeRow({{Title, QStringLiteral("タイトル%1").arg(i)}, {Memo, QString(200, u'本')}}, i));
    Folder f(rows);
    const QString target = f.file(QStringLiteral("out.csv"));
    writeText(target, QStringLiteral("old"));
    const QByteArray old = fileBytes(target);
    for (ExportFormat format : {ExportFormat::CsvUtf8, ExportFormat::Lzh}) {
        SCOPED_TRACE(int(format));
        ExportResult r;
        {
            // The limit lasts only for this block, so the checks after it run without it; active()
            // is asserted so the test cannot pass without the limit in force.
            test::FileSizeLimit limit(1024);
            ASSERT_TRUE(limit.active());
            r = backupDataFolder(f.dir, f.dir + QStringLiteral("/BaseData.dat"), f.c.rows(), target, format, ItemNames());
        }
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.isEmpty());
        EXPECT_EQ(fileBytes(target), old);
        // Only out.csv may remain among the files of the temporary directory, so no partial or
        // temporary output is left; the data subfolder is not a file and is not listed.
        EXPECT_EQ(QDir(f.tmp.path()).entryList(QDir::Files), QStringList{u"out.csv"_qs});
    }
    // The target is the existing file out.csv used as a folder, so this path cannot be created and
    // the export must report failure.
    const ExportResult nowhere = exportRows(f.c.rows(), allRows(f.c.rows()), target + QStringLiteral("/x.csv"),
                                            ExportFormat::CsvUtf8, ItemNames());
    EXPECT_FALSE(nowhere.ok);
}

TEST(Exchange, FirstVersionBackupImportsBothLineForms)
{
    Folder f;
    InportOptions o = options(f.dir);
    // old selects the first version's line forms, which are read in a different layout.
    o.old = true;
    const InportResult r = Inport(f.c, QStringLiteral(KORVEL_TEST_DATA "/exchange/ver1.csv"), o);
    ASSERT_EQ(r.outcome, InportResult::Outcome::Done) << r.message.toStdString();
    ASSERT_EQ(f.c.rows().size(), 2u);
    const TBase &s = f.c.rows()[0]; // 17 fields
    EXPECT_EQ(s.itemString(Title), u"銀河鉄道の夜"_qs);
    EXPECT_EQ(s.itemString(TitleKana), u"ｷﾞﾝｶﾞﾃﾂﾄﾞｳﾉﾖﾙ"_qs);
    EXPECT_EQ(s.itemString(Author1), u"宮沢賢治"_qs);
    EXPECT_EQ(s.itemString(OtherAuthor), u"挿絵 太郎"_qs);
    EXPECT_EQ(s.itemString(KindCD), u"0193"_qs);
    EXPECT_EQ(s.itemString(Kind), u"日本文学"_qs);
    EXPECT_EQ(s.itemString(Size), u"文庫"_qs);
    EXPECT_EQ(s.itemString(Publication), u"新潮社"_qs);
    EXPECT_EQ(s.itemString(Labels), u"新潮文庫"_qs);
    EXPECT_EQ(s.itemString(Series), u"名作選"_qs);
    EXPECT_EQ(s.itemString(BaseNote1), u"題の備考"_qs);
    EXPECT_EQ(s.itemString(BaseNote2), u"二行目の備考"_qs);
    // Items the 17-field form does not carry stay empty.
    for (int item : {int(ISBN), int(Volume), int(Price), int(FirstY), int(Edition), int(OtherNote3), int(Purachase), int(Read)})
        EXPECT_TRUE(s.item(item).isEmpty()) << item;
    const TBase &l = f.c.rows()[1]; // 37 fields
    EXPECT_EQ(l.itemString(ISBN), u"4-00-310763-X"_qs);
    EXPECT_EQ(l.itemString(SubTitle), u"上巻"_qs);
    EXPECT_EQ(l.itemString(Volume), u"2"_qs);
    EXPECT_EQ(l.itemString(Page), u"320"_qs);
    EXPECT_EQ(l.itemString(Purachase), u"購入"_qs);
    EXPECT_EQ(l.itemString(Price), u"500"_qs);
    EXPECT_EQ(l.itemString(Tax2), u"5"_qs);
    // The date parts are joined only to compare them in one check.
    EXPECT_EQ(l.itemString(FirstY) + l.itemString(FirstM) + l.itemString(FirstD), u"19900315"_qs);
    EXPECT_EQ(l.itemString(Edition), u"3版"_qs);
    EXPECT_EQ(l.itemString(EditionY) + l.itemString(EditionM) + l.itemString(EditionD), u"19950601"_qs);
    EXPECT_EQ(l.itemString(Memo), u"あらすじ"_qs);
    EXPECT_EQ(l.itemString(Link), u"http://example.jp/"_qs);
    EXPECT_EQ(l.itemString(DetailsNote1), u"メモ1"_qs);
    EXPECT_EQ(l.itemString(Date1Y) + l.itemString(Date1M) + l.itemString(Date1D), u"20010102"_qs);
    EXPECT_EQ(l.itemString(Read), u"未読"_qs);
    EXPECT_EQ(l.itemString(OtherNote3), u"覚え書き7"_qs);
    EXPECT_EQ(l.itemString(UKNO), u"0"_qs);
}

// A line a spreadsheet wrote: the header only on the first line, empty
// fields filled as the entry window fills them, the class code decoded.
TEST(Exchange, ImportedLinesAreNormalisedAsTheEntryWindowStoresThem)
{
    Folder f;
    {
        // Entry defaults with a tax of 8 are written before the import, so the empty second tax
        // item is filled from them.
        EntryDefaults e;
        e.taxSet = QStringLiteral("8");
        ASSERT_TRUE(writeEntryDefaults(f.dir, e));
    }
    // 71 empty cells, the full width of a line.
    QStringList line(71);
    // Spaces around the title are trimmed, and the comma and quotes come back in their stored
    // fullwidth forms, "題名， ”副”".
    line[1] = QStringLiteral(" 題名, \"副\" ");
    line[10] = QStringLiteral("0193");
    line[22] = QStringLiteral("10");
    line[26] = QStringLiteral("3");
    // Month 3 and day 7 are stored with two digits as 03 and 07.
    line[27] = QStringLiteral("7");
    line[40] = QStringLiteral("12");
    // The header copy differs from the data line only in its first cell; the file holds header,
    // data, an empty line and the header again.
    QStringList header = line;
    header[0] = QStringLiteral("ISBN");
    const QString path = f.file(QStringLiteral("in.csv"));
    writeText(path, joinCommaText(header) + u"\r\n"_qs + joinCommaText(line) + u"\r\n\r\n"_qs + joinCommaText(header)
                        + u"\r\n"_qs, TextEncoding::Utf8);
    // With the check off, the header copy at the end cannot be skipped as a duplicate and has to
    // come through as a row.
    const InportResult r = Inport(f.c, path, options(f.dir, false));
    ASSERT_EQ(r.outcome, InportResult::Outcome::Done);
    // The empty line yields no row, so the two rows are the data line and the second header copy.
    ASSERT_EQ(f.c.rows().size(), 2u); // a header line past the first is a row
    const TBase &row = f.c.rows()[0];
    EXPECT_EQ(row.itemString(Title), u"題名， ”副”"_qs);
    // An empty volume is filled with "ONLY ONE" and the other empty items get their entry
    // defaults.
    EXPECT_EQ(row.itemString(Volume), u"ONLY ONE"_qs);
    EXPECT_FALSE(row.item(Kind).isEmpty());
    EXPECT_FALSE(row.item(Size).isEmpty());
    EXPECT_EQ(row.itemString(Purachase), u"購入"_qs);
    EXPECT_EQ(row.itemString(Tax1), u"10"_qs);
    EXPECT_EQ(row.itemString(Tax2), u"8"_qs);
    EXPECT_EQ(row.itemString(Read), u"既読"_qs);
    EXPECT_EQ(row.itemString(FirstM) + u"/"_qs + row.itemString(FirstD), u"03/07"_qs);
    EXPECT_EQ(row.itemString(UKNO), u"0"_qs);
}

// Which stored row a line duplicates, by the chosen items.
TEST(Exchange, DuplicateCheckFindsTheFirstEqualRowByTheChosenItems)
{
    // Two stored rows; the second has UKNO 3, so an overwrite that keeps the file's UKNO can be
    // told apart.
    Rows stored{makeRow({{ISBN, u"4-10-109205-X"_qs}, {Title, u"甲"_qs}, {Volume, u"1"_qs}, {UKNO, u"0"_qs}}, 0),
                makeRow({{ISBN, u"999"_qs}, {Title, u"乙"_qs}, {Volume, u"2"_qs}, {UKNO, u"3"_qs}}, 1)};
    // Cell 17 is the item read back as BaseNote1 and cell 40 is UKNO, so each case can show which
    // row a line replaced.
    auto lineOf = [](const QString &isbn, const QString &title, const QString &volume, const QString &note = {},
                     const QString &ukno = {}) {
        QStringList l(71);
        l[0] = isbn;
        l[1] = title;
        l[4] = volume;
        l[17] = note;
        l[40] = ukno;
        return joinCommaText(l);
    };
    struct Case {
        const char *name;
        // One flag per compare item; the cases use index 0 for the code and indexes 1 and 2 for
        // title and volume.
        std::array<bool, 8> on;
        bool overWrite;
        QStringList lines;
        int appended, replaced;
        QStringList notes; // BaseNote1 of the rows afterwards
    };
    const std::array<bool, 8> isbnOnly{true, false, false, false, false, false, false, false};
    const std::array<bool, 8> titleVolume{false, true, true, false, false, false, false, false};
    // Code "410109205X" matches the stored "4-10-109205-X" once hyphens are ignored. Title 乙 and
    // volume 2 match row 1 whatever the code, and the overwrite replaces it. The second 丙 line
    // matches the row the first line just appended, so only one is added; with overwrite, that
    // appended row takes "二" but is not counted as replaced. With no flag set nothing is compared.
    const std::vector<Case> cases{
        {"code differing only by hyphens", isbnOnly, false, {lineOf(u"410109205X"_qs, u"別"_qs, u"9"_qs)}, 0, 0, {"", ""}},
        {"title and volume anywhere", titleVolume, true, {lineOf(u"x"_qs, u"乙"_qs, u"2"_qs, u"上書き"_qs, u"7"_qs)}, 0, 1,
         {"", "上書き"}},
        {"rows of the same import count", titleVolume, false,
         {lineOf({}, u"丙"_qs, u"1"_qs, u"一"_qs), lineOf({}, u"丙"_qs, u"1"_qs, u"二"_qs)}, 1, 0, {"", "", "一"}},
        {"an overwritten appended row", titleVolume, true,
         {lineOf({}, u"丙"_qs, u"1"_qs, u"一"_qs), lineOf({}, u"丙"_qs, u"1"_qs, u"二"_qs)}, 1, 0, {"", "", "二"}},
        {"no item chosen checks nothing", {}, true, {lineOf(u"999"_qs, u"乙"_qs, u"2"_qs)}, 1, 0, {"", "", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Folder f(stored);
        const QString path = f.file(QStringLiteral("in.csv"));
        writeText(path, c.lines.join(u"\r\n"_qs));
        InportOptions o = options(f.dir, true, c.overWrite);
        o.settings.compare = c.on;
        const InportResult r = Inport(f.c, path, o);
        EXPECT_EQ(r.appended, c.appended);
        EXPECT_EQ(r.replaced, c.replaced);
        QStringList notes;
        for (const TBase &row : f.reread()) notes << row.itemString(BaseNote1);
        EXPECT_EQ(notes, c.notes);
        if (c.replaced) {
            // The replaced row takes UKNO 7 from the file, not the stored 3.
            EXPECT_EQ(f.c.rows()[1].itemString(UKNO), u"7"_qs); // as written in the file
        }
    }
}

// With the code as the duplicate key, every form of an ISBN is the same
// book; the rows keep the codes as they were written.
TEST(Exchange, DuplicateCheckTreatsIsbnFormsAsOneBook)
{
    // Four stored codes: a ten-digit ISBN, a hyphenated ten-digit ISBN, a 979 thirteen-digit code
    // and a JAN code.
    const Rows stored{makeRow({{ISBN, u"4062165937"_qs}, {Title, u"甲"_qs}}, 0),
                      makeRow({{ISBN, u"0-306-40615-2"_qs}, {Title, u"乙"_qs}}, 1),
                      makeRow({{ISBN, u"9791012345678"_qs}, {Title, u"丙"_qs}}, 2),
                      makeRow({{ISBN, u"4901234567894"_qs}, {Title, u"丁"_qs}}, 3)};
    auto lineOf = [](const QString &isbn, const QString &note = {}) {
        QStringList l(71);
        l[0] = isbn;
        l[1] = QStringLiteral("新");
        l[17] = note;
        return joinCommaText(l);
    };
    struct Case {
        const char *name;
        bool overWrite;
        QStringList lines;
        QStringList codes; // ISBN of the rows afterwards
    };
    const QStringList before{u"4062165937"_qs, u"0-306-40615-2"_qs, u"9791012345678"_qs, u"4901234567894"_qs};
    // A thirteen-digit form or a double scan of a stored ten-digit code is skipped. A ten and its
    // thirteen in one file add only the first line, written as it came. A ten-digit code with the
    // digits of a 979 code is a different book. Hyphens in a JAN code are ignored. An overwrite
    // stores the file's code in place of the old form.
    const std::vector<Case> cases{
        {"thirteen of a stored ten", false, {lineOf(u"978-4-06-216593-8"_qs)}, before},
        {"double scan of a stored ten", false, {lineOf(u"97803064061571920979014008"_qs)}, before},
        {"ten and thirteen in one file", false, {lineOf(u"020161622x"_qs), lineOf(u"9780201616224"_qs)},
         before + QStringList{u"020161622x"_qs}},
        {"979 has no ten-digit form", false, {lineOf(u"101234567X"_qs)}, before + QStringList{u"101234567X"_qs}},
        {"JAN with hyphens as before", false, {lineOf(u"4901-234567894"_qs)}, before},
        {"overwrite keeps the file's code", true, {lineOf(u"9780306406157"_qs, u"上書き"_qs)},
         {u"4062165937"_qs, u"9780306406157"_qs, u"9791012345678"_qs, u"4901234567894"_qs}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Folder f(stored);
        const QString path = f.file(QStringLiteral("in.csv"));
        writeText(path, c.lines.join(u"\r\n"_qs));
        InportOptions o = options(f.dir, true, c.overWrite);
        // Only the code is compared.
        o.settings.compare = {true, false, false, false, false, false, false, false};
        Inport(f.c, path, o);
        QStringList codes;
        for (const TBase &row : f.reread()) codes << row.itemString(ISBN);
        EXPECT_EQ(codes, c.codes);
    }
}

// The key parts are kept apart: title "AB" + volume "C" is not title "A"
// + volume "BC".
TEST(Exchange, DuplicateKeyPartsDoNotRunTogether)
{
    // The stored row has title "AB" and volume "C"; the line has "A" and "BC", which would match
    // if the key were plain concatenation.
    Folder f({makeRow({{Title, u"AB"_qs}, {Volume, u"C"_qs}})});
    QStringList l(71);
    l[1] = QStringLiteral("A");
    l[4] = QStringLiteral("BC");
    const QString path = f.file(QStringLiteral("in.csv"));
    writeText(path, joinCommaText(l));
    InportOptions o = options(f.dir);
    o.settings.compare = {false, true, true, false, false, false, false, false};
    EXPECT_EQ(Inport(f.c, path, o).appended, 1);
}

// A bad line, a stop, a refused write: the collection holds either
// nothing new or exactly the rows before the stop, and says how many.
TEST(Exchange, StoppedImportKeepsExactlyTheRowsBeforeTheStop)
{
    QStringList good;
    for (int i = 0; i < 6; ++i) {
        QStringList l(71);
        l[1] = QStringLiteral("本%1").arg(i);
        good << joinCommaText(l);
    }
    {
        SCOPED_TRACE("bad line");
        Folder f;
        const QString path = f.file(QStringLiteral("bad.csv"));
        // The third line has three fields instead of 71, so the import stops there with the two
        // lines before it appended and saved.
        writeText(path, good.mid(0, 2).join(u"\r\n"_qs) + u"\r\n1,2,3\r\n"_qs + good[2]);
        const InportResult r = Inport(f.c, path, options(f.dir));
        EXPECT_EQ(r.outcome, InportResult::Outcome::BadLine);
        EXPECT_EQ(r.failedLine, 3);
        // The message gives the file path, CRLF, then which data line to check, and also the count
        // appended.
        EXPECT_TRUE(r.message.contains(path + u"\r\n3番目のデータを確認してください"_qs)) << r.message.toStdString();
        EXPECT_TRUE(r.message.contains(u"2件を追加"_qs));
        EXPECT_EQ(f.reread().size(), 2u);
        EXPECT_EQ(f.c.rows().size(), 2u);
    }
    {
        SCOPED_TRACE("user stop");
        Folder f;
        const QString path = f.file(QStringLiteral("stop.csv"));
        writeText(path, good.join(u"\r\n"_qs));
        // The callback gets the count done so far; returning false once four rows are done stops
        // the import with those four kept and saved.
        const InportResult r = Inport(f.c, path, options(f.dir), [](int done, int) { return done < 4; });
        EXPECT_EQ(r.outcome, InportResult::Outcome::Stopped);
        EXPECT_EQ(r.appended, 4);
        EXPECT_TRUE(r.message.contains(u"4件を追加"_qs));
        EXPECT_EQ(f.reread().size(), 4u);
    }
    {
        SCOPED_TRACE("another writer changed the file");
        Folder f({makeRow({{Title, u"元"_qs}})});
        const QString path = f.file(QStringLiteral("in.csv"));
        writeText(path, good.join(u"\r\n"_qs));
        const QString other = joinCommaText(QStringList(71, u"他"_qs));
        // The data file is rewritten behind the loaded collection with one extra line, so it no
        // longer matches what the collection read.
        writeText(f.dir + QStringLiteral("/BaseData.dat"), FormatRowLine(f.c.rows()[0]) + u"\r\n"_qs + other + u"\r\n"_qs);
        const QByteArray before = fileBytes(f.dir + QStringLiteral("/BaseData.dat"));
        const InportResult r = Inport(f.c, path, options(f.dir));
        // The import refuses to write over the changed file, reports no rows appended and leaves
        // its bytes as they were.
        EXPECT_EQ(r.outcome, InportResult::Outcome::WriteFailed);
        EXPECT_EQ(r.appended, 0);
        EXPECT_TRUE(r.message.contains(u"変更されていません"_qs));
        EXPECT_EQ(fileBytes(f.dir + QStringLiteral("/BaseData.dat")), before);
    }
}

TEST(Exchange, MissingFileChangesNothing)
{
    Folder f(sampleRows());
    const InportResult r = Inport(f.c, f.file(QStringLiteral("none.csv")), options(f.dir));
    // A missing input file returns NotFound with an empty message and leaves the loaded rows
    // unchanged.
    EXPECT_EQ(r.outcome, InportResult::Outcome::NotFound);
    EXPECT_TRUE(r.message.isEmpty());
    EXPECT_EQ(f.c.rows().size(), 2u);
}

// korvelctl export and import with the formats' round trip and the
// duplicate options.
TEST(Exchange, KorvelctlExportAndImport)
{
    const QString ctl = QStringLiteral(KORVEL_BINARY_DIR "/korvelctl");
    Folder from(sampleRows());
    // Runs the command-line tool, waits up to 60 seconds, optionally captures stdout and returns
    // the exit code.
    auto run = [&](const QStringList &args, QString *out = nullptr) {
        QProcess p;
        p.start(ctl, args);
        p.waitForFinished(60000);
        if (out) *out = QString::fromUtf8(p.readAllStandardOutput());
        return p.exitCode();
    };
    for (const char *format : {"csv-sjis", "csv-utf16", "csv-utf8", "shn", "lzh"}) {
        SCOPED_TRACE(format);
        // Only lzh gets its own extension; shn output is written under a .csv name.
        const QString file = from.file(QStringLiteral("out-%1.%2").arg(format, format == QByteArray("lzh") ? "lzh" : "csv"));
        ASSERT_EQ(run({u"export"_qs, from.dir, file, u"--format"_qs, QString::fromLatin1(format)}), 0);
        Folder to;
        QString out;
        // The import output is printed when the exit code is not 0.
        ASSERT_EQ(run({u"import"_qs, to.dir, file}, &out), 0) << out.toStdString();
        EXPECT_EQ(lines(to.reread()), lines(from.c.rows()));
        // The duplicate options are tried with every format except lzh.
        if (QByteArray(format) != "lzh") {
            // The closing message of the window program, then the counts.
            EXPECT_EQ(run({u"import"_qs, to.dir, file, u"--check"_qs, u"2,5"_qs}, &out), 0);
            // All rows are skipped as duplicates, so the window program's closing message comes
            // first, followed by an English line with the same counts.
            EXPECT_TRUE(out.startsWith(u"0件を追加、0件を上書き、2件を重複のためスキップしました。\n"_qs)) << out.toStdString();
            EXPECT_TRUE(out.contains(u"0 appended, 0 replaced, 2 skipped"_qs)) << out.toStdString();
            EXPECT_EQ(run({u"import"_qs, to.dir, file, u"--no-check"_qs}, &out), 0);
            EXPECT_TRUE(out.startsWith(u"2件を追加しました。\n"_qs)) << out.toStdString();
            // The unchecked run appended the two rows again, giving 4.
            EXPECT_EQ(to.reread().size(), 4u);
        }
    }
    // An archive that would write outside the folder: exit 1, nothing written.
    LzhWriter w;
    w.addRawFile(QByteArray("..") + char(0xFF), "BaseData.dat", "x");
    const QString evil = from.file(u"evil.LZH"_qs);
    QFile ef(evil);
    ASSERT_TRUE(ef.open(QIODevice::WriteOnly));
    ef.write(w.finish());
    ef.close();
    const QByteArray before = fileBytes(from.dir + u"/BaseData.dat"_qs);
    // The refused archive exits with 1 and leaves the data file byte for byte as it was.
    EXPECT_EQ(run({u"import"_qs, from.dir, evil}), 1);
    EXPECT_EQ(fileBytes(from.dir + u"/BaseData.dat"_qs), before);
    // An unknown format name and the "--check 3" option both exit with 2, not 1.
    EXPECT_EQ(run({u"export"_qs, from.dir, from.file(u"x"_qs), u"--format"_qs, u"xls"_qs}), 2);
    EXPECT_EQ(run({u"import"_qs, from.dir, from.file(u"x.csv"_qs), u"--check"_qs, u"3"_qs}), 2);
}
