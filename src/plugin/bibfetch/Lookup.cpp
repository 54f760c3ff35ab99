#include "Lookup.h"

#include "Paapi.h"
#include "ResultMapping.h"
#include "TextUtil.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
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

// What the user has been told in this run of the program. The host unloads
// the plug-in after every call, so the first message pins the library in
// memory to keep this flag for the rest of the run.
std::atomic<unsigned> g_told {0};
enum Told : unsigned { NoKeys = 1, BadKeys = 2, Throttled = 4, BadEndpoint = 8 };

void TellUserOnce(HostExports *host, Told what, const std::string &message)
{
    Report(message);
    if ((g_told.fetch_or(what) & what) != 0)
        return;
    Dl_info info {};
    if (dladdr(reinterpret_cast<void *>(&TellUserOnce), &info) && info.dli_fname)
        dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    if (host && host->DllMessageAmazonEnd)
        host->DllMessageAmazonEnd(Utf8ToCp932(message).c_str());
}

} // namespace

void ForgetToldMessages()
{
    g_told = 0;
}

namespace {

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

EntryDefaults ReadEntryDefaults(const std::string &programFolder)
{
    EntryDefaults defaults;
    if (auto bytes = ReadWholeFile(JoinPath(programFolder, "Setting.ini"))) {
        const std::string text = DecodeSettingsText(*bytes);
        if (auto v = IniValue(text, "Entry", "PurachaseSet"))
            defaults.PurachaseSet = *v;
        if (auto v = IniValue(text, "Entry", "TaxSet"))
            defaults.TaxSet = *v;
        if (auto v = IniValue(text, "Entry", "ReadSet"))
            defaults.ReadSet = *v;
    }
    return defaults;
}

std::string ProgramFolder()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return "./";
    return FolderOf(std::string(path, static_cast<std::size_t>(length)));
}

void LookupCodes(const LookupContext &context, const std::string &request, HostExports *host)
{
    std::vector<std::string> rows;
    const std::vector<std::string> codes = SplitLines(request);
    const EntryDefaults defaults = ReadEntryDefaults(context.programFolder);
    const PaapiSettings settings = LoadPaapiSettings(context.pluginFolder);
    const std::string responseFile = JoinPath(context.dataFolder, "dldata.txt");
    const std::string iniPath = JoinPath(context.pluginFolder, "bibfetch.ini");

    Endpoint endpoint;
    std::string endpointProblem;
    bool usable = !codes.empty();
    if (usable && !settings.HasKeys()) {
        TellUserOnce(host, NoKeys,
                     "Product Advertising API のキーが設定されていません。" + iniPath
                         + " の [PAAPI] に AccessKey、SecretKey、PartnerTag (必要なら Endpoint、Marketplace) を書くか、"
                           "環境変数 BIBFETCH_ACCESS_KEY、BIBFETCH_SECRET_KEY、BIBFETCH_PARTNER_TAG、"
                           "BIBFETCH_ENDPOINT を設定してください。");
        usable = false;
    } else if (usable && !ParseEndpoint(settings.endpoint, endpoint, endpointProblem)) {
        TellUserOnce(host, BadEndpoint, "接続先 (Endpoint) が使えません: " + endpointProblem);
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
                if (exchange.status == 401 || exchange.status == 403)
                    TellUserOnce(host, BadKeys,
                                 "Product Advertising API がキーを受け付けませんでした (HTTP "
                                     + std::to_string(exchange.status) + ")。" + iniPath
                                     + " のキー、パートナータグ、接続先を確かめてください。");
                else if (exchange.status == 429)
                    TellUserOnce(host, Throttled,
                                 "Product Advertising API への問い合わせが多すぎるため断られました (HTTP 429)。"
                                 "しばらく待ってからやり直してください。");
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
            record[Purachase] = defaults.PurachaseSet;
        if (record[Tax1].empty())
            record[Tax1] = defaults.TaxSet;
        if (record[Tax2].empty())
            record[Tax2] = defaults.TaxSet;
        if (record[Read].empty())
            record[Read] = defaults.ReadSet;
        if (record[Link].empty())
            record[Link] = "http://" + settings.marketplace + "/exec/obidos/ASIN/" + itemId;
        rows.push_back(FormatResultLine(record));
    }
    if (!WriteResultFile(context.resultFile, rows))
        Report("the result file cannot be written: " + context.resultFile);
}

} // namespace bibfetch
