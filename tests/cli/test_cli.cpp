// korvelctl end to end: real processes on real data folders.
#include "Collection.h"
#include "TextFile.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace korvel;

namespace {

const QString kCtl = QStringLiteral(KORVEL_BINARY_DIR "/korvelctl");

struct CtlRun {
    int code = -1;
    QString out, err;
};

CtlRun ctl(const QStringList &args)
{
    QProcess p;
    p.start(kCtl, args);
    p.waitForFinished(120000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString rowLine(const QString &title)
{
    QStringList f(71);
    f[1] = title;
    f[4] = u"1"_qs;
    f[40] = u"0"_qs;
    return f.join(u',');
}

} // namespace

TEST(Korvelctl, AppendRowsTitlesCheck)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    EXPECT_EQ(ctl({u"append"_qs, dir, u"2=ふたつの, \"本\""_qs, u"6=著者"_qs, u"37=一行目\n二行目"_qs}).code, 0);
    EXPECT_EQ(ctl({u"append"_qs, dir, u"2= ふたつの, \"本\" "_qs, u"6=著者"_qs, u"5=2"_qs, u"19=版元\t社"_qs}).code, 0);

    const CtlRun rows = ctl({u"rows"_qs, dir, u"--items"_qs, u"2,5,37,19"_qs});
    ASSERT_EQ(rows.code, 0) << rows.err.toStdString();
    EXPECT_EQ(rows.out, u"0\tふたつの， ”本”\tONLY ONE\t一行目\\n二行目\t\n"
                        u"1\tふたつの， ”本”\t2\t\t版元\\t社\n"_qs);

    const CtlRun titles = ctl({u"titles"_qs, dir});
    ASSERT_EQ(titles.code, 0);
    EXPECT_EQ(titles.out, u"ふたつの， ”本”\t著者\t\t2\n"_qs);

    const CtlRun check = ctl({u"check"_qs, dir});
    EXPECT_EQ(check.code, 0);
    EXPECT_TRUE(check.out.startsWith(u"rows: 2\nencoding: utf-16le\nstamp: "_qs)) << check.out.toStdString();

    ASSERT_TRUE(writeLines(QDir(dir).filePath(u"BaseData.dat"_qs), {u"x,y"_qs}));
    const CtlRun bad = ctl({u"check"_qs, dir});
    EXPECT_EQ(bad.code, 1);
    EXPECT_TRUE(bad.out.contains(u"failed: 0\tx,y"_qs));
    EXPECT_EQ(ctl({u"rows"_qs, dir}).code, 1);
}

TEST(Korvelctl, CheckNamesTheEncodingOfAnOldFile)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(QFile::copy(QStringLiteral(KORVEL_TEST_DATA "/sjis-folder/BaseData.dat"),
                            tmp.filePath(u"BaseData.dat"_qs)));
    const CtlRun check = ctl({u"check"_qs, tmp.path()});
    EXPECT_EQ(check.code, 0);
    EXPECT_TRUE(check.out.startsWith(u"rows: 3\nencoding: cp932\n"_qs)) << check.out.toStdString();
    const CtlRun rows = ctl({u"rows"_qs, tmp.path(), u"--items"_qs, u"2,26"_qs, u"--mode"_qs, u"groupmonth"_qs});
    EXPECT_EQ(rows.out, u"0\t髙橋くんの①日記\t\n1\t髙橋くんの①日記\t\n2\tｶﾀｶﾅの本\t2003/05\n"_qs);
}

