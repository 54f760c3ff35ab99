#pragma once
// A program home of its own for each window test: KORVEL_HOME points at a
// fresh folder, so no test sees another's settings, data folders or
// messages.
#include "ProgramHome.h"
#include "RecordingPrompts.h"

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

} // namespace korvel::test
