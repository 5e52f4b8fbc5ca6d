// The pixel writer: where the LZW decoder's strings go. Internal to picture/.
//
// Three forms: packed (rows one after another in page 1), wide (rows of 640
// bytes across the pages, interlaced rows put in place) and planar (each pixel
// through the graphics controller onto the 16-colour screen).
//
// The code table keeps, for each string, its length, its first pixel and where
// it lies whole in the pages. A string is then written straight into its place
// back to front, or copied from the pages where it already stands, instead of
// being built in a stack first. The decoder's loop keeps the writer's position
// in locals (the cursors below), which the compiler holds in registers; the
// rare steps (row ends, the end of the picture) take and return them by value.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "picture/picture.h"

namespace picture {

constexpr int CodeLimit = 4096;
// A string that does not lie whole in the pages.
constexpr uint32_t Nowhere = 0xFFFFFF;

// One code's string, packed into eight bytes so that a code costs one cache
// line of a table that fits the processor's first-level cache.
struct CodeEntry {
    uint64_t suffix : 8;   // the last pixel
    uint64_t first : 8;    // the first pixel
    uint64_t prefix : 12;  // the code of the string without its last pixel
    uint64_t length : 12;  // pixels, 1 to 4094
    uint64_t where : 24;   // where that prefix lies in the pages (from page 1), or Nowhere
};
static_assert(sizeof(CodeEntry) == 8);
extern std::array<CodeEntry, CodeLimit> CodeTable;
// A string built from its last pixel back to its first, when it has to be cut.
extern std::array<uint8_t, CodeLimit> StringStack;

enum class WriterForm : uint8_t { Packed, Wide, Planar };

// What the writer knows of the picture, fixed for one decode.
struct PixelWriterRecord {
    WriterForm form = WriterForm::Packed;
    uint16_t width = 0;
    uint16_t height = 0;
    bool interlaced = false;
    uint32_t rowBytes = WideRowBytes;  // 640 wide, 80 planar
    uint16_t storeWidth = 0;           // columns kept: the width, at most 640
    uint16_t rowLimit = 0;             // rows kept: RowCapacity, or the rows of a plane
    uint32_t packedLimit = 0;          // packed: bytes of page 1 the picture fills
};
extern PixelWriterRecord PixelWriter;

// Packed form: the next byte of page 1, and where the last string started
// when the next pixel follows it in the pages.
struct PackedCursor {
    uint32_t writePos = 0;
    uint32_t chain = Nowhere;
};

// Wide and planar forms: the row being written.
struct RowCursor {
    uint32_t rowStart = 0;  // wide: offset from page 1; planar: byte of the planes
    uint16_t column = 0;
    uint16_t storeEnd = 0;  // columns of this row that are kept; 0 for a dropped row
    uint16_t row = 0;
    uint8_t pass = 0;
    bool done = false;  // the last row is complete: further pixels are dropped
    uint32_t chain = Nowhere;
};

// Chooses the form by the picture's size and path, and clears Interlaced for
// the wide form (its rows go straight into their place).
void SetUpPixelWriter();
// The cursors at the first pixel.
PackedCursor StartPackedWriter();
RowCursor StartRowWriter();
RowCursor NextRow(RowCursor cursor);
// A string that runs up to or past the end of its row, or past the kept columns.
RowCursor WriteAcrossRows(RowCursor cursor, uint16_t code);
PackedCursor WritePackedTail(PackedCursor cursor, uint16_t code);
RowCursor WritePlanarString(RowCursor cursor, uint16_t code);
// Zeroes what the fast copy may have written ahead of the last pixel.
void FinishPackedWriter(PackedCursor cursor);
void FinishRowWriter(RowCursor cursor);

// Walks the prefixes of `code` from its last pixel back to its first, and
// writes the string's `length` pixels ending just before `end`.
inline void WriteBackwards(uint8_t* end, uint16_t code, uint16_t length) {
    CodeEntry entry = CodeTable[code];
    for (uint16_t i = length; i > 1; --i) {
        *--end = uint8_t(entry.suffix);
        entry = CodeTable[entry.prefix];
    }
    *--end = uint8_t(entry.suffix);
}

// The string of `code` into StringStack[0 .. length).
inline void ExpandToStack(uint16_t code, uint16_t length) {
    WriteBackwards(StringStack.data() + length, code, length);
}

inline void Copy16(uint8_t* dest, const uint8_t* src) {
    uint8_t chunk[16];
    std::memcpy(chunk, src, 16);
    std::memcpy(dest, chunk, 16);
}

// Writes the string of `code` at `dest`. When `slack` is true, up to 15 bytes
// after the string may be overwritten as well; the caller allows that only
// where later pixels of the picture will land anyway.
[[gnu::always_inline]] inline void WriteString(uint8_t* pages, uint8_t* dest, CodeEntry entry,
                                               uint16_t code, bool slack) {
    const uint32_t length = entry.length;
    if (length == 1) {
        dest[0] = uint8_t(entry.suffix);
    } else if (entry.where != Nowhere) {
        // The prefix lies wholly before `dest`: copy it, then put the last
        // pixel (this also covers a string that repeats the one just
        // written, whose last pixel is not in the pages yet).
        const uint8_t* src = pages + entry.where;
        const uint32_t count = length - 1;
        if (slack) {
            Copy16(dest, src);
            for (uint32_t i = 16; i < count; i += 16) Copy16(dest + i, src + i);
        } else {
            std::memcpy(dest, src, count);
        }
        dest[count] = uint8_t(entry.suffix);
    } else {
        WriteBackwards(dest + length, code, uint16_t(length));
    }
}

inline uint32_t RoundUp16(uint32_t n) { return (n + 15) & ~15u; }

[[gnu::always_inline]] inline void OutputString(PackedCursor& cursor, uint8_t* pages,
                                                uint16_t code) {
    const CodeEntry entry = CodeTable[code];
    const uint32_t length = entry.length;
    const uint32_t pos = cursor.writePos;
    const uint32_t limit = PixelWriter.packedLimit;
    if (pos + length > limit) {
        cursor = WritePackedTail(cursor, code);
        return;
    }
    WriteString(pages, pages + pos, entry, code, pos + RoundUp16(length) <= limit);
    cursor.chain = pos + length < limit ? pos : Nowhere;
    cursor.writePos = pos + length;
}

[[gnu::always_inline]] inline void OutputString(RowCursor& cursor, uint8_t* pages,
                                                uint16_t code) {
    if (cursor.done) return;
    const CodeEntry entry = CodeTable[code];
    const uint32_t length = entry.length;
    const uint32_t end = uint32_t(cursor.column) + length;
    if (end >= PixelWriter.width || end > cursor.storeEnd) {
        cursor = WriteAcrossRows(cursor, code);
        return;
    }
    const uint32_t at = cursor.rowStart + cursor.column;
    WriteString(pages, pages + at, entry, code,
                cursor.column + RoundUp16(length) <= cursor.storeEnd);
    cursor.chain = end < cursor.storeEnd ? at : Nowhere;
    cursor.column = uint16_t(end);
}

}  // namespace picture
