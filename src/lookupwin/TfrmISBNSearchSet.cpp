/*
 * Builds the lookup settings dialog from the plug-in registry and the stored choices, and writes
 * everything back on OK. The constructor sorts registry entries from index 1 into lookup and
 * acquire plug-ins. It then fills the bulk combo box, the priority list, the fetch item checks and
 * the proxy fields. The priority buttons only reorder m_priority. save reads the stored choices
 * again, lays the dialog's values over them, writes choices, proxy and priority list, and reloads
 * the host's priority list.
 */
#include "TfrmISBNSearchSet.h"

#include "EntryForm.h"
#include "KorvelPluginAbi.h"
#include "Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel {

namespace {
// This role holds a priority entry's name, function and file. save reads the entry from here, not
// from the shown text, which changes for disabled plug-ins.
constexpr int kPluginRole = Qt::UserRole + 1;
}

TfrmISBNSearchSet::TfrmISBNSearchSet(const QString &dataDir, const QString &settingIni, const ItemNames &names,
                                     ProxyPasswordStore &passwords, Prompts &prompts, QWidget *owner)
    : QDialog(owner), m_dataDir(dataDir), m_settingIni(settingIni), m_passwords(passwords), m_prompts(prompts)
{
    setObjectName(QStringLiteral("frmISBNSearchSet"));
    setWindowTitle(QStringLiteral("ｲﾝﾀｰﾈｯﾄﾃﾞｰﾀ取得設定"));
    const PluginHost &host = PluginHost::instance();
    // Entry 0 is skipped, and entries of other kinds go into neither list.
    for (int i = 1; i < host.registry().size(); ++i) {
        const TDLLSet &e = host.registry()[i];
        if (e.Start == QLatin1String(KORVEL_START_LOOKUP))
            m_lookupPlugins << e;
        else if (e.Start == QLatin1String(KORVEL_START_ACQUIRE))
            m_acquirePlugins << e;
    }
    const LookupChoices choices = readLookupChoices(dataDir);

    auto *outer = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;

    auto *bulk = new QGroupBox(QStringLiteral("一括登録"));
    auto *bl = new QGridLayout(bulk);
    m_package = new QComboBox;
    m_package->setObjectName(QStringLiteral("comPackageSearch"));
    for (const TDLLSet &e : m_lookupPlugins) {
        m_package->addItem(e.ShowName);
        // A non-empty Status marks a plug-in that cannot run as set up. It stays selectable, with
        // the reason as its tooltip.
        if (!e.Status.isEmpty())
            m_package->setItemData(m_package->count() - 1, QStringLiteral("無効：") + e.Status, Qt::ToolTipRole);
    }
    // The last item stands for the entry window's priority order, and save recognises it by its
    // position.
    m_package->addItem(entryPriorityChoice());
    m_package->setCurrentIndex(m_package->findText(choices.packageSearch.sName));
    // A stored name that matches no item is shown as editable text. save then keeps the stored
    // choice unless a listed item is chosen.
    if (m_package->currentIndex() < 0) {
        m_package->setEditable(true);
        m_package->setEditText(choices.packageSearch.sName);
    }
    bl->addWidget(new QLabel(QStringLiteral("検索は")), 0, 0);
    bl->addWidget(m_package, 0, 1);
    bl->addWidget(new QLabel(QStringLiteral("で検索する")), 0, 2);
    // The code-acquire choice is kept but not offered here.
    m_addISBN = new QComboBox;
    m_addISBN->setObjectName(QStringLiteral("comAddISBN"));
    for (const TDLLSet &e : m_acquirePlugins)
        m_addISBN->addItem(e.ShowName);
    // No match leaves the index at -1, and save then keeps the stored acquire choice.
    m_addISBN->setCurrentIndex(m_addISBN->findText(choices.addISBN.sName));
    m_addISBN->hide();
    left->addWidget(bulk);

    auto *entry = new QGroupBox(QStringLiteral("登録画面"));
    auto *el = new QVBoxLayout(entry);
    el->addWidget(new QLabel(QStringLiteral("検索優先順位")));
    auto *row = new QHBoxLayout;
    m_priority = new QListWidget;
    m_priority->setObjectName(QStringLiteral("ListDownloadDll"));
    // The stored order decides the rows. A stored entry matches an installed lookup plug-in by
    // library name, and stored entries with no such plug-in are left out.
    for (const PluginPriorityEntry &p : host.priorityList()) {
        for (const TDLLSet &e : m_lookupPlugins)
            if (platformLibraryName(e.FilePath) == platformLibraryName(p.filePath)) {
                addPriority(e);
                break;
            }
    }
    row->addWidget(m_priority, 1);
    auto *buttons = new QVBoxLayout;
    auto button = [&](const char *name, const QString &text, const QString &hint) {
        auto *b = new QPushButton(text);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        buttons->addWidget(b);
        return b;
    };
    connect(button("btnUP", QStringLiteral("↑"), QStringLiteral("検索順を決めます")), &QPushButton::clicked, this,
            &TfrmISBNSearchSet::btnUPClick);
    connect(button("btnDown", QStringLiteral("↓"), QStringLiteral("検索順を決めます")), &QPushButton::clicked, this,
            &TfrmISBNSearchSet::btnDownClick);
    connect(button("btnDelete", QStringLiteral("削除"), QStringLiteral("検索に使用しないDLLを削除")),
            &QPushButton::clicked, this, &TfrmISBNSearchSet::btnDeleteClick);
    connect(button("btnRefreshi", QStringLiteral("全表示"), QStringLiteral("検索で使用できるDLLを全て表示します")),
            &QPushButton::clicked, this, &TfrmISBNSearchSet::btnRefreshiClick);
    buttons->addStretch();
    row->addLayout(buttons);
    el->addLayout(row);
    // Why an installed lookup plug-in is not asked (keys not set, …), in full.
    QStringList inactive;
    for (const TDLLSet &e : m_lookupPlugins)
        if (!e.Status.isEmpty())
            inactive << QStringLiteral("「") + e.ShowName + QStringLiteral("」は使用されません：") + e.Status;
    if (!inactive.isEmpty()) {
        auto *why = new QLabel(inactive.join(u'\n'));
        why->setObjectName(QStringLiteral("lblPluginStatus"));
        why->setWordWrap(true);
        why->setTextInteractionFlags(Qt::TextSelectableByMouse);
        el->addWidget(why);
    }
    el->addWidget(new QLabel(QStringLiteral("データ取得項目")));
    m_items = new QListWidget;
    m_items->setObjectName(QStringLiteral("ClbDLL"));
    for (int k = 0; k < kFetchItems; ++k) {
        auto *item = new QListWidgetItem(names.itemName(volumeClearItems(k).front()), m_items);
        // Row k mirrors sDownload[k], and save reads the rows back in the same order.
        item->setCheckState(choices.sDownload[size_t(k)] ? Qt::Checked : Qt::Unchecked);
    }
    el->addWidget(m_items, 1);
    left->addWidget(entry, 1);
    outer->addLayout(left, 1);

    auto *right = new QVBoxLayout;
    auto *proxy = new QGroupBox(QStringLiteral("プロキシ"));
    auto *pl = new QFormLayout(proxy);
    const ProxyFileSettings ps = readProxyFileSettings(settingIni);
    m_chkProxy = new QCheckBox(QStringLiteral("プロキシサーバーを設定する"));
    m_chkProxy->setObjectName(QStringLiteral("chkProxy"));
    m_chkProxy->setChecked(ps.proxy);
    pl->addRow(m_chkProxy);
    auto edit = [&](const char *name, const QString &label, const QString &value) {
        auto *e = new QLineEdit(value);
        e->setObjectName(QLatin1String(name));
        pl->addRow(label, e);
        return e;
    };
    m_address = edit("txtAddress", QStringLiteral("アドレス"), ps.address);
    m_port = edit("txtPort", QStringLiteral("ポート"), ps.port);
    m_user = edit("txtUser", QStringLiteral("ユーザー名"), ps.user);
    // The password starts from the active settings, not from the file values read above.
    m_password = edit("txtPassword", QStringLiteral("パスワード"), activeProxySettings().password);
    m_password->setEchoMode(QLineEdit::Password);
    m_chkLocal = new QCheckBox(QStringLiteral("ローカルアドレスにはプロキシサーバーを使用しない"));
    m_chkLocal->setObjectName(QStringLiteral("chkLocal"));
    m_chkLocal->setChecked(ps.local);
    pl->addRow(m_chkLocal);
    // Unset, the downloads follow the desktop's proxy variables.
    auto *note = new QLabel(QStringLiteral("ﾌﾟﾛｷｼｻｰﾊﾞｰを設定しない場合は環境変数（http_proxy など）に依存"));
    note->setWordWrap(true);
    pl->addRow(note);
    right->addWidget(proxy);
    right->addStretch();
    auto *box = new QDialogButtonBox;
    QPushButton *ok = box->addButton(QStringLiteral("OK(&O)"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    box->addButton(QStringLiteral("ｷｬﾝｾﾙ(&C)"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("btnCancel"));
    connect(box, &QDialogButtonBox::accepted, this, [this] {
        if (save())
            accept();
    });
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    right->addWidget(box);
    outer->addLayout(right);
    // The dialog is at least 720 by 520, and fixed so it cannot be resized.
    setFixedSize(sizeHint().expandedTo(QSize(720, 520)));
}

void TfrmISBNSearchSet::addPriority(const TDLLSet &plugin)
{
    auto *item = new QListWidgetItem(plugin.ShowName, m_priority);
    // Stored as three strings; save reads them back by position, and a missing one becomes empty.
    item->setData(kPluginRole, QStringList{plugin.ShowName, plugin.FuncName, plugin.FilePath});
    // A plug-in that cannot look anything up as set up now (keys not set, …)
    // stays in the order but says why it is skipped.
    if (!plugin.Status.isEmpty()) {
        // The reason is added to the text, which is why the role data identifies the plug-in.
        item->setText(plugin.ShowName + QStringLiteral("（無効：") + plugin.Status + QStringLiteral("）"));
        item->setToolTip(plugin.Status);
        item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
    }
}

void TfrmISBNSearchSet::btnUPClick()
{
    const int r = m_priority->currentRow();
    // With no current row (-1) or the first row selected, nothing moves up.
    if (r <= 0)
        return;
    // takeItem then insertItem moves the same item. Moving the current row with it lets repeated
    // clicks carry it on, for example from row 2 to 1, then to 0.
    m_priority->insertItem(r - 1, m_priority->takeItem(r));
    m_priority->setCurrentRow(r - 1);
}

void TfrmISBNSearchSet::btnDownClick()
{
    const int r = m_priority->currentRow();
    // The last row, or no current row, stays put; row r goes to r + 1.
    if (r < 0 || r >= m_priority->count() - 1)
        return;
    m_priority->insertItem(r + 1, m_priority->takeItem(r));
    m_priority->setCurrentRow(r + 1);
}

void TfrmISBNSearchSet::btnDeleteClick()
{
    const int r = m_priority->currentRow();
    // takeItem hands the item over, so it is deleted here.
    if (r >= 0)
        delete m_priority->takeItem(r);
}

void TfrmISBNSearchSet::btnRefreshiClick()
{
    // Shows every installed lookup plug-in in registry order, disabled ones included, and discards
    // the order set so far.
    m_priority->clear();
    for (const TDLLSet &e : m_lookupPlugins)
        addPriority(e);
}

bool TfrmISBNSearchSet::save()
{
    // Starting from the stored choices keeps every setting this dialog does not show.
    LookupChoices c = readLookupChoices(m_dataDir);
    if (const int a = m_addISBN->currentIndex(); a >= 0) {
        const TDLLSet &e = m_acquirePlugins[a];
        c.addISBN = {e.ShowName, e.FuncName, e.FilePath};
    }
    const int p = m_package->currentIndex();
    // The last item is the priority choice, stored with no function or file.
    if (p >= 0 && p == m_package->count() - 1)
        c.packageSearch = {entryPriorityChoice(), QString(), QString()};
    else if (p >= 0 && p < m_lookupPlugins.size())
        c.packageSearch = {m_lookupPlugins[p].ShowName, m_lookupPlugins[p].FuncName, m_lookupPlugins[p].FilePath};
    for (int k = 0; k < kFetchItems; ++k)
        c.sDownload[size_t(k)] = m_items->item(k)->checkState() == Qt::Checked;
    bool ok = writeLookupChoices(m_dataDir, c);

    ProxySettings ps;
    ps.proxy = m_chkProxy->isChecked();
    ps.address = m_address->text();
    ps.port = m_port->text();
    ps.user = m_user->text();
    ps.password = m_password->text();
    ps.local = m_chkLocal->isChecked();
    // The write comes before `&& ok`, so a failed earlier write never skips it. The same holds for
    // the priority list below.
    ok = writeProxySettings(m_settingIni, ps, m_passwords, m_prompts) && ok;
    // The new proxy takes effect even when writing it failed.
    setActiveProxySettings(ps);

    QList<PluginPriorityEntry> list;
    for (int i = 0; i < m_priority->count(); ++i) {
        const QStringList v = m_priority->item(i)->data(kPluginRole).toStringList();
        list.append({v.value(0), v.value(1), v.value(2)});
    }
    ok = writePluginPriority(m_dataDir, list) && ok;
    // The host reads the priority list back from the file just written.
    PluginHost::instance().LoadPriorityList();
    if (!ok)
        m_prompts.error(QStringLiteral("設定を保存できませんでした。"));
    // The OK handler accepts only on true, so a failed save leaves the dialog open.
    return ok;
}

} // namespace korvel
