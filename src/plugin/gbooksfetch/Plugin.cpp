// The exports of gbooksfetch: the description the host registers and the
// lookup entry point. Everything else lives in the core so tests reach it.
#include "KorvelPluginAbi.h"
#include "Lookup.h"
#include "PluginSupport.h"
#include "TextUtil.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace {

void copyOut(char *buffer, uint16_t size, const std::string &text)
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

// The option file lives beside the library, wherever the host loaded it from.
std::string pluginFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&copyOut), &info) && info.dli_fname)
        return folderOf(info.dli_fname);
    return "./";
}

std::string programFolder()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? folderOf(std::string(path, static_cast<size_t>(n))) : std::string("./");
}

// A failed exchange is told through the host, which during a bulk lookup
// shows it and stops the run instead of emptying the code list.
void tellHost(const std::string &utf8)
{
    void *self = dlopen(nullptr, RTLD_LAZY);
    if (!self)
        return;
    if (auto show = reinterpret_cast<KorvelHostDllMessageAmazonEndFunc>(dlsym(self, "DllMessageAmazonEnd")))
        show(gbooksfetch::Utf8ToCp932(utf8).c_str());
    dlclose(self);
}

} // namespace

extern "C" {

KORVEL_PLUGIN_EXPORT void funcGetInfo(char *reserved, char *entryName, char *showName,
                                      char *author, char *version, char *startKind,
                                      uint16_t bufferSize)
{
    (void)reserved;
    copyOut(entryName, bufferSize, "DownlaodFunc");
    copyOut(showName, bufferSize, gbooksfetch::Utf8ToCp932("ISBN検索 Google Books 洋書・和書"));
    copyOut(author, bufferSize, "korvel");
    copyOut(version, bufferSize, GBOOKSFETCH_VERSION);
    copyOut(startKind, bufferSize, KORVEL_START_LOOKUP);
}

KORVEL_PLUGIN_EXPORT void DownlaodFunc(const char *dataFolder, const char *resultFile,
                                       const char *request)
{
    (void)dataFolder;
    if (!resultFile)
        return;
    const std::string result = resultFile;
    try {
        const gbooksfetch::Settings settings = gbooksfetch::LoadSettings(pluginFolder());
        const gbooksfetch::EntryDefaults defaults = gbooksfetch::LoadEntryDefaults(programFolder());
        gbooksfetch::Pacer pacer(folderOf(result), 1000);
        const gbooksfetch::LookupOutcome outcome =
            gbooksfetch::LookupCodes(request ? request : "", settings, defaults, pacer);
        korvel_plugin::WriteResultFile(result, outcome.lines);
        if (!outcome.failure.empty())
            tellHost("Google Booksに接続できませんでした。\r\n" + outcome.failure);
    } catch (...) {
        // Nothing may cross the interface; the host then finds no row.
        korvel_plugin::WriteResultFile(result, {});
    }
}

} // extern "C"
