#pragma once
// The search page (TabSheetFind): the search tabs above the search list
// ListViewFind. The search itself arrives with its own work; the page
// already shows the session's search list and reports its selection.
#include "PageParts.h"
#include <QWidget>

class QTabWidget;

namespace korvel {

class FindPage : public QWidget {
    Q_OBJECT
public:
    explicit FindPage(FolderSession &session, QWidget *parent = nullptr);
    ListViewPanel *panel() const { return m_list.panel; }
    RowListView *view() const { return m_list.view; }

private:
    void selectionChanged();

    FolderSession &m_session;
    SessionList m_list;
    QStringList m_selected; // "NO" texts of the selected lines
};

} // namespace korvel
