/*
 * Builds the result chooser: one checkable row per fetch item, the offered value beside it and a
 * read-only memo below. ListViewDownloadShow fills m_values and the value column. Selecting a row
 * shows its full value in the memo. The fill and overwrite buttons emit apply with the mode, the
 * values and the current checks, then close, and the dialog deletes itself on close.
 */
#include "TfrmDownloadShow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace korvel {

namespace {
const QString kInstructions = QStringLiteral(
    "取得したデータを使うものにチェックを付けてください。\n"
    "すでに入力されているデータを置き換える場合は「上書き保存」\n"
    "置き換えない場合は「空欄を埋める」をクリックしてください。");
}

TfrmDownloadShow::TfrmDownloadShow(const ItemNames &names, const std::array<bool, kFetchItems> &checks,
                                   QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("frmDownloadShow"));
    setWindowTitle(QStringLiteral("検索結果"));
    // Closing destroys the dialog, so an owner must not use the pointer after apply or cancel.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *v = new QVBoxLayout(this);
    auto *split = new QSplitter(Qt::Vertical);
    split->setHandleWidth(1);
    m_list = new QTreeWidget;
    m_list->setObjectName(QStringLiteral("ListViewDownload"));
    m_list->setHeaderLabels({QStringLiteral("項目"), QStringLiteral("内容")});
    m_list->setColumnWidth(0, 120);
    m_list->setColumnWidth(1, 325);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setStyleSheet(QStringLiteral("QTreeWidget::item { border-bottom: 1px solid palette(mid); }"));
    // Row k stands for fetch item k, labelled by the first item of volumeClearItems(k). Every
    // later topLevelItem(k) call relies on this one-to-one order.
    for (int k = 0; k < kFetchItems; ++k) {
        auto *item = new QTreeWidgetItem(m_list);
        item->setText(0, names.itemName(volumeClearItems(k).front()));
        item->setCheckState(0, checks[size_t(k)] ? Qt::Checked : Qt::Unchecked);
    }
    split->addWidget(m_list);
    m_memo = new QPlainTextEdit(kInstructions);
    m_memo->setObjectName(QStringLiteral("Memo"));
    m_memo->setReadOnly(true);
    split->addWidget(m_memo);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    v->addWidget(split, 1);
    // The memo keeps its instructions until the user selects a row.
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { showSelected(); });

    auto *bar = new QHBoxLayout;
    auto button = [&](const char *name, const QString &text) {
        auto *b = new QPushButton(text);
        b->setObjectName(QLatin1String(name));
        bar->addWidget(b);
        return b;
    };
    connect(button("btnCheckAll", QStringLiteral("すべてチェック")), &QPushButton::clicked, this, [this] {
        for (int k = 0; k < kFetchItems; ++k) setCheck(k, true);
    });
    connect(button("btnCheckClear", QStringLiteral("チェックを外す")), &QPushButton::clicked, this, [this] {
        for (int k = 0; k < kFetchItems; ++k) setCheck(k, false);
    });
    bar->addStretch();
    QPushButton *fill = button("btnFill", QStringLiteral("空欄を埋める(&S)"));
    // As the default button, Enter fills only the empty fields rather than overwriting.
    fill->setDefault(true);
    connect(fill, &QPushButton::clicked, this, [this] { ItemDLShow(ChooserMode::Fill); });
    connect(button("btnOverwrite", QStringLiteral("上書き保存(&A)")), &QPushButton::clicked, this,
            [this] { ItemDLShow(ChooserMode::Overwrite); });
    // Cancel closes without emitting apply.
    connect(button("btnCancel", QStringLiteral("キャンセル(&X)")), &QPushButton::clicked, this, &QDialog::close);
    v->addLayout(bar);
    resize(480, 560);
}

void TfrmDownloadShow::ListViewDownloadShow(const TBase &row)
{
    // Values already offered are kept and only empty ones take the row's. Column 1 then shows all
    // kFetchItems values.
    chooserTake(m_values, row);
    for (int k = 0; k < kFetchItems; ++k)
        m_list->topLevelItem(k)->setText(1, m_values[size_t(k)]);
}

std::array<bool, kFetchItems> TfrmDownloadShow::checks() const
{
    std::array<bool, kFetchItems> c{};
    for (int k = 0; k < kFetchItems; ++k)
        c[size_t(k)] = m_list->topLevelItem(k)->checkState(0) == Qt::Checked;
    return c;
}

void TfrmDownloadShow::setCheck(int key, bool on)
{
    // key must be in 0..kFetchItems-1; any other value finds no row.
    m_list->topLevelItem(key)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

void TfrmDownloadShow::ItemDLShow(ChooserMode mode)
{
    // apply is emitted while m_values is still alive; the close after it deletes the dialog.
    emit apply(mode, m_values, checks());
    close();
}

void TfrmDownloadShow::showSelected()
{
    const QList<QTreeWidgetItem *> selected = m_list->selectedItems();
    // With no selection, or a row that is not found (-1), the memo shows the instructions again.
    const int k = selected.isEmpty() ? -1 : m_list->indexOfTopLevelItem(selected.first());
    m_memo->setPlainText(k >= 0 ? m_values[size_t(k)] : kInstructions);
}

} // namespace korvel
