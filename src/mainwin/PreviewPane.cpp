#include "PreviewPane.h"
#include "FolderSession.h"
#include "OpenWithApp.h"

namespace korvel {

using namespace Qt::StringLiterals;

TemplateContext templateContext(const FolderSession &session)
{
    return programTemplateContext(session.rows(), session.names(), session.paths().homeDir, session.paths().tempDir,
                                  session.dataDir(), session.listSettings().detailsCustomPath);
}

PreviewPane::PreviewPane(FolderSession &session, QWidget *parent) : WebPane(u"preview"_s, parent), m_session(session)
{
    setObjectName(u"WebBrowser"_s);
    setLinkHandler([this](const QUrl &url) {
        OpenWithApp(m_session.programIni(), url.isLocalFile() ? url.toLocalFile() : url.toString());
    });
    setPlaceholder(u"一覧から本を選ぶと、ここにその本の詳細が表示されます。"_s);
    connect(&session, &FolderSession::currentRowChanged, this, &PreviewPane::ShowPreview);
}

void PreviewPane::ShowPreview(int row)
{
    if (!parentWidget() || parentWidget()->isHidden())
        return;
    // No row: the pane says how to fill it; the web engine is not started
    // for that.
    if (row < 0) {
        showPlaceholder();
        return;
    }
    const TemplateFile t = readPreviewTemplate(m_session.paths().tempDir);
    if (!t.error.isEmpty()) {
        m_session.prompts().error(t.error);
        return;
    }
    QStringList covers;
    const QString html = FillTemplate(t.text, row, false, templateContext(m_session), &covers);
    // A newer selection replaces a page still loading: the preview always
    // ends on the row selected last.
    showPage(html, covers, false);
}

} // namespace korvel
