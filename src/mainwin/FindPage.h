#pragma once
// The search page (TabSheetFind): the detail search and the code-list
// search above the search list ListViewFind. The page fills the criteria
// from its controls; the rules and the list belong to the session.
#include "PageParts.h"
#include "Search.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace korvel {

class FindPage : public ListPage {
    Q_OBJECT
public:
    explicit FindPage(FolderSession &session, QWidget *parent = nullptr);

    // TabSheetDetailsFindShow: labels from the item names, pick lists from
    // the rows (at every showing and every load).
    void prepareDetailPage();
    // The labels alone, when items are renamed.
    void applyItemNames();
    // The criteria as the controls hold them.
    SearchCriteria detailCriteria() const;
    SearchCriteria codeListCriteria() const;

    void btnFindDetailsClick();
    void btnFindISBNClick();
    void btnFindClearClick();
    void btnFindISBNClearClick();
    // The "/f isbn=" hand-over: the codes into txtISBNs, the code-list tab
    // shown and its search run.
    void runCodeListSearch(const QString &codes);

    QTabWidget *subPages() const { return m_sub; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildDetailPage();
    QWidget *buildCodeListPage();
    void comDateSelectChange(int index);
    QLineEdit *dateField(const char *name, int maxLength);

    QTabWidget *m_sub = nullptr;
    QWidget *m_detailPage = nullptr;
    QWidget *m_codePage = nullptr;
    QLabel *m_lblTitle = nullptr, *m_lblAuthor = nullptr, *m_lblISBN = nullptr;
    QLineEdit *m_title = nullptr, *m_author = nullptr, *m_keywords = nullptr;
    QCheckBox *m_otherAuthor = nullptr;
    std::array<QLabel *, 7> m_pickLabels{};
    std::array<QComboBox *, 7> m_picks{};  // kSearchPickItems order
    QComboBox *m_dateSelect = nullptr;
    std::array<QLineEdit *, 6> m_date{};   // start Y M D, end Y M D
    QRadioButton *m_and = nullptr, *m_or = nullptr;
    QPushButton *m_findDetails = nullptr, *m_clearDetails = nullptr;
    QPlainTextEdit *m_codes = nullptr;
    QPushButton *m_findCodes = nullptr, *m_clearCodes = nullptr;
    std::optional<QString> m_rememberedPurchase;
};

} // namespace korvel
