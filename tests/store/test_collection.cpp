#include "Collection.h"
#include "DataFileLock.h"
#include "RecordingPrompts.h"
#include "RowLine.h"
#include "TextFile.h"
#include "IniFile.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <QLockFile>

#include <algorithm>
#include <csignal>
#include <numeric>
#include <thread>
#include <sys/wait.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace korvel;

namespace {

const QString kFresh = u"最新のデータが存在します。\r\n現在の処理を中止し、最新のデータを表示します。"_qs;
const QString kLost = u"物理データが消えています。\r\n現在メモリに読み込まれているデータより復旧します。"_qs;
const QString kRecovered = u"復旧が完了しました。処理を続けます。"_qs;
const QString kRecoverFailed = u"復旧に失敗しました。\r\nバックアップファイルがない場合復旧できません。"_qs;

QString line(std::initializer_list<std::pair<int, QString>> items)
{
    QStringList f(kLineFields);
    for (const auto &[n, v] : items) f[n - 1] = encodeEntryValue(n, v);
    return joinCommaText(f);
}

QString titleLine(const QString &title) { return line({{Title, title}, {Volume, u"1"_qs}}); }

struct Folder {
    QTemporaryDir tmp;
    test::RecordingPrompts prompts;
    Collection col{prompts};
    int reloads = 0;

    Folder()
    {
        col.setDataDir(tmp.path());
        col.setReloadHandler([this] {
            ++reloads;
            col.LoadCollection();
        });
    }
    QString dataFile() const { return col.dataFilePath(); }
    void seed(int n)
    {
        QStringList lines;
        for (int i = 0; i < n; ++i) lines << titleLine(u"本%1"_qs.arg(i));
        ASSERT_TRUE(writeLines(dataFile(), lines));
        ASSERT_TRUE(col.LoadCollection().ok);
    }
    QStringList titles() const
    {
        QStringList t;
        for (const TBase &r : col.rows()) t << r.itemString(Title);
        return t;
    }
    QStringList fileTitles() const
    {
        Rows rows;
        readRowFile(dataFile(), rows);
        QStringList t;
        for (const TBase &r : rows) t << r.itemString(Title);
        return t;
    }
};

// Rewrites a file behind the collection's back, keeping the whole-second
// modification time, as a copy on another computer may do within a second.
void rewriteWithinSameSecond(const QString &path, const QStringList &lines)
{
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    ASSERT_TRUE(writeLines(path, lines));
    struct timespec times[2] = {before.st_atim, before.st_mtim};
    times[1].tv_nsec = (before.st_mtim.tv_nsec + 1000) % 1000000000;
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Installs reader hooks for one test and removes them again.
struct ReadHooksScope {
    explicit ReadHooksScope(FileReadHooks h) { setFileReadHooksForTesting(std::move(h)); }
    ~ReadHooksScope() { setFileReadHooksForTesting({}); }
};

// Every change the collection offers, each on row 0 where it takes rows.
struct NamedChange {
    const char *name;
    std::function<bool(Collection &)> run;
};
const NamedChange kChanges[] = {
    {"append", [](Collection &c) { return c.AppendRow(titleLine(u"新"_qs)); }},
    {"replace", [](Collection &c) { return c.ReplaceRow(titleLine(u"差替"_qs), 0); }},
    {"delete", [](Collection &c) { return c.DeleteRows({0}); }},
    {"revise", [](Collection &c) { return c.ReviseItemOnRows(Publication - 1, u"版元"_qs, {0}); }},
    {"set", [](Collection &c) { return c.SetItemOnRows(UKNO - 1, u"3"_qs, {0}); }},
    {"set-none", [](Collection &c) { return c.SetItemOnRows(UKNO - 1, u"3"_qs, {}); }},
    {"swap", [](Collection &c) { return c.SwapItemsOnRows(Author1 - 1, Author2 - 1, {0}); }},
    {"undo", [](Collection &c) {
         writeLines(c.undoFilePath(), {titleLine(u"元"_qs)});
         return c.RestoreUndoCopy();
     }},
};

} // namespace

TEST(Collection, ShiftJisFileLoadsAndIsWrittenBackAsUtf16)
{
    Folder f;
    ASSERT_TRUE(QFile::copy(QStringLiteral(KORVEL_TEST_DATA "/sjis-folder/BaseData.dat"), f.dataFile()));
    const LoadResult r = f.col.LoadCollection();
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.encoding, TextEncoding::Cp932);
    ASSERT_EQ(f.col.size(), 3);
    const TBase &first = f.col.rows()[0];
    EXPECT_EQ(first.item(Title), u"髙橋くんの①日記");
    EXPECT_EQ(first.item(Publication), u"㈱文藝社");
    EXPECT_EQ(first.item(Memo), u"一行目\r\n二行目～");
    EXPECT_EQ(f.col.rows()[1].item(UKNO), u"0"); // "-----"
    EXPECT_EQ(f.col.rows()[2].item(UKNO), u"0"); // empty
    EXPECT_EQ(f.col.rows()[2].item(Title), u"ｶﾀｶﾅの本");

    ASSERT_TRUE(f.col.AppendRow(titleLine(u"新刊"_qs)));
    QFile file(f.dataFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(2) == QByteArray("\xFF\xFE", 2));
    file.close();
    Folder again;
    again.col.setDataDir(f.tmp.path());
    const LoadResult r2 = again.col.LoadCollection();
    EXPECT_EQ(r2.encoding, TextEncoding::Utf16LE);
    ASSERT_EQ(again.col.size(), 4);
    EXPECT_TRUE(again.col.rows()[0] == f.col.rows()[0]);
    EXPECT_EQ(again.col.rows()[3].item(Title), u"新刊");
}

TEST(Collection, ChangeByAnotherWriterIsRefusedAndReloaded)
{
    for (bool sameSecond : {false, true}) {
        Folder f;
        f.seed(2);
        const QStringList theirs{titleLine(u"他の本"_qs), titleLine(u"本0"_qs), titleLine(u"本1"_qs)};
        if (sameSecond)
            rewriteWithinSameSecond(f.dataFile(), theirs);
        else
            ASSERT_TRUE(writeLines(f.dataFile(), theirs));
        EXPECT_FALSE(f.col.AppendRow(titleLine(u"私の本"_qs))) << sameSecond;
        EXPECT_EQ(f.prompts.texts(), QStringList{kFresh});
        EXPECT_EQ(f.reloads, 1);
        EXPECT_EQ(f.titles(), (QStringList{u"他の本"_qs, u"本0"_qs, u"本1"_qs}));
        EXPECT_EQ(f.fileTitles(), f.titles());
        // After the reload our stamp is current again and the next change lands.
        f.prompts.clear();
        EXPECT_TRUE(f.col.AppendRow(titleLine(u"私の本"_qs)));
        EXPECT_TRUE(f.prompts.shown.empty());
        EXPECT_EQ(f.fileTitles().size(), 4);
    }
}

