/*
 * Builds the widget side of a list: a report table and an icon-mode list view stacked over one
 * RowListModel and one shared selection model, plus an optional user page as a third stack page.
 * ListRowDelegate paints the lines in both views, with the focus-aware selection colour in report
 * mode and, in thumbnail mode, a caption under a thumbnail box drawn by a painter callback or as
 * an empty frame. A header click steps a sort state that a sort handler, or else the panel itself,
 * applies to the model's rows; a header drag saves the column order at once. An event filter draws
 * the empty-list hint over both viewports.
 */
#include "ListViewPanel.h"
#include "ColorValue.h"
#include "IniFile.h"

#include <QAction>
#include <QApplication>
#include <QActionGroup>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QPainter>
#include <QPixmap>
#include <QStackedWidget>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QVBoxLayout>
#include <set>

namespace korvel {

// ------------------------------------------------------------ ListRowDelegate

ListRowDelegate::ListRowDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

// Fills light grey and outlines the box; the rectangle is one pixel smaller than the pixmap
// because a pen-drawn rect covers one extra pixel on the right and bottom, so the border lands on
// the last row and column.
static QPixmap emptyThumbnail(const QSize &size)
{
    // No cover pictures yet: an empty frame keeps the grid readable.
    QPixmap pm(size);
    pm.fill(QColor(0xF4, 0xF4, 0xF4));
    QPainter p(&pm);
    p.setPen(QColor(0xC0, 0xC0, 0xC0));
    p.drawRect(0, 0, size.width() - 1, size.height() - 1);
    return pm;
}

// The base fills text, font and state first; everything below only adjusts that.
void ListRowDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Thumbnail mode returns early, so a selected thumbnail keeps the platform highlight even
    // without the focus; the frame icon is set only when no painter is set, because paint() then
    // draws over the decoration rectangle itself.
    if (m_thumb.isValid()) {
        option->text = index.data(RowListModel::CaptionRole).toString();
        option->features |= QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::WrapText;
        if (!m_painter)
            option->icon = QIcon(emptyThumbnail(m_thumb));
        option->decorationSize = m_thumb;
        option->decorationPosition = QStyleOptionViewItem::Top;
        option->displayAlignment = Qt::AlignHCenter | Qt::AlignTop;
        option->backgroundBrush = Qt::NoBrush;
        return;
    }
    // Report mode only: a selected line in a view without the focus loses its Selected state, so
    // the style draws no platform highlight, and is filled with m_select instead; the focused view
    // keeps the normal highlight.
    if (option->state & QStyle::State_Selected) {
        const QWidget *view = option->widget;
        if (view && !view->hasFocus()) {
            option->state &= ~QStyle::State_Selected;
            option->backgroundBrush = m_select;
        }
    }
}

// The base paint draws background, caption and selection first; the option is then rebuilt through
// initStyleOption so the style returns the same decoration rectangle it laid out, and the painter
// draws the thumbnail into it.
void ListRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    if (!m_thumb.isValid() || !m_painter)
        return;
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QWidget *w = opt.widget;
    const QStyle *style = w ? w->style() : QApplication::style();
    m_painter(painter, style->subElementRect(QStyle::SE_ItemViewItemDecoration, &opt, w), index);
}

QSize ListRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Eight pixels on each side, two caption lines and 10 more; e.g. a 100×140 thumbnail with
    // 16-pixel lines gives 116×182.
    if (m_thumb.isValid()) {
        const int line = option.fontMetrics.height();
        return {m_thumb.width() + 16, m_thumb.height() + 2 * line + 10};
    }
    return QStyledItemDelegate::sizeHint(option, index);
}

// ------------------------------------------------------------ ListHeaderView

namespace {

// Qt draws a descending indicator as an up arrow; the lists show an up
// arrow for an ascending ("up") sort and a down arrow for "down".
class ListHeaderView : public QHeaderView {
public:
    using QHeaderView::QHeaderView;

protected:
    void initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const override
    {
        // The base sets the indicator from the header's sort order; swapping the two values makes
        // the drawn arrow follow the lists' convention.
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        if (option->sortIndicator == QStyleOptionHeader::SortDown)
            option->sortIndicator = QStyleOptionHeader::SortUp;
        else if (option->sortIndicator == QStyleOptionHeader::SortUp)
            option->sortIndicator = QStyleOptionHeader::SortDown;
    }
};

} // namespace

// -------------------------------------------------------------- ListViewPanel

