/*
 * Turns the items of TBase rows into text for display, grouping and sorting, and orders or groups
 * RowLists of row numbers. ItemValue is the one source of an item's text in each ItemMode;
 * sortRows turns those texts into collation keys once per distinct value and merge-sorts the row
 * numbers stably, which SortRowsByKeys relies on when it applies keys from least to most
 * significant. Titles are rows whose shown key items are equal: titleHash and sameTitle drive
 * BuildTitleList, the volume collectors and SortVolumesWithinTitles alike. Typed dates go through
 * NormaliseDate, which reports problems through Prompts.
 */
#include "RecordModel.h"

#include "Prompts.h"

#include <QDate>
#include <QHash>
#include <QLocale>
#include <cstring>
#include <optional>

#include <unicode/ucol.h>

namespace korvel {

namespace {

// Full-width ASCII (U+FF01..U+FF5E) and the ideographic space to half-width.
QString toHalfWidth(QStringView s)
{
    // Full-width forms sit 0xFEE0 above ASCII: 'Ａ' (U+FF21) becomes 'A' (U+0041); other characters
    // pass unchanged.
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u >= 0xFF01 && u <= 0xFF5E)
            out.append(QChar(char16_t(u - 0xFEE0)));
        else if (u == 0x3000)
            out.append(QLatin1Char(' '));
        else
            out.append(c);
    }
    return out;
}

QString dateDisplay(const TBase &row, int yearItem)
{
    // All three parts empty show nothing; otherwise missing parts leave gaps, so year 2020 and
    // month 4 without a day show "2020/4/".
    if (row.item(yearItem).isEmpty() && row.item(yearItem + 1).isEmpty()
        && row.item(yearItem + 2).isEmpty())
        return {};
    QString s;
    s.reserve(10);
    s += row.item(yearItem);
    s += QLatin1Char('/');
    s += row.item(yearItem + 1);
    s += QLatin1Char('/');
    s += row.item(yearItem + 2);
    return s;
}

} // namespace

bool isInteger(QStringView s, int *value)
{
    qsizetype i = 0;
    while (i < s.size() && s[i] == QLatin1Char(' ')) ++i; // leading blanks are accepted
    bool neg = false;
    if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
        neg = s[i] == QLatin1Char('-');
        ++i;
    }
    // A sign alone, an empty text or only blanks is no integer; trailing blanks and any other
    // character fail too.
    if (i >= s.size()) return false;
    qint64 v = 0;
    for (; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9') return false;
        v = v * 10 + (c - u'0');
        // Stops once the magnitude passes INT_MAX + 1, so long digit runs cannot overflow v while
        // "-2147483648" still passes.
        if (v > qint64(INT_MAX) + 1) return false;
    }
    if (neg) v = -v;
    if (v > INT_MAX || v < INT_MIN) return false;
    // value may be null when only the test is wanted.
    if (value) *value = int(v);
    return true;
}

