#include "Inport.h"

#include "BookCode.h"
#include "Cp932.h"
#include "CsvReader.h"
#include "DataFileLock.h"
#include "ItemNames.h"
#include "KindCode.h"
#include "Lzh.h"
#include "RowLine.h"
#include "TextFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <unordered_map>

namespace korvel {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Line fields (from 0) of the eight duplicate-check items, in key order:
// ISBN, Title, Volume, Author1, Publication, Labels, Size, Edition.
constexpr std::array<int, 8> kCheckFields{0, 1, 4, 5, 12, 13, 15, 28};
// Month and day fields that get a leading zero.
constexpr std::array<int, 20> kTwoDigitFields{26, 27, 30, 31, 33, 34, 44, 45, 48, 49,
                                              51, 52, 54, 55, 57, 58, 60, 61, 63, 64};

// The value of line field `field` as the entry window stores it: trimmed,
// the double quote and comma replaced, a line break inside (a cell of a
// spreadsheet) kept as "$$" in the multi-line items and as a space in the
// others.
QString storedField(int field, const QString &v)
{
    return encodeEntryValue(field + 1, v);
}

// Cells a record of each format has: a current-format line is 71 fields,
// of which the last three are always empty and a spreadsheet drops them
// with its empty columns; a first-version line is 17 or 37.
constexpr int kOldMinCells = 17;
constexpr int kOldMaxCells = 37;

// Whether a spreadsheet record has the cells of its format. Empty cells
// past the last field (the rest of a sheet's used columns) do not count.
bool hasFormatCells(const QStringList &cells, bool old)
{
    qsizetype n = cells.size();
    const int most = old ? kOldMaxCells : kLineFields;
    while (n > most && cells[n - 1].isEmpty()) --n;
    return n >= (old ? kOldMinCells : kMinLineFields) && n <= most;
}

bool allEmpty(const QStringList &cells)
{
    return std::all_of(cells.begin(), cells.end(), [](const QString &c) { return c.trimmed().isEmpty(); });
}

// The key parts are joined with a character no stored value holds, so
// "AB"+"C" never equals "A"+"BC".
constexpr QChar kKeySeparator(0x0001);

// `value(field)` gives the text of a line field (counted from 0), from a
// line's fields or from a stored row alike.
template <class Value>
QString duplicateKey(const std::array<bool, 8> &on, Value value)
{
    QString key;
    for (size_t k = 0; k < kCheckFields.size(); ++k) {
        if (!on[k]) continue;
        QString v = value(kCheckFields[k]);
        if (k == 0) {
            // Every form of an ISBN is one book; other codes by their text
            // without hyphens.
            QString book = BookIdentity(v);
            if (book.isEmpty())
                v.remove(QLatin1Char('-'));
            else
                v = std::move(book);
        }
        key += v;
        key += kKeySeparator;
    }
    return key;
}

QString keyOfFields(const QStringList &f, const std::array<bool, 8> &on)
{
    return duplicateKey(on, [&](int field) { return f.value(field); });
}

QString keyOfRow(const TBase &row, const std::array<bool, 8> &on)
{
    return duplicateKey(on, [&](int field) { return row.itemString(field + 1); });
}

// The duplicate index: each key's rows in ascending order, so the first
// equal row in collection order is the front. Replaced rows move to the
// key of their new content.
class DuplicateIndex {
public:
    void add(const QString &key, int row)
    {
        std::vector<int> &v = m_rows[key];
        v.insert(std::upper_bound(v.begin(), v.end(), row), row);
    }
    void remove(const QString &key, int row)
    {
        auto it = m_rows.find(key);
        if (it == m_rows.end()) return;
        auto &v = it.value();
        auto pos = std::lower_bound(v.begin(), v.end(), row);
        if (pos != v.end() && *pos == row) v.erase(pos);
    }
    int first(const QString &key) const
    {
        auto it = m_rows.constFind(key);
        return it == m_rows.cend() || it->empty() ? -1 : it->front();
    }
    void reserve(qsizetype n) { m_rows.reserve(n); }

private:
    QHash<QString, std::vector<int>> m_rows;
};

QString cutDate(const QString &s, int part)
{
    switch (part) {
    case 0: return s.mid(0, 4);
    case 1: return s.mid(5, 2);
    default: return s.mid(8, 2);
    }
}

// With the duplicate check the three counts are always told, so that a
// file of duplicates is not mistaken for an empty one.
QString countText(const InportResult &r, bool checked)
{
    QString t = QString::number(r.appended) + QStringLiteral("件を追加");
    if (checked) {
        t += QStringLiteral("、") + QString::number(r.replaced) + QStringLiteral("件を上書き、")
             + QString::number(r.skipped) + QStringLiteral("件を重複のためスキップ");
    } else if (r.replaced) {
        t += QStringLiteral("、") + QString::number(r.replaced) + QStringLiteral("件を上書き");
    }
    return t + QStringLiteral("しました。");
}

} // namespace

