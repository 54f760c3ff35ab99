// korvelctl search end to end: the search page's rules on a real folder,
// rows printed as `rows` prints them, in the search list's order.
#include "TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

struct SearchRun {
    int code = -1;
    QString out, err;
};

// Runs korvelctl from the build folder with the given arguments, waiting at most 120000 ms (two
// minutes), and returns its exit code with stdout and stderr read as UTF-8.
SearchRun ctl(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(KORVEL_BINARY_DIR "/korvelctl"), args);
    p.waitForFinished(120000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

class KorvelctlSearch : public ::testing::Test {
protected:
    // Every test starts from a folder holding rows 0, 1 and 2 in this order, each added by one
    // `append` run of "item=value" pairs; any append that exits nonzero stops the test at once.
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        const QList<QStringList> rows = {
            {u"1=4-06-123456-x"_qs, u"2=猫の事務所"_qs, u"6=宮沢賢治"_qs, u"13=講談社"_qs, u"26=2020"_qs, u"27=04"_qs, u"28=01"_qs},
            {u"1=9784003101018"_qs, u"2=こころ"_qs, u"6=夏目 漱石"_qs, u"13=岩波書店"_qs, u"14=文庫"_qs, u"26=1927"_qs, u"27=**"_qs, u"28=**"_qs},
            {u"1=9784101092058"_qs, u"2=銀河鉄道の夜"_qs, u"6=宮沢 賢治"_qs, u"13=新潮社"_qs, u"14=文庫"_qs, u"26=1989"_qs, u"27=06"_qs, u"28=15"_qs},
        };
        for (const QStringList &r : rows)
            ASSERT_EQ(ctl(QStringList{u"append"_qs, dir()} + r).code, 0);
    }
    QString dir() const { return m_tmp.path(); }
    QStringList numbers(const QString &out) const
    {
        QStringList n;
        for (const QString &line : out.split(u'\n', Qt::SkipEmptyParts))
            n << line.section(u'\t', 0, 0);
        return n;
    }
    QTemporaryDir m_tmp;
};

} // namespace

TEST_F(KorvelctlSearch, CriteriaAsOnTheSearchPage)
{
    // Each case holds the options given after `search <folder>` and the row numbers expected, in
    // printed order.
    const struct {
        QStringList args;
        QStringList rows;
    } cases[] = {
        // Sorted by the initial keys of FindSort (the code by default).
        {{u"--author"_qs, u"宮沢　賢治"_qs}, {u"0"_qs, u"2"_qs}},
        {{u"--keywords"_qs, u"文庫  夜"_qs}, {u"2"_qs}},
        {{u"--keywords"_qs, u"文庫 猫"_qs, u"--or"_qs}, {u"0"_qs, u"1"_qs, u"2"_qs}},
        {{u"--item"_qs, u"13=講談社"_qs}, {u"0"_qs}},
        {{u"--date-item"_qs, u"26"_qs, u"--to"_qs, u"1990/01/01"_qs}, {u"1"_qs, u"2"_qs}},
        {{u"--date-item"_qs, u"26"_qs, u"--from"_qs, u"1989"_qs}, {u"2"_qs}},
        {{u"--title"_qs, u"こころ"_qs, u"--item"_qs, u"13=講談社"_qs}, {}},
    };
    // Every case must exit 0, even one that finds nothing; a failure prints stderr, and a wrong
    // list prints the options that gave it.
    for (const auto &c : cases) {
        const SearchRun r = ctl(QStringList{u"search"_qs, dir()} + c.args);
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(numbers(r.out), c.rows) << c.args.join(u' ').toStdString();
    }
    // Printed as `rows` prints them.
    const SearchRun one = ctl({u"search"_qs, dir(), u"--items"_qs, u"2,26"_qs, u"--title"_qs, u"こころ"_qs});
    EXPECT_EQ(one.out, u"1\tこころ\t1927/**/**\n"_qs);
}

