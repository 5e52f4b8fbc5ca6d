// libFuzzer target: the LZW decoder on a bare code stream (fuzz/lzw_stream_file.h
// makes the GIF file of it). Where the load_picture target must keep a file's
// sub-block framing whole to lengthen a run of codes, here any inserted byte
// lengthens it: from an empty corpus, this target found the table overrun of
// minimum code size 0 (fuzz/crashes/) within about a minute.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_machine.h"
#include "fuzz/lzw_stream_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = fuzz::StartMachine();
    if (!started) __builtin_trap();
    static std::vector<uint8_t> file;
    fuzz::MakeLzwStreamFile({data, size}, file);
    if (file.empty()) return 0;
    picture::DecodeGifInMemory(file);
    return 0;
}
