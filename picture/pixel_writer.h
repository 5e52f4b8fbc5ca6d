// The pixel writer: where the LZW decoder's strings go. Internal to picture/.
//
// The strings go one after another into a window in the decoder's own memory.
// Two forms of output. Whole: the rows one after another, the whole picture
// in the window, copied at the end to page 1 (packed) or, for a wide picture
// of at most 640 columns and the rows the pages hold, row by row into the wide
// layout (rows of 640 bytes across the pages, interlaced rows put in place).
// Stream: for other wide pictures and the 16-colour screen, each row's kept
// columns are copied out, into the pages or through the graphics controller,
// once they are complete. Strings are never cut at a row end. (The full view's
// frames have a form of their own, at the end of this file.)
//
// The code table keeps, for each string, its length, its first pixel, and a
// place in the window where the whole string lies. A string is defined as the
// one written just before and the first pixel of the one written now, so the
// place of the one before holds it, once the first pixel of this one is out;
// a root's place is in a row of the 256 pixel values before the output. Each
// string is one 16-byte copy from its place for most codes of a photograph,
// and no string is ever walked a pixel at a time while its place is at hand.
// The packed form keeps the whole picture, so that is always so; the stream
// form keeps its output from the last clear code on (and at least its most
// recent 64 KiB), and only a string whose place has left that is put together
// from its prefixes.
// The decoder's loop keeps the writer's position in locals (the cursors
// below), which the compiler holds in registers; the rare steps (row ends,
// the end of the window) take and return them by value.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include "picture/picture.h"

