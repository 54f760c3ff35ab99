#pragma once
// What the main window owns and shares with its panels and dialogs: the
// open collection, the derived row lists and the program's folders.
#include "Collection.h"
#include "Prompts.h"
#include "RecordModel.h"
#include <QString>
#include <functional>

namespace korvel {

// Mime type of rows dragged between the lists and the category tree: the
// row numbers (BRNO) as comma text.
inline constexpr char kRowsMimeType[] = "application/x-korvel-rows";

struct MainContext {
    Prompts *prompts = nullptr;
    Collection *collection = nullptr;

    QString programDir;   // program files (DLL/, readme/)
    QString homeDir;      // writable home (DirList.dat, temp/, ImageCache/, data/)
    QString tempDir;      // homeDir/temp
    QString programIni() const { return tempDir + QStringLiteral("/Setting.ini"); }
    QString dataDir() const { return collection ? collection->dataDir() : QString(); }

    RowList titleList;    // title representatives
    RowList volumeList;
    RowList searchList;

    // -1 for none. CurrentList names the view last used by its objectName.
    QString currentList;
    int currentRow = -1;

    // Set by the main window: full reload of the data folder, and the
    // refresh after a change (tree, title list, panels, selections kept).
    std::function<void()> load;
    std::function<void()> mainShowRefresh;
    // Starts a new status-bar totals run (after a save in the entry window,
    // an import, the display settings dialog).
    std::function<void()> startTotals;
};

} // namespace korvel
