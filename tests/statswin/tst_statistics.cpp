// The statistics window: the chooser, options and sorting drive the table
// and its chart; settings survive the window; a failed save is told.
#include "FileSizeLimit.h"
#include "IniFile.h"
#include "RecordingPrompts.h"
#include "Settings.h"
#include "TfrmStatistics.h"
#include "TextFile.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QGraphicsSimpleTextItem>
#include <QHeaderView>
#include <QChart>
#include <QChartView>
#include <QToolTip>
#include <QCheckBox>
#include <QComboBox>
#include <QHorizontalBarSeries>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using namespace korvel;
using korvel::test::RecordingPrompts;

// Qt Test runs each private slot as a test and calls init before each one, so every test gets a
// fresh folder, prompts and rows.
class TstStatistics : public QObject {
    Q_OBJECT
private slots:
    void init();
    void choosingAnItemFillsTableAndChart();
    void headerClicksSortAndSettingsSurvive();
    void perItemSortIsRememberedPerItem();
    void itemDialogChoosesTheOfferedItems();
    void failedSaveIsToldAndKeepsTheOldFile();
    void saveWritesTheShownColumnsInTheirOrder();
    void chartShowsWholeNamesAndValues();
    void screenshot();

private:
    // The settings file sits inside the per-test folder; the new folder from init keeps one test's
    // saved settings from reaching the next.
    QString ini() const { return m_dir->filePath(QStringLiteral("Setting.ini")); }
    std::unique_ptr<QTemporaryDir> m_dir;
    Rows m_rows;
    // Collects what the window would show; tests read it back through shown, texts() and clear().
    RecordingPrompts m_prompts;
};

void TstStatistics::init()
{
    // Replacing the pointer deletes the previous test's folder.
    m_dir = std::make_unique<QTemporaryDir>();
    m_prompts = RecordingPrompts();
    m_rows.clear();
    // Ten purchased rows, each with both taxes at 10 and its purchase price equal to its list
    // price; the fifth row is the only one with a second author.
    struct R { const char *pub, *author1, *author2, *price, *page; };
    const R specs[] = {{"講談社", "東野圭吾", "", "1800", "400"},   {"講談社", "宮部みゆき", "", "2000", "620"},
                       {"新潮社", "村上春樹", "", "1500", "300"},   {"新潮社", "村上春樹", "", "1600", "320"},
                       {"新潮社", "東野圭吾", "宮部みゆき", "900", "200"}, {"文藝春秋", "宮部みゆき", "", "850", "180"},
                       {"集英社", "尾田栄一郎", "", "484", "192"},   {"集英社", "尾田栄一郎", "", "484", "200"},
                       {"集英社", "尾田栄一郎", "", "484", "188"},   {"早川書房", "伊藤計劃", "", "1000", "380"}};
    for (const R &r : specs) {
        TBase row;
        row.setItem(Publication, QString::fromUtf8(r.pub));
        row.setItem(Author1, QString::fromUtf8(r.author1));
        row.setItem(Author2, QString::fromUtf8(r.author2));
        row.setItem(Price, QString::fromUtf8(r.price));
        row.setItem(Tax1, QStringLiteral("10"));
        row.setItem(PurchasePrice, QString::fromUtf8(r.price));
        row.setItem(Tax2, QStringLiteral("10"));
        row.setItem(Page, QString::fromUtf8(r.page));
        row.setItem(Purachase, QStringLiteral("購入"));
        // BRNO is set to the row's position in m_rows.
        row.BRNO = int(m_rows.size());
        m_rows.push_back(row);
    }
}