ListViewPanel::ListViewPanel(ListKind kind, QTableView *table, RowListModel *model, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_table(table), m_model(model)
{
    // The icon view is named the same way below; a table that already has a name keeps it.
    setObjectName(listViewName(kind) + QStringLiteral("Panel"));
    if (m_table->objectName().isEmpty())
        m_table->setObjectName(listViewName(kind));
    {
        // The replacement header copies the old one's highlight, default section size and
        // alignment; anything not copied here starts from QHeaderView's defaults.
        const QHeaderView *old = m_table->horizontalHeader();
        auto *header = new ListHeaderView(Qt::Horizontal, m_table);
        header->setHighlightSections(old->highlightSections());
        header->setDefaultSectionSize(old->defaultSectionSize());
        // Widths are the user's: a stretched last column would be stored as if dragged that wide.
        header->setStretchLastSection(false);
        header->setDefaultAlignment(old->defaultAlignment());
        m_table->setHorizontalHeader(header);
    }
    // Qt's own sorting stays off: a header click only reaches ColumnClick, and the arrow is set by
    // ShowSortArrow and ClearSortArrows.
    m_table->setModel(m_model);
    m_table->setSortingEnabled(false);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A report list, not a grid: no line numbers, no cell borders.
    m_table->verticalHeader()->hide();
    // Line height is the font height plus 6; setListFont recomputes it the same way for a new
    // font.
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_delegate = new ListRowDelegate(this);
    m_table->setItemDelegate(m_delegate);

    QHeaderView *header = m_table->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSectionsMovable(true);
    header->setSortIndicatorShown(true);
    // Section -1 means no arrow, which is the state ClearSortArrows returns to.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    connect(header, &QHeaderView::sectionClicked, this, &ListViewPanel::ColumnClick);
    connect(header, &QHeaderView::sectionMoved, this, &ListViewPanel::headerSectionMoved);

    // Created without a parent; adding it to the stack below reparents it.
    m_icons = new QListView;
    m_icons->setObjectName(listViewName(kind) + QStringLiteral("Icons"));
    m_icons->setViewMode(QListView::IconMode);
    m_icons->setMovement(QListView::Static);
    m_icons->setResizeMode(QListView::Adjust);
    m_icons->setWrapping(true);
    m_icons->setUniformItemSizes(true);
    m_icons->setWordWrap(true);
    m_icons->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Copying the table's selection mode makes multi-selection behave the same in both views.
    m_icons->setSelectionMode(m_table->selectionMode());
    m_icons->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_icons->setModel(m_model);
    // Only column 0 is an item in the icon view; the delegate replaces its text with the caption
    // role.
    m_icons->setModelColumn(0);
    // One selection for both views: the selection handlers of the main
    // window work the same in report and thumbnail mode.
    QItemSelectionModel *own = m_icons->selectionModel();
    m_icons->setSelectionModel(m_table->selectionModel());
    // setSelectionModel leaves the replaced model alive, so it is deleted here; from now on every
    // selection read through the table also covers the icon view.
    delete own;
    m_iconDelegate = new ListRowDelegate(this);
    // Large size to start with; setDisplayMode sets the size for each thumbnail mode.
    m_iconDelegate->setThumbnailSize(thumbnailSize(ListDisplayMode::LargeThumbnails));
    m_icons->setItemDelegate(m_iconDelegate);

    // Pages are the table, the icon view and, later, the user page; pages are always chosen by
    // widget, not by index.
    m_stack = new QStackedWidget(this);
    m_stack->addWidget(m_table);
    m_stack->addWidget(m_icons);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_stack);
}

QAbstractItemView *ListViewPanel::currentView() const
{
    // Only Report maps to the table; every other mode, including the user-thumbnail mode whose
    // page hides both views, returns the icon view.
    return m_mode == ListDisplayMode::Report ? static_cast<QAbstractItemView *>(m_table)
                                             : static_cast<QAbstractItemView *>(m_icons);
}

void ListViewPanel::applyColumns(const ListColumns &columns, const ListTextUnits &units)
{
    // While m_applying is set, headerSectionMoved ignores the moves made here, so they are neither
    // saved nor counted as a drag.
    m_applying = true;
    m_model->setListColumns(columns, units);
    QHeaderView *header = m_table->horizontalHeader();
    // A fresh header layout: the stored order is applied on top of the defined one.
    for (int v = 0; v < header->count(); ++v)
        if (header->logicalIndex(v) != v)
            header->moveSection(header->visualIndex(v), v);
    for (int c = 0; c < columns.count(); ++c) {
        // Column 0 is hidden only when it holds BRNO, and then no width is set for it;
        // columnWidths reports a hidden column as 0.
        header->setSectionHidden(c, c == 0 && columns.columns[0].item == BRNO);
        if (c > 0 || columns.columns[0].item != BRNO)
            header->resizeSection(c, columns.columns[size_t(c)].width);
    }
    applyOrder(columns.order);
    m_applying = false;
    // Only the arrow is cleared; m_sortState keeps its value.
    ClearSortArrows();
}

