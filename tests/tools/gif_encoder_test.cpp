// The project's GIF encoder, checked against giflib as an independent decoder and, for the
// streams giflib cannot tell apart, against the code sequence itself.
#include "tools/lib/gif_encoder.h"

#include <gif_lib.h>

#include <gtest/gtest.h>
#include "tests/support/gif_files.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using gifenc::Code;
using gifenc::Extension;
using gifenc::FullTable;
using gifenc::Image;
using gifenc::LzwOptions;
using gifenc::Options;
using gifenc::Rgb;

// A mix of runs and noise, so that strings of many lengths and table resets occur.
Image MakeImage(int width, int height, int colours, uint32_t seed = 1) {
    // The palette starts empty and is filled below. The pixel buffer holds exactly width times
    // height bytes.
    Image image{width, height, std::vector<uint8_t>(size_t(width) * height), {}};
    uint32_t state = seed;
    // This is a 32-bit linear congruential generator that wraps through unsigned arithmetic. The
    // same seed always yields the same image, so a failing case can be repeated.
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    for (int i = 0; i < colours; ++i) {
        // Each palette channel takes the top byte of a fresh draw.
        image.palette.push_back(
            {uint8_t(next() >> 24), uint8_t(next() >> 24), uint8_t(next() >> 24)});
    }
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        // The top four bits are below 6 for 6 of their 16 values, so about three pixels in eight
        // are noise.
        const bool noisy = (next() >> 28) < 6;
        const size_t x = i % size_t(width);
        // Quiet pixels form diagonal bands that change every five columns and every row, giving
        // runs of equal pixels. The modulo keeps each index inside the palette.
        image.pixels[i] = uint8_t((noisy ? next() >> 16 : (x / 5 + i / size_t(width))) % colours);
    }
    return image;
}

// ok stays false unless giflib opened the stream, read it whole and found at least one image.
struct Decoded {
    bool ok = false;
    int width = 0, height = 0, left = 0, top = 0, screenWidth = 0, screenHeight = 0;
    bool interlaced = false;
    bool globalTable = false;
    bool localTable = false;
    std::vector<uint8_t> pixels;        // in picture order
    std::vector<Rgb> palette;           // the table that applies to the image
    std::vector<Extension> extensions;  // before the image, sub-blocks as giflib gives them
};

std::vector<Rgb> Colours(const ColorMapObject* map) {
    std::vector<Rgb> colours;
    // A null map gives an empty list.
    for (int i = 0; map && i < map->ColorCount; ++i) {
        colours.push_back({map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
    }
    return colours;
}

// giflib keeps each sub-block of an extension as a block of its own, the later ones with
// function code 0 (continuation).
std::vector<Extension> Extensions(const SavedImage& image) {
    std::vector<Extension> extensions;
    for (int i = 0; i < image.ExtensionBlockCount; ++i) {
        const ExtensionBlock& block = image.ExtensionBlocks[i];
        // Any block that is not a continuation starts a new extension.
        if (block.Function != CONTINUE_EXT_FUNC_CODE) {
            extensions.push_back({uint8_t(block.Function), {}});
        }
        // A continuation block with no extension before it is dropped.
        if (extensions.empty()) continue;
        extensions.back().blocks.emplace_back(block.Bytes, block.Bytes + block.ByteCount);
    }
    return extensions;
}

Decoded DecodeWithGiflib(const std::vector<uint8_t>& bytes) {
    Decoded decoded;
    test_support::GifMemoryReader reader{&bytes};
    int error = 0;
    GifFileType* gif = test_support::OpenGifInMemory(reader, &error);
    // If the stream cannot be opened, the result is returned with ok false.
    if (!gif) return decoded;
    // Only the first image is examined, even when the file holds more.
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 1) {
        const SavedImage& image = gif->SavedImages[0];
        const GifImageDesc& desc = image.ImageDesc;
        decoded.ok = true;
        decoded.width = desc.Width;
        decoded.height = desc.Height;
        decoded.left = desc.Left;
        decoded.top = desc.Top;
        decoded.screenWidth = gif->SWidth;
        decoded.screenHeight = gif->SHeight;
        decoded.interlaced = desc.Interlace;  // DGifSlurp has already put the rows in place
        decoded.globalTable = gif->SColorMap != nullptr;
        decoded.localTable = desc.ColorMap != nullptr;
        // A local table overrides the global one, so the palette compared is the table that
        // actually colours the image.
        decoded.palette = Colours(desc.ColorMap ? desc.ColorMap : gif->SColorMap);
        decoded.pixels.assign(image.RasterBits,
                              image.RasterBits + size_t(desc.Width) * desc.Height);
        decoded.extensions = Extensions(image);
    }
    // The file is closed whether or not DGifSlurp succeeded.
    DGifCloseFile(gif, &error);
    return decoded;
}

// The encoder writes tables of a power-of-two size, so the palette is padded with zero entries to
// match. For example, 3 colours become 4 entries and 5 become 8.
std::vector<Rgb> PaddedTable(const std::vector<Rgb>& palette) {
    std::vector<Rgb> table = palette;
    table.resize(size_t(1) << gifenc::TableBits(palette.size()));
    return table;
}

// EXPECT rather than ASSERT records the failure and still returns the bytes, so the checks that
// follow report the damage.
std::vector<uint8_t> EncodeOrFail(const Image& image, const Options& options) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(gifenc::Encode(image, options, bytes));
    return bytes;
}

