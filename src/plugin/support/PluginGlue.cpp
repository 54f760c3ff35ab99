/*
 * Glue between a plug-in's exports and the host: copying text into host buffers, deriving folders
 * from paths, and running a lookup so that its result file is written even when the lookup throws
 * and its message is shown through the host's export.
 */
#include "PluginGlue.h"

#include "KorvelPluginAbi.h"
#include "PluginSupport.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>

namespace korvel_plugin {

void CopyOut(char *buffer, uint16_t size, const std::string &text)
{
    if (!buffer || size == 0)
        return;
    // Example: size 4 and text "abcdef" copy "abc" and a terminating zero.
    const size_t n = std::min<size_t>(text.size(), size - 1u);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

std::string FolderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    // For "/tmp/a/result.txt" this gives "/tmp/a/".
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string LoadedLibraryFolder()
{
    // This code is linked into the plug-in, so its own address names it.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&CopyOut), &info) && info.dli_fname)
        return FolderOf(info.dli_fname);
    return "./";
}

void TellHost(const std::string &cp932)
{
    void *self = dlopen(nullptr, RTLD_LAZY);
    if (!self)
        return;
    if (auto show = reinterpret_cast<KorvelHostDllMessageAmazonEndFunc>(dlsym(self, "DllMessageAmazonEnd")))
        show(cp932.c_str());
    dlclose(self);
}

void AnswerLookup(const char *resultFile, const std::function<LookupAnswer(const std::string &folder)> &lookup)
{
    if (!resultFile)
        return;
    const std::string result = resultFile;
    try {
        // The lines are written before the message is shown; a throw from either step leaves an
        // empty result file instead.
        const LookupAnswer answer = lookup(FolderOf(result));
        WriteResultFile(result, answer.lines);
        if (!answer.message.empty())
            TellHost(Utf8ToCp932(answer.message));
    } catch (...) {
        // Nothing may cross the interface; the host then finds no row.
        WriteResultFile(result, {});
    }
}

} // namespace korvel_plugin