// Codes are read one per line from a file. "406123456X" and "4-06-123456-x" both match row 0, so
// row 0 is listed twice, before row 2, whose code begins "978".
TEST_F(KorvelctlSearch, CodeListFromAFile)
{
    const QString codes = QDir(dir()).filePath(u"codes.txt"_qs);
    ASSERT_TRUE(writeLines(codes, {u"9784101092058"_qs, u"406123456X"_qs, u"4-06-123456-x"_qs}));
    const SearchRun r = ctl({u"search"_qs, dir(), u"--codes"_qs, codes, u"--items"_qs, u"1"_qs});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Sorted by code; a code given twice lists its row twice.
    EXPECT_EQ(numbers(r.out), QStringList({u"0"_qs, u"0"_qs, u"2"_qs}));
}

// Exit code 2 marks an option or folder the command refuses before searching: a bad item option, a
// lone --from, a codes file that cannot be read, a missing value, an unknown option.
TEST_F(KorvelctlSearch, BadOptionsAreUsageErrors)
{
    for (const QStringList &args :
         {QStringList{u"--item"_qs, u"2=x"_qs}, QStringList{u"--date-item"_qs, u"27"_qs},
          QStringList{u"--from"_qs, u"2000/01/01"_qs}, QStringList{u"--codes"_qs, u"/no/such/file"_qs},
          QStringList{u"--title"_qs}, QStringList{u"--unknown"_qs}})
        EXPECT_EQ(ctl(QStringList{u"search"_qs, dir()} + args).code, 2) << args.join(u' ').toStdString();
    // A folder that does not exist is also a usage error.
    EXPECT_EQ(ctl({u"search"_qs, dir() + u"/missing"_qs}).code, 2);
    // Overwrites the data file SetUp filled with a line that is not valid rows, so reading the
    // folder fails, and that is reported with 1, not 2.
    ASSERT_TRUE(writeLines(QDir(dir()).filePath(u"BaseData.dat"_qs), {u"x,y"_qs}));
    EXPECT_EQ(ctl({u"search"_qs, dir()}).code, 1);
}

