#include "Collection.h"

#include "Settings.h"
#include "Prompts.h"
#include "TextFile.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <sys/stat.h>
#include <algorithm>
#include <memory>

namespace korvel {

namespace {

const QString kDataFileName = QStringLiteral("BaseData.dat");
const QString kUndoFileName = QStringLiteral("Undo.dat");
const QString kCrLf = QStringLiteral("\r\n");

} // namespace

// The data file as read by a change: the raw bytes, decoded and split into
// lines only when a change needs them. An append to a UTF-16LE file adds
// its bytes to the raw file, so the most common change costs little more
// than reading and writing the file.
class DataFileText {
public:
    explicit DataFileText(const QString &path)
    {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) m_bytes = f.readAll();
        m_utf16le = m_bytes.size() >= 2 && uchar(m_bytes[0]) == 0xFF && uchar(m_bytes[1]) == 0xFE
                    && m_bytes.size() % 2 == 0;
    }

    // Non-empty lines on disk, counted without building them.
    int countLines()
    {
        if (m_lines) return int(m_lines->size());
        const QStringView text = view();
        int count = 0;
        bool inLine = false;
        for (QChar c : text) {
            const bool brk = c == QLatin1Char('\r') || c == QLatin1Char('\n');
            if (!brk && !inLine) ++count;
            inLine = !brk;
        }
        return count;
    }

    QStringList &lines()
    {
        if (!m_lines) {
            m_lines.emplace();
            forEachLine(view(), [&](QStringView l) {
                if (!l.isEmpty()) m_lines->append(l.toString());
            });
        }
        return *m_lines;
    }

    void appendLine(const QString &line) { m_appended.append(line); }

    QByteArray output()
    {
        if (!m_lines && m_utf16le) {
            QByteArray out = m_bytes;
            QString tail;
            const QStringView text = view();
            if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')) && !text.endsWith(QLatin1Char('\r')))
                tail += kCrLf;
            for (const QString &l : m_appended) tail += l + kCrLf;
            out.append(reinterpret_cast<const char *>(tail.utf16()), tail.size() * 2);
            return out;
        }
        QStringList all = lines();
        all += m_appended;
        QString text;
        qsizetype total = 0;
        for (const QString &l : all) total += l.size() + 2;
        text.reserve(total);
        for (const QString &l : all) {
            text += l;
            text += kCrLf;
        }
        return encodeText(text, TextEncoding::Utf16LE);
    }

private:
    QStringView view()
    {
        if (m_utf16le)
            return QStringView(reinterpret_cast<const char16_t *>(m_bytes.constData() + 2), (m_bytes.size() - 2) / 2);
        if (!m_decoded) m_decoded = decodeText(m_bytes).text;
        return *m_decoded;
    }

    QByteArray m_bytes;
    bool m_utf16le = false;
    std::optional<QString> m_decoded;
    std::optional<QStringList> m_lines;
    QStringList m_appended;
};

namespace {

// A line to store must stay one line of the file.
bool isBrokenLine(const QString &line)
{
    return line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n'));
}

bool samePath(const QString &a, const QString &b)
{
    if (a == b) return true;
    const QFileInfo fa(a), fb(b);
    if (fa.exists() && fb.exists()) return fa.canonicalFilePath() == fb.canonicalFilePath();
    return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

// Passes messages on and counts them.
class CountingPrompts : public Prompts {
public:
    explicit CountingPrompts(Prompts &inner) : m_inner(inner) {}
    int count = 0;
    void warning(const QString &t) override { ++count; m_inner.warning(t); }
    void information(const QString &t) override { ++count; m_inner.information(t); }
    void error(const QString &t) override { ++count; m_inner.error(t); }
    bool confirmYesNo(const QString &t) override { ++count; return m_inner.confirmYesNo(t); }
    Answer confirmYesNoCancel(const QString &t) override { ++count; return m_inner.confirmYesNoCancel(t); }
    bool confirmOkCancel(const QString &t) override { ++count; return m_inner.confirmOkCancel(t); }

private:
    Prompts &m_inner;
};

} // namespace

FileStampInfo fileStampInfo(const QString &path)
{
    FileStampInfo s;
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0) return s;
    s.exists = true;
    s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    s.size = qint64(st.st_size);
    s.inode = quint64(st.st_ino);
    s.text = QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec).toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    return s;
}

