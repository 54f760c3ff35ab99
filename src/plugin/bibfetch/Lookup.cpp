#include "Lookup.h"

#include "Paapi.h"
#include "ResultMapping.h"
#include "TextUtil.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace bibfetch {

const char *const kBoundHostNames[17] = {
    "InternetConnectFunc", "HTTPDownloadFunc", "HTTPBinaryDownloadFunc", "HTTPFlagDownloadFunc",
    "RefreshFunc", "ExportFunc", "InportFunc", "ISBNChkFunc", "JANChkFunc", "ASINChkFunc",
    "PluginListFunc", "AcquireCDShow", "WaitWindowView", "WaitBarView", "WaitWindowClose",
    "SelectExportFunc", "DllMessageAmazonEnd",
};

namespace {

void Report(const std::string &text)
{
    std::fprintf(stderr, "bibfetch: %s\n", text.c_str());
    std::fflush(stderr);
}

// What the user has been told in this run of the program. The plug-in is
// loaded afresh for every call, so nothing in its memory outlives a lookup,
// and a flag in a file must not outlive the program either. So the mark is an
// empty file beside the result file (the program's own temp folder) whose
// name carries the identity of the running program: process id, process
// start time (clock ticks since boot) and boot id. A later run has another
// identity and is told again; creating the file exclusively makes "first"
// exact even for two lookups at once. Marks of programs that have ended are
// removed whenever a new mark is made.
constexpr std::string_view kToldPrefix = "bibfetch-told-";

std::string FirstLine(const std::string &path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Field 22 of /proc/<pid>/stat; empty when the process does not exist.
std::string StartTimeOf(const std::string &pid)
{
    const std::string stat = FirstLine("/proc/" + pid + "/stat");
    const auto close = stat.rfind(')'); // the command name may hold anything
    if (close == std::string::npos)
        return {};
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i)
        if (i == 22)
            return field;
    return {};
}

std::string BootId()
{
    std::string id = FirstLine("/proc/sys/kernel/random/boot_id");
    id.erase(std::remove(id.begin(), id.end(), '-'), id.end());
    return id;
}

// "<pid>.<start>.<boot>" of this program, empty when /proc cannot tell.
std::string RunIdentity()
{
    const std::string pid = std::to_string(getpid());
    const std::string start = StartTimeOf(pid);
    const std::string boot = BootId();
    if (start.empty() || boot.empty())
        return {};
    return pid + "." + start + "." + boot;
}

void RemoveEndedRunMarks(const std::string &folder, const std::string &boot)
{
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kToldPrefix, 0) != 0)
            continue;
        // bibfetch-told-<what>.<pid>.<start>.<boot>
        std::vector<std::string> parts;
        std::istringstream in(name);
        for (std::string part; std::getline(in, part, '.');)
            parts.push_back(part);
        if (parts.size() != 4)
            continue;
        if (parts[3] != boot || StartTimeOf(parts[1]) != parts[2]) {
            std::error_code ignored;
            std::filesystem::remove(entry.path(), ignored);
        }
    }
}

// True the first time `what` is marked in this run of the program. Without a
// usable mark (no /proc, a folder that cannot be written) the user is told.
bool FirstTimeThisRun(const std::string &folder, const char *what)
{
    const std::string identity = RunIdentity();
    if (identity.empty() || folder.empty())
        return true;
    const std::string path = JoinPath(folder, std::string(kToldPrefix) + what + "." + identity);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno != EEXIST;
    close(fd);
    RemoveEndedRunMarks(folder, identity.substr(identity.rfind('.') + 1));
    return true;
}

void TellUserOnce(HostExports *host, const std::string &markFolder, const char *what, const std::string &message)
{
    Report(message);
    if (!FirstTimeThisRun(markFolder, what))
        return;
    if (host && host->DllMessageAmazonEnd)
        host->DllMessageAmazonEnd(Utf8ToCp932(message).c_str());
}

// An answer that says the keys or the partner tag are not accepted: nothing
// will be found with them, whatever the code.
bool KeysRejected(long status, const std::vector<std::string> &codes)
{
    if (status == 401 || status == 403)
        return true;
    static const char *const kRejections[] = {"AccessDenied",      "AccessDeniedAwsUsers", "IncompleteSignature",
                                              "InvalidAssociate",  "InvalidPartnerTag",    "InvalidSignature",
                                              "UnrecognizedClient"};
    for (const std::string &code : codes)
        for (const char *rejection : kRejections)
            if (code == rejection)
                return true;
    return false;
}

std::vector<std::string> SplitLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            ++end;
        pos = end + 1;
    }
    return lines;
}

