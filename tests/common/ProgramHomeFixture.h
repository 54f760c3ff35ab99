#pragma once
// A program home of its own for each window test: KORVEL_HOME points at a
// fresh folder, so no test sees another's settings, data folders or
// messages.
#include "HostExports.h"
#include "ProgramHome.h"
#include "RecordingPrompts.h"

#include "StopFlag.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace korvel::test {

inline void startProgramHome(std::unique_ptr<QTemporaryDir> &home, ProgramPaths &paths, RecordingPrompts &prompts)
{
    home = std::make_unique<QTemporaryDir>();
    qputenv("KORVEL_HOME", home->path().toUtf8());
    paths = resolveProgramPaths(home->path());
    prompts = RecordingPrompts();
}

// The same for a test that runs plug-ins: the host exports bound, the
// data folder made and the stop flag down.
inline void startLookupHome(std::unique_ptr<QTemporaryDir> &home, ProgramPaths &paths, RecordingPrompts &prompts)
{
    linkHostExports();
    startProgramHome(home, paths, prompts);
    QDir().mkpath(home->filePath(QStringLiteral("data")));
    StopFlag() = false;
}

} // namespace korvel::test
