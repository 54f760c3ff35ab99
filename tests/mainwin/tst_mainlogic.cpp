// Start-up logic without windows: amounts and totals, the hand-over record,
// registered data folders, regrouping.
#include "Collection.h"
#include "DataDirs.h"
#include "HandOver.h"
#include "MainTestRows.h"
#include "ProgramHome.h"
#include "RecordingPrompts.h"
#include "Settings.h"
#include "Regroup.h"
#include "StatusTotals.h"
#include "TextFile.h"
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <QtTest>

using namespace korvel;
using korvel::test::RecordingPrompts;
using korvel::test::RowSpec;

// Each private slot is one QtTest case; every `_data` slot fills a table whose rows QtTest feeds,
// one at a time, to the slot of the same name without the suffix. No case here opens a window, so
// the runner is QTEST_GUILESS_MAIN.
class TstMainLogic : public QObject {
    Q_OBJECT
private slots:
    void amountWithTax_data();
    void amountWithTax();
    void totalsCountPurchasedOnly();
    void totalsShowLatestRun();
    void handOverRoundTrip();
    void handOverCutsToFields();
    void startCommand_data();
    void startCommand();
    void dirListLineAndReadBack();
    void addDataDirChecks();
    void deleteDataDirConfirms();
    void missingStoredFolderFallsBackOnce();
    void deletedRegistrationIsNotOpenedAtStart();
    void dataFolderPageOffersDefault();
    void homeFollowsEnvironment();
    void regroupWritesShownTitleItems();
    void regroupOntoOwnTitleStillAsks();
};

// The columns are price text, tax text, rounding text and the expected whole amount. By the row
// names, "4-5" rounds half up, "-" truncates and "1-9" rounds any fraction up. "税込" marks a price
// that already includes tax and "税抜" one that excludes it. Worked case: 999 at 8% is 1078.92, so
// half up gives 1079, truncation gives 1078 and rounding up gives 1079.
void TstMainLogic::amountWithTax_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("tax");
    QTest::addColumn<QString>("reckon");
    QTest::addColumn<qint64>("amount");
    // With "税込" the tax is already inside the price, so 1000 stays 1000 instead of becoming 1080.
    QTest::newRow("tax included") << "1000" << "税込8" << "4-5" << qint64(1000);
    QTest::newRow("8 half up") << "1000" << "8" << "4-5" << qint64(1080);
    QTest::newRow("999 half up") << "999" << "8" << "4-5" << qint64(1079);
    QTest::newRow("999 truncate") << "999" << "8" << "-" << qint64(1078);
    QTest::newRow("999 up") << "999" << "8" << "1-9" << qint64(1079);
    // 999 at 10% added is 1098.9. Truncation gives 1098 here, and rounding up gives 1099 on the
    // next row.
    QTest::newRow("10 percent excluded") << "999" << "税抜10" << "-" << qint64(1098);
    QTest::newRow("10 percent up") << "999" << "税抜10" << "1-9" << qint64(1099);
    QTest::newRow("5 percent") << "100" << "5" << "4-5" << qint64(105);
    // A zero rate, an empty tax text and, further down, a rate with no digits all leave the price
    // unchanged. A price that is not a number, or is empty, gives 0 rather than an error.
    QTest::newRow("rate 0") << "1000" << "0" << "4-5" << qint64(1000);
    QTest::newRow("excluded rate 0") << "1000" << "税抜0" << "4-5" << qint64(1000);
    QTest::newRow("no tax text") << "1000" << "" << "4-5" << qint64(1000);
    QTest::newRow("price not a number") << "千円" << "8" << "4-5" << qint64(0);
    QTest::newRow("empty price") << "" << "8" << "4-5" << qint64(0);
    // An unrecognised rounding text is expected to add no tax at all: 1000 at 8% stays 1000 rather
    // than 1080.
    QTest::newRow("unknown rounding") << "1000" << "8" << "x" << qint64(1000);
    // 1.1 × 3 is 3.3000000000000003 in binary; the integer path must not care.
    QTest::newRow("exact hundredths") << "300" << "10" << "-" << qint64(330);
    QTest::newRow("non-digit rate") << "1000" << "税抜ab" << "4-5" << qint64(1000);
}

