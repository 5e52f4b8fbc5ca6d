// The screen stack, the cursor, the colour settings and the shaded fill.
#include <gtest/gtest.h>

#include <ostream>

#include <array>
#include <string>
#include <vector>

#include "machine/frontend.h"
#include "machine/machine.h"
#include "machine/settings.h"
#include "machine/text_screen.h"
#include "tests/support/machine_fixture.h"
#include "tests/textui/screen_picture.h"
#include "textui/textui.h"

namespace {

namespace text = platform::text;

// Fixture shared by the Screen tests and by CursorShape: each test starts a headless machine with
// no script and initialises the user interface.
class Screen : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::StartHeadless();
        textui::InitUserInterface();
    }
};

// Marks the whole screen with one character, so that each saved level can be
// told apart.
void Mark(uint8_t ch) {
    // The attribute is set to the same byte as the character, so AttributeAt can also identify
    // which level a pop restored.
    text::SetAttribute(ch);
    text::ClearScreen();
    textui::FillScreenChars(ch);
}

TEST_F(Screen, FivePushesAndFivePopsKeepFourLevels) {
    for (uint8_t level = 1; level <= 5; ++level) {
        // '0' + level gives the marks '1' to '5', one per pushed level.
        Mark('0' + level);
        textui::PushScreen();
    }
    Mark('X');
    // The fifth push was ignored: its pop restores level 4, and the fifth pop
    // finds the stack empty and leaves the screen as it is.
    const std::array<uint8_t, 5> afterPop{'4', '3', '2', '1', '1'};
    for (uint8_t expected : afterPop) {
        textui::PopScreen();
        EXPECT_EQ(text::CharAt(1, 1), expected);
        EXPECT_EQ(text::CharAt(80, 25), expected);
        EXPECT_EQ(text::AttributeAt(40, 13), expected);
    }
    // A pop on an empty stack leaves the depth at 0 instead of taking it below zero.
    EXPECT_EQ(textui::ScreenStack.depth, 0);
}

// PopScreen brings back only the screen cells. The cursor position and the current attribute keep
// the values set after the push.
TEST_F(Screen, PopRestoresNeitherCursorNorAttribute) {
    textui::PushScreen();
    text::GotoXY(10, 12);
    text::SetAttribute(0x4E);
    textui::PopScreen();
    EXPECT_EQ(text::WhereX(), 10);
    EXPECT_EQ(text::WhereY(), 12);
    EXPECT_EQ(text::Attribute(), 0x4E);
}

// shapeBefore is the hardware cursor shape before the calls, and expected is the shape after them.
struct CursorCase {
    const char* name;
    std::vector<bool> calls;  // SetCursor arguments in order
    uint16_t shapeBefore;
    uint16_t expected;
};
void PrintTo(const CursorCase& c, std::ostream* os) {
    *os << c.name;
}

// Deriving from Screen runs the same SetUp for each parameterised case.
class CursorShape : public Screen, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(CursorShape, ShowsTheRememberedShape) {
    const CursorCase& c = GetParam();
    text::SetCursorShape(c.shapeBefore);
    for (bool on : c.calls) textui::SetCursor(on);
    EXPECT_EQ(text::CursorShape(), c.expected);
}

// Hiding sets 0x20 in the start byte, so 0x0607 becomes 0x2607. Showing restores the shape
// remembered at the last hide, which is zero before any hide. A remembered start byte with 0x10
// set, as in 0x1F00, is shown as 0x0607 instead.
const CursorCase CursorCases[] = {
    {"ShowBeforeAnyHideGivesZero", {true}, 0x0607, 0x0000},
    {"HideSetsBitFive", {false}, 0x0607, 0x2607},
    {"HideThenShow", {false, true}, 0x0D0E, 0x0D0E},
    {"StartByteWithBitFourShowsUnderline", {false, true}, 0x1F00, 0x0607},
    // Hiding twice must not make the hidden shape the one shown again.
    {"HideTwiceThenShow", {false, false, true}, 0x0607, 0x0607},
};

INSTANTIATE_TEST_SUITE_P(Cursor, CursorShape, ::testing::ValuesIn(CursorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Screen, FillScreenCharsChangesEveryCharacterAndNoColour) {
    for (int y = 1; y <= platform::TextRows; ++y) {
        for (int x = 1; x <= platform::TextColumns; ++x) {
            // Each cell gets its own attribute from x*3+y, truncated to a byte. ClearRect on a
            // one-cell rectangle stamps it without writing any other cell.
            text::SetAttribute(static_cast<uint8_t>(x * 3 + y));
            text::ClearRect(x, y, x, y);
        }
    }
    textui::FillScreenChars(176);
    for (int y = 1; y <= platform::TextRows; ++y) {
        for (int x = 1; x <= platform::TextColumns; ++x) {
            // ASSERT stops at the first wrong cell, so a fault does not produce up to two thousand
            // failures.
            ASSERT_EQ(textui::ScreenCharAt(x, y), 176);
            ASSERT_EQ(text::AttributeAt(x, y), static_cast<uint8_t>(x * 3 + y));
        }
    }
}

// SetHighlightColors takes text, background and then the tag colour, so its third argument lands
// in TagColor.
TEST_F(Screen, HighlightColoursTakeTheTagColourLast) {
    textui::SetColors(1, 7, 8);
    textui::SetHighlightColors(15, 5, 14);
    EXPECT_EQ(textui::BoxTextColor, 1);
    EXPECT_EQ(textui::BoxBackColor, 7);
    EXPECT_EQ(textui::ShadowColor, 8);
    EXPECT_EQ(textui::HighlightTextColor, 15);
    EXPECT_EQ(textui::HighlightBackColor, 5);
    EXPECT_EQ(textui::TagColor, 14);
}

// What the speaker did, as "tone F" and "wait MS" steps.
std::vector<std::string> SpeakerSteps;

TEST_F(Screen, BeepSoundsFortyMillisecondsThenSilence) {
    SpeakerSteps.clear();
    // toneChanged reads the speaker frequency at each change and delay records the milliseconds.
    // Together they give the exact order of tone, wait and silence.
    platform::InstallFrontend(platform::Frontend{
        .inputQuery = [] {},
        .paceVideo = nullptr,
        .delay = [](uint32_t ms) { SpeakerSteps.push_back("wait " + std::to_string(ms)); },
        .toneChanged =
            [] {
                const int f = platform::TheMachine.speaker.frequency;
                SpeakerSteps.push_back("tone " + std::to_string(f));
            },
        .shutdown = [] {},
    });
    textui::Beep(440);
    EXPECT_EQ(SpeakerSteps, (std::vector<std::string>{"tone 440", "wait 40", "tone 0"}));
}

TEST(ScreenStart, EndsTheProgramWithoutMemoryForTheScreenBuffers) {
    // The threadsafe style runs the death test in a freshly started child process. The lowered
    // memory setting therefore never reaches the rest of the tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::TheSettings.memory = 15999;
            test_support::StartHeadless();
            textui::InitUserInterface();
        },
        ::testing::ExitedWithCode(1), "");
}

TEST(ScreenStart, ResetsTheMouseAndStartsWithAnEmptyStack) {
    test_support::StartHeadless();
    textui::InitUserInterface();
    // On the headless machine the reset reports a mouse with two buttons.
    EXPECT_TRUE(textui::MouseState.present);
    EXPECT_EQ(textui::MouseState.buttonCount, 2);
    EXPECT_EQ(textui::ScreenStack.depth, 0);
}

}  // namespace
