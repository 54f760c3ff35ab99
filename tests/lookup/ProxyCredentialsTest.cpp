// Proxy settings and the proxy password: the old Base64 "Pass" key is moved
// out of Setting.ini once; the password lives in the credential store, or
// for the session only when there is none.
#include "IniFile.h"
#include "ProxyCredentials.h"
#include "FileSizeLimit.h"
#include "RecordingPrompts.h"
#include "TextServices.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <map>

using namespace korvel;

namespace {

// A credential store that works, for the path the system keychain takes on
// machines that have one (this test machine has no Secret Service).
class MemoryCredentialStore : public CredentialStore {
public:
    std::map<QString, QString> entries;
    Result read(const QString &key, QString *value) override
    {
        auto it = entries.find(key);
        if (it == entries.end())
            return Result::NotFound;
        *value = it->second;
        return Result::Ok;
    }
    Result write(const QString &key, const QString &value) override
    {
        entries[key] = value;
        return Result::Ok;
    }
    Result remove(const QString &key) override
    {
        return entries.erase(key) ? Result::Ok : Result::NotFound;
    }
};

class ProxySettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_ini = m_dir.filePath(QStringLiteral("Setting.ini"));
        IniFile ini(m_ini);
        ini.writeString(QStringLiteral("Main Setting"), QStringLiteral("Other"), QStringLiteral("kept"));
        ini.writeBool(QStringLiteral("Proxy"), QStringLiteral("Proxy"), true);
        ini.writeString(QStringLiteral("Proxy"), QStringLiteral("Address"), QStringLiteral("proxy.example"));
        ini.writeString(QStringLiteral("Proxy"), QStringLiteral("Port"), QStringLiteral("8080"));
        ini.writeString(QStringLiteral("Proxy"), QStringLiteral("User"), QStringLiteral("taro"));
        ini.writeString(QStringLiteral("Proxy"), QStringLiteral("Pass"), Base64EncodeText(QStringLiteral("secret")));
        ini.writeBool(QStringLiteral("Proxy"), QStringLiteral("Local"), true);
        ASSERT_TRUE(ini.save());
    }
    QByteArray fileBytes() const
    {
        QFile f(m_ini);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void expectPassGone() const
    {
        IniFile ini(m_ini);
        EXPECT_FALSE(ini.hasKey(QStringLiteral("Proxy"), QStringLiteral("Pass")));
        EXPECT_EQ(ini.readString(QStringLiteral("Main Setting"), QStringLiteral("Other")), QStringLiteral("kept"));
        const QByteArray b64 = QStringLiteral("c2VjcmV0").toUtf8(); // Base64 of "secret"
        EXPECT_FALSE(fileBytes().contains(b64));
        EXPECT_FALSE(QString::fromUtf16(reinterpret_cast<const char16_t *>(fileBytes().constData()),
                                        fileBytes().size() / 2)
                         .contains(QStringLiteral("c2VjcmV0")));
    }

    QTemporaryDir m_dir;
    QString m_ini;
    test::RecordingPrompts m_prompts;
};

TEST_F(ProxySettingsFile, OldPasswordMovesToCredentialStore)
{
    MemoryCredentialStore backend;
    ProxyPasswordStore store(backend);
    const ProxySettings s = readProxySettings(m_ini, store, m_prompts);
    EXPECT_TRUE(s.proxy);
    EXPECT_EQ(s.address, QStringLiteral("proxy.example"));
    EXPECT_EQ(s.port, QStringLiteral("8080"));
    EXPECT_EQ(s.user, QStringLiteral("taro"));
    EXPECT_EQ(s.password, QStringLiteral("secret"));
    EXPECT_TRUE(s.local);
    EXPECT_EQ(backend.entries[QStringLiteral("ProxyPassword")], QStringLiteral("secret"));
    EXPECT_FALSE(store.sessionOnly());
    EXPECT_TRUE(m_prompts.shown.empty());
    expectPassGone();

    // A later start reads it from the store alone.
    ProxyPasswordStore again(backend);
    EXPECT_EQ(readProxySettings(m_ini, again, m_prompts).password, QStringLiteral("secret"));
}

// The real system keychain on a machine without a credential service: no
// hang, the password is kept for the session, and the user is told once.
TEST_F(ProxySettingsFile, WithoutCredentialServiceKeepsPasswordForSession)
{
    KeychainCredentialStore keychain(QStringLiteral("korvel-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces),
                                     2000);
    ProxyPasswordStore store(keychain);
    QElapsedTimer timer;
    timer.start();
    const ProxySettings s = readProxySettings(m_ini, store, m_prompts);
    EXPECT_EQ(s.password, QStringLiteral("secret"));
    expectPassGone();
    if (!store.sessionOnly()) {
        // This machine has a working keychain after all: tidy up and stop.
        store.setPassword(QString(), m_prompts);
        GTEST_SKIP() << "a credential store is available here";
    }
    ASSERT_EQ(m_prompts.shown.size(), 1u);
    EXPECT_EQ(m_prompts.shown[0].kind, QStringLiteral("information"));
    EXPECT_EQ(m_prompts.shown[0].text, sessionOnlyPasswordMessage());

    // Later reads and changes within the session stay silent and fast.
    EXPECT_EQ(readProxySettings(m_ini, store, m_prompts).password, QStringLiteral("secret"));
    store.setPassword(QStringLiteral("changed"), m_prompts);
    EXPECT_EQ(store.password(), QStringLiteral("changed"));
    EXPECT_EQ(m_prompts.shown.size(), 1u);
    EXPECT_TRUE(keychain.knownUnavailable());
}

// The rewrite that removes the old password went unchecked: a failed save
// left the Base64 password on disk without anyone knowing.
TEST_F(ProxySettingsFile, FailedRemovalOfOldPasswordIsReported)
{
    MemoryCredentialStore backend;
    ProxyPasswordStore store(backend);
    const QByteArray before = fileBytes();
    bool saved = true;
    {
        test::FileSizeLimit limit(16);
        ASSERT_TRUE(limit.active());
        EXPECT_EQ(readProxySettings(m_ini, store, m_prompts, &saved).password, QStringLiteral("secret"));
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(fileBytes(), before);

    readProxySettings(m_ini, store, m_prompts, &saved);
    EXPECT_TRUE(saved);
    expectPassGone();
}

TEST_F(ProxySettingsFile, WriteKeepsPasswordOutOfFile)
{
    MemoryCredentialStore backend;
    ProxyPasswordStore store(backend);
    ProxySettings s;
    s.proxy = true;
    s.address = QStringLiteral("10.0.0.1");
    s.port = QStringLiteral("3128");
    s.user = QStringLiteral("hanako");
    s.password = QStringLiteral("secret");
    ASSERT_TRUE(writeProxySettings(m_ini, s, store, m_prompts));
    expectPassGone();
    IniFile ini(m_ini);
    EXPECT_EQ(ini.readString(QStringLiteral("Proxy"), QStringLiteral("Address")), QStringLiteral("10.0.0.1"));
    EXPECT_FALSE(ini.readBool(QStringLiteral("Proxy"), QStringLiteral("Local"), true));
    EXPECT_EQ(backend.entries[QStringLiteral("ProxyPassword")], QStringLiteral("secret"));
}

} // namespace
