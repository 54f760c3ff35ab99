#pragma once
// "集計": counts and sums of the collection by one chosen item, with a bar
// chart of one column beside the table, and "表示集計項目", the dialog that
// chooses the offered items. The numbers come from stats/Statistics.
#include "Prompts.h"
#include "Statistics.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QChart;
class QGraphicsSimpleTextItem;
class QChartView;

namespace korvel {

class TfrmStatistics : public QDialog {
    Q_OBJECT
public:
    // `rows` stay owned by the caller and unchanged while the window is open.
    TfrmStatistics(const Rows &rows, const ItemNames &names, const QString &programIni,
                   const QString &taxReckon, Prompts &prompts, QWidget *parent = nullptr);

    // The save dialog; tests replace it. Returns an empty path on cancel.
    void setSavePathChooser(std::function<QString()> f) { m_chooseSavePath = std::move(f); }

    const StatisticsTable &table() const { return m_table; }
    int sortState() const { return m_sort; }
    int chosenItem() const;
    // Chooses the entry of `item` (0: the empty entry), as the user would.
    void chooseItem(int item);
    // The column the chart shows (2..5).
    int chartColumn() const { return m_chartColumn; }
    QChart *chart() const;
    // The texts written at the ends of the bars, from the bottom bar up.
    QStringList chartValueTexts() const;
    // The table's columns (1..5) that are shown, in the order shown: the
    // columns "保存" writes.
    StatisticsColumns shownColumns() const;

    // Handlers, named after their controls.
    void ComboBox1Change();
    void ListViewStatisticsColumnClick(int column); // 1..5
    void btnSaveClick();
    void btnStatisticsSetClick();

protected:
    void closeEvent(QCloseEvent *e) override;
    void done(int r) override;

private:
    void fillChooser();
    void compute();
    void showTable();
    void updateChart();
    void placeValueLabels();
    void applyColumnWidths();
    void storeSettings();
    StatisticsOptions options() const;
    int readItemSort(int item) const;
    void writeItemSort(int item, int state) const;

    const Rows &m_rows;
    ItemNames m_names;
    QString m_programIni;
    QString m_taxReckon;
    Prompts &m_prompts;
    StatisticsCaptions m_captions;
    StatisticsSettings m_settings;
    std::vector<int> m_widths;
    StatisticsTable m_table;
    int m_sort = 0;
    int m_item = 0;          // the item the table was computed for
    int m_chartColumn = 2;
    bool m_stored = false;
    std::function<QString()> m_chooseSavePath;

    QComboBox *m_chooser = nullptr;
    QCheckBox *m_autItemSort = nullptr, *m_author = nullptr, *m_purachase = nullptr, *m_read = nullptr,
              *m_space = nullptr;
    QListWidget *m_shown = nullptr;
    QTreeWidget *m_list = nullptr;
    QPushButton *m_save = nullptr;
    QComboBox *m_chartChooser = nullptr;
    QChartView *m_chartView = nullptr;
    // Per bar, from the bottom: its value text, tooltip and value.
    QList<QGraphicsSimpleTextItem *> m_valueLabels;
    QStringList m_chartTips;
    QList<qint64> m_chartValues;
    qint64 m_chartTop = 0;
    bool m_placing = false;
};

class TfrmStatisticsSet : public QDialog {
    Q_OBJECT
public:
    TfrmStatisticsSet(const ItemNames &names, const QString &programIni, QWidget *parent = nullptr);
    void btnOKClick();

private:
    QString m_programIni;
    QListWidget *m_items = nullptr;
};

} // namespace korvel
