// The LZH unit: -lh5- streams and level-2 archives written by us and read
// back by liblhasa, bsdtar and jlha; archives of jlha restored by us; the
// restore refusing entries that would land outside the data folder.
#include "Cp932.h"
#include "Lzh.h"
#include "SyntheticCollection.h"
#include "RowLine.h"
#include "TestUtil.h"
#include "TextFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Relative path -> content of every file below `dir`; folders as "path/".
QMap<QString, QByteArray> tree(const QString &dir)
{
    QMap<QString, QByteArray> t;
    QDirIterator it(dir, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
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

// A data folder as a user has it: the data file, settings, an empty file,
// a 1 MB random file, sub-folders with Japanese names whose CP932 bytes end
// in 0x5C ("表" 0x95 0x5C, "ソ" 0x83 0x5C), and an empty folder.
void makeDataFolder(const QString &dir)
{
    Rows rows = generateCollection(300, 7);
    QString text;
    for (const TBase &r : rows) text += FormatRowLine(r) + QStringLiteral("\r\n");
    writeFile(dir + QStringLiteral("/BaseData.dat"), encodeText(text, TextEncoding::Utf16LE));
    writeFile(dir + QStringLiteral("/Setting.ini"), encodeText(QStringLiteral("[Inport]\r\nCheck=1\r\n"), TextEncoding::Utf16LE));
    writeFile(dir + QStringLiteral("/empty.txt"), {});
    QByteArray random(1 << 20, Qt::Uninitialized);
    QRandomGenerator gen(42);
    gen.fillRange(reinterpret_cast<quint32 *>(random.data()), random.size() / 4);
    writeFile(dir + QStringLiteral("/random.bin"), random);
    writeFile(dir + QStringLiteral("/表紙/ソフト.txt"), "cover\r\n");
    writeFile(dir + QStringLiteral("/表紙/sub/deep.dat"), QByteArray(5000, 'x'));
    QDir().mkpath(dir + QStringLiteral("/empty"));
}

QByteArray lh5RoundTrip(const QByteArray &data)
{
    QTemporaryDir tmp;
    LzhWriter w;
    w.addRawFile({}, "f.bin", data);
    const QString archive = tmp.filePath(QStringLiteral("a.lzh"));
    writeFile(archive, w.finish());
    std::vector<LzhEntry> entries;
    QString error;
    EXPECT_TRUE(readLzhArchive(archive, &entries, &error)) << error.toStdString();
    return entries.size() == 1 ? entries[0].data : QByteArray("<no entry>");
}

bool haveTool(const char *name) { return !QStandardPaths::findExecutable(QLatin1String(name)).isEmpty(); }

int run(const QString &program, const QStringList &args, const QString &dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(120000)) return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

TEST(Lzh, CrcIsTheArcCrc16)
{
    EXPECT_EQ(lzhCrc16("123456789", 9), 0xBB3D);
}

// Streams liblhasa decodes back to the same bytes: nothing, one byte, a
// run (a block with one literal/length symbol), random bytes (stored when
// compressing gains nothing), text with every match length and distance.
TEST(Lzh, Lh5StreamsRoundTripThroughLiblhasa)
{
    QByteArray text;
    for (int i = 0; i < 20000; ++i) text += QByteArray::number(i * 7919 % 1000) + (i % 13 ? "," : "\r\n");
    QByteArray random(1 << 20, Qt::Uninitialized);
    QRandomGenerator gen(1);
    gen.fillRange(reinterpret_cast<quint32 *>(random.data()), random.size() / 4);
    QByteArray mixed = text + random.left(70000) + QByteArray(300000, 'z') + text;
    const std::vector<std::pair<const char *, QByteArray>> cases{
        {"empty", {}}, {"tiny", "a"}, {"three", "abc"}, {"run", QByteArray(200000, '\0')},
        {"random 1 MB", random}, {"text", text}, {"mixed", mixed}};
    for (const auto &[name, data] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(lh5RoundTrip(data), data);
    }
    EXPECT_LT(lh5Compress(text).size(), text.size() / 3);
}

// A 36 MB collection file, as a large user's BaseData.dat.
TEST(Lzh, CollectionOf36MegabytesRoundTrips)
{
    QByteArray bytes;
    bytes.reserve(37 << 20);
    QString text;
    for (quint64 seed = 1; bytes.size() < (36 << 20); ++seed) {
        text.clear();
        for (const TBase &r : generateCollection(5000, seed)) text += FormatRowLine(r) + QStringLiteral("\r\n");
        bytes += encodeText(text, TextEncoding::Utf16LE);
    }
    const QByteArray packed = lh5Compress(bytes);
    EXPECT_LT(packed.size(), bytes.size() / 4);
    EXPECT_TRUE(lh5RoundTrip(bytes) == bytes);
}

// The header as Windows archivers read it: level 2, the names in CP932,
// the folder in the directory header, a header CRC.
TEST(Lzh, HeadersAreLevelTwoWithCp932Names)
{
    LzhWriter w;
    w.addFile(QStringLiteral("表紙/サブ"), QStringLiteral("ソフト.txt"), "abc", QDateTime::fromSecsSinceEpoch(1000000000));
    const QByteArray a = w.finish();
    EXPECT_EQ(a.mid(2, 5), QByteArray("-lh0-")); // three bytes do not compress
    EXPECT_EQ(a[20], char(2));
    EXPECT_TRUE(a.contains(encodeCp932(u"ソフト.txt")));
    EXPECT_TRUE(a.contains(encodeCp932(u"表紙") + char(0xFF) + encodeCp932(u"サブ") + char(0xFF)));
    EXPECT_EQ(a.back(), '\0');
}

TEST(Lzh, FolderArchiveExtractsIdenticallyWithLiblhasaBsdtarAndJlha)
{
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("data"));
    makeDataFolder(data);
    const auto expected = tree(data);
    // The lock of a write in progress stays out of the backup.
    writeFile(data + QStringLiteral("/BaseData.dat.lock"), "12345\nhost\n");
    const QString archive = tmp.filePath(QStringLiteral("backup.lzh"));
    const PackResult p = packFolder(data, archive);
    ASSERT_TRUE(p.ok) << p.error.toStdString();
    EXPECT_EQ(p.files, 6);

    const QString byUs = tmp.filePath(QStringLiteral("lhasa"));
    QDir().mkpath(byUs);
    const UnpackResult u = unpackArchive(archive, byUs);
    ASSERT_TRUE(u.ok) << u.error.toStdString();
    EXPECT_EQ(tree(byUs), expected);
    EXPECT_EQ(QFileInfo(byUs + QStringLiteral("/random.bin")).lastModified().toSecsSinceEpoch(),
              QFileInfo(data + QStringLiteral("/random.bin")).lastModified().toSecsSinceEpoch());

    if (haveTool("bsdtar")) {
        const QString out = tmp.filePath(QStringLiteral("bsdtar"));
        QDir().mkpath(out);
        ASSERT_EQ(run(QStringLiteral("bsdtar"), {u"--options"_qs, u"hdrcharset=CP932"_qs, u"-xf"_qs, archive}, out), 0);
        EXPECT_EQ(tree(out), expected);
    } else {
        ADD_FAILURE() << "bsdtar (libarchive-tools) is not installed";
    }
    if (haveTool("jlha")) {
        const QString out = tmp.filePath(QStringLiteral("jlha"));
        QDir().mkpath(out);
        ASSERT_EQ(run(QStringLiteral("jlha"), {u"xy"_qs, archive}, out), 0);
        EXPECT_EQ(tree(out), expected);
    } else {
        ADD_FAILURE() << "jlha (jlha-utils) is not installed";
    }
}

TEST(Lzh, ArchiveMadeByJlhaIsRestored)
{
    if (!haveTool("jlha")) GTEST_SKIP() << "jlha (jlha-utils) is not installed";
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("data"));
    makeDataFolder(data);
    QDir(data).rmdir(QStringLiteral("empty")); // jlha keeps no empty folder
    const QString archive = tmp.filePath(QStringLiteral("jlha.lzh"));
    ASSERT_EQ(run(QStringLiteral("jlha"), {u"ay"_qs, archive, u"BaseData.dat"_qs, u"Setting.ini"_qs, u"empty.txt"_qs,
                                           u"random.bin"_qs, u"表紙/ソフト.txt"_qs, u"表紙/sub/deep.dat"_qs},
                  data),
              0);
    const QString restored = tmp.filePath(QStringLiteral("restored"));
    QDir().mkpath(restored);
    TplArchieverLZH archiver;
    const auto r = archiver.UnPackFiles(archive, restored);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(tree(restored), tree(data));
}

