// The LZW decoder: hand-written code streams for the cases the format allows
// (code growth, a string defined by the code that uses it, clear codes, a full
// table, missing clear and end codes), broken streams that must stop, the
// keyboard during a load, hostile streams that push the table to its limits,
// and whole pictures of the project's encoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "machine/keyboard.h"
#include "picture/picture.h"
#include "tests/picture/gif_bytes.h"
#include "tests/picture/hostile_streams.h"

namespace {

using namespace picture_test;

struct StreamCase {
    std::string name;
    int tableBits;
    uint8_t minCodeSize;
    std::vector<std::pair<uint32_t, int>> codes;  // code, width in bits
    Bytes pixels;                                 // page 1 afterwards, one row
    bool aborted;
};

Bytes Codes(const StreamCase& c) {
    CodeStream stream;
    for (auto [code, width] : c.codes) stream.Put(code, width);
    return stream.Finish();
}

class LzwDecoder : public PictureTest {
protected:
    void Run(const StreamCase& c) {
        ASSERT_TRUE(
            Load(SimpleGif(uint16_t(c.pixels.size()), 1, c.tableBits, c.minCodeSize, Codes(c))))
            << c.name;
        const Bytes page(Page1(), Page1() + c.pixels.size() + 8);
        Bytes expected = c.pixels;
        expected.resize(page.size(), 0);
        EXPECT_EQ(page, expected) << c.name;
        EXPECT_EQ(picture::Aborted, c.aborted) << c.name;
    }
};

// Two-colour roots: clear code 4, end code 5; codes start 3 bits wide.
TEST_F(LzwDecoder, WellFormedStreams) {
    const StreamCase cases[] = {
        // Codes 6 ("1 0") and 7 ("0 1") are defined; 7 is the last 3-bit code,
        // so the next codes are 4 bits wide.
        {"code growth",
         1,
         2,
         {{4, 3}, {1, 3}, {0, 3}, {6, 3}, {7, 4}, {5, 4}},
         {1, 0, 1, 0, 0, 1},
         false},
        // Code 6 is used by the step that defines it: "1" plus its own first pixel.
        {"string of the code being defined",
         1,
         2,
         {{4, 3}, {1, 3}, {6, 3}, {5, 3}},
         {1, 1, 1},
         false},
        // A clear at 4 bits, then another at 3: both reset the width.
        {"clear twice",
         1,
         2,
         {{4, 3}, {1, 3}, {0, 3}, {6, 3}, {4, 4}, {4, 3}, {1, 3}, {5, 3}},
         {1, 0, 1, 0, 1},
         false},
        {"clear then end", 1, 2, {{4, 3}, {5, 3}}, {0, 0}, false},
        // Without a clear code the data is decoded against a fresh table.
        {"no clear code", 1, 2, {{1, 3}, {0, 3}, {6, 3}, {5, 4}}, {1, 0, 1, 0}, false},
        // The image ends at the terminator, with every pixel kept.
        {"no end code", 1, 2, {{4, 3}, {1, 3}, {0, 3}, {1, 3}}, {1, 0, 1}, true},
        // The last code ends exactly at the end of the data: still decoded.
        {"no end code, last code at a byte boundary",
         7,
         7,
         {{128, 8}, {5, 8}, {6, 8}},
         {5, 6},
         true},
        // The largest minimum code size: 12-bit codes from the start.
        {"minimum code size 11",
         8,
         11,
         {{2048, 12}, {3, 12}, {200, 12}, {2049, 12}},
         {3, 200},
         false},
    };
    for (const StreamCase& c : cases) Run(c);
}

TEST_F(LzwDecoder, BrokenStreamsStopWhereTheyBreak) {
    const StreamCase cases[] = {
        // Code 7 lies beyond code 6, the next one to be defined.
        {"code above the next",
         1,
         2,
         {{4, 3}, {1, 3}, {7, 3}, {1, 3}, {1, 3}, {5, 3}},
         {1, 0, 0, 0},
         true},
        // The next code to be defined, with no string before it to build it from.
        {"defined code right after a clear", 1, 2, {{4, 3}, {6, 3}, {1, 3}, {5, 3}}, {0, 0}, true},
        {"code above the roots right after a clear",
         1,
         2,
         {{4, 3}, {1, 3}, {4, 3}, {7, 3}},
         {1, 0},
         true},
        // A table of 4096 codes cannot hold 2^12 roots and two more.
        {"minimum code size 12", 8, 12, {{4096, 13}, {3, 13}, {4097, 13}}, {0}, true},
    };
    for (const StreamCase& c : cases) Run(c);
}

TEST_F(LzwDecoder, DataThatEndsEarly) {
    // No data sub-block at all, and a minimum code size with nothing after it.
    const Bytes head = Join({ScreenDescriptor(0x80), ColourTable(2), ImageDescriptor(4, 1)});
    for (const Bytes& tail : {Bytes{2, 0, 0x3B}, Bytes{2}, Bytes{}}) {
        ASSERT_TRUE(Load(Join({head, tail})));
        EXPECT_TRUE(picture::Aborted);
        EXPECT_EQ(Page1()[0], 0);
    }
    // A sub-block cut short ends the data before it.
    const Bytes codes = CodeStream().Put(4, 3).Put(1, 3).Put(1, 3).Put(1, 3).Put(5, 3).Finish();
    ASSERT_EQ(codes.size(), 2u);
    ASSERT_TRUE(Load(Join({head, {2, 1, codes[0], 1}})));
    EXPECT_EQ(Page1()[0], 1) << "codes of the first sub-block";
    EXPECT_EQ(Page1()[2], 0) << "the cut sub-block";
    EXPECT_TRUE(picture::Aborted);
}

// 8-bit codes in sub-blocks of two bytes: clear and 1, then 2 and 3, then 4
// and 5, then the end code. The keyboard is looked at before each sub-block
// after the first.
class KeysDuringLoad : public LzwDecoder {
protected:
    Bytes Picture() {
        CodeStream stream;
        for (uint32_t code : {128u, 1u, 2u, 3u, 4u, 5u, 129u}) stream.Put(code, 8);
        return SimpleGif(5, 1, 7, 7, stream.Finish(), 0, 2);
    }
    Bytes Decoded() { return Bytes(Page1(), Page1() + 5); }
};

TEST_F(KeysDuringLoad, EscStopsAtTheNextSubBlock) {
    platform::keyboard::PushCharacter(27);
    ASSERT_TRUE(Load(Picture()));
    EXPECT_EQ(Decoded(), (Bytes{1, 0, 0, 0, 0}));
    EXPECT_TRUE(picture::Aborted);
    EXPECT_TRUE(platform::keyboard::QueueEmpty());
}

TEST_F(KeysDuringLoad, OtherKeysAreReadAndDropped) {
    platform::keyboard::PushCharacter('a');
    platform::keyboard::PushCharacter(27);
    ASSERT_TRUE(Load(Picture()));
    EXPECT_EQ(Decoded(), (Bytes{1, 2, 3, 0, 0})) << "'a' dropped, then Esc";
    EXPECT_TRUE(platform::keyboard::QueueEmpty());

    platform::keyboard::PushCharacter('a');
    platform::keyboard::PushExtended(platform::keyboard::ScanUp);
    platform::keyboard::PushCharacter('b');
    ASSERT_TRUE(Load(Picture()));
    EXPECT_EQ(Decoded(), (Bytes{1, 2, 3, 4, 5}));
    EXPECT_FALSE(picture::Aborted);
    EXPECT_TRUE(platform::keyboard::QueueEmpty()) << "one key per sub-block, scan codes too";
}

// ---- Rows past the pages ---------------------------------------------------------

// A picture one pixel wide and 1000 rows tall in four colours, row r of colour
// 1 + r % 3, each row one literal code. The pages hold rows 0 to 799; after
// row 799 comes a code no decoder accepts, then more codes, in sub-blocks of
// 40 bytes: none of that is decoded, but the sub-blocks are still read, the
// keyboard looked at for each.
class RowsPastThePages : public LzwDecoder {
protected:
    static constexpr int HeldRows = 800;
    struct Literals {
        CodeStream stream;
        uint32_t highest = 5;  // clear code 4, end code 5
        int width = 3;
        void Put(uint32_t code) {
            if (highest == (1u << width) - 1 && width < 12) ++width;
            stream.Put(code, width);
            if (highest < 4095) ++highest;
        }
    };
    static Bytes Picture() {
        Literals codes;
        codes.stream.Put(4, 3);
        codes.stream.Put(1, 3);  // row 0: the first code after a clear code adds no entry
        for (int r = 1; r < 1000; ++r) {
            if (r == HeldRows) codes.Put(codes.highest + 2);
            codes.Put(uint32_t(1 + r % 3));
        }
        for (int i = 0; i < 3000; ++i) codes.Put(1);
        codes.Put(5);
        return SimpleGif(1, 1000, 2, 2, codes.stream.Finish(), 0, 40);
    }
    static void ExpectHeldRows() {
        for (int r = 0; r < HeldRows; ++r) {
            ASSERT_EQ(Page1()[r * picture::WideRowBytes], 1 + r % 3) << "row " << r;
        }
    }
};

TEST_F(RowsPastThePages, AreSkippedByTheirSubBlocks) {
    ASSERT_TRUE(Load(Picture()));
    ExpectHeldRows();
    EXPECT_FALSE(picture::Aborted) << "the broken code lies in the skipped data";
    // Sixty keys: more than the decoded rows take sub-blocks, fewer than there are.
    for (int i = 0; i < 60; ++i) platform::keyboard::PushCharacter('a');
    ASSERT_TRUE(Load(Picture()));
    EXPECT_TRUE(platform::keyboard::QueueEmpty());
    EXPECT_FALSE(picture::Aborted);
}

TEST_F(RowsPastThePages, EscAndACutStillEndTheData) {
    for (int i = 0; i < 50; ++i) platform::keyboard::PushCharacter('a');
    platform::keyboard::PushCharacter(27);
    ASSERT_TRUE(Load(Picture()));
    ExpectHeldRows();
    EXPECT_TRUE(picture::Aborted) << "Esc while skipping";
    EXPECT_TRUE(platform::keyboard::QueueEmpty());

    Bytes cut = Picture();
    cut.resize(cut.size() - 100);
    ASSERT_TRUE(Load(cut));
    ExpectHeldRows();
    EXPECT_TRUE(picture::Aborted) << "the file ends inside the skipped data";
}

// ---- Hostile streams ---------------------------------------------------------------

// Each stream in a packed picture and in a wide one decoded as a stream, over
// pages filled with a value no stream writes: the pages hold the stream's
// pixels, and not one more. Each also goes onto the 16-colour screen. Built
// with the sanitizers, these show that no code, whatever its width, takes the
// table past its last entry.
struct Shape {
    uint16_t width, height;
    bool packed;
};
constexpr Shape HostileShapes[] = {{320, 200, true}, {1000, 64, false}};
constexpr uint8_t Fill = 0xAA;

// Where the pages hold pixel `i` of the picture, or -1 where they do not.
long PlaceOf(const Shape& shape, uint64_t i) {
    if (shape.packed) return long(i);
    const uint64_t column = i % shape.width;
    return column < uint64_t(picture::WideRowBytes)
               ? long(i / shape.width * picture::WideRowBytes + column)
               : -1;
}

void ExpectRun(const HostileStream& s, const Shape& shape) {
    const uint64_t area = uint64_t(shape.width) * shape.height;
    const uint64_t decoded = std::min(s.pixels, area);
    for (uint64_t i = 0; i < area; ++i) {
        const long at = PlaceOf(shape, i);
        if (at < 0) continue;
        const uint8_t expected = i < decoded ? s.root : Fill;
        ASSERT_EQ(picture::PagesRegion[at], expected)
            << s.name << ", " << shape.width << "x" << shape.height << ", pixel " << i;
    }
}

TEST_F(LzwDecoder, HostileStreamsKeepToTheTable) {
    const std::vector<HostileStream> streams = HostileStreams();
    ASSERT_GT(streams.size(), 100u);
    for (const HostileStream& s : streams) {
        for (const Shape& shape : HostileShapes) {
            std::memset(picture::PagesRegion, Fill,
                        size_t(picture::PageCount) * picture::PageBytes);
            ASSERT_TRUE(picture::DecodeGifInMemory(HostileFile(s, shape.width, shape.height)));
            EXPECT_EQ(picture::Aborted, s.aborted) << s.name;
            ExpectRun(s, shape);
        }
        ASSERT_TRUE(Load(HostileFile(s, 320, 200), picture::DisplayVga)) << s.name;
        EXPECT_EQ(picture::Aborted, s.aborted) << s.name << ", 16 colours";
    }
}

// ---- Whole pictures of the project's encoder ------------------------------------

// Runs and gradients broken by noise, so that strings of every length occur
// and the table fills.
gifenc::Image Busy(int width, int height, int colours, int noisePercent) {
    uint32_t state = uint32_t(width * 31 + height * 17 + colours);
    return MakeImage(width, height, colours, [&](int x, int y) {
        state = state * 1664525u + 1013904223u;
        const bool noisy = int(state >> 16) % 100 < noisePercent;
        return uint8_t((noisy ? state >> 24 : uint32_t(x / 7 + y / 3)) % uint32_t(colours));
    });
}

struct RoundTrip {
    std::string name;
    int width, height, colours, noise;
    gifenc::Options options;
};

bool Packed(const gifenc::Image& image) {
    return image.width <= 320 && image.height <= 200;
}

// The pages hold packed rows of Width bytes in file order, or wide rows of
// 640 bytes in picture order.
void ExpectPicture(const gifenc::Image& picture, const std::string& name, bool interlaced = false) {
    const bool packed = Packed(picture);
    gifenc::Image image = picture;
    if (packed && interlaced) {
        image.pixels = gifenc::InterlaceRows(picture.pixels, picture.width, picture.height);
    }
    const int rows = packed ? image.height : std::min<int>(image.height, picture::RowCapacity);
    const int stride = packed ? image.width : picture::WideRowBytes;
    const int columns = packed ? image.width : picture::WideRowBytes;
    for (int y = 0; y < rows; ++y) {
        const uint8_t* row = picture::Page(1) + size_t(y) * stride;
        for (int x = 0; x < columns; ++x) {
            const uint8_t expected =
                x < image.width ? image.pixels[size_t(y) * image.width + x] : 0;
            ASSERT_EQ(row[x], expected) << name << " at " << x << "," << y;
        }
    }
}

TEST_F(LzwDecoder, PicturesOfTheEncoderDecodeExactly) {
    auto with = [](auto change) {
        gifenc::Options options;
        change(options);
        return options;
    };
    const RoundTrip cases[] = {
        {"1x1", 1, 1, 2, 0, {}},
        {"noise", 97, 61, 256, 100, {}},
        {"runs", 320, 200, 16, 0, {}},
        {"mixed 320x200", 320, 200, 256, 30, {}},
        {"narrow and short", 33, 7, 4, 20, {}},
        {"interlaced packed", 300, 150, 64, 10, with([](auto& o) { o.interlaced = true; })},
        {"wide", 321, 200, 256, 30, {}},
        {"wide interlaced", 640, 480, 256, 10, with([](auto& o) { o.interlaced = true; })},
        {"wider than the pages", 700, 20, 256, 20, {}},
        {"taller than the pages", 100, 900, 8, 5, {}},
        {"one-byte sub-blocks", 90, 40, 256, 50, with([](auto& o) { o.subBlockSize = 1; })},
        {"minimum code size 1", 50, 20, 2, 30, with([](auto& o) { o.lzw.minCodeSize = 1; })},
        {"no clear code first", 120, 100, 256, 60, with([](auto& o) { o.lzw.leadingClears = 0; })},
        {"three clear codes first", 40, 40, 16, 60, with([](auto& o) { o.lzw.leadingClears = 3; })},
        // The table fills, then a clear code comes one code later.
        {"full table, then clear", 200, 200, 256, 90, {}},
        // The table fills and the encoder goes on with 12-bit codes.
        {"full table kept", 200, 200, 256, 90,
         with([](auto& o) { o.lzw.fullTable = gifenc::FullTable::Defer; })},
        // More output than the wide form's window holds, and no clear code:
        // strings whose prefixes have left the window are put together again.
        {"wide, full table kept", 1000, 700, 256, 90,
         with([](auto& o) { o.lzw.fullTable = gifenc::FullTable::Defer; })},
        {"full table kept, then clear", 300, 200, 256, 90, with([](auto& o) {
             o.lzw.fullTable = gifenc::FullTable::Defer;
             o.lzw.forcedClears = {{40000, 1}};
         })},
        {"clear codes inside", 160, 100, 16, 40, with([](auto& o) {
             o.lzw.forcedClears = {{1, 1}, {700, 2}, {9000, 1}, {16000, 1}};
         })},
    };
    for (const RoundTrip& c : cases) {
        const gifenc::Image image = Busy(c.width, c.height, c.colours, c.noise);
        ASSERT_TRUE(Load(Encode(image, c.options))) << c.name;
        EXPECT_FALSE(picture::Aborted) << c.name;
        ExpectPicture(image, c.name, c.options.interlaced);
    }
}

// A decode that stops early keeps what it decoded, and the pages after the
// last pixel keep the 0 they were cleared to.
TEST_F(LzwDecoder, CutPicturesKeepTheirFirstPixelsAndNothingElse) {
    struct Cut {
        int width, height;
        size_t dataBytes;
    };
    for (const Cut& c : {Cut{320, 200, 9000}, Cut{200, 100, 3001}, Cut{640, 300, 20000}}) {
        const gifenc::Image image = Busy(c.width, c.height, 256, 25);
        gifenc::Options options;
        options.truncateAfter = c.dataBytes;
        ASSERT_TRUE(Load(Encode(image, options)));
        EXPECT_TRUE(picture::Aborted);
        const int stride = Packed(image) ? c.width : picture::WideRowBytes;
        size_t decoded = 0;
        bool stopped = false;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < stride; ++x) {
                const uint8_t got = Page1()[size_t(y) * stride + x];
                const uint8_t pixel = x < c.width ? image.pixels[size_t(y) * c.width + x] : 0;
                if (!stopped && got != pixel) stopped = true;
                if (stopped) {
                    ASSERT_EQ(got, 0) << c.width << "x" << c.height << " at " << x << "," << y;
                } else if (x < c.width) {
                    ++decoded;
                }
            }
        }
        EXPECT_TRUE(stopped);
        EXPECT_GT(decoded, size_t(c.width)) << c.width << "x" << c.height;
    }
}

TEST_F(LzwDecoder, AnEarlierPictureLeavesNoTrace) {
    const gifenc::Image first = Busy(200, 100, 256, 90);
    const gifenc::Image second = Busy(150, 90, 256, 40);
    gifenc::Options noClear;
    noClear.lzw.leadingClears = 0;
    ASSERT_TRUE(Load(Encode(first)));
    ASSERT_TRUE(Load(Encode(second, noClear)));
    ExpectPicture(second, "second picture");
}

}  // namespace
