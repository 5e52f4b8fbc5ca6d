// The picture pick list: the grid and its frame, the info line, scrolling by
// whole rows, tags, hot letters, and the keys and mouse steps that move,
// choose and leave.
#include <gtest/gtest.h>

#include <ostream>

#include <cstdio>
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

// From SetColors(1, 7, 8): blue on light grey for the frame and the cells.
const uint8_t Box = Attr(1, 7);
// From SetHighlightColors(15, 5, 14). The 14 gives the tagged colours below, on the box background
// and on the highlight background.
const uint8_t Highlight = Attr(15, 5);
const uint8_t Tagged = Attr(14, 7);
const uint8_t TaggedHighlight = Attr(14, 5);
// What shadow colour 8 leaves on the base screen, as in the box tests.
const uint8_t Shadow = Attr(7, 0);
const uint8_t Info = Attr(15, 1);

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The pictures of one directory as the shell keeps them.
struct Pictures {
    // Pictures are numbered from 1, after the fixed entry in element 0. The empty name after the
    // last picture ends the list, as names[13] shows in the layout test.
    kavelo::PictureNames names{};
    // Element 0 turns tagging on; elements 1 onward are the tags of the pictures.
    kavelo::TagFlags tags{};
    kavelo::CatalogueTable catalogue{};
};

// Each picture i gets a catalogue entry so the info line has something to show. The name is padded
// with blanks to eight characters, the width is 300 + i, the height 200, the colours 256, and the
// description is Picture i.
Pictures MakePictures(std::initializer_list<const char*> names, bool tagging) {
    Pictures p;
    p.names[0] = "########";
    int i = 1;
    for (const char* name : names) {
        p.names[i] = std::string_view(name);
        kavelo::CatalogueEntry& entry = p.catalogue[i];
        entry.name = std::string_view(name);
        while (entry.name.Size() < 8) entry.name.Append(' ');
        entry.width = static_cast<int16_t>(300 + i);
        entry.height = 200;
        entry.colours = 256;
        entry.description = "Picture " + std::to_string(i);
        ++i;
    }
    p.tags[0] = tagging;
    return p;
}

// P01 to Pnn.
Pictures NumberedPictures(int count) {
    // Only the names are set; the catalogue entries stay as they were built, empty.
    Pictures p = MakePictures({}, true);
    for (int i = 1; i <= count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "P%02d", i);
        p.names[i] = std::string_view(name);
    }
    return p;
}

// Same colours and base screen for every pick list test, with the script as the only input.
void StartList(std::string_view script) {
    test_support::StartHeadless(script);
    textui::InitUserInterface();
    textui_test::PaintBaseScreen();
    textui::SetColors(1, 7, 8);
    textui::SetHighlightColors(15, 5, 14);
}

Rows Attributes(int left, int top, int right, int bottom) {
    return textui_test::ScreenAttributes(left, top, right, bottom,
                                         {{textui_test::BaseAttribute, '.'},
                                          {Shadow, 's'},
                                          {Box, 'B'},
                                          {Highlight, 'H'},
                                          {Tagged, 'T'},
                                          {TaggedHighlight, 't'},
                                          {Info, 'I'}});
}

