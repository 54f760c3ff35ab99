// korvelctl export and import: the backup and exchange files of a data
// folder from scripts, with the same writers and import routine as the
// window program.
#include "Commands.h"

#include "Collection.h"
#include "Export.h"
#include "Inport.h"
#include "ItemNames.h"
#include "Lzh.h"
#include "Search.h"
#include "SearchOptions.h"
#include "Settings.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace korvel::cli {


// export DIR FILE --format csv-sjis|csv-utf16|csv-utf8|shn|lzh
int cmdExport(const QStringList &arguments)
{
    // "--search" introduces the search page's criteria (as korvelctl search
    // takes them); the export then holds the search list, in its order.
    QStringList args = arguments;
    const bool searchAsked = args.removeAll(QStringLiteral("--search")) > 0;
    SearchCriteria criteria;
    QString searchError;
    bool searchGiven = false;
    if (!takeSearchOptions(args, criteria, &searchError, &searchGiven)) {
        err(searchError);
        return ExitUsage;
    }
    const bool searching = searchAsked || searchGiven;
    QStringList positional;
    QString formatName;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == u"--format" && i + 1 < args.size()) {
            formatName = args[++i];
        } else if (!args[i].startsWith(u"--")) {
            positional << args[i];
        } else {
            err(QStringLiteral("不明な引数です: ") + args[i]);
            return ExitUsage;
        }
    }
    const auto format = exportFormatFromName(formatName);
    if (positional.size() != 2 || !format) {
        err(QStringLiteral("使い方: korvelctl export DIR FILE --format csv-sjis|csv-utf16|csv-utf8|shn|lzh [--search 検索条件...]"));
        return ExitUsage;
    }
    if (searching && *format == ExportFormat::Lzh) {
        err(QStringLiteral("lzh はデータフォルダ全体のバックアップです。--search は使えません。"));
        return ExitUsage;
    }
    const QString dir = positional[0], file = positional[1];
    if (!checkDir(dir)) return ExitUsage;
    const ItemNames names = ItemNames::read(dir);
    ExportResult r;
    if (*format == ExportFormat::Lzh) {
        // A file of the folder that cannot be read is a read failure (1),
        // an archive that cannot be written a write failure (5).
        const PackResult p = packFolder(dir, file);
        if (!p.ok) {
            err(p.error);
            return p.readFailed ? ExitUnreadable : ExitWriteFailed;
        }
        r.ok = true;
    } else {
        StderrPrompts prompts;
        Collection collection(prompts);
        collection.setDataDir(dir);
        if (!collection.LoadCollection().ok) return ExitUnreadable;
        // Every row in stored order, or the search list.
        const RowList list = searching ? SearchRows(collection.rows(), criteria, AmountSettings{},
                                                    readListSettings(dir), names.singleVolumeMarker())
                                       : allRows(collection.rows());
        if (list.empty()) {
            // Nothing to save: the file is neither created nor changed.
            err(QStringLiteral("データがありません"));
            return ExitNotFound;
        }
        r = exportRows(collection.rows(), list, file, *format, names);
    }
    if (!r.ok) {
        err(r.error);
        return ExitWriteFailed;
    }
    if (r.unmappableRows > 0 || r.unmappableHeader) err(exportDoneMessage(r));
    out(*format == ExportFormat::Lzh ? QStringLiteral("exported: %1\n").arg(file)
                                     : QStringLiteral("exported: %1 rows\n").arg(r.rows));
    return ExitOk;
}

