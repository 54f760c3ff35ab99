// The plug-in host with real shared libraries: test plug-ins built from
// tests/plughost/plugins, copied into a plug-in folder and loaded with dlopen.
// They call back this executable's host exports (it exports them as korvel does).
#include "BulkLookup.h"
#include "HostExports.h"
#include "IniFile.h"
#include "LookupRun.h"
#include "PluginHost.h"
#include "RecordingPrompts.h"
#include "StopFlag.h"
#include "TestUtil.h"

#include "../lookup/LocalServers.h"

#include "Collection.h"
#include "Cp932.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

// KORVEL_TEST_PLUGIN_DIR is the build folder holding the test libraries; install() copies from
// here into each test's own plug-in folder.
const QString kBuilt = QStringLiteral(KORVEL_TEST_PLUGIN_DIR);

// The progress window of the tests: open until `stopAt` is reached, where it
// behaves as the stop button does (sets StopFlag, closes).
struct RecordingUi : HostUi {
    // Every UI callback appends one line here, so tests compare whole sequences such as "view
    // 検索中", "bar 0/100", "close".
    QStringList calls;
    bool open = false;
    // The default of -1 is never reached by a non-negative position, so the window stays open
    // until closed.
    int stopAt = -1;
    void waitWindowView(const QString &caption) override
    {
        calls << u"view "_qs + caption;
        open = true;
    }
    // With stopAt 3, positions 0 to 2 log "bar n/max", position 3 sets StopFlag, logs "stopped"
    // and still returns true, and every later call returns false because the window is closed.
    bool waitBarView(int position, int maximum) override
    {
        if (!open)
            return false;
        if (position == stopAt) {
            StopFlag() = true;
            open = false;
            calls << u"stopped"_qs;
            return true;
        }
        calls << QStringLiteral("bar %1/%2").arg(position).arg(maximum);
        return true;
    }
    void waitWindowClose() override
    {
        calls << u"close"_qs;
        open = false;
    }
    void putBackBulkCode(const QString &code) override { calls << u"putback "_qs + code; }
};