// ---------------------------------------------------------------------------------------------

struct RoundTripCase {
    const char* name;
    int width, height, colours;
    Options options;
};

// Starts from default Options and applies the given change. The auto parameter lets each case pass
// its own lambda.
Options With(auto change) {
    Options options;
    change(options);
    return options;
}

// A three-entry palette, written as a four-entry table with a zero entry at the end.
const std::vector<Rgb> OtherGlobal{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};

std::vector<RoundTripCase> RoundTripCases() {
    return {
        {"1x1, 2 colours", 1, 1, 2, {}},
        {"3x7, 4 colours", 3, 7, 4, {}},
        {"641x3, 256 colours", 641, 3, 256, {}},
        {"1-bit 33x17", 33, 17, 2, {}},
        {"3 colours padded to 4", 10, 10, 3, {}},
        {"5 colours padded to 8", 9, 4, 5, {}},
        {"16 colours", 200, 150, 16, {}},
        {"32 colours", 77, 31, 32, {}},
        {"64 colours", 300, 15, 64, {}},
        {"256 colours, many table clears", 320, 200, 256, {}},
        {"interlaced 320x200", 320, 200, 256, With([](Options& o) { o.interlaced = true; })},
        {"interlaced 1 row", 5, 1, 4, With([](Options& o) { o.interlaced = true; })},
        {"interlaced 3 rows", 5, 3, 4, With([](Options& o) { o.interlaced = true; })},
        {"interlaced 13 rows", 7, 13, 16, With([](Options& o) { o.interlaced = true; })},
        {"GIF89a", 8, 8, 4, With([](Options& o) { o.gif89a = true; })},
        {"local table under another global table", 20, 9, 16, With([](Options& o) {
             o.localTable = true;
             o.globalPalette = OtherGlobal;
         })},
        {"local table, no global table", 20, 9, 128, With([](Options& o) {
             o.localTable = true;
             o.globalTable = false;
         })},
        {"offsets in a larger screen", 30, 20, 8, With([](Options& o) {
             o.left = 7;
             o.top = 300;
             o.screenWidth = 640;
             o.screenHeight = 480;
         })},
        {"one-byte sub-blocks", 40, 30, 16, With([](Options& o) { o.subBlockSize = 1; })},
        {"minimum code size 8 for 4 colours", 40, 30, 4,
         With([](Options& o) { o.lzw.minCodeSize = 8; })},
        {"graphic control and comment", 12, 5, 16, With([](Options& o) {
             o.gif89a = true;
             o.extensions = {gifenc::GraphicControlExtension(150, 3, 1),
                             gifenc::CommentExtension(std::string(300, 'c')),
                             Extension{0xFF, {{'A', 'P', 'P'}, {1, 0, 0}}}};
         })},
    };
}

