#pragma once
// A plain table over a row list: one line per row number, one column per
// item. The list views read their lines from here; BrnoRole gives the row
// number behind a line.
#include "RecordModel.h"
#include <QAbstractTableModel>
#include <QStringList>

namespace korvel {

class RowListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int BrnoRole = Qt::UserRole + 1;

    // `rows` and `list` are owned by the main window and outlive the model.
    RowListModel(const Rows *rows, const RowList *list, QObject *parent = nullptr);

    // Items shown as columns; item 20 shows the volume count (Count + 1) with `countUnit`.
    void setColumns(const QList<int> &items, const QStringList &captions);
    void setCountUnit(const QString &unit) { m_countUnit = unit; }
    void setSingleVolumeMarker(const QString &m) { m_marker = m; }

    // The row list changed: the view drops its lines and takes the new count.
    void reset();
    int brnoAt(int line) const;
    int lineOf(int brno) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    const Rows *m_rows;
    const RowList *m_list;
    QList<int> m_items;
    QStringList m_captions;
    QString m_countUnit = QStringLiteral("冊");
    QString m_marker = QStringLiteral("ONLY ONE");
};

} // namespace korvel