// PluginHost is a process-wide singleton shared by every test, so each test gets a fresh temporary
// tree and SetUp resets every host setting it relies on.
class PluginHostTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString pluginDir, dataDir, tempDir;
    test::RecordingPrompts prompts;
    RecordingUi ui;

    void SetUp() override
    {
        // Runs before the host is configured or any folder is scanned, so it has happened before
        // any test library is loaded.
        linkHostExports();
        pluginDir = tmp.filePath(u"DLL"_qs);
        dataDir = tmp.filePath(u"data"_qs);
        tempDir = tmp.filePath(u"temp"_qs);
        QDir().mkpath(pluginDir);
        QDir().mkpath(dataDir);
        QDir().mkpath(tempDir);
        PluginHost &host = PluginHost::instance();
        host.setPluginDir(pluginDir);
        host.setDataDir(dataDir);
        host.setTempDir(tempDir);
        host.setPrompts(&prompts);
        host.setUi(&ui);
        host.setPriorityList({});
        // Scanning a folder that does not exist leaves only the host entry (as the first test
        // shows), which drops plug-ins registered by an earlier test.
        host.ScanPlugins(tmp.filePath(u"none"_qs));
        // StopFlag and AmazonFlag are process-wide; a stop or flag left set by an earlier test
        // would otherwise change this one.
        StopFlag() = false;
        host.AmazonFlag() = false;
    }
    void TearDown() override
    {
        // prompts and ui are members destroyed with the fixture, so the singleton must not keep
        // pointers to them after the test.
        PluginHost::instance().setUi(nullptr);
        PluginHost::instance().setPrompts(nullptr);
    }

    // Copies a test plug-in into the plug-in folder and rescans it, as a
    // folder load does: only registered plug-ins are ever called.
    void install(const QString &name, const QString &as = {})
    {
        // `as` renames the copy: install("alpha", "bibfetch") copies alpha.so to bibfetch.so, so
        // the library registers under the other name.
        const QString file = (as.isEmpty() ? name : as) + u".so"_qs;
        ASSERT_TRUE(QFile::copy(kBuilt + u"/"_qs + name + u".so"_qs, pluginDir + u"/"_qs + file)) << name.toStdString();
        PluginHost::instance().ScanPlugins(pluginDir);
    }
    // The plug-in's log in the data folder, one line per thing it did.
    QStringList log(const QString &name) const
    {
        // A missing log yields an empty list, which the tests use as proof that a plug-in was
        // never called.
        QFile f(dataDir + u"/"_qs + name + u".log"_qs);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // SkipEmptyParts drops the empty piece after the final newline, so a log of "call \n"
        // reads as one line.
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // Creates or truncates a file in the data folder; the tests use such files (alpha-progress,
    // alpha-url.txt) to steer the test plug-in, and a name starting with "../" reaches beside the
    // data folder.
    void touch(const QString &file, const QByteArray &content = {})
    {
        QFile f(dataDir + u"/"_qs + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // The answer `name` gives for `code`: one row with the items given.
    void answer(const QString &name, const QString &code, const QList<std::pair<int, QString>> &items)
    {
        // answer("alpha", "1", …) writes data/alpha-1.dat, a one-row UNICODE file whose ISBN item
        // is the code.
        TBase row;
        row.setItem(ISBN, code);
        // The items are set after ISBN, so an item list that names ISBN overrides the code.
        for (const auto &[item, value] : items)
            row.setItem(item, value);
        ASSERT_TRUE(WriteRowFile({row}, nullptr, dataDir + u"/"_qs + name + u"-"_qs + code + u".dat"_qs,
                                 u"UNICODE"_qs, false));
    }
    // File paths in registry order; entry 0 is always the host itself, "korvel.exe".
    QStringList registryFiles() const
    {
        QStringList files;
        for (const TDLLSet &e : PluginHost::instance().registry())
            files << e.FilePath;
        return files;
    }
};

TEST_F(PluginHostTest, RegistryKeepsEntryZeroAndOnlyTheLastScan)
{
    PluginHost &host = PluginHost::instance();
    // Missing and empty folders: the host alone.
    host.ScanPlugins(tmp.filePath(u"missing"_qs));
    EXPECT_EQ(registryFiles(), QStringList{u"korvel.exe"_qs});
    host.ScanPlugins(pluginDir);
    EXPECT_EQ(registryFiles(), QStringList{u"korvel.exe"_qs});
    EXPECT_EQ(host.registry()[0].ShowName, u"コルベル Plus"_qs);

    install(u"alpha"_qs);
    install(u"beta"_qs);
    // A further scan of the same folder does not duplicate entries: the count stays at two.
    host.ScanPlugins(pluginDir);
    ASSERT_EQ(host.pluginCount(), 2);
    // mid(1) drops the host entry, and sorting removes any dependence on folder listing order.
    QStringList files = registryFiles().mid(1);
    files.sort();
    EXPECT_EQ(files, (QStringList{u"alpha.so"_qs, u"beta.so"_qs}));
    // registry()[1] is checked without knowing which of the two libraries it is, so both report
    // these same values.
    const TDLLSet &e = host.registry()[1];
    EXPECT_EQ(e.FuncName, u"LookupFunc"_qs);
    EXPECT_EQ(e.Start, u"3"_qs);
    EXPECT_EQ(e.Author, u"tester"_qs);
    EXPECT_EQ(e.DLLNO, 1);
    EXPECT_TRUE(e.MK);
    // Lookup plug-ins are not called at a scan.
    EXPECT_TRUE(log(u"alpha"_qs).isEmpty());

    // Each scan replaces the registry with the folder's current contents; a library that vanished
    // is dropped without any prompt.
    QFile::remove(pluginDir + u"/beta.so"_qs);
    host.ScanPlugins(pluginDir);
    EXPECT_EQ(registryFiles(), (QStringList{u"korvel.exe"_qs, u"alpha.so"_qs}));
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(PluginHostTest, BadLibrariesAreSkippedWithTheirMessages)
{
    PluginHost &host = PluginHost::instance();
    // These are copied directly instead of through install(), so the folder is scanned once with
    // every bad file present.
    for (const char *name : {"kind2", "noinfo"})
        ASSERT_TRUE(QFile::copy(kBuilt + u"/"_qs + QLatin1String(name) + u".so"_qs,
                                pluginDir + u"/"_qs + QLatin1String(name) + u".so"_qs));
    // Not a library at all, and a library for another processor (the ELF
    // machine field of a real plug-in changed).
    {
        QFile f(pluginDir + u"/notes.so"_qs);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is text, not a library\n");
    }
    {
        QFile in(kBuilt + u"/alpha.so"_qs);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray elf = in.readAll();
        ASSERT_GT(elf.size(), 20);
        // The ELF machine field is two little-endian bytes at offset 18; writing 0x28 and then 0
        // marks the library for another processor.
        elf[18] = char(0x28); // EM_ARM
        elf[19] = 0;
        QFile out(pluginDir + u"/arm.so"_qs);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(elf);
    }
    host.ScanPlugins(pluginDir);
    // Only the kind "2" library registers; the text file, the foreign library and the library
    // lacking funcGetInfo are all left out.
    EXPECT_EQ(registryFiles(), (QStringList{u"korvel.exe"_qs, u"kind2.so"_qs}));
    QStringList errors = prompts.texts();
    errors.sort();
    // Sorted because the folder listing order is not fixed: one message each for the two files
    // that cannot be loaded, and one for the library without function information.
    EXPECT_EQ(errors, (QStringList{u"DLLがありません。"_qs, u"DLLがありません。"_qs, u"関数情報を取得できません。"_qs}));
    // The library without funcGetInfo causes no second start-up call of the
    // kind "2" plug-in, whatever the listing order; kind "2" is called at
    // each load.
    EXPECT_EQ(log(u"kind2"_qs), QStringList{u"call "_qs});
    // Cleared so the second scan's messages do not add to the first.
    prompts.shown.clear();
    host.ScanPlugins(pluginDir);
    EXPECT_EQ(log(u"kind2"_qs), (QStringList{u"call "_qs, u"call "_qs}));
}

TEST_F(PluginHostTest, CallPluginMapsDllNamesAndReportsAMissingEntryPoint)
{
    PluginHost &host = PluginHost::instance();
    install(u"alpha"_qs);
    install(u"noentry"_qs);
    // The ".dll" path reaches alpha.so, so a Windows-style library name from settings still finds
    // the installed library.
    EXPECT_TRUE(host.CallPlugin(pluginDir + u"/alpha.dll"_qs, u"LookupFunc"_qs, u""_qs));
    EXPECT_EQ(log(u"alpha"_qs), QStringList{u"call "_qs});
    EXPECT_FALSE(host.CallPlugin(pluginDir + u"/noentry.so"_qs, u"MissingFunc"_qs, u""_qs));
    EXPECT_FALSE(host.CallPlugin(pluginDir + u"/absent.dll"_qs, u"LookupFunc"_qs, u""_qs));
    // The messages come in call order: the missing entry point first, then the missing library.
    EXPECT_EQ(prompts.texts(), (QStringList{u"関数がありません。"_qs, u"DLLがありません。"_qs}));
}

TEST_F(PluginHostTest, PluginListFileReplacesQuoteAndComma)
{
    TDLLSet p;
    p.ShowName = u"Book \"Finder\", 本"_qs;
    p.Author = u"a,b"_qs;
    p.Version = u"2.0"_qs;
    p.FilePath = u"finder.so"_qs;
    // pluginListText yields CP932 bytes; each field's double quote and comma become the full-width
    // forms ” and ，, so "a,b" is written as "a，b", and each line ends with CRLF after the host
    // entry.
    const QString text = decodeCp932(pluginListText({hostRegistryEntry(), p}));
    EXPECT_EQ(text, u"\"コルベル Plus\",TOVRIM,12.2.0,korvel.exe\r\n"
                    u"\"Book ”Finder”， 本\",a，b,2.0,finder.so\r\n"_qs);

    // The export writes the registry of the running host.
    const QByteArray path = QFile::encodeName(tmp.filePath(u"list.txt"_qs));
    // PluginListFunc takes an 8-bit native path; since SetUp scanned a missing folder, the
    // registry holds only the host entry.
    EXPECT_TRUE(PluginListFunc(path.constData()));
    QFile f(tmp.filePath(u"list.txt"_qs));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(decodeCp932(f.readAll()), u"\"コルベル Plus\",TOVRIM,12.2.0,korvel.exe\r\n"_qs);
}

TEST_F(PluginHostTest, OptionFileBesideTheLibrary)
{
    // Only the extension changes, so a .so and a .dll of the same stem share one .ini beside them.
    EXPECT_EQ(pluginOptionFilePath(u"/p/DLL/find.so"_qs), u"/p/DLL/find.ini"_qs);
    EXPECT_EQ(pluginOptionFilePath(u"/p/DLL/find.dll"_qs), u"/p/DLL/find.ini"_qs);
    // With no .ini present, name1 still has its default value.
    EXPECT_EQ(readPluginOptions(pluginDir + u"/find.so"_qs).name1, u"タイトル"_qs);
    QFile f(pluginDir + u"/find.ini"_qs);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file is written in CP932 with CRLF lines, the form readPluginOptions reads.
    f.write(encodeCp932(u"[Name]\r\n1=書名\r\n2=著者\r\n[Option]\r\nNewVolume=1\r\n"_qs));
    f.close();
    const PluginOptions o = readPluginOptions(pluginDir + u"/find.so"_qs);
    EXPECT_EQ(o.name1, u"書名"_qs);
    EXPECT_EQ(o.name2, u"著者"_qs);
    // A key the file does not set reads as empty, not as a default.
    EXPECT_TRUE(o.name3.isEmpty());
    EXPECT_TRUE(o.newVolume);
}

TEST_F(PluginHostTest, PluginCallsBackTheHostExports)
{
    test::HttpServer server;
    ASSERT_TRUE(server.start());
    install(u"alpha"_qs);
    touch(u"alpha-progress"_qs);
    // The plug-in downloads whatever URL this file names, here the local server's cover image.
    touch(u"alpha-url.txt"_qs, server.url(u"/img/cover.jpg"_qs).toUtf8());
    EXPECT_TRUE(PluginHost::instance().CallPlugin(pluginDir + u"/alpha.so"_qs, u"LookupFunc"_qs,
                                                  u"4101010013"_qs));
    // The plug-in logs its call with the code passed in, then the code check, which carries the
    // 13-digit form 9784101010014 of the 10-digit 4101010013, then the progress result and the
    // download result.
    const QStringList l = log(u"alpha"_qs);
    EXPECT_EQ(l.value(0), u"call 4101010013"_qs);
    EXPECT_EQ(l.value(1), u"check 9784101010014"_qs);
    EXPECT_EQ(l.value(2), u"bar done"_qs);
    EXPECT_EQ(l.value(3), u"download ok"_qs);
    QFile got(dataDir + u"/alpha-download.bin"_qs);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    // The saved bytes must equal what the server sent.
    EXPECT_EQ(got.readAll(), test::HttpServer::coverBytes());
    // The caption arrives from the host-string layout.
    EXPECT_EQ(ui.calls.value(0), u"view 検索中"_qs);
    EXPECT_EQ(ui.calls.value(1), u"bar 0/100"_qs);
    EXPECT_EQ(ui.calls.last(), u"close"_qs);
}

TEST_F(PluginHostTest, WaitBarViewIsFalseAfterStop)
{
    // The bar callback stops at position 3 of the plug-in's progress run.
    ui.stopAt = 3;
    install(u"alpha"_qs);
    touch(u"alpha-progress"_qs);
    PluginHost::instance().CallPlugin(pluginDir + u"/alpha.so"_qs, u"LookupFunc"_qs, u"x"_qs);
    EXPECT_TRUE(log(u"alpha"_qs).contains(u"bar stopped"_qs));
    EXPECT_TRUE(StopFlag());
    // The stop closed the window, so a direct call of the exported WaitBarView now returns false.
    EXPECT_FALSE(WaitBarView(1, 2));
}

TEST_F(PluginHostTest, DllMessageAmazonEndOnlyWithTheFlag)
{
    const QByteArray message = encodeCp932(u"アクセスが制限されました"_qs);
    // With AmazonFlag clear, the message is dropped: no prompt and StopFlag unchanged.
    DllMessageAmazonEnd(message.constData());
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_FALSE(StopFlag());
    PluginHost::instance().AmazonFlag() = true;
    // With the flag set, the CP932 text is decoded into a warning prompt and the lookup is
    // stopped.
    DllMessageAmazonEnd(message.constData());
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].kind, u"warning"_qs);
    EXPECT_EQ(prompts.shown[0].text, u"アクセスが制限されました"_qs);
    EXPECT_TRUE(StopFlag());
}

// Older marketplace plug-ins are heard by their file name; any other
// plug-in only when it declares it (the delivered ones do).
TEST_F(PluginHostTest, PluginsThatTellThroughTheHostAreHeard)
{
    for (const char *name : {"amazon.dll", "AmazonJP.so", "/opt/k/DLL/amazon.so"})
        EXPECT_TRUE(speaksThroughAmazonEnd(QString::fromLatin1(name))) << name;
    // The delivered plug-ins, registered from the plug-in folder.
    for (const char *stem : {"ndlfetch", "bibfetch", "gbooksfetch"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(KORVEL_BINARY_DIR "/DLL/") + QLatin1String(stem) + u".so"_qs,
                                pluginDir + u"/"_qs + QLatin1String(stem) + u".so"_qs));
    install(u"alpha"_qs);
    // A ".dll" name, a full Windows path with backslashes and a ".so" name all match a registered
    // plug-in by its stem.
    for (const char *name : {"bibfetch.so", "ndlfetch.dll", "gbooksfetch.so", "C:\\k\\DLL\\ndlfetch.dll"})
        EXPECT_TRUE(speaksThroughAmazonEnd(QString::fromLatin1(name))) << name;
    // A name alone proves nothing: a plug-in that does not declare it, and
    // one not registered at all.
    for (const char *name : {"alpha.so", "bibfetch2.so", "mybooks.dll"})
        EXPECT_FALSE(speaksThroughAmazonEnd(QString::fromLatin1(name))) << name;
}

TEST_F(PluginHostTest, FailedDownloadPutsTheTakenCodeBack)
{
    // The hook accepts every code, so the checked code is recorded as the one taken.
    setBulkCodeListHook([](const QString &) { return true; });
    ASSERT_NE(ISBNChkFunc("4101010013"), nullptr);
    EXPECT_EQ(LastTakenCode(), u"4101010013"_qs);
    // unusedPort gives a port with no listener, so the download is refused.
    const QString url = QStringLiteral("http://127.0.0.1:%1/x").arg(test::unusedPort());
    EXPECT_FALSE(HTTPBinaryDownloadFunc(QFile::encodeName(tmp.filePath(u"x"_qs)).constData(), url.toUtf8().constData()));
    // The failed download hands the taken code back through putBackBulkCode exactly once, and the
    // record is then cleared.
    EXPECT_EQ(ui.calls, QStringList{u"putback 4101010013"_qs});
    EXPECT_TRUE(LastTakenCode().isEmpty());
    // The hook is reset so later tests see the default behaviour.
    setBulkCodeListHook({});
}

// The entry window's side of a lookup for tests: a form merged as the entry
// window merges, with the calls' threads recorded.
struct FormTarget : LookupTarget {
    EntryForm form;
    QStringList steps;
    bool offUiThread = false;
    void check()
    {
        // Set when any callback runs on a thread other than the application's main thread; the
        // tests expect it to stay false.
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            offUiThread = true;
    }
    void begin() override { check(), steps << u"begin"_qs; }
    void status(const QString &name, int now, int max) override
    {
        check();
        // now counts from zero, so now 0 of max 2 is shown as "1/2".
        steps << QStringLiteral("【%1】 にて検索 %2/%3").arg(name).arg(now + 1).arg(max);
    }
    void merge(const TBase &row) override
    {
        check();
        // Every fetch item is enabled, so the merge is limited only by what the form already
        // holds.
        std::array<bool, kFetchItems> all;
        all.fill(true);
        EntryMergeResult(form, row, all);
    }
    void twoBarcodes() override { EntryApplyTwoBarcodes(form); }
    void end() override { check(), steps << u"end"_qs; }
};

// The local event loop keeps the main thread processing events while the lookup thread runs and
// quits when it finishes; wait() then makes sure the thread has fully ended before the target is
// read.
void runOnThread(const LookupPlan &plan, LookupTarget &target)
{
    TDLISBNEntry thread(plan, target);
    QEventLoop loop;
    QObject::connect(&thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread.start();
    loop.exec();
    thread.wait();
}

TEST_F(PluginHostTest, PluginsInPriorityOrderMergeIntoEmptyFieldsOnALookupThread)
{
    install(u"alpha"_qs);
    install(u"beta"_qs);
    // alpha is asked first, so its Title stays; beta adds only the Publication that alpha left
    // empty, and the typed Memo is kept.
    answer(u"alpha"_qs, u"9784101092058"_qs, {{Title, u"雪国"_qs}});
    answer(u"beta"_qs, u"9784101092058"_qs, {{Title, u"ゆきぐに"_qs}, {Publication, u"新潮社"_qs}});
    LookupPlan plan;
    plan.codes = lookupCodes(u"9784101092058"_qs);
    // The plan names ".dll" files, which still reach the installed ".so" libraries.
    plan.plugins = {{u"Alpha"_qs, u"LookupFunc"_qs, u"alpha.dll"_qs}, {u"Beta"_qs, u"LookupFunc"_qs, u"beta.dll"_qs}};
    FormTarget target;
    target.form[Memo] = u"typed"_qs;
    runOnThread(plan, target);
    EXPECT_FALSE(target.offUiThread);
    EXPECT_EQ(target.form[Title], u"雪国"_qs);
    EXPECT_EQ(target.form[Publication], u"新潮社"_qs);
    EXPECT_EQ(target.form[Memo], u"typed"_qs);
    EXPECT_EQ(target.steps, (QStringList{u"begin"_qs, u"【Alpha】 にて検索 1/2"_qs, u"【Beta】 にて検索 2/2"_qs, u"end"_qs}));
}

TEST_F(PluginHostTest, TwoCodesAndTheSecondBarcode)
{
    install(u"alpha"_qs);
    // The 26 digits are the 13-digit ISBN, three digits, the four-digit kind code "0195", then
    // "00500", from which the expected price 500 is read.
    const QString code26 = u"97841010920581920195005007"_qs.left(26);
    ASSERT_EQ(code26.size(), 26);
    answer(u"alpha"_qs, u"9784101092058"_qs, {{Title, u"雪国"_qs}});
    answer(u"alpha"_qs, code26, {{Page, u"200"_qs}});
    LookupPlan plan;
    // A comma with a space separates the two codes, giving exactly two.
    plan.codes = lookupCodes(u"9784101092058, "_qs + code26);
    EXPECT_EQ(plan.codes.size(), 2);
    plan.plugins = {{u"Alpha"_qs, u"LookupFunc"_qs, u"alpha.so"_qs}};
    FormTarget target;
    target.form[ISBN] = code26;
    runOnThread(plan, target);
    EXPECT_EQ(target.form[Title], u"雪国"_qs);
    EXPECT_EQ(target.form[Page], u"200"_qs);
    // The second barcode is cut from the form's code: ISBN keeps the first 13 digits and KindCD
    // takes four digits starting at index 16.
    EXPECT_EQ(target.form[ISBN], code26.left(13));
    EXPECT_EQ(target.form[KindCD], code26.mid(16, 4));
    EXPECT_EQ(target.form[Price], u"500"_qs);
}

TEST_F(PluginHostTest, StopBetweenPluginsAsksNoFurtherPlugin)
{
    install(u"alpha"_qs);
    install(u"beta"_qs);
    install(u"gamma"_qs);
    touch(u"alpha-progress"_qs);
    // alpha's progress reaches position 5 during the first code, and the stop takes effect there.
    ui.stopAt = 5;
    LookupPlan plan;
    plan.codes = {u"1"_qs, u"2"_qs};
    plan.plugins = {{u"A"_qs, u"LookupFunc"_qs, u"alpha.so"_qs}, {u"B"_qs, u"LookupFunc"_qs, u"beta.so"_qs},
                    {u"C"_qs, u"LookupFunc"_qs, u"gamma.so"_qs}};
    FormTarget target;
    runOnThread(plan, target);
    EXPECT_EQ(log(u"alpha"_qs).value(0), u"call 1"_qs);
    EXPECT_TRUE(log(u"beta"_qs).isEmpty());
    EXPECT_TRUE(log(u"gamma"_qs).isEmpty());
    // Even after a stop the target is told the lookup ended.
    EXPECT_EQ(target.steps.last(), u"end"_qs);
}

// Without a list the delivered plug-in is asked: shown under the bulk
// choice's name only when that choice is the delivered plug-in.
TEST_F(PluginHostTest, FallbackIsShownUnderItsOwnName)
{
    // The default choice's name is the delivered plug-in's name.
    const QString delivered = LookupChoices().packageSearch.sName;
    EXPECT_EQ(lookupPlanFor(dataDir, {u"1"_qs}).fallback.showName, delivered);
    LookupChoices choices = readLookupChoices(dataDir);
    // A choice naming another library does not rename the fallback; only a choice naming bibfetch,
    // under any extension, lends its shown name.
    choices.packageSearch = {u"NDL"_qs, u"DownlaodFunc"_qs, u"ndlfetch.so"_qs};
    ASSERT_TRUE(writeLookupChoices(dataDir, choices));
    EXPECT_EQ(lookupPlanFor(dataDir, {u"1"_qs}).fallback.showName, delivered);
    choices.packageSearch = {u"My bibfetch"_qs, u"DownlaodFunc"_qs, u"bibfetch.dll"_qs};
    ASSERT_TRUE(writeLookupChoices(dataDir, choices));
    EXPECT_EQ(lookupPlanFor(dataDir, {u"1"_qs}).fallback.showName, u"My bibfetch"_qs);
}

TEST_F(PluginHostTest, EmptyPriorityListAsksTheDeliveredPlugin)
{
    // The delivered plug-in's file name, standing in with a test library.
    install(u"alpha"_qs, u"bibfetch"_qs);
    // Read before the lookup to build the expected status line.
    LookupChoices choices = readLookupChoices(dataDir);
    // A code with the second barcode is cut on this path too.
    const QString code26 = u"97841010100141920195004607"_qs;
    LookupPlan plan = lookupPlanFor(dataDir, {code26});
    EXPECT_EQ(plan.fallback.filePath, u"bibfetch.dll"_qs);
    // The test library's entry point is LookupFunc, so the plan is pointed at it.
    plan.fallback.funcName = u"LookupFunc"_qs;
    FormTarget target;
    target.form[ISBN] = code26;
    runOnThread(plan, target);
    // The plug-in receives the full 26-digit code; the cut to ISBN 9784101010014 and price 460
    // happens afterwards.
    EXPECT_EQ(log(u"alpha"_qs).value(0), u"call "_qs + code26);
    EXPECT_EQ(target.form[ISBN], u"9784101010014"_qs);
    EXPECT_EQ(target.form[Price], u"460"_qs);
    EXPECT_EQ(target.steps.value(1), QStringLiteral("【%1】 にて検索 1/1").arg(choices.packageSearch.sName));
}

// A line that fails to parse is told; the rows before it stand.
TEST_F(PluginHostTest, UnparsableLineKeepsTheRowsBeforeIt)
{
    install(u"alpha"_qs);
    TBase row;
    row.setItem(ISBN, u"1"_qs);
    row.setItem(Title, u"good"_qs);
    const QString path = dataDir + u"/alpha-1.dat"_qs;
    ASSERT_TRUE(WriteRowFile({row}, nullptr, path, u"UNICODE"_qs, false));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        const QString bad = u"only,three,fields\r\n"_qs;
        // The line is appended as raw UTF-16 to match the UNICODE file and carries too few fields
        // to form a row.
        f.write(reinterpret_cast<const char *>(bad.utf16()), bad.size() * 2);
    }
    LookupPlan plan;
    plan.codes = {u"1"_qs};
    plan.plugins = {{u"A"_qs, u"LookupFunc"_qs, u"alpha.so"_qs}};
    FormTarget target;
    runOnThread(plan, target);
    EXPECT_EQ(target.form[Title], u"good"_qs);
    ASSERT_EQ(prompts.shown.size(), 1u);
    // The message names the failing line as the second of the file's two lines.
    EXPECT_TRUE(prompts.shown[0].text.contains(u"2件中2件目"_qs)) << prompts.shown[0].text.toStdString();
}

struct RecordingBulkUi : BulkRunUi {
    QStringList returned;
    void statusText(const QString &) override {}
    void codeAsked(const QString &) override {}
    // Collects every code the bulk run hands back, in order.
    void putBack(const QStringList &codes) override { returned += codes; }
};

// The first code's answer must never be found again for a second code:
// not when the plug-in writes nothing, nor when the call itself fails.
TEST_F(PluginHostTest, ACallThatWritesNothingOrFailsFindsNothing)
{
    install(u"alpha"_qs);
    install(u"silent"_qs);
    install(u"noentry"_qs);
    answer(u"alpha"_qs, u"1"_qs, {{Title, u"first book"_qs}});
    struct Case {
        const char *name;
        PluginPriorityEntry second;
    };
    const Case cases[] = {
        {"writes nothing", {u"S"_qs, u"LookupFunc"_qs, u"silent.so"_qs}},
        {"entry point missing", {u"N"_qs, u"LookupFunc"_qs, u"noentry.so"_qs}},
        {"entry name wrong", {u"A"_qs, u"NoSuchFunc"_qs, u"alpha.so"_qs}},
        {"library missing", {u"M"_qs, u"LookupFunc"_qs, u"missing.so"_qs}},
    };
    // Each case first runs alpha for code 1, which finds "first book", then asks the case's
    // plug-in for code 2; a result left from the first run must not be read as the second one's
    // answer.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FormTarget first;
        LookupPlan plan;
        plan.codes = {u"1"_qs};
        plan.plugins = {{u"A"_qs, u"LookupFunc"_qs, u"alpha.so"_qs}};
        runOnThread(plan, first);
        ASSERT_EQ(first.form[Title], u"first book"_qs);
        FormTarget second;
        plan.codes = {u"2"_qs};
        plan.plugins = {c.second};
        runOnThread(plan, second);
        EXPECT_TRUE(second.form[Title].isEmpty()) << second.form[Title].toStdString();
    }
    // The bulk lookup's path as well.
    LookupPlan plan;
    plan.codes = {u"1"_qs};
    plan.plugins = {{u"A"_qs, u"LookupFunc"_qs, u"alpha.so"_qs}};
    FormTarget first;
    runOnThread(plan, first);
    // The bulk run with the silent plug-in must leave an empty result file and hand code 2 back.
    BulkPlan bulk;
    bulk.codes = {u"2"_qs};
    bulk.dataDir = dataDir;
    bulk.plugin = {u"S"_qs, u"LookupFunc"_qs, u"silent.so"_qs};
    RecordingBulkUi bulkUi;
    runLump(bulk, bulkUi);
    Rows rows;
    readRowFile(PluginHost::instance().resultFilePath(), rows);
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(bulkUi.returned, QStringList{u"2"_qs});
}

