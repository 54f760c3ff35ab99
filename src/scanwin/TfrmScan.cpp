/*
 * Runs the camera scan dialog. It holds a camera and resolution chooser, the ScanView, a status
 * line and, in bulk mode, a list of the codes read. The camera, video files and the view share one
 * QVideoSink, which the FramePipeline reads. Each code the pipeline takes reaches take, which in
 * entry mode delivers one code and closes the dialog, and in bulk mode lists it. Files are read in
 * turn through nextFile with the camera stopped, and filesMaybeDone restarts the camera once the
 * queue, the player and the pipeline are all idle.
 */
#include "TfrmScan.h"

#include "MediaScan.h"
#include "ScanView.h"

#include <QApplication>
#include <QCamera>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace korvel::scan {

namespace {

QString sizeText(QSize s) { return QString::number(s.width()) + QStringLiteral(" × ") + QString::number(s.height()); }

const QString kAimText = QStringLiteral("本の裏表紙のバーコード（2段とも）を枠に入れてください");

} // namespace

TfrmScan::TfrmScan(ScanMode mode, const QString &programIni, QWidget *parent)
    : QDialog(parent), m_mode(mode), m_programIni(programIni)
{
    setObjectName(QStringLiteral("frmScan"));
    setWindowTitle(QStringLiteral("カメラで読み取り"));
    // With no ini path, no choice is read here and storeChoice writes none.
    if (!m_programIni.isEmpty())
        m_choice = readCameraChoice(m_programIni);

    m_cameras = new QComboBox(this);
    m_cameras->setObjectName(QStringLiteral("cboCamera"));
    m_cameras->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_resolutions = new QComboBox(this);
    m_resolutions->setObjectName(QStringLiteral("cboResolution"));
    auto *cameraLabel = new QLabel(QStringLiteral("カメラ(&C):"), this);
    cameraLabel->setBuddy(m_cameras);
    auto *resolutionLabel = new QLabel(QStringLiteral("解像度(&R):"), this);
    resolutionLabel->setBuddy(m_resolutions);
    auto *top = new QHBoxLayout;
    top->addWidget(cameraLabel);
    top->addWidget(m_cameras, 1);
    top->addSpacing(12);
    top->addWidget(resolutionLabel);
    top->addWidget(m_resolutions);

    m_view = new ScanView(this);
    m_status = new QLabel(kAimText, this);
    m_status->setObjectName(QStringLiteral("lblScanStatus"));

    auto *middle = new QHBoxLayout;
    middle->addWidget(m_view, 1);
    // Only bulk mode has the list, so m_list is used only in that mode.
    if (m_mode == ScanMode::Bulk) {
        auto *side = new QVBoxLayout;
        auto *listLabel = new QLabel(QStringLiteral("読み取ったコード(&L):"), this);
        m_list = new QListWidget(this);
        m_list->setObjectName(QStringLiteral("lstScanned"));
        m_list->setFixedWidth(230);
        listLabel->setBuddy(m_list);
        side->addWidget(listLabel);
        side->addWidget(m_list, 1);
        middle->addLayout(side);
    }

    m_btnFiles = new QPushButton(QStringLiteral("写真・動画から読み取り(&P)..."), this);
    m_btnFiles->setObjectName(QStringLiteral("btnScanFiles"));
    m_btnFiles->setAutoDefault(false);
    connect(m_btnFiles, &QPushButton::clicked, this, &TfrmScan::chooseFiles);
    auto *close = new QPushButton(QStringLiteral("閉じる"), this);
    close->setObjectName(QStringLiteral("btnScanClose"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_btnFiles);
    bottom->addStretch();
    bottom->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle, 1);
    layout->addWidget(m_status);
    layout->addLayout(bottom);
    resize(m_mode == ScanMode::Bulk ? 900 : 700, 560);

    // One sink for every source: the camera, a video file, and the view.
    m_session.setVideoSink(&m_sink);
    m_pipeline.attach(&m_sink);
    connect(&m_sink, &QVideoSink::videoFrameChanged, m_view, &ScanView::showFrame);
    connect(&m_pipeline, &FramePipeline::frameRead, m_view, &ScanView::markBooks);
    connect(&m_pipeline, &FramePipeline::codeTaken, this, &TfrmScan::take);
    connect(&m_pipeline, &FramePipeline::idle, this, &TfrmScan::filesMaybeDone);

    // fillCameras fills both boxes under signal blockers and before these connections, so filling
    // starts no camera and stores no choice.
    fillCameras();
    connect(m_cameras, &QComboBox::currentIndexChanged, this, &TfrmScan::cameraChosen);
    // A new resolution is applied to a running camera at once and stored.
    connect(m_resolutions, &QComboBox::currentIndexChanged, this, [this] {
        applyFormat();
        storeChoice();
    });
}

