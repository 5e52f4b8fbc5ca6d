// The headless script: its lines, and when its events reach the program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "frontends/headless.h"
#include "machine/display.h"
#include "machine/dos.h"
#include "machine/frontend.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/mouse.h"
#include "machine/printer.h"
#include "machine/speaker.h"
#include "machine/text_screen.h"
#include "machine/video.h"
#include "tests/support/machine_fixture.h"

namespace {

using platform::QueryRunToWait;
using platform::TheMachine;
using platform::headless::Event;
using platform::headless::EventKind;

// One event as a short line, so whole scripts compare as lists of lines.
std::string Describe(const Event& e) {
    std::ostringstream out;
    // The switch has no default, so a kind it does not list yields only the line suffix added
    // below.
    switch (e.kind) {
        case EventKind::Key:
            // The casts print the character and scan code as numbers, so Enter reads as 13/28
            // whatever type the fields have.
            out << "key " << int(e.character) << "/" << int(e.scan);
            break;
        case EventKind::Press:
            out << "press " << e.button;
            break;
        case EventKind::Release:
            out << "release " << e.button;
            break;
        case EventKind::Move:
            out << "move " << e.dx << "," << e.dy;
            break;
        case EventKind::Wait:
            out << "wait " << e.seconds;
            break;
        case EventKind::DumpText:
            out << "text " << e.file;
            break;
        case EventKind::DumpAttributes:
            out << "attributes " << e.file;
            break;
        case EventKind::DumpScreen:
            out << "screen " << e.file;
            break;
        case EventKind::DumpPrinter:
            out << "printer " << e.file;
            break;
    }
    out << " @" << e.line;
    return out.str();
}

std::vector<std::string> Parsed(const std::string& script) {
    std::vector<Event> events;
    std::string error;
    // A failed parse records the error as a test failure but still returns whatever events were
    // filled, so the caller's comparison fails too.
    EXPECT_TRUE(platform::headless::ParseScript(script, events, error)) << error;
    std::vector<std::string> lines;
    for (const Event& e : events) lines.push_back(Describe(e));
    return lines;
}

struct KeyCase {
    const char* name;
    int character;
    int scan;
};

TEST(ScriptParsing, EveryKeyName) {
    // Names without a character, such as the arrows, function keys and Alt combinations, give
    // character 0 and a scan code; a shifted key keeps its key's scan code, as A and a both give
    // 30; the UTF-8 letter gives its code page 437 byte with scan code 0.
    const KeyCase cases[] = {
        {"Enter", 13, 28}, {"Esc", 27, 1},        {"Space", 32, 57}, {"Backspace", 8, 14},
        {"Tab", 9, 15},    {"Up", 0, 72},         {"Down", 0, 80},   {"Left", 0, 75},
        {"Right", 0, 77},  {"Home", 0, 71},       {"End", 0, 79},    {"PgUp", 0, 73},
        {"PgDn", 0, 81},   {"Ins", 0, 82},        {"Del", 0, 83},    {"F1", 0, 59},
        {"F2", 0, 60},     {"F3", 0, 61},         {"F4", 0, 62},     {"F5", 0, 63},
        {"F6", 0, 64},     {"F7", 0, 65},         {"F8", 0, 66},     {"F9", 0, 67},
        {"F10", 0, 68},    {"Alt+X", 0, 45},      {"Alt+q", 0, 16},  {"Alt+D", 0, 32},
        {"a", 97, 30},     {"A", 65, 30},         {"1", 49, 2},      {"#", 35, 4},
        {"/", 47, 53},     {"\xC3\xBC", 0x81, 0},  // ü, code page 437 byte 81h
    };
    for (const KeyCase& c : cases) {
        // Each name is parsed as a one-line script, so every event must carry the suffix @1.
        const std::string expected =
            "key " + std::to_string(c.character) + "/" + std::to_string(c.scan) + " @1";
        EXPECT_EQ(Parsed(std::string("key ") + c.name), std::vector<std::string>{expected})
            << c.name;
    }
}

struct ScriptCase {
    const char* script;
    std::vector<std::string> events;
};

TEST(ScriptParsing, LinesBecomeEvents) {
    const ScriptCase cases[] = {
        {"type Hi!", {"key 72/35 @1", "key 105/23 @1", "key 33/2 @1"}},
        // The text is the rest of the line, blanks and '#' included.
        {"type a #b", {"key 97/30 @1", "key 32/57 @1", "key 35/4 @1", "key 98/48 @1"}},
        {"click left", {"press 0 @1", "release 0 @1"}},
        {"click right", {"press 1 @1", "release 1 @1"}},
        {"press right\nrelease left", {"press 1 @1", "release 0 @2"}},
        {"move -5 12", {"move -5,12 @1"}},
        {"wait 2.5\nwait 0\nwait 10", {"wait 2.5 @1", "wait 0 @2", "wait 10 @3"}},
        {"dump text a.txt\ndump attributes b.hex\ndump screen c.png\ndump printer d.pcl",
         {"text a.txt @1", "attributes b.hex @2", "screen c.png @3", "printer d.pcl @4"}},
        {"# a comment\n\n   \n  key Enter   # confirm\nkey Esc\n", {"key 13/28 @4", "key 27/1 @5"}},
        {"key a\r\nmove 1 2\r\n", {"key 97/30 @1", "move 1,2 @2"}},
        {"key #", {"key 35/4 @1"}},
        {"", {}},
    };
    for (const ScriptCase& c : cases) EXPECT_EQ(Parsed(c.script), c.events) << c.script;
}

TEST(ScriptParsing, BadLinesAreNamed) {
    const std::pair<const char*, const char*> cases[] = {
        {"key Foo", "script line 1: unknown key 'Foo'"},
        {"key a\n\njump 3", "script line 3: unknown verb 'jump'"},
        {"key", "script line 1: missing argument after 'key'"},
        {"key a\nmove 3", "script line 2: missing argument after 'move'"},
        {"wait", "script line 1: missing argument after 'wait'"},
        {"dump text", "script line 1: missing argument after 'dump'"},
        {"type", "script line 1: missing text after 'type'"},
        {"wait soon", "script line 1: bad number 'soon'"},
        {"wait -1", "script line 1: bad number '-1'"},
        {"wait 1e3", "script line 1: bad number '1e3'"},
        {"wait 1.2.3", "script line 1: bad number '1.2.3'"},
        {"move 1 x", "script line 1: bad number 'x'"},
        {"move 1.5 2", "script line 1: bad number '1.5'"},
        {"click middle", "script line 1: unknown button 'middle'"},
        {"press", "script line 1: missing argument after 'press'"},
        {"dump video x.png", "script line 1: unknown dump 'video'"},
        {"key a b", "script line 1: unexpected 'b'"},
        {"key Alt+1", "script line 1: unknown key 'Alt+1'"},
        {"key F11", "script line 1: unknown key 'F11'"},
        {"type \xE2\x82\xAC", "script line 1: no key types '\xE2\x82\xAC'"},  // €
    };
    for (const auto& [script, message] : cases) {
        std::vector<Event> events;
        std::string error;
        EXPECT_FALSE(platform::headless::ParseScript(script, events, error)) << script;
        EXPECT_EQ(error, message) << script;
    }
}

// ---- Timing ---------------------------------------------------------------

// Keyboard queries until a key is waiting; gives up after `limit`.
int QueriesUntilKey(int limit = 1000) {
    // The count starts at 1, so a key found on the first query returns 1.
    for (int n = 1; n <= limit; ++n) {
        if (platform::keyboard::KeyWaiting()) return n;
    }
    return -1;
}

void Queries(int count) {
    // The answers are dropped; only the number of keyboard queries matters to these tests.
    for (int i = 0; i < count; ++i) platform::keyboard::KeyWaiting();
}

TEST(ScriptTiming, KeyArrivesAfterARunOfQueries) {
    test_support::StartHeadless("key a");
    // The key is held back until QueryRunToWait keyboard queries come in a row, the point at which
    // the program counts as waiting, so it shows on exactly that query.
    EXPECT_EQ(QueriesUntilKey(), int(QueryRunToWait));
    EXPECT_EQ(platform::keyboard::ReadKey(), 'a');
}

TEST(ScriptTiming, OtherDeviceAccessRestartsTheRun) {
    test_support::StartHeadless("key a\nkey b");
    // One query short of a wait, a video write breaks the run, so a full run of queries is needed
    // again before a arrives.
    Queries(QueryRunToWait - 1);
    platform::video::WriteByte(0, 1);
    EXPECT_EQ(QueriesUntilKey(), int(QueryRunToWait));
    EXPECT_EQ(platform::keyboard::ReadKey(), 'a');

    const std::array<uint8_t, 4> contents{1, 2, 3, 4};
    platform::dos::AddMemoryFile("RUN.BIN", contents);
    const platform::dos::Handle handle = platform::dos::Open("RUN.BIN");
    ASSERT_NE(handle, platform::dos::NoHandle);
    // A DOS file read has the same effect on the run that delivers b.
    Queries(QueryRunToWait - 1);
    std::array<uint8_t, 2> buffer{};
    platform::dos::Read(handle, buffer);
    EXPECT_EQ(QueriesUntilKey(), int(QueryRunToWait));
    platform::dos::ClearMemoryFiles();
}

TEST(ScriptTiming, TypeGivesOneKeyPerWait) {
    test_support::StartHeadless("type ab");
    EXPECT_EQ(QueriesUntilKey(), int(QueryRunToWait));
    // One wait puts only the first typed character in the keyboard queue.
    EXPECT_EQ(TheMachine.keyboard.count, 1);
    EXPECT_EQ(platform::keyboard::ReadKey(), 'a');
    EXPECT_FALSE(platform::keyboard::KeyWaiting());
    // The KeyWaiting check above already counted as the first query of the next run, so b comes
    // one query sooner.
    EXPECT_EQ(QueriesUntilKey(), int(QueryRunToWait) - 1);
    EXPECT_EQ(platform::keyboard::ReadKey(), 'b');
}

TEST(ScriptTiming, ExtendedKeyReadsAsZeroThenScan) {
    // No queries come before the reads here and ReadKey still gets the key; an extended key reads
    // as 0 first, then its scan code, 61 for F3.
    test_support::StartHeadless("key F3");
    EXPECT_EQ(platform::keyboard::ReadKey(), 0);
    EXPECT_EQ(platform::keyboard::ReadKey(), 61);
}

TEST(ScriptTiming, WaitingMovesTheVirtualClock) {
    test_support::StartHeadless("wait 2.5\nkey a");
    EXPECT_TRUE(TheMachine.clock.isVirtual);
    const uint64_t start = TheMachine.clock.virtualMicros;
    // Queries that stop short of a full run leave the virtual clock where it was.
    Queries(QueryRunToWait - 1);
    EXPECT_EQ(TheMachine.clock.virtualMicros, start) << "a busy program is not waiting";
    EXPECT_EQ(platform::keyboard::ReadKey(), 'a');
    // Two waits of a millisecond each, and the script's two and a half seconds.
    EXPECT_EQ(TheMachine.clock.virtualMicros, start + 2'502'000);
}

TEST(ScriptTiming, DelaysPassInVirtualTime) {
    test_support::StartHeadless();
    const uint64_t start = TheMachine.clock.virtualMicros;
    // Delay takes milliseconds: 250 advances the virtual clock by 250,000 microseconds, with no
    // script needed.
    platform::speaker::Delay(250);
    EXPECT_EQ(TheMachine.clock.virtualMicros, start + 250'000);
}

TEST(ScriptTiming, MouseEventsArriveOnePerWait) {
    test_support::StartHeadless("move 30 -4\nclick left");
    TheMachine.mouse.x = 100;
    TheMachine.mouse.y = 50;
    // The move comes with the first wait: 100 + 30 = 130 and 50 - 4 = 46, and no press has been
    // counted yet.
    Queries(QueryRunToWait);
    EXPECT_EQ(TheMachine.mouse.x, 130);
    EXPECT_EQ(TheMachine.mouse.y, 46);
    EXPECT_EQ(TheMachine.mouse.counters[0].presses, 0);
    // The click was split into a press and a release, each needing a wait of its own; buttons
    // reads 1 while the left button is down.
    Queries(QueryRunToWait);
    EXPECT_EQ(TheMachine.mouse.buttons, 1);
    Queries(QueryRunToWait);
    EXPECT_EQ(TheMachine.mouse.buttons, 0);
    EXPECT_EQ(TheMachine.mouse.counters[0].presses, 1);
    EXPECT_EQ(TheMachine.mouse.counters[0].releases, 1);
}

TEST(ScriptTiming, UsedUpScriptEndsTheRun) {
    test_support::StartHeadless("key a");
    EXPECT_EQ(platform::keyboard::ReadKey(), 'a');
    // Once the script has given every event, the next wait throws ScriptEnded instead of
    // returning.
    EXPECT_THROW(platform::keyboard::ReadKey(), test_support::ScriptEnded);

    test_support::StartHeadless();
    // With an empty script the throw comes on the query that completes the first run.
    Queries(QueryRunToWait - 1);
    EXPECT_THROW(platform::keyboard::KeyWaiting(), test_support::ScriptEnded);
}

// ---- Dumps ----------------------------------------------------------------

class ScriptDumps : public testing::Test {
protected:
    void SetUp() override {
        // The folder name carries the process id, so test processes running side by side keep
        // their dumps apart; TearDown removes the folder with everything in it.
        directory = std::filesystem::temp_directory_path() /
                    ("kavelo-script-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(directory);
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    // Starts the script with dump paths relative to the test's directory.
    void Start(const std::string& script) {
        // StartHeadless without a script sets up the machine first; the parsed events are then
        // started with the folder as the base for relative dump paths.
        test_support::StartHeadless();
        std::vector<Event> events;
        std::string error;
        ASSERT_TRUE(platform::headless::ParseScript(script, events, error)) << error;
        platform::headless::Start(std::move(events), directory.string());
    }

    std::string Read(const std::string& name) {
        // Reads the file as raw bytes; a file that does not exist reads as an empty string.
        std::ifstream in(directory / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path directory;
};

TEST_F(ScriptDumps, DumpsAreTakenAtTheWaitBeforeTheEvent) {
    Start("dump text before.txt\ndump attributes before.hex\nkey x\ndump text after.txt");
    platform::text::GotoXY(1, 1);
    platform::text::WriteText("Hello");
    // Dumps are written at the wait, so one query short of it there is no file yet.
    Queries(QueryRunToWait - 1);
    EXPECT_FALSE(std::filesystem::exists(directory / "before.txt"));
    Queries(1);
    // Both dumps equal what the text and attribute dumps give at this moment, before x is
    // delivered.
    EXPECT_EQ(Read("before.txt"), platform::TextDump());
    EXPECT_EQ(Read("before.hex"), platform::AttributeDump());
    EXPECT_EQ(Read("before.txt").substr(0, 6), "Hello ");
    EXPECT_EQ(platform::keyboard::ReadKey(), 'x');

    platform::text::WriteText("!");
    // The last dump waits for the next wait; that same wait then finds the script used up and
    // throws, after the file is written.
    EXPECT_THROW(Queries(QueryRunToWait), test_support::ScriptEnded);
    EXPECT_EQ(Read("after.txt").substr(0, 7), "Hello! ");
}

TEST_F(ScriptDumps, ScreenAndPrinterDumps) {
    Start("dump screen screen.png\ndump printer out.pcl\nkey a");
    const std::array<uint8_t, 3> bytes{0x1B, 'E', 0};
    // Three bytes, the zero included, go to the printer before the wait, so the dump must hold all
    // three.
    platform::printer::Write(bytes);
    Queries(QueryRunToWait);
    const std::string png = Read("screen.png");
    ASSERT_GE(png.size(), 24u);
    // Bytes 1 to 3 of every PNG file's signature spell PNG.
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // IHDR: width and height as big-endian 32-bit numbers at bytes 16 and 20.
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x02\x80\0\0\x01\x90", 8));  // 640x400
    const auto& written = platform::printer::Written();
    EXPECT_EQ(Read("out.pcl"), std::string(written.begin(), written.end()));
}

// An error in the middle of the run, not a bad setting found at the start.
TEST_F(ScriptDumps, UnwritableDumpEndsWithExitCode1) {
    // The folder does not exist, so writing the dump fails at the first wait.
    Start("dump text missing-folder/x.txt");
    // EXPECT_EXIT runs the queries in a child process, which must exit with code 1 and print the
    // script line and the path.
    EXPECT_EXIT(Queries(QueryRunToWait), testing::ExitedWithCode(1),
                "script line 1: cannot write the dump .*missing-folder/x.txt");
}

}  // namespace
