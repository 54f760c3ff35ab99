#pragma once
// The category tree control: accepts rows dragged from the lists, moves
// user-category folders dragged inside it, scrolls near its edges while
// something is dragged over it, and reports losing the focus.
#include "RecordModel.h"
#include <QPoint>
#include <QTimer>
#include <QTreeWidget>

namespace korvel {

class CategoryTreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit CategoryTreeView(QWidget *parent = nullptr);

    // Folder moves inside the tree are only offered for the user categories.
    void setNodeMovesEnabled(bool on);
    // Whether rows may be dropped at all (false while the tree cannot take them).
    void setRowDropsEnabled(bool on) { m_rowDrops = on; }

    // Row numbers carried by a drag, or empty when it carries none.
    static RowList rowsFromMime(const QMimeData *mime);

    // Whether a drag from `source` may be dropped here: this tree itself
    // (folder moves) or one of the program's own list views (rows). A drag
    // from another program has no source and is refused.
    bool acceptsDragFrom(QObject *source, const QMimeData *mime) const;
    // The drop of rows from `source` at a viewport position; false when
    // refused. dropEvent() ends here.
    bool dropRows(QObject *source, const QMimeData *mime, const QPoint &viewportPos);

    // One scroll step towards an edge the point is near (10 pixels); used
    // by the drag timer. Returns whether it scrolled.
    bool scrollStepNear(const QPoint &viewportPos);

signals:
    void rowsDropped(QTreeWidgetItem *target, const korvel::RowList &rows);
    void nodeDropped(QTreeWidgetItem *node, QTreeWidgetItem *target);
    void focusLost();
    void deletePressed();

protected:
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dragLeaveEvent(QDragLeaveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    void stopScrolling();

    bool m_nodeMoves = false;
    bool m_rowDrops = true;
    QTimer m_scrollTimer;
    QPoint m_dragPos;
};

} // namespace korvel
