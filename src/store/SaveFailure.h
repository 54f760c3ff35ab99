#pragma once
// The message shown when one of the program's own files could not be
// written: it names the file, so the user knows which setting or list was
// not kept.
#include <QString>
#include <QStringList>

namespace korvel {

class Prompts;

QString saveFailedMessage(const QString &path);
// Files written together (UK.dat and UKNO.dat): all are named.
QString saveFailedMessage(const QStringList &paths);
// Shows saveFailedMessage(path) as an error when `saved` is false; returns
// `saved`.
bool reportSave(Prompts &prompts, const QString &path, bool saved);

} // namespace korvel
