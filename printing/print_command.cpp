// The Print command: pick a picture, load it with all its colours, and print it
// with the built-in PaintJet print or hand it to an external print driver.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "picture/picture.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/text_screen.h"
#include "printing/raster_print.h"
#include "textui/shared_state.h"
#include "textui/textui.h"

namespace printing {

kavelo::ItemList DriverMenu;
std::array<std::string, DriverFieldCount> DriverArguments;

namespace {

namespace dos = platform::dos;
namespace text = platform::text;
using picture::PictureInfo;

constexpr std::string_view DriverTemplate = "#########";
constexpr std::string_view PrintTitle = " print ";
constexpr std::string_view DriverTitle = " driver";
constexpr std::string_view LoadingText = "Loading Image...";
constexpr std::string_view TooTallText = "\\Not Enough Memory\\to Load This Image!\\\\Press Esc\\";
constexpr std::string_view LoadFailedText = "\\Paint\\Failed!\\\\Press Esc\\";
constexpr std::string_view DriverNotFoundText = "\\Unable to Locate\\Print Driver\\\\Press Esc\\";
constexpr std::string_view DriverMemoryText =
    "\\Not Enough Memory\\For Print Driver\\\\Press Esc\\";
constexpr std::string_view DriverListExtension = ".DVR";
constexpr std::string_view StopDriverText = "\\Stop the print driver?\\Y Yes    N No\\";
constexpr std::string_view NoDriverMemoryText =
    "\\Not Enough Memory\\To Hand the Picture\\To the Print Driver\\\\Press Esc\\";

constexpr int DosFileNotFound = 2;
constexpr int DosNotEnoughMemory = 8;
// Not a DOS error: the memory files for the driver could not be made.
constexpr int DosNoSharedMemory = -1;
constexpr std::size_t NameFieldLength = 8;

// A path built from the start directory or the program's path; too long a
// path is refused rather than cut, so that no other file is reached.
struct PathText {
    std::array<char, kavelo::MaxPath + 16> text{};
    std::size_t length = 0;
    bool fits = true;

