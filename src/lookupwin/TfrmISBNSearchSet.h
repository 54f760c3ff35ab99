#pragma once
// The lookup settings "ｲﾝﾀｰﾈｯﾄﾃﾞｰﾀ取得設定": the bulk lookup's plug-in,
// the entry window's priority list, the 33 fetch items and the proxy.
#include "ItemNames.h"
#include "PluginHost.h"
#include "ProxyCredentials.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;

namespace korvel {

class TfrmISBNSearchSet : public QDialog {
    Q_OBJECT
public:
    // `settingIni` is the program's temp/Setting.ini (proxy section).
    TfrmISBNSearchSet(const QString &dataDir, const QString &settingIni, const ItemNames &names,
                      ProxyPasswordStore &passwords, Prompts &prompts, QWidget *owner = nullptr);

    // The buttons' steps, for the window and tests.
    void btnUPClick();
    void btnDownClick();
    void btnDeleteClick();
    void btnRefreshiClick();
    // Writes ItemDownload.ini, the proxy section and DownloadDll.dat, then
    // reads the lookup settings and the priority list again.
    bool save();

    QListWidget *priorityList() const { return m_priority; }
    QComboBox *packageSearch() const { return m_package; }
    QListWidget *fetchItems() const { return m_items; }

private:
    void addPriority(const TDLLSet &plugin);
    QString m_dataDir, m_settingIni;
    ProxyPasswordStore &m_passwords;
    Prompts &m_prompts;
    QList<TDLLSet> m_lookupPlugins, m_acquirePlugins;
    QComboBox *m_package = nullptr, *m_addISBN = nullptr;
    QListWidget *m_priority = nullptr, *m_items = nullptr;
    QCheckBox *m_chkProxy = nullptr, *m_chkLocal = nullptr;
    QLineEdit *m_address = nullptr, *m_port = nullptr, *m_user = nullptr, *m_password = nullptr;
};

} // namespace korvel
