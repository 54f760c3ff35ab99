#pragma once
// The camera the scan dialog used last and its picture size, kept in the
// program's Setting.ini under [Scan Camera] (Camera, Width, Height).
#include <QSize>
#include <QString>

namespace korvel::scan {

struct CameraChoice {
    QString cameraId;   // QCameraDevice::id(), empty: the system's default camera
    QSize resolution;   // invalid: the camera's default format
    bool operator==(const CameraChoice &) const = default;
};
CameraChoice readCameraChoice(const QString &programIni);
bool writeCameraChoice(const QString &programIni, const CameraChoice &c);

} // namespace korvel::scan
