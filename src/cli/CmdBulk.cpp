// korvelctl bulk: the bulk registration without a window. The codes are
// looked up as the "一括登録" page looks them up (the folder's bulk choice,
// or one plug-in given with --plugin); the candidates are printed, and with
// --register appended to the collection through its write protocol.
#include "BulkLookup.h"
#include "Collection.h"
#include "Commands.h"
#include "HostExports.h"
#include "PluginHost.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace korvel::cli {

namespace {

// The page's side of a run: progress and the codes that found nothing
// become lines on standard error.
class StderrRunUi : public BulkRunUi {
public:
    explicit StderrRunUi(int count) : m_count(count) {}
    void statusText(const QString &text) override
    {
        if (!text.isEmpty() && text != m_status)
            err(text.trimmed());
        m_status = text;
    }
    void codeAsked(const QString &code) override
    {
        err(QString::number(++m_asked) + QLatin1Char('/') + QString::number(m_count) + QLatin1Char(' ') + code);
    }
    void putBack(const QStringList &codes) override { notFound += codes; }
    QStringList notFound;

private:
    int m_count;
    int m_asked = 0;
    QString m_status;
};

} // namespace

int cmdBulk(const QStringList &args)
{
    QString dir, plugin;
    QStringList codes;
    bool doRegister = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == u"--plugin" && i + 1 < args.size()) {
            plugin = args[++i];
        } else if (a == u"--register") {
            doRegister = true;
        } else if (a.startsWith(u"--")) {
            err(QStringLiteral("不明な引数です: ") + a);
            return ExitUsage;
        } else if (dir.isEmpty()) {
            dir = a;
        } else {
            codes += lookupCodes(a);
        }
    }
    if (dir.isEmpty() || codes.isEmpty()) {
        err(QStringLiteral("使い方: korvelctl bulk DIR CODE... [--plugin FILE] [--register]"));
        return ExitUsage;
    }
    if (!checkDir(dir))
        return ExitUsage;

    linkHostExports();
    // A download file of our own: a running korvel keeps its temp/Temp.dat.
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        err(QStringLiteral("作業フォルダを作成できません"));
        return ExitWriteFailed;
    }
    StderrPrompts prompts;
    PluginHost &host = PluginHost::instance();
    const QString dataDir = QDir(dir).absolutePath();
    host.setPrompts(&prompts);
    host.setDataDir(dataDir);
    host.setTempDir(scratch.path());
    host.setPluginDir(QCoreApplication::applicationDirPath() + QStringLiteral("/DLL"));

    BulkPlan plan;
    if (!plugin.isEmpty()) {
        // A path, or a file name in DLL/; ".dll" names the platform library.
        const QFileInfo fi(plugin.contains(QLatin1Char('/')) ? plugin : host.pluginDir() + QLatin1Char('/') + plugin);
        const QString name = platformLibraryName(fi.fileName());
        host.setPluginDir(fi.absolutePath());
        if (!host.RegisterPlugin(fi.absolutePath(), name))
            return ExitUsage;
        const TDLLSet &e = host.registry().last();
        plan.codes = codes;
        plan.dataDir = dataDir;
        plan.plugin = {e.ShowName, e.FuncName, e.FilePath};
    } else {
        // As korvelctl lookup: a folder without a lookup set-up gets the one
        // a folder load gives it, without the start-up plug-ins.
        for (const char *stem : {"ndlfetch", "bibfetch"}) {
            const QString name = platformLibraryName(QLatin1String(stem) + QStringLiteral(".dll"));
            if (QFileInfo::exists(host.pluginDir() + QLatin1Char('/') + name))
                host.RegisterPlugin(host.pluginDir(), name);
        }
        host.seedLookupSetup();
        host.LoadPriorityList();
        plan = bulkPlanFor(dataDir, codes);
    }

    StderrRunUi ui(int(codes.size()));
    if (plan.usePriorityList) {
        BulkEntryTarget target(plan, ui, prompts);
        runLookup(plan.entryPlan, target);
    } else {
        runLump(plan, ui);
    }
    host.setPrompts(nullptr);
    for (const QString &code : ui.notFound)
        err(QStringLiteral("見つかりませんでした: ") + code);

    // The candidates as the download list loads them (lookup defaults on).
    Collection collection(prompts);
    collection.setDataDir(dataDir);
    collection.setDownloadFilePath(host.resultFilePath());
    collection.setActivePath(host.resultFilePath());
    if (!collection.LoadCollection().ok)
        return ExitUnreadable;
    QStringList lines;
    for (const TBase &row : collection.rows()) {
        lines << FormatRowLine(row);
        out(escapeValue(row.itemString(ISBN)) + QLatin1Char('\t') + escapeValue(row.itemString(Title)) + QLatin1Char('\n'));
    }
    const int found = ui.notFound.isEmpty() ? ExitOk : ExitNotFound;
    if (!doRegister || lines.isEmpty())
        return found;

    collection.resetActivePath();
    const LoadResult loaded = collection.LoadCollection();
    if (!loaded.ok)
        return ExitUnreadable;
    int done = 0;
    for (const QString &line : lines) {
        if (!collection.AppendRow(line))
            break;
        ++done;
    }
    err(QString::number(done) + QStringLiteral("件を登録しました"));
    if (done < lines.size()) {
        switch (collection.lastWriteStatus()) {
        case Collection::WriteStatus::Refused: return ExitRefused;
        case Collection::WriteStatus::WriteFailed: return ExitWriteFailed;
        default: return ExitUnreadable;
        }
    }
    return found;
}

} // namespace korvel::cli
