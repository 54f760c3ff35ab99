#pragma once
// korvelctl subcommands. Each returns the process exit status:
// 0 success, 1 a data file failed to parse, 2 bad arguments or unreadable folder.
#include <QStringList>

namespace korvel::cli {

int cmdRows(const QStringList &args);
int cmdTitles(const QStringList &args);
int cmdCheck(const QStringList &args);
int cmdAppend(const QStringList &args);
int cmdGenerate(const QStringList &args);
int cmdCode(const QStringList &args);

// Prints UTF-8 text to standard output / standard error.
void out(const QString &text);
void err(const QString &text);

} // namespace korvel::cli
