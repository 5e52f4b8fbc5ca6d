// The pixel writer's set-up and its less frequent steps: row ends, interlace
// passes, strings cut at a row end or at the end of the picture, and the
// planar writes through the graphics controller.
#include "picture/pixel_writer.h"

#include <algorithm>

#include "platform/machine.h"
#include "platform/video.h"

namespace picture {

PixelWriterRecord PixelWriter;

namespace {

// The four interlace passes: first row and row step.
constexpr std::array<uint8_t, 4> PassFirstRow{0, 4, 2, 1};
constexpr std::array<uint8_t, 4> PassRowStep{8, 8, 4, 2};

constexpr uint32_t PlanarRowBytes = 80;
// Rows that fit whole in a 64 KiB plane: 0 to 818.
constexpr uint16_t PlanarRows = platform::PlaneBytes / PlanarRowBytes;

// Graphics controller registers.
constexpr uint8_t SetReset = 0;
constexpr uint8_t EnableSetReset = 1;
constexpr uint8_t GraphicsMode = 5;
constexpr uint8_t BitMask = 8;

RowCursor AtRow(RowCursor cursor, uint32_t row) {
    cursor.row = uint16_t(row);
    cursor.rowStart = row * PixelWriter.rowBytes;
    cursor.storeEnd = row < PixelWriter.rowLimit ? PixelWriter.storeWidth : 0;
    return cursor;
}

// One pixel of the 16-colour screen: the read loads the latches, the write
// puts the set/reset colour into the masked bit of all four planes and keeps
// the other seven bits.
void PutPlanarPixel(uint32_t rowStart, uint16_t column, uint8_t pixel) {
    const uint32_t offset = rowStart + column / 8u;
    platform::video::WriteGraphicsController(BitMask, uint8_t(0x80 >> (column & 7)));
    platform::video::WriteGraphicsController(SetReset, ColourMap[pixel]);
    platform::video::ReadPlanar(offset);
    platform::video::WritePlanar(offset, 0);
}

}  // namespace

void SetUpPixelWriter() {
    const PictureInfoRecord& info = PictureInfo;
    PixelWriterRecord w;
    w.width = info.Width;
    w.height = info.Height;
    w.interlaced = info.Interlaced;
    w.storeWidth = std::min<uint16_t>(info.Width, WideRowBytes);
    if (!Uses256Colours) {
        w.form = WriterForm::Planar;
        w.rowBytes = PlanarRowBytes;
        w.rowLimit = PlanarRows;
    } else if (info.Width <= ScreenWidth && info.Height <= ScreenHeight) {
        // Rows one after another; an interlaced picture's rows in file order,
        // for the display copy to reorder.
        w.form = WriterForm::Packed;
        w.packedLimit = PagesRegion != nullptr ? uint32_t(info.Width) * info.Height : 0;
    } else {
        // The wide writer puts interlaced rows in place, so the display copy
        // must not reorder them again.
        w.form = WriterForm::Wide;
        w.rowLimit = PagesRegion != nullptr ? RowCapacity : 0;
        w.lastRowStart = w.rowLimit > 0 ? (w.rowLimit - 1u) * WideRowBytes : 0;
        PictureInfo.Interlaced = false;
    }
    PixelWriter = w;
}

PackedCursor StartPackedWriter() {
    return {};
}

RowCursor StartRowWriter() {
    RowCursor cursor;
    cursor.done = PixelWriter.width == 0 || PixelWriter.height == 0;
    return cursor.done ? cursor : AtRow(cursor, 0);
}

RowCursor NextRow(RowCursor cursor) {
    const PixelWriterRecord& w = PixelWriter;
    cursor.column = 0;
    uint32_t row = cursor.row + (w.interlaced ? PassRowStep[cursor.pass] : 1u);
    // A pass with no row below the height is skipped.
    while (row >= w.height) {
        if (!w.interlaced || cursor.pass == PassFirstRow.size() - 1) {
            cursor.done = true;
            cursor.storeEnd = 0;
            return cursor;
        }
        ++cursor.pass;
        row = PassFirstRow[cursor.pass];
    }
    return AtRow(cursor, row);
}

RowCursor WriteAcrossRows(RowCursor cursor, uint16_t code) {
    const uint16_t length = uint16_t(Length(CodeTable.Strings[code]));
    bool expanded = false;
    uint16_t written = 0;
    while (written < length && !cursor.done) {
        const uint16_t count =
            uint16_t(std::min<uint32_t>(length - written, PixelWriter.width - cursor.column));
        if (cursor.column < cursor.storeEnd) {
            if (!expanded) ExpandToStack(code, length);
            expanded = true;
            const uint16_t kept = std::min<uint16_t>(count, cursor.storeEnd - cursor.column);
            std::memcpy(PagesRegion + cursor.rowStart + cursor.column, StringStack.data() + written,
                        kept);
        }
        cursor.column = uint16_t(cursor.column + count);
        written = uint16_t(written + count);
        if (cursor.column == PixelWriter.width) cursor = NextRow(cursor);
    }
    return cursor;
}

PackedCursor WritePackedTail(PackedCursor cursor, uint16_t code) {
    const uint32_t room = PixelWriter.packedLimit - cursor.writePos;
    if (room > 0) {
        ExpandToStack(code, uint16_t(Length(CodeTable.Strings[code])));
        std::memcpy(Page(1) + cursor.writePos, StringStack.data(), room);
    }
    cursor.writePos = PixelWriter.packedLimit;
    return cursor;
}

RowCursor WritePlanarString(RowCursor cursor, uint16_t code) {
    if (cursor.done) return cursor;
    platform::video::WriteGraphicsController(GraphicsMode, 0);
    platform::video::WriteGraphicsController(EnableSetReset, 0x0F);
    const uint16_t length = uint16_t(Length(CodeTable.Strings[code]));
    ExpandToStack(code, length);
    for (uint16_t i = 0; i < length && !cursor.done; ++i) {
        if (cursor.column < cursor.storeEnd) {
            PutPlanarPixel(cursor.rowStart, cursor.column, StringStack[i]);
        }
        if (++cursor.column == PixelWriter.width) cursor = NextRow(cursor);
    }
    return cursor;
}

void FinishPackedWriter(PackedCursor cursor) {
    const uint32_t limit = PixelWriter.packedLimit;
    if (cursor.writePos >= limit) return;
    std::memset(Page(1) + cursor.writePos, 0, std::min<uint32_t>(15, limit - cursor.writePos));
}

void FinishRowWriter(RowCursor cursor) {
    if (PixelWriter.form != WriterForm::Wide || cursor.column >= cursor.storeEnd) return;
    std::memset(PagesRegion + cursor.rowStart + cursor.column, 0,
                std::min<uint32_t>(15, cursor.storeEnd - cursor.column));
}

}  // namespace picture
