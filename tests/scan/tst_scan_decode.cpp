// Reading book barcodes from pictures, pairing a book's two codes, and the
// rules that turn the readings of successive frames into codes.
#include "BarcodeReader.h"
#include "BookBacks.h"
#include "FramePipeline.h"
#include "IniFile.h"
#include "ScanCodes.h"
#include "ScanSettings.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace korvel::scan;
using namespace scantest;

namespace {

QStringList joined(const FrameBooks &f)
{
    QStringList out;
    for (const FrameBooks::Book &b : f.books)
        out << b.joined();
    return out;
}

FrameBooks frameOf(QStringList books, QStringList loneSeconds = {})
{
    FrameBooks f;
    for (const QString &b : books)
        f.books.append({b.left(13), b.mid(13), {}});
    f.loneSeconds = loneSeconds;
    return f;
}

} // namespace

class TestScanDecode : public QObject {
    Q_OBJECT
private slots:
    void classifiesWithTheProgramsCodeCheck_data();
    void classifiesWithTheProgramsCodeCheck();
    void readsBookBacks_data();
    void readsBookBacks();
    void pairsEachSecondCodeWithItsOwnBook();
    void assemblesCodesOverFrames();
    void dropsFramesWhileTheWorkerIsBusy();
    void keepsTheCameraChoiceBesideOtherSettings();
};

void TestScanDecode::classifiesWithTheProgramsCodeCheck_data()
{
    QTest::addColumn<QString>("digits");
    QTest::addColumn<int>("kind");
    QTest::newRow("ISBN 978") << kIsbnA << int(CodeKind::Book);
    QTest::newRow("ISBN 979") << withCheck(QStringLiteral("979100000001")) << int(CodeKind::Book);
    QTest::newRow("JAN of an article") << kJan << int(CodeKind::Book);
    QTest::newRow("second code") << kSecondA << int(CodeKind::Second);
    QString badSecond = kSecondA;
    badSecond[12] = QChar(u'0' + (kSecondA[12].digitValue() + 1) % 10);
    QTest::newRow("second code, wrong check digit") << badSecond << int(CodeKind::None);
    QString badIsbn = kIsbnA;
    badIsbn[12] = QChar(u'0' + (kIsbnA[12].digitValue() + 3) % 10);
    QTest::newRow("ISBN, wrong check digit") << badIsbn << int(CodeKind::None);
    QTest::newRow("twelve digits") << kIsbnA.left(12) << int(CodeKind::None);
    QTest::newRow("full-width digits") << QStringLiteral("９７８４０６１８２２９７０") << int(CodeKind::None);
    QTest::newRow("UPC read as EAN-13") << withCheck(QStringLiteral("003600029145")) << int(CodeKind::Book);
}

void TestScanDecode::classifiesWithTheProgramsCodeCheck()
{
    QFETCH(QString, digits);
    QFETCH(int, kind);
    QCOMPARE(int(classify(digits)), kind);
}

void TestScanDecode::readsBookBacks_data()
{
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QStringList>("books");
    const QImage both = bookBack(kIsbnA, kSecondA);
    const QString full = kIsbnA + kSecondA;
    QTest::newRow("flat, both codes") << spoil(both, {}) << QStringList{full};
    // ZXing 1.4's own downscaling aborted the program on this one.
    QTest::newRow("2.8 pixels a module") << spoil(both, {.scale = 1.4}) << QStringList{full};
    QTest::newRow("large photo, blurred")
        << spoil(onDesk({3000, 2000}, {{spoil(both, {.angle = 6, .scale = 3}), QPointF(1500, 900)}}), {.blur = 3, .noise = 6, .jpeg = 80})
        << QStringList{full};
    QTest::newRow("tilted 12°, small, blurred, noisy, JPEG")
        << spoil(both, {.angle = 12, .scale = 0.8, .blur = 1, .noise = 14, .jpeg = 60}) << QStringList{full};
    QTest::newRow("tilted -15°, JPEG") << spoil(both, {.angle = -15, .scale = 0.8, .jpeg = 70}) << QStringList{full};
    QTest::newRow("upside down, noisy, JPEG")
        << spoil(both, {.angle = 4, .noise = 10, .jpeg = 75, .upsideDown = true}) << QStringList{full};
    QTest::newRow("pale and blurred") << spoil(both, {.blur = 1, .contrast = 0.22, .jpeg = 85}) << QStringList{full};
    QTest::newRow("very pale, in shade") << spoil(both, {.angle = 5, .blur = 1, .noise = 3, .contrast = 0.12, .jpeg = 85}) << QStringList{full};
    QTest::newRow("turned a quarter") << spoil(both, {.angle = 90, .scale = 0.7}) << QStringList{full};
    QTest::newRow("in a 1280x720 frame")
        << onDesk({1280, 720}, {{spoil(both, {.angle = 7, .blur = 1, .noise = 8}), QPointF(800, 330)}})
        << QStringList{full};
    QTest::newRow("ISBN alone") << spoil(bookBack(kIsbnA, {}), {.angle = 5, .jpeg = 70}) << QStringList{kIsbnA};
    QTest::newRow("JAN of an article") << spoil(bookBack(kJan, {}), {.noise = 6}) << QStringList{kJan};
    QTest::newRow("second code alone is no book") << spoil(bookBack({}, kSecondA), {}) << QStringList{};
    QTest::newRow("no barcode") << spoil(noBarcode({900, 600}), {.noise = 6, .jpeg = 70}) << QStringList{};
}