TfrmScan::~TfrmScan()
{
    // The pipeline is detached before the player and the camera stop.
    m_pipeline.attach(nullptr);
    if (m_player)
        m_player->stop();
    if (m_camera)
        m_camera->stop();
}

bool TfrmScan::hasCamera() { return !QMediaDevices::videoInputs().isEmpty(); }

void TfrmScan::fillCameras()
{
    const QSignalBlocker block(m_cameras);
    m_cameras->clear();
    const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
    for (const QCameraDevice &d : devices)
        m_cameras->addItem(d.description(), d.id());
    // A placeholder entry, with both boxes disabled. storeChoice skips a disabled box, so the
    // placeholder never overwrites the stored choice.
    if (devices.isEmpty()) {
        m_cameras->addItem(QStringLiteral("（カメラがありません）"));
        m_cameras->setEnabled(false);
        m_resolutions->setEnabled(false);
        m_view->setMessage(QStringLiteral("カメラが見つかりません。\n「写真・動画から読み取り」で写真や動画のバーコードを読み取れます。"));
        return;
    }
    // The stored id is matched as bytes, as it was added. Otherwise the system default is used,
    // else the first camera.
    const int stored = m_cameras->findData(m_choice.cameraId.toUtf8());
    const int preferred = stored >= 0 ? stored : std::max(0, m_cameras->findData(QMediaDevices::defaultVideoInput().id()));
    m_cameras->setCurrentIndex(preferred);
    fillResolutions();
}

QCameraDevice TfrmScan::chosenCamera() const
{
    // The device is looked up again in the current list, so a camera unplugged since filling gives
    // a null device.
    const QByteArray id = m_cameras->currentData().toByteArray();
    for (const QCameraDevice &d : QMediaDevices::videoInputs())
        if (d.id() == id)
            return d;
    return {};
}

void TfrmScan::fillResolutions()
{
    const QSignalBlocker block(m_resolutions);
    m_resolutions->clear();
    QList<QSize> sizes;
    // Distinct sizes, largest area first. The area is computed in qint64 so large sizes can't
    // overflow.
    for (const QCameraFormat &f : chosenCamera().videoFormats())
        if (!sizes.contains(f.resolution()))
            sizes.append(f.resolution());
    std::sort(sizes.begin(), sizes.end(),
              [](QSize a, QSize b) { return qint64(a.width()) * a.height() > qint64(b.width()) * b.height(); });
    // The invalid size of 標準 stands for the camera's default format.
    m_resolutions->addItem(QStringLiteral("標準"), QSize());
    for (QSize s : std::as_const(sizes))
        m_resolutions->addItem(sizeText(s), s);
    // 1280 × 720 reads a book's barcodes at arm's length and decodes fast.
    int pick = m_resolutions->findData(m_choice.resolution);
    // A stored size the camera doesn't offer, or an invalid one, picks 1280 × 720 when offered,
    // else 標準 at index 0.
    if (pick < 0 || !m_choice.resolution.isValid())
        pick = std::max(0, m_resolutions->findData(QSize(1280, 720)));
    m_resolutions->setCurrentIndex(pick);
    m_resolutions->setEnabled(true);
}

