#pragma once
// The detail preview's template and the user thumbnail pages: placeholders
// filled from a row, record blocks expanded over the volume list, the
// default template and the built-in cover-flow page.
//
// Every value is HTML-escaped before it enters a page (line breaks of the
// multi-line items become "<br>"), so a title holding markup shows as text.
#include "ItemNames.h"
#include "RecordModel.h"

#include <QColor>
#include <QString>
#include <QStringList>

namespace korvel {

// Where the values of a row come from and how covers are found.
struct TemplateContext {
    const Rows *rows = nullptr;
    ItemNames names;
    QString imageCacheDir;      // ImageCache folder
    QString noImagePath;        // temp/noimage.jpg
    QString dataDir;            // current data folder (relative covers)
    QString customPagePath;     // DetailsCustomPath (user-page covers are made relative to it)
    QString marketHost = QStringLiteral("www.amazon.co.jp");
};

// The context of the program's own pages: covers cached in the home's
// ImageCache, the no-image picture in its temp folder.
TemplateContext programTemplateContext(const Rows &rows, const ItemNames &names, const QString &homeDir,
                                       const QString &tempDir, const QString &dataDir,
                                       const QString &customPagePath);

// The text as HTML: &, <, >, " and ' escaped; with `lineBreaks`, CR LF,
// lone CR and lone LF become "<br>".
QString htmlText(QStringView value, bool lineBreaks);

// A link of the marketplace given with "http://" rewritten as its product
// link; any other text unchanged.
QString ProductLink(const QString &link, const QString &marketHost);

// The cover reference of a row as the pages use it (cached picture first,
// relative paths made absolute, PDFs replaced by the no-image picture);
// with `userPage`, relative to the user's page and with "/" separators.
QString CoverReference(const TBase &row, bool userPage, const TemplateContext &ctx);

// Fills the placeholders of `text` with row `row` (-1: empty result).
// `covers` (optional) collects the cover references written into the text.
QString FillTemplate(const QString &text, int row, bool userPage, const TemplateContext &ctx,
                     QStringList *covers = nullptr);

// The text after the first `start` (when found) and before the first `end`
// after that (when found).
QString TextBetween(const QString &start, const QString &end, const QString &text);

// Head + the block between "<!--Start-->" and "<!--End-->" filled for every
// row of `volumes` (each copy ending with a line break) + tail.
QString ExpandRecordBlock(const QString &page, const RowList &volumes, const TemplateContext &ctx,
                          QStringList *covers = nullptr);

// The value placeholder key of an item ("Title" for 2, "FirstYMD" for 26),
// empty for items without one.
QString valuePlaceholderKey(int item);

// The default preview template (written to detailspreviewhtml.tpm).
QString defaultPreviewTemplate();
// The built-in cover-flow page with its record block, before expansion.
QString coverFlowPageTemplate();

// The preview template file of `tempDir`, created from the default when it
// is missing; an existing file is never written. `error` is set when the
// file cannot be read or created.
struct TemplateFile {
    QString text;
    QString error;
    bool created = false;
};
TemplateFile readPreviewTemplate(const QString &tempDir);
QString previewTemplatePath(const QString &tempDir);

// The two slider pictures of the cover-flow page in `tempDir`, written when
// missing; returns their paths (track, knob).
std::pair<QString, QString> writeSliderPictures(const QString &tempDir);

// The built-in user thumbnail page for `volumes`: expanded, the slider
// pictures given as full paths, the background in the tree colour.
QString builtInUserPage(const RowList &volumes, const TemplateContext &ctx, const QString &tempDir,
                        const QColor &background, QStringList *covers = nullptr);

// The user's own page: the list file's backup (made once) expanded over
// `volumes` and written over the list file. Returns false with `error` set
// when the backup cannot be read or the list not written.
bool writeUserListFile(const QString &listPath, const RowList &volumes, const TemplateContext &ctx,
                       QString *error);

} // namespace korvel
