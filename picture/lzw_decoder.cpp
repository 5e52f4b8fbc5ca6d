// The LZW decoder: variable-length codes out of the image data's sub-blocks,
// expanded through a 4096-entry code table and handed to the pixel writer; or,
// for the full view, one frame's codes into a buffer of its own.
#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "machine/keyboard.h"
#include "picture/pixel_writer.h"

namespace picture {

std::array<uint8_t, CodeLimit + Slack> StringStack;
bool Aborted = false;

namespace {

constexpr uint8_t EscKey = 27;
constexpr uint32_t MaxCodeSize = 12;
// A larger minimum code size would need more codes than the table has.
constexpr uint8_t MaxMinCodeSize = 11;
constexpr uint32_t FullTable = CodeLimit - 1;
static_assert((1u << (MaxMinCodeSize + 1)) - 1 <= FullTable);

// The data sub-blocks read so far but not yet used: the last byte or two of a
// block and the next block after them, so that every code lies in one piece
// of memory. They are kept against a fixed end, so that each code is checked
// against one bound the compiler knows; eight zero bytes follow for the
// eight-byte loads.
constexpr std::size_t WordBytes = 8;
constexpr uint32_t DataEnd = 2 + 255;
constexpr uint32_t DataEndBits = DataEnd * 8;
static_assert(BlockBufferBytes == DataEnd + WordBytes);
constexpr std::array<uint8_t, BlockBufferBytes>& BlockBuffer = DecoderMemory.blockBuffer;
bool PollKeyboard = true;
uint8_t MinCodeSize = 2;

// Whether more sub-blocks may follow, or how the data ended: at its empty
// terminator, or broken off (a failed read, or Esc).
enum class DataState : uint8_t { Open, Terminated, Broken };
DataState Data = DataState::Open;

// The rest of a full view's frame's image data, in memory, while the frame is
// decoded; otherwise the data comes from the picture file.
struct MemoryData {
    const uint8_t* next = nullptr;
    const uint8_t* end = nullptr;
};
MemoryData FrameBytes;
// Set while a picture's image data is decoded: a frame asked for from one of
// its keyboard polls would change the code table under it.
bool DecodingPicture = false;

[[gnu::noinline]] bool ReadFrameBytes(std::span<uint8_t> out) {
    if (std::size_t(FrameBytes.end - FrameBytes.next) < out.size()) return false;
    std::memcpy(out.data(), FrameBytes.next, out.size());
    FrameBytes.next += out.size();
    return true;
}

// A frame's sub-block cut short by the end of the file is as long as the
// bytes that are there, so that the codes in them are decoded too.
uint8_t FrameBlockLength(const uint8_t* length, const uint8_t* end) {
    return uint8_t(std::min<std::ptrdiff_t>(*length, end - length - 1));
}

[[gnu::noinline]] bool ReadFrameBlockLength(uint8_t& count) {
    if (FrameBytes.next == FrameBytes.end) return false;
    count = FrameBlockLength(FrameBytes.next, FrameBytes.end);
    ++FrameBytes.next;
    return true;
}

bool ReadDataBytes(std::span<uint8_t> out) {
    if (FrameBytes.next != nullptr) return ReadFrameBytes(out);
    return ReadPictureBytes(out);
}

bool ReadBlockLength(uint8_t& count) {
    if (FrameBytes.next != nullptr) return ReadFrameBlockLength(count);
    return ReadPictureByte(count);
}

// Codes are packed least significant bit first. The reader keeps only a bit
// position: each code is one load from the byte it starts in, so the loads
// of successive codes do not wait for one another.
struct BitReader {
    uint32_t position = 0;  // in bits from the start of BlockBuffer
};

// The next sub-block, put before DataEnd, with the data from `start` on moved
// down to make room; its length, or 0 when the data stops there. The keyboard
// is looked at once per sub-block, and a key other than Esc is read and
// dropped.
uint32_t FetchSubBlock(uint32_t start) {
    uint8_t count = 0;
    if (!ReadBlockLength(count)) {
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
    std::memmove(BlockBuffer.data() + start - count, BlockBuffer.data() + start, DataEnd - start);
    if (!ReadDataBytes({BlockBuffer.data() + DataEnd - count, count})) {
        Data = DataState::Broken;
        return 0;
    }
    return count;
}

// The next code needs more bits than the buffer holds: the next sub-blocks
// join the byte or two it starts in. A sub-block is fetched only when a code
// needs its bits, so every code whose bits are all there is decoded, whatever
// follows. The data ended before the code did when the reader returned still
// lacks its bits. (Fewer than 3 bytes are left before each fetch, so a whole
// sub-block always fits before them.)
[[gnu::noinline]] BitReader TopUp(BitReader reader, uint32_t codeSize) {
    uint32_t start = reader.position / 8;
    const uint32_t needed = reader.position % 8 + codeSize;
    while ((DataEnd - start) * 8 < needed && Data == DataState::Open) {
        start -= FetchSubBlock(start);
    }
    return {start * 8 + reader.position % 8};
}

// The data's bytes hold the codes from their lowest bit up: a word of them
// read as the little-endian number it is, whatever the host.
constexpr uint64_t LittleEndian(uint64_t word) {
    if constexpr (std::endian::native == std::endian::little) return word;
    return __builtin_bswap64(word);
}

[[gnu::always_inline]] inline bool ReadCode(BitReader& reader, uint32_t codeSize, uint32_t mask,
                                            uint32_t& code) {
    if (reader.position + codeSize > DataEndBits) [[unlikely]] {
        reader = TopUp(reader, codeSize);
        if (reader.position + codeSize > DataEndBits) return false;
    }
    uint64_t word;
    std::memcpy(&word, BlockBuffer.data() + reader.position / 8, WordBytes);
    code = uint32_t(LittleEndian(word) >> (reader.position % 8)) & mask;
    reader.position += codeSize;
    return true;
}

// Every code above this may have a string left from an earlier turn or picture.
uint32_t TableTop = 0;

// The roots, codes 0 to EndCode, each the one pixel of its own value; returns
// the new HighestCode. Every code above it gets the length 0, so that the one
// lookup each code needs anyway also tells an undefined code apart: only the
// codes defined since the last reset are cleared, a few bytes per code.
uint32_t ResetCodeTable(uint32_t endCode, uint32_t highest) {
    const uint32_t top = std::max(TableTop, highest);
    if (top > endCode) {
        std::memset(&CodeTable.Strings[endCode + 1], 0, (top - endCode) * sizeof(CodeEntry));
    }
    TableTop = endCode;
    for (uint32_t c = 0; c <= endCode; ++c) {
        CodeTable.Strings[c] = MakeEntry(c & 0xFF, 1);
        CodeTable.Where[c] = c & 0xFF;
        CodeTable.Last[c] = uint8_t(c);
    }
    // The clear and the end code have no string: the length 0 marks them.
    CodeTable.Strings[endCode - 1] = 0;
    CodeTable.Strings[endCode] = 0;
    return endCode;
}

// Defines `next` as the string of `prev` and the pixel after it, the string
// of `prev` just written at `where`, followed there by that pixel.
template <bool KeepPrefixes>
[[gnu::always_inline]] inline void AddString(uint32_t next, uint32_t prev, CodeEntry prevEntry,
                                             uint8_t pixel, uint32_t where) {
    // The same first pixel, one more in length.
    CodeTable.Strings[next] = prevEntry + MakeEntry(0, 1);
    CodeTable.Where[next] = where;
    if constexpr (KeepPrefixes) {
        CodeTable.Last[next] = pixel;
        CodeTable.Prefix[next] = uint16_t(prev);
    }
}

// The cursor where the decoding stopped; `aborted` when the data stopped
// before its end code. `highest` is kept for the next reset of the table.
template <typename Cursor>
Cursor Stopped(Cursor cursor, uint32_t pos, uint32_t highest, bool aborted) {
    Aborted = Aborted || aborted;
    TableTop = std::max(TableTop, highest);
    cursor.pos = pos;
    return cursor;
}

// How a run of codes ended: at a clear code, at the end code (or where the
// output needs no more), or on a code no well-formed stream has.
enum class RunEnd : uint8_t { Clear, End, Broken };

// Where a run of codes left the output and the reader. Taken and returned by
// value: a local whose address escapes would live in memory in the loop.
template <typename Cursor>
struct RunState {
    Cursor cursor;
    uint32_t pos;
    BitReader reader;
    RunEnd end = RunEnd::End;
};

// Codes once the table is full: it stays full, and keeps 12-bit codes, until
// a clear code, and every code but those two has a string.
template <typename Cursor>
[[gnu::noinline]] RunState<Cursor> RunFullTable(RunState<Cursor> state, uint32_t clearCode) {
    constexpr uint32_t mask = FullTable;
    Cursor cursor = state.cursor;
    uint32_t pos = state.pos;
    BitReader reader = state.reader;
    uint32_t code = 0;
    RunEnd end = RunEnd::End;
    for (;;) {
        if (!ReadCode(reader, MaxCodeSize, mask, code)) {
            end = RunEnd::Broken;
            break;
        }
        const CodeEntry entry = CodeTable.Strings[code];
        if (Length(entry) == 0) [[unlikely]] {
            end = code == clearCode ? RunEnd::Clear : RunEnd::End;
            break;
        }
        uint32_t last = 0;
        if (!OutputString<Defining::No>(cursor, pos, last, entry, code)) break;
    }
    return {cursor, pos, reader, end};
}

// The decoding loop for one writer form. Its state (code size, highest code,
// previous code, the bit reader and the output position) is kept in locals,
// which the compiler holds in registers across the pixel stores.
// Each form is a function of its own, so that its loop gets the registers to
// itself.
template <typename Cursor>
[[gnu::noinline]] Cursor RunDecoder(Cursor cursor, uint32_t firstBlockCount) {
    constexpr bool keepPrefixes = std::is_same_v<Cursor, StreamCursor>;
    uint32_t pos = cursor.pos;
    const uint32_t clearCode = 1u << MinCodeSize;
    const uint32_t endCode = clearCode + 1;
    BitReader reader{(DataEnd - firstBlockCount) * 8};
    uint32_t code = 0;
    uint32_t highest = endCode;
    // Each turn runs from a clear code to the next; data that does not begin
    // with a clear code is decoded as if it did.
    for (;;) {
        highest = ResetCodeTable(endCode, highest);
        cursor.pos = pos;
        cursor = RestartStream(cursor);
        pos = cursor.pos;
        uint32_t codeSize = MinCodeSize + 1u;
        // The width grows as soon as its last code is defined, and the table
        // is full once its last entry is, whatever the width: both are the
        // rare step, taken when `highest` reaches maxCode. maxCode grows only
        // while the table has room, so neither passes the last entry, even
        // where the end code already lies past the first width's last code.
        uint32_t maxCode = (1u << codeSize) - 1;
        // The code after a clear code (or several) is a root and adds no entry.
        do {
            if (!ReadCode(reader, codeSize, maxCode, code))
                return Stopped(cursor, pos, highest, true);
            if (code == endCode) return Stopped(cursor, pos, highest, false);
        } while (code == clearCode);
        if (code > highest) return Stopped(cursor, pos, highest, true);
        uint32_t old = code;
        CodeEntry oldEntry = CodeTable.Strings[code];
        uint32_t last = 0;
        if (!OutputString<Defining::No>(cursor, pos, last, oldEntry, code))
            return Stopped(cursor, pos, highest, false);
        // The end code is at or past the last code of the first width only
        // for minimum code sizes 0 and 1: the width then grows here, after
        // the first code, as in giflib (1 bit, then 2, for size 0).
        if (highest >= maxCode) ++codeSize, maxCode = maxCode * 2 + 1;
        for (;;) {
            // (Broken-off data is rare: the whole table is cleared next time,
            // which spares the loop keeping `highest` for this way out.)
            if (!ReadCode(reader, codeSize, maxCode, code))
                return Stopped(cursor, pos, FullTable, true);
            CodeEntry entry = CodeTable.Strings[code];
            // Every entry extends an earlier one by a pixel, and its places
            // lead back through earlier entries to a root.
            if (Length(entry) != 0) [[likely]] {
                ++highest;
                AddString<keepPrefixes>(highest, old, oldEntry, First(entry), last);
                if (!OutputString<Defining::No>(cursor, pos, last, entry, code))
                    return Stopped(cursor, pos, highest, false);
            } else {
                // The clear and the end code, and the codes not yet defined:
                // the one being defined is the previous string and its own
                // first pixel; one beyond it is in no well-formed stream.
                if (code == endCode) return Stopped(cursor, pos, highest, false);
                if (code == clearCode) break;
                if (code != highest + 1) return Stopped(cursor, pos, highest, true);
                entry = oldEntry + MakeEntry(0, 1);
                ++highest;
                AddString<keepPrefixes>(highest, old, oldEntry, First(entry), last);
                if (!OutputString<Defining::Yes>(cursor, pos, last, entry, code))
                    return Stopped(cursor, pos, highest, false);
            }
            old = code;
            oldEntry = entry;
            if (highest >= maxCode) [[unlikely]] {
                if (highest < FullTable) {
                    ++codeSize;
                    maxCode = maxCode * 2 + 1;
                    continue;
                }
                const RunState<Cursor> full =
                    RunFullTable<Cursor>({cursor, pos, reader}, clearCode);
                cursor = full.cursor;
                pos = full.pos;
                reader = full.reader;
                if (full.end != RunEnd::Clear) {
                    return Stopped(cursor, pos, highest, full.end == RunEnd::Broken);
                }
                break;
            }
        }
    }
}

// Every row that can be shown is complete: the rest of the image data is
// skipped by its sub-block lengths, the keyboard still looked at for each.
void SkipRestOfData() {
    while (Data == DataState::Open) FetchSubBlock(DataEnd);
    if (Data == DataState::Broken) Aborted = true;
}

void DecodePictureData(bool pollKeyboard) {
    Aborted = false;
    PollKeyboard = pollKeyboard;
    Data = DataState::Open;
    SetUpPixelWriter();
    uint8_t count = 0;
    if (!ReadPictureByte(MinCodeSize) || !ReadPictureByte(count) || count == 0 ||
        MinCodeSize > MaxMinCodeSize ||
        !ReadPictureBytes({BlockBuffer.data() + DataEnd - count, count})) {
        Aborted = true;
        return;
    }
    if (PixelWriter.whole) {
        FinishPackedWriter(RunDecoder(StartPackedWriter(), count));
        return;
    }
    const StreamCursor cursor = RunDecoder(StartStreamWriter(), count);
    if (cursor.skipRest) {
        SkipRestOfData();
    } else {
        FinishStreamWriter(cursor);
    }
}

}  // namespace

void DecodeImage() {
    DecodeImageData(true);
}

void DecodeImageData(bool pollKeyboard) {
    DecodingPicture = true;
    DecodePictureData(pollKeyboard);
    DecodingPicture = false;
}

bool CodeTableInUse() {
    return DecodingPicture;
}

FrameData DecodeFrameIndexes(std::span<const uint8_t> data, std::span<uint8_t> buffer,
                             uint32_t pixels, uint32_t& decoded) {
    decoded = 0;
    if (DecodingPicture) return FrameData::Busy;
    if (pixels == 0) return FrameData::Whole;
    const uint8_t count =
        data.size() < 2 ? 0 : FrameBlockLength(&data[1], data.data() + data.size());
    if (count == 0 || data[0] > MaxMinCodeSize || buffer.size() < FrameBufferBytes(pixels)) {
        return FrameData::Broken;
    }
    const bool pictureAborted = Aborted;
    MinCodeSize = data[0];
    PollKeyboard = false;
    Data = DataState::Open;
    std::memcpy(BlockBuffer.data() + DataEnd - count, data.data() + 2, count);
    FrameBytes = {data.data() + 2 + count, data.data() + data.size()};
    for (uint32_t v = 0; v < OutputStart; ++v) buffer[v] = uint8_t(v);
    const FrameCursor cursor =
        RunDecoder(FrameCursor{OutputStart, OutputStart + pixels, buffer.data()}, count);
    FrameBytes = {};
    Aborted = pictureAborted;
    decoded = std::min(cursor.pos - OutputStart, pixels);
    return decoded == pixels ? FrameData::Whole : FrameData::Broken;
}

}  // namespace picture