InportOptions inportOptionsFor(const QString &dataDir, bool old)
{
    InportOptions o;
    o.settings = readImportSettings(dataDir);
    o.old = old;
    o.dataDir = dataDir;
    const ItemNames names = ItemNames::read(dataDir);
    o.isbnName = names.itemName(ISBN);
    o.editionName = names.itemName(Edition);
    o.singleVolumeMarker = names.singleVolumeMarker();
    const EntryDefaults e = readEntryDefaults(dataDir);
    o.purachaseSet = e.purachaseSet;
    o.taxSet = e.taxSet;
    o.readSet = e.readSet;
    return o;
}

QStringList convertOldLine(const QStringList &old, const QString &editionName)
{
    const bool longForm = old.size() > 17;
    auto at = [&](int i) { return old.value(i); };
    auto longAt = [&](int i) { return longForm ? old.value(i) : QString(); };
    QStringList f(70);
    f[0] = longAt(20);
    f[1] = at(1);
    f[2] = at(2);
    f[3] = longAt(19);
    f[4] = longAt(18);
    f[5] = at(3);
    f[6] = at(4);
    f[9] = at(5);
    f[10] = at(6);
    f[11] = at(7);
    f[12] = at(9);
    f[13] = at(10);
    f[14] = at(11);
    f[15] = at(8);
    f[16] = longAt(32);
    f[17] = at(15);
    f[18] = at(16);
    if (longForm) {
        const QString p = old.value(22);
        f[20] = p == u"1" ? QStringLiteral("購入") : p == u"0" ? QStringLiteral("未購入") : QStringLiteral("その他");
        const QString r = old.value(36);
        f[46] = r == u"1" ? QStringLiteral("既読") : QStringLiteral("未読");
    }
    f[21] = longAt(23);
    f[22] = longAt(24);
    f[23] = longAt(25);
    f[24] = longAt(26);
    for (int part = 0; part < 3; ++part) {
        f[25 + part] = cutDate(longAt(27), part);
        f[29 + part] = cutDate(longAt(29), part);
        f[32 + part] = cutDate(longAt(30), part);
        f[53 + part] = cutDate(longAt(35), part);
    }
    // An edition number gets the edition's name; no number stays empty.
    const QString edition = longAt(28).trimmed();
    f[28] = edition.isEmpty() ? QString() : edition + editionName;
    f[35] = longAt(21);
    f[36] = longAt(31);
    f[38] = longAt(33);
    f[39] = longAt(34);
    f[67] = longAt(13);
    for (qsizetype i = 0; i < f.size(); ++i) f[i] = storedField(int(i), f[i]);
    return f;
}

