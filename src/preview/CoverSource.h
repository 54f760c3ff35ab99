#pragma once
// Where a row's cover picture is. The detail preview, the user thumbnail
// pages and the thumbnail views all read the stored cover through
// coverInDataFolder, so a cover stored relative to the data folder is found
// by every one of them.
#include "DownloadOperation.h"
#include "RecordModel.h"

#include <QString>

namespace korvel {

class Prompts;

// The stored cover reference (item 38) with a local path that names no
// drive, no root and no address taken below the data folder ("\" counts as
// a folder separator there, as collections made on Windows store it). Web
// addresses, absolute paths and empty text stay as they are, and so does
// every cover while `dataDir` is empty.
QString coverInDataFolder(const QString &cover, const QString &dataDir);

// The local picture file of a row's thumbnail: ResolveCoverImage of its
// cover, read with coverInDataFolder, under its ISBN (the cover itself, a
// cached copy, a download into the cache, or the no-image picture).
QString ThumbnailCoverFile(const TBase &row, const QString &dataDir, const CoverCache &cache, Prompts &prompts);
// The same without the network: what the row's cover comes to at once and
// the download, if one is due (for CoverFetcher).
CoverPlan ThumbnailCoverPlan(const TBase &row, const QString &dataDir, const CoverCache &cache);

} // namespace korvel