TEST(Collection, LostFileIsRecoveredFromMemory)
{
    Folder f;
    f.seed(3);
    ASSERT_TRUE(writeLines(f.dataFile(), {})); // emptied behind our back
    ASSERT_TRUE(f.col.AppendRow(titleLine(u"追加"_qs)));
    EXPECT_EQ(f.prompts.texts(), (QStringList{kLost, kRecovered}));
    EXPECT_EQ(f.fileTitles(), (QStringList{u"本0"_qs, u"本1"_qs, u"本2"_qs, u"追加"_qs}));

    // A missing file is recovered the same way.
    f.prompts.clear();
    ASSERT_TRUE(QFile::remove(f.dataFile()));
    ASSERT_TRUE(f.col.ReplaceRow(titleLine(u"差替"_qs), 2));
    EXPECT_EQ(f.prompts.texts(), (QStringList{kLost, kRecovered}));
    EXPECT_EQ(f.fileTitles(), (QStringList{u"本0"_qs, u"本1"_qs, u"差替"_qs, u"追加"_qs}));

    // At close an emptied file is restored too.
    f.prompts.clear();
    ASSERT_TRUE(QFile::resize(f.dataFile(), 0));
    f.col.CheckDataFileOnClose();
    EXPECT_EQ(f.prompts.texts(), (QStringList{kLost, kRecovered}));
    EXPECT_EQ(f.fileTitles().size(), 4);
}

TEST(Collection, RecoveryThatCannotWriteChangesNothing)
{
    Folder f;
    f.seed(2);
    ASSERT_TRUE(QDir(f.tmp.path()).removeRecursively()); // the folder itself is gone
    EXPECT_FALSE(f.col.AppendRow(titleLine(u"追加"_qs)));
    EXPECT_EQ(f.prompts.texts(), (QStringList{kLost, kRecoverFailed}));
    EXPECT_EQ(f.col.size(), 2);
    // Nothing was written, so the stored stamp is still that of our last read.
    EXPECT_FALSE(f.col.storedStamp().isEmpty());
}

TEST(Collection, DeleteReviseSwapAndSet)
{
    Folder f;
    f.seed(7);
    ASSERT_TRUE(f.col.DeleteRows({5, 2}));
    EXPECT_EQ(f.titles(), (QStringList{u"本0"_qs, u"本1"_qs, u"本3"_qs, u"本4"_qs, u"本6"_qs}));
    for (int i = 0; i < f.col.size(); ++i) EXPECT_EQ(f.col.rows()[size_t(i)].BRNO, i);
    EXPECT_EQ(f.fileTitles(), f.titles());

    f.prompts.clear();
    ASSERT_TRUE(f.col.ReviseItemOnRows(FirstY - 1, u"2010/04/01"_qs, {0, 3}));
    EXPECT_EQ(f.prompts.texts(), QStringList{u"完了しました"_qs});
    EXPECT_EQ(ItemValue(f.col.rows()[3], FirstY, ItemMode::Display), u"2010/04/01");
    EXPECT_EQ(ItemValue(f.col.rows()[1], FirstY, ItemMode::Display), QString());

    // A date that is no calendar date is refused with a warning, not cleared.
    f.prompts.clear();
    EXPECT_FALSE(f.col.ReviseItemOnRows(FirstY - 1, u"2001/02/29"_qs, {0}));
    EXPECT_EQ(f.prompts.shown.size(), 1u);
    EXPECT_EQ(f.prompts.shown[0].kind, u"warning");
    EXPECT_EQ(ItemValue(f.col.rows()[0], FirstY, ItemMode::Display), u"2010/04/01");

    ASSERT_TRUE(f.col.ReviseItemOnRows(EditionY - 1, u"1999/12/31"_qs, {0}));
    ASSERT_TRUE(f.col.SwapItemsOnRows(FirstY - 1, EditionY - 1, {0}));
    EXPECT_EQ(ItemValue(f.col.rows()[0], FirstY, ItemMode::Display), u"1999/12/31");
    EXPECT_EQ(ItemValue(f.col.rows()[0], EditionY, ItemMode::Display), u"2010/04/01");

    f.prompts.clear();
    ASSERT_TRUE(f.col.SetItemOnRows(UKNO - 1, u"12"_qs, {1, 2}));
    EXPECT_TRUE(f.prompts.shown.empty());
    EXPECT_EQ(f.col.rows()[2].item(UKNO), u"12");
    ASSERT_TRUE(f.col.SetItemOnRows(Title - 1, QString(), {}));

    Folder reread;
    reread.col.setDataDir(f.tmp.path());
    ASSERT_TRUE(reread.col.LoadCollection().ok);
    for (int i = 0; i < f.col.size(); ++i) EXPECT_TRUE(reread.col.rows()[size_t(i)] == f.col.rows()[size_t(i)]) << i;
}

TEST(Collection, FailedWriteIsToldAndMemoryFollowsTheFile)
{
    for (const bool namedOnly : {false, true}) {
        SCOPED_TRACE(namedOnly ? "named from the start" : "nameless while written");
        FileWriteHooks hooks;
        hooks.namedTemporaryOnly = namedOnly;
        setFileWriteHooksForTesting(hooks);
        Folder f;
        f.seed(50);
        // A file size limit makes the write itself fail (root ignores permissions).
        struct rlimit old {};
        getrlimit(RLIMIT_FSIZE, &old);
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        small.rlim_cur = 1024;
        setrlimit(RLIMIT_FSIZE, &small);
        const bool ok = f.col.AppendRow(titleLine(u"入らない本"_qs));
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        setFileWriteHooksForTesting({});

        EXPECT_FALSE(ok);
        ASSERT_EQ(f.prompts.shown.size(), 1u);
        EXPECT_EQ(f.prompts.shown[0].kind, u"error");
        EXPECT_TRUE(f.prompts.shown[0].text.startsWith(u"データの書き込みに失敗しました。"));
        // The cut-short write is named as such, never as an unknown error.
        EXPECT_TRUE(f.prompts.shown[0].text.contains(u"ディスクの空き容量が不足しているか、書き込みが途中で失敗しました"));
        EXPECT_FALSE(f.prompts.shown[0].text.contains(u"Unknown error"));
        EXPECT_EQ(QDir(f.tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"BaseData.dat"_qs}); // no temporary left
        EXPECT_EQ(f.reloads, 1);
        EXPECT_EQ(f.col.size(), 50);
        EXPECT_EQ(f.fileTitles(), f.titles());
    }
}

TEST(Collection, LoadStopsAtABadLine)
{
    Folder f;
    ASSERT_TRUE(writeLines(f.dataFile(), {titleLine(u"良い"_qs), u"a,b,c"_qs, titleLine(u"後"_qs)}));
    const LoadResult r = f.col.LoadCollection();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(f.col.size(), 1);
    EXPECT_EQ(f.prompts.texts(), QStringList{u"エラーが発生しました\r\n"_qs + f.dataFile()
                                             + u"\r\n1番目のデータを確認してください\r\n\r\na,b,c"_qs});
}

TEST(Collection, DownloadFileGetsLookupDefaults)
{
    Folder f;
    IniFile ini(QDir(f.tmp.path()).filePath(u"Setting.ini"_qs));
    ini.writeString(u"Entry"_qs, u"PurachaseSet"_qs, u"未購入"_qs);
    ini.writeBool(u"Entry"_qs, u"DateOutSet"_qs, true);
    ASSERT_TRUE(ini.save());
    const QString temp = QDir(f.tmp.path()).filePath(u"Temp.dat"_qs);
    ASSERT_TRUE(writeLines(temp, {line({{Title, u"検索結果"_qs}, {Purachase, u"購入"_qs}})}));
    f.col.setDownloadFilePath(temp);
    ASSERT_TRUE(f.col.LoadDownloadRows().ok);
    ASSERT_EQ(f.col.downloadRows().size(), 1u);
    const TBase &r = f.col.downloadRows()[0];
    EXPECT_EQ(r.item(Purachase), u"未購入");
    EXPECT_EQ(r.item(Tax1), u"0");
    EXPECT_EQ(r.item(Read), u"既読");
    EXPECT_EQ(r.item(Date4Y), QDate::currentDate().toString(u"yyyy"_qs));

    ASSERT_TRUE(writeLines(temp, {titleLine(u"a"_qs), u"x,y"_qs}));
    EXPECT_FALSE(f.col.LoadDownloadRows().ok);
    EXPECT_EQ(f.prompts.texts().last(), u"エラーが発生しました\r\n2件中2件目\r\n読込に失敗しまし\r\n\r\nx,y"_qs);
}