// A data folder is copied, shared and restored: its lookup set-up may name
// a plug-in only by a file name inside the plug-in folder.
TEST_F(PluginHostTest, PluginPathsOutsideThePluginFolderAreRefusedAndTold)
{
    install(u"alpha"_qs);
    // A library outside DLL/ that must never be loaded.
    const QString outside = tmp.filePath(u"outside"_qs);
    QDir().mkpath(outside);
    ASSERT_TRUE(QFile::copy(kBuilt + u"/beta.so"_qs, outside + u"/beta.so"_qs));
    answer(u"beta"_qs, u"1"_qs, {{Title, u"foreign"_qs}});
    // The first entry climbs out of the folder, the second names an absolute path outside it, and
    // the third is an absolute Windows path to the installed alpha.
    ASSERT_TRUE(writePluginPriority(dataDir, {{u"Up"_qs, u"LookupFunc"_qs, u"../outside/beta.so"_qs},
                                              {u"Abs"_qs, u"LookupFunc"_qs, outside + u"/beta.so"_qs},
                                              {u"A"_qs, u"LookupFunc"_qs, u"C:\\korvel\\DLL\\alpha.dll"_qs}}));
    {
        IniFile ini(dataDir + u"/ItemDownload.ini"_qs);
        // The package-search file uses backslashes and also climbs out of the folder.
        ini.writeString(u"PackageSearch"_qs, u"File"_qs, u"..\\..\\outside\\beta.dll"_qs);
        ASSERT_TRUE(ini.save());
    }
    PluginHost &host = PluginHost::instance();
    // Loading refuses the climbing paths in a single prompt, reduces the absolute paths to their
    // file names and keeps those entries.
    host.LoadPriorityList();
    ASSERT_EQ(prompts.shown.size(), 1u);
    const QString told = prompts.shown[0].text;
    EXPECT_TRUE(told.contains(u"../outside/beta.so"_qs)) << told.toStdString();
    EXPECT_TRUE(told.contains(u"..\\..\\outside\\beta.dll"_qs)) << told.toStdString();
    EXPECT_FALSE(told.contains(outside + u"/beta.so"_qs)) << "an absolute path is reduced to its file name";
    // Left: the absolute path as "beta.so" (not registered) and alpha.
    ASSERT_EQ(host.priorityList().size(), 2);
    // "beta.so" stays in the list but is not registered, since only alpha was installed in the
    // plug-in folder, so nothing outside is ever loaded.
    EXPECT_EQ(host.priorityList()[0].filePath, u"beta.so"_qs);
    EXPECT_EQ(host.priorityList()[1].filePath, u"alpha.dll"_qs);

    FormTarget target;
    runOnThread(lookupPlanFor(dataDir, {u"1"_qs}), target);
    EXPECT_TRUE(log(u"beta"_qs).isEmpty()) << "the library outside was never called";
    EXPECT_FALSE(QFile::exists(dataDir + u"/beta.log"_qs));
    EXPECT_EQ(log(u"alpha"_qs).value(0), u"call 1"_qs);
}

