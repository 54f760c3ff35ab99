#pragma once
// korvelctl subcommands. Each returns the process exit status (see
// ExitCode), documented in the usage text.
#include <QHash>
#include <QStringList>

namespace korvel::cli {

enum ExitCode : int {
    ExitOk = 0,
    ExitUsage = 1,       // bad arguments, unknown command
    ExitUnreadable = 2,  // the folder or its data file cannot be read, or was read only in part
    ExitRefused = 3,     // another writer changed or holds the file: retrying makes sense
    ExitWriteFailed = 4, // writing failed (disk full, no permission, size limit)
    ExitNotFound = 5,    // lookup: some code found no row
};

int cmdRows(const QStringList &args);
int cmdTitles(const QStringList &args);
int cmdCheck(const QStringList &args);
int cmdAppend(const QStringList &args);
int cmdGenerate(const QStringList &args);
int cmdCode(const QStringList &args);
int cmdLookup(const QStringList &args);

// A readable folder, else a message and false.
bool checkDir(const QString &dir);
// A value of a printed row: backslash, line breaks and tabs escaped.
QString escapeValue(QString v);

// Splits `args` into one positional folder and "--name value" options
// named in `valueOptions`; prints a message and returns false on anything else.
bool parseFolderArgs(const QStringList &args, const QStringList &valueOptions, QString *dir,
                     QHash<QString, QString> *options);

// Prints UTF-8 text to standard output / standard error.
void out(const QString &text);
void err(const QString &text);

} // namespace korvel::cli
