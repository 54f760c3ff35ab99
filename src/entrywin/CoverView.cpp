/*
 * Shows one picture scaled into a fixed box with an elided caption below it, and turns drops,
 * double clicks and the pop-up menu into signals. When a store path was set, the scaled picture is
 * also kept in entry 0 of the ThumbnailStore, and painting goes through DrawThumbnail from that
 * store. Without a store, the image is painted centred in the box. The store is emptied when it is
 * set, before each new picture, on clear and when the view goes.
 */
#include "CoverView.h"
#include "Thumbnails.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace korvel {

using namespace Qt::StringLiterals;

CoverView::CoverView(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::StyledPanel);
    // The frame is 12 wider than the box, for 6 pixels on each side of the box drawn at x = 6, and
    // 34 taller, for the top gap and the caption.
    setFixedSize(kWidth + 12, kHeight + 34);
    auto *v = new QVBoxLayout(this);
    // The top margin of kHeight + 8 puts the caption below the box, which runs from y = 4 to 214,
    // so the label starts at 218.
    v->setContentsMargins(4, kHeight + 8, 4, 4);
    m_caption = new QLabel;
    m_caption->setObjectName(u"lblImageCaption"_s);
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    v->addWidget(m_caption);
    setAcceptDrops(true);
}

CoverView::~CoverView()
{
    if (m_store)
        m_store->clear();
}

void CoverView::setStorePath(const QString &path)
{
    m_store = std::make_unique<ThumbnailStore>(path);
    m_store->clear();
}

QSize CoverView::fittedSize(const QSize &image)
{
    if (image.isEmpty())
        return {};
    // A 220 x 210 image gives f = min(0.5, 1.0) = 0.5, so 110 x 105. A smaller image is scaled up:
    // 55 x 70 gives f = min(2, 3) = 2, so 110 x 140.
    const double f = std::min(double(kWidth) / image.width(), double(kHeight) / image.height());
    return {int(std::lround(image.width() * f)), int(std::lround(image.height() * f))};
}

void CoverView::clearImage()
{
    m_image = QImage();
    if (m_store)
        m_store->clear();
    m_caption->clear();
    update();
}

bool CoverView::showImage(const QString &file, const QString &caption)
{
    // The caption is elided to the box width in the view's font. The tooltip keeps the full text,
    // HTML-escaped.
    m_caption->setText(fontMetrics().elidedText(caption, Qt::ElideRight, kWidth));
    m_caption->setToolTip(caption.toHtmlEscaped());
    // The picture is found by its content, then scaled into the box and
    // kept in the scratch file it is painted from.
    m_image = LoadPictureBitmap(file);
    if (!m_image.isNull())
        m_image = m_image.scaled(fittedSize(m_image.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (m_store) {
        // The store is emptied before the new line is appended, so a picture that cannot be read
        // leaves nothing from the previous one stored.
        m_store->clear();
        m_store->appendLine();
        if (!m_image.isNull())
            m_store->store(0, m_image);
    }
    update();
    return !m_image.isNull();
}

QString CoverView::caption() const { return m_caption->text(); }

void CoverView::paintEvent(QPaintEvent *e)
{
    QFrame::paintEvent(e);
    QPainter p(this);
    const QRect box(6, 4, kWidth, kHeight);
    // With a store, the picture is painted from the store, and m_image is not drawn here.
    if (m_store) {
        DrawThumbnail(p, box, *m_store, 0, m_caption->text());
        return;
    }
    if (!m_image.isNull())
        p.drawImage(box.left() + (kWidth - m_image.width()) / 2, box.top() + (kHeight - m_image.height()) / 2, m_image);
}

void CoverView::dragEnterEvent(QDragEnterEvent *e)
{
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void CoverView::dropEvent(QDropEvent *e)
{
    QStringList files;
    // Only local files are passed on. When there are none, the drop is not accepted and no signal
    // is sent.
    for (const QUrl &u : e->mimeData()->urls())
        if (u.isLocalFile())
            files << u.toLocalFile();
    if (files.isEmpty())
        return;
    e->acceptProposedAction();
    emit filesDropped(files);
}

void CoverView::mouseDoubleClickEvent(QMouseEvent *)
{
    emit doubleClicked();
}

void CoverView::contextMenuEvent(QContextMenuEvent *e)
{
    QMenu menu(this);
    menu.setObjectName(u"PopupMenuImage"_s);
    QAction *save = menu.addAction(u"ﾛｰｶﾙﾃﾞｨｽｸに画像を保存"_s);
    save->setObjectName(u"mnuImage"_s);
    QAction *reload = menu.addAction(u"画像更新"_s);
    reload->setObjectName(u"mnuReImage"_s);
    // When no callback is set, both entries are enabled.
    const bool enabled = !m_menuEnabled || m_menuEnabled();
    save->setEnabled(enabled);
    reload->setEnabled(enabled);
    QAction *chosen = menu.exec(e->globalPos());
    if (chosen == save)
        emit saveRequested();
    else if (chosen == reload)
        emit reloadRequested();
}

} // namespace korvel
