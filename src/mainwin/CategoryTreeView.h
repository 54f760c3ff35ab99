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

private:
    bool acceptable(const QDropEvent *e) const;
    void stopScrolling();

    bool m_nodeMoves = false;
    bool m_rowDrops = true;
    QTimer m_scrollTimer;
    QPoint m_dragPos;
};

} // namespace korvel
