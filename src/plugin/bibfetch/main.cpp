// The plug-in's exports. Nothing may be thrown across them.
#include "KorvelPluginAbi.h"
#include "Lookup.h"
#include "TextUtil.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

namespace {

// Copies at most size - 1 bytes and always ends with a NUL: with size 5, "DownlaodFunc" becomes
// "Down". A null buffer or a size of 0 writes nothing. text must not be null.
void CopyInfo(char *buffer, const char *text, uint16_t size)
{
    if (!buffer || size == 0)
        return;
    std::size_t length = std::strlen(text);
    if (length > static_cast<std::size_t>(size - 1))
        length = size - 1;
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

// dladdr on a function of this library gives the library's own file name, so the folder is where
// the plug-in lies, not the working folder. It gives "./" when that lookup fails.
std::string PluginFolder()
{
    Dl_info info {};
    if (dladdr(reinterpret_cast<void *>(&CopyInfo), &info) && info.dli_fname)
        return bibfetch::FolderOf(info.dli_fname);
    return "./";
}

// Cuts CP932 text to at most size - 1 bytes without splitting a double-byte
// character (lead bytes 0x81-0x9F and 0xE0-0xFC).
void CopyCp932(char *buffer, const std::string &text, uint16_t size)
{
    if (!buffer || size == 0)
        return;
    // With size 4 the room is 3 bytes. For "a", then a two-byte character, then "b", the "a"
    // reaches 1 and the pair reaches 3; "b" would make 4, so 3 bytes are kept.
    std::size_t length = 0;
    while (length < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[length]);
        const std::size_t width = ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) ? 2 : 1;
        if (length + width > static_cast<std::size_t>(size - 1))
            break;
        length += width;
    }
    // A lead byte in the last position counts as 2 and can push length one past the text, hence
    // the min.
    std::memcpy(buffer, text.data(), std::min(length, text.size()));
    buffer[std::min(length, text.size())] = '\0';
}

} // namespace

// Every copy is capped by the single bufferSize, so each buffer the host passes must hold that
// many bytes.
extern "C" KORVEL_PLUGIN_EXPORT void funcGetInfo(char * /*reserved*/, char *entryName, char *showName,
                                                 char *author, char *version, char *startKind,
                                                 uint16_t bufferSize)
{
    try {
        CopyInfo(entryName, "DownlaodFunc", bufferSize);
        CopyInfo(showName, bibfetch::Utf8ToCp932("ISBN検索 Amazon.co.jp 本").c_str(), bufferSize);
        CopyInfo(author, "TOVRIM", bufferSize);
        CopyInfo(version, "7.0.0", bufferSize);
        CopyInfo(startKind, KORVEL_START_LOOKUP, bufferSize);
    } catch (...) {
    }
}

extern "C" KORVEL_PLUGIN_EXPORT void funcGetStatus(char *buffer, uint16_t bufferSize)
{
    try {
        CopyCp932(buffer, bibfetch::Utf8ToCp932(bibfetch::SetupProblem(PluginFolder())), bufferSize);
    } catch (...) {
        // Even on failure the host gets an empty, terminated status.
        CopyInfo(buffer, "", bufferSize);
    }
}

// Refused keys, throttling and lost connections are told through the
// host's DllMessageAmazonEnd.
extern "C" KORVEL_PLUGIN_EXPORT uint32_t funcGetCapabilities(void) { return KORVEL_CAP_TELLS_BY_HOST; }

extern "C" KORVEL_PLUGIN_EXPORT void DownlaodFunc(const char *dataFolder, const char *resultFile,
                                                  const char *request)
{
    bibfetch::HostExports host;
    std::string resultPath;
    // resultPath is declared outside the try so the handlers can still write an empty result file
    // once the path is known. An exception thrown before it is set leaves it empty, and then
    // nothing is written.
    try {
        bibfetch::LookupContext context;
        context.dataFolder = bibfetch::Cp932ToUtf8(dataFolder ? dataFolder : "");
        resultPath = context.resultFile = bibfetch::Cp932ToUtf8(resultFile ? resultFile : "");
        context.pluginFolder = PluginFolder();
        // The program keeps Setting.ini in its temp folder, beside the result file.
        context.programFolder = bibfetch::FolderOf(context.resultFile);
        // Without the host's exports no lookup runs, but a result file with no rows is still
        // written.
        if (bibfetch::BindHostExports(host))
            bibfetch::LookupCodes(context, request ? request : "", &host);
        else
            bibfetch::WriteResultFile(context.resultFile, {});
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bibfetch: lookup failed: %s\n", error.what());
        if (!resultPath.empty())
            bibfetch::WriteResultFile(resultPath, {});
    } catch (...) {
        if (!resultPath.empty())
            bibfetch::WriteResultFile(resultPath, {});
    }
    // Runs on every path: after success and after either catch.
    bibfetch::ReleaseHostExports(host);
}