// Nothing of an archive is written when one entry would land outside the
// data folder: "..", an absolute path, a drive letter, a link.
TEST(Lzh, RestoreNeverWritesOutsideTheDataFolder)
{
    struct Case {
        const char *name;
        QByteArray dir, file;
        bool link = false;
    };
    const std::vector<Case> cases{
        {"dot-dot in the folder", QByteArray("..") + char(0xFF), "evil.txt"},
        {"dot-dot deeper", QByteArray("sub") + char(0xFF) + ".." + char(0xFF) + ".." + char(0xFF), "evil.txt"},
        {"dot-dot in the name", {}, "..\\evil.txt"},
        {"absolute", QByteArray("/tmp") + char(0xFF), "evil.txt"},
        {"drive letter", {}, "C:\\evil.txt"},
        {"link", {}, "evil", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tmp;
        const QString data = tmp.filePath(QStringLiteral("a/data"));
        QDir().mkpath(data);
        writeFile(data + QStringLiteral("/BaseData.dat"), "old");
        LzhWriter w;
        w.addRawFile({}, "BaseData.dat", "new"); // a harmless entry first: it must not be written either
        if (c.link)
            w.addRawLink({}, c.file, "/etc/passwd");
        else
            w.addRawFile(c.dir, c.file, "owned");
        const QString archive = tmp.filePath(QStringLiteral("evil.lzh"));
        writeFile(archive, w.finish());
        const auto before = tree(tmp.path());
        const UnpackResult u = unpackArchive(archive, data);
        EXPECT_FALSE(u.ok);
        EXPECT_TRUE(u.error.contains(QStringLiteral("何も書き込んでいません"))) << u.error.toStdString();
        EXPECT_EQ(tree(tmp.path()), before);
    }
}

// A link inside the data folder that points out must not carry a restored
// file outside.
TEST(Lzh, RestoreDoesNotFollowALinkInTheDataFolder)
{
    QTemporaryDir tmp;
    const QString data = tmp.filePath(QStringLiteral("data"));
    const QString outside = tmp.filePath(QStringLiteral("outside"));
    QDir().mkpath(data);
    QDir().mkpath(outside);
    ASSERT_TRUE(QFile::link(outside, data + QStringLiteral("/sub")));
    LzhWriter w;
    w.addRawFile(QByteArray("sub") + char(0xFF), "x.txt", "owned");
    const QString archive = tmp.filePath(QStringLiteral("a.lzh"));
    writeFile(archive, w.finish());
    EXPECT_FALSE(unpackArchive(archive, data).ok);
    EXPECT_FALSE(QFileInfo::exists(outside + QStringLiteral("/x.txt")));
}

// Names with "\\" between folders, as MS-DOS archivers write them, are
// restored into sub-folders; "表" and "ソ" end in the byte 0x5C and stay.
TEST(Lzh, BackslashNamesRestoreIntoSubFolders)
{
    QTemporaryDir tmp;
    LzhWriter w;
    w.addRawFile({}, "sub\\" + encodeCp932(u"表ソ") + "\\a.txt", "hello");
    const QString archive = tmp.filePath(QStringLiteral("dos.lzh"));
    writeFile(archive, w.finish());
    const QString data = tmp.filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    ASSERT_TRUE(unpackArchive(archive, data).ok);
    EXPECT_EQ(fileBytes(data + QStringLiteral("/sub/表ソ/a.txt")), QByteArray("hello"));
}

TEST(Lzh, DamagedArchiveIsRefusedWithoutWriting)
{
    QTemporaryDir tmp;
    LzhWriter w;
    QByteArray text;
    for (int i = 0; i < 5000; ++i) text += "row " + QByteArray::number(i) + "\r\n";
    w.addRawFile({}, "BaseData.dat", text);
    QByteArray a = w.finish();
    a[a.size() / 2] = char(a[a.size() / 2] ^ 0x55);
    const QString archive = tmp.filePath(QStringLiteral("bad.lzh"));
    writeFile(archive, a);
    const QString data = tmp.filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    EXPECT_FALSE(unpackArchive(archive, data).ok);
    EXPECT_TRUE(tree(data).isEmpty());
}
