#pragma once
// The widget side of a list view: a report table and an icon view over the
// same RowListModel and selection, header-click sorting with arrows, column
// order kept in ItemListSet.ini as soon as a column is dragged, the display
// modes of the volume and search lists, and the line colours.
#include "ListViewOperation.h"
#include "RowListModel.h"

#include <QColor>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>

class QAbstractItemView;
class QAction;
class QListView;
class QStackedWidget;
class QTableView;

namespace korvel {

// Paints a line of a list: even/odd backgrounds come from the model, the
// view's font colour is the text colour, and a selected line keeps the
// platform highlight only while its view has the focus; without the focus
// it is drawn on the selection colour. In thumbnail mode it draws the
// caption under an empty frame of the thumbnail size.
class ListRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ListRowDelegate(QObject *parent = nullptr);
    void setSelectColor(const QColor &c) { m_select = c; }
    QColor selectColor() const { return m_select; }
    void setThumbnailSize(const QSize &s) { m_thumb = s; }   // invalid: report mode
    QSize thumbnailSize() const { return m_thumb; }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Draws a line's thumbnail into its icon rectangle (thumbnail mode);
    // without one an empty frame is drawn.
    using ThumbnailPainter = std::function<void(QPainter *, const QRect &iconRect, const QModelIndex &)>;
    void setThumbnailPainter(ThumbnailPainter p) { m_painter = std::move(p); }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    QColor m_select = QColor(0xEE, 0xEE, 0xFF);
    QSize m_thumb;
    ThumbnailPainter m_painter;
};

class ListViewPanel : public QWidget {
    Q_OBJECT
public:
    // Takes `table` into the panel (it is reparented) and sets `model` on it.
    ListViewPanel(ListKind kind, QTableView *table, RowListModel *model, QWidget *parent = nullptr);

    // Who owns the shown list and sorts it: called with the header-click
    // state after each click (`sortNow`) and with 0 on a reset. Without a
    // handler the panel sorts its model's copy itself.
    using SortHandler = std::function<void(int state, bool sortNow)>;
    void setSortHandler(SortHandler h) { m_sortHandler = std::move(h); }

    ListKind kind() const { return m_kind; }
    QTableView *table() const { return m_table; }
    QListView *iconView() const { return m_icons; }
    RowListModel *model() const { return m_model; }
    ListRowDelegate *delegate() const { return m_delegate; }
    ListRowDelegate *iconDelegate() const { return m_iconDelegate; }
    // The view that shows the lines in the current mode.
    QAbstractItemView *currentView() const;

    // The data folder whose ItemListSet.ini keeps the column order.
    void setDataDir(const QString &dir) { m_dataDir = dir; }

    // BuildListColumns: the model's columns, the widths, "NO" hidden and the
    // stored display order. Sort arrows are removed.
    void applyColumns(const ListColumns &columns, const ListTextUnits &units);
    void BuildListColumns(const ItemNames &names); // reads the folder's list settings
    // Current widths by column index ("NO" included).
    std::vector<int> columnWidths() const;
    bool SaveColumnWidths() const;
    // Display position -> column index, as shown now.
    std::vector<int> columnOrder() const;
    bool columnsDragged() const { return m_dragged; }

    // Header clicks.
    int columnSortState() const { return m_sortState; }
    void resetColumnSortState();                   // 0 and no arrows
    void ColumnClick(int column);                  // what a header click does
    void ShowSortArrow(int column, const QString &direction);
    void ClearSortArrows();
    // Re-sorts the model's lines: by the header-click state when there is
    // one, else by the initial keys. Returns true when it sorted by the state.
    bool sortList(const SortKeys &initialKeys);

    // Colours and font of the lines.
    void setListColors(const ListColors &colors, const QColor &fontColor);
    void setListFont(const QFont &font, const QColor &color);

    // Display modes (volume and search lists). Bind the mode buttons in the
    // order 一覧, サムネイル（大）, サムネイル（小）[, ユーザサムネイル]:
    // they become checkable, exclusive and enabled.
    void bindModeActions(const QList<QAction *> &actions);
    void setDisplayMode(ListDisplayMode mode);
    ListDisplayMode displayMode() const { return m_mode; }
    // The user thumbnail page shown in place of the list in that mode.
    void setUserPage(QWidget *page);
    // Whether the progress panel and "中止" are shown in a mode.
    static bool showsProgress(ListDisplayMode mode) { return mode != ListDisplayMode::Report; }

    // What the list says while it has no line (what to do to fill it),
    // drawn in the middle of the table and of the thumbnails.
    void setEmptyText(const QString &text);
    void setEmptyTextShown(bool shown);
    QString emptyText() const { return m_emptyText; }

    // Selections, read through the "NO" column.
    std::vector<int> selectedLines() const;
    std::vector<int> selectedRowNumbers() const;
    QStringList selectedNoTexts(int maxCount = -1) const;  // SelectTitle
    void ReSelect(const QStringList &noTexts);              // selects and focuses them

signals:
    void sorted();
    void displayModeChanged(korvel::ListDisplayMode mode);
    void columnOrderSaved();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void headerSectionMoved();
    void applyOrder(const std::vector<int> &order);

    ListKind m_kind;
    QString m_emptyText;
    bool m_emptyTextShown = true;
    QTableView *m_table;
    RowListModel *m_model;
    SortHandler m_sortHandler;
    QListView *m_icons = nullptr;
    QStackedWidget *m_stack = nullptr;
    QPointer<QWidget> m_userPage;
    ListRowDelegate *m_delegate = nullptr;
    ListRowDelegate *m_iconDelegate = nullptr;
    QList<QAction *> m_modeActions;
    QColor m_evenColor, m_oddColor, m_fontColor;
    QString m_dataDir;
    int m_sortState = 0;
    bool m_dragged = false;
    bool m_applying = false;
    ListDisplayMode m_mode = ListDisplayMode::Report;
};

} // namespace korvel
