/*
 * Connects the command-line tools to the plug-in host singleton. setUpCliHost points the host at a
 * CliHost's prompts, headless UI and folders, applies stored proxy settings, and registers either
 * one named plug-in or the folder's lookup plug-ins. The CliHost destructor takes the UI and
 * prompts back off the host. HeadlessUi reports progress and imports on the error stream;
 * parseCodeArgs splits a command's arguments.
 */
#include "CliHost.h"

#include "Collection.h"
#include "HostExports.h"
#include "IniFile.h"
#include "Inport.h"
#include "ProgramHome.h"
#include "ProxyCredentials.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace korvel::cli {

void HeadlessUi::waitWindowView(const QString &caption)
{
    m_open = true;
    err(caption);
}

bool HeadlessUi::waitBarView(int position, int maximum)
{
    // Progress before any caption was shown returns false, and a 0/0 bar prints nothing.
    if (!m_open)
        return false;
    if (maximum != 0 || position != 0)
        err(QString::number(position) + QLatin1Char('/') + QString::number(maximum));
    return true;
}

void HeadlessUi::inport(const QString &path)
{
    const QString dir = PluginHost::instance().dataDir();
    Collection collection(m_prompts);
    collection.setDataDir(dir);
    // The import works on a freshly loaded collection, so a load failure stops it before any file
    // is read.
    if (!collection.LoadCollection().ok) {
        err(QStringLiteral("データファイルを読み込めないため、インポートしませんでした。"));
        return;
    }
    const InportResult r = Inport(collection, path, inportOptionsFor(dir, false));
    if (!r.message.isEmpty())
        err(r.message);
}

CliHost::~CliHost()
{
    // The singleton outlives this object, so it must not keep pointers to this object's ui and
    // prompts.
    PluginHost &host = PluginHost::instance();
    host.setUi(nullptr);
    host.setPrompts(nullptr);
}

int setUpCliHost(CliHost &h, const QString &dir, const QString &plugin)
{
    if (!checkDir(dir))
        return ExitUsage;
    linkHostExports();
    // Checked after the data folder but before the host is touched, so a failure leaves the host
    // unset.
    if (!h.scratch.isValid()) {
        err(QStringLiteral("作業フォルダを作成できません"));
        return ExitWriteFailed;
    }
    PluginHost &host = PluginHost::instance();
    h.dataDir = QDir(dir).absolutePath();
    host.setPrompts(&h.prompts);
    host.setUi(&h.ui);
    host.setDataDir(h.dataDir);
    host.setTempDir(h.scratch.path());
    host.setPluginDir(QCoreApplication::applicationDirPath() + QStringLiteral("/DLL"));

    // The program's proxy settings, as the window program uses them; the
    // credential store is asked only when a proxy is set.
    const ProgramPaths paths = resolveProgramPaths(QCoreApplication::applicationDirPath());
    const QString settingIni = paths.tempDir + QStringLiteral("/Setting.ini");
    if (IniFile(settingIni).readBool(QStringLiteral("Proxy"), QStringLiteral("Proxy"), false))
        setActiveProxySettings(readProxySettings(settingIni, ProxyPasswordStore::instance(), h.prompts));

    if (!plugin.isEmpty()) {
        // A name without '/' is looked up in DLL/ beside the program, e.g. "x.so" becomes
        // "<program>/DLL/x.so"; anything else is taken as a path.
        const QFileInfo fi(plugin.contains(QLatin1Char('/')) ? plugin : host.pluginDir() + QLatin1Char('/') + plugin);
        const QString name = platformLibraryName(fi.fileName());
        host.setPluginDir(fi.absolutePath());
        if (!host.RegisterPlugin(fi.absolutePath(), name))
            return ExitUsage;
        // The chosen plug-in is the registry's last entry after the registration succeeded.
        const TDLLSet &e = host.registry().last();
        h.chosen = PluginPriorityEntry{e.ShowName, e.FuncName, e.FilePath};
        return ExitOk;
    }
    // A folder the window program never opened has no lookup list yet: it
    // gets the one a folder load gives it (the delivered plug-ins), without
    // scanning DLL/, which would start the start-up plug-ins. Then the
    // plug-ins the folder's set-up names are registered from DLL/ alone.
    auto registerName = [&](const QString &stored) {
        const QString name = platformLibraryName(pluginRelativePath(stored));
        // Empty names, plug-ins already registered and files missing from the plug-in folder are
        // skipped, so each name registers at most once.
        if (!name.isEmpty() && !host.registeredPlugin(name)
            && QFileInfo::exists(host.pluginDir() + QLatin1Char('/') + name))
            host.RegisterPlugin(host.pluginDir(), name);
    };
    for (const QString &stem : deliveredLookupPlugins())
        registerName(stem + QStringLiteral(".dll"));
    host.seedLookupSetup();
    host.LoadPriorityList();
    for (const PluginPriorityEntry &e : host.priorityList())
        registerName(e.filePath);
    const LookupChoices choices = readLookupChoices(h.dataDir);
    registerName(choices.packageSearch.file);
    registerName(choices.addISBN.file);
    return ExitOk;
}

bool parseCodeArgs(const QStringList &args, const QStringList &valueOptions, const QStringList &flagOptions,
                   CodeArgs *parsed)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // A value option as the last argument has no value and falls through to the checks below.
        // With "--plugin" as value option, "d 978X --plugin p.so" gives dir "d", codes from "978X"
        // and values["--plugin"] = "p.so".
        if (valueOptions.contains(a) && i + 1 < args.size()) {
            parsed->values.insert(a, args[++i]);
        } else if (flagOptions.contains(a)) {
            parsed->flags.insert(a);
        } else if (a.startsWith(u"--")) {
            err(QStringLiteral("不明な引数です: ") + a);
            return false;
        } else if (parsed->dir.isEmpty()) {
            parsed->dir = a;
        } else {
            parsed->codes += lookupCodes(a);
        }
    }
    return true;
}

} // namespace korvel::cli
