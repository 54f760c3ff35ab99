// CSV files as spreadsheet programs write them: cells quoted only when
// they must be, spaces inside unquoted cells, line breaks inside quoted
// ones. Written by Python's csv module and by LibreOffice, read back
// cell for cell; records of the wrong width are refused by number; the
// import tells what it added, overwrote and skipped.
#include "CsvReader.h"
#include "ExchangeFixture.h"
#include "Export.h"
#include "ItemNames.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

using namespace korvel;
using namespace korvel::exchange_test;

namespace {

QStringList record(std::initializer_list<std::pair<int, QString>> cells, qsizetype width = kLineFields)
{
    QStringList r(width);
    for (const auto &[i, v] : cells) r[i] = v;
    return r;
}

// A sheet a user typed: a header, a row with half-width kana holding
// spaces, a comma and quotes, line breaks typed in cells (CR LF and LF,
// in multi-line and single-line items), a class code with leading zeros,
// an empty row, and a row with blanks around a value.
QList<QStringList> sheetRecords()
{
    return {headerFields(ItemNames()),
            record({{0, u"4-10-109205-X"_qs},
                    {1, u"坊っちゃん, \"新版\""_qs},
                    {2, u"ﾎﾞｯﾁｬﾝ"_qs},
                    {5, u"夏目 漱石"_qs},
                    {6, u"ﾅﾂﾒ ｿｳｾｷ"_qs},
                    {7, u"芥川 龍之介"_qs},
                    {10, u"0093"_qs},
                    {14, u"上\n下"_qs},
                    {36, u"一行目\r\n二行目"_qs},
                    {65, u"末尾"_qs}}),
            record({}),
            record({{1, u" 前後に空白 "_qs}, {4, u"1/2"_qs}, {25, u"2001"_qs}, {26, u"01"_qs}, {67, u"一\n二\n三"_qs}})};
}

// The rows the sheet gives, item by item, and that every later column
// stayed in its place.
void expectSheetRows(const Rows &rows)
{
    ASSERT_EQ(rows.size(), 2u);
    const std::vector<std::vector<std::pair<int, QString>>> expected{
        {{ISBN, u"4-10-109205-X"_qs},
         {Title, u"坊っちゃん， ”新版”"_qs},
         {TitleKana, u"ﾎﾞｯﾁｬﾝ"_qs},
         {Volume, u"ONLY ONE"_qs},
         {Author1, u"夏目 漱石"_qs},
         {Author1Kana, u"ﾅﾂﾒ ｿｳｾｷ"_qs},
         {Author2, u"芥川 龍之介"_qs},
         {Author2Kana, u""_qs},
         {KindCD, u"0093"_qs},
         {Series, u"上 下"_qs},
         {Memo, u"一行目\r\n二行目"_qs},
         {FrontCover, u""_qs},
         {OtherNote1, u"末尾"_qs},
         {OtherNote2, u""_qs}},
        {{Title, u"前後に空白"_qs},
         {Volume, u"1/2"_qs},
         {FirstY, u"2001"_qs},
         {FirstM, u"01"_qs},
         {OtherNote3, u"一\r\n二\r\n三"_qs}},
    };
    for (size_t r = 0; r < expected.size(); ++r)
        for (const auto &[item, value] : expected[r])
            EXPECT_EQ(rows[r].itemString(item), value) << "row " << r << " item " << item;
}

bool havePython() { return !QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty(); }

// Writes the records with Python's csv module.
void writeWithPython(const QString &path, const QList<QStringList> &records, const char *encoding, const char *lineEnd)
{
    QJsonArray rows;
    for (const QStringList &r : records) rows.append(QJsonArray::fromStringList(r));
    QProcess py;
    py.start(QStringLiteral("python3"), {QStringLiteral(KORVEL_TEST_DATA "/exchange/write_csv.py"), path,
                                         QString::fromLatin1(encoding), QString::fromLatin1(lineEnd)});
    ASSERT_TRUE(py.waitForStarted());
    py.write(QJsonDocument(rows).toJson(QJsonDocument::Compact));
    py.closeWriteChannel();
    ASSERT_TRUE(py.waitForFinished(30000));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
}

// Cells joined the way a spreadsheet writes them (quoted only when they
// must be).
QString csvText(const QList<QStringList> &records)
{
    QString out;
    for (const QStringList &r : records) {
        QStringList cells;
        for (QString c : r) {
            if (c.contains(u',') || c.contains(u'"') || c.contains(u'\n') || c.contains(u'\r'))
                c = u'"' + c.replace(u"\""_qs, u"\"\""_qs) + u'"';
            cells << c;
        }
        out += cells.join(u',') + u"\r\n"_qs;
    }
    return out;
}

void expectSameItems(const Rows &got, const Rows &want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t r = 0; r < want.size(); ++r)
        for (int item = 1; item <= kItemCount; ++item)
            EXPECT_EQ(got[r].itemString(item), want[r].itemString(item)) << "row " << r << " item " << item;
}

} // namespace

