/*
 * An icon list of data folders. Each item stores its name, path and registration number in user
 * roles, so entryOf can rebuild a DataDirEntry from the item alone. refill clears the list and
 * rebuilds it from dataDirPageEntries for a home folder. The page only emits signals: addRequested
 * and deleteRequested from the toolbar and pop-up actions, openRequested on activation, and
 * selectionChanged.
 */
#include "DataDirPage.h"
#include "PageParts.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace korvel {

namespace {
// These roles sit above Qt::UserRole, so they do not collide with the item's display text or icon.
constexpr int kDirNameRole = Qt::UserRole + 1;
constexpr int kDirPathRole = Qt::UserRole + 2;
constexpr int kDirIndexRole = Qt::UserRole + 3;
} // namespace

DataDirPage::DataDirPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TabSheetDir"));
    QToolBar *bar = pageToolBar("ToolBarDataDir", this);
    QAction *add = toolAction(bar, "TBtnDataDirNew", QStringLiteral("データフォルダ追加"), this);
    QAction *del = toolAction(bar, "TBtnDataDirDelete", QStringLiteral("データフォルダ削除"), this);

    m_msgPanel = new QLabel(this);
    m_msgPanel->setObjectName(QStringLiteral("MsgPanel"));
    m_msgPanel->setTextFormat(Qt::PlainText); // folder names are the user's text
    m_msgPanel->setFrameShape(QFrame::StyledPanel);
    m_msgPanel->setMargin(4);
    m_msgPanel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("ListViewDataDir"));
    m_list->setViewMode(QListView::IconMode);
    m_list->setIconSize(QSize(32, 32));
    m_list->setGridSize(QSize(110, 72));
    m_list->setResizeMode(QListView::Adjust);
    m_list->setMovement(QListView::Static);
    m_list->setWordWrap(true);
    // Right-clicking shows the actions added to the list below as its pop-up menu.
    m_list->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *popAdd = new QAction(QStringLiteral("データフォルダ追加..."), this);
    popAdd->setObjectName(QStringLiteral("mnuDataDirAdd"));
    auto *popDelete = new QAction(QStringLiteral("データフォルダ削除"), this);
    popDelete->setObjectName(QStringLiteral("mnuDataDirDelete"));
    popDelete->setEnabled(false);
    m_list->addAction(popAdd);
    m_list->addAction(popDelete);
    // A toolbar button and its pop-up twin share one signal, so both faces behave the same.
    for (QAction *a : {add, popAdd})
        connect(a, &QAction::triggered, this, &DataDirPage::addRequested);
    for (QAction *a : {del, popDelete})
        connect(a, &QAction::triggered, this, &DataDirPage::deleteRequested);
    // Double click and Enter both activate.
    connect(m_list, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { if (item) emit openRequested(entryOf(item)); });
    // The whole list's tooltip shows the selected folder's path and is emptied when nothing is
    // selected.
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        const std::optional<DataDirEntry> e = selectedEntry();
        m_list->setToolTip(e ? plainToolTip(e->path) : QString());
        emit selectionChanged();
    });

    auto *body = new QWidget(this);
    auto *l = new QVBoxLayout(body);
    l->setContentsMargins(2, 2, 2, 2);
    l->addWidget(m_msgPanel);
    // Stretch 1 gives the list all the spare height under the message panel.
    l->addWidget(m_list, 1);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(bar);
    outer->addWidget(body, 1);
}

DataDirEntry DataDirPage::entryOf(const QListWidgetItem *item)
{
    // The item must not be null; a role that was never set reads back as an empty string or 0.
    return {item->data(kDirNameRole).toString(), item->data(kDirPathRole).toString(),
            item->data(kDirIndexRole).toInt()};
}

void DataDirPage::refill(const QString &homeDir)
{
    // Clearing drops the selection. The tooltip is reset and selectionChanged is emitted after the
    // refill so that listeners see the empty selection.
    m_list->clear();
    const QIcon icon = style()->standardIcon(QStyle::SP_DirIcon);
    for (const DataDirEntry &e : dataDirPageEntries(homeDir)) {
        auto *item = new QListWidgetItem(icon, e.name, m_list);
        item->setData(kDirNameRole, e.name);
        item->setData(kDirPathRole, e.path);
        item->setData(kDirIndexRole, e.index);
    }
    m_list->setToolTip(QString());
    emit selectionChanged();
}

void DataDirPage::setFolderCaption(const QString &text) { m_msgPanel->setText(text); }

QString DataDirPage::folderCaption() const { return m_msgPanel->text(); }

std::optional<DataDirEntry> DataDirPage::selectedEntry() const
{
    const QList<QListWidgetItem *> sel = m_list->selectedItems();
    if (sel.isEmpty())
        return std::nullopt;
    // With several items selected, only the first one counts.
    return entryOf(sel.first());
}

// Looks up by the stored registration number, not by list position, scanning in order. The first
// match wins, and none gives nullopt.
std::optional<DataDirEntry> DataDirPage::entry(int registration) const
{
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->data(kDirIndexRole).toInt() == registration)
            return entryOf(m_list->item(i));
    return std::nullopt;
}

} // namespace korvel
