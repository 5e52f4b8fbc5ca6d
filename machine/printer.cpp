#include "machine/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "machine/frontend.h"
#include "machine/machine.h"
#include "machine/settings.h"

namespace platform::printer {
namespace {

constexpr int DevicePollMillis = 10;
constexpr uint8_t EscCharacter = 27;

struct Printer {
    int device = -1;
    uint64_t lost = 0;
    bool givenUp = false;  // Esc while waiting: the rest of the print is dropped
    bool keepCopy = false;
};

Printer ThePrinter;
std::vector<uint8_t> Copy;

void OpenDevice() {
    if (TheSettings.printer.empty() || ThePrinter.device >= 0) return;
    // A regular file is appended to, never truncated; a device is only opened.
    ThePrinter.device =
        ::open(TheSettings.printer.c_str(),
               O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
}

bool EscWaiting() {
    const Keyboard& keys = TheMachine.keyboard;
    return keys.count > 0 && keys.queue[std::size_t(keys.head)].character == EscCharacter;
}

// Waits until the device takes bytes again; false when the user gave up with Esc.
bool WaitForDevice() {
    for (;;) {
        pollfd ready{ThePrinter.device, POLLOUT, 0};
        if (::poll(&ready, 1, DevicePollMillis) != 0) return true;  // writable, or an error to see
        // The frontend keeps running, and input arrives, while the device is busy.
        NoteInputQuery();
        if (EscWaiting()) {
            ThePrinter.givenUp = true;
            return false;
        }
    }
}

// Writes what the device takes; returns how many bytes that was.
std::size_t WriteToDevice(std::span<const uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(ThePrinter.device, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += std::size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitForDevice()) break;
        } else {
            // The reader went away, the disk is full, the device is gone: the
            // next print opens it afresh.
            Close();
            break;
        }
    }
    return done;
}

}  // namespace

void Open() {
    Close();
    OpenDevice();
}

void Write(std::span<const uint8_t> bytes) {
    NoteDeviceAccess();
    if (ThePrinter.keepCopy) Copy.insert(Copy.end(), bytes.begin(), bytes.end());
    if (ThePrinter.givenUp) return;
    // Without a printer setting the bytes go nowhere by design, and are not lost.
    if (TheSettings.printer.empty()) return;
    const std::size_t written = ThePrinter.device >= 0 ? WriteToDevice(bytes) : 0;
    if (!ThePrinter.givenUp) ThePrinter.lost += bytes.size() - written;
}

void BeginPrint() {
    NoteDeviceAccess();
    ThePrinter.lost = 0;
    ThePrinter.givenUp = false;
    OpenDevice();
}

uint64_t LostBytes() {
    return ThePrinter.lost;
}

void Close() {
    if (ThePrinter.device >= 0) ::close(ThePrinter.device);
    ThePrinter.device = -1;
}

void KeepWritten(bool keep) {
    ThePrinter.keepCopy = keep;
}

const std::vector<uint8_t>& Written() {
    return Copy;
}

void ForgetWritten() {
    Copy.clear();
}

}  // namespace platform::printer
