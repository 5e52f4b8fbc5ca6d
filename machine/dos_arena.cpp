// The memory arena: one block of the memory setting's size in a memory file, handed out in order.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "machine/dos.h"
#include "machine/dos_internal.h"
#include "machine/frontend.h"
#include "machine/settings.h"

namespace platform::dos {

namespace {

struct Arena {
    uint8_t* base = nullptr;
    uint32_t size = 0;
    uint32_t used = 0;
    int fd = -1;  // the memory file; -1 when only an anonymous mapping could be had
    bool built = false;
};

Arena TheArena;

void ReleaseArena() {
    if (TheArena.base != nullptr) munmap(TheArena.base, TheArena.size);
    if (TheArena.fd >= 0) close(TheArena.fd);
    TheArena = {};
}

void BuildArena(uint32_t size) {
    ReleaseArena();
    TheArena.built = true;
    if (size == 0) return;
    // Close-on-exec: a print driver is handed a sealed copy (ShareArena), never this.
    int fd = memfd_create("kavelo-memory", MFD_CLOEXEC);
    if (fd >= 0 && ftruncate(fd, off_t(size)) != 0) {
        close(fd);
        fd = -1;
    }
    void* memory = MAP_FAILED;
    if (fd >= 0) {
        memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (memory == MAP_FAILED) {
            close(fd);
            fd = -1;
        }
    }
    if (memory == MAP_FAILED) {
        memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    }
    if (memory == MAP_FAILED) return;  // an arena of size 0: every allocation fails
    TheArena.base = static_cast<uint8_t*>(memory);
    TheArena.size = size;
    TheArena.fd = fd;
}

// The arena is built on first use, after the settings have been read.
Arena& BuiltArena() {
    if (!TheArena.built) BuildArena(TheSettings.memory);
    return TheArena;
}

}  // namespace

void internal::ResetArena() {
    BuildArena(TheSettings.memory);
}

uint32_t LargestFreeBlock() {
    NoteDeviceAccess();
    const Arena& arena = BuiltArena();
    return arena.size - arena.used;
}

uint8_t* Allocate(uint32_t size) {
    NoteDeviceAccess();
    Arena& arena = BuiltArena();
    if (size > arena.size - arena.used) return nullptr;
    uint8_t* block = arena.base + arena.used;
    arena.used += size;
    return block;
}

int ArenaFileDescriptor() {
    NoteDeviceAccess();
    return BuiltArena().fd;
}

int ShareArena() {
    NoteDeviceAccess();
    const Arena& arena = BuiltArena();
    return ShareReadOnly({arena.base, arena.size});
}

uint32_t ArenaOffset(const uint8_t* p) {
    NoteDeviceAccess();
    const Arena& arena = BuiltArena();
    if (arena.base == nullptr || p < arena.base || p > arena.base + arena.size) return UINT32_MAX;
    return uint32_t(p - arena.base);
}

}  // namespace platform::dos
