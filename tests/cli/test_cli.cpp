// korvelctl end to end: real processes on real data folders.
#include "Collection.h"
#include "TextFile.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>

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

// Four copies appending at the same moment: each waits for the others'
// writes instead of being refused, so refusals (exit 3, retried here) are
// rare; none is lost, and every printed row number is where the row is.
TEST(Korvelctl, ConcurrentAppendsLoseNothingAndAreSeldomRefused)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    ASSERT_EQ(ctl({u"append"_qs, dir, u"2=seed"_qs}).code, 0);
    constexpr int kPerWriter = 25;
    const QStringList writers{u"A"_qs, u"B"_qs, u"C"_qs, u"D"_qs};
    const QString script = uR"(
for i in $(seq 1 %1); do
  n=0
  until out=$("%2" append "%3" "2=$W-$i" 2>>"%3/$W.err"); do
    rc=$?
    if [ $rc -ne 3 ]; then exit 8; fi   # only a refusal is worth retrying
    n=$((n+1))
    echo x >> "%3/$W.refused"
    if [ $n -gt 200 ]; then exit 9; fi
  done
  echo "$W-$i ${out#appended: }" >> "%3/$W.idx"
done
exit 0)"_qs.arg(kPerWriter).arg(kCtl, dir);
    std::vector<std::unique_ptr<QProcess>> runs;
    for (const QString &name : writers) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"W"_qs, name);
        p->setProcessEnvironment(env);
        p->start(u"bash"_qs, {u"-c"_qs, script});
        runs.push_back(std::move(p));
    }
    for (auto &p : runs) {
        ASSERT_TRUE(p->waitForFinished(300000));
        EXPECT_EQ(p->exitCode(), 0);
    }

    Rows rows;
    ASSERT_TRUE(readRowFile(QDir(dir).filePath(u"BaseData.dat"_qs), rows).ok);
    QSet<QString> titles;
    for (const TBase &r : rows) titles.insert(r.itemString(Title));
    EXPECT_EQ(rows.size(), size_t(1 + writers.size() * kPerWriter));
    int refused = 0;
    for (const QString &w : writers) {
        for (int i = 1; i <= kPerWriter; ++i) EXPECT_TRUE(titles.contains(u"%1-%2"_qs.arg(w).arg(i)));
        refused += int(bytesOf(QDir(dir).filePath(w + u".refused"_qs)).count('\n'));
        // Each printed row number is where the row really is: a copy never
        // works on a collection older than its stamp says.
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
    // Refused only when another writer kept the lock for the whole wait,
    // which a machine busy with other work may cause now and then.
    EXPECT_LE(refused, writers.size() * kPerWriter / 20);
    std::fprintf(stderr, "refused %d of %lld appends\n", refused, static_cast<long long>(writers.size() * kPerWriter));
}

namespace {

// An ISBN-13 with its check digit: 978-4-00-000nnn-c.
QString isbn13(int n)
{
    const QString body = u"978400000"_qs + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
    int sum = 0;
    for (int i = 0; i < 12; ++i) sum += body[i].digitValue() * (i % 2 ? 3 : 1);
    return body + QString::number((10 - sum % 10) % 10);
}

struct LoggedOp {
    QString kind, id;
    qint64 start = 0, end = 0; // microseconds, taken before the command started and after it ended
    int rc = -1;
};

} // namespace

