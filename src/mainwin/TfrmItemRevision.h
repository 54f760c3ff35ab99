#pragma once
// "データ項目別一括修正": changes one item of the rows concerned to a typed
// value, or exchanges two items, one OK at a time; the dialog stays open
// for further revisions until "ｷｬﾝｾﾙ(&C)".
#include "RowChanges.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace korvel {

class TfrmItemRevision : public QDialog {
    Q_OBJECT
public:
    // `selected`: the row numbers of the selected lines of the list in use
    // (the title list when none was used), asked at every OK.
    // `reference`: opens the pick list of an item for `target`.
    using SelectedRows = std::function<RowList()>;
    using Reference = std::function<void(int item, QLineEdit *target)>;
    TfrmItemRevision(FolderSession &session, SelectedRows selected, Reference reference, QWidget *parent = nullptr);

    // Whether an OK changed the data file since the dialog opened.
    bool revised() const { return m_revised; }

    void rdoRevisionClick();
    void rdoMoveClick();
    void cboItem01Change();
    void btnItemReferenceClick();
    void BtnOKClick();

signals:
    void rowsRevised();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override; // txtRevisionKeyPress

private:
    void fill(QComboBox *box, const std::vector<RevisionChoice> &choices);
    std::optional<RevisionChoice> chosen(QComboBox *box) const;
    void showMode(bool swap);

    FolderSession &m_session;
    SelectedRows m_selected;
    Reference m_reference;
    std::vector<RevisionChoice> m_all;
    bool m_revised = false;
    QRadioButton *m_revise = nullptr, *m_swap = nullptr;
    QComboBox *m_item1 = nullptr, *m_item2 = nullptr;
    QLineEdit *m_value = nullptr;
    QLabel *m_joint = nullptr, *m_tail = nullptr, *m_note = nullptr;
    QPushButton *m_referenceButton = nullptr;
};

} // namespace korvel
