#pragma once
// The search page (TabSheetFind): the search tabs above the search list
// ListViewFind. The search itself arrives with its own work; the page
// already shows the session's search list and reports its selection.
#include "PageParts.h"

class QTabWidget;

namespace korvel {

class FindPage : public ListPage {
    Q_OBJECT
public:
    explicit FindPage(FolderSession &session, QWidget *parent = nullptr);
};

} // namespace korvel
