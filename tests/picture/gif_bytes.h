// Hand-built GIF files for the picture tests: the blocks of the format as byte
// arrays, LZW code streams written code by code, and a fixture that loads such
// a file through LoadPicture on the headless machine.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "machine/dos.h"
#include "machine/settings.h"
#include "picture/picture.h"
#include "tests/support/machine_fixture.h"
#include "tools/lib/gif_encoder.h"

namespace picture_test {

using Bytes = std::vector<uint8_t>;

inline Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Signature, a 320x200 logical screen, the packed byte, background and aspect.
inline Bytes ScreenDescriptor(uint8_t packed, std::string_view signature = "GIF89a") {
    Bytes b(signature.begin(), signature.end());
    b.resize(6);
    for (uint8_t v : {0x40, 0x01, 0xC8, 0x00}) b.push_back(v);
    b.push_back(packed);
    b.push_back(0);
    b.push_back(0);
    return b;
}

// `entries` colours, entry i being (4i, 4i + 1, 4i + 2) mod 256 (6-bit i mod 64 each).
inline Bytes ColourTable(int entries) {
    Bytes b;
    for (int i = 0; i < entries; ++i) {
        for (int c = 0; c < 3; ++c) b.push_back(uint8_t(4 * i + c));
    }
    return b;
}

inline Bytes ImageDescriptor(uint16_t width, uint16_t height, uint8_t packed = 0, uint16_t left = 0,
                             uint16_t top = 0) {
    return {0x2C,
            uint8_t(left),
            uint8_t(left >> 8),
            uint8_t(top),
            uint8_t(top >> 8),
            uint8_t(width),
            uint8_t(width >> 8),
            uint8_t(height),
            uint8_t(height >> 8),
            packed};
}

// LZW codes of given widths, packed least significant bit first.
struct CodeStream {
    Bytes bytes;
    uint32_t pending = 0;
    int pendingBits = 0;

    CodeStream& Put(uint32_t code, int width) {
        pending |= code << pendingBits;
        pendingBits += width;
        while (pendingBits >= 8) {
            bytes.push_back(uint8_t(pending));
            pending >>= 8;
            pendingBits -= 8;
        }
        return *this;
    }
    Bytes Finish() {
        if (pendingBits > 0) bytes.push_back(uint8_t(pending));
        pendingBits = 0;
        pending = 0;
        return bytes;
    }
};

// The minimum code size, then `data` in sub-blocks of `blockSize` bytes, then
// the empty terminator when asked.
inline Bytes ImageData(uint8_t minCodeSize, const Bytes& data, size_t blockSize = 255,
                       bool terminator = true) {
    Bytes b{minCodeSize};
    for (size_t at = 0; at < data.size(); at += blockSize) {
        const size_t n = std::min(blockSize, data.size() - at);
        b.push_back(uint8_t(n));
        b.insert(b.end(), data.begin() + long(at), data.begin() + long(at + n));
    }
    if (terminator) b.push_back(0);
    return b;
}

// A complete file: a global table of 2^(tableBits) colours, one image, its
// code stream, the trailer.
inline Bytes SimpleGif(uint16_t width, uint16_t height, int tableBits, uint8_t minCodeSize,
                       const Bytes& codes, uint8_t imagePacked = 0, size_t blockSize = 255) {
    return Join({ScreenDescriptor(uint8_t(0x80 | (tableBits - 1))),
                 ColourTable(1 << tableBits),
                 ImageDescriptor(width, height, imagePacked),
                 ImageData(minCodeSize, codes, blockSize),
                 {0x3B}});
}

// A picture of the project's encoder: `colours` colours, pixels from `pixel`.
template <typename PixelOf>
gifenc::Image MakeImage(int width, int height, int colours, PixelOf pixel) {
    gifenc::Image image{width, height, Bytes(size_t(width) * size_t(height)), {}};
    for (int i = 0; i < colours; ++i) {
        image.palette.push_back({uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 13)});
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) image.pixels[size_t(y) * width + x] = pixel(x, y);
    }
    return image;
}

inline Bytes Encode(const gifenc::Image& image, const gifenc::Options& options = {}) {
    Bytes out;
    EXPECT_TRUE(gifenc::Encode(image, options, out));
    return out;
}

// The headless machine with its pages; files are handed to LoadPicture as
// the memory file TEST.GIF.
class PictureTest : public testing::Test {
protected:
    static constexpr uint32_t EightPages = 600000;

    void SetUp() override { Start(EightPages); }
    void TearDown() override {
        platform::dos::ClearMemoryFiles();
        platform::TheSettings.memory = EightPages;
    }

    static void Start(uint32_t memory) {
        platform::TheSettings.memory = memory;
        test_support::StartHeadless();
        picture::InitRowOffsets();
        picture::InitPages();
    }

    static bool Load(const Bytes& file, uint8_t displayMode = picture::DisplayMcga) {
        platform::dos::AddMemoryFile("TEST.GIF", file);
        return picture::LoadPicture("TEST    ", displayMode);
    }

    static const uint8_t* Page1() { return picture::Page(1); }
};

}  // namespace picture_test