TEST(Collection, CopyRefusesTheSameFileUnderAnotherName)
{
    Folder f;
    f.seed(2);
    const QString alias = f.tmp.path() + u"/./BaseData.dat"_qs;
    EXPECT_FALSE(f.col.CopyDataFile(f.dataFile(), alias));
    EXPECT_EQ(f.prompts.texts(), QStringList{u"保存元ファイルと保存先ファイルが同じです"_qs});
    EXPECT_EQ(f.fileTitles().size(), 2);
    EXPECT_FALSE(f.col.CopyDataFile(f.tmp.path() + u"/missing.dat"_qs, f.col.undoFilePath()));
    EXPECT_TRUE(f.col.SaveUndoCopy());
    EXPECT_TRUE(QFile::exists(f.col.undoFilePath()));
}

TEST(Collection, WriteRowFileEncodingsAndEmptyList)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(u"out.csv"_qs);
    ASSERT_TRUE(writeLines(path, {u"keep"_qs}));
    EXPECT_TRUE(WriteRowFile({}, nullptr, path, u"UTF8"_qs, false));
    EXPECT_EQ(readLines(path), QStringList{u"keep"_qs});

    Rows rows(1);
    rows[0].setItem(Title, u"日本語①"_qs);
    const std::pair<QString, TextEncoding> cases[] = {{u"SHIFTJIS"_qs, TextEncoding::Cp932},
        {u"UTF8"_qs, TextEncoding::Utf8}, {u"UNICODE"_qs, TextEncoding::Utf16LE}, {u"whatever"_qs, TextEncoding::Utf16LE}};
    for (const auto &[name, enc] : cases) {
        ASSERT_TRUE(WriteRowFile(rows, nullptr, path, name, false));
        TextEncoding got;
        const QStringList l = readLines(path, &got);
        EXPECT_EQ(got, enc) << name.toStdString();
        ASSERT_EQ(l.size(), 1);
        EXPECT_TRUE(l[0].contains(u"日本語①")) << name.toStdString();
    }
}

TEST(LineFiles, AppendReplaceDeleteAndConvert)
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(u"DirList.dat"_qs);
    EXPECT_TRUE(AppendLine(path, u"Default,/data"_qs)); // creates the file
    EXPECT_TRUE(AppendLine(path, u"蔵書,/books"_qs));
    EXPECT_TRUE(AppendLine(path, u"漫画,/comics"_qs));
    EXPECT_TRUE(ReplaceLine(path, u"本,/books2"_qs, 1));
    EXPECT_TRUE(DeleteLine(path, 0));
    EXPECT_FALSE(DeleteLine(path, 5));
    TextEncoding enc;
    EXPECT_EQ(readLines(path, &enc), (QStringList{u"本,/books2"_qs, u"漫画,/comics"_qs}));
    EXPECT_EQ(enc, TextEncoding::Utf16LE);

    const QString sjis = tmp.filePath(u"Kategorie.dat"_qs);
    {
        QFile f(sjis);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(encodeText(u"①作者別,6,,,,\r\n"_qs, TextEncoding::Cp932));
    }
    EXPECT_TRUE(ConvertToUnicode(sjis));
    EXPECT_EQ(readLines(sjis, &enc), QStringList{u"①作者別,6,,,,"_qs});
    EXPECT_EQ(enc, TextEncoding::Utf16LE);
}

TEST(Collection, UndoPutsTheCopyBack)
{
    Folder f;
    f.seed(3);
    f.prompts.script = {Prompts::Answer::Ok};
    EXPECT_FALSE(f.col.RestoreUndoCopy()); // no copy yet
    EXPECT_EQ(f.prompts.texts(), QStringList{u"元に戻すためのデータ「Undo.dat」ファイルが見つかりません。\r\n"
                                             u"データを元に戻すことは出来ませんでした。"_qs});
    ASSERT_TRUE(f.col.SaveUndoCopy());
    const QByteArray saved = fileBytes(f.dataFile());
    EXPECT_EQ(fileBytes(f.col.undoFilePath()), saved);
    ASSERT_TRUE(f.col.SetItemOnRows(Title - 1, u"変更後"_qs, {0, 1, 2}));
    // The change replaced the data file; the copy still holds the old state.
    EXPECT_EQ(fileBytes(f.col.undoFilePath()), saved);

    f.prompts.clear();
    f.prompts.script = {Prompts::Answer::Cancel};
    EXPECT_FALSE(f.col.RestoreUndoCopy());
    EXPECT_EQ(f.titles(), (QStringList{u"変更後"_qs, u"変更後"_qs, u"変更後"_qs}));

    f.prompts.script = {Prompts::Answer::Ok};
    EXPECT_TRUE(f.col.RestoreUndoCopy());
    EXPECT_EQ(f.titles(), (QStringList{u"本0"_qs, u"本1"_qs, u"本2"_qs}));
    EXPECT_EQ(f.fileTitles(), f.titles());
    EXPECT_TRUE(f.col.AppendRow(titleLine(u"後"_qs))); // the stamp is current again
}

TEST(Collection, RawValuesCannotSplitALine)
{
    Folder f;
    f.seed(2);
    // A value taken from a decoded row (a tree node's text) still holds its
    // line break and comma; the file must keep one line per row.
    ASSERT_TRUE(f.col.SetItemOnRows(BaseNote2 - 1, u"一行目\r\n二行目, 続き"_qs, {0}));
    ASSERT_TRUE(f.col.SetItemOnRows(Kind - 1, u"a\nb"_qs, {1}));
    EXPECT_EQ(readLines(f.dataFile()).size(), 2);
    EXPECT_EQ(f.col.rows()[0].item(BaseNote2), u"一行目\r\n二行目， 続き");
    EXPECT_EQ(f.col.rows()[1].item(Kind), u"a b");

    f.prompts.clear();
    QString broken = titleLine(u"x"_qs);
    broken.insert(3, u"\r\n"_qs);
    EXPECT_FALSE(f.col.AppendRow(broken));
    EXPECT_EQ(f.prompts.shown.size(), 1u);
    EXPECT_EQ(readLines(f.dataFile()).size(), 2);
}

// --- a data file that cannot be read whole is never written ---------------

