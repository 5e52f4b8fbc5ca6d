// The LZW decoder: variable-length codes out of the image data's sub-blocks,
// expanded through a 4096-entry code table and handed to the pixel writer.
#include <endian.h>

#include <algorithm>
#include <cstring>

#include "picture/pixel_writer.h"
#include "platform/keyboard.h"

namespace picture {

std::array<CodeEntry, CodeLimit> CodeTable;
std::array<uint8_t, CodeLimit> StringStack;
bool Aborted = false;

namespace {

constexpr uint8_t EscKey = 27;
constexpr uint32_t MaxCodeSize = 12;
// A larger minimum code size would need more codes than the table has.
constexpr uint8_t MaxMinCodeSize = 11;
constexpr uint32_t NoCode = UINT32_MAX;
constexpr uint32_t FullTable = CodeLimit - 1;

// The current data sub-block, and room for the bit reader's eight-byte loads.
constexpr std::size_t WordBytes = 8;
std::array<uint8_t, 255 + WordBytes> BlockBuffer;
bool PollKeyboard = true;
uint8_t MinCodeSize = 2;

// Codes are packed least significant bit first; `bits` holds what has been
// taken from the block but not yet used, `count` how many bits that is.
struct BitReader {
    const uint8_t* next = nullptr;
    const uint8_t* end = nullptr;
    uint64_t bits = 0;
    uint32_t count = 0;
};

// The next sub-block into BlockBuffer; its length, or 0 when the data stops
// there: the empty terminator, a failed read, or Esc. The keyboard is looked
// at once per sub-block, and a key other than Esc is read and dropped.
[[gnu::noinline]] uint32_t FetchSubBlock() {
    uint8_t count = 0;
    if (!ReadPictureByte(count)) return 0;
    if (PollKeyboard && platform::keyboard::KeyWaiting()) {
        const uint8_t key = platform::keyboard::ReadKey();
        if (key == 0) platform::keyboard::ReadKey();  // the scan code of a key without a character
        if (key == EscKey) return 0;
    }
    if (count == 0 || !ReadPictureBytes({BlockBuffer.data(), count})) return 0;
    return count;
}

// A sub-block is fetched only when a code needs its bits, so every code whose
// bits are all there is decoded, whatever follows. Inside a block the reader
// tops up its bits from an eight-byte load, with no branch per byte.
[[gnu::always_inline]] inline bool ReadCode(BitReader& reader, uint32_t codeSize, uint32_t& code) {
    if (reader.end - reader.next >= std::ptrdiff_t(WordBytes)) {
        uint64_t word;
        std::memcpy(&word, reader.next, WordBytes);
        reader.bits |= le64toh(word) << reader.count;
        reader.next += (63 - reader.count) >> 3;
        reader.count |= 56;
    } else {
        while (reader.count < codeSize) {
            if (reader.next == reader.end) {
                const uint32_t count = FetchSubBlock();
                if (count == 0) return false;
                reader.next = BlockBuffer.data();
                reader.end = reader.next + count;
            }
            reader.bits |= uint64_t(*reader.next++) << reader.count;
            reader.count += 8;
        }
    }
    code = uint32_t(reader.bits) & ((1u << codeSize) - 1);
    reader.bits >>= codeSize;
    reader.count -= codeSize;
    return true;
}

// The roots, codes 0 to EndCode, each the one pixel of its own value; returns
// the new HighestCode. A root's prefix is empty, so any place in the pages
// will do as where it lies.
uint32_t ResetCodeTable(uint32_t endCode) {
    for (uint32_t c = 0; c <= endCode; ++c) {
        CodeTable[c] = {.suffix = uint8_t(c), .first = uint8_t(c), .prefix = 0, .length = 1, .where = 0};
    }
    return endCode;
}

// Every entry extends an earlier one by a pixel, so a walk through the
// prefixes always reaches a root, in fewer than 4096 steps.
[[gnu::always_inline]] inline uint32_t AddEntry(uint32_t highest, uint32_t prefix, uint8_t suffix,
                                                uint32_t where) {
    const CodeEntry extended = CodeTable[prefix];
    const uint32_t code = highest + 1;
    CodeTable[code] = {.suffix = suffix,
                       .first = extended.first,
                       .prefix = prefix,
                       .length = extended.length + 1u,
                       .where = where};
    return code;
}

// The decoding loop for one writer form. Its state (code size, highest code,
// previous code, the bit reader and the writer's cursor) is kept in locals,
// which the compiler holds in registers across the pixel stores.
template <WriterForm form, typename Cursor>
Cursor RunDecoder(Cursor cursor, uint32_t firstBlockCount) {
    uint8_t* const pages = PagesRegion;
    const uint32_t clearCode = 1u << MinCodeSize;
    const uint32_t endCode = clearCode + 1;
    BitReader reader{BlockBuffer.data(), BlockBuffer.data() + firstBlockCount};
    uint32_t codeSize = MinCodeSize + 1u;
    uint32_t maxCode = (1u << codeSize) - 1;
    // Data that does not begin with a clear code is decoded as if it did.
    uint32_t highest = ResetCodeTable(endCode);
    uint32_t old = NoCode;
    uint32_t code = 0;
    while (ReadCode(reader, codeSize, code)) {
        if (code == clearCode) {
            highest = ResetCodeTable(endCode);
            codeSize = MinCodeSize + 1u;
            maxCode = (1u << codeSize) - 1;
            old = NoCode;  // the code after a clear adds no entry
            continue;
        }
        if (code == endCode) return cursor;
        // A code beyond the next one to be defined, or that next one with no
        // previous string to build it from, is in no well-formed stream.
        if (code > highest + 1 || (code > highest && old == NoCode)) break;
        // A full table stays full, and keeps 12-bit codes, until a clear code.
        if (old != NoCode && highest < FullTable) {
            const uint8_t first = uint8_t(CodeTable[code <= highest ? code : old].first);
            highest = AddEntry(highest, old, first, cursor.chain);
        }
        if constexpr (form == WriterForm::Planar) {
            cursor = WritePlanarString(cursor, uint16_t(code));
        } else {
            OutputString(cursor, pages, uint16_t(code));
        }
        old = code;
        // The width grows as soon as the last code of the current width is defined.
        if (highest == maxCode && codeSize < MaxCodeSize) {
            ++codeSize;
            maxCode = (1u << codeSize) - 1;
        }
    }
    Aborted = true;
    return cursor;
}

}  // namespace

void DecodeImage() { DecodeImageData(true); }

void DecodeImageData(bool pollKeyboard) {
    Aborted = false;
    PollKeyboard = pollKeyboard;
    SetUpPixelWriter();
    uint8_t count = 0;
    if (!ReadPictureByte(MinCodeSize) || !ReadPictureByte(count) || count == 0 ||
        MinCodeSize > MaxMinCodeSize || !ReadPictureBytes({BlockBuffer.data(), count})) {
        Aborted = true;
        return;
    }
    switch (PixelWriter.form) {
        case WriterForm::Packed:
            FinishPackedWriter(RunDecoder<WriterForm::Packed>(StartPackedWriter(), count));
            break;
        case WriterForm::Wide:
            FinishRowWriter(RunDecoder<WriterForm::Wide>(StartRowWriter(), count));
            break;
        case WriterForm::Planar:
            RunDecoder<WriterForm::Planar>(StartRowWriter(), count);
            break;
    }
}

}  // namespace picture
