// The list views and their dialogs, built standalone: header clicks and
// arrows, line colours, column order, display modes, the list settings and
// item-name dialogs feeding back into columns and titles.
#include "IniFile.h"
#include "ListCommands.h"
#include "ListViewPanel.h"
#include "ElidedLabel.h"
#include "RecordingPrompts.h"
#include "RowListView.h"
#include "TfrmColor.h"
#include "TfrmIndicationSet.h"
#include "TfrmItemListSet.h"
#include "TfrmItemNameRevision.h"
#include "TextFile.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include "TestUtil.h"
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {


// Builds one list panel without a main window: the panel shows model, the model reads rows, and
// fill replaces rows and shows each of them. rows is declared before model, so it exists when
// model takes its address.
struct Lists {
    Rows rows;
    // Created with new and handed to the panel below; only the panel is deleted, in the
    // destructor.
    QTableView *table = new QTableView;
    RowListModel model{&rows};
    ListViewPanel *panel = nullptr;
    Lists(ListKind kind, const QString &dataDir, const ItemNames &names = {})
    {
        panel = new ListViewPanel(kind, table, &model);
        panel->setDataDir(dataDir);
        // Passing an empty ItemNames builds the columns with their default captions;
        // renamingAnItemRenamesItsColumn passes names read from a file instead.
        panel->BuildListColumns(names);
        panel->resize(700, 300);
    }
    ~Lists() { delete panel; }
    // Copies the given rows and shows all of them, line i for row i, in the order given.
    void fill(const Rows &r)
    {
        rows = r;
        RowList list;
        for (size_t i = 0; i < rows.size(); ++i) list.push_back(int(i));
        model.setRows(list);
    }
    // Returns the displayed text of one item's column, top line first, so sort checks see what a
    // user sees.
    QStringList column(int item) const
    {
        QStringList out;
        const int c = model.listColumns().columnOfItem(item);
        for (int line = 0; line < model.rowCount(); ++line)
            out << model.index(line, c).data().toString();
        return out;
    }
    // Clicks the middle of the item's header section with a real mouse event, going through the
    // header's own click handling.
    void clickHeader(int item)
    {
        QHeaderView *h = table->horizontalHeader();
        const int c = model.listColumns().columnOfItem(item);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(c) + h->sectionSize(c) / 2, h->height() / 2));
    }
};

} // namespace

class TestLists : public QObject {
    Q_OBJECT
private:
    // One temporary folder for the whole class; dir makes a named subfolder in it, so each test
    // keeps its own settings files.
    QTemporaryDir m_tmp;
    QString dir(const QString &name)
    {
        const QString d = QDir(m_tmp.path()).filePath(name);
        QDir().mkpath(d);
        return d;
    }

private slots:
    void headerClicksAlternateAndMoveTheArrow()
    {
        Lists v(ListKind::Base, dir(u"header"_s));
        // Rows: 0 is B/y, 1 is A/z, 2 is C/x, so title order and publisher order differ.
        v.fill({makeRow({{Title, u"B"_s}, {Publication, u"y"_s}}), makeRow({{Title, u"A"_s}, {Publication, u"z"_s}}),
                makeRow({{Title, u"C"_s}, {Publication, u"x"_s}})});
        v.panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(v.panel));
        QHeaderView *h = v.table->horizontalHeader();
        const int title = v.model.listColumns().columnOfItem(Title);
        const int pub = v.model.listColumns().columnOfItem(Publication);

        const QStringList asc{u"A"_s, u"B"_s, u"C"_s}, desc{u"C"_s, u"B"_s, u"A"_s};
        // Three clicks on the same header alternate ascending, descending, ascending; the sort
        // state keeps the same size and changes sign with the direction.
        const struct { QStringList order; Qt::SortOrder arrow; int state; } clicks[] = {
            {asc, Qt::AscendingOrder, 2}, {desc, Qt::DescendingOrder, -2}, {asc, Qt::AscendingOrder, 2}};
        for (const auto &c : clicks) {
            v.clickHeader(Title);
            QCOMPARE(v.column(Title), c.order);
            QCOMPARE(h->sortIndicatorSection(), title);
            QCOMPARE(h->sortIndicatorOrder(), c.arrow);
            QCOMPARE(v.panel->columnSortState(), c.state);
        }
        // A click on a new column starts it ascending, whatever the previous column's direction
        // was.
        v.clickHeader(Publication);
        QCOMPARE(v.column(Publication), (QStringList{u"x"_s, u"y"_s, u"z"_s}));
        QCOMPARE(h->sortIndicatorSection(), pub);
        QCOMPARE(h->sortIndicatorOrder(), Qt::AscendingOrder);
        QCOMPARE(v.panel->columnSortState(), 13);

