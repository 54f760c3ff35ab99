/*
 * Loads plug-in libraries with dlopen, keeps a registry of them and calls their entry points, all
 * through the PluginHost singleton. Slot 0 of the registry holds the host's own entry. ScanPlugins
 * truncates the registry back to that slot; RegisterPlugin then opens each library just long
 * enough to read its info, status and capabilities, and start-up plug-ins are called at once. A
 * lookup runs CallLookup, then registeredPlugin, then CallPlugin, which reopens the library,
 * passes the data folder, the Temp.dat path and the request, and closes the library again.
 * readResultFile parses what the plug-in wrote; the folder settings are guarded by a mutex, and
 * prompts reach the user-interface thread through runOnUiThread.
 */
#include "PluginHost.h"

#include "Collection.h"
#include "HostExports.h"
#include "IniFile.h"
#include "KorvelPluginAbi.h"
#include "RowLine.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <dlfcn.h>

#include <array>
#include <cstdio>

namespace korvel {

TDLLSet hostRegistryEntry()
{
    // The host's own line in the list that PluginListFunc writes. It has no FuncName, so
    // seedLookupSetup never picks it.
    TDLLSet e;
    e.ShowName = QStringLiteral("コルベル Plus");
    e.Author = QStringLiteral("TOVRIM");
    e.Version = QStringLiteral("12.2.0");
    e.FilePath = QStringLiteral("korvel.exe");
    return e;
}

QString pluginSuffix() { return QStringLiteral(".so"); }

QString platformLibraryName(const QString &fileName)
{
    // A Windows name maps to this platform's library, e.g. "bibfetch.dll" becomes "bibfetch.so";
    // the check ignores case, so ".DLL" also maps. Other names are returned unchanged.
    if (fileName.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive))
        return fileName.chopped(4) + pluginSuffix();
    return fileName;
}

QString pluginOptionFilePath(const QString &libraryPath)
{
    // The last suffix (".so", or the four characters ".dll") becomes ".ini".
    const int dot = int(libraryPath.lastIndexOf(QLatin1Char('.')));
    const int slash = int(libraryPath.lastIndexOf(QLatin1Char('/')));
    // The dot must come after the last slash. "/opt/a.b/plug" has no suffix and becomes
    // "/opt/a.b/plug.ini", while "/p/x.so" becomes "/p/x.ini".
    const QString stem = dot > slash ? libraryPath.left(dot) : libraryPath;
    return stem + QStringLiteral(".ini");
}

PluginOptions readPluginOptions(const QString &libraryPath)
{
    const IniFile ini(pluginOptionFilePath(libraryPath));
    PluginOptions o;
    // Name 1 defaults to the value PluginOptions already holds; names 2 and 3 take readString's
    // own default.
    o.name1 = ini.readString(QStringLiteral("Name"), QStringLiteral("1"), o.name1);
    o.name2 = ini.readString(QStringLiteral("Name"), QStringLiteral("2"));
    o.name3 = ini.readString(QStringLiteral("Name"), QStringLiteral("3"));
    o.newVolume = ini.readBool(QStringLiteral("Option"), QStringLiteral("NewVolume"), false);
    return o;
}

QByteArray pluginListText(const QList<TDLLSet> &registry)
{
    // Quotes and commas are replaced by full-width lookalikes, so each entry stays four fields in
    // the comma text.
    auto clean = [](QString s) {
        s.replace(QLatin1Char('"'), QChar(0x201D));
        s.replace(QLatin1Char(','), QChar(0xFF0C));
        return s;
    };
    QString text;
    for (const TDLLSet &e : registry) {
        text += joinCommaText({clean(e.ShowName), clean(e.Author), clean(e.Version), clean(e.FilePath)});
        text += QStringLiteral("\r\n");
    }
    // Encoded to CP932, like every string the plug-ins read.
    return toAnsi(text);
}

void HostUi::inport(const QString &)
{
    if (Prompts *p = PluginHost::instance().prompts())
        p->information(QStringLiteral("インポートはまだ使用できません。"));
}

void runOnUiThread(const std::function<void()> &work)
{
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application, or when already on its thread, the work runs directly. Taking the
    // blocking path from the user-interface thread itself would deadlock.
    if (!app || QThread::currentThread() == app->thread()) {
        work();
        return;
    }
    // BlockingQueuedConnection waits until the user-interface thread has run the work, which is
    // why callers can capture locals by reference.
    QMetaObject::invokeMethod(app, work, Qt::BlockingQueuedConnection);
}