TEST(GifEncoder, RoundTripsThroughGiflib) {
    for (const RoundTripCase& c : RoundTripCases()) {
        SCOPED_TRACE(c.name);
        const Image image = MakeImage(c.width, c.height, c.colours);
        const auto bytes = EncodeOrFail(image, c.options);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6),
                  c.options.gif89a ? "GIF89a" : "GIF87a");
        const Decoded d = DecodeWithGiflib(bytes);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
        EXPECT_EQ(d.left, c.options.left);
        EXPECT_EQ(d.top, c.options.top);
        // A screen dimension of 0 is expected to become the offset plus the image size. For
        // example, left 0 and width 3 give a screen width of 3.
        EXPECT_EQ(d.screenWidth,
                  c.options.screenWidth ? c.options.screenWidth : c.options.left + c.width);
        EXPECT_EQ(d.screenHeight,
                  c.options.screenHeight ? c.options.screenHeight : c.options.top + c.height);
        EXPECT_EQ(d.interlaced, c.options.interlaced);
        EXPECT_EQ(d.globalTable, c.options.globalTable);
        EXPECT_EQ(d.localTable, c.options.localTable);
        // The applying table is always the image's own palette, padded, even when a different
        // global table is written.
        EXPECT_EQ(d.palette, PaddedTable(image.palette));
        EXPECT_EQ(d.pixels, image.pixels);
        // The extensions written before the image must come back unchanged, sub-block by
        // sub-block.
        EXPECT_EQ(d.extensions, c.options.extensions);
    }
}

TEST(GifEncoder, WritesTheGlobalTableItIsGiven) {
    Options options;
    options.globalPalette = OtherGlobal;
    options.localTable = true;
    const auto bytes = EncodeOrFail(MakeImage(4, 4, 2), options);
    // Byte 10 is the packed field of the screen descriptor, after the 6-byte header and the 2-byte
    // width and height. A size field of 1 means 2^(1+1) = 4 entries.
    EXPECT_EQ(bytes[10], 0x80 | 0x10 | 0x01);  // flag, colour resolution 2 bits, 4 entries
    // The global table starts at byte 13 and holds 4 entries of 3 bytes, the last one padding.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 13, bytes.begin() + 25),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}));
}

TEST(GifEncoder, WithoutGlobalTableTheImageDescriptorFollowsTheScreenDescriptor) {
    Options options;
    options.globalTable = false;
    const auto bytes = EncodeOrFail(MakeImage(4, 4, 2), options);
    EXPECT_EQ(bytes[10], 0);
    // Without a global table, byte 13 is already the image separator. Byte 22 is the image
    // descriptor's packed field, nine bytes further on.
    EXPECT_EQ(bytes[13], 0x2C);
    EXPECT_EQ(bytes[22], 0);  // no local table either
}

