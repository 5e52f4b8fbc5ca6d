// The PC speaker and the timer.
#pragma once

#include <cstdint>

namespace platform::speaker {

void StartTone(uint16_t frequency);
void StopTone();
// Waits the given number of milliseconds (virtual time when headless).
void Delay(uint32_t milliseconds);

}  // namespace platform::speaker
