#pragma once
// The bulk registration page (TabSheetDownload): the code memo with its
// buttons above the download list ListViewDownload. The lookup itself
// arrives with its own work; the page shows the session's download list.
#include "PageParts.h"

namespace korvel {

class DownloadPage : public ListPage {
    Q_OBJECT
public:
    explicit DownloadPage(FolderSession &session, QWidget *parent = nullptr);
};

} // namespace korvel