// A plug-in that says why it cannot look anything up is skipped silently.
TEST_F(PluginHostTest, InactivePluginIsSkippedSilently)
{
    install(u"inactive"_qs);
    install(u"alpha"_qs);
    // registeredPlugin looks the plug-in up by file name among the registered plug-ins.
    const TDLLSet *inactive = PluginHost::instance().registeredPlugin(u"inactive.so"_qs);
    ASSERT_NE(inactive, nullptr);
    // The plug-in reports why it cannot look anything up, and that status alone makes the host
    // skip it.
    EXPECT_EQ(inactive->Status, u"no keys"_qs);
    answer(u"inactive"_qs, u"1"_qs, {{Title, u"never"_qs}});
    answer(u"alpha"_qs, u"1"_qs, {{Publication, u"新潮社"_qs}});
    LookupPlan plan;
    plan.codes = {u"1"_qs};
    plan.plugins = {{u"I"_qs, u"LookupFunc"_qs, u"inactive.so"_qs}, {u"A"_qs, u"LookupFunc"_qs, u"alpha.so"_qs}};
    FormTarget target;
    runOnThread(plan, target);
    EXPECT_TRUE(target.form[Title].isEmpty());
    EXPECT_EQ(target.form[Publication], u"新潮社"_qs);
    EXPECT_TRUE(log(u"inactive"_qs).isEmpty());
    EXPECT_TRUE(prompts.shown.empty());
}