// The result is compared as an exact qint64, so any drift in the arithmetic shows as an amount one
// off, as in the "exact hundredths" row.
void TstMainLogic::amountWithTax()
{
    QFETCH(QString, price);
    QFETCH(QString, tax);
    QFETCH(QString, reckon);
    QFETCH(qint64, amount);
    QCOMPARE(AmountWithTax(price, tax, reckon), amount);
}

// The three rows are a bought book at 1000 with 8% tax, an unbought one at 500 with no tax text,
// and a bought one at 2000 with tax included that also carries a paid price of 1.
void TstMainLogic::totalsCountPurchasedOnly()
{
    Rows rows(3);
    rows[0].setItem(Purachase, u"購入");
    rows[0].setItem(Price, u"1000");
    rows[0].setItem(Tax1, u"8");
    rows[1].setItem(Purachase, u"未購入");
    rows[1].setItem(Price, u"500");
    rows[2].setItem(Purachase, u"購入");
    rows[2].setItem(Price, u"2000");
    rows[2].setItem(Tax1, u"税込10");
    rows[2].setItem(PurchasePrice, u"1");

    TotalsSettings s;
    Totals t;
    // Default settings count bought rows only. 1000 at 8% gives 1080 and the tax-included 2000
    // stays 2000, so 1080 + 2000 = 3080; the unbought 500 is left out.
    computeTotals(rows, s, t);
    QCOMPARE(t.rows, qint64(3));          // every row counts in the volume total
    QCOMPARE(t.amount, qint64(3080));     // only "購入" rows in the amount

    // Turning on purchase brings the unbought row in: 3080 + 500 = 3580.
    s.purchase = true;
    Totals all;
    computeTotals(rows, s, all);
    QCOMPARE(all.amount, qint64(3580));

    s.sumMoney = 24; // the price paid
    Totals paid;
    computeTotals(rows, s, paid);
    // purchase is still on here, yet the total is 1. Rows 0 and 1 have no PurchasePrice text and
    // add nothing, so only row 2's paid price remains.
    QCOMPARE(paid.amount, qint64(1));

    // formatAmount groups thousands with commas, leaves zero and numbers under 1000 bare, and puts
    // the minus sign in front of the grouped digits.
    QCOMPARE(formatAmount(0), QStringLiteral("0"));
    QCOMPARE(formatAmount(999), QStringLiteral("999"));
    QCOMPARE(formatAmount(1234567), QStringLiteral("1,234,567"));
    QCOMPARE(formatAmount(-1000), QStringLiteral("-1,000"));
}

