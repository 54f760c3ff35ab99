/*
 * Implements the small display, settings and help commands: a grey placeholder cover, file URLs of
 * manual pages, opening pages with a warning when that fails, converting between the settings'
 * font record and QFont, and enabling objects by command name. The three opening functions share
 * openWith, which uses the desktop services unless a caller passes its own opener. TfrmVersion
 * builds a non-modal version window that deletes itself when closed.
 */
#include "ListCommands.h"

#include <algorithm>
#include "ListViewOperation.h"

#include <QAction>
#include <QDir>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFontDialog>
#include <QImage>
#include <QPainter>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace korvel {

void writePlaceholderCover(const QString &path)
{
    // A plain grey card with a frame, in the size of a large thumbnail.
    QImage img(140, 200, QImage::Format_RGB32);
    img.fill(QColor(235, 235, 235));
    QPainter p(&img);
    p.setPen(QColor(160, 160, 160));
    // The frame uses width-1 and height-1 so that its right and bottom edges fall inside the
    // 140x200 image.
    p.drawRect(0, 0, img.width() - 1, img.height() - 1);
    p.drawLine(20, 40, 120, 160);
    p.drawLine(120, 40, 20, 160);
    // The painter is ended before saving so that all its drawing is finished on the image that
    // gets written.
    p.end();
    img.save(path, "JPG");
}

QUrl makerWebPage(const QString &programDir) { return QUrl::fromLocalFile(helpFilePath(programDir)); }
QUrl manualPage(const QString &programDir) { return QUrl::fromLocalFile(manualPagePath(programDir, u"start.html"_s)); }
QUrl questionBoardPage(const QString &programDir)
{
    return QUrl::fromLocalFile(manualPagePath(programDir, u"support.html"_s));
}

static bool openWith(const std::function<bool(const QUrl &)> &open, const QUrl &url)
{
    // An empty std::function tests false, so the default `{}` argument falls through to
    // QDesktopServices.
    return open ? open(url) : QDesktopServices::openUrl(url);
}

bool openHelpFile(const QString &programDir, Prompts &prompts, const std::function<bool(const QUrl &)> &open)
{
    return openManualPage(QUrl::fromLocalFile(helpFilePath(programDir)), prompts, open);
}

bool openManualPage(const QUrl &page, Prompts &prompts, const std::function<bool(const QUrl &)> &open)
{
    const QString path = page.toLocalFile();
    // The file is checked before opening, so a missing page gets its own message with the native
    // path, apart from an opener that fails.
    if (!QFileInfo(path).isFile()) {
        prompts.warning(u"ヘルプファイルが見つかりません。\r\n"_s + QDir::toNativeSeparators(path));
        return false;
    }
    if (!openWith(open, QUrl::fromLocalFile(path))) {
        prompts.warning(u"ヘルプファイルを開けませんでした。\r\n"_s + QDir::toNativeSeparators(path));
        return false;
    }
    return true;
}

bool openWebPage(const QUrl &url, Prompts &prompts, const std::function<bool(const QUrl &)> &open)
{
    if (openWith(open, url))
        return true;
    prompts.warning(u"ページを開けませんでした。\r\n"_s + url.toString());
    return false;
}

QFont fontFromListFont(const ListFont &f)
{
    QFont font(f.name);
    // A size of zero or below becomes 9 points; style bits combine, e.g. 5 gives bold and
    // underline.
    font.setPointSize(f.size > 0 ? f.size : 9);
    font.setBold(f.style & 1);
    font.setItalic(f.style & 2);
    font.setUnderline(f.style & 4);
    font.setStrikeOut(f.style & 8);
    return font;
}

ListFont listFontFromFont(const QFont &font, quint32 color)
{
    ListFont f;
    f.name = font.family();
    // QFont::pointSize() returns -1 for a font sized in pixels, so 9 is stored in that case.
    f.size = font.pointSize() > 0 ? font.pointSize() : 9;
    f.style = (font.bold() ? 1 : 0) | (font.italic() ? 2 : 0) | (font.underline() ? 4 : 0)
        | (font.strikeOut() ? 8 : 0);
    f.color = color;
    return f;
}

std::optional<QFont> chooseListFont(const QFont &initial, QWidget *parent)
{
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, initial, parent);
    if (!ok)
        return std::nullopt;
    return font;
}

void applyCommandStates(QObject *root, const CommandStates &states)
{
    if (!root)
        return;
    // findChildren searches recursively, so objects nested at any depth below root are visited;
    // those whose name maps to no command are skipped.
    for (QObject *o : root->findChildren<QObject *>()) {
        const std::optional<Command> c = commandNamed(o->objectName());
        if (!c)
            continue;
        const bool on = states[*c];
        if (auto *a = qobject_cast<QAction *>(o))
            a->setEnabled(on);
        else if (auto *m = qobject_cast<QMenu *>(o))
            m->menuAction()->setEnabled(on);
        else if (auto *b = qobject_cast<QAbstractButton *>(o))
            b->setEnabled(on);
    }
}

TfrmVersion::TfrmVersion(const QString &programDir, QWidget *parent) : QDialog(parent)
{
    setObjectName(u"frmVersion"_s);
    setWindowTitle(u"バージョン情報"_s);
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);

    auto *kind = new QLabel(u"【蔵書管理ソフト】"_s);
    auto *product = new QLabel(u"コルベル Plus"_s);
    product->setObjectName(u"lblProductName"_s);
    QFont big = product->font();
    // Scales the label's own point size, e.g. 9 pt becomes 14.4 pt.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    product->setFont(big);
    auto *version = new QLabel(u"Version "_s + versionText());
    version->setObjectName(u"lblVersion"_s);
    auto *author = new QLabel(u"作者：TOVRIM"_s);
    // The program's pages are its manual beside it.
    const QString url = makerWebPage(programDir).toString();
    // The URL is HTML-escaped so quotes or ampersands in the program path cannot break the anchor
    // markup.
    auto *link = new QLabel(u"<a href=\""_s + url.toHtmlEscaped() + u"\">コルベル Plus マニュアル</a>"_s);
    link->setObjectName(u"lblURL"_s);
    link->setTextFormat(Qt::RichText);
    link->setOpenExternalLinks(true);
    // Reached by Tab and opened by Enter, not by the mouse alone.
    link->setTextInteractionFlags(Qt::TextBrowserInteraction);
    auto *close = new QPushButton(u"閉じる(&X)"_s);
    close->setObjectName(u"btnClose"_s);
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    auto *l = new QVBoxLayout(this);
    for (QLabel *label : {kind, product, version, author, link}) {
        label->setAlignment(Qt::AlignCenter);
        l->addWidget(label);
    }
    l->addSpacing(8);
    l->addWidget(close, 0, Qt::AlignCenter);
    // Wide enough for the title bar's caption beside its buttons.
    setMinimumWidth(std::max(sizeHint().width(), fontMetrics().horizontalAdvance(windowTitle()) + 160));
}

} // namespace korvel
