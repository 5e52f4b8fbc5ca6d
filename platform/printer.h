// The printer device "LPT1". Bytes go out raw and at once: to the path of the
// printer setting (a device, or a regular file that is appended to), or
// nowhere when there is no printer. A copy is kept for the headless dump.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform::printer {

// Opens the device named by the setting; a missing device is silent.
void Open();
// Write-through; failures are not reported, as on a DOS printer port.
void Write(std::span<const uint8_t> bytes);
// Everything written since the machine started.
const std::vector<uint8_t>& Written();
void Close();
// Forgets the copy (a test starts from a quiet printer).
void ForgetWritten();

}  // namespace platform::printer
