// The restore of an LZH backup: it takes the data file's write lock, is
// all or nothing, accepts only an archive whose BaseData.dat reads as a
// collection, keeps the files it replaced, reads archives with bounded
// memory and refuses before writing what it cannot finish; korvelctl's
// exit codes for the backup and the restore.
#include "ExchangeFixture.h"
#include "Lzh.h"
#include "SyntheticCollection.h"

#include <QDirIterator>
#include <QLockFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace korvel;
using namespace korvel::exchange_test;
using namespace std::chrono_literals;

namespace {

// A write of a data file, on the thread that armed the hold, stops once its
// new copy is written and named, just before it is renamed over the data
// file: the writer then holds the data file's lock.
struct RenameHold {
    std::mutex m;
    std::condition_variable cv;
    std::thread::id thread;
    bool armed = false, entered = false, released = false;

    RenameHold()
    {
        FileWriteHooks hooks;
        hooks.beforeRename = [this](const QString &temporary) {
            std::unique_lock lock(m);
            if (!armed || thread != std::this_thread::get_id() || !temporary.contains(QStringLiteral("BaseData.dat")))
                return;
            armed = false;
            entered = true;
            cv.notify_all();
            cv.wait(lock, [&] { return released; });
        };
        setFileWriteHooksForTesting(hooks);
    }
    ~RenameHold() { setFileWriteHooksForTesting({}); }
    void arm()
    {
        std::lock_guard lock(m);
        thread = std::this_thread::get_id();
        armed = true;
    }
    bool waitEntered()
    {
        std::unique_lock lock(m);
        return cv.wait_for(lock, 30s, [&] { return entered; });
    }
    void release()
    {
        std::lock_guard lock(m);
        released = true;
        cv.notify_all();
    }
};

} // namespace

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Relative path -> content of every file below `dir`; folders as "path/".
QMap<QString, QByteArray> tree(const QString &dir)
{
    QMap<QString, QByteArray> t;
    QDirIterator it(dir, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        const QString rel = QDir(dir).relativeFilePath(p);
        if (it.fileInfo().isDir())
            t.insert(rel + QLatin1Char('/'), {});
        else
            t.insert(rel, fileBytes(p));
    }
    return t;
}

QByteArray dataFileBytes(const Rows &rows)
{
    QString text;
    for (const TBase &r : rows) text += FormatRowLine(r) + QStringLiteral("\r\n");
    return encodeText(text, TextEncoding::Utf16LE);
}

Rows collectionOf(int n, quint64 seed)
{
    Rows rows = generateCollection(n, seed);
    for (size_t i = 0; i < rows.size(); ++i) rows[i].BRNO = int(i);
    return rows;
}

QString archiveOf(const QString &path, LzhWriter &w)
{
    writeFile(path, w.finish());
    return path;
}

QString ctlPath() { return QStringLiteral(KORVEL_BINARY_DIR "/korvelctl"); }

int runCtl(const QStringList &args, QString *err = nullptr, const std::function<void()> &inChild = {})
{
    QProcess p;
    if (inChild) p.setChildProcessModifier(inChild);
    p.start(ctlPath(), args);
    if (!p.waitForFinished(120000)) return -1;
    if (err) *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : 128 + p.exitCode();
}

qint64 statusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// A folder nobody may write into, whoever runs the test: immutable for
// root (permissions do not stop root), mode 0555 for anyone else.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString &dir) : m_dir(dir)
    {
        if (::geteuid() != 0) {
            m_ok = ::chmod(QFile::encodeName(dir).constData(), 0555) == 0;
            m_chmod = m_ok;
            return;
        }
        m_fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (m_fd >= 0 && ::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            m_ok = ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
    }
    ~ReadOnlyFolder()
    {
        if (m_chmod) ::chmod(QFile::encodeName(m_dir).constData(), 0755);
        if (m_fd >= 0) {
            int flags = 0;
            if (m_ok && ::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags);
            }
            ::close(m_fd);
        }
    }
    bool ok() const { return m_ok; }

private:
    QString m_dir;
    int m_fd = -1;
    bool m_ok = false;
    bool m_chmod = false;
};

} // namespace

