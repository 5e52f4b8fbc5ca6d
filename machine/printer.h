// The printer device "LPT1". Bytes go out raw and at once: to the path of the
// printer setting (a device, or a regular file that is appended to), or
// nowhere when there is no printer. The program never waits on a printer that
// is not there: opening never blocks, and a device that cannot be opened (a
// FIFO without a reader, a printer that is off) is tried again at the next
// print. The headless frontend keeps a copy of every byte for its dump.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform::printer {

// Opens the device named by the setting, without waiting for it.
void Open();
// During a print, a device that is busy is waited for in short polls that let
// the frontend run; an Esc typed meanwhile gives up the rest of the print.
// Bytes that cannot be written (no device, no reader, a full disk, a device
// gone) are dropped and counted.
void Write(std::span<const uint8_t> bytes);
// A print starts: a device that is not open is tried again, and the count of
// lost bytes starts afresh.
void BeginPrint();
// Bytes of the current print that could not be written (those dropped after
// an Esc are not counted: the user gave them up; nor are those of a machine
// without a printer setting, which go nowhere by design).
uint64_t LostBytes();
void Close();

// The copy of everything written, kept only when asked (headless).
void KeepWritten(bool keep);
const std::vector<uint8_t>& Written();
// Forgets the copy (a test starts from a quiet printer).
void ForgetWritten();

}  // namespace platform::printer