// An animation: each frame where it was put, with its pixels, its table and the extensions
// before it; the loop extension before the first frame; the screen as given, 0 included.
TEST(GifEncoder, AnimationFramesRoundTripThroughGiflib) {
    std::vector<gifenc::Frame> frames(3);
    frames[0].image = MakeImage(6, 5, 4, 1);
    frames[0].extensions = {gifenc::GraphicControlExtension(7, 2, 3)};
    frames[1].image = MakeImage(3, 9, 16, 2);
    frames[1].left = 4;
    frames[1].top = 2;
    frames[1].localTable = true;
    frames[1].interlaced = true;
    frames[2].image = MakeImage(1, 1, 2, 3);
    // 65535 is the largest offset the 16-bit field can hold.
    frames[2].left = 65535;
    frames[2].extensions = {gifenc::CommentExtension("x"), gifenc::GraphicControlExtension(0)};
    gifenc::AnimationOptions options;
    options.screenHeight = 7;
    options.globalPalette = OtherGlobal;
    options.extensions = {gifenc::LoopExtension(513)};
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(gifenc::EncodeAnimation(frames, options, bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");
    EXPECT_EQ(bytes.back(), 0x3B);

    test_support::GifMemoryReader reader{&bytes};
    int error = 0;
    GifFileType* gif = test_support::OpenGifInMemory(reader, &error);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_EQ(gif->SWidth, 0);
    EXPECT_EQ(gif->SHeight, 7);
    EXPECT_EQ(Colours(gif->SColorMap), PaddedTable(OtherGlobal));
    ASSERT_EQ(gif->ImageCount, 3);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        const SavedImage& saved = gif->SavedImages[k];
        const gifenc::Frame& frame = frames[size_t(k)];
        EXPECT_EQ(saved.ImageDesc.Left, frame.left);
        EXPECT_EQ(saved.ImageDesc.Top, frame.top);
        EXPECT_EQ(saved.ImageDesc.Interlace, frame.interlaced);
        EXPECT_EQ(saved.ImageDesc.ColorMap != nullptr, frame.localTable);
        if (frame.localTable) {
            EXPECT_EQ(Colours(saved.ImageDesc.ColorMap), PaddedTable(frame.image.palette));
        }
        const size_t size = size_t(frame.image.width) * size_t(frame.image.height);
        ASSERT_EQ(saved.ImageDesc.Width * saved.ImageDesc.Height, int(size));
        EXPECT_EQ(std::vector<uint8_t>(saved.RasterBits, saved.RasterBits + size),
                  frame.image.pixels);
        std::vector<Extension> expected = frame.extensions;
        // The loop extension appears only before the first frame, ahead of that frame's own
        // extensions.
        if (k == 0) expected.insert(expected.begin(), options.extensions.front());
        EXPECT_EQ(Extensions(saved), expected);
    }
    DGifCloseFile(gif, &error);
}

TEST(GifEncoder, LoopExtensionIsNetscapeWithTheCountLowByteFirst) {
    const Extension loop = gifenc::LoopExtension(0x1234);
    EXPECT_EQ(loop.label, 0xFF);
    ASSERT_EQ(loop.blocks.size(), 2u);
    EXPECT_EQ(std::string(loop.blocks[0].begin(), loop.blocks[0].end()), "NETSCAPE2.0");
    // The first byte of the data block is 1, followed by the count 0x1234 as 0x34 then 0x12.
    EXPECT_EQ(loop.blocks[1], (std::vector<uint8_t>{1, 0x34, 0x12}));
}

// ---------------------------------------------------------------------------------------------
// The code stream.

// The code widths a decoder uses: it defines an entry with every code but the first after a
// clear, keeps a full table until a clear, and widens once the last code of a width is defined.
void ExpectDecoderWidths(const std::vector<Code>& codes, int minCodeSize) {
    // The clear code is 2^minCodeSize and the end code is the next value. Coming straight after
    // the clear and end codes, highest is the last code defined so far.
    const int clear = 1 << minCodeSize;
    int width = minCodeSize + 1;
    int highest = clear + 1;
    bool first = true;
    for (size_t i = 0; i < codes.size(); ++i) {
        ASSERT_EQ(codes[i].width, width) << "code " << i;
        // Codes after the end code are not checked.
        if (codes[i].value == clear + 1) return;
        if (codes[i].value == clear) {
            width = minCodeSize + 1;
            highest = clear + 1;
            first = true;
            continue;
        }
        // The first code after a clear must be a literal pixel. A later code may be at most one
        // past the highest defined code, which is the code being defined by that step.
        ASSERT_LE(codes[i].value, first ? clear - 1 : highest + 1) << "code " << i;
        // The count stops at 4095: a full table defines nothing more until a clear.
        if (!first && highest < 4095) ++highest;
        first = false;
        // Worked case for minCodeSize 2: clear 4, end 5, width 3. The first data code defines
        // nothing, the second defines 6 and the third defines 7 = 2^3-1, so the fourth data code
        // is 4 bits wide.
        if (highest == (1 << width) - 1 && width < 12) ++width;
    }
}

std::vector<Code> Compress(const Image& image, int minCodeSize, const LzwOptions& options) {
    std::vector<Code> codes;
    EXPECT_TRUE(gifenc::CompressToCodes(image.pixels, minCodeSize, options, codes));
    return codes;
}

size_t CountCode(const std::vector<Code>& codes, int value) {
    return size_t(std::count_if(codes.begin(), codes.end(),
                                [value](const Code& c) { return c.value == value; }));
}

// The data codes sent between the start and the first clear after it.
size_t CodesBeforeFirstClear(const std::vector<Code>& codes, int clear) {
    // Leading clears are skipped. The count then runs to the next clear, or to the end of the list
    // if no clear follows.
    const auto start = std::find_if(codes.begin(), codes.end(),
                                    [clear](const Code& c) { return c.value != clear; });
    const auto next =
        std::find_if(start, codes.end(), [clear](const Code& c) { return c.value == clear; });
    return size_t(next - start);
}

TEST(GifEncoderCodes, WidthsFollowTheDecoderForEveryMinimumCodeSize) {
    for (int minCodeSize = 1; minCodeSize <= 11; ++minCodeSize) {
        SCOPED_TRACE(minCodeSize);
        // Sizes above 8 still use 256 colours, so the code size is larger than the pixels need.
        const Image image = MakeImage(150, 100, std::min(256, 1 << minCodeSize));
        for (const FullTable full : {FullTable::Clear, FullTable::Defer}) {
            LzwOptions options;
            options.fullTable = full;
            // Each pair gives a pixel index and how many clears to send there. The last pair puts
            // a clear after the final pixel, just before the end code.
            options.forcedClears = {{777, 2}, {9000, 1}, {image.pixels.size(), 1}};
            ExpectDecoderWidths(Compress(image, minCodeSize, options), minCodeSize);
        }
    }
}

TEST(GifEncoderCodes, OneBitPictureStartsWithThreeBitCodes) {
    const Image image = MakeImage(64, 64, 2);
    const auto codes = Compress(image, 2, {});
    ASSERT_GE(codes.size(), 8u);
    EXPECT_EQ(codes.front().value, 4);
    EXPECT_EQ(codes.back().value, 5);
    EXPECT_EQ(codes[0].width, 3);
    EXPECT_EQ(codes[1].width, 3);
    // The decoder defines code 7 with the third data code; the fourth is 4 bits wide.
    EXPECT_EQ(codes[3].width, 3);
    EXPECT_EQ(codes[4].width, 4);
}

TEST(GifEncoderCodes, ClearsWhenTheTableFillsAfterCode4095IsDefined) {
    const Image image = MakeImage(320, 200, 256);
    // 320x200 pixels of 256 colours carry enough noise to fill the table several times.
    const auto codes = Compress(image, 8, {});
    // 3838 codes define entries 258 to 4095; the next code defines none and is followed by
    // the clear, so a decoder sees a full table at the clear.
    EXPECT_EQ(CodesBeforeFirstClear(codes, 256), 3839u);
    // More than three clears in the stream show the table filled and was reset repeatedly.
    EXPECT_GT(CountCode(codes, 256), 3u);
}

TEST(GifEncoderCodes, DeferredClearKeepsTheFullTable) {
    const Image image = MakeImage(320, 200, 256);
    LzwOptions options;
    options.fullTable = FullTable::Defer;
    const auto never = Compress(image, 8, options);
    // Only the leading clear is sent, because with Defer the full table is kept instead of being
    // reset.
    EXPECT_EQ(CountCode(never, 256), 1u);
    // More than a thousand codes past the point where the table fills were sent without a clear.
    EXPECT_GT(never.size(), 3839u + 1000u);  // well past the point where the table is full
    options.forcedClears = {{40000, 1}};
    const auto later = Compress(image, 8, options);
    // The forced clear at pixel 40000 adds exactly one clear to the leading one.
    EXPECT_EQ(CountCode(later, 256), 2u);
    // Both streams must keep the decoder's widths, including the stretch where a full table holds
    // codes at 12 bits.
    for (const auto& codes : {never, later}) ExpectDecoderWidths(codes, 8);
}

struct StreamCase {
    const char* name;
    LzwOptions options;
    // The matches lambda below reads -1 as any code that is neither the clear 16 nor the end 17.
    int firstCodes[3];  // the first three codes; -1 for a data code
    int lastCodes[3];   // the last three codes
};

LzwOptions Lzw(auto change) {
    LzwOptions options;
    change(options);
    return options;
}

// For a 16-colour picture of 40x25: clear 16, end 17.
std::vector<StreamCase> StreamCases() {
    // 40 x 25 makes 1000 pixels, so a forced clear at all comes after the last pixel.
    constexpr size_t all = 40 * 25;
    return {
        {"ordinary", {}, {16, -1, -1}, {-1, -1, 17}},
        {"no initial clear",
         Lzw([](LzwOptions& o) { o.leadingClears = 0; }),
         {-1, -1, -1},
         {-1, -1, 17}},
        {"two clears at the start",
         Lzw([](LzwOptions& o) { o.leadingClears = 2; }),
         {16, 16, -1},
         {-1, -1, 17}},
        {"clear then end",
         Lzw([](LzwOptions& o) {
             o.forcedClears = {{all, 1}};
         }),
         {16, -1, -1},
         {-1, 16, 17}},
        {"no end code", Lzw([](LzwOptions& o) { o.endCode = false; }), {16, -1, -1}, {-1, -1, -1}},
        {"two clears mid-stream",
         Lzw([](LzwOptions& o) {
             o.forcedClears = {{500, 2}};
         }),
         {16, -1, -1},
         {-1, -1, 17}},
    };
}

TEST(GifEncoderCodes, UnusualStreamsHaveTheirCodesAndDecode) {
    const Image image = MakeImage(40, 25, 16);
    for (const StreamCase& c : StreamCases()) {
        SCOPED_TRACE(c.name);
        const auto codes = Compress(image, 4, c.options);
        ASSERT_GE(codes.size(), 6u);
        auto matches = [](int code, int expected) {
            return expected < 0 ? code != 16 && code != 17 : code == expected;
        };
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(matches(codes[i].value, c.firstCodes[i])) << "first " << i;
            EXPECT_TRUE(matches(codes[codes.size() - 3 + i].value, c.lastCodes[i])) << "last " << i;
        }
        // Besides the first and last codes, each unusual stream must keep valid widths. Giflib
        // must then decode the file built with the same options back to identical pixels.
        ExpectDecoderWidths(codes, 4);
        Options options;
        options.lzw = c.options;
        const Decoded decoded = DecodeWithGiflib(EncodeOrFail(image, options));
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(decoded.pixels, image.pixels);
    }
}