TEST(Chooser, FillKeepsTypedFieldsAndOverwriteKeepsFieldsWithoutOffer)
{
    TBase first, second;
    first.setItem(Title, u"雪国"_qs);
    first.setItem(FirstY, u"1948"_qs);
    first.setItem(FirstM, u"12"_qs);
    second.setItem(Title, u"other"_qs);
    second.setItem(Publication, u"新潮社"_qs);
    FetchValues offered;
    // The rows are taken in order and a value already offered is kept, so later rows only fill
    // gaps.
    chooserTake(offered, first);
    chooserTake(offered, second);
    EXPECT_EQ(offered[1], u"雪国"_qs);  // the first plug-in's value wins
    EXPECT_EQ(offered[12], u"新潮社"_qs);
    // The year, month and day are joined as "Y/M/D": 1948, 12 and no day give "1948/12/".
    EXPECT_EQ(offered[24], u"1948/12/"_qs);
    EXPECT_TRUE(offered[26].isEmpty());   // "//" reads empty

    std::array<bool, kFetchItems> checked;
    checked.fill(true);
    EntryForm form;
    form[Title] = u"typed"_qs;
    form[Page] = u"99"_qs;
    form[FirstD] = u"5"_qs;
    EntryForm fill = form;
    // Fill writes only into empty fields; the date group counts as filled because the day "5"
    // makes it "//5", so none of its parts are written.
    chooserApply(fill, offered, checked, ChooserMode::Fill);
    EXPECT_EQ(fill[Title], u"typed"_qs);
    EXPECT_EQ(fill[Publication], u"新潮社"_qs);
    EXPECT_EQ(fill[FirstY], QString()); // "//5" is not empty: the date stays
    EXPECT_EQ(fill[FirstD], u"5"_qs);

    EntryForm over = form;
    checked[12] = false;
    // Overwrite replaces checked fields that have an offered value; item 12 is unchecked, so
    // Publication stays empty as the form had it.
    chooserApply(over, offered, checked, ChooserMode::Overwrite);
    EXPECT_EQ(over[Title], u"雪国"_qs);
    EXPECT_EQ(over[Page], u"99"_qs);     // nothing offered: kept
    EXPECT_TRUE(over[Publication].isEmpty()); // unchecked
    // Year and month written, the day left as it was.
    EXPECT_EQ(over[FirstY], u"1948"_qs);
    EXPECT_EQ(over[FirstM], u"12"_qs);
    EXPECT_EQ(over[FirstD], u"5"_qs);
}

} // namespace