TEST(Korvelctl, ExitCodesTellUsageFromUnreadable)
{
    QTemporaryDir tmp;
    QTemporaryDir blocked; // its BaseData.dat is a folder: there but unreadable
    ASSERT_TRUE(QDir(blocked.path()).mkdir(u"BaseData.dat"_qs));
    const std::pair<QStringList, int> cases[] = {
        {{}, 2},
        {{u"nosuch"_qs}, 2},
        {{u"rows"_qs, tmp.path(), u"--mode"_qs, u"sideways"_qs}, 2},
        {{u"append"_qs, tmp.path(), u"20=x"_qs}, 2},
        {{u"append"_qs, tmp.path(), u"novalue"_qs}, 2},
        {{u"generate"_qs, tmp.path()}, 2},
        {{u"rows"_qs, tmp.path() + u"/missing"_qs}, 2},
        {{u"append"_qs, tmp.path() + u"/missing"_qs, u"2=x"_qs}, 2},
        {{u"rows"_qs, blocked.path()}, 1},
        {{u"append"_qs, blocked.path(), u"2=x"_qs}, 1},
    };
    for (const auto &[args, code] : cases) {
        const CtlRun r = ctl(args);
        EXPECT_EQ(r.code, code) << args.join(u' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
    // The codes are documented where a script writer looks.
    const CtlRun help = ctl({u"--help"_qs});
    EXPECT_EQ(help.code, 0);
    for (const char *code : {"  1  ", "  2  ", "  3  ", "  4  ", "  5  "})
        EXPECT_TRUE(help.out.contains(QLatin1String(code)));
}

TEST(Korvelctl, GenerateIsDeterministic)
{
    QTemporaryDir a, b;
    ASSERT_EQ(ctl({u"generate"_qs, a.path(), u"--rows"_qs, u"300"_qs, u"--seed"_qs, u"7"_qs}).code, 0);
    ASSERT_EQ(ctl({u"generate"_qs, b.path(), u"--rows"_qs, u"300"_qs, u"--seed"_qs, u"7"_qs}).code, 0);
    QFile fa(a.filePath(u"BaseData.dat"_qs)), fb(b.filePath(u"BaseData.dat"_qs));
    ASSERT_TRUE(fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly));
    EXPECT_EQ(fa.readAll(), fb.readAll());
    const CtlRun check = ctl({u"check"_qs, a.path()});
    EXPECT_TRUE(check.out.startsWith(u"rows: 300\n"_qs));
}

// Two copies appending at the same moment: each change either lands or is
// refused with the freshness message (and then retried); none is lost.
TEST(Korvelctl, ConcurrentAppendsLoseNothing)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    ASSERT_EQ(ctl({u"append"_qs, dir, u"2=seed"_qs}).code, 0);
    constexpr int kPerWriter = 25;
    const QString script = uR"(
for i in $(seq 1 %1); do
  n=0
  until out=$("%2" append "%3" "2=$W-$i" 2>>"%3/$W.err"); do
    rc=$?
    if [ $rc -ne 3 ]; then exit 8; fi   # only a refusal is worth retrying
    n=$((n+1))
    if [ $n -gt 200 ]; then exit 9; fi
  done
  echo "$W-$i ${out#appended: }" >> "%3/$W.idx"
done
exit 0)"_qs.arg(kPerWriter).arg(kCtl, dir);
    QProcess a, b;
    for (auto [p, name] : {std::pair{&a, u"A"_qs}, std::pair{&b, u"B"_qs}}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"W"_qs, name);
        p->setProcessEnvironment(env);
        p->start(u"bash"_qs, {u"-c"_qs, script});
    }
    ASSERT_TRUE(a.waitForFinished(300000));
    ASSERT_TRUE(b.waitForFinished(300000));
    EXPECT_EQ(a.exitCode(), 0);
    EXPECT_EQ(b.exitCode(), 0);

    Rows rows;
    ASSERT_TRUE(readRowFile(QDir(dir).filePath(u"BaseData.dat"_qs), rows).ok);
    QSet<QString> titles;
    for (const TBase &r : rows) titles.insert(r.itemString(Title));
    EXPECT_EQ(rows.size(), size_t(1 + 2 * kPerWriter));
    for (int i = 1; i <= kPerWriter; ++i) {
        EXPECT_TRUE(titles.contains(u"A-%1"_qs.arg(i)));
        EXPECT_TRUE(titles.contains(u"B-%1"_qs.arg(i)));
    }
    // Each printed row number is where the row really is: a copy never
    // works on a collection older than its stamp says.
    for (const QString &w : {u"A"_qs, u"B"_qs}) {
        const QStringList printed = QString::fromUtf8(bytesOf(QDir(dir).filePath(w + u".idx"_qs))).split(u'\n', Qt::SkipEmptyParts);
        EXPECT_EQ(printed.size(), kPerWriter);
        for (const QString &l : printed) {
            const QStringList p = l.split(u' ');
            ASSERT_EQ(p.size(), 2);
            const size_t at = p[1].trimmed().toULong();
            ASSERT_LT(at, rows.size());
            EXPECT_EQ(rows[at].itemString(Title), p[0]);
        }
    }
}

