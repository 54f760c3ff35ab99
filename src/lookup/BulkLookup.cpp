/*
 * Runs the bulk code list and the acquire search against lookup plug-ins, and keeps the list's
 * text in step as codes are asked. A single atomic value, g_running, is the gate between the entry
 * window's lookup and a bulk run. runLump and BulkEntryTarget share PluginHost's result file path,
 * StopFlag and AmazonFlag, and send every BulkRunUi call through runOnUiThread or the lookup
 * calls. A run reports each code through codeAsked as it goes, writes the download file once after
 * its loop, and only then calls putBack with the codes that found nothing. BulkEntryTarget must
 * get begin() before any merge or codeDone, because begin reads the folder's settings and builds
 * the first form.
 */
#include "BulkLookup.h"

#include "BookCode.h"
#include "ItemNames.h"
#include "PluginHost.h"
#include "StopFlag.h"
#include "TextServices.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;

namespace korvel {

// ------------------------------------------------------------ lookup gate

namespace {
// Holds a RunningLookup as an int so both lookups can swap it atomically with compare_exchange.
std::atomic<int> g_running{int(RunningLookup::None)};
} // namespace

RunningLookup runningLookup() { return RunningLookup(g_running.load()); }

bool enterLookup(RunningLookup kind)
{
    int expected = int(RunningLookup::None);
    // Succeeds only while the gate is None; on failure `expected` receives the current holder,
    // which is dropped, and the gate stays as it was.
    return g_running.compare_exchange_strong(expected, int(kind));
}

void leaveLookup(RunningLookup kind)
{
    int expected = int(kind);
    // Clears the gate only when `kind` holds it, so a leave by a lookup that never entered, such
    // as Entry while Bulk runs, changes nothing.
    g_running.compare_exchange_strong(expected, int(RunningLookup::None));
}

QString entryLookupBusyMessage()
{
    return u"一括登録の検索中のため、検索できません。\r\n一括登録の検索が終わってから、もう一度検索してください。"_s;
}

QString bulkLookupBusyMessage()
{
    return u"登録画面で検索中のため、一括登録の検索を開始できません。\r\n登録画面の検索が終わってから、もう一度実行してください。"_s;
}

// ------------------------------------------------------------ the code list

int bulkCodeCount(const QString &list) { return int(lookupCodes(list).size()); }

bool takeBulkCode(QString &list, const QString &code)
{
    const QString wanted = code.trimmed();
    // A blank code returns false and leaves the list untouched.
    if (wanted.isEmpty())
        return false;
    QStringList lines = list.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The whole-line pass runs first. For "A\nb,C\nB" and code "b", the third line "B" goes,
        // giving "A\nb,C", and the "b" inside "b,C" is left alone.
        if (lines[i].trimmed().compare(wanted, Qt::CaseInsensitive) == 0) {
            lines.removeAt(i);
            list = lines.join(u'\n');
            return true;
        }
    }
    // A line of several codes ("A,B" or "A B") keeps the others.
    static const QRegularExpression separators(u"[,\\s\u3000]+"_s);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Only the matched line is rebuilt, joined with commas, so "A B C" without B becomes
        // "A,C". Every other line keeps its text as typed.
        QStringList codes = lines[i].split(separators, Qt::SkipEmptyParts);
        for (qsizetype j = 0; j < codes.size(); ++j) {
            if (codes[j].compare(wanted, Qt::CaseInsensitive) != 0)
                continue;
            codes.removeAt(j);
            if (codes.isEmpty())
                lines.removeAt(i);
            else
                lines[i] = codes.join(u',');
            list = lines.join(u'\n');
            return true;
        }
    }
    return false;
}

QString appendBulkCodes(const QString &list, const QStringList &codes)
{
    if (codes.isEmpty())
        return list;
    QString out = list;
    // The added codes always end with a line break. "A" plus ["B","C"] gives "A\nB\nC\n", and ""
    // plus ["B"] gives "B\n".
    if (!out.isEmpty() && !out.endsWith(u'\n'))
        out += u'\n';
    for (const QString &c : codes)
        out += c + u'\n';
    return out;
}