bool AllDigits(const std::string &text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

bool BindHostExports(HostExports &host)
{
    host = {};
    host.module = dlopen(nullptr, RTLD_LAZY);
    if (!host.module) {
        Report("the running program cannot be opened as a library");
        return false;
    }
    for (const char *name : kBoundHostNames) {
        void *symbol = dlsym(host.module, name);
        if (!symbol) {
            Report(std::string("関数がありません。コルベルPlus、または、プラグインのバージョンが古い可能性があります。 (")
                   + name + ")");
            ReleaseHostExports(host);
            return false;
        }
        if (std::string_view(name) == "ASINChkFunc")
            host.ASINChkFunc = reinterpret_cast<KorvelHostCodeCheckFunc>(symbol);
        else if (std::string_view(name) == "DllMessageAmazonEnd")
            host.DllMessageAmazonEnd = reinterpret_cast<KorvelHostDllMessageAmazonEndFunc>(symbol);
    }
    return true;
}

void ReleaseHostExports(HostExports &host)
{
    if (host.module)
        dlclose(host.module);
    host = {};
}

std::string SetupProblem(const std::string &pluginFolder)
{
    if (LoadPaapiSettings(pluginFolder).HasKeys())
        return {};
    return "PA-APIのキー（AccessKey・SecretKey・PartnerTag）が設定されていません"
           "（DLL/bibfetch.ini の [PAAPI] または環境変数 BIBFETCH_ACCESS_KEY など）";
}

void LookupCodes(const LookupContext &context, const std::string &request, HostExports *host)
{
    std::vector<std::string> rows;
    const std::vector<std::string> codes = SplitLines(request);
    const EntryDefaults defaults = ReadEntryDefaults(context.programFolder);
    const PaapiSettings settings = LoadPaapiSettings(context.pluginFolder);
    const std::string responseFile = JoinPath(context.dataFolder, "dldata.txt");
    const std::string iniPath = JoinPath(context.pluginFolder, "bibfetch.ini");

    const std::string markFolder = FolderOf(context.resultFile);

    // Without keys the plug-in is not set up at all (the host learns why from
    // funcGetStatus): find nothing and say nothing, at every code.
    Endpoint endpoint;
    std::string endpointProblem;
    bool usable = !codes.empty() && settings.HasKeys();
    if (usable && !ParseEndpoint(settings.endpoint, endpoint, endpointProblem)) {
        TellUserOnce(host, markFolder, "endpoint", "接続先 (Endpoint) が使えません: " + endpointProblem);
        usable = false;
    }

    LookupRecord record;
    for (std::size_t i = 0; usable && i < codes.size(); ++i) {
        const std::string &code = codes[i];
        record.Clear();
        record[ISBN] = code;
        std::string itemId;
        if (!code.empty() && code[0] == 'B') {
            itemId = code;
        } else if (host && host->ASINChkFunc) {
            const char *asin = host->ASINChkFunc(code.c_str());
            itemId = asin ? asin : "";
        }
        if (itemId.empty())
            continue;

        std::this_thread::sleep_for(std::chrono::milliseconds(context.pauseMs));
        std::remove(responseFile.c_str());
        ExchangeResult exchange;
        if (!RequestGetItems(itemId, responseFile, settings, &exchange)) {
            if (!exchange.answered) {
                Report(code + ": no answer: " + exchange.error);
            } else {
                std::string reason;
                LookupRecord ignored;
                ParseGetItemsResponse(responseFile, itemId, ignored, reason);
                Report(code + ": HTTP " + std::to_string(exchange.status) + ": " + reason);
                const std::vector<std::string> errorCodes =
                    AnswerErrorCodes(ReadWholeFile(responseFile).value_or(std::string()));
                if (KeysRejected(exchange.status, errorCodes)) {
                    const std::string why = exchange.status == 401 || exchange.status == 403 || errorCodes.empty()
                        ? "HTTP " + std::to_string(exchange.status)
                        : errorCodes.front();
                    TellUserOnce(host, markFolder, "keys",
                                 "Product Advertising API がキーを受け付けませんでした (" + why + ")。" + iniPath
                                     + " のキー、パートナータグ、接続先を確かめてください。");
                } else if (exchange.status == 429) {
                    TellUserOnce(host, markFolder, "throttled",
                                 "Product Advertising API への問い合わせが多すぎるため断られました (HTTP 429)。"
                                 "しばらく待ってからやり直してください。");
                }
            }
            continue;
        }
        for (int tries = 0; tries < 40 && !FileExists(responseFile); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(500));

        std::string reason;
        if (!ParseGetItemsResponse(responseFile, itemId, record, reason)) {
            Report(code + ": " + reason);
            continue;
        }
        if (code.size() == 26) {
            // 13-digit code followed by the second book barcode (class code, price).
            if (record[KindCD].empty())
                record[KindCD] = code.substr(16, 4);
            if (record[Price].empty()) {
                const std::string digits = code.substr(20, 5);
                record[Price] = AllDigits(digits) ? std::to_string(std::stol(digits)) : "0";
            }
            record[ISBN] = code.substr(0, 13);
        }
        if (record[Purachase].empty())
            record[Purachase] = defaults.purachase;
        if (record[Tax1].empty())
            record[Tax1] = defaults.tax;
        if (record[Tax2].empty())
            record[Tax2] = defaults.tax;
        if (record[Read].empty())
            record[Read] = defaults.read;
        if (record[Link].empty())
            record[Link] = "http://" + settings.marketplace + "/exec/obidos/ASIN/" + itemId;
        rows.push_back(FormatResultLine(record));
    }
    if (!WriteResultFile(context.resultFile, rows))
        Report("the result file cannot be written: " + context.resultFile);
}

} // namespace bibfetch