// An append that is inside its write (its copy written, not yet renamed
// over the data file) when a restore starts: the restore waits for the
// append's lock, so the file ends up holding the restored rows, and the
// appending copy finds the file changed before its next change.
TEST(Restore, WaitsForAnAppendInsideItsWrite)
{
    const Rows backupRows = collectionOf(3, 11);
    Folder from(backupRows);
    const QString archive = from.file(QStringLiteral("backup.lzh"));
    ASSERT_TRUE(packFolder(from.dir, archive).ok);

    Folder to(collectionOf(5, 12));
    const QString line = FormatRowLine(collectionOf(1, 13)[0]);
    bool appended = false;
    RenameHold hold;
    std::thread appender([&] {
        hold.arm();
        appended = to.c.AppendRow(line);
    });
    if (!hold.waitEntered()) {
        hold.release();
        appender.join();
        FAIL() << "the append never reached its rename";
    }

    std::atomic<bool> restoreDone{false};
    RestoreResult restored;
    std::thread restorer([&] {
        restored = restoreBackup(archive, to.dir);
        restoreDone = true;
    });
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(restoreDone) << "the restore must wait for the append that holds the lock";
    hold.release();
    appender.join();
    restorer.join();

    EXPECT_TRUE(appended);
    ASSERT_TRUE(restored.ok) << restored.message.toStdString();
    EXPECT_EQ(lines(to.reread()), lines(backupRows));
    // The appended row is not lost silently: it is in the kept file.
    Rows kept;
    ASSERT_TRUE(readRowFile(to.dir + QLatin1Char('/') + restored.keptIn + QStringLiteral("/BaseData.dat"), kept).ok);
    EXPECT_EQ(kept.size(), 6u);

    // The copy that appended has the old file's stamp: its next change is
    // refused and it reloads the restored rows.
    EXPECT_FALSE(to.c.AppendRow(line));
    EXPECT_EQ(to.c.lastWriteStatus(), Collection::WriteStatus::Refused);
    EXPECT_EQ(lines(to.c.rows()), lines(backupRows));
    EXPECT_EQ(lines(to.reread()), lines(backupRows));
}

// A restore that cannot put a file in place (a folder is needed where the
// data folder has a file, or the other way round) undoes the moves it made:
// every file of the data folder keeps its bytes, nothing is added, and no
// staging folder is left beside it.
TEST(Restore, AFailedMoveLeavesTheFolderExactlyAsBefore)
{
    struct Case {
        const char *name;
        QString inTheWay;      // made in the data folder
        bool inTheWayIsFolder;
        QByteArray dir, file;  // the archive's conflicting entry, after two that replace files
    };
    const std::vector<Case> cases{
        {"a folder where a file is", QStringLiteral("Thumbnail"), false, QByteArray("Thumbnail") + char(0xFF), "a.jpg"},
        {"a file where a folder is", QStringLiteral("Undo.dat"), true, {}, "Undo.dat"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tmp;
        const QString data = tmp.filePath(QStringLiteral("data"));
        writeFile(data + QStringLiteral("/BaseData.dat"), dataFileBytes(collectionOf(100, 1)));
        writeFile(data + QStringLiteral("/Setting.ini"), "old settings");
        if (c.inTheWayIsFolder)
            writeFile(data + QLatin1Char('/') + c.inTheWay + QStringLiteral("/inside.txt"), "mine");
        else
            writeFile(data + QLatin1Char('/') + c.inTheWay, "a file");
        LzhWriter w;
        w.addRawFile({}, "BaseData.dat", dataFileBytes(collectionOf(3, 2)));
        w.addRawFile({}, "Setting.ini", "new settings");
        w.addRawFile(c.dir, c.file, "restored");
        const QString archive = archiveOf(tmp.filePath(QStringLiteral("backup.lzh")), w);
        const auto before = tree(tmp.path());

        const RestoreResult r = restoreBackup(archive, data);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.outcome, RestoreResult::Outcome::WriteFailed);
        EXPECT_TRUE(r.message.contains(QStringLiteral("データフォルダは元のままです"))) << r.message.toStdString();
        EXPECT_EQ(tree(tmp.path()), before);
    }
}

