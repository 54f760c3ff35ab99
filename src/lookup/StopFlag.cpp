/*
 * Holds the one stop flag as a function-local static, created at first use.
 */
#include "StopFlag.h"

namespace korvel {

std::atomic<bool> &StopFlag()
{
    static std::atomic<bool> flag{false};
    return flag;
}

} // namespace korvel