QString bulkCodeKey(const QString &code)
{
    const QString trimmed = code.trimmed();
    // BookIdentity is tried first, then the upper-cased ISBNCD form, then the trimmed code in
    // upper case. A blank code yields an empty key.
    const QString book = BookIdentity(trimmed);
    if (!book.isEmpty())
        return book;
    const QString checked = ISBNCD(trimmed);
    return (checked.isEmpty() ? trimmed : checked).toUpper();
}

bool takeBulkBook(QString &list, const QString &code)
{
    const QString key = bulkCodeKey(code);
    if (key.isEmpty())
        return false;
    static const QRegularExpression separators(u"[,\\s\u3000]+"_s);
    QStringList lines = list.split(u'\n');
    bool took = false;
    // `i` moves on only when the line stays, so after removeAt the same index already names the
    // next line. Blank lines are skipped and kept.
    for (qsizetype i = 0; i < lines.size();) {
        if (lines[i].trimmed().isEmpty()) {
            ++i;
            continue;
        }
        const QStringList codes = lines[i].split(separators, Qt::SkipEmptyParts);
        QStringList kept;
        for (const QString &c : codes)
            if (bulkCodeKey(c) != key)
                kept.append(c);
        if (kept.size() == codes.size()) {
            ++i;
            continue;
        }
        took = true;
        if (kept.isEmpty()) {
            lines.removeAt(i);
        } else {
            lines[i] = kept.join(u',');
            ++i;
        }
    }
    // The list is rewritten only when some code matched.
    if (took)
        list = lines.join(u'\n');
    return took;
}

BulkCodes sortBulkCodes(const QStringList &codes)
{
    BulkCodes out;
    QSet<QString> books, rejected;
    for (const QString &code : codes) {
        // Rejection tests the trimmed code, while the duplicate check uses the text as given, so "
        // X" and "X" are listed separately. Rejected codes never add to `merged`.
        if (ISBNCD(code.trimmed()).isEmpty()) {
            if (!rejected.contains(code)) {
                rejected.insert(code);
                out.invalid.append(code);
            }
            continue;
        }
        const QString key = bulkCodeKey(code);
        // For example, an ISBN-13 followed by the ISBN-10 of the same book share one key: the
        // first goes to `lookup` and the second raises `merged` to 1.
        if (books.contains(key)) {
            ++out.merged;
            continue;
        }
        books.insert(key);
        out.lookup.append(code);
    }
    return out;
}

QString bulkCountsText(const BulkSummary &s)
{
    return u"見つかった：%1件　見つからない：%2件　正しくないコード：%3件"_s.arg(s.found)
        .arg(s.notFound.size())
        .arg(s.invalid.size());
}

namespace {

// The first codes of a list, one a line; the rest as a count, so the
// message stays on the screen.
QString codeLines(const QStringList &codes)
{
    // With 13 codes, ten lines are shown and then "ほか3件".
    constexpr qsizetype shown = 10;
    QString text;
    for (qsizetype i = 0; i < codes.size() && i < shown; ++i)
        text += u"　"_s + codes[i] + u"\r\n"_s;
    if (codes.size() > shown)
        text += u"　ほか%1件\r\n"_s.arg(codes.size() - shown);
    return text;
}

} // namespace

QString bulkSummaryText(const BulkSummary &s)
{
    QString text = u"一括登録の検索が終わりました。\r\n\r\n"_s;
    text += u"見つかったコード：%1件\r\n"_s.arg(s.found);
    text += u"見つからなかったコード：%1件\r\n"_s.arg(s.notFound.size());
    text += u"正しくないコード：%1件\r\n"_s.arg(s.invalid.size());
    if (s.merged > 0)
        text += u"（同じ本のコードが%1件重なっていたため、その本は一度だけ検索しました）\r\n"_s.arg(s.merged);
    if (s.notAsked > 0)
        text += u"（中止したため、%1件のコードは検索していません。コード一覧に残っています）\r\n"_s.arg(s.notAsked);
    if (!s.notFound.isEmpty())
        text += u"\r\n見つからなかったコード（コード一覧の最後に戻しました）：\r\n"_s + codeLines(s.notFound);
    if (!s.invalid.isEmpty())
        text += u"\r\n正しくないコード（検索していません）：\r\n"_s + codeLines(s.invalid);
    // Drops the trailing line breaks the last section leaves, so the message ends on text.
    while (text.endsWith(u"\r\n"_s))
        text.chop(2);
    return text;
}