// An archive whose BaseData.dat is no collection (or that has none) never
// replaces the collection: the reader the program opens folders with must
// read the staged file whole first.
TEST(Restore, RefusesAnArchiveWhoseDataFileIsNoCollection)
{
    QString damaged;
    {
        const Rows rows = collectionOf(80, 3);
        for (size_t i = 0; i < rows.size(); ++i)
            damaged += (i == 50 ? FormatRowLine(rows[i]).section(QLatin1Char(','), 0, 30) : FormatRowLine(rows[i]))
                       + QStringLiteral("\r\n");
    }
    struct Case {
        const char *name;
        std::optional<QByteArray> dataFile;
        const char *told;
    };
    const std::vector<Case> cases{
        {"not a collection", QByteArray("not,a,collection\r\n"), "0番目のデータを確認してください"},
        {"a damaged line among good ones", encodeText(damaged, TextEncoding::Utf16LE), "50番目のデータを確認してください"},
        {"no data file", std::nullopt, "BaseData.dat」がない"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Folder f(collectionOf(100, 4));
        writeFile(f.dir + QStringLiteral("/Setting.ini"), "old settings");
        LzhWriter w;
        if (c.dataFile) w.addRawFile({}, "BaseData.dat", *c.dataFile);
        w.addRawFile({}, "Setting.ini", "new settings");
        const QString archive = archiveOf(f.file(QStringLiteral("backup.lzh")), w);
        const auto before = tree(f.tmp.path());
        const RestoreResult r = restoreBackup(archive, f.dir);
        EXPECT_EQ(r.outcome, RestoreResult::Outcome::Refused);
        EXPECT_TRUE(r.message.contains(QString::fromUtf8(c.told))) << r.message.toStdString();
        EXPECT_TRUE(r.message.contains(QStringLiteral("何も書き込んでいません"))) << r.message.toStdString();
        EXPECT_EQ(tree(f.tmp.path()), before);
    }
    // As the campaign ran it: korvelctl refuses with exit 1.
    Folder f(collectionOf(100, 4));
    LzhWriter w;
    w.addRawFile({}, "BaseData.dat", "not,a,collection\r\n");
    const QString archive = archiveOf(f.file(QStringLiteral("bad.lzh")), w);
    const QByteArray before = fileBytes(f.dir + QStringLiteral("/BaseData.dat"));
    EXPECT_EQ(runCtl({QStringLiteral("import"), f.dir, archive}), 1);
    EXPECT_EQ(fileBytes(f.dir + QStringLiteral("/BaseData.dat")), before);
}

// The files a restore replaces stay in "Restore-before-yyyyMMdd-HHmmss"
// inside the data folder, the message says where, and later backups leave
// that folder out. The restored data file gets a new stamp.
TEST(Restore, KeepsTheReplacedFilesInADatedFolderThatBackupsLeaveOut)
{
    const Rows backupRows = collectionOf(3, 5);
    Folder from(backupRows);
    writeFile(from.dir + QStringLiteral("/Setting.ini"), "new settings");
    writeFile(from.dir + QStringLiteral("/covers/a.jpg"), "jpeg");
    // An old backup: its files carry times of long ago.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(from.dir + QStringLiteral("/BaseData.dat")).constData(), old, 0);
    const QString archive = from.file(QStringLiteral("backup.lzh"));
    ASSERT_TRUE(packFolder(from.dir, archive).ok);

    Folder to(collectionOf(100, 6));
    writeFile(to.dir + QStringLiteral("/Setting.ini"), "old settings");
    writeFile(to.dir + QStringLiteral("/photo.jpg"), "mine");
    const QByteArray oldData = fileBytes(to.dir + QStringLiteral("/BaseData.dat"));
    const qint64 started = QDateTime::currentSecsSinceEpoch();

    const RestoreResult r = restoreBackup(archive, to.dir);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(r.rows, 3);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Restore-before-\\d{8}-\\d{6}$")).match(r.keptIn).hasMatch()) << r.keptIn.toStdString();
    EXPECT_TRUE(r.message.contains(QStringLiteral("「") + r.keptIn + QStringLiteral("」"))) << r.message.toStdString();
    QMap<QString, QByteArray> kept{{QStringLiteral("BaseData.dat"), oldData}, {QStringLiteral("Setting.ini"), "old settings"}};
    EXPECT_EQ(tree(to.dir + QLatin1Char('/') + r.keptIn), kept);
    EXPECT_EQ(lines(to.reread()), lines(backupRows));
    EXPECT_EQ(fileBytes(to.dir + QStringLiteral("/photo.jpg")), QByteArray("mine"));
    EXPECT_EQ(fileBytes(to.dir + QStringLiteral("/covers/a.jpg")), QByteArray("jpeg"));
    EXPECT_GE(QFileInfo(to.dir + QStringLiteral("/BaseData.dat")).lastModified().toSecsSinceEpoch(), started);
    EXPECT_FALSE(QFileInfo::exists(to.dir + QStringLiteral("/BaseData.dat.lock")));

    const QString again = to.file(QStringLiteral("again.lzh"));
    ASSERT_TRUE(packFolder(to.dir, again).ok);
    std::vector<LzhEntry> entries;
    QString error;
    ASSERT_TRUE(readLzhArchive(again, &entries, &error)) << error.toStdString();
    for (const LzhEntry &e : entries) EXPECT_FALSE(e.path.startsWith(QStringLiteral("Restore-before-"))) << e.path.toStdString();
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [](const LzhEntry &e) { return !e.directory; }), 4);
}

