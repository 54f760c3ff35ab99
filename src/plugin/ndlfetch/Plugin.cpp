// The exports of ndlfetch: the description the host registers and the lookup
// entry point. Everything else lives in the core so tests can reach it.
#include "KorvelPluginAbi.h"
#include "Lookup.h"
#include "TextUtil.h"

#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace {

void put(char *buffer, uint16_t size, const std::string &text)
{
    if (!buffer || size == 0)
        return;
    const size_t n = std::min<size_t>(text.size(), size - 1u);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

std::string folderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// The folder this library was loaded from: its option file lives there.
std::string pluginFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&put), &info) && info.dli_fname)
        return folderOf(info.dli_fname);
    return "./";
}

std::string programFolder()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "./";
    return folderOf(std::string(path, static_cast<size_t>(n)));
}

// The host shows a plug-in's warning through this export (during a bulk
// lookup it also stops the run, as a failed connection should).
void tellUser(const std::string &utf8)
{
    void *self = dlopen(nullptr, RTLD_LAZY);
    if (!self)
        return;
    if (auto show = reinterpret_cast<KorvelHostDllMessageAmazonEndFunc>(dlsym(self, "DllMessageAmazonEnd")))
        show(ndlfetch::Utf8ToCp932(utf8).c_str());
    dlclose(self);
}

} // namespace

extern "C" {

KORVEL_PLUGIN_EXPORT void funcGetInfo(char *reserved, char *entryName, char *showName,
                                      char *author, char *version, char *startKind,
                                      uint16_t bufferSize)
{
    (void)reserved;
    put(entryName, bufferSize, "DownlaodFunc");
    put(showName, bufferSize, ndlfetch::Utf8ToCp932("ISBN検索 NDLサーチ 本（出典：国立国会図書館サーチ）"));
    put(author, bufferSize, "korvel");
    put(version, bufferSize, NDLFETCH_VERSION);
    put(startKind, bufferSize, KORVEL_START_LOOKUP);
}

KORVEL_PLUGIN_EXPORT void DownlaodFunc(const char *dataFolder, const char *resultFile,
                                       const char *request)
{
    (void)dataFolder;
    if (!resultFile)
        return;
    const std::string result = resultFile;
    try {
        const ndlfetch::Settings settings = ndlfetch::LoadSettings(pluginFolder());
        const ndlfetch::EntryDefaults defaults = ndlfetch::LoadEntryDefaults(programFolder());
        ndlfetch::Pacer pacer(folderOf(result), 1000);
        const ndlfetch::LookupOutcome outcome =
            ndlfetch::LookupCodes(request ? request : "", settings, defaults, pacer);
        ndlfetch::WriteResultFile(result, outcome.lines);
        if (!outcome.failure.empty())
            tellUser("国立国会図書館サーチに接続できませんでした。\r\n" + outcome.failure);
    } catch (...) {
        // Nothing may cross the interface; the host then finds no row.
        ndlfetch::WriteResultFile(result, {});
    }
}

} // extern "C"
