/*
 * Turns classification codes into audience, form and content names by looking each part up in the
 * data folder's INI tables. A key with a built-in default is read by keyNumber. The files are read
 * on every call. Missing tables are created from the built-in names, and the code-table dialog's
 * explanation is built from the item names.
 */
#include "KindCode.h"

#include "IniFile.h"
#include "ItemNames.h"
#include "Settings.h"

#include <QFileInfo>

namespace korvel {

namespace {

// A key counts as a number only when it is all ASCII digits: "04" is the
// number 4 (its default is the built-in name of 4), " 4" or "+4" are not.
bool keyNumber(const QString &key, int *value)
{
    // Keys are capped at 9 digits, so n never exceeds 999,999,999 and fits in an int.
    if (key.isEmpty() || key.size() > 9) return false;
    int n = 0;
    for (QChar c : key) {
        if (c < u'0' || c > u'9') return false;
        // For "04": n becomes 0, then 0*10+4 = 4.
        n = n * 10 + (c.unicode() - u'0');
    }
    *value = n;
    return true;
}

QString decode(const QString &dataDir, CodeTable table, const QString &key)
{
    int n = 0;
    // A key that is not all digits has an empty default.
    const QString def = keyNumber(key, &n) ? builtinCodeName(table, n) : QString();
    // An empty key (from a code too short for this part) returns its default without opening a
    // file. Because keyNumber refuses empty keys, that default is empty.
    if (key.isEmpty()) return def;
    // Read afresh: the user may have edited the table since the last call.
    const IniFile ini(dataFile(dataDir, QLatin1String(kCodeIni[int(table)])));
    return ini.readString(codeTableSection(table), key, def);
}

} // namespace

KindCodeNames KindCDSet(const QString &dataDir, const QString &code)
{
    KindCodeNames r;
    // For "0193": audience key "0", form key "1", content key "93".
    r.audience = decode(dataDir, CodeTable::Audience, code.left(1));
    r.form = decode(dataDir, CodeTable::Form, code.mid(1, 1));
    r.content = decode(dataDir, CodeTable::Content, code.size() > 2 ? code.mid(2) : QString());
    return r;
}

bool ensureKindCodeTables(const QString &dataDir)
{
    // Only Code0.ini's presence is tested. If it exists, nothing is created, even when Code1.ini
    // or Code2.ini is missing.
    if (QFileInfo::exists(dataFile(dataDir, QLatin1String(kCodeIni[0])))) return true;
    bool ok = true;
    for (CodeTable t : {CodeTable::Audience, CodeTable::Form, CodeTable::Content}) {
        const QString path = dataFile(dataDir, QLatin1String(kCodeIni[int(t)]));
        if (QFileInfo::exists(path)) continue;
        IniFile ini = IniFile::fromText(QString(), path);
        for (int k = 0; k < codeTableKeyCount(t); ++k)
            ini.writeString(codeTableSection(t), QString::number(k), builtinCodeName(t, k));
        // save() runs before the && so the remaining files are still written after a failed save.
        ok = ini.save() && ok;
    }
    return ok;
}

// The names in this text come from ItemNames, so renamed labels appear as renamed.
QString kindCodeExplanation(const ItemNames &names)
{
    const QString kind = names.itemName(KindCD);
    return kind + QStringLiteral("を設定できます。") + QStringLiteral("（入力時の文字）=（表示する文字）")
        + QStringLiteral("を入力してください。") + QStringLiteral("\r\n")
        + QStringLiteral("好きな番号で増やすことも可能ですが ") + names.audienceLabel() + QStringLiteral(" と ")
        + names.formLabel() + QStringLiteral(" の左辺（入力時の文字）は1桁までです。") + QStringLiteral("\r\n")
        + QStringLiteral("1桁以上登録すると正しく表示されません。") + QStringLiteral("\r\n")
        + QStringLiteral("左辺（入力時の文字）は数字、アルファベット(0～9,A～Z,a～z)のみ対応しています。");
}

} // namespace korvel
