/*
 * Tests how preview and user pages are built from a template. FillTemplate replaces "<!--key-->"
 * placeholders with a row's item text and "<!--n-->" placeholders with the item's name, escaping
 * both. CoverReference, ProductLink and ExpandRecordBlock settle covers, links and repeated record
 * blocks. The Fixture builds a temporary folder layout and a TemplateContext that points at its
 * own Rows, so each test fills against that data. The template file is read in several encodings,
 * created once when missing and never overwritten, and user list files are expanded again from a
 * kept backup.
 */
#include "PreviewTemplate.h"
#include "DownloadOperation.h"
#include "TestUtil.h"
#include "TextFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

// Every item of row 0 holds "v<n>", so each placeholder shows where its text came from.
struct Fixture {
    // The temporary folder is declared first, so it is destroyed last and outlives the paths in
    // ctx that point into it.
    QTemporaryDir dir;
    Rows rows;
    TemplateContext ctx;
    Fixture()
    {
        TBase r;
        for (int i = 1; i <= kItemCount; ++i)
            if (i != Count)
                r.setItem(i, u"v"_s + QString::number(i));
        rows.push_back(r);
        // ctx holds the address of rows, so rows pushed later, as in the record-block test, are
        // seen through ctx without further setup.
        ctx.rows = &rows;
        ctx.imageCacheDir = dir.path() + u"/ImageCache"_s;
        ctx.noImagePath = dir.path() + u"/temp/noimage.jpg"_s;
        ctx.dataDir = dir.path() + u"/data"_s;
        // Only the image cache and temp folders are created, because tests write cached covers and
        // template files there; the data folder is only used as a prefix for joined paths.
        QDir().mkpath(ctx.imageCacheDir);
        QDir().mkpath(dir.path() + u"/temp"_s);
    }
    TBase &row() { return rows[0]; }
    // A negative row means there is no row to fill from.
    QString fill(const QString &t, int row = 0) { return FillTemplate(t, row, false, ctx); }
};

// These are the items that have a value placeholder, and the test asserts there are 46 of them, so
// a new item with a placeholder must be added here. Numbers left out, such as 20, 27 and 41, are
// checked to stay as written.
const int kPlaceholderItems[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                 17, 18, 19, 21, 22, 23, 24, 25, 26, 29, 30, 33, 36, 37, 38, 39,
                                 40, 42, 43, 44, 47, 48, 51, 54, 57, 60, 63, 66, 67, 68};

} // namespace

TEST(FillTemplate, EveryPlaceholderTakesItsItemAndName)
{
    Fixture f;
    f.row().setItem(Volume, u"3"_s);
    f.row().setItem(FrontCover, u"http://covers.test/a.jpg"_s);
    ASSERT_EQ(std::size(kPlaceholderItems), 46u);
    for (int item : kPlaceholderItems) {
        SCOPED_TRACE(item);
        const QString key = valuePlaceholderKey(item);
        ASSERT_FALSE(key.isEmpty());
        // The value placeholder and the number placeholder sit side by side inside brackets, so
        // any text added or lost around either one shows up in the comparison.
        const QString filled = f.fill(u"["_s + u"<!--"_s + key + u"-->|<!--"_s + QString::number(item) + u"-->]"_s);
        QString value = u"v"_s + QString::number(item);
        // A date-year item fills from three consecutive items joined by "/": for item n the text
        // is "v<n>/v<n+1>/v<n+2>".
        if (isDateYearItem(item))
            value = u"v%1/v%2/v%3"_s.arg(item).arg(item + 1).arg(item + 2);
        // Volume and FrontCover get values whose filled text equals the stored text: a plain
        // number, and a URL that CoverReference returns unchanged. A relative cover would instead
        // become a data-folder path.
        if (item == Volume)
            value = u"3"_s;
        if (item == FrontCover)
            value = u"http://covers.test/a.jpg"_s;
        EXPECT_EQ(filled, u"["_s + value + u"|"_s + f.ctx.names.itemName(item) + u"]"_s);
    }
    // Items without a placeholder, and unknown keys, stay as written.
    for (const QString &t : {u"<!--20-->"_s, u"<!--41-->"_s, u"<!--27-->"_s, u"<!--title-->"_s, u"<!-- note -->"_s})
        EXPECT_EQ(f.fill(t), t);
}

