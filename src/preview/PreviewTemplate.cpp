/*
 * Turns rows into HTML by filling placeholder comments. Item names go under number keys, values go
 * under the words in kValues, and htmlText escapes every value before replacePlaceholders splices
 * it in. FillTemplate fills one row, and ExpandRecordBlock repeats the Start/End block per volume
 * for the cover-flow page and the user's list file. The template file and the slider pictures are
 * written to the temp folder only when missing.
 */
#include "PreviewTemplate.h"
#include "CoverSource.h"
#include "DownloadOperation.h"
#include "TextFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPainter>

namespace korvel {

TemplateContext programTemplateContext(const Rows &rows, const ItemNames &names, const QString &homeDir,
                                       const QString &tempDir, const QString &dataDir,
                                       const QString &customPagePath)
{
    TemplateContext ctx;
    ctx.rows = &rows;
    ctx.names = names;
    ctx.imageCacheDir = homeDir + QStringLiteral("/ImageCache");
    ctx.noImagePath = tempDir + QStringLiteral("/noimage.jpg");
    ctx.dataDir = dataDir;
    ctx.customPagePath = customPagePath;
    return ctx;
}

using namespace Qt::StringLiterals;

namespace {

struct ValuePlaceholder {
    int item;
    const char16_t *key;
};

// The value placeholders, in the order they are filled.
constexpr ValuePlaceholder kValues[] = {
    {ISBN, u"ISBN"}, {Title, u"Title"}, {TitleKana, u"TitleKana"}, {SubTitle, u"SubTitle"},
    {Volume, u"Volume"}, {Author1, u"Author1"}, {Author1Kana, u"Author1Kana"}, {Author2, u"Author2"},
    {Author2Kana, u"Author2Kana"}, {OtherAuthor, u"OtherAuthor"}, {KindCD, u"KindCD"}, {Kind, u"Kind"},
    {Publication, u"Publication"}, {Labels, u"Labels"}, {Series, u"Series"}, {Size, u"Size"},
    {Link, u"Link"}, {BaseNote1, u"BaseNote1"}, {BaseNote2, u"BaseNote2"}, {Purachase, u"Purachase"},
    {Price, u"Price"}, {Tax1, u"Tax1"}, {PurchasePrice, u"PurchasePrice"}, {Tax2, u"Tax2"},
    {FirstY, u"FirstYMD"}, {Edition, u"Edition"}, {EditionY, u"EditionYMD"}, {ScheduleY, u"ScheduleYMD"},
    {Page, u"Page"}, {Memo, u"Memo"}, {FrontCover, u"FrontCover"}, {DetailsNote1, u"DetailsNote1"},
    {DetailsNote2, u"DetailsNote2"}, {Cavinet, u"Cavinet"}, {LendCavinet, u"LendCavinet"},
    {LendY, u"LendYMD"}, {Read, u"Read"}, {ReadStartY, u"ReadStartYMD"}, {ReadEndY, u"ReadEndYMD"},
    {Date1Y, u"Date1YMD"}, {Date2Y, u"Date2YMD"}, {Date3Y, u"Date3YMD"}, {Date4Y, u"Date4YMD"},
    {OtherNote1, u"OtherNote1"}, {OtherNote2, u"OtherNote2"}, {OtherNote3, u"OtherNote3"},
};

// Links that would run code when clicked are never written into a page.
bool isScriptLink(QStringView link)
{
    // Drops spaces and control characters (0x20 and below) and lowercases the rest before the
    // prefix test, so " JaVa Script:x" is still caught.
    QString s;
    for (QChar c : link)
        if (c.unicode() > 0x20)
            s += c.toLower();
    return s.startsWith(u"javascript:") || s.startsWith(u"vbscript:") || s.startsWith(u"data:");
}

// Replaces every "<!--key-->" whose key is in `values` in one pass: a
// value is never searched again, so text inside a value stays as it is.
QString replacePlaceholders(const QString &text, const QHash<QString, QString> &values)
{
    // "a<!--Title-->b" with Title mapped to "X" gives "aXb". For an unknown key only its "<!--" is
    // copied, and the scan resumes right after it. So in "<!-- x <!--Title-->" the inner
    // placeholder is still filled. Text from an unclosed "<!--" onward is copied unchanged.
    QString out;
    out.reserve(text.size() + text.size() / 2);
    qsizetype pos = 0;
    while (true) {
        const qsizetype open = text.indexOf(u"<!--", pos);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(u"-->", open + 4);
        if (close < 0)
            break;
        const auto it = values.constFind(text.mid(open + 4, close - open - 4));
        if (it == values.constEnd()) {
            out += QStringView(text).mid(pos, open + 4 - pos);
            pos = open + 4;
            continue;
        }
        out += QStringView(text).mid(pos, open - pos);
        out += *it;
        pos = close + 3;
    }
    out += QStringView(text).mid(pos);
    return out;
}

// Keys are item numbers as text ("2"), so only the number placeholders of items in kValues get a
// name.
QHash<QString, QString> itemNameValues(const ItemNames &names)
{
    QHash<QString, QString> v;
    for (const ValuePlaceholder &p : kValues)
        v.insert(QString::number(p.item), htmlText(names.itemName(p.item), false));
    return v;
}

} // namespace

QString valuePlaceholderKey(int item)
{
    for (const ValuePlaceholder &p : kValues)
        if (p.item == item)
            return QString::fromUtf16(p.key);
    return {};
}

// With lineBreaks, "a<b\r\nc\rd" becomes "a&lt;b<br>c<br>d": the CR LF pair counts once because
// its LF is skipped. Without lineBreaks, CR and LF are kept as they are.
QString htmlText(QStringView value, bool lineBreaks)
{
    QString out;
    out.reserve(value.size() + 16);
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        switch (c.unicode()) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'"': out += u"&quot;"; break;
        case u'\'': out += u"&#39;"; break;
        case u'\r':
        case u'\n':
            if (lineBreaks) {
                out += u"<br>";
                if (c == u'\r' && i + 1 < value.size() && value[i + 1] == u'\n')
                    ++i;
            } else {
                out += c;
            }
            break;
        default: out += c;
        }
    }
    return out;
}

