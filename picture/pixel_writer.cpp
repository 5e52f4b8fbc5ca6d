// The pixel writer's set-up and its less frequent steps: rows copied out of
// the stream window into the pages or onto the 16-colour screen, interlace
// passes, the window moving on, and strings cut at the end of a packed picture.
#include "picture/pixel_writer.h"

#include <algorithm>

#include "machine/machine.h"
#include "machine/video.h"

namespace picture {

PixelWriterRecord PixelWriter;
DecoderMemoryRecord DecoderMemory;

namespace {

namespace video = platform::video;

using video::PlanarRowBytes;

// What the window keeps when it moves on: far more than the part of a row not
// yet copied out (at most 640 bytes), and the most recent output, from which
// the strings are copied.
constexpr uint32_t WindowKeep = 64 * 1024;
static_assert(WindowKeep >= CodeLimit + WideRowBytes && WindowKeep < WindowLimit);

// Graphics controller and sequencer registers.
constexpr uint8_t EnableSetReset = 1;
constexpr uint8_t GraphicsMode = 5;
constexpr uint8_t BitMask = 8;
constexpr uint8_t MapMask = 2;

// For each picture colour, bit k of its screen colour in bit 8 k: eight of
// them, each shifted by its place in a byte, give that byte in all four planes.
std::array<uint32_t, 256> PlaneBits;

void PreparePlaneBits() {
    for (std::size_t v = 0; v < PlaneBits.size(); ++v) {
        const uint32_t c = ColourMap[v];
        PlaneBits[v] = (c & 1) | (c >> 1 & 1) << 8 | (c >> 2 & 1) << 16 | (c >> 3 & 1) << 24;
    }
}

// The first `count` pixels of a row of the 16-colour screen, a plane at a
// time, each plane's bytes in one string move. The rest of the last byte is
// 0, as the mode set left it.
void PutPlanarRow(uint32_t row, const uint8_t* pixels, uint32_t count) {
    std::array<std::array<uint8_t, PlanarRowBytes>, 4> planes;
    const uint32_t bytes = (count + 7) / 8;
    for (uint32_t b = 0; b < bytes; ++b) {
        const uint32_t n = std::min<uint32_t>(8, count - 8 * b);
        uint32_t bits = 0;
        for (uint32_t i = 0; i < n; ++i) bits |= PlaneBits[pixels[8 * b + i]] << (7 - i);
        for (std::size_t k = 0; k < planes.size(); ++k) planes[k][b] = uint8_t(bits >> (8 * k));
    }
    // Write mode 0 without set/reset and all bits unmasked: each byte as given.
    video::WriteGraphicsController(GraphicsMode, 0);
    video::WriteGraphicsController(EnableSetReset, 0);
    video::WriteGraphicsController(BitMask, 0xFF);
    for (std::size_t k = 0; k < planes.size(); ++k) {
        video::WriteSequencer(MapMask, uint8_t(1u << k));
        video::WritePlanarBlock(row * PlanarRowBytes, {planes[k].data(), bytes});
    }
    video::WriteSequencer(MapMask, 0x0F);
}

uint32_t KeptColumns(uint32_t row) {
    return row < PixelWriter.rowLimit ? PixelWriter.storeWidth : 0;
}

void CopyRowOut(const StreamCursor& cursor, uint32_t count) {
    const uint8_t* pixels = Window.data() + cursor.rowStart;
    if (PixelWriter.form == WriterForm::Planar) {
        PutPlanarRow(cursor.row, pixels, count);
    } else {
        std::memcpy(PagesRegion + uint32_t(cursor.row) * WideRowBytes, pixels, count);
    }
}

StreamCursor NextRow(StreamCursor cursor) {
    const PixelWriterRecord& w = PixelWriter;
    cursor.rowStart += w.width;
    uint32_t row = cursor.row + (w.interlaced ? InterlacePasses[cursor.pass].rowStep : 1u);
    // A pass with no row below the height is skipped.
    while (row >= w.height) {
        if (!w.interlaced || cursor.pass == InterlacePasses.size() - 1) {
            cursor.done = true;
            return cursor;
        }
        ++cursor.pass;
        row = InterlacePasses[cursor.pass].firstRow;
    }
    cursor.row = uint16_t(row);
    return cursor;
}

// Keeps the last WindowKeep bytes at the start of the output. Places that
// fall out of it are forgotten: those strings are put together from their
// prefixes until they are written again. The roots keep theirs.
StreamCursor MoveWindow(StreamCursor cursor) {
    const uint32_t from = cursor.pos - WindowKeep;
    const uint32_t delta = from - OutputStart;
    std::memmove(Window.data() + OutputStart, Window.data() + from, WindowKeep);
    cursor.pos -= delta;
    if (!cursor.done) cursor.rowStart -= delta;
    for (uint32_t& where : CodeTable.Where) {
        if (where >= OutputStart && where != Nowhere)
            where = where >= from ? where - delta : Nowhere;
    }
    return cursor;
}

StreamCursor WithStop(StreamCursor cursor) {
    cursor.stop = cursor.done ? WindowLimit
                              : std::min(cursor.rowStart + KeptColumns(cursor.row), WindowLimit);
    return cursor;
}

}  // namespace

void SetUpPixelWriter() {
    for (uint32_t v = 0; v < OutputStart; ++v) Window[v] = uint8_t(v);
    const PictureInfoRecord& info = PictureInfo;
    PixelWriterRecord w;
    w.width = info.Width;
    w.height = info.Height;
    w.interlaced = info.Interlaced;
    w.storeWidth = std::min<uint16_t>(info.Width, WideRowBytes);
    if (!Uses256Colours) {
        w.form = WriterForm::Planar;
        w.rowLimit = video::PlanarRowsHeld;
        PreparePlaneBits();
    } else if (info.Width <= ScreenWidth && info.Height <= ScreenHeight) {
        // Rows one after another; an interlaced picture's rows in file order,
        // for the display copy to reorder.
        w.form = WriterForm::Packed;
        w.whole = true;
        w.packedLimit = PagesRegion != nullptr ? uint32_t(info.Width) * info.Height : 0;
    } else {
        // The wide writer puts interlaced rows in place, so the display copy
        // must not reorder them again.
        w.form = WriterForm::Wide;
        w.rowLimit = PagesRegion != nullptr ? RowCapacity : 0;
        PictureInfo.Interlaced = false;
    }
    w.heldRows = std::min(w.height, w.rowLimit);
    // A wide picture the window holds whole, every row of which the pages
    // hold, is decoded like a packed one and spread into its rows at the end.
    const uint32_t bytes = uint32_t(w.width) * w.height;
    if (w.form == WriterForm::Wide && w.width <= WideRowBytes && w.heldRows == w.height &&
        bytes > 0 && bytes <= WindowLimit - OutputStart - CodeLimit) {
        w.whole = true;
        w.packedLimit = bytes;
    }
    PixelWriter = w;
}

PackedCursor StartPackedWriter() {
    return {OutputStart};
}

StreamCursor StartStreamWriter() {
    const PixelWriterRecord& w = PixelWriter;
    StreamCursor cursor;
    cursor.pos = OutputStart;
    cursor.rowStart = OutputStart;
    cursor.rowsLeft = w.heldRows;
    cursor.done = w.width == 0 || w.heldRows == 0;
    return WithStop(cursor);
}

StreamCursor AdvanceStream(StreamCursor cursor) {
    const PixelWriterRecord& w = PixelWriter;
    while (!cursor.done) {
        const uint32_t kept = KeptColumns(cursor.row);
        if (cursor.pos < cursor.rowStart + kept) break;
        if (kept > 0) {
            CopyRowOut(cursor, kept);
            // Nothing that follows can show: the rows past the pages (or the
            // planes) are never displayed, so the rest of the data need not be
            // decoded. The decoder skips it.
            if (--cursor.rowsLeft == 0 && w.height > w.rowLimit) {
                cursor.skipRest = true;
                return cursor;
            }
        }
        cursor = NextRow(cursor);
    }
    if (cursor.pos >= WindowLimit) cursor = MoveWindow(cursor);
    return WithStop(cursor);
}

PackedCursor DropPackedExcess(PackedCursor cursor) {
    // Past the picture the places in the table may be overwritten: the
    // strings copied from them are dropped as well.
    cursor.pos = OutputStart + PixelWriter.packedLimit;
    return cursor;
}

void FinishPackedWriter(PackedCursor cursor) {
    const PixelWriterRecord& w = PixelWriter;
    const uint32_t count = std::min(cursor.pos - OutputStart, w.packedLimit);
    if (w.form == WriterForm::Packed) {
        if (count > 0) std::memcpy(Page(1), Window.data() + OutputStart, count);
        return;
    }
    // Rows in file order, each put in its place; a last row cut short keeps
    // what was decoded of it.
    StreamCursor rows = StartStreamWriter();
    for (uint32_t at = 0; at < count && !rows.done; at += w.width) {
        rows.rowStart = OutputStart + at;
        CopyRowOut(rows, std::min<uint32_t>(w.width, count - at));
        rows = NextRow(rows);
    }
}

StreamCursor RestartStream(StreamCursor cursor) {
    // The current row may begin after the last string, once a row wider than
    // the kept columns is copied out.
    const uint32_t from = cursor.done ? cursor.pos : std::min(cursor.rowStart, cursor.pos);
    if (from == OutputStart) return cursor;
    std::memmove(Window.data() + OutputStart, Window.data() + from, cursor.pos - from);
    const uint32_t delta = from - OutputStart;
    cursor.pos -= delta;
    if (!cursor.done) cursor.rowStart -= delta;
    return WithStop(cursor);
}

void WriteFromPrefixes(uint32_t pos, uint32_t code) {
    const uint32_t length = Length(CodeTable.Strings[code]);
    // Back along the prefixes, a pixel each, to one still in the window: the
    // string's first `at` pixels. A root's place is never lost.
    uint32_t at = length;
    uint32_t c = code;
    while (CodeTable.Where[c] == Nowhere) {
        StringStack[--at] = CodeTable.Last[c];
        c = CodeTable.Prefix[c];
    }
    std::memcpy(StringStack.data(), Window.data() + CodeTable.Where[c], at);
    std::memcpy(Window.data() + pos, StringStack.data(), length);
}

void FinishStreamWriter(StreamCursor cursor) {
    if (cursor.done || cursor.skipRest || cursor.pos <= cursor.rowStart) return;
    CopyRowOut(cursor, std::min(cursor.pos - cursor.rowStart, KeptColumns(cursor.row)));
}

}  // namespace picture