void TestScanDecode::readsBookBacks()
{
    QFETCH(QImage, picture);
    QFETCH(QStringList, books);
    const FrameBooks read = readBooks(picture);
    if (qEnvironmentVariableIsSet("DUMPX")) picture.save(QStringLiteral("/tmp/h28_") + QString::fromLatin1(QTest::currentDataTag()).left(8).replace(u' ', u'_') + QStringLiteral(".png"));
    QCOMPARE(joined(read), books);
}

void TestScanDecode::pairsEachSecondCodeWithItsOwnBook()
{
    // Two books side by side, the right one upside down: a second code must
    // join the ISBN printed beside it, not the one read first.
    const QImage a = spoil(bookBack(kIsbnA, kSecondA, 2), {.angle = -6});
    const QImage b = spoil(bookBack(kIsbnB, kSecondB, 2), {.angle = 3, .upsideDown = true});
    const QImage desk = spoil(onDesk({1280, 720}, {{a, QPointF(330, 360)}, {b, QPointF(950, 380)}}), {.noise = 6, .jpeg = 80});
    const FrameBooks read = readBooks(desk);
    QStringList got = joined(read);
    got.sort();
    QCOMPARE(got, (QStringList{kIsbnA + kSecondA, kIsbnB + kSecondB}));
    QVERIFY(read.loneSeconds.isEmpty());
}