// Every kind of change at once on one folder: appenders, restores of a
// backup made by export --format lzh, CSV imports, sorts and bulk
// registrations (the test plug-in), each retried while refused (exit 3).
// What must hold, from the times each command ran:
// - every row of a change that started after every restore had ended is
//   there; a restore that started after a change had ended replaced it,
//   at the end and in the rows listed right after that restore (a change
//   in flight never puts back what a restore replaced);
// - a change that overlapped a restore may have gone either way, but whole:
//   all its rows or none;
// - no row is there twice, and none that no change wrote.
TEST(Korvelctl, RestoreImportSortAndBulkBesideAppendersLoseAndDuplicateNothing)
{
    const QString plugin = QStringLiteral(KORVEL_BINARY_DIR "/tests/plugins/bulk.so");
    ASSERT_TRUE(QFileInfo::exists(plugin));
    QTemporaryDir tmp;
    const QString data = tmp.filePath(u"data"_qs), work = tmp.filePath(u"work"_qs);
    ASSERT_TRUE(QDir().mkpath(data) && QDir().mkpath(work));

    QStringList seeds;
    for (int i = 1; i <= 5; ++i) seeds << u"seed-%1"_qs.arg(i);
    QStringList seedLines;
    for (const QString &t : seeds) seedLines << rowLine(t);
    ASSERT_TRUE(writeLines(QDir(data).filePath(u"BaseData.dat"_qs), seedLines));
    // The plug-in answers code C with the rows of bulk-C.dat in the folder.
    QMap<QString, QStringList> titlesOf; // "kind id" -> the rows the change adds
    QStringList bulkCodes;
    for (int k = 1; k <= 2; ++k) {
        QStringList codes;
        for (int j = 1; j <= 2; ++j) {
            const QString code = isbn13(k * 10 + j);
            TBase row;
            row.setItem(ISBN, code);
            row.setItem(Title, u"bk-%1-%2"_qs.arg(k).arg(j));
            row.setItem(Volume, u"1"_qs);
            ASSERT_TRUE(WriteRowFile({row}, nullptr, QDir(data).filePath(u"bulk-"_qs + code + u".dat"_qs), u"UNICODE"_qs, false));
            codes << code;
            titlesOf[u"bulk bk-%1"_qs.arg(k)] << row.itemString(Title);
        }
        bulkCodes << codes.join(u',');
    }
    for (int k = 1; k <= 3; ++k) {
        QStringList lines;
        for (int j = 1; j <= 3; ++j) {
            lines << rowLine(u"im-%1-%2"_qs.arg(k).arg(j));
            titlesOf[u"import im-%1"_qs.arg(k)] << u"im-%1-%2"_qs.arg(k).arg(j);
        }
        ASSERT_TRUE(writeLines(QDir(work).filePath(u"im-%1.csv"_qs.arg(k)), lines, TextEncoding::Utf8));
    }
    const CtlRun backup = ctl({u"export"_qs, data, QDir(work).filePath(u"backup.lzh"_qs), u"--format"_qs, u"lzh"_qs});
    ASSERT_EQ(backup.code, 0) << backup.err.toStdString();

    const QString script = uR"sh(
set -u
ctl="$1"; data="$2"; work="$3"; plugin="$4"; bulk1="$5"; bulk2="$6"
: > "$work/ops.log"
# run KIND ID COMMAND...: every attempt logged with its times; retried while refused
run() {
  local kind=$1 id=$2 n=0 s e rc; shift 2
  while :; do
    s=${EPOCHREALTIME/./}
    "$@" >/dev/null 2>>"$work/$kind.err"; rc=$?
    e=${EPOCHREALTIME/./}
    echo "$kind $id $s $e $rc" >> "$work/ops.log"
    [ $rc -eq 3 ] || return $rc
    n=$((n+1)); [ $n -gt 100 ] && return 9
  done
}
appended() { grep -c '^append .* 0$' "$work/ops.log"; }
appender() {
  local i=0 after=0
  while :; do
    i=$((i+1))
    run append "ap-$1-$i" "$ctl" append "$data" "2=ap-$1-$i" || exit 8
    [ -e "$work/restores.done" ] && after=$((after+1))
    [ $after -ge 4 ] && break
    [ $i -ge 300 ] && exit 7
  done
}
restorer() {
  until [ "$(appended)" -ge 4 ]; do sleep 0.02; done
  for k in $(seq 1 10); do
    run restore "r-$k" "$ctl" import "$data" "$work/backup.lzh" || exit 8
    "$ctl" rows "$data" --items 2 > "$work/after-r-$k.txt" || exit 8
  done
  touch "$work/restores.done"
}
importer() {
  until [ "$(appended)" -ge 2 ]; do sleep 0.02; done
  for k in 1 2 3; do run import "im-$k" "$ctl" import "$data" "$work/im-$k.csv" || exit 8; sleep 0.15; done
}
sorter() { for k in 1 2 3; do sleep 0.25; run sort "so-$k" "$ctl" sort "$data" --key 2 || exit 8; done; }
bulker() {
  sleep 0.3; run bulk bk-1 "$ctl" bulk "$data" "$bulk1" --plugin "$plugin" --register || exit 8
  sleep 0.3; run bulk bk-2 "$ctl" bulk "$data" "$bulk2" --plugin "$plugin" --register || exit 8
}
pids=()
appender A & pids+=($!)
appender B & pids+=($!)
appender C & pids+=($!)
restorer & pids+=($!)
importer & pids+=($!)
sorter & pids+=($!)
bulker & pids+=($!)
fail=0
for p in "${pids[@]}"; do wait $p || fail=1; done
exit $fail
)sh"_qs;
    QProcess run;
    run.start(u"bash"_qs, {u"-c"_qs, script, u"ops"_qs, kCtl, data, work, plugin, bulkCodes[0], bulkCodes[1]});
    ASSERT_TRUE(run.waitForFinished(600000));
    const auto errors = [&] {
        QString all;
        for (const QString &f : QDir(work).entryList({u"*.err"_qs}, QDir::Files))
            all += f + u":\n"_qs + QString::fromUtf8(bytesOf(QDir(work).filePath(f)));
        return all.toStdString();
    };
    ASSERT_EQ(run.exitCode(), 0) << errors();

    std::vector<LoggedOp> done, restores;
    int refusedAttempts = 0;
    for (const QString &l : QString::fromUtf8(bytesOf(QDir(work).filePath(u"ops.log"_qs))).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList p = l.split(u' ');
        ASSERT_EQ(p.size(), 5) << l.toStdString();
        const LoggedOp op{p[0], p[1], p[2].toLongLong(), p[3].toLongLong(), p[4].toInt()};
        ASSERT_TRUE(op.rc == 0 || op.rc == 3) << l.toStdString();
        if (op.rc != 0) {
            ++refusedAttempts;
            continue;
        }
        (op.kind == u"restore" ? restores : done).push_back(op);
        if (op.kind == u"append") titlesOf[op.kind + u' ' + op.id] << op.id;
    }
    ASSERT_EQ(restores.size(), 10u);

    Rows rows;
    ASSERT_TRUE(readRowFile(QDir(data).filePath(u"BaseData.dat"_qs), rows).ok);
    QHash<QString, int> count;
    for (const TBase &r : rows) ++count[r.itemString(Title)];
    QSet<QString> known(seeds.begin(), seeds.end());
    for (const QStringList &t : std::as_const(titlesOf)) known.unite(QSet<QString>(t.begin(), t.end()));
    for (auto it = count.cbegin(); it != count.cend(); ++it) {
        EXPECT_EQ(it.value(), 1) << "duplicated: " << it.key().toStdString();
        EXPECT_TRUE(known.contains(it.key())) << "written by no change: " << it.key().toStdString();
    }
    for (const QString &t : seeds) EXPECT_EQ(count.value(t), 1) << t.toStdString();

    int kept = 0, replaced = 0;
    for (const LoggedOp &op : done) {
        const QStringList titles = titlesOf.value(op.kind + u' ' + op.id);
        if (titles.isEmpty()) continue; // a sort adds nothing
        int present = 0;
        for (const QString &t : titles) present += count.contains(t) ? 1 : 0;
        const std::string name = (op.kind + u' ' + op.id).toStdString();
        EXPECT_TRUE(present == 0 || present == titles.size()) << "partly there: " << name;
        const bool restoredLater = std::any_of(restores.begin(), restores.end(), [&](const LoggedOp &r) { return r.end > op.start; });
        const bool replacedLater = std::any_of(restores.begin(), restores.end(), [&](const LoggedOp &r) { return r.start > op.end; });
        if (!restoredLater) {
            EXPECT_EQ(present, titles.size()) << "lost: " << name;
            ++kept;
        }
        if (replacedLater) {
            EXPECT_EQ(present, 0) << "a restore was undone by: " << name;
            ++replaced;
        }
    }
    // Both sides were seen: changes after the last restore, and changes a
    // later restore replaced.
    EXPECT_GE(kept, 8);
    EXPECT_GE(replaced, 4);

    // Right after each restore: nothing it replaced has come back.
    for (const LoggedOp &r : restores) {
        QHash<QString, int> listed;
        for (const QString &l : QString::fromUtf8(bytesOf(QDir(work).filePath(u"after-"_qs + r.id + u".txt"_qs)))
                                    .split(u'\n', Qt::SkipEmptyParts))
            ++listed[l.section(u'\t', 1)];
        EXPECT_GE(listed.size(), seeds.size());
        for (auto it = listed.cbegin(); it != listed.cend(); ++it)
            EXPECT_EQ(it.value(), 1) << "duplicated after " << r.id.toStdString() << ": " << it.key().toStdString();
        for (const LoggedOp &op : done) {
            if (op.end >= r.start) continue;
            for (const QString &t : titlesOf.value(op.kind + u' ' + op.id))
                EXPECT_FALSE(listed.contains(t)) << r.id.toStdString() << " was undone by a change in flight: " << t.toStdString();
        }
    }
    std::fprintf(stderr, "%zu changes and %zu restores (%d attempts refused): %d after the last restore, %d replaced by a later one\n",
                 done.size(), restores.size(), refusedAttempts, kept, replaced);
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

