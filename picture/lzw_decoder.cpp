// The LZW decoder: variable-length codes out of the image data's sub-blocks,
// expanded through a 4096-entry code table and handed to the pixel writer.
#include <endian.h>

#include <algorithm>
#include <cstring>

#include "picture/pixel_writer.h"
#include "platform/keyboard.h"

namespace picture {

CodeTableRecord CodeTable;
std::array<uint8_t, CodeLimit> StringStack;
bool Aborted = false;

namespace {

constexpr uint8_t EscKey = 27;
constexpr uint32_t MaxCodeSize = 12;
// A larger minimum code size would need more codes than the table has.
constexpr uint8_t MaxMinCodeSize = 11;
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
[[gnu::always_inline]] inline bool ReadCode(BitReader& reader, uint32_t codeSize, uint32_t mask,
                                            uint32_t& code) {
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
    code = uint32_t(reader.bits) & mask;
    reader.bits >>= codeSize;
    reader.count -= codeSize;
    return true;
}

// The data stopped before its end code.
template <typename Cursor>
Cursor Abort(Cursor cursor) {
    Aborted = true;
    return cursor;
}

// The roots, codes 0 to EndCode, each the one pixel of its own value; returns
// the new HighestCode. A root's prefix is empty, so any place in the pages
// will do as where it lies.
uint32_t ResetCodeTable(uint32_t endCode) {
    for (uint32_t c = 0; c <= endCode; ++c) {
        CodeTable.Strings[c] = MakeEntry(c & 0xFF, c & 0xFF, 1);
    }
    return endCode;
}

template <WriterForm form, typename Cursor>
[[gnu::always_inline]] inline void Output(Cursor& cursor, uint8_t* pages, CodeEntry entry,
                                          uint32_t code) {
    if constexpr (form == WriterForm::Planar) {
        cursor = WritePlanarString(cursor, uint16_t(code));
    } else {
        OutputString(cursor, pages, entry, uint16_t(code));
    }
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
    uint32_t code = 0;
    // Each turn runs from a clear code to the next; data that does not begin
    // with a clear code is decoded as if it did.
    for (;;) {
        uint32_t highest = ResetCodeTable(endCode);
        uint32_t codeSize = MinCodeSize + 1u;
        uint32_t maxCode = (1u << codeSize) - 1;
        // The code after a clear code (or several) is a root and adds no entry.
        do {
            if (!ReadCode(reader, codeSize, maxCode, code)) return Abort(cursor);
            if (code == endCode) return cursor;
        } while (code == clearCode);
        if (code > highest) return Abort(cursor);
        uint32_t old = code;
        CodeEntry oldEntry = CodeTable.Strings[code];
        Output<form>(cursor, pages, oldEntry, code);
        for (;;) {
            // The width grows as soon as the last code of the current width is defined.
            if (highest == maxCode && codeSize < MaxCodeSize) {
                ++codeSize;
                maxCode = (1u << codeSize) - 1;
            }
            if (!ReadCode(reader, codeSize, maxCode, code)) return Abort(cursor);
            // One comparison for both: whether a code is a root is anybody's guess.
            if (code - clearCode <= endCode - clearCode) [[unlikely]] {
                if (code == endCode) return cursor;
                break;
            }
            // A code beyond the next one to be defined is in no well-formed stream.
            if (code > highest + 1) [[unlikely]] {
                return Abort(cursor);
            }
            CodeEntry entry = CodeTable.Strings[code];
            // A full table stays full, and keeps 12-bit codes, until a clear
            // code. Every entry extends an earlier one by a pixel, so a walk
            // through the prefixes always reaches a root, in fewer than 4096 steps.
            if (highest < FullTable) {
                // The previous string and the first pixel of this one (of the
                // previous one, when this code is the one being defined).
                const uint8_t suffix = First(code <= highest ? entry : oldEntry);
                const uint32_t length = Length(oldEntry);
                const CodeEntry added = MakeEntry(suffix, First(oldEntry), length + 1);
                ++highest;
                CodeTable.Strings[highest] = added;
                CodeTable.Prefix[highest] = uint16_t(old);
                CodeTable.Where[highest] = PlaceOfLast(cursor, length);
                if (code == highest) entry = added;
            }
            Output<form>(cursor, pages, entry, code);
            old = code;
            oldEntry = entry;
        }
    }
}

}  // namespace

void DecodeImage() {
    DecodeImageData(true);
}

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
