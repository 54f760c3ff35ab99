#pragma once
// The short error sound of a refused key press or an invalid entry.
namespace korvel {
void ErrorBeep();
} // namespace korvel