TEST_F(KorvelctlSearch, ExportHoldsTheSearchListInItsOrder)
{
    // `export --search` writes only the rows the criteria find, here rows 0 and 2, in the search
    // list's order.
    const QString csv = QDir(dir()).filePath(u"found.csv"_qs);
    const SearchRun r = ctl({u"export"_qs, dir(), csv, u"--format"_qs, u"csv-utf8"_qs, u"--search"_qs,
                             u"--author"_qs, u"宮沢賢治"_qs});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString text = readTextFile(csv).text;
    // The CSV lines end in "\r\n", so splitting on that gives header, row 0, row 2.
    const QStringList lines = text.split(u"\r\n"_qs, Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << text.toStdString(); // header and the two found rows
    EXPECT_TRUE(lines[1].contains(u"猫の事務所"_qs));
    EXPECT_TRUE(lines[2].contains(u"銀河鉄道の夜"_qs));
    EXPECT_FALSE(text.contains(u"こころ"_qs));
    // An empty list writes nothing: a file already there keeps its bytes,
    // and no file is made where there was none.
    const QString kept = QDir(dir()).filePath(u"kept.shn"_qs);
    QFile f(kept);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("KEEP");
    f.close();
    const QString none = QDir(dir()).filePath(u"none.csv"_qs);
    // Both targets use a title no row has, so the list is empty and each run exits 4.
    for (const auto &[target, format] : {std::pair{kept, u"shn"_qs}, std::pair{none, u"csv-sjis"_qs}})
        EXPECT_EQ(ctl({u"export"_qs, dir(), target, u"--format"_qs, format, u"--title"_qs, u"ない本"_qs}).code, 4);
    EXPECT_EQ(readFileBytes(kept).bytes, QByteArray("KEEP"));
    EXPECT_FALSE(QFileInfo::exists(none));
    // A whole-folder archive cannot be narrowed by a search.
    EXPECT_EQ(ctl({u"export"_qs, dir(), QDir(dir()).filePath(u"b.lzh"_qs), u"--format"_qs, u"lzh"_qs,
                   u"--title"_qs, u"こころ"_qs}).code, 2);
}

TEST_F(KorvelctlSearch, SortRewritesTheStoredOrderAfterTheUndoCopy)
{
    // Lists the stored rows through `rows --items 2` and keeps everything after the first tab,
    // which is the title.
    const auto titles = [this] {
        QStringList t;
        for (const QString &line : ctl({u"rows"_qs, dir(), u"--items"_qs, u"2"_qs}).out.split(u'\n', Qt::SkipEmptyParts))
            t << line.section(u'\t', 1);
        return t;
    };
    // Publisher descending, then title: 新潮社, 講談社, 岩波書店.
    const SearchRun r = ctl({u"sort"_qs, dir(), u"--key"_qs, u"13:down"_qs, u"--key"_qs, u"2"_qs});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(titles(), (QStringList{u"銀河鉄道の夜"_qs, u"猫の事務所"_qs, u"こころ"_qs}));
    // Sorting leaves Undo.dat in the folder.
    EXPECT_TRUE(QFileInfo::exists(QDir(dir()).filePath(u"Undo.dat"_qs)));
    // The keys are stored: without --key the folder's keys are used again.
    EXPECT_EQ(ctl({u"sort"_qs, dir()}).code, 0);
    EXPECT_EQ(titles(), (QStringList{u"銀河鉄道の夜"_qs, u"猫の事務所"_qs, u"こころ"_qs}));
    // An item that is not offered as a key is refused and nothing changes.
    EXPECT_EQ(ctl({u"sort"_qs, dir(), u"--key"_qs, u"20"_qs}).code, 2);
    EXPECT_EQ(titles(), (QStringList{u"銀河鉄道の夜"_qs, u"猫の事務所"_qs, u"こころ"_qs}));
}

TEST_F(KorvelctlSearch, PrintTextOfTheSearchList)
{
    // `print` takes the same criteria as `search` and writes a text table to stdout.
    const SearchRun r = ctl({u"print"_qs, dir(), u"--author"_qs, u"宮沢賢治"_qs});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << r.out.toStdString(); // header, dashes, the two rows found
    EXPECT_TRUE(lines[0].contains(u"タイトル"_qs));
    // The second line must consist of dashes only: its count of '-' equals its length without
    // surrounding spaces.
    EXPECT_TRUE(lines[1].startsWith(u"-----"_qs) && lines[1].count(u'-') == lines[1].trimmed().size());
    EXPECT_TRUE(lines[2].contains(u"猫の事務所"_qs));
    EXPECT_TRUE(lines[3].contains(u"銀河鉄道の夜"_qs));
    // Without criteria every row is listed.
    EXPECT_EQ(ctl({u"print"_qs, dir()}).out.split(u'\n', Qt::SkipEmptyParts).size(), 5);
}

TEST_F(KorvelctlSearch, PreviewPageOfOneRowIsEscaped)
{
    // Adds row 3, with markup characters in item 2 and a CRLF inside item 37.
    ASSERT_EQ(ctl({u"append"_qs, dir(), u"2=<b>太字</b> & \"引用\""_qs, u"37=一行目\r\n二行目"_qs}).code, 0);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // KORVEL_HOME points into the temporary folder, so the template `preview` makes is written
    // there and removed with the folder.
    env.insert(u"KORVEL_HOME"_qs, QDir(dir()).filePath(u"home"_qs));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KORVEL_BINARY_DIR "/korvelctl"), {u"preview"_qs, dir(), u"3"_qs});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    // The markup in the title must come out escaped, and the CRLF in item 37 must become "<br>".
    EXPECT_TRUE(html.contains(u"&lt;b&gt;太字&lt;/b&gt; &amp;"_qs)) << html.toStdString();
    EXPECT_FALSE(html.contains(u"<b>太字"_qs));
    EXPECT_TRUE(html.contains(u"一行目<br>二行目"_qs));
    // The template was made once in the home's temp folder.
    EXPECT_TRUE(QFileInfo::exists(QDir(dir()).filePath(u"home/temp/detailspreviewhtml.tpm"_qs)));
    // A row number past the last row (3 here) is a usage error.
    EXPECT_EQ(ctl({u"preview"_qs, dir(), u"9"_qs}).code, 2);
}
