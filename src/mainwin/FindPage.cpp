#include "FindPage.h"
#include "FolderSession.h"
#include "ListViewPanel.h"
#include "RowListView.h"

#include <QTabWidget>
#include <QToolBar>

namespace korvel {

FindPage::FindPage(FolderSession &session, QWidget *parent) : ListPage(session, ListKind::Find, parent)
{
    setObjectName(QStringLiteral("TabSheetFind"));
    auto *sub = new QTabWidget(this);
    sub->setObjectName(QStringLiteral("PageControlFind"));
    auto *details = new QWidget;
    details->setObjectName(QStringLiteral("TabSheetDetailsFind"));
    auto *isbn = new QWidget;
    isbn->setObjectName(QStringLiteral("TabSheetISBNFind"));
    sub->addTab(details, QStringLiteral("詳細検索"));
    sub->addTab(isbn, QStringLiteral("ISBN検索"));
    sub->setMaximumHeight(160);

    QToolBar *bar = pageToolBar("ToolBarFind", nullptr);
    toolAction(bar, "TBtnFindRevision", QStringLiteral("詳細表示"), this);
    toolAction(bar, "TBtnFindAllRevision", QStringLiteral("データ項目一括修正"), this);
    toolAction(bar, "TBtnFindDelete", QStringLiteral("詳細削除"), this);
    toolAction(bar, "TBtnExport", QStringLiteral("ｴｸｽﾎﾟｰﾄ"), this);
    toolAction(bar, "TBtnPrint", QStringLiteral("印刷"), this);
    bar->addSeparator();
    toolAction(bar, "TBtnFindIcnD", QStringLiteral("一覧"), this);
    toolAction(bar, "TBtnFindIcnG", QStringLiteral("サムネイル（大）"), this);
    toolAction(bar, "TBtnFindIcnM", QStringLiteral("サムネイル（小）"), this);
    toolAction(bar, "TBtnFindList", QStringLiteral("表示ｶｽﾀﾏｲｽﾞ"), this);
    toolAction(bar, "TBtnFindStop", QStringLiteral("中止"), this);

    place(sub, bar);
}

} // namespace korvel