QString FileStamp(const QString &path) { return fileStampInfo(path).text; }

LoadResult readRowFile(const QString &path, Rows &rows, const LookupDefaults *defaults)
{
    LoadResult r;
    const DecodedText t = readTextFile(path);
    r.exists = t.exists;
    r.encoding = t.encoding;
    // A rough count keeps the vector from reallocating on large files.
    rows.reserve(rows.size() + size_t(t.text.size() / 200));
    int index = 0;
    forEachLine(t.text, [&](QStringView line) {
        if (line.isEmpty()) return;
        ++r.lineCount;
        if (!r.ok) return; // keep counting lines only
        std::optional<TBase> row = ParseRowLine(line, int(rows.size()), defaults);
        if (!row) {
            r.ok = false;
            r.failedLine = index;
            r.failedText = line.toString();
            return;
        }
        rows.push_back(std::move(*row));
        ++index;
    });
    return r;
}

bool WriteRowFile(const Rows &rows, const RowList *list, const QString &path,
                  const QString &encodingName, bool header, QString *error,
                  const QStringList *headerFields)
{
    const size_t count = list ? list->size() : rows.size();
    if (count == 0) return true; // nothing written, an existing file stays as it is
    QString text;
    text.reserve(qsizetype(count) * 256);
    if (header && headerFields) {
        text += joinCommaText(*headerFields);
        text += kCrLf;
    }
    for (size_t i = 0; i < count; ++i) {
        text += FormatRowLine(rows[list ? size_t((*list)[i]) : i]);
        text += kCrLf;
    }
    return writeFileAtomic(path, encodeText(text, encodingFromName(encodingName)), error);
}

bool AppendLine(const QString &path, const QString &line)
{
    QStringList lines = readLines(path);
    lines.append(line);
    return writeLines(path, lines);
}

bool ReplaceLine(const QString &path, const QString &line, int index)
{
    QStringList lines = readLines(path);
    if (index < 0 || index >= lines.size()) return false;
    lines[index] = line;
    return writeLines(path, lines);
}

bool DeleteLine(const QString &path, int index)
{
    QStringList lines = readLines(path);
    if (index < 0 || index >= lines.size()) return false;
    lines.removeAt(index);
    return writeLines(path, lines);
}

bool ConvertToUnicode(const QString &path)
{
    return convertFileToUnicode(path);
}

// ---------------------------------------------------------------------------

Collection::Collection(Prompts &prompts, QObject *parent) : QObject(parent), m_prompts(prompts) {}

void Collection::setDataDir(const QString &dir)
{
    m_dataDir = dir;
    m_activePath = dataFilePath();
}

QString Collection::dataFilePath() const { return QDir(m_dataDir).filePath(kDataFileName); }
QString Collection::undoFilePath() const { return QDir(m_dataDir).filePath(kUndoFileName); }

void Collection::setActivePath(const QString &path) { m_activePath = path; }
void Collection::resetActivePath() { m_activePath = dataFilePath(); }

bool Collection::isDownloadActive() const
{
    return !m_downloadPath.isEmpty() && samePath(m_activePath, m_downloadPath);
}

LookupDefaults Collection::lookupDefaults() const
{
    return readLookupDefaults(m_dataDir, QDate::currentDate());
}

void Collection::refreshStamp()
{
    m_stamp = fileStampInfo(m_activePath);
    emit stampChanged(m_stamp.text);
}

void Collection::reload()
{
    if (m_reload)
        m_reload();
    else
        LoadCollection();
}

