// The application shell: start-up and shutdown, the main menu, the list of
// pictures in the current directory with its tags, the catalogue GIF.DTA, and
// the Show, Info, Directory, Options and Mode commands. The shell owns the
// program's state and the user's settings; none of them is saved.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "textui/shared_state.h"
#include "textui/shared_types.h"

namespace shell {

// ---- The picture list ---------------------------------------------------------

// The shared program state, owned by the shell.
using kavelo::Catalogue;
using kavelo::MaxPath;
using kavelo::MaxPictures;
using kavelo::PictureCount;
using kavelo::PictureCursorValue;
using kavelo::PictureList;
using kavelo::PictureTemplate;
using kavelo::ResetTags;
using kavelo::StartDirectory;
using kavelo::StartDirectoryPath;
using kavelo::TagSet;

// Fills positions 1 to count with the directory's entries matching `mask`, at
// most 254, and puts the end mark after them; returns the count.
int16_t ScanDirectory(std::string_view mask, kavelo::ItemList& list);
// The GIF pictures of the current directory, cut to base names and padded.
void ScanPictures();
void SortPictureList(kavelo::ItemList& list, int16_t lo, int16_t hi);
// The count line on row 24 of the base screen.
void ShowPictureCount();
// The position of the listed picture whose real file name is `realName`; 0
// when none is.
int16_t FindPicture(std::string_view realName);
// The real file name of listed picture `position`; empty when it is gone.
std::string RealPictureName(int position);

// ---- The catalogue --------------------------------------------------------------

constexpr std::string_view CatalogueFileName = "GIF.DTA";
constexpr std::string_view NoDescription = "No Description Available   ";
constexpr std::string_view UnreadableHeader = "Unable to read file header.";
// The name 0xFE and seven blanks: no valid record, and above every picture name.
constexpr uint8_t CatalogueMarkerByte = 0xFE;

// Reads GIF.DTA and merges it with the sorted picture list into Catalogue,
// reading the header of each picture without a record; writes nothing.
void MergeCatalogue();
// MergeCatalogue, then writes the file back. Ends the program
// with a message when the file cannot be written.
void UpdateCatalogue();
// Writes the whole catalogue to GIF.DTA, replacing the old file only when
// every byte was written; false when that failed.
bool WriteCatalogue();
// Descriptions typed with Info and not yet in GIF.DTA.
extern bool CataloguePending;

// ---- Settings and the main menu -------------------------------------------------

// 1 Smart, 2 MCGA, 3 VGA.
extern uint8_t DisplayMode;
// 0 Replace, 1 Zip Up, 2 Zip Down, 3 Fade In.
extern uint16_t TransitionEffect;
// The slide-show delay menu's item chosen last.
extern uint8_t SlideDelayChoice;
// Starts on the menu bar, or, with `openOn` a picture position, in Show's pick
// list on that picture.
void MainMenu(PictureCursorValue openOn);

// ---- Commands ---------------------------------------------------------------------

void ShowCommand(PictureCursorValue& pictureCursor);
void SlideShow();
void InfoCommand(PictureCursorValue& pictureCursor);
void DirectoryCommand();
void OptionsCommand();
void ModeCommand();

// ---- Start-up and shutdown -------------------------------------------------------

// The directory given on the command line becomes the current one; false when
// it cannot be entered. The start directory is left as it was.
bool EnterGivenDirectory();
// Prints the catalogue of the current (or given) directory to standard output
// without starting the screen, as text lines or as JSON, and writes no file.
// Returns the exit code.
int PrintCatalogue(bool json);

// The program from its start-up routines to the end of the shutdown; never
// returns.
[[noreturn]] void RunProgram();

}  // namespace shell