namespace picture {

constexpr int CodeLimit = 4096;
// The string lies in no kept output.
constexpr uint32_t Nowhere = 0xFFFFFFFF;
// Bytes after a string's last pixel that writing it may overwrite.
constexpr uint32_t Slack = 16;

// The code table. What every code needs lies in the first two arrays, so
// the busiest part of the table stays in the processor's first-level cache:
//   Strings  bits 0-7 the first pixel, bits 16-27 the length, 1 to 4095; 0
//            for the clear and end codes and the codes not yet defined
//   Where    where the whole string lies in the window, or Nowhere
//   Last     the last pixel (kept by the stream form only)
//   Prefix   the code of the string without its last pixel (stream form only)
using CodeEntry = uint32_t;

struct CodeTableRecord {
    std::array<CodeEntry, CodeLimit> Strings{};
    std::array<uint32_t, CodeLimit> Where{};
    std::array<uint8_t, CodeLimit> Last{};
    std::array<uint16_t, CodeLimit> Prefix{};
};

constexpr CodeEntry MakeEntry(uint32_t first, uint32_t length) {
    return first | length << 16;
}
constexpr uint8_t First(CodeEntry e) {
    return uint8_t(e);
}
constexpr uint32_t Length(CodeEntry e) {
    return e >> 16;
}

// Room for one whole string put together away from the output.
extern std::array<uint8_t, CodeLimit + Slack> StringStack;

enum class WriterForm : uint8_t { Packed, Wide, Planar };

// What the writer knows of the picture, fixed for one decode.
struct PixelWriterRecord {
    WriterForm form = WriterForm::Packed;
    uint16_t width = 0;
    uint16_t height = 0;
    bool interlaced = false;
    uint16_t storeWidth = 0;   // columns kept: the width, at most 640
    uint16_t rowLimit = 0;     // rows kept: RowCapacity, or the rows of a plane
    uint16_t heldRows = 0;     // rows of the picture below rowLimit
    bool whole = false;        // decoded whole into the window (the packed cursor)
    uint32_t packedLimit = 0;  // whole: bytes of the picture
};
extern PixelWriterRecord PixelWriter;

// Whole form: the next byte of the picture, decoded into the window from
// OutputStart on and copied out at the end. Output past the picture is
// dropped.
struct PackedCursor {
    uint32_t pos = 0;
};

// Stream form. The window holds the latest output; `pos` is where the next
// string goes, and the rare step is due once it reaches `stop`: the end of
// the current row's kept columns, or the end of the window.
struct StreamCursor {
    uint32_t pos = 0;
    uint32_t stop = 0;
    uint32_t rowStart = 0;  // where the current row begins in the window
    uint16_t row = 0;
    uint16_t rowsLeft = 0;  // held rows not yet complete
    uint8_t pass = 0;
    bool done = false;      // every row is complete: output is dropped
    bool skipRest = false;  // every held row is complete, rows remain that none can hold
};

// The window: strings are written at `pos` below WindowLimit, the longest
// with its slack still inside. In the stream form it starts again at each
// clear code (the table then refers to nothing before), so that it moves on,
// and forgets places, only in pictures of very long strings or without clear
// codes. The packed form holds the whole picture in it.
// The output starts after the roots' places, the 256 pixel values in order.
constexpr uint32_t OutputStart = 256;
constexpr uint32_t WindowLimit = 512 * 1024;
constexpr uint32_t WindowBytes = WindowLimit + CodeLimit + 2 * Slack;
static_assert(WindowLimit > OutputStart + ScreenWidth * ScreenHeight + CodeLimit);

// The data sub-blocks read so far but not yet used (see the decoder).
constexpr std::size_t BlockBufferBytes = 2 + 255 + 8;

// Everything the decoding loop touches, in one record, which one register
// reaches.
struct DecoderMemoryRecord {
    CodeTableRecord codeTable;
    std::array<uint8_t, BlockBufferBytes> blockBuffer{};
    std::array<uint8_t, WindowBytes> window{};
};
extern DecoderMemoryRecord DecoderMemory;
inline constexpr CodeTableRecord& CodeTable = DecoderMemory.codeTable;
inline constexpr std::array<uint8_t, WindowBytes>& Window = DecoderMemory.window;

// Chooses the form by the picture's size and path, and clears Interlaced for
// the wide form (its rows go straight into their place).
void SetUpPixelWriter();
PackedCursor StartPackedWriter();
StreamCursor StartStreamWriter();
// The rare step of the stream form: rows whose kept columns are complete are
// copied out, and the window moves on when full.
StreamCursor AdvanceStream(StreamCursor cursor);
// The packed output has filled the window: what follows the picture is
// dropped.
PackedCursor DropPackedExcess(PackedCursor cursor);
// Copies the decoded pixels to page 1, or into the wide layout.
void FinishPackedWriter(PackedCursor cursor);
// Copies out the decoded part of a row left incomplete.
void FinishStreamWriter(StreamCursor cursor);
// After a clear code: the window starts again with the part of the current
// row not yet copied out. The packed form has nothing to do.
StreamCursor RestartStream(StreamCursor cursor);
inline PackedCursor RestartStream(PackedCursor cursor) {
    return cursor;
}
// The string of `code`, whose place has left the window, at `pos`.
void WriteFromPrefixes(uint32_t pos, uint32_t code);

inline void Copy16(uint8_t* dest, const uint8_t* src) {
    uint8_t chunk[16];
    std::memcpy(chunk, src, 16);
    std::memcpy(dest, chunk, 16);
}

// Writes `length` pixels at `dest`, copied from `src`; up to Slack bytes
// after them may be overwritten as well. The place lies wholly before `dest`,
// so each move reads pixels already in place, or bytes past the string, which
// later strings replace.
[[gnu::always_inline]] inline void CopyString(uint8_t* dest, const uint8_t* src, uint32_t length) {
    Copy16(dest, src);
    if (length > 16) [[unlikely]] {
        for (uint32_t i = 16; i < length; i += 16) Copy16(dest + i, src + i);
    }
}

// The same at `pos` in the window, from `where`.
[[gnu::always_inline]] inline void WriteString(uint32_t pos, uint32_t where, uint32_t length) {
    CopyString(Window.data() + pos, Window.data() + where, length);
}

// A code used in the step that defines it is the string just written and its
// own first pixel: its place is that string's, where the last pixel is the
// first of the string being written now, not yet out. It is put in after the
// copy.
enum class Defining : bool { No, Yes };

// The output position is kept apart from the cursors in the decoder's loop,
// so that it stays in a register; the rare steps get it back in the cursor.
// `last` becomes where the string was written.
template <Defining defining>
[[gnu::always_inline]] inline bool OutputString(PackedCursor& cursor, uint32_t& pos, uint32_t& last,
                                                CodeEntry entry, uint32_t code) {
    WriteString(pos, CodeTable.Where[code], Length(entry));
    if constexpr (defining == Defining::Yes) Window[pos + Length(entry) - 1] = First(entry);
    last = pos;
    pos += Length(entry);
    if (pos >= WindowLimit) [[unlikely]] {
        cursor.pos = pos;
        pos = DropPackedExcess(cursor).pos;
    }
    return true;
}

// False once the rest of the data need not be decoded.
template <Defining defining>
[[gnu::always_inline]] inline bool OutputString(StreamCursor& cursor, uint32_t& pos, uint32_t& last,
                                                CodeEntry entry, uint32_t code) {
    const uint32_t where = CodeTable.Where[code];
    if (where != Nowhere) [[likely]] {
        WriteString(pos, where, Length(entry));
        if constexpr (defining == Defining::Yes) Window[pos + Length(entry) - 1] = First(entry);
    } else {
        // The string now lies whole at `pos`. Places are renewed only here: a
        // move that reads pixels just written waits for them, so the older
        // place is the faster one.
        WriteFromPrefixes(pos, code);
        CodeTable.Where[code] = pos;
    }
    last = pos;
    pos += Length(entry);
    if (pos >= cursor.stop) [[unlikely]] {
        cursor.pos = pos;
        cursor = AdvanceStream(cursor);
        pos = cursor.pos;
        last = pos - Length(entry);  // the window may have moved
        return !cursor.skipRest;
    }
    return true;
}

// ---- The frame form, for the full view ----------------------------------------
//
// A frame of an animation is decoded straight into a buffer the full view
// owns: its first OutputStart bytes are the roots' places (the pixel values in
// order), the frame's indexes follow, in the order of the file's rows (an
// interlaced frame's rows pass by pass), and then room for the last string to
// run past the frame's end. The places in the table are positions in that
// buffer. The frame is complete once its last pixel is out: the rest of the
// data is not needed.
struct FrameCursor {
    uint32_t pos = 0;
    uint32_t limit = 0;  // OutputStart plus the frame's pixels
    uint8_t* base = nullptr;
};

// A string starts before the frame's end and is at most CodeLimit long.
constexpr std::size_t FrameBufferBytes(std::size_t pixels) {
    return OutputStart + pixels + CodeLimit + Slack;
}

inline FrameCursor RestartStream(FrameCursor cursor) {
    return cursor;
}

// False once the frame is complete.
template <Defining defining>
[[gnu::always_inline]] inline bool OutputString(FrameCursor& cursor, uint32_t& pos, uint32_t& last,
                                                CodeEntry entry, uint32_t code) {
    CopyString(cursor.base + pos, cursor.base + CodeTable.Where[code], Length(entry));
    if constexpr (defining == Defining::Yes) cursor.base[pos + Length(entry) - 1] = First(entry);
    last = pos;
    pos += Length(entry);
    return pos < cursor.limit;
}

// How a frame's data decoded: every pixel of the frame, or fewer (the data is
// damaged or cut short); or not at all, because a picture's image data is
// being decoded and the code table is in use.
enum class FrameData : uint8_t { Whole, Broken, Busy };

// True while a picture's image data is being decoded (a frontend may be called
// from one of its keyboard polls): the code table is in use.
bool CodeTableInUse();

// Expands one frame's image data, `data` being its minimum code size byte and
// its sub-blocks, into `buffer` (FrameBufferBytes(pixels) bytes at least), and
// gives the number of indexes decoded, from buffer[OutputStart] on. Reads
// nothing outside `data` and changes nothing a picture's decode keeps.
FrameData DecodeFrameIndexes(std::span<const uint8_t> data, std::span<uint8_t> buffer,
                             uint32_t pixels, uint32_t& decoded);

}  // namespace picture