void TestScanDecode::assemblesCodesOverFrames()
{
    const QString fullA = kIsbnA + kSecondA;
    const qint64 wait = CodeAssembler::kSecondCodeWaitMs;
    {
        // An ISBN alone waits; its second code in a later frame of the
        // wait makes the 26 digits, and nothing else comes out.
        CodeAssembler a;
        QCOMPARE(a.addFrame(frameOf({kIsbnA}), 0), QStringList{});
        QCOMPARE(a.addFrame(frameOf({kIsbnA}), 300), QStringList{});
        QCOMPARE(a.addFrame(frameOf({fullA}), 600), QStringList{fullA});
        QCOMPARE(a.poll(5000), QStringList{});
    }
    {
        // Without it, the ISBN alone once the wait is over (not before).
        CodeAssembler a;
        a.addFrame(frameOf({kIsbnA}), 100);
        QCOMPARE(a.poll(100 + wait - 1), QStringList{});
        QCOMPARE(a.poll(100 + wait), QStringList{kIsbnA});
    }
    {
        // A second code read alone joins the ISBN of the frame right before.
        CodeAssembler a;
        a.addFrame(frameOf({kIsbnA}), 0);
        QCOMPARE(a.addFrame(frameOf({}, {kSecondA}), 40), QStringList{fullA});
    }
    {
        // ...but never an ISBN of an earlier frame: book A, then book B, then
        // a lone second code belongs to B at most.
        CodeAssembler a;
        a.addFrame(frameOf({kIsbnA}), 0);
        a.addFrame(frameOf({kIsbnB}), 40);
        QCOMPARE(a.addFrame(frameOf({}, {kSecondA}), 80), QStringList{kIsbnB + kSecondA});
        QCOMPARE(a.poll(80 + wait), QStringList{kIsbnA});
    }
    {
        // A frame with nothing read in between breaks the chain, and a frame
        // showing two ISBNs gives a lone second code to neither.
        CodeAssembler a;
        a.addFrame(frameOf({kIsbnA}), 0);
        a.addFrame(frameOf({}), 40);
        QCOMPARE(a.addFrame(frameOf({}, {kSecondA}), 80), QStringList{});
        a.addFrame(frameOf({kIsbnB, kIsbnA}), 120);
        QCOMPARE(a.addFrame(frameOf({}, {kSecondB}), 160), QStringList{});
        QCOMPARE(a.finish(), (QStringList{kIsbnA, kIsbnB}));
    }
    {
        // The same book in a row is taken once (also as ISBN after its 26
        // digits); another book in between lets it be taken again. A JAN
        // needs no wait.
        CodeAssembler a;
        QCOMPARE(a.addFrame(frameOf({fullA}), 0), QStringList{fullA});
        QCOMPARE(a.addFrame(frameOf({fullA}), 40), QStringList{});
        a.addFrame(frameOf({kIsbnA}), 80);
        QCOMPARE(a.poll(80 + wait), QStringList{});
        QCOMPARE(a.addFrame(frameOf({kJan}), 2000), QStringList{kJan});
        QCOMPARE(a.addFrame(frameOf({fullA}), 2040), QStringList{fullA});
    }
    {
        // An ISBN taken alone and still in view while the next book comes
        // is not taken again behind that book.
        CodeAssembler a;
        a.addFrame(frameOf({kIsbnB}), 0);
        QCOMPARE(a.addFrame(frameOf({kIsbnB}), wait), QStringList{kIsbnB});
        QCOMPARE(a.addFrame(frameOf({kIsbnB}), wait + 100), QStringList{});
        QCOMPARE(a.addFrame(frameOf({fullA}), wait + 500), QStringList{fullA});
        QCOMPARE(a.poll(10 * wait), QStringList{});
        QCOMPARE(a.finish(), QStringList{});
    }
}

void TestScanDecode::dropsFramesWhileTheWorkerIsBusy()
{
    // Frames arriving faster than they decode are dropped on arrival, so the
    // thread that shows them never waits; pictures are never dropped.
    const QImage frame = onDesk({1280, 720}, {{bookBack(kIsbnA, kSecondA), QPointF(640, 360)}});
    const QVideoFrame video(QVideoFrameFormat(frame.size(), QVideoFrameFormat::Format_BGRX8888));
    FramePipeline pipeline;
    QSignalSpy taken(&pipeline, &FramePipeline::codeTaken);
    QSignalSpy idle(&pipeline, &FramePipeline::idle);
    pipeline.submitPicture(frame);
    for (int i = 0; i < 20; ++i)
        pipeline.submitFrame(video);
    pipeline.submitPicture(spoil(bookBack(kIsbnB, kSecondB), {.angle = 8}));
    QCOMPARE(pipeline.framesDropped(), 20);
    QVERIFY(idle.wait(20000));
    QCOMPARE(pipeline.framesDecoded(), 2);
    QCOMPARE(taken.size(), 2);
    QCOMPARE(taken.at(0).at(0).toString(), kIsbnA + kSecondA);
    QCOMPARE(taken.at(1).at(0).toString(), kIsbnB + kSecondB);
}

void TestScanDecode::keepsTheCameraChoiceBesideOtherSettings()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Setting.ini"));
    korvel::IniFile before(ini);
    before.writeInteger(QStringLiteral("Main Setting"), QStringLiteral("Width"), 812);
    QVERIFY(before.save());
    const CameraChoice c{QStringLiteral("/dev/video2"), QSize(1280, 720)};
    QVERIFY(writeCameraChoice(ini, c));
    QCOMPARE(readCameraChoice(ini), c);
    QCOMPARE(korvel::IniFile(ini).readInteger(QStringLiteral("Main Setting"), QStringLiteral("Width"), 0), 812);
}

QTEST_MAIN(TestScanDecode)
#include "tst_scan_decode.moc"
