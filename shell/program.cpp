// The program's start and end: the start-up routines in their order, the base
// screen and sign-on, the picture list and catalogue, the main menu, and the
// closing notice and goodbye.
#include <cstdio>
#include <string>

#include "machine/dos.h"
#include "machine/frontend.h"
#include "machine/settings.h"
#include "machine/speaker.h"
#include "machine/text_screen.h"
#include "machine/version.h"
#include "machine/video.h"
#include "picture/full_view.h"
#include "picture/picture.h"
#include "printing/printing.h"
#include "shell/shell.h"
#include "textui/textui.h"

namespace shell {

uint8_t DisplayMode = picture::DisplaySmart;
uint16_t TransitionEffect = 0;
uint8_t SlideDelayChoice = 2;
std::array<char, kavelo::MaxPath> StartDirectory{};

namespace {

namespace text = platform::text;

constexpr uint8_t Shade = 176;

const std::string CreditLine =
    " KAVELO " + std::string(platform::ProgramVersion) +
    "  \xfa  GIF viewer and cataloguer  \xfa  Enter picks, Esc steps back";
const std::string SignOn = "\\KAVELO\\\\VGA and MCGA GIF viewer\\\\Version " +
                           std::string(platform::ProgramVersion) + "\\";
const std::string Thanks =
    "\\Thank you for using KAVELO " + std::string(platform::ProgramVersion) + "!\\\\";
const std::string ClosingNotice =
    Thanks + "Your descriptions are kept in GIF.DTA\\beside your pictures.\\\\Press Esc to leave\\";
const std::string UnsavedNotice =
    Thanks +
    "Your descriptions could not be saved:\\GIF.DTA cannot be written.\\\\Press Esc to leave\\";
const std::string ReadOnlyNotice =
    Thanks +
    "GIF.DTA cannot be written in a folder\\where you typed descriptions: they\\"
    "were not saved.\\\\Press Esc to leave\\";
constexpr std::string_view UnsavedMessage =
    "the descriptions typed could not be saved: GIF.DTA cannot be written";

void MenuRowAndCredit() {
    text::SetTextColor(15);
    text::SetTextBackground(1);
    text::GotoXY(1, 1);
    text::WriteRepeated(' ', 80);
    text::GotoXY(1, 25);
    text::WriteText(CreditLine);
}

void BaseScreen() {
    text::SetTextColor(11);
    text::SetTextBackground(1);
    text::ClearScreen();
    textui::SetCursor(false);
    textui::FillScreenChars(Shade);
    MenuRowAndCredit();
}

// The picture pages did not fit: said on standard error too, and the end has
// exit code 1 however it comes.
[[noreturn]] void NotEnoughMemory() {
    platform::dos::ReportFatalError(
        "not enough memory for KAVELO: the picture pages need " +
        std::to_string(platform::ScreenBufferMemory + picture::MinPages * picture::PageBytes) +
        " bytes (KAVELO_MEMORY)");
    text::SetTextColor(1);
    text::SetTextBackground(3);
    text::ClearScreen();
    textui::FillScreenChars(Shade);
    textui::SetColors(15, 4, 0);
    textui::SetCursor(false);
    textui::MessageBox(26, 8, "\\SORRY\\\\Not Enough Memory For KAVELO\\\\Press Esc", true);
    textui::WaitForEsc();
    text::SetTextBackground(0);
    text::ClearScreen();
    textui::SetCursor(true);
    platform::dos::EndProgram(1);
}

void RecordStartDirectory() {
    const std::string path = platform::dos::CurrentDirectory();
    const size_t n = std::min(path.size(), StartDirectory.size() - 1);
    std::copy_n(path.begin(), n, StartDirectory.begin());
    StartDirectory[n] = '\0';
}

void ScanStartDirectory() {
    text::GotoXY(24, 6);
    UpdateCatalogue();
    ShowPictureCount();
    ResetTags();
    DisplayMode = picture::DisplaySmart;
}

void ShowSignOn() {
    textui::SetColors(15, 2, 0);
    textui::PushScreen();
    textui::MessageBox(28, 8, SignOn, true);
}

// Any key ends the wait: an extended key's first code is 0, its second not.
void CloseSignOnOnAKey() {
    while (textui::WaitKeyOrMouse(true, textui::KeyEsc, textui::KeyEsc) == 0) {
    }
    textui::PopScreen();
}

// A picture named on the command line (what a desktop opens a GIF with) is
// shown at once in the full view, without the sign-on; leaving it leads to
// Show's pick list on the picture shown last. A file that cannot be shown
// starts the program as before: the sign-on, then the pick list on it.
// Returns the position for the pick list, 0 for the menu bar.
PictureCursorValue StartOnNamedPicture() {
    RecordStartDirectory();
    EnterGivenDirectory();
    ScanStartDirectory();
    const std::string& named = platform::TheSettings.picture;
    const PictureCursorValue position = FindPicture(named);
    const picture::FullViewEnd end = picture::RunFullView(ListedPictures(), position, named);
    if (!end.shown) {
        ShowSignOn();
        CloseSignOnOnAKey();
    }
    return PictureCursorValue(end.position);
}

PictureCursorValue SignOnAndScan() {
    ShowSignOn();
    RecordStartDirectory();
    EnterGivenDirectory();
    CloseSignOnOnAKey();
    ScanStartDirectory();
    return 0;
}

// Ends the program on descriptions that could not be saved: an error, said
// on standard error too.
[[noreturn]] void EndUnsaved() {
    platform::dos::ReportFatalError(UnsavedMessage);
    platform::dos::EndProgram(1);
}

[[noreturn]] void Shutdown() {
    const bool saved = SaveCatalogue();
    MenuRowAndCredit();
    const std::string& notice = !saved                     ? UnsavedNotice
                                : UnsavedDescriptionsTyped ? ReadOnlyNotice
                                                           : ClosingNotice;
    textui::MessageBox(22, 6, notice, true);
    textui::Beep(440);
    while (textui::WaitKeyOrMouse(false, textui::KeyEsc, textui::KeyEsc) != textui::NoInput) {
    }
    textui::WaitForEsc();
    textui::SetColors(15, 2, 0);
    textui::MessageBox(22, 6, " \\BYE\\ ", false);
    platform::speaker::Delay(2000);
    textui::SetCursor(true);
    text::SetTextBackground(0);
    text::ClearScreen();
    if (!saved) EndUnsaved();
    platform::dos::EndProgram(0);
}

}  // namespace

void SaveAtTheEnd() {
    KeepDescriptionBeingTyped();
    if (!SaveCatalogue()) EndUnsaved();
}

std::string_view StartDirectoryPath() {
    return StartDirectory.data();
}

bool EnterGivenDirectory() {
    return platform::dos::ChangeDirectory(platform::TheSettings.directory);
}

void RunProgram() {
    textui::InitUserInterface();
    picture::InitRowOffsets();
    printing::OpenPrinterChannel();
    printing::SendPaintJetDefaults();
    picture::InitPages();

    picture::SetVideoMode(platform::video::ModeText);
    if (picture::OutOfMemory) NotEnoughMemory();
    BaseScreen();
    MainMenu(platform::TheSettings.picture.empty() ? SignOnAndScan() : StartOnNamedPicture());
    Shutdown();
}

}  // namespace shell
