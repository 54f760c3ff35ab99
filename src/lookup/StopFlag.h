#pragma once
// The process-wide flag that asks the running batch job (lookup, bulk lookup,
// code acquisition, thumbnail building, import, a plug-in's progress window)
// to stop. Failed internet access sets it; every such job clears it when it
// starts. Lock-free, readable and writable from any thread.
#include <atomic>

namespace korvel {

std::atomic<bool> &StopFlag();

} // namespace korvel
