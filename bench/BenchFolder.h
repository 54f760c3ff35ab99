#pragma once
// A generated data folder (seed 42) under a temporary program home, for the
// benchmarks that open windows on it.
#include "Collection.h"
#include "ProgramHome.h"
#include "SyntheticCollection.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace korvel::bench {

struct Folder {
    QTemporaryDir home;
    QString dataFile;
    QByteArray bytes; // the data file as written, for restore()
    ProgramPaths paths;

    explicit Folder(qint64 rows)
    {
        qputenv("KORVEL_HOME", home.path().toUtf8());
        const QString data = QDir(home.path()).filePath(QStringLiteral("data"));
        QDir().mkpath(data);
        dataFile = QDir(data).filePath(QStringLiteral("BaseData.dat"));
        WriteRowFile(generateCollection(rows, 42), nullptr, dataFile, QStringLiteral("UNICODE"), false);
        QFile f(dataFile);
        if (f.open(QIODevice::ReadOnly))
            bytes = f.readAll();
        paths = resolveProgramPaths(home.path());
    }
    // Puts the data file back as it was written (after a change was timed).
    void restore() const
    {
        QFile f(dataFile);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
    }
};

} // namespace korvel::bench
