// `korvelctl generate`: a realistic synthetic collection for benchmarks and
// manual trials, deterministic for a seed.
#include "Collection.h"
#include "Commands.h"
#include "SyntheticCollection.h"

#include <QDir>
#include <QFile>

namespace korvel::cli {

int cmdGenerate(const QStringList &args)
{
    QString dir;
    qint64 rowsWanted = -1;
    quint64 seed = 1;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == u"--rows" && i + 1 < args.size()) {
            bool ok = false;
            rowsWanted = args[++i].toLongLong(&ok);
            if (!ok) rowsWanted = -1;
        } else if (a == u"--seed" && i + 1 < args.size()) {
            bool ok = false;
            seed = args[++i].toULongLong(&ok);
            if (!ok) {
                err(QStringLiteral("--seed には数値を指定してください"));
                return 2;
            }
        } else if (dir.isEmpty() && !a.startsWith(u"--")) {
            dir = a;
        } else {
            err(QStringLiteral("不明な引数です: ") + a);
            return 2;
        }
    }
    if (dir.isEmpty() || rowsWanted < 0) {
        err(QStringLiteral("使い方: korvelctl generate DIR --rows N [--seed S]"));
        return 2;
    }
    if (!QDir().mkpath(dir)) {
        err(QStringLiteral("フォルダを作成できません: ") + dir);
        return 2;
    }

    int titles = 0;
    const Rows rows = generateCollection(rowsWanted, seed, &titles);
    const QString path = QDir(dir).filePath(QStringLiteral("BaseData.dat"));
    QString error;
    if (rows.empty()) {
        QFile::remove(path);
    } else if (!WriteRowFile(rows, nullptr, path, QStringLiteral("UNICODE"), false, &error)) {
        err(QStringLiteral("書き込みに失敗しました: ") + path + u" "_qs + error);
        return 2;
    }
    out(QStringLiteral("rows: %1\ttitles: %2\n").arg(rows.size()).arg(titles));
    return 0;
}

} // namespace korvel::cli
