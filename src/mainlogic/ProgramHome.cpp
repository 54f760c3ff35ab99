#include "ProgramHome.h"
#include "Collection.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QLibraryInfo>
#include <QLocale>
#include <QTemporaryFile>
#include <QTranslator>

namespace korvel {

namespace {

bool isWritableFolder(const QString &dir)
{
    if (!QFileInfo(dir).isDir())
        return false;
    // QFileInfo::isWritable looks at permission bits only; a read-only mount
    // or an ACL can still refuse, so try to create a file.
    QTemporaryFile probe(dir + QStringLiteral("/.korvel-probe-XXXXXX"));
    return probe.open();
}

// cmake --install and the package put this file beside the program. An
// installed tree is shared or replaced by the next install, so user files
// stay out of it even where it is writable (root, a tree in the user's own
// folder); the build tree and a copied portable folder have no such file.
bool isInstalledTree(const QString &dir)
{
    return QFileInfo::exists(dir + QStringLiteral("/installed.txt"));
}

QStringList scratchFiles(const ProgramPaths &paths)
{
    return {paths.tempDir + QStringLiteral("/D.dat"), paths.tempDir + QStringLiteral("/F.dat")};
}

} // namespace

ProgramPaths resolveProgramPaths(const QString &programDir)
{
    ProgramPaths p;
    p.programDir = QDir::cleanPath(programDir);
    const QString env = qEnvironmentVariable("KORVEL_HOME");
    if (!env.isEmpty())
        p.homeDir = QDir::cleanPath(QDir(env).absolutePath());
    else if (!isInstalledTree(p.programDir) && isWritableFolder(p.programDir))
        p.homeDir = p.programDir;
    else
        p.homeDir = QDir::cleanPath(
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/korvel"));
    p.tempDir = p.homeDir + QStringLiteral("/temp");
    return p;
}

bool prepareProgramHome(const ProgramPaths &paths, const std::function<void(const QString &)> &writeCover)
{
    if (!QDir().mkpath(paths.tempDir))
        return false;
    ConvertToUnicode(paths.tempDir + QStringLiteral("/Setting.ini"));
    for (const QString &f : scratchFiles(paths)) {
        QFile file(f);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.close();
    }
    const QString noImage = paths.tempDir + QStringLiteral("/noimage.jpg");
    if (writeCover && !QFileInfo::exists(noImage))
        writeCover(noImage);
    return true;
}

void clearScratchFiles(const ProgramPaths &paths)
{
    for (const QString &f : scratchFiles(paths)) {
        if (QFileInfo::exists(f))
            QFile::resize(f, 0);
    }
}

bool loadQtJapanese(QTranslator &translator)
{
    return translator.load(QLocale(QLocale::Japanese), QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

QString absoluteFolderPath(const QString &path, const QString &base)
{
    QString p = path.trimmed();
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!QDir::isAbsolutePath(p))
        p = QDir(base).absoluteFilePath(p);
    p = QDir::cleanPath(p);
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    return p;
}

} // namespace korvel
