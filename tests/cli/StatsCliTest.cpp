// korvelctl stats: the statistics table of a real data folder.
#include "IniFile.h"
#include "RowLine.h"
#include "TextFile.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

struct StatsRun {
    int code = -1;
    QString out, err;
};

// Runs `korvelctl stats` with KORVEL_HOME set to `home`, so the program takes its settings from
// the test's own folder (temp/Setting.ini below it) rather than the user's; the wait is up to 60
// seconds.
StatsRun stats(const QStringList &args, const QString &home)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"KORVEL_HOME"_qs, home);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KORVEL_BINARY_DIR "/korvelctl"), QStringList{u"stats"_qs} + args);
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

TEST(KorvelctlStats, PrintsTheTableWithTheProgramsTaxRounding)
{
    QTemporaryDir home, dir;
    QStringList lines;
    struct B { const char *a1, *a2, *price; };
    // Every row carries 5% tax; the third row names 甲 as both authors, which the expected output
    // counts as one book for 甲.
    for (const B &b : {B{"甲", "乙", "105"}, B{"乙", "", "1000"}, B{"甲", "甲", "210"}}) {
        TBase row;
        row.setItem(Author1, QString::fromUtf8(b.a1));
        row.setItem(Author2, QString::fromUtf8(b.a2));
        row.setItem(Price, QString::fromUtf8(b.price));
        row.setItem(Tax1, u"5"_qs);
        lines << FormatRowLine(row);
    }
    ASSERT_TRUE(writeLines(dir.filePath(u"BaseData.dat"_qs), lines));
    // Rounding up: 105 × 1.05 = 110.25 → 111, 1000 × 1.05 = 1050, 210 × 1.05 = 220.5 → 221.
    QDir(home.path()).mkpath(u"temp"_qs);
    IniFile ini(home.filePath(u"temp/Setting.ini"_qs));
    ini.writeString(u"TaxReckonSet"_qs, u"TaxReckon"_qs, u"1-9"_qs);
    ASSERT_TRUE(ini.save());

    const StatsRun r = stats({dir.path(), u"--item"_qs, u"6"_qs, u"--authors-merged"_qs, u"--skip-empty"_qs,
                              u"--sort"_qs, u"-2"_qs},
                             home.path());
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // 甲 has rows one and three, 111 + 221 = 332; 乙 has rows one and two, 111 + 1050 = 1161, which
    // is quoted because its formatted amount holds a comma.
    EXPECT_EQ(r.out, u"集計項目,総冊数,ページ数,定価,購入価格\n"
                     u"甲,2冊,0P,332円,0円\n"
                     u"乙,2冊,0P,\"1,161円\",0円\n"_qs);
}

// Exit status 2 marks a usage error or a missing folder, and 1 marks a data file that does not
// parse.
TEST(KorvelctlStats, UsageErrorsAndUnreadableFiles)
{
    QTemporaryDir home, dir;
    // An empty data file lets the argument checks run against a folder that exists and reads.
    ASSERT_TRUE(writeLines(dir.filePath(u"BaseData.dat"_qs), {}));
    EXPECT_EQ(stats({dir.path(), u"--item"_qs, u"2"_qs}, home.path()).code, 2);  // not offered
    EXPECT_EQ(stats({dir.path()}, home.path()).code, 2);                          // no item
    EXPECT_EQ(stats({dir.path(), u"--item"_qs, u"6"_qs, u"--sort"_qs, u"9"_qs}, home.path()).code, 2);
    EXPECT_EQ(stats({dir.path() + u"/missing"_qs, u"--item"_qs, u"6"_qs}, home.path()).code, 2);
    // Item 26 on a file with no rows prints only the header and still exits 0.
    const StatsRun empty = stats({dir.path(), u"--item"_qs, u"26"_qs}, home.path());
    EXPECT_EQ(empty.code, 0);
    EXPECT_EQ(empty.out, u"集計項目,総冊数,ページ数,定価,購入価格\n"_qs);
    // A line that does not parse: exit 1, nothing printed.
    ASSERT_TRUE(writeLines(dir.filePath(u"BaseData.dat"_qs), {u"broken,line"_qs}));
    const StatsRun bad = stats({dir.path(), u"--item"_qs, u"6"_qs}, home.path());
    EXPECT_EQ(bad.code, 1);
    EXPECT_TRUE(bad.out.isEmpty());
}