QStringList normaliseInportFields(QStringList f, const InportOptions &o,
                                  const std::function<std::pair<QString, QString>(const QString &)> &decodeKind)
{
    while (f.size() < kLineFields) f.append(QString());
    // Trimmed first, so that a cell holding only spaces counts as empty.
    for (qsizetype i = 0; i < f.size(); ++i) f[i] = storedField(int(i), f[i]);
    if (f[4].isEmpty()) f[4] = o.singleVolumeMarker;
    if (!f[10].isEmpty() && decodeKind) {
        const auto [content, form] = decodeKind(f[10]);
        if (f[11].isEmpty()) f[11] = content;
        if (f[15].isEmpty()) f[15] = form;
    }
    if (f[20].isEmpty()) f[20] = o.purachaseSet;
    if (f[22].isEmpty()) f[22] = o.taxSet;
    if (f[24].isEmpty()) f[24] = o.taxSet;
    if (f[46].isEmpty()) f[46] = o.readSet;
    f[40].clear();
    for (int i : kTwoDigitFields)
        if (!f[i].isEmpty() && f[i].size() < 2) f[i].prepend(QLatin1Char('0'));
    for (qsizetype i = 0; i < f.size(); ++i) f[i] = storedField(int(i), f[i]);
    return f;
}

bool readsAsSpreadsheetCsv(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix();
    return suffix.compare(u"csv", Qt::CaseInsensitive) == 0 || suffix.compare(u"txt", Qt::CaseInsensitive) == 0;
}

namespace {

// A spreadsheet file without a byte-order mark: LibreOffice writes UTF-8
// without one by default. Bytes that are valid UTF-8 beyond ASCII are read
// as UTF-8 (Shift-JIS text practically never is); anything else as the
// program reads files without a mark.
DecodedText readSheetText(const QString &path)
{
    const FileBytes f = readFileBytes(path);
    if (!f.ok() || !f.exists)
        return readTextFile(path);
    DecodedText t = decodeText(f.bytes);
    if (t.encoding != TextEncoding::Cp932)
        return t;
    const bool beyondAscii = std::any_of(f.bytes.cbegin(), f.bytes.cend(), [](char c) { return uchar(c) >= 0x80; });
    if (!beyondAscii)
        return t;
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(f.bytes);
    if (utf8.hasError())
        return t;
    t.text = text;
    t.encoding = TextEncoding::Utf8;
    t.decodeError = false;
    t.badLines.clear();
    return t;
}

} // namespace