void TstMainLogic::totalsShowLatestRun()
{
    // A large run started first and a small one started after it: whichever
    // finishes last, the panels end on the later snapshot.
    auto big = std::make_shared<Rows>(400000);
    for (TBase &r : *big) {
        r.setItem(Purachase, u"購入");
        r.setItem(Price, u"100");
    }
    // The big run holds 400000 bought rows at 100 each. The small run holds two at 7, so with
    // truncating rounding and no tax text its snapshot is (2, 14).
    auto small = std::make_shared<Rows>(2);
    for (TBase &r : *small) {
        r.setItem(Purachase, u"購入");
        r.setItem(Price, u"7");
    }
    // shown records every totalsReady emission in order, so the test can check both the final pair
    // and that no pair ever came from the big run.
    TStatusBarShow worker;
    QList<std::pair<qint64, qint64>> shown;
    connect(&worker, &TStatusBarShow::totalsReady, this,
            [&](qint64 rows, qint64 amount) { shown.push_back({rows, amount}); });
    TotalsSettings s;
    s.taxReckon = QStringLiteral("-");
    worker.start(big, s);
    // Both runs are started before any waiting, so the second start supersedes the first whichever
    // thread finishes first.
    worker.start(small, s);
    // waitForAll returns once the runs are over, but their signals may still wait in this thread's
    // event queue. QTRY_VERIFY spins the loop until one arrives, and processEvents delivers any
    // still pending before the last pair is read.
    worker.waitForAll();
    QTRY_VERIFY(!shown.isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(shown.last(), (std::pair<qint64, qint64>(2, 14)));
    for (const auto &p : shown)
        QVERIFY(p.first != 400000); // the superseded run never reaches the panels
}

void TstMainLogic::handOverRoundTrip()
{
    // The third field mixes ASCII and Japanese, so the round trip covers non-Latin text.
    const HandOver h{QStringLiteral("/opt/korvel/korvel"), QStringLiteral("/f"),
                     QStringLiteral("isbn=9784003101018 日本語の本")};
    const QByteArray rec = encodeHandOver(h);
    // The encoded record has a fixed size, 4 bytes in front of kHandOverBytes, whatever the
    // lengths of the texts.
    QCOMPARE(rec.size(), 4 + kHandOverBytes);
    QCOMPARE(decodeHandOver(rec), std::optional<HandOver>(h));

    // Bumping byte 0 alone makes decoding fail, so the leading bytes check what kind of record
    // this is. A record cut to 100 bytes is rejected as well, rather than read short.
    QByteArray wrongTag = rec;
    wrongTag[0] = char(wrongTag[0] + 1);
    QVERIFY(!decodeHandOver(wrongTag));
    QVERIFY(!decodeHandOver(rec.left(100)));
}

void TstMainLogic::handOverCutsToFields()
{
    // Each text keeps room for its terminator; a pair of surrogates is never cut.
    const QString longParam(80, QLatin1Char('9'));
    // Units 0 to 47 are 'a' and the pair takes units 48 and 49. A field keeps 49 units plus its
    // terminator, so only unit 48 would fit and the whole pair is dropped instead of keeping half
    // of it.
    QString pairAtEdge(48, QLatin1Char('a'));
    pairAtEdge += QStringLiteral("𠮷"); // units 48 and 49: only one would fit
    // The expected cuts follow from the field sizes: the 300-unit path keeps 254 units and the
    // 80-unit parameter keeps 49, in each case leaving room for the terminator.
    const HandOver h{QString(300, QLatin1Char('p')), longParam, pairAtEdge};
    const auto back = decodeHandOver(encodeHandOver(h));
    QVERIFY(back);
    QCOMPARE(back->programPath, QString(254, QLatin1Char('p')));
    QCOMPARE(back->param1, QString(49, QLatin1Char('9')));
    QCOMPARE(back->param2, QString(48, QLatin1Char('a')));

    // The long form keeps every unit of the parameters; the record in front
    // of it still carries the cut texts.
    const QString codes = QStringList(60, QStringLiteral("9784003101018")).join(u',') + QStringLiteral("𠮷");
    const HandOver longOne{QStringLiteral("/opt/korvel/korvel"), QStringLiteral("/i"), codes};
    const QByteArray frame = encodeHandOverFull(longOne);
    // handOverFrameSize gives the whole length of a complete frame, and -1 when it is handed only
    // the fixed record of a longer frame. A reader can therefore tell that more bytes are still to
    // come before it decodes.
    QCOMPARE(handOverFrameSize(frame), frame.size());
    QCOMPARE(handOverFrameSize(frame.left(4 + kHandOverBytes)), qsizetype(-1));
    QCOMPARE(decodeHandOverFull(frame), std::optional<HandOver>(longOne));
    // A frame missing its last two bytes is rejected rather than decoded with a shortened
    // parameter.
    QVERIFY(!decodeHandOverFull(frame.left(frame.size() - 2)));
    // The long form of h brings back all 80 units of param1, which the fixed record on its own cut
    // to 49.
    QCOMPARE(decodeHandOverFull(encodeHandOverFull(h))->param1, longParam);
    const HandOver shortOne{QStringLiteral("/opt/korvel/korvel"), QStringLiteral("/i"), QStringLiteral("9784003101018")};
    // When nothing needs cutting, the long form is byte for byte the plain record.
    // decodeHandOverFull also accepts a plain record, so the two forms can be mixed freely.
    QCOMPARE(encodeHandOverFull(shortOne), encodeHandOver(shortOne));
    QCOMPARE(decodeHandOverFull(encodeHandOver(shortOne)), std::optional<HandOver>(shortOne));
}

void TstMainLogic::startCommand_data()
{
    // The columns are the two start parameters, the expected StartCommand kind as an int, and the
    // codes expected to be taken from the second parameter.
    QTest::addColumn<QString>("p1");
    QTest::addColumn<QString>("p2");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("codes");
    // "/i", in either case, starts bulk registration and takes the second parameter whole as the
    // code text.
    QTest::newRow("bulk") << "/i" << "9784003101018" << int(StartCommand::BulkRegistration)
                          << "9784003101018";
    QTest::newRow("bulk upper case") << "/I" << "4003101014" << int(StartCommand::BulkRegistration)
                                     << "4003101014";
    // For an ISBN search each "isbn=" prefix is removed and the codes are joined with no
    // separator, so "isbn=9784003101018isbn=4003101014" gives "97840031010184003101014".
    QTest::newRow("isbn search") << "/f" << "isbn=9784003101018isbn=4003101014"
                                 << int(StartCommand::IsbnSearch) << "97840031010184003101014";
    // A search without any "isbn=" prefix gives no command and no codes. An unknown switch and
    // empty parameters give the same result.
    QTest::newRow("search without isbn=") << "/F" << "9784003101018" << int(StartCommand::None) << "";
    QTest::newRow("other") << "/x" << "isbn=1" << int(StartCommand::None) << "";
    QTest::newRow("none") << "" << "" << int(StartCommand::None) << "";
}

void TstMainLogic::startCommand()
{
    QFETCH(QString, p1);
    QFETCH(QString, p2);
    QFETCH(int, kind);
    QFETCH(QString, codes);
    const StartCommand c = parseStartCommand(p1, p2);
    QCOMPARE(int(c.kind), kind);
    QCOMPARE(c.codes, codes);
}

void TstMainLogic::dirListLineAndReadBack()
{
    // Each field is wrapped in double quotes and the two fields are joined by a comma.
    QCOMPARE(dirListLine(QStringLiteral("本棚"), QStringLiteral("data2")),
             QStringLiteral("\"本棚\",\"data2\""));
    QTemporaryDir home;
    const QString list = dirListPath(home.path());
    QVERIFY(AppendLine(list, dirListLine(QStringLiteral("本棚"), QStringLiteral("data2"))));
    // A name holding quotes, a comma and spaces, and a path with a space, must come back from the
    // file unchanged.
    QVERIFY(AppendLine(list, dirListLine(QStringLiteral("a \"b\", c"), QStringLiteral("/x/y z"))));
    // Each entry carries the name, the path exactly as written (the relative "data2" stays
    // relative) and its zero-based line index.
    const QList<DataDirEntry> e = readDirList(list);
    QCOMPARE(e.size(), 2);
    QCOMPARE(e[0], (DataDirEntry{QStringLiteral("本棚"), QStringLiteral("data2"), 0}));
    QCOMPARE(e[1], (DataDirEntry{QStringLiteral("a \"b\", c"), QStringLiteral("/x/y z"), 1}));
    // Written as the program writes its line files.
    QCOMPARE(readTextFile(list).encoding, TextEncoding::Utf16LE);
}

void TstMainLogic::addDataDirChecks()
{
    QTemporaryDir home;
    RecordingPrompts prompts;

    // An empty folder text stops at Incomplete after one message and creates nothing.
    QCOMPARE(addDataDir(home.path(), QStringLiteral("名前"), QString(), prompts),
             AddDataDirResult::Incomplete);
    QCOMPARE(prompts.texts(), QStringList{QStringLiteral("全ての項目を入力して下さい")});

    prompts.clear();
    // A folder that does not exist yet is offered for creation. Answering Cancel returns Declined
    // and leaves behind neither the folder nor the list file.
    prompts.script = {Prompts::Answer::Cancel};
    QCOMPARE(addDataDir(home.path(), QStringLiteral("二"), QStringLiteral("data2"), prompts),
             AddDataDirResult::Declined);
    QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("data2"))));
    QVERIFY(!QFileInfo::exists(dirListPath(home.path())));

    prompts.clear();
    // With the script cleared, the same call asks the creation question once, creates home/data2
    // and appends the quoted line.
    QCOMPARE(addDataDir(home.path(), QStringLiteral("二"), QStringLiteral("data2"), prompts),
             AddDataDirResult::Added);
    QCOMPARE(prompts.texts(),
             QStringList{QStringLiteral("設定されたフォルダがありません。作成しますか。")});
    QVERIFY(QFileInfo(home.filePath(QStringLiteral("data2"))).isDir());
    QCOMPARE(readLines(dirListPath(home.path())), QStringList{QStringLiteral("\"二\",\"data2\"")});

    // An existing folder is registered without a question.
    prompts.clear();
    // home.path() is absolute and already exists, so it is registered at once and the list grows
    // to two entries.
    QCOMPARE(addDataDir(home.path(), QStringLiteral("三"), home.path(), prompts), AddDataDirResult::Added);
    QVERIFY(prompts.shown.empty());
    QCOMPARE(readDirList(dirListPath(home.path())).size(), 2);
}

