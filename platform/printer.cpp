#include "platform/printer.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/frontend.h"
#include "platform/settings.h"

namespace platform::printer {
namespace {

int Device = -1;
std::vector<uint8_t> Copy;

}  // namespace

void Open() {
    Close();
    if (TheSettings.printer.empty()) return;
    // A regular file is appended to, never truncated; a device is only opened.
    Device = ::open(TheSettings.printer.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

void Write(std::span<const uint8_t> bytes) {
    NoteDeviceAccess();
    Copy.insert(Copy.end(), bytes.begin(), bytes.end());
    if (Device < 0) return;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(Device, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return;  // a printer port reports nothing back
        done += static_cast<size_t>(n);
    }
}

const std::vector<uint8_t>& Written() {
    return Copy;
}

void ForgetWritten() {
    Copy.clear();
}

void Close() {
    if (Device >= 0) ::close(Device);
    Device = -1;
}

}  // namespace platform::printer
