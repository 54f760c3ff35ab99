/*
 * A read-only QTableView with whole-row, multi-line selection whose drags carry row numbers under
 * kRowsMimeType. It also filters the viewports of added "faces", including its own. A left press
 * on a line, followed by a move past the start-drag distance, then starts the same drag from any
 * face, with this view as the QDrag source. Drops are taken only from RowListView sources and
 * reported through rowsDropped with the line under the cursor; the lines themselves are not
 * changed here. The selection helpers read row numbers through RowListModel::BrnoRole.
 */
#include "RowListView.h"
#include "MainContext.h"
#include "RowListModel.h"
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMimeData>
#include <algorithm>
#include <utility>

namespace korvel {

RowListView::RowListView(const QString &objectName, QWidget *parent) : QTableView(parent)
{
    setObjectName(objectName);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setAlternatingRowColors(false);
    verticalHeader()->hide();
    // The line height is the font height plus 6 pixels.
    fitLineHeight();
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultSectionSize(80);
    horizontalHeader()->setStretchLastSection(true);
    // A caption wider than its column ends in "…" instead of being cut.
    horizontalHeader()->setTextElideMode(Qt::ElideRight);
    setTextElideMode(Qt::ElideRight);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    // Registering itself sends this view's own viewport through faceEvent, so table drags take the
    // same path as icon-view drags.
    addDragFace(this);
}

void RowListView::fitLineHeight()
{
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
}

void RowListView::changeEvent(QEvent *e)
{
    QTableView::changeEvent(e);
    // A larger list font must not clip the lines.
    if (e->type() == QEvent::FontChange) fitLineHeight();
}

std::vector<int> RowListView::selectedRows() const
{
    std::vector<int> out;
    if (!selectionModel())
        return out;
    QModelIndexList sel = selectionModel()->selectedRows();
    // Qt does not return selected rows in line order; sorting makes the result follow the list.
    std::sort(sel.begin(), sel.end(),
              [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    for (const QModelIndex &i : sel) {
        const QVariant v = i.data(RowListModel::BrnoRole);
        // Lines whose BrnoRole gives no value are skipped.
        if (v.isValid())
            out.push_back(v.toInt());
    }
    return out;
}

QStringList RowListView::selectedNoTexts() const
{
    QStringList out;
    for (int r : selectedRows())
        out << QString::number(r);
    return out;
}

void RowListView::reselect(const QStringList &noTexts)
{
    if (!model() || !selectionModel())
        return;
    QItemSelection sel;
    int first = -1;
    for (int line = 0; line < model()->rowCount(); ++line) {
        const QModelIndex idx = model()->index(line, 0);
        // The BrnoRole text of each line is compared against noTexts, so the cost grows with lines
        // times texts.
        if (noTexts.contains(idx.data(RowListModel::BrnoRole).toString())) {
            sel.select(idx, idx);
            if (first < 0) first = line;
        }
    }
    // When nothing matches, the existing selection is left as it was.
    if (first < 0)
        return;
    selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // NoUpdate moves the current index without touching the selection just made.
    selectionModel()->setCurrentIndex(model()->index(first, 0), QItemSelectionModel::NoUpdate);
    scrollTo(model()->index(first, 0));
}

RowList RowListView::dragRows() const
{
    const std::vector<int> selected = selectedRows();
    if (selected.empty())
        return {};
    // A mapper, when set, decides what the selected rows turn into.
    if (m_dragRows)
        return m_dragRows(selected);
    return RowList(selected.begin(), selected.end());
}

namespace {
QMimeData *rowsMime(const RowList &rows)
{
    if (rows.empty())
        return nullptr;
    QStringList text;
    for (int r : rows)
        text << QString::number(r);
    auto *mime = new QMimeData;
    // For example, rows 3 and 10 become the Latin-1 bytes "3,10".
    mime->setData(QString::fromLatin1(kRowsMimeType), text.join(QLatin1Char(',')).toLatin1());
    return mime;
}
} // namespace

QMimeData *RowListView::dragMimeData() const
{
    return rowsMime(dragRows());
}

void RowListView::startDrag(Qt::DropActions)
{
    const RowList rows = dragRows();
    QMimeData *mime = rowsMime(rows);
    // With no rows to drag, no drag starts and dragStarting is not emitted.
    if (!mime)
        return;
    emit dragStarting(rows);
    // The view is the source whichever face the drag started from: drop
    // targets accept our own list views only.
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    // exec runs its own event loop until a drop or a cancel, with copy as the default action.
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

void RowListView::addDragFace(QAbstractItemView *face)
{
    // A null face or one already added is ignored, so each filter is installed once.
    if (!face || m_faces.contains(face))
        return;
    m_faces << face;
    face->viewport()->installEventFilter(this);
}

bool RowListView::eventFilter(QObject *watched, QEvent *e)
{
    // QPointer turns a destroyed face into null, and it is skipped. True from faceEvent means the
    // event was consumed.
    for (const QPointer<QAbstractItemView> &face : std::as_const(m_faces))
        if (face && watched == face->viewport())
            return faceEvent(face, e) || QTableView::eventFilter(watched, e);
    return QTableView::eventFilter(watched, e);
}

bool RowListView::faceEvent(QAbstractItemView *face, QEvent *e)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        // Drags start here for every face alike: the icon view of the
        // thumbnail modes has no drag of its own.
        const auto *me = static_cast<QMouseEvent *>(e);
        // Every press clears the earlier state, so a stale drag flag cannot swallow later events.
        m_pressFace = nullptr;
        m_dragDone = false;
        const QPoint pos = me->position().toPoint();
        // Only a left press on an item arms a drag; a press on empty space leaves the base view's
        // handling as it is.
        if (me->button() == Qt::LeftButton && dragEnabled() && face->indexAt(pos).isValid()) {
            m_pressFace = face;
            m_pressPos = pos;
        }
        return false;
    }
    case QEvent::MouseMove: {
        if (m_pressFace != face)
            return false;
        const auto *me = static_cast<QMouseEvent *>(e);
        // With the left button no longer held, the drag is disarmed.
        if (!(me->buttons() & Qt::LeftButton)) {
            m_pressFace = nullptr;
            return false;
        }
        // Example: a press at (10,10) and a move to (13,12) give a length of 5, so with a start
        // distance of 10 no drag starts yet.
        if (!m_dragDone
            && (me->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
            // Until the button is released, later moves belong to this drag.
            m_dragDone = true;
            // startDrag blocks inside exec, which is why m_dragDone is set first.
            startDrag(Qt::CopyAction | Qt::MoveAction);
        }
        // Swallowed: moving from a pressed line drags it, it does not
        // extend the selection.
        return true;
    }
    case QEvent::MouseButtonRelease:
        // Any release disarms the press.
        m_pressFace = nullptr;
        // The release that ends a drag must not reselect the pressed line.
        if (std::exchange(m_dragDone, false))
            return true;
        return false;
    default:
        return false;
    }
}

bool RowListView::acceptsFrom(QObject *source) const
{
    // Only rows dragged from one of the list views are taken.
    return qobject_cast<RowListView *>(source) != nullptr;
}

void RowListView::dragEnterEvent(QDragEnterEvent *e)
{
    // acceptDrops() is checked as well, so a view with drops turned off refuses even list-view
    // drags.
    if (acceptDrops() && acceptsFrom(e->source()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void RowListView::dragMoveEvent(QDragMoveEvent *e)
{
    if (acceptDrops() && acceptsFrom(e->source()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void RowListView::dropEvent(QDropEvent *e)
{
    if (!acceptsFrom(e->source())) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    // A drop below the last line lands on no index and reports -1.
    const QModelIndex idx = indexAt(e->position().toPoint());
    emit rowsDropped(idx.isValid() ? idx.row() : -1, e->source());
}

void RowListView::mousePressEvent(QMouseEvent *e)
{
    // Emitted before the base handling, so listeners see the state before the press changes the
    // selection.
    emit pressed();
    QTableView::mousePressEvent(e);
}

} // namespace korvel
