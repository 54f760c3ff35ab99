#pragma once
// korvelctl subcommands. Each returns the process exit status:
// 0 success, 1 a data file failed to parse, 2 bad arguments or unreadable folder.
#include <QHash>
#include <QStringList>

namespace korvel::cli {

int cmdRows(const QStringList &args);
int cmdTitles(const QStringList &args);
int cmdCheck(const QStringList &args);
int cmdAppend(const QStringList &args);
int cmdGenerate(const QStringList &args);
int cmdCode(const QStringList &args);

// Splits `args` into one positional folder and "--name value" options
// named in `valueOptions`; prints a message and returns false on anything else.
bool parseFolderArgs(const QStringList &args, const QStringList &valueOptions, QString *dir,
                     QHash<QString, QString> *options);

// Prints UTF-8 text to standard output / standard error.
void out(const QString &text);
void err(const QString &text);

} // namespace korvel::cli