// ------------------------------------------------------------ a run

BulkPlan bulkPlanFor(const QString &dataDir, const QStringList &codes)
{
    BulkPlan p;
    p.codes = codes;
    p.dataDir = dataDir;
    const LookupChoices c = readLookupChoices(dataDir);
    // The plug-in fields are filled from the choice even when the priority list is used. entryPlan
    // is built for the same codes and marked as bulk.
    p.usePriorityList = c.packageSearch.sName == entryPriorityChoice();
    p.plugin = {c.packageSearch.sName, c.packageSearch.fName, c.packageSearch.file};
    p.entryPlan = lookupPlanFor(dataDir, codes);
    p.entryPlan.bulk = true;
    return p;
}

QString bulkStatusText(const QString &showName) { return u"  【"_s + showName + u"】 にて検索"_s; }

namespace {

// The answer lines of one call: every row of the result file, re-encoded
// line by line (the folder's defaults are applied when the run ends). A line
// that fails to parse is told and the rows before it are kept.
QStringList answerLines(const QString &resultFile)
{
    ResultRead read;
    // The result file is read inside runOnUiThread and handed the host's prompts, so a line that
    // fails to parse is told on the UI thread.
    runOnUiThread([&] { read = readResultFile(resultFile, QString(), PluginHost::instance().prompts()); });
    QStringList lines;
    lines.reserve(qsizetype(read.rows.size()));
    for (const TBase &row : read.rows)
        lines.append(FormatRowLine(row));
    return lines;
}

} // namespace

void runLump(const BulkPlan &plan, BulkRunUi &ui)
{
    PluginHost &host = PluginHost::instance();
    // Both flags are reset at the start, so a stop left over from an earlier run does not end this
    // one at once.
    StopFlag() = false;
    host.AmazonFlag() = false;
    const QString result = host.resultFilePath();
    const QString status = bulkStatusText(plan.plugin.showName);
    const bool speaks = speaksThroughAmazonEnd(plan.plugin.filePath);
    QStringList found, notFound;
    for (const QString &code : plan.codes) {
        runOnUiThread([&] { ui.statusText(status); });
        // The stop is checked after the status is shown and before the call. Codes after it get no
        // codeAsked, so they stay in the list and are not put back.
        if (StopFlag())
            break;
        // Set before every call, since the loop does not clear it again.
        if (speaks)
            host.AmazonFlag() = true;
        const bool called =
            host.CallLookup(plan.plugin.filePath, plan.plugin.funcName, code) == PluginHost::LookupCall::Called;
        // A call that does not report Called, or an answer without rows, counts the code as not
        // found.
        const QStringList lines = called ? answerLines(result) : QStringList();
        if (lines.isEmpty())
            notFound.append(code);
        else
            found += lines;
        runOnUiThread([&] { ui.codeAsked(code); });
    }
    // The download file: every answer line, as the program writes its files.
    QString error;
    // Written after the loop, also after a stop, with the lines gathered so far. A failure is told
    // through the host's prompts when it has any.
    if (!writeLines(result, found, TextEncoding::Utf16LE, &error)) {
        runOnUiThread([&] {
            if (Prompts *p = host.prompts())
                p->error(u"データの書き込みに失敗しました。\r\n"_s + result + u"\r\n"_s + error);
        });
    }
    runOnUiThread([&] {
        if (!notFound.isEmpty())
            ui.putBack(notFound);
        ui.statusText(QString());
    });
}