void TstMainLogic::deleteDataDirConfirms()
{
    QTemporaryDir home;
    const QString list = dirListPath(home.path());
    QVERIFY(AppendLine(list, dirListLine(QStringLiteral("a"), QStringLiteral("da"))));
    QVERIFY(AppendLine(list, dirListLine(QStringLiteral("b"), QStringLiteral("db"))));
    RecordingPrompts prompts;
    // Answering Cancel to the confirmation returns false and leaves both lines in the file.
    prompts.script = {Prompts::Answer::Cancel};
    QVERIFY(!deleteDataDir(home.path(), 0, prompts));
    QCOMPARE(readDirList(list).size(), 2);
    QVERIFY(deleteDataDir(home.path(), 0, prompts));
    QCOMPARE(prompts.texts().last(),
             QStringLiteral("登録を削除してよろしいですか。\r\nフォルダは削除されません。ユーザ側で削除して下さい。"));
    const QList<DataDirEntry> left = readDirList(list);
    QCOMPARE(left.size(), 1);
    QCOMPARE(left[0].name, QStringLiteral("b"));
}

void TstMainLogic::missingStoredFolderFallsBackOnce()
{
    QTemporaryDir home;
    // The settings file lives in home/temp, which has to exist before storeCurrentDataDir can
    // write to it.
    const QString ini = home.filePath(QStringLiteral("temp/Setting.ini"));
    QDir().mkpath(home.filePath(QStringLiteral("temp")));
    RecordingPrompts prompts;

    // No DirList.dat: the default, whatever the settings say.
    storeCurrentDataDir(ini, QStringLiteral("x"), home.filePath(QStringLiteral("gone")));
    // With no DirList.dat the stored choice is ignored and Default is chosen silently, even though
    // the stored path names a missing folder.
    QCOMPARE(chooseCurrentDataDir(home.path(), ini, prompts).name, QStringLiteral("Default"));
    QVERIFY(prompts.shown.empty());

    QVERIFY(AppendLine(dirListPath(home.path()), dirListLine(QStringLiteral("x"), QStringLiteral("gone"))));
    storeCurrentDataDir(ini, QStringLiteral("x"), QStringLiteral("gone"));
    // Now "gone" is both registered and stored, but its folder is missing. Default is chosen, its
    // absolute path ends in a slash, and one message quotes the missing folder's absolute path,
    // also with its trailing slash.
    const CurrentDataDir first = chooseCurrentDataDir(home.path(), ini, prompts);
    QCOMPARE(first.name, QStringLiteral("Default"));
    QCOMPARE(first.absolutePath, home.path() + QStringLiteral("/data/"));
    QCOMPARE(prompts.texts(),
             QStringList{QStringLiteral("\"") + home.path() + QStringLiteral("/gone/\"\r\n"
                                        "のフォルダが見つかりませんでした。初期値のフォルダを表示します。")});

    // The default was stored; once it exists the next start says nothing.
    QDir().mkpath(first.absolutePath);
    prompts.clear();
    // The fallback replaced the stored choice, so once home/data exists the next start picks it
    // with no message.
    QCOMPARE(chooseCurrentDataDir(home.path(), ini, prompts).absolutePath, first.absolutePath);
    QVERIFY(prompts.shown.empty());

    // A stored relative path is taken against the home, "\" included.
    QDir().mkpath(home.filePath(QStringLiteral("sub/inner")));
    QVERIFY(AppendLine(dirListPath(home.path()), dirListLine(QStringLiteral("s"), QStringLiteral("sub/inner"))));
    // The stored text uses backslashes, including a trailing one, yet it must still resolve to
    // home/sub/inner/ with forward slashes.
    storeCurrentDataDir(ini, QStringLiteral("s"), QStringLiteral("sub\\inner\\"));
    QCOMPARE(chooseCurrentDataDir(home.path(), ini, prompts).absolutePath,
             home.path() + QStringLiteral("/sub/inner/"));
}

