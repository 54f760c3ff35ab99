#pragma once
// Host functions exported from the korvel executable for plug-ins (plain C
// ABI, 8-bit CP932 strings): the book-code checks.
//
// A returned string is owned by the host and stays valid for the life of the
// process; the caller never frees it. Results are interned, so repeated
// checks of the same code do not grow memory.
#include "KorvelPluginAbi.h"

#include <QByteArray>
#include <QString>
#include <functional>

#define KORVEL_HOST_EXPORT __attribute__((visibility("default")))

extern "C" {
// ISBNCD / JANCD / ASINCD of the CP932 text; null when the code is invalid.
KORVEL_HOST_EXPORT char *ISBNChkFunc(const char *code);
KORVEL_HOST_EXPORT char *JANChkFunc(const char *code);
KORVEL_HOST_EXPORT char *ASINChkFunc(const char *code);

// The others (PluginExports.cpp); their meaning is in KorvelPluginAbi.h.
KORVEL_HOST_EXPORT KorvelBool InternetConnectFunc(const char *url);
KORVEL_HOST_EXPORT void HTTPBDownloadFunc(char *buffer, const char *url);
KORVEL_HOST_EXPORT void HTTPDownloadFunc(const char *filePath, const char *url);
KORVEL_HOST_EXPORT KorvelBool HTTPBinaryDownloadFunc(const char *filePath, const char *url);
KORVEL_HOST_EXPORT KorvelBool HTTPFlagDownloadFunc(const char *filePath, const char *url, uint32_t flags);
KORVEL_HOST_EXPORT void RefreshFunc(void);
KORVEL_HOST_EXPORT KorvelBool ExportFunc(const char *source, const char *destination);
KORVEL_HOST_EXPORT KorvelBool SelectExportFunc(const char *filePath);
KORVEL_HOST_EXPORT void InportFunc(const char *filePath);
KORVEL_HOST_EXPORT KorvelBool PluginListFunc(const char *filePath);
KORVEL_HOST_EXPORT void AcquireCDShow(const char *filePath);
KORVEL_HOST_EXPORT void EucSjisFunc(const char *filePath);
KORVEL_HOST_EXPORT void WaitWindowView(const uint16_t *caption);
KORVEL_HOST_EXPORT KorvelBool WaitBarView(int32_t position, int32_t maximum);
KORVEL_HOST_EXPORT void WaitWindowClose(void);
KORVEL_HOST_EXPORT void DllMessageAmazonEnd(const char *message);
KORVEL_HOST_EXPORT KorvelBool ProxyForUrlFunc(const char *url, KorvelProxyInfo *info);
}

namespace korvel {

// Call once from the program's main(): the exports live in a static library,
// and only a referenced object makes it into the executable.
void linkHostExports();

// The bulk-registration step of the checks. After a successful check the
// hook gets the caller's code; it removes the first line of the bulk code
// list equal to it (ignoring case), shows the bulk progress, and returns true
// when it removed a line. It runs on the calling (lookup) thread and must
// hand its work to the user-interface thread itself. Unset: nothing happens.
using BulkCodeListHook = std::function<bool(const QString &code)>;
void setBulkCodeListHook(BulkCodeListHook hook);

// The code the last check took off the bulk list; empty when it took none.
// Download exports that fail put it back on the list and clear it.
QString LastTakenCode();
// Returns LastTakenCode and clears it.
QString takeLastTakenCode();

// The plug-in interface's 8-bit strings are CP932 (the store's codec, so
// the host reads and writes them as the data files do). *ok is false when a
// byte had no character, or a character no code ('?' written).
QString fromAnsi(const char *text, bool *ok = nullptr);
QByteArray toAnsi(const QString &text, bool *ok = nullptr);

} // namespace korvel
