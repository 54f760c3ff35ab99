/*
 * Runs the search page's two searches over the rows and reports the found rows with their counted
 * amount. The detail search turns the criteria into upper-cased texts and numeric date keys once
 * in prepare; rowFound then tests each row against them, reusing two text buffers that
 * DetailSearch creates for the whole walk. The code-list search indexes every row by its
 * normalised code once, then looks up each typed line. SearchRows runs whichever search the
 * criteria ask for and then sorts the result the way the search list is sorted.
 */
#include "Search.h"
#include "BookCode.h"
#include "ListViewOperation.h"
#include "StatusTotals.h"

#include <QDate>
#include <QHash>

using namespace Qt::StringLiterals;

namespace korvel {

namespace {

// Upper-cases character by character, as the platform's upper-casing of the
// catalogue's Windows origin does: case is ignored (full-width Latin letters
// too), width is not, and no character turns into two.
void appendUpper(QString &out, QStringView v)
{
    // The text is appended first and then changed in place. Every replacement keeps the length, so
    // the characters before `start` are never touched.
    const qsizetype start = out.size();
    out.append(v);
    QChar *p = out.data() + start;
    const QChar *end = out.data() + out.size();
    for (; p < end; ++p) {
        const char16_t c = p->unicode();
        if (c < 0x80) {
            if (c >= u'a' && c <= u'z')
                *p = QChar(char16_t(c - 0x20));
        } else if (p->isHighSurrogate() && p + 1 < end && p[1].isLowSurrogate()) {
            // A supplementary character whose upper case would need no surrogates is left as it
            // is, so the string never changes length.
            const char32_t u = QChar::toUpper(QChar::surrogateToUcs4(p[0], p[1]));
            if (QChar::requiresSurrogates(u)) {
                p[0] = QChar(QChar::highSurrogate(u));
                p[1] = QChar(QChar::lowSurrogate(u));
            }
            // Steps past the low surrogate, which the pair has already handled.
            ++p;
        } else {
            *p = p->toUpper();
        }
    }
}

QString upper(QStringView v)
{
    QString s;
    s.reserve(v.size());
    appendUpper(s, v);
    return s;
}

QString withoutSpaces(QString s)
{
    s.remove(u' ');
    s.remove(u'　');
    return s;
}

// A date text of the row (year/month/day items) as yyyymmdd, "**" read as
// "01"; -1 when there is none or it is no date.
int rowDateKey(const TBase &row, int yearItem)
{
    // The date is kept as three neighbouring items: year at `yearItem`, then month and day.
    const QStringView y = row.item(yearItem), m = row.item(yearItem + 1), d = row.item(yearItem + 2);
    if (y.isEmpty() && m.isEmpty() && d.isEmpty())
        return -1;
    // "**" stands for an unknown month or day and counts as 1. For example "2020", "02", "**"
    // gives 20200201.
    const auto part = [](QStringView v) -> int {
        int n = 0;
        if (v == u"**")
            return 1;
        if (v.isEmpty() || !isInteger(v, &n))
            return -1;
        return n;
    };
    const int yi = part(y), mi = part(m), di = part(d);
    // Year and month are checked before the QDate is built, so it only ever sees a valid year and
    // month. For example "2021", "02", "30" fails because February 2021 has 28 days.
    if (yi < 1 || yi > 9999 || mi < 1 || mi > 12 || di < 1 || di > QDate(yi, mi, 1).daysInMonth())
        return -1;
    return yi * 10000 + mi * 100 + di;
}

int boundKey(const QString &y, const QString &m, const QString &d)
{
    // -1 means that side of the range is open; dateMet ignores it.
    if (!IsCalendarDate(y, m, d))
        return -1;
    return y.toInt() * 10000 + m.toInt() * 100 + d.toInt();
}

// The criteria prepared once for all rows.
struct Prepared {
    bool orMode = false;
    QString title;                                   // upper-cased
    QString author;                                  // upper-cased, spaces removed
    QString otherAuthor;                             // upper-cased, spaces kept (empty: not asked)
    std::vector<std::pair<int, QString>> picks;      // item, upper-cased text
    // 0 means no date criterion. Only a date year item is ever stored here.
    int dateItem = 0;
    bool partialDate = false;
    QString partY, partM, partD;
    // Yyyymmdd keys; -1 means no bound.
    int startKey = -1, endKey = -1;
    QStringList keywords;                            // upper-cased, empty ones dropped
};

Prepared prepare(const SearchCriteria &c)
{
    Prepared p;
    p.orMode = c.orMode;
    p.title = upper(c.title);
    if (!c.author.isEmpty()) {
        // Author matching ignores spaces on both sides, so the needle is stripped too. The
        // other-author needle keeps its spaces.
        p.author = withoutSpaces(upper(c.author));
        if (c.otherAuthors)
            p.otherAuthor = upper(c.author);
    }
    // Picks are taken in kSearchPickItems order; empty texts and items outside that list are
    // dropped.
    for (int item : kSearchPickItems) {
        const QString t = c.picks.value(item);
        if (!t.isEmpty())
            p.picks.emplace_back(item, upper(t));
    }
    if (isDateYearItem(c.dateItem)) {
        p.dateItem = c.dateItem;
        const int filled = int(!c.startY.isEmpty()) + int(!c.startM.isEmpty()) + int(!c.startD.isEmpty());
        // With one or two start fields filled, the date is matched field by field and the end
        // fields are ignored. With none or all three filled, the start and end become range keys.
        p.partialDate = filled == 1 || filled == 2;
        p.partY = c.startY;
        p.partM = c.startM;
        p.partD = c.startD;
        if (!p.partialDate) {
            p.startKey = boundKey(c.startY, c.startM, c.startD);
            p.endKey = boundKey(c.endY, c.endM, c.endD);
        }
    }
    // Doubled, leading and trailing spaces give empty keywords, which are
    // dropped: an empty keyword would make an AND search find nothing.
    QString k = upper(c.keywords);
    k.replace(u'　', u' ');
    p.keywords = k.split(u' ', Qt::SkipEmptyParts);
    return p;
}

bool dateMet(const Prepared &p, const TBase &row)
{
    if (p.partialDate) {
        const QString d = ItemValue(row, p.dateItem, ItemMode::Display);
        // The typed parts are compared as text, unpadded, with characters 0–3, 5–6 and 8–9 of the
        // item's display text.
        return (p.partY.isEmpty() || p.partY == QStringView(d).mid(0, 4))
            && (p.partM.isEmpty() || p.partM == QStringView(d).mid(5, 2))
            && (p.partD.isEmpty() || p.partD == QStringView(d).mid(8, 2));
    }
    // A stored date that cannot be read as a date meets no range.
    const int key = rowDateKey(row, p.dateItem);
    if (key < 0)
        return false;
    // Both bounds are inclusive.
    return !(p.startKey >= 0 && key < p.startKey) && !(p.endKey >= 0 && key > p.endKey);
}

bool keywordsMet(const Prepared &p, const TBase &row, QString &haystack)
{
    // The haystack is the upper-cased text of every keyword item joined with no separator. A
    // keyword can therefore match across the end of one item and the start of the next.
    haystack.resize(0);
    for (int item : kKeywordItems)
        appendUpper(haystack, row.item(item));
    if (p.orMode) {
        for (const QString &k : p.keywords)
            if (haystack.contains(k))
                return true;
        return false;
    }
    for (const QString &k : p.keywords)
        if (!haystack.contains(k))
            return false;
    return true;
}

bool occursUpper(QStringView text, const QString &needle, QString &buf)
{
    buf.resize(0);
    appendUpper(buf, text);
    return buf.contains(needle);
}

bool occursUpperNoSpace(QStringView text, const QString &needle, QString &buf)
{
    buf.resize(0);
    appendUpper(buf, text);
    buf.remove(u' ');
    buf.remove(u'　');
    return buf.contains(needle);
}

bool pickMet(const TBase &row, int item, const QString &text, QString &buf)
{
    buf.resize(0);
    appendUpper(buf, row.item(item));
    // A pick must equal the whole item after upper-casing, not just occur in it.
    return buf == text;
}

bool titleMet(const Prepared &p, const TBase &row, QString &buf)
{
    return occursUpper(row.item(Title), p.title, buf) || occursUpper(row.item(TitleKana), p.title, buf);
}

bool authorMet(const Prepared &p, const TBase &row, QString &buf)
{
    for (int item : {Author1, Author2, Author1Kana, Author2Kana})
        if (occursUpperNoSpace(row.item(item), p.author, buf))
            return true;
    // The other-author item is searched only when it was asked for, and with spaces kept.
    return !p.otherAuthor.isEmpty() && occursUpper(row.item(OtherAuthor), p.otherAuthor, buf);
}

// Whether a row is found. The criteria are tried cheapest first; in AND
// mode the first one not met decides, in OR mode the first one met, which
// gives the same answer as setting every criterion and combining them.
bool rowFound(const Prepared &p, const TBase &row, QString &haystack, QString &buf)
{
    // With no criterion set, AND mode finds every row while OR mode finds none.
    if (!p.orMode) {
        if (p.dateItem && !dateMet(p, row))
            return false;
        for (const auto &[item, text] : p.picks)
            if (!pickMet(row, item, text, buf))
                return false;
        if (!p.title.isEmpty() && !titleMet(p, row, buf))
            return false;
        if (!p.author.isEmpty() && !authorMet(p, row, buf))
            return false;
        if (!p.keywords.isEmpty() && !keywordsMet(p, row, haystack))
            return false;
        return true;
    }
    if (p.dateItem && dateMet(p, row))
        return true;
    for (const auto &[item, text] : p.picks)
        if (pickMet(row, item, text, buf))
            return true;
    if (!p.title.isEmpty() && titleMet(p, row, buf))
        return true;
    if (!p.author.isEmpty() && authorMet(p, row, buf))
        return true;
    return !p.keywords.isEmpty() && keywordsMet(p, row, haystack);
}

void count(SearchResult &r, const TBase &row, const AmountSettings &amounts)
{
    // Rows that are found but not counted are still listed; they only add nothing to the amount.
    if (isCountedRow(row, amounts))
        r.amount += rowAmount(row, amounts);
}

QString statusText(qsizetype n, qint64 amount, const ItemNames &names)
{
    return u"【検索結果】　"_s + QString::number(n) + names.countUnit() + u"　"_s + formatAmount(amount)
        + names.totalAmountUnit();
}

} // namespace

bool SearchCriteria::setPick(int item, const QString &text)
{
    // Storing a second text for the same item replaces the first.
    if (std::find(kSearchPickItems.begin(), kSearchPickItems.end(), item) == kSearchPickItems.end())
        return false;
    picks.insert(item, text);
    return true;
}

SearchResult DetailSearch(const Rows &rows, const SearchCriteria &c, const AmountSettings &amounts)
{
    const Prepared p = prepare(c);
    SearchResult r;
    QString haystack, buf;
    haystack.reserve(1024);
    buf.reserve(256);
    for (const TBase &row : rows) {
        if (!rowFound(p, row, haystack, buf))
            continue;
        // Results come in collection order, by each row's BRNO.
        r.rows.push_back(row.BRNO);
        count(r, row, amounts);
    }
    return r;
}

QString NormaliseSearchCode(QString code)
{
    // Any form of an ISBN finds every stored form of the same book.
    QString book = BookIdentity(code);
    if (!book.isEmpty())
        return book;
    // For example "abc-12x" becomes "abc12X" when BookIdentity gives nothing.
    code.remove(u'-');
    code.replace(u'x', u'X');
    return code;
}

SearchResult CodeListSearch(const Rows &rows, const QStringList &codes, const AmountSettings &amounts)
{
    SearchResult r;
    // The rows of each code in collection order, taken once: every typed
    // line then lists the same rows as a walk over the collection would.
    QHash<QString, RowList> byCode;
    byCode.reserve(qsizetype(rows.size()));
    for (const TBase &row : rows)
        byCode[NormaliseSearchCode(row.itemString(ISBN))].push_back(row.BRNO);
    // A line typed twice lists its rows twice. Lines with no matching code add nothing.
    for (const QString &line : codes) {
        const auto it = byCode.constFind(NormaliseSearchCode(line));
        if (it == byCode.cend())
            continue;
        for (int brno : *it) {
            r.rows.push_back(brno);
            count(r, rows[size_t(brno)], amounts);
        }
    }
    return r;
}

qint64 CountedAmount(const Rows &rows, const RowList &list, const AmountSettings &amounts)
{
    SearchResult r;
    for (int brno : list)
        if (brno >= 0 && brno < int(rows.size())) count(r, rows[size_t(brno)], amounts);
    return r.amount;
}

SearchResult RunSearch(const Rows &rows, const SearchCriteria &c, const AmountSettings &amounts)
{
    return c.codeList ? CodeListSearch(rows, c.codes, amounts) : DetailSearch(rows, c, amounts);
}

void SortSearchList(const Rows &rows, RowList &list, int columnSortState, const SortKeys &findSort,
                    QStringView marker)
{
    // The absolute value of the header state is the item to sort by; columnSortDirection reads the
    // direction from the same state.
    if (columnSortState != 0)
        SortRowsByItem(rows, std::abs(columnSortState), columnSortDirection(columnSortState), list, marker);
    else
        ApplyInitialSort(rows, list, findSort, marker);
}

RowList SearchRows(const Rows &rows, const SearchCriteria &c, const AmountSettings &amounts,
                   const ListSettings &lists, QStringView marker, int columnSortState)
{
    SearchResult r = RunSearch(rows, c, amounts);
    SortSearchList(rows, r.rows, columnSortState, lists.findSort, marker);
    return std::move(r.rows);
}

QString DetailSearchStatusText(qsizetype count, qint64 amount, const ItemNames &names)
{
    return u" "_s + statusText(count, amount, names);
}

QString CodeListStatusText(qsizetype count, qint64 amount, const ItemNames &names)
{
    return statusText(count, amount, names);
}

DatePreset ReleasedPreset(const QDate &today)
{
    // QDate::addYears moves to the last valid day, so 29 February today starts on 28 February ten
    // years back.
    const QDate start = today.addYears(-10);
    // The parts are zero-padded, e.g. month 3 becomes "03" and year 987 becomes "0987".
    const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    const auto four = [](int n) { return QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0')); };
    return {four(start.year()), two(start.month()), two(start.day()),
            four(today.year()), two(today.month()), two(today.day())};
}

std::vector<DateChoice> SearchDateChoices(const ItemNames &names)
{
    // "発売済" and the schedule entry both use ScheduleY; they differ only in caption and in the
    // preset that the page fills in.
    std::vector<DateChoice> c{{u"発売済"_s, ScheduleY},
                              {names.itemName(FirstY), FirstY},
                              {u"○"_s + names.itemName(Edition) + names.itemName(EditionY), EditionY},
                              {names.itemName(ScheduleY), ScheduleY},
                              {names.itemName(LendY), LendY},
                              {names.itemName(ReadStartY), ReadStartY},
                              {names.itemName(ReadEndY), ReadEndY}};
    // The four user dates are added after the fixed entries, in this order.
    for (int item : {Date1Y, Date2Y, Date3Y, Date4Y})
        c.push_back({names.itemName(item), item});
    return c;
}

} // namespace korvel