LoadResult Collection::LoadCollection()
{
    m_rows.clear();
    m_rows.shrink_to_fit();
    emit rowsReset();
    LookupDefaults defaults;
    const bool download = isDownloadActive();
    if (download) defaults = lookupDefaults();
    LoadResult r = readRowFile(m_activePath, m_rows, download ? &defaults : nullptr);
    m_lastEncoding = r.encoding;
    refreshStamp();
    if (!r.ok) {
        m_prompts.error(QStringLiteral("エラーが発生しました\r\n") + m_activePath + kCrLf
                        + QString::number(r.failedLine) + QStringLiteral("番目のデータを確認してください")
                        + QStringLiteral("\r\n\r\n") + r.failedText);
    }
    return r;
}

LoadResult Collection::LoadDownloadRows()
{
    m_downloadRows.clear();
    LookupDefaults defaults = lookupDefaults();
    LoadResult r = readRowFile(m_downloadPath, m_downloadRows, &defaults);
    if (!r.ok) {
        m_prompts.error(QStringLiteral("エラーが発生しました\r\n") + QString::number(r.lineCount)
                        + QStringLiteral("件中") + QString::number(r.failedLine + 1)
                        + QStringLiteral("件目") + kCrLf + QStringLiteral("読込に失敗しまし")
                        + QStringLiteral("\r\n\r\n") + r.failedText);
    }
    return r;
}

bool Collection::CheckFreshness()
{
    if (fileStampInfo(m_activePath).sameAs(m_stamp)) return false;
    m_prompts.error(QStringLiteral("最新のデータが存在します。\r\n現在の処理を中止し、最新のデータを表示します。"));
    reload();
    return true;
}

bool Collection::RecoverDataFile(const Rows &rows, const QString &path)
{
    m_prompts.error(QStringLiteral("物理データが消えています。\r\n現在メモリに読み込まれているデータより復旧します。"));
    QString error;
    if (rows.empty() || !WriteRowFile(rows, nullptr, path, QStringLiteral("UNICODE"), false, &error)) {
        m_prompts.error(QStringLiteral("復旧に失敗しました。\r\nバックアップファイルがない場合復旧できません。"));
        return false;
    }
    m_prompts.information(QStringLiteral("復旧が完了しました。処理を続けます。"));
    return true;
}

void Collection::CheckDataFileOnClose()
{
    if (m_rows.empty() || isDownloadActive()) return;
    if (DataFileText(m_activePath).countLines() == 0) RecoverDataFile(m_rows, m_activePath);
}

// The write protocol shared by every change. The advisory lock beside the
// data file is held from reading to writing, so two copies that change the
// file at the same moment cannot overwrite each other: the later one sees
// the earlier one's change through the freshness check.
bool Collection::runWrite(LostCheck check, int needed, const Change &change)
{
    QLockFile lock(m_activePath + QStringLiteral(".lock"));
    lock.setStaleLockTime(30000);
    // Only a lock held by another writer refuses the change; where no lock
    // file can be made (a read-only share, a vanished folder) we go on as
    // before locks existed and let the write itself report.
    if (!lock.tryLock(15000) && lock.error() == QLockFile::LockFailedError) {
        m_prompts.error(QStringLiteral("データファイルが他の処理で使用中のため、書き込めませんでした。\r\n")
                        + m_activePath + QStringLiteral("\r\nしばらくしてからやり直してください。"));
        refreshStamp();
        return false;
    }

    auto file = std::make_unique<DataFileText>(m_activePath);
    bool lost = false;
    switch (check) {
    case LostCheck::Append: lost = file->countLines() == 0 && !m_rows.empty(); break;
    case LostCheck::Replace: lost = file->countLines() <= needed; break;
    case LostCheck::Many: lost = file->countLines() < needed; break;
    }
    if (lost) {
        if (!RecoverDataFile(m_rows, m_activePath)) {
            refreshStamp();
            return false;
        }
        file = std::make_unique<DataFileText>(m_activePath);
    } else if (!fileStampInfo(m_activePath).sameAs(m_stamp)) {
        lock.unlock();
        CheckFreshness();
        return false;
    }

    // The change is applied to the file's text; memory follows only once
    // the file holds it, so file and memory never disagree.
    if (!change(*file)) {
        refreshStamp();
        return false;
    }
    QString error;
    if (!writeFileAtomic(m_activePath, file->output(), &error)) {
        lock.unlock();
        m_prompts.error(QStringLiteral("データの書き込みに失敗しました。\r\n") + m_activePath + kCrLf + error
                        + QStringLiteral("\r\n最新のデータを読み込み直します。"));
        reload();
        return false;
    }
    refreshStamp();
    return true;
}