// Zero-filled entries compress a thousandfold: the restore streams each
// entry to disk in chunks, so memory stays far below the entries' size.
TEST(Restore, MemoryStaysBoundedWhateverTheArchiveHolds)
{
    QTemporaryDir tmp;
    const QString archive = tmp.filePath(QStringLiteral("zeros.lzh"));
    constexpr qint64 kEntry = 256LL << 20;
    constexpr int kEntries = 2;
    {
        LzhWriter w;
        w.addRawFile({}, "BaseData.dat", dataFileBytes(collectionOf(10, 7)));
        const QByteArray zeros(kEntry, '\0');
        for (int i = 0; i < kEntries; ++i) w.addRawFile("big\xFF", "zeros-" + QByteArray::number(i) + ".bin", zeros);
        const QByteArray bytes = w.finish();
        ASSERT_LT(bytes.size(), 8 << 20);
        writeFile(archive, bytes);
    }
    const QString data = tmp.filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    // The peak is measured from here (writing 5 to clear_refs resets it).
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1) GTEST_SKIP() << "the peak of memory cannot be reset here";
    clear.close();
    const qint64 base = statusKb("VmRSS:");
    const RestoreResult r = restoreBackup(archive, data);
    const qint64 peak = statusKb("VmHWM:");
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    for (int i = 0; i < kEntries; ++i)
        EXPECT_EQ(QFileInfo(data + QStringLiteral("/big/zeros-%1.bin").arg(i)).size(), kEntry);
    EXPECT_LT(peak - base, 100 * 1024) << "peak " << peak << " kB over " << base << " kB";
}

