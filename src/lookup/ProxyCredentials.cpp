/*
 * Keeps the user's proxy settings in the "Proxy" section of the settings file and the proxy
 * password in the system keychain through QtKeychain, with an in-memory copy for the session when
 * the keychain cannot take it. KeychainCredentialStore makes each keychain job synchronous with a
 * local event loop bounded by a time-out, and after a failure it stops asking and answers
 * Unavailable at once. ProxyPasswordStore sits on top of that backend and, under its mutex,
 * decides whether the password comes from the keychain or from the session copy. readProxySettings
 * moves a Base64 "Pass" key from the file into that store, and writeProxySettings removes that key
 * and hands the password to the store. A separate mutex-guarded global holds the settings the
 * downloads use.
 */
#include "ProxyCredentials.h"

#include "IniFile.h"
#include "Prompts.h"
#include "SaveFailure.h"
#include "TextServices.h"

#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace korvel {

namespace {

const QString kSection = QStringLiteral("Proxy");

struct JobOutcome {
    bool finished = false;
    QKeychain::Error error = QKeychain::NoError;
    QString text;
};

// Runs a keychain job to its end or until the time-out. A job that times out
// is left to finish (and delete itself) on its own.
JobOutcome runJob(QKeychain::Job *job, int timeoutMs)
{
    // Held by a shared pointer so the lambda's capture owns its own reference to the outcome,
    // apart from this frame.
    auto outcome = std::make_shared<JobOutcome>();
    QEventLoop loop;
    // With auto-delete on, a job that outlives the time-out frees itself when it ends, and nothing
    // here deletes it.
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, &loop, [outcome, &loop](QKeychain::Job *j) {
        outcome->finished = true;
        outcome->error = j->error();
        if (auto *r = qobject_cast<QKeychain::ReadPasswordJob *>(j))
            outcome->text = r->textData();
        loop.quit();
    });
    // The timer's context is the loop, so a timer still pending when the function returns is
    // dropped along with the loop.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    // start() may finish the job at once; quit() before exec() has no effect, so without this
    // check the loop would wait out the full time-out.
    if (!outcome->finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // A job that ends after the time-out then no longer reaches the loop or the outcome.
    QObject::disconnect(job, nullptr, &loop, nullptr);
    return *outcome;
}

CredentialStore::Result classify(const JobOutcome &o)
{
    // A job that timed out counts as Unavailable, just like a keychain error. Only NoError and
    // EntryNotFound are told apart.
    if (!o.finished)
        return CredentialStore::Result::Unavailable;
    switch (o.error) {
    case QKeychain::NoError:
        return CredentialStore::Result::Ok;
    case QKeychain::EntryNotFound:
        return CredentialStore::Result::NotFound;
    default:
        return CredentialStore::Result::Unavailable;
    }
}

std::mutex g_activeMutex;
ProxySettings g_active;

} // namespace

KeychainCredentialStore::KeychainCredentialStore(QString service, int timeoutMs)
    : m_service(std::move(service)), m_timeoutMs(timeoutMs)
{
}

CredentialStore::Result KeychainCredentialStore::read(const QString &key, QString *value)
{
    if (m_unavailable)
        return Result::Unavailable;
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    const JobOutcome o = runJob(job, m_timeoutMs);
    const Result r = classify(o);
    // A missing entry does not mark the store unreachable; only a time-out or an error does. The
    // value is written only on Ok.
    if (r == Result::Unavailable)
        m_unavailable = true;
    else if (r == Result::Ok && value)
        *value = o.text;
    return r;
}

CredentialStore::Result KeychainCredentialStore::write(const QString &key, const QString &value)
{
    if (m_unavailable)
        return Result::Unavailable;
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    const Result r = classify(runJob(job, m_timeoutMs));
    // Here any result other than Ok, a NotFound included, marks the store unreachable and is
    // reported as Unavailable.
    if (r != Result::Ok)
        m_unavailable = true;
    return r == Result::Ok ? Result::Ok : Result::Unavailable;
}

CredentialStore::Result KeychainCredentialStore::remove(const QString &key)
{
    if (m_unavailable)
        return Result::Unavailable;
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    const Result r = classify(runJob(job, m_timeoutMs));
    if (r == Result::Unavailable)
        m_unavailable = true;
    return r;
}

QString sessionOnlyPasswordMessage()
{
    return QStringLiteral(
        "パスワードを安全に保存できる資格情報ストアが見つかりません。"
        "プロキシのパスワードはプログラムを終了するまでの間だけ保持されます。"
        "次回の起動後にもう一度入力してください。");
}

QString legacyPasswordKeptMessage(const QString &settingIniPath)
{
    return QStringLiteral("パスワードを安全に保存できる資格情報ストアが見つかりません。"
                          "プロキシのパスワードは、これまでどおり設定ファイルに残しています。\r\n")
           + QDir::toNativeSeparators(settingIniPath);
}

QString legacyPasswordNotRemovedMessage(const QString &settingIniPath)
{
    return saveFailedMessage(settingIniPath)
           + QStringLiteral("\r\nプロキシのパスワードは資格情報ストアに移しましたが、"
                            "このファイルにも残っています。");
}

ProxyPasswordStore::ProxyPasswordStore(CredentialStore &backend, QString key)
    : m_backend(backend), m_key(std::move(key))
{
}

ProxyPasswordStore &ProxyPasswordStore::instance()
{
    // Function-local statics: the keychain is built first and destroyed after the store that
    // refers to it.
    static KeychainCredentialStore keychain;
    static ProxyPasswordStore store(keychain);
    return store;
}

