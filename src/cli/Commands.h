#pragma once
// korvelctl subcommands. Each returns the process exit status (see
// ExitCode), documented in the usage text.
#include "Collection.h"
#include "Prompts.h"
#include <QHash>
#include <QStringList>

namespace korvel::cli {

enum ExitCode : int {
    ExitOk = 0,
    ExitUnreadable = 1,  // the data file cannot be read, or was read only up to a bad line
    ExitUsage = 2,       // bad arguments, unknown command, no such data folder
    ExitRefused = 3,     // another writer changed or holds the file: retrying makes sense
    ExitNotFound = 4,    // lookup, bulk: some code found no row; export: no rows to write
    ExitWriteFailed = 5, // writing failed (disk full, no permission, size limit)
};

int cmdRows(const QStringList &args);
int cmdTitles(const QStringList &args);
int cmdCheck(const QStringList &args);
int cmdAppend(const QStringList &args);
int cmdGenerate(const QStringList &args);
int cmdCode(const QStringList &args);
int cmdLookup(const QStringList &args);
int cmdExport(const QStringList &args);
int cmdImport(const QStringList &args);
int cmdSearch(const QStringList &args);
int cmdStats(const QStringList &args);
int cmdBulk(const QStringList &args);
int cmdSort(const QStringList &args);
int cmdPrint(const QStringList &args);
int cmdPreview(const QStringList &args);

// The exit code of a collection write by its status (Done is ExitOk).
int writeStatusCode(Collection::WriteStatus status);
// A load failure of the data file at `path` on standard error (nothing
// when it loaded whole).
void reportLoadFailure(const QString &path, const LoadResult &r);
// Loads BaseData.dat of `dir` without message boxes; false (message
// printed) when the file cannot be read or a line fails.
bool loadRows(const QString &dir, Rows &rows, LoadResult *result = nullptr);

// A readable folder, else a message and false.
bool checkDir(const QString &dir);
// A value of a printed row: backslash, line breaks and tabs escaped.
QString escapeValue(QString v);

// Splits `args` into one positional folder and "--name value" options
// named in `valueOptions`; prints a message and returns false on anything else.
bool parseFolderArgs(const QStringList &args, const QStringList &valueOptions, QString *dir,
                     QHash<QString, QString> *options);

void out(const QString &text);
void err(const QString &text);

// Message boxes of the store and the host become lines on standard error;
// questions are answered yes, as a script would.
class StderrPrompts : public Prompts {
public:
    void warning(const QString &t) override { err(t); }
    void information(const QString &t) override { err(t); }
    void error(const QString &t) override { err(t); }
    bool confirmYesNo(const QString &t) override { err(t); return true; }
    Answer confirmYesNoCancel(const QString &t) override { err(t); return Answer::Yes; }
    bool confirmOkCancel(const QString &t) override { err(t); return true; }
};

// Prints UTF-8 text to standard output / standard error.
void out(const QString &text);
void err(const QString &text);

} // namespace korvel::cli