void TstStatistics::choosingAnItemFillsTableAndChart()
{
    // Arguments are the rows, item names, settings path, tax reckoning and the prompts the window
    // reports through.
    TfrmStatistics w(m_rows, ItemNames(), ini(), QStringLiteral("4-5"), m_prompts);
    // With nothing chosen, the chooser sits on entry 0 and the table is empty.
    QCOMPARE(w.chosenItem(), 0);
    auto *list = w.findChild<QTreeWidget *>(QStringLiteral("ListViewStatistics"));
    QCOMPARE(list->topLevelItemCount(), 0);
    w.chooseItem(Publication);
    // Five publishers among the ten rows.
    QCOMPARE(list->topLevelItemCount(), 5);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("講談社"));
    QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("2冊"));
    QCOMPARE(list->topLevelItem(0)->text(2), QStringLiteral("1,020P"));
    // 1800 × 1.10 + 2000 × 1.10 = 1980 + 2200.
    QCOMPARE(list->topLevelItem(0)->text(3), QStringLiteral("4,180円"));
    // The chosen entry moves right after the empty one.
    auto *chooser = w.findChild<QComboBox *>(QStringLiteral("ComboBox1"));
    QCOMPARE(chooser->currentIndex(), 1);
    QCOMPARE(chooser->itemData(1).toInt(), int(Publication));

    // The chart shows the chosen column of the table rows, first row on top.
    auto barsOf = [&w] {
        const auto series = w.chart()->series();
        if (series.size() != 1) return QList<qreal>();
        QBarSet *set = static_cast<QHorizontalBarSeries *>(series[0])->barSets().value(0);
        QList<qreal> v;
        for (int i = set->count() - 1; i >= 0; --i) v << set->at(i);
        return v;
    };
    // Counts per publisher in table order: 講談社 2, 新潮社 3, 文藝春秋 1, 集英社 3, 早川書房 1.
    QCOMPARE(barsOf(), (QList<qreal>{2, 3, 1, 3, 1}));
    w.findChild<QComboBox *>(QStringLiteral("cboChartColumn"))->setCurrentIndex(1); // pages
    // Pages, e.g. 新潮社 300 + 320 + 200 = 820 and 集英社 192 + 200 + 188 = 580.
    QCOMPARE(barsOf(), (QList<qreal>{1020, 820, 180, 580, 380}));

    // The author option recomputes only for the author items.
    w.chooseItem(Author1);
    // Five distinct first authors.
    QCOMPARE(list->topLevelItemCount(), 5);
    w.findChild<QCheckBox *>(QStringLiteral("chkAuthor"))->setChecked(true);
    // Merging adds the second authors. All but the fifth row's are empty, which adds a "" entry.
    QCOMPARE(list->topLevelItemCount(), 6); // the empty second author joins
    w.findChild<QCheckBox *>(QStringLiteral("chkSpace"))->setChecked(true);
    QCOMPARE(list->topLevelItemCount(), 5);
    // After skipping empty values, 宮部みゆき stays second, first met in row 1. It counts rows 1, 4 (as
    // second author) and 5.
    QCOMPARE(list->topLevelItem(1)->text(0), QStringLiteral("宮部みゆき"));
    QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("3冊"));
}

void TstStatistics::headerClicksSortAndSettingsSurvive()
{
    {
        TfrmStatistics w(m_rows, ItemNames(), ini(), QStringLiteral("4-5"), m_prompts);
        w.chooseItem(Publication);
        // The first click sorts by count ascending; 文藝春秋 and 早川書房 both count 1, and the first-seen
        // one leads.
        w.ListViewStatisticsColumnClick(2);
        QCOMPARE(w.table().front().value, QStringLiteral("文藝春秋"));
        // A second click on the same column reverses to -2, putting a count of 3 first.
        w.ListViewStatisticsColumnClick(2);
        QCOMPARE(w.sortState(), -2);
        QCOMPARE(w.table().front().count, 3);
        // Unchecking entry 1 of the column list hides table column 2, the pages.
        w.findChild<QListWidget *>(QStringLiteral("ClbStatistics"))->item(1)->setCheckState(Qt::Unchecked);
        QVERIFY(w.findChild<QTreeWidget *>(QStringLiteral("ListViewStatistics"))->isColumnHidden(2));
        w.findChild<QCheckBox *>(QStringLiteral("chkRead"))->setChecked(true);
        // Settings must be written by the time the window is closed and destroyed at the end of
        // this block.
        w.close();
    }
    const StatisticsSettings s = readStatisticsSettings(ini());
    QCOMPARE(s.item, int(Publication));
    QCOMPARE(s.sort, -2);
    QVERIFY(s.read);
    QVERIFY(!s.shown[1]);
    // A new window on the same file restores the item, the hidden column and the sort, which it
    // applies to the table at once.
    TfrmStatistics again(m_rows, ItemNames(), ini(), QStringLiteral("4-5"), m_prompts);
    QCOMPARE(again.chosenItem(), int(Publication));
    QCOMPARE(again.sortState(), -2);
    QCOMPARE(again.table().front().count, 3);
    QVERIFY(again.findChild<QTreeWidget *>(QStringLiteral("ListViewStatistics"))->isColumnHidden(2));
}

