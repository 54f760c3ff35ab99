/*
 * Serves a session row list to Qt views as a table: each line holds a row number into the shared
 * Rows collection. Display text, tooltips, captions and line colours are computed in data() only
 * when a view asks. Columns come either from the list settings through setListColumns, which
 * detects a leading NO column, or from a bare item list through setColumns, and both reset the
 * model. setRows replaces the lines with a reset. followRows swaps them as a layout change and
 * moves persistent indexes such as the selection and the current line. brnoAt and lineOf convert
 * between line positions and row numbers.
 */
#include "RowListModel.h"
#include "PageParts.h"

#include <QHash>

namespace korvel {

RowListModel::RowListModel(const Rows *rows, QObject *parent)
    : QAbstractTableModel(parent), m_rows(rows)
{
}

void RowListModel::setListColumns(const ListColumns &columns, const ListTextUnits &units)
{
    beginResetModel();
    m_columns = columns;
    m_units = units;
    // True only when the first column's item is BRNO; an empty column list gives false.
    m_hasNo = !columns.columns.empty() && columns.columns.front().item == BRNO;
    endResetModel();
}

void RowListModel::setColumns(const QList<int> &items, const QStringList &captions)
{
    ListColumns c;
    c.kind = m_columns.kind;
    for (qsizetype i = 0; i < items.size(); ++i)
        c.columns.push_back({items[i], 0, captions.value(i), 80});
    // The order is the identity mapping: order[i] is i.
    c.order.resize(c.columns.size());
    for (size_t i = 0; i < c.order.size(); ++i)
        c.order[i] = int(i);
    beginResetModel();
    m_columns = std::move(c);
    // Bare columns never count as a NO column, so brnoAt reads m_list directly.
    m_hasNo = false;
    endResetModel();
}

void RowListModel::setLineColors(const QColor &even, const QColor &odd, const QColor &text)
{
    m_even = even;
    m_odd = odd;
    m_text = text;
    // Only the colour roles are announced, with no reset. The call is skipped on an empty model,
    // where index(-1, ...) would be invalid.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                         {Qt::BackgroundRole, Qt::ForegroundRole});
}

void RowListModel::setRows(RowList list)
{
    beginResetModel();
    m_list = std::move(list);
    endResetModel();
}

void RowListModel::followRows(RowList list, const std::function<int(int)> &renumber)
{
    // A layout change, unlike a reset, keeps the views' persistent indexes, so selections can be
    // carried over.
    emit layoutAboutToBeChanged();
    QHash<int, int> lineOfRow;
    lineOfRow.reserve(qsizetype(list.size()));
    // Maps each new row number to its new line; for a duplicate number, QHash::insert keeps the
    // later line.
    for (size_t i = 0; i < list.size(); ++i)
        lineOfRow.insert(list[i], int(i));
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &i : before) {
        // An index past the old list gets -1 and so ends up invalid.
        const int old = i.row() < int(m_list.size()) ? m_list[size_t(i.row())] : -1;
        const auto it = lineOfRow.constFind(old < 0 ? -1 : renumber(old));
        after.append(it == lineOfRow.cend() ? QModelIndex() : createIndex(*it, i.column()));
    }
    // The old list is read above to build the after list; it is replaced before layoutChanged so
    // the views then query the new lines.
    m_list = std::move(list);
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

int RowListModel::brnoAt(int line) const
{
    if (line < 0 || line >= int(m_list.size()))
        return -1;
    if (m_hasNo) {
        // Through the "NO" column, as every operation on a line does.
        bool ok = false;
        // Whatever column 0 displays is parsed; text that is not an integer gives -1.
        const int n = data(index(line, 0), Qt::DisplayRole).toString().toInt(&ok);
        return ok ? n : -1;
    }
    return m_list[size_t(line)];
}

int RowListModel::lineOf(int brno) const
{
    // A linear scan that returns the first line holding brno.
    for (size_t i = 0; i < m_list.size(); ++i)
        if (m_list[i] == brno) return int(i);
    return -1;
}

int RowListModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_list.size());
}

int RowListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns.count();
}

QVariant RowListModel::data(const QModelIndex &index, int role) const
{
    const int line = index.row();
    if (!m_rows || line < 0 || line >= int(m_list.size()))
        return {};
    // The collection is reset before the session hands over new lists; a
    // row number beyond it is drawn empty for that moment.
    const int brno = m_list[size_t(line)];
    if (brno < 0 || brno >= int(m_rows->size()))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return ListCellText((*m_rows)[size_t(brno)], brno, m_columns.itemOfColumn(index.column()), m_units);
    case Qt::ToolTipRole:
        return plainToolTip(
            ListCellText((*m_rows)[size_t(brno)], brno, m_columns.itemOfColumn(index.column()), m_units));
    case BrnoRole:
        return brno;
    case CaptionRole:
        return ThumbnailCaption(m_columns.kind, (*m_rows)[size_t(brno)], m_units, m_subTitle);
    case Qt::BackgroundRole: {
        const QColor &c = line % 2 == 0 ? m_even : m_odd;
        return c.isValid() ? QVariant(c) : QVariant();
    }
    case Qt::ForegroundRole:
        return m_text.isValid() ? QVariant(m_text) : QVariant();
    default:
        return {};
    }
}

QVariant RowListModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Horizontal && role == Qt::DisplayRole) {
        if (section >= 0 && section < m_columns.count())
            return m_columns.columns[size_t(section)].caption;
        return {};
    }
    // Vertical headers and other roles fall back to the base class.
    return QAbstractTableModel::headerData(section, o, role);
}

Qt::ItemFlags RowListModel::flags(const QModelIndex &index) const
{
    // The flags are added even for the invalid root index, which makes the root a drop target as
    // well.
    return QAbstractTableModel::flags(index) | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

} // namespace korvel
