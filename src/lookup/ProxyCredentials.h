#pragma once
// The user's proxy settings (section "Proxy" of the program's Setting.ini)
// and the proxy password, which lives in the system credential store rather
// than in the settings file.
#include <QString>
#include <memory>
#include <mutex>

namespace korvel {

class Prompts;

struct ProxySettings {
    bool proxy = false;   // "Proxy": use the proxy given here
    QString address;      // "Address"
    QString port;         // "Port"
    QString user;         // "User"
    QString password;     // never written to Setting.ini
    bool local = false;   // "Local": bypass the proxy for local addresses
};

// A place for secrets. Implementations must answer in bounded time.
class CredentialStore {
public:
    enum class Result { Ok, NotFound, Unavailable };
    virtual ~CredentialStore() = default;
    virtual Result read(const QString &key, QString *value) = 0;
    virtual Result write(const QString &key, const QString &value) = 0;
    virtual Result remove(const QString &key) = 0;
};

// The system credential store through QtKeychain (Secret Service, KWallet,
// macOS Keychain, Windows Credential Manager). Every call gives up after
// timeoutMs; once the store has proved unreachable it is not asked again, so
// a machine without one costs a single time-out per process at most.
class KeychainCredentialStore : public CredentialStore {
public:
    explicit KeychainCredentialStore(QString service = QStringLiteral("korvel"), int timeoutMs = 3000);
    Result read(const QString &key, QString *value) override;
    Result write(const QString &key, const QString &value) override;
    Result remove(const QString &key) override;
    bool knownUnavailable() const { return m_unavailable; }

private:
    QString m_service;
    int m_timeoutMs;
    bool m_unavailable = false;
};

// The proxy password: kept in the credential store, or for the running
// session only when no store can take it (the user is told once).
class ProxyPasswordStore {
public:
    explicit ProxyPasswordStore(CredentialStore &backend,
                                QString key = QStringLiteral("ProxyPassword"));

    QString password();
    // Stores the password; an empty one removes the stored entry. Returns
    // true when it was stored persistently.
    bool setPassword(const QString &password, Prompts &prompts);
    // Stores a password taken over from elsewhere without telling the user;
    // when it cannot be stored persistently it is kept for the session and
    // false is returned, so the caller keeps its own copy. *firstFailure is
    // set on the first such failure of this store only (tell the user once,
    // not at every folder load).
    bool takeOver(const QString &password, bool *firstFailure = nullptr);
    bool sessionOnly() const;

    // The store the program uses, over the system keychain.
    static ProxyPasswordStore &instance();

private:
    mutable std::recursive_mutex m_mutex;
    CredentialStore &m_backend;
    QString m_key;
    QString m_sessionPassword;
    bool m_sessionOnly = false;
    bool m_told = false;
    bool m_takeOverFailed = false;
};

// The message shown once when the password cannot be stored persistently.
QString sessionOnlyPasswordMessage();
// The message shown when the old password of `settingIniPath` stays there
// because the credential store could not take it.
QString legacyPasswordKeptMessage(const QString &settingIniPath);
// The message shown when the password was moved but the file still holds it.
QString legacyPasswordNotRemovedMessage(const QString &settingIniPath);

// Reads the "Proxy" section of Setting.ini. A password still stored there in
// the old Base64 "Pass" key is moved into the password store and the key is
// removed from the file. When the store cannot take it, the key stays (it is
// the only lasting copy) and the user is told; when the file cannot be
// rewritten after the move, the user is told that it still holds it. *fileSaved
// is false when that rewrite failed.
ProxySettings readProxySettings(const QString &settingIniPath, ProxyPasswordStore &passwords,
                                Prompts &prompts, bool *fileSaved = nullptr);
// Writes the "Proxy" section (without any password) and stores the password.
bool writeProxySettings(const QString &settingIniPath, const ProxySettings &settings,
                        ProxyPasswordStore &passwords, Prompts &prompts);

// The settings the host's downloads use; set at every data folder load.
ProxySettings activeProxySettings();
void setActiveProxySettings(const ProxySettings &settings);

} // namespace korvel
