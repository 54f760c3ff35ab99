#pragma once
// Export and backup: rows of a list as a ".shn" row file or CSV (CP932,
// UTF-16LE, UTF-8 with BOM, header of the current item names), the ".shn"
// byte copy of the data file and the LZH archive of the whole data folder.
// Every file is written beside its target and renamed over it, so a failed
// write never leaves a half-written file and is never reported as saved.
#include "ItemNames.h"
#include "RecordModel.h"

#include <QString>
#include <optional>

namespace korvel {

enum class ExportFormat {
    Lzh,      // the data folder as an archive (backup only)
    ShnCopy,  // byte copy of the active data file (backup only)
    Shn,      // rows in the line format, UTF-16LE with BOM, no header
    CsvSjis,  // header + rows, code page 932
    CsvUtf16, // header + rows, UTF-16LE with BOM
    CsvUtf8,  // header + rows, UTF-8 with BOM
};

// "csv-sjis", "csv-utf16", "csv-utf8", "shn", "lzh" (korvelctl's names).
std::optional<ExportFormat> exportFormatFromName(const QString &name);
// The file extension of a format: "lzh", "shn" or "csv".
QString exportExtension(ExportFormat f);
// True when the path ends in ".<ext>", compared without regard to case
// (the rest of the path is kept exactly as chosen).
bool hasExtension(const QString &path, const QString &ext);

struct ExportResult {
    bool ok = false;
    QString error;              // for the user when !ok; the target is untouched
    bool refusedTarget = false; // the target is the data file itself: told as a warning
    int rows = 0;               // rows written
    int unmappableRows = 0;     // CP932 only: rows holding characters written as '?'
    bool unmappableHeader = false;
};

// Writes rows[list[i]] in list order (`list` holds row indexes, BRNO) as a
// row file or CSV. An empty list writes nothing (the file is neither
// created nor changed) and is an error: nothing was saved. Formats Lzh and ShnCopy are refused here (see backupDataFolder).
ExportResult exportRows(const Rows &rows, const RowList &list, const QString &path, ExportFormat format,
                        const ItemNames &names);
// Every row of the collection in stored order.
RowList allRows(const Rows &rows);

// The backup command: Lzh archives `dataDir`; ShnCopy copies `dataFile`
// byte for byte (refused when the target is the data file itself); the
// other formats write every row of `rows`.
ExportResult backupDataFolder(const QString &dataDir, const QString &dataFile, const Rows &rows,
                              const QString &path, ExportFormat format, const ItemNames &names);

// The message after an export: "保存しました", plus the count of rows whose
// characters Shift-JIS could not hold.
QString exportDoneMessage(const ExportResult &r);

} // namespace korvel
