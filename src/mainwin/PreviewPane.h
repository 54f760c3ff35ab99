#pragma once
// The detail preview (WebBrowser on PnlWebBrowser): the preview template
// filled with the row last selected in any list.
#include "PreviewTemplate.h"
#include "WebPages.h"

namespace korvel {

class FolderSession;

// The context the session's open folder gives a template.
TemplateContext templateContext(const FolderSession &session);

class PreviewPane : public WebPane {
    Q_OBJECT
public:
    explicit PreviewPane(FolderSession &session, QWidget *parent = nullptr);

    // ShowPreview: fills the template with `row` (-1: an empty page) and
    // shows it; nothing while the pane is hidden.
    void ShowPreview(int row);

private:
    FolderSession &m_session;
};

} // namespace korvel
