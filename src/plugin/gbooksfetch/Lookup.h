#pragma once
// One lookup call: the settings, the HTTP exchange with Google Books, the
// pacing between requests and the rows that result.
#include "VolumeMapping.h"

#include <string>
#include <vector>

namespace gbooksfetch {

struct Settings {
    std::string url = "https://www.googleapis.com/books/v1/volumes";
    std::string key; // optional API key, sent as &key=
};

// "gbooksfetch.ini" in the plug-in folder ([GoogleBooks] Url, Key), then the
// environment (GBOOKSFETCH_URL, GBOOKSFETCH_KEY), which wins. Missing or
// empty values keep the public endpoint and no key.
Settings LoadSettings(const std::string &pluginFolder);

// Section Entry of the program's "Setting.ini" in the given folder.
inline EntryDefaults LoadEntryDefaults(const std::string &settingsFolder)
{
    return korvel_plugin::ReadEntryDefaults(settingsFolder);
}

// Only https, except plain http to this machine (127.0.0.1, localhost, ::1).
bool UrlAllowed(const std::string &url);

// <url>?q=isbn:<isbn13>, with &key=<key> when a key is set.
std::string VolumesRequestUrl(const Settings &settings, const std::string &isbn13);

struct HttpAnswer {
    bool reached = false;  // a status line came back
    bool tooLarge = false; // the body passed the cap; the transfer was stopped
    long status = 0;
    std::string body;
    std::string error;     // why nothing came back
};
// One GET through the user's proxy (as the host reports it).
HttpAnswer HttpGet(const std::string &url, size_t maxBytes);

// Keeps requests at least an interval apart, also across calls (the host
// loads the plug-in afresh for each code): the time of the last request is
// kept in a stamp file.
class Pacer {
public:
    Pacer(std::string stampFolder, int intervalMs);
    void wait();

private:
    std::string m_stampFile;
    int m_intervalMs;
};

struct LookupOutcome {
    std::vector<std::string> lines; // result rows in the collection line format
    std::string failure;            // the first failed exchange, for the user
};

// Looks up each code of the request (one per line) and returns the rows in
// request order. Codes of the same book are asked once.
LookupOutcome LookupCodes(const std::string &request, const Settings &settings,
                          const EntryDefaults &defaults, Pacer &pacer);

} // namespace gbooksfetch