QString ItemValue(const TBase &row, int item, ItemMode mode, QStringView marker)
{
    // Item 0 gives the row number and Count the row's Count field, both formatted as numbers.
    if (item == 0) return QString::number(row.BRNO);
    if (item == Count) return QString::number(row.Count);
    if (item < 1 || item > kItemCount) return {};

    // A date is reached through its year item: Display joins all three parts, GroupMonth joins
    // year and month so rows group by month.
    if (isDateYearItem(item)) {
        switch (mode) {
        case ItemMode::Display: return dateDisplay(row, item);
        case ItemMode::Group: return row.itemString(item);
        case ItemMode::GroupMonth: {
            // With year and month both empty the GroupMonth text is empty, so such rows group
            // together.
            if (row.item(item).isEmpty() && row.item(item + 1).isEmpty()) return {};
            QString s = row.itemString(item);
            s += QLatin1Char('/');
            s += row.item(item + 1);
            return s;
        }
        }
    }
    // A day item on its own gives no text.
    if (isDateDayItem(item)) return {};

    const QStringView v = row.item(item);
    switch (item) {
    case Volume:
        // For GroupMonth the single-volume marker counts as no volume; Group folds full-width
        // characters so "１" and "1" fall in one group.
        if (mode == ItemMode::GroupMonth && v == marker) return {};
        if (mode == ItemMode::Group) return toHalfWidth(v);
        return v.toString();
    case FrontCover:
        if (v.isEmpty() || mode != ItemMode::Group) return v.toString();
        if (const qsizetype p = v.indexOf(u"//"); p >= 0) {
            const qsizetype slash = v.indexOf(QLatin1Char('/'), p + 2);
            return slash >= 0 ? v.left(slash + 1).toString() : v.toString();
        } else {
            const qsizetype b = v.lastIndexOf(QLatin1Char('\\'));
            return b >= 0 ? v.left(b).toString() : v.toString();
        }
    case Cavinet:
        if (v.isEmpty() || mode != ItemMode::Group) return v.toString();
        // In Group mode the text loses its last backslash part, so "Room\Shelf2" groups under
        // "Room".
        if (const qsizetype b = v.lastIndexOf(QLatin1Char('\\')); b >= 0) return v.left(b).toString();
        return v.toString();
    case TitleKana:
    case Author1Kana:
    case Author2Kana:
        // Readings group by the kana row of their first character.
        return mode == ItemMode::Group ? KanaRow(v) : v.toString();
    default:
        return v.toString();
    }
}

QString ItemValue(const Rows &rows, const RowList &list, int item, int index, ItemMode mode,
                  QStringView marker)
{
    // index counts within list, not rows; out of range gives empty text.
    if (list.empty() || index < 0 || index >= int(list.size())) return {};
    return ItemValue(rows[list[index]], item, mode, marker);
}

QString KanaRow(QStringView text)
{
    if (text.isEmpty()) return {};
    // A surrogate pair is taken whole and returned unchanged, as no row or letter matches it.
    const qsizetype n = (text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate()) ? 2 : 1;
    const QStringView first = text.left(n);
    if (n == 1) {
        const char16_t c = first[0].unicode();
        struct Row { const char16_t *chars; const char16_t *name; };
        static const Row table[] = {
            {u"ｱｲｳｴｵｧｨｩｪｫアイウエオヴァィゥェォあいうえおぁぃぅぇぉ", u"あ行"},
            {u"ｶｷｸｹｺカキクケコガギグゲゴかきくけこがぎぐげご", u"か行"},
            {u"ｻｼｽｾｿサシスセソザジズゼゾさしすせそざじずぜぞ", u"さ行"},
            {u"ﾀﾁﾂﾃﾄタチツテトダヂヅデドたちつてとだぢづでど", u"た行"},
            {u"ﾅﾆﾇﾈﾉナニヌネノなにぬねの", u"な行"},
            {u"ﾊﾋﾌﾍﾎハヒフヘホパピプペポバビブベボはひふへほぱぴぷぺぽばびぶべぼ", u"は行"},
            {u"ﾏﾐﾑﾒﾓマミムメモまみむめも", u"ま行"},
            {u"ﾔﾕﾖｬｭｮヤユヨャュョやゆよゃゅょ", u"や行"},
            {u"ﾗﾘﾙﾚﾛラリルレロらりるれろ", u"ら行"},
            {u"ﾜｦﾝワヲンわをん", u"わ行"},
        };
        // Hiragana, full- and half-width katakana, small and voiced kana all map to their row, so
        // "ガ", "か" and "ｶ" each give "か行".
        for (const Row &r : table)
            for (const char16_t *p = r.chars; *p; ++p)
                if (*p == c) return QString::fromUtf16(r.name);
        // Latin letters of either case and width fold to the full-width capital: "b" and "ｂ" both
        // give "Ｂ"; anything else comes back as the character itself.
        char16_t letter = 0;
        if (c >= u'A' && c <= u'Z') letter = c - u'A';
        else if (c >= u'a' && c <= u'z') letter = c - u'a';
        else if (c >= 0xFF21 && c <= 0xFF3A) letter = c - 0xFF21;
        else if (c >= 0xFF41 && c <= 0xFF5A) letter = c - 0xFF41;
        else letter = 0xFFFF;
        if (letter != 0xFFFF) return QString(QChar(char16_t(0xFF21 + letter)));
    }
    return first.toString();
}

