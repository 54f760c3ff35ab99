// The exports of gbooksfetch: the description the host registers and the
// lookup entry point. Everything else lives in the core so tests reach it.
#include "KorvelPluginAbi.h"
#include "Lookup.h"
#include "PluginGlue.h"
#include "PluginSupport.h"
#include "TextUtil.h"

#include <string>

using namespace korvel_plugin;

extern "C" {

KORVEL_PLUGIN_EXPORT void funcGetInfo(char *reserved, char *entryName, char *showName,
                                      char *author, char *version, char *startKind,
                                      uint16_t bufferSize)
{
    (void)reserved;
    CopyOut(entryName, bufferSize, "DownlaodFunc");
    CopyOut(showName, bufferSize, gbooksfetch::Utf8ToCp932("ISBN検索 Google Books 洋書・和書"));
    CopyOut(author, bufferSize, "korvel");
    CopyOut(version, bufferSize, GBOOKSFETCH_VERSION);
    CopyOut(startKind, bufferSize, KORVEL_START_LOOKUP);
}

// Failures are told through the host's DllMessageAmazonEnd.
KORVEL_PLUGIN_EXPORT uint32_t funcGetCapabilities(void) { return KORVEL_CAP_TELLS_BY_HOST; }

KORVEL_PLUGIN_EXPORT void DownlaodFunc(const char *dataFolder, const char *resultFile,
                                       const char *request)
{
    (void)dataFolder;
    if (!resultFile)
        return;
    const std::string result = resultFile;
    try {
        const gbooksfetch::Settings settings = gbooksfetch::LoadSettings(LoadedLibraryFolder());
        const gbooksfetch::EntryDefaults defaults = gbooksfetch::LoadEntryDefaults(FolderOf(result)); // Setting.ini lives beside the result file
        gbooksfetch::Pacer pacer(FolderOf(result), 1000);
        const gbooksfetch::LookupOutcome outcome =
            gbooksfetch::LookupCodes(request ? request : "", settings, defaults, pacer);
        WriteResultFile(result, outcome.lines);
        // During a bulk lookup the host shows it and stops the run instead
        // of emptying the code list.
        if (!outcome.failure.empty())
            TellHost(gbooksfetch::Utf8ToCp932("Google Booksに接続できませんでした。\r\n" + outcome.failure));
    } catch (...) {
        // Nothing may cross the interface; the host then finds no row.
        WriteResultFile(result, {});
    }
}

} // extern "C"
