// libFuzzer target: the catalogue's read and merge on a fuzzed GIF.DTA. The
// first bytes name up to eight pictures of the list (with what is left of the
// input as their headers' file), the rest is the catalogue file. The merged
// catalogue is written to a directory of the fuzzer's own, in memory.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "fuzz/fuzz_machine.h"
#include "shell/shell.h"

namespace {

constexpr std::size_t NameBytes = 8;
constexpr std::size_t MaxNames = 8;

std::string Scratch;

void RemoveScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(Scratch, ignored);
}

bool EnterScratchDirectory() {
    const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    Scratch = std::string(base) + "/kavelo-fuzz-XXXXXX";
    if (::mkdtemp(Scratch.data()) == nullptr) return false;
    std::atexit(RemoveScratchDirectory);
    return platform::dos::ChangeDirectory(Scratch);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = fuzz::StartMachine() && EnterScratchDirectory();
    if (!started) __builtin_trap();
    if (size == 0) return 0;
    fuzz::StartScript("");
    const std::size_t names =
        std::min<std::size_t>(data[0] % (MaxNames + 1), (size - 1) / NameBytes);
    shell::PictureCount = int16_t(names);
    for (std::size_t i = 0; i < names; ++i) {
        std::string name(reinterpret_cast<const char*>(data + 1 + i * NameBytes), NameBytes);
        for (char& c : name) c = char('A' + uint8_t(c) % 26);
        shell::PictureList[int(i) + 1].Assign(name);
        platform::dos::AddMemoryFile(name + ".GIF",
                                     {data + 1 + names * NameBytes, size - 1 - names * NameBytes});
    }
    shell::PictureList[int(names) + 1] = kavelo::ListEntry{};
    if (names > 0) shell::SortPictureList(shell::PictureList, 1, int16_t(names));
    platform::dos::AddMemoryFile(shell::CatalogueFileName,
                                 {data + 1 + names * NameBytes, size - 1 - names * NameBytes});
    shell::UpdateCatalogue();
    platform::dos::ClearMemoryFiles();
    return 0;
}
