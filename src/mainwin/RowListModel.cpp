#include "RowListModel.h"

namespace korvel {

RowListModel::RowListModel(const Rows *rows, const RowList *list, QObject *parent)
    : QAbstractTableModel(parent), m_rows(rows), m_list(list)
{
}

void RowListModel::setColumns(const QList<int> &items, const QStringList &captions)
{
    beginResetModel();
    m_items = items;
    m_captions = captions;
    endResetModel();
}

void RowListModel::reset()
{
    beginResetModel();
    endResetModel();
}

int RowListModel::brnoAt(int line) const
{
    if (!m_list || line < 0 || line >= int(m_list->size()))
        return -1;
    return (*m_list)[line];
}

int RowListModel::lineOf(int brno) const
{
    if (!m_list) return -1;
    for (size_t i = 0; i < m_list->size(); ++i)
        if ((*m_list)[i] == brno) return int(i);
    return -1;
}

int RowListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_list ? 0 : int(m_list->size());
}

int RowListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant RowListModel::data(const QModelIndex &index, int role) const
{
    const int brno = brnoAt(index.row());
    // The row list may have shrunk before the view heard of it.
    if (brno < 0 || !m_rows || brno >= int(m_rows->size()))
        return {};
    if (role == BrnoRole)
        return brno;
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const TBase &row = (*m_rows)[brno];
    const int item = m_items.value(index.column());
    if (item == Count)
        return QString::number(row.Count + 1) + m_countUnit;
    return ItemValue(row, item, ItemMode::Display, m_marker);
}

QVariant RowListModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Horizontal && role == Qt::DisplayRole)
        return m_captions.value(section);
    return QAbstractTableModel::headerData(section, o, role);
}

Qt::ItemFlags RowListModel::flags(const QModelIndex &index) const
{
    return QAbstractTableModel::flags(index) | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

} // namespace korvel