void ListViewPanel::BuildListColumns(const ItemNames &names)
{
    applyColumns(korvel::BuildListColumns(m_kind, m_dataDir, names), ListTextUnits::from(names));
}

void ListViewPanel::applyOrder(const std::vector<int> &order)
{
    QHeaderView *header = m_table->horizontalHeader();
    // The order lists column indexes by display position, as columnOrder returns; one whose length
    // differs from the header's count is ignored and the defined order stays.
    if (int(order.size()) != header->count())
        return;
    // Placing positions left to right only shifts sections at or after p, so earlier positions
    // stay put; e.g. [2,0,1] from [0,1,2] needs one move at p=0, after which column 0 is already
    // at position 1.
    for (int p = 0; p < int(order.size()); ++p) {
        const int from = header->visualIndex(order[size_t(p)]);
        if (from != p)
            header->moveSection(from, p);
    }
}

std::vector<int> ListViewPanel::columnWidths() const
{
    const QHeaderView *header = m_table->horizontalHeader();
    // Indexed by column, not by display position.
    std::vector<int> w(size_t(header->count()));
    for (int c = 0; c < header->count(); ++c)
        w[size_t(c)] = header->isSectionHidden(c) ? 0 : header->sectionSize(c);
    return w;
}

bool ListViewPanel::SaveColumnWidths() const
{
    // Without a data folder nothing is written and false is returned.
    if (m_dataDir.isEmpty())
        return false;
    return korvel::SaveColumnWidths(m_dataDir, m_model->listColumns(), columnWidths());
}

std::vector<int> ListViewPanel::columnOrder() const
{
    const QHeaderView *header = m_table->horizontalHeader();
    std::vector<int> order(size_t(header->count()));
    for (int p = 0; p < header->count(); ++p)
        order[size_t(p)] = header->logicalIndex(p);
    return order;
}

void ListViewPanel::headerSectionMoved()
{
    // sectionMoved also fires for programmatic moves; only those outside applyColumns count as the
    // user's drag.
    if (m_applying)
        return;
    m_dragged = true;
    // m_dragged is set and the signal is emitted even when there is no data folder to save into.
    if (!m_dataDir.isEmpty())
        SaveColumnOrder(m_dataDir, m_kind, columnOrder());
    emit columnOrderSaved();
}

void ListViewPanel::resetColumnSortState()
{
    m_sortState = 0;
    ClearSortArrows();
    // The handler gets state 0 with sortNow false: the state is reset, but nothing is sorted now.
    if (m_sortHandler)
        m_sortHandler(0, false);
}

void ListViewPanel::ColumnClick(int column)
{
    const int item = m_model->itemOfColumn(column);
    // A column whose item is 0 or less, or a model without rows, ignores the click and keeps the
    // state and arrow.
    if (item <= 0 || !m_model->rows())
        return;
    // The new state follows from the previous one and the clicked item; sortList reads the item
    // back as its absolute value.
    m_sortState = nextColumnSortState(m_sortState, item);
    const QString direction = columnSortDirection(m_sortState);
    if (m_sortHandler) {
        // With a handler the owner of the list sorts it; the panel only draws the arrow
        // afterwards.
        m_sortHandler(m_sortState, true);
    } else {
        // Without a handler the model's copy of the line list is sorted against its rows, using
        // the text units' marker, and set back.
        RowList list = m_model->rowList();
        SortRowsByItem(*m_model->rows(), item, direction, list, m_model->textUnits().marker);
        m_model->setRows(std::move(list));
    }
    ShowSortArrow(column, direction);
    emit sorted();
}