QString ProductLink(const QString &link, const QString &marketHost)
{
    if (!link.contains(u"http://"_s + marketHost))
        return link;
    QString t = link;
    if (!t.endsWith(u'/'))
        t += u'/';
    QString code = t.right(11);
    code.remove(u'/');
    return u"https://"_s + marketHost + u"/dp/"_s + code + u"?tag=quillorb-22&linkCode=ogi&th=1&psc=1"_s;
}

// Order: the FrontCover value, or the no-image path when empty. Then the first cached picture
// named from the ISBN that exists, trying jpeg, jpg, gif, bmp and png. Otherwise the value as
// coverInDataFolder gives it. For user pages, a non-web absolute path becomes relative to
// customPagePath's folder. The PDF test runs last, so a PDF cover returns the no-image path
// without that step.
QString CoverReference(const TBase &row, bool userPage, const TemplateContext &ctx)
{
    QString v = row.itemString(FrontCover);
    if (v.isEmpty())
        v = ctx.noImagePath;
    bool cached = false;
    const QString key = row.itemString(ISBN);
    if (!key.isEmpty() && !ctx.imageCacheDir.isEmpty()) {
        for (const char16_t *ext : {u"jpeg", u"jpg", u"gif", u"bmp", u"png"}) {
            const QString f = coverCacheFilePath(ctx.imageCacheDir, key, QString::fromUtf16(ext));
            if (!f.isEmpty() && QFileInfo(f).isFile()) {
                v = f;
                cached = true;
                break;
            }
        }
    }
    if (!cached)
        v = coverInDataFolder(v, ctx.dataDir);
    const bool web = v.contains(u"http://") || v.contains(u"https://");
    if (userPage) {
        if (!web && !ctx.customPagePath.isEmpty() && !QDir::isRelativePath(QDir::fromNativeSeparators(v)))
            v = QFileInfo(ctx.customPagePath).absoluteDir().relativeFilePath(QDir::fromNativeSeparators(v));
        v.replace(u'\\', u'/');
    }
    if (v.contains(u".pdf") || v.contains(u".PDF"))
        v = ctx.noImagePath;
    return v;
}