// Pictures go five to a row in cells of ten columns, so twelve take three rows. The box is 54
// columns wide, with a two-column shadow to its right and one row below.
TEST(PickListLayout, TwelvePicturesFillThreeRowsAndTheInfoLine) {
    StartList("");
    Pictures p = MakePictures(
        {"ANT", "BEE", "CAT", "DOG", "EEL", "FOX", "GNU", "HEN", "IBIS", "JAY", "KOI", "LARK"},
        true);
    p.catalogue[1].width = 320;
    p.catalogue[1].description = "Red ant";
    p.tags[2] = true;

    // Opens at column 1, row 5 on picture 1. The empty script throws ScriptEnded while the list
    // waits for input.
    EXPECT_THROW(textui::PickList(1, 5, 1, " show ", p.names, p.tags, p.catalogue),
                 test_support::ScriptEnded);

    EXPECT_EQ(textui_test::ScreenChars(1, 1, 60, 1),
              Rows{" ANT      320 x 200 in 256 colors.       Red ant      " + Repeat("░", 6)});
    EXPECT_EQ(Attributes(1, 1, 60, 1), Rows{std::string(54, 'I') + "......"});
    EXPECT_EQ(textui_test::ScreenChars(1, 4, 57, 11),
              (Rows{
                  Repeat("░", 57),
                  "╔" + Repeat("═", 21) + "╡ show ╞" + Repeat("═", 23) + "╗░░░",
                  "║  ANT       BEE       CAT       DOG       EEL       ║░░░",
                  "║  FOX       GNU       HEN       IBIS      JAY       ║░░░",
                  "║  KOI       LARK                                    ║░░░",
                  "╚" + Repeat("═", 52) + "╝░░░",
                  Repeat("░", 57),
                  Repeat("░", 57),
              }));
    EXPECT_EQ(Attributes(1, 4, 57, 11),
              (Rows{
                  std::string(57, '.'),
                  std::string(54, 'B') + "...",
                  "BB" + std::string(10, 'H') + std::string(10, 'T') + std::string(32, 'B') + "ss.",
                  std::string(54, 'B') + "ss.",
                  std::string(54, 'B') + "ss.",
                  std::string(54, 'B') + "ss.",
                  ".." + std::string(54, 's') + ".",
                  std::string(57, '.'),
              }));
    // The cursor rests on the current picture's cell; the names were padded to
    // eight characters in the caller's list.
    EXPECT_EQ(platform::text::WhereX(), 3);
    EXPECT_EQ(platform::text::WhereY(), 6);
    // The list pads the caller's names in place, so IBIS comes back eight characters long.
    EXPECT_EQ(p.names[9].View(), "IBIS    ");
    EXPECT_TRUE(p.names[13].Empty());
}

TEST(PickListLayout, ATaggedCurrentPictureShowsTheTagColourOnTheHighlight) {
    StartList("");
    Pictures p = MakePictures({"ANT", "BEE", "CAT"}, true);
    // Picture 1 is both current and tagged, so its cell shows the tag colour on the highlight
    // background.
    p.tags[1] = true;
    p.tags[2] = true;
    EXPECT_THROW(textui::PickList(1, 5, 2, "", p.names, p.tags, p.catalogue),
                 test_support::ScriptEnded);
    EXPECT_EQ(Attributes(3, 6, 32, 6),
              Rows{std::string(10, 'T') + std::string(10, 't') + std::string(10, 'B')});
    // Without a title the top edge is a plain line.
    EXPECT_EQ(textui_test::ScreenChars(1, 5, 54, 5), Rows{"╔" + Repeat("═", 52) + "╗"});
}

TEST(PickListLayout, TheBoxStaysLeftOfColumn78) {
    StartList("");
    Pictures p = MakePictures({"ANT"}, true);
    // Asked for column 40, the 54-column box moves left: its frame ends at 77 and the shadow at
    // 78.
    EXPECT_THROW(textui::PickList(40, 3, 1, "", p.names, p.tags, p.catalogue),
                 test_support::ScriptEnded);
    // 54 columns wide, so it starts at column 24.
    EXPECT_EQ(textui_test::ScreenChars(23, 3, 78, 3), Rows{"░╔" + Repeat("═", 52) + "╗░"});
}

// firstShown and lastShown are read from the first and last grid cells, columns 4 and 44 of rows
// 19 and 22. cursorX, cursorY is the first column of the current picture's cell.
struct ScrollCase {
    const char* name;
    int current;
    const char* script;
    const char* firstShown;  // the name in the first cell of the grid
    const char* lastShown;   // the name in the last cell
    int cursorX, cursorY;
};
void PrintTo(const ScrollCase& c, std::ostream* os) {
    *os << c.name;
}

// 30 pictures at row 18: six rows of frame, four rows of names.
const ScrollCase ScrollCases[] = {
    {"OpensOnTheFirstTwenty", 1, "", "P01", "P20", 3, 19},
    {"MovingTo21ScrollsOneRow", 16, "key Down", "P06", "P25", 3, 22},
    {"BackTo6KeepsTheWindow", 16, "key Down\nkey Up\nkey Up\nkey Up", "P06", "P25", 3, 19},
    {"BackTo5ScrollsBack", 16, "key Down\nkey Up\nkey Up\nkey Up\nkey Left", "P01", "P20", 43, 19},
    {"EndShowsTheLastRows", 1, "key End", "P11", "P30", 43, 22},
};