// The registration of the open folder was deleted (the folder stays on
// disk): the next start opens the default folder, not the deleted one.
void TstMainLogic::deletedRegistrationIsNotOpenedAtStart()
{
    QTemporaryDir home;
    const QString ini = home.filePath(QStringLiteral("temp/Setting.ini"));
    QDir().mkpath(home.filePath(QStringLiteral("temp")));
    QDir().mkpath(home.filePath(QStringLiteral("a")));
    QDir().mkpath(home.filePath(QStringLiteral("b")));
    QVERIFY(AppendLine(dirListPath(home.path()), dirListLine(QStringLiteral("A"), QStringLiteral("a"))));
    QVERIFY(AppendLine(dirListPath(home.path()), dirListLine(QStringLiteral("B"), QStringLiteral("b"))));
    RecordingPrompts prompts;
    // Storing "B" makes the next start open that registration by name.
    QVERIFY(storeCurrentDataDir(ini, QStringLiteral("B"), QStringLiteral("b")));
    QCOMPARE(chooseCurrentDataDir(home.path(), ini, prompts).name, QStringLiteral("B"));

    // Index 1 is the "B" line; folder b stays on disk.
    QVERIFY(deleteDataDir(home.path(), 1, prompts));
    prompts.clear();
    // The stored name no longer matches any registration, so the start falls back to Default
    // without a message. The stored choice then reads as Default too.
    const CurrentDataDir next = chooseCurrentDataDir(home.path(), ini, prompts);
    QCOMPARE(next.name, QStringLiteral("Default"));
    QCOMPARE(next.absolutePath, home.path() + QStringLiteral("/data/"));
    QVERIFY(prompts.shown.empty());
    QCOMPARE(readDataFolderChoice(ini, home.path()).name, QStringLiteral("Default"));

    // The default folder, chosen on the data-folder page, opens again.
    QVERIFY(storeCurrentDataDir(ini, next.name, next.path));
    QCOMPARE(chooseCurrentDataDir(home.path(), ini, prompts).absolutePath, next.absolutePath);
}