TEST(FillTemplate, RepeatedAndSimilarPlaceholders)
{
    Fixture f;
    // Each of the three repeats of one placeholder must be replaced, not just the first.
    EXPECT_EQ(f.fill(u"<!--Title-->/<!--Title-->/<!--Title-->"_s), u"v2/v2/v2"_s);
    // "<!--1-->" must not match the start of "<!--10-->"; the names are checked to differ so that
    // a mix-up would be visible.
    EXPECT_EQ(f.fill(u"<!--1-->,<!--10-->,<!--1-->"_s),
              f.ctx.names.itemName(1) + u","_s + f.ctx.names.itemName(10) + u","_s + f.ctx.names.itemName(1));
    EXPECT_NE(f.ctx.names.itemName(1), f.ctx.names.itemName(10));
    EXPECT_EQ(f.fill(u"<!--ISBN--><!--Title--><!--TitleKana-->"_s), u"v1v2v3"_s);
    // A comment holding a placeholder: only the placeholder is replaced.
    EXPECT_EQ(f.fill(u"<!-- a <!--Title--> b -->"_s), u"<!-- a v2 b -->"_s);
    // No row: an empty page; a template without placeholders is kept.
    EXPECT_EQ(f.fill(u"<p><!--Title--></p>"_s, -1), QString());
    EXPECT_EQ(f.fill(u"<p>plain</p>"_s), u"<p>plain</p>"_s);
}

TEST(FillTemplate, ValuesNeverBecomeMarkup)
{
    Fixture f;
    f.row().setItem(Title, u"<script>alert(1)</script> \"Q\" & 'A'"_s);
    f.row().setItem(Memo, u"line 1\r\n<b>line 2</b>\nline 3"_s);
    f.row().setItem(Series, u"a\r\nb"_s);
    f.ctx.names.setText(ItemNames::Base, 2, u"<i>書名</i>"_s);
    // &, <, >, double and single quotes are all escaped as entities.
    EXPECT_EQ(f.fill(u"<!--Title-->"_s), u"&lt;script&gt;alert(1)&lt;/script&gt; &quot;Q&quot; &amp; &#39;A&#39;"_s);
    // CR LF and lone LF both become "<br>", and this is done after escaping, so the inserted tags
    // stay markup.
    EXPECT_EQ(f.fill(u"<!--Memo-->"_s), u"line 1<br>&lt;b&gt;line 2&lt;/b&gt;<br>line 3"_s);
    // Item names set by the user are escaped just like values.
    EXPECT_EQ(f.fill(u"<!--2-->"_s), u"&lt;i&gt;書名&lt;/i&gt;"_s);
    // A value holding a placeholder is not filled again.
    f.row().setItem(SubTitle, u"<!--Title-->"_s);
    // Filling is a single pass, so a placeholder inside a value comes out escaped, not expanded.
    EXPECT_EQ(f.fill(u"<!--SubTitle-->"_s), u"&lt;!--Title--&gt;"_s);
    // A link that would run script is never written.
    for (const QString &link : {u"javascript:alert(1)"_s, u" JavaScript:x"_s, u"data:text/html,<b>"_s}) {
        // Links starting with "javascript:" or "data:" are emptied, including a leading space and
        // mixed case.
        f.row().setItem(Link, link);
        EXPECT_EQ(f.fill(u"<a href=\"<!--Link-->\">"_s), u"<a href=\"\">"_s) << link.toStdString();
    }
    f.row().setItem(Link, u"https://example.test/?a=1&b=\"2\""_s);
    // An ordinary link is kept, with its "&" and quotes escaped for use inside an attribute.
    EXPECT_EQ(f.fill(u"<!--Link-->"_s), u"https://example.test/?a=1&amp;b=&quot;2&quot;"_s);
}

