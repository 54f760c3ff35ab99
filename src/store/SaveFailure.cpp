/*
 * Builds the error text for files that could not be saved, and shows it through Prompts only when
 * a save failed.
 */
#include "SaveFailure.h"

#include "Prompts.h"

#include <QDir>
#include <QFileInfo>

namespace korvel {

QString saveFailedMessage(const QStringList &paths)
{
    QString names, places;
    // All names come first as one run, then each full path on its own CRLF line, then the closing
    // hint.
    for (const QString &p : paths) {
        names += QStringLiteral("「") + QFileInfo(p).fileName() + QStringLiteral("」");
        places += QStringLiteral("\r\n") + QDir::toNativeSeparators(p);
    }
    return names + QStringLiteral("を保存できませんでした。") + places
           + QStringLiteral("\r\nディスクの空き容量と書き込みの権限を確認してください。");
}

QString saveFailedMessage(const QString &path)
{
    return saveFailedMessage(QStringList{path});
}

bool reportSave(Prompts &prompts, const QString &path, bool saved)
{
    if (!saved) prompts.error(saveFailedMessage(path));
    return saved;
}

} // namespace korvel