TEST(Collection, UnreadableDataFileIsNeverWritten)
{
    struct Case {
        const char *name;
        std::function<void(Folder &)> make;
    };
    std::vector<Case> cases = {
        {"directory", [](Folder &f) { ASSERT_TRUE(QDir().mkdir(f.dataFile())); }},
        {"symlink loop", [](Folder &f) {
             ASSERT_EQ(::symlink("BaseData.dat", QFile::encodeName(f.dataFile()).constData()), 0);
         }},
        {"fifo", [](Folder &f) { ASSERT_EQ(::mkfifo(QFile::encodeName(f.dataFile()).constData(), 0600), 0); }},
        {"device", [](Folder &f) { ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(f.dataFile()).constData()), 0); }},
        {"too large", [](Folder &f) {
             ASSERT_TRUE(writeLines(f.dataFile(), {titleLine(u"本"_qs)}));
             ASSERT_TRUE(QFile::resize(f.dataFile(), kMaxReadBytes + 2)); // sparse: costs no disk
         }},
    };
    if (::geteuid() != 0) // root reads a file of mode 000 anyway
        cases.push_back({"no permission", [](Folder &f) {
            ASSERT_TRUE(writeLines(f.dataFile(), {titleLine(u"本"_qs)}));
            ASSERT_EQ(::chmod(QFile::encodeName(f.dataFile()).constData(), 0200), 0);
        }});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Folder f;
        c.make(f);
        struct stat before {};
        ::lstat(QFile::encodeName(f.dataFile()).constData(), &before);

        const LoadResult r = f.col.LoadCollection();
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.unreadable());
        EXPECT_TRUE(f.col.isReadOnly());
        ASSERT_EQ(f.prompts.shown.size(), 1u);
        EXPECT_EQ(f.prompts.shown[0].kind, u"error");
        EXPECT_TRUE(f.prompts.shown[0].text.startsWith(u"データファイルを読み込めませんでした。\r\n"_qs + f.dataFile()));

        for (const NamedChange &change : kChanges) {
            f.prompts.clear();
            EXPECT_FALSE(change.run(f.col)) << change.name;
            EXPECT_EQ(f.prompts.shown.size(), 1u) << change.name; // told, once
        }
        EXPECT_EQ(f.col.lastWriteStatus(), Collection::WriteStatus::ReadOnly);
        f.col.CheckDataFileOnClose();
        struct stat after {};
        ::lstat(QFile::encodeName(f.dataFile()).constData(), &after);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_EQ(after.st_size, before.st_size);
        ::chmod(QFile::encodeName(f.dataFile()).constData(), 0600);
    }
}

TEST(Collection, ReadErrorPartWayLoadsNothingAndWritesNothing)
{
    Folder f;
    QStringList lines;
    for (int i = 0; i < 20000; ++i) lines << titleLine(u"本%1"_qs.arg(i));
    ASSERT_TRUE(writeLines(f.dataFile(), lines));
    const QByteArray bytes = fileBytes(f.dataFile());
    {
        // A failing disk: the second megabyte cannot be read.
        ReadHooksScope hooks({[](const QString &, qint64 offset) { return offset > 0 ? EIO : 0; }, {}});
        const LoadResult r = f.col.LoadCollection();
        EXPECT_TRUE(r.unreadable());
        EXPECT_EQ(f.col.size(), 0);
        EXPECT_FALSE(f.col.AppendRow(titleLine(u"新"_qs)));
    }
    EXPECT_EQ(fileBytes(f.dataFile()), bytes);

    // The same fault during a change's own read of the file.
    ASSERT_TRUE(f.col.LoadCollection().ok);
    f.prompts.clear();
    {
        ReadHooksScope hooks({[](const QString &, qint64 offset) { return offset > 0 ? EIO : 0; }, {}});
        EXPECT_FALSE(f.col.AppendRow(titleLine(u"新"_qs)));
        EXPECT_FALSE(f.col.DeleteRows({1, 2}));
    }
    EXPECT_EQ(f.col.lastWriteStatus(), Collection::WriteStatus::ReadFailed);
    EXPECT_EQ(f.prompts.shown.size(), 2u);
    EXPECT_TRUE(f.prompts.texts().first().contains(f.dataFile()));
    EXPECT_EQ(f.col.size(), 20000);
    EXPECT_EQ(fileBytes(f.dataFile()), bytes);
    EXPECT_TRUE(f.col.AppendRow(titleLine(u"新"_qs))); // a sound read goes on as usual
}

TEST(Collection, PartlyLoadedFileRefusesEveryChange)
{
    Folder f;
    // The empty line counts: the bad line is the file's fourth, position 3.
    ASSERT_TRUE(writeLines(f.dataFile(), {titleLine(u"良い"_qs), QString(), titleLine(u"次"_qs), u"a,b,c"_qs,
                                          titleLine(u"後"_qs)}));
    const QByteArray bytes = fileBytes(f.dataFile());
    EXPECT_FALSE(f.col.LoadCollection().ok);
    EXPECT_EQ(f.prompts.texts(), QStringList{u"エラーが発生しました\r\n"_qs + f.dataFile()
                                             + u"\r\n3番目のデータを確認してください\r\n\r\na,b,c"_qs});
    ASSERT_EQ(f.col.size(), 2);
    EXPECT_TRUE(f.col.isReadOnly());
    int announced = 0;
    QObject::connect(&f.col, &Collection::rowsChanged, [&announced] { ++announced; });
    for (const NamedChange &change : kChanges) {
        f.prompts.clear();
        EXPECT_FALSE(change.run(f.col)) << change.name;
        EXPECT_EQ(announced, 0) << change.name;
        ASSERT_EQ(f.prompts.shown.size(), 1u) << change.name;
        EXPECT_TRUE(f.prompts.shown[0].text.contains(u"3番目のデータを修正"_qs)) << change.name;
        EXPECT_TRUE(f.prompts.shown[0].text.contains(f.dataFile())) << change.name;
    }
    EXPECT_EQ(fileBytes(f.dataFile()), bytes);
    EXPECT_EQ(f.col.size(), 2);

    // Once the line is repaired and the file reloaded, changes work again.
    ASSERT_TRUE(writeLines(f.dataFile(), {titleLine(u"良い"_qs), titleLine(u"次"_qs), titleLine(u"後"_qs)}));
    ASSERT_TRUE(f.col.LoadCollection().ok);
    EXPECT_FALSE(f.col.isReadOnly());
    EXPECT_TRUE(f.col.AppendRow(titleLine(u"新"_qs)));
}

// --- every change announces what it did ---------------------------------

TEST(Collection, EachChangeAnnouncesItsRowsOnce)
{
    using Kind = RowsChange::Kind;
    struct Case {
        const char *name;
        std::function<bool(Collection &)> run;
        std::vector<std::pair<Kind, std::vector<int>>> announced;
    };
    const Case cases[] = {
        {"append", [](Collection &c) { return c.AppendRow(titleLine(u"新"_qs)); }, {{Kind::Appended, {5}}}},
        {"replace", [](Collection &c) { return c.ReplaceRow(titleLine(u"差替"_qs), 2); }, {{Kind::Replaced, {2}}}},
        {"delete, unsorted and twice", [](Collection &c) { return c.DeleteRows({3, 1, 3}); },
         {{Kind::Removed, {1, 3}}}},
        {"revise", [](Collection &c) { return c.ReviseItemOnRows(Publication - 1, u"版元"_qs, {4, 0}); },
         {{Kind::Replaced, {4, 0}}}},
        {"set on no row", [](Collection &c) { return c.SetItemOnRows(UKNO - 1, u"3"_qs, {}); }, {}},
        {"import", [](Collection &c) { return c.ImportRows({{1, titleLine(u"上書"_qs)}}, {titleLine(u"追"_qs)}); },
         {{Kind::Replaced, {1}}, {Kind::Appended, {5}}}},
        {"reorder", [](Collection &c) { return c.ReorderRows({4, 3, 2, 1, 0}); },
         {{Kind::Reordered, {4, 3, 2, 1, 0}}}},
        {"reload", [](Collection &c) { return c.LoadCollection().ok; }, {{Kind::Reloaded, {}}}},
        // A save that revises other volumes too is one sequence.
        {"held sequence", [](Collection &c) {
             const Collection::Operation held(c);
             return c.ReplaceRow(titleLine(u"甲"_qs), 0) && c.DeleteRows({4});
         },
         {{Kind::Replaced, {0}}, {Kind::Removed, {4}}}},
    };
    for (const Case &tc : cases) {
        Folder f;
        f.seed(5);
        std::vector<std::pair<Kind, std::vector<int>>> got;
        bool midway = false;
        QObject::connect(&f.col, &Collection::rowsChanged, [&](const RowsChange &c) {
            got.emplace_back(c.kind, c.rows);
            // Announced with memory and file already in their new state.
            midway = midway || f.fileTitles() != f.titles();
        });
        ASSERT_TRUE(tc.run(f.col)) << tc.name;
        EXPECT_EQ(got, tc.announced) << tc.name;
        EXPECT_FALSE(midway) << tc.name;
    }
}