TEST(FillTemplate, VolumeLinkAndCoverRules)
{
    Fixture f;
    // The single-volume marker fills the volume as empty text, while the number placeholder still
    // gives the item name.
    f.row().setItem(Volume, f.ctx.names.singleVolumeMarker());
    EXPECT_EQ(f.fill(u"<!--Volume-->|<!--5-->"_s), u"|"_s + f.ctx.names.itemName(5));

    // A product link on the named host is rewritten to the https "/dp/" form with fixed query
    // parameters. In filled text its "&" are escaped, while ProductLink itself returns them raw. A
    // trailing "/" after the code is dropped, and links on other hosts pass through unchanged.
    f.row().setItem(Link, u"http://www.amazon.co.jp/exec/obidos/ASIN/4101010013"_s);
    EXPECT_EQ(f.fill(u"<!--Link-->"_s),
              u"https://www.amazon.co.jp/dp/4101010013?tag=quillorb-22&amp;linkCode=ogi&amp;th=1&amp;psc=1"_s);
    EXPECT_EQ(ProductLink(u"http://www.amazon.co.jp/dp/4101010013/"_s, u"www.amazon.co.jp"_s),
              u"https://www.amazon.co.jp/dp/4101010013?tag=quillorb-22&linkCode=ogi&th=1&psc=1"_s);
    EXPECT_EQ(ProductLink(u"https://example.test/x"_s, u"www.amazon.co.jp"_s), u"https://example.test/x"_s);

    TBase &r = f.row();
    // A non-picture extension and an empty cover both fall back to noImagePath. A relative cover
    // is joined to dataDir with its space kept, and a URL is returned as it is.
    r.setItem(FrontCover, u"cover.pdf"_s);
    EXPECT_EQ(CoverReference(r, false, f.ctx), f.ctx.noImagePath);
    r.setItem(FrontCover, QString());
    EXPECT_EQ(CoverReference(r, false, f.ctx), f.ctx.noImagePath);
    r.setItem(FrontCover, u"covers/a b.jpg"_s);
    EXPECT_EQ(CoverReference(r, false, f.ctx), f.ctx.dataDir + u"/covers/a b.jpg"_s);
    r.setItem(FrontCover, u"https://covers.test/x.jpg"_s);
    EXPECT_EQ(CoverReference(r, false, f.ctx), u"https://covers.test/x.jpg"_s);
    // A cached picture of the row's code wins over the stored reference.
    const QString cached = coverCacheFilePath(f.ctx.imageCacheDir, u"v1"_s, u"png"_s);
    // Opening for writing creates an empty file; that is enough for the cached path to win over
    // the URL.
    QFile(cached).open(QIODevice::WriteOnly);
    EXPECT_EQ(CoverReference(r, false, f.ctx), cached);
    // User pages see covers relative to the page, with "/".
    f.ctx.customPagePath = f.dir.path() + u"/page/index.html"_s;
    // The page is at <dir>/page/index.html and the cache file at <dir>/ImageCache/v1.png, so the
    // relative form climbs one folder. Once the file is removed, the URL is used again.
    EXPECT_EQ(CoverReference(r, true, f.ctx), u"../ImageCache/v1.png"_s);
    QFile::remove(cached);
    EXPECT_EQ(CoverReference(r, true, f.ctx), u"https://covers.test/x.jpg"_s);
}