TEST(GifEncoderCodes, TwoClearsMidStreamComeWhereAsked) {
    const Image image = MakeImage(40, 25, 16);
    const auto codes = Compress(image, 4, Lzw([](LzwOptions& o) { o.forcedClears = {{500, 2}}; }));
    const auto pair = std::adjacent_find(codes.begin() + 1, codes.end(), [](auto& a, auto& b) {
        return a.value == 16 && b.value == 16;
    });
    ASSERT_NE(pair, codes.end());
    // After the two clears the string starts anew with a single literal. The code following the
    // pair therefore equals pixel 500, which shows the clears were placed where asked.
    EXPECT_EQ(pair[2].value, image.pixels[500]);  // the string after the clears starts anew
}

TEST(GifEncoderCodes, DeferredAndFullTableStreamsDecode) {
    // Seed 7 gives a different picture from the earlier 320x200 tests.
    const Image image = MakeImage(320, 200, 256, 7);
    for (const auto& lzw :
         {LzwOptions{}, Lzw([](LzwOptions& o) { o.fullTable = FullTable::Defer; }),
          Lzw([](LzwOptions& o) {
              o.fullTable = FullTable::Defer;
              o.forcedClears = {{50000, 1}};
          })}) {
        Options options;
        options.lzw = lzw;
        const Decoded decoded = DecodeWithGiflib(EncodeOrFail(image, options));
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(decoded.pixels, image.pixels);
    }
}

