#pragma once
// "データ整列": the dialog that chooses up to six keys for rewriting the
// stored order (mainlogic/DataSort does the work).
#include "DataSort.h"
#include "ItemNames.h"

#include <QDialog>
#include <array>

class QComboBox;
class QRadioButton;

namespace korvel {

class TfrmDataSort : public QDialog {
    Q_OBJECT
public:
    TfrmDataSort(Collection &collection, const ItemNames &names, Prompts &prompts, QWidget *parent = nullptr);

    // The keys as chosen in the dialog.
    DataSortKeys chosenKeys() const;
    // Set once the collection holds the new order (or was read again).
    bool changed() const { return m_changed; }

    void BtnOKClick();

private:
    Collection &m_collection;
    ItemNames m_names;
    Prompts &m_prompts;
    bool m_changed = false;
    std::array<QComboBox *, 6> m_keys{};
    std::array<QRadioButton *, 6> m_up{}, m_down{};
};

} // namespace korvel