bool IsCalendarDate(const QString &y, const QString &m, const QString &d)
{
    int yi = 0, mi = 0, di = 0;
    // The year needs exactly four characters; the day must exist in that month, so 29 February
    // passes only in leap years.
    if (y.size() != 4 || !isInteger(y, &yi) || !isInteger(m, &mi) || !isInteger(d, &di)) return false;
    if (yi < 1 || yi > 9999 || mi < 1 || mi > 12) return false;
    return di >= 1 && di <= QDate(yi, mi, 1).daysInMonth();
}

TYMD NormaliseDate(const QString &yIn, const QString &mIn, const QString &dIn, Prompts &prompts,
                   bool lookupPageVisible)
{
    // Blanks are removed everywhere and the year upper-cased, so " s 50" reads as "S50".
    QString y = QString(yIn).remove(QLatin1Char(' ')).toUpper();
    QString m = QString(mIn).remove(QLatin1Char(' '));
    QString d = QString(dIn).remove(QLatin1Char(' '));

    // A leading letter adds a fixed offset to the number after it: "S50" gives 1925 + 50 = 1975
    // and "H10" gives 1988 + 10 = 1998; a letter with no number after it is warned about.
    if (y.startsWith(QLatin1Char('S')) || y.startsWith(QLatin1Char('H'))) {
        int era = 0;
        if (!isInteger(QStringView(y).mid(1), &era)) {
            prompts.warning(QStringLiteral("年入力に誤りがあります"));
            return {};
        }
        y = QString::number(era + (y.startsWith(QLatin1Char('S')) ? 1925 : 1988));
    }
    int yi = 0, mi = 0, di = 0;
    // Parts that are not integers are cleared, so below they count as missing rather than wrong.
    if (!isInteger(y, &yi)) y.clear();
    if (!isInteger(m, &mi)) m.clear();
    if (!isInteger(d, &di)) d.clear();

    // An empty date is valid and needs no message.
    if (y.isEmpty() && m.isEmpty() && d.isEmpty()) return {};
    // The checks run in this order so the first problem found is the one reported: no year, day
    // without month, year not four digits, month out of range, year below 1.
    if (y.isEmpty()) {
        prompts.warning(QStringLiteral("年を入力して下さい"));
        return {};
    }
    if (m.isEmpty() && !d.isEmpty()) {
        prompts.warning(QStringLiteral("月を入力して下さい"));
        return {};
    }
    if (y.size() != 4) {
        prompts.warning(QStringLiteral("年は4桁で入力してください"));
        return {};
    }
    if (!m.isEmpty() && (mi < 1 || mi > 12)) {
        prompts.warning(QStringLiteral("月は1～12の間で入力してください"));
        return {};
    }
    if (yi < 1) {
        prompts.warning(QStringLiteral("日付の誤りを検知[") + y + QLatin1Char('/') + m
                        + QLatin1Char('/') + d + QLatin1Char(']'));
        return {};
    }
    // A partial date keeps placeholders: year 2024 alone gives "2024", "**" and a day of "**", or
    // an empty day when lookupPageVisible; a month without a day is padded to two digits.
    if (m.isEmpty() || d.isEmpty()) {
        TYMD r;
        r.Y = QStringLiteral("%1").arg(yi, 4, 10, QLatin1Char('0'));
        r.M = m.isEmpty() ? QStringLiteral("**") : QStringLiteral("%1").arg(mi, 2, 10, QLatin1Char('0'));
        r.D = d.isEmpty() ? (lookupPageVisible ? QString() : QStringLiteral("**")) : d;
        return r;
    }
    // A full date that is no calendar date, such as 2023/2/29, returns empty without a message.
    if (!IsCalendarDate(y, m, d)) return {};
    const QDate date(yi, mi, di);
    // A full date is written zero-padded: "2024", "3", "7" gives "2024", "03", "07".
    return {date.toString(QStringLiteral("yyyy")), date.toString(QStringLiteral("MM")),
            date.toString(QStringLiteral("dd"))};
}

