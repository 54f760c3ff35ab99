/*
 * Fills the plug-in menu from the registry and runs a chosen plug-in. BuildPluginMenu skips entry
 * 0. Tool entries become clickable items that carry their registry index, and all other entries go
 * into a disabled information submenu. A click hands the index to the caller's callback.
 */
#include "PluginMenu.h"

#include "KorvelPluginAbi.h"

#include <QAction>
#include <QMenu>

namespace korvel {

void BuildPluginMenu(QMenu *menu, const QList<TDLLSet> &registry, const PluginMenuActions &actions)
{
    // Clearing first keeps repeated rebuilds from stacking old items.
    menu->clear();
    menu->setEnabled(true);
    QMenu *info = menu->addMenu(QStringLiteral("取得・検索プラグイン"));
    info->setObjectName(QStringLiteral("mnuMainInternetDll"));
    menu->addSeparator();
    for (int i = 1; i < registry.size(); ++i) {
        const TDLLSet &e = registry[i];
        const QString caption = e.ShowName + QStringLiteral(" ver:") + e.Version;
        const bool tool = e.Start == QLatin1String(KORVEL_START_TOOL)
                          || e.Start == QLatin1String(KORVEL_START_STARTUP_TOOL);
        if (tool) {
            // The plug-in menu's items sit above the lower separator, in
            // registry order.
            QAction *a = new QAction(caption, menu);
            a->setData(i);
            a->setObjectName(QStringLiteral("mnuPlugin%1").arg(i));
            // The lambda holds its own copy of the callback, so the item keeps working after
            // `actions` is gone. An empty callback makes the click do nothing.
            QObject::connect(a, &QAction::triggered, menu, [i, f = actions.pluginClicked] {
                if (f)
                    f(i);
            });
            menu->addAction(a);
        } else {
            QAction *a = info->addAction(caption);
            a->setData(i);
            a->setEnabled(false);
        }
    }
    menu->addSeparator();
    QAction *folder = menu->addAction(QStringLiteral("プラグインフォルダを開く"));
    folder->setObjectName(QStringLiteral("mnuMainPluginFolder"));
    QObject::connect(folder, &QAction::triggered, menu, [f = actions.openFolder] { if (f) f(); });
    QAction *notes = menu->addAction(QStringLiteral("プラグインダウンロード(&D)"));
    notes->setObjectName(QStringLiteral("mnuMainPluginDownload"));
    QObject::connect(notes, &QAction::triggered, menu, [f = actions.openNotes] { if (f) f(); });
}

void mnuMainPulginClick(int index)
{
    PluginHost &host = PluginHost::instance();
    // Index 0 and indices past the end of the registry are ignored.
    if (index <= 0 || index >= host.registry().size())
        return;
    // The entry is taken by value, so the call uses this snapshot even if the registry changes
    // meanwhile.
    const TDLLSet e = host.registry()[index];
    host.CallPlugin(host.pluginDir() + QLatin1Char('/') + e.FilePath, e.FuncName, QString());
}

QString pluginNotesPath(const QString &programDir) { return programDir + QStringLiteral("/readme/plugins.html"); }

} // namespace korvel
