/*
 * Modal window that shows the statistics of one chosen item as a table and as a horizontal bar
 * chart. A change of item, option or column header recomputes or re-sorts m_table, and showTable
 * then redraws both the list and the chart from it. The window settings, the shown columns, the
 * column widths and the sort state are read from programIni at start and written back once when
 * the window closes. When the per-item sort box is checked, each item keeps its own sort state,
 * swapped in and out as the chosen item changes. The chooser lists recently used items first, and
 * TfrmStatisticsSet picks which items it offers.
 */
#include "TfrmStatistics.h"

#include "OkCancelRow.h"
#include "Settings.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGraphicsSimpleTextItem>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QToolTip>
#include <QTreeWidget>
#include <QValueAxis>
#include <QVBoxLayout>
#include <cmath>

using namespace Qt::StringLiterals;

namespace korvel {

namespace {

// Bars beyond this many entries would be too thin to read; the chart shows
// the first ones in the table's order (sort by the column to see the largest).
constexpr int kChartEntries = 30;

// A round step (1, 2 or 5 times a power of ten) that gives about four
// intervals up to `top`.
double niceStep(qint64 top)
{
    // For example, top 100 gives raw 25 and magnitude 10, so the step is 50. Top 37 gives raw
    // 9.25, where 1, 2 and 5 are all too small, so the step is 10. Top 0 gives a step of 1.
    const double raw = qMax(1.0, double(top) / 4);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (double f : {1.0, 2.0, 5.0})
        if (f * magnitude >= raw) return f * magnitude;
    return 10 * magnitude;
}

qint64 columnValue(const StatisticsRow &r, int column)
{
    switch (column) {
    case 2: return r.count;
    case 3: return r.pages;
    case 4: return r.price;
    // Column 5 and any other number fall to the price paid.
    default: return r.paid;
    }
}

} // namespace

TfrmStatistics::TfrmStatistics(const Rows &rows, const ItemNames &names, const QString &programIni,
                               const QString &taxReckon, Prompts &prompts, QWidget *parent)
    : QDialog(parent), m_rows(rows), m_names(names), m_programIni(programIni), m_taxReckon(taxReckon),
      m_prompts(prompts), m_captions(StatisticsCaptions::from(names))
{
    setObjectName(u"frmStatistics"_s);
    setWindowTitle(u"集計"_s);
    setModal(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setMinimumSize(860, 500);

    m_settings = readStatisticsSettings(programIni);
    m_widths = readStatisticsWidths(programIni, 5);

    m_chooser = new QComboBox;
    m_chooser->setObjectName(u"ComboBox1"_s);
    m_chooser->setMinimumWidth(200);
    m_autItemSort = new QCheckBox(u"項目ごとｿｰﾄ自動保存"_s);
    m_autItemSort->setObjectName(u"chkAutItemSort"_s);
    m_author = new QCheckBox(names.text(ItemNames::Base, 6) + u"・"_s + names.text(ItemNames::Base, 8) + u"区別なし"_s);
    m_author->setObjectName(u"chkAuthor"_s);
    m_purachase = new QCheckBox(u"未購入は集計しない"_s);
    m_purachase->setObjectName(u"chkPurachase"_s);
    m_read = new QCheckBox(u"未読は集計しない"_s);
    m_read->setObjectName(u"chkRead"_s);
    m_space = new QCheckBox(u"集計項目の空欄は表示しない"_s);
    m_space->setObjectName(u"chkSpace"_s);
    m_autItemSort->setChecked(m_settings.autItemSort);
    m_author->setChecked(m_settings.author);
    m_purachase->setChecked(m_settings.purachase);
    m_read->setChecked(m_settings.read);
    m_space->setChecked(m_settings.space);

    m_shown = new QListWidget;
    m_shown->setObjectName(u"ClbStatistics"_s);
    // The list has one check box for each numeric column 2..5, and its row k stands for column
    // k+2.
    for (int k = 0; k < 4; ++k) {
        auto *it = new QListWidgetItem(m_captions.columns[size_t(k + 1)], m_shown);
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        it->setCheckState(m_settings.shown[size_t(k)] ? Qt::Checked : Qt::Unchecked);
    }
    // The list is sized to show its four rows without scrolling.
    m_shown->setMaximumHeight(m_shown->sizeHintForRow(0) * 4 + 2 * m_shown->frameWidth() + 4);
    m_shown->setMaximumWidth(150);

    m_list = new QTreeWidget;
    m_list->setObjectName(u"ListViewStatistics"_s);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAlternatingRowColors(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHeaderLabels(QStringList(m_captions.columns.begin(), m_captions.columns.end()));
    m_list->header()->setSectionsClickable(true);
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSortIndicatorShown(true);
    connect(m_list->header(), &QHeaderView::sectionClicked, this,
            [this](int section) { ListViewStatisticsColumnClick(section + 1); });

    m_chartChooser = new QComboBox;
    m_chartChooser->setObjectName(u"cboChartColumn"_s);
    // Each entry stores its column number, which becomes m_chartColumn.
    for (int k = 2; k <= 5; ++k) m_chartChooser->addItem(m_captions.columns[size_t(k - 1)], k);
    auto *chart = new QChart;
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 4, 4, 4));
    m_chartView = new QChartView(chart);
    m_chartView->setObjectName(u"ChartStatistics"_s);
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_chartView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chartView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The value labels hang on the plot area's geometry, so they are placed again whenever it
    // changes.
    connect(chart, &QChart::plotAreaChanged, this, [this] { placeValueLabels(); });
    // The chart is as tall as its bars need and scrolls in its pane.
    auto *chartScroll = new QScrollArea;
    chartScroll->setObjectName(u"ScrollChartStatistics"_s);
    chartScroll->setWidgetResizable(true);
    chartScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chartScroll->setFrameShape(QFrame::NoFrame);
    chartScroll->setWidget(m_chartView);
    chartScroll->setMinimumWidth(320);

    m_save = new QPushButton(u"保存"_s);
    m_save->setObjectName(u"btnSave"_s);
    auto *set = new QPushButton(u"表示集計項目"_s);
    set->setObjectName(u"btnStatisticsSet"_s);

    // Layout: choices on top, the table and its chart side by side, buttons below.
    auto *options = new QGridLayout;
    options->addWidget(m_autItemSort, 0, 0);
    options->addWidget(m_author, 0, 1);
    options->addWidget(m_purachase, 1, 0);
    options->addWidget(m_read, 1, 1);
    options->addWidget(m_space, 2, 0, 1, 2);
    auto *left = new QVBoxLayout;
    auto *itemRow = new QHBoxLayout;
    itemRow->addWidget(new QLabel(u"集計する項目"_s));
    itemRow->addWidget(m_chooser, 1);
    left->addLayout(itemRow);
    left->addLayout(options);
    auto *shownBox = new QGroupBox(u"表示"_s);
    auto *shownLayout = new QVBoxLayout(shownBox);
    shownLayout->setContentsMargins(4, 4, 4, 4);
    shownLayout->addWidget(m_shown);
    auto *top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addWidget(shownBox);

    auto *chartPane = new QWidget;
    auto *chartLayout = new QVBoxLayout(chartPane);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    auto *chartRow = new QHBoxLayout;
    chartRow->addWidget(new QLabel(u"グラフ"_s));
    chartRow->addWidget(m_chartChooser, 1);
    chartLayout->addLayout(chartRow);
    chartLayout->addWidget(chartScroll, 1);
    auto *split = new QSplitter(Qt::Horizontal);
    split->setObjectName(u"SplitterStatistics"_s);
    split->addWidget(m_list);
    split->addWidget(chartPane);
    // The table keeps the width of its columns; the chart takes the rest.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setChildrenCollapsible(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(set);
    buttons->addStretch(1);
    buttons->addWidget(m_save);

    auto *l = new QVBoxLayout(this);
    l->addLayout(top);
    l->addWidget(split, 1);
    l->addLayout(buttons);

    setGeometry(m_settings.left, m_settings.top, qMax(m_settings.width, minimumWidth()),
                qMax(m_settings.height, minimumHeight()));
    if (m_settings.maxSize) setWindowState(windowState() | Qt::WindowMaximized);

    // The last item and its sort state, then the table.
    fillChooser();
    // The sort state is read before the chooser is set, and the chooser's signals are connected
    // only further down. Because of this, setting the index causes no ComboBox1Change, and compute
    // runs once here.
    m_sort = m_settings.autItemSort ? readItemSort(m_settings.item) : m_settings.sort;
    m_item = m_settings.item;
    const int at = m_chooser->findData(m_settings.item);
    m_chooser->setCurrentIndex(at >= 0 ? at : 0);
    compute();
    // The table pane's width is the sum of its visible columns plus frame, scroll bar and a little
    // padding. It is measured after compute has applied the widths.
    int tableWidth = 2 * m_list->frameWidth() + m_list->verticalScrollBar()->sizeHint().width() + 4;
    for (int c = 0; c < 5; ++c)
        if (!m_list->isColumnHidden(c)) tableWidth += m_list->columnWidth(c);
    // The chart gets what is left of the window, but never less than its scroll area's minimum.
    split->setSizes({tableWidth, qMax(width() - tableWidth, chartScroll->minimumWidth())});

    connect(m_chooser, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
    for (QCheckBox *c : {m_purachase, m_read, m_space})
        connect(c, &QCheckBox::toggled, this, [this] { compute(); });
    connect(m_author, &QCheckBox::toggled, this, [this] {
        // The merge option changes nothing for items without an author partner, so it recomputes
        // only for those.
        if (statisticsAuthorPartner(chosenItem())) compute();
    });
    connect(m_shown, &QListWidget::itemChanged, this, [this] { applyColumnWidths(); });
    connect(m_chartChooser, &QComboBox::currentIndexChanged, this, [this] {
        m_chartColumn = m_chartChooser->currentData().toInt();
        updateChart();
    });
    connect(m_save, &QPushButton::clicked, this, &TfrmStatistics::btnSaveClick);
    connect(set, &QPushButton::clicked, this, &TfrmStatistics::btnStatisticsSetClick);
}

void TfrmStatistics::fillChooser()
{
    const int keep = chosenItem();
    // Signals are blocked so that rebuilding the list does not run ComboBox1Change; callers handle
    // any change of item themselves.
    QSignalBlocker block(m_chooser);
    // Recently used items first: keep the present order of the entries that
    // stay offered, then add the rest in catalogue order.
    QList<int> order;
    // The loop starts at 1 to skip the empty entry at index 0.
    for (int i = 1; i < m_chooser->count(); ++i) order << m_chooser->itemData(i).toInt();
    for (int item : kStatisticsItems)
        if (!order.contains(item)) order << item;
    m_chooser->clear();
    m_chooser->addItem(QString(), 0);
    // The settings are read again here because the set dialog may have just changed which items
    // are shown.
    const StatisticsSettings s = readStatisticsSettings(m_programIni);
    for (int item : order) {
        const size_t i = size_t(std::find(kStatisticsItems.begin(), kStatisticsItems.end(), item) - kStatisticsItems.begin());
        if (i < kStatisticsItems.size() && s.showItem[i]) m_chooser->addItem(statisticsItemCaption(item, m_names), item);
    }
    const int at = m_chooser->findData(keep);
    // If the kept item is no longer offered, the empty entry with data 0 is chosen.
    m_chooser->setCurrentIndex(at >= 0 ? at : 0);
}

int TfrmStatistics::chosenItem() const
{
    // Before the chooser exists, or while it has no current entry, the chosen item is 0.
    return m_chooser && m_chooser->currentIndex() >= 0 ? m_chooser->currentData().toInt() : 0;
}

void TfrmStatistics::chooseItem(int item)
{
    const int at = m_chooser->findData(item);
    m_chooser->setCurrentIndex(at >= 0 ? at : 0);
}

QChart *TfrmStatistics::chart() const { return m_chartView->chart(); }

StatisticsOptions TfrmStatistics::options() const
{
    StatisticsOptions o;
    o.authorsMerged = m_author->isChecked();
    o.skipUnpurchased = m_purachase->isChecked();
    o.skipUnread = m_read->isChecked();
    o.skipEmpty = m_space->isChecked();
    o.taxReckon = m_taxReckon;
    o.singleVolumeMarker = m_names.singleVolumeMarker();
    return o;
}

int TfrmStatistics::readItemSort(int item) const
{
    return readStatisticsItemSort(m_programIni, item);
}

void TfrmStatistics::writeItemSort(int item, int state) const
{
    writeStatisticsItemSort(m_programIni, item, state);
}

void TfrmStatistics::ComboBox1Change()
{
    const int item = chosenItem();
    // With per-item sorting, the outgoing item's sort state is stored before the new item's state
    // is loaded. m_item still holds the old item at this point.
    if (m_autItemSort->isChecked() && item != m_item) {
        writeItemSort(m_item, m_sort);
        m_sort = readItemSort(item);
    }
    m_item = item;
    compute();
    // The chosen entry moves right after the empty one, so recently used
    // items come first.
    const int at = m_chooser->currentIndex();
    // Index 0 is the empty entry, and index 1 is already first, so both stay where they are.
    if (at > 1) {
        QSignalBlocker block(m_chooser);
        const QString text = m_chooser->itemText(at);
        m_chooser->removeItem(at);
        m_chooser->insertItem(1, text, item);
        m_chooser->setCurrentIndex(1);
    }
}

void TfrmStatistics::compute()
{
    // ComputeStatistics returns the first-seen order, so the current sort state is applied again.
    m_table = ComputeStatistics(m_rows, chosenItem(), options());
    SortStatistics(m_table, m_sort);
    showTable();
}

void TfrmStatistics::showTable()
{
    // Repainting is turned off and all items are added in one call, so large tables do not redraw
    // once per row.
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    QList<QTreeWidgetItem *> items;
    items.reserve(qsizetype(m_table.size()));
    for (const StatisticsRow &row : m_table) {
        auto *it = new QTreeWidgetItem(StatisticsCells(row, m_captions));
        // Columns 1..4 hold the numbers and are right-aligned.
        for (int c = 1; c < 5; ++c) it->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        items << it;
    }
    m_list->addTopLevelItems(items);
    if (m_sort != 0)
        m_list->header()->setSortIndicator(qAbs(m_sort) - 1, m_sort > 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
    else
        m_list->header()->setSortIndicator(-1, Qt::AscendingOrder);
    applyColumnWidths();
    m_list->setUpdatesEnabled(true);
    updateChart();
}

void TfrmStatistics::applyColumnWidths()
{
    for (int c = 0; c < 5; ++c) {
        const bool shown = c == 0 || m_shown->item(c - 1)->checkState() == Qt::Checked;
        m_list->setColumnHidden(c, !shown);
        // A column without a stored width (0 or less) opens at 80 pixels.
        if (shown) m_list->setColumnWidth(c, m_widths[size_t(c)] > 0 ? m_widths[size_t(c)] : 80);
    }
}

void TfrmStatistics::updateChart()
{
    QChart *chart = m_chartView->chart();
    // The labels, tips and values from the previous chart are thrown away, along with its series
    // and axes, which are deleted.
    qDeleteAll(m_valueLabels);
    m_valueLabels.clear();
    m_chartTips.clear();
    m_chartValues.clear();
    chart->removeAllSeries();
    for (QAbstractAxis *a : chart->axes()) {
        chart->removeAxis(a);
        delete a;
    }
    const int n = int(qMin<size_t>(m_table.size(), kChartEntries));
    const QString caption = m_captions.columns[size_t(m_chartColumn - 1)];
    chart->setTitle(m_table.size() > size_t(kChartEntries)
                        ? caption + u"（表の先頭%1件）"_s.arg(kChartEntries)
                        : caption);
    // With no entries there is no series. The view's height limits are released, and
    // placeValueLabels will return at once.
    if (n == 0) {
        m_chartView->setMinimumHeight(0);
        m_chartView->setMaximumHeight(QWIDGETSIZE_MAX);
        return;
    }
    auto *set = new QBarSet(caption);
    set->setColor(QColor(70, 120, 190));
    QStringList categories;
    qint64 top = 0;
    // Horizontal bars are laid out from the bottom: the first entry goes last.
    for (int i = n - 1; i >= 0; --i) {
        const StatisticsRow &r = m_table[size_t(i)];
        const qint64 v = columnValue(r, m_chartColumn);
        *set << double(v);
        m_chartValues << v;
        top = qMax(top, v);
        QString label = r.value.isEmpty() ? u"（空欄）"_s : r.value;
        const QString cell = StatisticsCells(r, m_captions)[m_chartColumn - 1];
        m_chartTips << label + u"："_s + cell;
        // The value at the end of its bar, as the table shows it.
        auto *text = new QGraphicsSimpleTextItem(cell, chart);
        text->setBrush(QColor(40, 40, 40));
        text->setZValue(10);
        m_valueLabels << text;
        // Categories must differ; an entry named like the empty one gets a mark.
        while (categories.contains(label)) label += u" "_s;
        categories << label;
    }
    m_chartTop = top;
    auto *series = new QHorizontalBarSeries;
    series->append(set);
    series->setBarWidth(0.7);
    chart->addSeries(series);
    connect(series, &QAbstractBarSeries::hovered, this, [this](bool on, int index) {
        if (on && index >= 0 && index < m_chartTips.size())
            QToolTip::showText(QCursor::pos(), m_chartTips[index], m_chartView);
        else
            QToolTip::hideText();
    });
    auto *axisY = new QBarCategoryAxis;
    axisY->append(categories);
    chart->addAxis(axisY, Qt::AlignLeft);
    series->attachAxis(axisY);
    auto *axisX = new QValueAxis;
    axisX->setLabelFormat(u"%.0f"_s);
    // Whole, round steps from 0, so counts never show a label twice; the end
    // of the axis is left free for the value of the longest bar.
    axisX->setTickType(QValueAxis::TicksDynamic);
    axisX->setTickAnchor(0);
    axisX->setTickInterval(niceStep(top));
    // This range is only a start, and placeValueLabels later sets the axis end to the space the
    // plot actually has. A top of 0 still gets a range of 0..1.
    axisX->setRange(0, top > 0 ? double(top) * 1.2 : 1.0);
    chart->addAxis(axisX, Qt::AlignBottom);
    series->attachAxis(axisX);

    // The category axis turns a name into "..." when the chart's height
    // shared among the bars is less than a line of text with its padding,
    // so the chart is made that tall and scrolls when the pane is shorter.
    const QFontMetrics fm(axisY->labelsFont());
    const int rowHeight = fm.height() + 16;
    const int frame = 4 * fm.height() + 24; // title, value axis, margins
    // For example, a font 16 pixels high gives rows of 32 pixels and a frame of 88, so 30 entries
    // need at least 32·32+88 = 1112 pixels.
    m_chartView->setMinimumHeight((n + 2) * rowHeight + frame);
    // A few entries do not swell into slabs when the pane is tall.
    m_chartView->setMaximumHeight((n + 2) * rowHeight * 2 + frame);
    placeValueLabels();
}

void TfrmStatistics::placeValueLabels()
{
    QChart *chart = m_chartView->chart();
    const auto series = chart->series();
    const auto axes = chart->axes(Qt::Horizontal);
    // m_placing makes a nested call return at once while the labels are being placed. Without a
    // series, an axis or labels, there is nothing to place.
    if (m_placing || series.isEmpty() || axes.isEmpty() || m_valueLabels.isEmpty()) return;
    m_placing = true;
    auto *axisX = static_cast<QValueAxis *>(axes.first());
    const QRectF plot = chart->plotArea();
    constexpr qreal gap = 4;
    qreal widest = 0;
    for (const QGraphicsSimpleTextItem *t : std::as_const(m_valueLabels)) widest = qMax(widest, t->boundingRect().width());
    // The axis ends where the longest bar plus its value fills the plot.
    if (m_chartTop > 0 && plot.width() > 0) {
        const qreal room = qMax(plot.width() - widest - 2 * gap, plot.width() / 3);
        // The axis end is stretched so that the longest bar spans only `room` pixels. For example,
        // a width of 600, a widest label of 60 and a top of 100 give a room of 532 and an end of
        // about 112.8. The room never falls below a third of the plot width.
        const double end = double(m_chartTop) * plot.width() / room;
        // Differences under 0.2% are ignored, so that tiny relayouts do not keep setting the axis
        // again.
        if (qAbs(axisX->max() - end) > end * 0.002) axisX->setMax(end);
    }
    for (int i = 0; i < m_valueLabels.size(); ++i) {
        QGraphicsSimpleTextItem *t = m_valueLabels[i];
        const QPointF at = chart->mapToPosition(QPointF(double(m_chartValues[i]), i), series.first());
        const QRectF r = t->boundingRect();
        // Each label starts just past the end of its bar and is centred on the bar's height.
        t->setPos(at.x() + gap, at.y() - r.height() / 2);
    }
    m_placing = false;
}

QStringList TfrmStatistics::chartValueTexts() const
{
    QStringList out;
    // The texts come in bar order, from the bottom of the chart up, which is the reverse of the
    // table's order.
    for (const QGraphicsSimpleTextItem *t : m_valueLabels) out << t->text();
    return out;
}

void TfrmStatistics::ListViewStatisticsColumnClick(int column)
{
    // A header click re-sorts the entries already computed and does not recompute them.
    m_sort = nextStatisticsSortState(m_sort, column);
    SortStatistics(m_table, m_sort);
    showTable();
}

void TfrmStatistics::btnSaveClick()
{
    QString path;
    if (m_chooseSavePath) {
        // When m_chooseSavePath is set, it supplies the path in place of the file dialog; an empty
        // path cancels the save.
        path = m_chooseSavePath();
    } else {
        QFileDialog dlg(this, QString());
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        // The patterns stand in half-width parentheses, the only ones Qt reads them from.
        dlg.setNameFilters({u"テキスト（カンマ区切り）　(*.txt)"_s, u"CSV（カンマ区切り）　(*.csv)"_s,
                            u"すべてのファイル　(*)"_s});
        dlg.setDefaultSuffix(u"txt"_s);
        connect(&dlg, &QFileDialog::filterSelected, &dlg, [&dlg](const QString &f) {
            // The default suffix follows the chosen filter. The all-files filter gets no suffix,
            // so a name is saved as typed.
            dlg.setDefaultSuffix(f.contains(u"*.csv"_s) ? u"csv"_s : f.contains(u"*.txt"_s) ? u"txt"_s : QString());
        });
        if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty()) path = dlg.selectedFiles().constFirst();
    }
    if (path.isEmpty()) return;
    // The button stays disabled while the file is written, so a second click cannot start another
    // save.
    m_save->setEnabled(false);
    QString error;
    // The file is replaced in one step: a failed write leaves an existing file whole.
    if (SaveStatisticsFile(path, m_table, m_captions, shownColumns(), &error))
        m_prompts.information(u"保存しました"_s);
    else
        m_prompts.error(u"保存できませんでした。\r\n"_s + path + u"\r\n"_s + error);
    m_save->setEnabled(true);
}

StatisticsColumns TfrmStatistics::shownColumns() const
{
    // The header's order, which the user may have changed by dragging.
    StatisticsColumns columns;
    const QHeaderView *h = m_list->header();
    for (int v = 0; v < h->count(); ++v) {
        const int c = h->logicalIndex(v);
        // Logical column c is saved as column number c+1, the numbering that StatisticsCommaText
        // uses.
        if (c >= 0 && !m_list->isColumnHidden(c)) columns.push_back(c + 1);
    }
    return columns;
}

void TfrmStatistics::storeSettings()
{
    // The settings are read first and only this window's fields are replaced, so fields kept
    // elsewhere, such as the offered items, are written back unchanged.
    StatisticsSettings s = readStatisticsSettings(m_programIni);
    for (int k = 0; k < 4; ++k) s.shown[size_t(k)] = m_shown->item(k)->checkState() == Qt::Checked;
    s.maxSize = isMaximized();
    // Size and place are written only when the window is not maximized, so the normal geometry
    // survives a maximized close.
    if (!s.maxSize) {
        s.top = geometry().top();
        s.left = geometry().left();
        s.width = width();
        s.height = height();
    }
    s.item = chosenItem();
    s.autItemSort = m_autItemSort->isChecked();
    s.author = m_author->isChecked();
    s.purachase = m_purachase->isChecked();
    s.read = m_read->isChecked();
    s.space = m_space->isChecked();
    // The sort state is saved to the global setting or under the item, never both, depending on
    // the per-item box.
    if (!s.autItemSort) s.sort = m_sort;
    writeStatisticsSettings(m_programIni, s);
    if (s.autItemSort) writeItemSort(s.item, m_sort);
    // Hidden columns keep the width they had.
    for (int c = 0; c < 5; ++c)
        if (!m_list->isColumnHidden(c) && m_list->columnWidth(c) > 0) m_widths[size_t(c)] = m_list->columnWidth(c);
    writeStatisticsWidths(m_programIni, m_widths);
}

void TfrmStatistics::btnStatisticsSetClick()
{
    storeSettings();
    TfrmStatisticsSet dlg(m_names, m_programIni, this);
    if (dlg.exec() == QDialog::Accepted) {
        // The chooser is rebuilt from the newly offered items. Because its signals were blocked, a
        // forced change of item is handled here by calling ComboBox1Change directly.
        fillChooser();
        if (chosenItem() != m_item) ComboBox1Change();
    }
}

void TfrmStatistics::closeEvent(QCloseEvent *e)
{
    // m_stored writes the settings only once when both closeEvent and done run for one closing.
    if (!m_stored) storeSettings();
    m_stored = true;
    QDialog::closeEvent(e);
}

void TfrmStatistics::done(int r)
{
    if (!m_stored) storeSettings();
    m_stored = true;
    QDialog::done(r);
}

// ---------------------------------------------------------------------------

TfrmStatisticsSet::TfrmStatisticsSet(const ItemNames &names, const QString &programIni, QWidget *parent)
    : QDialog(parent), m_programIni(programIni)
{
    setObjectName(u"frmStatisticsSet"_s);
    setWindowTitle(u"表示集計項目"_s);
    m_items = new QListWidget;
    m_items->setObjectName(u"ClbStatisticsSet"_s);
    const StatisticsSettings s = readStatisticsSettings(programIni);
    // The rows follow kStatisticsItems, so row i is stored as showItem[i] in btnOKClick.
    for (size_t i = 0; i < kStatisticsItems.size(); ++i) {
        auto *it = new QListWidgetItem(statisticsItemCaption(kStatisticsItems[i], names), m_items);
        it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        it->setCheckState(s.showItem[i] ? Qt::Checked : Qt::Unchecked);
        it->setData(Qt::UserRole, kStatisticsItems[i]);
    }
    auto *l = new QVBoxLayout(this);
    l->addWidget(m_items, 1);
    connect(addOkCancelRow(this, l, "btnOK", "btnCancel", true).ok, &QPushButton::clicked, this,
            &TfrmStatisticsSet::btnOKClick);
    resize(280, 460);
}

void TfrmStatisticsSet::btnOKClick()
{
    // Only showItem is replaced; the rest of the settings are written back as read.
    StatisticsSettings s = readStatisticsSettings(m_programIni);
    for (int i = 0; i < m_items->count(); ++i) s.showItem[size_t(i)] = m_items->item(i)->checkState() == Qt::Checked;
    writeStatisticsSettings(m_programIni, s);
    accept();
}

} // namespace korvel
