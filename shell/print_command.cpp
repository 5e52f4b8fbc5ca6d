// The Print command: pick a picture, load it with all its colours, and print it
// with the built-in PaintJet print or hand it to an external print driver.
#include <cstring>
#include <string>
#include <string_view>

#include "machine/dos.h"
#include "machine/text_screen.h"
#include "picture/picture.h"
#include "printing/printing.h"
#include "shell/shell.h"
#include "textui/textui.h"

namespace shell {

kavelo::ItemList DriverMenu;

namespace {

namespace dos = platform::dos;
namespace text = platform::text;

constexpr std::string_view DriverTemplate = "#########";
constexpr std::string_view PaintJetItem = "PaintJet ";
constexpr std::string_view PrintTitle = " print ";
constexpr std::string_view DriverTitle = " driver";
constexpr std::string_view LoadingText = "Loading Image...";
constexpr std::string_view TooTallText = "\\Not Enough Memory\\to Load This Image!\\\\Press Esc\\";
constexpr std::string_view LoadFailedText = "\\Paint\\Failed!\\\\Press Esc\\";
constexpr std::string_view DriverNotFoundText = "\\Unable to Locate\\Print Driver\\\\Press Esc\\";
constexpr std::string_view DriverMemoryText =
    "\\Not Enough Memory\\For Print Driver\\\\Press Esc\\";
constexpr std::string_view NoDriverMemoryText =
    "\\Not Enough Memory\\To Hand the Picture\\To the Print Driver\\\\Press Esc\\";

// Where the driver menu was read from last: it decides where its drivers may
// run from.
printing::DriverListPlace DriverListedAt = printing::DriverListPlace::None;

// A white-on-red box that stays until Esc or a mouse button.
void ShowFailure(int x, int y, std::string_view message, bool centre) {
    textui::SetColors(15, 4, 0);
    textui::MessageBox(x, y, message, centre);
    textui::SetColors(1, 15, 0);
    textui::WaitForEsc();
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

// "Exit Code 3" or "Signal 11 (SEGV)".
std::string DriverEndText(const dos::ProgramEnd& end) {
    std::string line = end.signalled ? "Signal " : "Exit Code ";
    line += std::to_string(end.code);
    const char* name = end.signalled ? sigabbrev_np(end.code) : nullptr;
    if (name != nullptr) line += std::string(" (") + name + ")";
    return "\\Print Driver Failed\\" + line + "\\\\Press Esc\\";
}

// "Print driver NAME cannot be run:" and the system's reason.
std::string DriverStartText(int item) {
    std::string_view name = DriverMenu[item].View();
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    return "\\Print driver " + std::string(name) + " cannot be run:\\" +
           std::strerror(dos::LastStartError()) + "\\\\Press Esc\\";
}

void RunDriverAndReport(int px, int py, int picturePosition, int item) {
    const int error = RunPrintDriver(picturePosition, item);
    textui::SetColors(15, 4, 0);
    const dos::ProgramEnd end = dos::LastProgramEnd();
    if (error == printing::DosFileNotFound) {
        textui::MessageBox(px, py, DriverNotFoundText, true);
        textui::WaitForEsc();
    } else if (error == printing::DosNotEnoughMemory) {
        textui::MessageBox(px, py, DriverMemoryText, true);
        textui::WaitForEsc();
    } else if (error == printing::DosNoSharedMemory) {
        textui::MessageBox(px, py, NoDriverMemoryText, true);
        textui::WaitForEsc();
    } else if (error != 0) {
        textui::MessageBox(px, py, DriverStartText(item), true);
        textui::WaitForEsc();
    } else if (!printing::DriverStopped && (end.signalled || end.code != 0)) {
        // A driver that failed must not look like a good print.
        textui::MessageBox(px, py, DriverEndText(end), true);
        textui::WaitForEsc();
    }
}

// One cycle from the pick list to the print; false when the command ends.
bool PrintCycle(int px, int py, PictureCursorValue& pictureCursor) {
    textui::SetColors(1, 15, 0);
    if (PictureCount == 0) {
        textui::ShowNoPicturesBox(px, py);  // and waits for Esc
        return false;
    }
    pictureCursor =
        textui::PickList(px, py, pictureCursor, PrintTitle, PictureList, TagSet, Catalogue);
    if (pictureCursor >= textui::Escaped) return false;
    const int position = pictureCursor;
    // The height as recorded, a 16-bit count of rows.
    if (uint16_t(int16_t(Catalogue[position].height)) > picture::RowCapacity) {
        ShowFailure(px + 2, py + 2, TooTallText, true);
        return true;
    }
    if (!LoadForPrint(px, py, PictureList[position].View())) return true;

    textui::PushScreen();
    BuildDriverMenu();
    const uint8_t item = textui::PickMenu(px, py, 1, DriverTitle, DriverMenu);
    textui::PopScreen();
    if (item == textui::Escaped) return false;
    if (item == 1) {
        printing::PaintJetPrint();
        return true;
    }
    textui::PushScreen();
    RunDriverAndReport(px, py, position, item);
    textui::PopScreen();
    return true;
}

}  // namespace

void BuildDriverMenu() {
    DriverMenu[0] = DriverTemplate;
    DriverMenu[1] = PaintJetItem;
    DriverListedAt = printing::ReadDriverList(DriverMenu);
}

int RunPrintDriver(int picturePosition, int item) {
    return printing::RunDriver({
        .pictureName = PictureList[picturePosition].View(),
        .driver = DriverMenu[item].View(),
        .listedAt = DriverListedAt,
        .startDirectory = StartDirectoryPath(),
    });
}

void PrintCommand(PictureCursorValue& pictureCursor) {
    textui::SetColors(1, 15, 0);
    textui::SetHighlightColors(15, 5, 14);
    const int px = text::WhereX();
    const int py = text::WhereY() + 2;
    ResetTags();
    TagSet[0] = false;  // the pick list offers no tagging
    if (pictureCursor == 0 || pictureCursor == textui::Escaped) pictureCursor = 1;
    while (PrintCycle(px, py, pictureCursor)) {
    }
}

}  // namespace shell
