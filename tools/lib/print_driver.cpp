/*
 * Turns the eight command-line fields a print driver is started with into a HandedPicture.
 * ReadHandedPicture parses the fields, maps both inherited memory files read-only, and checks that
 * the palette and pixel rows fit inside them. It then copies the name and a rescaled palette, and
 * points straight into the mapped pixels. WritePng encodes that picture through libpng's
 * simplified API. Malformed input is reported through Fail under the name stored in Driver, and
 * the process exits, so the parse helpers only ever return accepted values.
 */
#include "tools/lib/print_driver.h"

#include <png.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "machine/codepage437.h"

namespace print_driver {
namespace {

constexpr int MaxNameLength = 8;
// A width up to this many columns uses the narrow layout, rows of 320 bytes and at most 200 of
// them; anything wider uses 640-byte rows.
constexpr uint64_t NarrowWidth = 320;
constexpr uint64_t NarrowRows = 200;
constexpr uint64_t NarrowRowBytes = 320;
constexpr uint64_t WideRowBytes = 640;
constexpr uint64_t PaletteBytes = 768;

struct Fields {
    std::string name;
    uint64_t width = 0, rows = 0, colours = 0;
    uint64_t dataFile = 0, paletteOffset = 0, pixelFile = 0, pixelOffset = 0;
};

struct Mapping {
    const uint8_t* bytes = nullptr;
    uint64_t size = 0;
};

// The driver's name for its messages, set once by ReadHandedPicture.
const char* Driver = "driver";

[[noreturn]] void Malformed(const std::string& message) {
    Fail(Driver, ExitMalformed, message);
}

// Decimal digits only, no sign or blank, from `low` to `high`.
uint64_t ParseNumber(int field, const char* what, std::string_view text, uint64_t low,
                     uint64_t high) {
    // At most ten digits, so the largest text, 9999999999, fits in uint64_t and strtoull cannot
    // overflow. Leading zeros pass, so "007" reads as 7.
    const bool digits =
        !text.empty() && text.size() <= 10 &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    const uint64_t value = digits ? std::strtoull(std::string(text).c_str(), nullptr, 10) : 0;
    if (!digits || value < low || value > high) {
        Malformed("field " + std::to_string(field) + " (" + what + ") must be a number from " +
                  std::to_string(low) + " to " + std::to_string(high) + ", not \"" +
                  std::string(text) + "\"");
    }
    return value;
}

// One to eight characters after the padding blanks are dropped, none of them
// a blank, a control character or a slash, so that a file named after it
// lands where the driver means it to.
std::string ParseName(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // Bytes above 127 pass, so code page 437 letters are kept. Space, control bytes and 127 are
    // refused. Trailing blanks are trimmed first, so "SUNSET  " yields "SUNSET" while "A B" is
    // refused.
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<uint8_t>(c);
        return byte > ' ' && byte != 127 && c != '/';
    });
    if (text.empty() || text.size() > MaxNameLength || !plain) {
        Malformed(
            "field 1 (the picture's name) must be 1 to 8 characters without "
            "blanks or slashes, not \"" +
            std::string(text) + "\"");
    }
    return std::string(text);
}

Fields ParseFields(char** argv) {
    // 2^30 keeps a descriptor inside the int it becomes in MapFile.
    constexpr uint64_t MaxDescriptor = 1u << 30;
    constexpr uint64_t MaxOffset = 1ull << 32;
    Fields f;
    f.name = ParseName(argv[1]);
    f.width = ParseNumber(2, "width", argv[2], 1, 65535);
    f.rows = ParseNumber(3, "rows", argv[3], 1, 65535);
    f.colours = ParseNumber(4, "colour count", argv[4], 2, 256);
    f.dataFile = ParseNumber(5, "data area descriptor", argv[5], 0, MaxDescriptor);
    f.paletteOffset = ParseNumber(6, "palette offset", argv[6], 0, MaxOffset);
    f.pixelFile = ParseNumber(7, "pixel memory descriptor", argv[7], 0, MaxDescriptor);
    f.pixelOffset = ParseNumber(8, "pixel offset", argv[8], 0, MaxOffset);
    return f;
}

