// The transitions that bring a 256-colour picture onto the screen, and the
// viewer that scrolls it, changes its brightness and previews it in the
// colours the PaintJet prints.
#pragma once

#include <cstdint>

#include "picture/full_view.h"

namespace picture {

// TransitionEffect values.
constexpr uint16_t EffectReplace = 0;
constexpr uint16_t EffectZipUp = 1;
constexpr uint16_t EffectZipDown = 2;
constexpr uint16_t EffectFadeIn = 3;

// Puts a picture loaded on the 256-colour path onto the mode-13h screen with
// the effect, leaving Palette loaded, DisplayTarget the screen and CopySource
// page 1. After a zip or Fade In, page 1 holds the 320x200 screen image and
// PictureInfo says so (Left 0, Width 320), so a redraw from page 1 shows what
// the effect left.
void ShowPicture(uint16_t effect);
// The row sweep of Zip Up (true) and Zip Down (false) from the screen image in
// page 1.
void ZipRows(bool up);

// The seed of Fade In's generator: 0 when the program starts, never taken
// from the clock, so every run dissolves along the same positions and each
// Fade In goes on where the last one stopped. Each draw of a number below n
// sets seed := seed x 134775813 + 1 and gives (seed div 65536) mod n.
extern uint32_t FadeSeed;

// The interactive loop over the picture on the screen; returns on Esc, Space
// or the right mouse button. F shows the picture in the full view, whose
// browsing may end on another picture of the list: the viewer then returns at
// once. `position` is the picture's place in the list (0: none); the result is
// the place the list should come back on.
int ViewPicture(int position = 0, PictureListView list = {});
// Moves every component of the picture's colours by `step` where it stays
// within 0 to 63; step 0 restores SavedPalette. Loads the result.
void ChangeBrightness(int16_t step);

}  // namespace picture
