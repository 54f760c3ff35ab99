#pragma once
// One lookup call: the settings, the HTTP exchanges with NDL Search and
// openBD, the pacing the services ask for, and the rows that result.
#include "NdlRecord.h"

#include <string>
#include <vector>

namespace ndlfetch {

struct Settings {
    std::string sruUrl = "https://ndlsearch.ndl.go.jp/api/sru";
    std::string thumbnailUrl = "https://ndlsearch.ndl.go.jp/thumbnail/{isbn}.jpg";
    std::string openBdUrl = "https://api.openbd.jp/v1/get";
    bool openBdEnabled = true;
};

// "ndlfetch.ini" in the plug-in folder ([NDL] SruUrl, ThumbnailUrl; [openBD]
// Url, Enabled), then the environment (NDLFETCH_SRU_URL,
// NDLFETCH_THUMBNAIL_URL, NDLFETCH_OPENBD_URL). Missing values keep the
// public endpoints.
Settings LoadSettings(const std::string &pluginFolder);
// Section Entry of the program's "Setting.ini" in the given folder.
inline EntryDefaults LoadEntryDefaults(const std::string &settingsFolder)
{
    return korvel_plugin::ReadEntryDefaults(settingsFolder);
}

// Only https, except plain http to this machine (127.0.0.1, localhost, ::1).
bool UrlAllowed(const std::string &url);

struct HttpAnswer {
    bool reached = false;   // a status line came back
    bool tooLarge = false;  // the body passed the cap and was cut off
    long status = 0;
    std::string body;
    std::string error;      // why it was not reached
};
// One GET (or HEAD) the way the user's proxy settings say for the address
// (the host's ProxyForUrlFunc; without it, libcurl's environment proxy).
// Up to three redirects are followed, each hop asked about and checked with
// UrlAllowed on its own; none leads from https to plain http.
HttpAnswer HttpGet(const std::string &url, bool headOnly, size_t maxBytes);

// At most one request per interval per service, also across calls (the host
// loads the plug-in afresh for each code): the time of the last request is
// kept in a small stamp file.
class Pacer {
public:
    Pacer(std::string stampFolder, int intervalMs);
    void wait(const std::string &service);

private:
    std::string m_folder;
    int m_intervalMs;
};

struct LookupOutcome {
    std::vector<std::string> lines; // result rows in the collection line format
    std::string failure;            // the first network failure, for the user
};

// Looks up each code of the request (lines ended by CR LF, CR or LF) and
// returns the rows in code order; a code that fails costs only its own row.
// A book asked twice is answered from the first answer, with each code kept
// as it was asked.
LookupOutcome LookupCodes(const std::string &request, const Settings &settings,
                          const EntryDefaults &defaults, Pacer &pacer);

} // namespace ndlfetch
