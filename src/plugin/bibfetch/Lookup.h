// The per-call work of the plug-in's lookup entry point.
#pragma once

#include "PluginSupport.h"
#include "KorvelPluginAbi.h"

#include <string>
#include <vector>

namespace bibfetch {

// The host functions the plug-in binds, all 17 required; only the ASIN check
// and the message are called (the proxy query is optional, HostProxy.h).
struct HostExports {
    void *module = nullptr;
    KorvelHostCodeCheckFunc ASINChkFunc = nullptr;
    KorvelHostDllMessageAmazonEndFunc DllMessageAmazonEnd = nullptr;
};
extern const char *const kBoundHostNames[17];

// Binds the host exports through the running program. On failure the module
// is released and the reason goes to standard error.
bool BindHostExports(HostExports &host);
void ReleaseHostExports(HostExports &host);

// Why no lookup can be made as the plug-in is set up (UTF-8), empty when it
// can: the keys of bibfetch.ini in pluginFolder or the environment.
std::string SetupProblem(const std::string &pluginFolder);

// Section Entry of the program's Setting.ini, beside the result file.
using korvel_plugin::EntryDefaults;
using korvel_plugin::ReadEntryDefaults;

struct LookupContext {
    std::string dataFolder;   // UTF-8, the response file goes here
    std::string resultFile;   // UTF-8
    std::string pluginFolder; // where bibfetch.ini lives
    std::string programFolder; // the program's settings folder (holds Setting.ini)
    int pauseMs = 1000;       // before each request, the service's pace
};

// Looks up every code of the request (one per line) and replaces the result
// file with the rows found. Binding is done by the caller. Without keys it
// only writes the empty result file. Rejected keys, throttling and an
// unusable endpoint are told through DllMessageAmazonEnd once per run of the
// host program (marked in the result file's folder).
void LookupCodes(const LookupContext &context, const std::string &request, HostExports *host);

// Writes lines as UTF-16LE with byte-order mark and CR LF, replacing the file.
using korvel_plugin::WriteResultFile;

} // namespace bibfetch