void TfrmScan::cameraChosen()
{
    fillResolutions();
    storeChoice();
    // The camera restarts only if one was running: a new QCamera for the new device.
    if (m_camera) {
        m_camera->stop();
        m_camera.reset();
        startCamera();
    }
}

void TfrmScan::applyFormat()
{
    if (!m_camera)
        return;
    // Of the formats of the wanted size, the one with the highest frame rate is used. For 標準 none
    // matches and a null format is set.
    const QSize want = m_resolutions->currentData().toSize();
    QCameraFormat best;
    for (const QCameraFormat &f : chosenCamera().videoFormats())
        if (f.resolution() == want && (best.isNull() || f.maxFrameRate() > best.maxFrameRate()))
            best = f;
    m_camera->setCameraFormat(best);
}

void TfrmScan::storeChoice()
{
    // With no camera the boxes are disabled and nothing is stored.
    if (!m_cameras->isEnabled())
        return;
    m_choice.cameraId = QString::fromUtf8(m_cameras->currentData().toByteArray());
    m_choice.resolution = m_resolutions->currentData().toSize();
    if (!m_programIni.isEmpty())
        writeCameraChoice(m_programIni, m_choice);
}

bool TfrmScan::startCamera()
{
    const QCameraDevice device = chosenCamera();
    if (device.isNull()) {
        m_status->setText(QStringLiteral("カメラが見つかりません。写真・動画から読み取れます"));
        return false;
    }
    // Replacing the unique pointer deletes any earlier camera. Its errors show on the status line.
    m_camera = std::make_unique<QCamera>(device);
    connect(m_camera.get(), &QCamera::errorOccurred, this, [this](QCamera::Error, const QString &text) {
        m_status->setText(QStringLiteral("カメラを使えません: ") + text);
    });
    m_session.setCamera(m_camera.get());
    // applyFormat needs m_camera set and runs before start, so the camera starts in the chosen
    // format.
    applyFormat();
    m_camera->start();
    m_status->setText(kAimText);
    return true;
}

bool TfrmScan::playingFile() const { return m_player && m_player->playbackState() != QMediaPlayer::StoppedState; }

void TfrmScan::chooseFiles()
{
    auto *dialog = new QFileDialog(this, QStringLiteral("写真・動画から読み取り"));
    dialog->setObjectName(QStringLiteral("dlgScanFiles"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // Several files at once; the dialog deletes itself when closed and reports through
    // filesSelected.
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilters({QStringLiteral("写真・動画 (*.jpg *.jpeg *.png *.heic *.heif *.bmp *.webp *.tif *.tiff "
                                           "*.mp4 *.mov *.avi *.mkv *.webm *.m4v)"),
                            QStringLiteral("すべてのファイル (*)")});
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::filesSelected, this, &TfrmScan::readFiles);
    dialog->open();
}

void TfrmScan::readFiles(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    m_files += paths;
    // Paths join the queue. nextFile runs when no batch was running, or when the running one has
    // nothing playing and nothing decoding; a playing video reaches the new paths at its end.
    const bool running = m_readingFiles;
    m_readingFiles = true;
    if (!running || (!playingFile() && !m_pipeline.busy()))
        nextFile();
}

void TfrmScan::nextFile()
{
    // Pictures are submitted one after another, since the pipeline queues them. A video ends the
    // loop until its end of media calls nextFile again.
    while (!m_files.isEmpty() && !playingFile()) {
        const QString path = m_files.takeFirst();
        if (isVideoFile(path)) {
            // The camera stops so the sink shows only the file.
            if (m_camera)
                m_camera->stop();
            // The player is created once and reused for every later video.
            if (!m_player) {
                m_player = new QMediaPlayer(this);
                m_player->setVideoSink(&m_sink);
                connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
                    if (s == QMediaPlayer::EndOfMedia || s == QMediaPlayer::InvalidMedia) {
                        if (s == QMediaPlayer::InvalidMedia)
                            m_status->setText(QStringLiteral("動画を再生できません: ") + m_player->errorString());
                        m_player->stop();
                        // finish takes the video's waiting ISBNs alone before the next file
                        // starts.
                        m_pipeline.finish();
                        nextFile();
                    }
                });
            }
            m_status->setText(QStringLiteral("動画を読み取っています: ") + QFileInfo(path).fileName());
            m_player->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
            m_player->play();
            return;
        }
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QImage picture = reader.read();
        // An unreadable picture is reported and skipped.
        if (picture.isNull()) {
            m_status->setText(QStringLiteral("読み込めません: ") + QFileInfo(path).fileName());
            continue;
        }
        if (m_camera)
            m_camera->stop();
        m_view->showPicture(picture);
        m_pipeline.submitPicture(picture);
    }
    // When nothing remains busy this ends the batch now; otherwise the pipeline's idle calls it
    // again.
    filesMaybeDone();
}

