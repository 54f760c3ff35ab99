/*
 * Tests IniFile, a store of sections and keys read from text or a file, and the settings helpers
 * built on it. Each test builds an IniFile with fromText or a path, reads and writes entries by
 * section and key names that match without regard to case, then checks the values returned or the
 * exact text and bytes produced by toText and save. Saved files are expected as UTF-16LE with a
 * byte-order mark and CRLF lines, with a blank line after each section. Other tests cover parsing,
 * numbers, booleans, colours, very many sections, paths that are not regular files, and converting
 * a Shift_JIS folder.
 */
#include "IniFile.h"
#include "ItemNames.h"
#include "Settings.h"
#include "TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include "TestUtil.h"
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace korvel;
using namespace Qt::Literals::StringLiterals;

TEST(IniFile, NamesAreCaseInsensitiveAndKeepTheirFirstSpelling)
{
    IniFile ini = IniFile::fromText(u"[BaseSort]\r\nSort1=down\r\n"_s);
    EXPECT_EQ(ini.readString(u"basesort"_s, u"sort1"_s), u"down"_s);
    EXPECT_TRUE(ini.hasKey(u"BASESORT"_s, u"SORT1"_s));
    // Writing through "BASESORT"/"SORT1" updates the existing entry and keeps the spelling "Sort1"
    // from the text; the new key "Sort2" keeps the spelling of its first write, and a blank line
    // after the section is part of the layout.
    ini.writeString(u"BASESORT"_s, u"SORT1"_s, u"up"_s);
    ini.writeString(u"basesort"_s, u"Sort2"_s, u"up"_s);
    EXPECT_EQ(ini.toText(), u"[BaseSort]\r\nSort1=up\r\nSort2=up\r\n\r\n"_s);
    EXPECT_EQ(ini.sections(), QStringList{u"BaseSort"_s});
}

TEST(IniFile, ParsingTrimsAndSkipsWhatIsNotAnEntry)
{
    // The entry before any header has no section and is dropped. Header and key are trimmed of
    // spaces inside and outside the brackets, a line without '=' is skipped, and only the first
    // '=' splits key from value, so "k=a=b" gives "a=b".
    const IniFile ini = IniFile::fromText(
        u"orphan=1\r\n; comment\r\n  [ Main ]  \r\n Color = clRed \r\n\r\nnoequals\r\nk=a=b\r\n"_s);
    EXPECT_EQ(ini.sections(), QStringList{u"Main"_s});
    EXPECT_EQ(ini.readString(u"Main"_s, u"Color"_s), u"clRed"_s);
    EXPECT_EQ(ini.readString(u"Main"_s, u"k"_s), u"a=b"_s);
    EXPECT_EQ(ini.keys(u"Main"_s), (QStringList{u"Color"_s, u"k"_s}));
    EXPECT_FALSE(ini.hasKey(u"Main"_s, u"orphan"_s));
}

TEST(IniFile, SaveWritesTheExactLayout)
{
    QTemporaryDir dir;
    const QString p = dir.filePath(u"Setting.ini"_s);
    IniFile ini(p);
    EXPECT_TRUE(ini.sections().isEmpty()); // a missing file is empty
    ini.writeInteger(u"Main Setting"_s, u"TOP"_s, 40);
    ini.writeBool(u"Main Setting"_s, u"MaxSize"_s, true);
    ini.writeString(u"Entry"_s, u"ReadSet"_s, u"既読"_s);
    // Deleting the only key, under a different case, leaves the section, which is saved as a bare
    // header and a blank line.
    ini.writeString(u"Empty"_s, u"x"_s, u""_s);
    ini.deleteKey(u"Empty"_s, u"X"_s);
    ASSERT_TRUE(ini.save());
    const QString expected = u"[Main Setting]\r\nTOP=40\r\nMaxSize=1\r\n\r\n"
                             u"[Entry]\r\nReadSet=既読\r\n\r\n[Empty]\r\n\r\n"_s;
    // The expected file is the UTF-16LE byte-order mark, then each 16-bit unit as low byte then
    // high byte, so 既読 is stored as two units and not as Shift_JIS.
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar c : expected) { bytes.append(char(c.unicode() & 0xFF)); bytes.append(char(c.unicode() >> 8)); }
    EXPECT_EQ(fileBytes(p), bytes);

    IniFile again(p);
    // "entry" matches the header "Entry", and the remaining sections keep their order.
    again.eraseSection(u"entry"_s);
    EXPECT_EQ(again.sections(), (QStringList{u"Main Setting"_s, u"Empty"_s}));
}