class PickListScroll : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(PickListScroll, MovesTheWindowByWholeRows) {
    const ScrollCase& c = GetParam();
    StartList(c.script);
    // From picture 16 on the bottom row, Down goes to 21 and scrolls one row. Going back up to 6
    // keeps the window. Only moving to 5, above the window, scrolls back, and the cursor lands on
    // the fifth cell at column 43.
    Pictures p = NumberedPictures(30);
    EXPECT_THROW(textui::PickList(1, 18, c.current, "", p.names, p.tags, p.catalogue),
                 test_support::ScriptEnded);
    EXPECT_EQ(textui_test::ScreenChars(1, 23, 54, 23), Rows{"╚" + Repeat("═", 52) + "╝"});
    EXPECT_EQ(textui_test::ScreenChars(4, 19, 11, 19), Rows{std::string(c.firstShown) + "     "});
    EXPECT_EQ(textui_test::ScreenChars(44, 22, 51, 22), Rows{std::string(c.lastShown) + "     "});
    EXPECT_EQ(platform::text::WhereX(), c.cursorX);
    EXPECT_EQ(platform::text::WhereY(), c.cursorY);
    // After any scroll, the cell under the cursor carries the highlight.
    EXPECT_EQ(platform::text::AttributeAt(c.cursorX, c.cursorY), Highlight);
}

INSTANTIATE_TEST_SUITE_P(PickList, PickListScroll, ::testing::ValuesIn(ScrollCases),
                         [](const auto& info) { return std::string(info.param.name); });

// tagsAfter spells the tags of pictures 1 to 10 after the call, in the same form as tagsBefore.
struct ChoiceCase {
    const char* name;
    bool tagging;
    const char* tagsBefore;  // pictures 1 to 10, '1' tagged
    int current;
    const char* script;
    int expected;  // -1: the list is still open when the script ends
    const char* tagsAfter;
};
void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.name;
}

// Ten pictures in two rows: ANT BEE BAT CAT COD / DOG EEL ELK EMU FOX.
const ChoiceCase ChoiceCases[] = {
    {"EnterTakesTheCurrentPicture", false, "0000000000", 4, "key Enter", 4, "0000000000"},
    {"EscLeaves", false, "0000000000", 4, "key Esc", 255, "0000000000"},
    {"RightClickLeaves", false, "0000000000", 4, "click right", 255, "0000000000"},
    {"LeftClickTakesTheCurrentPicture", false, "0000000000", 6, "click left", 6, "0000000000"},
    {"AltSReturnsScanCodeAndPicture", false, "0000000000", 7, "key Alt+S", 31 * 256 + 7,
     "0000000000"},
    {"AltQIsTheLowestScanCode", false, "0000000000", 1, "key Alt+Q", 16 * 256 + 1, "0000000000"},
    {"AltMIsTheHighestScanCode", false, "0000000000", 10, "key Alt+M", 50 * 256 + 10, "0000000000"},
    {"FunctionKeysDoNothing", false, "0000000000", 2, "key F1\nkey PgDn\nkey Enter", 2,
     "0000000000"},
    {"DownOnEightGoesToTheLast", false, "0000000000", 8, "key Down\nkey Enter", 10, "0000000000"},
    {"DownMovesOneRow", false, "0000000000", 3, "key Down\nkey Enter", 8, "0000000000"},
    {"MouseDownOnEightStays", false, "0000000000", 8, "move 0 5\nkey Enter", 8, "0000000000"},
    {"MouseDownMovesOneRow", false, "0000000000", 3, "move 0 5\nkey Enter", 8, "0000000000"},
    {"UpInTheFirstRowStays", false, "0000000000", 4, "key Up\nmove 0 -5\nkey Enter", 4,
     "0000000000"},
    {"UpMovesOneRow", false, "0000000000", 9, "key Up\nkey Enter", 4, "0000000000"},
    {"MouseUpMovesOneRow", false, "0000000000", 9, "move 0 -5\nkey Enter", 4, "0000000000"},
    {"RightStopsAtTheEnd", false, "0000000000", 10, "key Right\nmove 9 0\nkey Enter", 10,
     "0000000000"},
    {"LeftStopsAtTheStart", false, "0000000000", 1, "key Left\nmove -9 0\nkey Enter", 1,
     "0000000000"},
    {"SidewaysMouseSteps", false, "0000000000", 5, "move 9 0\nmove 9 0\nmove -9 0\nkey Enter", 6,
     "0000000000"},
    {"HomeAndEnd", false, "0000000000", 5, "key End\nkey Left\nkey Home\nkey Right\nkey Enter", 2,
     "0000000000"},
    {"HotLetterMovesToTheNextMatch", false, "0000000000", 2, "key b\nkey Enter", 3, "0000000000"},
    {"HotLetterWrapsToTheFirstMatch", false, "0000000000", 3, "key b\nkey Enter", 2, "0000000000"},
    {"HotLetterFromBeforeTheMatches", false, "0000000000", 1, "key e\nkey Enter", 7, "0000000000"},
    {"HotLetterWrapsFromTheLastMatch", false, "0000000000", 9, "key E\nkey Enter", 7, "0000000000"},
    {"HotLetterOfOnlyTheCurrentStays", false, "0000000000", 10, "key f\nkey Enter", 10,
     "0000000000"},
    {"HotLetterOfNoPictureStays", false, "0000000000", 5, "key z\nkey Enter", 5, "0000000000"},
    {"HotLetterNeverChooses", false, "0000000000", 1, "key d", -1, "0000000000"},
    {"SpaceTagsAndMovesOn", true, "0000000000", 3, "key Space\nkey Space\nkey Enter", 5,
     "0011000000"},
    {"SpaceUntags", true, "0110000000", 2, "key Space\nkey Enter", 3, "0010000000"},
    {"SpaceOnTheLastStaysThere", true, "0000000000", 10, "key Space\nkey Enter", 10, "0000000001"},
    {"PlusTagsAll", true, "0100000000", 4, "key +\nkey Enter", 4, "1111111111"},
    {"MinusUntagsAll", true, "1010101010", 4, "key -\nkey Enter", 4, "0000000000"},
    {"WithoutTaggingSpacePlusMinusDoNothing", false, "0100000000", 3,
     "key Space\nkey +\nkey -\nkey Enter", 3, "0100000000"},
    {"CurrentAbove255IsTheFirst", false, "0000000000", 300, "key Enter", 1, "0000000000"},
    {"CurrentOutsideTheListIsTheFirst", false, "0000000000", 11, "key Enter", 1, "0000000000"},
};

class PickListChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(PickListChoice, ReturnsTheChoiceAndKeepsTheTags) {
    const ChoiceCase& c = GetParam();
    StartList(c.script);
    // c.tagging goes into tags[0], and pictures 1 to 10 then take their tags from tagsBefore.
    Pictures p = MakePictures(
        {"ANT", "BEE", "BAT", "CAT", "COD", "DOG", "EEL", "ELK", "EMU", "FOX"}, c.tagging);
    for (int i = 1; i <= 10; ++i) p.tags[i] = c.tagsBefore[i - 1] == '1';
    // A script without Enter, Esc, a click or an Alt letter leaves the list open until
    // ScriptEnded.
    if (c.expected < 0) {
        EXPECT_THROW(textui::PickList(3, 3, c.current, " show ", p.names, p.tags, p.catalogue),
                     test_support::ScriptEnded);
    } else {
        EXPECT_EQ(textui::PickList(3, 3, c.current, " show ", p.names, p.tags, p.catalogue),
                  c.expected);
    }
    // Space toggles the current tag and moves one on, except on the last picture. + and - set or
    // clear every tag. All three do nothing unless tags[0] is set.
    std::string tags;
    for (int i = 1; i <= 10; ++i) tags += p.tags[i] ? '1' : '0';
    EXPECT_EQ(tags, c.tagsAfter);
    // Even + sets no tag past picture 10.
    EXPECT_FALSE(p.tags[11]);
}

INSTANTIATE_TEST_SUITE_P(PickList, PickListChoice, ::testing::ValuesIn(ChoiceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PickListInfoLine, FollowsTheCurrentPictureAndCoversOnlySixCells) {
    StartList("key Right");
    Pictures p = MakePictures({"ANT", "BEE"}, false);
    // ANT's long line is drawn first. After the scripted Right, the shorter BEE line overwrites
    // only its start.
    p.catalogue[1].description = "A long description of the ant";
    // Sizes are unsigned: the largest a GIF can give.
    p.catalogue[2].width = 65535;
    p.catalogue[2].description = "Bee";
    EXPECT_THROW(textui::PickList(1, 5, 1, "", p.names, p.tags, p.catalogue),
                 test_support::ScriptEnded);
    // Not cleared: what the longer line left behind shows after the blanks.
    EXPECT_EQ(textui_test::ScreenChars(1, 1, 80, 1),
              Rows{" BEE      65535 x 200 in 256 colors.       Bee      ription of the ant      " +
                   Repeat("░", 4)});
}

}  // namespace
