/*
 * korvel plug-in interface (Linux). Plain C; a plug-in author needs only this
 * header and a C compiler.
 *
 * A plug-in is a shared library placed in the program's "DLL/" folder (beside
 * the executable). Its file name ends in ".so"; settings that name a ".dll"
 * refer to the same file with ".so".
 *
 * Both directions use the platform's default C calling convention and
 * unmangled names (declare your exports extern "C" when writing C++).
 *
 * Strings: zero-terminated 8-bit strings in code page 932 (Shift-JIS with the
 * Microsoft extensions), unless stated. Folder paths end with "/".
 * Booleans: one byte, nonzero meaning true (KorvelBool).
 *
 * What a plug-in exports:
 *   funcGetInfo   (required) describes the plug-in: see KorvelGetInfoFunc.
 *   <entry point> the name funcGetInfo reports; see KorvelEntryFunc.
 *
 * The host loads the library for every call and unloads it afterwards: keep no
 * state between calls. A plug-in runs inside the program: a crash in a plug-in
 * takes the program down with it, and the host does not catch anything thrown
 * across this interface (never let a C++ exception escape an export).
 *
 * Lookup result contract: before returning, a lookup plug-in (kind "3")
 * replaces the result file (second argument of the entry point) with the rows
 * it found, one row per line in the collection's line format (comma text,
 * fields 0..67 suffice, the ISBN field first), written as UTF-16 little-endian
 * with byte-order mark and CR LF line ends. An empty file means nothing was
 * found. A code-acquire plug-in (kind "4") writes one code per line instead.
 *
 * What the host exports: the functions typed below (KorvelHost...Func) under
 * the names in KORVEL_HOST_EXPORT_NAMES. Bind them through the running
 * program itself, which works for the desktop program and the command line
 * tool alike:
 *
 *     void *self = dlopen(NULL, RTLD_LAZY);
 *     KorvelHostCodeCheckFunc isbnChk =
 *         (KorvelHostCodeCheckFunc)dlsym(self, "ISBNChkFunc");
 *
 * Host exports may be called from the thread that called the entry point
 * (a lookup runs on a worker thread); the host hands user-interface work to
 * its own user-interface thread and returns when it is done.
 */
#ifndef KORVEL_PLUGIN_ABI_H
#define KORVEL_PLUGIN_ABI_H

#include <stdint.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One-byte Boolean of the interface: 0 false, anything else true. */
typedef uint8_t KorvelBool;
#define KORVEL_FALSE ((KorvelBool)0)
#define KORVEL_TRUE ((KorvelBool)1)

/* Mark your exports visible when building with -fvisibility=hidden. */
#if defined(__GNUC__)
#define KORVEL_PLUGIN_EXPORT __attribute__((visibility("default")))
#else
#define KORVEL_PLUGIN_EXPORT
#endif

/* ---------------------------------------------------------------------------
 * Plug-in exports
 * ------------------------------------------------------------------------ */

/* Name of the required description export. */
#define KORVEL_GETINFO_NAME "funcGetInfo"

/* Size the host passes as bufferSize (each buffer holds this many bytes; write
 * at most bufferSize - 1 bytes and a terminating zero). */
#define KORVEL_INFO_BUFFER_SIZE 255

/*
 * void funcGetInfo(char *reserved, char *entryName, char *showName,
 *                  char *author, char *version, char *startKind,
 *                  uint16_t bufferSize);
 *
 *   reserved   host neither fills nor reads it; leave it alone.
 *   entryName  name of your lookup entry point (plain ASCII).
 *   showName   display name, CP932.
 *   author     author, CP932.
 *   version    version text, CP932.
 *   startKind  kind code, one of the KORVEL_START_* strings.
 * The host allocates the six buffers (zero-filled) and frees them afterwards.
 */
typedef void (*KorvelGetInfoFunc)(char *reserved, char *entryName, char *showName,
                                  char *author, char *version, char *startKind,
                                  uint16_t bufferSize);

/*
 * void <entryName>(const char *dataFolder, const char *resultFile,
 *                  const char *request);
 *
 *   dataFolder  the open collection's data folder, with trailing "/".
 *   resultFile  full path of the result file ("Temp.dat" in the program's
 *               "temp/" folder); replace it before returning.
 *   request     a lookup: one book code (the host passes one per call;
 *               accept several separated by line breaks); start-up call and
 *               menu call: empty string; code-acquire search: the multi-line
 *               query of the code-acquire window.
 * No result: the host reads the result file after the call returns.
 */
typedef void (*KorvelEntryFunc)(const char *dataFolder, const char *resultFile,
                                const char *request);

