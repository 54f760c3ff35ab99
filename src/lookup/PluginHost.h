#pragma once
// The plug-in host: the registry of the libraries found in DLL/, the calls
// into them (loaded and unloaded for every call), the priority list of the
// entry window's lookup and the state the host exports share.
//
// The host exports are plain C functions, so their state is process-wide:
// one PluginHost per process (PluginHost::instance()).
#include "Prompts.h"
#include "Settings.h"
#include "TBase.h"

#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace korvel {

// One registered plug-in (entry 0 is the host itself).
struct TDLLSet {
    int DLLNO = 0;
    QString FilePath; // file name inside the plug-in folder
    QString FuncName;
    QString ShowName;
    QString Author;
    QString Version;
    QString Start;
    bool MK = false;
    // Why the plug-in cannot look anything up as set up now (its optional
    // funcGetStatus); empty when it can.
    QString Status;
    // KORVEL_CAP_* bits the plug-in declares (funcGetCapabilities).
    quint32 Capabilities = 0;
};

// The program's own line of the registry.
TDLLSet hostRegistryEntry();

// The suffix of loadable libraries on this platform (".so").
QString pluginSuffix();
// A library name from settings or DownloadDll.dat: a ".dll" name names the
// same plug-in with the platform's suffix; other names stay.
QString platformLibraryName(const QString &fileName);

// Sections of the optional option file beside a library ("x.so" -> "x.ini",
// CP932) that the code-acquire window reads.
struct PluginOptions {
    QString name1 = QStringLiteral("タイトル");
    QString name2;
    QString name3;
    bool newVolume = false;
};
QString pluginOptionFilePath(const QString &libraryPath);
PluginOptions readPluginOptions(const QString &libraryPath);

// The plug-in list file: the registry from entry 0, one CP932 comma-text line
// of ShowName, Author, Version, FilePath each ('"' -> '”', ',' -> '，').
QByteArray pluginListText(const QList<TDLLSet> &registry);

// The user-interface side of the host exports. The host calls these on the
// user-interface thread (see runOnUiThread); the window program shows
// windows, korvelctl writes to standard error.
class HostUi {
public:
    virtual ~HostUi() = default;
    virtual void waitWindowView(const QString &caption) = 0;
    // False when no progress window is open (the user stopped).
    virtual bool waitBarView(int position, int maximum) = 0;
    virtual void waitWindowClose() = 0;
    virtual void refresh() {}
    // Writes the search result list to the file; false when there is none.
    virtual bool selectExport(const QString &) { return false; }
    // Imports the file into the collection; until the import lands, says
    // that it is not available.
    virtual void inport(const QString &path);
    virtual void acquireCDShow(const QString &) {}
    // A code a failed download gives back to the bulk code list.
    virtual void putBackBulkCode(const QString &) {}
};

// Runs `work` on the thread of the application object and waits for it;
// directly when already there or when there is no application object.
void runOnUiThread(const std::function<void()> &work);

// The stems of the delivered lookup plug-ins in their default priority:
// ndlfetch (NDL Search, answers today), bibfetch (PA-API, needs keys),
// gbooksfetch (Google Books, for foreign books NDL lacks).
QStringList deliveredLookupPlugins();

class PluginHost {
public:
    static PluginHost &instance();

    // Folders: the plug-in folder (DLL/ beside the program), the program's
    // temp folder (holds Temp.dat) and the open data folder.
    // Read by a lookup thread while the user-interface thread may load
    // another folder: guarded.
    void setPluginDir(const QString &dir);
    void setTempDir(const QString &dir);
    void setDataDir(const QString &dir);
    QString pluginDir() const;
    QString tempDir() const;
    QString dataDir() const;
    QString resultFilePath() const;

    // Where messages go (called on the user-interface thread) and the
    // progress window and other user-interface exports.
    void setPrompts(Prompts *prompts) { m_prompts = prompts; }
    Prompts *prompts() const { return m_prompts; }
    void setUi(HostUi *ui) { m_ui = ui; }
    HostUi *ui() const { return m_ui; }

    // The registry: entry 0 (the host) and the plug-ins of the last scan.
    const QList<TDLLSet> &registry() const { return m_registry; }
    int pluginCount() const { return int(m_registry.size()) - 1; }

    // Rebuilds the registry from the folder and makes the start-up calls of
    // kinds "1" and "2". A missing folder gives entry 0 only.
    void ScanPlugins(const QString &folder);
    // Loads the library, asks funcGetInfo and appends an entry; false (with
    // the message) when it is not a usable plug-in.
    bool RegisterPlugin(const QString &folder, const QString &fileName);
    // Loads the library, calls the entry point with (data folder, result
    // file, request) and unloads it. False when the library or the entry
    // point is missing (with the message).
    bool CallPlugin(const QString &libraryPath, const QString &entryName, const QString &request);

    // The registered plug-in of that file name (".dll" names the platform's
    // library), or null.
    const TDLLSet *registeredPlugin(const QString &fileName) const;

    // One lookup call: only a plug-in registered from the plug-in folder is
    // loaded, one that reports a reason to be inactive is skipped, and the
    // result file is removed first, so a call that fails or writes nothing
    // finds nothing instead of the previous code's answer.
    enum class LookupCall { Called, Refused, Inactive, Failed };
    LookupCall CallLookup(const QString &fileName, const QString &entryName, const QString &request);

    // The entry window's priority list from DownloadDll.dat of the data
    // folder. Entries whose stored path is refused (it climbs out of the
    // plug-in folder) are dropped, and the user is told which.
    void LoadPriorityList();
    // The stored plug-in entries of the folder's lookup set-up that were
    // refused at the last LoadPriorityList, as the files have them.
    const QStringList &refusedEntries() const { return m_refused; }
    // A data folder without a lookup set-up of its own (no DownloadDll.dat)
    // starts with the delivered plug-ins that are installed, in the order of
    // deliveredLookupPlugins(); the bulk lookup uses the first.
    void seedLookupSetup();
    const QList<PluginPriorityEntry> &priorityList() const { return m_priority; }
    void setPriorityList(const QList<PluginPriorityEntry> &list) { m_priority = list; }

    // A message box of the host, on the user-interface thread.
    void error(const QString &text);
    void warning(const QString &text);

    // Counts the plug-ins' reports of an answer they could not get or read
    // (every DllMessageAmazonEnd, shown or not) and result files that failed
    // to parse, so a caller can tell "not found" from "no answer".
    void notePluginProblem() { ++m_problems; }
    int pluginProblems() const { return m_problems; }

    // Set while a bulk lookup runs with a single marketplace plug-in: its
    // end message stops the run.
    std::atomic<bool> &AmazonFlag() { return m_amazonFlag; }

private:
    PluginHost();
    mutable std::mutex m_mutex;
    QString m_pluginDir, m_tempDir, m_dataDir;
    Prompts *m_prompts = nullptr;
    HostUi *m_ui = nullptr;
    QList<TDLLSet> m_registry;
    QList<PluginPriorityEntry> m_priority;
    QStringList m_refused;
    std::atomic<bool> m_amazonFlag{false};
    std::atomic<int> m_problems{0};
};

// The rows of the result file. On a line that fails to parse the message of
// the data file reader is shown and the rows before it are kept.
struct ResultRead {
    Rows rows;
    bool ok = true;
};
// An empty dataDir reads the rows as they stand, without the folder's defaults.
ResultRead readResultFile(const QString &path, const QString &dataDir, Prompts *prompts);

// Keeps the plug-in exports in the executable (see linkHostExports).
void linkPluginExports();

} // namespace korvel