// An append that would take the data file past the size the reader
// accepts is refused as a failed write (exit 5) with the reason, and the
// file stays readable and unchanged. The limit is lowered for the run.
TEST(Korvelctl, AppendPastTheReadLimitExitsFiveAndKeepsTheFile)
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath(u"BaseData.dat"_qs);
    ASSERT_TRUE(writeLines(file, {rowLine(u"a"_qs), rowLine(u"b"_qs)}));
    const QByteArray bytes = bytesOf(file);
    auto appendWithLimit = [&](qint64 limit) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"KORVEL_TEST_MAX_READ_BYTES"_qs, QString::number(limit));
        p.setProcessEnvironment(env);
        p.start(kCtl, {u"append"_qs, tmp.path(), u"2=c"_qs});
        p.waitForFinished(60000);
        return CtlRun{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    };
    const CtlRun refused = appendWithLimit(bytes.size() + 100);
    EXPECT_EQ(refused.code, 5);
    EXPECT_TRUE(refused.err.contains(u"データファイルが読み込める大きさの上限を超えるため、変更を中止しました。"_qs))
        << refused.err.toStdString();
    EXPECT_FALSE(refused.out.contains(u"appended"_qs));
    EXPECT_EQ(bytesOf(file), bytes);
    EXPECT_EQ(ctl({u"check"_qs, tmp.path()}).code, 0);

    const CtlRun fits = appendWithLimit(bytes.size() + 1000);
    EXPECT_EQ(fits.code, 0) << fits.err.toStdString();
    EXPECT_EQ(fits.out, u"appended: 2\n"_qs);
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