TDLISBNLump::TDLISBNLump(BulkPlan plan, BulkRunUi &ui, QObject *parent)
    : QThread(parent), m_plan(std::move(plan)), m_ui(ui)
{
}

// The thread body. runLump itself sends every BulkRunUi call to the UI thread.
void TDLISBNLump::run() { runLump(m_plan, m_ui); }

// ------------------------------------------------------------ bulk mode of TDLISBNEntry

BulkEntryTarget::BulkEntryTarget(const BulkPlan &plan, BulkRunUi &ui, Prompts &prompts)
    : m_plan(plan), m_ui(ui), m_prompts(prompts)
{
}

BulkEntryTarget::~BulkEntryTarget() = default;

void BulkEntryTarget::begin()
{
    // Settings are read once per run. The lines and not-found codes are cleared, so a reused
    // target starts empty.
    m_defaults = readEntryDefaults(m_plan.dataDir);
    m_shown = titleKeysFor(readListSettings(m_plan.dataDir));
    m_fetch = readLookupChoices(m_plan.dataDir).sDownload;
    m_marker = ItemNames::read(m_plan.dataDir).singleVolumeMarker();
    m_lines.clear();
    m_notFound.clear();
    newForm();
}

void BulkEntryTarget::newForm()
{
    // The form is cleared to the folder's defaults, then made a new volume dated today.
    m_form = EntryNewVolume(EntryClearedForm(EntryForm{}, m_defaults), m_defaults, m_shown, QDate::currentDate());
}

// The position and count are ignored; only the plug-in's name is shown.
void BulkEntryTarget::status(const QString &showName, int, int) { m_ui.statusText(bulkStatusText(showName)); }

void BulkEntryTarget::merge(const TBase &row) { EntryMergeResult(m_form, row, m_fetch); }

void BulkEntryTarget::twoBarcodes() { EntryApplyTwoBarcodes(m_form); }

void BulkEntryTarget::codeDone(const QString &code)
{
    // The entry window's save steps for a new row: trimmed title, the
    // single-volume marker for an empty volume, cleaned dates.
    m_form[Title] = trimControls(m_form[Title]);
    // After control characters are trimmed, an empty title is what marks a code as not found.
    if (m_form[Title].isEmpty()) {
        m_notFound.append(code); // nothing found: the code goes back
    } else {
        if (m_form[Volume].isEmpty())
            m_form[Volume] = m_marker;
        // Each entry is the index of a year item; its month and day sit at y+1 and y+2, and all
        // three are rewritten with the normalised date.
        for (int y : kEntryDateYears) {
            const TYMD d = NormaliseDate(m_form[y], m_form[y + 1], m_form[y + 2], m_prompts, true);
            m_form[y] = d.Y;
            m_form[y + 1] = d.M;
            m_form[y + 2] = d.D;
        }
        m_lines.append(EntryFormLine(m_form));
    }
    // codeAsked is called for found and not-found codes alike, and newForm empties the form for
    // the next code.
    m_ui.codeAsked(code);
    newForm();
}

void BulkEntryTarget::end()
{
    // One write for the run: Temp.dat01 becomes the download file.
    const QString collected = PluginHost::instance().resultFilePath() + u"01"_s;
    QString error;
    if (!writeLines(collected, m_lines, TextEncoding::Utf16LE, &error))
        m_prompts.error(u"データの書き込みに失敗しました。\r\n"_s + collected + u"\r\n"_s + error);
    if (!m_notFound.isEmpty())
        m_ui.putBack(m_notFound);
    m_ui.statusText(QString());
}

// ------------------------------------------------------------ acquire search

