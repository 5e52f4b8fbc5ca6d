// The LZW decoder: variable-length codes out of the image data's sub-blocks,
// expanded through a 4096-entry code table and handed to the pixel writer.
#include <endian.h>

#include <algorithm>
#include <cstring>

#include "picture/pixel_writer.h"
#include "platform/keyboard.h"

namespace picture {

CodeTableRecord CodeTable;
std::array<uint8_t, CodeLimit + Slack> StringStack;
bool Aborted = false;

namespace {

constexpr uint8_t EscKey = 27;
constexpr uint32_t MaxCodeSize = 12;
// A larger minimum code size would need more codes than the table has.
constexpr uint8_t MaxMinCodeSize = 11;
constexpr uint32_t FullTable = CodeLimit - 1;

// The data sub-blocks read so far but not yet used, gathered so that a code
// is nearly always read with one eight-byte load: fewer than eight bytes of
// the last block, then the next block.
constexpr std::size_t WordBytes = 8;
std::array<uint8_t, 255 + 2 * WordBytes> BlockBuffer;
bool PollKeyboard = true;
uint8_t MinCodeSize = 2;

// Whether more sub-blocks may follow, or how the data ended: at its empty
// terminator, or broken off (a failed read, or Esc).
enum class DataState : uint8_t { Open, Terminated, Broken };
DataState Data = DataState::Open;

// Codes are packed least significant bit first; `bits` holds what has been
// taken from the block but not yet used, `count` how many bits that is.
struct BitReader {
    const uint8_t* next = nullptr;
    const uint8_t* end = nullptr;
    uint64_t bits = 0;
    uint32_t count = 0;
};

// The next sub-block to `dest`; its length, or 0 when the data stops there.
// The keyboard is looked at once per sub-block, and a key other than Esc is
// read and dropped.
uint32_t FetchSubBlock(uint8_t* dest) {
    uint8_t count = 0;
    if (!ReadPictureByte(count)) {
        Data = DataState::Broken;
        return 0;
    }
    if (PollKeyboard && platform::keyboard::KeyWaiting()) {
        const uint8_t key = platform::keyboard::ReadKey();
        if (key == 0) platform::keyboard::ReadKey();  // the scan code of a key without a character
        if (key == EscKey) {
            Data = DataState::Broken;
            return 0;
        }
    }
    if (count == 0) {
        Data = DataState::Terminated;
        return 0;
    }
    if (!ReadPictureBytes({dest, count})) {
        Data = DataState::Broken;
        return 0;
    }
    return count;
}

[[gnu::always_inline]] inline void LoadWord(BitReader& reader) {
    uint64_t word;
    std::memcpy(&word, reader.next, WordBytes);
    reader.bits |= le64toh(word) << reader.count;
    reader.next += (63 - reader.count) >> 3;
    reader.count |= 56;
}

// Fewer than eight bytes are left: the next sub-blocks join them. Where the
// data ends, the last bytes are taken one at a time; false when they do not
// hold the whole code, so every code whose bits are all there is decoded.
[[gnu::noinline]] bool TopUp(BitReader& reader, uint32_t codeSize) {
    std::size_t left = std::size_t(reader.end - reader.next);
    std::memmove(BlockBuffer.data(), reader.next, left);
    while (left < WordBytes && Data == DataState::Open) {
        left += FetchSubBlock(BlockBuffer.data() + left);
    }
    reader.next = BlockBuffer.data();
    reader.end = reader.next + left;
    if (left >= WordBytes) {
        LoadWord(reader);
        return true;
    }
    while (reader.count < codeSize) {
        if (reader.next == reader.end) return false;
        reader.bits |= uint64_t(*reader.next++) << reader.count;
        reader.count += 8;
    }
    return true;
}

[[gnu::always_inline]] inline bool ReadCode(BitReader& reader, uint32_t codeSize, uint32_t mask,
                                            uint32_t& code) {
    if (reader.end - reader.next >= std::ptrdiff_t(WordBytes)) [[likely]] {
        LoadWord(reader);
    } else if (!TopUp(reader, codeSize)) {
        return false;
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
// the new HighestCode.
uint32_t ResetCodeTable(uint32_t endCode) {
    for (uint32_t c = 0; c <= endCode; ++c) {
        CodeTable.Groups[c] = c & 0xFF;
        CodeTable.Strings[c] = MakeEntry(c & 0xFF, 1);
        CodeTable.Heads[c] = uint16_t(c);
    }
    return endCode;
}

// Defines `next` as the string of `prev` and one pixel more. `where` is where
// the string of `prev` was just written. A full last group starts a new one.
[[gnu::always_inline]] inline CodeEntry AddString(uint32_t next, uint32_t prev, CodeEntry prevEntry,
                                                  uint8_t pixel, uint32_t where) {
    const uint32_t length = Length(prevEntry);
    const uint32_t inGroup = length & 7;
    const uint64_t group = inGroup != 0 ? CodeTable.Groups[prev] : 0;
    CodeTable.Groups[next] = group | uint64_t(pixel) << (8 * inGroup);
    CodeTable.Heads[next] = inGroup != 0 ? CodeTable.Heads[prev] : uint16_t(prev);
    const CodeEntry entry = MakeEntry(First(prevEntry), length + 1);
    CodeTable.Strings[next] = entry;
    CodeTable.Where[next] = where;
    return entry;
}

// Writes the string; false once the rest of the data need not be decoded.
[[gnu::always_inline]] inline bool Output(PackedCursor& cursor, uint8_t* output, CodeEntry entry,
                                          uint32_t code) {
    OutputString(cursor, output, entry, uint16_t(code));
    return true;
}

[[gnu::always_inline]] inline bool Output(StreamCursor& cursor, uint8_t* output, CodeEntry entry,
                                          uint32_t code) {
    return OutputString(cursor, output, entry, uint16_t(code));
}

// The decoding loop for one writer form. Its state (code size, highest code,
// previous code, the bit reader and the writer's cursor) is kept in locals,
// which the compiler holds in registers across the pixel stores.
template <typename Cursor>
Cursor RunDecoder(Cursor cursor, uint8_t* const output, uint32_t firstBlockCount) {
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
        if (!Output(cursor, output, oldEntry, code)) return cursor;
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
            // code. Every entry extends an earlier one by a pixel, and its
            // groups lead back through earlier entries to a root.
            if (highest < FullTable) {
                // The previous string and the first pixel of this one (of the
                // previous one, when this code is the one being defined).
                const uint8_t pixel = First(code <= highest ? entry : oldEntry);
                ++highest;
                const CodeEntry added =
                    AddString(highest, old, oldEntry, pixel, cursor.pos - Length(oldEntry));
                if (code == highest) entry = added;
            }
            if (!Output(cursor, output, entry, code)) return cursor;
            old = code;
            oldEntry = entry;
        }
    }
}

// Every row that can be shown is complete: the rest of the image data is
// skipped by its sub-block lengths, the keyboard still looked at for each.
void SkipRestOfData() {
    while (Data == DataState::Open) FetchSubBlock(BlockBuffer.data());
    if (Data == DataState::Broken) Aborted = true;
}

}  // namespace

void DecodeImage() {
    DecodeImageData(true);
}

void DecodeImageData(bool pollKeyboard) {
    Aborted = false;
    PollKeyboard = pollKeyboard;
    Data = DataState::Open;
    SetUpPixelWriter();
    uint8_t count = 0;
    if (!ReadPictureByte(MinCodeSize) || !ReadPictureByte(count) || count == 0 ||
        MinCodeSize > MaxMinCodeSize || !ReadPictureBytes({BlockBuffer.data(), count})) {
        Aborted = true;
        return;
    }
    if (PixelWriter.form == WriterForm::Packed) {
        FinishPackedWriter(RunDecoder(StartPackedWriter(), PagesRegion, count));
        return;
    }
    const StreamCursor cursor = RunDecoder(StartStreamWriter(), Window.data(), count);
    if (cursor.skipRest) {
        SkipRestOfData();
    } else {
        FinishStreamWriter(cursor);
    }
}

}  // namespace picture
