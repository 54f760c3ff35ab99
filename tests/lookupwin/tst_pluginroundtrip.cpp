// The whole lookup as a new user meets it: the delivered plug-ins copied into
// the program's DLL/ folder, a data folder without a lookup list (so the
// session seeds it), "新規登録" from the main window, a code typed into the
// entry window and Enter. The services are local recorded stand-ins, so
// nothing leaves the machine.
#include "HostExports.h"
#include "RecordingPrompts.h"
#include "ProgramHomeFixture.h"
#include "Settings.h"
#include "StopFlag.h"
#include "TfrmEntry.h"
#include "TfrmMain.h"

#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace korvel;
using korvel::test::RecordingPrompts;
using namespace Qt::StringLiterals;

namespace {

const QString kBuilt = QStringLiteral(KORVEL_BINARY_DIR "/DLL");
const QString kTestData = QStringLiteral(KORVEL_TEST_DATA);

// A local service stand-in: a Python script that writes the port it bound.
class LocalServer {
public:
    bool start(const QStringList &args, const QString &portFile)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(u"python3"_s, args);
        if (!m_process.waitForStarted())
            return false;
        for (int i = 0; i < 200 && m_port == 0; ++i) {
            QFile f(portFile);
            if (f.open(QIODevice::ReadOnly))
                m_port = f.readAll().trimmed().toInt();
            if (m_port == 0)
                QTest::qWait(50);
        }
        return m_port != 0;
    }
    ~LocalServer()
    {
        m_process.terminate();
        m_process.waitForFinished(3000);
    }
    int port() const { return m_port; }

private:
    QProcess m_process;
    int m_port = 0;
};

void saveShot(QWidget *w, const QString &name)
{
    const QByteArray out = qgetenv("KORVEL_SCREENSHOTS");
    if (!out.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(out));
        w->grab().save(QString::fromLocal8Bit(out) + u"/"_s + name + u".png"_s);
    }
}

// A small cover, so the picture the window shows is a picture.
QByteArray coverJpeg()
{
    QImage image(120, 170, QImage::Format_RGB32);
    image.fill(QColor(0x2B, 0x4C, 0x7E));
    QPainter p(&image);
    p.setPen(Qt::white);
    p.drawRect(10, 10, 99, 149);
    p.drawText(image.rect(), Qt::AlignCenter, u"COVER"_s);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

} // namespace

class TstPluginRoundTrip : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void ndlfetchFillsTheEntryWindowOfANewUser();
    void bibfetchFillsTheEntryWindow();

private:
    void install(const QString &name)
    {
        QDir().mkpath(m_paths.programDir + u"/DLL"_s);
        QVERIFY(QFile::copy(kBuilt + u"/"_s + name + u".so"_s, m_paths.programDir + u"/DLL/"_s + name + u".so"_s));
    }
    QString dataDir() const { return m_home->filePath(u"data"_s); }
    // Opens the main window and its "新規登録", types the code and presses
    // Enter, and waits for the lookup thread to finish.
    TfrmEntry *lookUp(std::unique_ptr<TfrmMain> &w, const QString &code);
    static QString text(TfrmEntry *e, int item);

    std::unique_ptr<QTemporaryDir> m_home;
    ProgramPaths m_paths;
    RecordingPrompts m_prompts;
};

void TstPluginRoundTrip::init()
{
    test::startLookupHome(m_home, m_paths, m_prompts);
    // bibfetch is in every seeded list: keys from the developer's shell must
    // not send it to the real service.
    for (const char *name : {"BIBFETCH_ACCESS_KEY", "BIBFETCH_SECRET_KEY", "BIBFETCH_ENDPOINT"})
        qunsetenv(name);
}

void TstPluginRoundTrip::cleanup()
{
    // A folder load makes the home the working folder; the servers of the
    // next test must not start in a removed one.
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    m_home.reset();
}

TfrmEntry *TstPluginRoundTrip::lookUp(std::unique_ptr<TfrmMain> &w, const QString &code)
{
    w = std::make_unique<TfrmMain>(m_paths, &m_prompts);
    w->show();
    auto *newEntry = w->findChild<QAction *>(u"mnuMainNew"_s);
    if (!newEntry)
        return nullptr;
    newEntry->trigger();
    TfrmEntry *e = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *candidate = qobject_cast<TfrmEntry *>(top); candidate && candidate->isVisible())
            e = candidate;
    if (!e)
        e = w->findChild<TfrmEntry *>();
    if (!e || !QTest::qWaitForWindowActive(e))
        return nullptr;
    auto *isbn = e->findChild<QLineEdit *>(u"txtISBN"_s);
    isbn->setFocus();
    QTest::keyClicks(isbn, code);
    QTest::keyClick(isbn, Qt::Key_Return);
    if (!e->lookupThread())
        return nullptr;
    if (!QTest::qWaitFor([e] { return !e->lookupThread(); }, 30000))
        return nullptr;
    return e;
}

