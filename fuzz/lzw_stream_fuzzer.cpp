// libFuzzer target: the LZW decoder on a bare code stream (fuzz/lzw_stream_file.h
// makes the GIF file of it). Where the load_picture target must keep a file's
// sub-block framing whole to lengthen a run of codes, here any inserted byte
// does, so long runs of one code and every code width are reached in seconds.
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