TEST(PreviewTemplateFile, MissingTemplateIsCreatedOnceAndNeverOverwritten)
{
    QTemporaryDir dir;
    // The first read of a missing template writes the default, reports created, and stores it as
    // UTF-16LE with the FF FE mark.
    const TemplateFile first = readPreviewTemplate(dir.path());
    ASSERT_TRUE(first.error.isEmpty()) << first.error.toStdString();
    EXPECT_TRUE(first.created);
    EXPECT_EQ(first.text, defaultPreviewTemplate());
    const QByteArray bytes = fileBytes(previewTemplatePath(dir.path()));
    EXPECT_TRUE(bytes.startsWith("\xFF\xFE"));
    EXPECT_TRUE(first.text.contains(u"このファイルは自由に変更してください。"_s));

    // The user's own template is read as it is, every time.
    ASSERT_TRUE(writeFileAtomic(previewTemplatePath(dir.path()), encodeText(u"<p>mine</p>"_s, TextEncoding::Utf8)));
    // A template rewritten as UTF-8 is read back as written, with created false and the file on
    // disk left untouched.
    const TemplateFile second = readPreviewTemplate(dir.path());
    EXPECT_FALSE(second.created);
    EXPECT_EQ(second.text, u"<p>mine</p>"_s);
    EXPECT_EQ(readTextFile(previewTemplatePath(dir.path())).text, u"<p>mine</p>"_s);

    // A template that exists but cannot be read is reported, not replaced.
    QFile::remove(previewTemplatePath(dir.path()));
    // A folder at the template path makes the read fail; an error is returned and the folder is
    // not replaced by a default file.
    QDir().mkpath(previewTemplatePath(dir.path()));
    const TemplateFile broken = readPreviewTemplate(dir.path());
    EXPECT_FALSE(broken.error.isEmpty());
    EXPECT_TRUE(QFileInfo(previewTemplatePath(dir.path())).isDir());
}

TEST(PreviewTemplateFile, EveryEncodingIsRead)
{
    Fixture f;
    const QString text = u"<h1>書名：<!--2--> <!--Title--></h1>"_s;
    const QString expected = u"<h1>書名："_s + f.ctx.names.itemName(2) + u" v2</h1>"_s;
    // Each QChar is one UTF-16 unit, so writing its high byte and then its low byte after the FE
    // FF mark gives UTF-16BE text.
    QByteArray be("\xFE\xFF");
    for (QChar c : text) {
        be.append(char(c.unicode() >> 8));
        be.append(char(c.unicode() & 0xFF));
    }
    const std::pair<const char *, QByteArray> files[] = {
        {"utf-16le", encodeText(text, TextEncoding::Utf16LE)},
        {"utf-16be", be},
        {"utf-8", encodeText(text, TextEncoding::Utf8)},
        {"cp932", encodeText(text, TextEncoding::Cp932)},
    };
    const QString temp = f.dir.path() + u"/temp"_s;
    for (const auto &[name, bytes] : files) {
        SCOPED_TRACE(name);
        // Each encoding is written in turn to the same path. The file already exists, so created
        // stays false, and the text must decode to the same filled result.
        ASSERT_TRUE(writeFileAtomic(previewTemplatePath(temp), bytes));
        const TemplateFile t = readPreviewTemplate(temp);
        EXPECT_FALSE(t.created);
        EXPECT_EQ(f.fill(t.text), expected);
    }
}

TEST(ExpandRecordBlock, BlockPerVolumeHeadAndTailKept)
{
    Fixture f;
    TBase second = f.row();
    second.setItem(Title, u"t2"_s);
    f.rows.push_back(second);
    const QString page = u"<h><!--Title-->\n<!--Start--><i><!--Title--></i><!--End-->\n<t><!--2-->"_s;
    // The block between the markers is filled once per listed row, in list order {1, 0}, and each
    // copy is followed by CR LF. Head and tail are kept with their placeholders unfilled, and an
    // empty list joins head and tail directly.
    EXPECT_EQ(ExpandRecordBlock(page, {1, 0}, f.ctx), u"<h><!--Title-->\n<i>t2</i>\r\n<i>v2</i>\r\n\n<t><!--2-->"_s);
    EXPECT_EQ(ExpandRecordBlock(page, {}, f.ctx), u"<h><!--Title-->\n\n<t><!--2-->"_s);
    // Without markers the page is head, block and tail at once.
    EXPECT_EQ(ExpandRecordBlock(u"<!--Title-->"_s, {0}, f.ctx), u"<!--Title-->v2\r\n<!--Title-->"_s);
    // TextBetween returns the text from the first start marker to the first end marker after it,
    // or the whole text when the markers are absent.
    EXPECT_EQ(TextBetween(u"["_s, u"]"_s, u"a[b]c]"_s), u"b"_s);
    EXPECT_EQ(TextBetween(u"x"_s, u"y"_s, u"abc"_s), u"abc"_s);
}