QString TstPluginRoundTrip::text(TfrmEntry *e, int item)
{
    QWidget *c = e->control(item);
    if (auto *line = qobject_cast<QLineEdit *>(c))
        return line->text();
    if (auto *combo = qobject_cast<QComboBox *>(c))
        return combo->currentText();
    if (auto *memo = qobject_cast<QPlainTextEdit *>(c))
        return memo->toPlainText();
    return u"<no control for item %1>"_s.arg(item);
}

void TstPluginRoundTrip::ndlfetchFillsTheEntryWindowOfANewUser()
{
    // Both delivered plug-ins, as an installation has them; no lookup list yet.
    install(u"ndlfetch"_s);
    install(u"bibfetch"_s);
    QVERIFY(!QFile::exists(dataDir() + u"/DownloadDll.dat"_s));

    QTemporaryDir served;
    const QString from = kTestData + u"/open-lookup/"_s;
    QVERIFY(QFile::copy(from + u"ndl_sru_dcndl_isbn_9784797350999_2025-05.xml"_s,
                        served.filePath(u"sru-9784797350999.xml"_s)));
    QVERIFY(QFile::copy(from + u"ndl_sru_dcndl_isbn_9780007264551_notfound_2025-05.xml"_s,
                        served.filePath(u"sru-notfound.xml"_s)));
    // Another book's openBD record stands in for the C-code and description.
    QVERIFY(QFile::copy(from + u"openbd_onix_only_isbn_9784797386295.json"_s,
                        served.filePath(u"openbd-9784797350999.json"_s)));
    QFile thumb(served.filePath(u"thumb-9784797350999.jpg"_s));
    QVERIFY(thumb.open(QIODevice::WriteOnly));
    thumb.write(coverJpeg());
    thumb.close();
    LocalServer server;
    QVERIFY(server.start({QStringLiteral(KORVEL_NDL_SERVER), served.path(), served.filePath(u"port"_s),
                          served.filePath(u"requests.log"_s)},
                         served.filePath(u"port"_s)));
    const QByteArray base = "http://127.0.0.1:" + QByteArray::number(server.port());
    qputenv("NDLFETCH_SRU_URL", base + "/sru");
    qputenv("NDLFETCH_OPENBD_URL", base + "/openbd");
    qputenv("NDLFETCH_THUMBNAIL_URL", base + "/thumbnail/{isbn}.jpg");
    const auto unset = qScopeGuard([] {
        qunsetenv("NDLFETCH_SRU_URL");
        qunsetenv("NDLFETCH_OPENBD_URL");
        qunsetenv("NDLFETCH_THUMBNAIL_URL");
    });

    std::unique_ptr<TfrmMain> w;
    TfrmEntry *e = lookUp(w, u"9784797350999"_s);
    QVERIFY(e);
    // The folder was given the lookup list: ndlfetch first, then bibfetch.
    const QList<PluginPriorityEntry> seeded = readPluginPriority(dataDir());
    QCOMPARE(seeded.size(), 2);
    QVERIFY(seeded[0].filePath.startsWith(u"ndlfetch"_s));
    QVERIFY(seeded[1].filePath.startsWith(u"bibfetch"_s));

    const QList<std::pair<int, QString>> expected = {
        {ISBN, u"9784797350999"_s},
        {Title, u"暗号技術入門"_s},
        {TitleKana, u"ｱﾝｺﾞｳｷﾞｼﾞｭﾂﾆｭｳﾓﾝ"_s},
        {SubTitle, u"秘密の国のアリス"_s},
        {Author1, u"結城浩"_s},
        {Author1Kana, u"ﾕｳｷﾋﾛｼ"_s},
        {Kind, u"総記"_s},
        {Publication, u"ソフトバンククリエイティブ"_s},
        {Size, u"21cm"_s},
        {Price, u"3000"_s},
        {FirstY, u"2008"_s},
        {FirstY + 1, u"12"_s},
        {Edition, u"新版"_s},
        {Page, u"404"_s},
    };
    for (const auto &[item, value] : expected)
        QVERIFY2(text(e, item) == value, qPrintable(u"item %1: %2"_s.arg(item).arg(text(e, item))));
    QVERIFY2(text(e, KindCD).startsWith(u"0055"_s), qPrintable(text(e, KindCD)));
    QCOMPARE(text(e, FrontCover), QString::fromLatin1(base + "/thumbnail/9784797350999.jpg"));
    QCOMPARE(text(e, Link), u"https://ndlsearch.ndl.go.jp/books/R100000002-I000009899346"_s);
    QCOMPARE(m_prompts.texts(), QStringList());

    QTest::qWait(300); // let the cover arrive before the picture is taken
    saveShot(e, u"entry-ndlfetch"_s);
    if (auto *tabs = e->findChild<QTabWidget *>(u"PageControlEntry"_s)) {
        // Price, dates, pages and the cover are on the second page.
        tabs->setCurrentIndex(1);
        QTest::qWait(100);
        saveShot(e, u"entry-ndlfetch-details"_s);
        tabs->setCurrentIndex(0);
    }

    // A code NDL does not know fills nothing; the code stays as typed.
    auto *isbn = e->findChild<QLineEdit *>(u"txtISBN"_s);
    e->findChild<QLineEdit *>(u"txtTitle"_s)->clear();
    isbn->setText(u"9780007264551"_s);
    QTest::keyClick(isbn, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!e->lookupThread(), 30000);
    QCOMPARE(e->findChild<QLineEdit *>(u"txtTitle"_s)->text(), QString());
    QCOMPARE(isbn->text(), u"9780007264551"_s);
}

