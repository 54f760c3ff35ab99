/*
 * Offers six sort rows, each an item choice with ascending or descending, preset from the sort
 * settings stored in the collection's data folder. OK hands the chosen keys to RunDataSort, keeps
 * its result for changed() and closes with accept whatever the result was.
 */
#include "TfrmDataSort.h"

#include "OkCancelRow.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace korvel {

TfrmDataSort::TfrmDataSort(Collection &collection, const ItemNames &names, Prompts &prompts, QWidget *parent)
    : QDialog(parent), m_collection(collection), m_names(names), m_prompts(prompts)
{
    setObjectName(u"frmDataSort"_s);
    setWindowTitle(u"データ整列"_s);
    // The fixed-size hint, together with SetFixedSize at the end, keeps the dialog at its laid-out
    // size.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    auto *message = new QLabel(u"登録されたデータをソートし直します。\r\n"
                               "整列の直後であれば「データを元に戻す」で整列前の順に戻せますが、\r\n"
                               "次の一括変更の後は入力順に戻すことは出来ません。\r\n"
                               "[設定]－[登録画面入力設定]の\r\n「参照を入力順に表示」機能が効かなくなります。"_s);
    message->setObjectName(u"lblMessage"_s);

    const DataSortKeys stored = dataSortKeysFrom(readDataSortSettings(collection.dataDir()));
    auto *box = new QGroupBox(u"ソート項目"_s);
    auto *grid = new QGridLayout(box);
    for (int n = 0; n < 6; ++n) {
        auto *combo = new QComboBox;
        combo->setObjectName(u"comSort%1"_s.arg(n + 1));
        // The blank first entry carries 0, the value for an unused row.
        combo->addItem(QString(), 0);
        for (int item : kDataSortItems) combo->addItem(names.itemName(item), item);
        combo->setMinimumWidth(180);
        // A stored "0" or an item not offered leaves the row without a choice.
        combo->setCurrentIndex(stored[size_t(n)].item ? combo->findData(stored[size_t(n)].item) : -1);
        auto *up = new QRadioButton(u"昇順"_s);
        up->setObjectName(u"rbtnUp%1"_s.arg(n + 1));
        auto *down = new QRadioButton(u"降順"_s);
        down->setObjectName(u"rbtnDown%1"_s.arg(n + 1));
        // One group per row, so the two radio buttons of a row exclude each other without
        // affecting the other rows.
        auto *group = new QButtonGroup(this);
        group->addButton(up);
        group->addButton(down);
        (stored[size_t(n)].up ? up : down)->setChecked(true);
        grid->addWidget(new QLabel(QString::number(n + 1)), n, 0);
        grid->addWidget(combo, n, 1);
        grid->addWidget(up, n, 2);
        grid->addWidget(down, n, 3);
        m_keys[size_t(n)] = combo;
        m_up[size_t(n)] = up;
        m_down[size_t(n)] = down;
    }

    auto *l = new QVBoxLayout(this);
    l->addWidget(message);
    l->addWidget(box);
    connect(addOkCancelRow(this, l, "BtnOK", "BtnCancel", true).ok, &QPushButton::clicked, this,
            &TfrmDataSort::BtnOKClick);
    l->setSizeConstraint(QLayout::SetFixedSize);
}

DataSortKeys TfrmDataSort::chosenKeys() const
{
    DataSortKeys keys;
    for (size_t n = 0; n < keys.size(); ++n) {
        // Index 0 (the blank entry) and -1 (nothing chosen, as for a stored key that is not
        // offered) both give item 0.
        keys[n].item = m_keys[n]->currentIndex() > 0 ? m_keys[n]->currentData().toInt() : 0;
        // Descending is stored as up being false.
        keys[n].up = m_up[n]->isChecked();
    }
    return keys;
}

void TfrmDataSort::BtnOKClick()
{
    // The collection tells its own failures; a refused write has asked for a reload.
    m_changed = RunDataSort(m_collection, chosenKeys(), m_prompts, m_names.singleVolumeMarker());
    // Closes with accept even when RunDataSort returned false; the caller tells the cases apart
    // through changed().
    accept();
}

} // namespace korvel