/*
 * Optional: void funcGetStatus(char *buffer, uint16_t bufferSize);
 *
 * Why the plug-in cannot look anything up as it is set up now (CP932, for
 * example that its service needs keys that are not set), or an empty string
 * when it can. The host asks at every scan and shows the text in the lookup
 * settings beside the plug-in's name; a plug-in with a reason is not asked
 * for lookups. A plug-in without this export is taken as ready.
 * The host passes a zero-filled buffer of KORVEL_INFO_BUFFER_SIZE bytes.
 */
#define KORVEL_GETSTATUS_NAME "funcGetStatus"
typedef void (*KorvelGetStatusFunc)(char *buffer, uint16_t bufferSize);

/* Kind codes (startKind). The host compares the whole string. */
#define KORVEL_START_TOOL "0"       /* menu item, called when clicked            */
#define KORVEL_START_STARTUP "1"    /* called at each folder load, listed only   */
#define KORVEL_START_STARTUP_TOOL "2" /* called at each folder load and a menu item */
#define KORVEL_START_LOOKUP "3"     /* book lookup: entry window and bulk lookup */
#define KORVEL_START_ACQUIRE "4"    /* code-acquire search                       */
/* Any other value: listed in the menu only, never called. */

/* ---------------------------------------------------------------------------
 * Host exports (call back into the program)
 * ------------------------------------------------------------------------ */

/* InternetConnectFunc(url): true when a session and the URL could be opened.
 * On false the code the last code check took off the bulk list goes back. */
typedef KorvelBool (*KorvelHostInternetConnectFunc)(const char *url);

/* HTTPBDownloadFunc(buffer, url): copies at most the first 255 bytes of the
 * response body, zero-terminated, into buffer (at least 256 bytes). The buffer
 * is left untouched when the URL cannot be opened. */
typedef void (*KorvelHostHTTPBDownloadFunc)(char *buffer, const char *url);

/* HTTPDownloadFunc(filePath, url): downloads the body into the file. */
typedef void (*KorvelHostHTTPDownloadFunc)(const char *filePath, const char *url);

/* HTTPBinaryDownloadFunc(filePath, url): as HTTPDownloadFunc; true on
 * success. On false the last taken bulk code goes back on the list. */
typedef KorvelBool (*KorvelHostHTTPBinaryDownloadFunc)(const char *filePath,
                                                       const char *url);

/* HTTPFlagDownloadFunc(filePath, url, flags): as HTTPBinaryDownloadFunc with
 * the URL-open flags of the original interface (32-bit). The host honours the
 * "reload" and "no cache write" meanings and ignores the rest. */
typedef KorvelBool (*KorvelHostHTTPFlagDownloadFunc)(const char *filePath, const char *url,
                                                     uint32_t flags);

/* RefreshFunc(): reloads the open data folder (rescanning the plug-ins). */
typedef void (*KorvelHostRefreshFunc)(void);

/* ExportFunc(source, destination): copies a file; false when the source does
 * not exist or both paths are the same. */
typedef KorvelBool (*KorvelHostExportFunc)(const char *source, const char *destination);

/* SelectExportFunc(filePath): deletes the file, then writes the rows of the
 * current search result list to it; false when there is no such list. */
typedef KorvelBool (*KorvelHostSelectExportFunc)(const char *filePath);

/* InportFunc(filePath): imports the file into the open collection. */
typedef void (*KorvelHostInportFunc)(const char *filePath);

/* ISBNChkFunc / JANChkFunc / ASINChkFunc(code): the normalised code (for
 * ASINChkFunc the ten-character ASIN), or NULL when the code is invalid.
 * The string belongs to the host and stays valid; never free it.
 * A code equal to a line of the bulk code list is taken off that list. */
typedef char *(*KorvelHostCodeCheckFunc)(const char *code);

/* PluginListFunc(filePath): writes the list of the host and the registered
 * plug-ins (display name, author, version, file name; CP932 comma text, one
 * line each, the host first). Always true. */
typedef KorvelBool (*KorvelHostPluginListFunc)(const char *filePath);

/* AcquireCDShow(filePath): appends the file's codes to the bulk code list and
 * shows the bulk lookup page. */
typedef void (*KorvelHostAcquireCDShowFunc)(const char *filePath);

/* EucSjisFunc(filePath): converts the file from EUC-JP to CP932 in place. */
typedef void (*KorvelHostEucSjisFunc)(const char *filePath);

/* WaitWindowView(caption): opens the progress window and clears the stop
 * flag. caption is a host string (KorvelHostString below): pass the address
 * of its first character. */
typedef void (*KorvelHostWaitWindowViewFunc)(const uint16_t *caption);

/* WaitBarView(position, maximum): updates the progress window; false when no
 * progress window is open, which is how a plug-in learns that the user
 * pressed stop. 0 and 0 leave bar and counter as they are. maximum must not
 * be 0 with a nonzero position. */
typedef KorvelBool (*KorvelHostWaitBarViewFunc)(int32_t position, int32_t maximum);

/* WaitWindowClose(): closes the progress window if it is open. */
typedef void (*KorvelHostWaitWindowCloseFunc)(void);

