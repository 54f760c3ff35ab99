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
    AnswerLookup(resultFile, [&](const std::string &folder) {
        gbooksfetch::Pacer pacer(folder, 1000);
        const gbooksfetch::LookupOutcome outcome =
            gbooksfetch::LookupCodes(request ? request : "", gbooksfetch::LoadSettings(LoadedLibraryFolder()),
                                     gbooksfetch::LoadEntryDefaults(folder), pacer);
        return LookupAnswer{outcome.lines,
                            outcome.failure.empty() ? std::string()
                                                    : "Google Booksに接続できませんでした。\r\n" + outcome.failure};
    });
}

} // extern "C"