namespace {

// exitCode stays -1 when the process does not finish in time.
struct CtlRun {
    int exitCode = -1;
    QString out, err;
};

// A non-empty home is passed as KORVEL_HOME on a copy of the system environment; output and errors
// are decoded as UTF-8.
CtlRun korvelctl(const QStringList &args, const QString &home = {})
{
    QProcess p;
    if (!home.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"KORVEL_HOME"_qs, home);
        p.setProcessEnvironment(env);
    }
    p.start(QStringLiteral(KORVEL_BINARY_DIR "/korvelctl"), args);
    CtlRun r;
    // After 30 seconds without finishing, the empty result with exit code -1 is returned.
    if (!p.waitForFinished(30000))
        return r;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

TEST_F(PluginHostTest, KorvelctlLookupPrintsFoundRowsAndExitCodes)
{
    answer(u"alpha"_qs, u"9784101010014"_qs, {{Title, u"雪国"_qs}, {Author1, u"川端康成"_qs}});
    touch(u"alpha-progress"_qs);
    const QString plugin = kBuilt + u"/alpha.so"_qs;

    CtlRun r = korvelctl({u"lookup"_qs, dataDir, u"9784101010014"_qs, u"--plugin"_qs, plugin, u"--items"_qs, u"1,2,6"_qs});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The line holds the code followed by the three selected items, separated by tabs.
    EXPECT_EQ(r.out, u"9784101010014\t9784101010014\t雪国\t川端康成\n"_qs);
    // The plug-in's progress window and the status go to standard error.
    EXPECT_TRUE(r.err.contains(u"検索中"_qs)) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(u"【Test alpha】 にて検索 1/1"_qs));
    // Its code check ran against korvelctl's own host exports.
    EXPECT_TRUE(log(u"alpha"_qs).contains(u"check 9784101010014"_qs));

