// libFuzzer target: LoadPicture on a file held in memory, in the display mode that the input's
// length picks, so that the pages (packed and wide) and the 16-colour screen are all reached.
// Besides the sanitizers' findings, a load that leaves its file open is a fault: the handles
// would run out and every later picture fail to open.
#include <cstddef>
#include <cstdint>
#include <span>

#include "machine/dos.h"
#include "machine/machine.h"
#include "machine/settings.h"
#include "picture/picture.h"

namespace {

constexpr std::string_view Name = "FUZZ    ";  // padded, as the picture list holds names
constexpr std::string_view FileName = "FUZZ.GIF";

// The machine as start-up leaves it: eight pages, no frontend, no key waiting.
bool StartMachine() {
    platform::TheSettings.memory = 600000;
    platform::ResetMachine();
    platform::dos::ResetDos();
    picture::InitRowOffsets();
    picture::InitPages();
    return !picture::OutOfMemory;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = StartMachine();
    if (!started) __builtin_trap();
    platform::dos::AddMemoryFile(FileName, std::span<const uint8_t>(data, size));
    picture::ReadPictureHeader(Name);
    picture::LoadPicture(Name, uint8_t(size % 3 + 1));  // Smart, MCGA or VGA
    const platform::dos::Handle probe = platform::dos::Open(FileName);
    if (probe == platform::dos::NoHandle) __builtin_trap();
    platform::dos::Close(probe);
    return 0;
}
