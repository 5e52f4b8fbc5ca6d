/*
 * Passes tones and delays on to the active frontend, first noting each as a device access. The
 * tone's frequency is stored in TheMachine before the frontend is told, and a frequency of 0 means
 * silence.
 */
#include "machine/speaker.h"

#include "machine/frontend.h"
#include "machine/machine.h"

namespace platform::speaker {

void StartTone(uint16_t frequency) {
    NoteDeviceAccess();
    TheMachine.speaker.frequency = frequency;
    if (ActiveFrontend().toneChanged) ActiveFrontend().toneChanged();
}

void StopTone() {
    StartTone(0);
}

void Delay(uint32_t milliseconds) {
    NoteDeviceAccess();
    if (ActiveFrontend().delay) ActiveFrontend().delay(milliseconds);
}

}  // namespace platform::speaker