std::array<QString, 3> SplitTypedDate(const QString &text)
{
    // "2024-03-07" gives {"2024","03","07"}; a missing part stays empty and text after a third
    // separator is dropped.
    std::array<QString, 3> parts;
    int i = 0;
    for (const QChar c : text) {
        if (c == u'/' || c == u'-' || c == u'.') {
            if (++i > 2)
                break;
        } else {
            parts[size_t(i)] += c;
        }
    }
    return parts;
}

// Case does not count, kana type (あ/ア) and width (ｱ/ア, Ａ/A) do.
// ICU's Japanese rules tell hiragana from katakana only at the quaternary
// level and width only at the identical level, and its case level cannot be
// dropped alone: so the text is case-folded first and compared at the
// identical level, which also gives such pairs a fixed order.
void appendTextSortKey(const QString &text, std::vector<uint8_t> &out)
{
    struct Collator {
        UCollator *c = nullptr;
        Collator()
        {
            UErrorCode status = U_ZERO_ERROR;
            c = ucol_open("ja", &status);
            if (U_FAILURE(status)) c = nullptr;
            // Identical strength keeps every level, including the ones that tell kana type and
            // width apart.
            if (c) ucol_setStrength(c, UCOL_IDENTICAL);
        }
        ~Collator() { if (c) ucol_close(c); }
    };
    // One per thread: a collator is not to be shared between threads.
    thread_local Collator collator;
    // Folding first makes "A" and "a" give the same key.
    const QString folded = text.toCaseFolded();
    // Without a collator the key is the folded text's UTF-16 units, high byte first, so byte order
    // equals code unit order.
    if (!collator.c) { // no collation data: code point order of the folded text
        for (QChar ch : folded) {
            out.push_back(uint8_t(ch.unicode() >> 8));
            out.push_back(uint8_t(ch.unicode() & 0xFF));
        }
        return;
    }
    const size_t at = out.size();
    const auto *src = reinterpret_cast<const UChar *>(folded.utf16());
    // Four bytes per unit plus 32 is a first guess; ucol_getSortKey returns the length it needs,
    // and a longer key is fetched again into a buffer of that size.
    int32_t room = int32_t(folded.size()) * 4 + 32;
    out.resize(at + size_t(room));
    int32_t n = ucol_getSortKey(collator.c, src, int32_t(folded.size()), out.data() + at, room);
    if (n > room) {
        out.resize(at + size_t(n));
        n = ucol_getSortKey(collator.c, src, int32_t(folded.size()), out.data() + at, n);
    }
    // The returned length counts the closing zero, dropped so keys compare by content alone; a
    // length of 0 appends nothing.
    out.resize(at + size_t(qMax(0, n - 1))); // without the closing zero
}

