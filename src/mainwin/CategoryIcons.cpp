/*
 * Draws the numbered category-tree images with QPainter on transparent 16×16 pixmaps and caches
 * each one by its number. categoryImage maps a number to a closed folder, an open folder or a
 * book. categoryIcon pairs two of those images as the normal and selected faces of one QIcon.
 */
#include "CategoryIcons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace korvel {

namespace {

constexpr int kSize = 16;

// Coordinates sit on .5 so that 1-pixel antialiased strokes fall on pixel centres. The back path,
// with its tab, is the same for both forms; only the front differs.
QPixmap folder(const QColor &color, bool open)
{
    QPixmap pm(kSize, kSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor edge = color.darker(160);
    p.setPen(QPen(edge, 1));
    // Tab and back of the folder.
    QPainterPath back;
    back.moveTo(1.5, 3.5);
    back.lineTo(6.5, 3.5);
    back.lineTo(8, 5.5);
    back.lineTo(14.5, 5.5);
    back.lineTo(14.5, 13.5);
    back.lineTo(1.5, 13.5);
    back.closeSubpath();
    p.setBrush(color.darker(115));
    p.drawPath(back);
    if (open) {
        // The front flap tilts forward.
        QPainterPath front;
        front.moveTo(3.5, 7.5);
        front.lineTo(15.5, 7.5);
        front.lineTo(13.5, 13.5);
        front.lineTo(1.5, 13.5);
        front.closeSubpath();
        p.setBrush(color.lighter(125));
        p.drawPath(front);
    } else {
        p.setBrush(color);
        p.drawRect(QRectF(1.5, 6.5, 13, 7));
    }
    return pm;
}

QPixmap book(const QColor &color)
{
    QPixmap pm(kSize, kSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color.darker(170), 1));
    p.setBrush(Qt::white);
    // The pages sit 2 right and 1 down from the cover, which is painted after them, so only their
    // right and bottom edges show.
    p.drawRect(QRectF(4.5, 2.5, 9, 12));   // pages
    p.setBrush(color);
    p.drawRect(QRectF(2.5, 1.5, 9, 12));   // cover
    p.setPen(QPen(color.lighter(160), 1));
    p.drawLine(QPointF(4.5, 4.5), QPointF(9.5, 4.5));
    p.drawLine(QPointF(4.5, 6.5), QPointF(9.5, 6.5));
    return pm;
}

const QColor kChoiceColors[4] = {QColor(0x3c, 0xa0, 0x3c), QColor(0x3c, 0x6e, 0xd2),
                                 QColor(0xf0, 0x82, 0xb4), QColor(0x46, 0x46, 0x46)};

} // namespace

QPixmap categoryImage(int index)
{
    // Each index is drawn once per run. Unknown indexes are cached too, as the fallback folder.
    static QHash<int, QPixmap> cache;
    if (const auto it = cache.constFind(index); it != cache.constEnd()) return *it;
    QPixmap pm;
    // Indexes 0–7 are the level pairs: index / 2 picks the colour and odd indexes draw the open
    // form, so 5 gives choice 2, open. Any other unlisted index, negative ones included, gets the
    // closed fallback folder.
    if (index >= 0 && index < 8)
        pm = folder(kChoiceColors[index / 2], index % 2 == 1);
    else if (index == 15)
        pm = book(QColor(0x8b, 0x3a, 0x3a));
    else if (index == 35)
        pm = folder(QColor(0xf0, 0xc8, 0x50), true);
    else if (index == 43)
        pm = folder(QColor(0xf0, 0xc8, 0x50), false);
    else
        pm = folder(QColor(0xb4, 0xb4, 0xb4), false);
    cache.insert(index, pm);
    return pm;
}

QIcon categoryIcon(int image, int selectedImage)
{
    QIcon icon;
    icon.addPixmap(categoryImage(image), QIcon::Normal);
    icon.addPixmap(categoryImage(selectedImage), QIcon::Selected);
    return icon;
}

QStringList categoryIconChoiceNames()
{
    return {QStringLiteral("緑"), QStringLiteral("青"), QStringLiteral("ピンク"), QStringLiteral("黒")};
}

} // namespace korvel
