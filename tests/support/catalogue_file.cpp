/*
 * Decodes one fixed-size record from a catalogue's bytes into a name, three numbers and a
 * description, and writes a banded GIF of a chosen size through the encoder. The two functions are
 * independent, and ReadRecord works on contents already read into a string.
 */
#include "tests/support/catalogue_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "tools/lib/gif_encoder.h"

namespace test_support {

CatalogueRecord ReadRecord(const std::string& catalogue, int position) {
    CatalogueRecord record;
    // Records lie back to back and are numbered from 1, so position 3 starts at byte 96.
    const size_t at = static_cast<size_t>(position - 1) * CatalogueRecordBytes;
    // A record that would run past the end gives an empty record with zero numbers.
    if (at + CatalogueRecordBytes > catalogue.size()) return record;
    const auto* r = reinterpret_cast<const uint8_t*>(catalogue.data()) + at;
    // Numbers are two bytes with the low byte first, so the bytes 0x40, 0x01 read as 320.
    auto number = [r](int i) { return static_cast<uint16_t>(r[i] | (r[i + 1] << 8)); };
    // Byte 0 holds the name's length, capped at 8, and the name follows from byte 1.
    record.name.assign(reinterpret_cast<const char*>(r + 1), std::min<int>(r[0], 8));
    record.width = number(9);
    record.height = number(11);
    record.colours = number(13);
    // Byte 15 holds the description's length, capped at 32, and the text starts at byte 16.
    record.description.assign(reinterpret_cast<const char*>(r + 16), std::min<int>(r[15], 32));
    return record;
}

void WritePicture(const std::filesystem::path& path, int width, int height, int colours) {
    gifenc::Image image;
    image.width = width;
    image.height = height;
    for (int i = 0; i < colours; ++i) {
        image.palette.push_back(
            {static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i * 8), 40});
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.pixels.push_back(static_cast<uint8_t>((x / 7 + y / 5) % colours));
    }
    // ASSERT_TRUE here returns only from this void function, so the calling test keeps running
    // after a failed encode.
    ASSERT_TRUE(gifenc::EncodeToFile(path.string(), image));
}

}  // namespace test_support
