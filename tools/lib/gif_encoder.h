// The project's own GIF encoder. It writes the sample pictures at build time and, through its
// options, the unusual streams that the decoder's tests feed it: missing or repeated clear codes,
// a full code table kept without a clear ("deferred clear"), data without an end code, files cut
// in the middle of a sub-block; and animations of several frames for the full view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gifenc {

struct Rgb {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    bool operator==(const Rgb&) const = default;
};

// An extension block: 0x21, the label, the data sub-blocks (each 1 to 255 bytes), a 0 terminator.
struct Extension {
    uint8_t label = 0xFE;
    std::vector<std::vector<uint8_t>> blocks;
    bool operator==(const Extension&) const = default;
};

// Delay in hundredths of a second; transparentIndex < 0 means no transparent colour.
Extension GraphicControlExtension(uint16_t delay, int transparentIndex = -1, uint8_t disposal = 0);
// The text cut into sub-blocks of 255 bytes.
Extension CommentExtension(std::string_view text);
// The NETSCAPE2.0 application extension with a loop count (0: for ever).
Extension LoopExtension(uint16_t loops);

// What the encoder does once code 4095 is defined.
enum class FullTable {
    // Send the next code, which defines nothing, then a clear code, as most encoders do: the
    // decoder, one entry behind, has then defined 4095 too when it reads the clear.
    Clear,
    Defer,  // keep sending 12-bit codes against the full table until a forced clear, or forever
};

// Before the pixel at `pixel` (stream order, so file row order when interlaced), `count` clear
// codes are sent. A position equal to the pixel count puts them after the last pixel, just
// before the end code.
struct ForcedClear {
    size_t pixel = 0;
    int count = 1;
};

struct LzwOptions {
    int minCodeSize = 0;    // 0: the colour table's bit count, at least 2; otherwise 1 to 11
    int leadingClears = 1;  // clear codes before the first pixel: 0, 1 or more
    FullTable fullTable = FullTable::Clear;
    std::vector<ForcedClear> forcedClears;  // in ascending pixel order
    bool endCode = true;
};

// One LZW code and the number of bits it is written with.
struct Code {
    uint16_t value = 0;
    uint8_t width = 0;
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width x height indexes, top row first, in picture order
    std::vector<Rgb> palette;     // 1 to 256 colours; the table written is padded to 2^n
};

constexpr size_t NoTruncation = std::numeric_limits<size_t>::max();

struct Options {
    bool gif89a = false;
    int screenWidth = 0;   // 0: left + width
    int screenHeight = 0;  // 0: top + height
    uint8_t backgroundIndex = 0;
    bool globalTable = true;         // false: the flag is clear and no table is written
    std::vector<Rgb> globalPalette;  // the global table when it is not the image's palette
    bool localTable = false;         // the image's palette as a local colour table
    int left = 0;
    int top = 0;
    bool interlaced = false;            // rows written in the four-pass order
    std::vector<Extension> extensions;  // between the global table and the image descriptor
    LzwOptions lzw;
    int subBlockSize = 255;  // 1 to 255
    // The file ends after this many bytes of LZW data (the sub-block holding the cut keeps its
    // full length byte); no terminator or trailer follows, even when the cut is at the end.
    size_t truncateAfter = NoTruncation;
    bool trailer = true;
};

// Number of bits of the smallest table of 2^n (n from 1 to 8) entries holding `colours`.
int TableBits(size_t colours);

// The code sequence for `pixels`; false when minCodeSize is not 1 to 11 or a pixel does not fit
// in minCodeSize bits.
bool CompressToCodes(std::span<const uint8_t> pixels, int minCodeSize, const LzwOptions& options,
                     std::vector<Code>& codes);

// Codes packed least significant bit first, the last byte padded with zero bits.
std::vector<uint8_t> PackCodes(std::span<const Code> codes);

// Rows reordered into the four interlace passes (rows 0/8, 4/8, 2/4, 1/2).
std::vector<uint8_t> InterlaceRows(std::span<const uint8_t> pixels, int width, int height);

// The whole GIF file into `out` (replaced); false when the image or the options are invalid.
bool Encode(const Image& image, const Options& options, std::vector<uint8_t>& out);

// One frame of an animation.
struct Frame {
    Image image;  // its palette is its local table, or gives the code size under the global one
    int left = 0;
    int top = 0;
    bool localTable = false;
    bool interlaced = false;
    std::vector<Extension> extensions;  // before its image descriptor: its graphic control
    LzwOptions lzw;
};

struct AnimationOptions {
    int screenWidth = 0;  // written as given, 0 included
    int screenHeight = 0;
    std::vector<Rgb> globalPalette;  // empty: no global table
    uint8_t backgroundIndex = 0;
    std::vector<Extension> extensions;  // after the global table: the loop extension
    int subBlockSize = 255;             // 1 to 255
    bool trailer = true;
};

// A GIF89a file of the frames, one after another, into `out` (replaced); false when a frame or
// the options are invalid.
bool EncodeAnimation(std::span<const Frame> frames, const AnimationOptions& options,
                     std::vector<uint8_t>& out);

bool WriteFile(const std::string& path, std::span<const uint8_t> bytes);
bool EncodeToFile(const std::string& path, const Image& image, const Options& options = {});

}  // namespace gifenc
