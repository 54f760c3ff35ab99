// The plug-in kit's example, examples/lookup-example, as a third party would
// use it: built into DLL/ and run by `korvelctl lookup --plugin`, and loaded
// on its own to see the answer file it writes.
#include "RowLine.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <map>

#include "KorvelPluginAbi.h"

namespace {

const QString kDll = QStringLiteral(KORVEL_BINARY_DIR "/DLL");
const QString kPlugin = kDll + QStringLiteral("/lookup-example.so");

struct CtlRun {
    int exitCode = -1;
    QString out;
};

CtlRun runLookup(const QTemporaryDir &home, const QString &dataDir, const QString &code)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KORVEL_HOME"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KORVEL_BINARY_DIR "/korvelctl"),
            {QStringLiteral("lookup"), dataDir, code, QStringLiteral("--plugin"), QStringLiteral("lookup-example.so")});
    if (!p.waitForFinished(60000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput())};
}

// A data folder whose entry defaults differ from the program's, so the
// items the host fills itself are told apart from the plug-in's.
void writeEntryDefaults(const QString &dataDir)
{
    QFile f(dataDir + QStringLiteral("/Setting.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\xEF\xBB\xBF[Entry]\r\nPurachaseSet=未購入\r\nTaxSet=10\r\n");
}

struct Known {
    const char *code;                    // as typed
    std::map<int, QString> fields;       // printed column (0 = the code, n = item n)
};

} // namespace

// The row korvelctl prints is the answer as the entry window merges it: the
// plug-in's items, and the folder's defaults in the items the host sets.
TEST(LookupExample, KorvelctlPrintsTheBookOfAKnownCode)
{
    const Known cases[] = {
        {"9784101010137",
         {{0, u"9784101010137"_qs}, {1, u"9784101010137"_qs}, {2, u"こころ"_qs}, {3, u"ｺｺﾛ"_qs},
          {6, u"夏目漱石"_qs}, {7, u"ﾅﾂﾒｿｳｾｷ"_qs}, {13, u"新潮社"_qs}, {14, u"新潮文庫"_qs}, {16, u"文庫"_qs},
          {21, u"未購入"_qs}, {22, u"430"_qs}, {23, u"10"_qs}, {25, u"10"_qs}, {26, u"1952/02/25"_qs},
          {36, u"326"_qs},
          // '"' and ',' came as their stand-ins, the line break as "$$", the
          // space inside the quoted field whole.
          {37, u"”先生”と私の物語。\\n明治の終わり， ある遺書。"_qs}, {38, QString()}}},
        // ISBN-10 with hyphens: the plug-in asks the host's ISBNChkFunc,
        // which gives the ISBN-13 of the list.
        {"4-10-101001-3",
         {{0, u"4-10-101001-3"_qs}, {1, u"9784101010014"_qs}, {2, u"吾輩は猫である"_qs},
          {3, u"ﾜｶﾞﾊｲﾊ ﾈｺﾃﾞｱﾙ"_qs}, {26, u"1961/10/**"_qs},
          {38, u"https://example.invalid/cover/9784101010014.jpg"_qs}}},
    };
    for (const Known &c : cases) {
        SCOPED_TRACE(c.code);
        QTemporaryDir home, data;
        writeEntryDefaults(data.path());
        const CtlRun run = runLookup(home, data.path(), QString::fromLatin1(c.code));
        EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
        const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 1) << run.out.toStdString();
        const QStringList f = lines[0].split(u'\t');
        ASSERT_EQ(f.size(), 69) << "the code, then items 1-68";
        for (const auto &[n, value] : c.fields)
            EXPECT_EQ(f[n].toStdString(), value.toStdString()) << "column " << n;
    }
}

