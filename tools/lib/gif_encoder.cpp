/*
 * Builds GIF files as bytes: a header with the logical screen and an optional global colour table,
 * extension blocks, then for each image a descriptor, the minimum code size and the LZW data in
 * length-prefixed sub-blocks. Pixels go through CompressToCodes, which matches strings in a hash
 * table and records each code with the width it is sent at. PackCodes then turns those codes into
 * a bit stream, and PutSubBlocks cuts it into blocks. The LzwOptions and Options fields let a
 * caller produce streams a normal encoder would not: no clears or repeated clears, a full table
 * kept without a clear, no end code, or a file cut inside the data.
 */
#include "tools/lib/gif_encoder.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>

namespace gifenc {

namespace {

constexpr int MaxCodes = 4096;  // codes are at most 12 bits wide
constexpr int MaxCodeWidth = 12;
constexpr int HashBits = 13;  // twice the code count keeps the probe chains short
constexpr int HashSize = 1 << HashBits;

struct Pass {
    int first;
    int step;
};
// Each pass is a first row and a step; a height of 10 yields rows 0, 8, then 4, then 2, 6, then 1,
// 3, 5, 7, 9.
constexpr std::array<Pass, 4> InterlacePasses{{{0, 8}, {4, 8}, {2, 4}, {1, 2}}};

// The strings defined so far, found by (prefix code, next pixel) through an open hash table.
struct StringTable {
    std::array<int32_t, HashSize> keys{};  // (prefix << 12) | pixel, -1 when the slot is free
    std::array<uint16_t, HashSize> codes{};
    int nextCode = 0;  // the code the next new string gets; MaxCodes when the table is full

    // Multiplies by a golden-ratio constant and keeps the top HashBits bits, giving a slot from 0
    // to 8191.
    static uint32_t Slot(int32_t key) { return (uint32_t(key) * 0x9E3779B1u) >> (32 - HashBits); }

    // Only the keys are wiped; stale codes are never read because a slot counts only when its key
    // matches. firstFree skips the clear and end codes.
    void Reset(int firstFree) {
        keys.fill(-1);
        nextCode = firstFree;
    }

    // A prefix below 4096 shifted by 12 and a pixel below 256 never collide, and every key is
    // non-negative, so -1 marks a free slot. The probe loop ends because at most 4096 entries ever
    // occupy the 8192 slots.
    int Find(int prefix, int pixel) const {
        const int32_t key = (prefix << 12) | pixel;
        for (uint32_t slot = Slot(key);; slot = (slot + 1) & (HashSize - 1)) {
            if (keys[slot] == key) return codes[slot];
            if (keys[slot] < 0) return -1;
        }
    }

    // Linear probing to the first free slot; the key is not looked up first.
    void Add(int prefix, int pixel, int code) {
        const int32_t key = (prefix << 12) | pixel;
        uint32_t slot = Slot(key);
        while (keys[slot] >= 0) slot = (slot + 1) & (HashSize - 1);
        keys[slot] = key;
        codes[slot] = uint16_t(code);
    }
};

// Created on the heap in CompressToCodes, which keeps the roughly 48 KB table off the stack. The
// default field values are overwritten there before the first use.
struct Compressor {
    Compressor(const LzwOptions& lzwOptions, std::vector<Code>& output)
        : options(lzwOptions), codes(output) {}

    const LzwOptions& options;
    std::vector<Code>& codes;
    int minCodeSize = 2;
    int clearCode = 4;
    int width = 3;
    StringTable table;

    // A code's width is fixed when it is sent, so width changes affect only the codes that come
    // after.
    void Emit(int value) { codes.push_back({uint16_t(value), uint8_t(width)}); }

    // With minCodeSize 2 the clear code is 4 and the end code is 5. New strings start at 6 and
    // codes are 3 bits wide.
    void Restart() {
        table.Reset(clearCode + 2);
        width = minCodeSize + 1;
    }