bool Collection::AppendRow(const QString &line)
{
    std::optional<TBase> row = ParseRowLine(line, size());
    if (!row || isBrokenLine(line)) {
        m_prompts.error(QStringLiteral("登録するデータの形式に誤りがあります。\r\n\r\n") + line);
        refreshStamp();
        return false;
    }
    const bool ok = runWrite(LostCheck::Append, 0, [&](DataFileText &file) {
        file.appendLine(line);
        return true;
    });
    if (!ok) return false;
    row->BRNO = size();
    m_rows.push_back(std::move(*row));
    emit rowAppended(m_rows.back().BRNO);
    return true;
}

bool Collection::ReplaceRow(const QString &line, int index)
{
    std::optional<TBase> row = ParseRowLine(line, index);
    if (!row || isBrokenLine(line) || index < 0 || index >= size()) {
        m_prompts.error(QStringLiteral("登録するデータの形式に誤りがあります。\r\n\r\n") + line);
        refreshStamp();
        return false;
    }
    const bool ok = runWrite(LostCheck::Replace, index, [&](DataFileText &file) {
        file.lines()[index] = line;
        return true;
    });
    if (!ok) return false;
    m_rows[size_t(index)] = std::move(*row);
    return true;
}

bool Collection::DeleteRows(std::vector<int> indices)
{
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    if (!indices.empty() && (indices.front() < 0 || indices.back() >= size())) {
        refreshStamp();
        return false;
    }
    const bool ok = runWrite(LostCheck::Many, int(indices.size()), [&](DataFileText &file) {
        QStringList &lines = file.lines();
        if (!indices.empty() && indices.back() >= lines.size()) return false;
        for (auto it = indices.rbegin(); it != indices.rend(); ++it) lines.removeAt(*it);
        return true;
    });
    if (!ok) return false;
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) m_rows.erase(m_rows.begin() + *it);
    if (!indices.empty())
        for (int i = indices.front(); i < size(); ++i) m_rows[size_t(i)].BRNO = i;
    return true;
}


// Changes fields of the given rows in one read and one write; each changed
// line is parsed again into its row once the file holds it.
bool Collection::editFields(const std::vector<int> &indices, const std::function<void(QStringList &)> &edit)
{
    for (int i : indices)
        if (i < 0 || i >= size()) {
            refreshStamp();
            return false;
        }
    std::vector<std::pair<int, QString>> changed;
    const bool ok = runWrite(LostCheck::Many, int(indices.size()), [&](DataFileText &file) {
        QStringList &lines = file.lines();
        for (int i : indices) {
            if (i >= lines.size()) return false;
            QStringList fields = splitCommaText(lines[i]);
            while (fields.size() < kLineFields) fields.append(QString());
            edit(fields);
            lines[i] = joinCommaText(fields);
            changed.emplace_back(i, lines[i]);
        }
        return true;
    });
    if (!ok) return false;
    for (const auto &[i, l] : changed)
        if (auto row = ParseRowLine(l, i)) m_rows[size_t(i)] = std::move(*row);
    return true;
}

bool Collection::SetItemOnRows(int field, const QString &value, const std::vector<int> &indices)
{
    if (field < 0 || field >= kLineFields) return false;
    // Encoding an already stored value changes nothing; a raw one (a tree
    // node's text, say) could otherwise split the row across two lines.
    const QString stored = encodeFieldValue(field + 1, value);
    return editFields(indices, [&](QStringList &f) { f[field] = stored; });
}

