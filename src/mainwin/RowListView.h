#pragma once
// A list view over a RowListModel that drags its selected rows as row
// numbers (kRowsMimeType) and reports rows dropped onto it.
#include "RecordModel.h"
#include <QPoint>
#include <QPointer>
#include <QTableView>
#include <functional>

class QMimeData;

namespace korvel {

class RowListView : public QTableView {
    Q_OBJECT
public:
    explicit RowListView(const QString &objectName, QWidget *parent = nullptr);

    // Row numbers of the selected lines, in list order.
    std::vector<int> selectedRows() const;
    // Row numbers of the selected lines, as the "NO" texts used to reselect.
    QStringList selectedNoTexts() const;
    // Selects every line whose row number is in `noTexts`; the first gets the focus.
    void reselect(const QStringList &noTexts);

    // What a drag carries: the row numbers to move for the selected rows.
    // By default the selected rows themselves. The title list carries the
    // volumes of its selected titles instead, collected when the drag
    // starts (CollectVolumes under the tree filter the list was built
    // with), so every drop target receives volumes and a dropped title
    // files all of its volumes.
    using DragRows = std::function<RowList(const std::vector<int> &selectedRows)>;
    void setDragRows(DragRows rows) { m_dragRows = std::move(rows); }
    // The data of a drag of the current selection; nullptr when nothing
    // would be dragged. The caller owns it.
    QMimeData *dragMimeData() const;

    // Another view over the same model and selection (the icon view of the
    // thumbnail modes): drags start from it as from this view, with this
    // view as the drag's source, and its tooltips show plain text.
    void addDragFace(QAbstractItemView *face);

signals:
    // Rows were dropped on line `line` (-1 when not on a line). `source` is
    // the widget the drag came from.
    void rowsDropped(int line, QObject *source);
    void pressed();
    // A drag of `rows` is about to start.
    void dragStarting(const korvel::RowList &rows);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    bool acceptsFrom(QObject *source) const;
    RowList dragRows() const;
    bool faceEvent(QAbstractItemView *face, QEvent *e);
    void fitLineHeight();

    DragRows m_dragRows;
    QList<QPointer<QAbstractItemView>> m_faces;
    // A left press on a line of a face: a drag may follow.
    QPointer<QAbstractItemView> m_pressFace;
    QPoint m_pressPos;
    bool m_dragDone = false;   // a drag started from the current press
};

} // namespace korvel
