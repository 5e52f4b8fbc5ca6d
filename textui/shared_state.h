// The program state that the shell owns and the Print command shares: the
// picture list with its tags, the catalogue, the start directory and the
// picture cursor. It lives here, below every layer that reads it, so that
// printing needs nothing from the shell.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "textui/shared_types.h"

namespace kavelo {

constexpr int MaxPictures = 254;
constexpr std::string_view PictureTemplate = "########";

// Position 0 the pick list's width template, names from 1 (sorted once the
// shell has sorted them, eight characters once the catalogue is up to date),
// then an empty end mark.
extern PictureNames PictureList;
extern int16_t PictureCount;
// Position 0: whether the pick list may tag; position i: picture i is tagged
// for the slide show.
extern TagFlags TagSet;
// Record i describes picture i; GIF.DTA holds the same 255 records.
extern CatalogueTable Catalogue;

// No picture is tagged, and the pick list may tag.
void ResetTags();

// The directory the program was started in, whole (print drivers run from
// there), NUL-terminated.
constexpr int MaxPath = 4096;
extern std::array<char, MaxPath> StartDirectory;
std::string_view StartDirectoryPath();

// A picture position in the low byte; the scan code of an Alt hot key that
// ended a pick list in the high byte; 255 for Esc.
using PictureCursorValue = uint16_t;

}  // namespace kavelo