    // A second clear in a row is read at the width the first one set.
    void SendClears(int count) {
        for (int i = 0; i < count; ++i) {
            Emit(clearCode);
            Restart();
        }
    }

    // Sends the matched string `prefix`; `next` is the pixel that did not extend it (-1 after
    // the last pixel). The decoder defines the matching entry one code later, so the width grows
    // here as if the entry were defined even when it is not stored (last string, forced clear).
    void SendString(int prefix, int next, bool clearWhenFull) {
        Emit(prefix);
        const int assigned = table.nextCode;
        if (assigned < MaxCodes) {
            if (next >= 0) table.Add(prefix, next, assigned);
            ++table.nextCode;
            // Example with minCodeSize 2: codes 6 and 7 are assigned at width 3, and assigning 8
            // raises the width to 4 for the next code sent. Code 4095 is at most 12 bits, so the
            // width stops at 12.
            if (assigned >= (1 << width) && width < MaxCodeWidth) ++width;
        } else if (clearWhenFull && options.fullTable == FullTable::Clear) {
            SendClears(1);
        }
    }
};

bool PixelsFit(std::span<const uint8_t> pixels, int minCodeSize) {
    // Any byte fits in 8 bits; otherwise minCodeSize 2, for example, allows only indexes 0 to 3.
    if (minCodeSize >= 8) return true;
    const int limit = 1 << minCodeSize;
    return std::all_of(pixels.begin(), pixels.end(), [limit](uint8_t p) { return p < limit; });
}

// Little-endian, as GIF stores every 16-bit field.
void PutWord(std::vector<uint8_t>& out, int value) {
    out.push_back(uint8_t(value & 0xFF));
    out.push_back(uint8_t((value >> 8) & 0xFF));
}

// The palette padded with black to 2^bits entries.
void PutColourTable(std::vector<uint8_t>& out, std::span<const Rgb> palette, int bits) {
    // Five colours at 3 bits write 8 entries, the last three black.
    for (int i = 0; i < (1 << bits); ++i) {
        const Rgb c = i < int(palette.size()) ? palette[i] : Rgb{};
        out.insert(out.end(), {c.r, c.g, c.b});
    }
}

void PutExtension(std::vector<uint8_t>& out, const Extension& extension) {
    out.push_back(0x21);
    out.push_back(extension.label);
    for (const auto& block : extension.blocks) {
        // A block over 255 bytes keeps only its first 255.
        const size_t n = std::min<size_t>(block.size(), 255);
        if (n == 0) continue;  // a zero length would end the block early
        out.push_back(uint8_t(n));
        out.insert(out.end(), block.begin(), block.begin() + n);
    }
    out.push_back(0);
}

// Image data sub-blocks; with a truncation the file stops inside the data, so nothing follows.
bool PutSubBlocks(std::vector<uint8_t>& out, std::span<const uint8_t> data, int blockSize,
                  size_t truncateAfter) {
    // Example: 600 data bytes, blocks of 255, truncateAfter 300. The first block is written whole.
    // The second gets length byte 255 but only 45 data bytes, then false. A cut at exactly 600
    // also returns false at the last block, so no terminator is written.
    for (size_t start = 0; start < data.size(); start += blockSize) {
        if (truncateAfter <= start) return false;
        const size_t n = std::min<size_t>(blockSize, data.size() - start);
        out.push_back(uint8_t(n));
        const size_t end = std::min(start + n, truncateAfter);
        out.insert(out.end(), data.begin() + start, data.begin() + end);
        if (truncateAfter <= start + n) return false;
    }
    if (truncateAfter <= data.size()) return false;
    out.push_back(0);
    return true;
}

bool FitsWord(int v) {
    return v >= 0 && v <= 0xFFFF;
}

bool ValidImage(const Image& image) {
    // The pixel count is compared in size_t because 65535 times 65535 overflows int.
    return FitsWord(image.width) && FitsWord(image.height) &&
           image.pixels.size() == size_t(image.width) * size_t(image.height) &&
           !image.palette.empty() && image.palette.size() <= 256;
}

bool ValidOptions(const Image& image, const Options& options) {
    return ValidImage(image) && options.globalPalette.size() <= 256 && FitsWord(options.left) &&
           FitsWord(options.top) && FitsWord(options.screenWidth) &&
           FitsWord(options.screenHeight) && options.subBlockSize >= 1 &&
           options.subBlockSize <= 255;
}

void PutHeader(std::vector<uint8_t>& out, const Image& image, const Options& options) {
    const char* signature = options.gif89a ? "GIF89a" : "GIF87a";
    out.insert(out.end(), signature, signature + 6);
    // Left 10 and width 100 give a screen width of 110. The min below caps a sum that passes
    // 65535.
    const int screenWidth = options.screenWidth ? options.screenWidth : options.left + image.width;
    const int screenHeight =
        options.screenHeight ? options.screenHeight : options.top + image.height;
    PutWord(out, std::min(screenWidth, 0xFFFF));
    PutWord(out, std::min(screenHeight, 0xFFFF));
    const auto& global = options.globalPalette.empty() ? image.palette : options.globalPalette;
    const int bits = TableBits(global.size());
    // The flag 0x80, colour resolution in bits 4 to 6, and the table size in bits 0 to 2. For
    // example, 16 colours give bits 4 and the byte 0xB3.
    out.push_back(options.globalTable ? uint8_t(0x80 | ((bits - 1) << 4) | (bits - 1)) : 0);
    out.push_back(options.backgroundIndex);
    out.push_back(0);  // no pixel aspect ratio
    if (options.globalTable) PutColourTable(out, global, bits);
    for (const auto& extension : options.extensions) PutExtension(out, extension);
}

void PutImageDescriptor(std::vector<uint8_t>& out, const Image& image, int left, int top,
                        bool interlaced, bool localTable) {
    out.push_back(0x2C);
    PutWord(out, left);
    PutWord(out, top);
    PutWord(out, image.width);
    PutWord(out, image.height);
    const int bits = TableBits(image.palette.size());
    // 0x40 marks interlacing and 0x80 a local table, whose size goes in the low three bits.
    uint8_t packed = interlaced ? 0x40 : 0;
    if (localTable) packed |= uint8_t(0x80 | (bits - 1));
    out.push_back(packed);
    if (localTable) PutColourTable(out, image.palette, bits);
}

// The image's codes, rows in pass order when interlaced; false when they cannot be written.
bool ImageCodes(const Image& image, bool interlaced, const LzwOptions& lzw, int& minCodeSize,
                std::vector<Code>& codes) {
    // Two colours give TableBits 1, raised to 2; 256 colours give 8. An explicit value is
    // range-checked by CompressToCodes.
    minCodeSize =
        lzw.minCodeSize > 0 ? lzw.minCodeSize : std::max(2, TableBits(image.palette.size()));
    return interlaced ? CompressToCodes(InterlaceRows(image.pixels, image.width, image.height),
                                        minCodeSize, lzw, codes)
                      : CompressToCodes(image.pixels, minCodeSize, lzw, codes);
}

}  // namespace

Extension GraphicControlExtension(uint16_t delay, int transparentIndex, uint8_t disposal) {
    const bool transparent = transparentIndex >= 0;
    // Disposal goes in bits 2 to 4 and the transparency flag in bit 0. The delay follows
    // little-endian in a single 4-byte block.
    const uint8_t packed = uint8_t(((disposal & 7) << 2) | (transparent ? 1 : 0));
    return {0xF9,
            {{packed, uint8_t(delay & 0xFF), uint8_t(delay >> 8),
              uint8_t(transparent ? transparentIndex : 0)}}};
}

Extension LoopExtension(uint16_t loops) {
    const std::string_view id = "NETSCAPE2.0";
    // Two sub-blocks: the 11-byte identifier, then sub-block id 1 and the little-endian loop
    // count.
    return {0xFF, {{id.begin(), id.end()}, {1, uint8_t(loops & 0xFF), uint8_t(loops >> 8)}}};
}

Extension CommentExtension(std::string_view text) {
    Extension extension{0xFE, {}};
    // 600 characters become blocks of 255, 255 and 90. Empty text gives no blocks, only the label
    // and the terminator.
    for (size_t start = 0; start < text.size(); start += 255) {
        const auto part = text.substr(start, 255);
        extension.blocks.emplace_back(part.begin(), part.end());
    }
    return extension;
}

int TableBits(size_t colours) {
    int bits = 1;
    while (bits < 8 && (size_t(1) << bits) < colours) ++bits;
    return bits;
}

bool CompressToCodes(std::span<const uint8_t> pixels, int minCodeSize, const LzwOptions& options,
                     std::vector<Code>& codes) {
    codes.clear();
    // The cap of 11 keeps the clear code at 2048 and the first width at 12; a size of 12 would put
    // the clear code outside 12 bits.
    if (minCodeSize < 1 || minCodeSize > 11 || !PixelsFit(pixels, minCodeSize)) return false;
    auto c = std::make_unique<Compressor>(options, codes);
    c->minCodeSize = minCodeSize;
    c->clearCode = 1 << minCodeSize;
    c->Restart();
    // The table is already fresh here, so these clears need no Restart. A count of 0 sends no
    // clear at all.
    for (int i = 0; i < options.leadingClears; ++i) c->Emit(c->clearCode);
    const auto& forced = options.forcedClears;
    size_t nextForced = 0;
    int prefix = -1;  // the string matched so far; -1 before the first pixel and after a clear
    for (size_t i = 0; i < pixels.size(); ++i) {
        const int pixel = pixels[i];
        // The current string is sent first, defining its entry with this pixel. Then every forced
        // clear due by this position is sent, merging entries that share a position. The pixel
        // then starts the next string.
        if (nextForced < forced.size() && forced[nextForced].pixel <= i) {
            if (prefix >= 0) c->SendString(prefix, pixel, false);
            for (; nextForced < forced.size() && forced[nextForced].pixel <= i; ++nextForced) {
                c->SendClears(forced[nextForced].count);
            }
            prefix = pixel;
            continue;
        }
        // After a clear or at the start, a single pixel is already a complete string.
        if (prefix < 0) {
            prefix = pixel;
            continue;
        }
        const int found = c->table.Find(prefix, pixel);
        if (found >= 0) {
            prefix = found;
            continue;
        }
        // The string cannot grow, so its code is sent, the extended string is defined, and
        // matching starts again from this pixel.
        c->SendString(prefix, pixel, true);
        prefix = pixel;
    }
    // Passing -1 stores no entry, yet nextCode and the width still advance as the decoder's would.
    if (prefix >= 0) c->SendString(prefix, -1, false);
    // Clears at positions at or past the pixel count land here, after the last string and before
    // the end code. With no pixels, every forced clear is sent here.
    for (; nextForced < forced.size(); ++nextForced) c->SendClears(forced[nextForced].count);
    // The end code is clearCode + 1, sent at the width left by the last string.
    if (options.endCode) c->Emit(c->clearCode + 1);
    return true;
}

std::vector<uint8_t> PackCodes(std::span<const Code> codes) {
    std::vector<uint8_t> bytes;
    // No code is wider than 12 bits, so each takes at most 1.5 bytes.
    bytes.reserve(codes.size() * 3 / 2 + 1);
    uint32_t buffer = 0;
    int bits = 0;
    for (const Code& code : codes) {
        // At most 7 leftover bits plus 12 new ones, so the 32-bit buffer never overflows. Example:
        // code 4 at 3 bits, then code 1 at 3 bits, leave 6 bits pending and no byte yet.
        buffer |= uint32_t(code.value) << bits;
        bits += code.width;
        for (; bits >= 8; bits -= 8, buffer >>= 8) bytes.push_back(uint8_t(buffer & 0xFF));
    }
    if (bits > 0) bytes.push_back(uint8_t(buffer & 0xFF));
    return bytes;
}

std::vector<uint8_t> InterlaceRows(std::span<const uint8_t> pixels, int width, int height) {
    std::vector<uint8_t> rows;
    rows.reserve(pixels.size());
    for (const Pass& pass : InterlacePasses) {
        for (int y = pass.first; y < height; y += pass.step) {
            // Relies on pixels holding width x height bytes, which ValidImage checks before any
            // call made in this file.
            const auto row = pixels.subspan(size_t(y) * width, width);
            rows.insert(rows.end(), row.begin(), row.end());
        }
    }
    return rows;
}

bool Encode(const Image& image, const Options& options, std::vector<uint8_t>& out) {
    out.clear();
    if (!ValidOptions(image, options)) return false;
    int minCodeSize = 0;
    std::vector<Code> codes;
    // The codes are computed before any byte is written, so a false return leaves out empty.
    if (!ImageCodes(image, options.interlaced, options.lzw, minCodeSize, codes)) return false;

    PutHeader(out, image, options);
    PutImageDescriptor(out, image, options.left, options.top, options.interlaced,
                       options.localTable);
    out.push_back(uint8_t(minCodeSize));
    const auto data = PackCodes(codes);
    // A cut file still counts as success; it simply ends without a terminator or trailer.
    if (!PutSubBlocks(out, data, options.subBlockSize, options.truncateAfter)) return true;
    if (options.trailer) out.push_back(0x3B);
    return true;
}

bool EncodeAnimation(std::span<const Frame> frames, const AnimationOptions& options,
                     std::vector<uint8_t>& out) {
    out.clear();
    // Only the options are checked here. The header is written before the frames are validated, so
    // a bad frame returns false with a partial file in out.
    if (!FitsWord(options.screenWidth) || !FitsWord(options.screenHeight) ||
        options.globalPalette.size() > 256 || options.subBlockSize < 1 ||
        options.subBlockSize > 255) {
        return false;
    }
    const char* signature = "GIF89a";
    out.insert(out.end(), signature, signature + 6);
    PutWord(out, options.screenWidth);
    PutWord(out, options.screenHeight);
    const int bits = TableBits(options.globalPalette.size());
    const bool global = !options.globalPalette.empty();
    out.push_back(global ? uint8_t(0x80 | ((bits - 1) << 4) | (bits - 1)) : 0);
    out.push_back(options.backgroundIndex);
    out.push_back(0);
    if (global) PutColourTable(out, options.globalPalette, bits);
    for (const auto& extension : options.extensions) PutExtension(out, extension);
    std::vector<Code> codes;
    // codes is reused between frames; CompressToCodes clears it each time.
    for (const Frame& frame : frames) {
        int minCodeSize = 0;
        if (!ValidImage(frame.image) || !FitsWord(frame.left) || !FitsWord(frame.top) ||
            !ImageCodes(frame.image, frame.interlaced, frame.lzw, minCodeSize, codes)) {
            return false;
        }
        for (const auto& extension : frame.extensions) PutExtension(out, extension);
        PutImageDescriptor(out, frame.image, frame.left, frame.top, frame.interlaced,
                           frame.localTable);
        out.push_back(uint8_t(minCodeSize));
        // Without truncation, PutSubBlocks always finishes with the terminator, so its result is
        // not needed.
        PutSubBlocks(out, PackCodes(codes), options.subBlockSize, NoTruncation);
    }
    if (options.trailer) out.push_back(0x3B);
    return true;
}

bool WriteFile(const std::string& path, std::span<const uint8_t> bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    file.close();
    // A failed open or write leaves the stream failed; the state is read after close so that a
    // close failure counts too.
    return bool(file);
}

bool EncodeToFile(const std::string& path, const Image& image, const Options& options) {
    std::vector<uint8_t> bytes;
    // The short circuit means nothing is written when encoding fails.
    return Encode(image, options, bytes) && WriteFile(path, bytes);
}

}  // namespace gifenc