TEST(SpreadsheetCsv, RecordsFollowRfc4180)
{
    struct Case {
        const char *name;
        QString text;
        QList<QStringList> records;
    };
    const std::vector<Case> cases{
        {"unquoted spaces belong to the cell", u"ﾅﾂﾒ ｿｳｾｷ, a ,b\r\n"_qs, {{u"ﾅﾂﾒ ｿｳｾｷ"_qs, u" a "_qs, u"b"_qs}}},
        {"quoted comma, doubled quote, line breaks", u"\"a,b\",\"say \"\"hi\"\"\",\"1\r\n2\n3\"\nx"_qs,
         {{u"a,b"_qs, u"say \"hi\""_qs, u"1\r\n2\n3"_qs}, {u"x"_qs}}},
        {"empty cells, empty line, no final break", u",,\r\n\r\n\"\",z,"_qs,
         {{u""_qs, u""_qs, u""_qs}, {u""_qs}, {u""_qs, u"z"_qs, u""_qs}}},
        {"lone CR ends a record", u"a\rb"_qs, {{u"a"_qs}, {u"b"_qs}}},
        {"quote inside an unquoted cell, text after a closing quote", u"ab\"c,\"q\"r"_qs, {{u"ab\"c"_qs, u"qr"_qs}}},
        {"a quote that never closes takes the rest", u"a,\"b\nc"_qs, {{u"a"_qs, u"b\nc"_qs}}},
        {"nothing", u""_qs, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readCsvRecords(c.text), c.records);
    }
}

TEST(SpreadsheetCsv, SheetWrittenByPythonImportsCellForCell)
{
    if (!havePython()) GTEST_SKIP() << "no python3";
    const std::vector<std::tuple<const char *, const char *, const char *>> cases{
        {"cp932", "crlf", "csv"}, {"utf-8-sig", "lf", "txt"}, {"utf-16", "crlf", "CSV"},
        {"utf-8", "crlf", "csv"}}; // without a mark, as LibreOffice writes UTF-8
    for (const auto &[encoding, lineEnd, suffix] : cases) {
        SCOPED_TRACE(encoding);
        Folder f;
        const QString path = f.file(QStringLiteral("sheet.") + QString::fromLatin1(suffix));
        writeWithPython(path, sheetRecords(), encoding, lineEnd);
        const InportResult r = Inport(f.c, path, options(f.dir));
        ASSERT_EQ(r.outcome, InportResult::Outcome::Done) << r.message.toStdString();
        EXPECT_EQ(r.appended, 2);
        expectSheetRows(f.c.rows());
        expectSheetRows(f.reread());
    }
}