void TfrmScan::filesMaybeDone()
{
    // The batch ends only with no file queued, no video playing and no job running.
    if (!m_readingFiles || !m_files.isEmpty() || playingFile() || m_pipeline.busy())
        return;
    m_readingFiles = false;
    emit filesDone();
    // The camera restarts only if it existed before the files.
    if (m_camera)
        m_camera->start();
}

void TfrmScan::take(const QString &code)
{
    // Entry mode delivers only the first code; later ones from the pipeline are ignored.
    if (m_mode == ScanMode::Entry && m_delivered)
        return;
    m_delivered = true;
    m_taken.append(code);
    QApplication::beep();
    emit codeTaken(code);
    if (m_mode == ScanMode::Entry) {
        // The code is delivered at once; the dialog stays a moment so the
        // outline of what was read is seen.
        m_status->setText(QStringLiteral("読み取りました: ") + code);
        // Detaching stops further reading; the dialog is accepted 350 ms later.
        m_pipeline.attach(nullptr);
        QTimer::singleShot(350, this, &QDialog::accept);
        return;
    }
    m_list->addItem(code);
    m_list->scrollToBottom();
    // The count is the number of codes taken in this dialog.
    m_status->setText(QStringLiteral("読み取りました: ") + code + QStringLiteral("（") + QString::number(m_taken.size())
                      + QStringLiteral("冊）"));
}

QPushButton *addScanButton(QWidget *parent, std::function<void(const QString &code)> onCode, ScanMode mode,
                           const QString &programIni)
{
    auto *button = new QPushButton(QStringLiteral("読取"), parent);
    button->setObjectName(QStringLiteral("btnScan"));
    button->setToolTip(QStringLiteral("カメラで読み取り"));
    button->setAutoDefault(false);
    // Each click opens a new dialog owned by the button's window and deleted when closed. Without
    // a camera, the user is asked first, and the file chooser opens in place of the camera.
    QObject::connect(button, &QPushButton::clicked, button, [button, onCode, mode, programIni] {
        QWidget *owner = button->window();
        const bool camera = TfrmScan::hasCamera();
        if (!camera
            && QMessageBox::question(owner, QStringLiteral("カメラで読み取り"),
                                     QStringLiteral("カメラが見つかりません。\n写真・動画ファイルのバーコードを読み取りますか？"))
                   != QMessageBox::Yes)
            return;
        auto *dialog = new TfrmScan(mode, programIni, owner);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // The callback runs in the button's context, so it stops once the button is gone.
        QObject::connect(dialog, &TfrmScan::codeTaken, button, [onCode](const QString &code) {
            if (onCode)
                onCode(code);
        });
        // The dialog is opened first; the camera or the file chooser starts after it is shown.
        dialog->open();
        if (camera)
            dialog->startCamera();
        else
            dialog->chooseFiles();
    });
    return button;
}

} // namespace korvel::scan
