#include "Collection.h"

#include "DataFileLock.h"
#include "Settings.h"
#include "Prompts.h"
#include "TextFile.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QScopeGuard>

#include <algorithm>
#include <map>
#include <utility>
#include <cstring>
#include <memory>

namespace korvel {

namespace {

const QString kDataFileName = QStringLiteral("BaseData.dat");
const QString kUndoFileName = QStringLiteral("Undo.dat");
const QString kCrLf = QStringLiteral("\r\n");

// Keeps the elements whose index is not in `sorted` (ascending, distinct),
// moving each survivor once.
template <typename List, typename Moved>
qsizetype compactWithout(List &list, const std::vector<int> &sorted, Moved &&moved)
{
    qsizetype write = sorted.empty() ? qsizetype(list.size()) : sorted.front();
    size_t next = 0;
    for (qsizetype read = write; read < qsizetype(list.size()); ++read) {
        if (next < sorted.size() && sorted[next] == read) {
            ++next;
            continue;
        }
        if (write != read) list[write] = std::move(list[read]);
        moved(list[write], write);
        ++write;
    }
    return write;
}

} // namespace

// The data file as read by a change: the raw bytes, decoded and split into
// lines only when a change needs them. An append to a UTF-16LE file adds
// its bytes to the raw file, so the most common change costs little more
// than reading and writing the file.
class DataFileText {
public:
    explicit DataFileText(QByteArray bytes) : m_bytes(std::move(bytes))
    {
        m_utf16le = m_bytes.size() >= 2 && uchar(m_bytes[0]) == 0xFF && uchar(m_bytes[1]) == 0xFE
                    && m_bytes.size() % 2 == 0;
    }

    // Non-empty lines on disk, counted without building them.
    int countLines()
    {
        if (m_lines) return int(m_lines->size());
        if (m_count >= 0) return m_count;
        const QStringView text = view();
        const char16_t *p = text.utf16();
        const qsizetype n = text.size();
        int count = 0;
        bool crlfOnly = true; // every break a CR LF, the last line ended too
        for (qsizetype i = 0; i < n;) {
            const qsizetype brk = nextLineBreak(p, i, n);
            if (brk > i) ++count;
            if (brk == n) {
                crlfOnly = false;
                break;
            }
            if (p[brk] == u'\r' && brk + 1 < n && p[brk + 1] == u'\n') {
                i = brk + 2;
            } else {
                crlfOnly = false;
                i = brk + 1;
            }
        }
        m_crlfOnly = crlfOnly;
        m_count = count;
        return count;
    }

    QStringList &lines()
    {
        if (!m_lines) {
            m_lines.emplace();
            forEachLine(view(), [&](QStringView l) {
                if (!l.isEmpty()) m_lines->append(l.toString());
            });
            for (auto &[index, line] : std::exchange(m_replaced, {}))
                (*m_lines)[index] = std::move(line);
            if (!m_removed.empty()) {
                m_lines->resize(compactWithout(*m_lines, m_removed, [](QString &, qsizetype) {}));
                m_removed.clear();
            }
        }
        return *m_lines;
    }

    void appendLine(const QString &line) { m_appended.append(line); }

    // Non-empty line `index` of the file with the replacements so far (empty beyond the
    // end), without building every line: a revision of 10,000 of 100,000
    // rows reads and replaces only its own lines.
    QStringView lineAt(int index)
    {
        if (m_lines) return index >= 0 && index < m_lines->size() ? QStringView((*m_lines)[index]) : QStringView();
        if (const auto it = m_replaced.find(index); it != m_replaced.end()) return it->second;
        indexLines();
        if (index < 0 || size_t(index) >= m_spans.size()) return {};
        return view().mid(m_spans[size_t(index)].first, m_spans[size_t(index)].second);
    }
    // Replaces non-empty line `index`; false when the file has fewer lines.
    // Kept beside the raw bytes and put in when the output is built.
    bool replaceLine(int index, const QString &line)
    {
        if (index < 0 || index >= countLines()) return false;
        if (m_lines || !m_removed.empty()) {
            lines()[index] = line;
            return true;
        }
        m_replaced.insert_or_assign(index, line);
        return true;
    }

    // Removes the lines at the given positions (ascending, distinct); false
    // when the file has fewer lines. A UTF-16LE file keeps its raw bytes:
    // the kept lines are copied once when the output is built.
    bool removeLines(const std::vector<int> &sorted)
    {
        if (!sorted.empty() && sorted.back() >= countLines()) return false;
        if (m_lines || !m_utf16le || !m_replaced.empty()) {
            QStringList &l = lines();
            l.resize(compactWithout(l, sorted, [](QString &, qsizetype) {}));
        } else {
            m_removed = sorted;
        }
        return true;
    }

