// The full view: a picture shown whole, in its own colours, its animation
// played, through the machine's host picture channel instead of the VGA (the
// VGA keeps its state underneath, so the viewer comes back as it was).
//
// Like its decoder, the full view is the host's code: its state is the
// FullView the caller owns, with the canvases of the pictures it shows,
// allocated per picture outside the machine's memory and freed by
// CloseFullView (or with the FullView).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "picture/full_decoder.h"
#include "textui/shared_types.h"

namespace picture {

// The program's picture list as the full view browses it: the names from
// position 1 on (position 0 is the list's template), the last one the last
// picture.
using PictureListView = std::span<const kavelo::ListEntry>;

enum class FullViewLoad : uint8_t {
    Loaded,
    Failed,   // not there, not a GIF, or nothing to show
    Refused,  // its canvas would be too large: a message box stands in for it
};

struct FullView {
    PictureListView list;
    // The picture shown and the one loaded next: a picture that cannot be
    // loaded leaves the one shown as it was.
    std::array<FullPicture, 2> pictures;
    int shown = 0;
    bool showing = false;  // pictures[shown], or the box, is in the channel
    PlayClock clock;
    // The list position and the real file name of the picture shown (position
    // 0: a file the list does not hold), and of the one loaded next.
    int position = 0;
    std::string name;
    int nextPosition = 0;
    std::string nextName;
    FullViewLoad loaded = FullViewLoad::Failed;
    // The message box shown for a refused picture, in RGBA.
    bool boxShown = false;
    std::vector<uint32_t> box;
    int boxWidth = 0;
    int boxHeight = 0;
    // A drag with the left button is under way.
    bool dragging = false;
};

// Loads picture `position` of the list, or with `realName` the file of that
// name in the current directory, and decodes its first frame, without showing
// it yet.
FullViewLoad LoadFullView(FullView& view, int position, std::string_view realName = {});
// Shows the picture loaded (or, when it was refused, the message box) in the
// full view, at Fit, its play starting now; the overlay names it.
void ShowLoadedFullView(FullView& view);
// Plays the picture shown until the machine's clock reaches `deadlineMicros`
// or a key is waiting (it is left for the caller, and so are mouse clicks).
void PlayFullView(FullView& view, uint64_t deadlineMicros);
// Plays the picture shown until a key (returned) or a click (`leftKey` for
// the left button, `rightKey` for the right).
uint8_t PlayUntilKeyOrClick(FullView& view, uint8_t leftKey, uint8_t rightKey);
// The full view's own keys and mouse until F, Esc or a right click; returns
// the list position of the picture shown last.
int BrowseFullView(FullView& view);
// Back to the VGA and the text screen; the canvases are freed.
void CloseFullView(FullView& view);

// How a run of the full view ended: whether the picture asked for could be
// shown (or was refused in its box), and the list position of the picture
// shown last (`position` when none was).
struct FullViewEnd {
    bool shown = false;
    int position = 0;
};
// Opens the full view on picture `position` of the list (or the file
// `realName` of the current directory), lets the user look and browse, and
// closes it.
FullViewEnd RunFullView(PictureListView list, int position, std::string_view realName = {});

}  // namespace picture