TEST(Collection, RowsChangeCarriesRowNumbersOver)
{
    using Kind = RowsChange::Kind;
    struct Case {
        RowsChange change;
        std::vector<int> before, after;
    };
    const Case cases[] = {
        {{Kind::Appended, {5}}, {4, 0, 2}, {4, 0, 2}},
        {{Kind::Replaced, {0, 2}}, {2, 0}, {2, 0}},
        {{Kind::Removed, {1, 3}}, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3}},
        {{Kind::Removed, {0}}, {3, 0, 1}, {2, 0}},
        {RowsChange::reordered({2, 0, 1}), {0, 1, 2}, {1, 2, 0}},
        {{Kind::Reloaded, {}}, {0, 1}, {}},
    };
    for (const Case &tc : cases) {
        std::vector<int> list = tc.before;
        tc.change.renumber(list);
        EXPECT_EQ(list, tc.after) << int(tc.change.kind);
    }
    EXPECT_EQ(RowsChange(Kind::Removed, {1, 3}).renumbered(3), -1);
    EXPECT_EQ(RowsChange(Kind::Removed, {1, 3}).renumbered(-1), -1);
    EXPECT_EQ(RowsChange::reordered({2, 0, 1}).renumbered(7), -1);
}

// --- the stored stamp describes what this copy read or wrote --------------

TEST(Collection, EarlyEndedOperationKeepsAnotherCopysWrite)
{
    const std::pair<const char *, std::function<void(Collection &)>> earlyEnds[] = {
        {"rejected date", [](Collection &c) { EXPECT_FALSE(c.ReviseItemOnRows(FirstY - 1, u"2001/02/29"_qs, {0})); }},
        {"bad row index", [](Collection &c) { EXPECT_FALSE(c.ReplaceRow(titleLine(u"x"_qs), 9)); }},
        {"bad line", [](Collection &c) { EXPECT_FALSE(c.AppendRow(u"a,b"_qs)); }},
        {"bad delete", [](Collection &c) { EXPECT_FALSE(c.DeleteRows({7})); }},
    };
    for (const auto &[name, earlyEnd] : earlyEnds) {
        SCOPED_TRACE(name);
        Folder f;
        f.seed(2);
        // Another copy appends its row ...
        ASSERT_TRUE(writeLines(f.dataFile(), {titleLine(u"本0"_qs), titleLine(u"本1"_qs), titleLine(u"他の本"_qs)}));
        // ... this copy's operation ends early, then it appends and edits.
        earlyEnd(f.col);
        f.prompts.clear();
        EXPECT_FALSE(f.col.AppendRow(titleLine(u"私の本"_qs)));
        EXPECT_EQ(f.prompts.texts(), QStringList{kFresh});
        EXPECT_TRUE(f.col.AppendRow(titleLine(u"私の本"_qs)));
        EXPECT_TRUE(f.col.ReplaceRow(titleLine(u"私の差替"_qs), 0));
        EXPECT_EQ(f.fileTitles(), (QStringList{u"私の差替"_qs, u"本1"_qs, u"他の本"_qs, u"私の本"_qs}));
    }
}

TEST(Collection, StampDescribesTheBytesRead)
{
    // Another copy writes while this copy reads: in place (the reader sees
    // the descriptor change and reads again) or by replacing the file (the
    // reader keeps the old file's bytes and stamp, and the next change is
    // refused). Either way the other copy's row survives our next change.
    for (bool inPlace : {true, false}) {
        SCOPED_TRACE(inPlace ? "in place" : "replaced");
        Folder f;
        f.seed(2);
        const QStringList theirs{titleLine(u"本0"_qs), titleLine(u"本1"_qs), titleLine(u"他の本"_qs)};
        int calls = 0;
        {
            ReadHooksScope hooks({{}, [&](const QString &path) {
                                      if (calls++) return;
                                      if (inPlace) {
                                          QFile out(path);
                                          ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Append));
                                          out.write(encodeText(theirs.last() + u"\r\n"_qs, TextEncoding::Utf16LE).mid(2));
                                      } else {
                                          ASSERT_TRUE(writeLines(path, theirs));
                                      }
                                  }});
            ASSERT_TRUE(f.col.LoadCollection().ok);
        }
        EXPECT_EQ(f.col.size(), inPlace ? 3 : 2);
        f.prompts.clear();
        const bool replaced = f.col.ReplaceRow(titleLine(u"私の差替"_qs), 1);
        EXPECT_EQ(replaced, inPlace);
        if (!inPlace) {
            EXPECT_EQ(f.prompts.texts(), QStringList{kFresh});
            ASSERT_TRUE(f.col.ReplaceRow(titleLine(u"私の差替"_qs), 1));
        }
        EXPECT_EQ(f.fileTitles(), (QStringList{u"本0"_qs, u"私の差替"_qs, u"他の本"_qs}));
    }
}

TEST(Collection, FileShortenedByAnotherCopyIsRefusedAndOurRowsKept)
{
    Folder f;
    f.seed(6);
    // Another copy deleted four of the six rows.
    const QStringList theirs{titleLine(u"本0"_qs), titleLine(u"本5"_qs)};
    ASSERT_TRUE(writeLines(f.dataFile(), theirs));
    EXPECT_FALSE(f.col.DeleteRows({2}));
    EXPECT_EQ(f.col.lastWriteStatus(), Collection::WriteStatus::Refused);

    // Their deletion stands ...
    EXPECT_EQ(f.fileTitles(), (QStringList{u"本0"_qs, u"本5"_qs}));
    EXPECT_EQ(f.titles(), f.fileTitles());
    EXPECT_EQ(f.reloads, 1);
    // ... and our six rows are in a recovery file beside it, named to the user.
    const QStringList recovered = QDir(f.tmp.path()).entryList({u"BaseData.recovered-*.dat"_qs}, QDir::Files);
    ASSERT_EQ(recovered.size(), 1);
    EXPECT_TRUE(QRegularExpression(u"^BaseData\\.recovered-\\d{8}-\\d{6}\\.dat$"_qs).match(recovered[0]).hasMatch());
    const QString recoveredPath = QDir(f.tmp.path()).filePath(recovered[0]);
    ASSERT_EQ(f.prompts.shown.size(), 2u);
    EXPECT_TRUE(f.prompts.shown[0].text.contains(recoveredPath));
    EXPECT_EQ(f.prompts.shown[1].text, kFresh);
    Rows rows;
    ASSERT_TRUE(readRowFile(recoveredPath, rows).ok);
    EXPECT_EQ(rows.size(), 6u);
    EXPECT_EQ(fileBytes(recoveredPath).left(2), QByteArray("\xFF\xFE", 2));
}