// Number keys from itemNameValues never collide with the word keys of kValues, so one pass fills
// both. Volume uses GroupMonth mode. Link goes through ProductLink and is emptied when
// isScriptLink matches. FrontCover is added to covers before it is escaped. Other items use
// Display mode, with <br> only for multi-line items.
QString FillTemplate(const QString &text, int row, bool userPage, const TemplateContext &ctx, QStringList *covers)
{
    // Item names first: a template filled for no row still names nothing.
    if (row < 0 || !ctx.rows || row >= int(ctx.rows->size()))
        return {};
    const TBase &r = (*ctx.rows)[size_t(row)];
    QHash<QString, QString> values = itemNameValues(ctx.names);
    const QString marker = ctx.names.singleVolumeMarker();
    for (const ValuePlaceholder &p : kValues) {
        QString v;
        switch (p.item) {
        case Volume:
            v = htmlText(ItemValue(r, Volume, ItemMode::GroupMonth, marker), false);
            break;
        case Link: {
            const QString link = ProductLink(r.itemString(Link), ctx.marketHost);
            v = isScriptLink(link) ? QString() : htmlText(link, false);
            break;
        }
        case FrontCover: {
            const QString cover = CoverReference(r, userPage, ctx);
            if (covers)
                covers->append(cover);
            v = htmlText(cover, true);
            break;
        }
        default:
            v = htmlText(ItemValue(r, p.item, ItemMode::Display, marker), isMultiLineItem(p.item));
        }
        values.insert(QString::fromUtf16(p.key), v);
    }
    return replacePlaceholders(text, values);
}

// end is searched only in what follows start. A marker that is absent leaves its side uncut.
QString TextBetween(const QString &start, const QString &end, const QString &text)
{
    QString r = text;
    if (!start.isEmpty()) {
        const qsizetype i = r.indexOf(start);
        if (i >= 0)
            r = r.mid(i + start.size());
    }
    if (!end.isEmpty()) {
        const qsizetype i = r.indexOf(end);
        if (i >= 0)
            r = r.left(i);
    }
    return r;
}

// "H<!--Start-->B<!--End-->T" over two rows gives H, then B filled twice with CR LF after each,
// then T; the markers are dropped. Without <!--Start--> the head is the whole page, and without
// <!--End--> so is the tail.
QString ExpandRecordBlock(const QString &page, const RowList &volumes, const TemplateContext &ctx, QStringList *covers)
{
    const QString start = u"<!--Start-->"_s, end = u"<!--End-->"_s;
    const QString head = TextBetween(QString(), start, page);
    const QString tail = TextBetween(end, QString(), page);
    const QString block = TextBetween(start, end, page);
    QString body;
    for (int row : volumes) {
        body += FillTemplate(block, row, true, ctx, covers);
        body += u"\r\n";
    }
    return head + body + tail;
}

QString previewTemplatePath(const QString &tempDir) { return tempDir + u"/detailspreviewhtml.tpm"_s; }

