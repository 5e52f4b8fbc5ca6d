// Waiting for a key or a click, and the menu input poll: which input wins
// within one pass, and how mouse movement becomes steps.
#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <string>

#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/mouse.h"
#include "tests/support/machine_fixture.h"
#include "tests/textui/screen_picture.h"
#include "textui/textui.h"

namespace {

namespace keyboard = platform::keyboard;
namespace mouse = platform::mouse;

// An empty hook for cases that make no input before the call or in the first pass.
void Nothing() {}

// leftKey and rightKey are the codes returned for a left and a right click. keysLeft says whether
// the keyboard queue still holds something after the call. With wait false, a first pass that
// finds no input returns 255.
struct WaitCase {
    const char* name;
    bool mouseInstalled;
    std::function<void()> before;  // input made before the call
    std::function<void()> inPass;  // input that arrives all at once in the first pass
    bool wait;
    uint8_t leftKey, rightKey;
    uint8_t expected;
    bool keysLeft;
};
void PrintTo(const WaitCase& c, std::ostream* os) {
    *os << c.name;
}

const WaitCase WaitCases[] = {
    {"NothingWithoutWaiting", true, Nothing, Nothing, false, 13, 27, 255, false},
    {"KeyNotUpperCased", true, Nothing, [] { keyboard::PushCharacter('a'); }, true, 13, 27, 'a',
     false},
    {"ExtendedKeyLeavesItsScanCode", true, Nothing, [] { keyboard::PushExtended(72); }, true, 13,
     27, 0, true},
    {"ClickWinsOverKeyAndTheKeyIsLost", true, Nothing,
     [] {
         // The key and the left click land in the same pass. The click's leftKey, 32, is returned,
         // and the queue is still left empty, so the 'a' is gone.
         keyboard::PushCharacter('a');
         mouse::Press(0);
     },
     true, 32, 27, 32, false},
    {"RightButtonWinsOverLeft", true, Nothing,
     [] {
         mouse::Press(0);
         mouse::Press(1);
     },
     true, 32, 27, 27, false},
    {"ReleaseIsNoClick", true, Nothing, [] { mouse::Release(0); }, false, 13, 27, 255, false},
    {"ClickBeforeTheCallDoesNotCount", true,
     [] {
         // These clicks happen before the call, so the press queries that begin it discard them,
         // and the call without waiting still returns 255.
         mouse::Press(0);
         mouse::Release(0);
         mouse::Press(1);
     },
     Nothing, false, 13, 27, 255, false},
    {"WithoutMouseOnlyKeysCount", false, Nothing,
     [] {
         keyboard::PushCharacter('k');
         mouse::Press(1);
     },
     true, 13, 27, 'k', false},
};

class WaitKeyOrMouse : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WaitKeyOrMouse, ReturnsTheInputThatWinsThePass) {
    const WaitCase& c = GetParam();
    test_support::StartHeadless();
    // Chosen per case before InitUserInterface runs. Without a mouse, the case's Press(1) must
    // leave MouseState.count at zero.
    platform::TheMachine.mouse.installed = c.mouseInstalled;
    textui::InitUserInterface();
    c.before();
    // With a mouse, the first pass begins with the third query, after the two
    // discarding press queries; without one, with the first.
    textui_test::InstallInjector({.atQuery = c.mouseInstalled ? 3 : 1, .deliver = c.inPass});
    EXPECT_EQ(textui::WaitKeyOrMouse(c.wait, c.leftKey, c.rightKey), c.expected);
    EXPECT_EQ(!keyboard::QueueEmpty(), c.keysLeft);
    // An extended key makes the call return 0 with its scan code still queued, so the next ReadKey
    // gives the 72 that PushExtended put there.
    if (c.expected == 0) {
        EXPECT_EQ(keyboard::ReadKey(), 72);
    }
    if (!c.mouseInstalled) {
        EXPECT_EQ(textui::MouseState.count, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Input, WaitKeyOrMouse, ::testing::ValuesIn(WaitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// vertical and horizontal choose which mouse steps count. A move of 5 units up or down, or 9
// sideways, gives 252, 253, 250 or 251 and puts the mouse back at 312, 96. A shorter move leaves
// it where it went, so 96 - 4 = 92.
struct PollCase {
    const char* name;
    const char* script;
    bool vertical, horizontal;
    uint8_t expected;
    int mouseX, mouseY;  // where the mouse is afterwards
};
void PrintTo(const PollCase& c, std::ostream* os) {
    *os << c.name;
}

// Keys come back upper-cased here, unlike in WaitKeyOrMouse. With both directions on, the sideways
// step is returned instead of the vertical one.
const PollCase PollCases[] = {
    {"FiveUnitsUpIsAStep", "move 0 -5", true, false, 252, 312, 96},
    {"FiveUnitsDownIsAStep", "move 0 5", true, false, 253, 312, 96},
    {"FourUnitsIsNoStep", "move 0 -4\nkey Enter", true, false, 13, 312, 92},
    {"NineUnitsRightIsAStep", "move 9 0", false, true, 250, 312, 96},
    {"NineUnitsLeftIsAStep", "move -9 0", false, true, 251, 312, 96},
    {"EightUnitsSidewaysIsNoStep", "move 8 0\nkey a", false, true, 'A', 320, 96},
    {"SidewaysIgnoredInAVerticalMenu", "move 9 0\nkey Esc", true, false, 27, 321, 96},
    {"SidewaysStepOverridesVertical", "move 9 -5", true, true, 250, 312, 96},
    {"LeftReleaseIsEnter", "click left", true, true, 13, 312, 96},
    {"RightReleaseIsEsc", "click right", true, true, 27, 312, 96},
    {"PressWithoutReleaseIsNothing", "press right\nkey x", true, true, 'X', 312, 96},
};

class MenuPoll : public ::testing::TestWithParam<PollCase> {};

TEST_P(MenuPoll, TurnsInputIntoOneCode) {
    const PollCase& c = GetParam();
    test_support::StartHeadless(c.script);
    textui::InitUserInterface();
    // PrepareMenuInput comes before MenuInput, so anything from before it is forgotten, as the
    // MenuPollStart test below shows.
    textui::PrepareMenuInput();
    EXPECT_EQ(textui::MenuInput(c.vertical, c.horizontal), c.expected);
    EXPECT_EQ(platform::TheMachine.mouse.x, c.mouseX);
    EXPECT_EQ(platform::TheMachine.mouse.y, c.mouseY);
}

INSTANTIATE_TEST_SUITE_P(Input, MenuPoll, ::testing::ValuesIn(PollCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The right click before PrepareMenuInput would read as Esc. It is forgotten, so the scripted z
// arrives, upper-cased, as Z.
TEST(MenuPollStart, ForgetsAClickMadeBeforeTheMenuOpened) {
    test_support::StartHeadless("key z");
    textui::InitUserInterface();
    mouse::Press(1);
    mouse::Release(1);
    textui::PrepareMenuInput();
    EXPECT_EQ(textui::MenuInput(true, true), 'Z');
}

TEST(MenuPollStart, AKeyInTheSamePassWinsOverAStep) {
    test_support::StartHeadless();
    textui::InitUserInterface();
    textui::PrepareMenuInput();
    // Queries: the mouse put to the middle, then the pass from its first release query.
    textui_test::InstallInjector({.atQuery = 2, .deliver = [] {
                                      // A 5-unit step up and a key arrive in one pass, and the
                                      // key's code is what MenuInput returns.
                                      mouse::Move(0, -5);
                                      keyboard::PushCharacter('q');
                                  }});
    EXPECT_EQ(textui::MenuInput(true, true), 'Q');
    // The step was taken, and put the mouse back, before the key overrode it.
    EXPECT_EQ(platform::TheMachine.mouse.y, 96);
}

}  // namespace
