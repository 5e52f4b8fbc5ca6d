// The line editor: echo, the full text, Backspace, Esc, and keys it ignores.
#include <gtest/gtest.h>

#include <ostream>

#include <string>

#include "machine/text_screen.h"
#include "tests/support/machine_fixture.h"
#include "tests/textui/screen_picture.h"
#include "textui/textui.h"

namespace {

using textui_test::Rows;

constexpr uint8_t Guide = 0x1B;  // a row of dots the caller drew as a guide
constexpr uint8_t Echo = 0x70;   // the current attribute when the editor starts

// row and attributes picture columns 10 to 21 of row 5 after the call, and cursorX is where the
// cursor ends on that row. maxLength is how many characters the editor takes, and upperOnly lets
// only digits and capitals in.
struct EditCase {
    const char* name;
    int maxLength;
    bool upperOnly;
    const char* script;
    std::string expected;
    std::string row;         // columns 10 to 21 of row 5 afterwards
    std::string attributes;  // E echo, . guide
    int cursorX;
};
void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.name;
}

// Cells the editor writes or blanks take the echo attribute, while guide dots it never reaches
// keep theirs. Esc blanks maxLength cells from the start column, returns empty text and puts the
// cursor back at column 10. Extended and control keys leave no trace. The é typed in the script
// becomes the byte 0x82, and the screen shows that byte as é.
const EditCase EditCases[] = {
    {"EnterAtOnceChangesNothing", 8, false, "key Enter", "", "............", "............", 10},
    {"TypedTextIsEchoed", 8, false, "type Hi there\nkey Enter", "Hi there", "Hi there....",
     "EEEEEEEE....", 18},
    {"EscBlanksMaxLengthCellsFromHome", 8, false, "type ab\nkey Esc", "", "        ....",
     "EEEEEEEE....", 10},
    {"FullTextDropsKeys", 3, false, "type abcd\nkey Enter", "abc", "abc.........", "EEE.........",
     13},
    {"BackspaceErasesCells", 8, false, "type abc\nkey Backspace\nkey Backspace\nkey Enter", "a",
     "a  .........", "EEE.........", 11},
    {"BackspaceThenTypeAgain", 8, false, "type ab\nkey Backspace\ntype c\nkey Enter", "ac",
     "ac..........", "EE..........", 12},
    {"BackspaceOnEmptyTextDoesNothing", 8, false, "key Backspace\nkey Enter", "", "............",
     "............", 10},
    {"ExtendedKeysAreIgnored", 8, false,
     "key Left\nkey Home\nkey End\nkey Del\nkey F1\nkey Alt+X\ntype x\nkey Enter", "x",
     "x...........", "E...........", 11},
    {"ControlKeysAreIgnored", 8, false, "key Tab\ntype y\nkey Enter", "y", "y...........",
     "E...........", 11},
    {"UpperOnlyTakesDigitsAndCapitals", 8, true, "type a1-b.C\nkey Enter", "A1BC", "A1BC........",
     "EEEE........", 14},
    {"CodePageLettersAreAccepted", 8, false, "type é\nkey Enter", "\x82", "é...........",
     "E...........", 11},
};

class LineEdit : public ::testing::TestWithParam<EditCase> {};

TEST_P(LineEdit, ReturnsTheTextAndLeavesTheRow) {
    const EditCase& c = GetParam();
    test_support::StartHeadless(c.script);
    textui::InitUserInterface();
    // The guide is written first. The cursor then goes back to column 10 and Echo becomes current,
    // so the editor's echo and blanks show as E against the dots.
    platform::text::SetAttribute(Guide);
    platform::text::GotoXY(10, 5);
    platform::text::WriteText("............");
    platform::text::SetAttribute(Echo);
    platform::text::GotoXY(10, 5);

    // maxLength is narrowed to the uint8_t the editor takes.
    const textui::LineText text = textui::LineEdit(static_cast<uint8_t>(c.maxLength), c.upperOnly);

    EXPECT_EQ(std::string(text.View()), c.expected);
    EXPECT_EQ(textui_test::ScreenChars(10, 5, 21, 5), Rows{c.row});
    EXPECT_EQ(textui_test::ScreenAttributes(10, 5, 21, 5, {{Guide, '.'}, {Echo, 'E'}}),
              Rows{c.attributes});
    EXPECT_EQ(platform::text::WhereX(), c.cursorX);
    EXPECT_EQ(platform::text::WhereY(), 5);
}

INSTANTIATE_TEST_SUITE_P(LineEdit, LineEdit, ::testing::ValuesIn(EditCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Starting at column 79, x and y fill the row end and z wraps to column 1 of row 6. The two
// Backspaces erase z and y, taking the cursor back over the wrap to column 80 of row 5.
TEST(LineEditWrap, BackspaceGoesBackOverTheRowEnd) {
    test_support::StartHeadless("type xyz\nkey Backspace\nkey Backspace\nkey Enter");
    textui::InitUserInterface();
    platform::text::GotoXY(79, 5);
    EXPECT_EQ(std::string(textui::LineEdit(10, false).View()), "x");
    EXPECT_EQ(textui_test::ScreenChars(79, 5, 80, 5), Rows{"x "});
    EXPECT_EQ(textui_test::ScreenChars(1, 6, 1, 6), Rows{" "});
    EXPECT_EQ(platform::text::WhereX(), 80);
    EXPECT_EQ(platform::text::WhereY(), 5);
}

}  // namespace