// Reads the codes back with the widths the encoder reports.
TEST(GifEncoderCodes, PackCodesIsLeastSignificantBitFirst) {
    const std::vector<Code> codes{{4, 3}, {1, 3}, {6, 3}, {4095, 12}, {0, 12}, {2049, 12}, {5, 3}};
    const auto bytes = gifenc::PackCodes(codes);
    // The codes take 9 + 36 + 3 = 48 bits, which round up to 6 bytes.
    EXPECT_EQ(bytes.size(), (3 * 3 + 3 * 12 + 3 + 7) / 8u);
    // The first byte holds 4 in bits 0-2, 1 in bits 3-5 and the low two bits of 6 in bits 6-7,
    // which makes 4 | 8 | 128.
    EXPECT_EQ(bytes[0], 4 | (1 << 3) | ((6 & 3) << 6));
    size_t bit = 0;
    for (const Code& c : codes) {
        int value = 0;
        // Bits are read from the lowest bit of each byte upwards, and the first bit read becomes
        // the value's lowest bit.
        for (int i = 0; i < c.width; ++i, ++bit) value |= ((bytes[bit / 8] >> (bit % 8)) & 1) << i;
        EXPECT_EQ(value, c.value);
    }
}

// ---------------------------------------------------------------------------------------------
// The file around the data.

