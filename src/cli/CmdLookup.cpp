// korvelctl lookup: the entry window's lookup without a window. The
// plug-ins run in this process and call back its host exports; what would
// be a window (progress, messages) becomes lines on standard error.
#include "Commands.h"
#include "HostExports.h"
#include "IniFile.h"
#include "ItemNames.h"
#include "LookupRun.h"
#include "PluginHost.h"
#include "ProgramHome.h"
#include "ProxyCredentials.h"
#include "RecordModel.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace korvel::cli {

namespace {

// The progress window as lines on standard error; it is "open" between
// WaitWindowView and WaitWindowClose, and nobody can press stop.
class HeadlessUi : public HostUi {
public:
    void waitWindowView(const QString &caption) override
    {
        m_open = true;
        err(caption);
    }
    bool waitBarView(int position, int maximum) override
    {
        if (!m_open)
            return false;
        if (maximum != 0 || position != 0)
            err(QString::number(position) + QLatin1Char('/') + QString::number(maximum));
        return true;
    }
    void waitWindowClose() override { m_open = false; }
    void inport(const QString &) override { err(QStringLiteral("インポートはまだ使用できません。")); }

private:
    bool m_open = false;
};

// Each code's answers merged as the entry window merges them into a new
// row, then printed as `rows` prints a row (the code in front).
class PrintTarget : public LookupTarget {
public:
    PrintTarget(const std::array<bool, kFetchItems> &keys, std::vector<int> items, QString marker)
        : m_keys(keys), m_items(std::move(items)), m_marker(std::move(marker))
    {
    }
    void status(const QString &showName, int now, int max) override
    {
        err(QStringLiteral("【") + showName + QStringLiteral("】 にて検索 ") + QString::number(now + 1)
            + QLatin1Char('/') + QString::number(max));
    }
    void merge(const TBase &row) override
    {
        EntryMergeResult(m_form, row, m_keys);
        m_found = true;
    }
    void twoBarcodes() override { EntryApplyTwoBarcodes(m_form); }
    void codeDone(const QString &code) override
    {
        if (m_found) {
            TBase row;
            for (int n = 1; n <= kItemCount; ++n)
                row.setItem(n, m_form[n]);
            QString line = escapeValue(code);
            for (int n : m_items)
                line += QLatin1Char('\t') + escapeValue(ItemValue(row, n, ItemMode::Display, m_marker));
            out(line + QLatin1Char('\n'));
        } else {
            ++missing;
        }
        m_form = EntryForm();
        m_found = false;
    }
    int missing = 0;

private:
    std::array<bool, kFetchItems> m_keys;
    std::vector<int> m_items;
    QString m_marker;
    EntryForm m_form;
    bool m_found = false;
};

} // namespace

int cmdLookup(const QStringList &args)
{
    QString dir, plugin, itemsText;
    QStringList codes;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if ((a == u"--plugin" || a == u"--items") && i + 1 < args.size()) {
            (a == u"--plugin" ? plugin : itemsText) = args[++i];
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
        err(QStringLiteral("使い方: korvelctl lookup DIR CODE... [--plugin FILE] [--items N,N,...]"));
        return ExitUsage;
    }
    std::vector<int> items;
    for (const QString &p : itemsText.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = p.trimmed().toInt(&ok);
        if (!ok || n < 1 || n > kItemCount) {
            err(QStringLiteral("項目番号が正しくありません: ") + p);
            return ExitUsage;
        }
        items.push_back(n);
    }
    if (items.empty())
        for (int n = 1; n <= kItemCount; ++n)
            items.push_back(n);
    if (!checkDir(dir))
        return ExitUsage;

    linkHostExports();
    // A result file of our own: a running korvel keeps using its temp/Temp.dat.
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        err(QStringLiteral("作業フォルダを作成できません"));
        return ExitWriteFailed;
    }
    StderrPrompts prompts;
    HeadlessUi ui;
    PluginHost &host = PluginHost::instance();
    host.setPrompts(&prompts);
    host.setUi(&ui);
    host.setDataDir(QDir(dir).absolutePath());
    host.setTempDir(scratch.path());
    host.setPluginDir(QCoreApplication::applicationDirPath() + QStringLiteral("/DLL"));

    // The program's proxy settings, as the window program uses them; the
    // credential store is asked only when a proxy is set.
    const ProgramPaths paths = resolveProgramPaths(QCoreApplication::applicationDirPath());
    const QString settingIni = paths.tempDir + QStringLiteral("/Setting.ini");
    if (IniFile(settingIni).readBool(QStringLiteral("Proxy"), QStringLiteral("Proxy"), false))
        setActiveProxySettings(readProxySettings(settingIni, ProxyPasswordStore::instance(), prompts));

    LookupPlan plan;
    if (!plugin.isEmpty()) {
        // A path, or a file name in DLL/; ".dll" names the platform library.
        const QFileInfo fi(plugin.contains(QLatin1Char('/')) ? plugin : host.pluginDir() + QLatin1Char('/') + plugin);
        const QString name = platformLibraryName(fi.fileName());
        host.setPluginDir(fi.absolutePath());
        if (!host.RegisterPlugin(fi.absolutePath(), name))
            return ExitUsage;
        const TDLLSet &e = host.registry().last();
        plan.codes = codes;
        plan.plugins = {{e.ShowName, e.FuncName, e.FilePath}};
    } else {
        // A folder the window program never opened has no lookup list yet:
        // it gets the one a folder load gives it (ndlfetch, then bibfetch),
        // without scanning DLL/, which would start the start-up plug-ins.
        for (const char *stem : {"ndlfetch", "bibfetch"}) {
            const QString name = platformLibraryName(QLatin1String(stem) + QStringLiteral(".dll"));
            if (QFileInfo::exists(host.pluginDir() + QLatin1Char('/') + name))
                host.RegisterPlugin(host.pluginDir(), name);
        }
        host.seedLookupSetup();
        host.LoadPriorityList();
        plan = lookupPlanFor(host.dataDir(), codes);
    }
    PrintTarget target(readLookupChoices(host.dataDir()).sDownload, items,
                       ItemNames::read(host.dataDir()).singleVolumeMarker());
    runLookup(plan, target);
    host.setUi(nullptr);
    host.setPrompts(nullptr);
    return target.missing == 0 ? ExitOk : ExitNotFound;
}

} // namespace korvel::cli