// An archive that cannot be finished is refused with the reason before
// anything is written: one truncated in an entry's data or in a header,
// one declaring more than the disk holds (its data need not follow).
TEST(Restore, RefusesBeforeWritingWhatItCannotFinish)
{
    QTemporaryDir tmp;
    const QByteArray body = dataFileBytes(collectionOf(40, 8));
    LzhWriter whole;
    whole.addRawFile({}, "BaseData.dat", body);
    QByteArray random(200000, Qt::Uninitialized);
    QRandomGenerator(9).fillRange(reinterpret_cast<quint32 *>(random.data()), random.size() / 4);
    whole.addRawFile({}, "random.bin", random);
    const QByteArray complete = whole.finish();

    LzhWriter headerCut;
    headerCut.addRawFile({}, "BaseData.dat", body);
    QByteArray inHeader = headerCut.finish();
    inHeader.chop(1);
    LzhWriter next;
    next.addRawFile({}, "Setting.ini", "x");
    inHeader += next.finish().left(15);

    struct statvfs vfs {};
    ASSERT_EQ(::statvfs(QFile::encodeName(tmp.path()).constData(), &vfs), 0);
    const quint64 available = quint64(vfs.f_bavail) * vfs.f_frsize;
    LzhWriter huge;
    huge.addRawFile({}, "BaseData.dat", body);
    const QByteArray tiny = lh5Compress(QByteArray(1000, '\0'));
    for (quint64 declared = 0, i = 0; declared <= available; declared += 0xFFFFFFFFull, ++i)
        huge.addDeclaredFile("big" + QByteArray::number(i), "-lh5-", tiny, 0xFFFFFFFFu, 0, std::uint32_t(tiny.size()));

    LzhWriter lh0;
    lh0.addDeclaredFile("BaseData.dat", "-lh0-", QByteArray(20, 'x'), 0xFFFFFFFFu, 0, 0xFFFFFFFFu);

    struct Case {
        const char *name;
        QByteArray archive;
        const char *told;
        RestoreResult::Outcome outcome;
    };
    const std::vector<Case> cases{
        {"truncated in the data", complete.left(complete.size() - 5000), "途中で切れています", RestoreResult::Outcome::Refused},
        {"truncated in a header", inHeader, "途中で切れています", RestoreResult::Outcome::Refused},
        {"a 4 GB stored entry of 20 bytes", lh0.finish(), "途中で切れています", RestoreResult::Outcome::Refused},
        {"more than the free space", huge.finish(), "空き容量が足りない", RestoreResult::Outcome::NoSpace},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString data = tmp.filePath(QStringLiteral("data"));
        writeFile(data + QStringLiteral("/BaseData.dat"), dataFileBytes(collectionOf(100, 10)));
        const QString archive = tmp.filePath(QStringLiteral("a.lzh"));
        writeFile(archive, c.archive);
        const auto before = tree(tmp.path());
        const RestoreResult r = restoreBackup(archive, data);
        EXPECT_EQ(r.outcome, c.outcome) << r.message.toStdString();
        EXPECT_TRUE(r.message.contains(QString::fromUtf8(c.told))) << r.message.toStdString();
        EXPECT_TRUE(r.message.contains(QStringLiteral("何も書き込んでいません"))) << r.message.toStdString();
        EXPECT_EQ(tree(tmp.path()), before);
    }
}

// A small archive whose one entry claims 4 GB, restored by korvelctl under
// a memory limit far below that: refused (exit 1), never a crash.
TEST(Restore, FourGigabyteClaimUnderAMemoryLimitIsRefusedNotACrash)
{
    QTemporaryDir tmp;
    LzhWriter w;
    const QByteArray junk("\x12\x34\x56\x78\x9a\xbc\xde", 7);
    w.addDeclaredFile("BaseData.dat", "-lh5-", junk, 0xFFFFFFFFu, 0x1234, std::uint32_t(junk.size()));
    const QString archive = archiveOf(tmp.filePath(QStringLiteral("claim.lzh")), w);
    ASSERT_LT(QFileInfo(archive).size(), 64);
    const QString data = tmp.filePath(QStringLiteral("data"));
    writeFile(data + QStringLiteral("/BaseData.dat"), dataFileBytes(collectionOf(100, 11)));
    const auto before = tree(tmp.path());
    QString err;
    const int code = runCtl({QStringLiteral("import"), data, archive}, &err, [] {
        const rlimit limit{rlim_t(1) << 30, rlim_t(1) << 30};
        ::setrlimit(RLIMIT_AS, &limit);
    });
    EXPECT_EQ(code, 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("壊れています"))) << err.toStdString();
    EXPECT_EQ(tree(tmp.path()), before);
}

