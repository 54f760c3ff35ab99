/*
 * Reads and writes a CameraChoice in the [Scan Camera] section of the given ini file.
 */
#include "ScanSettings.h"

#include "IniFile.h"

namespace korvel::scan {

namespace {
const QString kSection = QStringLiteral("Scan Camera");
}

CameraChoice readCameraChoice(const QString &programIni)
{
    const IniFile ini(programIni);
    CameraChoice c;
    c.cameraId = ini.readString(kSection, QStringLiteral("Camera"));
    const int w = ini.readInteger(kSection, QStringLiteral("Width"), 0);
    const int h = ini.readInteger(kSection, QStringLiteral("Height"), 0);
    // A size is kept only when both values are positive; a missing key reads 0 and leaves the
    // resolution invalid.
    if (w > 0 && h > 0)
        c.resolution = QSize(w, h);
    return c;
}

bool writeCameraChoice(const QString &programIni, const CameraChoice &c)
{
    IniFile ini(programIni);
    ini.writeString(kSection, QStringLiteral("Camera"), c.cameraId);
    // An invalid resolution is written as 0 × 0, which reads back as invalid.
    ini.writeInteger(kSection, QStringLiteral("Width"), c.resolution.isValid() ? c.resolution.width() : 0);
    ini.writeInteger(kSection, QStringLiteral("Height"), c.resolution.isValid() ? c.resolution.height() : 0);
    return ini.save();
}

} // namespace korvel::scan