TEST(UserPages, BuiltInPageTakesTreeColourAndSliderPaths)
{
    Fixture f;
    const QString temp = f.dir.path() + u"/temp"_s;
    QStringList covers;
    // The given colour replaces the default white background as upper-case hex, and the slider
    // pictures are written into temp; the slider file must not be empty.
    const QString page = builtInUserPage({0}, f.ctx, temp, QColor(255, 128, 0), &covers);
    EXPECT_TRUE(page.contains(u"background-color:#FF8000"_s));
    EXPECT_FALSE(page.contains(u"background-color:#fff"_s));
    EXPECT_TRUE(page.contains(temp + u"/uthumbnail_sldr_bg.jpg"_s));
    EXPECT_TRUE(page.contains(temp + u"/uthumbnail_sldr_sl.jpg"_s));
    EXPECT_TRUE(QFileInfo(temp + u"/uthumbnail_sldr_sl.jpg"_s).size() > 0);
    for (const char *id : {"imageflow", "loading", "images", "captions", "scrollbar", "slider"})
        EXPECT_TRUE(page.contains(u"id=\""_s + QLatin1String(id) + u"\""_s)) << id;
    // The record markers must not remain in the page.
    EXPECT_FALSE(page.contains(u"<!--Start-->"_s));
    // A relative cover is made absolute against the data folder.
    const QString cover = f.ctx.dataDir + u"/v38"_s;
    EXPECT_TRUE(page.contains(u"target=\"_blank\"><img src=\""_s + cover + u"\""_s));
    EXPECT_EQ(covers.first(), cover);
}

TEST(UserPages, ListFileBackupIsMadeOnceAndKept)
{
    Fixture f;
    const QString list = f.dir.path() + u"/list.txt"_s;
    QString error;
    // With no list file present, the write fails and reports an error.
    EXPECT_FALSE(writeUserListFile(list, {0}, f.ctx, &error));
    EXPECT_FALSE(error.isEmpty());

    // The list template is written as Shift-JIS, with one record block between the markers.
    ASSERT_TRUE(writeFileAtomic(list, encodeText(u"var a=[\n<!--Start-->'<!--Title-->',<!--End-->\n];"_s,
                                                 TextEncoding::Cp932)));
    const QByteArray original = fileBytes(list);
    // The first write copies the original bytes to list + "_bk" and writes the expanded list as
    // UTF-16LE.
    ASSERT_TRUE(writeUserListFile(list, {0}, f.ctx, &error)) << error.toStdString();
    EXPECT_EQ(fileBytes(list + u"_bk"_s), original);
    EXPECT_EQ(readTextFile(list).text, u"var a=[\n'v2',\r\n\n];"_s);
    EXPECT_TRUE(fileBytes(list).startsWith("\xFF\xFE"));
    // The second run expands the backup again, not its own output.
    f.row().setItem(Title, u"new"_s);
    // This run expands the kept backup, which still holds the block, so two rows give two lines;
    // the backup stays byte for byte the same.
    ASSERT_TRUE(writeUserListFile(list, {0, 0}, f.ctx, &error));
    EXPECT_EQ(readTextFile(list).text, u"var a=[\n'new',\r\n'new',\r\n\n];"_s);
    EXPECT_EQ(fileBytes(list + u"_bk"_s), original);
}