// The whole memory file, read-only.
Mapping MapFile(int field, uint64_t descriptor) {
    struct stat status {};
    const int fd = int(descriptor);
    const std::string which =
        "field " + std::to_string(field) + ": descriptor " + std::to_string(fd);
    if (fstat(fd, &status) != 0) Malformed(which + " is not open");
    // Only a non-empty regular file is mapped; mmap refuses a length of zero.
    if (!S_ISREG(status.st_mode) || status.st_size <= 0) {
        Malformed(which + " holds no memory to read");
    }
    void* bytes = mmap(nullptr, std::size_t(status.st_size), PROT_READ, MAP_SHARED, fd, 0);
    if (bytes == MAP_FAILED) Malformed(which + " cannot be mapped");
    return {static_cast<const uint8_t*>(bytes), uint64_t(status.st_size)};
}

void CheckRoom(int field, const Mapping& map, uint64_t offset, uint64_t bytes, const char* what) {
    // Tested as bytes > size - offset so the sum is never formed, and the first test keeps the
    // subtraction from wrapping. Example: size 1000, offset 300, 768 bytes gives 768 > 700, so it
    // is refused.
    if (offset > map.size || bytes > map.size - offset) {
        Malformed("field " + std::to_string(field) + ": " + what + " at offset " +
                  std::to_string(offset) + " runs past the end of its memory (" +
                  std::to_string(map.size) + " bytes)");
    }
}

}  // namespace

void Fail(const char* driver, int code, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", driver, message.c_str());
    std::exit(code);
}

HandedPicture ReadHandedPicture(const char* driver, const char* usage, int argc, char** argv) {
    Driver = driver;
    // --help is honoured only as the sole field; among eight fields it is just a name.
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        std::fputs(usage, stdout);
        std::exit(0);
    }
    if (argc != FieldCount + 1) {
        std::fprintf(stderr, "%s: expected 8 fields, got %d\n%s", driver, argc - 1, usage);
        std::exit(ExitMalformed);
    }
    // The data area is mapped and the palette checked before the pixel memory is touched, so a bad
    // field 5 or 6 is reported before any problem with fields 7 or 8.
    const Fields f = ParseFields(argv);
    const Mapping data = MapFile(5, f.dataFile);
    CheckRoom(6, data, f.paletteOffset, PaletteBytes, "the palette");
    const Mapping pixels = MapFile(7, f.pixelFile);

    // Page 2 of a narrow picture holds only 200 rows of the screen layout.
    const bool narrow = f.width <= NarrowWidth;
    const uint64_t stride = narrow ? NarrowRowBytes : WideRowBytes;
    // A wider picture keeps only its first 640 columns: width 800 gives 640 columns.
    const uint64_t columns = std::min(f.width, stride);
    const uint64_t rows = narrow ? std::min(f.rows, NarrowRows) : f.rows;
    // rows is at least 1, and the last row needs only `columns` bytes. Narrow 320x200 needs
    // 320*199+320 = 64000 bytes; wide 640x480 needs 307200.
    CheckRoom(8, pixels, f.pixelOffset, stride * (rows - 1) + columns, "the pixels");

    HandedPicture picture;
    // The program's names are in code page 437; file names and titles here
    // are UTF-8.
    for (const char c : f.name) platform::AppendUtf8(picture.name, static_cast<uint8_t>(c));
    picture.columns = uint32_t(columns);
    picture.rows = uint32_t(rows);
    picture.stride = uint32_t(stride);
    picture.pixels = pixels.bytes + f.pixelOffset;
    // 6-bit values scaled to 8 bits as the screen shows them.
    const uint8_t* palette = data.bytes + f.paletteOffset;
    for (std::size_t i = 0; i < picture.colours.size(); ++i) {
        // Values above 63 are held at 63 before scaling: 63 gives 255, and 32 gives 8160/63 = 129
        // after integer division.
        picture.colours[i] = uint8_t(std::min<int>(palette[i], 63) * 255 / 63);
    }
    return picture;
}

bool WritePng(const HandedPicture& picture, std::FILE* file, std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = picture.columns;
    image.height = picture.rows;
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 256;
    // Each pixel is one byte indexing 256 red-green-blue triples. The stride skips the bytes past
    // `columns` in each row. libpng returns 0 on failure and leaves its text in image.message.
    if (png_image_write_to_stdio(&image, file, 0, picture.pixels, png_int_32(picture.stride),
                                 picture.colours.data()) == 0) {
        error = image.message;
        return false;
    }
    return true;
}

}  // namespace print_driver