    void Append(std::string_view part) {
        fits = fits && part.size() <= text.size() - length;
        if (!fits) return;
        std::copy(part.begin(), part.end(), text.begin() + length);
        length += part.size();
    }
    std::string_view View() const { return fits ? std::string_view(text.data(), length) : ""; }
};

// The driver list files in the order they are looked for: beside the program,
// then in each of the configuration folders.
constexpr int DriverListPlaces = 1 + dos::ConfigFolderCount;
constexpr int BesideTheProgram = 0;
constexpr int NoDriverList = -1;
std::array<PathText, DriverListPlaces> DriverListFiles;
PathText ProgramFolder;
PathText DriverProgram;
// Where the driver menu was read from last.
int DriverListPlace = NoDriverList;

// The data area a driver is handed: zeros but for the Palette at its offset.
std::array<uint8_t, PaletteOffset + picture::PaletteBytes> DataArea{};

// The two memory files of one driver run, closed when it is over.
struct SharedMemory {
    int dataArea = dos::ShareReadOnly(DataArea);
    int arena = dos::ShareArena();
    SharedMemory() = default;
    ~SharedMemory() {
        dos::EndSharing(dataArea);
        dos::EndSharing(arena);
    }
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;
};

// Set when the user stopped the last driver: its end is no failure to report.
bool DriverStopped = false;

// A white-on-red box that stays until Esc or a mouse button.
void ShowFailure(int x, int y, std::string_view message, bool centre) {
    textui::SetColors(15, 4, 0);
    textui::MessageBox(x, y, message, centre);
    textui::SetColors(1, 15, 0);
    textui::WaitForEsc();
}

void SetNumber(std::string& field, int64_t value) {
    std::array<char, 12> digits;
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    field.assign(digits.data(), end);
}

std::string_view TrimBlanks(std::string_view item) {
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    return item;
}

// The eight fields: name padded to eight characters, width, rows in the
// pages, colour count, then the data area's memory file with the Palette's
// offset in it and the arena's memory file with the pixels' offset in it.
void FillDriverArguments(int picturePosition, int dataArea, int arena, const uint8_t* pixels) {
    std::string& name = DriverArguments[0];
    name.assign(kavelo::PictureList[picturePosition].View());
    if (name.size() < NameFieldLength) name.append(NameFieldLength - name.size(), ' ');
    SetNumber(DriverArguments[1], PictureInfo.Width);
    SetNumber(DriverArguments[2], std::min(PictureInfo.Height, picture::RowCapacity));
    SetNumber(DriverArguments[3], PictureInfo.ColourCount);
    SetNumber(DriverArguments[4], dataArea);
    SetNumber(DriverArguments[5], PaletteOffset);
    SetNumber(DriverArguments[6], arena);
    SetNumber(DriverArguments[7], dos::ArenaOffset(pixels));
}

// Loads the picture under the "Loading Image..." box; false after telling the
// user that it failed.
bool LoadForPrint(int px, int py, std::string_view name) {
    textui::PushScreen();
    textui::SetColors(15, 1, 0);
    textui::MessageBox(px, py, LoadingText, false);
    text::GotoXY(px, py);
    const bool loaded = picture::LoadPicture(name, picture::DisplayMcga);
    textui::PopScreen();
    if (!loaded) ShowFailure(px + 2, py + 2, LoadFailedText, true);
    return loaded;
}

// Y (or a left click) stops the driver; N, Esc or a right click let it run on.
bool AskToStopDriver() {
    textui::PushScreen();
    textui::SetColors(15, 4, 0);
    textui::MessageBox(text::WhereX(), text::WhereY(), StopDriverText, true);
    uint8_t answer = 0;
    do {
        answer = textui::UpCase(textui::WaitKeyOrMouse(true, 'Y', 'N'));
    } while (answer != 'Y' && answer != 'N' && answer != textui::KeyEsc);
    textui::PopScreen();
    return answer == 'Y';
}

// Polls the keyboard between short waits for the driver, so that the window
// stays drawn and answers while it runs; Esc offers to stop it.
void WaitForDriver() {
    DriverStopped = false;
    while (!dos::ProgramEnded()) {
        if (!platform::keyboard::KeyWaiting()) continue;
        const uint8_t key = platform::keyboard::ReadKey();
        if (key == textui::KeyExtended) platform::keyboard::ReadKey();
        if (key == textui::KeyEsc && AskToStopDriver()) {
            dos::StopProgram();
            DriverStopped = true;
        }
    }
}

// "Exit Code 3" or "Signal 11 (SEGV)".
std::string DriverEndText(const dos::ProgramEnd& end) {
    std::string line = end.signalled ? "Signal " : "Exit Code ";
    line += std::to_string(end.code);
    const char* name = end.signalled ? sigabbrev_np(end.code) : nullptr;
    if (name != nullptr) line += std::string(" (") + name + ")";
    return "\\Print Driver Failed\\" + line + "\\\\Press Esc\\";
}

void RunDriverAndReport(int px, int py, int picturePosition, int item) {
    const int error = RunPrintDriver(picturePosition, item);
    textui::SetColors(15, 4, 0);
    const dos::ProgramEnd end = dos::LastProgramEnd();
    if (error == DosFileNotFound) {
        textui::MessageBox(px, py, DriverNotFoundText, true);
        textui::WaitForEsc();
    } else if (error == DosNotEnoughMemory) {
        textui::MessageBox(px, py, DriverMemoryText, true);
        textui::WaitForEsc();
    } else if (error == DosNoSharedMemory) {
        textui::MessageBox(px, py, NoDriverMemoryText, true);
        textui::WaitForEsc();
    } else if (error == 0 && !DriverStopped && (end.signalled || end.code != 0)) {
        // A driver that failed must not look like a good print.
        textui::MessageBox(px, py, DriverEndText(end), true);
        textui::WaitForEsc();
    }
}

// One cycle from the pick list to the print; false when the command ends.
bool PrintCycle(int px, int py, kavelo::PictureCursorValue& pictureCursor) {
    textui::SetColors(1, 15, 0);
    if (kavelo::PictureCount == 0) {
        textui::ShowNoPicturesBox(px, py);  // and waits for Esc
        return false;
    }
    pictureCursor = textui::PickList(px, py, pictureCursor, PrintTitle, kavelo::PictureList,
                                     kavelo::TagSet, kavelo::Catalogue);
    if (pictureCursor >= textui::Escaped) return false;
    const int position = pictureCursor;
    // The height as recorded, a 16-bit count of rows.
    if (kavelo::Catalogue[position].height > picture::RowCapacity) {
        ShowFailure(px + 2, py + 2, TooTallText, true);
        return true;
    }
    if (!LoadForPrint(px, py, kavelo::PictureList[position].View())) return true;

    textui::PushScreen();
    BuildDriverMenu();
    const uint8_t item = textui::PickMenu(px, py, 1, DriverTitle, DriverMenu);
    textui::PopScreen();
    if (item == textui::Escaped) return false;
    if (item == 1) {
        PaintJetPrint();
        return true;
    }
    textui::PushScreen();
    RunDriverAndReport(px, py, position, item);
    textui::PopScreen();
    return true;
}

// The program's path, cut before its extension, and the folder it is in.
// Worked out once: the program's path does not change while it runs.
void FindProgramPaths() {
    const std::string program = dos::OwnProgramPath();
    const std::size_t slash = program.rfind('/');
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = program.rfind('.');
    // A name that only starts with a dot has no extension.
    const bool hasExtension = dot != std::string::npos && dot > base;
    const std::string_view stem =
        std::string_view(program).substr(0, hasExtension ? dot : program.size());
    DriverListFiles[BesideTheProgram].Append(stem);
    DriverListFiles[BesideTheProgram].Append(DriverListExtension);
    ProgramFolder.Append(std::string_view(program).substr(0, base));
    const auto folders = dos::ConfigFolders();
    for (int i = 0; i < dos::ConfigFolderCount; ++i) {
        PathText& list = DriverListFiles[1 + i];
        if (folders[i].empty()) {
            list.fits = false;
            continue;
        }
        list.Append(folders[i]);
        list.Append("/");
        list.Append(stem.substr(base));
        list.Append(DriverListExtension);
    }
}

std::string_view DriverListPathAt(int place) {
    if (DriverListFiles[BesideTheProgram].length == 0 && DriverListFiles[BesideTheProgram].fits) {
        FindProgramPaths();
    }
    return DriverListFiles[place].View();
}

// Reads the drivers of the first list file found into the menu from item
// `next`; returns the item after the last.
int ReadDriverList(int next) {
    DriverListPlace = NoDriverList;
    for (int place = 0; place < DriverListPlaces; ++place) {
        const std::string_view path = DriverListPathAt(place);
        const dos::Handle file = path.empty() ? dos::NoHandle : dos::Open(path);
        if (file == dos::NoHandle) continue;
        DriverListPlace = place;
        // Lines beyond the menu's room are ignored.
        for (; next <= LastDriverItem && !dos::EndOfFile(file); ++next) {
            std::array<uint8_t, kavelo::ListEntry::Capacity> line;
            const std::size_t length = dos::ReadLine(file, line);
            DriverMenu[next].Assign({reinterpret_cast<const char*>(line.data()), length});
        }
        dos::Close(file);
        break;
    }
    return next;
}

// The driver of menu item `item` in `folder`; false when the path is too long.
bool BuildDriverPath(std::string_view folder, int item) {
    DriverProgram = {};
    DriverProgram.Append(folder);
    if (folder.back() != '/') DriverProgram.Append("/");
    DriverProgram.Append(TrimBlanks(DriverMenu[item].View()));
    return DriverProgram.fits;
}

}  // namespace

std::string_view DriverListPath() {
    return DriverListPathAt(BesideTheProgram);
}

void BuildDriverMenu() {
    DriverMenu[0] = DriverTemplate;
    DriverMenu[1] = PaintJetItem;
    DriverMenu[ReadDriverList(FirstDriverItem)] = kavelo::ListEntry{};
}

int RunPrintDriver(int picturePosition, int item) {
    // A narrow picture goes as page 2 in the screen layout, a wide one as page
    // 1, the start of the wide layout.
    const bool narrow = PictureInfo.Width <= picture::ScreenWidth;
    if (narrow) picture::DisplayPicture(picture::DisplayKind::IntoPageTwo, 0, 0);
    const uint8_t* pixels = narrow ? picture::Page(2) : picture::Page(1);
    std::copy(picture::Palette.begin(), picture::Palette.end(), DataArea.begin() + PaletteOffset);
    // Sealed read-only copies: whatever the driver does, the program's memory
    // stays as it was.
    SharedMemory shared;
    FillDriverArguments(picturePosition, shared.dataArea, shared.arena, pixels);
    if (shared.dataArea < 0 || shared.arena < 0) return DosNoSharedMemory;

    // The item without the blanks the menu padded it with. A driver of the
    // list beside the program runs from the start directory, or from beside
    // the program when it is not there; a driver of any other list only from
    // beside the program, never from a folder that may hold strangers' files.
    DriverListPathAt(BesideTheProgram);
    const std::array<std::string_view, 2> folders{
        DriverListPlace == BesideTheProgram ? kavelo::StartDirectoryPath() : std::string_view(),
        ProgramFolder.View()};
    const std::array<int, 2> inherited{shared.dataArea, shared.arena};
    int error = DosFileNotFound;
    for (const std::string_view folder : folders) {
        if (folder.empty() || !BuildDriverPath(folder, item)) continue;
        error = dos::StartProgram(DriverProgram.View(), DriverArguments, inherited);
        if (error != DosFileNotFound) break;
    }
    if (error == 0) WaitForDriver();
    return error;
}

void PrintCommand(kavelo::PictureCursorValue& pictureCursor) {
    textui::SetColors(1, 15, 0);
    textui::SetHighlightColors(15, 5, 14);
    const int px = text::WhereX();
    const int py = text::WhereY() + 2;
    kavelo::ResetTags();
    kavelo::TagSet[0] = false;  // the pick list offers no tagging
    if (pictureCursor == 0 || pictureCursor == textui::Escaped) pictureCursor = 1;
    while (PrintCycle(px, py, pictureCursor)) {
    }
}

}  // namespace printing
