#include "RowListView.h"
#include "MainContext.h"
#include "RowListModel.h"
#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMimeData>
#include <algorithm>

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
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultSectionSize(80);
    horizontalHeader()->setStretchLastSection(true);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
}

std::vector<int> RowListView::selectedRows() const
{
    std::vector<int> out;
    if (!selectionModel())
        return out;
    QModelIndexList sel = selectionModel()->selectedRows();
    std::sort(sel.begin(), sel.end(),
              [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    for (const QModelIndex &i : sel) {
        const QVariant v = i.data(RowListModel::BrnoRole);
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
        if (noTexts.contains(idx.data(RowListModel::BrnoRole).toString())) {
            sel.select(idx, idx);
            if (first < 0) first = line;
        }
    }
    if (first < 0)
        return;
    selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    selectionModel()->setCurrentIndex(model()->index(first, 0), QItemSelectionModel::NoUpdate);
    scrollTo(model()->index(first, 0));
}

void RowListView::startDrag(Qt::DropActions)
{
    const std::vector<int> rows = selectedRows();
    if (rows.empty())
        return;
    QStringList text;
    for (int r : rows)
        text << QString::number(r);
    auto *mime = new QMimeData;
    mime->setData(QString::fromLatin1(kRowsMimeType), text.join(QLatin1Char(',')).toLatin1());
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

bool RowListView::acceptsFrom(QObject *source) const
{
    // Only rows dragged from one of the list views are taken.
    return qobject_cast<RowListView *>(source) != nullptr;
}

void RowListView::dragEnterEvent(QDragEnterEvent *e)
{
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
    const QModelIndex idx = indexAt(e->position().toPoint());
    emit rowsDropped(idx.isValid() ? idx.row() : -1, e->source());
}

void RowListView::mousePressEvent(QMouseEvent *e)
{
    emit pressed();
    QTableView::mousePressEvent(e);
}

} // namespace korvel