// --- the owner's reload runs after the write, not inside it ---------------

// A message box runs an event loop: none may be shown while the data file
// is locked for a change.
TEST(Collection, MessagesAreShownAfterTheLockIsReleased)
{
    struct LockProbe : test::RecordingPrompts {
        QString lockPath;
        int shownLocked = 0;
        void probe()
        {
            QLockFile l(lockPath);
            if (!l.tryLock(0)) ++shownLocked;
        }
        void error(const QString &t) override { probe(); RecordingPrompts::error(t); }
        void warning(const QString &t) override { probe(); RecordingPrompts::warning(t); }
        void information(const QString &t) override { probe(); RecordingPrompts::information(t); }
    };
    QTemporaryDir tmp;
    LockProbe prompts;
    Collection col(prompts);
    col.setDataDir(tmp.path());
    prompts.lockPath = col.dataFilePath() + u".lock"_qs;
    ASSERT_TRUE(writeLines(col.dataFilePath(), {titleLine(u"a"_qs), titleLine(u"b"_qs), titleLine(u"c"_qs)}));
    ASSERT_TRUE(col.LoadCollection().ok);

    ASSERT_TRUE(writeLines(col.dataFilePath(), {})); // lost: recovered with two messages
    EXPECT_TRUE(col.AppendRow(titleLine(u"d"_qs)));
    ASSERT_TRUE(writeLines(col.dataFilePath(), {titleLine(u"x"_qs)})); // shortened by another copy
    EXPECT_FALSE(col.DeleteRows({0}));
    EXPECT_TRUE(col.ReviseItemOnRows(Publication - 1, u"版元"_qs, {0}));
    EXPECT_EQ(prompts.shown.size(), 5u); // recovery 2, recovery file + freshness, 完了しました
    EXPECT_EQ(prompts.shownLocked, 0);
}

TEST(Collection, ReloadRunsAfterTheWriteHasFinished)
{
    Folder f;
    f.seed(2);
    bool lockFree = false;
    int requests = 0;
    QObject::connect(&f.col, &Collection::reloadRequested, [&] { ++requests; });
    f.col.setReloadHandler([&] {
        ++f.reloads;
        QLockFile probe(f.dataFile() + u".lock"_qs);
        lockFree = probe.tryLock(0);
        f.col.LoadCollection();
    });
    ASSERT_TRUE(writeLines(f.dataFile(), {titleLine(u"他"_qs)}));
    EXPECT_FALSE(f.col.AppendRow(titleLine(u"新"_qs)));
    EXPECT_EQ(f.reloads, 1);
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(lockFree);
    EXPECT_EQ(f.titles(), QStringList{u"他"_qs});

    // With no handler, a connection takes the reload over; with neither,
    // the collection reloads itself.
    f.col.setReloadHandler({});
    ASSERT_TRUE(writeLines(f.dataFile(), {titleLine(u"他2"_qs)}));
    EXPECT_FALSE(f.col.AppendRow(titleLine(u"新"_qs)));
    EXPECT_EQ(requests, 2);
    EXPECT_EQ(f.titles(), QStringList{u"他"_qs}); // left to the receiver

    Folder lone;
    lone.col.setReloadHandler({});
    lone.seed(1);
    ASSERT_TRUE(writeLines(lone.dataFile(), {titleLine(u"他"_qs), titleLine(u"他2"_qs)}));
    EXPECT_FALSE(lone.col.AppendRow(titleLine(u"新"_qs)));
    EXPECT_EQ(lone.titles(), (QStringList{u"他"_qs, u"他2"_qs}));
}

// --- deleting many rows --------------------------------------------------

TEST(Collection, DeleteManyRowsKeepsTheRightRows)
{
    Folder f;
    f.seed(1000);
    std::vector<int> gone{999, 0};
    for (int i = 3; i < 1000; i += 7) gone.push_back(i);
    gone.push_back(3); // given twice
    ASSERT_TRUE(f.col.DeleteRows(gone));
    QStringList expected;
    for (int i = 0; i < 1000; ++i)
        if (i != 0 && i != 999 && (i < 3 || (i - 3) % 7 != 0)) expected << u"本%1"_qs.arg(i);
    EXPECT_EQ(f.titles(), expected);
    EXPECT_EQ(f.fileTitles(), expected);
    for (int i = 0; i < f.col.size(); ++i) ASSERT_EQ(f.col.rows()[size_t(i)].BRNO, i);
    EXPECT_TRUE(f.col.ReplaceRow(titleLine(u"最後"_qs), f.col.size() - 1)); // memory and file still agree
    EXPECT_EQ(f.fileTitles().last(), u"最後");
}

// --- files that are not ours to read or write -----------------------------

TEST(Collection, FifoSettingsFileDoesNotHang)
{
    QTemporaryDir tmp;
    const QString fifo = tmp.filePath(u"Setting.ini"_qs);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const DecodedText d = readTextFile(fifo);
    EXPECT_FALSE(d.exists);
    EXPECT_FALSE(d.readError.isEmpty());
    EXPECT_FALSE(ConvertToUnicode(fifo));
    EXPECT_FALSE(AppendLine(fifo, u"x"_qs)); // and is not replaced by a file of one line
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// --- temporary files: only proven leftovers of our own writes go --------

namespace {

void setAge(const QString &path, qint64 ageSecs)
{
    const struct timespec t {time(nullptr) - ageSecs, 0};
    const struct timespec times[2] = {t, t};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

QStringList temporariesOf(const QDir &dir, const QString &name)
{
    return dir.entryList({u"."_qs + name + u".korvel-tmp-*"_qs}, QDir::Files | QDir::Hidden);
}

// A write of `path` in a child process that reaches the rename and is then
// sent `signal` there, leaving its temporary as a real kill does. Returns
// the child's pid (stopped or dead).
pid_t interruptedWrite(const QString &path, const QByteArray &bytes, int signal, bool namedOnly)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        FileWriteHooks hooks;
        hooks.namedTemporaryOnly = namedOnly;
        hooks.beforeRename = [signal](const QString &) { ::raise(signal); };
        setFileWriteHooksForTesting(hooks);
        ::_exit(writeFileAtomic(path, bytes) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, WUNTRACED);
    EXPECT_TRUE(signal == SIGSTOP ? WIFSTOPPED(status) : WIFSIGNALED(status));
    return pid;
}

} // namespace

// A change removes what a write killed before its rename left behind (an
// hour old), and nothing else: not a younger one, not one a stopped write
// still holds, not the user's own files whatever their names, not a copy of
// a leftover under a name that claims another file's inode.
TEST(Collection, OnlyProvenTemporaryFilesAreRemoved)
{
    for (const bool namedOnly : {false, true}) {
        SCOPED_TRACE(namedOnly ? "named from the start" : "nameless while written");
        Folder f;
        f.seed(2);
        const QDir dir(f.tmp.path());
        const QByteArray before = fileBytes(f.dataFile());

        interruptedWrite(f.dataFile(), "killed long ago", SIGKILL, namedOnly);
        const QStringList killed = temporariesOf(dir, u"BaseData.dat"_qs);
        ASSERT_EQ(killed.size(), 1);
        EXPECT_EQ(fileBytes(dir.filePath(killed[0])), QByteArray("killed long ago"));
        EXPECT_EQ(fileBytes(f.dataFile()), before); // never renamed
        setAge(dir.filePath(killed[0]), 3600);

        interruptedWrite(f.dataFile(), "killed just now", SIGKILL, namedOnly);
        QStringList recent = temporariesOf(dir, u"BaseData.dat"_qs);
        recent.removeAll(killed[0]);
        ASSERT_EQ(recent.size(), 1);

        const QString settings = dir.filePath(u"Kategorie.dat"_qs);
        const pid_t stopped = interruptedWrite(settings, "still writing", SIGSTOP, namedOnly);
        const QStringList held = temporariesOf(dir, u"Kategorie.dat"_qs);
        ASSERT_EQ(held.size(), 1);
        setAge(dir.filePath(held[0]), 3600);

        const QString copy = u".BaseData.dat.korvel-tmp-"_qs
                             + killed[0].section(u"korvel-tmp-"_qs, 1).section(u'-', 0, 0) + u"-zzzzzz"_qs;
        ASSERT_TRUE(QFile::copy(dir.filePath(killed[0]), dir.filePath(copy)));
        const QStringList users{u"BaseData.dat.Bak001"_qs, u"BaseData.dat.abc123"_qs,
                                u"BaseData.dat.aB3xYz"_qs, u"BaseData.dat.backup"_qs,
                                u".BaseData.dat.korvel-new-abc123"_qs, copy};
        for (const QString &name : users) {
            if (name != copy) {
                QFile user(dir.filePath(name));
                ASSERT_TRUE(user.open(QIODevice::WriteOnly));
                user.write("mine");
            }
            setAge(dir.filePath(name), 3600);
        }

        ASSERT_TRUE(f.col.AppendRow(titleLine(u"新"_qs)));
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(killed[0])));
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(recent[0])));
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(held[0])));
        for (const QString &name : users) EXPECT_TRUE(QFileInfo::exists(dir.filePath(name))) << name.toStdString();

        // The stopped write goes on and finishes its own file.
        ::kill(stopped, SIGCONT);
        int status = 0;
        ::waitpid(stopped, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(fileBytes(settings), QByteArray("still writing"));
        EXPECT_TRUE(temporariesOf(dir, u"Kategorie.dat"_qs).isEmpty());
        EXPECT_EQ(f.fileTitles(), (QStringList{u"本0"_qs, u"本1"_qs, u"新"_qs}));
    }
}

