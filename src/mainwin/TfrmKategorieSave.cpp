/*
 * Edits the data folder's saved categories, each a name with up to five level items, and the tree
 * icon for each of the five levels. The list mirrors m_categories, which is reread from the
 * category file after each save or delete. m_selected holds the index being edited, or -1 for a
 * new category. Saving appends or replaces one line of the file and deleting removes one, each
 * reported through reportSave. Icon choices are read from the program ini at creation and written
 * back only in done, when the dialog ends.
 */
#include "TfrmKategorieSave.h"

#include "CategoryIcons.h"
#include "Collection.h"
#include "ItemNames.h"
#include "Prompts.h"
#include "SaveFailure.h"
#include "Settings.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace korvel {

TfrmKategorieSave::TfrmKategorieSave(const QString &dataDir, const QString &programIni,
                                     Prompts &prompts, QWidget *parent)
    : QDialog(parent)
    , m_dataDir(dataDir)
    , m_programIni(programIni)
    , m_prompts(prompts)
{
    setObjectName(QStringLiteral("TfrmKategorieSave"));
    setWindowTitle(QStringLiteral("カテゴリー登録"));

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("ListViewKategorie"));
    m_list->setHeaderLabels({QStringLiteral("カテゴリー名")});
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);

    m_txtName = new QLineEdit(this);
    m_txtName->setObjectName(QStringLiteral("txtName"));

    const ItemNames names = ItemNames::read(dataDir);
    auto *levelBox = new QGroupBox(QStringLiteral("表示項目"), this);
    auto *iconBox = new QGroupBox(QStringLiteral("表示アイコン"), this);
    auto *levelGrid = new QGridLayout(levelBox);
    auto *iconGrid = new QGridLayout(iconBox);
    const QStringList iconNames = categoryIconChoiceNames();
    for (int k = 0; k < 5; ++k) {
        auto *level = new QComboBox(this);
        level->setObjectName(QStringLiteral("ComboBox%1").arg(k + 1));
        // The empty first entry, with data -1, stands for an unused level; BtnSaveClick reads that
        // -1 back.
        level->addItem(QString(), -1);
        for (int item : kGroupableItems) level->addItem(categoryItemCaption(item, names), item);
        m_levels[k] = level;
        levelGrid->addWidget(new QLabel(QString::number(k + 1), this), k, 0);
        levelGrid->addWidget(level, k, 1);

        auto *icon = new QComboBox(this);
        icon->setObjectName(QStringLiteral("ComboBoxEx%1").arg(k + 1));
        // Choice c uses the icon pair 2c and 2c+1; choice 1, for example, uses icons 2 and 3.
        for (int c = 0; c < iconNames.size(); ++c) icon->addItem(categoryIcon(2 * c, 2 * c + 1), iconNames[c]);
        int choice = readTreeViewIcon(programIni, k + 1);
        // A stored index that is negative or beyond the offered names falls back to the first
        // choice.
        icon->setCurrentIndex(choice >= 0 && choice < iconNames.size() ? choice : 0);
        m_icons[k] = icon;
        iconGrid->addWidget(new QLabel(QString::number(k + 1), this), k, 0);
        iconGrid->addWidget(icon, k, 1);
    }

    m_btnNew = new QPushButton(QStringLiteral("新規(&N)"), this);
    m_btnNew->setObjectName(QStringLiteral("BtnNew"));
    m_btnSave = new QPushButton(QStringLiteral("保存(&S)"), this);
    m_btnSave->setObjectName(QStringLiteral("BtnSave"));
    m_btnDelete = new QPushButton(QStringLiteral("削除(&D)"), this);
    m_btnDelete->setObjectName(QStringLiteral("BtnDelete"));
    m_btnClose = new QPushButton(QStringLiteral("閉じる(&X)"), this);
    m_btnClose->setObjectName(QStringLiteral("BtnClose"));
    // Only Close keeps auto-default, so these three buttons do not become the Enter target when
    // they take focus.
    m_btnSave->setAutoDefault(false);
    m_btnNew->setAutoDefault(false);
    m_btnDelete->setAutoDefault(false);

    auto *right = new QVBoxLayout;
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("カテゴリー名"), this));
    nameRow->addWidget(m_txtName, 1);
    right->addLayout(nameRow);
    auto *boxes = new QHBoxLayout;
    boxes->addWidget(levelBox, 2);
    boxes->addWidget(iconBox, 1);
    right->addLayout(boxes);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton *b : {m_btnNew, m_btnSave, m_btnDelete, m_btnClose}) buttons->addWidget(b);
    right->addLayout(buttons);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(right, 2);

    // A user's selection loads that category into the editor; an emptied selection is ignored and
    // leaves the boxes as they are.
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] {
        const auto sel = m_list->selectedItems();
        if (!sel.isEmpty()) selectCategory(m_list->indexOfTopLevelItem(sel.first()));
    });
    connect(m_btnNew, &QPushButton::clicked, this, &TfrmKategorieSave::BtnNewClick);
    connect(m_btnSave, &QPushButton::clicked, this, &TfrmKategorieSave::BtnSaveClick);
    connect(m_btnDelete, &QPushButton::clicked, this, &TfrmKategorieSave::BtnDeleteClick);
    connect(m_btnClose, &QPushButton::clicked, this, &QDialog::accept);

    loadCategories();
    fillList();
    setNewState();
    resize(560, 300);
}

