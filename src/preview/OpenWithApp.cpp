/*
 * Opens a path or address with the program set as OpenApp in the settings file, or else with the
 * desktop's handler, which gets a file URL for plain paths.
 */
#include "OpenWithApp.h"
#include "Settings.h"

#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>

namespace korvel {

QUrl openTargetUrl(const QString &target)
{
    // Needs two scheme characters before ':', so "C:\a.txt" stays a file path.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (scheme.match(target).hasMatch())
        return QUrl(target);
    return QUrl::fromLocalFile(QDir::fromNativeSeparators(target));
}

void OpenWithApp(const QString &programIni, const QString &target)
{
    if (target.isEmpty())
        return;
    const QString app = readOutSoft(programIni).openApp;
    if (!app.isEmpty()) {
        QProcess::startDetached(app, {target});
        return;
    }
    QDesktopServices::openUrl(openTargetUrl(target));
}

} // namespace korvel
