/*
 * Sounds the platform's alert beep through Qt for a refused key or entry.
 */
#include "ErrorBeep.h"
#include <QApplication>

namespace korvel {

void ErrorBeep() { QApplication::beep(); }

} // namespace korvel