InportResult Inport(Collection &collection, const QString &path, const InportOptions &o, const InportProgress &progress)
{
    InportResult r;
    const DecodedText file = readsAsSpreadsheetCsv(path) ? readSheetText(path) : readTextFile(path);
    if (!file.readError.isEmpty()) {
        r.outcome = InportResult::Outcome::ReadFailed;
        r.message = QStringLiteral("ファイルを読み込めませんでした。\r\n") + path + kCrLf + file.readError;
        return r;
    }
    if (!file.exists) {
        r.outcome = InportResult::Outcome::NotFound;
        return r;
    }
    if (collection.isReadOnly()) {
        r.outcome = InportResult::Outcome::WriteFailed;
        r.message = collection.readOnlyReason();
        return r;
    }
    // A spreadsheet file is read record by record (a quoted cell may span
    // lines); any other file line by line in the data file's comma text.
    const bool sheet = readsAsSpreadsheetCsv(path);
    const QList<QStringList> records = sheet ? readCsvRecords(file.text) : QList<QStringList>();
    const QStringList lines = sheet ? QStringList() : splitLines(file.text);
    const int total = int(sheet ? records.size() : lines.size());
    r.lines = total;

    const Rows &stored = collection.rows();
    const int storedCount = int(stored.size());
    std::array<bool, 8> on = o.settings.compare;
    // With no item chosen there is nothing to compare: no line is a
    // duplicate (rather than every line being one of the first row).
    const bool check = o.settings.check && std::any_of(on.begin(), on.end(), [](bool b) { return b; });
    DuplicateIndex index;
    if (check) {
        index.reserve(storedCount + lines.size());
        for (int i = 0; i < storedCount; ++i) index.add(keyOfRow(stored[size_t(i)], on), i);
    }

    // The change is staged: rows appended and rows replaced (by index,
    // the latest line wins), stored together at the end.
    Rows appended;
    std::unordered_map<int, TBase> replaced;
    auto rowAt = [&](int i) -> const TBase & {
        if (i >= storedCount) return appended[size_t(i - storedCount)];
        auto it = replaced.find(i);
        return it != replaced.end() ? it->second : stored[size_t(i)];
    };
    QHash<QString, std::pair<QString, QString>> kindCache;
    auto decodeKind = [&](const QString &code) {
        auto it = kindCache.constFind(code);
        if (it != kindCache.cend()) return *it;
        const KindCodeNames n = KindCDSet(o.dataDir, code);
        return *kindCache.insert(code, {n.content, n.form});
    };

    auto badLine = [&](int i) {
        r.outcome = InportResult::Outcome::BadLine;
        r.failedLine = i + 1;
    };
    bool stopped = false;
    for (int i = 0; i < total; ++i) {
        const QStringList fields = sheet ? records[i] : splitCommaText(lines[i]);
        const bool header = i == 0 && !fields.isEmpty() && fields.first() == o.isbnName;
        // An empty line; in a sheet also a row whose cells are all empty.
        const bool empty = sheet ? allEmpty(fields) : lines[i].trimmed().isEmpty();
        if (!header && !empty) {
            if (sheet && !hasFormatCells(fields, o.old)) {
                badLine(i);
                break;
            }
            QStringList converted;
            if (o.old) {
                converted = convertOldLine(fields, o.editionName);
            } else if (fields.size() >= kMinLineFields) {
                converted = normaliseInportFields(fields, o, decodeKind);
            }
            std::optional<TBase> row;
            if (!converted.isEmpty()) row = ParseRowLine(joinCommaText(converted), 0);
            if (!row) {
                badLine(i);
                break;
            }
            const QString key = check ? keyOfFields(converted, on) : QString();
            const int dup = check ? index.first(key) : -1;
            if (dup < 0) {
                row->BRNO = storedCount + int(appended.size());
                if (check) index.add(key, row->BRNO);
                appended.push_back(std::move(*row));
            } else if (o.settings.overWrite) {
                // A current-format line replaces the row as it is written
                // in the file, its user category included; a sheet's cells
                // only take the stored form of quotes, commas and line
                // breaks.
                std::optional<TBase> over;
                if (o.old) {
                    over = std::move(row);
                } else if (sheet) {
                    QStringList cells = fields;
                    for (qsizetype k = 0; k < cells.size(); ++k) cells[k] = encodeFieldValue(int(k) + 1, cells[k]);
                    over = ParseRowLine(joinCommaText(cells), dup);
                } else {
                    over = ParseRowLine(lines[i], dup);
                }
                if (!over) {
                    badLine(i);
                    break;
                }
                over->BRNO = dup;
                index.remove(keyOfRow(rowAt(dup), on), dup);
                index.add(keyOfRow(*over, on), dup);
                if (dup >= storedCount) {
                    appended[size_t(dup - storedCount)] = std::move(*over);
                } else {
                    replaced[dup] = std::move(*over);
                }
            } else {
                ++r.skipped;
            }
        }
        if (progress && !progress(i + 1, total)) {
            stopped = i + 1 < total;
            if (stopped) break;
        }
    }
    if (stopped && r.outcome == InportResult::Outcome::Done) r.outcome = InportResult::Outcome::Stopped;

    std::vector<std::pair<int, QString>> replacedLines;
    replacedLines.reserve(replaced.size());
    for (const auto &[i, row] : replaced) replacedLines.emplace_back(i, FormatRowLine(row));
    std::sort(replacedLines.begin(), replacedLines.end());
    QStringList appendedLines;
    appendedLines.reserve(qsizetype(appended.size()));
    for (const TBase &row : appended) appendedLines.append(FormatRowLine(row));

    if (!appendedLines.isEmpty() || !replacedLines.empty()) {
        if (!collection.ImportRows(replacedLines, appendedLines)) {
            r.outcome = InportResult::Outcome::WriteFailed;
            r.appended = r.replaced = 0;
            r.message = QStringLiteral("インポートしたデータを保存できませんでした。データは変更されていません。\r\n") + path;
            return r;
        }
    }
    r.appended = int(appendedLines.size());
    r.replaced = int(replacedLines.size());
    switch (r.outcome) {
    case InportResult::Outcome::BadLine:
        r.message = path + kCrLf + QString::number(r.failedLine) + QStringLiteral("番目のデータを確認してください")
                    + QStringLiteral("\r\n\r\nこの行より前の") + countText(r, check);
        break;
    case InportResult::Outcome::Stopped:
        r.message = QStringLiteral("インポートを中止しました。中止までの") + countText(r, check);
        break;
    default: r.message = countText(r, check); break;
    }
    return r;
}

