// The menu bar: its row, the direct choice, and the keys, hot letters and
// sideways mouse steps that move and choose.
#include <gtest/gtest.h>

#include <ostream>

#include <initializer_list>
#include <string>
#include <string_view>

#include "machine/text_screen.h"
#include "tests/support/machine_fixture.h"
#include "tests/textui/screen_picture.h"
#include "textui/textui.h"

namespace {

using textui_test::Attr;
using textui_test::Rows;

// SetColors(0, 15, 0) in StartBar gives black on light grey for the bar, because the background
// keeps only its low three bits.
const uint8_t Box = Attr(0, 7);
// From SetHighlightColors(15, 0, 14): white on black for the current item.
const uint8_t Highlight = Attr(15, 0);

// Fills the bar's elements in order from the first; the elements past the given list stay empty.
kavelo::MenuBarItems MakeBar(std::initializer_list<const char*> items) {
    kavelo::MenuBarItems bar{};
    int i = 0;
    for (const char* item : items) bar[i++] = std::string_view(item);
    return bar;
}

const kavelo::MenuBarItems MainItems =
    MakeBar({"Show ", "Print ", "Directory ", "Info ", "Options ", "Mode ", "Quit "});

// Every test runs on the shaded base screen. When the script runs out, the next wait for input
// throws ScriptEnded, and the layout tests use this to look at the screen while the bar is still
// open.
void StartBar(std::string_view script) {
    test_support::StartHeadless(script);
    textui::InitUserInterface();
    textui_test::PaintBaseScreen();
    textui::SetColors(0, 15, 0);
    textui::SetHighlightColors(15, 0, 14);
}

std::string Shades(int n) {
    std::string shade;
    for (int i = 0; i < n; ++i) shade += "░";
    return shade;
}

Rows RowAttributes(int row) {
    return textui_test::ScreenAttributes(1, row, 80, row, {{Box, 'B'}, {Highlight, 'H'}});
}

TEST(MenuBar, DrawsItsRowWithTheRestBlank) {
    StartBar("");
    // Current item 2 is drawn and the bar waits for input, which the empty script does not give.
    // Row 2 stays shaded because the bar draws only its own row.
    EXPECT_THROW(textui::MenuBar(1, 2, MainItems), test_support::ScriptEnded);
    EXPECT_EQ(textui_test::ScreenChars(1, 1, 80, 2),
              (Rows{" Show  Print  Directory  Info  Options  Mode  Quit " + std::string(29, ' '),
                    Shades(80)}));
    // The highlight covers the leading blank, the text and its trailing blank.
    EXPECT_EQ(RowAttributes(1), Rows{"BBBBBB"
                                     "HHHHHHH" +
                                     std::string(67, 'B')});
    // The cursor rests on the P of Print, one past the leading blank of the highlight at column 7.
    EXPECT_EQ(platform::text::WhereX(), 8);
    EXPECT_EQ(platform::text::WhereY(), 1);
}

TEST(MenuBar, DirectChoiceDrawsAndReturnsWithoutInput) {
    StartBar("");
    // Current 135 draws item 7, Quit, highlighted at columns 46 to 51, and returns 7 without
    // reading the script.
    EXPECT_EQ(textui::MenuBar(1, 135, MainItems), 7);
    EXPECT_EQ(RowAttributes(1), Rows{std::string(45, 'B') + "HHHHHH" + std::string(29, 'B')});
    EXPECT_EQ(platform::text::WhereX(), 47);
}

TEST(MenuBar, EightFilledElementsAreEightItems) {
    StartBar("key End\nkey Enter");
    const auto bar = MakeBar({"A", "B", "C", "D", "E", "F", "G", "H"});
    // Item H has no trailing blank, so its highlight is just the leading blank and the letter, at
    // columns 15 and 16.
    EXPECT_EQ(textui::MenuBar(3, 1, bar), 8);
    EXPECT_EQ(textui_test::ScreenChars(1, 3, 80, 3),
              Rows{" A B C D E F G H" + std::string(64, ' ')});
    EXPECT_EQ(RowAttributes(3), Rows{std::string(14, 'B') + "HH" + std::string(64, 'B')});
}

struct ChoiceCase {
    const char* name;
    const kavelo::MenuBarItems* items;
    int current;
    const char* script;
    uint8_t expected;
};
void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.name;
}

// Save and Show share the hot letter s, and the bar takes the later one, item 2.
const kavelo::MenuBarItems TwoS = MakeBar({"Save ", "Show ", "Quit "});

// Keys wrap at the ends but mouse steps stop there. Esc and a right click both give 255. A hot
// letter chooses at once. A current of 9, outside the bar, starts on item 1.
const ChoiceCase ChoiceCases[] = {
    {"EnterTakesTheCurrentItem", &MainItems, 3, "key Enter", 3},
    {"EscLeaves", &MainItems, 3, "key Esc", 255},
    {"RightClickLeaves", &MainItems, 3, "click right", 255},
    {"LeftClickTakesTheCurrentItem", &MainItems, 4, "click left", 4},
    {"RightWrapsToTheFirst", &MainItems, 7, "key Right\nkey Enter", 1},
    {"LeftWrapsToTheLast", &MainItems, 1, "key Left\nkey Enter", 7},
    {"HomeAndEnd", &MainItems, 3, "key End\nkey Left\nkey Home\nkey Right\nkey Enter", 2},
    {"MouseStepsRight", &MainItems, 1, "move 9 0\nmove 9 0\nkey Enter", 3},
    {"MouseRightStopsAtTheLast", &MainItems, 7, "move 9 0\nkey Enter", 7},
    {"MouseLeftStopsAtTheFirst", &MainItems, 1, "move -9 0\nkey Enter", 1},
    {"VerticalMovementIsIgnored", &MainItems, 2, "move 0 9\nkey Enter", 2},
    {"UpAndDownDoNothing", &MainItems, 2, "key Down\nkey Up\nkey Enter", 2},
    {"HotLetterChoosesAtOnce", &MainItems, 1, "key q", 7},
    {"LetterOfNoItemDoesNothing", &MainItems, 2, "key z\nkey Enter", 2},
    {"HotLetterTakesTheLastMatch", &TwoS, 3, "key s", 2},
    {"CurrentOutsideTheBarIsTheFirst", &MainItems, 9, "key Enter", 1},
};

class MenuBarChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(MenuBarChoice, ReturnsTheChosenItem) {
    const ChoiceCase& c = GetParam();
    StartBar(c.script);
    EXPECT_EQ(textui::MenuBar(1, c.current, *c.items), c.expected);
}

INSTANTIATE_TEST_SUITE_P(MenuBar, MenuBarChoice, ::testing::ValuesIn(ChoiceCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
