#pragma once
// What the category panel and the dialogs need of the open folder: the
// collection, the messages, the program's folders and the session's
// refresh steps. The lists themselves belong to the FolderSession.
#include "Collection.h"
#include "Prompts.h"
#include "RecordModel.h"
#include <QString>
#include <functional>

namespace korvel {

// Mime type of rows dragged between the lists and the category tree: the
// row numbers (BRNO) as comma text.
inline constexpr char kRowsMimeType[] = "application/x-korvel-rows";

class FolderSession;

struct MainContext {
    Prompts *prompts = nullptr;
    Collection *collection = nullptr;
    // The open-folder session, when there is one (not in every test): a
    // sequence of writes is marked with FolderSession::Operation on it.
    FolderSession *session = nullptr;

    QString programDir;   // program files (DLL/, readme/)
    QString homeDir;      // writable home (DirList.dat, temp/, ImageCache/, data/)
    QString tempDir;      // homeDir/temp
    QString programIni() const { return tempDir + QStringLiteral("/Setting.ini"); }
    QString dataDir() const { return collection ? collection->dataDir() : QString(); }

    // Set by the main window: full reload of the data folder. Changes of
    // the rows need no call: the session follows the collection's signal.
    std::function<void()> load;
    // True while a reload asked for by a refused or failed write is still
    // to run: the user has been told already, so callers add no message.
    std::function<bool()> reloadPending;
};

} // namespace korvel