// Offset of the minimum code size byte of a file with a global table and no extensions.
size_t DataStart(const Image& image) {
    // 13 bytes of header and screen descriptor, then 3 bytes per padded table entry, then the
    // 10-byte image descriptor. For example, 4 colours give 13 + 12 + 10 = 35.
    return 13 + 3 * (size_t(1) << gifenc::TableBits(image.palette.size())) + 10;
}

TEST(GifEncoderFile, DataBeginsWithTheMinimumCodeSizeAndTheFirstCode) {
    const Image image = MakeImage(16, 16, 2);
    Options options;
    auto bytes = EncodeOrFail(image, options);
    size_t at = DataStart(image);
    // 2 colours are written with minimum code size 2.
    EXPECT_EQ(bytes[at], 2);
    // at+1 is the first sub-block's length byte. The low three bits of the next byte hold the
    // first 3-bit code.
    EXPECT_EQ(bytes[at + 2] & 7, 4);  // the clear code
    options.lzw.leadingClears = 0;
    bytes = EncodeOrFail(image, options);
    // Without a leading clear, the first code is the literal first pixel.
    EXPECT_EQ(bytes[at + 2] & 7, image.pixels[0]);
}

TEST(GifEncoderFile, EndsWithTerminatorAndTrailer) {
    Options options;
    options.lzw.endCode = false;
    const auto bytes = EncodeOrFail(MakeImage(30, 30, 16), options);
    ASSERT_GE(bytes.size(), 2u);
    // Without an end code, the data still closes with a zero-length block and the 0x3B trailer.
    EXPECT_EQ(bytes[bytes.size() - 2], 0);
    EXPECT_EQ(bytes.back(), 0x3B);
}