    // A ".dll" name from settings is the same plug-in; one code found, one not.
    r = korvelctl({u"lookup"_qs, dataDir, u"9784101010014,123"_qs, u"--plugin"_qs, kBuilt + u"/alpha.dll"_qs,
                   u"--items"_qs, u"2"_qs});
    // Exit code 4 means at least one code found nothing; only the found code is printed.
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.out, u"9784101010014\t雪国\n"_qs);

    // Bad arguments, a missing folder.
    EXPECT_EQ(korvelctl({u"lookup"_qs, dataDir}).exitCode, 2);
    EXPECT_EQ(korvelctl({u"lookup"_qs, dataDir, u"1"_qs, u"--items"_qs, u"99"_qs}).exitCode, 2);
    EXPECT_EQ(korvelctl({u"lookup"_qs, tmp.filePath(u"nowhere"_qs), u"1"_qs}).exitCode, 2);
    // A plug-in named in the priority list that is not installed: the
    // message, nothing found.
    ASSERT_TRUE(writePluginPriority(dataDir, {{u"Gone"_qs, u"LookupFunc"_qs, u"gone.dll"_qs}}));
    // Without --plugin the priority list from the data folder is used.
    r = korvelctl({u"lookup"_qs, dataDir, u"9784101010014"_qs});
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_TRUE(r.err.contains(u"DLLがありません。"_qs));
    EXPECT_TRUE(r.out.isEmpty());
}

} // namespace

