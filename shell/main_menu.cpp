// The main menu: the menu bar on row 1, each command run inside a saved
// screen, and the picture position carried from one command to the next.
#include "machine/keyboard.h"
#include "shell/shell.h"
#include "textui/textui.h"

namespace shell {
namespace {

namespace keyboard = platform::keyboard;

enum Item : uint8_t { Show = 1, Print, Directory, Info, Options, Mode, Quit };

const kavelo::MenuBarItems MenuItems{"Show ",    "Print ", "Directory ", "Info ",
                                     "Options ", "Mode ",  "Quit ",      ""};

// Alt with a letter that ended a picture pick list runs that command next.
struct HotKey {
    uint8_t scan;
    Item item;
};
constexpr std::array<HotKey, 8> HotKeys{{{keyboard::AltScanCode('S'), Show},
                                         {keyboard::AltScanCode('P'), Print},
                                         {keyboard::AltScanCode('D'), Directory},
                                         {keyboard::AltScanCode('I'), Info},
                                         {keyboard::AltScanCode('O'), Options},
                                         {keyboard::AltScanCode('M'), Mode},
                                         {keyboard::AltScanCode('Q'), Quit},
                                         {keyboard::AltScanCode('X'), Quit}}};

void RunCommand(Item item, PictureCursorValue& pictureCursor) {
    switch (item) {
        case Show:
            ShowCommand(pictureCursor);
            break;
        case Print:
            PrintCommand(pictureCursor);
            break;
        case Directory:
            DirectoryCommand();
            break;
        case Info:
            InfoCommand(pictureCursor);
            break;
        case Options:
            OptionsCommand();
            break;
        case Mode:
            ModeCommand();
            break;
        case Quit:
            break;
    }
}

}  // namespace

void MainMenu(PictureCursorValue openOn) {
    uint16_t menuChoice = openOn > 0 ? textui::MenuBarDirect + Show : Show;
    PictureCursorValue pictureCursor = openOn > 0 ? openOn : 1;
    for (;;) {
        // Also turns 255 into 1, and a position beyond a shorter new list.
        if (pictureCursor > static_cast<uint16_t>(PictureCount)) pictureCursor = 1;
        textui::SetColors(15, 1, 0);
        textui::SetHighlightColors(15, 5, 14);
        uint8_t choice;
        do {
            choice = textui::MenuBar(1, menuChoice, MenuItems);
        } while (choice == textui::Escaped);
        menuChoice = choice;
        if (choice == Quit) return;

        textui::PushScreen();
        RunCommand(static_cast<Item>(choice), pictureCursor);
        textui::PopScreen();
        if (choice == Directory) ShowPictureCount();

        if (pictureCursor == textui::Escaped) continue;
        const uint8_t hotKey = pictureCursor >> 8;
        pictureCursor &= 0xFF;
        for (const auto& key : HotKeys) {
            if (key.scan == hotKey) menuChoice = textui::MenuBarDirect + key.item;
        }
    }
}

}  // namespace shell
