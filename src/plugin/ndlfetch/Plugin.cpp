// The exports of ndlfetch: the description the host registers and the lookup
// entry point. Everything else lives in the core so tests can reach it.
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
    // The entry name matches the name of the lookup export below, DownlaodFunc. Every string is
    // cut to bufferSize by CopyOut, and the shown name is converted to CP932 first.
    CopyOut(entryName, bufferSize, "DownlaodFunc");
    CopyOut(showName, bufferSize, ndlfetch::Utf8ToCp932("ISBN検索 NDLサーチ 本（出典：国立国会図書館サーチ）"));
    CopyOut(author, bufferSize, "korvel");
    CopyOut(version, bufferSize, NDLFETCH_VERSION);
    CopyOut(startKind, bufferSize, KORVEL_START_LOOKUP);
}

// Failures are told through the host's DllMessageAmazonEnd.
KORVEL_PLUGIN_EXPORT uint32_t funcGetCapabilities(void) { return KORVEL_CAP_TELLS_BY_HOST; }

KORVEL_PLUGIN_EXPORT void DownlaodFunc(const char *dataFolder, const char *resultFile,
                                       const char *request)
{
    (void)dataFolder;
    // The folder passed in by AnswerLookup, not dataFolder, holds both the pacing stamps and
    // Setting.ini.
    AnswerLookup(resultFile, [&](const std::string &folder) {
        // 1000 ms allows one request per second to each service.
        ndlfetch::Pacer pacer(folder, 1000);
        const ndlfetch::LookupOutcome outcome =
            ndlfetch::LookupCodes(request ? request : "", ndlfetch::LoadSettings(LoadedLibraryFolder()),
                                  ndlfetch::LoadEntryDefaults(folder), pacer);
        LookupAnswer answer{outcome.lines, {}};
        if (!outcome.failure.empty()) {
            // rfind with position 0 is a prefix test: a failure starting with "answer unreadable"
            // gets the could-not-read message, and any other gets the could-not-connect message,
            // followed by the failure text after CR LF.
            const bool unreadable = outcome.failure.rfind("answer unreadable", 0) == 0;
            answer.message = (unreadable ? "国立国会図書館サーチの回答を読めませんでした。\r\n"
                                         : "国立国会図書館サーチに接続できませんでした。\r\n")
                + outcome.failure;
        }
        return answer;
    });
}

} // extern "C"
