// Pick menus: size, position, padding written back, scrolling, and the keys,
// hot letters and mouse steps that move and choose.
#include <gtest/gtest.h>

#include <ostream>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "machine/text_screen.h"
#include "tests/support/machine_fixture.h"
#include "tests/textui/screen_picture.h"
#include "textui/textui.h"

namespace {

using textui_test::Attr;
using textui_test::Rows;

// Attr packs the background into the high nibble and the text colour into the low one, so Box is
// 0x70, Highlight is 0x0F and Shadow is 0x07. These are the attributes the layout pictures expect
// the menu to draw after StartMenu has set its colours.
const uint8_t Box = Attr(0, 7);
const uint8_t Highlight = Attr(15, 0);
const uint8_t Shadow = Attr(7, 0);

// Slot 0 holds the width template and the items follow from slot 1. Every slot after the last item
// stays empty because the list is value-initialised.
kavelo::ItemList MakeItems(std::string_view widthTemplate,
                           std::initializer_list<const char*> items) {
    kavelo::ItemList list{};
    list[0] = widthTemplate;
    int i = 1;
    for (const char* item : items) list[i++] = std::string_view(item);
    return list;
}

// The script goes to the headless machine before anything else, so it is the input the menu reads.
// When that input runs out, the menu's wait throws ScriptEnded. The base screen is painted before
// the menu opens, so any cell the menu leaves alone still shows the shade character with
// BaseAttribute.
void StartMenu(std::string_view script) {
    test_support::StartHeadless(script);
    textui::InitUserInterface();
    textui_test::PaintBaseScreen();
    textui::SetColors(0, 15, 8);
    textui::SetHighlightColors(15, 0, 14);
}

// x, y and current are the PickMenu arguments. left, top, right and bottom give the screen
// rectangle that chars and attributes picture. cursorX and cursorY are where the text cursor must
// be at the end.
struct LayoutCase {
    const char* name;
    const char* widthTemplate;
    const char* title;
    std::vector<const char*> items;
    int x, y, current;
    const char* script;  // input before the menu waits for good
    int left, top, right, bottom;
    Rows chars;
    Rows attributes;
    std::vector<std::string> padded;  // the caller's items afterwards
    int cursorX, cursorY;
};
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

// In the first case the template is five wide, so the box runs from column 10 to 18 (border,
// space, five characters, space, border). The items sit on rows 5 to 7. The shadow is two columns
// wide at columns 19 and 20 from row 5, and covers row 9 from column 12. The cursor at 12,5 is the
// first letter of the current item.
const LayoutCase LayoutCases[] = {
    {"PadsToTheTemplate",
     "#####",
     "",
     {"Smart", "MCGA", "VGA"},
     10,
     4,
     1,
     "",
     9,
     3,
     21,
     10,
     {
         "░░░░░░░░░░░░░",
         "░╔═══════╗░░░",
         "░║ Smart ║░░░",
         "░║ MCGA  ║░░░",
         "░║ VGA   ║░░░",
         "░╚═══════╝░░░",
         "░░░░░░░░░░░░░",
         "░░░░░░░░░░░░░",
     },
     {
         ".............",
         ".BBBBBBBBB...",
         ".BHHHHHHHBss.",
         ".BBBBBBBBBss.",
         ".BBBBBBBBBss.",
         ".BBBBBBBBBss.",
         "...sssssssss.",
         ".............",
     },
     {"Smart", "MCGA ", "VGA  "},
     12,
     5},
    // The title is longer than the template; x = 75 and y = 24 are pulled back
    // to 67 and 22, which leaves one visible row.
    {"TitleWidthAndCorner",
     "###",
     " driver",
     {"A", "B"},
     75,
     24,
     1,
     "",
     66,
     21,
     80,
     25,
     {
         "░░░░░░░░░░░░░░░",
         "░╔╡ driver╞╗░░░",
         "░║ A       ║░░░",
         "░╚═════════╝░░░",
         "░░░░░░░░░░░░░░░",
     },
     {
         "...............",
         ".BBBBBBBBBBB...",
         ".BHHHHHHHHHBss.",
         ".BBBBBBBBBBBss.",
         "...sssssssssss.",
     },
     {"A      ", "B      "},
     69,
     23},
    {"TemplateLongerThanTitle",
     "#########",
     " driver",
     {"LASER"},
     2,
     2,
     1,
     "",
     2,
     2,
     14,
     4,
     {
         "╔╡ driver╞══╗",
         "║ LASER     ║",
         "╚═══════════╝",
     },
     {
         "BBBBBBBBBBBBB",
         "BHHHHHHHHHHHB",
         "BBBBBBBBBBBBB",
     },
     {"LASER    "},
     4,
     3},
    // Three rows fit below row 20: the current item sits on the last of them.
    {"CurrentBeyondTheVisibleRows",
     "#####",
     "",
     {"One", "Two", "Three", "Four", "Five", "Six"},
     10,
     20,
     5,
     "",
     10,
     20,
     18,
     24,
     {
         "╔═══════╗",
         "║ Three ║",
         "║ Four  ║",
         "║ Five  ║",
         "╚═══════╝",
     },
     {
         "BBBBBBBBB",
         "BBBBBBBBB",
         "BBBBBBBBB",
         "BHHHHHHHB",
         "BBBBBBBBB",
     },
     {"One  ", "Two  ", "Three", "Four ", "Five ", "Six  "},
     12,
     23},
    {"HomeScrollsBackToTheTop",
     "#####",
     "",
     {"One", "Two", "Three", "Four", "Five", "Six"},
     10,
     20,
     5,
     "key Home",
     10,
     20,
     18,
     24,
     {
         "╔═══════╗",
         "║ One   ║",
         "║ Two   ║",
         "║ Three ║",
         "╚═══════╝",
     },
     {
         "BBBBBBBBB",
         "BHHHHHHHB",
         "BBBBBBBBB",
         "BBBBBBBBB",
         "BBBBBBBBB",
     },
     {"One  ", "Two  ", "Three", "Four ", "Five ", "Six  "},
     12,
     21},
};

class PickMenuLayout : public ::testing::TestWithParam<LayoutCase> {};

// With no Enter in the script the menu never returns, so these checks see the screen as it stood
// when the input ran out.
TEST_P(PickMenuLayout, DrawsEveryCell) {
    const LayoutCase& c = GetParam();
    StartMenu(c.script);
    // This builds the list the same way MakeItems does, but from a vector, because the case stores
    // its items at run time.
    kavelo::ItemList items{};
    items[0] = std::string_view(c.widthTemplate);
    for (std::size_t i = 0; i < c.items.size(); ++i) items[i + 1] = std::string_view(c.items[i]);

    EXPECT_THROW(textui::PickMenu(c.x, c.y, c.current, c.title, items), test_support::ScriptEnded);

    EXPECT_EQ(textui_test::ScreenChars(c.left, c.top, c.right, c.bottom), c.chars);
    // Each attribute becomes a letter through the legend, and any attribute the legend does not
    // name shows as '?', so a stray colour fails the comparison.
    EXPECT_EQ(textui_test::ScreenAttributes(
                  c.left, c.top, c.right, c.bottom,
                  {{textui_test::BaseAttribute, '.'}, {Shadow, 's'}, {Box, 'B'}, {Highlight, 'H'}}),
              c.attributes);
    std::vector<std::string> padded;
    // PickMenu takes the list by reference and writes the padded items back. For example, "MCGA"
    // comes back as "MCGA " when the template is five wide.
    for (std::size_t i = 1; i <= c.items.size(); ++i) padded.emplace_back(items[i].View());
    EXPECT_EQ(padded, c.padded);
    // Padding must not create an extra item in the slot after the last one.
    EXPECT_TRUE(items[c.items.size() + 1].Empty());
    EXPECT_EQ(platform::text::WhereX(), c.cursorX);
    EXPECT_EQ(platform::text::WhereY(), c.cursorY);
}

INSTANTIATE_TEST_SUITE_P(PickMenu, PickMenuLayout, ::testing::ValuesIn(LayoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// expected is PickMenu's return value, and 255 means nothing was chosen. highlighted stays 0 when
// no row carries the highlight.
struct ChoiceCase {
    const char* name;
    int current;
    const char* script;
    uint8_t expected;
    int highlighted;  // the item drawn highlighted at the end
};
void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.name;
}

// The effect menu: "Zip Up" and "Zip Down" both begin with Z.
const ChoiceCase ChoiceCases[] = {
    {"EnterTakesTheCurrentItem", 2, "key Enter", 2, 2},
    {"EscLeaves", 3, "key Esc", 255, 3},
    {"RightClickLeaves", 3, "click right", 255, 3},
    {"LeftClickTakesTheHighlightedItem", 3, "click left", 3, 3},
    {"DownWrapsToTheFirst", 4, "key Down\nkey Enter", 1, 1},
    {"UpWrapsToTheLast", 1, "key Up\nkey Enter", 4, 4},
    {"HomeAndEnd", 2, "key End\nkey Up\nkey Home\nkey Down\nkey Enter", 2, 2},
    {"MouseStepsDown", 1, "move 0 5\nmove 0 5\nkey Enter", 3, 3},
    {"MouseDownStopsAtTheLast", 4, "move 0 5\nkey Enter", 4, 4},
    {"MouseUpStopsAtTheFirst", 1, "move 0 -5\nkey Enter", 1, 1},
    {"HotLetterTakesTheLastMatch", 1, "key z", 3, 3},
    {"HotLetterIsUpperCased", 1, "key f", 4, 4},
    {"LetterOfNoItemDoesNothing", 2, "key x\nkey Enter", 2, 2},
    {"OtherExtendedKeysDoNothing", 2, "key Right\nkey F1\nkey PgDn\nkey Enter", 2, 2},
    {"CurrentAbove255IsTheFirst", 300, "key Enter", 1, 1},
    {"CurrentOutsideTheListIsTheFirst", 7, "key Enter", 1, 1},
};

class PickMenuChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(PickMenuChoice, ReturnsTheChosenItem) {
    const ChoiceCase& c = GetParam();
    StartMenu(c.script);
    kavelo::ItemList items = MakeItems("#########", {"Replace", "Zip Up", "Zip Down", "Fade In"});
    // With an empty title, item i is drawn on row y+i, and column x+1 is the first cell inside the
    // left border.
    constexpr int x = 20, y = 5;
    EXPECT_EQ(textui::PickMenu(x, y, c.current, "", items), c.expected);
    // Only one row should carry the highlight. If several did, the last would win here, and the
    // expected value would then not match.
    int highlighted = 0;
    for (int i = 1; i <= 4; ++i) {
        if (platform::text::AttributeAt(x + 1, y + i) == Highlight) highlighted = i;
    }
    EXPECT_EQ(highlighted, c.highlighted);
}

INSTANTIATE_TEST_SUITE_P(PickMenu, PickMenuChoice, ::testing::ValuesIn(ChoiceCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