namespace {

QByteArray textSortKey(const QString &text)
{
    std::vector<uint8_t> key;
    appendTextSortKey(text, key);
    return QByteArray(reinterpret_cast<const char *>(key.data()), qsizetype(key.size()));
}

// text points into sortRows's table of distinct keys; number and isInt hold the integer reading
// used for Volume and Count.
struct SortKey {
    const QByteArray *text = nullptr;
    int number = 0;
    bool isInt = false;
};

// -1 when r < l, 0 equal, 1 when r > l, for the volume rules and text.
int compareKeys(int item, const SortKey &l, const SortKey &r)
{
    // Two integer volumes compare by value; two non-integer volumes count as equal and keep their
    // order; a mixed pair falls through to text.
    if (item == Volume) {
        if (l.isInt && r.isInt) return r.number < l.number ? -1 : (r.number > l.number ? 1 : 0);
        if (!l.isInt && !r.isInt) return 0;
    }
    // Bytewise, and a key that is a prefix of the other comes first.
    const int c = std::memcmp(r.text->constData(), l.text->constData(),
                              size_t(qMin(r.text->size(), l.text->size())));
    if (c) return c < 0 ? -1 : 1;
    return r.text->size() < l.text->size() ? -1 : (r.text->size() > l.text->size() ? 1 : 0);
}

void sortRows(const Rows &rows, int item, QStringView direction, RowList &list, ItemMode mode,
              QStringView marker)
{
    // Only "up" and "down" sort; any other direction, or fewer than two rows, leaves the list as
    // it is.
    const bool up = direction == u"up";
    const bool down = direction == u"down";
    if ((!up && !down) || list.size() < 2) return;

    // Collation keys are made once per distinct value (titles repeat over
    // their volumes); the merge then compares keys only.
    std::vector<SortKey> keys(list.size());
    std::vector<QByteArray> distinct;
    distinct.reserve(list.size());
    QHash<QString, int> seen;
    std::vector<int> keyIndex(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        QString v = ItemValue(rows[list[i]], item, mode, marker);
        SortKey &k = keys[i];
        if (item == Volume || item == Count) {
            k.isInt = isInteger(v, &k.number);
            // Padding to five digits makes text order follow value: 7 becomes "00007" and 12
            // "00012", so 7 sorts before 12; -3 becomes "-00003".
            if (k.isInt)
                v = k.number < 0 ? QStringLiteral("-%1").arg(-qint64(k.number), 5, 10, QLatin1Char('0'))
                                 : QStringLiteral("%1").arg(k.number, 5, 10, QLatin1Char('0'));
        }
        // Equal texts share one key, so a title repeated over 30 volumes costs one collation call.
        auto it = seen.constFind(v);
        if (it == seen.constEnd()) {
            it = seen.insert(v, int(distinct.size()));
            distinct.push_back(textSortKey(v));
        }
        keyIndex[i] = *it;
    }
    // Pointers are taken only after distinct has stopped growing, as push_back can move its
    // elements.
    for (size_t i = 0; i < list.size(); ++i) keys[i].text = &distinct[size_t(keyIndex[i])];

    std::vector<int> idx(list.size()), tmp(list.size());
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = int(i);

    // Top-down merge sort, the left half taking the smaller share.
    auto mergeSort = [&](auto &self, size_t lo, size_t hi) -> void {
        const size_t n = hi - lo;
        if (n < 2) return;
        // The left half takes n/2 rows: 5 rows split as 2 and 3.
        const size_t mid = lo + n / 2;
        self(self, lo, mid);
        self(self, mid, hi);
        size_t a = lo, b = mid, o = lo;
        while (a < mid && b < hi) {
            const int c = compareKeys(item, keys[idx[a]], keys[idx[b]]);
            // Ties take the left element in both directions, keeping equal rows in their previous
            // order; up takes the right one only when strictly smaller, down only when strictly
            // larger.
            const bool takeRight = up ? c < 0 : c > 0;
            tmp[o++] = takeRight ? idx[b++] : idx[a++];
        }
        while (a < mid) tmp[o++] = idx[a++];
        while (b < hi) tmp[o++] = idx[b++];
        // The merged run in tmp covers only [lo, hi) and is copied back before the merge one level
        // up.
        std::copy(tmp.begin() + lo, tmp.begin() + hi, idx.begin() + lo);
    };
    mergeSort(mergeSort, 0, idx.size());

    RowList sorted(list.size());
    // idx holds positions in the old list, turned back into row numbers here.
    for (size_t i = 0; i < idx.size(); ++i) sorted[i] = list[idx[i]];
    list.swap(sorted);
}

size_t titleHash(const TBase &row, const TitleKeyShown &shown)
{
    size_t h = 0;
    for (size_t i = 0; i < kTitleKeyItems.size(); ++i)
        if (shown[i]) h = qHash(row.item(kTitleKeyItems[i]), h * 31 + i);
    return h;
}

bool sameTitle(const TBase &a, const TBase &b, const TitleKeyShown &shown)
{
    // Every shown key item must be exactly equal, case and width included; with none shown every
    // row is one title.
    for (size_t i = 0; i < kTitleKeyItems.size(); ++i)
        if (shown[i] && a.item(kTitleKeyItems[i]) != b.item(kTitleKeyItems[i])) return false;
    return true;
}

} // namespace

void SortRowsByItem(const Rows &rows, int item, QStringView direction, RowList &list, QStringView marker)
{
    sortRows(rows, item, direction, list, ItemMode::Display, marker);
}