QString TfrmKategorieSave::kategoriePath() const
{
    return dataFile(m_dataDir, QLatin1String(kKategorieFile));
}

void TfrmKategorieSave::loadCategories()
{
    m_categories = readKategorie(kategoriePath());
}

void TfrmKategorieSave::fillList()
{
    // Blocking keeps clear() and the refill from emitting itemSelectionChanged, which would call
    // selectCategory in the middle of the rebuild.
    const QSignalBlocker block(m_list);
    m_list->clear();
    for (const TKategorie &k : m_categories) m_list->addTopLevelItem(new QTreeWidgetItem({k.Name}));
}

void TfrmKategorieSave::setNewState()
{
    // -1 makes the next save append a new line instead of replacing one.
    m_selected = -1;
    {
        const QSignalBlocker block(m_list);
        m_list->clearSelection();
    }
    m_txtName->clear();
    // Only the level boxes are reset; the icon boxes keep their choices, which belong to the tree
    // and not to a category.
    for (QComboBox *c : m_levels) c->setCurrentIndex(0);
    m_btnDelete->setEnabled(false);
}

void TfrmKategorieSave::selectCategory(int index)
{
    if (index < 0 || index >= int(m_categories.size())) return;
    m_selected = index;
    {
        const QSignalBlocker block(m_list);
        // Blocked so that moving the current item does not reach selectCategory a second time
        // through itemSelectionChanged.
        m_list->setCurrentItem(m_list->topLevelItem(index));
    }
    const TKategorie &k = m_categories[index];
    m_txtName->setText(k.Name);
    for (int level = 1; level <= 5; ++level) {
        const int item = k.select(level);
        // No level is the empty first choice; an item the dialog does not
        // offer leaves the chooser empty.
        m_levels[level - 1]->setCurrentIndex(item < 0 ? 0 : m_levels[level - 1]->findData(item));
    }
    m_btnDelete->setEnabled(true);
}

void TfrmKategorieSave::BtnNewClick()
{
    setNewState();
}

void TfrmKategorieSave::BtnSaveClick()
{
    std::array<int, 5> levels;
    for (int k = 0; k < 5; ++k) {
        const int i = m_levels[k]->currentIndex();
        // A box with no current item counts as unused, like the empty entry.
        levels[k] = i < 0 ? -1 : m_levels[k]->itemData(i).toInt();
    }
    // Only the name and level 1 are required; an empty level 2 under a set level 3 is not rejected
    // here.
    if (m_txtName->text().isEmpty() || levels[0] < 0) {
        m_prompts.warning(QStringLiteral("「カテゴリー名」,「１」は必ず設定して下さい"));
        return;
    }
    const QString line = formatKategorieLine(m_txtName->text(), levels);
    // This is the index the saved category has after the reload: the end for an append, its own
    // place for a replace. With 4 categories and none selected, index 4 is selected once the file
    // holds 5.
    const int index = m_selected < 0 ? int(m_categories.size()) : m_selected;
    const bool saved = m_selected < 0 ? AppendLine(kategoriePath(), line)
                                      : ReplaceLine(kategoriePath(), line, m_selected);
    // A category that was not written stays in the boxes, so it can be saved again.
    if (!reportSave(m_prompts, kategoriePath(), saved)) return;
    // The list is rebuilt from the file rather than patched in memory, so it shows what the file
    // now holds.
    loadCategories();
    fillList();
    // The saved category stays selected, so a second save replaces it.
    if (index < int(m_categories.size())) selectCategory(index);
    else setNewState();
}

void TfrmKategorieSave::BtnDeleteClick()
{
    if (m_selected < 0) return;
    // Nothing is reloaded unless reportSave confirms the delete; on failure the selection and
    // boxes stay as they were.
    if (!reportSave(m_prompts, kategoriePath(), DeleteLine(kategoriePath(), m_selected))) return;
    loadCategories();
    fillList();
    setNewState();
}

// Runs for Close, Escape and closing the window alike, so the icon choices are written however the
// dialog ends.
void TfrmKategorieSave::done(int result)
{
    bool saved = true;
    // The write comes before `&& saved`, so every level is written even after a failure, and
    // `saved` stays false from the first failure on. If level 2 fails, levels 3 to 5 are still
    // written and one message is shown.
    for (int k = 0; k < 5; ++k) saved = writeTreeViewIcon(m_programIni, k + 1, m_icons[k]->currentIndex()) && saved;
    reportSave(m_prompts, m_programIni, saved);
    QDialog::done(result);
}

} // namespace korvel