// Puts the host entry in slot 0, which the resize(1) in ScanPlugins keeps.
PluginHost::PluginHost() { m_registry.append(hostRegistryEntry()); }

PluginHost &PluginHost::instance()
{
    // A function-local static: created on first use, and its initialisation is thread-safe.
    static PluginHost host;
    return host;
}

void PluginHost::setPluginDir(const QString &dir)
{
    std::lock_guard lock(m_mutex);
    m_pluginDir = dir;
}

void PluginHost::setTempDir(const QString &dir)
{
    std::lock_guard lock(m_mutex);
    m_tempDir = dir;
}

void PluginHost::setDataDir(const QString &dir)
{
    std::lock_guard lock(m_mutex);
    m_dataDir = dir;
}

QString PluginHost::pluginDir() const
{
    std::lock_guard lock(m_mutex);
    return m_pluginDir;
}

QString PluginHost::tempDir() const
{
    std::lock_guard lock(m_mutex);
    return m_tempDir;
}

QString PluginHost::dataDir() const
{
    std::lock_guard lock(m_mutex);
    return m_dataDir;
}

// The single answer file that plug-ins write and readResultFile reads. CallLookup deletes it
// before each call.
QString PluginHost::resultFilePath() const { return tempDir() + QStringLiteral("/Temp.dat"); }

void PluginHost::error(const QString &text)
{
    // text is captured by reference, which is valid because runOnUiThread blocks. When no prompts
    // are set, the message is dropped.
    runOnUiThread([&] {
        if (m_prompts)
            m_prompts->error(text);
    });
}

void PluginHost::warning(const QString &text)
{
    runOnUiThread([&] {
        if (m_prompts)
            m_prompts->warning(text);
    });
}

