#pragma once
// Registered data folders (DirList.dat in the program home) and the choice
// of the current data folder. No widgets: the dialog and the list call these.
#include <QList>
#include <QString>

namespace korvel {

class Prompts;

struct DataDirEntry {
    QString name;
    QString path;   // as the user typed it: absolute, or relative to the home
    int index = -1; // line index in DirList.dat: the registration number
    bool operator==(const DataDirEntry &) const = default;
};

struct CurrentDataDir {
    QString name;
    QString path;          // as stored in the program settings
    QString absolutePath;  // resolved against the home, ends with "/"
};

QString dirListPath(const QString &homeDir);
QList<DataDirEntry> readDirList(const QString &dirListFile);
// The line written for a new registration: "name","path". A quote inside a
// field is doubled so the line reads back as written.
QString dirListLine(const QString &name, const QString &path);

// Name "Default", folder <home>/data/.
CurrentDataDir defaultDataDir(const QString &homeDir);

// The folder to open at start: the stored Data/Name and Data/Dir when that
// folder is the default one or still registered in DirList.dat, else the
// default (a registration deleted while its folder was open must not open
// again). A registered folder that is missing is reported once and replaced
// (and stored) by the default.
CurrentDataDir chooseCurrentDataDir(const QString &homeDir, const QString &programIni,
                                    Prompts &prompts);
// Stores the choice in the program settings; false (and a message naming
// the file when `prompts` is given) when it could not be written.
bool storeCurrentDataDir(const QString &programIni, const QString &name, const QString &path,
                         Prompts *prompts = nullptr);

// The entries of the data-folder page: "Default" first (registration
// number -1, it cannot be deleted) unless a registration already names that
// folder, then the registered folders.
QList<DataDirEntry> dataDirPageEntries(const QString &homeDir);

enum class AddDataDirResult { Added, Incomplete, Declined, Failed };
// The add dialog's OK: both fields required, a missing folder is created
// after confirmation, the registration is appended to DirList.dat.
AddDataDirResult addDataDir(const QString &homeDir, const QString &name, const QString &path,
                            Prompts &prompts);

// Removes registration `index` after confirmation; the folder stays on disk.
bool deleteDataDir(const QString &homeDir, int index, Prompts &prompts);

} // namespace korvel