TEST(LookupExample, KorvelctlFindsNothingForAnUnknownOrInvalidCode)
{
    for (const char *code : {"9784003101018", "12345", "B00EXAMPLE"}) {
        SCOPED_TRACE(code);
        QTemporaryDir home, data;
        const CtlRun run = runLookup(home, data.path(), QString::fromLatin1(code));
        EXPECT_EQ(run.exitCode, 4);
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        EXPECT_TRUE(QDir(data.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            << "a lookup stores nothing in the data folder";
    }
}

// Loaded on its own, as the host loads it: the description, and an answer
// file that always replaces the previous one. This program has no
// ISBNChkFunc, so the plug-in takes codes as they come.
TEST(LookupExample, AnswerFileIsUtf16WithByteOrderMarkAndReplacesTheLastOne)
{
    void *lib = dlopen(kPlugin.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    const auto getInfo = reinterpret_cast<KorvelGetInfoFunc>(dlsym(lib, KORVEL_GETINFO_NAME));
    ASSERT_NE(getInfo, nullptr);
    char buffers[6][KORVEL_INFO_BUFFER_SIZE + 1] = {};
    getInfo(buffers[0], buffers[1], buffers[2], buffers[3], buffers[4], buffers[5], KORVEL_INFO_BUFFER_SIZE);
    EXPECT_STREQ(buffers[5], KORVEL_START_LOOKUP);
    const auto entry = reinterpret_cast<KorvelEntryFunc>(dlsym(lib, buffers[1]));
    ASSERT_NE(entry, nullptr) << "the entry point funcGetInfo names: " << buffers[1];

    QTemporaryDir temp;
    const QString result = temp.filePath(QStringLiteral("Temp.dat"));
    const auto readResult = [&] {
        QFile f(result);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    };
    {
        QFile stale(result);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("rows of an earlier code");
    }
    entry("/nowhere/", result.toLocal8Bit().constData(), "9784003101018");
    EXPECT_EQ(readResult(), QByteArray("\xFF\xFE", 2)) << "no line: nothing found";

    entry("/nowhere/", result.toLocal8Bit().constData(), "9784101010137\r\n9784003101018\r\n9784101010014");
    const QByteArray bytes = readResult();
    ASSERT_TRUE(bytes.startsWith(QByteArray("\xFF\xFE", 2)));
    ASSERT_TRUE(bytes.endsWith(QByteArray("\r\0\n\0", 4)));
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2),
                                            (bytes.size() - 2) / 2);
    const QStringList lines = text.split(u"\r\n"_qs, Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    for (const QString &line : lines)
        EXPECT_EQ(korvel::splitCommaText(line).size(), KORVEL_LINE_FIELDS) << line.toStdString();
    EXPECT_TRUE(lines[0].startsWith(u"9784101010137,こころ,"_qs));
    EXPECT_TRUE(lines[1].startsWith(u"9784101010014,吾輩は猫である,\"ﾜｶﾞﾊｲﾊ ﾈｺﾃﾞｱﾙ\","_qs));
    dlclose(lib);
}

// funcGetStatus: ready beside its book list, and says why not without it.
TEST(LookupExample, WithoutItsBookListItSaysWhyItIsNotReady)
{
    QTemporaryDir bare;
    const QString copy = bare.filePath(QStringLiteral("lookup-example.so"));
    ASSERT_TRUE(QFile::copy(kPlugin, copy));
    for (const auto &[path, ready] : {std::pair{kPlugin, true}, std::pair{copy, false}}) {
        void *lib = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
        const auto getStatus = reinterpret_cast<KorvelGetStatusFunc>(dlsym(lib, KORVEL_GETSTATUS_NAME));
        ASSERT_NE(getStatus, nullptr);
        char status[KORVEL_INFO_BUFFER_SIZE + 1] = {};
        getStatus(status, KORVEL_INFO_BUFFER_SIZE);
        if (ready)
            EXPECT_STREQ(status, "") << path.toStdString();
        else
            EXPECT_STREQ(status, "example-books.txt \x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1")
                << "CP932 \"example-books.txt がありません\"";
        dlclose(lib);
    }
}