TEST(GifEncoderFile, TruncatedFileStopsInsideASubBlock) {
    const Image image = MakeImage(100, 100, 256);
    Options options;
    const auto whole = EncodeOrFail(image, options);
    // truncateAfter counts LZW data bytes without the length bytes: 300 is the full first
    // sub-block of 255 plus 45 more.
    options.truncateAfter = 300;  // 45 bytes into the second sub-block
    const auto cut = EncodeOrFail(image, options);
    // data is the offset of the first sub-block's length byte, just after the minimum code size.
    const size_t data = DataStart(image) + 1;
    ASSERT_EQ(cut.size(), data + 1 + 255 + 1 + 45);
    // The cut file must be an exact prefix of the whole one.
    EXPECT_TRUE(std::equal(cut.begin(), cut.end(), whole.begin()));
    EXPECT_EQ(cut[data], 255);
    EXPECT_EQ(cut[data + 256], 255);  // the length byte promises more than there is
    EXPECT_FALSE(DecodeWithGiflib(cut).ok);
}

TEST(GifEncoderFile, RejectsWhatItCannotWrite) {
    std::vector<uint8_t> bytes;
    Image image = MakeImage(4, 4, 16);
    Options options;
    // With code size 3, literals only go up to 7.
    options.lzw.minCodeSize = 3;  // pixels up to 15 do not fit
    EXPECT_FALSE(gifenc::Encode(image, options, bytes));
    // A code size of 12 is rejected too.
    options.lzw.minCodeSize = 12;
    EXPECT_FALSE(gifenc::Encode(image, options, bytes));
    options = {};
    options.subBlockSize = 0;
    EXPECT_FALSE(gifenc::Encode(image, options, bytes));
    // After this pop the pixel count no longer equals width times height.
    image.pixels.pop_back();
    EXPECT_FALSE(gifenc::Encode(image, {}, bytes));
    image = MakeImage(4, 4, 16);
    // Both an empty palette and one of 257 entries must be refused.
    image.palette.clear();
    EXPECT_FALSE(gifenc::Encode(image, {}, bytes));
    image.palette.resize(257);
    EXPECT_FALSE(gifenc::Encode(image, {}, bytes));
}

TEST(GifEncoderFile, InterlacedRowsInPassOrder) {
    std::vector<uint8_t> rows(10);
    for (int i = 0; i < 10; ++i) rows[i] = uint8_t(i);
    // Passes take every eighth row from 0, every eighth from 4, every fourth from 2, then the odd
    // rows. For ten rows that gives 0 8 4 2 6 1 3 5 7 9.
    EXPECT_EQ(gifenc::InterlaceRows(rows, 1, 10),
              (std::vector<uint8_t>{0, 8, 4, 2, 6, 1, 3, 5, 7, 9}));
    // With three rows the passes give 0, then 2, then 1.
    EXPECT_EQ(gifenc::InterlaceRows(std::span(rows).first(3), 1, 3),
              (std::vector<uint8_t>{0, 2, 1}));
}

TEST(GifEncoderFile, EncodeToFileWritesTheEncodedBytes) {
    const auto path = std::filesystem::temp_directory_path() / "gif_encoder_test_output.gif";
    const Image image = MakeImage(31, 9, 8);
    ASSERT_TRUE(gifenc::EncodeToFile(path.string(), image));
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> written{std::istreambuf_iterator<char>(file), {}};
    // The file must hold exactly what Encode produces with default options.
    EXPECT_EQ(written, EncodeOrFail(image, {}));
    std::filesystem::remove(path);
    // A path in a directory that does not exist makes EncodeToFile return false.
    EXPECT_FALSE(gifenc::EncodeToFile("/nonexistent-dir/x.gif", image));
}

}  // namespace