// --- the reader's size limit ---------------------------------------------

namespace {
struct ReadLimitScope {
    explicit ReadLimitScope(qint64 bytes) { setMaxReadBytesForTesting(bytes); }
    ~ReadLimitScope() { setMaxReadBytesForTesting(0); }
};
} // namespace

// A change that would take the data file past what the reader accepts is
// refused with the reason, and file and memory stay as they were; a file
// that reaches the limit exactly still opens, and changes that do not grow
// the file go on.
TEST(Collection, ChangeThatWouldPassTheReadLimitIsRefused)
{
    const NamedChange growing[] = {
        {"append", [](Collection &c) { return c.AppendRow(titleLine(u"新"_qs)); }},
        {"replace", [](Collection &c) { return c.ReplaceRow(titleLine(u"もっと長い題名の本"_qs), 0); }},
        {"revise", [](Collection &c) { return c.ReviseItemOnRows(Publication - 1, u"版元"_qs, {0, 1}); }},
        {"import", [](Collection &c) { return c.ImportRows({}, {titleLine(u"取込"_qs)}); }},
    };
    for (const NamedChange &change : growing) {
        SCOPED_TRACE(change.name);
        Folder f;
        f.seed(3);
        const QByteArray before = fileBytes(f.dataFile());
        {
            ReadLimitScope limit(before.size());
            f.prompts.clear();
            EXPECT_FALSE(change.run(f.col));
            EXPECT_EQ(f.col.lastWriteStatus(), Collection::WriteStatus::WriteFailed);
            ASSERT_EQ(f.prompts.shown.size(), 1u);
            EXPECT_EQ(f.prompts.shown[0].kind, u"error");
            EXPECT_TRUE(f.prompts.shown[0].text.startsWith(
                u"データファイルが読み込める大きさの上限を超えるため、変更を中止しました。データファイルは変更していません。\r\n"_qs
                + f.dataFile()))
                << f.prompts.shown[0].text.toStdString();
            EXPECT_TRUE(f.prompts.shown[0].text.contains(u"（上限 %1 バイト）"_qs.arg(before.size())));
            EXPECT_EQ(fileBytes(f.dataFile()), before);
            EXPECT_EQ(f.titles(), (QStringList{u"本0"_qs, u"本1"_qs, u"本2"_qs}));
            EXPECT_EQ(f.reloads, 0);
            // Deleting still works under the same limit.
            EXPECT_TRUE(f.col.DeleteRows({2}));
        }
        const QByteArray shorter = fileBytes(f.dataFile());
        ASSERT_TRUE(change.run(f.col)); // the size it needs, to find the limit that just fits
        const qint64 needed = QFileInfo(f.dataFile()).size();
        ASSERT_TRUE(writeFileAtomic(f.dataFile(), shorter));
        ASSERT_TRUE(f.col.LoadCollection().ok);
        ReadLimitScope limit(needed);
        EXPECT_TRUE(change.run(f.col));
        Rows rows;
        EXPECT_TRUE(readRowFile(f.dataFile(), rows).ok);
        EXPECT_EQ(rows.size(), size_t(f.col.size()));
    }

    // Rows recovered from memory are held to the same limit.
    Folder f;
    f.seed(3);
    ASSERT_TRUE(writeLines(f.dataFile(), {})); // emptied behind our back
    ReadLimitScope limit(100);
    EXPECT_FALSE(f.col.AppendRow(titleLine(u"新"_qs)));
    EXPECT_TRUE(f.prompts.texts().contains(kRecoverFailed));
    EXPECT_EQ(QFileInfo(f.dataFile()).size(), 2); // the byte-order mark it had
}

// --- the write lock ------------------------------------------------------

// A holder of the write lock loads and changes without another writer in
// between; that writer waits for it instead of being refused at once, and
// then finds the file changed. One that waits in vain is refused as busy.
TEST(Collection, HeldWriteLockKeepsOtherWritersWaiting)
{
    Folder a;
    a.seed(2);
    test::RecordingPrompts otherPrompts;
    Collection other(otherPrompts);
    other.setDataDir(a.tmp.path());
    ASSERT_TRUE(other.LoadCollection().ok);

    ASSERT_TRUE(a.col.holdWriteLock());
    ASSERT_TRUE(a.col.LoadCollection().ok);
    bool otherDone = true;
    std::thread waiting([&] { otherDone = other.AppendRow(titleLine(u"他"_qs)); });
    QThread::msleep(300);
    EXPECT_TRUE(a.col.AppendRow(titleLine(u"先"_qs)));
    a.col.releaseWriteLock();
    waiting.join();
    EXPECT_FALSE(otherDone);
    EXPECT_EQ(other.lastWriteStatus(), Collection::WriteStatus::Refused);
    EXPECT_EQ(otherPrompts.texts(), QStringList{kFresh});
    EXPECT_EQ(a.fileTitles(), (QStringList{u"本0"_qs, u"本1"_qs, u"先"_qs}));

    ASSERT_TRUE(other.LoadCollection().ok);
    ASSERT_TRUE(a.col.holdWriteLock());
    otherPrompts.clear();
    EXPECT_FALSE(other.AppendRow(titleLine(u"他"_qs)));
    EXPECT_EQ(other.lastWriteStatus(), Collection::WriteStatus::Refused);
    EXPECT_EQ(otherPrompts.texts(), QStringList{DataFileLock::busyMessage(a.dataFile())});
    EXPECT_EQ(a.fileTitles(), (QStringList{u"本0"_qs, u"本1"_qs, u"先"_qs}));
    a.col.releaseWriteLock();
    EXPECT_TRUE(other.AppendRow(titleLine(u"他"_qs)));
}

