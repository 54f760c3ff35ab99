#pragma once
// The main window's plug-in menu "プラグイン(&P)", rebuilt after every scan.
#include "PluginHost.h"

#include <QString>
#include <functional>

class QMenu;

namespace korvel {

struct PluginMenuActions {
    // A click on a tool item: the registry index (1..n).
    std::function<void(int index)> pluginClicked;
    std::function<void()> openFolder;
    std::function<void()> openNotes;
};

// Rebuilds `menu` from the registry: the submenu "取得・検索プラグイン"
// (lookup and other plug-ins, disabled, for information), a separator, the
// tool items (kinds "0" and "2"), a separator and the two fixed items.
void BuildPluginMenu(QMenu *menu, const QList<TDLLSet> &registry, const PluginMenuActions &actions);

// mnuMainPulginClick: calls the plug-in of registry entry `index` (> 0)
// with an empty request.
void mnuMainPulginClick(int index);

// The plug-in notes page shipped with the program (readme/plugins.html).
QString pluginNotesPath(const QString &programDir);

} // namespace korvel