CollectionCheck checkCollectionFile(const QString &path, qint64 chunkBytes)
{
    CollectionCheck c;
    const QFileInfo info(path);
    QFile f(path);
    if (!info.isFile()) {
        c.readError = QStringLiteral("通常のファイルではありません。");
        return c;
    }
    // The reader refuses what it would not load.
    if (info.size() > maxReadBytes()) {
        c.readError = QStringLiteral("ファイルが大きすぎます（上限 %1 MB）").arg(maxReadBytes() / (1024 * 1024));
        return c;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        c.readError = f.errorString();
        return c;
    }
    chunkBytes = std::max<qint64>(chunkBytes, 1);

    // The byte-order mark decides, as when the data file is loaded.
    QByteArray carry = f.read(3);
    std::optional<QStringDecoder> unicode;
    const auto *u = reinterpret_cast<const uchar *>(carry.constData());
    if (carry.size() >= 3 && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF) {
        unicode.emplace(QStringConverter::Utf8);
        carry.remove(0, 3);
    } else if (carry.size() >= 2 && u[0] == 0xFF && u[1] == 0xFE) {
        unicode.emplace(QStringConverter::Utf16LE);
        carry.remove(0, 2);
    } else if (carry.size() >= 2 && u[0] == 0xFE && u[1] == 0xFF) {
        unicode.emplace(QStringConverter::Utf16BE);
        carry.remove(0, 2);
    }

    QString line;
    bool afterCr = false;
    int position = 0;
    bool failed = false;
    auto endLine = [&] {
        const int here = position++;
        if (line.isEmpty()) return;
        if (!ParseRowLine(line, c.rows)) {
            failed = true;
            c.failedLine = here;
            c.failedText = line.left(200);
            return;
        }
        ++c.rows;
        line.clear();
    };
    // Lines break at CR LF, a lone CR or a lone LF, across chunks too.
    auto feed = [&](QStringView text) {
        qsizetype start = 0;
        for (qsizetype i = 0; i < text.size() && !failed; ++i) {
            const char16_t ch = text[i].unicode();
            if (ch == u'\n' && afterCr) {
                afterCr = false;
                start = i + 1;
                continue;
            }
            afterCr = false;
            if (ch != u'\r' && ch != u'\n') continue;
            line += text.mid(start, i - start);
            endLine();
            start = i + 1;
            afterCr = ch == u'\r';
        }
        if (!failed && start < text.size()) line += text.mid(start);
        if (!failed && line.size() > kMaxCheckedLine) {
            failed = true;
            c.failedLine = position;
            c.failedText = line.left(200);
        }
    };

    QByteArray chunk;
    while (!failed) {
        chunk.resize(qsizetype(chunkBytes));
        const qint64 n = f.read(chunk.data(), chunkBytes);
        if (n < 0) {
            c.readError = f.errorString();
            return c;
        }
        chunk.truncate(qsizetype(n));
        const bool end = n == 0;
        if (unicode) {
            const QString text = unicode->decode(carry + chunk);
            feed(text);
            carry.clear();
        } else {
            // Code page 932 never uses CR or LF as the second byte of a
            // character: a chunk cut after the last of them decodes alone.
            carry += chunk;
            qsizetype cut = end ? carry.size() : std::max(carry.lastIndexOf('\n'), carry.lastIndexOf('\r')) + 1;
            if (cut == 0 && carry.size() > 2 * kMaxCheckedLine) cut = carry.size(); // refused as too long below
            if (cut > 0) {
                feed(decodeCp932(QByteArrayView(carry.constData(), cut)));
                carry.remove(0, cut);
            }
        }
        if (end) break;
    }
    if (!failed) endLine();
    c.ok = !failed;
    return c;
}

