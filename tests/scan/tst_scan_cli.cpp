// korvelctl scan: pictures drawn by zint (an encoder other than the one the
// program reads with), a photo of them, a video, and the exit codes.
#include "BookBacks.h"

#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace scantest;

namespace {

// Holds the exit code of a normal exit, or -1 after a crash or a failed start, with both output
// streams decoded as UTF-8.
struct Run {
    int code = -1;
    QString out, err;
};

// Runs korvelctl scan with the given arguments from the directory KORVEL_BINARY_DIR names, waiting
// up to two minutes.
Run korvelctl(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(KORVEL_BINARY_DIR "/korvelctl"), QStringList{QStringLiteral("scan")} + args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Only the first twelve digits go to zint, so zint works out the check digit itself. Any nonzero
// return, including zint failing to start, gives a null image.
QImage zint(const QString &digits, const QString &dir)
{
    const QString file = dir + QStringLiteral("/zint_") + digits + QStringLiteral(".png");
    const int rc = QProcess::execute(QStringLiteral("zint"), {QStringLiteral("-b"), QStringLiteral("13"),
                                                             QStringLiteral("--scale=2"), QStringLiteral("-d"),
                                                             digits.left(12), QStringLiteral("-o"), file});
    return rc == 0 ? QImage(file) : QImage();
}

} // namespace

class TestScanCli : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void printsOneBookALineWithItsExitCode_data();
    void printsOneBookALineWithItsExitCode();

private:
    QTemporaryDir m_dir;
    QString file(const QString &name) const { return m_dir.filePath(name); }
};

void TestScanCli::initTestCase()
{
    // Every input file the data rows below name is made here once, inside m_dir.
    const QImage isbn = zint(kIsbnA, m_dir.path()), second = zint(kSecondA, m_dir.path());
    const QImage isbnB = zint(kIsbnB, m_dir.path()), jan = zint(kJan, m_dir.path());
    QVERIFY2(!isbn.isNull() && !second.isNull() && !isbnB.isNull() && !jan.isNull(), "zint drew no picture");
    // A photo of a back: both symbols on paper, turned, blurred, as JPEG.
    QImage back(std::max(isbn.width(), second.width()) + 80, isbn.height() + second.height() + 90,
                QImage::Format_RGB32);
    back.fill(QColor(240, 236, 226));
    {
        QPainter p(&back);
        p.drawImage(40, 30, isbn);
        p.drawImage(40, 60 + isbn.height(), second);
    }
    // The spoiled picture is saved as JPEG at quality 70, which is its only JPEG loss.
    QVERIFY(spoil(back, {.angle = -9, .scale = 1.4, .blur = 1, .noise = 10}).save(file("both.jpg"), "JPG", 70));
    // Angle 3 plus the upside-down turn makes 183 degrees.
    QVERIFY(spoil(back, {.angle = 3, .upsideDown = true}).save(file("both_upside_down.png")));
    QVERIFY(isbnB.save(file("isbn_only.png")));
    QVERIFY(jan.save(file("jan.png")));
    // This picture loses quality to JPEG twice: once inside spoil at quality 80, and again when
    // saved.
    QVERIFY(spoil(noBarcode({800, 500}), {.jpeg = 80}).save(file("nothing.jpg"), "JPG"));
    const QString error = makeVideo(scanSessionFrames(kIsbnA, kSecondA, kIsbnB), file("session.avi"), 10);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestScanCli::printsOneBookALineWithItsExitCode_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    // A book with both codes prints as one line of 26 digits.
    const QString both = kIsbnA + kSecondA + u'\n';
    QTest::newRow("both barcodes: 26 digits") << QStringList{"both.jpg"} << 0 << both;
    QTest::newRow("upside down") << QStringList{"both_upside_down.png"} << 0 << both;
    QTest::newRow("ISBN alone, JAN, in order") << QStringList{"isbn_only.png", "jan.png"} << 0
                                               << kIsbnB + u'\n' + kJan + u'\n';
    // The video shows A, then B, then A again, with empty desk frames between them, so A is
    // printed twice.
    QTest::newRow("video: each book") << QStringList{"session.avi"} << 0 << both + kIsbnB + u'\n' + both;
    QTest::newRow("no barcode: exit 4") << QStringList{"nothing.jpg"} << 4 << QString();
    // The missing file makes the exit code 1 while the readable file is still printed, and
    // standard error must name the missing file.
    QTest::newRow("a missing file: exit 1, the rest still read")
        << QStringList{"missing.jpg", "isbn_only.png"} << 1 << kIsbnB + u'\n';
    QTest::newRow("no file: exit 2") << QStringList{} << 2 << QString();
}

void TestScanCli::printsOneBookALineWithItsExitCode()
{
    QFETCH(QStringList, files);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QStringList paths;
    for (const QString &f : files)
        paths << file(f);
    const Run r = korvelctl(paths);
    QCOMPARE(r.out, out);
    // A wrong exit code is reported together with standard error.
    QVERIFY2(r.code == exitCode, qPrintable(QString::number(r.code) + u' ' + r.err));
    if (exitCode == 1)
        QVERIFY(r.err.contains(QStringLiteral("missing.jpg")));
}

QTEST_MAIN(TestScanCli)
#include "tst_scan_cli.moc"
