// The class-code decoder against the built-in and the written tables, and
// the first writing of the tables.
#include "KindCode.h"

#include "IniFile.h"
#include "ItemNames.h"
#include "Settings.h"
#include "TestUtil.h"
#include "TextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

struct DecodeCase {
    const char *code;
    const char16_t *audience, *form, *content;
};

class KindCode : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(int table) const { return dataFile(dir.path(), QLatin1String(kCodeIni[table])); }
    void addKey(int table, const QString &key, const QString &value)
    {
        IniFile ini(path(table));
        ini.writeString(codeTableSection(CodeTable(table)), key, value);
        ASSERT_TRUE(ini.save());
    }
};

// Built-in names apply with and without the written files, which hold the
// same names; content keys are looked up as the characters stand.
TEST_F(KindCode, DecodesWithBuiltinAndFirstWrittenTables)
{
    const DecodeCase cases[] = {
        {"0193", u"一般", u"文庫", u"日本文学、小説・物語"},
        {"3104", u"専門", u"文庫", u"情報科学"},     // "04": not in the file, built-in of 4
        {"4010", u"", u"単行本", u"哲学"},           // audience 4 has no name
        {"0003", u"一般", u"単行本", u""},           // content 03 has no name
        {"9979", u"雑誌扱い", u"コミック", u"コミックス・劇画"},
        {"A1B2", u"", u"文庫", u""},                 // letters have no built-in name
        {"0", u"一般", u"", u""},
        {"", u"", u"", u""},
        {"01100", u"一般", u"文庫", u""},            // 100 is above 98
    };
    for (bool written : {false, true}) {
        if (written) {
            ASSERT_TRUE(ensureKindCodeTables(dir.path()));
        }
        for (const DecodeCase &c : cases) {
            SCOPED_TRACE(std::string(c.code) + (written ? " written" : " built-in"));
            const KindCodeNames got = KindCDSet(dir.path(), QString::fromLatin1(c.code));
            EXPECT_EQ(got.audience, QString::fromUtf16(c.audience));
            EXPECT_EQ(got.form, QString::fromUtf16(c.form));
            EXPECT_EQ(got.content, QString::fromUtf16(c.content));
        }
    }
}

TEST_F(KindCode, UserKeysAreReadAfreshAndTakenAsTheyStand)
{
    ASSERT_TRUE(ensureKindCodeTables(dir.path()));
    EXPECT_EQ(KindCDSet(dir.path(), u"4093"_s).audience, QString());
    addKey(0, u"4"_s, u"検定教科書"_s);
    addKey(0, u"A"_s, u"特別"_s);
    EXPECT_EQ(KindCDSet(dir.path(), u"4093"_s).audience, u"検定教科書"_s);
    EXPECT_EQ(KindCDSet(dir.path(), u"A093"_s).audience, u"特別"_s);

    // The first-written key "4" of the content table does not serve "04"...
    addKey(2, u"4"_s, u"計算機"_s);
    EXPECT_EQ(KindCDSet(dir.path(), u"3104"_s).content, u"情報科学"_s);
    EXPECT_EQ(KindCDSet(dir.path(), u"314"_s).content, u"計算機"_s);
    // ... until the user adds the two-character key.
    addKey(2, u"04"_s, u"ソフトウェア"_s);
    EXPECT_EQ(KindCDSet(dir.path(), u"3104"_s).content, u"ソフトウェア"_s);

    // An emptied value is a name the user chose: empty, not the built-in.
    addKey(1, u"1"_s, QString());
    EXPECT_EQ(KindCDSet(dir.path(), u"0193"_s).form, QString());
}

TEST_F(KindCode, TablesAreWrittenOnceAsUtf16WithAllKeys)
{
    ASSERT_TRUE(ensureKindCodeTables(dir.path()));
    for (int t = 0; t < 3; ++t) {
        const QByteArray bytes = fileBytes(path(t));
        ASSERT_GE(bytes.size(), 2);
        EXPECT_EQ(bytes.left(2), QByteArray("\xFF\xFE", 2)) << t;
        const DecodedText text = decodeText(bytes);
        EXPECT_EQ(text.encoding, TextEncoding::Utf16LE);
        const IniFile ini = IniFile::fromText(text.text);
        const CodeTable table = CodeTable(t);
        EXPECT_EQ(ini.keys(codeTableSection(table)).size(), codeTableKeyCount(table)) << t;
    }
    const IniFile content(path(2));
    EXPECT_TRUE(content.hasKey(u"Code3"_s, u"98"_s));
    EXPECT_TRUE(content.hasKey(u"Code3"_s, u"4"_s));
    EXPECT_FALSE(content.hasKey(u"Code3"_s, u"04"_s));
    EXPECT_EQ(content.readString(u"Code3"_s, u"3"_s, u"x"_s), QString()); // nameless keys written empty
    EXPECT_TRUE(decodeText(fileBytes(path(2))).text.contains(u"3=\r\n"_s));
}

TEST_F(KindCode, ExistingTablesAreNeverOverwritten)
{
    addKey(0, u"0"_s, u"みんな"_s);
    const QByteArray before = fileBytes(path(0));
    ASSERT_TRUE(ensureKindCodeTables(dir.path()));
    EXPECT_EQ(fileBytes(path(0)), before);
    EXPECT_FALSE(QFileInfo::exists(path(1)));

    // A lost Code0.ini brings back only what is missing: an edited
    // Code2.ini stays as the user left it.
    QFile::remove(path(0));
    addKey(2, u"93"_s, u"小説"_s);
    const QByteArray content = fileBytes(path(2));
    ASSERT_TRUE(ensureKindCodeTables(dir.path()));
    EXPECT_EQ(fileBytes(path(2)), content);
    EXPECT_TRUE(QFileInfo::exists(path(0)));
    EXPECT_TRUE(QFileInfo::exists(path(1)));
    EXPECT_EQ(KindCDSet(dir.path(), u"0193"_s).content, u"小説"_s);
}

TEST(KindCodeText, ExplanationNamesTheItemAndLabels)
{
    ItemNames names;
    names.setText(ItemNames::BaseSub, 2, u"対象："_s);
    const QString text = kindCodeExplanation(names);
    EXPECT_TRUE(text.startsWith(names.itemName(KindCD) + u"を設定できます。（入力時の文字）=（表示する文字）を入力してください。\r\n"_s));
    EXPECT_TRUE(text.contains(u"好きな番号で増やすことも可能ですが 対象： と 発行形態： の左辺（入力時の文字）は1桁までです。\r\n"_s));
    EXPECT_TRUE(text.endsWith(u"左辺（入力時の文字）は数字、アルファベット(0～9,A～Z,a～z)のみ対応しています。"_s));
}

} // namespace
