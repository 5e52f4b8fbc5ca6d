// The text-UI demo: the menu bar, a pick menu, message boxes, the picture
// pick list and the line editor on sample names, so that their look can be
// checked by eye on whatever frontend KAVELO_FRONTEND selects.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "frontends/start.h"
#include "machine/dos.h"
#include "machine/startup.h"
#include "machine/text_screen.h"
#include "machine/video.h"
#include "textui/shared_types.h"
#include "textui/textui.h"

namespace {

namespace text = platform::text;

// Each text ends in a space, and BarColumn adds one more column per item, so a text's length sets
// where every later item's pop-up opens.
constexpr std::array<std::string_view, 5> BarTexts{"Menu ", "Box ", "List ", "Edit ", "Quit "};
// Numbered from 1 in the order of BarTexts; MenuBar's returned choice and the current item passed
// to it use the same numbers.
enum BarItem { MenuItem = 1, BoxItem, ListItem, EditItem, QuitItem };

constexpr std::array<std::string_view, 30> SampleNames{
    "ANT", "BADGER", "BAT",  "BEAR", "BEE",  "CAT",  "COD",  "CRAB", "DEER", "DOG",
    "EEL", "ELK",    "EMU",  "FOX",  "FROG", "GNU",  "GOAT", "HARE", "HEN",  "IBIS",
    "JAY", "KOALA",  "LARK", "LYNX", "MOLE", "NEWT", "OWL",  "PUMA", "SEAL", "WOLF"};

// These tables are filled once by FillSamples and then read by PickList; ListDemo also reads the
// tags PickList may have changed.
kavelo::MenuBarItems Bar{};
kavelo::PictureNames Names{};
kavelo::TagFlags Tags{};
kavelo::CatalogueTable Entries{};

void DrawBaseScreen() {
    text::SetTextBackground(1);
    text::SetTextColor(11);
    text::ClearScreen();
    textui::SetCursor(false);
    textui::FillScreenChars(176);
    text::SetTextColor(15);
    text::GotoXY(1, 1);
    text::WriteRepeated(' ', 80);
    text::GotoXY(1, 25);
    text::WriteText(" KAVELO text-UI demo: arrows, letters, Enter, Esc, mouse ");
}

void FillSamples() {
    for (std::size_t i = 0; i < BarTexts.size(); ++i) Bar[i] = BarTexts[i];
    // Slot 0 holds this fixed text; the samples start at slot 1, so slot k is SampleNames[k - 1].
    Names[0] = "########";
    for (std::size_t i = 0; i < SampleNames.size(); ++i) {
        const int position = static_cast<int>(i) + 1;
        Names[position] = SampleNames[i];
        kavelo::CatalogueEntry& entry = Entries[position];
        entry.name = SampleNames[i];
        while (entry.name.Size() < 8) entry.name.Append(' ');
        // Sizes grow with the position: position 1 gives 328x204 with 16 colours, position 2 gives
        // 336x208 with 256 colours.
        entry.width = static_cast<int16_t>(320 + 8 * position);
        entry.height = static_cast<int16_t>(200 + 4 * position);
        entry.colours = static_cast<int16_t>(position % 2 == 0 ? 256 : 16);
        entry.description = "A sample picture of a " + std::string(SampleNames[i]);
        while (entry.description.Size() < 32) entry.description.Append(' ');
    }
    // ListDemo only counts tags 1 to 30, so this slot never shows in its count.
    Tags[0] = true;
}

// The column of a bar item, where its pop-up opens.
int BarColumn(int item) {
    int column = 1;
    // For ListItem (3): 1 + (1 + 5 for "Menu ") + (1 + 4 for "Box ") = 12.
    for (int j = 1; j < item; ++j) column += 1 + static_cast<int>(BarTexts[j - 1].size());
    return column;
}

void ShowNotice(const std::string& message) {
    // The box is drawn over a saved screen and only Esc (27) closes it, so the screen below comes
    // back intact.
    textui::PushScreen();
    textui::SetColors(15, 2, 0);
    textui::MessageBox(24, 9, message, true);
    while (textui::WaitKeyOrMouse(true, 27, 27) != 27) {
    }
    textui::PopScreen();
}

void MenuDemo() {
    static kavelo::ItemList effects{};
    effects[0] = "#########";
    const std::array<std::string_view, 4> items{"Replace", "Zip Up", "Zip Down", "Fade In"};
    for (std::size_t i = 0; i < items.size(); ++i) effects[i + 1] = items[i];
    textui::SetColors(1, 15, 8);
    textui::SetHighlightColors(15, 5, 14);
    // The menu opens at row 3 under its bar item; 255 means Esc, otherwise the choice indexes
    // effects, 1 to 4 here.
    const uint8_t choice = textui::PickMenu(BarColumn(MenuItem), 3, 1, " effect", effects);
    ShowNotice(choice == 255 ? std::string("\\Left with Esc\\")
                             : "\\You chose\\" + std::string(effects[choice].View()) + "\\");
}

void BoxDemo() {
    textui::SetColors(15, 4, 0);
    textui::MessageBox(30, 8, "\\Unable to Locate\\Print Driver\\\\Press Esc\\", true);
    while (textui::WaitKeyOrMouse(true, 27, 27) != 27) {
    }
}

void ListDemo() {
    textui::SetColors(1, 15, 8);
    textui::SetHighlightColors(15, 5, 14);
    // A result above 255 packs two numbers: for 0x1E05, result / 256 gives scan code 30 and result
    // % 256 gives picture 5.
    const uint16_t result =
        textui::PickList(BarColumn(ListItem), 3, 1, " show ", Names, Tags, Entries);
    int tagged = 0;
    for (int i = 1; i <= static_cast<int>(SampleNames.size()); ++i) tagged += Tags[i] ? 1 : 0;
    std::string message;
    if (result == 255) {
        message = "\\Left with Esc";
    } else if (result > 255) {
        message = "\\Alt key, scan code " + std::to_string(result / 256) + "\\on picture " +
                  std::to_string(result % 256);
    } else {
        message = "\\You chose " + std::string(Names[result].View());
    }
    ShowNotice(message + "\\" + std::to_string(tagged) + " tagged\\");
}

void EditDemo() {
    textui::SetColors(15, 1, 0);
    textui::MessageBox(
        10, 8, "\\Type a description, Enter or Esc:\\ ................................\\", false);
    // Puts the cursor where typing should begin, inside the box just drawn.
    text::GotoXY(13, 11);
    textui::SetCursor(true);
    // The limit of 32 matches the 32 dots shown in the box.
    const textui::LineText typed = textui::LineEdit(32, false);
    textui::SetCursor(false);
    ShowNotice("\\You typed\\\"" + std::string(typed.View()) + "\"\\");
}

}  // namespace

