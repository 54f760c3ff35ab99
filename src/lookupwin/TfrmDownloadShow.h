#pragma once
// The result chooser "検索結果": a lookup for a row that already exists
// offers the values here; the user picks the items and fills the empty
// fields or overwrites.
#include "ItemNames.h"
#include "LookupRun.h"

#include <QDialog>

class QPlainTextEdit;
class QTreeWidget;

namespace korvel {

class TfrmDownloadShow : public QDialog {
    Q_OBJECT
public:
    TfrmDownloadShow(const ItemNames &names, const std::array<bool, kFetchItems> &checks, QWidget *owner);
    // ListViewDownloadShow: the still empty values take the row's values.
    void ListViewDownloadShow(const TBase &row);
    const FetchValues &offered() const { return m_values; }
    std::array<bool, kFetchItems> checks() const;
    void setCheck(int key, bool on);
    // ItemDLShow(mode): tells the owner to apply, then closes.
    void ItemDLShow(ChooserMode mode);
    QTreeWidget *list() const { return m_list; }

signals:
    void apply(korvel::ChooserMode mode, const korvel::FetchValues &offered,
               const std::array<bool, korvel::kFetchItems> &checks);

private:
    void showSelected();
    QTreeWidget *m_list = nullptr;
    QPlainTextEdit *m_memo = nullptr;
    FetchValues m_values;
};

} // namespace korvel