void TstMainLogic::dataFolderPageOffersDefault()
{
    QTemporaryDir home;
    // The built-in entry carries the absolute default path with a trailing slash and index -1,
    // since it has no line in DirList.dat.
    const QString def = home.path() + QStringLiteral("/data/");
    QCOMPARE(dataDirPageEntries(home.path()),
             (QList<DataDirEntry>{{QStringLiteral("Default"), def, -1}}));
    // Registered entries follow it, each with its path as written and its line index.
    QVERIFY(AppendLine(dirListPath(home.path()), dirListLine(QStringLiteral("本棚"), QStringLiteral("shelf"))));
    QCOMPARE(dataDirPageEntries(home.path()),
             (QList<DataDirEntry>{{QStringLiteral("Default"), def, -1},
                                  {QStringLiteral("本棚"), QStringLiteral("shelf"), 0}}));
    // A registration of the default folder itself is offered once, as registered.
    QVERIFY(AppendLine(dirListPath(home.path()), dirListLine(QStringLiteral("既定"), QStringLiteral("data"))));
    // Once "data" itself is registered, the built-in entry gives way to the registered one, so
    // there are still two entries and the first has index 0.
    QCOMPARE(dataDirPageEntries(home.path()).size(), 2);
    QCOMPARE(dataDirPageEntries(home.path()).first().index, 0);
    // The Default entry has no registration to delete.
    RecordingPrompts prompts;
    // Index -1 is refused at once, before any confirmation is asked.
    QVERIFY(!deleteDataDir(home.path(), -1, prompts));
    QVERIFY(prompts.shown.empty());
}

