/*
 * Edits the list settings of one data folder on three tabs: the title list, the details list and
 * the search list. Each tab has a check list of columns with one locked entry and five initial
 * sort rows. The settings are read once when the dialog opens; load() puts them into the widgets
 * and settings() reads the widgets back over that copy. accept() takes the column widths from the
 * file as it is at that moment, writes everything back and closes only when the write succeeds.
 */
#include "DialogButtons.h"
#include "TfrmItemListSet.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace korvel {

namespace {

// Copies any range of ints, such as the column item arrays, into a QList.
QList<int> toList(auto items)
{
    return QList<int>(items.begin(), items.end());
}

// The row must exist: item() returns null for a row out of range.
bool isChecked(const QListWidget *list, int row)
{
    return list->item(row)->checkState() == Qt::Checked;
}

} // namespace

// Maps the name of the last-used list button to the tab to open; any other name opens the title
// list tab.
TfrmItemListSet::Tab TfrmItemListSet::tabForButton(const QString &lastButton)
{
    if (lastButton == "TBtnDetailsList"_L1)
        return TabDetailsSet;
    if (lastButton == "TBtnFindList"_L1)
        return TabFindDetailsSet;
    return TabBaseSet;
}

// The item numbers offered in the title list's sort rows, in this order after the blank entry.
QList<int> TfrmItemListSet::baseSortItems()
{
    return {1, 2, 3, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 18, 21, 22, 23, 24, 25,
            26, 29, 30, 33, 36, 39, 42, 43, 44, 47, 48, 51, 54, 57, 60, 63, 66, 67};
}

TfrmItemListSet::TfrmItemListSet(const QString &dataDir, const ItemNames &names, Tab start, QWidget *parent)
    : QDialog(parent), m_dataDir(dataDir), m_names(names), m_stored(readListSettings(dataDir))
{
    setObjectName(u"frmItemListSet"_s);
    setWindowTitle(u"一覧表示設定"_s);
    // A cancelled open-file dialog returns an empty name, which pathRow ignores.
    m_pick = [](QWidget *parent) {
        return QFileDialog::getOpenFileName(parent, QString(), QString(), u"すべてのファイル　（*.*） (*)"_s);
    };

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(u"PageControl"_s);
    m_tabs->addTab(buildBaseTab(), u"タイトル一覧"_s);
    m_tabs->addTab(buildDetailsTab(), u"詳細一覧"_s);
    m_tabs->addTab(buildFindTab(), u"検索一覧"_s);
    // The Tab value is used directly as the page index into the three tabs added above.
    m_tabs->setCurrentIndex(int(start));

    QDialogButtonBox *buttons = okCancelButtons(this);

    auto *l = new QVBoxLayout(this);
    l->addWidget(m_tabs);
    l->addWidget(buttons);
    // Runs after every tab is built, since it fills widgets on all three tabs.
    load();
}

// Every entry starts unticked and carries its item number as user data; load() sets the ticks.
QListWidget *TfrmItemListSet::checkList(const QString &name, const QList<int> &items, int lockedItem)
{
    auto *list = new QListWidget;
    list->setObjectName(name);
    for (int item : items) {
        auto *entry = new QListWidgetItem(m_names.itemName(item), list);
        entry->setData(Qt::UserRole, item);
        // The entry is locked by item number, while load() ticks the locked entry by row (0, 4 or
        // 1); that row must hold this item for the entry to show as ticked.
        if (item == lockedItem)
            entry->setFlags(Qt::ItemIsEnabled); // ticked for good
        else
            entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        entry->setCheckState(Qt::Unchecked);
    }
    return list;
}

// Builds five rows, each an item choice with ascending or descending. The blank first entry
// carries 0, and the buttons get id 0 for up and 1 for down, which loadSort and readSort rely on.
// Each row starts ascending.
QWidget *TfrmItemListSet::sortGroup(const QString &prefix, const QList<int> &items, SortRows &rows)
{
    auto *box = new QGroupBox(u"初期ソート項目"_s);
    auto *grid = new QGridLayout(box);
    for (int n = 0; n < 5; ++n) {
        auto *combo = new QComboBox;
        combo->setObjectName(u"com"_s + prefix + u"Sort"_s + QString::number(n + 1));
        combo->addItem(QString(), 0);
        for (int item : items)
            combo->addItem(m_names.itemName(item), item);
        combo->setMinimumContentsLength(12);
        auto *up = new QRadioButton(u"昇順"_s);
        auto *down = new QRadioButton(u"降順"_s);
        up->setObjectName(u"rdo"_s + prefix + u"Sort"_s + QString::number(n + 1) + u"Up"_s);
        down->setObjectName(u"rdo"_s + prefix + u"Sort"_s + QString::number(n + 1) + u"Down"_s);
        auto *group = new QButtonGroup(box);
        group->addButton(up, 0);
        group->addButton(down, 1);
        up->setChecked(true);
        grid->addWidget(new QLabel(QString::number(n + 1)), n, 0);
        grid->addWidget(combo, n, 1);
        grid->addWidget(up, n, 2);
        grid->addWidget(down, n, 3);
        // Keeps the combo and its button group for loadSort and readSort.
        rows[size_t(n)] = {combo, group};
    }
    grid->setColumnStretch(1, 1);
    return box;
}

