// What KAVELO's print drivers share: reading the eight fields KAVELO runs a
// driver with, mapping the memory they point to, and writing the picture as a
// PNG. pngdrv and lpdrv differ only in where the PNG goes.
//
// The fields, each a separate argument:
//   1 the picture's name, padded with blanks to eight characters
//   2 its width   3 the rows held in memory   4 its colour count
//   5 an inherited descriptor of the data area   6 the palette's offset in it
//   7 an inherited descriptor of the pixel memory   8 the pixels' offset in it
// The palette is 256 entries of red, green and blue, each 0 to 63. A picture
// of at most 320 columns comes as 200 rows of 320 bytes, a wider one as rows
// of 640 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace print_driver {

constexpr int FieldCount = 8;
constexpr int ExitFailed = 1;
constexpr int ExitMalformed = 2;

// The picture a driver was handed, checked and mapped.
struct HandedPicture {
    std::string name;  // without the padding blanks, in UTF-8: 1 to 8 characters
    uint32_t columns = 0, rows = 0, stride = 0;
    const uint8_t* pixels = nullptr;
    std::array<uint8_t, 768> colours{};  // 8-bit red, green, blue
};

// Reports on standard error as "DRIVER: message" and ends with `code`.
[[noreturn]] void Fail(const char* driver, int code, const std::string& message);

// Handles --help (prints `usage`, ends with 0) and a wrong number of fields;
// then checks the eight fields and maps the memory they name. On anything
// malformed says which field and ends with ExitMalformed.
HandedPicture ReadHandedPicture(const char* driver, const char* usage, int argc, char** argv);

// Writes the picture as an 8-bit colour-mapped PNG; false with `error` set.
bool WritePng(const HandedPicture& picture, std::FILE* file, std::string& error);

}  // namespace print_driver
