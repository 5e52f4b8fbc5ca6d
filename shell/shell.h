// The application shell: start-up and shutdown, the main menu, the list of
// pictures in the current directory with its tags, the catalogue GIF.DTA, and
// the Show, Print, Info, Directory, Options and Mode commands. The shell owns
// the program's state and the user's settings; none of them is saved.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "machine/dos_names.h"
#include "textui/shared_types.h"

namespace shell {

// ---- The picture list ---------------------------------------------------------

constexpr int MaxPictures = 254;
constexpr std::string_view PictureTemplate = "########";

// Position 0 the pick list's width template, names from 1 (sorted once the
// shell has sorted them, eight characters once the catalogue is up to date),
// then an empty end mark.
extern kavelo::PictureNames PictureList;
extern int16_t PictureCount;
// The pictures listed, as the full view browses them.
std::span<const kavelo::ListEntry> ListedPictures();
// Position 0: whether the pick list may tag; position i: picture i is tagged
// for the slide show.
extern kavelo::TagFlags TagSet;

// No picture is tagged, and the pick list may tag.
void ResetTags();

// A picture position in the low byte; the scan code of an Alt hot key that
// ended a pick list in the high byte; 255 for Esc.
using PictureCursorValue = uint16_t;

// Fills positions 1 to count with the directory's files matching `mask` (no
// directories), at most 254, and puts the end mark after them; returns the
// count.
int16_t ScanDirectory(std::string_view mask, kavelo::ItemList& list);
constexpr std::string_view PictureMask = "*.GIF";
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

// Record i describes picture i; GIF.DTA holds the same 255 records.
extern kavelo::CatalogueTable Catalogue;

constexpr std::string_view CatalogueFileName = "GIF.DTA";
// The records GIF.DTA has no room for, in the same form, any number of them.
constexpr std::string_view OverflowFileName = "GIF.DTX";
constexpr std::string_view NoDescription = "No Description Available   ";
constexpr std::string_view UnreadableHeader = "Unable to read file header.";
// The name 0xFE and seven blanks: no valid record, and above every picture name.
constexpr uint8_t CatalogueMarkerByte = platform::dos::MarkerByte;

// Lists the pictures of the current directory, sorted, reads every picture's
// header, and merges GIF.DTA and GIF.DTX with them, in memory only: nothing is
// written (names given to new pictures are kept for this run alone).
void ReadCatalogue();
// ReadCatalogue under the directory's lock, then the name file, GIF.DTA and
// GIF.DTX written back. Where GIF.DTA cannot be created or written (no
// permission, a read-only file system) or GIF.NAM cannot be read, the catalogue
// stays in memory and CatalogueReadOnly is set (the latter said in a red box);
// a write that fails otherwise leaves it in memory too.
void UpdateCatalogue();
// The current directory's GIF.DTA cannot be written, or its GIF.NAM cannot be
// read (then it is never written over, nor is GIF.DTA): descriptions typed
// here stay in memory and are not pending.
extern bool CatalogueReadOnly;
// Why, in a few words ("GIF.NAM is too large to read").
std::string_view NotSavedReason();
// The description of picture `position` was typed: it is saved by the next
// SaveCatalogue (pending unless the directory is read-only).
void DescriptionTyped(int position);
// Writes the descriptions typed since the last save into GIF.DTA as it is on
// disk, under the directory's lock, keeping what other programs saved since.
// True when nothing is left pending.
bool SaveCatalogue();
// Descriptions typed with Info and not yet in GIF.DTA.
extern bool CataloguePending;
// GIF.DTA or GIF.DTX, as last read, still holds a record under this DOS name (of a
// picture that may come back): no new alias may take it (the program's
// nameInUse hook).
bool NameInCatalogue(std::string_view dosName);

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
// A description being typed when the program is asked to close is kept, as
// if Enter had been pressed.
void KeepDescriptionBeingTyped();
// Descriptions were typed in a directory whose GIF.DTA cannot be written.
extern bool UnsavedDescriptionsTyped;
// A red box at (x, y), closed by Esc: descriptions typed in this directory are
// not saved, and why.
void TellNotSaved(int x, int y);
void DirectoryCommand();
void OptionsCommand();
void ModeCommand();

// ---- The Print command --------------------------------------------------------------

// The driver menu of the last Print: item 0 the width template, item 1 the
// built-in PaintJet print, the drivers of the driver list file from item 2,
// then an empty end mark.
extern kavelo::ItemList DriverMenu;
// Fills DriverMenu from the first driver list file found
// (printing::ReadDriverList); only "PaintJet " when there is none.
void BuildDriverMenu();
// Runs DriverMenu item `item` for the picture at `picturePosition`, which is
// in the pages (printing::RunDriver); returns its DOS error number.
int RunPrintDriver(int picturePosition, int item);
// Picks pictures and prints them, with the PaintJet or a driver, until Esc;
// `pictureCursor` keeps the pick list's last result.
void PrintCommand(PictureCursorValue& pictureCursor);

// ---- Start-up and shutdown -------------------------------------------------------

// The directory the program was started in, whole (print drivers run from
// there), NUL-terminated.
extern std::array<char, kavelo::MaxPath> StartDirectory;
std::string_view StartDirectoryPath();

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
// Closing the window, Ctrl+C, SIGTERM or the end of a headless script (the
// program's closeRequested hook): the description being typed and every
// pending one are written first; when that fails the program ends on an error.
void SaveAtTheEnd();

}  // namespace shell
