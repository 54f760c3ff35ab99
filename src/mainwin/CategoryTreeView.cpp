/*
 * A tree widget that takes two kinds of drag. The first is rows from a RowListView, carried as
 * comma-separated numbers under kRowsMimeType. The second is its own nodes, and only while node
 * moves are on. Neither kind changes the tree itself: a drop becomes a rowsDropped or nodeDropped
 * signal for the owner to act on. While a drag is over the view, a timer calls scrollStepNear
 * every 200 ms with the last drag position. The timer starts on drag enter and stops on leave or
 * drop. Focus loss and the Delete key are also passed on as signals.
 */
#include "CategoryTreeView.h"

#include "MainContext.h"
#include "RowListView.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>

namespace korvel {

namespace {
// A point within 10 pixels of a viewport edge counts as near it, so a drag at y = 5 scrolls up one
// step per tick.
constexpr int kEdgeMargin = 10;
constexpr int kScrollPauseMs = 200;
} // namespace

CategoryTreeView::CategoryTreeView(QWidget *parent)
    : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(true);
    // Our own timer paces the scrolling while dragging.
    setAutoScroll(false);
    // Drop-only until setNodeMovesEnabled switches to DragDrop.
    setDragDropMode(QAbstractItemView::DropOnly);
    m_scrollTimer.setInterval(kScrollPauseMs);
    // The timer reads m_dragPos, which drag enter and move keep current, so scrolling goes on
    // while the mouse rests near an edge.
    connect(&m_scrollTimer, &QTimer::timeout, this, [this] { scrollStepNear(m_dragPos); });
}

void CategoryTreeView::setNodeMovesEnabled(bool on)
{
    m_nodeMoves = on;
    setDragEnabled(on);
    setDragDropMode(on ? QAbstractItemView::DragDrop : QAbstractItemView::DropOnly);
    setDefaultDropAction(Qt::MoveAction);
}

RowList CategoryTreeView::rowsFromMime(const QMimeData *mime)
{
    RowList rows;
    // A null mime or a missing format gives an empty list.
    if (!mime || !mime->hasFormat(QString::fromLatin1(kRowsMimeType))) return rows;
    const QString text = QString::fromLatin1(mime->data(QString::fromLatin1(kRowsMimeType)));
    // For example "3, 7,,x,-2" gives 3 and 7: the empty part is skipped, "x" fails toInt and -2
    // fails the n >= 0 check. Duplicates are kept.
    for (const QStringView part : QStringView(text).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = part.trimmed().toInt(&ok);
        if (ok && n >= 0) rows.push_back(n);
    }
    return rows;
}

bool CategoryTreeView::acceptsDragFrom(QObject *source, const QMimeData *mime) const
{
    if (!source) return false;
    // A drag from the tree itself is judged only by m_nodeMoves, whatever its mime data and
    // whatever m_rowDrops is.
    if (source == this) return m_nodeMoves;
    return m_rowDrops && qobject_cast<RowListView *>(source) && mime
           && mime->hasFormat(QString::fromLatin1(kRowsMimeType));
}

bool CategoryTreeView::scrollStepNear(const QPoint &pos)
{
    const QRect r = viewport()->rect();
    bool moved = false;
    // Moves one single step; `moved` stays false at the end of the range, so the caller learns
    // that nothing scrolled.
    auto step = [&moved](QScrollBar *bar, int dir) {
        const int before = bar->value();
        bar->setValue(before + dir * bar->singleStep());
        moved = moved || bar->value() != before;
    };
    // The two axes are checked separately, so a point near a corner scrolls both ways.
    if (pos.y() < r.top() + kEdgeMargin) step(verticalScrollBar(), -1);
    else if (pos.y() > r.bottom() - kEdgeMargin) step(verticalScrollBar(), 1);
    if (pos.x() < r.left() + kEdgeMargin) step(horizontalScrollBar(), -1);
    else if (pos.x() > r.right() - kEdgeMargin) step(horizontalScrollBar(), 1);
    return moved;
}

void CategoryTreeView::dragEnterEvent(QDragEnterEvent *e)
{
    if (!acceptsDragFrom(e->source(), e->mimeData())) {
        e->ignore();
        return;
    }
    m_dragPos = e->position().toPoint();
    m_scrollTimer.start();
    // A drag from this tree is always a move; other sources keep the action they proposed.
    e->setDropAction(e->source() == this ? Qt::MoveAction : e->proposedAction());
    e->accept();
}

void CategoryTreeView::dragMoveEvent(QDragMoveEvent *e)
{
    if (!acceptsDragFrom(e->source(), e->mimeData())) {
        e->ignore();
        return;
    }
    m_dragPos = e->position().toPoint();
    e->setDropAction(e->source() == this ? Qt::MoveAction : e->proposedAction());
    e->accept();
}

void CategoryTreeView::dragLeaveEvent(QDragLeaveEvent *e)
{
    stopScrolling();
    QTreeWidget::dragLeaveEvent(e);
}

void CategoryTreeView::stopScrolling()
{
    m_scrollTimer.stop();
}

void CategoryTreeView::dropEvent(QDropEvent *e)
{
    // The timer stops before the check, so even a refused drop ends the scrolling.
    stopScrolling();
    if (!acceptsDragFrom(e->source(), e->mimeData())) {
        e->ignore();
        return;
    }
    if (e->source() == this) {
        QTreeWidgetItem *target = itemAt(e->position().toPoint());
        // The model must not move anything itself: the panel decides.
        e->setDropAction(Qt::IgnoreAction);
        e->accept();
        // The current item is taken as the dragged node. The target is null over empty space and
        // is passed on unchanged.
        QTreeWidgetItem *node = currentItem();
        if (node) emit nodeDropped(node, target);
        return;
    }
    // Copy, so the list the rows came from is not told to remove them.
    e->setDropAction(Qt::CopyAction);
    e->accept();
    dropRows(e->source(), e->mimeData(), e->position().toPoint());
}

bool CategoryTreeView::dropRows(QObject *source, const QMimeData *mime, const QPoint &viewportPos)
{
    // Returns true for any accepted row drag, even when nothing is emitted because no item is
    // under the point or no rows were parsed.
    if (source == this || !acceptsDragFrom(source, mime)) return false;
    QTreeWidgetItem *target = itemAt(viewportPos);
    const RowList rows = rowsFromMime(mime);
    if (target && !rows.empty()) emit rowsDropped(target, rows);
    return true;
}

void CategoryTreeView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTreeWidget::currentChanged(current, previous);
    // Auto-scrolling is off (the drag timer paces the scrolling), which also
    // stops the view from following the current node: keyboard moves must
    // keep it in sight. A click leaves the node where it is, as the view
    // itself does.
    if (current.isValid() && !m_scrollTimer.isActive() && QApplication::mouseButtons() == Qt::NoButton)
        scrollTo(current);
}

void CategoryTreeView::focusOutEvent(QFocusEvent *e)
{
    QTreeWidget::focusOutEvent(e);
    emit focusLost();
}

void CategoryTreeView::keyPressEvent(QKeyEvent *e)
{
    // An open text editor receives its own keys, so Delete never reaches
    // here while a name is being edited.
    if (e->key() == Qt::Key_Delete && state() != QAbstractItemView::EditingState) {
        emit deletePressed();
        e->accept();
        return;
    }
    QTreeWidget::keyPressEvent(e);
}

} // namespace korvel
