/* A test plug-in driven by files in the data folder it is given:
 *   <name>-<code>.dat   copied as the answer for <code> (else an empty answer)
 *   <name>-url.txt      a URL downloaded through the host into <name>-download.bin
 *   <name>-progress     opens the progress window and reports the bar until it closes
 *   <name>-sleep        answers only after 0.4 s
 *   <name>-pause.txt    answers only after the milliseconds it holds
 * (with INSTANT only the answer is copied: a plug-in that answers at once;
 * with WRITES_NOTHING it only logs the call and leaves the result file alone;
 * with STATUS_TEXT it reports that text through funcGetStatus)
 * and logging what it did to <name>.log, so tests see the calls and the
 * host exports' answers. Built in several variants by compile definitions. */
#include "KorvelPluginAbi.h"

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#ifndef PLUGIN_NAME
#define PLUGIN_NAME "fixture"
#endif
#ifndef START_KIND
#define START_KIND KORVEL_START_LOOKUP
#endif
#ifndef REPORTED_ENTRY
#define REPORTED_ENTRY "LookupFunc"
#endif

static void path_of(char *out, size_t size, const char *folder, const char *suffix)
{
    snprintf(out, size, "%s%s%s", folder, PLUGIN_NAME, suffix);
}

static void log_line(const char *folder, const char *a, const char *b)
{
    char path[1024];
    path_of(path, sizeof path, folder, ".log");
    FILE *f = fopen(path, "a");
    if (!f)
        return;
    fprintf(f, "%s %s\n", a, b ? b : "(null)");
    fclose(f);
}

static int copy_file(const char *from, const char *to)
{
    FILE *in = fopen(from, "rb");
    FILE *out = fopen(to, "wb");
    if (!out) {
        if (in)
            fclose(in);
        return 0;
    }
    if (in) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, in)) > 0)
            fwrite(buffer, 1, n, out);
        fclose(in);
    }
    fclose(out);
    return in != NULL;
}

static int exists(const char *path)
{
    FILE *f = fopen(path, "rb");
    if (f)
        fclose(f);
    return f != NULL;
}

#ifndef NO_GETINFO
KORVEL_PLUGIN_EXPORT void funcGetInfo(char *reserved, char *entryName, char *showName, char *author,
                                      char *version, char *startKind, uint16_t size)
{
    (void)reserved;
    snprintf(entryName, size, "%s", REPORTED_ENTRY);
    snprintf(showName, size, "%s", "Test " PLUGIN_NAME);
    snprintf(author, size, "%s", "tester");
    snprintf(version, size, "%s", "1.0");
    snprintf(startKind, size, "%s", START_KIND);
}
#endif

#ifdef STATUS_TEXT
KORVEL_PLUGIN_EXPORT void funcGetStatus(char *buffer, uint16_t size)
{
    snprintf(buffer, size, "%s", STATUS_TEXT);
}
#endif

KORVEL_PLUGIN_EXPORT void LookupFunc(const char *dataFolder, const char *resultFile, const char *request)
{
#ifdef WRITES_NOTHING
    (void)resultFile;
    log_line(dataFolder, "call", request);
    return;
#endif
#ifdef INSTANT
    /* Answers at once: only the answer file is copied (after asking the host
     * for its proxy, as a plug-in with its own connection does). */
    char answerPath[1024];
#ifdef ASKS_PROXY
    {
        void *host = dlopen(NULL, RTLD_LAZY);
        KorvelHostProxyForUrlFunc proxyFor = (KorvelHostProxyForUrlFunc)dlsym(host, "ProxyForUrlFunc");
        KorvelProxyInfo info;
        memset(&info, 0, sizeof info);
        info.size = sizeof info;
        if (!proxyFor || !proxyFor("https://books.example.jp/api?isbn=9784101010014", &info)
            || info.mode != KORVEL_PROXY_EXPLICIT)
            request = "no-proxy"; /* finds nothing: the benchmark would show it */
        if (host)
            dlclose(host);
    }
#endif
    snprintf(answerPath, sizeof answerPath, "%s%s-%s.dat", dataFolder, PLUGIN_NAME, request);
    copy_file(answerPath, resultFile);
    return;
#endif
    void *self = dlopen(NULL, RTLD_LAZY);
    char path[1024];
    log_line(dataFolder, "call", request);
    if (!*request) {
        if (self)
            dlclose(self);
        return;
    }

    path_of(path, sizeof path, dataFolder, "-sleep");
    if (exists(path))
        usleep(400 * 1000); /* a slow answer */
    path_of(path, sizeof path, dataFolder, "-pause.txt");
    FILE *pause = fopen(path, "rb");
    if (pause) {
        int ms = 0;
        if (fscanf(pause, "%d", &ms) == 1 && ms > 0)
            usleep((useconds_t)ms * 1000);
        fclose(pause);
    }

    KorvelHostCodeCheckFunc isbnChk = (KorvelHostCodeCheckFunc)dlsym(self, "ISBNChkFunc");
    log_line(dataFolder, "check", isbnChk ? isbnChk(request) : "no-export");

    path_of(path, sizeof path, dataFolder, "-progress");
    if (exists(path)) {
        static const KORVEL_HOST_STRING(3) caption = {-1, 3, {0x691C, 0x7D22, 0x4E2D, 0}}; /* 検索中 */
        KorvelHostWaitWindowViewFunc view = (KorvelHostWaitWindowViewFunc)dlsym(self, "WaitWindowView");
        KorvelHostWaitBarViewFunc bar = (KorvelHostWaitBarViewFunc)dlsym(self, "WaitBarView");
        KorvelHostWaitWindowCloseFunc close = (KorvelHostWaitWindowCloseFunc)dlsym(self, "WaitWindowClose");
        view(caption.characters);
        int position = 0;
        while (position < 100 && bar(position, 100))
            ++position;
        log_line(dataFolder, "bar", position < 100 ? "stopped" : "done");
        close();
    }

    path_of(path, sizeof path, dataFolder, "-url.txt");
    FILE *u = fopen(path, "rb");
    if (u) {
        char url[512] = {0};
        if (fgets(url, sizeof url, u))
            url[strcspn(url, "\r\n")] = 0;
        fclose(u);
        KorvelHostHTTPBinaryDownloadFunc download =
            (KorvelHostHTTPBinaryDownloadFunc)dlsym(self, "HTTPBinaryDownloadFunc");
        path_of(path, sizeof path, dataFolder, "-download.bin");
        log_line(dataFolder, "download", download(path, url) ? "ok" : "failed");
    }

    char answer[1024];
    snprintf(answer, sizeof answer, "%s%s-%s.dat", dataFolder, PLUGIN_NAME, request);
    copy_file(answer, resultFile);
    if (self)
        dlclose(self);
}