namespace {
constexpr int kRestoreLockWaitMs = 10000;
} // namespace

RestoreResult restoreBackup(const QString &archive, const QString &dataDir, const std::function<bool(int, int)> &progress)
{
    RestoreResult r;
    const QString dataFileName = QStringLiteral("BaseData.dat");
    StagedArchive staged;
    if (!staged.stage(archive, dataDir, progress)) {
        switch (staged.result().outcome) {
        case UnpackOutcome::NoSpace: r.outcome = RestoreResult::Outcome::NoSpace; break;
        case UnpackOutcome::WriteFailed: r.outcome = RestoreResult::Outcome::WriteFailed; break;
        case UnpackOutcome::Stopped: r.outcome = RestoreResult::Outcome::Stopped; break;
        default: r.outcome = RestoreResult::Outcome::Refused; break;
        }
        r.message = staged.result().error;
        return r;
    }
    // A backup of a collection holds its data file, and the file must be
    // one the program can open, whole: anything else would replace the
    // collection by something that is none.
    const QString stagedData = staged.stagedFile(dataFileName);
    if (stagedData.isEmpty()) {
        r.message = QStringLiteral("このアーカイブにはデータファイル「BaseData.dat」がないため、バックアップとして復元できません。"
                                   "何も書き込んでいません。\r\n")
                    + archive;
        return r;
    }
    const CollectionCheck check = checkCollectionFile(stagedData);
    if (!check.ok) {
        r.message = QStringLiteral("アーカイブのデータファイル「BaseData.dat」をデータとして読み込めないため、復元しません。"
                                   "何も書き込んでいません。\r\n")
                    + archive + kCrLf
                    + (check.readError.isEmpty() ? QString::number(check.failedLine)
                                                       + QStringLiteral("番目のデータを確認してください\r\n\r\n") + check.failedText
                                                 : check.readError);
        return r;
    }

    // The lock every change of the data file holds from reading it to
    // renaming the new file over it: an append that is writing finishes
    // before the restore replaces the file, and one that starts meanwhile
    // waits and then finds the restored file changed.
    // A restore waits longer than a change: it comes once, after minutes
    // of preparation, and an append holds the lock for moments.
    const QString dataFile = QDir(dataDir).filePath(dataFileName);
    DataFileLock lock(dataFile);
    // Where no lock file can be made (a read-only folder) the moves report.
    if (lock.lock(kRestoreLockWaitMs) == DataFileLock::Outcome::Busy) {
        r.outcome = RestoreResult::Outcome::Busy;
        r.message = QStringLiteral("データファイルが他の処理で使用中のため、復元できませんでした。何も書き込んでいません。\r\n") + dataFile
                    + QStringLiteral("\r\nしばらくしてからやり直してください。");
        return r;
    }
    const QString keep = QStringLiteral("Restore-before-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (!staged.commit(keep)) {
        r.outcome = RestoreResult::Outcome::WriteFailed;
        r.message = staged.result().error;
        return r;
    }
    // The restored file carries the archive's time; as a change of the
    // collection it gets the time of the restore, the stamp every copy of
    // the program compares before its next change.
    ::utimensat(AT_FDCWD, QFile::encodeName(dataFile).constData(), nullptr, 0);
    lock.unlock();

    r.ok = true;
    r.outcome = RestoreResult::Outcome::Done;
    r.written = staged.result().written;
    r.files = int(r.written.size());
    r.keptIn = staged.result().keptIn;
    r.rows = check.rows;
    r.message = QString::number(r.files) + QStringLiteral("個のファイルを復元しました。");
    if (!r.keptIn.isEmpty())
        r.message += QStringLiteral("\r\n置き換える前のファイルはデータフォルダ内の「") + r.keptIn + QStringLiteral("」フォルダに残しました。");
    return r;
}

} // namespace korvel