QString acquireInputProblem(const AcquireRequest &r, bool newVolume)
{
    // A word search needs no checks. For a new-release search, plug-in support is checked first,
    // then presence, year length and month range.
    if (r.wordSearch)
        return {};
    if (!newVolume)
        return u"設定されたプラグインはこの機能に対応しておりません"_s;
    if (r.year.isEmpty() || r.month.isEmpty())
        return u"年月を入力してください"_s;
    // Only the length is checked, so "24" fails here while four characters of any kind pass.
    if (r.year.size() != 4)
        return u"年は4桁で入力してください"_s;
    bool ok = false;
    const int m = r.month.toInt(&ok);
    // "13" fails the range check, and "5a" fails toInt, so both give this message.
    if (!ok || m < 1 || m > 12)
        return u"月は1～12の間で入力してください"_s;
    return {};
}

// The comparison is exact, so "Foo" and "FOO" both appear, and an empty first author is listed
// once.
QStringList acquireAuthors(const Rows &rows)
{
    QStringList authors;
    QSet<QString> seen;
    for (const TBase &row : rows) {
        const QString a = row.itemString(Author1);
        if (!seen.contains(a)) {
            seen.insert(a);
            authors.append(a);
        }
    }
    return authors;
}

QString acquireAuthorName(const QString &author)
{
    QString name = author.toUpper();
    name.remove(u' ');
    name.remove(u'\u3000');
    return name;
}

namespace {
// The ASCII "%" becomes a full-width "％" before PercentEncodeUtf8 runs.
QString percentSign(QString s) { return s.replace(u'%', u'％'); }
} // namespace

QString acquireWordRequest(const AcquireRequest &r)
{
    QString text;
    for (const QString &f : {r.find1, r.find2, r.find3})
        text += percentSign(f) + u" \r\n"_s;
    return text;
}

QString acquireNewReleaseRequest(const QString &author, const QString &year, const QString &month)
{
    const QString name = PercentEncodeUtf8(percentSign(acquireAuthorName(author)));
    // The request lines are: blank, author, two blanks, year, then month, with no line break after
    // the month.
    return u" \r\n"_s + name + u" \r\n \r\n"_s + PercentEncodeUtf8(year) + u"\r\n"_s + PercentEncodeUtf8(month);
}

TDLISBMSearch::TDLISBMSearch(AcquirePlan plan, BulkRunUi &ui, QObject *parent)
    : QThread(parent), m_plan(std::move(plan)), m_ui(ui)
{
}

void TDLISBMSearch::run()
{
    PluginHost &host = PluginHost::instance();
    const QString result = host.resultFilePath();
    const QString status = bulkStatusText(m_plan.plugin.showName);
    // Set once for the whole search, not before each call.
    if (speaksThroughAmazonEnd(m_plan.plugin.filePath))
        host.AmazonFlag() = true;
    auto ask = [&](const QString &request) {
        // Chk records only whether the latest call went through; when it did not, no answer file
        // is read.
        Chk = host.CallLookup(m_plan.plugin.filePath, m_plan.plugin.funcName, request)
              == PluginHost::LookupCall::Called;
        const DecodedText answer = Chk ? readTextFile(result) : DecodedText{};
        if (!answer.text.isEmpty())
            runOnUiThread([&] { m_ui.appendText(answer.text); });
    };
    if (m_plan.request.wordSearch) {
        // A word search is a single call, shown as progress 1 of 1.
        NowCount = 0;
        MaxCount = 1;
        runOnUiThread([&] {
            m_ui.statusText(status);
            m_ui.progress(1, 1);
        });
        ask(acquireWordRequest(m_plan.request));
        runOnUiThread([&] { m_ui.statusText(QString()); });
        return;
    }
    const int max = int(m_plan.authors.size());
    for (int i = 0; i < max; ++i) {
        if (StopFlag())
            return; // a stopped search keeps its status line
        // NowCount is the zero-based author index, while the progress bar shows i + 1.
        NowCount = i;
        MaxCount = max;
        runOnUiThread([&] {
            m_ui.statusText(status);
            m_ui.progress(i + 1, max);
        });
        ask(acquireNewReleaseRequest(m_plan.authors[i], m_plan.request.year, m_plan.request.month));
    }
    runOnUiThread([&] { m_ui.statusText(QString()); });
}

} // namespace korvel
