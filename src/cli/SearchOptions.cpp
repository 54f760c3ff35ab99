/*
 * Parses korvelctl's search options out of an argument list into a SearchCriteria and leaves every
 * other argument, in order, for the calling command. takeSearchOptions walks the list once. Flags
 * set fields directly, value options consume the next argument, and anything else goes to a rest
 * list that replaces args only on success. searchOptionsUsage gives the matching usage text for
 * the commands that accept these options.
 */
#include "SearchOptions.h"
#include "RecordModel.h"
#include "TextFile.h"

using namespace Qt::StringLiterals;

namespace korvel::cli {

namespace {

// *item is written even when parsing fails; it is 0 in that case, and the caller ignores it.
bool itemNumber(const QString &text, int *item)
{
    bool ok = false;
    *item = text.trimmed().toInt(&ok);
    return ok;
}

} // namespace

bool takeSearchOptions(QStringList &args, SearchCriteria &c, QString *error, bool *found)
{
    static const QStringList valueOptions{u"--title"_s, u"--author"_s,     u"--keywords"_s, u"--item"_s,
                                          u"--date-item"_s, u"--from"_s, u"--to"_s,       u"--codes"_s};
    QStringList rest;
    bool any = false, dateGiven = false, rangeGiven = false;
    // Stores the message only when an error pointer was given. It always returns false, so "return
    // fail(...)" ends parsing with args left untouched.
    const auto fail = [error](const QString &m) {
        if (error)
            *error = m;
        return false;
    };
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == u"--or") {
            c.orMode = true;
            any = true;
            continue;
        }
        if (a == u"--other-authors") {
            c.otherAuthors = true;
            any = true;
            continue;
        }
        if (!valueOptions.contains(a)) {
            rest << a;
            continue;
        }
        // A value option given as the last argument is an error; it is not passed on in rest.
        if (i + 1 >= args.size())
            return fail(a + u" に値がありません"_s);
        const QString v = args[++i];
        any = true;
        if (a == u"--title") {
            c.title = v;
        } else if (a == u"--author") {
            c.author = v;
        } else if (a == u"--keywords") {
            c.keywords = v;
        } else if (a == u"--item") {
            const qsizetype eq = v.indexOf(u'=');
            int item = 0;
            // Fails when there is no '=', the number does not parse, or setPick refuses the item
            // or value. For example, "11=abc" hands item 11 and "abc" to setPick.
            if (eq < 0 || !itemNumber(v.left(eq), &item) || !c.setPick(item, v.mid(eq + 1)))
                return fail(u"--item は N=VALUE（N は 11, 12, 13, 16, 21, 42, 47 のいずれか）です: "_s + v);
        } else if (a == u"--date-item") {
            int item = 0;
            if (!itemNumber(v, &item) || !isDateYearItem(item))
                return fail(u"--date-item は日付の年の項目番号（26, 30, 33, 44, 48, 51, 54, 57, 60, 63）です: "_s + v);
            c.dateItem = item;
            dateGiven = true;
        } else if (a == u"--from" || a == u"--to") {
            // --from and --to share this branch; the conditionals choose the start or end fields.
            // If an option is repeated, its last value stays.
            const std::array<QString, 3> ymd = SplitTypedDate(v);
            (a == u"--from" ? c.startY : c.endY) = ymd[0];
            (a == u"--from" ? c.startM : c.endM) = ymd[1];
            (a == u"--from" ? c.startD : c.endD) = ymd[2];
            rangeGiven = true;
        } else if (a == u"--codes") {
            const DecodedText t = readTextFile(v);
            if (!t.exists || !t.readError.isEmpty())
                return fail(u"コードの一覧を読み込めません: "_s + v
                            + (t.readError.isEmpty() ? QString() : u"\n"_s + t.readError));
            c.codeList = true;
            // Each line of the file becomes one code for the code-list search.
            c.codes = splitLines(t.text);
        }
    }
    // Checked after the loop, so --date-item may appear before or after --from and --to.
    if (rangeGiven && !dateGiven)
        return fail(u"--from と --to には --date-item が必要です"_s);
    args = rest;
    if (found)
        *found = any;
    return true;
}

QString searchOptionsUsage()
{
    return u"[--title T] [--author A] [--other-authors] [--keywords K] [--or]\n"
           "      [--item N=VALUE]... [--date-item N [--from Y/M/D] [--to Y/M/D]] [--codes FILE]"_s;
}

} // namespace korvel::cli