// Comment lines were dropped by every rewrite of a settings file.
TEST(IniFile, CommentLinesSurviveARewrite)
{
    QTemporaryDir dir;
    const QString p = dir.filePath(u"Setting.ini"_s);
    ASSERT_TRUE(writeFileAtomic(p, encodeText(u"; written by hand\r\n[Main Setting]\r\n"
                                              u"; the tree caption=kept as a comment\r\nTreeCaption=1\r\n"
                                              u";last\r\n\r\n[Entry]\r\nTaxSet=8\r\n"_s,
                                              TextEncoding::Utf16LE)));
    // Both helpers rewrite Setting.ini: TreeCaption changes in place, and the new TreeFull goes
    // after the section's last line, the ";last" comment, ahead of the blank line.
    ASSERT_TRUE(writeTreeCaption(dir.path(), 3));
    ASSERT_TRUE(writeTreeFull(dir.path(), 1));
    EXPECT_EQ(readTextFile(p).text, u"; written by hand\r\n[Main Setting]\r\n"
                                    u"; the tree caption=kept as a comment\r\nTreeCaption=3\r\n"
                                    u";last\r\nTreeFull=1\r\n\r\n[Entry]\r\nTaxSet=8\r\n\r\n"_s);
    const IniFile ini(p);
    EXPECT_EQ(ini.keys(u"Main Setting"_s), (QStringList{u"TreeCaption"_s, u"TreeFull"_s}));
    // A comment line that contains '=' is kept as text but is never read as a key.
    EXPECT_FALSE(ini.hasKey(u"Main Setting"_s, u"; the tree caption"_s));
}

// Every section header searched all earlier sections: 80,000 headers took
// half a minute. Order, first spelling and merging of repeated headers stay.
TEST(IniFile, ManySectionsReadInOrder)
{
    QString text;
    constexpr int kSections = 50000;
    // Each section holds k equal to its index; the final header [s7] differs from S7 only by case,
    // so it merges into S7 instead of adding a section.
    for (int i = 0; i < kSections; ++i) text += u"[S%1]\r\nk=%1\r\n"_s.arg(i);
    text += u"[s7]\r\nk=later\r\nk2=x\r\n"_s;
    IniFile ini = IniFile::fromText(text);
    const QStringList names = ini.sections();
    ASSERT_EQ(names.size(), kSections);
    EXPECT_EQ(names.first(), u"S0"_s);
    EXPECT_EQ(names.last(), u"S%1"_s.arg(kSections - 1));
    EXPECT_EQ(ini.readString(u"s49999"_s, u"K"_s), u"49999"_s);
    EXPECT_EQ(ini.readString(u"S7"_s, u"k"_s), u"7"_s); // the first of a repeated key
    EXPECT_EQ(ini.readString(u"S7"_s, u"k2"_s), u"x"_s);
    ini.eraseSection(u"s3"_s);
    // Deleting K removes only the first k of S7, so the later duplicate from the merged header
    // becomes the one read.
    ini.deleteKey(u"S7"_s, u"K"_s);
    EXPECT_EQ(ini.readString(u"S7"_s, u"k"_s), u"later"_s);
    EXPECT_EQ(ini.readString(u"S4"_s, u"k"_s), u"4"_s);
    EXPECT_FALSE(ini.hasSection(u"S3"_s));
    EXPECT_EQ(ini.sections().size(), kSections - 1);
}

