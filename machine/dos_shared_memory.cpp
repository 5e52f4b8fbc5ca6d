// Memory handed to child programs. A child cannot read its parent's memory,
// so it gets a copy in a memory file; the file is sealed before it is handed
// over, because a descriptor opened read-only could be reopened for writing
// through /proc, and a driver must not change what the program shows later.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "machine/dos.h"
#include "machine/frontend.h"

namespace platform::dos {

namespace {

constexpr int Seals = F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL;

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

// A read-only descriptor of the same file; the writable one is closed.
int ReopenReadOnly(int fd) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const int readOnly = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    close(fd);
    return readOnly;
}

}  // namespace

int ShareReadOnly(std::span<const uint8_t> bytes) {
    NoteDeviceAccess();
    const int fd = memfd_create("kavelo-shared", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return -1;
    // The size says how much there is: a driver checks its offsets against it.
    if (ftruncate(fd, off_t(bytes.size())) != 0 || !WriteAt(fd, bytes) ||
        fcntl(fd, F_ADD_SEALS, Seals) != 0) {
        close(fd);
        return -1;
    }
    return ReopenReadOnly(fd);
}

void EndSharing(int descriptor) {
    if (descriptor >= 0) close(descriptor);
}

}  // namespace platform::dos
