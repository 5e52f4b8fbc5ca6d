// The input of the lzw_stream fuzzer, a bare code stream, as the GIF file it
// decodes: the first byte is the minimum code size (0 to 12, 12 being
// refused), the next two give the picture's width and height, and the rest is
// the code stream, cut here into sub-blocks, so that a mutation anywhere in it
// changes codes, never the framing. Widths up to 766 reach the packed, the
// whole wide and the streamed wide output. The tests make the same files of
// the inputs kept in fuzz/crashes/.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace fuzz {

constexpr std::size_t LzwStreamHeadBytes = 3;

inline void PutWord(std::vector<uint8_t>& file, uint32_t value) {
    file.push_back(uint8_t(value));
    file.push_back(uint8_t(value >> 8));
}

// A GIF89a file of 256 colours and one image; empty for an input too short.
inline void MakeLzwStreamFile(std::span<const uint8_t> input, std::vector<uint8_t>& file) {
    constexpr std::size_t SubBlockBytes = 255;
    file.clear();
    if (input.size() < LzwStreamHeadBytes) return;
    const uint32_t width = 1 + 3u * input[1];
    const uint32_t height = 1 + input[2];
    file.assign({'G', 'I', 'F', '8', '9', 'a'});
    PutWord(file, width);
    PutWord(file, height);
    file.insert(file.end(), {0x87, 0, 0});
    for (uint32_t i = 0; i < 256 * 3; ++i) file.push_back(uint8_t(i));
    file.push_back(0x2C);
    for (uint32_t value : {0u, 0u, width, height}) PutWord(file, value);
    file.push_back(0);
    file.push_back(uint8_t(input[0] % 13));
    const std::span<const uint8_t> codes = input.subspan(LzwStreamHeadBytes);
    for (std::size_t at = 0; at < codes.size(); at += SubBlockBytes) {
        const std::size_t n = std::min(SubBlockBytes, codes.size() - at);
        file.push_back(uint8_t(n));
        file.insert(file.end(), codes.begin() + long(at), codes.begin() + long(at + n));
    }
    file.insert(file.end(), {0, 0x3B});
}

}  // namespace fuzz