QWidget *TfrmItemListSet::buildBaseTab()
{
    auto *page = new QWidget;
    page->setObjectName(u"TabBaseSet"_s);
    m_clbBase = checkList(u"ClbBase"_s, toList(kBaseColumnItems), Title);
    auto *note = new QLabel(u"グループ化する項目にチェックを付けてください。"_s + m_names.itemName(Title)
                            + u"は必須。"_s);
    note->setWordWrap(true);
    m_chkBaseVolume = new QCheckBox(m_names.countUnit() + u"数を表示"_s);
    m_chkBaseVolume->setObjectName(u"chkBaseVolume"_s);
    m_chkBaseSelectMode = new QCheckBox(u"タイトル複数セレクト分詳細一覧に表示"_s);
    m_chkBaseSelectMode->setObjectName(u"chkBaseSelectMode"_s);

    auto *left = new QVBoxLayout;
    left->addWidget(note);
    left->addWidget(m_clbBase, 1);
    left->addWidget(m_chkBaseVolume);
    left->addWidget(m_chkBaseSelectMode);
    auto *l = new QHBoxLayout(page);
    l->addLayout(left, 1);
    auto *right = new QVBoxLayout;
    // The title sort rows offer baseSortItems, while the other two tabs offer their column items.
    right->addWidget(sortGroup(u"Base"_s, baseSortItems(), m_baseSort));
    right->addStretch();
    l->addLayout(right, 1);
    return page;
}

// Browse button names drop the edit's first three letters, so txtDetailsCustomPath gives
// btnDetailsCustomPath.
QWidget *TfrmItemListSet::pathRow(QLineEdit *edit)
{
    auto *row = new QWidget;
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    auto *browse = new QPushButton(u"参照"_s);
    browse->setObjectName(u"btn"_s + edit->objectName().mid(3));
    connect(browse, &QPushButton::clicked, this, [this, edit] {
        // With no picker set, the name is empty and the field is left alone.
        const QString name = m_pick ? m_pick(this) : QString();
        // Only a file that is there is taken.
        if (!name.isEmpty() && QFileInfo(name).isFile())
            edit->setText(name);
    });
    l->addWidget(edit, 1);
    l->addWidget(browse);
    return row;
}

QWidget *TfrmItemListSet::buildDetailsTab()
{
    auto *page = new QWidget;
    page->setObjectName(u"TabDetailsSet"_s);
    // The details and search lists share kDetailsColumnItems; this one locks Volume, while the
    // search list locks Title.
    m_clbDetails = checkList(u"ClbDetails"_s, toList(kDetailsColumnItems), Volume);
    auto *note = new QLabel(u"表示しない項目はチェックをはずしてください。"_s + m_names.itemName(Volume)
                            + u"は必須。"_s);
    note->setWordWrap(true);
    m_chkDetailsSubTitle = new QCheckBox(u"サムネイル表示時サブタイトルを表示する"_s);
    m_chkDetailsSubTitle->setObjectName(u"ChkDetailsSubTitle"_s);

    m_txtCustomPath = new QLineEdit;
    m_txtCustomPath->setObjectName(u"txtDetailsCustomPath"_s);
    m_txtCustomListPath = new QLineEdit;
    m_txtCustomListPath->setObjectName(u"txtDetailsCustomListPath"_s);
    auto *custom = new QGroupBox(u"ユーザサムネイル表示設定"_s);
    auto *cl = new QVBoxLayout(custom);
    cl->addWidget(new QLabel(u"表示ファイル"_s));
    cl->addWidget(pathRow(m_txtCustomPath));
    cl->addWidget(new QLabel(u"イメージ一覧ファイル"_s));
    cl->addWidget(pathRow(m_txtCustomListPath));

    auto *left = new QVBoxLayout;
    left->addWidget(note);
    left->addWidget(m_clbDetails, 1);
    left->addWidget(m_chkDetailsSubTitle);
    auto *right = new QVBoxLayout;
    right->addWidget(sortGroup(u"Details"_s, toList(kDetailsColumnItems), m_detailsSort));
    right->addWidget(custom);
    right->addStretch();
    auto *l = new QHBoxLayout(page);
    l->addLayout(left, 1);
    l->addLayout(right, 1);
    return page;
}

QWidget *TfrmItemListSet::buildFindTab()
{
    auto *page = new QWidget;
    page->setObjectName(u"TabFindDetailsSet"_s);
    m_clbFind = checkList(u"ClbFind"_s, toList(kDetailsColumnItems), Title);
    auto *note = new QLabel(u"表示しない項目はチェックをはずしてください。"_s + m_names.itemName(Title)
                            + u"は必須。"_s);
    note->setWordWrap(true);
    auto *left = new QVBoxLayout;
    left->addWidget(note);
    left->addWidget(m_clbFind, 1);
    auto *right = new QVBoxLayout;
    right->addWidget(sortGroup(u"Find"_s, toList(kDetailsColumnItems), m_findSort));
    right->addStretch();
    auto *l = new QHBoxLayout(page);
    l->addLayout(left, 1);
    l->addLayout(right, 1);
    return page;
}

