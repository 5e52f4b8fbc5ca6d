// The picture pages: obtained once at start-up, cleared before each load, and
// copied to the mode-13h screen or into page 2 in the screen layout.
#include <algorithm>
#include <cstring>

#include "machine/dos.h"
#include "machine/video.h"
#include "picture/picture.h"

namespace picture {

uint8_t* PagesRegion = nullptr;
int PageCount = 0;
uint16_t RowCapacity = 0;
bool OutOfMemory = false;
Target DisplayTarget = Target::Screen;
const uint8_t* CopySource = nullptr;
const uint8_t* PixelSource = TheScreen;
std::array<uint16_t, ScreenHeight> RowOffsets{};

namespace {

constexpr uint32_t ScreenBytes = ScreenWidth * ScreenHeight;

// Page 2 as a copy is drawn into it: a target that may also be the source
// (the wide layout's rows 100 to 199 lie in page 2) is written only once every
// row has been read.
std::array<uint8_t, ScreenBytes> PageTwoImage;

const uint8_t* RegionEnd() {
    return PagesRegion + uint32_t(PageCount) * PageBytes;
}

// `count` bytes from `source` to the target's byte `offset`, cut at the end of
// the target and at the end of the pages.
void PutRow(uint32_t offset, const uint8_t* source, uint32_t count) {
    if (offset >= ScreenBytes || source < PagesRegion || source >= RegionEnd()) return;
    count = std::min({count, ScreenBytes - offset, uint32_t(RegionEnd() - source)});
    if (DisplayTarget == Target::Screen) {
        platform::video::WriteBlock(offset, {source, count});
    } else {
        std::memcpy(PageTwoImage.data() + offset, source, count);
    }
}

void PutPictureRow(uint16_t row, const uint8_t* source, uint32_t count) {
    PutRow(uint32_t(RowOffsets[row]) + PictureInfo.Left, source, count);
}

// Source rows in file order, put at the picture rows of the four interlace
// passes in turn.
void CopyInterlacedRows() {
    const uint16_t width = PictureInfo.Width;
    const uint8_t* source = CopySource;
    for (const InterlacePass& pass : InterlacePasses) {
        for (uint32_t row = pass.firstRow; row < PictureInfo.Height; row += pass.rowStep) {
            PutPictureRow(uint16_t(row), source, width);
            source += width;
        }
    }
}

void CopyPicture() {
    const PictureInfoRecord& info = PictureInfo;
    const bool wide = info.Width > ScreenWidth || info.Height > ScreenHeight;
    if (info.Interlaced && !wide) {
        CopyInterlacedRows();
    } else if (wide) {
        const uint32_t count = std::min<uint32_t>(info.Width, ScreenWidth);
        const uint16_t rows = std::min<uint16_t>(info.Height, ScreenHeight);
        for (uint16_t r = 0; r < rows; ++r) {
            PutPictureRow(r, CopySource + uint32_t(WideRowBytes) * r, count);
        }
    } else if (info.Width == ScreenWidth) {
        PutRow(0, CopySource, ScreenBytes);  // the whole screen in one block; Left not applied
    } else {
        for (uint16_t r = 0; r < info.Height; ++r) {
            PutPictureRow(r, CopySource + uint32_t(info.Width) * r, info.Width);
        }
    }
}

}  // namespace

void InitRowOffsets() {
    for (int r = 0; r < ScreenHeight; ++r) RowOffsets[r] = uint16_t(ScreenWidth * r);
    PixelSource = TheScreen;
}

void InitPages() {
    PagesRegion = nullptr;
    PageCount = 0;
    RowCapacity = 0;
    OutOfMemory = platform::dos::LargestFreeBlock() < MinPages * PageBytes;
    if (OutOfMemory) return;
    PagesRegion = platform::dos::Allocate(PageBytes);
    PageCount = 1;
    while (PageCount < MinPages ||
           (PageCount < MaxPages && platform::dos::LargestFreeBlock() > PageBytes)) {
        // Allocations follow one another, so the pages form one region.
        if (platform::dos::Allocate(PageBytes) != Page(PageCount + 1)) break;
        ++PageCount;
    }
    RowCapacity = uint16_t(PageCount * RowsPerPage);
    CopySource = Page(1);
}

void ClearPages() {
    if (PagesRegion != nullptr) std::memset(PagesRegion, 0, uint32_t(PageCount) * PageBytes);
}

void DisplayPicture(DisplayKind kind, uint16_t topRow, uint16_t leftColumn) {
    if (PagesRegion == nullptr) return;
    CopySource = Page(1);
    switch (kind) {
        case DisplayKind::ToScreen:
            SetVideoMode(platform::video::Mode320x200);
            SetPalette(Palette, PaletteKind::AllRegisters);
            break;
        case DisplayKind::IntoPageTwo:
            DisplayTarget = Target::PageTwo;
            break;
        case DisplayKind::Scrolled:
            CopySource = PagesRegion + uint32_t(WideRowBytes) * topRow + leftColumn;
            break;
    }
    if (DisplayTarget == Target::Screen) {
        CopyPicture();
        return;
    }
    // Page 2 is also a source of the wide layout: the copy is laid out aside.
    std::memcpy(PageTwoImage.data(), Page(2), ScreenBytes);
    CopyPicture();
    std::memcpy(Page(2), PageTwoImage.data(), ScreenBytes);
    DisplayTarget = Target::Screen;
}

}  // namespace picture
