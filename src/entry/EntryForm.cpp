/*
 * Turns the entry window's form into the collection's stored lines and drives the save. EntrySave
 * trims the title, puts in the single-volume marker and cleans the dates, then writes the form
 * line. The row and, if the title changed, the title's other volumes are written inside one
 * Collection::Operation. New-volume and cleared forms are built from the volumeClearItems table
 * and setDefault. The lookup checks pass each code through ISBNCD and use BookIdentity to find a
 * stored duplicate before asking the user. The category path text comes from a depth-first search
 * of the user category forest.
 */
#include "EntryForm.h"
#include "BookCode.h"
#include "RowLine.h"

namespace korvel {

// Every item from 1 to kItemCount is copied except Count, so index 0 and Count stay empty strings.
EntryForm EntryForm::fromRow(const TBase &row)
{
    EntryForm f;
    for (int item = 1; item <= kItemCount; ++item)
        if (item != Count)
            f[item] = row.itemString(item);
    return f;
}

namespace {

// The stored replacement of '"' and ',' only (the title line is not trimmed).
QString replaceReserved(const QString &v)
{
    QString out = v;
    out.replace(QLatin1Char('"'), QChar(0x201D));
    out.replace(QLatin1Char(','), QChar(0xFF0C));
    return out;
}

// Field index is item minus one, and every position is filled, so the list always has kLineFields
// entries in the stored layout. For example, field 19 is item 20 (Count) and stays empty, as does
// every field past kItemCount.
QStringList formFields(const EntryForm &form)
{
    QStringList fields;
    fields.reserve(kLineFields);
    for (int field = 0; field < kLineFields; ++field) {
        const int item = field + 1;
        if (item > kItemCount || item == Count)
            fields << QString();
        else
            fields << encodeEntryValue(item, form[item]);
    }
    return fields;
}

} // namespace

QString trimControls(const QString &v)
{
    // Both ends are scanned for code units up to 0x20, so " \tABC\n" gives "ABC" while U+3000
    // stays. Text that is all blanks meets in the middle and gives an empty string.
    qsizetype b = 0, e = v.size();
    while (b < e && v.at(b).unicode() <= 0x20) ++b;
    while (e > b && v.at(e - 1).unicode() <= 0x20) --e;
    return v.mid(b, e - b);
}

QString EntryFormLine(const EntryForm &form)
{
    return joinCommaText(formFields(form));
}

QString EntryTitleLine(const EntryForm &form)
{
    QStringList fields;
    // The key items are taken in kTitleKeyItems order, and one empty field follows them.
    for (int item : kTitleKeyItems)
        fields << replaceReserved(form[item]);
    fields << QString();
    return joinCommaText(fields);
}

QString EntryVolumeLine(const TBase &other, const EntryForm &form, const TitleKeyShown &shown)
{
    // The other row's own stored line is padded to kLineFields so that the index item - 1 below is
    // always in range; only the shown title keys are overwritten.
    QStringList fields = splitCommaText(FormatRowLine(other));
    while (fields.size() < kLineFields)
        fields << QString();
    for (size_t k = 0; k < kTitleKeyItems.size(); ++k)
        if (shown[k]) {
            const int item = kTitleKeyItems[k];
            fields[item - 1] = encodeEntryValue(item, form[item]);
        }
    return joinCommaText(fields);
}

QString EntryHeading(const EntryForm &form, const QString &marker, const QString &volumeUnit)
{
    const QChar gap(0x3000);
    QString h = gap + form[Title];
    if (!form[SubTitle].isEmpty())
        h += gap + form[SubTitle];
    if (!form[Volume].isEmpty() && form[Volume] != marker)
        h += gap + form[Volume] + volumeUnit;
    if (!form[Author1].isEmpty())
        h += gap + form[Author1];
    return h;
}

EntrySaveResult EntrySave(EntryForm &typed, int row, const QString &titleSnapshot, const RowList &volumes,
                          const EntrySaveContext &ctx)
{
    EntrySaveResult result;
    // The steps work on a copy: only a save the file took changes the form.
    EntryForm form = typed;
    // The title is trimmed before the test, so a title of only spaces or control characters counts
    // as missing. A hidden window skips the test.
    form[Title] = trimControls(form[Title]);
    if (ctx.windowShown && form[Title].isEmpty()) {
        ctx.prompts.warning(ctx.titleItemName + QStringLiteral("を入力して下さい"));
        result.outcome = EntrySaveResult::Outcome::TitleMissing;
        return result;
    }
    // The marker is set before encoding, so the stored line carries it.
    if (form[Volume].isEmpty())
        form[Volume] = ctx.marker;
    // Each year item y is followed by its month at y + 1 and its day at y + 2. NormaliseDate may
    // prompt the user.
    for (int y : kEntryDateYears) {
        const TYMD d = NormaliseDate(form[y], form[y + 1], form[y + 2], ctx.prompts, ctx.lookupPageVisible);
        form[y] = d.Y;
        form[y + 1] = d.M;
        form[y + 2] = d.D;
    }
    const QString line = EntryFormLine(form);
    Collection &c = ctx.collection;
    // The row and the title's other volumes are announced as one change.
    const Collection::Operation saving(c);
    // A failed append or replace returns the default outcome Refused, and typed is never reached.
    if (row < 0) {
        if (!c.AppendRow(line))
            return result;
        row = c.size() - 1;
    } else {
        if (!c.ReplaceRow(line, row))
            return result;
        // The group revision runs only after a replace, with ItemRevision, and when the title line
        // differs from the snapshot. It skips the saved row and out-of-range numbers and stops at
        // the first refused rewrite. revisedVolumes counts only rewrites that succeeded, and the
        // save still reports Saved.
        if (ctx.itemRevision && EntryTitleLine(form) != titleSnapshot) {
            for (int other : volumes) {
                if (other == row || other < 0 || other >= c.size())
                    continue;
                if (!c.ReplaceRow(EntryVolumeLine(c.rows()[size_t(other)], form, ctx.shown), other))
                    break;
                ++result.revisedVolumes;
            }
        }
    }
    // This is the only place the caller's form is changed.
    typed = form;
    result.outcome = EntrySaveResult::Outcome::Saved;
    result.row = row;
    result.formLine = line;
    return result;
}

const std::vector<int> &volumeClearItems(int key)
{
    // The table is built once on first use. Keys 0 to 18 map to item k + 1 (key 0 is item 1), and
    // each date key maps to its Y, M and D items.
    static const std::array<std::vector<int>, kVolumeClearKeys> table = [] {
        std::array<std::vector<int>, kVolumeClearKeys> t;
        for (int k = 0; k <= 18; ++k)
            t[size_t(k)] = {k + 1};                               // ISBN .. BaseNote2
        t[19] = {Purachase};
        t[20] = {Price};
        t[21] = {Tax1};
        t[22] = {PurchasePrice};
        t[23] = {Tax2};
        t[24] = {FirstY, FirstM, FirstD};
        t[25] = {Edition};
        t[26] = {EditionY, EditionM, EditionD};
        t[27] = {ScheduleY, ScheduleM, ScheduleD};
        t[28] = {Page};
        t[29] = {Memo};
        t[30] = {FrontCover};
        t[31] = {DetailsNote1};
        t[32] = {DetailsNote2};
        t[33] = {Cavinet};
        t[34] = {LendCavinet};
        t[35] = {LendY, LendM, LendD};
        t[36] = {Read};
        t[37] = {ReadStartY, ReadStartM, ReadStartD};
        t[38] = {ReadEndY, ReadEndM, ReadEndD};
        t[39] = {Date1Y, Date1M, Date1D};
        t[40] = {Date2Y, Date2M, Date2D};
        t[41] = {Date3Y, Date3M, Date3D};
        t[42] = {Date4Y, Date4M, Date4D};
        t[43] = {OtherNote1};
        t[44] = {OtherNote2};
        t[45] = {OtherNote3};
        return t;
    }();
    static const std::vector<int> none;
    // An out-of-range key gives an empty list, so callers' loops do nothing.
    return key >= 0 && key < kVolumeClearKeys ? table[size_t(key)] : none;
}

namespace {

void setDefault(EntryForm &f, int item, const EntryDefaults &d, const QDate &today, bool withDate4)
{
    // Items with a default take it. The Date4 triple takes today's year, two-digit month and
    // two-digit day only when withDate4 is set, and is cleared otherwise. Every other item is
    // cleared.
    switch (item) {
    case Purachase: f[item] = d.purachaseSet; break;
    case Tax1:
    case Tax2: f[item] = d.taxSet; break;
    case Read: f[item] = d.readSet; break;
    case Date4Y: f[item] = withDate4 ? today.toString(QStringLiteral("yyyy")) : QString(); break;
    case Date4M: f[item] = withDate4 ? today.toString(QStringLiteral("MM")) : QString(); break;
    case Date4D: f[item] = withDate4 ? today.toString(QStringLiteral("dd")) : QString(); break;
    default: f[item].clear(); break;
    }
}

bool isShownTitleKey(int item, const TitleKeyShown &shown)
{
    // Linear search over kTitleKeyItems. An item that is no title key is never treated as shown.
    for (size_t k = 0; k < kTitleKeyItems.size(); ++k)
        if (kTitleKeyItems[k] == item)
            return shown[k];
    return false;
}

} // namespace

EntryForm EntryNewVolume(const EntryForm &form, const EntryDefaults &defaults, const TitleKeyShown &shown,
                         const QDate &today)
{
    EntryForm f = form;
    for (int k = 0; k < kVolumeClearKeys; ++k) {
        // A set volumeClear flag means the key's items are kept as they are. Only unset keys reset
        // their items, except shown title keys.
        if (defaults.volumeClear[size_t(k)])
            continue;
        for (int item : volumeClearItems(k))
            if (!isShownTitleKey(item, shown))
                setDefault(f, item, defaults, today, defaults.dateOutSet);
    }
    return f;
}

void EntryMergeResult(EntryForm &form, const TBase &result, const std::array<bool, kFetchItems> &keys)
{
    for (int k = 0; k < kFetchItems; ++k) {
        if (!keys[size_t(k)])
            continue;
        // Fetch key k uses volumeClearItems(k), so it covers the same items as carry-over key k.
        // Only empty fields take the result.
        for (int item : volumeClearItems(k))
            if (form[item].isEmpty())
                form[item] = result.itemString(item);
    }
}

EntryForm EntryClearedForm(const EntryForm &form, const EntryDefaults &defaults)
{
    // The form starts empty and only UKNO is carried over. An invalid QDate is passed with
    // withDate4 false, so no date is filled in.
    EntryForm f;
    f[UKNO] = form[UKNO];
    for (int item : {int(Purachase), int(Tax1), int(Tax2), int(Read)})
        setDefault(f, item, defaults, QDate(), false);
    return f;
}

int EntryNextRowAfterDelete(int deleted, const RowList &remaining)
{
    // The smallest remaining row other than the deleted one is chosen. Deleted 5 with {3, 5, 8}
    // gives 3. Deleted 2 with {2, 5, 8} gives 5 - 1 = 4, because rows after the deleted one move
    // down by one.
    int m = -1;
    for (int r : remaining)
        if (r != deleted && (m < 0 || r < m))
            m = r;
    if (m < 0)
        return -1;
    return deleted < m ? m - 1 : m;
}

QString unsavedQuestion(const QString &title)
{
    // Without a title the brackets would enclose nothing: name the input.
    if (title.trimmed().isEmpty())
        return QStringLiteral("入力内容は保存されていません。保存しますか。");
    return QStringLiteral("【") + title + QStringLiteral("】は保存されていません。保存しますか。");
}

UnsavedChoice EntryUnsavedCheck(bool windowShown, const QString &formLine, const QString &snapshot,
                                const QString &title, Prompts &prompts)
{
    // A hidden window, or a form line equal to the snapshot, goes on without asking. Yes and Ok
    // both mean save first.
    if (!windowShown || formLine == snapshot)
        return UnsavedChoice::Proceed;
    switch (prompts.confirmYesNoCancel(unsavedQuestion(title))) {
    case Prompts::Answer::Yes:
    case Prompts::Answer::Ok: return UnsavedChoice::SaveFirst;
    case Prompts::Answer::No: return UnsavedChoice::Proceed;
    case Prompts::Answer::Cancel: break;
    }
    // Cancel keeps the user on the row with the edits, whoever asked.
    return UnsavedChoice::Stay;
}

QString EntryLookupCode(const QString &typed, bool newRow, const Rows &rows, const QString &isbnItemName,
                        bool windowShown, Prompts &prompts)
{
    QString code = typed;
    // Hyphens are removed before ISBNCD. An empty result means a wrong code: the warning is shown
    // and empty is returned.
    code.remove(QLatin1Char('-'));
    code = ISBNCD(code);
    if (code.isEmpty()) {
        prompts.warning(isbnItemName + QStringLiteral("が間違っています。"));
        return {};
    }
    if (newRow && windowShown) {
        // An ISBN matches every stored form of the same book (ten or
        // thirteen digits, double scan); other codes match as checked codes.
        const QString book = BookIdentity(code);
        for (const TBase &r : rows) {
            const QStringView stored = r.item(ISBN);
            if (stored.isEmpty())
                continue;
            // A code with no ISBN key, such as a JAN or a "B" ASIN, is compared by its checked
            // stored form. The first match asks once; declining returns empty, and accepting stops
            // the search.
            if (book.isEmpty() ? ISBNCD(stored.toString()) == code : BookIdentity(stored) == book) {
                if (!prompts.confirmYesNo(isbnItemName +
                                          QStringLiteral("が重複しているデータがあります。検索を続けますか。")))
                    return {};
                break;
            }
        }
    }
    return code;
}

QStringList EntryLookupCodes(const QString &typed, bool newRow, const Rows &rows, const QString &isbnItemName,
                             bool windowShown, Prompts &prompts)
{
    // Commas, spaces and line breaks separate codes, as in the code field's
    // comma text; each is checked before any is looked up. A field that is
    // one valid code as it stands ("978 4 06 216593 8") stays one code.
    QString whole = typed.trimmed();
    // The whole field, without hyphens, is tried as one code first. It is split only when it
    // fails.
    whole.remove(QLatin1Char('-'));
    QStringList codes;
    if (ISBNCD(whole).isEmpty())
        for (const QString &c : splitCommaText(typed))
            if (!c.trimmed().isEmpty())
                codes.append(c.trimmed());
    // If the field was valid as a whole, or splitting left nothing, the typed text is the only
    // code.
    if (codes.isEmpty())
        codes.append(typed);
    // Each code is checked in turn, and the first failure returns an empty list after its message.
    // The codes come back trimmed but as typed, not in checked form.
    for (const QString &c : codes)
        if (EntryLookupCode(c, newRow, rows, isbnItemName, windowShown, prompts).isEmpty())
            return {};
    return codes;
}

namespace {

bool findPath(const std::vector<UserCategoryNode> &nodes, const QString &number, QStringList &path)
{
    // Each node's name is pushed before it is tested and popped on a miss. On success the path
    // holds the names from the root to the match, in pre-order, for the first match found.
    for (const UserCategoryNode &n : nodes) {
        path << n.text;
        if (n.number == number || findPath(n.children, number, path))
            return true;
        path.removeLast();
    }
    return false;
}

} // namespace

QString userCategoryPathText(const UserCategoryForest &forest, const QString &number)
{
    QStringList path;
    if (number.isEmpty() || !findPath(forest, number, path))
        return {};
    QString text;
    // The path ["A", "B"] gives "[A]-[B]".
    for (qsizetype i = 0; i < path.size(); ++i)
        text += u'[' + path[i] + (i + 1 < path.size() ? QStringLiteral("]-") : QStringLiteral("]"));
    return text;
}

} // namespace korvel
