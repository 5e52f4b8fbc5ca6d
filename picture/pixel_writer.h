// The pixel writer: where the LZW decoder's strings go. Internal to picture/.
//
// Three forms: packed (rows one after another in page 1), wide (rows of 640
// bytes across the pages, interlaced rows put in place) and planar (each pixel
// through the graphics controller onto the 16-colour screen).
//
// The code table keeps, for each string, its length, its first and last pixel
// and where its prefix already stands whole in the pages. A string of one or
// two pixels is then written from its entry, a longer one is copied from the
// pages where its prefix stands, and only a string with no such place is
// walked through its prefixes, written back to front straight into its place;
// nothing goes through a stack and a second copy but strings cut at a row end.
// The decoder's loop keeps the writer's position in locals (the cursors
// below), which the compiler holds in registers; the rare steps (row ends,
// the end of the picture) take and return them by value.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "picture/picture.h"

namespace picture {

constexpr int CodeLimit = 4096;
// A string that does not lie whole in the pages.
constexpr uint32_t Nowhere = 0xFFFFFF;

// The code table. What every code needs is packed into one 32-bit word, so
// that the busiest part of the table stays in the processor's first-level
// cache; what only longer strings need lies beside it:
//   Strings bits  0-7   the last pixel (the suffix)
//           bits  8-15  the first pixel
//           bits 16-27  the length in pixels, 1 to 4094
//   Prefix  the code of the string without its last pixel
//   Where   where that prefix lies in the pages (from page 1), or Nowhere
using CodeEntry = uint32_t;

struct CodeTableRecord {
    std::array<CodeEntry, CodeLimit> Strings{};
    std::array<uint16_t, CodeLimit> Prefix{};
    std::array<uint32_t, CodeLimit> Where{};
};
extern CodeTableRecord CodeTable;

constexpr CodeEntry MakeEntry(uint32_t suffix, uint32_t first, uint32_t length) {
    return suffix | first << 8 | length << 16;
}
constexpr uint8_t Suffix(CodeEntry e) {
    return uint8_t(e);
}
constexpr uint8_t First(CodeEntry e) {
    return uint8_t(e >> 8);
}
constexpr uint32_t Length(CodeEntry e) {
    return e >> 16;
}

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
    // Wide: the start of the last row of the pages. No place is recorded in
    // that row, so the 16-byte reads of a copy never run past the pages.
    uint32_t lastRowStart = 0;
};
extern PixelWriterRecord PixelWriter;

// Packed form: the next byte of page 1.
struct PackedCursor {
    uint32_t writePos = 0;
};

// Wide and planar forms: the row being written.
struct RowCursor {
    uint32_t rowStart = 0;  // wide: offset from page 1; planar: byte of the planes
    uint16_t column = 0;
    uint16_t storeEnd = 0;  // columns of this row that are kept; 0 for a dropped row
    uint16_t row = 0;
    uint8_t pass = 0;
    bool done = false;  // the last row is complete: further pixels are dropped
};

// Where the string just written, `length` pixels, lies whole in the pages
// with room after it for the next pixel, which makes it the prefix of the
// next entry; Nowhere when it was cut or dropped. Once the packed picture is
// full nothing is written again, so the place is then never read.
inline uint32_t PlaceOfLast(const PackedCursor& cursor, uint32_t length) {
    return cursor.writePos - length;
}
inline uint32_t PlaceOfLast(const RowCursor& cursor, uint32_t length) {
    const bool whole = length <= cursor.column && cursor.column < cursor.storeEnd &&
                       cursor.rowStart < PixelWriter.lastRowStart;
    return whole ? cursor.rowStart + cursor.column - length : Nowhere;
}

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
    uint32_t c = code;
    for (uint16_t i = length; i > 1; --i) {
        *--end = Suffix(CodeTable.Strings[c]);
        c = CodeTable.Prefix[c];
    }
    *--end = Suffix(CodeTable.Strings[c]);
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
    const uint32_t length = Length(entry);
    if (length <= 2) {
        // Most codes of a busy picture: the entry holds the pixels.
        dest[0] = First(entry);
        dest[length - 1] = Suffix(entry);
        return;
    }
    const uint32_t where = CodeTable.Where[code];
    if (where != Nowhere) {
        // The prefix lies wholly before `dest`: copy it, then put the last
        // pixel (this also covers a string that repeats the one just
        // written, whose last pixel is not in the pages yet).
        const uint8_t* src = pages + where;
        const uint32_t count = length - 1;
        if (slack) {
            Copy16(dest, src);
            for (uint32_t i = 16; i < count; i += 16) Copy16(dest + i, src + i);
        } else {
            std::memcpy(dest, src, count);
        }
        dest[count] = Suffix(entry);
        return;
    }
    WriteBackwards(dest + length, code, uint16_t(length));
}

inline uint32_t RoundUp16(uint32_t n) {
    return (n + 15) & ~15u;
}

[[gnu::always_inline]] inline void OutputString(PackedCursor& cursor, uint8_t* pages,
                                                CodeEntry entry, uint16_t code) {
    const uint32_t length = Length(entry);
    const uint32_t pos = cursor.writePos;
    const uint32_t limit = PixelWriter.packedLimit;
    if (pos + length > limit) {
        cursor = WritePackedTail(cursor, code);
        return;
    }
    WriteString(pages, pages + pos, entry, code, pos + RoundUp16(length) <= limit);
    cursor.writePos = pos + length;
}

[[gnu::always_inline]] inline void OutputString(RowCursor& cursor, uint8_t* pages, CodeEntry entry,
                                                uint16_t code) {
    if (cursor.done) return;
    const uint32_t length = Length(entry);
    const uint32_t end = uint32_t(cursor.column) + length;
    if (end >= PixelWriter.width || end > cursor.storeEnd) {
        cursor = WriteAcrossRows(cursor, code);
        return;
    }
    const uint32_t at = cursor.rowStart + cursor.column;
    WriteString(pages, pages + at, entry, code,
                cursor.column + RoundUp16(length) <= cursor.storeEnd);
    cursor.column = uint16_t(end);
}

}  // namespace picture