void TstStatistics::perItemSortIsRememberedPerItem()
{
    TfrmStatistics w(m_rows, ItemNames(), ini(), QStringLiteral("4-5"), m_prompts);
    // Turns on remembering a sort for each item separately.
    w.findChild<QCheckBox *>(QStringLiteral("chkAutItemSort"))->setChecked(true);
    w.chooseItem(Publication);
    w.ListViewStatisticsColumnClick(3);
    w.chooseItem(Author1);
    // Author1 has no sort of its own yet, so switching to it gives 0.
    QCOMPARE(w.sortState(), 0);
    w.ListViewStatisticsColumnClick(1);
    w.chooseItem(Publication);
    // Going back restores Publication's state 3 instead of Author1's 1.
    QCOMPARE(w.sortState(), 3);
    w.close();
    const IniFile f(ini());
    // The ini file keeps one sort key per item, here expected to hold 1 and 3.
    QCOMPARE(f.readInteger(QStringLiteral("Statistics Setting"), QStringLiteral("Sort6"), 0), 1);
    QCOMPARE(f.readInteger(QStringLiteral("Statistics Setting"), QStringLiteral("Sort13"), 0), 3);
}

void TstStatistics::itemDialogChoosesTheOfferedItems()
{
    {
        // The item dialog lists every offered item, with the year item among them under its "－年"
        // caption.
        TfrmStatisticsSet set(ItemNames(), ini());
        auto *items = set.findChild<QListWidget *>(QStringLiteral("ClbStatisticsSet"));
        QCOMPARE(items->count(), int(kStatisticsItems.size()));
        QCOMPARE(items->item(13)->text(), ItemNames().itemName(26) + QStringLiteral("－年"));
        // Unchecks all but the first entry; btnOKClick stores the choice in the settings file.
        for (int i = 1; i < items->count(); ++i) items->item(i)->setCheckState(Qt::Unchecked);
        set.btnOKClick();
    }
    // A window opened afterwards offers only what the dialog kept.
    TfrmStatistics w(m_rows, ItemNames(), ini(), QStringLiteral("4-5"), m_prompts);
    auto *chooser = w.findChild<QComboBox *>(QStringLiteral("ComboBox1"));
    QCOMPARE(chooser->count(), 2); // the empty entry and item 3
    QCOMPARE(chooser->itemData(1).toInt(), 3);
}

void TstStatistics::failedSaveIsToldAndKeepsTheOldFile()
{
    // 3000 extra publishers make the table text exceed the 8192-byte limit set below.
    for (int i = 0; i < 3000; ++i) {
        TBase row;
        row.setItem(Publication, QStringLiteral("出版社%1").arg(i));
        m_rows.push_back(row);
    }
    TfrmStatistics w(m_rows, ItemNames(), ini(), QStringLiteral("4-5"), m_prompts);
    w.chooseItem(Publication);
    const QString path = m_dir->filePath(QStringLiteral("table.csv"));
    QVERIFY(writeFileAtomic(path, QByteArray("before\r\n")));
    // Replaces the file dialog so the save goes to path without interaction.
    w.setSavePathChooser([path] { return path; });
    {
        // The limit holds only inside this block, so the second save below runs without it.
        test::FileSizeLimit limit(8192);
        QVERIFY(limit.active());
        w.btnSaveClick();
    }
    // One error prompt reports the failure, the old file keeps its bytes, and the save button is
    // usable again.
    QCOMPARE(m_prompts.shown.size(), size_t(1));
    QCOMPARE(m_prompts.shown[0].kind, QStringLiteral("error"));
    QVERIFY(m_prompts.shown[0].text.startsWith(QStringLiteral("保存できませんでした。")));
    QCOMPARE(fileBytes(path), QByteArray("before\r\n"));
    QVERIFY(w.findChild<QPushButton *>(QStringLiteral("btnSave"))->isEnabled());
    m_prompts.clear();
    // Without the limit the same save succeeds and writes a CP932 file starting with the header.
    w.btnSaveClick();
    QCOMPARE(m_prompts.texts(), QStringList{QStringLiteral("保存しました")});
    QVERIFY(fileBytes(path).startsWith(encodeText(QStringLiteral("集計項目,"), TextEncoding::Cp932)));
}