// import DIR FILE [--check N,N,...] [--no-check] [--overwrite] [--old]
int cmdImport(const QStringList &args)
{
    QStringList positional;
    QString check;
    bool noCheck = false, overwrite = false, old = false;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == u"--check" && i + 1 < args.size()) {
            check = args[++i];
        } else if (args[i] == u"--no-check") {
            noCheck = true;
        } else if (args[i] == u"--overwrite") {
            overwrite = true;
        } else if (args[i] == u"--old") {
            old = true;
        } else if (!args[i].startsWith(u"--")) {
            positional << args[i];
        } else {
            err(QStringLiteral("不明な引数です: ") + args[i]);
            return ExitUsage;
        }
    }
    if (positional.size() != 2) {
        err(QStringLiteral("使い方: korvelctl import DIR FILE [--check N,N,...] [--no-check] [--overwrite] [--old]"));
        return ExitUsage;
    }
    const QString dir = positional[0], file = positional[1];
    if (!checkDir(dir)) return ExitUsage;
    if (!QFileInfo(file).isFile()) {
        err(QStringLiteral("ファイルが見つかりません: ") + file);
        return ExitUsage;
    }
    if (hasExtension(file, QStringLiteral("lzh"))) {
        const RestoreResult r = restoreBackup(file, dir);
        switch (r.outcome) {
        case RestoreResult::Outcome::Done:
            out(r.message + QLatin1Char('\n'));
            out(QStringLiteral("restored: %1 files, %2 rows\n").arg(r.files).arg(r.rows));
            if (!r.keptIn.isEmpty()) out(QStringLiteral("kept: %1\n").arg(QDir(dir).filePath(r.keptIn)));
            return ExitOk;
        // A damaged, unsafe archive or one without a readable collection,
        // like an unreadable data file.
        case RestoreResult::Outcome::Refused: err(r.message); return ExitUnreadable;
        case RestoreResult::Outcome::Busy: err(r.message); return ExitRefused;
        case RestoreResult::Outcome::NoSpace:
        case RestoreResult::Outcome::WriteFailed:
        case RestoreResult::Outcome::Stopped: err(r.message); return ExitWriteFailed;
        }
        return ExitWriteFailed;
    }
    InportOptions o = inportOptionsFor(dir, old);
    if (noCheck) o.settings.check = false;
    if (overwrite) o.settings.overWrite = true;
    if (!check.isEmpty()) {
        // Item numbers of the eight check items: 1, 2, 5, 6, 13, 14, 16, 29.
        static const int kItems[8] = {1, 2, 5, 6, 13, 14, 16, 29};
        o.settings.check = !noCheck;
        o.settings.compare.fill(false);
        for (const QString &t : check.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const int item = t.trimmed().toInt();
            const int *hit = std::find(std::begin(kItems), std::end(kItems), item);
            if (hit == std::end(kItems)) {
                err(QStringLiteral("重複チェックに使える項目番号は 1,2,5,6,13,14,16,29 です: ") + t);
                return ExitUsage;
            }
            o.settings.compare[size_t(hit - kItems)] = true;
        }
    }
    StderrPrompts prompts;
    Collection collection(prompts);
    collection.setDataDir(dir);
    // Locked from the load to the write, as append does.
    if (!collection.holdWriteLock()) return writeStatusCode(collection.lastWriteStatus());
    if (!collection.LoadCollection().ok) return ExitUnreadable;
    const InportResult r = Inport(collection, file, o);
    switch (r.outcome) {
    case InportResult::Outcome::Done:
        out(r.message + QLatin1Char('\n')); // the window program's closing message
        out(QStringLiteral("imported: %1 appended, %2 replaced, %3 skipped\n").arg(r.appended).arg(r.replaced).arg(r.skipped));
        return ExitOk;
    case InportResult::Outcome::BadLine:
        err(r.message);
        out(QStringLiteral("imported: %1 appended, %2 replaced, %3 skipped\n").arg(r.appended).arg(r.replaced).arg(r.skipped));
        return ExitUnreadable;
    case InportResult::Outcome::ReadFailed:
        err(r.message);
        return ExitUnreadable;
    case InportResult::Outcome::WriteFailed:
        err(r.message);
        return writeStatusCode(collection.lastWriteStatus());
    default:
        err(r.message);
        return ExitUsage;
    }
}

} // namespace korvel::cli
