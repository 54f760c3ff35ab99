/*
 * Reads and writes the registered data folders in DirList.dat, one "name","path" line each, and
 * picks the folder to open at start. Every comparison between folders uses the absolute path
 * resolved against the home, so a registration typed relative to the home still matches the
 * default. readDirList keeps each entry's raw line index, which deleteDataDir later hands to
 * DeleteLine. Every question and message goes through Prompts, and callers act on the returned
 * value.
 */
#include "DataDirs.h"
#include "Collection.h"
#include "Settings.h"
#include "ProgramHome.h"
#include "Prompts.h"
#include "RowLine.h"
#include "SaveFailure.h"
#include "TextFile.h"
#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace korvel {

namespace {
QString quoted(QString field)
{
    // Doubling comes before wrapping, so a"b is written as "a""b".
    field.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + field + QLatin1Char('"');
}
} // namespace

QString dirListPath(const QString &homeDir)
{
    return homeDir + QStringLiteral("/DirList.dat");
}

QList<DataDirEntry> readDirList(const QString &dirListFile)
{
    QList<DataDirEntry> out;
    const QStringList lines = readLines(dirListFile);
    for (int i = 0; i < lines.size(); ++i) {
        // An empty line still counts: DeleteLine addresses lines by index.
        if (lines[i].isEmpty())
            continue;
        const QStringList f = splitCommaText(lines[i]);
        // i is the raw line index, so entries after a skipped empty line keep the gap in their
        // numbers. A line with a single field gives an empty path.
        out.push_back({f.value(0), f.value(1), i});
    }
    return out;
}

QString dirListLine(const QString &name, const QString &path)
{
    return quoted(name) + QLatin1Char(',') + quoted(path);
}

CurrentDataDir defaultDataDir(const QString &homeDir)
{
    // cleanPath drops any trailing slash first, so exactly one "/" comes before data. The stored
    // path and the absolute path are the same string.
    const QString dir = QDir::cleanPath(homeDir) + QStringLiteral("/data/");
    return {QStringLiteral("Default"), dir, dir};
}

bool storeCurrentDataDir(const QString &programIni, const QString &name, const QString &path,
                         Prompts *prompts)
{
    const bool saved = writeDataFolderChoice(programIni, DataFolderChoice{name, path});
    return prompts ? reportSave(*prompts, programIni, saved) : saved;
}

QList<DataDirEntry> dataDirPageEntries(const QString &homeDir)
{
    const QList<DataDirEntry> registered = readDirList(dirListPath(homeDir));
    const CurrentDataDir def = defaultDataDir(homeDir);
    QList<DataDirEntry> out;
    const bool listed = std::any_of(registered.begin(), registered.end(), [&](const DataDirEntry &e) {
        return absoluteFolderPath(e.path, homeDir) == def.absolutePath;
    });
    // Index -1 marks the default entry, which has no line in DirList.dat; deleteDataDir refuses
    // any negative index.
    if (!listed) out.push_back({def.name, def.path, -1});
    return out + registered;
}

CurrentDataDir chooseCurrentDataDir(const QString &homeDir, const QString &programIni,
                                    Prompts &prompts)
{
    const CurrentDataDir def = defaultDataDir(homeDir);
    const QList<DataDirEntry> registered = readDirList(dirListPath(homeDir));
    // With nothing registered, the stored choice is not even read and the default always opens.
    if (registered.isEmpty())
        return def;

    const DataFolderChoice stored = readDataFolderChoice(programIni, homeDir);
    CurrentDataDir cur;
    // Each empty stored field falls back to the default's value on its own.
    cur.name = stored.name.isEmpty() ? def.name : stored.name;
    cur.path = stored.dir.isEmpty() ? def.path : stored.dir;
    cur.absolutePath = absoluteFolderPath(cur.path, homeDir);
    const bool known = cur.absolutePath == def.absolutePath
                       || std::any_of(registered.begin(), registered.end(), [&](const DataDirEntry &e) {
                              return absoluteFolderPath(e.path, homeDir) == cur.absolutePath;
                          });
    // Storing the default here means the next start no longer meets the unknown choice; a failed
    // write is reported through prompts.
    if (!known) {
        storeCurrentDataDir(programIni, def.name, def.path, &prompts);
        return def;
    }
    // A known folder that exists is returned as stored, without writing the settings again.
    if (QFileInfo(cur.absolutePath).isDir())
        return cur;

    prompts.information(QLatin1Char('"') + cur.absolutePath + QLatin1Char('"')
                        + QStringLiteral("\r\n") + QStringLiteral("のフォルダが見つかりませんでした。")
                        + QStringLiteral("初期値のフォルダを表示します。"));
    storeCurrentDataDir(programIni, def.name, def.path, &prompts);
    return def;
}

AddDataDirResult addDataDir(const QString &homeDir, const QString &name, const QString &path,
                            Prompts &prompts)
{
    if (name.isEmpty() || path.isEmpty()) {
        prompts.warning(QStringLiteral("全ての項目を入力して下さい"));
        return AddDataDirResult::Incomplete;
    }
    const QString abs = absoluteFolderPath(path, homeDir);
    if (!QFileInfo(abs).isDir()) {
        if (!prompts.confirmOkCancel(QStringLiteral("設定されたフォルダがありません。作成しますか。")))
            return AddDataDirResult::Declined;
        // The folder is only created after OK; mkpath also creates any missing parent folders.
        if (!QDir().mkpath(abs)) {
            prompts.error(QStringLiteral("フォルダを作成できませんでした。") + QStringLiteral("\r\n") + abs);
            return AddDataDirResult::Failed;
        }
    }
    // The path is stored as the user typed it, not as abs, so a relative path stays relative to
    // the home.
    if (!AppendLine(dirListPath(homeDir), dirListLine(name, path))) {
        prompts.error(QStringLiteral("データフォルダを登録できませんでした。"));
        return AddDataDirResult::Failed;
    }
    return AddDataDirResult::Added;
}

bool deleteDataDir(const QString &homeDir, int index, Prompts &prompts)
{
    if (index < 0)
        return false;
    if (!prompts.confirmOkCancel(QStringLiteral("登録を削除してよろしいですか。\r\n"
                                                "フォルダは削除されません。ユーザ側で削除して下さい。")))
        return false;
    return DeleteLine(dirListPath(homeDir), index);
}

} // namespace korvel