// The check of the staged data file agrees with the loader on every file,
// wherever the chunks are cut: CR LF split between chunks, lone CR and
// LF, empty lines, multi-byte characters, a damaged line.
TEST(Restore, CollectionCheckReadsAsTheLoaderDoes)
{
    const Rows rows = collectionOf(30, 12);
    QStringList good;
    for (const TBase &r : rows) good << FormatRowLine(r);
    QStringList withBad = good;
    withBad[17] = QStringLiteral("壊れた,行");
    auto joined = [](const QStringList &l, const QString &sep) { return l.join(sep) + sep; };
    QString mixed;
    for (qsizetype i = 0; i < good.size(); ++i) mixed += good[i] + (i % 3 == 0 ? u"\r"_qs : i % 3 == 1 ? u"\n\n"_qs : u"\r\n\r\n"_qs);
    const std::vector<std::pair<const char *, QByteArray>> files{
        {"utf-16le", encodeText(joined(good, u"\r\n"_qs), TextEncoding::Utf16LE)},
        {"utf-16le, a bad line", encodeText(joined(withBad, u"\r\n"_qs), TextEncoding::Utf16LE)},
        {"cp932, lone breaks and empty lines", encodeText(mixed, TextEncoding::Cp932)},
        {"cp932, a bad line", encodeText(joined(withBad, u"\r\n"_qs), TextEncoding::Cp932)},
        {"utf-8 with mark", encodeText(joined(withBad, u"\n"_qs), TextEncoding::Utf8)},
        {"utf-16be", QByteArray("\xFE\xFF", 2) + [&] {
             const QString t = joined(good, u"\r\n"_qs);
             QByteArray b;
             for (QChar ch : t) b.append(char(ch.unicode() >> 8)).append(char(ch.unicode() & 0xFF));
             return b;
         }()},
        {"no line break at the end", encodeText(good.join(u"\r\n"_qs), TextEncoding::Utf16LE)},
        {"empty", QByteArray()},
    };
    QTemporaryDir tmp;
    for (const auto &[name, bytes] : files) {
        const QString path = tmp.filePath(QString::fromUtf8(name));
        writeFile(path, bytes);
        Rows loaded;
        const LoadResult expected = readRowFile(path, loaded);
        for (qint64 chunk : {1, 2, 3, 7, 64, 4096, 1 << 20}) {
            SCOPED_TRACE(std::string(name) + ", chunk " + std::to_string(chunk));
            const CollectionCheck c = checkCollectionFile(path, chunk);
            EXPECT_EQ(c.ok, expected.ok);
            EXPECT_EQ(c.rows, int(loaded.size()));
            EXPECT_EQ(c.failedLine, expected.failedLine);
        }
    }
}

// korvelctl's exit codes: a backup that cannot read a file of the folder
// is a read failure (1), one that cannot write the archive a write failure
// (5); a restore into a folder that cannot be written is a write failure
// (5) and leaves the folder as it was.
TEST(Restore, KorvelctlExitCodesOfBackupAndRestore)
{
    {
        SCOPED_TRACE("the data file is a pipe");
        Folder f;
        QFile::remove(f.dir + QStringLiteral("/BaseData.dat"));
        ASSERT_EQ(::mkfifo(QFile::encodeName(f.dir + QStringLiteral("/BaseData.dat")).constData(), 0644), 0);
        EXPECT_EQ(runCtl({QStringLiteral("export"), f.dir, f.file(QStringLiteral("b.lzh")), QStringLiteral("--format"), QStringLiteral("lzh")}), 1);
        EXPECT_FALSE(QFileInfo::exists(f.file(QStringLiteral("b.lzh"))));
    }
    {
        SCOPED_TRACE("the data file is larger than the reader takes");
        Folder f;
        QFile big(f.dir + QStringLiteral("/BaseData.dat"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(kMaxReadBytes + 1)); // sparse: no disk used
        big.close();
        EXPECT_EQ(runCtl({QStringLiteral("export"), f.dir, f.file(QStringLiteral("b.lzh")), QStringLiteral("--format"), QStringLiteral("lzh")}), 1);
    }
    {
        SCOPED_TRACE("the archive cannot be written");
        Folder f(collectionOf(5, 13));
        EXPECT_EQ(runCtl({QStringLiteral("export"), f.dir, f.file(QStringLiteral("no/such/b.lzh")), QStringLiteral("--format"), QStringLiteral("lzh")}), 5);
    }
    {
        SCOPED_TRACE("a restore into a read-only folder");
        Folder from(collectionOf(3, 14));
        const QString archive = from.file(QStringLiteral("b.lzh"));
        ASSERT_TRUE(packFolder(from.dir, archive).ok);
        Folder to(collectionOf(10, 15));
        const auto before = tree(to.tmp.path());
        ReadOnlyFolder readOnly(to.dir);
        if (!readOnly.ok()) GTEST_SKIP() << "no folder can be made read-only here";
        QString err;
        EXPECT_EQ(runCtl({QStringLiteral("import"), to.dir, archive}, &err), 5) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("元のまま"))) << err.toStdString();
        EXPECT_EQ(tree(to.tmp.path()), before);
    }
}
