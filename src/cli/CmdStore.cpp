// korvelctl commands that read or change a data folder.
#include "Collection.h"
#include "Commands.h"
#include "Settings.h"
#include "ItemNames.h"
#include "Prompts.h"
#include "RowLine.h"
#include "TextFile.h"

#include <QDir>
#include <QFileInfo>

namespace korvel::cli {

// An empty path is refused explicitly. A missing path, a file that is not a folder, or an
// unreadable folder also prints the message and returns false.
bool checkDir(const QString &dir)
{
    const QFileInfo fi(dir);
    if (dir.isEmpty() || !fi.isDir() || !fi.isReadable()) {
        err(QStringLiteral("データフォルダを読み込めません: ") + dir);
        return false;
    }
    return true;
}

QString escapeValue(QString v)
{
    // Backslashes are doubled first, so the backslashes that later replacements insert are not
    // doubled again. For example, a\b, a line feed, then c becomes a\\b\nc, which reads back
    // without ambiguity.
    v.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // CR LF is replaced before a lone CR or LF, so one Windows line break becomes a single \n
    // rather than two.
    v.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
    v.replace(QLatin1Char('\r'), QStringLiteral("\\n"));
    v.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    v.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    return v;
}


// Prints one line per row: the row's BRNO, then a tab and the escaped value of each requested
// item. Items appear in the order given, and repeated item numbers are repeated.
int cmdRows(const QStringList &args)
{
    QString dir;
    QHash<QString, QString> options;
    if (!parseFolderArgs(args, {u"--items"_qs, u"--mode"_qs}, &dir, &options)) return ExitUsage;
    std::vector<int> items;
    for (const QString &p : options.value(u"--items"_qs).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = p.trimmed().toInt(&ok);
        // Item numbers 0 through 70 pass this check. Empty parts between commas are skipped by the
        // split.
        if (!ok || n < 0 || n > 70) {
            err(QStringLiteral("項目番号が正しくありません: ") + p);
            return ExitUsage;
        }
        items.push_back(n);
    }
    ItemMode mode = ItemMode::Display;
    const QString m = options.value(u"--mode"_qs, u"display"_qs);
    if (m == u"group") mode = ItemMode::Group;
    else if (m == u"groupmonth") mode = ItemMode::GroupMonth;
    else if (m != u"display") {
        err(QStringLiteral("--mode は display, group, groupmonth のいずれかです"));
        return ExitUsage;
    }
    if (!checkDir(dir)) return ExitUsage;
    // Without --items, every item from 1 through kItemCount is printed.
    if (items.empty())
        for (int n = 1; n <= kItemCount; ++n) items.push_back(n);
    Rows rows;
    LoadResult loaded;
    // When a line fails partway, the rows read before it are still printed, and the failure shows
    // only in the exit status. A file that cannot be read at all prints nothing.
    const bool ok = loadRows(dir, rows, &loaded);
    if (loaded.unreadable()) return ExitUnreadable;
    const QString marker = ItemNames::read(dir).singleVolumeMarker();
    QString text;
    for (const TBase &row : rows) {
        text += QString::number(row.BRNO);
        for (int n : items) {
            text += QLatin1Char('\t');
            text += escapeValue(ItemValue(row, n, mode, marker));
        }
        text += QLatin1Char('\n');
        // The buffer is written out once it passes 1 << 20 (1,048,576) characters, which keeps
        // memory bounded for large files.
        if (text.size() > (1 << 20)) {
            out(text);
            text.clear();
        }
    }
    out(text);
    return ok ? ExitOk : ExitUnreadable;
}

// Prints the title list built with the folder's list settings and ordered by its base sort. Each
// line holds the shown title keys, tab-separated, followed by the row's Count field plus one.
int cmdTitles(const QStringList &args)
{
    if (args.size() != 1) {
        err(QStringLiteral("使い方: korvelctl titles DIR"));
        return ExitUsage;
    }
    const QString dir = args.first();
    if (!checkDir(dir)) return ExitUsage;
    Rows rows;
    LoadResult loaded;
    const bool ok = loadRows(dir, rows, &loaded);
    if (loaded.unreadable()) return ExitUnreadable;
    const ListSettings settings = readListSettings(dir);
    const TitleKeyShown shown = titleKeysFor(settings);
    const QString marker = ItemNames::read(dir).singleVolumeMarker();
    RowList titles = BuildTitleList(rows, shown);

    // Sorting reorders the indices in titles, not rows itself; the loop below reaches rows through
    // those indices.
    SortRowsByKeys(rows, settings.baseSort.items, settings.baseSort.directions, titles, marker);
    QString text;
    for (int t : titles) {
        // Only shown keys are printed. Each is followed by a tab, so the count is always the last
        // column.
        for (size_t i = 0; i < kTitleKeyItems.size(); ++i) {
            if (!shown[i]) continue;
            text += escapeValue(ItemValue(rows[size_t(t)], kTitleKeyItems[i], ItemMode::Display, marker));
            text += QLatin1Char('\t');
        }
        text += QString::number(rows[size_t(t)].Count + 1);
        text += QLatin1Char('\n');
    }
    out(text);
    return ok ? ExitOk : ExitUnreadable;
}

// Calls readRowFile directly rather than loadRows. A partial read is then reported on standard
// output as a "failed" line, with the row count, encoding and stamp printed before it.
int cmdCheck(const QStringList &args)
{
    if (args.size() != 1) {
        err(QStringLiteral("使い方: korvelctl check DIR"));
        return ExitUsage;
    }
    const QString dir = args.first();
    if (!checkDir(dir)) return ExitUsage;
    const QString path = QDir(dir).filePath(QStringLiteral("BaseData.dat"));
    Rows rows;
    const LoadResult r = readRowFile(path, rows);
    if (r.unreadable()) {
        reportLoadFailure(path, r);
        return ExitUnreadable;
    }
    // The encoding reads "none" when the file does not exist; the row count is then whatever
    // readRowFile left in rows.
    out(QStringLiteral("rows: %1\nencoding: %2\nstamp: %3\n")
            .arg(rows.size())
            .arg(QString::fromLatin1(r.exists ? encodingLabel(r.encoding) : "none"))
            .arg(r.stamp.text));
    if (!r.ok) {
        out(QStringLiteral("failed: %1\t%2\n").arg(r.failedLine).arg(escapeValue(r.failedText)));
        return ExitUnreadable;
    }
    return ExitOk;
}

int cmdAppend(const QStringList &args)
{
    if (args.size() < 2) {
        err(QStringLiteral("使い方: korvelctl append DIR N=VALUE ..."));
        return ExitUsage;
    }
    const QString dir = args.first();
    if (!checkDir(dir)) return ExitUsage;
    const ItemNames names = ItemNames::read(dir);
    QStringList fields(kLineFields);
    for (int i = 1; i < args.size(); ++i) {
        const qsizetype eq = args[i].indexOf(QLatin1Char('='));
        bool ok = false;
        // eq > 0 needs at least one character before '='. An argument with no '=', or one starting
        // with '=', gives n = 0 and is rejected.
        const int n = eq > 0 ? args[i].left(eq).toInt(&ok) : 0;
        // The Count item cannot be set. If the same N is given twice, the later value overwrites
        // the earlier one.
        if (!ok || n < 1 || n > kItemCount || n == Count) {
            err(QStringLiteral("N=VALUE の形式で項目番号 1～68（20 を除く）を指定してください: ") + args[i]);
            return ExitUsage;
        }
        QString value = args[i].mid(eq + 1);
        // Typed line breaks become CR LF as in the entry window's memo boxes.
        value.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        // Fields are indexed from 0 while item numbers start at 1, so item 5 fills fields[4].
        fields[n - 1] = encodeEntryValue(n, value);
    }
    // An empty Volume becomes the folder's single-volume marker, and an empty UKNO becomes "0".
    if (fields[Volume - 1].isEmpty()) fields[Volume - 1] = encodeEntryValue(Volume, names.singleVolumeMarker());
    if (fields[UKNO - 1].isEmpty()) fields[UKNO - 1] = QStringLiteral("0");

    StderrPrompts prompts;
    Collection collection(prompts);
    collection.setDataDir(dir);
    collection.setSingleVolumeMarker(names.singleVolumeMarker());
    // Locked from before the load: another writer cannot make what we read
    // stale before we write.
    if (!collection.holdWriteLock()) return writeStatusCode(collection.lastWriteStatus());
    // A file that is unreadable or was read only in part is never written.
    if (!collection.LoadCollection().ok) return ExitUnreadable;
    if (!collection.AppendRow(joinCommaText(fields))) return writeStatusCode(collection.lastWriteStatus());
    // Prints the index of the new row, which is the collection size minus one after the append.
    out(QStringLiteral("appended: %1\n").arg(collection.size() - 1));
    return ExitOk;
}

} // namespace korvel::cli
