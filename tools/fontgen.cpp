// Converts a gzipped 8x16 PSF console font into the code page 437 font of the
// text screen, written as C++ source:
//
//     fontgen FONT.psf.gz OUT.cpp
//
// Each byte of the code page gets the glyph of its Unicode character, found
// through the font's Unicode table; the font file itself never enters the
// source tree.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "machine/codepage437.h"

namespace {

constexpr int GlyphBytes = 16;  // 8 pixels wide, one byte a row

struct PsfFont {
    int glyphCount = 0;
    int glyphBytes = 0;
    int width = 0;
    int height = 0;
    const uint8_t* glyphs = nullptr;
    std::map<char32_t, int> glyphOf;  // first glyph listed for each character
};

bool ReadGzip(const char* path, std::vector<uint8_t>& data) {
    gzFile file = gzopen(path, "rb");
    if (file == nullptr) return false;
    std::array<uint8_t, 16384> chunk;
    int got = 0;
    while ((got = gzread(file, chunk.data(), chunk.size())) > 0) {
        data.insert(data.end(), chunk.begin(), chunk.begin() + got);
    }
    gzclose(file);
    return got == 0;
}

uint32_t Little32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

// PSF1: 16-bit little-endian code points per glyph, 0xFFFE starts the
// sequences (ignored), 0xFFFF ends the glyph's entry.
void ReadPsf1Table(const uint8_t* p, const uint8_t* end, PsfFont& font) {
    for (int glyph = 0; glyph < font.glyphCount && p + 1 < end; ++glyph) {
        bool inSequence = false;
        for (; p + 1 < end; p += 2) {
            const char32_t value = p[0] | p[1] << 8;
            if (value == 0xFFFF) break;
            if (value == 0xFFFE) inSequence = true;
            if (!inSequence) font.glyphOf.emplace(value, glyph);
        }
        p += 2;
    }
}

// PSF2: UTF-8 characters per glyph, 0xFE starts the sequences, 0xFF ends it.
void ReadPsf2Table(const uint8_t* p, const uint8_t* end, PsfFont& font) {
    for (int glyph = 0; glyph < font.glyphCount && p < end; ++glyph) {
        bool inSequence = false;
        while (p < end && *p != 0xFF) {
            if (*p == 0xFE) {
                inSequence = true;
                ++p;
                continue;
            }
            const int length = *p >= 0xF0 ? 4 : *p >= 0xE0 ? 3 : *p >= 0xC0 ? 2 : 1;
            char32_t value = length == 1 ? *p : *p & (0x7F >> length);
            for (int i = 1; i < length && p + i < end; ++i) value = value << 6 | (p[i] & 0x3F);
            if (!inSequence) font.glyphOf.emplace(value, glyph);
            p += length;
        }
        ++p;
    }
}

bool ParsePsf(const std::vector<uint8_t>& data, PsfFont& font, std::string& error) {
    const uint8_t* end = data.data() + data.size();
    std::size_t headerSize = 0;
    bool hasTable = false;
    bool psf2 = false;
    if (data.size() >= 4 && data[0] == 0x36 && data[1] == 0x04) {
        font.glyphCount = (data[2] & 0x01) ? 512 : 256;
        hasTable = (data[2] & 0x06) != 0;
        font.glyphBytes = font.height = data[3];
        font.width = 8;
        headerSize = 4;
    } else if (data.size() >= 32 && Little32(data.data()) == 0x864AB572) {
        psf2 = true;
        headerSize = Little32(&data[8]);
        hasTable = (Little32(&data[12]) & 1) != 0;
        font.glyphCount = static_cast<int>(Little32(&data[16]));
        font.glyphBytes = static_cast<int>(Little32(&data[20]));
        font.height = static_cast<int>(Little32(&data[24]));
        font.width = static_cast<int>(Little32(&data[28]));
    } else {
        error = "not a PSF font";
        return false;
    }
    if (font.width != 8 || font.height != 16 || font.glyphBytes != GlyphBytes) {
        error = "not an 8x16 font (" + std::to_string(font.width) + "x" +
                std::to_string(font.height) + ")";
        return false;
    }
    const std::size_t glyphEnd = headerSize + std::size_t(font.glyphCount) * GlyphBytes;
    if (font.glyphCount <= 0 || glyphEnd > data.size()) {
        error = "the glyphs are cut short";
        return false;
    }
    font.glyphs = data.data() + headerSize;
    if (hasTable && psf2) ReadPsf2Table(data.data() + glyphEnd, end, font);
    if (hasTable && !psf2) ReadPsf1Table(data.data() + glyphEnd, end, font);
    return true;
}

// A font whose characters mostly sit at their own byte's index is in code
// page 437 order, so its glyph at a byte's index is a fair stand-in for a
// character its table does not list.
bool InCodePageOrder(const PsfFont& font) {
    if (font.glyphCount < 256) return false;
    int found = 0, inPlace = 0;
    for (int byte = 1; byte < 256; ++byte) {
        const auto it = font.glyphOf.find(platform::CodePage437[byte]);
        if (it == font.glyphOf.end()) continue;
        ++found;
        if (it->second == byte) ++inPlace;
    }
    return found == 0 || inPlace * 4 >= found * 3;
}

bool IsBlank(int byte) {
    const char32_t ch = platform::CodePage437[byte];
    return byte == 0 || ch == 0x0020 || ch == 0x00A0;
}

// Chooses the glyph of every byte; reports the bytes left empty.
std::array<uint8_t, 256 * GlyphBytes> BuildFont(const PsfFont& font) {
    std::array<uint8_t, 256 * GlyphBytes> out{};
    const bool fallback = InCodePageOrder(font);
    std::string missing;
    for (int byte = 0; byte < 256; ++byte) {
        if (IsBlank(byte)) continue;
        const auto it = font.glyphOf.find(platform::CodePage437[byte]);
        int glyph = it != font.glyphOf.end() ? it->second : -1;
        if (glyph < 0 && fallback) glyph = byte;
        if (glyph < 0) {
            missing += " " + std::to_string(byte);
            continue;
        }
        std::copy_n(font.glyphs + glyph * GlyphBytes, GlyphBytes, out.begin() + byte * GlyphBytes);
    }
    if (!missing.empty()) {
        std::fprintf(stderr, "fontgen: no glyph for bytes%s; they are left blank\n",
                     missing.c_str());
    }
    return out;
}

bool WriteSource(const char* path, const char* fontPath,
                 const std::array<uint8_t, 256 * GlyphBytes>& glyphs) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "// Generated by fontgen from " << fontPath << ". Do not edit.\n"
        << "#include \"machine/display.h\"\n\n"
        << "const std::array<uint8_t, 256 * 16> platform::Font8x16{\n";
    char line[128];
    for (int byte = 0; byte < 256; ++byte) {
        out << "   ";
        for (int row = 0; row < GlyphBytes; ++row) {
            std::snprintf(line, sizeof line, " 0x%02X,", glyphs[byte * GlyphBytes + row]);
            out << line;
        }
        out << "  // " << byte << "\n";
    }
    out << "};\n";
    out.close();
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fontgen FONT.psf.gz OUT.cpp\n");
        return 2;
    }
    const char* fontPath = argv[1];
    std::vector<uint8_t> data;
    if (!ReadGzip(fontPath, data)) {
        std::fprintf(stderr,
                     "fontgen: cannot read the font %s (the Debian package console-data "
                     "provides it)\n",
                     fontPath);
        return 1;
    }
    PsfFont font;
    std::string error;
    if (!ParsePsf(data, font, error)) {
        std::fprintf(stderr, "fontgen: %s: %s\n", fontPath, error.c_str());
        return 1;
    }
    if (font.glyphOf.empty() && font.glyphCount < 256) {
        std::fprintf(stderr, "fontgen: %s has no Unicode table and fewer than 256 glyphs\n",
                     fontPath);
        return 1;
    }
    if (!WriteSource(argv[2], fontPath, BuildFont(font))) {
        std::fprintf(stderr, "fontgen: cannot write %s\n", argv[2]);
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
