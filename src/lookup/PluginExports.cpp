// The host exports beyond the code checks: downloads through the program's
// proxy settings, file services, the plug-in list and the user-interface
// exports (progress window, messages, refresh, import and export), which
// run on the user-interface thread while the calling thread waits.
#include "HostExports.h"
#include "KorvelPluginAbi.h"
#include "PluginHost.h"

#include "DownloadOperation.h"
#include "ProxyCredentials.h"
#include "StopFlag.h"
#include "TextServices.h"
#include "TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

using korvel::PluginHost;
using korvel::fromAnsi;

namespace {

// A null argument becomes empty text. Otherwise the CP932 bytes are decoded and any decode failure
// is ignored.
QString pathArg(const char *text) { return text ? fromAnsi(text) : QString(); }

// Download exports that fail give the code the last check took off the bulk
// list back to it, so an older plug-in leaves the codes it failed on.
void putBackTakenCode()
{
    // Taking the code clears it, so a second failure within the same check finds nothing and the
    // code is put back only once.
    const QString code = korvel::takeLastTakenCode();
    if (code.isEmpty())
        return;
    // The capture by reference holds because runOnUiThread returns only after the work has run.
    // Without a UI nothing is put back, although the code is already cleared.
    korvel::runOnUiThread([&] {
        if (auto *ui = PluginHost::instance().ui())
            ui->putBackBulkCode(code);
    });
}

template <typename F> void withUi(F &&f)
{
    // f runs only when a HostUi is attached. Otherwise the export does nothing, and any result
    // variable keeps its initial value.
    korvel::runOnUiThread([&] {
        if (auto *ui = PluginHost::instance().ui())
            f(*ui);
    });
}

} // namespace

