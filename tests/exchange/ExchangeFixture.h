/*
 * Builds an isolated data folder for each exchange test and gives tests ways to compare rows and
 * write input files. Folder writes the given rows into data/BaseData.dat as UTF-16LE CRLF lines
 * before it points its Collection at that folder and loads it, so the collection starts from
 * exactly those rows. Tests then run exports or Inport against Folder::c. They check the result
 * twice: in memory through c.rows(), and on disk through reread(), which reads the file again
 * instead of asking the collection. lines() reduces rows to their formatted lines so both views
 * compare as plain text.
 */
#pragma once
// A data folder in a temporary directory with its collection loaded, and
// the small helpers the exchange tests share.
#include "Collection.h"
#include "Inport.h"
#include "RecordingPrompts.h"
#include "RowLine.h"
#include "TestUtil.h"
#include "TextFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace korvel::exchange_test {

// Rows as the store holds them: Japanese text, the stored forms of comma
// and quote, line breaks in the multi-line items, values with spaces, a
// class code with leading zeros.
inline Rows sampleRows()
{
    Rows rows;
    rows.push_back(makeRow({{ISBN, u"4-10-109205-X"_qs}, {Title, u"銀河鉄道の夜，新版"_qs}, {TitleKana, u"ｷﾞﾝｶﾞﾃﾂﾄﾞｳﾉﾖﾙ"_qs},
                            {Volume, u"1"_qs}, {Author1, u"宮沢 賢治"_qs}, {Author1Kana, u"ﾐﾔｻﾞﾜ ｹﾝｼﾞ"_qs},
                            {OtherAuthor, u"挿絵 一郎\r\n解説 二郎"_qs}, {KindCD, u"0093"_qs}, {Kind, u"日本文学"_qs},
                            {Size, u"文庫"_qs}, {Purachase, u"購入"_qs}, {Tax1, u"5"_qs}, {Tax2, u"5"_qs},
                            {FirstY, u"1990"_qs}, {FirstM, u"03"_qs}, {FirstD, u"15"_qs},
                            {Memo, u"「”引用”」を含む\r\n二行目"_qs}, {UKNO, u"0"_qs}, {Read, u"既読"_qs}}));
    // The second argument of 1 sets this row apart from the first; the Volume, purchase and zero
    // tax values give a second shape of filled row.
    rows.push_back(makeRow({{Title, u"風の又三郎"_qs}, {Volume, u"ONLY ONE"_qs}, {Author1, u"宮沢賢治"_qs},
                            {Publication, u"岩波書店"_qs}, {Purachase, u"未購入"_qs}, {Tax1, u"0"_qs}, {Tax2, u"0"_qs},
                            {UKNO, u"0"_qs}, {Read, u"未読"_qs}, {OtherNote3, u"①②\r\n㈱髙"_qs}},
                           1));
    return rows;
}

// Writes one formatted line per row, each ending in CRLF, as UTF-16LE into dir/BaseData.dat and
// returns that path; mkpath comes first because the data subfolder does not exist yet inside a new
// temporary directory.
inline QString writeCollection(const QString &dir, const Rows &rows)
{
    QDir().mkpath(dir);
    QString text;
    for (const TBase &r : rows) text += FormatRowLine(r) + QStringLiteral("\r\n");
    const QString path = dir + QStringLiteral("/BaseData.dat");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(encodeText(text, TextEncoding::Utf16LE));
    return path;
}

// Turns rows into their stored line text, so test expectations compare strings that a failure can
// print, and two row sets match when every item formats the same.
inline QStringList lines(const Rows &rows)
{
    QStringList l;
    for (const TBase &r : rows) l << FormatRowLine(r);
    return l;
}

// Member order matters: tmp must exist before dir is derived from it, and prompts must be built
// before c, which is constructed with a reference to it.
struct Folder {
    QTemporaryDir tmp;
    test::RecordingPrompts prompts;
    Collection c{prompts};
    QString dir;
    // The file is written before setDataDir and LoadCollection, so the load sees these rows; with
    // the default empty Rows the collection loads an empty data file.
    explicit Folder(const Rows &rows = {})
    {
        dir = tmp.filePath(QStringLiteral("data"));
        writeCollection(dir, rows);
        c.setDataDir(dir);
        EXPECT_TRUE(c.LoadCollection().ok);
    }
    // Paths beside the data subfolder, not inside it, so exported and input files never mix with
    // BaseData.dat.
    QString file(const QString &name) const { return tmp.filePath(name); }
    // Reads BaseData.dat from disk on its own, so a test can tell what was really written from
    // what the collection holds in memory.
    Rows reread() const
    {
        Rows r;
        readRowFile(dir + QStringLiteral("/BaseData.dat"), r);
        return r;
    }
};

// Starts from inportOptionsFor(dir, false) and overrides only the duplicate check (on by default)
// and overwrite (off by default).
inline InportOptions options(const QString &dir, bool check = true, bool overWrite = false)
{
    InportOptions o = inportOptionsFor(dir, false);
    o.settings.check = check;
    o.settings.overWrite = overWrite;
    return o;
}

// An ASSERT failure inside this helper returns only from the helper, not from the calling test,
// which then goes on with the file missing.
inline void writeText(const QString &path, const QString &text, TextEncoding e = TextEncoding::Utf16LE)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(encodeText(text, e));
}

} // namespace korvel::exchange_test