void TstMainLogic::homeFollowsEnvironment()
{
    QTemporaryDir home, program;
    // When KORVEL_HOME is set it decides the home, temp follows as home/temp, and the program
    // folder stays where the program is.
    qputenv("KORVEL_HOME", home.path().toUtf8());
    ProgramPaths p = resolveProgramPaths(program.path());
    QCOMPARE(p.homeDir, home.path());
    QCOMPARE(p.tempDir, home.path() + QStringLiteral("/temp"));
    QCOMPARE(p.programDir, program.path());

    qunsetenv("KORVEL_HOME");
    // With the variable unset and the program folder writable, the home is the program folder
    // itself.
    QCOMPARE(resolveProgramPaths(program.path()).homeDir, program.path());
    // A program folder we cannot write to sends the home to the data location.
    QFile::setPermissions(program.path(), QFile::ReadOwner | QFile::ExeOwner);
    if (!QFileInfo(program.path()).isWritable()) // root writes anywhere
        QVERIFY(resolveProgramPaths(program.path()).homeDir.endsWith(QStringLiteral("/korvel")));
    // Write permission is restored so that QTemporaryDir can remove the folder when the test ends.
    QFile::setPermissions(program.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QString cover;
    // prepareProgramHome hands the placeholder cover path to the callback and leaves D.dat in
    // temp.
    QVERIFY(prepareProgramHome(p, [&](const QString &path) { cover = path; }));
    QCOMPARE(cover, p.tempDir + QStringLiteral("/noimage.jpg"));
    QVERIFY(QFileInfo::exists(p.tempDir + QStringLiteral("/D.dat")));
    QFile f(p.tempDir + QStringLiteral("/F.dat"));
    QVERIFY(f.open(QIODevice::Append));
    f.write("xyz");
    f.close();
    // After the three bytes written above, clearScratchFiles leaves F.dat at zero bytes.
    clearScratchFiles(p);
    QCOMPARE(QFileInfo(p.tempDir + QStringLiteral("/F.dat")).size(), qint64(0));
}

void TstMainLogic::regroupWritesShownTitleItems()
{
    QTemporaryDir dir;
    // The rows are 銀河 volume 1 by 作者A, 銀河鉄道 volume 2 by 作者B, and 別の本 with no volume by 作者C.
    QVERIFY(test::writeCollection(dir.path(), {{"銀河", "1", "作者A", "500", "8"},
                                               {"銀河鉄道", "2", "作者B", "500", "8"},
                                               {"別の本", "", "作者C", "100", "0"}}));
    RecordingPrompts prompts;
    Collection c(prompts);
    c.setDataDir(dir.path());
    QVERIFY(c.LoadCollection().ok);
    // TitleKeyShown is value-initialised, so every title-key item starts as not shown until set
    // below.
    TitleKeyShown shown{};
    shown[0] = true;  // title
    shown[2] = true;  // first author

    prompts.script = {Prompts::Answer::No};
    // Row 1 is to be grouped onto row 0. Answering No returns false and leaves row 1 as it was,
    // even though the undo copy already exists.
    QVERIFY(!regroupVolumes(c, prompts, shown, 0, {1}));
    QVERIFY(QFileInfo::exists(c.undoFilePath())); // taken before the question
    QCOMPARE(c.rows()[1].itemString(Title), QStringLiteral("銀河鉄道"));

    prompts.clear();
    // With no scripted answer the regrouping goes through and writes the file. The reload is what
    // proves the change reached disk.
    QVERIFY(regroupVolumes(c, prompts, shown, 0, {1}));
    QCOMPARE(prompts.texts(), QStringList{QStringLiteral(
                 "「銀河」とグループ化します。よろしいですか？\r\nバックアップを取得することをお勧めします。")});
    QVERIFY(c.LoadCollection().ok);
    QCOMPARE(c.rows()[1].itemString(Title), QStringLiteral("銀河"));
    QCOMPARE(c.rows()[1].itemString(Author1), QStringLiteral("作者A"));
    QCOMPARE(c.rows()[1].itemString(Volume), QStringLiteral("2"));     // not a title key
    QCOMPARE(c.rows()[2].itemString(Title), QStringLiteral("別の本")); // not selected
}

void TstMainLogic::regroupOntoOwnTitleStillAsks()
{
    QTemporaryDir dir;
    // Both rows already share the title 銀河 and the author A, so grouping them onto row 0 changes
    // no field.
    QVERIFY(test::writeCollection(dir.path(), {{"銀河", "1", "A", "", ""}, {"銀河", "2", "A", "", ""}}));
    // The file's bytes are read before loading, so the test can later prove that nothing was
    // rewritten.
    const QByteArray before = [&] {
        QFile f(dir.filePath(QStringLiteral("BaseData.dat")));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    RecordingPrompts prompts;
    Collection c(prompts);
    c.setDataDir(dir.path());
    QVERIFY(c.LoadCollection().ok);
    TitleKeyShown shown{};
    shown[0] = true;
    // It still returns true, asks its single question and takes an undo copy, yet BaseData.dat
    // must stay byte for byte as before.
    QVERIFY(regroupVolumes(c, prompts, shown, 0, {0, 1}));
    QCOMPARE(prompts.shown.size(), size_t(1));
    QVERIFY(QFileInfo::exists(c.undoFilePath()));
    QFile f(dir.filePath(QStringLiteral("BaseData.dat")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
}

QTEST_GUILESS_MAIN(TstMainLogic)
#include "tst_mainlogic.moc"