        // The row behind a line is read from the hidden "NO" column.
        QVERIFY(h->isSectionHidden(0));
        QCOMPARE(v.model.brnoAt(0), 2);
        v.panel->resetColumnSortState();
        QCOMPARE(h->sortIndicatorSection(), -1);
        // After the reset there is no sort indicator, and the sort state is 0.
        QCOMPARE(v.panel->columnSortState(), 0);
    }

    // The volume list drags its selected volumes whatever its display mode:
    // the thumbnail modes show an icon view that has no drag of its own.
    void volumesDragFromEveryDisplayMode()
    {
        // Three rows, so the drag can pick rows 0 and 2 and leave row 1 out of the selection.
        Rows rows{makeRow({{Title, u"A"_s}, {Volume, u"1"_s}}, 0), makeRow({{Title, u"A"_s}, {Volume, u"2"_s}}, 1),
                  makeRow({{Title, u"A"_s}, {Volume, u"3"_s}}, 2)};
        RowList list{0, 1, 2};
        auto *view = new RowListView(u"ListViewDetails"_s);
        RowListModel model(&rows);
        ListViewPanel panel(ListKind::Details, view, &model);
        panel.setDataDir(dir(u"drag"_s));
        panel.BuildListColumns({});
        model.setRows(list);
        // The icon view is registered with the report view, so drags that start on it are reported
        // through the report view's dragStarting signal.
        view->addDragFace(panel.iconView());
        panel.resize(700, 400);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        std::vector<RowList> drags;
        connect(view, &RowListView::dragStarting, this, [&drags](const RowList &r) { drags.push_back(r); });

        for (ListDisplayMode mode : {ListDisplayMode::Report, ListDisplayMode::LargeThumbnails,
                                     ListDisplayMode::SmallThumbnails}) {
            panel.setDisplayMode(mode);
            QAbstractItemView *face = panel.currentView();
            QItemSelection sel;
            sel.select(model.index(0, 0), model.index(0, 0));
            sel.select(model.index(2, 0), model.index(2, 0));
            // Rows 0 and 2 are selected through the report view's selection model; the drag must
            // carry both, even though the press lands on row 2 only.
            view->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            // The report's first column is the hidden "NO"; the icon view shows column 0.
            const QPoint at = face->visualRect(model.index(2, face == view ? 1 : 0)).center();
            QVERIFY(face->indexAt(at).isValid());
            QTest::mousePress(face->viewport(), Qt::LeftButton, {}, at);
            // Three moves, each one drag distance further, take the pointer past the start
            // distance; the events are built by hand so that the left button is reported as held
            // during each move.
            for (int step = 1; step <= 3; ++step) {
                const QPoint to = at + QPoint(step * QApplication::startDragDistance(), 0);
                QMouseEvent move(QEvent::MouseMove, to, face->viewport()->mapToGlobal(to), Qt::NoButton,
                                 Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(face->viewport(), &move);
            }
            QTest::mouseRelease(face->viewport(), Qt::LeftButton, {}, at);
            // Pressing and dragging from a selected line leaves the two-row selection as it was.
            QCOMPARE(view->selectedRows(), (std::vector<int>{0, 2}));
        }
        // One drag for each of the three display modes, each with rows 0 and 2.
        QCOMPARE(drags.size(), size_t(3));
        for (const RowList &r : drags) QCOMPARE(r, (RowList{0, 2}));
    }

    // Column captions end in "…" when cut, and lines grow with the font.
    void headersElideAndLinesFitTheFont()
    {
        RowListView view(u"ListViewBase"_s);
        QCOMPARE(view.horizontalHeader()->textElideMode(), Qt::ElideRight);
        QFont f = view.font();
        f.setPointSize(28);
        view.setFont(f);
        // At a 28-point font the default row height is greater than the font's line height.
        QVERIFY(view.verticalHeader()->defaultSectionSize() > QFontMetrics(f).height());
    }

    // A title's text in a cell tooltip is shown as typed, never as markup.
    void cellTooltipsShowCollectionTextLiterally()
    {
        // The title holds markup-like text, so any rendering as rich text would show up in the
        // tooltip.
        Rows rows{makeRow({{Title, u"<img src=/etc/x><b>本</b>"_s}}, 0)};
        RowList list{0};
        RowListModel model(&rows);
        model.setColumns({Title}, {u"タイトル"_s});
        model.setRows(list);
        RowListView view(u"ListViewBase"_s);
        view.setModel(&model);
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QPoint at = view.visualRect(model.index(0, 0)).center();
        // A tooltip help event is sent to the cell's position, as the view would get from
        // hovering.
        QHelpEvent help(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
        QApplication::sendEvent(view.viewport(), &help);
        // The tooltip shown is exactly plainToolTip of the raw title, so the text is not taken as
        // markup.
        QCOMPARE(QToolTip::text(), plainToolTip(rows[0].itemString(Title)));
        QToolTip::hideText();
    }

    void volumesSortAsNumbersBeforeText()
    {
        Lists v(ListKind::Details, dir(u"volumes"_s));
        v.fill({makeRow({{Volume, u"9巻"_s}}), makeRow({{Volume, u"12"_s}}), makeRow({{Volume, u"9"_s}})});
        v.panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(v.panel));
        // The Volume column is scrolled into view first, so that the header click below lands on
        // it.
        v.table->scrollTo(v.model.index(0, v.model.listColumns().columnOfItem(Volume)));
        v.clickHeader(Volume);
        // 9 and 12 are compared as numbers, so 9 comes before 12, and the non-numeric 9巻 follows
        // both.
        QCOMPARE(v.column(Volume), (QStringList{u"9"_s, u"12"_s, u"9巻"_s}));
    }

    void initialTitleKeysOrderByPublisherThenTitle()
    {
        const QString d = dir(u"initial"_s);
        Lists v(ListKind::Base, d);
        v.fill({makeRow({{Title, u"B"_s}, {Publication, u"講談社"_s}}), makeRow({{Title, u"A"_s}, {Publication, u"集英社"_s}}),
                makeRow({{Title, u"A"_s}, {Publication, u"講談社"_s}})});
        ListSettings s;
        // The first key is item 13, publisher, going down; the second is item 2, title, going up;
        // "-1" leaves the other three keys unused.
        s.baseSort.items = {u"13"_s, u"2"_s, u"-1"_s, u"-1"_s, u"-1"_s};
        s.baseSort.directions = {u"down"_s, u"up"_s, u"up"_s, u"up"_s, u"up"_s};
        QVERIFY(writeListSettings(d, s));
        QVERIFY(!v.panel->sortList(readListSettings(d).baseSort));
        // Going down, 集英社 sorts ahead of 講談社; the two 講談社 rows are then ordered by title, A before
        // B.
        QCOMPARE(v.column(Publication), (QStringList{u"集英社"_s, u"講談社"_s, u"講談社"_s}));
        QCOMPARE(v.column(Title), (QStringList{u"A"_s, u"A"_s, u"B"_s}));
        // A header-click order outlives rebuilds.
        v.panel->ColumnClick(v.model.listColumns().columnOfItem(Title));
        v.model.setRows({0, 1, 2});
        // After a header click and a rebuild, sortList returns true and the lines come out in
        // title order, with the A rows still in publisher order.
        QVERIFY(v.panel->sortList(readListSettings(d).baseSort));
        QCOMPARE(v.column(Title), (QStringList{u"A"_s, u"A"_s, u"B"_s}));
        QCOMPARE(v.column(Publication), (QStringList{u"集英社"_s, u"講談社"_s, u"講談社"_s}));
    }

    void linesAlternateColoursAndSelectionWithoutFocus()
    {
        Lists v(ListKind::Base, dir(u"colours"_s));
        v.fill({makeRow({{Title, u"一"_s}}), makeRow({{Title, u"二"_s}}), makeRow({{Title, u"三"_s}})});
        ListColors colors;
        colors.listEvenColor = colorToDelphi(Qt::red);
        colors.listOddColor = colorToDelphi(Qt::blue);
        colors.listSelectColor = colorToDelphi(Qt::green);
        v.panel->setListColors(colors, Qt::black);
        // The button is only there to take focus away from the table.
        auto *other = new QPushButton(u"x"_s, v.panel);
        v.panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(v.panel));

        auto pixel = [&](int line) {
            const QRect r = v.table->visualRect(v.model.index(line, v.model.listColumns().columnOfItem(Publication)));
            // The pixel is read 3 pixels in from the right edge of the Publication cell, away from
            // any text, so only the background colour is sampled.
            return v.table->viewport()->grab().toImage().pixelColor(r.right() - 3, r.center().y());
        };
        QCOMPARE(pixel(0), QColor(Qt::red));
        QCOMPARE(pixel(1), QColor(Qt::blue));
        QCOMPARE(pixel(2), QColor(Qt::red));

        // ReSelect takes row numbers as strings; "1" selects the middle line.
        v.panel->ReSelect({u"1"_s});
        QCOMPARE(v.panel->selectedRowNumbers(), std::vector<int>{1});
        other->setFocus();
        QTRY_VERIFY(!v.table->hasFocus());
        // Without focus, the selected line shows the set selection colour.
        QCOMPARE(pixel(1), QColor(Qt::green));
        v.table->setFocus();
        QTRY_VERIFY(v.table->hasFocus());
        const QColor focused = pixel(1);
        // With focus, the selected line is drawn in some other colour, neither the selection
        // colour nor its own odd-line blue.
        QVERIFY(focused != QColor(Qt::green) && focused != QColor(Qt::blue));
    }

    void draggedColumnOrderIsStoredAndRestored()
    {
        const QString d = dir(u"order"_s);
        {
            Lists v(ListKind::Base, d);
            QSignalSpy saved(v.panel, &ListViewPanel::columnOrderSaved);
            QHeaderView *h = v.table->horizontalHeader();
            // The section at visual index 3 goes to visual position 1, giving logical order 0, 3,
            // 1, 2; column 0, the hidden NO, keeps its place.
            h->moveSection(h->visualIndex(3), 1); // publisher to the front
            QCOMPARE(saved.count(), 1);
            QVERIFY(v.panel->columnsDragged());
            // The saved order is written at once, under the oBase key with four entries.
            QCOMPARE(readColumnOrder(d, u"oBase"_s, 4), (std::vector<int>{0, 3, 1, 2}));
        }
        Lists again(ListKind::Base, d);
        QCOMPARE(again.panel->columnOrder(), (std::vector<int>{0, 3, 1, 2}));
        // A new panel on the same folder restores the order from the file, and does not count it
        // as dragged.
        QVERIFY(!again.panel->columnsDragged());
        // Widths go to their keys.
        again.table->horizontalHeader()->resizeSection(1, 222);
        QVERIFY(again.panel->SaveColumnWidths());
        // Section 1 is the first shown column, since section 0 is the hidden NO, so its width is
        // stored in wBase[0].
        QCOMPARE(readListSettings(d).wBase[0], 222);
    }

    void displayModesSwitchViewsAndCaptions()
    {
        Lists v(ListKind::Details, dir(u"modes"_s));
        v.fill({makeRow({{Title, u"本"_s}, {Volume, u"3"_s}}), makeRow({{Title, u"単"_s}, {Volume, u"ONLY ONE"_s}})});
        QAction d(u"一覧"_s), g(u"サムネイル（大）"_s), m(u"サムネイル（小）"_s), c(u"ユーザサムネイル"_s);
        // The actions are bound in mode order: report, large thumbnails, small thumbnails, user
        // thumbnails.
        v.panel->bindModeActions({&d, &g, &m, &c});
        QSignalSpy changed(v.panel, &ListViewPanel::displayModeChanged);
        v.panel->show();

        g.trigger();
        QCOMPARE(v.panel->displayMode(), ListDisplayMode::LargeThumbnails);
        QCOMPARE(v.panel->currentView(), static_cast<QAbstractItemView *>(v.panel->iconView()));
        QVERIFY(v.panel->iconView()->isVisible());
        QCOMPARE(v.panel->iconView()->iconSize(), QSize(140, 200));
        QVERIFY(g.isChecked() && !d.isChecked());
        // The thumbnail caption is the title followed by the volume and 巻; the second row's volume
        // "ONLY ONE" leaves the title on its own.
        QCOMPARE(v.model.index(0, 0).data(RowListModel::CaptionRole).toString(), u"本 3巻"_s);
        QCOMPARE(v.model.index(1, 0).data(RowListModel::CaptionRole).toString(), u"単"_s);
        // The same selection in both views.
        v.panel->iconView()->selectionModel()->select(v.model.index(1, 0),
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // A selection made in the icon view is read back through the panel, so both views share
        // the selection.
        QCOMPARE(v.panel->selectedRowNumbers(), std::vector<int>{1});

        m.trigger();
        QCOMPARE(v.panel->iconView()->iconSize(), QSize(65, 95));
        c.trigger();
        // The user thumbnail mode hides both the icon view and the table.
        QVERIFY(!v.panel->iconView()->isVisible() && !v.table->isVisible());
        d.trigger();
        QVERIFY(v.table->isVisible());
        // Four mode changes, one for each action triggered.
        QCOMPARE(changed.count(), 4);
        QCOMPARE(settingFromDisplayMode(v.panel->displayMode()), 4);
    }

    void listSettingsDialogSplitsTitlesAtTheNextBuild()
    {
        const QString d = dir(u"dialog"_s);
        ListSettings start;
        start.sBase.fill(false);
        // Only the title is set as a key for grouping rows into titles.
        start.sBase[0] = true; // title only
        QVERIFY(writeListSettings(d, start));
        Rows rows{makeRow({{Title, u"同じ"_s}, {Author1, u"甲"_s}}), makeRow({{Title, u"同じ"_s}, {Author1, u"乙"_s}})};
        // Reads the settings file each time it is called, so the second BuildTitleList sees what
        // the dialog wrote; key 0, the title, is always on.
        auto keys = [&] {
            const ListSettings s = readListSettings(d);
            TitleKeyShown shown;
            for (size_t k = 0; k < shown.size(); ++k) shown[k] = k == 0 || s.sBase[k];
            return shown;
        };
        RowList titles = BuildTitleList(rows, keys());
        QCOMPARE(titles.size(), size_t(1));
        // With the title as the only key, the two rows with the same title make up one title,
        // counted as 2冊.
        QCOMPARE(ListCellText(rows[0], 0, Count, {}), u"2冊"_s);

        TfrmItemListSet dlg(d, ItemNames(), TfrmItemListSet::tabForButton(u"TBtnFindList"_s));
        // The find list's toolbar button opens the dialog on the find details tab.
        QCOMPARE(dlg.findChild<QTabWidget *>()->currentIndex(), int(TfrmItemListSet::TabFindDetailsSet));
        auto *clb = dlg.findChild<QListWidget *>(u"ClbBase"_s);
        // The title entry has no check box, so it cannot be turned off as a key.
        QVERIFY(!(clb->item(0)->flags() & Qt::ItemIsUserCheckable)); // the title stays
        QCOMPARE(clb->item(2)->text(), u"作者1"_s);
        // Checking 作者1 adds the author to the title keys, which splits the two rows by their
        // different authors.
        clb->item(2)->setCheckState(Qt::Checked);
        // Loading: "-1" selects nothing; OK writes it back as empty and the direction as chosen.
        auto *sort2 = dlg.findChild<QComboBox *>(u"comBaseSort2"_s);
        // With no sort keys written, the second key shows nothing selected; the first key's data
        // is 2.
        QCOMPARE(sort2->currentIndex(), -1);
        QCOMPARE(dlg.findChild<QComboBox *>(u"comBaseSort1"_s)->currentData().toInt(), 2);
        dlg.findChild<QRadioButton *>(u"rdoBaseSort1Down"_s)->setChecked(true);
        dlg.accept();

        const ListSettings after = readListSettings(d);
        QVERIFY(after.sBase[2]);
        QCOMPARE(after.baseSort.items[0], u"2"_s);
        QCOMPARE(after.baseSort.directions[0], u"down"_s);
        // The unused second key is written back as an empty string.
        QCOMPARE(after.baseSort.items[1], QString());
        titles = BuildTitleList(rows, keys());
        // After the settings change, the same rows build two titles, one for each author.
        QCOMPARE(titles.size(), size_t(2));
    }

    void customPathsTakeOnlyExistingFiles()
    {
        const QString d = dir(u"paths"_s);
        TfrmItemListSet dlg(d, ItemNames(), TfrmItemListSet::TabDetailsSet);
        QString next = d + u"/missing.html"_s;
        // The picker is replaced with a function that returns next, so no file dialog opens and
        // the test sets each result in advance.
        dlg.setFilePicker([&](QWidget *) { return next; });
        auto *edit = dlg.findChild<QLineEdit *>(u"txtDetailsCustomPath"_s);
        auto *browse = dlg.findChild<QPushButton *>(u"btnDetailsCustomPath"_s);
        QVERIFY(browse);
        browse->click();
        // A picked path to a file that does not exist is not taken, and the field stays empty.
        QCOMPARE(edit->text(), QString());
        next = d + u"/page.html"_s;
        QVERIFY(writeLines(next, {u"<html/>"_s}));
        browse->click();
        QCOMPARE(edit->text(), next);
        dlg.accept();
        QCOMPARE(readListSettings(d).detailsCustomPath, next);
    }

    void renamingAnItemRenamesItsColumn()
    {
        const QString d = dir(u"names"_s);
        // Creates the item name file from the default names, and returns true.
        QVERIFY(TfrmItemNameRevision::ensureItemNameFile(d, ItemNames()));
        TfrmItemNameRevision dlg(d);
        QString text = dlg.textBox()->toPlainText();
        QVERIFY(text.contains(u"2=タイトル"_s));
        text.replace(u"2=タイトル"_s, u"2=書名"_s);
        dlg.textBox()->setPlainText(text);
        dlg.accept();
        // Accepting the dialog writes ItemName.ini as UTF-16LE text.
        QCOMPARE(readTextFile(d + u"/ItemName.ini"_s).encoding, TextEncoding::Utf16LE);

        // Columns built from the file's names show the renamed caption for the title.
        Lists v(ListKind::Base, d, ItemNames::read(d));
        QCOMPARE(v.model.headerData(v.model.listColumns().columnOfItem(Title), Qt::Horizontal).toString(), u"書名"_s);
        // An existing file is left as the user wrote it.
        QVERIFY(TfrmItemNameRevision::ensureItemNameFile(d, ItemNames()));
        QCOMPARE(ItemNames::read(d).itemName(Title), u"書名"_s);
    }

    void indicationAndColourDialogsReturnTheirChoices()
    {
        const QString ini = dir(u"program"_s) + u"/Setting.ini"_s;
        IndicationState now;
        TfrmIndicationSet dlg(ini, now, ItemNames());
        dlg.findChild<QCheckBox *>(u"CheckFind"_s)->setChecked(false);
        // Choosing 24 here is read back as a sumMoney of 24.
        dlg.findChild<QRadioButton *>(u"rdoSumMoney24"_s)->setChecked(true);
        dlg.findChild<QRadioButton *>(u"rdoTaxReckonUp"_s)->setChecked(true);
        dlg.findChild<QCheckBox *>(u"chkPurchase"_s)->setChecked(true);
        dlg.accept();
        QCOMPARE(readPageIndication(ini).find, false);
        const AmountSettings a = readAmountSettings(ini);
        QCOMPARE(a.sumMoney, 24);
        QVERIFY(a.purchase);
        // Rounding up the tax is stored as the string "1-9".
        QCOMPARE(a.taxReckon, u"1-9"_s);

        TfrmColor colours(ListColors(), Qt::black);
        // The colour picker is replaced, as the file picker is above, so no colour dialog opens.
        colours.setColorPicker([](const QColor &, QWidget *) { return QColor(Qt::red); });
        colours.findChild<QPushButton *>(u"btnListOddColor"_s)->click();
        QCOMPARE(colours.colors().listOddColor, colorToDelphi(Qt::red));
        QCOMPARE(colours.colors().listEvenColor, ListColors().listEvenColor);
        // An invalid QColor stands for a cancelled pick and leaves the colour unchanged.
        colours.setColorPicker([](const QColor &, QWidget *) { return QColor(); }); // cancelled
        colours.findChild<QPushButton *>(u"btnListEvenColor"_s)->click();
        QCOMPARE(colours.colors().listEvenColor, ListColors().listEvenColor);

        ListFont f;
        // Worked: style 1 | 4 = 5 turns into a bold, underlined, non-italic font, and converting
        // back gives 5 again.
        f.style = 1 | 4;
        const QFont font = fontFromListFont(f);
        QVERIFY(font.bold() && font.underline() && !font.italic());
        QCOMPARE(listFontFromFont(font, 0).style, 5);
    }
};

// Uses its own main instead of QTEST_MAIN so that a QApplication exists with a set application
// font before any test builds a widget.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setFont(QFont(u"Noto Sans CJK JP"_s, 9));
    TestLists t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_lists.moc"
