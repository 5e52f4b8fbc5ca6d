// External print drivers: the driver list file and the run of one driver,
// handed the picture in the pages through sealed read-only memory files.
#include <algorithm>
#include <charconv>
#include <span>
#include <string>
#include <string_view>

#include "machine/dos.h"
#include "machine/keyboard.h"
#include "machine/text_screen.h"
#include "picture/picture.h"
#include "printing/printing.h"
#include "textui/textui.h"

namespace printing {

std::array<std::string, DriverFieldCount> DriverArguments;
bool DriverStopped = false;

namespace {

namespace dos = platform::dos;
namespace text = platform::text;
using picture::PictureInfo;

constexpr std::string_view DriverListExtension = ".DVR";
constexpr std::string_view StopDriverText = "\\Stop the print driver?\\Y Yes    N No\\";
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
std::array<PathText, DriverListPlaces> DriverListFiles;
PathText ProgramFolder;
PathText DriverProgram;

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
void FillDriverArguments(std::string_view pictureName, int dataArea, int arena,
                         const uint8_t* pixels) {
    std::string& name = DriverArguments[0];
    name.assign(pictureName);
    if (name.size() < NameFieldLength) name.append(NameFieldLength - name.size(), ' ');
    SetNumber(DriverArguments[1], PictureInfo.Width);
    SetNumber(DriverArguments[2], std::min(PictureInfo.Height, picture::RowCapacity));
    SetNumber(DriverArguments[3], PictureInfo.ColourCount);
    SetNumber(DriverArguments[4], dataArea);
    SetNumber(DriverArguments[5], PaletteOffset);
    SetNumber(DriverArguments[6], arena);
    SetNumber(DriverArguments[7], dos::ArenaOffset(pixels));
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

// The driver `driver` (a menu item, padded with blanks) in `folder`; false
// when the path is too long.
bool BuildDriverPath(std::string_view folder, std::string_view driver) {
    DriverProgram = {};
    DriverProgram.Append(folder);
    if (folder.back() != '/') DriverProgram.Append("/");
    DriverProgram.Append(TrimBlanks(driver));
    return DriverProgram.fits;
}

using DriverFolders = std::array<std::string_view, 2>;

// Starts `driver` from the first folder that has it (with `runnableOnly`, the
// first that has it as a program this user may run); the DOS error of that
// start, or "not found".
int StartDriver(const DriverFolders& folders, std::string_view driver, bool runnableOnly,
                std::span<const int> inherited) {
    for (const std::string_view folder : folders) {
        if (folder.empty() || !BuildDriverPath(folder, driver)) continue;
        if (runnableOnly && !dos::IsProgramFile(DriverProgram.View())) continue;
        const int error = dos::StartProgram(DriverProgram.View(), DriverArguments, inherited);
        if (error != DosFileNotFound) return error;
    }
    return DosFileNotFound;
}

}  // namespace

std::string_view DriverListPath() {
    return DriverListPathAt(BesideTheProgram);
}

DriverListPlace ReadDriverList(kavelo::ItemList& menu) {
    int next = FirstDriverItem;
    DriverListPlace found = DriverListPlace::None;
    for (int place = 0; place < DriverListPlaces; ++place) {
        const std::string_view path = DriverListPathAt(place);
        const dos::Handle file = path.empty() ? dos::NoHandle : dos::Open(path);
        if (file == dos::NoHandle) continue;
        found = place == BesideTheProgram ? DriverListPlace::BesideTheProgram
                                          : DriverListPlace::ConfigFolder;
        // Lines beyond the menu's room are ignored.
        for (; next <= LastDriverItem && !dos::EndOfFile(file); ++next) {
            std::array<uint8_t, kavelo::ListEntry::Capacity> line;
            const std::size_t length = dos::ReadLine(file, line);
            menu[next].Assign({reinterpret_cast<const char*>(line.data()), length});
        }
        dos::Close(file);
        break;
    }
    menu[next] = kavelo::ListEntry{};
    return found;
}

int RunDriver(const DriverJob& job) {
    // A narrow picture goes as page 2 in the screen layout, a wide one as page
    // 1, the start of the wide layout.
    const bool narrow = PictureInfo.Width <= picture::ScreenWidth;
    if (narrow) picture::DisplayPicture(picture::DisplayKind::IntoPageTwo, 0, 0);
    const uint8_t* pixels = narrow ? picture::Page(2) : picture::Page(1);
    std::copy(picture::Palette.begin(), picture::Palette.end(), DataArea.begin() + PaletteOffset);
    // Sealed read-only copies: whatever the driver does, the program's memory
    // stays as it was.
    SharedMemory shared;
    FillDriverArguments(job.pictureName, shared.dataArea, shared.arena, pixels);
    if (shared.dataArea < 0 || shared.arena < 0) return DosNoSharedMemory;

    // A driver of the list beside the program runs from the start directory,
    // or from beside the program when it is not there; a driver of any other
    // list only from beside the program, never from a folder that may hold
    // strangers' files.
    DriverListPathAt(BesideTheProgram);
    const DriverFolders folders{
        job.listedAt == DriverListPlace::BesideTheProgram ? job.startDirectory : std::string_view(),
        ProgramFolder.View()};
    const std::array<int, 2> inherited{shared.dataArea, shared.arena};
    // A file of the driver's name that cannot be run (no permission to, a
    // directory) does not end the search; where no folder has one that can,
    // starting the first that is there says why.
    int error = StartDriver(folders, job.driver, true, inherited);
    if (error == DosFileNotFound) error = StartDriver(folders, job.driver, false, inherited);
    if (error == 0) WaitForDriver();
    return error;
}

}  // namespace printing
