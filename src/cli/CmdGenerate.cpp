// `korvelctl generate`: a realistic synthetic collection for benchmarks and
// manual trials, deterministic for a seed.
#include "Collection.h"
#include "Commands.h"
#include "SyntheticCollection.h"

#include <QDir>
#include <QFile>

namespace korvel::cli {

// Checks --seed before --rows: a seed that is not a number is rejected on its own, and --seed is 1
// when absent. A missing --rows fails toLongLong, so it counts as bad usage, as does a negative
// count. Once the folder exists, generateCollection fills the rows and the title count. The rows
// are written to the folder's BaseData.dat as "UNICODE". When zero rows come back, any
// BaseData.dat already there is deleted instead of written. A folder that cannot be made, or a
// failed write, ends with ExitWriteFailed.
int cmdGenerate(const QStringList &args)
{
    QString dir;
    QHash<QString, QString> options;
    if (!parseFolderArgs(args, {u"--rows"_qs, u"--seed"_qs}, &dir, &options)) return ExitUsage;
    bool rowsOk = false, seedOk = true;
    const qint64 rowsWanted = options.value(u"--rows"_qs).toLongLong(&rowsOk);
    const quint64 seed = options.contains(u"--seed"_qs) ? options.value(u"--seed"_qs).toULongLong(&seedOk) : 1;
    if (!seedOk) {
        err(QStringLiteral("--seed には数値を指定してください"));
        return ExitUsage;
    }
    if (dir.isEmpty() || !rowsOk || rowsWanted < 0) {
        err(QStringLiteral("使い方: korvelctl generate DIR --rows N [--seed S]"));
        return ExitUsage;
    }
    if (!QDir().mkpath(dir)) {
        err(QStringLiteral("フォルダを作成できません: ") + dir);
        return ExitWriteFailed;
    }

    int titles = 0;
    const Rows rows = generateCollection(rowsWanted, seed, &titles);
    const QString path = QDir(dir).filePath(QStringLiteral("BaseData.dat"));
    QString error;
    if (rows.empty()) {
        QFile::remove(path);
    } else if (!WriteRowFile(rows, nullptr, path, QStringLiteral("UNICODE"), false, &error)) {
        err(QStringLiteral("書き込みに失敗しました: ") + path + u" "_qs + error);
        return ExitWriteFailed;
    }
    out(QStringLiteral("rows: %1\ttitles: %2\n").arg(rows.size()).arg(titles));
    return 0;
}

} // namespace korvel::cli