int main(int argc, char** argv) {
    const int start = platform::StartMachine(argc, argv);
    // A non-negative code means the program should exit at once with it; a negative one means
    // carry on.
    if (start >= 0) return start;
    if (const int code = platform::StartFrontend(); code >= 0) return code;
    textui::InitUserInterface();
    platform::video::SetMode(platform::video::ModeText);
    DrawBaseScreen();
    FillSamples();

    int current = MenuItem;
    for (;;) {
        textui::SetColors(15, 1, 0);
        textui::SetHighlightColors(1, 7, 14);
        const uint8_t choice = textui::MenuBar(1, current, Bar);
        // 255 means no item was picked, so the bar is simply shown again.
        if (choice == 255) continue;
        // The bar reopens on the item last chosen.
        current = choice;
        if (choice == QuitItem) break;
        // Each demo draws over a saved screen that is restored after it; BoxDemo relies on this,
        // as it saves nothing itself.
        textui::PushScreen();
        if (choice == MenuItem) MenuDemo();
        if (choice == BoxItem) BoxDemo();
        if (choice == ListItem) ListDemo();
        if (choice == EditItem) EditDemo();
        textui::PopScreen();
    }
    textui::SetCursor(true);
    text::SetTextBackground(0);
    text::SetTextColor(7);
    text::ClearScreen();
    // EndProgram ends the program, so main has no return after it.
    platform::dos::EndProgram(0);
}