void TstStatistics::saveWritesTheShownColumnsInTheirOrder()
{
    TfrmStatistics w(m_rows, ItemNames(), ini(), QStringLiteral("4-5"), m_prompts);
    w.chooseItem(Publication);
    // "ページ数" hidden, "定価" dragged in front of "総冊数".
    w.findChild<QListWidget *>(QStringLiteral("ClbStatistics"))->item(1)->setCheckState(Qt::Unchecked);
    auto *list = w.findChild<QTreeWidget *>(QStringLiteral("ListViewStatistics"));
    // Moves the list price column from visual position 3 to position 1. With pages hidden, the
    // shown order becomes value, price, count, purchase price.
    list->header()->moveSection(3, 1);
    QCOMPARE(w.shownColumns(), (StatisticsColumns{1, 4, 2, 5}));
    const QString path = m_dir->filePath(QStringLiteral("table.txt"));
    w.setSavePathChooser([path] { return path; });
    w.btnSaveClick();
    QCOMPARE(m_prompts.texts(), QStringList{QStringLiteral("保存しました")});
    // Taxes are rounded per row before summing. 484 × 1.10 = 532.4 gives 532 three times, so 集英社
    // shows 1596, not the 1597 that rounding 1597.2 would give.
    const QString expected = QStringLiteral("集計項目,定価,総冊数,購入価格\r\n"
                                            "講談社,\"4,180円\",2冊,\"4,180円\"\r\n"
                                            "新潮社,\"4,400円\",3冊,\"4,400円\"\r\n"
                                            "文藝春秋,935円,1冊,935円\r\n"
                                            "集英社,\"1,596円\",3冊,\"1,596円\"\r\n"
                                            "早川書房,\"1,100円\",1冊,\"1,100円\"\r\n");
    QCOMPARE(fileBytes(path), encodeText(expected, TextEncoding::Cp932));
}

