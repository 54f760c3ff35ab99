#pragma once
// The bulk registration page (TabSheetDownload): the code memo with its
// buttons above the download list ListViewDownload. The lookup itself
// arrives with its own work; the page shows the session's download list.
#include "PageParts.h"
#include <QWidget>

namespace korvel {

class DownloadPage : public QWidget {
    Q_OBJECT
public:
    explicit DownloadPage(FolderSession &session, QWidget *parent = nullptr);
    ListViewPanel *panel() const { return m_list.panel; }
    RowListView *view() const { return m_list.view; }

private:
    void selectionChanged();

    FolderSession &m_session;
    SessionList m_list;
    QStringList m_selected; // "NO" texts of the selected lines
};

} // namespace korvel
