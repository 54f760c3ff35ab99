#include "DownloadPage.h"
#include "FolderSession.h"
#include "ListViewPanel.h"
#include "RowListView.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace korvel {

DownloadPage::DownloadPage(FolderSession &session, QWidget *parent) : ListPage(session, ListKind::Download, parent)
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

    QToolBar *bar = pageToolBar("ToolBarDownload", nullptr);
    toolAction(bar, "TBtnDLRevision", QStringLiteral("詳細表示"), this);
    toolAction(bar, "TBtnDLAllRevision", QStringLiteral("詳細項目一括修正"), this);
    toolAction(bar, "TBtnDLDelete", QStringLiteral("詳細削除"), this);
    toolAction(bar, "TBtnDownloadStop", QStringLiteral("中止"), this);

    place(sub, bar);
}

} // namespace korvel