/* DllMessageAmazonEnd(message): during a bulk lookup shows the message as a
 * warning and stops the lookup; otherwise does nothing. CP932. */
typedef void (*KorvelHostDllMessageAmazonEndFunc)(const char *message);

/* ProxyForUrlFunc(url, info): how a plug-in's own connection to url goes
 * under the user's proxy settings (the lookup settings' proxy group), so that
 * a plug-in doing its own HTTP takes the same way as the host's downloads.
 * Set info->size to sizeof(KorvelProxyInfo) before the call; the host fills
 * the rest. False (info untouched) when info is null or its size is too small.
 *
 *   KORVEL_PROXY_DIRECT       connect directly, ignoring the environment's
 *                             proxy variables (libcurl: CURLOPT_PROXY "").
 *                             Also the answer for a local address when the
 *                             user bypasses the proxy for local addresses.
 *   KORVEL_PROXY_ENVIRONMENT  the system's proxy: the environment variables
 *                             http_proxy, https_proxy, no_proxy (libcurl does
 *                             this when CURLOPT_PROXY is left unset).
 *   KORVEL_PROXY_EXPLICIT     through proxy ("host:port", plain HTTP proxy;
 *                             libcurl: CURLOPT_PROXY), except the hosts of
 *                             noProxy (libcurl CURLOPT_NOPROXY syntax, for
 *                             redirects). When authorization is not empty,
 *                             send it as the value of a "Proxy-Authorization"
 *                             header to the proxy only (libcurl:
 *                             CURLOPT_PROXYHEADER with CURLHEADER_SEPARATE),
 *                             never to the server. It carries the user's
 *                             proxy password: never log or store it. */
#define KORVEL_PROXY_DIRECT 0
#define KORVEL_PROXY_ENVIRONMENT 1
#define KORVEL_PROXY_EXPLICIT 2

typedef struct KorvelProxyInfo {
    uint32_t size;              /* in: sizeof(KorvelProxyInfo)               */
    int32_t mode;               /* out: one of KORVEL_PROXY_*                */
    char proxy[512];            /* out: "host:port", explicit mode only      */
    char noProxy[512];          /* out: hosts reached directly, explicit mode */
    char authorization[1024];   /* out: "Basic ..." or "", explicit mode     */
} KorvelProxyInfo;

typedef KorvelBool (*KorvelHostProxyForUrlFunc)(const char *url, KorvelProxyInfo *info);

/* The exported names, in the order of the types above (20 names). */
#define KORVEL_HOST_EXPORT_NAMES                                                       \
    "InternetConnectFunc", "HTTPBDownloadFunc", "HTTPDownloadFunc",                    \
        "HTTPBinaryDownloadFunc", "HTTPFlagDownloadFunc", "RefreshFunc", "ExportFunc", \
        "SelectExportFunc", "InportFunc", "ISBNChkFunc", "JANChkFunc", "ASINChkFunc",   \
        "PluginListFunc", "AcquireCDShow", "EucSjisFunc", "WaitWindowView",             \
        "WaitBarView", "WaitWindowClose", "DllMessageAmazonEnd", "ProxyForUrlFunc"
#define KORVEL_HOST_EXPORT_COUNT 20

/* ---------------------------------------------------------------------------
 * Host string (the WaitWindowView caption)
 *
 * UTF-16 characters preceded by two 32-bit fields and followed by a zero
 * character:
 *
 *     offset -8  int32_t  reference count (-1 for a constant)
 *     offset -4  int32_t  length in UTF-16 units, without the final zero
 *     offset  0  uint16_t characters[length], then 0
 *
 * The pointer passed is the address of characters[0]. A fixed-size constant:
 *
 *     static const KORVEL_HOST_STRING(7) caption =
 *         { -1, 7, { 0x691C, 0x7D22, 0x4E2D, 0x2026, 0x2026, 0x2026, 0x2026, 0 } };
 *     waitWindowView(caption.characters);
 * ------------------------------------------------------------------------ */
#define KORVEL_HOST_STRING(n)                                                          \
    struct {                                                                           \
        int32_t refCount;                                                              \
        int32_t length;                                                                \
        uint16_t characters[(n) + 1];                                                  \
    }

/* Offsets of the two fields in front of the characters, in bytes. */
#define KORVEL_HOST_STRING_REFCOUNT_OFFSET (-8)
#define KORVEL_HOST_STRING_LENGTH_OFFSET (-4)

/* The length field of a host string, given the address of its characters. */
static inline int32_t korvelHostStringLength(const uint16_t *characters)
{
    const unsigned char *p = (const unsigned char *)characters + KORVEL_HOST_STRING_LENGTH_OFFSET;
    int32_t length;
    memcpy(&length, p, sizeof length);
    return length;
}

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KORVEL_PLUGIN_ABI_H */