    QByteArray output()
    {
        if (!m_lines && !m_replaced.empty()) {
            // Unchanged lines go from the read text straight to the output.
            QByteArray out;
            out.reserve(2 + (view().size() + qsizetype(m_replaced.size()) * 64) * 2);
            out.append("\xFF\xFE", 2);
            const QByteArrayView crlf("\r\0\n\0", 4);
            const auto put = [&out, crlf](QStringView l) {
                out.append(reinterpret_cast<const char *>(l.data()), l.size() * 2);
                out.append(crlf);
            };
            int index = 0;
            auto next = m_replaced.cbegin();
            forEachLine(view(), [&](QStringView l) {
                if (l.isEmpty()) return;
                if (next != m_replaced.cend() && next->first == index) {
                    put(next->second);
                    ++next;
                } else {
                    put(l);
                }
                ++index;
            });
            for (const QString &l : m_appended) put(l);
            return out;
        }
        if (!m_lines && m_utf16le && !m_removed.empty() && m_appended.isEmpty() && (countLines(), m_crlfOnly)) {
            // Every line ends in CR LF, as the program writes them: the kept
            // lines move down within the buffer, which is never longer than
            // before.
            char16_t *text = reinterpret_cast<char16_t *>(m_bytes.data() + 2);
            const qsizetype n = (m_bytes.size() - 2) / 2;
            qsizetype write = 0;
            int index = 0;
            size_t next = 0;
            for (qsizetype start = 0; start < n;) {
                qsizetype end = start;
                while (text[end] != u'\r') ++end; // every line is terminated
                const qsizetype stop = end + 2;
                if (end > start) {
                    if (next < m_removed.size() && m_removed[next] == index) {
                        ++next;
                    } else {
                        if (write != start) std::memmove(text + write, text + start, size_t(stop - start) * 2);
                        write += stop - start;
                    }
                    ++index;
                }
                start = stop;
            }
            m_bytes.truncate(2 + write * 2);
            m_count = -1;
            m_removed.clear();
            return std::move(m_bytes);
        }
        if (!m_lines && m_utf16le && !m_removed.empty()) {
            QByteArray out;
            out.reserve(m_bytes.size() + 4);
            out.append(m_bytes.constData(), 2); // byte-order mark
            int index = 0;
            size_t next = 0;
            const QByteArrayView crlf("\r\0\n\0", 4);
            forEachLine(view(), [&](QStringView l) {
                if (l.isEmpty()) return;
                if (next < m_removed.size() && m_removed[next] == index++) {
                    ++next;
                    return;
                }
                out.append(reinterpret_cast<const char *>(l.data()), l.size() * 2);
                out.append(crlf);
            });
            for (const QString &l : m_appended) {
                out.append(reinterpret_cast<const char *>(l.utf16()), l.size() * 2);
                out.append(crlf);
            }
            return out;
        }
        if (!m_lines && m_utf16le) {
            QString tail;
            const QStringView text = view();
            if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')) && !text.endsWith(QLatin1Char('\r')))
                tail += kCrLf;
            for (const QString &l : m_appended) tail += l + kCrLf;
            // The raw bytes are not needed again: grown in place, not copied.
            QByteArray out = std::move(m_bytes);
            m_bytes.clear();
            m_utf16le = false;
            m_count = -1;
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

    void indexLines()
    {
        if (!m_spans.empty() || countLines() == 0) return;
        const QStringView text = view();
        m_spans.reserve(size_t(countLines()));
        forEachLine(text, [&](QStringView l) {
            if (!l.isEmpty()) m_spans.emplace_back(l.data() - text.data(), l.size());
        });
    }

    QByteArray m_bytes;
    bool m_utf16le = false;
    std::map<int, QString> m_replaced;                    // line position -> new text
    std::vector<std::pair<qsizetype, qsizetype>> m_spans; // start and length of each line in view()
    std::optional<QString> m_decoded;
    std::optional<QStringList> m_lines;
    QStringList m_appended;
    std::vector<int> m_removed; // line positions left out of the raw bytes
    int m_count = -1;           // countLines() of the raw text, once counted
    bool m_crlfOnly = false;    // ... and every line of it ends in CR LF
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

QString FileStamp(const QString &path) { return fileStampInfo(path).text; }

LoadResult readRowFile(const QString &path, Rows &rows, const LookupDefaults *defaults,
                       const std::function<void(int permille)> &progress)
{
    LoadResult r;
    // Reading is the first half of the work, parsing the second.
    ByteProgress readProgress;
    if (progress)
        readProgress = [&](qint64 done, qint64 total) {
            progress(int(done * 500 / std::max<qint64>(total, 1)));
            return true;
        };
    FileBytes f = readFileBytes(path, -1, readProgress);
    r.exists = f.exists;
    if (!f.ok()) {
        r.ok = false;
        r.readError = f.error;
        return r;
    }
    r.stamp = f.stamp;
    if (!f.exists) return r;
    // The rows take their items from the text they are parsed in (RowArena):
    // the buffer read, or the one it was decoded into, is the only copy of
    // the file held, and it is cut down to the items at the end.
    DecodedBuffer decoded = decodeBuffer(std::move(f.bytes));
    r.encoding = decoded.encoding;
    r.undecodableLines = std::move(decoded.badLines);
    RowArena arena(std::move(decoded));
    const QStringView text = arena.text();
    // Counted first, so the vector is allocated once, at its size.
    const qsizetype expected = countNonEmptyLines(text);
    rows.reserve(rows.size() + size_t(expected));
    int position = 0;
    forEachLine(text, [&](QStringView line) {
        const int here = position++;
        if (line.isEmpty()) return;
        if (progress && (r.lineCount & 4095) == 0)
            progress(500 + int(qint64(r.lineCount) * 500 / std::max<qsizetype>(expected, 1)));
        ++r.lineCount;
        if (!r.ok) return; // keep counting lines only
        std::optional<TBase> row = arena.parse(line, int(rows.size()), defaults);
        if (!row) {
            r.ok = false;
            r.failedLine = here;
            r.failedRow = r.lineCount - 1;
            r.failedText = line.toString();
            return;
        }
        rows.push_back(std::move(*row));
    });
    arena.finish();
    return r;
}

namespace {

QByteArray rowFileBytes(const Rows &rows, const RowList *list, const QString &encodingName, bool header,
                        const QStringList *headerFields)
{
    const size_t count = list ? list->size() : rows.size();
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
    return encodeText(text, encodingFromName(encodingName));
}

} // namespace

bool WriteRowFile(const Rows &rows, const RowList *list, const QString &path,
                  const QString &encodingName, bool header, QString *error,
                  const QStringList *headerFields)
{
    if ((list ? list->size() : rows.size()) == 0) return true; // nothing written, an existing file stays as it is
    return writeFileAtomic(path, rowFileBytes(rows, list, encodingName, header, headerFields), error);
}

// A line file that exists but cannot be read is never rewritten from the
// lines that could be read (none).
bool AppendLine(const QString &path, const QString &line)
{
    QString readError;
    QStringList lines = readLines(path, nullptr, nullptr, &readError);
    if (!readError.isEmpty()) return false;
    lines.append(line);
    return writeLines(path, lines);
}

bool ReplaceLine(const QString &path, const QString &line, int index)
{
    QString readError;
    QStringList lines = readLines(path, nullptr, nullptr, &readError);
    if (!readError.isEmpty() || index < 0 || index >= lines.size()) return false;
    lines[index] = line;
    return writeLines(path, lines);
}

bool DeleteLine(const QString &path, int index)
{
    QString readError;
    QStringList lines = readLines(path, nullptr, nullptr, &readError);
    if (!readError.isEmpty() || index < 0 || index >= lines.size()) return false;
    lines.removeAt(index);
    return writeLines(path, lines);
}

bool ConvertToUnicode(const QString &path)
{
    return convertFileToUnicode(path);
}

// ---------------------------------------------------------------------------

Collection::Collection(Prompts &prompts, QObject *parent) : QObject(parent), m_prompts(prompts) {}

Collection::~Collection() = default;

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

void Collection::tell(MessageKind kind, const QString &text)
{
    if (m_operationDepth > 0) {
        m_pendingMessages.emplace_back(kind, text);
        return;
    }
    switch (kind) {
    case MessageKind::Information: m_prompts.information(text); break;
    case MessageKind::Warning: m_prompts.warning(text); break;
    case MessageKind::Error: m_prompts.error(text); break;
    }
}

RowsChange RowsChange::reordered(std::vector<int> order)
{
    RowsChange c;
    c.kind = Kind::Reordered;
    c.m_newNumber.assign(order.size(), -1);
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i] >= 0 && size_t(order[i]) < order.size()) c.m_newNumber[size_t(order[i])] = int(i);
    c.rows = std::move(order);
    return c;
}

int RowsChange::renumbered(int oldRow) const
{
    switch (kind) {
    case Kind::Appended:
    case Kind::Replaced: return oldRow;
    case Kind::Removed: {
        const auto it = std::lower_bound(rows.begin(), rows.end(), oldRow);
        if (it != rows.end() && *it == oldRow) return -1;
        return oldRow - int(it - rows.begin());
    }
    case Kind::Reordered:
        return oldRow >= 0 && size_t(oldRow) < m_newNumber.size() ? m_newNumber[size_t(oldRow)] : -1;
    case Kind::Reloaded: return -1;
    }
    return -1;
}

void RowsChange::renumber(std::vector<int> &list) const
{
    if (kind == Kind::Appended || kind == Kind::Replaced) return;
    size_t kept = 0;
    for (int row : list)
        if (const int n = renumbered(row); n >= 0) list[kept++] = n;
    list.resize(kept);
}

void Collection::announce(RowsChange change)
{
    if (m_operationDepth > 0)
        m_pendingChanges.push_back(std::move(change));
    else
        emit rowsChanged(change);
}

void Collection::startOperation()
{
    m_stopRequested = false;
    if (m_progress) m_progress->begin();
}

bool Collection::reportProgress(int percent, bool canStop)
{
    if (!m_progress) return true;
    if (m_stopRequested) return false;
    const bool go = m_progress->step(percent, canStop);
    if (!go && canStop) m_stopRequested = true;
    return go || !canStop;
}

void Collection::finishOperation()
{
    // Lists follow the change before any message box runs its event loop.
    for (const RowsChange &change : std::exchange(m_pendingChanges, {})) emit rowsChanged(change);
    // The progress window goes before the first message box comes.
    if (m_progress) m_progress->end();
    const auto messages = std::exchange(m_pendingMessages, {});
    for (const auto &[kind, text] : messages) tell(kind, text);
    if (!m_reloadPending) return;
    m_reloadPending = false;
    emit reloadRequested();
    if (m_reload)
        m_reload();
    else if (!isSignalConnected(QMetaMethod::fromSignal(&Collection::reloadRequested)))
        LoadCollection();
}

// Only what was read or written by this copy becomes the stored stamp.
void Collection::setStamp(const FileStampInfo &stamp)
{
    m_stamp = stamp;
    emit stampChanged(m_stamp.text);
}

QString Collection::readOnlyReason() const
{
    switch (m_loadState) {
    case LoadState::Whole: return {};
    case LoadState::Unreadable:
        return QStringLiteral("データファイルを読み込めなかったため、変更できません。\r\n") + m_loadedPath + kCrLf
               + m_loadError + QStringLiteral("\r\nファイルを読み込めるようにしてから、開き直してください。");
    case LoadState::Partial:
        return QStringLiteral("データファイルを最後まで読み込めなかったため、変更できません。\r\n") + m_loadedPath
               + kCrLf + QString::number(m_badLine)
               + QStringLiteral("番目のデータを修正してから、開き直してください。");
    }
    return {};
}

bool Collection::refusedAsReadOnly()
{
    if (!isReadOnly()) return false;
    tell(MessageKind::Error, readOnlyReason());
    m_lastStatus = WriteStatus::ReadOnly;
    return true;
}

LoadResult Collection::LoadCollection()
{
    // A reload asked for while a change waits on its progress window (a
    // timer, another window's call) comes once the change has finished.
    if (m_writing) {
        requestReload();
        return {};
    }
    Operation op(*this);
    LoadResult r = loadRows();
    announce(RowsChange::Kind::Reloaded);
    return r;
}

LoadResult Collection::loadRows()
{
    m_rows.clear();
    m_rows.shrink_to_fit();
    emit rowsReset();
    LookupDefaults defaults;
    const bool download = isDownloadActive();
    if (download) defaults = lookupDefaults();
    LoadResult r = readRowFile(m_activePath, m_rows, download ? &defaults : nullptr,
                               [this](int permille) { reportProgress(permille / 10, false); });
    m_lastEncoding = r.encoding;
    m_loadedPath = m_activePath;
    if (r.unreadable()) {
        // Nothing was read; the stamp is only shown, no change will use it.
        m_loadState = LoadState::Unreadable;
        m_loadError = r.readError;
        setStamp(fileStampInfo(m_activePath));
        tell(MessageKind::Error, QStringLiteral("データファイルを読み込めませんでした。\r\n") + m_activePath + kCrLf
                        + r.readError
                        + QStringLiteral("\r\n\r\nこのデータは変更できません。ファイルを読み込めるようにしてから、開き直してください。"));
        return r;
    }
    setStamp(r.stamp);
    if (!r.ok) {
        m_loadState = LoadState::Partial;
        m_badLine = r.failedLine;
        tell(MessageKind::Error, QStringLiteral("エラーが発生しました\r\n") + m_activePath + kCrLf
                        + QString::number(r.failedLine) + QStringLiteral("番目のデータを確認してください")
                        + QStringLiteral("\r\n\r\n") + r.failedText);
    } else {
        m_loadState = LoadState::Whole;
        m_loadError.clear();
        m_badLine = -1;
    }
    if (!r.undecodableLines.isEmpty()) {
        // The rows are whole (no byte became a separator); the user should
        // still know which lines hold a character that was lost.
        QStringList lines;
        for (int l : r.undecodableLines) lines << QString::number(l);
        tell(MessageKind::Warning, QStringLiteral("文字に変換できないバイトを置換文字に置き換えて読み込みました。\r\n")
                                       + m_activePath + kCrLf + lines.join(QStringLiteral("、"))
                                       + QStringLiteral("行目を確認してください"));
    }
    return r;
}

LoadResult Collection::LoadDownloadRows()
{
    m_downloadRows.clear();
    LookupDefaults defaults = lookupDefaults();
    LoadResult r = readRowFile(m_downloadPath, m_downloadRows, &defaults);
    if (r.unreadable()) {
        tell(MessageKind::Error, QStringLiteral("エラーが発生しました\r\n") + m_downloadPath + kCrLf + r.readError);
    } else if (!r.ok) {
        tell(MessageKind::Error, QStringLiteral("エラーが発生しました\r\n") + QString::number(r.lineCount)
                        + QStringLiteral("件中") + QString::number(r.failedRow + 1)
                        + QStringLiteral("件目") + kCrLf + QStringLiteral("読込に失敗しまし")
                        + QStringLiteral("\r\n\r\n") + r.failedText);
    }
    return r;
}

bool Collection::CheckFreshness()
{
    Operation op(*this);
    if (fileStampInfo(m_activePath).sameAs(m_stamp)) return false;
    tell(MessageKind::Error, QStringLiteral("最新のデータが存在します。\r\n現在の処理を中止し、最新のデータを表示します。"));
    requestReload();
    return true;
}

bool Collection::RecoverDataFile(const Rows &rows, const QString &path)
{
    tell(MessageKind::Error, QStringLiteral("物理データが消えています。\r\n現在メモリに読み込まれているデータより復旧します。"));
    QString error;
    // Rows read from an older Shift-JIS file take more room in UTF-16.
    const QByteArray bytes = rows.empty() ? QByteArray() : rowFileBytes(rows, nullptr, QStringLiteral("UNICODE"), false, nullptr);
    if (rows.empty() || refusedAsTooLarge(bytes.size()) || !writeFileAtomic(path, bytes, &error)) {
        tell(MessageKind::Error, QStringLiteral("復旧に失敗しました。\r\nバックアップファイルがない場合復旧できません。"));
        return false;
    }
    tell(MessageKind::Information, QStringLiteral("復旧が完了しました。処理を続けます。"));
    return true;
}

// Another writer left fewer rows than we hold: before our rows are dropped
// by the reload they are kept in a file beside the data file
// ("BaseData.recovered-yyyyMMdd-HHmmss.dat"), so nothing is lost whichever
// side was right.
bool Collection::saveRecoveryCopy()
{
    const QFileInfo fi(m_activePath);
    const QString base = fi.completeBaseName() + QStringLiteral(".recovered-")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString suffix = fi.suffix().isEmpty() ? QString() : QLatin1Char('.') + fi.suffix();
    QString path = fi.dir().filePath(base + suffix);
    for (int n = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n)
        path = fi.dir().filePath(base + QLatin1Char('-') + QString::number(n) + suffix);
    QString error;
    if (!WriteRowFile(m_rows, nullptr, path, QStringLiteral("UNICODE"), false, &error)) {
        tell(MessageKind::Error, QStringLiteral("データファイルが他の処理で変更され、読み込み済みのデータより少なくなっています。\r\n"
                                       "読み込み済みのデータを保存できなかったため、最新のデータは読み込みません。\r\n")
                        + path + kCrLf + error);
        return false;
    }
    tell(MessageKind::Warning, QStringLiteral("データファイルが他の処理で変更され、読み込み済みのデータより少なくなっています。\r\n"
                                     "読み込み済みのデータを次のファイルに保存しました。\r\n")
                      + path);
    return true;
}

void Collection::CheckDataFileOnClose()
{
    if (m_rows.empty() || isDownloadActive() || isReadOnly()) return;
    FileBytes f = readFileBytes(m_activePath);
    if (!f.ok()) return; // unreadable now: never written over
    if (DataFileText(std::move(f.bytes)).countLines() == 0) RecoverDataFile(m_rows, m_activePath);
}

// The write protocol shared by every change. The advisory lock beside the
// data file is held from reading to writing, so two copies that change the
// file at the same moment cannot overwrite each other: the later one sees
// the earlier one's change through the freshness check. The stored stamp
// changes only when this copy has written the file; an operation that ends
// early leaves it as it was, so a later change still sees another copy's
// write.
Collection::WriteStatus Collection::runWrite(const Change &change)
{
    if (refusedAsReadOnly()) return WriteStatus::ReadOnly;
    // The progress window lets events through while the file is read and
    // written; a change started from one of them must not come in between.
    if (m_writing) {
        tell(MessageKind::Error, QStringLiteral("別の変更を実行中です。終わってから、もう一度実行してください。"));
        return WriteStatus::Refused;
    }
    m_writing = true;
    const auto notWriting = qScopeGuard([this] { m_writing = false; });
    const auto stopped = [this] {
        tell(MessageKind::Information, QStringLiteral("中止しました。データファイルは変更していません。"));
        return WriteStatus::Stopped;
    };
    // Reading is about 40 % of a change, the change itself 15 %, writing the rest.
    const ByteProgress readProgress = [this](qint64 done, qint64 total) {
        return reportProgress(int(done * 40 / std::max<qint64>(total, 1)));
    };
    const ByteProgress writeProgress = [this](qint64 done, qint64 total) {
        return reportProgress(55 + int(done * 45 / std::max<qint64>(total, 1)));
    };
    // Only a lock held by another writer refuses the change; where no lock
    // file can be made (a read-only share, a vanished folder) we go on as
    // before locks existed and let the write itself report.
    std::optional<DataFileLock> lock;
    if (!holdsWriteLockOf(m_activePath)) {
        lock.emplace(m_activePath);
        if (lock->lock() == DataFileLock::Outcome::Busy) {
            tell(MessageKind::Error, DataFileLock::busyMessage(m_activePath));
            return WriteStatus::Refused;
        }
    }
    // Once per change, not once per file written.
    removeStaleTemporaryFiles(m_activePath);

    auto readFailed = [&](const QString &reason) {
        tell(MessageKind::Error, QStringLiteral("データファイルを読み込めなかったため、変更を中止しました。\r\n") + m_activePath
                        + kCrLf + reason);
        return WriteStatus::ReadFailed;
    };
    FileBytes read = readFileBytes(m_activePath, -1, readProgress);
    if (read.stopped) return stopped();
    if (!read.ok()) return readFailed(read.error);
    const FileStampInfo readStamp = read.stamp;
    auto file = std::make_unique<DataFileText>(std::move(read.bytes));

    // Freshness comes first: a file another writer changed is never
    // "recovered" over their change. Only a file that is missing or holds
    // no line while we hold rows has lost its data.
    const int lines = file->countLines();
    if (!readStamp.sameAs(m_stamp) || lines != size()) {
        if (lines == 0 && !m_rows.empty()) {
            if (!RecoverDataFile(m_rows, m_activePath)) return WriteStatus::WriteFailed;
            FileBytes again = readFileBytes(m_activePath);
            if (!again.ok()) return readFailed(again.error);
            file = std::make_unique<DataFileText>(std::move(again.bytes));
        } else {
            if (lines < size() && !saveRecoveryCopy()) return WriteStatus::Refused;
            tell(MessageKind::Error, QStringLiteral("最新のデータが存在します。\r\n現在の処理を中止し、最新のデータを表示します。"));
            requestReload();
            return WriteStatus::Refused;
        }
    }

    // The change is applied to the file's text; memory follows only once
    // the file holds it, so file and memory never disagree.
    if (!reportProgress(40)) return stopped();
    if (!change(*file)) return m_stopRequested ? stopped() : WriteStatus::Invalid;
    if (!reportProgress(55)) return stopped();
    // A file past the reader's limit could never be opened again: the
    // change is refused and the file stays as it is.
    const QByteArray bytes = file->output();
    file.reset();
    if (refusedAsTooLarge(bytes.size())) return WriteStatus::WriteFailed;
    QString error;
    FileStampInfo written;
    if (!writeFileAtomic(m_activePath, bytes, &error, &written, writeProgress)) {
        if (m_stopRequested) return stopped();
        tell(MessageKind::Error, QStringLiteral("データの書き込みに失敗しました。\r\n") + m_activePath + kCrLf + error
                        + QStringLiteral("\r\n最新のデータを読み込み直します。"));
        requestReload();
        return WriteStatus::WriteFailed;
    }
    setStamp(written);
    return WriteStatus::Done;
}

bool Collection::refusedAsTooLarge(qint64 bytes)
{
    const qint64 limit = maxReadBytes();
    if (bytes <= limit) return false;
    tell(MessageKind::Error, QStringLiteral("データファイルが読み込める大きさの上限を超えるため、変更を中止しました。"
                                            "データファイルは変更していません。\r\n")
                                 + m_activePath
                                 + QStringLiteral("\r\n変更後の大きさ %1 バイト（上限 %2 バイト）").arg(bytes).arg(limit));
    return true;
}

bool Collection::holdsWriteLockOf(const QString &path) const
{
    return m_heldLock && m_heldLock->isLocked() && m_heldLock->dataFile() == path;
}

bool Collection::holdWriteLock()
{
    Operation op(*this);
    if (holdsWriteLockOf(m_activePath)) return true;
    auto lock = std::make_unique<DataFileLock>(m_activePath);
    switch (lock->lock()) {
    case DataFileLock::Outcome::Locked: m_heldLock = std::move(lock); return true;
    case DataFileLock::Outcome::Unavailable: m_heldLock.reset(); return true; // as the operations do
    case DataFileLock::Outcome::Busy: break;
    }
    tell(MessageKind::Error, DataFileLock::busyMessage(m_activePath));
    m_lastStatus = WriteStatus::Refused;
    return false;
}

void Collection::releaseWriteLock() { m_heldLock.reset(); }

bool Collection::AppendRow(const QString &line)
{
    Operation op(*this);
    if (refusedAsReadOnly()) return false;
    std::optional<TBase> row = ParseRowLine(line, size());
    if (!row || isBrokenLine(line)) {
        tell(MessageKind::Error, QStringLiteral("登録するデータの形式に誤りがあります。\r\n\r\n") + line);
        m_lastStatus = WriteStatus::Invalid;
        return false;
    }
    m_lastStatus = runWrite([&](DataFileText &file) {
        file.appendLine(line);
        return true;
    });
    if (m_lastStatus != WriteStatus::Done) return false;
    row->BRNO = size();
    m_rows.push_back(std::move(*row));
    emit rowAppended(m_rows.back().BRNO);
    announce({RowsChange::Kind::Appended, {m_rows.back().BRNO}});
    return true;
}

bool Collection::ReplaceRow(const QString &line, int index)
{
    Operation op(*this);
    if (refusedAsReadOnly()) return false;
    std::optional<TBase> row = ParseRowLine(line, index);
    if (!row || isBrokenLine(line) || index < 0 || index >= size()) {
        tell(MessageKind::Error, QStringLiteral("登録するデータの形式に誤りがあります。\r\n\r\n") + line);
        m_lastStatus = WriteStatus::Invalid;
        return false;
    }
    m_lastStatus = runWrite([&](DataFileText &file) { return file.replaceLine(index, line); });
    if (m_lastStatus != WriteStatus::Done) return false;
    m_rows[size_t(index)] = std::move(*row);
    announce({RowsChange::Kind::Replaced, {index}});
    return true;
}


bool Collection::DeleteRows(std::vector<int> indices)
{
    Operation op(*this);
    if (refusedAsReadOnly()) return false;
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    if (!indices.empty() && (indices.front() < 0 || indices.back() >= size())) {
        m_lastStatus = WriteStatus::Invalid;
        return false;
    }
    m_lastStatus = runWrite([&](DataFileText &file) { return file.removeLines(indices); });
    if (m_lastStatus != WriteStatus::Done) return false;
    const qsizetype kept = compactWithout(m_rows, indices, [](TBase &row, qsizetype i) { row.BRNO = int(i); });
    m_rows.erase(m_rows.begin() + kept, m_rows.end());
    if (!indices.empty()) announce({RowsChange::Kind::Removed, std::move(indices)});
    return true;
}


// Changes fields of the given rows in one read and one write; each changed
// line is parsed again into its row once the file holds it.
bool Collection::editFields(const std::vector<int> &indices, const std::function<void(QStringList &)> &edit)
{
    for (int i : indices)
        if (i < 0 || i >= size()) {
            m_lastStatus = WriteStatus::Invalid;
            return false;
        }
    std::vector<std::pair<int, QString>> changed;
    m_lastStatus = runWrite([&](DataFileText &file) {
        const int lines = file.countLines();
        const qsizetype total = qsizetype(indices.size());
        for (qsizetype n = 0; n < total; ++n) {
            const int i = indices[size_t(n)];
            if (i >= lines) return false;
            if ((n & 255) == 255 && !reportProgress(40 + int(n * 15 / total))) return false;
            QStringList fields = splitCommaText(file.lineAt(i).toString());
            while (fields.size() < kLineFields) fields.append(QString());
            edit(fields);
            changed.emplace_back(i, joinCommaText(fields));
            file.replaceLine(i, changed.back().second);
        }
        return true;
    });
    if (m_lastStatus != WriteStatus::Done) return false;
    RowsChange change{RowsChange::Kind::Replaced, {}};
    for (const auto &[i, l] : changed)
        if (auto row = ParseRowLine(l, i)) {
            m_rows[size_t(i)] = std::move(*row);
            change.rows.push_back(i);
        }
    if (!change.rows.empty()) announce(std::move(change));
    return true;
}

bool Collection::SetItemOnRows(int field, const QString &value, const std::vector<int> &indices)
{
    Operation op(*this);
    if (refusedAsReadOnly()) return false;
    if (field < 0 || field >= kLineFields) {
        m_lastStatus = WriteStatus::Invalid;
        return false;
    }
    // Encoding an already stored value changes nothing; a raw one (a tree
    // node's text, say) could otherwise split the row across two lines.
    const QString stored = encodeFieldValue(field + 1, value);
    return editFields(indices, [&](QStringList &f) { f[field] = stored; });
}

bool Collection::ReviseItemOnRows(int field, const QString &value, const std::vector<int> &indices)
{
    Operation op(*this);
    // Refused before the date checks, which may ask the user questions.
    if (refusedAsReadOnly()) return false;
    if (field < 0 || field >= kLineFields) {
        m_lastStatus = WriteStatus::Invalid;
        return false;
    }
    const bool dateField = isDateYearItem(field + 1);
    TYMD date;
    if (dateField && !value.isEmpty()) {
        const bool lookupPage = m_lookupPageVisible && m_lookupPageVisible();
        CountingPrompts counting(m_prompts);
        // Read by its separators: 2010/4/1 is the first of April.
        const std::array<QString, 3> ymd = SplitTypedDate(value);
        date = NormaliseDate(ymd[0], ymd[1], ymd[2], counting, lookupPage);
        if (date.isEmpty()) {
            // A rejected date must neither clear the rows' dates nor pass as
            // done; a date that is no calendar date gets a warning too.
            if (counting.count == 0)
                tell(MessageKind::Warning, QStringLiteral("日付の誤りを検知[") + value + QLatin1Char(']'));
            m_lastStatus = WriteStatus::Invalid;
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
    if (ok) tell(MessageKind::Information, QStringLiteral("完了しました"));
    return ok;
}

bool Collection::SwapItemsOnRows(int fieldA, int fieldB, const std::vector<int> &indices)
{
    Operation op(*this);
    if (refusedAsReadOnly()) return false;
    const int span = isDateYearItem(fieldA + 1) ? 3 : 1;
    if (fieldA < 0 || fieldB < 0 || fieldA + span > kLineFields || fieldB + span > kLineFields) {
        m_lastStatus = WriteStatus::Invalid;
        return false;
    }
    const bool ok = editFields(indices, [&](QStringList &f) {
        for (int k = 0; k < span; ++k) f.swapItemsAt(fieldA + k, fieldB + k);
    });
    if (ok) tell(MessageKind::Information, QStringLiteral("完了しました"));
    return ok;
}

bool Collection::ImportRows(const std::vector<std::pair<int, QString>> &replaced, const QStringList &appended)
{
    Operation op(*this);
    if (refusedAsReadOnly()) return false;
    std::vector<std::pair<int, TBase>> replacedRows;
    Rows appendedRows;
    bool valid = true;
    for (const auto &[index, line] : replaced) {
        std::optional<TBase> row = ParseRowLine(line, index);
        valid = valid && row && !isBrokenLine(line) && index >= 0 && index < size();
        if (row) replacedRows.emplace_back(index, std::move(*row));
    }
    for (const QString &line : appended) {
        std::optional<TBase> row = ParseRowLine(line, size() + int(appendedRows.size()));
        valid = valid && row && !isBrokenLine(line);
        if (row) appendedRows.push_back(std::move(*row));
    }
    if (!valid) {
        m_lastStatus = WriteStatus::Invalid;
        return false;
    }
    m_lastStatus = runWrite([&](DataFileText &file) {
        for (const auto &[index, line] : replaced)
            if (!file.replaceLine(index, line)) return false;
        for (const QString &line : appended) file.appendLine(line);
        return true;
    });
    if (m_lastStatus != WriteStatus::Done) return false;
    RowsChange changed{RowsChange::Kind::Replaced, {}}, added{RowsChange::Kind::Appended, {}};
    for (auto &[index, row] : replacedRows) {
        m_rows[size_t(index)] = std::move(row);
        changed.rows.push_back(index);
    }
    for (TBase &row : appendedRows) {
        m_rows.push_back(std::move(row));
        added.rows.push_back(int(m_rows.size()) - 1);
    }
    if (!changed.rows.empty()) announce(std::move(changed));
    if (!added.rows.empty()) announce(std::move(added));
    return true;
}

bool Collection::ReorderRows(const std::vector<int> &order)
{
    Operation op(*this);
    if (refusedAsReadOnly()) return false;
    std::vector<char> seen(m_rows.size(), 0);
    bool permutation = order.size() == m_rows.size();
    for (size_t i = 0; permutation && i < order.size(); ++i) {
        const int r = order[i];
        permutation = r >= 0 && r < size() && !seen[size_t(r)];
        if (permutation) seen[size_t(r)] = 1;
    }
    if (!permutation) {
        m_lastStatus = WriteStatus::Invalid;
        return false;
    }
    m_lastStatus = WriteStatus::Done;
    if (m_rows.empty()) return true; // nothing to write, as WriteRowFile writes nothing
    m_lastStatus = runWrite([&](DataFileText &file) {
        QStringList &lines = file.lines();
        if (lines.size() != size()) return false;
        QStringList sorted;
        sorted.reserve(lines.size());
        for (int r : order) sorted.append(std::move(lines[r]));
        lines = std::move(sorted);
        return true;
    });
    if (m_lastStatus != WriteStatus::Done) return false;
    Rows sorted;
    sorted.reserve(m_rows.size());
    for (int r : order) {
        sorted.push_back(std::move(m_rows[size_t(r)]));
        sorted.back().BRNO = int(sorted.size()) - 1;
    }
    m_rows = std::move(sorted);
    announce(RowsChange::reordered(order));
    return true;
}

bool Collection::CopyDataFile(const QString &source, const QString &destination)
{
    if (!QFileInfo::exists(source)) return false;
    // Compared as files, not only as texts: deleting a destination that is
    // the source under another name would lose the data.
    if (samePath(source, destination)) {
        tell(MessageKind::Warning, QStringLiteral("保存元ファイルと保存先ファイルが同じです"));
        return false;
    }
    const FileBytes src = readFileBytes(source);
    if (!src.ok() || !src.exists) return false;
    return writeFileAtomic(destination, src.bytes);
}

bool Collection::RestoreUndoCopy()
{
    Operation op(*this);
    // A data file that could not be read whole is not replaced either: what
    // it holds beyond the part we read is unknown.
    if (refusedAsReadOnly()) return false;
    if (!QFileInfo::exists(undoFilePath())) {
        tell(MessageKind::Error, QStringLiteral("元に戻すためのデータ「Undo.dat」ファイルが見つかりません。\r\n"
                                       "データを元に戻すことは出来ませんでした。"));
        return false;
    }
    // A copy left by an earlier session does not say what it was saved before.
    const QString before = m_undoChange.isEmpty() ? QStringLiteral("前回の一括変更") : m_undoChange;
    if (!m_prompts.confirmOkCancel(before + QStringLiteral("前の状態に戻します。よろしいですか。"))) return false;
    // The copy replaces the collection's own data file, never the download
    // file that may be active during a bulk registration; the file is
    // replaced in one step instead of being deleted first.
    std::optional<DataFileLock> lock;
    if (!holdsWriteLockOf(dataFilePath())) {
        lock.emplace(dataFilePath());
        if (lock->lock() == DataFileLock::Outcome::Busy) {
            tell(MessageKind::Error, DataFileLock::busyMessage(dataFilePath()));
            return false;
        }
    }
    removeStaleTemporaryFiles(dataFilePath());
    // The data file and its undo copy are only ever replaced by a rename,
    // never written in place: the copy's file can take the data file's name
    // as it is. A folder that takes no links gets a copy.
    if (linkFileAtomic(undoFilePath(), dataFilePath())) {
        if (lock) lock->unlock();
        if (!isDownloadActive()) requestReload();
        return true;
    }
    const FileBytes undo = readFileBytes(undoFilePath());
    QString error = undo.error;
    if (!undo.ok() || !writeFileAtomic(dataFilePath(), undo.bytes, &error)) {
        tell(MessageKind::Error, QStringLiteral("データを元に戻すことは出来ませんでした。\r\n") + error);
        return false;
    }
    if (lock) lock->unlock();
    if (!isDownloadActive()) requestReload();
    return true;
}

bool Collection::SaveUndoCopy(const QString &change)
{
    // The data file is only ever replaced by a rename, never written in
    // place: a second name keeps the state it holds now without copying the
    // whole file. A folder that takes no links gets a copy.
    if (!linkFileAtomic(dataFilePath(), undoFilePath()) && !CopyDataFile(dataFilePath(), undoFilePath())) return false;
    m_undoChange = change;
    emit undoEnabled();
    return true;
}

} // namespace korvel
