#include "DownloadPage.h"
#include "FolderSession.h"
#include "ListViewPanel.h"
#include "RowListView.h"

#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace korvel {

DownloadPage::DownloadPage(FolderSession &session, QWidget *parent) : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("TabSheetDownload"));
    auto *sub = new QTabWidget(this);
    sub->setObjectName(QStringLiteral("PageControlDownload"));
    auto *codes = new QWidget;
    codes->setObjectName(QStringLiteral("TabSheetDLISBN"));
    auto *memo = new QPlainTextEdit(codes);
    memo->setObjectName(QStringLiteral("txtISBNLump"));
    auto *buttons = new QVBoxLayout;
    for (auto [name, caption] : {std::pair{"BtnDLISBN", "検索(&F)"}, std::pair{"BtnDLSave", "登録(&S)"},
                                 std::pair{"BtnDLCancel", "中止(&X)"}}) {
        auto *b = new QPushButton(QString::fromUtf8(caption), codes);
        b->setObjectName(QLatin1String(name));
        b->setEnabled(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    auto *cl = new QHBoxLayout(codes);
    cl->addWidget(memo, 1);
    cl->addLayout(buttons);
    sub->addTab(codes, QStringLiteral("ISBN検索"));
    sub->setMaximumHeight(160);

    m_list = makeSessionList(session, ListKind::Download, this);
    connect(m_list.view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &DownloadPage::selectionChanged);
    QToolBar *bar = pageToolBar("ToolBarDownload", nullptr);
    toolAction(bar, "TBtnDLRevision", QStringLiteral("詳細表示"), this);
    toolAction(bar, "TBtnDLAllRevision", QStringLiteral("詳細項目一括修正"), this);
    toolAction(bar, "TBtnDLDelete", QStringLiteral("詳細削除"), this);
    toolAction(bar, "TBtnDownloadStop", QStringLiteral("中止"), this);

    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(sub);
    l->addWidget(withToolbar(bar, m_list.panel, this), 1);
}

void DownloadPage::selectionChanged()
{
    const std::vector<int> rows = m_list.panel->selectedRowNumbers();
    if (rows.empty()) {
        m_session.setRowCommandsFor(std::nullopt);
        return;
    }
    m_session.setCurrentRow(rows.front());
    m_selected = m_list.panel->selectedNoTexts();
    m_session.setRowCommandsFor(ListKind::Download);
}

} // namespace korvel