// A FIFO named like a settings file blocked the open for good; a folder or
// an unreadable file read as empty and the next write replaced it.
TEST(IniFile, OnlyRegularFilesAreReadAndOthersAreNeverWritten)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(u"Setting.ini"_s);
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.filePath(u"ItemListSet.ini"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    // The named pipe and the folder both carry settings-file names; each must be reported
    // unreadable, and save must fail with an error message instead of replacing it.
    for (const QString &p : {fifo, folder}) {
        IniFile ini(p);
        EXPECT_TRUE(ini.unreadable()) << p.toStdString();
        ini.writeString(u"Main"_s, u"x"_s, u"1"_s);
        QString error;
        EXPECT_FALSE(ini.save(&error)) << p.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    // The helper also refuses to write, and reading the caption through the pipe gives 0.
    EXPECT_FALSE(writeTreeCaption(dir.path(), 2));
    EXPECT_EQ(readTreeCaption(dir.path()), 0);
    EXPECT_FALSE(QFileInfo(fifo).isFile());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // A file that does not exist is not unreadable; it reads as empty and may be created.
    EXPECT_FALSE(IniFile(dir.filePath(u"none.ini"_s)).unreadable());
}

TEST(IniFile, LineBreaksInValuesCannotForgeEntries)
{
    IniFile ini = IniFile::fromText(QString());
    // The value holds CRLF, a header and an entry; after a round trip through text only section S
    // with key a may exist, so those breaks must not come out as real lines.
    ini.writeString(u"S"_s, u"a"_s, u"x\r\n[Other]\r\nb=1"_s);
    const IniFile back = IniFile::fromText(ini.toText());
    EXPECT_EQ(back.sections(), QStringList{u"S"_s});
    EXPECT_EQ(back.keys(u"S"_s), QStringList{u"a"_s});
}

TEST(IniFile, NumbersAndBooleans)
{
    const IniFile ini = IniFile::fromText(
        u"[S]\r\none=1\r\nzero=0\r\nneg=-3\r\nword=abc\r\nempty=\r\nhex=$1F\r\nbig=99999999999\r\nmix=12a\r\n"_s);
    struct Case { const char16_t *key; int asInt; bool asBoolDefFalse; bool asBoolDefTrue; };
    // "$" marks hex ($1F is 31). Text, empty, out of int range, trailing letters or an absent key
    // give the default. readBool treats non-zero as true and zero as false, and gives its default
    // when the integer cannot be read.
    const Case cases[] = {
        {u"one", 1, true, true},    {u"zero", 0, false, false}, {u"neg", -3, true, true},
        {u"word", 77, false, true}, {u"empty", 77, false, true}, {u"hex", 31, true, true},
        {u"big", 77, false, true},  {u"mix", 77, false, true},  {u"absent", 77, false, true},
    };
    for (const Case &c : cases) {
        const QString k = QString::fromUtf16(c.key);
        EXPECT_EQ(ini.readInteger(u"S"_s, k, 77), c.asInt) << k.toStdString();
        EXPECT_EQ(ini.readBool(u"S"_s, k, false), c.asBoolDefFalse) << k.toStdString();
        EXPECT_EQ(ini.readBool(u"S"_s, k, true), c.asBoolDefTrue) << k.toStdString();
    }
}

TEST(IniFile, ColoursByNameHexOrNumber)
{
    struct Case { const char16_t *text; quint32 value; };
    // Red is in the low byte: clRed is 0x0000FF and clNavy 0x800000. Names match without case, "$"
    // values are hex, and plain digits are decimal.
    const Case cases[] = {
        {u"clWhite", 0xFFFFFF}, {u"CLWHITE", 0xFFFFFF}, {u"clRed", 0x0000FF},     {u"clNavy", 0x800000},
        {u"clMoneyGreen", 0xC0DCC0}, {u"$00FF8000", 0xFF8000}, {u"$0000ff", 0xFF}, {u"16772846", 16772846},
        {u"0", 0},              {u"clSkyBlue", 0xF0CAA6},
    };
    for (const Case &c : cases) {
        const IniFile ini = IniFile::fromText(u"[Main]\r\nColor="_s + QString::fromUtf16(c.text));
        EXPECT_EQ(ini.readColor(u"Main"_s, u"Color"_s, 0x123456), c.value) << QString::fromUtf16(c.text).toStdString();
    }
    // An unknown colour name gives the default.
    const IniFile bad = IniFile::fromText(u"[Main]\r\nColor=clPink\r\n"_s);
    EXPECT_EQ(bad.readColor(u"Main"_s, u"Color"_s, 0x123456), 0x123456u);

    // Formatting prefers a name and otherwise writes "$" with eight hex digits; 16772846 is
    // 0xFFEEEE, which has no name and reads back to the same number.
    EXPECT_EQ(formatDelphiColor(0xFFFFFF), u"clWhite"_s);
    EXPECT_EQ(formatDelphiColor(0xC0C0C0), u"clSilver"_s);
    EXPECT_EQ(formatDelphiColor(0xFFEEEE), u"$00FFEEEE"_s);

    IniFile ini = IniFile::fromText(QString());
    ini.writeColor(u"Main"_s, u"ListSelectColor"_s, 16772846);
    EXPECT_EQ(ini.readString(u"Main"_s, u"ListSelectColor"_s), u"$00FFEEEE"_s);
    EXPECT_EQ(ini.readColor(u"Main"_s, u"ListSelectColor"_s, 0), 16772846u);
}

TEST(IniFile, ShiftJisFolderIsConvertedAndReadsTheSame)
{
    QTemporaryDir dir;
    const QString p = dir.filePath(u"ItemName.ini"_s);
    ASSERT_TRUE(QFile::copy(KORVEL_TEST_DATA "/io/sjis_itemname.ini", p));
    // Owner read and write are set on the copy so the conversion can rewrite it in place.
    QFile::setPermissions(p, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const ItemNames before = ItemNames::read(dir.path());

    // Conversion rewrites each settings file present in the folder as UTF-16LE; files that are
    // absent are not created.
    ASSERT_TRUE(convertFolderIniToUnicode(dir.path()));
    EXPECT_TRUE(fileBytes(p).startsWith("\xFF\xFE"));
    EXPECT_FALSE(QFile::exists(dir.filePath(u"Setting.ini"_s))); // missing files stay missing

    const ItemNames after = ItemNames::read(dir.path());
    EXPECT_EQ(after, before);
    EXPECT_EQ(after.itemName(Title), u"題名"_s);
    // ㈱, ～ and ① come from code page 932, so these names show that the Shift_JIS file was decoded
    // as code page 932.
    EXPECT_EQ(after.itemName(Publication), u"㈱発行所"_s);
    EXPECT_EQ(after.itemName(OtherNote3), u"メモ～①"_s);
    EXPECT_EQ(after.itemName(Author1), u"作者1"_s); // not in the file: built-in name
}
