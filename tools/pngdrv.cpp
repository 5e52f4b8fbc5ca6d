// pngdrv: a print driver for KAVELO that writes the picture it is handed to
// NAME.PNG in the current directory, so that a picture can be printed to a
// file. KAVELO runs it with eight fields, each a separate argument:
//
//   1 the picture's name, padded with blanks to eight characters
//   2 its width   3 the rows held in memory   4 its colour count
//   5 an inherited descriptor of the data area   6 the palette's offset in it
//   7 an inherited descriptor of the pixel memory   8 the pixels' offset in it
//
// The palette is 256 entries of red, green and blue, each 0 to 63. A picture
// of at most 320 columns comes as 200 rows of 320 bytes, a wider one as rows
// of 640 bytes.
#include <png.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr int FieldCount = 8;
constexpr int MaxNameLength = 8;
constexpr uint64_t NarrowWidth = 320;
constexpr uint64_t NarrowRows = 200;
constexpr uint64_t NarrowRowBytes = 320;
constexpr uint64_t WideRowBytes = 640;
constexpr uint64_t PaletteBytes = 768;
constexpr int ExitMalformed = 2;
constexpr int ExitFailed = 1;

constexpr const char* Usage =
    "Usage: pngdrv NAME WIDTH ROWS COLOURS DATA_FD PALETTE_OFFSET PIXEL_FD PIXEL_OFFSET\n"
    "A KAVELO print driver: writes the picture it is handed to NAME.PNG in the\n"
    "current directory. KAVELO runs it from the directory it was started in when\n"
    "\"pngdrv\" is a line of its driver list file (kavelo.DVR beside the program).\n";

struct Fields {
    std::string name;
    uint64_t width = 0, rows = 0, colours = 0;
    uint64_t dataFile = 0, paletteOffset = 0, pixelFile = 0, pixelOffset = 0;
};

struct Mapping {
    const uint8_t* bytes = nullptr;
    uint64_t size = 0;
};

[[noreturn]] void Fail(int code, const std::string& message) {
    std::fprintf(stderr, "pngdrv: %s\n", message.c_str());
    std::exit(code);
}

// Decimal digits only, no sign or blank, from `low` to `high`.
uint64_t ParseNumber(int field, const char* what, std::string_view text, uint64_t low,
                     uint64_t high) {
    const bool digits =
        !text.empty() && text.size() <= 10 &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    const uint64_t value = digits ? std::strtoull(std::string(text).c_str(), nullptr, 10) : 0;
    if (!digits || value < low || value > high) {
        Fail(ExitMalformed, "field " + std::to_string(field) + " (" + what +
                                ") must be a number from " + std::to_string(low) + " to " +
                                std::to_string(high) + ", not \"" + std::string(text) + "\"");
    }
    return value;
}

// One to eight characters after the padding blanks are dropped, none of them
// a blank, a control character or a slash, so that the file lands here.
std::string ParseName(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<uint8_t>(c);
        return byte > ' ' && byte != 127 && c != '/';
    });
    if (text.empty() || text.size() > MaxNameLength || !plain) {
        Fail(ExitMalformed,
             "field 1 (the picture's name) must be 1 to 8 characters without "
             "blanks or slashes, not \"" +
                 std::string(text) + "\"");
    }
    return std::string(text);
}

Fields ParseFields(char** argv) {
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
    if (fstat(fd, &status) != 0) Fail(ExitMalformed, which + " is not open");
    if (!S_ISREG(status.st_mode) || status.st_size <= 0) {
        Fail(ExitMalformed, which + " holds no memory to read");
    }
    void* bytes = mmap(nullptr, std::size_t(status.st_size), PROT_READ, MAP_SHARED, fd, 0);
    if (bytes == MAP_FAILED) Fail(ExitMalformed, which + " cannot be mapped");
    return {static_cast<const uint8_t*>(bytes), uint64_t(status.st_size)};
}

void CheckRoom(int field, const Mapping& map, uint64_t offset, uint64_t bytes, const char* what) {
    if (offset > map.size || bytes > map.size - offset) {
        Fail(ExitMalformed, "field " + std::to_string(field) + ": " + what + " at offset " +
                                std::to_string(offset) + " runs past the end of its memory (" +
                                std::to_string(map.size) + " bytes)");
    }
}

// 6-bit values scaled to 8 bits as the screen shows them.
std::array<uint8_t, PaletteBytes> EightBitPalette(const uint8_t* palette) {
    std::array<uint8_t, PaletteBytes> colours;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        colours[i] = uint8_t(std::min<int>(palette[i], 63) * 255 / 63);
    }
    return colours;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (argc != FieldCount + 1) {
        std::fprintf(stderr, "pngdrv: expected 8 fields, got %d\n%s", argc - 1, Usage);
        return ExitMalformed;
    }
    const Fields f = ParseFields(argv);
    const Mapping data = MapFile(5, f.dataFile);
    CheckRoom(6, data, f.paletteOffset, PaletteBytes, "the palette");
    const Mapping pixels = MapFile(7, f.pixelFile);

    // Page 2 of a narrow picture holds only 200 rows of the screen layout.
    const bool narrow = f.width <= NarrowWidth;
    const uint64_t stride = narrow ? NarrowRowBytes : WideRowBytes;
    const uint64_t columns = std::min(f.width, stride);
    const uint64_t rows = narrow ? std::min(f.rows, NarrowRows) : f.rows;
    CheckRoom(8, pixels, f.pixelOffset, stride * (rows - 1) + columns, "the pixels");

    const auto colours = EightBitPalette(data.bytes + f.paletteOffset);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(columns);
    image.height = png_uint_32(rows);
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 256;
    const std::string path = f.name + ".PNG";
    if (png_image_write_to_file(&image, path.c_str(), 0, pixels.bytes + f.pixelOffset,
                                png_int_32(stride), colours.data()) == 0) {
        Fail(ExitFailed, "cannot write " + path + ": " + image.message);
    }
    return 0;
}
