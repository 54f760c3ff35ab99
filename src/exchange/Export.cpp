/*
 * Writes rows, backups and the message that follows. exportRows checks the format, the list and
 * every index before anything is written. It then builds the whole text in memory, encodes it and
 * hands the bytes to writeFileAtomic. For CP932 it maps each character that could not be encoded
 * back to a row through the line starts. backupDataFolder sends Lzh to the archiver, sends Shn and
 * ShnCopy to a byte copy of the data file, and writes every row for the CSV formats.
 * exportDoneMessage words the result.
 */
#include "Export.h"

#include "Cp932.h"
#include "Lzh.h"
#include "RowLine.h"
#include "TextFile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace korvel {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

bool sameFile(const QString &a, const QString &b)
{
    const QFileInfo fa(a), fb(b);
    // canonicalFilePath is empty for a missing file, so the cleaned absolute paths are compared
    // whenever either side does not exist yet.
    if (fa.exists() && fb.exists()) return fa.canonicalFilePath() == fb.canonicalFilePath();
    return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

QString writeFailure(const QString &path, const QString &error)
{
    return QStringLiteral("保存できませんでした。\r\n") + path + kCrLf + error;
}

} // namespace

std::optional<ExportFormat> exportFormatFromName(const QString &name)
{
    // Lower-cased first, so "CSV-SJIS" matches too.
    const QString n = name.toLower();
    if (n == u"csv-sjis") return ExportFormat::CsvSjis;
    if (n == u"csv-utf16") return ExportFormat::CsvUtf16;
    if (n == u"csv-utf8") return ExportFormat::CsvUtf8;
    if (n == u"shn") return ExportFormat::Shn;
    if (n == u"lzh") return ExportFormat::Lzh;
    return std::nullopt;
}

QString exportExtension(ExportFormat f)
{
    switch (f) {
    case ExportFormat::Lzh: return QStringLiteral("lzh");
    case ExportFormat::ShnCopy:
    case ExportFormat::Shn: return QStringLiteral("shn");
    // The three CSV formats.
    default: return QStringLiteral("csv");
    }
}

bool hasExtension(const QString &path, const QString &ext)
{
    return QFileInfo(path).suffix().compare(ext, Qt::CaseInsensitive) == 0;
}

RowList allRows(const Rows &rows)
{
    RowList l(rows.size());
    for (size_t i = 0; i < l.size(); ++i) l[i] = int(i);
    return l;
}

ExportResult exportRows(const Rows &rows, const RowList &list, const QString &path, ExportFormat format,
                        const ItemNames &names)
{
    ExportResult r;
    // UTF-16LE is the default; Shn and CsvUtf16 keep it.
    TextEncoding encoding = TextEncoding::Utf16LE;
    bool header = true;
    switch (format) {
    case ExportFormat::Shn: header = false; break;
    case ExportFormat::CsvSjis: encoding = TextEncoding::Cp932; break;
    case ExportFormat::CsvUtf16: break;
    case ExportFormat::CsvUtf8: encoding = TextEncoding::Utf8; break;
    case ExportFormat::Lzh:
    case ExportFormat::ShnCopy: r.error = QStringLiteral("この形式では行を書き出せません。"); return r;
    }
    if (list.empty()) {
        r.error = QStringLiteral("データがありません");
        return r;
    }
    // Every index is checked before the text is built, so a bad index leaves the target untouched.
    for (int i : list)
        if (i < 0 || size_t(i) >= rows.size()) {
            r.error = QStringLiteral("書き出す行の番号が範囲外です: ") + QString::number(i);
            return r;
        }

    // The text is built once; the start of every line is kept so that the
    // places CP932 cannot hold are counted per row.
    QString text;
    // A rough guess of 300 characters a row plus room for the header, to limit reallocations.
    text.reserve(qsizetype(list.size()) * 300 + 1024);
    std::vector<qsizetype> starts;
    if (header) {
        text += joinCommaText(headerFields(names));
        text += kCrLf;
    }
    // Positions before this offset belong to the header line.
    const qsizetype bodyStart = text.size();
    starts.reserve(list.size());
    for (int i : list) {
        starts.push_back(text.size());
        text += FormatRowLine(rows[size_t(i)]);
        text += kCrLf;
    }
    QByteArray bytes;
    if (encoding == TextEncoding::Cp932) {
        QList<qsizetype> bad;
        bytes = encodeCp932(text, &bad);
        qsizetype lastRow = -1;
        for (qsizetype pos : bad) {
            // A bad character in the header sets a flag instead of counting a row.
            if (pos < bodyStart) {
                r.unmappableHeader = true;
                continue;
            }
            // The starts ascend, so upper_bound minus one is the row holding pos. With starts {10,
            // 50, 90}, pos 60 gives upper_bound at 90 (index 2), so row 1.
            const qsizetype row = std::upper_bound(starts.begin(), starts.end(), pos) - starts.begin() - 1;
            // Bad positions that follow each other in the same row count that row once.
            if (row != lastRow) {
                ++r.unmappableRows;
                lastRow = row;
            }
        }
    } else {
        bytes = encodeText(text, encoding);
    }
    QString error;
    if (!writeFileAtomic(path, bytes, &error)) {
        r.error = writeFailure(path, error);
        return r;
    }
    r.ok = true;
    r.rows = int(list.size());
    return r;
}

ExportResult backupDataFolder(const QString &dataDir, const QString &dataFile, const Rows &rows,
                              const QString &path, ExportFormat format, const ItemNames &names)
{
    ExportResult r;
    if (format == ExportFormat::Lzh) {
        TplArchieverLZH archiver;
        const TplArchieverLZH::Result a = archiver.PackFiles(dataDir, path);
        r.ok = a.ok;
        r.error = a.message;
        return r;
    }
    if (format == ExportFormat::ShnCopy || format == ExportFormat::Shn) {
        // Copying the data file onto itself is refused before it is read, and refusedTarget lets
        // the caller warn instead of reporting an error.
        if (sameFile(dataFile, path)) {
            r.error = QStringLiteral("保存元ファイルと保存先ファイルが同じです");
            r.refusedTarget = true;
            return r;
        }
        const FileBytes src = readFileBytes(dataFile);
        if (!src.ok()) {
            r.error = QStringLiteral("データファイルを読み込めませんでした。\r\n") + dataFile + kCrLf + src.error;
            return r;
        }
        QString error;
        if (!writeFileAtomic(path, src.bytes, &error)) {
            r.error = writeFailure(path, error);
            return r;
        }
        r.ok = true;
        // The row count comes from the loaded collection, not from the copied bytes.
        r.rows = int(rows.size());
        return r;
    }
    // The CSV formats write the whole collection in stored order.
    return exportRows(rows, allRows(rows), path, format, names);
}

QString exportDoneMessage(const ExportResult &r)
{
    QString text = QStringLiteral("保存しました");
    // The note about replaced characters is added only when CP932 replaced something in some row
    // or in the header.
    if (r.unmappableRows > 0 || r.unmappableHeader) {
        text += QStringLiteral("\r\n\r\nShift-JIS で表せない文字を「?」に置き換えました（")
                + QString::number(r.unmappableRows) + QStringLiteral("件");
        if (r.unmappableHeader) text += QStringLiteral("と見出し行");
        text += QStringLiteral("）。すべての文字を残すには UNICODE か UTF8 で保存してください。");
    }
    return text;
}

} // namespace korvel