namespace {

// The bulk page's side: each code's merged row is saved into the collected
// file (as the hidden entry window's save does), then the form is cleared.
struct BulkTarget : FormTarget {
    // The file each finished code's row is appended to.
    QString collected;
    QStringList done;
    void codeDone(const QString &code) override
    {
        done << code;
        // The user stops after the second code.
        if (done.size() == 2)
            StopFlag() = true;
        // A code with no title saves nothing and leaves the form as it is.
        if (form[Title].isEmpty())
            return;
        TBase row;
        // Items 1 to kItemCount are copied from the form into the saved row.
        for (int n = 1; n <= kItemCount; ++n)
            row.setItem(n, form[n]);
        Rows rows;
        readRowFile(collected, rows);
        rows.push_back(row);
        WriteRowFile(rows, nullptr, collected, u"UNICODE"_qs, false);
        // Cleared so the next code merges into empty fields.
        form = EntryForm();
    }
};

TEST_F(PluginHostTest, BulkModeCollectsRowsAndStopsBetweenCodes)
{
    install(u"alpha"_qs);
    answer(u"alpha"_qs, u"1"_qs, {{Title, u"一"_qs}});
    answer(u"alpha"_qs, u"3"_qs, {{Title, u"三"_qs}});
    // A stale collection file from an earlier run is not carried over.
    touch(u"../temp/Temp.dat01"_qs, "stale");
    LookupPlan plan;
    plan.bulk = true;
    plan.codes = {u"1"_qs, u"2"_qs, u"3"_qs};
    plan.plugins = {{u"A"_qs, u"LookupFunc"_qs, u"alpha.so"_qs}};
    BulkTarget target;
    // The collection file is the result file's path with "01" appended.
    target.collected = PluginHost::instance().resultFilePath() + u"01"_qs;
    runOnThread(plan, target);
    EXPECT_EQ(target.done, (QStringList{u"1"_qs, u"2"_qs}));
    Rows rows;
    // Only the row for code 1 reaches the result file: code 2 had no answer and code 3 was never
    // asked, and the collection file is gone after the run.
    ASSERT_TRUE(readRowFile(PluginHost::instance().resultFilePath(), rows).ok);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].itemString(Title), u"一"_qs);
    EXPECT_FALSE(QFile::exists(target.collected));
}

TEST_F(PluginHostTest, KorvelctlLookupDownloadsThroughTheProgramProxy)
{
    test::HttpServer proxy;
    ASSERT_TRUE(proxy.start());
    const QString home = tmp.filePath(u"home"_qs);
    // The home folder's temp/Setting.ini sets the proxy that korvelctl reads.
    QDir().mkpath(home + u"/temp"_qs);
    {
        QFile ini(home + u"/temp/Setting.ini"_qs);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[Proxy]\r\nProxy=1\r\nAddress=127.0.0.1\r\nPort=%1\r\n").arg(proxy.port()).toUtf8());
    }
    // A host that does not resolve: only the proxy can answer.
    touch(u"alpha-url.txt"_qs, "http://korvel-test.invalid/img/cover.jpg");
    answer(u"alpha"_qs, u"1"_qs, {{Title, u"x"_qs}});
    const CtlRun r = korvelctl({u"lookup"_qs, dataDir, u"1"_qs, u"--plugin"_qs, kBuilt + u"/alpha.so"_qs}, home);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // "download ok" shows the request went through the local proxy server.
    EXPECT_TRUE(log(u"alpha"_qs).contains(u"download ok"_qs)) << log(u"alpha"_qs).join(u'|').toStdString();
}

} // namespace