bool Collection::ReviseItemOnRows(int field, const QString &value, const std::vector<int> &indices)
{
    if (field < 0 || field >= kLineFields) return false;
    const bool dateField = isDateYearItem(field + 1);
    TYMD date;
    if (dateField && !value.isEmpty()) {
        const bool lookupPage = m_lookupPageVisible && m_lookupPageVisible();
        CountingPrompts counting(m_prompts);
        date = NormaliseDate(value.mid(0, 4), value.mid(5, 2), value.mid(8, 2), counting, lookupPage);
        if (date.isEmpty()) {
            // A rejected date must neither clear the rows' dates nor pass as
            // done; a date that is no calendar date gets a warning too.
            if (counting.count == 0)
                m_prompts.warning(QStringLiteral("日付の誤りを検知[") + value + QLatin1Char(']'));
            refreshStamp();
            return false;
        }
    }
    const QString stored = encodeFieldValue(field + 1, value);
    const bool ok = editFields(indices, [&](QStringList &f) {
        if (dateField) {
            f[field] = date.Y;
            f[field + 1] = date.M;
            f[field + 2] = date.D;
        } else {
            f[field] = stored;
        }
    });
    if (ok) m_prompts.information(QStringLiteral("完了しました"));
    return ok;
}

bool Collection::SwapItemsOnRows(int fieldA, int fieldB, const std::vector<int> &indices)
{
    const int span = isDateYearItem(fieldA + 1) ? 3 : 1;
    if (fieldA < 0 || fieldB < 0 || fieldA + span > kLineFields || fieldB + span > kLineFields) return false;
    const bool ok = editFields(indices, [&](QStringList &f) {
        for (int k = 0; k < span; ++k) f.swapItemsAt(fieldA + k, fieldB + k);
    });
    if (ok) m_prompts.information(QStringLiteral("完了しました"));
    return ok;
}

bool Collection::CopyDataFile(const QString &source, const QString &destination)
{
    if (!QFileInfo::exists(source)) return false;
    // Compared as files, not only as texts: deleting a destination that is
    // the source under another name would lose the data.
    if (samePath(source, destination)) {
        m_prompts.warning(QStringLiteral("保存元ファイルと保存先ファイルが同じです"));
        return false;
    }
    QFile src(source);
    if (!src.open(QIODevice::ReadOnly)) return false;
    return writeFileAtomic(destination, src.readAll());
}

bool Collection::RestoreUndoCopy()
{
    if (!QFileInfo::exists(undoFilePath())) {
        m_prompts.error(QStringLiteral("元に戻すためのデータ「Undo.dat」ファイルが見つかりません。\r\n"
                                       "データを元に戻すことは出来ませんでした。"));
        return false;
    }
    if (!m_prompts.confirmOkCancel(QStringLiteral("一括修正前の状態に戻します。よろしいですか。"))) return false;
    // The copy replaces the collection's own data file, never the download
    // file that may be active during a bulk registration; the file is
    // replaced in one step instead of being deleted first.
    QLockFile lock(dataFilePath() + QStringLiteral(".lock"));
    lock.setStaleLockTime(30000);
    lock.tryLock(15000);
    QFile undo(undoFilePath());
    QString error;
    if (!undo.open(QIODevice::ReadOnly) || !writeFileAtomic(dataFilePath(), undo.readAll(), &error)) {
        m_prompts.error(QStringLiteral("データを元に戻すことは出来ませんでした。\r\n") + error);
        return false;
    }
    lock.unlock();
    if (!isDownloadActive()) reload();
    return true;
}

bool Collection::SaveUndoCopy()
{
    if (!CopyDataFile(dataFilePath(), undoFilePath())) return false;
    emit undoEnabled();
    return true;
}

} // namespace korvel