void TstPluginRoundTrip::bibfetchFillsTheEntryWindow()
{
    // Only bibfetch installed: the seeded list holds it alone.
    install(u"bibfetch"_s);
    QTemporaryDir dir;
    const QString cert = dir.filePath(u"cert.pem"_s), key = dir.filePath(u"key.pem"_s);
    QProcess openssl;
    openssl.start(u"openssl"_s, {u"req"_s, u"-x509"_s, u"-newkey"_s, u"rsa:2048"_s, u"-nodes"_s, u"-days"_s, u"1"_s,
                                 u"-subj"_s, u"/CN=127.0.0.1"_s, u"-addext"_s, u"subjectAltName=IP:127.0.0.1"_s,
                                 u"-keyout"_s, key, u"-out"_s, cert});
    QVERIFY(openssl.waitForFinished(60000));
    QCOMPARE(openssl.exitCode(), 0);
    const char *accessKey = "AKIDEXAMPLE000000000";
    const char *secretKey = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";
    QJsonObject config{
        {u"cert"_s, cert},
        {u"key"_s, key},
        {u"access_key"_s, QString::fromLatin1(accessKey)},
        {u"secret_key"_s, QString::fromLatin1(secretKey)},
        {u"port_file"_s, dir.filePath(u"port"_s)},
        {u"log"_s, dir.filePath(u"requests.log"_s)},
        {u"answers"_s,
         QJsonObject{{u"4000000004"_s,
                      QJsonArray{200, kTestData + u"/paapi5/sample-response.jp-book.SYNTHETIC.json"_s}}}},
    };
    QFile configFile(dir.filePath(u"config.json"_s));
    QVERIFY(configFile.open(QIODevice::WriteOnly));
    configFile.write(QJsonDocument(config).toJson());
    configFile.close();
    LocalServer server;
    QVERIFY(server.start({QStringLiteral(KORVEL_PAAPI_SERVER), configFile.fileName()}, dir.filePath(u"port"_s)));
    qputenv("BIBFETCH_ACCESS_KEY", accessKey);
    qputenv("BIBFETCH_SECRET_KEY", secretKey);
    qputenv("BIBFETCH_PARTNER_TAG", "korvel-22");
    qputenv("BIBFETCH_ENDPOINT", "https://127.0.0.1:" + QByteArray::number(server.port()));
    qputenv("BIBFETCH_CA_FILE", QFile::encodeName(cert));
    const auto unset = qScopeGuard([] {
        for (const char *name : {"BIBFETCH_ACCESS_KEY", "BIBFETCH_SECRET_KEY", "BIBFETCH_PARTNER_TAG",
                                 "BIBFETCH_ENDPOINT", "BIBFETCH_CA_FILE"})
            qunsetenv(name);
    });

    // The answer's cover is on the service's image host: a cached copy
    // keeps the window from fetching it.
    QDir().mkpath(m_paths.homeDir + u"/ImageCache"_s);
    QFile cached(m_paths.homeDir + u"/ImageCache/9784000000000.jpg"_s);
    QVERIFY(cached.open(QIODevice::WriteOnly));
    cached.write(coverJpeg());
    cached.close();

    std::unique_ptr<TfrmMain> w;
    TfrmEntry *e = lookUp(w, u"9784000000000"_s);
    QVERIFY(e);
    const QList<PluginPriorityEntry> seeded = readPluginPriority(dataDir());
    QCOMPARE(seeded.size(), 1);
    QVERIFY(seeded[0].filePath.startsWith(u"bibfetch"_s));

    const QList<std::pair<int, QString>> expected = {
        {ISBN, u"9784000000000"_s},
        {Title, u"サンプル書名"_s},
        {Author1, u"山田 太郎"_s},
        {Publication, u"サンプル出版"_s},
        {Size, u"単行本"_s},
        {Price, u"1540"_s},
        {FrontCover, u"https://m.media-amazon.com/images/I/00000000000._SL500_.jpg"_s},
    };
    for (const auto &[item, value] : expected)
        QVERIFY2(text(e, item) == value, qPrintable(u"item %1: %2"_s.arg(item).arg(text(e, item))));
    QCOMPARE(m_prompts.texts(), QStringList());

    // The one request the service saw carried a signature it accepted.
    QFile log(dir.filePath(u"requests.log"_s));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> requests = log.readAll().trimmed().split('\n');
    QCOMPARE(requests.size(), 1);
    saveShot(e, u"entry-bibfetch"_s);
}

QTEST_MAIN(TstPluginRoundTrip)
#include "tst_pluginroundtrip.moc"
