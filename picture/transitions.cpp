// The transitions: Replace, Zip Up, Zip Down and Fade In. Their pace is their
// count of video-memory writes, not a clock.
#include <algorithm>
#include <cstring>

#include "machine/video.h"
#include "picture/display_effects.h"
#include "picture/picture.h"

namespace picture {

uint32_t FadeSeed = 0;

namespace {

constexpr uint32_t ScreenBytes = ScreenWidth * ScreenHeight;
constexpr uint32_t FadeMultiplier = 134775813;
constexpr int FadeSteps = 16000;
// The screen as 4 x 4 tiles of 80 x 50 pixels: each step copies the same
// position of every tile, so the picture dissolves in evenly.
constexpr uint16_t TileWidth = 80;
constexpr uint16_t TileHeight = 50;

uint16_t FadeRandom(uint16_t n) {
    FadeSeed = FadeSeed * FadeMultiplier + 1;
    return uint16_t((FadeSeed >> 16) % n);
}

// Only a picture that lies within the 320x200 screen gets an effect. One that
// reaches past column 320 spills onto the next screen row in a plain display,
// which the zips' sweep of whole rows would not reproduce.
bool FitsScreen() {
    const PictureInfoRecord& info = PictureInfo;
    return info.Width <= ScreenWidth && info.Height <= ScreenHeight &&
           uint32_t(info.Left) + info.Width <= ScreenWidth;
}

// Renders the picture into page 2 in the screen layout and copies that to
// page 1, where the effects read it.
void ScreenImageToPageOne() {
    DisplayPicture(DisplayKind::IntoPageTwo, 0, 0);
    std::memcpy(Page(1), Page(2), ScreenBytes);
}

// Page 1 now holds the 320x200 screen image rather than the decoded rows: the
// picture is described as that image, so a redraw from page 1 (the viewer's,
// after the PaintJet preview) copies it whole and shows what the effect left.
void DescribeScreenImage() {
    PictureInfo.Interlaced = false;
    PictureInfo.Left = 0;
    PictureInfo.Width = ScreenWidth;
}

// Screen row `to` := the first `count` bytes of row `from` of the screen
// image in page 1, in one block move.
void CopyImageRow(uint16_t from, uint16_t to, uint32_t count) {
    platform::video::WriteBlock(RowOffsets[to], {CopySource + RowOffsets[from], count});
}

void FadeIn() {
    ScreenImageToPageOne();
    SetVideoMode(platform::video::Mode320x200);
    SetPalette(Palette, PaletteKind::AllRegisters);
    PixelSource = Page(1);
    for (int step = 0; step < FadeSteps; ++step) {
        const uint16_t x = FadeRandom(TileWidth);
        const uint16_t y = FadeRandom(TileHeight);
        for (uint16_t dx = 0; dx < ScreenWidth; dx += TileWidth) {
            for (uint16_t dy = 0; dy < ScreenHeight; dy += TileHeight) {
                PutPixel(x + dx, y + dy, GetPixel(x + dx, y + dy));
            }
        }
    }
    PixelSource = TheScreen;
    // Fills in the positions no step drew, about 2 in 100.
    platform::video::WriteBlock(0, {CopySource, ScreenBytes});
}

}  // namespace

void ShowPicture(uint16_t effect) {
    if (PagesRegion == nullptr) return;
    if (!FitsScreen()) effect = EffectReplace;
    // The viewer's horizontal range follows from the width.
    if (PictureInfo.Height > ScreenHeight) PictureInfo.Width = WideRowBytes;
    switch (effect) {
        case EffectZipUp:
        case EffectZipDown:
            ScreenImageToPageOne();
            ZipRows(effect == EffectZipUp);
            DescribeScreenImage();
            break;
        case EffectFadeIn:
            FadeIn();
            DescribeScreenImage();
            break;
        default:
            DisplayPicture(DisplayKind::ToScreen, 0, 0);
            break;
    }
}

// Each row sweeps from the far end of the picture to its place, smearing
// itself over the rows still to come: h (h + 1) / 2 row copies in all.
void ZipRows(bool up) {
    CopySource = Page(1);
    SetVideoMode(platform::video::Mode320x200);
    SetPalette(Palette, PaletteKind::AllRegisters);
    const int h = std::min<int>(PictureInfo.Height, ScreenHeight);
    // The part of a screen row that holds the picture.
    const uint32_t n =
        std::min<uint32_t>(uint32_t(PictureInfo.Left) + PictureInfo.Width, ScreenWidth);
    if (up) {
        for (int i = 0; i < h; ++i) {
            for (int j = h - 1; j >= i; --j) CopyImageRow(uint16_t(i), uint16_t(j), n);
        }
    } else {
        for (int i = h - 1; i >= 0; --i) {
            for (int j = 0; j <= i; ++j) CopyImageRow(uint16_t(i), uint16_t(j), n);
        }
    }
}

}  // namespace picture