extern "C" {

KORVEL_HOST_EXPORT KorvelBool InternetConnectFunc(const char *url)
{
    // Only a failed connection puts the taken code back. On success the code stays recorded in
    // case a later download fails.
    const bool ok = korvel::CheckConnection(pathArg(url), korvel::activeProxySettings());
    if (!ok)
        putBackTakenCode();
    return ok ? KORVEL_TRUE : KORVEL_FALSE;
}

KORVEL_HOST_EXPORT KorvelBool ProxyForUrlFunc(const char *url, KorvelProxyInfo *info)
{
    // The caller must set info->size to at least this struct's size. A smaller value writes
    // nothing and returns false.
    if (!info || info->size < sizeof(KorvelProxyInfo))
        return KORVEL_FALSE;
    const korvel::ProxyRoute route = korvel::proxyRouteFor(pathArg(url), korvel::activeProxySettings());
    auto copy = [](char *to, size_t size, const QByteArray &from) {
        // Copies at most size - 1 bytes and always adds the terminating zero. Example: a 300-byte
        // route in a 256-byte field keeps 255 bytes plus the zero.
        const size_t n = std::min(size - 1, size_t(from.size()));
        std::memcpy(to, from.constData(), n);
        to[n] = '\0';
    };
    info->mode = int32_t(route.mode);
    copy(info->proxy, sizeof info->proxy, route.proxy);
    copy(info->noProxy, sizeof info->noProxy, route.noProxy);
    copy(info->authorization, sizeof info->authorization, route.authorization);
    return KORVEL_TRUE;
}

KORVEL_HOST_EXPORT void HTTPBDownloadFunc(char *buffer, const char *url)
{
    if (!buffer)
        return;
    const auto text = korvel::DownloadText(pathArg(url), korvel::activeProxySettings());
    if (!text)
        return;
    // At most 255 bytes and a terminating zero are written, so the caller's buffer must hold 256
    // bytes. A failed download leaves the buffer unchanged.
    const size_t n = std::min<size_t>(size_t(text->size()), 255);
    std::memcpy(buffer, text->constData(), n);
    buffer[n] = '\0';
}

KORVEL_HOST_EXPORT void HTTPDownloadFunc(const char *filePath, const char *url)
{
    // The result is discarded, and a failure here does not put the taken code back, unlike
    // HTTPFlagDownloadFunc.
    korvel::DownloadToFile(pathArg(filePath), pathArg(url), 0, korvel::activeProxySettings());
}

KORVEL_HOST_EXPORT KorvelBool HTTPFlagDownloadFunc(const char *filePath, const char *url, uint32_t flags)
{
    const bool ok = korvel::DownloadToFile(pathArg(filePath), pathArg(url), flags, korvel::activeProxySettings());
    if (!ok)
        putBackTakenCode();
    return ok ? KORVEL_TRUE : KORVEL_FALSE;
}

KORVEL_HOST_EXPORT KorvelBool HTTPBinaryDownloadFunc(const char *filePath, const char *url)
{
    // With flags 0 this makes the same download as HTTPDownloadFunc, but it reports the result and
    // restores the taken code on failure.
    return HTTPFlagDownloadFunc(filePath, url, 0);
}

KORVEL_HOST_EXPORT void RefreshFunc(void)
{
    withUi([](korvel::HostUi &ui) { ui.refresh(); });
}

KORVEL_HOST_EXPORT KorvelBool ExportFunc(const char *source, const char *destination)
{
    const QString from = pathArg(source), to = pathArg(destination);
    if (!QFileInfo::exists(from))
        return KORVEL_FALSE;
    // Comparing absolute paths catches the same file given in two forms, such as relative and
    // absolute.
    if (QFileInfo(from).absoluteFilePath() == QFileInfo(to).absoluteFilePath()) {
        PluginHost::instance().error(QStringLiteral("保存元ファイルと保存先ファイルが同じです"));
        return KORVEL_FALSE;
    }
    // Written beside the target and renamed over it: a failed copy leaves
    // the old file, never half of a new one.
    const korvel::FileBytes bytes = korvel::readFileBytes(from);
    // Fails when the source cannot be read or when the write does not complete.
    return bytes.ok() && korvel::writeFileAtomic(to, bytes.bytes) ? KORVEL_TRUE : KORVEL_FALSE;
}

KORVEL_HOST_EXPORT KorvelBool SelectExportFunc(const char *filePath)
{
    const QString path = pathArg(filePath);
    // The old file is removed first, so a false result leaves no earlier export at the path.
    QFile::remove(path);
    bool written = false;
    withUi([&](korvel::HostUi &ui) { written = ui.selectExport(path); });
    return written ? KORVEL_TRUE : KORVEL_FALSE;
}

KORVEL_HOST_EXPORT void InportFunc(const char *filePath)
{
    const QString path = pathArg(filePath);
    withUi([&](korvel::HostUi &ui) { ui.inport(path); });
}

KORVEL_HOST_EXPORT KorvelBool PluginListFunc(const char *filePath)
{
    const QString path = pathArg(filePath);
    QFile::remove(path);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(korvel::pluginListText(PluginHost::instance().registry()));
    // Returns true even when the file could not be opened. The text holds one comma line per
    // registry entry, with the host's entry first.
    return KORVEL_TRUE;
}

KORVEL_HOST_EXPORT void AcquireCDShow(const char *filePath)
{
    const QString path = pathArg(filePath);
    withUi([&](korvel::HostUi &ui) { ui.acquireCDShow(path); });
}

KORVEL_HOST_EXPORT void EucSjisFunc(const char *filePath)
{
    korvel::ConvertEucFileToSjis(pathArg(filePath));
}

KORVEL_HOST_EXPORT void WaitWindowView(const uint16_t *caption)
{
    // A null caption shows this default text.
    QString text = QStringLiteral("処理中");
    if (caption) {
        const int32_t length = korvelHostStringLength(caption);
        // A length beyond any caption is a plug-in passing a plain string:
        // read up to its terminating zero instead of running off.
        if (length >= 0 && length <= 4096)
            text = QString::fromUtf16(reinterpret_cast<const char16_t *>(caption), length);
        else
            text = QString::fromUtf16(reinterpret_cast<const char16_t *>(caption));
    }
    withUi([&](korvel::HostUi &ui) { ui.waitWindowView(text); });
    // Reset after the window opens, so a new batch starts with no stop request pending.
    // DllMessageAmazonEnd messages are then ignored until a lookup sets AmazonFlag again.
    korvel::StopFlag() = false;
    PluginHost::instance().AmazonFlag() = false;
}

KORVEL_HOST_EXPORT KorvelBool WaitBarView(int32_t position, int32_t maximum)
{
    bool open = false;
    // false when no UI is attached; otherwise the value returned by waitBarView.
    withUi([&](korvel::HostUi &ui) { open = ui.waitBarView(position, maximum); });
    return open ? KORVEL_TRUE : KORVEL_FALSE;
}

KORVEL_HOST_EXPORT void WaitWindowClose(void)
{
    withUi([](korvel::HostUi &ui) { ui.waitWindowClose(); });
}

KORVEL_HOST_EXPORT void DllMessageAmazonEnd(const char *message)
{
    // Every call counts as a plug-in problem, even while AmazonFlag is clear and the message is
    // dropped.
    PluginHost::instance().notePluginProblem();
    if (!PluginHost::instance().AmazonFlag())
        return;
    PluginHost::instance().warning(pathArg(message));
    // Setting StopFlag ends runLookup at its next check, between plug-ins or between codes.
    korvel::StopFlag() = true;
}

} // extern "C"

namespace korvel {

void linkPluginExports()
{
    // Taking each export's address makes this object referenced, so the linker keeps it from the
    // static library. volatile keeps the table itself from being optimised away.
    static void *volatile table[] = {
        reinterpret_cast<void *>(&InternetConnectFunc), reinterpret_cast<void *>(&HTTPBDownloadFunc),
        reinterpret_cast<void *>(&HTTPDownloadFunc),    reinterpret_cast<void *>(&HTTPBinaryDownloadFunc),
        reinterpret_cast<void *>(&HTTPFlagDownloadFunc), reinterpret_cast<void *>(&RefreshFunc),
        reinterpret_cast<void *>(&ExportFunc),          reinterpret_cast<void *>(&SelectExportFunc),
        reinterpret_cast<void *>(&InportFunc),          reinterpret_cast<void *>(&PluginListFunc),
        reinterpret_cast<void *>(&AcquireCDShow),       reinterpret_cast<void *>(&EucSjisFunc),
        reinterpret_cast<void *>(&WaitWindowView),      reinterpret_cast<void *>(&WaitBarView),
        reinterpret_cast<void *>(&WaitWindowClose),     reinterpret_cast<void *>(&DllMessageAmazonEnd),
        reinterpret_cast<void *>(&ProxyForUrlFunc)};
    (void)table;
}

} // namespace korvel