void TstStatistics::chartShowsWholeNamesAndValues()
{
    // More entries than the chart shows, and a few long series names.
    for (int i = 0; i < 30; ++i) {
        // Thirty publishers, 出版社00 to 出版社29. The first three get long series names, and prices run
        // from 1000 to 30000 with no tax.
        TBase row;
        row.setItem(Publication, QStringLiteral("出版社%1").arg(i, 2, 10, QLatin1Char('0')));
        row.setItem(Series, i < 3 ? QStringLiteral("とても長いシリーズの名前が続いていく第%1部").arg(i) : QString());
        row.setItem(Price, QString::number(1000 * (i + 1)));
        row.setItem(Tax1, QStringLiteral("0"));
        m_rows.push_back(row);
    }
    TfrmStatistics w(m_rows, ItemNames(), ini(), QStringLiteral("4-5"), m_prompts);
    // The window is shown at a fixed size and waited for, so the chart has a real layout to
    // measure.
    w.resize(980, 560);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.chooseItem(Publication);
    w.findChild<QComboBox *>(QStringLiteral("cboChartColumn"))->setCurrentIndex(2); // list prices
    // Gives the chart time to lay out after the column change.
    QTest::qWait(100);

    // Returns the chart's first vertical axis as a category axis, or null when there is none or it
    // is of another kind.
    auto categoryAxis = [&w] {
        const auto axes = w.chart()->axes(Qt::Vertical);
        return axes.isEmpty() ? nullptr : qobject_cast<QBarCategoryAxis *>(axes.first());
    };
    QBarCategoryAxis *axis = categoryAxis();
    QVERIFY(axis);
    // The first 30 table entries, top to bottom, each with its whole name and
    // the table's text of its value at the end of its bar.
    QStringList names, values;
    for (size_t i = 0; i < 30; ++i) {
        const StatisticsRow &r = w.table()[i];
        // Prepending builds bottom-to-top order, so the first table entry is the last category;
        // cell 3 is its list price text.
        names.prepend(r.value);
        values.prepend(StatisticsCells(r, StatisticsCaptions::from(ItemNames()))[3]);
    }
    QCOMPARE(axis->categories(), names);
    QCOMPARE(w.chartValueTexts(), values);
    // The entry for i = 24, priced 25000 with tax 0.
    QVERIFY(values.contains(QStringLiteral("25,000円")));
    // Every bar has the height its name needs: nothing is cut.
    QVERIFY(!axis->labelsTruncated());
    const QRectF plot = w.chart()->plotArea();
    int labels = 0;
    // Every simple text item on the chart counts as a value label. Each must lie right of the
    // plot's left edge and end within its right edge, with one pixel of slack.
    for (QGraphicsItem *item : w.chart()->childItems())
        if (auto *text = qgraphicsitem_cast<QGraphicsSimpleTextItem *>(item)) {
            ++labels;
            const QRectF r = text->mapRectToParent(text->boundingRect());
            QVERIFY2(r.left() > plot.left() && r.right() <= plot.right() + 1, qPrintable(text->text()));
        }
    // Exactly one label per shown bar.
    QCOMPARE(labels, 30);

    // Hovering a bar tells its whole name and value.
    auto *view = w.findChild<QChartView *>(QStringLiteral("ChartStatistics"));
    QVERIFY(view);
    const auto series = w.chart()->series();
    QVERIFY(!series.isEmpty());
    // Middle of the top bar: half the first table entry's price along the value axis, at category
    // 29.
    const QPointF middle = w.chart()->mapToPosition(QPointF(w.table()[0].price / 2.0, 29), series.first());
    QTest::mouseMove(view->viewport(), view->mapFromScene(w.chart()->mapToScene(middle)));
    // QTRY retries until the tooltip shows the top entry's name, a full-width colon and its value
    // text.
    QTRY_COMPARE(QToolTip::text(), names.last() + QStringLiteral("：") + values.last());

    // Long names stay whole on the axis (the axis shortens what does not fit).
    w.chooseItem(Series);
    axis = categoryAxis();
    QVERIFY(axis);
    QVERIFY(axis->categories().contains(QStringLiteral("とても長いシリーズの名前が続いていく第2部")));
    QVERIFY(axis->categories().contains(QStringLiteral("（空欄）")));
}

void TstStatistics::screenshot()
{
    const QByteArray out = qgetenv("KORVEL_SCREENSHOTS");
    // Runs only when the environment variable names an output folder.
    if (out.isEmpty()) QSKIP("KORVEL_SCREENSHOTS names no folder");
    TfrmStatistics w(m_rows, ItemNames(), ini(), QStringLiteral("4-5"), m_prompts);
    w.resize(980, 560);
    w.chooseItem(Author1);
    w.findChild<QCheckBox *>(QStringLiteral("chkAuthor"))->setChecked(true);
    w.findChild<QCheckBox *>(QStringLiteral("chkSpace"))->setChecked(true);
    // Two clicks leave the table sorted by count descending.
    w.ListViewStatisticsColumnClick(2);
    w.ListViewStatisticsColumnClick(2);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(200);
    // Creates the folder if needed before saving the grab.
    QDir().mkpath(QString::fromLocal8Bit(out));
    QVERIFY(w.grab().save(QString::fromLocal8Bit(out) + QStringLiteral("/statistics.png")));
}

// Supplies main, running every private slot of TstStatistics.
QTEST_MAIN(TstStatistics)
#include "tst_statistics.moc"
