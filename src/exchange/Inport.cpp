#include "Inport.h"

#include "BookCode.h"
#include "ItemNames.h"
#include "KindCode.h"
#include "Lzh.h"
#include "RowLine.h"
#include "TextFile.h"

#include <QFileInfo>
#include <QHash>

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

QString trimmedField(QString v)
{
    v.replace(QLatin1Char('"'), QChar(0x201D)).replace(QLatin1Char(','), QChar(0xFF0C));
    qsizetype b = 0, e = v.size();
    while (b < e && v[b].unicode() <= 0x20) ++b;
    while (e > b && v[e - 1].unicode() <= 0x20) --e;
    return (b == 0 && e == v.size()) ? v : v.mid(b, e - b);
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

QString countText(const InportResult &r)
{
    QString t = QString::number(r.appended) + QStringLiteral("件を追加");
    if (r.replaced) t += QStringLiteral("、") + QString::number(r.replaced) + QStringLiteral("件を上書き");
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
    for (QString &v : f) v = trimmedField(v);
    return f;
}

QStringList normaliseInportFields(QStringList f, const InportOptions &o,
                                  const std::function<std::pair<QString, QString>(const QString &)> &decodeKind)
{
    while (f.size() < kLineFields) f.append(QString());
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
    for (QString &v : f) v = trimmedField(v);
    return f;
}

InportResult Inport(Collection &collection, const QString &path, const InportOptions &o, const InportProgress &progress)
{
    InportResult r;
    const DecodedText file = readTextFile(path);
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
    const QStringList lines = splitLines(file.text);
    r.lines = int(lines.size());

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

    bool stopped = false;
    for (int i = 0; i < int(lines.size()); ++i) {
        const QString &line = lines[i];
        QStringList fields = splitCommaText(line);
        const bool header = i == 0 && !fields.isEmpty() && fields.first() == o.isbnName;
        if (header) {
            ++r.skipped;
        } else if (!line.trimmed().isEmpty()) {
            QStringList converted;
            if (o.old) {
                converted = convertOldLine(fields, o.editionName);
            } else if (fields.size() >= kMinLineFields) {
                converted = normaliseInportFields(fields, o, decodeKind);
            }
            std::optional<TBase> row;
            if (!converted.isEmpty()) row = ParseRowLine(joinCommaText(converted), 0);
            if (!row) {
                r.outcome = InportResult::Outcome::BadLine;
                r.failedLine = i + 1;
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
                // in the file, its user category included.
                std::optional<TBase> over = o.old ? std::move(row) : ParseRowLine(line, dup);
                if (!over) {
                    r.outcome = InportResult::Outcome::BadLine;
                    r.failedLine = i + 1;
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
        if (progress && !progress(i + 1, int(lines.size()))) {
            stopped = i + 1 < int(lines.size());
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
                    + QStringLiteral("\r\n\r\nこの行より前の") + countText(r);
        break;
    case InportResult::Outcome::Stopped:
        r.message = QStringLiteral("インポートを中止しました。中止までの") + countText(r);
        break;
    default: r.message = countText(r); break;
    }
    return r;
}

RestoreResult restoreBackup(const QString &archive, const QString &dataDir)
{
    RestoreResult r;
    const UnpackResult u = unpackArchive(archive, dataDir);
    r.ok = u.ok;
    r.files = int(u.written.size());
    r.message = u.ok ? QString::number(r.files) + QStringLiteral("個のファイルを復元しました。") : u.error;
    return r;
}

} // namespace korvel
