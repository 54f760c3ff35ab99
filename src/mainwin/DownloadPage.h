#pragma once
// The bulk registration page (TabSheetDownload): the code list with its
// buttons and the hidden acquire sheet above the download list
// ListViewDownload, its toolbar with progress, stop and status. The work is
// BulkRegistration's; the page turns clicks into its calls and shows what
// it announces.
#include "BulkRegistration.h"
#include "PageParts.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace korvel {

class DownloadPage : public ListPage {
    Q_OBJECT
public:
    explicit DownloadPage(FolderSession &session, QWidget *parent = nullptr);

    // Binds the page to the bulk registration; `openSettings` is the
    // lookup settings dialog (BtnISBNSearchSet).
    void attach(BulkRegistration &bulk, std::function<void()> openSettings);

    QPlainTextEdit *codeList() const { return m_codes; }
    // The codes of the last run that the code check rejected.
    QPlainTextEdit *invalidCodeList() const { return m_invalid; }
    QTabWidget *sheets() const { return m_sheets; }
    // Brings the "ISBN検索" sheet to the front.
    void showCodeSheet();
    // TabSheetDownloadShow: the acquire sheet's captions from the AddISBN
    // plug-in's option file.
    void TabSheetDownloadShow();
    // MainWaitBarDownloadView: the bar at the truncated percent and
    // "position/max"; 0 of 0 resets both.
    void MainWaitBarDownloadView(int position, int max);
    // The new-release fields take the current year and month.
    void setNowYearMonth(const QDate &today);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *e) override;

private:
    void stateChanged(BulkRegistration::State state);
    void showSummary(const BulkSummary &summary);
    void reIsbnCommand(); // "再ISBN検索" on the selected rows
    void searchKindChanged();
    void startAcquire();

    BulkRegistration *m_bulk = nullptr;
    QTabWidget *m_sheets = nullptr;
    QPlainTextEdit *m_codes = nullptr;
    QWidget *m_invalidBox = nullptr;
    QPlainTextEdit *m_invalid = nullptr;
    QPushButton *m_btnSearch = nullptr, *m_btnSave = nullptr, *m_btnCancel = nullptr, *m_btnSet = nullptr;
    QProgressBar *m_bar = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_message = nullptr;
    QRadioButton *m_word = nullptr, *m_new = nullptr;
    QLineEdit *m_find[3] = {};
    QLabel *m_findLabel[3] = {};
    QLineEdit *m_year = nullptr, *m_month = nullptr;
    QPushButton *m_btnAcquire = nullptr, *m_btnClear = nullptr;
};

} // namespace korvel
