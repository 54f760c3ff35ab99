#pragma once
// A virtual table over a row list: it holds no item per line and makes the
// texts of a line only when a view asks for them (the lines being drawn).
// With list columns set, column 0 is the hidden "NO" column holding the row
// number; the row behind a line is always read from there.
#include "ListViewOperation.h"
#include "RecordModel.h"
#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>
#include <functional>

namespace korvel {

class RowListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int BrnoRole = Qt::UserRole + 1;
    // Thumbnail caption of a line (title + volume), see ThumbnailCaption.
    static constexpr int CaptionRole = Qt::UserRole + 2;

    // `rows` is the collection list and outlives the model; the lines are
    // the model's own copy of a row list, given by setRows.
    explicit RowListModel(const Rows *rows, QObject *parent = nullptr);

    // Columns from the list settings ("NO" first) and the texts around values.
    void setListColumns(const ListColumns &columns, const ListTextUnits &units);
    const ListColumns &listColumns() const { return m_columns; }
    const ListTextUnits &textUnits() const { return m_units; }
    // BaseSelect/SubTitle: volume thumbnails captioned with the subtitle.
    void setSubTitleCaptions(bool on) { m_subTitle = on; }

    // A bare set of columns without "NO" (item 20 shows Count + 1 with the count unit).
    void setColumns(const QList<int> &items, const QStringList &captions);
    void setCountUnit(const QString &unit) { m_units.countUnit = unit; }
    void setSingleVolumeMarker(const QString &m) { m_units.marker = m; }

    // Line colours: even lines (1st, 3rd ...) and odd lines, and the text colour.
    void setLineColors(const QColor &even, const QColor &odd, const QColor &text);

    // A new row list: the views drop their lines and take the new ones, in
    // one reset, so a view never sees a list that changed behind it.
    void setRows(RowList list);
    // The same lines after a change of the rows: `list` holds them with
    // their new numbers (some gone, the order new) and `renumber` maps an
    // old row number to its new one (-1: gone). Selections and the current
    // line move with their rows; lines whose row left drop out of them.
    void followRows(RowList list, const std::function<int(int)> &renumber);
    // Row number behind a line (-1 beyond the list).
    int brnoAt(int line) const;
    int lineOf(int brno) const;
    int itemOfColumn(int column) const { return m_columns.itemOfColumn(column); }
    bool hasNoColumn() const { return m_hasNo; }

    const Rows *rows() const { return m_rows; }
    const RowList &rowList() const { return m_list; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    const Rows *m_rows;
    RowList m_list;
    ListColumns m_columns;
    ListTextUnits m_units;
    bool m_hasNo = false;
    bool m_subTitle = false;
    QColor m_even, m_odd, m_text;
};

} // namespace korvel