QString ProxyPasswordStore::password()
{
    std::lock_guard lock(m_mutex);
    // Once a write has failed, the keychain is skipped and the session copy is returned.
    if (m_sessionOnly)
        return m_sessionPassword;
    QString value;
    if (m_backend.read(m_key, &value) == CredentialStore::Result::Ok)
        return value;
    // A failed read falls back to the session copy, which is empty unless a failed store left one.
    return m_sessionPassword;
}

bool ProxyPasswordStore::setPassword(const QString &password, Prompts &prompts)
{
    bool tell = false;
    bool stored;
    {
        std::lock_guard lock(m_mutex);
        if (password.isEmpty()) {
            m_sessionPassword.clear();
            // Removing counts as stored when the entry is gone or was never there (NotFound). Only
            // Unavailable is a failure.
            stored = m_backend.remove(m_key) != CredentialStore::Result::Unavailable;
        } else {
            stored = m_backend.write(m_key, password) == CredentialStore::Result::Ok;
            if (stored) {
                m_sessionPassword.clear();
                m_sessionOnly = false;
            } else {
                m_sessionPassword = password;
                m_sessionOnly = true;
                // m_told makes the session-only message appear at most once per store, however
                // often saving fails.
                tell = !m_told;
                m_told = true;
            }
        }
    }
    // Shown outside the lock: a message box runs an event loop.
    if (tell)
        prompts.information(sessionOnlyPasswordMessage());
    return stored;
}

bool ProxyPasswordStore::takeOver(const QString &password, bool *firstFailure)
{
    std::lock_guard lock(m_mutex);
    if (firstFailure) *firstFailure = false;
    if (m_backend.write(m_key, password) == CredentialStore::Result::Ok) {
        m_sessionPassword.clear();
        m_sessionOnly = false;
        return true;
    }
    m_sessionPassword = password;
    m_sessionOnly = true;
    // Uses its own latch apart from m_told, so a failed takeover and a failed setPassword are each
    // reported once.
    if (firstFailure) *firstFailure = !m_takeOverFailed;
    m_takeOverFailed = true;
    return false;
}

bool ProxyPasswordStore::sessionOnly() const
{
    std::lock_guard lock(m_mutex);
    return m_sessionOnly;
}

ProxySettings readProxySettings(const QString &settingIniPath, ProxyPasswordStore &passwords,
                                Prompts &prompts, bool *fileSaved)
{
    // Defaults to true, so a read that needs no rewrite reports success.
    if (fileSaved)
        *fileSaved = true;
    IniFile ini(settingIniPath);
    ProxySettings s;
    s.proxy = ini.readBool(kSection, QStringLiteral("Proxy"), false);
    s.address = ini.readString(kSection, QStringLiteral("Address"));
    s.port = ini.readString(kSection, QStringLiteral("Port"));
    s.user = ini.readString(kSection, QStringLiteral("User"));
    s.local = ini.readBool(kSection, QStringLiteral("Local"), false);

    // Older versions kept the password Base64-encoded in the file, which is
    // as good as clear text: move it out once.
    if (ini.hasKey(kSection, QStringLiteral("Pass"))) {
        const QString legacy = Base64DecodeText(ini.readString(kSection, QStringLiteral("Pass")));
        bool tell = false;
        // An empty decoded value has nothing to move, so the key is just deleted. If the takeover
        // fails and it is not the first failure, the key stays and nothing is shown.
        if (legacy.isEmpty() || passwords.takeOver(legacy, &tell)) {
            ini.deleteKey(kSection, QStringLiteral("Pass"));
            const bool saved = ini.save();
            if (fileSaved)
                *fileSaved = saved;
            if (!saved)
                prompts.error(legacyPasswordNotRemovedMessage(settingIniPath));
        } else if (tell) {
            // Without a store the file keeps the only copy that outlives
            // this run; it is read again at the next start.
            prompts.information(legacyPasswordKeptMessage(settingIniPath));
        }
    }
    // Read after the move, so the password is either the keychain's or the session copy that
    // takeOver just kept.
    s.password = passwords.password();
    return s;
}

bool writeProxySettings(const QString &settingIniPath, const ProxySettings &settings,
                        ProxyPasswordStore &passwords, Prompts &prompts)
{
    IniFile ini(settingIniPath);
    ini.writeBool(kSection, QStringLiteral("Proxy"), settings.proxy);
    ini.writeString(kSection, QStringLiteral("Address"), settings.address);
    ini.writeString(kSection, QStringLiteral("Port"), settings.port);
    ini.writeString(kSection, QStringLiteral("User"), settings.user);
    // Dropping "Pass" on every write means no encoded copy outlives a save.
    ini.deleteKey(kSection, QStringLiteral("Pass"));
    ini.writeBool(kSection, QStringLiteral("Local"), settings.local);
    const bool saved = ini.save();
    // Called whether or not the file was saved; the result reports only the file, not the password
    // store.
    passwords.setPassword(settings.password, prompts);
    return saved;
}

ProxySettings activeProxySettings()
{
    std::lock_guard lock(g_activeMutex);
    // Returns a copy made under the lock, so a download thread gets a whole snapshot even while
    // the settings are being replaced.
    return g_active;
}

void setActiveProxySettings(const ProxySettings &settings)
{
    std::lock_guard lock(g_activeMutex);
    g_active = settings;
}

} // namespace korvel