void ListViewPanel::ShowSortArrow(int column, const QString &direction)
{
    m_table->horizontalHeader()->setSortIndicator(
        column, direction == QLatin1String("down") ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void ListViewPanel::ClearSortArrows()
{
    m_table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
}

bool ListViewPanel::sortList(const SortKeys &initialKeys)
{
    // No rows: nothing is sorted and false is returned, the same as an initial-key sort.
    if (!m_model->rows())
        return false;
    const QString marker = m_model->textUnits().marker;
    RowList list = m_model->rowList();
    const bool byState = m_sortState != 0;
    // A non-zero state sorts by its item and direction, so a header-click sort survives a re-sort;
    // state 0 falls back to the initial keys.
    if (byState)
        SortRowsByItem(*m_model->rows(), std::abs(m_sortState), columnSortDirection(m_sortState), list, marker);
    else
        ApplyInitialSort(*m_model->rows(), list, initialKeys, marker);
    m_model->setRows(std::move(list));
    return byState;
}

void ListViewPanel::setListColors(const ListColors &colors, const QColor &fontColor)
{
    // Even, odd and font colours go to the model, which paints the line backgrounds; the selection
    // colour goes only to the report delegate, since thumbnails keep the platform highlight.
    m_evenColor = colorFromDelphi(colors.listEvenColor);
    m_oddColor = colorFromDelphi(colors.listOddColor);
    m_fontColor = fontColor;
    m_model->setLineColors(m_evenColor, m_oddColor, m_fontColor);
    m_delegate->setSelectColor(colorFromDelphi(colors.listSelectColor));
    for (QAbstractItemView *v : {static_cast<QAbstractItemView *>(m_table), static_cast<QAbstractItemView *>(m_icons)}) {
        QPalette pal = v->palette();
        // Base is the area of both views outside the lines.
        pal.setColor(QPalette::Base, colorFromDelphi(colors.color));
        pal.setColor(QPalette::Text, fontColor);
        v->setPalette(pal);
        v->viewport()->update();
    }
}

void ListViewPanel::setListFont(const QFont &font, const QColor &color)
{
    for (QAbstractItemView *v : {static_cast<QAbstractItemView *>(m_table), static_cast<QAbstractItemView *>(m_icons)}) {
        v->setFont(font);
        QPalette pal = v->palette();
        pal.setColor(QPalette::Text, color);
        v->setPalette(pal);
    }
    m_table->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 6);
    m_fontColor = color;
    // Reuses the even and odd colours stored by the last setListColors.
    m_model->setLineColors(m_evenColor, m_oddColor, m_fontColor);
}

void ListViewPanel::bindModeActions(const QList<QAction *> &actions)
{
    // A new exclusive group is made on each call.
    auto *group = new QActionGroup(this);
    group->setExclusive(true);
    static const ListDisplayMode order[] = {ListDisplayMode::Report, ListDisplayMode::LargeThumbnails,
                                            ListDisplayMode::SmallThumbnails, ListDisplayMode::UserThumbnails};
    // Actions map by position to the order above; entries past four are ignored, and a null entry
    // is skipped but still takes its position.
    for (qsizetype i = 0; i < actions.size() && i < 4; ++i) {
        QAction *a = actions[i];
        if (!a)
            continue;
        const ListDisplayMode mode = order[i];
        // The user-thumbnail button is bound only for the Details list, matching setDisplayMode's
        // fallback.
        if (mode == ListDisplayMode::UserThumbnails && m_kind != ListKind::Details)
            continue;
        a->setCheckable(true);
        // The stored mode lets setDisplayMode check the right button when the mode changes without
        // a click.
        a->setProperty("korvelListMode", int(mode));
        a->setChecked(mode == m_mode);
        group->addAction(a);
        m_modeActions << a;
        connect(a, &QAction::triggered, this, [this, mode] { setDisplayMode(mode); });
    }
}

void ListViewPanel::setUserPage(QWidget *page)
{
    // removeWidget only takes the old page out of the stack; it is not deleted, and m_userPage, a
    // QPointer, reads as null once a page is destroyed.
    if (m_userPage)
        m_stack->removeWidget(m_userPage);
    m_userPage = page;
    if (page)
        m_stack->addWidget(page);
}

void ListViewPanel::setDisplayMode(ListDisplayMode mode)
{
    // The user-thumbnail mode exists only for the Details list; any other list shows the report
    // instead.
    if (mode == ListDisplayMode::UserThumbnails && m_kind != ListKind::Details)
        mode = ListDisplayMode::Report;
    m_mode = mode;
    switch (mode) {
    case ListDisplayMode::Report:
        m_stack->setCurrentWidget(m_table);
        break;
    case ListDisplayMode::LargeThumbnails:
    case ListDisplayMode::SmallThumbnails: {
        const QSize size = thumbnailSize(mode);
        m_iconDelegate->setThumbnailSize(size);
        m_icons->setIconSize(size);
        const int line = m_icons->fontMetrics().height();
        // Grid cells are 8 pixels wider and 6 taller than the delegate's size hint, which leaves
        // space between thumbnails; doItemsLayout lays the items out again for the new grid.
        m_icons->setGridSize(QSize(size.width() + 24, size.height() + 2 * line + 16));
        m_icons->doItemsLayout();
        m_stack->setCurrentWidget(m_icons);
        break;
    }
    case ListDisplayMode::UserThumbnails:
        // Without a user page a blank placeholder page is added, so the mode always has a page to
        // show.
        if (!m_userPage) {
            auto *blank = new QWidget;
            blank->setObjectName(QStringLiteral("DetailsCustom"));
            setUserPage(blank);
        }
        m_stack->setCurrentWidget(m_userPage);
        break;
    }
    // Buttons are checked again here because this can be called without a click; the signal is
    // emitted even when the mode is unchanged.
    for (QAction *a : std::as_const(m_modeActions))
        a->setChecked(a->property("korvelListMode").toInt() == int(mode));
    emit displayModeChanged(mode);
}

std::vector<int> ListViewPanel::selectedLines() const
{
    std::set<int> lines;
    // The table's selection model is shared with the icon view, so this covers both views.
    const QItemSelectionModel *sel = m_table->selectionModel();
    if (!sel)
        return {};
    // The set drops lines that lie in more than one range and returns them in ascending order.
    for (const QItemSelectionRange &r : sel->selection())
        for (int line = r.top(); line <= r.bottom(); ++line)
            lines.insert(line);
    return {lines.begin(), lines.end()};
}

std::vector<int> ListViewPanel::selectedRowNumbers() const
{
    std::vector<int> out;
    for (int line : selectedLines()) {
        const int brno = m_model->brnoAt(line);
        // A negative number from brnoAt means the line has none, and it is skipped.
        if (brno >= 0)
            out.push_back(brno);
    }
    return out;
}

QStringList ListViewPanel::selectedNoTexts(int maxCount) const
{
    QStringList out;
    for (int brno : selectedRowNumbers()) {
        // A negative maxCount means no limit; 0 gives an empty list.
        if (maxCount >= 0 && out.size() >= maxCount)
            break;
        out << QString::number(brno);
    }
    return out;
}

void ListViewPanel::ReSelect(const QStringList &noTexts)
{
    const std::vector<int> lines = linesOfNoTexts(m_model->rowList(), noTexts);
    QItemSelectionModel *sel = m_table->selectionModel();
    QItemSelection selection;
    // Each found line is selected across all columns, like a row click.
    for (int line : lines)
        selection.select(m_model->index(line, 0), m_model->index(line, m_model->columnCount() - 1));
    // ClearAndSelect replaces the old selection, so an empty list clears it and leaves the scroll
    // position and focus alone.
    sel->select(selection, QItemSelectionModel::ClearAndSelect);
    if (!lines.empty()) {
        // The current index is the first found line at the column shown first; NoUpdate moves it
        // without touching the selection just made.
        const QModelIndex first = m_model->index(lines.front(), m_table->horizontalHeader()->logicalIndex(0));
        sel->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
        currentView()->scrollTo(first);
        currentView()->setFocus();
    }
}


void ListViewPanel::setEmptyText(const QString &text)
{
    // The filter is installed when the text goes from empty to non-empty.
    if (m_emptyText.isEmpty()) {
        m_table->viewport()->installEventFilter(this);
        m_icons->viewport()->installEventFilter(this);
    }
    m_emptyText = text;
    m_table->viewport()->update();
    m_icons->viewport()->update();
}

void ListViewPanel::setEmptyTextShown(bool shown)
{
    if (m_emptyTextShown == shown) return;
    m_emptyTextShown = shown;
    m_table->viewport()->update();
    m_icons->viewport()->update();
}

bool ListViewPanel::eventFilter(QObject *watched, QEvent *event)
{
    // An empty list paints nothing but its background: the hint is drawn
    // over it, where the lines would be.
    if (event->type() == QEvent::Paint && m_emptyTextShown && !m_emptyText.isEmpty() && m_model->rowCount() == 0
        && (watched == m_table->viewport() || watched == m_icons->viewport())) {
        auto *viewport = static_cast<QWidget *>(watched);
        QPainter p(viewport);
        p.setPen(viewport->palette().color(QPalette::PlaceholderText));
        p.drawText(viewport->rect().adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap, m_emptyText);
        // Returning true keeps the view's own paint handler from running on the empty viewport.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace korvel
