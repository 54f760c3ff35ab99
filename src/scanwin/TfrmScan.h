#pragma once
// 「カメラで読み取り」: book barcodes read from the live picture of a camera,
// from photos or from a video file, through one frame pipeline. In entry mode
// the first book's code is delivered and the dialog closes; in bulk mode it
// keeps reading and delivers each new book.
#include "FramePipeline.h"
#include "ScanSettings.h"

#include <QCameraDevice>
#include <QDialog>
#include <QMediaCaptureSession>
#include <QVideoSink>
#include <functional>
#include <memory>

class QCamera;
class QComboBox;
class QLabel;
class QListWidget;
class QMediaPlayer;
class QPushButton;
class QWidget;

namespace korvel::scan {

class ScanView;

enum class ScanMode { Entry, Bulk };

class TfrmScan : public QDialog {
    Q_OBJECT
public:
    // `programIni` keeps the camera and its resolution (none when empty).
    TfrmScan(ScanMode mode, const QString &programIni, QWidget *parent = nullptr);
    ~TfrmScan() override;

    // Starts the chosen camera; false (and a message in the view) when the
    // computer has none.
    bool startCamera();
    static bool hasCamera();
    // Reads photos and video files, in order, through the pipeline. Videos
    // play into the camera's sink (the camera pauses meanwhile).
    void readFiles(const QStringList &paths);
    // The file chooser of 「写真・動画から読み取り」 (non-native, window-modal).
    void chooseFiles();

    QVideoSink *videoSink() { return &m_sink; }
    FramePipeline *pipeline() { return &m_pipeline; }
    ScanView *view() const { return m_view; }
    QStringList taken() const { return m_taken; }
    bool playingFile() const;

signals:
    void codeTaken(const QString &code);
    // All files given to readFiles were read.
    void filesDone();

private:
    void fillCameras();
    void fillResolutions();
    void cameraChosen();
    void applyFormat();
    void storeChoice();
    void take(const QString &code);
    void nextFile();
    // After the last file: filesDone, and the camera again.
    void filesMaybeDone();
    QCameraDevice chosenCamera() const;

    ScanMode m_mode;
    QString m_programIni;
    CameraChoice m_choice;
    QVideoSink m_sink;
    FramePipeline m_pipeline;
    QMediaCaptureSession m_session;
    std::unique_ptr<QCamera> m_camera;
    QMediaPlayer *m_player = nullptr;
    QStringList m_files;
    bool m_readingFiles = false;
    bool m_delivered = false;
    QStringList m_taken;
    QComboBox *m_cameras = nullptr, *m_resolutions = nullptr;
    ScanView *m_view = nullptr;
    QLabel *m_status = nullptr;
    QListWidget *m_list = nullptr;
    QPushButton *m_btnFiles = nullptr;
};

// A small button 「読取」 that opens the dialog; each code the dialog takes
// goes to `onCode`. Without a camera it asks whether to read photos instead.
QPushButton *addScanButton(QWidget *parent, std::function<void(const QString &code)> onCode, ScanMode mode,
                           const QString &programIni);

} // namespace korvel::scan