void TfrmItemListSet::loadSort(const SortRows &rows, const SortKeys &keys)
{
    for (size_t n = 0; n < rows.size(); ++n) {
        bool ok = false;
        // A key that does not parse as a number leaves ok false and, like 0 or less, gives index
        // -1, so no choice is shown.
        const int item = keys.items[n].toInt(&ok);
        // A stored key that the list does not offer ("-1" among others) selects nothing.
        const int at = ok && item > 0 ? rows[n].combo->findData(item) : -1;
        rows[n].combo->setCurrentIndex(at);
        // "up" checks button 0; any other direction text checks button 1, descending.
        rows[n].direction->button(keys.directions[n] == "up"_L1 ? 0 : 1)->setChecked(true);
    }
}

// Turns each row back into text: a chosen item 7 gives "7", while no choice or the blank entry
// gives an empty string.
SortKeys TfrmItemListSet::readSort(const SortRows &rows)
{
    SortKeys keys;
    for (size_t n = 0; n < rows.size(); ++n) {
        const int item = rows[n].combo->currentIndex() < 0 ? 0 : rows[n].combo->currentData().toInt();
        keys.items[n] = item > 0 ? QString::number(item) : QString();
        // Id 0 is the ascending button; every other id is saved as "down".
        keys.directions[n] = rows[n].direction->checkedId() == 0 ? u"up"_s : u"down"_s;
    }
    return keys;
}

void TfrmItemListSet::load()
{
    const ListSettings &s = m_stored;
    // Ticks row r when it is the locked row or shown[r] is set, so the flag arrays are indexed by
    // list row.
    auto tick = [](QListWidget *list, auto shown, int lockedRow) {
        for (int r = 0; r < list->count(); ++r)
            list->item(r)->setCheckState(r == lockedRow || shown[size_t(r)] ? Qt::Checked : Qt::Unchecked);
    };
    tick(m_clbBase, s.sBase, 0);
    tick(m_clbDetails, s.sDetails, 4);
    tick(m_clbFind, s.sFind, 1);
    // Flag 13 of sBase feeds the volume box, not a list row; settings() writes it after the list
    // loop, so the box wins if the list has a row 13.
    m_chkBaseVolume->setChecked(s.sBase[13]);
    m_chkBaseSelectMode->setChecked(s.baseSelectMode);
    // The sub-title box on the details tab is stored as baseSelectSubTitle.
    m_chkDetailsSubTitle->setChecked(s.baseSelectSubTitle);
    loadSort(m_baseSort, s.baseSort);
    loadSort(m_detailsSort, s.detailsSort);
    loadSort(m_findSort, s.findSort);
    m_txtCustomPath->setText(s.detailsCustomPath);
    m_txtCustomListPath->setText(s.detailsCustomListPath);
}

ListSettings TfrmItemListSet::settings() const
{
    // Starts from the settings read when the dialog opened, so fields with no widget here are
    // kept.
    ListSettings s = m_stored;
    for (int r = 0; r < m_clbBase->count(); ++r)
        s.sBase[size_t(r)] = isChecked(m_clbBase, r);
    s.sBase[13] = m_chkBaseVolume->isChecked();
    for (int r = 0; r < m_clbDetails->count(); ++r)
        s.sDetails[size_t(r)] = isChecked(m_clbDetails, r);
    for (int r = 0; r < m_clbFind->count(); ++r)
        s.sFind[size_t(r)] = isChecked(m_clbFind, r);
    s.baseSelectMode = m_chkBaseSelectMode->isChecked();
    s.baseSelectSubTitle = m_chkDetailsSubTitle->isChecked();
    s.baseSort = readSort(m_baseSort);
    s.detailsSort = readSort(m_detailsSort);
    s.findSort = readSort(m_findSort);
    s.detailsCustomPath = m_txtCustomPath->text();
    s.detailsCustomListPath = m_txtCustomListPath->text();
    return s;
}

void TfrmItemListSet::accept()
{
    // Widths and orders may have been stored since the dialog opened.
    ListSettings s = settings();
    const ListSettings now = readListSettings(m_dataDir);
    // Only the four width sets come from the fresh read; everything else is what the dialog shows.
    s.wBase = now.wBase;
    s.wDetails = now.wDetails;
    s.wFind = now.wFind;
    s.wDownload = now.wDownload;
    // On a failed write the dialog stays open; the message appears only when prompts are set.
    if (!writeListSettings(m_dataDir, s)) {
        if (m_prompts)
            m_prompts->error(u"一覧表示設定を保存できませんでした。"_s);
        return;
    }
    QDialog::accept();
}

} // namespace korvel
