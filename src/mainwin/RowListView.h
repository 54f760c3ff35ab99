#pragma once
// A list view over a RowListModel that drags its selected rows as row
// numbers (kRowsMimeType) and reports rows dropped onto it.
#include <QTableView>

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

signals:
    // Rows were dropped on line `line` (-1 when not on a line). `source` is
    // the widget the drag came from.
    void rowsDropped(int line, QObject *source);
    void pressed();

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    bool acceptsFrom(QObject *source) const;
};

} // namespace korvel
