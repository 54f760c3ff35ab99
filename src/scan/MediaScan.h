#pragma once
// Reading book codes from files: photos (any format Qt reads, turned as
// their EXIF data says) and video files (played into a video sink through
// the frame pipeline, as the camera's frames are).
#include <QString>
#include <QStringList>

namespace korvel::scan {

struct FileCodes {
    QStringList codes;  // one a book: 26 digits with both barcodes, else the ISBN or JAN
    QString error;      // set when the file could not be read
};

// Whether the file is a video (by its content, else its name).
bool isVideoFile(const QString &path);
// The books of one photo, top to bottom.
FileCodes readPictureFile(const QString &path);
// The books of a video, in the order they showed; the same book shown in a
// row is taken once. Runs an event loop until the video ends (needs a
// QGuiApplication).
FileCodes readVideoFile(const QString &path);
// Either, by isVideoFile.
FileCodes readMediaFile(const QString &path);

} // namespace korvel::scan
