/*
 * Implements the plain C code-check exports for plug-ins. Each export decodes the CP932 argument,
 * runs one check function, encodes the non-empty result back to CP932 and returns a pointer into a
 * table of interned strings. One mutex guards that table, the bulk hook and the last taken code. A
 * successful check may let the hook remove the input from the bulk list; the removed code is
 * recorded so that failing download exports can put it back.
 */
#include "HostExports.h"
#include "PluginHost.h"

#include "BookCode.h"
#include "Cp932.h"

#include <QCoreApplication>
#include <QThread>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace korvel {

namespace {

// Guards g_bulkHook, g_lastTakenCode and the intern table. Every holder releases it before calling
// out to the check, the hook or processEvents.
std::mutex g_mutex;
BulkCodeListHook g_bulkHook;
QString g_lastTakenCode;

// Interned result strings: stable addresses, never freed.
std::map<std::string, std::unique_ptr<char[]>> &internTable()
{
    static std::map<std::string, std::unique_ptr<char[]>> table;
    return table;
}

// Returns the same pointer for equal byte sequences. The first call copies the bytes and a
// terminating zero; later calls find the existing entry, so two checks that yield the same code
// share one buffer.
char *intern(const QByteArray &bytes)
{
    std::lock_guard lock(g_mutex);
    auto &table = internTable();
    const std::string key(bytes.constData(), size_t(bytes.size()));
    auto it = table.find(key);
    if (it == table.end()) {
        auto buffer = std::make_unique<char[]>(key.size() + 1);
        std::memcpy(buffer.get(), key.data(), key.size());
        buffer[key.size()] = '\0';
        it = table.emplace(key, std::move(buffer)).first;
    }
    return it->second.get();
}

char *checkExport(const char *code, QString (*check)(const QString &))
{
    {
        std::lock_guard lock(g_mutex);
        // Cleared before any early return, so a null or failed check leaves no earlier code for
        // putBackTakenCode to restore.
        g_lastTakenCode.clear();
    }
    if (!code)
        return nullptr;
    bool ok = false;
    const QString input = fromAnsi(code, &ok);
    if (!ok)
        return nullptr;
    const QString result = check(input);
    if (result.isEmpty())
        return nullptr;
    // The whole CP932 form: cutting it to the character count would split
    // the last double-byte character of a code that holds one.
    const QByteArray ansi = toAnsi(result, &ok);
    if (!ok)
        return nullptr;
    char *buffer = intern(ansi);

    // Copied under the lock and called after releasing it, so the hook may call
    // setBulkCodeListHook or LastTakenCode without deadlocking on the non-recursive mutex.
    BulkCodeListHook hook;
    {
        std::lock_guard lock(g_mutex);
        hook = g_bulkHook;
    }
    // The code is recorded only when the hook reports that it removed a line. An unset
    // std::function converts to false, so the call is skipped.
    if (hook && hook(input)) {
        std::lock_guard lock(g_mutex);
        g_lastTakenCode = input;
    }
    // Keep the window alive when a plug-in calls from the user-interface thread.
    if (auto *app = QCoreApplication::instance(); app && QThread::currentThread() == app->thread())
        QCoreApplication::processEvents();
    return buffer;
}

} // namespace

void setBulkCodeListHook(BulkCodeListHook hook)
{
    std::lock_guard lock(g_mutex);
    g_bulkHook = std::move(hook);
}

QString LastTakenCode()
{
    std::lock_guard lock(g_mutex);
    return g_lastTakenCode;
}

QString takeLastTakenCode()
{
    std::lock_guard lock(g_mutex);
    // std::exchange returns the old value and leaves an empty string in one locked step, so no
    // other check can come between the read and the clear.
    return std::exchange(g_lastTakenCode, QString());
}

QString fromAnsi(const char *text, bool *ok)
{
    QList<qsizetype> bad;
    const QString s = decodeCp932(QByteArrayView(text), &bad);
    // ok is optional. Any byte that decodeCp932 could not map counts as a failure, although s
    // still holds the decoded text.
    if (ok)
        *ok = bad.isEmpty();
    return s;
}

QByteArray toAnsi(const QString &text, bool *ok)
{
    QList<qsizetype> unmappable;
    const QByteArray b = encodeCp932(text, &unmappable);
    if (ok)
        *ok = unmappable.isEmpty();
    return b;
}

void linkHostExports()
{
    // Taking the addresses keeps the exports from being discarded.
    static void *volatile table[] = {reinterpret_cast<void *>(&ISBNChkFunc),
                                     reinterpret_cast<void *>(&JANChkFunc),
                                     reinterpret_cast<void *>(&ASINChkFunc)};
    (void)table;
    linkPluginExports();
}

} // namespace korvel

extern "C" {

char *ISBNChkFunc(const char *code) { return korvel::checkExport(code, &korvel::ISBNCD); }
char *JANChkFunc(const char *code) { return korvel::checkExport(code, &korvel::JANCD); }
char *ASINChkFunc(const char *code) { return korvel::checkExport(code, &korvel::ASINCD); }

}
