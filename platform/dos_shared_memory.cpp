#include "platform/dos.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "platform/frontend.h"

namespace platform::dos {

namespace {

// Close-on-exec: only a child that is given it in RunProgram inherits it.
int DataAreaFile = -1;

bool WriteAt(int fd, std::span<const uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

}  // namespace

int ShareDataArea(std::span<const uint8_t> bytes) {
    NoteDeviceAccess();
    if (DataAreaFile < 0) DataAreaFile = memfd_create("kavelo-data", MFD_CLOEXEC);
    if (DataAreaFile < 0) return -1;
    // The size says how much there is: a driver checks its offsets against it.
    if (ftruncate(DataAreaFile, off_t(bytes.size())) != 0 || !WriteAt(DataAreaFile, bytes)) {
        return -1;
    }
    return DataAreaFile;
}

}  // namespace platform::dos
