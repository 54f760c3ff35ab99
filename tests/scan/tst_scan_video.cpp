// The frame pipeline fed by a video file played by QMediaPlayer into the
// video sink the camera uses, and the scan dialog around it.
#include "BookBacks.h"
#include "MediaScan.h"
#include "ScanView.h"
#include "TfrmScan.h"

#include <QApplication>
#include <QFileDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace korvel::scan;
using namespace scantest;

class TestScanVideo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pipelineReadsAVideoThroughTheSink();
    void bulkDialogTakesEachBookOfTheVideo();
    void entryButtonWithoutCameraReadsAPhotoAndCloses();

private:
    QTemporaryDir m_dir;
    QString m_video;
    // Book A comes back after B, so its 26 digits are expected twice; B shows only its ISBN.
    const QStringList m_expected{kIsbnA + kSecondA, kIsbnB, kIsbnA + kSecondA};
};

void TestScanVideo::initTestCase()
{
    // The video is made once and shared by the tests below.
    m_video = m_dir.filePath(QStringLiteral("session.avi"));
    const QString error = makeVideo(scanSessionFrames(kIsbnA, kSecondA, kIsbnB), m_video, 10);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestScanVideo::pipelineReadsAVideoThroughTheSink()
{
    const FileCodes read = readVideoFile(m_video);
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    QVERIFY2(read.codes == m_expected, qPrintable(read.codes.join(u' ')));
}

void TestScanVideo::bulkDialogTakesEachBookOfTheVideo()
{
    QTemporaryDir home;
    // The settings path lies in a fresh temporary directory, so no settings outside the test are
    // read or written.
    TfrmScan dialog(ScanMode::Bulk, home.filePath(QStringLiteral("Setting.ini")));
    QSignalSpy taken(&dialog, &TfrmScan::codeTaken);
    QSignalSpy done(&dialog, &TfrmScan::filesDone);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QString shot = qEnvironmentVariable("KORVEL_SCAN_SHOT");
    bool shotTaken = false;
    // If KORVEL_SCAN_SHOT names a file, one picture of the dialog is saved there 60 ms after the
    // first code is taken. shotTaken keeps later codes from saving another.
    connect(&dialog, &TfrmScan::codeTaken, this, [&] {
        // The moment a book is taken its outline is on the view.
        if (shot.isEmpty() || shotTaken)
            return;
        shotTaken = true;
        QTimer::singleShot(60, this, [&] {
            // The offscreen platform has no screen to grab, so the widget renders itself there;
            // elsewhere the whole screen is grabbed.
            const QPixmap p = QGuiApplication::platformName() == u"offscreen"
                                  ? dialog.grab()
                                  : dialog.screen()->grabWindow(0);
            p.save(shot);
        });
    });
    dialog.readFiles({m_video});
    // Playback has already begun by the time readFiles returns.
    QVERIFY(dialog.playingFile());
    QVERIFY(done.wait(60000));
    QStringList codes;
    for (const QList<QVariant> &args : std::as_const(taken))
        codes << args.at(0).toString();
    QCOMPARE(codes, m_expected);
    auto *list = dialog.findChild<QListWidget *>(QStringLiteral("lstScanned"));
    // The list holds one entry per code taken.
    QCOMPARE(list->count(), 3);
    QVERIFY(dialog.pipeline()->framesDecoded() > 10);
    // In Bulk mode the dialog stays open after the files are done.
    QVERIFY(dialog.isVisible());
}

void TestScanVideo::entryButtonWithoutCameraReadsAPhotoAndCloses()
{
    // With a camera present, the button makes no offer to read a photo, so there is nothing to
    // check.
    if (TfrmScan::hasCamera())
        QSKIP("this computer has a camera: the photo offer is not made");
    const QString photo = m_dir.filePath(QStringLiteral("back.jpg"));
    QVERIFY(spoil(bookBack(kIsbnA, kSecondA), {.angle = 10, .scale = 0.7, .noise = 8}).save(photo, "JPG", 80));

    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    QStringList got;
    QPushButton *button = addScanButton(&host, [&](const QString &code) { got << code; }, ScanMode::Entry, {});
    layout->addWidget(button);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));

    // This is queued before the click. The message box runs its own event loop, where this
    // callback finds the box, checks that it reports no camera and answers Yes.
    QTimer::singleShot(0, this, [] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        QVERIFY(box->text().contains(QStringLiteral("カメラが見つかりません")));
        box->button(QMessageBox::Yes)->click();
    });
    button->click();
    auto *dialog = host.findChild<TfrmScan *>();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    // A QPointer becomes null if the file dialog is destroyed, instead of being left dangling.
    QPointer<QFileDialog> files = dialog->findChild<QFileDialog *>(QStringLiteral("dlgScanFiles"));
    QVERIFY(files);
    QTRY_VERIFY(files->isVisible());
    files->selectFile(photo);
    QMetaObject::invokeMethod(files, "accept");
    QTRY_COMPARE(got, QStringList{kIsbnA + kSecondA});
    // The first book closes the dialog (and it deletes itself).
    QTRY_VERIFY(!host.findChild<TfrmScan *>());
}

QTEST_MAIN(TestScanVideo)
#include "tst_scan_video.moc"
