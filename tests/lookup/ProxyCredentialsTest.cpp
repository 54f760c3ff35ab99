// Proxy settings and the proxy password: the old Base64 "Pass" key is moved
// out of Setting.ini once; the password lives in the credential store, or
// for the session only when there is none.
#include "MemoryCredentialStore.h"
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

#include <csignal>
#include <map>
#include <sys/resource.h>

using namespace korvel;

namespace {

using test::MemoryCredentialStore;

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
// hang, the old password stays in the file (its only lasting copy) and is
// used for the session, and the user is told where it stays.
TEST_F(ProxySettingsFile, WithoutCredentialServiceOldPasswordStaysInFile)
{
    KeychainCredentialStore keychain(QStringLiteral("korvel-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces),
                                     2000);
    ProxyPasswordStore store(keychain);
    QElapsedTimer timer;
    timer.start();
    const QByteArray before = fileBytes();
    const ProxySettings s = readProxySettings(m_ini, store, m_prompts);
    EXPECT_EQ(s.password, QStringLiteral("secret"));
    if (!store.sessionOnly()) {
        // This machine has a working keychain after all: tidy up and stop.
        expectPassGone();
        store.setPassword(QString(), m_prompts);
        GTEST_SKIP() << "a credential store is available here";
    }
    EXPECT_EQ(fileBytes(), before);
    ASSERT_EQ(m_prompts.shown.size(), 1u);
    EXPECT_EQ(m_prompts.shown[0].kind, QStringLiteral("information"));
    EXPECT_EQ(m_prompts.shown[0].text, legacyPasswordKeptMessage(m_ini));
    EXPECT_TRUE(m_prompts.shown[0].text.contains(QStringLiteral("Setting.ini")));
    EXPECT_TRUE(keychain.knownUnavailable());
    // The next folder load reads it again and says nothing more.
    EXPECT_EQ(readProxySettings(m_ini, store, m_prompts).password, QStringLiteral("secret"));
    EXPECT_EQ(m_prompts.shown.size(), 1u);
    EXPECT_EQ(fileBytes(), before);

    // A new password the store cannot take is kept for the session only,
    // and never written to the file.
    store.setPassword(QStringLiteral("changed"), m_prompts);
    EXPECT_EQ(store.password(), QStringLiteral("changed"));
    EXPECT_EQ(m_prompts.shown.back().text, sessionOnlyPasswordMessage());
}

// Moved into the store, but the file cannot be rewritten without it: the
// user is told that the file still holds it.
TEST_F(ProxySettingsFile, MovedPasswordLeftInUnwritableFileIsTold)
{
    MemoryCredentialStore backend;
    ProxyPasswordStore store(backend);
    const QByteArray before = fileBytes();
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit none = old;
    none.rlim_cur = 0;
    setrlimit(RLIMIT_FSIZE, &none);
    const ProxySettings s = readProxySettings(m_ini, store, m_prompts);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(s.password, QStringLiteral("secret"));
    EXPECT_EQ(backend.entries[QStringLiteral("ProxyPassword")], QStringLiteral("secret"));
    EXPECT_EQ(fileBytes(), before);
    ASSERT_EQ(m_prompts.shown.size(), 1u);
    EXPECT_EQ(m_prompts.shown[0].kind, QStringLiteral("error"));
    EXPECT_EQ(m_prompts.shown[0].text, legacyPasswordNotRemovedMessage(m_ini));
    EXPECT_TRUE(m_prompts.shown[0].text.startsWith(QStringLiteral("「Setting.ini」を保存できませんでした。")));

    // The next start, with the file writable, finishes the move silently.
    m_prompts.clear();
    EXPECT_EQ(readProxySettings(m_ini, store, m_prompts).password, QStringLiteral("secret"));
    EXPECT_TRUE(m_prompts.shown.empty());
    expectPassGone();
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
