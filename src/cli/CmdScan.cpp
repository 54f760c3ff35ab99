// korvelctl scan: the book codes in photos and video files.
#include "Commands.h"
#include "MediaScan.h"

namespace korvel::cli {

// Rejects any "--" argument before any file is opened. Each file's codes are printed one per line.
// A file that cannot be read is reported on standard error and skipped, while the rest are still
// read. Any unreadable file makes the exit ExitUnreadable, even when other files gave codes;
// otherwise no code at all means ExitNotFound.
int cmdScan(const QStringList &args)
{
    if (args.isEmpty()) {
        err(QStringLiteral("使い方: korvelctl scan FILE ..."));
        return ExitUsage;
    }
    for (const QString &a : args) {
        if (a.startsWith(u"--")) {
            err(QStringLiteral("不明な引数です: ") + a);
            return ExitUsage;
        }
    }
    int found = 0;
    bool unreadable = false;
    for (const QString &path : args) {
        const scan::FileCodes r = scan::readMediaFile(path);
        if (!r.error.isEmpty()) {
            err(QStringLiteral("ファイルを読み込めませんでした: ") + path + QStringLiteral("\n") + r.error);
            unreadable = true;
            continue;
        }
        for (const QString &code : r.codes)
            out(code + QLatin1Char('\n'));
        found += int(r.codes.size());
    }
    if (unreadable)
        return ExitUnreadable;
    return found > 0 ? ExitOk : ExitNotFound;
}

} // namespace korvel::cli
