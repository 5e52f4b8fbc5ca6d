// Framed boxes and message boxes, cell by cell on the shaded base screen.
#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <string>

#include "tests/support/machine_fixture.h"
#include "tests/textui/screen_picture.h"
#include "textui/textui.h"

namespace {

using textui_test::Attr;
using textui_test::Rows;

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

struct BoxCase {
    const char* name;
    std::function<void()> draw;
    uint8_t box;     // shown as B
    uint8_t shadow;  // shown as s
    int left, top, right, bottom;
    Rows chars;
    Rows attributes;  // '.' the base screen
};
void PrintTo(const BoxCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string Digits60 = Repeat("0123456789", 6);

const BoxCase BoxCases[] = {
    {"WorkedExampleCentred",
     [] {
         textui::SetColors(0, 15, 8);
         textui::MessageBox(30, 5, "\\Unable to Locate\\Print Driver\\\\Press Esc\\", true);
     },
     Attr(0, 7),
     Attr(7, 0),
     29,
     4,
     52,
     14,
     {
         "░░░░░░░░░░░░░░░░░░░░░░░░",
         "░╔══════════════════╗░░░",
         "░║                  ║░░░",
         "░║ Unable to Locate ║░░░",
         "░║   Print Driver   ║░░░",
         "░║                  ║░░░",
         "░║    Press Esc     ║░░░",
         "░║                  ║░░░",
         "░╚══════════════════╝░░░",
         "░░░░░░░░░░░░░░░░░░░░░░░░",
         "░░░░░░░░░░░░░░░░░░░░░░░░",
     },
     {
         "........................",
         ".BBBBBBBBBBBBBBBBBBBB...",
         ".BBBBBBBBBBBBBBBBBBBBss.",
         ".BBBBBBBBBBBBBBBBBBBBss.",
         ".BBBBBBBBBBBBBBBBBBBBss.",
         ".BBBBBBBBBBBBBBBBBBBBss.",
         ".BBBBBBBBBBBBBBBBBBBBss.",
         ".BBBBBBBBBBBBBBBBBBBBss.",
         ".BBBBBBBBBBBBBBBBBBBBss.",
         "...ssssssssssssssssssss.",
         "........................",
     }},
    // No backslash: the text touches the right frame. Shadow 255: nothing
    // outside the frame. The background keeps its low three bits.
    {"OneLineNoShadow",
     [] {
         textui::SetColors(1, 15, 255);
         textui::MessageBox(10, 3, "Hello", false);
     },
     Attr(1, 7),
     0,
     9,
     2,
     20,
     7,
     {
         "░░░░░░░░░░░░",
         "░╔══════╗░░░",
         "░║ Hello║░░░",
         "░╚══════╝░░░",
         "░░░░░░░░░░░░",
         "░░░░░░░░░░░░",
     },
     {
         "............",
         ".BBBBBBBB...",
         ".BBBBBBBB...",
         ".BBBBBBBB...",
         "............",
         "............",
     }},
    // A lone backslash: a line of one blank and an empty one. Shadow 0 keeps
    // the shade characters in light grey on black.
    {"LoneBackslashShadowZero",
     [] {
         textui::SetColors(0, 15, 0);
         textui::MessageBox(5, 10, "\\", true);
     },
     Attr(0, 7),
     Attr(7, 0),
     4,
     9,
     11,
     15,
     {
         "░░░░░░░░",
         "░╔══╗░░░",
         "░║  ║░░░",
         "░║  ║░░░",
         "░╚══╝░░░",
         "░░░░░░░░",
         "░░░░░░░░",
     },
     {
         "........",
         ".BBBB...",
         ".BBBBss.",
         ".BBBBss.",
         ".BBBBss.",
         "...ssss.",
         "........",
     }},
    // 61 characters are cut to 60; the box is 63 wide and moves to column 12.
    // Shadow 100: blanks on black in the box's text colour.
    {"LongLineMovedLeftBlankShadow",
     [] {
         textui::SetColors(14, 1, 100);
         textui::MessageBox(40, 2, Digits60 + "X", false);
     },
     Attr(14, 1),
     Attr(14, 0),
     11,
     1,
     77,
     6,
     {
         Repeat("░", 67),
         "░╔" + Repeat("═", 61) + "╗░░░",
         "░║ " + Digits60 + "║  ░",
         "░╚" + Repeat("═", 61) + "╝  ░",
         "░░░" + Repeat(" ", 63) + "░",
         Repeat("░", 67),
     },
     {
         Repeat(".", 67),
         "." + Repeat("B", 63) + "...",
         "." + Repeat("B", 63) + "ss.",
         "." + Repeat("B", 63) + "ss.",
         "..." + Repeat("s", 63) + ".",
         Repeat(".", 67),
     }},
    // Near column 78 the box moves so that it and its shadow end by column 76;
    // text colour 255 is blinking white.
    {"MovedLeftBlinkingText",
     [] {
         textui::SetColors(255, 1, 255);
         textui::MessageBox(70, 20, "Press Esc", false);
     },
     0x9F,
     0,
     62,
     19,
     78,
     23,
     {
         "░░░░░░░░░░░░░░░░░",
         "░╔══════════╗░░░░",
         "░║ Press Esc║░░░░",
         "░╚══════════╝░░░░",
         "░░░░░░░░░░░░░░░░░",
     },
     {
         ".................",
         ".BBBBBBBBBBBB....",
         ".BBBBBBBBBBBB....",
         ".BBBBBBBBBBBB....",
         ".................",
     }},
    {"SingleLineFrame",
     [] {
         textui::SetColors(0, 7, 8);
         textui::DrawBox(2, 2, 3, 3, 1);
     },
     Attr(0, 7),
     Attr(7, 0),
     1,
     1,
     7,
     6,
     {
         "░░░░░░░",
         "░┌─┐░░░",
         "░│ │░░░",
         "░└─┘░░░",
         "░░░░░░░",
         "░░░░░░░",
     },
     {
         ".......",
         ".BBB...",
         ".BBBss.",
         ".BBBss.",
         "...sss.",
         ".......",
     }},
};

class BoxLayout : public ::testing::TestWithParam<BoxCase> {};

TEST_P(BoxLayout, DrawsEveryCellAndKeepsTheBoxColours) {
    const BoxCase& c = GetParam();
    test_support::StartHeadless();
    textui_test::PaintBaseScreen();
    c.draw();
    EXPECT_EQ(textui_test::ScreenChars(c.left, c.top, c.right, c.bottom), c.chars);
    EXPECT_EQ(textui_test::ScreenAttributes(
                  c.left, c.top, c.right, c.bottom,
                  {{textui_test::BaseAttribute, '.'}, {c.shadow, 's'}, {c.box, 'B'}}),
              c.attributes);
    // A line editor echoes in the colours the box leaves behind.
    EXPECT_EQ(platform::text::Attribute(), c.box);
}

INSTANTIATE_TEST_SUITE_P(Boxes, BoxLayout, ::testing::ValuesIn(BoxCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