// Files from other writers end their lines differently; a delete keeps the
// right rows whatever the line ends, and writes CR LF.
TEST(Collection, DeleteRowsKeepsTheRightRowsWhateverTheLineEnds)
{
    const std::pair<const char *, QString> styles[] = {
        {"crlf", u"\r\n"_qs}, {"lf", u"\n"_qs}, {"cr", u"\r"_qs}, {"crlf + empty lines", u"\r\n\r\n"_qs}};
    for (const auto &[name, sep] : styles) {
        for (bool lastEnded : {true, false}) {
            for (const std::vector<int> &gone : {std::vector<int>{0}, std::vector<int>{2}, std::vector<int>{4},
                                                 std::vector<int>{1, 3}}) {
                SCOPED_TRACE(testing::Message() << name << (lastEnded ? " ended" : " unended") << " first gone "
                                                << gone.front());
                Folder f;
                QString text;
                for (int i = 0; i < 5; ++i) text += titleLine(u"本%1"_qs.arg(i)) + (i < 4 || lastEnded ? sep : QString());
                QFile out(f.dataFile());
                ASSERT_TRUE(out.open(QIODevice::WriteOnly));
                out.write(encodeText(text, TextEncoding::Utf16LE));
                out.close();
                ASSERT_TRUE(f.col.LoadCollection().ok);
                ASSERT_TRUE(f.col.DeleteRows(gone));
                QStringList expected;
                for (int i = 0; i < 5; ++i)
                    if (std::find(gone.begin(), gone.end(), i) == gone.end()) expected << u"本%1"_qs.arg(i);
                EXPECT_EQ(f.titles(), expected);
                EXPECT_EQ(f.fileTitles(), expected);
                const QString written = readTextFile(f.dataFile()).text;
                EXPECT_EQ(written.count(u"\r\n"_qs), expected.size());
                EXPECT_TRUE(written.endsWith(u"\r\n"_qs));
            }
        }
    }
}

// The atomic write replaces the file a link points to (the link stays) and
// keeps the file's permissions.
TEST(Collection, AtomicWriteKeepsLinksAndPermissions)
{
    QTemporaryDir tmp;
    const QString real = tmp.filePath(u"real.dat"_qs);
    const QString link = tmp.filePath(u"BaseData.dat"_qs);
    ASSERT_TRUE(writeFileAtomic(real, "old"));
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0640), 0);
    ASSERT_EQ(::symlink("real.dat", QFile::encodeName(link).constData()), 0);
    FileStampInfo written;
    ASSERT_TRUE(writeFileAtomic(link, "new", nullptr, &written));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(fileBytes(real), QByteArray("new"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_TRUE(written.sameAs(fileStampInfo(real)));
}

namespace {

// Stands where the progress window stands: records what it is told and
// asks to stop once the work has reached `stopAt` percent.
struct ProgressRecorder : WorkProgress {
    int stopAt = 1000;
    int begins = 0, ends = 0;
    std::vector<std::pair<int, bool>> steps; // percent, canStop
    void begin() override { ++begins; }
    bool step(int percent, bool canStop) override
    {
        steps.emplace_back(percent, canStop);
        return !(canStop && percent >= stopAt);
    }
    void end() override { ++ends; }
};

QStringList folderEntries(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// A stop while the file is read, changed or written leaves the file, the
// rows and the folder as they were, and is told as a stop, not a failure.
TEST(Collection, StoppedChangeLeavesFileAndRowsAsTheyWere)
{
    for (const int stopAt : {0, 40, 56}) {
        for (const NamedChange &c : kChanges) {
            if (QByteArray(c.name) == "undo") continue; // puts a file back: nothing to stop
            SCOPED_TRACE(std::string(c.name) + " stopped at " + std::to_string(stopAt));
            Folder f;
            f.seed(3);
            ASSERT_TRUE(f.col.SaveUndoCopy());
            const QByteArray before = fileBytes(f.dataFile());
            const QStringList entries = folderEntries(f.tmp.path());
            int announced = 0;
            QObject::connect(&f.col, &Collection::rowsChanged, [&] { ++announced; });
            ProgressRecorder progress;
            progress.stopAt = stopAt;
            f.col.setWorkProgress(&progress);
            f.prompts.clear();

            EXPECT_FALSE(c.run(f.col));
            EXPECT_EQ(f.col.lastWriteStatus(), Collection::WriteStatus::Stopped);
            EXPECT_EQ(fileBytes(f.dataFile()), before);
            EXPECT_EQ(folderEntries(f.tmp.path()), entries); // no temporary left behind
            EXPECT_EQ(f.titles(), (QStringList{u"本0"_qs, u"本1"_qs, u"本2"_qs}));
            EXPECT_EQ(announced, 0);
            EXPECT_EQ(f.prompts.texts(), QStringList{u"中止しました。データファイルは変更していません。"_qs});
            EXPECT_EQ(progress.begins, 1);
            EXPECT_EQ(progress.ends, 1);
            EXPECT_EQ(f.reloads, 0);

            // The next change is not stopped by the last one's stop.
            progress.stopAt = 1000;
            EXPECT_TRUE(f.col.AppendRow(titleLine(u"次"_qs)));
        }
    }
}

// A change is told from its read to its write in rising steps; a load is
// told too but cannot be stopped, and a folder reload after an undo is one
// more operation with its own begin and end.
TEST(Collection, ProgressRisesThroughAChangeAndALoadCannotBeStopped)
{
    Folder f;
    f.seed(600);
    ProgressRecorder progress;
    f.col.setWorkProgress(&progress);
    std::vector<int> all(600);
    std::iota(all.begin(), all.end(), 0);
    ASSERT_TRUE(f.col.SaveUndoCopy());
    ASSERT_TRUE(f.col.ReviseItemOnRows(Publication - 1, u"版元"_qs, all));
    ASSERT_FALSE(progress.steps.empty());
    EXPECT_TRUE(std::is_sorted(progress.steps.begin(), progress.steps.end()));
    EXPECT_EQ(progress.steps.back().first, 100);
    EXPECT_TRUE(std::any_of(progress.steps.begin(), progress.steps.end(),
                            [](auto s) { return s.first > 40 && s.first < 55; })); // rows being changed
    EXPECT_EQ(progress.begins, 1);
    EXPECT_EQ(progress.ends, 1);

    progress.steps.clear();
    progress.stopAt = 0; // a stop asked for during a load is not taken
    f.prompts.script = {Prompts::Answer::Ok};
    ASSERT_TRUE(f.col.RestoreUndoCopy());
    EXPECT_EQ(f.reloads, 1);
    EXPECT_EQ(f.col.size(), 600);
    EXPECT_EQ(f.col.rows()[0].itemString(Publication), QString());
    ASSERT_FALSE(progress.steps.empty());
    EXPECT_TRUE(std::none_of(progress.steps.begin(), progress.steps.end(), [](auto s) { return s.second; }));
    EXPECT_EQ(progress.begins, progress.ends);
    f.col.setWorkProgress(nullptr);
}