// An existing file is only read, so user edits persist and a changed default never reaches it. A
// missing file is first written as UTF-16LE, with created set. On a failed read, error holds the
// reader's message, or one naming the path.
TemplateFile readPreviewTemplate(const QString &tempDir)
{
    TemplateFile t;
    const QString path = previewTemplatePath(tempDir);
    if (!QFileInfo::exists(path)) {
        QString error;
        if (!writeFileAtomic(path, encodeText(defaultPreviewTemplate(), TextEncoding::Utf16LE), &error)) {
            t.error = error;
            return t;
        }
        t.created = true;
    }
    const DecodedText d = readTextFile(path);
    if (!d.exists || !d.readError.isEmpty()) {
        t.error = d.readError.isEmpty() ? path + u" が読み込めません。"_s : d.readError;
        return t;
    }
    t.text = d.text;
    return t;
}

namespace {

// Draws the knob at 17 by 16 with a rounded outline and the track at 17 by 18 with a band on rows
// 8 and 9. Returns either one as JPEG bytes at quality 92.
QByteArray sliderJpeg(bool knob)
{
    QImage img(17, knob ? 16 : 18, QImage::Format_RGB32);
    img.fill(knob ? QColor(0x55, 0x5B, 0x66) : QColor(0xE3, 0xE5, 0xE8));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    if (knob) {
        p.setPen(QColor(0x33, 0x37, 0x3D));
        p.drawRoundedRect(QRectF(0.5, 0.5, 16, 15), 3, 3);
    } else {
        p.fillRect(0, 8, 17, 2, QColor(0xB8, 0xBC, 0xC2));
    }
    p.end();
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 92);
    return bytes;
}

} // namespace

// Write results are not checked; both paths are returned either way.
std::pair<QString, QString> writeSliderPictures(const QString &tempDir)
{
    const QString track = tempDir + u"/uthumbnail_sldr_bg.jpg"_s;
    const QString knob = tempDir + u"/uthumbnail_sldr_sl.jpg"_s;
    if (!QFileInfo::exists(track))
        writeFileAtomic(track, sliderJpeg(false));
    if (!QFileInfo::exists(knob))
        writeFileAtomic(knob, sliderJpeg(true));
    return {track, knob};
}

// The colour becomes six uppercase hex digits: red 10, green 255, blue 0 gives 0AFF00. The
// file-name replace runs over the whole expanded page. The slider paths are appended to covers
// after the covers of all volumes.
QString builtInUserPage(const RowList &volumes, const TemplateContext &ctx, const QString &tempDir,
                        const QColor &background, QStringList *covers)
{
    const auto [track, knob] = writeSliderPictures(tempDir);
    QString page = ExpandRecordBlock(coverFlowPageTemplate(), volumes, ctx, covers);
    page.replace(u"uthumbnail_sldr_bg.jpg"_s, htmlText(track, false));
    page.replace(u"uthumbnail_sldr_sl.jpg"_s, htmlText(knob, false));
    const auto two = [](int v) { return QString::number(v, 16).rightJustified(2, u'0').toUpper(); };
    const QString hex = two(background.red()) + two(background.green()) + two(background.blue());
    page.replace(u"background-color:#fff"_s, u"background-color:#"_s + hex);
    if (covers) {
        covers->append(track);
        covers->append(knob);
    }
    return page;
}

// The backup is copied once, only when it is missing and the list file exists. From then on the
// list file is only output. With neither file the read fails and error names the backup path.
// Covers are not collected here.
bool writeUserListFile(const QString &listPath, const RowList &volumes, const TemplateContext &ctx, QString *error)
{
    const QString backup = listPath + u"_bk"_s;
    // The first list file the program sees is the template from then on.
    if (!QFileInfo::exists(backup) && QFileInfo(listPath).isFile())
        QFile::copy(listPath, backup);
    const DecodedText d = readTextFile(backup);
    if (!d.exists || !d.readError.isEmpty()) {
        if (error)
            *error = d.readError.isEmpty() ? backup + u" が見つかりません。"_s : d.readError;
        return false;
    }
    const QString page = ExpandRecordBlock(d.text, volumes, ctx);
    return writeFileAtomic(listPath, encodeText(page, TextEncoding::Utf16LE), error);
}

} // namespace korvel