namespace {

// dlopen's reason goes to the log: the message box keeps its fixed text.
void *openLibrary(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // RTLD_NOW resolves all symbols when the library opens, so missing dependencies fail here and
    // not at the first call. RTLD_LOCAL keeps the library's symbols out of later lookups.
    void *handle = dlopen(native.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        std::fprintf(stderr, "korvel: %s\n", dlerror());
    return handle;
}

QString folderWithSlash(QString dir)
{
    // An empty folder stays empty, so the joined path is the bare file name.
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

} // namespace

bool PluginHost::RegisterPlugin(const QString &folder, const QString &fileName)
{
    void *handle = openLibrary(folderWithSlash(folder) + fileName);
    if (!handle) {
        error(QStringLiteral("DLLがありません。"));
        return false;
    }
    auto getInfo = reinterpret_cast<KorvelGetInfoFunc>(dlsym(handle, KORVEL_GETINFO_NAME));
    if (!getInfo) {
        error(QStringLiteral("関数情報を取得できません。"));
        dlclose(handle);
        return false;
    }
    // Zero-filled, with a spare byte: a plug-in that writes all 255 bytes
    // still leaves a terminated string.
    std::array<std::array<char, KORVEL_INFO_BUFFER_SIZE + 1>, 6> buffers{};
    getInfo(buffers[0].data(), buffers[1].data(), buffers[2].data(), buffers[3].data(), buffers[4].data(),
            buffers[5].data(), KORVEL_INFO_BUFFER_SIZE);
    TDLLSet e;
    // DLLNO is the index the entry gets when it is appended, so the first plug-in gets 1.
    e.DLLNO = int(m_registry.size());
    // Only the file name is stored; callers join it with the plug-in folder.
    e.FilePath = fileName;
    e.FuncName = fromAnsi(buffers[1].data());
    e.ShowName = fromAnsi(buffers[2].data());
    e.Author = fromAnsi(buffers[3].data());
    e.Version = fromAnsi(buffers[4].data());
    e.Start = fromAnsi(buffers[5].data());
    e.MK = true;
    if (auto getStatus = reinterpret_cast<KorvelGetStatusFunc>(dlsym(handle, KORVEL_GETSTATUS_NAME))) {
        std::array<char, KORVEL_INFO_BUFFER_SIZE + 1> status{};
        getStatus(status.data(), KORVEL_INFO_BUFFER_SIZE);
        // A non-empty Status marks the plug-in inactive, and CallLookup then returns Inactive
        // without calling it.
        e.Status = fromAnsi(status.data()).trimmed();
    }
    if (auto caps = reinterpret_cast<KorvelGetCapabilitiesFunc>(dlsym(handle, KORVEL_GETCAPABILITIES_NAME)))
        e.Capabilities = caps();
    m_registry.append(e);
    // Closed right after reading. Each call reopens the library, so no handle is kept between
    // lookups.
    dlclose(handle);
    return true;
}

void PluginHost::ScanPlugins(const QString &folder)
{
    // Drops every plug-in except the host entry, so a rescan numbers DLLNO from 1 again.
    m_registry.resize(1);
    const QDir dir(folder);
    if (!dir.exists())
        return;
    // Windows libraries are listed too: they fail to load with the message
    // of a library that cannot be used, as a wrong-processor one does.
    const QStringList names = dir.entryList(
        {QStringLiteral("*") + pluginSuffix(), QStringLiteral("*.dll")},
        QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QString &name : names) {
        // A library that fails shows its error and is skipped; the remaining libraries are still
        // registered.
        if (!RegisterPlugin(folder, name))
            continue;
        const TDLLSet &added = m_registry.last();
        if (added.Start == QLatin1String(KORVEL_START_STARTUP)
            || added.Start == QLatin1String(KORVEL_START_STARTUP_TOOL))
            CallPlugin(folderWithSlash(folder) + added.FilePath, added.FuncName, QString());
    }
}

bool PluginHost::CallPlugin(const QString &libraryPath, const QString &entryName, const QString &request)
{
    const QFileInfo info(libraryPath);
    void *handle = openLibrary(info.dir().filePath(platformLibraryName(info.fileName())));
    if (!handle) {
        error(QStringLiteral("DLLがありません。"));
        return false;
    }
    auto entry = reinterpret_cast<KorvelEntryFunc>(dlsym(handle, toAnsi(entryName).constData()));
    if (!entry) {
        error(QStringLiteral("関数がありません。"));
        dlclose(handle);
        return false;
    }
    // The byte arrays must outlive the entry call, because the plug-in receives their raw
    // pointers.
    const QByteArray data = toAnsi(folderWithSlash(dataDir()));
    const QByteArray result = toAnsi(resultFilePath());
    const QByteArray req = toAnsi(request);
    entry(data.constData(), result.constData(), req.constData());
    dlclose(handle);
    return true;
}

QStringList deliveredLookupPlugins()
{
    return {QStringLiteral("ndlfetch"), QStringLiteral("bibfetch"), QStringLiteral("gbooksfetch")};
}

void PluginHost::seedLookupSetup()
{
    const QString dir = dataDir();
    // Seeds only once. When a download list already exists in the data folder, or the folder is
    // unusable, nothing changes.
    if (dir.isEmpty() || !QFileInfo(dir).isDir() || QFileInfo::exists(dataFile(dir, QLatin1String(kDownloadDllDat))))
        return;
    QList<PluginPriorityEntry> list;
    // Looping over the delivered stems keeps their fixed order in the list; break takes only the
    // first registered match for each stem.
    for (const QString &stem : deliveredLookupPlugins())
        for (const TDLLSet &e : m_registry)
            if (!e.FuncName.isEmpty() && QFileInfo(e.FilePath).completeBaseName() == stem) {
                list.append({e.ShowName, e.FuncName, e.FilePath});
                break;
            }
    if (list.isEmpty() || !writePluginPriority(dir, list))
        return;
    // The bulk choice is set to the first entry only when that entry is ndlfetch and the ini file
    // has no PackageSearch SName yet, so an existing choice is never replaced.
    if (list.first().filePath.startsWith(QLatin1String("ndlfetch"))
        && !IniFile(dataFile(dir, QLatin1String(kItemDownloadIni))).hasKey(QStringLiteral("PackageSearch"), QStringLiteral("SName"))) {
        LookupChoices c = readLookupChoices(dir);
        c.packageSearch = {list.first().showName, list.first().funcName, list.first().filePath};
        writeLookupChoices(dir, c);
    }
}

const TDLLSet *PluginHost::registeredPlugin(const QString &fileName) const
{
    const QString name = platformLibraryName(fileName);
    if (name.isEmpty())
        return nullptr;
    // Starts at 1 to skip the host entry. The match is exact on the file name, after ".dll" has
    // been mapped to the platform suffix.
    for (int i = 1; i < m_registry.size(); ++i)
        if (m_registry[i].FilePath == name)
            return &m_registry[i];
    return nullptr;
}

PluginHost::LookupCall PluginHost::CallLookup(const QString &fileName, const QString &entryName,
                                              const QString &request)
{
    // Deleted before any check, so every outcome other than Called leaves no earlier answer for
    // askPlugin to read.
    QFile::remove(resultFilePath());
    const QString name = pluginRelativePath(fileName);
    // A name that pluginRelativePath empties or changes is refused here without a message; the
    // warning was given when the set-up was read.
    if (name.isEmpty() || name != fileName)
        return LookupCall::Refused; // told when the set-up was read
    const TDLLSet *plugin = registeredPlugin(name);
    if (!plugin) {
        // Not a usable library of the plug-in folder: as one that is missing.
        error(QStringLiteral("DLLがありません。"));
        return LookupCall::Refused;
    }
    if (!plugin->Status.isEmpty())
        return LookupCall::Inactive;
    // The plug-in folder is read under its lock at call time, so a changed folder applies from the
    // next call.
    return CallPlugin(folderWithSlash(pluginDir()) + plugin->FilePath, entryName, request) ? LookupCall::Called
                                                                                         : LookupCall::Failed;
}

void PluginHost::LoadPriorityList()
{
    const QString dir = dataDir();
    // Both lists are cleared first, so an empty data folder leaves no plug-ins to ask and
    // lookupPlanFor falls back to its fallback plug-in.
    m_priority.clear();
    m_refused.clear();
    if (dir.isEmpty())
        return;
    for (const PluginPriorityEntry &e : readPluginPriority(dir)) {
        // An entry whose filePath is empty while its storedPath is not is reported as refused and
        // is never asked.
        if (e.filePath.isEmpty() && !e.storedPath.trimmed().isEmpty())
            m_refused.append(QString(kDownloadDllDat) + QStringLiteral(": ") + e.storedPath);
        else
            m_priority.append(e);
    }
    const IniFile ini(dataFile(dir, QLatin1String(kItemDownloadIni)));
    for (const QString &section : {QStringLiteral("PackageSearch"), QStringLiteral("AddISBN")}) {
        const QString stored = ini.readString(section, QStringLiteral("File"));
        // This check only reports; these two files are not added to the priority list here.
        if (!stored.trimmed().isEmpty() && pluginRelativePath(stored).isEmpty())
            m_refused.append(QString(kItemDownloadIni) + QStringLiteral(" [") + section + QStringLiteral("]: ") + stored);
    }
    if (!m_refused.isEmpty())
        warning(QStringLiteral("次のプラグインの指定はプラグインフォルダーの外を指しているため使用しません。\r\n")
                + m_refused.join(QStringLiteral("\r\n")));
}

ResultRead readResultFile(const QString &path, const QString &dataDir, Prompts *prompts)
{
    ResultRead out;
    // Defaults are applied only when a data folder is given, and they use today's date.
    const LookupDefaults defaults = dataDir.isEmpty() ? LookupDefaults{} : readLookupDefaults(dataDir, QDate::currentDate());
    const LoadResult r = readRowFile(path, out.rows, dataDir.isEmpty() ? nullptr : &defaults);
    if (r.unreadable()) {
        out.ok = false;
        // An unreadable file yields no rows at all.
        out.rows.clear();
        if (prompts)
            prompts->error(QStringLiteral("エラーが発生しました\r\n") + path + QStringLiteral("\r\n") + r.readError);
    } else if (!r.ok) {
        // The rows before the bad line stand; the rest of the answer is lost.
        out.ok = false;
        if (prompts)
            prompts->error(QStringLiteral("エラーが発生しました\r\n") + QString::number(r.lineCount)
                           + QStringLiteral("件中") + QString::number(r.failedRow + 1)
                           + QStringLiteral("件目\r\n読込に失敗しまし\r\n\r\n") + r.failedText);
    }
    return out;
}

} // namespace korvel
