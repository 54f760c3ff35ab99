/*
 * Maps a row's stored cover reference to a usable path before handing it, with the row's ISBN, to
 * the cover resolver or planner.
 */
#include "CoverSource.h"

#include <QDir>

namespace korvel {

QString coverInDataFolder(const QString &cover, const QString &dataDir)
{
    if (cover.isEmpty() || dataDir.isEmpty() || cover.contains(u"://") || cover.contains(u":\\"))
        return cover;
    QString path = cover;
    path.replace(u'\\', u'/');
    const bool drive = path.size() >= 2 && path[1] == u':' && path[0].isLetter();
    // With separators unified, "C:/x.jpg" counts as a drive path; with dataDir "/data",
    // "covers\a.jpg" becomes "/data/covers/a.jpg", and cleanPath folds any "..".
    if (drive || path.startsWith(u'/') || !QDir::isRelativePath(path))
        return cover;
    return QDir::cleanPath(QDir(dataDir).absoluteFilePath(path));
}

QString ThumbnailCoverFile(const TBase &row, const QString &dataDir, const CoverCache &cache, Prompts &prompts)
{
    return ResolveCoverImage(coverInDataFolder(row.itemString(FrontCover), dataDir), row.itemString(ISBN), cache,
                             prompts);
}

CoverPlan ThumbnailCoverPlan(const TBase &row, const QString &dataDir, const CoverCache &cache)
{
    return planCoverImage(coverInDataFolder(row.itemString(FrontCover), dataDir), row.itemString(ISBN), cache);
}

} // namespace korvel
