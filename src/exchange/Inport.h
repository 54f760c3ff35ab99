#pragma once
// The import: rows from a CSV or text file (read as spreadsheets write
// CSV), a ".shn" row file in the line format (all in UTF-16 or UTF-8 by
// byte-order mark, else CP932), or a backup of the program's first
// version; and the restore of an LZH backup into the data folder.
// Duplicates are found through a hash index of the chosen items; all
// changes reach the data file in one write under the collection's write
// protocol.
#include "Collection.h"
#include "Settings.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace korvel {

// What an import needs besides the file; see inportOptionsFor.
struct InportOptions {
    ImportSettings settings;                         // [Inport] of Setting.ini
    bool old = false;                                // lines of the first version
    QString dataDir;                                 // class-code tables (Code0-2.ini)
    QString isbnName = QStringLiteral("ISBN");       // header line rule
    QString editionName = QStringLiteral("版");      // first-version edition suffix
    QString singleVolumeMarker = QStringLiteral("ONLY ONE");
    QString purachaseSet = QStringLiteral("購入");
    QString taxSet = QStringLiteral("0");
    QString readSet = QStringLiteral("既読");
};
// The options the data folder's settings and item names give.
InportOptions inportOptionsFor(const QString &dataDir, bool old);

struct InportResult {
    enum class Outcome {
        Done,
        NotFound,    // no such file: nothing happened
        ReadFailed,  // the file could not be read: nothing changed
        Stopped,     // the user stopped; the rows before the stop were stored
        BadLine,     // a line could not be read; the rows before it were stored
        WriteFailed, // the collection refused or failed the write: nothing changed
    };
    Outcome outcome = Outcome::Done;
    int appended = 0;
    int replaced = 0;
    int skipped = 0;        // duplicates not overwritten
    int failedLine = 0;     // BadLine: line (record of a CSV file) in the file, from 1
    int lines = 0;          // lines (records of a CSV file) in the file
    QString message;        // what to tell the user (empty for NotFound)
    bool changed() const { return appended + replaced > 0; }
};

// ".csv" and ".txt" files are read as RFC 4180 CSV, the way spreadsheet
// programs write them: a cell is quoted only when it must be, spaces
// belong to the cell, a quoted cell may hold line breaks (stored as the
// entry window stores them) and every record must have the cells of its
// format. Other files (".shn", the download file) are read line by line
// in the data file's own comma text.
bool readsAsSpreadsheetCsv(const QString &path);

// Called after each line with (lines done, lines in the file); returning
// false stops the import after that line.
using InportProgress = std::function<bool(int done, int total)>;

// The import routine: reads `path`, converts and checks every line against
// the collection and the rows imported before it, then stores all rows
// that were taken in one change of `collection`.
InportResult Inport(Collection &collection, const QString &path, const InportOptions &options,
                    const InportProgress &progress = {});

// The first version's line (comma text of 17 or more fields) as a line of
// today's format (70 fields, encoded and trimmed). `fields` are the old
// line's fields.
QStringList convertOldLine(const QStringList &fields, const QString &editionName);
// A current-format line's fields before they are added: volume marker,
// class-code decoding, entry defaults, no user category, two-digit months
// and days, encoded and trimmed fields. `decodeKind` maps a class code to
// (content, form).
QStringList normaliseInportFields(QStringList fields, const InportOptions &options,
                                  const std::function<std::pair<QString, QString>(const QString &)> &decodeKind);

// Reads a collection file as the program reads its data file (byte-order
// mark, else CP932; lines split at CR LF, CR or LF; empty lines skipped;
// every other line parsed as a row) a chunk at a time, keeping no rows:
// memory stays small whatever the file holds. A line longer than
// kMaxCheckedLine characters is refused too.
struct CollectionCheck {
    bool ok = false;
    int rows = 0;            // rows read (all of them when ok)
    QString readError;       // the file could not be read (or is too large for the reader)
    int failedLine = -1;     // the first line that is no row: its position from 0, empty lines counted
    QString failedText;      // ... and its text (cut to 200 characters)
};
inline constexpr qsizetype kMaxCheckedLine = 8 * 1024 * 1024;
CollectionCheck checkCollectionFile(const QString &path, qint64 chunkBytes = 1024 * 1024);

// Restores an LZH backup into the data folder, all or nothing:
// - the archive is extracted into a staging folder beside the data folder
//   (nothing is written for a damaged, truncated or unsafe archive, or one
//   larger than the free space);
// - its BaseData.dat must read whole as a collection;
// - then, holding the data file's write lock (as every change does, so an
//   append in progress finishes first), the files are moved into place; the
//   files they replace are kept in "Restore-before-yyyyMMdd-HHmmss" inside
//   the data folder; if a move fails, every move is undone;
// - the restored data file gets the time of the restore as its stamp, so
//   every copy of the program that has the folder open reloads before its
//   next change.
struct RestoreResult {
    enum class Outcome {
        Done,
        Refused,     // damaged, unsafe or no collection: nothing changed
        Busy,        // another writer held the data file's lock: nothing changed
        NoSpace,     // not enough free space: nothing changed
        WriteFailed, // a file could not be written or moved: nothing changed (see message)
        Stopped,     // the user stopped it: nothing changed
    };
    bool ok = false;
    Outcome outcome = Outcome::Refused;
    QString message;     // the closing message, or why not
    int files = 0;
    int rows = 0;        // rows of the restored collection
    QStringList written; // the files written, relative to the folder, in archive order
    QString keptIn;      // the folder inside the data folder holding the replaced files ("" when none was replaced)
};
RestoreResult restoreBackup(const QString &archive, const QString &dataDir,
                            const std::function<bool(int done, int total)> &progress = {});

} // namespace korvel