// A record whose cells do not fit the format is refused with its record
// number (a quoted cell may span lines); the rows before it are stored.
TEST(SpreadsheetCsv, RecordOfTheWrongWidthIsRefusedByItsNumber)
{
    const QStringList good = record({{1, u"良"_qs}});
    const QStringList twoLines = record({{1, u"二行"_qs}, {36, u"a\nb"_qs}});
    const QStringList header = headerFields(ItemNames());
    struct Case {
        const char *name;
        bool old;
        QList<QStringList> records;
        int failedRecord; // 0: imported whole
        int rows;         // rows stored
    };
    const std::vector<Case> cases{
        {"too few cells after a cell spanning lines", false, {header, twoLines, record({{1, u"短"_qs}}, 60), good}, 3, 1},
        {"a filled cell past the last field", false, {header, good, record({{1, u"次"_qs}}), record({{1, u"長"_qs}, {71, u"x"_qs}}, 72)}, 4, 2},
        {"empty columns a sheet dropped or kept", false, {good.mid(0, 68), record({{1, u"広"_qs}}, 74)}, 0, 2},
        {"first version: 17 and 37 cells", true, {record({{1, u"旧"_qs}}, 17), record({{1, u"旧長"_qs}}, 37)}, 0, 2},
        {"first version: 16 cells", true, {record({{1, u"旧"_qs}}, 17), record({{1, u"欠"_qs}}, 16)}, 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Folder f;
        const QString path = f.file(QStringLiteral("sheet.csv"));
        writeText(path, csvText(c.records), TextEncoding::Utf8);
        InportOptions o = options(f.dir);
        o.old = c.old;
        const InportResult r = Inport(f.c, path, o);
        if (c.failedRecord) {
            EXPECT_EQ(r.outcome, InportResult::Outcome::BadLine);
            EXPECT_EQ(r.failedLine, c.failedRecord);
            EXPECT_TRUE(r.message.startsWith(path + u"\r\n"_qs + QString::number(c.failedRecord)
                                             + u"番目のデータを確認してください"_qs))
                << r.message.toStdString();
        } else {
            EXPECT_EQ(r.outcome, InportResult::Outcome::Done) << r.message.toStdString();
        }
        EXPECT_EQ(int(f.reread().size()), c.rows);
        EXPECT_EQ(int(f.c.rows().size()), c.rows);
    }
}

// The closing message: with the duplicate check it tells the added, the
// overwritten and the skipped rows; without it only the added ones.
TEST(SpreadsheetCsv, ImportTellsAddedOverwrittenAndSkippedRows)
{
    const Rows stored{makeRow({{Title, u"甲"_qs}, {Volume, u"1"_qs}}, 0), makeRow({{Title, u"乙"_qs}, {Volume, u"1"_qs}}, 1)};
    const QList<QStringList> file{headerFields(ItemNames()), record({{1, u"甲"_qs}, {4, u"1"_qs}}),
                                  record({{1, u"丙"_qs}, {4, u"1"_qs}}), record({{1, u"乙"_qs}, {4, u"1"_qs}})};
    struct Case {
        const char *name;
        bool check, overWrite;
        QString message;
        int skipped;
    };
    const std::vector<Case> cases{
        {"duplicates skipped", true, false, u"1件を追加、0件を上書き、2件を重複のためスキップしました。"_qs, 2},
        {"duplicates overwritten", true, true, u"1件を追加、2件を上書き、0件を重複のためスキップしました。"_qs, 0},
        {"no duplicate check", false, false, u"3件を追加しました。"_qs, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Folder f(stored);
        const QString path = f.file(QStringLiteral("in.csv"));
        writeText(path, csvText(file), TextEncoding::Utf8);
        InportOptions o = options(f.dir, c.check, c.overWrite);
        o.settings.compare = {false, true, true, false, false, false, false, false};
        const InportResult r = Inport(f.c, path, o);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(r.skipped, c.skipped);
    }
}

// LibreOffice reads a CSV with every column as text (otherwise it makes
// numbers of "0093" and "03" and a date of "1/2", as a user's sheet would
// show them) and writes it back as CSV in Shift-JIS and in UTF-8. Both
// the program's own export and a typed sheet with line breaks in cells
// come back cell for cell.
TEST(SpreadsheetCsv, LibreOfficeRoundTripKeepsEveryItem)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty() || !havePython()) GTEST_SKIP() << "no soffice or python3";
    QTemporaryDir tmp;
    Rows rows = sampleRows();
    rows.push_back(makeRow({{Title, u"ﾅﾂﾒ ｿｳｾｷ 全集"_qs}, {Volume, u"1/2"_qs}, {Edition, u"002"_qs}, {Price, u"0120"_qs},
                            {ScheduleY, u"2024"_qs}, {ScheduleM, u"01"_qs}, {ScheduleD, u"05"_qs}, {UKNO, u"0"_qs},
                            {Purachase, u"購入"_qs}, {Tax1, u"0"_qs}, {Tax2, u"0"_qs}, {Read, u"既読"_qs},
                            {DetailsNote2, u"備考，一\r\n備考”二”"_qs}},
                           2));
    Folder from(rows);
    const QString exported = tmp.filePath(u"export.csv"_qs);
    ASSERT_TRUE(exportRows(from.c.rows(), allRows(from.c.rows()), exported, ExportFormat::CsvUtf8, ItemNames()).ok);
    const QString sheet = tmp.filePath(u"sheet.csv"_qs);
    writeWithPython(sheet, sheetRecords(), "utf-8", "crlf");

    QStringList textColumns;
    for (int col = 1; col <= kLineFields; ++col) textColumns << QString::number(col) << u"2"_qs;
    // Field ",", text '"', input UTF-8 (76), from row 1, every column text.
    const QString readOptions = u"Text - txt - csv (StarCalc):44,34,76,1,"_qs + textColumns.join(u'/');
    struct Output {
        const char *name;
        QString writeOptions;
        bool bom;
    };
    // Written cells quoted only as needed, as shown. Code 60 is Windows-932;
    // the last token asks for the byte-order mark of UTF-8.
    const std::vector<Output> outputs{
        {"cp932", u"44,34,60,1,,0,false,true,true,false,false"_qs, false},
        {"utf-8-bom", u"44,34,76,1,,0,false,true,true,false,false,0,false,true"_qs, true},
    };
    for (const Output &out : outputs) {
        SCOPED_TRACE(out.name);
        const QString outDir = tmp.filePath(QString::fromLatin1(out.name));
        QTemporaryDir profile; // soffice needs a profile of its own when run as root
        QProcess lo;
        lo.setProcessChannelMode(QProcess::MergedChannels);
        lo.start(soffice, {u"-env:UserInstallation="_qs + QUrl::fromLocalFile(profile.path()).toString(), u"--headless"_qs,
                           u"--infilter="_qs + readOptions,
                           u"--convert-to"_qs, u"csv:Text - txt - csv (StarCalc):"_qs + out.writeOptions,
                           u"--outdir"_qs, outDir, exported, sheet});
        ASSERT_TRUE(lo.waitForFinished(240000));
        const QString log = QString::fromUtf8(lo.readAll());
        ASSERT_EQ(lo.exitCode(), 0) << log.toStdString();
        for (const QString &name : {u"export.csv"_qs, u"sheet.csv"_qs}) {
            const QString path = outDir + u'/' + name;
            const QByteArray bytes = fileBytes(path);
            ASSERT_FALSE(bytes.isEmpty()) << log.toStdString();
            // LibreOffice writes its UTF-8 without a byte-order mark: the
            // import takes such a file as UTF-8 as it stands.
            const QString text = out.bom ? QString::fromUtf8(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes)
                                         : decodeText(bytes).text;
            SCOPED_TRACE(text.toStdString());
            Folder to;
            const InportResult r = Inport(to.c, path, options(to.dir));
            ASSERT_EQ(r.outcome, InportResult::Outcome::Done) << r.message.toStdString();
            if (name == u"export.csv") {
                EXPECT_TRUE(text.contains(u",0093,"_qs)); // a text column keeps its zeros
                expectSameItems(to.reread(), from.c.rows());
            } else {
                EXPECT_TRUE(text.contains(u"ﾅﾂﾒ ｿｳｾｷ,"_qs)); // not quoted
                EXPECT_TRUE(text.contains(u"\"一行目\n二行目\""_qs) || text.contains(u"\"一行目\r\n二行目\""_qs));
                expectSheetRows(to.reread());
            }
        }
    }
}