// A data file that exists but cannot be read: every command says so and
// exits 1, and append writes nothing.
TEST(Korvelctl, UnreadableDataFileExitsOneAndIsNeverWritten)
{
    const std::pair<const char *, std::function<void(const QString &)>> cases[] = {
        {"directory", [](const QString &p) { ASSERT_TRUE(QDir().mkdir(p)); }},
        {"symlink loop", [](const QString &p) { ASSERT_EQ(::symlink("BaseData.dat", QFile::encodeName(p).constData()), 0); }},
        {"fifo", [](const QString &p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); }},
    };
    for (const auto &[name, make] : cases) {
        SCOPED_TRACE(name);
        QTemporaryDir tmp;
        const QString file = tmp.filePath(u"BaseData.dat"_qs);
        make(file);
        struct stat before {};
        ::lstat(QFile::encodeName(file).constData(), &before);
        for (const QStringList &args : {QStringList{u"check"_qs, tmp.path()}, QStringList{u"rows"_qs, tmp.path()},
                                        QStringList{u"titles"_qs, tmp.path()},
                                        QStringList{u"append"_qs, tmp.path(), u"2=x"_qs}}) {
            const CtlRun r = ctl(args);
            EXPECT_EQ(r.code, 1) << args.first().toStdString();
            EXPECT_TRUE(r.err.contains(file)) << args.first().toStdString() << r.err.toStdString();
            EXPECT_FALSE(r.out.contains(u"rows: 0"_qs));
            EXPECT_FALSE(r.out.contains(u"appended"_qs));
        }
        struct stat after {};
        ::lstat(QFile::encodeName(file).constData(), &after);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                  QStringList{u"BaseData.dat"_qs});
    }
}

TEST(Korvelctl, PartlyReadFileExitsOneAndAppendWritesNothing)
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath(u"BaseData.dat"_qs);
    ASSERT_TRUE(writeLines(file, {rowLine(u"a"_qs), QString(), u"x,y"_qs, rowLine(u"c"_qs)}));
    const QByteArray bytes = bytesOf(file);
    const CtlRun check = ctl({u"check"_qs, tmp.path()});
    EXPECT_EQ(check.code, 1);
    EXPECT_TRUE(check.out.contains(u"failed: 2\tx,y"_qs)) << check.out.toStdString(); // the empty line counts
    EXPECT_EQ(ctl({u"titles"_qs, tmp.path()}).code, 1);
    const CtlRun append = ctl({u"append"_qs, tmp.path(), u"2=new"_qs});
    EXPECT_EQ(append.code, 1);
    EXPECT_TRUE(append.err.contains(u"2番目のデータを"_qs)) << append.err.toStdString();
    EXPECT_EQ(bytesOf(file), bytes);
}

// A write cut short (here by the file size limit, as by a full disk) has its
// own exit status, so a script that retries refusals does not loop on it.
TEST(Korvelctl, FailedWriteExitsFive)
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath(u"BaseData.dat"_qs);
    QStringList lines;
    for (int i = 0; i < 40; ++i) lines << rowLine(u"本%1"_qs.arg(i));
    ASSERT_TRUE(writeLines(file, lines));
    ASSERT_GT(QFileInfo(file).size(), 4096);
    const QByteArray bytes = bytesOf(file);
    QProcess p;
    p.start(u"bash"_qs, {u"-c"_qs, u"ulimit -f 4; exec \"$0\" append \"$1\" 2=x"_qs, kCtl, tmp.path()});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 5) << err.toStdString();
    EXPECT_TRUE(err.contains(u"ディスクの空き容量が不足しているか、書き込みが途中で失敗しました"_qs)) << err.toStdString();
    EXPECT_EQ(bytesOf(file), bytes);
}

// The first report: a folder of 3 rows whose file its user may write but not
// read. Run as an unprivileged user (root reads any file).
TEST(Korvelctl, WriteOnlyDataFileIsRefusedNotReplaced)
{
    QStringList prefix;
    if (::geteuid() == 0) {
        if (QStandardPaths::findExecutable(u"setpriv"_qs).isEmpty()) GTEST_SKIP() << "no setpriv to drop root";
        prefix = {u"--reuid=nobody"_qs, u"--regid=nogroup"_qs, u"--clear-groups"_qs, kCtl};
    }
    QTemporaryDir tmp;
    const QString file = tmp.filePath(u"BaseData.dat"_qs);
    ASSERT_TRUE(writeLines(file, {rowLine(u"a"_qs), rowLine(u"b"_qs), rowLine(u"c"_qs)}));
    const QByteArray bytes = bytesOf(file);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0200), 0);
    if (!prefix.isEmpty()) {
        for (const QString &p : {tmp.path(), file})
            ASSERT_EQ(::chown(QFile::encodeName(p).constData(), 65534, 65534), 0);
    }
    for (const QStringList &args : {QStringList{u"check"_qs, tmp.path()}, QStringList{u"append"_qs, tmp.path(), u"2=x"_qs}}) {
        QProcess p;
        p.start(prefix.isEmpty() ? kCtl : u"setpriv"_qs, prefix + args);
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_EQ(p.exitCode(), 1) << args.first().toStdString();
        EXPECT_FALSE(out.contains(u"rows: 0"_qs) || out.contains(u"appended"_qs)) << out.toStdString();
    }
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0600), 0);
    EXPECT_EQ(bytesOf(file), bytes);
}
