#pragma once
// Where the program keeps its files: the program folder (executable, DLL/,
// readme/) and the writable home (DirList.dat, temp/, ImageCache/, data/).
#include <QString>
#include <functional>

class QTranslator;

namespace korvel {

struct ProgramPaths {
    QString programDir; // folder of the program file, no trailing separator
    QString homeDir;    // writable home, no trailing separator
    QString tempDir;    // homeDir/temp
};

// KORVEL_HOME wins; otherwise the program folder when it is writable and
// not an installed tree (one holding installed.txt), else
// $XDG_DATA_HOME/korvel. The program folder itself (DLL/, readme/) is
// always where the program file is, so a tree works wherever it is unpacked.
ProgramPaths resolveProgramPaths(const QString &programDir);

// Creates the home and temp/, converts temp/Setting.ini to UTF-16LE, creates
// the thumbnail scratch files empty and, when missing, has `writeCover` write
// temp/noimage.jpg (drawing a picture needs the GUI library, so the window
// side passes it). Returns false when the home cannot be created.
bool prepareProgramHome(const ProgramPaths &paths,
                        const std::function<void(const QString &)> &writeCover = {});

// Empties the thumbnail scratch files at exit.
void clearScratchFiles(const ProgramPaths &paths);

// Loads Qt's own Japanese texts (qtbase_ja) into `translator`, so standard
// buttons read はい / いいえ / キャンセル; the caller installs it.
bool loadQtJapanese(QTranslator &translator);

// A stored folder path made absolute against `base` (stored paths may use
// "\" from Windows); the result ends with "/".
QString absoluteFolderPath(const QString &path, const QString &base);

} // namespace korvel