void SortRowsByGroupItem(const Rows &rows, int item, QStringView direction, RowList &list,
                         QStringView marker)
{
    sortRows(rows, item, direction, list, ItemMode::Group, marker);
}

void SortRowsByKeys(const Rows &rows, const std::array<QString, 5> &items,
                    const std::array<QString, 5> &directions, RowList &list, QStringView marker)
{
    // Least significant key first: the merge sort is stable.
    for (int k = 4; k >= 0; --k) {
        int item = 0;
        // An entry that is not a number or lies outside 1..kItemCount skips that key.
        if (!isInteger(items[size_t(k)], &item) || item < 1 || item > kItemCount) continue;
        SortRowsByItem(rows, item, directions[size_t(k)], list, marker);
    }
}

RowList BuildTitleList(Rows &rows, const TitleKeyShown &shown, const RowFilter &filter)
{
    // Each row joins the first title whose shown key items are equal. A
    // chained hash table over the titles finds it without scanning every
    // title or building a key string per row.
    RowList titles;
    size_t buckets = 1024;
    while (buckets < rows.size()) buckets <<= 1;
    std::vector<int> head(buckets, -1); // title index, -1 for none
    std::vector<int> next;              // next title in the same bucket
    for (TBase &row : rows) {
        // Filtered-out rows join no title and add to no count.
        if (filter && !filter(row)) continue;
        const size_t b = titleHash(row, shown) & (buckets - 1);
        int t = head[b];
        while (t >= 0 && !sameTitle(rows[size_t(titles[size_t(t)])], row, shown)) t = next[size_t(t)];
        if (t >= 0) {
            ++rows[size_t(titles[size_t(t)])].Count;
            continue;
        }
        // A title's first row starts at Count 0 and each later matching row adds one, so a title
        // of three rows ends with Count 2.
        row.Count = 0;
        // The new title goes to the front of its bucket's chain; next is indexed by title number,
        // like head.
        next.push_back(head[b]);
        head[b] = int(titles.size());
        titles.push_back(row.BRNO);
    }
    return titles;
}

void CollectVolumes(const Rows &rows, const TitleKeyShown &shown, int rowIndex, bool useFilter,
                    const RowFilter &filter, RowList &volumes)
{
    // Volumes are appended to what the list already holds, in rows order.
    if (rowIndex < 0 || rowIndex >= int(rows.size())) return;
    const TBase &ref = rows[rowIndex];
    for (const TBase &row : rows) {
        if (!sameTitle(row, ref, shown)) continue;
        // The filter applies only when useFilter is set and a filter is given.
        if (useFilter && filter && !filter(row)) continue;
        volumes.push_back(row.BRNO);
    }
}

void CollectVolumesOfTitles(const Rows &rows, const TitleKeyShown &shown, const std::vector<int> &titleRows,
                            bool useFilter, const RowFilter &filter, RowList &volumes)
{
    // Index of the wanted titles by key hash; each row is looked up once
    // instead of comparing every row with every selected title.
    std::vector<int> wanted; // row index of each distinct title, in the given order
    QMultiHash<size_t, int> index; // hash -> position in `wanted`
    for (int t : titleRows) {
        // Invalid row numbers are skipped, and a second row of a title already wanted is dropped,
        // so each title is collected once.
        if (t < 0 || t >= int(rows.size())) continue;
        const size_t h = titleHash(rows[size_t(t)], shown);
        bool seen = false;
        for (auto it = index.constFind(h); it != index.cend() && it.key() == h && !seen; ++it)
            seen = sameTitle(rows[size_t(wanted[size_t(*it)])], rows[size_t(t)], shown);
        if (seen) continue;
        index.insert(h, int(wanted.size()));
        wanted.push_back(t);
    }
    if (wanted.empty()) return;
    // Rows are gathered per title and appended title by title, so the output follows the order of
    // titleRows and, within a title, the order of rows.
    std::vector<RowList> found(wanted.size());
    for (const TBase &row : rows) {
        const size_t h = titleHash(row, shown);
        for (auto it = index.constFind(h); it != index.cend() && it.key() == h; ++it) {
            if (!sameTitle(row, rows[size_t(wanted[size_t(*it)])], shown)) continue;
            if (!useFilter || !filter || filter(row)) found[size_t(*it)].push_back(row.BRNO);
            // The wanted titles are distinct, so a row matches at most one and the search stops
            // there.
            break;
        }
    }
    for (const RowList &f : found)
        volumes.insert(volumes.end(), f.begin(), f.end());
}

