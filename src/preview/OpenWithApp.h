#pragma once
// Opening a document, folder or address the user asked for: through the
// program set as Out Soft/OpenApp when there is one, else the desktop's
// handler. Failures are not reported.
#include <QString>
#include <QUrl>

namespace korvel {

// What the desktop is asked to open for `target`: an address as it is, a
// path as a local file URL ("\" taken as a separator).
QUrl openTargetUrl(const QString &target);

// Reads OpenApp of the program settings at every call.
void OpenWithApp(const QString &programIni, const QString &target);

} // namespace korvel
