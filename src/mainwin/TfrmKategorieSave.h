#pragma once
// The category dialog ("カテゴリー登録"): saved categories with their
// five level items, and the icon of each tree level.
#include "Categories.h"
#include <QDialog>
#include <array>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace korvel {

class Prompts;

class TfrmKategorieSave : public QDialog {
    Q_OBJECT
public:
    // Children: ListViewKategorie, txtName, ComboBox1..5, ComboBoxEx1..5,
    // BtnNew, BtnSave, BtnDelete, BtnClose.
    TfrmKategorieSave(const QString &dataDir, const QString &programIni, Prompts &prompts,
                      QWidget *parent = nullptr);

    const std::vector<TKategorie> &categories() const { return m_categories; }
    int selectedCategory() const { return m_selected; } // -1 in the new-category state

    void selectCategory(int index);
    void BtnNewClick();
    void BtnSaveClick();
    void BtnDeleteClick();

protected:
    void done(int result) override;

private:
    void loadCategories();
    void fillList();
    void setNewState();
    QString kategoriePath() const;

    QString m_dataDir;
    QString m_programIni;
    Prompts &m_prompts;
    std::vector<TKategorie> m_categories;
    int m_selected = -1;

    QTreeWidget *m_list = nullptr;
    QLineEdit *m_txtName = nullptr;
    std::array<QComboBox *, 5> m_levels{};
    std::array<QComboBox *, 5> m_icons{};
    QPushButton *m_btnNew = nullptr, *m_btnSave = nullptr, *m_btnDelete = nullptr,
                *m_btnClose = nullptr;
};

} // namespace korvel