namespace {

// A volume text taken apart: runs of digits as numbers, every other
// character as a rank (上中下 and 前後 ranked, the rest by code point).
struct VolumeToken {
    bool number = false;
    quint64 value = 0;
    int digits = 0; // "01" after "1" when the values are equal
};

// 0 marks a character without rank.
int volumeCharRank(char32_t c)
{
    switch (c) {
    case U'上': case U'前': return 1;
    case U'中': return 2;
    case U'下': case U'後': return 3;
    default: return 0;
    }
}

} // namespace

int compareVolumeTexts(QStringView a, QStringView b)
{
    qsizetype i = 0, j = 0;
    // digitValue accepts any Unicode decimal digit, so full-width "１２" counts as 12.
    const auto digitAt = [](QStringView s, qsizetype k) { return s[k].digitValue(); };
    while (i < a.size() && j < b.size()) {
        const int da = digitAt(a, i), db = digitAt(b, j);
        // Digit runs compare as numbers, "2" before "10"; equal values put the shorter run first,
        // "1" before "01", and comparison goes on after the run.
        if (da >= 0 && db >= 0) {
            VolumeToken ta{true}, tb{true};
            for (; i < a.size() && digitAt(a, i) >= 0; ++i, ++ta.digits)
                ta.value = ta.value * 10 + quint64(digitAt(a, i));
            for (; j < b.size() && digitAt(b, j) >= 0; ++j, ++tb.digits)
                tb.value = tb.value * 10 + quint64(digitAt(b, j));
            if (ta.value != tb.value) return ta.value < tb.value ? -1 : 1;
            if (ta.digits != tb.digits) return ta.digits < tb.digits ? -1 : 1;
            continue;
        }
        // A number comes before a word ("1" before "別冊").
        if (da >= 0 || db >= 0) return da >= 0 ? -1 : 1;
        const char32_t ca = a[i].toCaseFolded().unicode(), cb = b[j].toCaseFolded().unicode();
        const int ra = volumeCharRank(ca), rb = volumeCharRank(cb);
        // Ranked characters order among themselves, 上 before 中 before 下 and 前 before 後; against an
        // unranked one, case-folded code points decide.
        if (ra && rb && ra != rb) return ra < rb ? -1 : 1;
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // When one text is a prefix of the other, the shorter comes first: "3" before "3上".
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

void SortVolumesWithinTitles(const Rows &rows, const TitleKeyShown &shown, RowList &list)
{
    if (list.size() < 2) return;
    // Titles in the order their first volume stands, each with its volumes.
    std::vector<RowList> titles;
    QMultiHash<size_t, size_t> index; // title hash -> position in `titles`
    for (int r : list) {
        // Row numbers outside rows are left out of the result.
        if (r < 0 || r >= int(rows.size())) continue;
        const TBase &row = rows[size_t(r)];
        const size_t h = titleHash(row, shown);
        // Titles keep the order of their first row in list; a row of a new title opens a group at
        // the end.
        size_t at = titles.size();
        for (auto it = index.constFind(h); it != index.cend() && it.key() == h; ++it)
            if (sameTitle(rows[size_t(titles[*it].front())], row, shown)) {
                at = *it;
                break;
            }
        if (at == titles.size()) {
            index.insert(h, at);
            titles.emplace_back();
        }
        titles[at].push_back(r);
    }
    RowList out;
    out.reserve(list.size());
    for (RowList &t : titles) {
        // stable_sort keeps rows with equal volume texts in their previous order.
        std::stable_sort(t.begin(), t.end(), [&rows](int x, int y) {
            return compareVolumeTexts(rows[size_t(x)].item(Volume), rows[size_t(y)].item(Volume)) < 0;
        });
        out.insert(out.end(), t.begin(), t.end());
    }
    list = std::move(out);
}

} // namespace korvel
