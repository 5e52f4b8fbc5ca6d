// The headless frontend: a script stands in for the person at the keyboard,
// and the clock is virtual, so the same script always gives the same run.
#include "frontends/headless.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <utility>

#include "machine/codepage437.h"
#include "machine/display.h"
#include "machine/dos.h"
#include "machine/frontend.h"
#include "machine/host_picture.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/mouse.h"
#include "machine/printer.h"
#include "machine/program_hooks.h"
#include "machine/settings.h"

namespace platform::headless {

namespace {

// ---- Parsing --------------------------------------------------------------

struct NamedKey {
    std::string_view name;
    uint8_t character;
    uint8_t scan;
};

// Keys with character 0 send only a scan code. F2 to F10 take the scan codes that follow F1 in
// order.
constexpr std::array<NamedKey, 25> NamedKeys{{
    {"Enter", 13, 28},
    {"Esc", 27, 1},
    {"Space", 32, 57},
    {"Backspace", 8, 14},
    {"Tab", 9, 15},
    {"Up", 0, keyboard::ScanUp},
    {"Down", 0, keyboard::ScanDown},
    {"Left", 0, keyboard::ScanLeft},
    {"Right", 0, keyboard::ScanRight},
    {"Home", 0, keyboard::ScanHome},
    {"End", 0, keyboard::ScanEnd},
    {"PgUp", 0, keyboard::ScanPageUp},
    {"PgDn", 0, keyboard::ScanPageDown},
    {"Ins", 0, keyboard::ScanInsert},
    {"Del", 0, keyboard::ScanDelete},
    {"F1", 0, keyboard::ScanF1},
    {"F2", 0, keyboard::ScanF1 + 1},
    {"F3", 0, keyboard::ScanF1 + 2},
    {"F4", 0, keyboard::ScanF1 + 3},
    {"F5", 0, keyboard::ScanF1 + 4},
    {"F6", 0, keyboard::ScanF1 + 5},
    {"F7", 0, keyboard::ScanF1 + 6},
    {"F8", 0, keyboard::ScanF1 + 7},
    {"F9", 0, keyboard::ScanF1 + 8},
    {"F10", 0, keyboard::ScanF1 + 9},
}};

// Longest wait a line may ask for; keeps the clock far from overflowing.
constexpr double MaxWaitSeconds = 1e7;
// Bound on each coordinate of a `move` line, in either direction.
constexpr int MaxMove = 32767;

// Compares ASCII letters only, ignoring case. Any other byte must match exactly.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The next UTF-8 character of `text` at `pos`; false on a malformed one.
bool NextCharacter(std::string_view text, std::size_t& pos, char32_t& ch) {
    // Needs pos < text.size(). A continuation byte (0x80 to 0xBF) in lead position gives length 0
    // and fails.
    const auto lead = static_cast<uint8_t>(text[pos]);
    const int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || pos + length > text.size()) return false;
    // Keeps the lead byte's payload bits. For "é" (0xC3 0xA9): 0xC3 & 0x1F = 0x03, then (0x03 <<
    // 6) | 0x29 = 0xE9.
    ch = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<uint8_t>(text[pos + i]);
        if ((next & 0xC0) != 0x80) return false;
        ch = ch << 6 | (next & 0x3F);
    }
    pos += length;
    return true;
}

// A character typed as itself: its code page 437 byte and the scan code of
// the key that types it.
bool CharacterKey(char32_t ch, Event& event) {
    uint8_t byte = 0;
    // A tab is taken as byte 9 directly, rather than looked up in code page 437.
    if (ch == '\t') {
        byte = 9;
    } else if (!UnicodeToCodePage437(ch, byte)) {
        return false;
    }
    event.character = byte;
    event.scan = keyboard::ScanCodeOf(byte);
    return true;
}

bool NamedKeyEvent(std::string_view name, Event& event) {
    std::size_t pos = 0;
    char32_t ch = 0;
    // A name of exactly one character types that character, so `key a` types 'a' and never looks
    // in the table. Longer names are matched without regard to case.
    if (NextCharacter(name, pos, ch) && pos == name.size()) return CharacterKey(ch, event);
    for (const NamedKey& key : NamedKeys) {
        if (SameIgnoringCase(name, key.name)) {
            event.character = key.character;
            event.scan = key.scan;
            return true;
        }
    }
    // Five characters such as "Alt+x": no character, only the scan code for Alt with that key. It
    // fails when AltScanCode returns 0.
    if (name.size() == 5 && SameIgnoringCase(name.substr(0, 4), "Alt+")) {
        event.character = 0;
        event.scan = keyboard::AltScanCode(name[4]);
        return event.scan != 0;
    }
    return false;
}

bool ParseInteger(std::string_view word, int& value) {
    // The whole word must be a decimal integer within ±MaxMove. Trailing text such as "12px"
    // fails.
    const auto [end, status] = std::from_chars(word.data(), word.data() + word.size(), value);
    return status == std::errc() && end == word.data() + word.size() && value >= -MaxMove &&
           value <= MaxMove;
}

bool ParseSeconds(std::string_view word, double& seconds) {
    return ParsePlainDecimal(word, seconds) && seconds <= MaxWaitSeconds;
}

bool ParseButton(std::string_view word, int& button) {
    if (word == "left" || word == "right") {
        button = word == "left" ? 0 : 1;
        return true;
    }
    return false;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The words of a line's arguments, up to a word that starts a comment. The
// first argument of `key` is always a key name, so `key #` types '#'.
std::vector<std::string_view> Arguments(std::string_view rest, bool firstIsLiteral) {
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    while (true) {
        while (pos < rest.size() && IsBlank(rest[pos])) ++pos;
        if (pos == rest.size()) break;
        std::size_t end = pos;
        while (end < rest.size() && !IsBlank(rest[end])) ++end;
        const std::string_view word = rest.substr(pos, end - pos);
        // Only a word that starts with '#' begins a comment. A '#' inside a word, as in "a#b", is
        // kept.
        if (word[0] == '#' && !(firstIsLiteral && words.empty())) break;
        words.push_back(word);
        pos = end;
    }
    return words;
}

struct LineParser {
    // Number of the current line, counted from 1 by ParseScript. The events and the error belong
    // to the caller.
    int line = 0;
    std::vector<Event>& events;
    std::string& error;

    bool Fail(const std::string& message) {
        error = "script line " + std::to_string(line) + ": " + message;
        return false;
    }
    // Appends the event before its arguments are checked. After a failure the half-filled event
    // remains, and ParseScript then clears all events.
    Event& Add(EventKind kind) {
        Event& event = events.emplace_back();
        event.kind = kind;
        event.line = line;
        return event;
    }

    bool Type(std::string_view text) {
        if (text.empty()) return Fail("missing text after 'type'");
        for (std::size_t pos = 0; pos < text.size();) {
            const std::size_t start = pos;
            char32_t ch = 0;
            if (!NextCharacter(text, pos, ch)) return Fail("text is not UTF-8");
            // Each UTF-8 character becomes one key event. The error quotes that character's own
            // bytes.
            if (!CharacterKey(ch, Add(EventKind::Key))) {
                return Fail("no key types '" + std::string(text.substr(start, pos - start)) + "'");
            }
        }
        return true;
    }

    bool Key(std::string_view name) {
        Event& event = Add(EventKind::Key);
        return NamedKeyEvent(name, event) || Fail("unknown key '" + std::string(name) + "'");
    }

    bool Button(std::string_view verb, std::string_view word) {
        int button = 0;
        if (!ParseButton(word, button)) return Fail("unknown button '" + std::string(word) + "'");
        // `click` gives a press and then a release, while `press` and `release` give only one
        // event each.
        if (verb != "release") Add(EventKind::Press).button = button;
        if (verb != "press") Add(EventKind::Release).button = button;
        return true;
    }

    bool Move(std::string_view x, std::string_view y) {
        Event& event = Add(EventKind::Move);
        if (!ParseInteger(x, event.dx)) return Fail("bad number '" + std::string(x) + "'");
        if (!ParseInteger(y, event.dy)) return Fail("bad number '" + std::string(y) + "'");
        return true;
    }

    // Wait lengths are in seconds and capped at MaxWaitSeconds. Whether a value is allowed at all
    // is up to ParsePlainDecimal.
    bool Wait(std::string_view word) {
        Event& event = Add(EventKind::Wait);
        return ParseSeconds(word, event.seconds) || Fail("bad number '" + std::string(word) + "'");
    }

    bool Dump(std::string_view what, std::string_view file) {
        constexpr std::array<std::pair<std::string_view, EventKind>, 4> Kinds{{
            {"text", EventKind::DumpText},
            {"attributes", EventKind::DumpAttributes},
            {"screen", EventKind::DumpScreen},
            {"printer", EventKind::DumpPrinter},
        }};
        for (const auto& [name, kind] : Kinds) {
            if (what == name) {
                // The path is kept as written and resolved against the base directory only when
                // the dump is taken.
                Add(kind).file = std::string(file);
                return true;
            }
        }
        return Fail("unknown dump '" + std::string(what) + "'");
    }

    bool Parse(std::string_view text);
};

bool LineParser::Parse(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && IsBlank(text[start])) ++start;
    // Blank lines and lines whose first word starts with '#' add no events.
    if (start == text.size() || text[start] == '#') return true;
    std::size_t verbEnd = start;
    while (verbEnd < text.size() && !IsBlank(text[verbEnd])) ++verbEnd;
    const std::string_view verb = text.substr(start, verbEnd - start);
    const std::string_view rest = text.substr(verbEnd);
    // The text of `type` is the whole rest of the line after one blank, '#' included.
    if (verb == "type") return Type(rest.empty() ? rest : rest.substr(1));

    constexpr std::array<std::pair<std::string_view, std::size_t>, 7> ArgumentCounts{{
        {"key", 1},
        {"click", 1},
        {"press", 1},
        {"release", 1},
        {"move", 2},
        {"wait", 1},
        {"dump", 2},
    }};
    const auto* found = std::find_if(ArgumentCounts.begin(), ArgumentCounts.end(),
                                     [&](const auto& entry) { return entry.first == verb; });
    if (found == ArgumentCounts.end()) return Fail("unknown verb '" + std::string(verb) + "'");
    const std::size_t wanted = found->second;
    // Each verb takes an exact number of words. An extra word is an error unless it starts a
    // comment.
    const std::vector<std::string_view> words = Arguments(rest, verb == "key");
    if (words.size() < wanted) return Fail("missing argument after '" + std::string(verb) + "'");
    if (words.size() > wanted) return Fail("unexpected '" + std::string(words[wanted]) + "'");
    if (verb == "key") return Key(words[0]);
    if (verb == "move") return Move(words[0], words[1]);
    if (verb == "wait") return Wait(words[0]);
    if (verb == "dump") return Dump(words[0], words[1]);
    // Only click, press and release are left by this point.
    return Button(verb, words[0]);
}

// ---- Running the script ---------------------------------------------------

struct Script {
    std::vector<Event> events;
    // Index of the next event to deliver. Dumps advance it too.
    std::size_t next = 0;
    std::string baseDirectory;
    // A `wait` line that a wait of the program with an earlier deadline has
    // begun: the clock time it ends at.
    bool waitBegun = false;
    uint64_t waitEnd = 0;
};

// The single script that Start installs.
Script TheScript;

bool IsDump(EventKind kind) {
    return kind == EventKind::DumpText || kind == EventKind::DumpAttributes ||
           kind == EventKind::DumpScreen || kind == EventKind::DumpPrinter;
}

std::string ResolvePath(const std::string& file) {
    const std::filesystem::path path(file);
    if (path.is_absolute()) return file;
    return (std::filesystem::path(TheScript.baseDirectory) / path).string();
}

bool WriteFile(const std::string& path, std::span<const uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    // The stream's state after closing reflects a failed open, write or close alike.
    return static_cast<bool>(out);
}

bool WriteText(const std::string& path, const std::string& text) {
    return WriteFile(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// The full view's canvas itself when it is shown (a view with no canvas as
// one transparent pixel), otherwise what the display shows.
bool DumpScreen(const std::string& path) {
    const HostPicture& view = TheMachine.hostPicture;
    if (view.shown) {
        if (view.pixels != nullptr) return WriteRgbaPng(path, view.pixels, view.width, view.height);
        constexpr std::array<uint8_t, 4> Nothing{};
        return WriteRgbaPng(path, Nothing.data(), 1, 1);
    }
    RgbImage image;
    RenderDisplay(image, true, false);
    return WritePng(path, image);
}

bool WriteDump(const Event& event, const std::string& path) {
    switch (event.kind) {
        case EventKind::DumpText:
            return WriteText(path, TextDump());
        case EventKind::DumpAttributes:
            return WriteText(path, AttributeDump());
        case EventKind::DumpScreen:
            return DumpScreen(path);
        default:
            return WriteFile(path, printer::Written());
    }
}

// A dump that cannot be written would leave the run unchecked: it ends the
// program on an error.
void TakeDump(const Event& event) {
    const std::string path = ResolvePath(event.file);
    // Cleared first, so the reason is added only when the failing write set errno.
    errno = 0;
    if (WriteDump(event, path)) return;
    const int cause = errno;
    std::string message =
        "script line " + std::to_string(event.line) + ": cannot write the dump " + path;
    if (cause != 0) message += std::string(": ") + std::strerror(cause);
    dos::EndProgramOnError(message);
}

uint64_t WaitEnd(const Event& event) {
    // A wait that has already begun keeps its stored end and is not measured again from the clock,
    // which has moved since. Otherwise the end is now plus the seconds rounded to microseconds,
    // for example 0.25 s gives +250000.
    if (TheScript.waitBegun) return TheScript.waitEnd;
    return TheMachine.clock.virtualMicros + static_cast<uint64_t>(event.seconds * 1e6 + 0.5);
}

void Deliver(const Event& event) {
    switch (event.kind) {
        case EventKind::Key:
            keyboard::PushKey(event.character, event.scan);
            break;
        case EventKind::Press:
            mouse::Press(event.button);
            break;
        case EventKind::Release:
            mouse::Release(event.button);
            break;
        case EventKind::Move:
            mouse::Move(event.dx, event.dy);
            break;
        case EventKind::Wait:
            // A `wait` sets the clock to its end, even when that end was stored across earlier
            // sleeps, and then clears the stored wait.
            TheMachine.clock.virtualMicros = WaitEnd(event);
            TheScript.waitBegun = false;
            break;
        // Dumps are not delivered here; TakeDumps takes them first.
        default:
            break;
    }
}

void TakeDumps() {
    Script& script = TheScript;
    // Takes every dump at the head of the script together, so each one sees the machine as it is
    // while the program waits, before the next input changes it.
    while (script.next < script.events.size() && IsDump(script.events[script.next].kind)) {
        TakeDump(script.events[script.next++]);
    }
}

void ScriptUsedUp() {
    if (const auto usedUp = InstalledHooks().scriptUsedUp) {
        usedUp();
        return;
    }
    RequestClose();
}

// Called after each keyboard, mouse or clock query; acts only once the run of
// queries shows that the program is waiting for input.
void InputQuery() {
    if (!ProgramIsWaiting()) return;
    // Each waiting query moves the virtual clock by 1 ms.
    TheMachine.clock.virtualMicros += 1000;
    Script& script = TheScript;
    TakeDumps();
    // The program must wait afresh before it gets the next event.
    TheMachine.activity.queryRun = 0;
    if (script.next < script.events.size()) {
        Deliver(script.events[script.next++]);
        return;
    }
    ScriptUsedUp();
}

// The program sleeps until input or its deadline: the clock goes to the
// deadline, unless the next line comes first. A `wait` line ends at its own
// time however many such sleeps it spans, so that a script sees exactly what
// is due at the time it waited for.
void WaitForInput(uint64_t deadlineMicros) {
    Script& script = TheScript;
    TheMachine.activity.queryRun = 0;
    TakeDumps();
    // Dumps at the end of the script have already been taken, so only then is the script used up.
    if (script.next == script.events.size()) {
        ScriptUsedUp();
        return;
    }
    const Event& event = script.events[script.next];
    // The wait outlasts this sleep: its end is stored, the clock goes to the sleep's deadline
    // (never backwards) and the wait stays next. For example, a 2 s wait from 0 met by sleeps
    // until 0.5 s leaves the clock at 0.5 s, and a sleep whose deadline reaches 2 s delivers it,
    // setting the clock to exactly 2 s.
    if (event.kind == EventKind::Wait && WaitEnd(event) > deadlineMicros) {
        script.waitEnd = WaitEnd(event);
        script.waitBegun = true;
        auto& clock = TheMachine.clock.virtualMicros;
        clock = std::max(clock, deadlineMicros);
        return;
    }
    // Otherwise the input comes before the deadline: it is delivered and the clock is not moved.
    Deliver(script.events[script.next++]);
}

void Delay(uint32_t milliseconds) {
    TheMachine.clock.virtualMicros += uint64_t{milliseconds} * 1000;
}

// Tone changes and shutdown need nothing without sound or a window.
void Nothing() {}

}  // namespace

bool ParseScript(std::string_view text, std::vector<Event>& events, std::string& error) {
    events.clear();
    LineParser parser{.line = 0, .events = events, .error = error};
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Lines may end in CRLF. A final newline adds no empty line, because the loop stops when
        // start reaches the end.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        ++parser.line;
        if (!parser.Parse(line)) {
            // A bad line leaves no events at all, so a partly parsed script never runs. Empty text
            // gives no events and success.
            events.clear();
            return false;
        }
        start = end + 1;
    }
    return true;
}

void Start(std::vector<Event> events, std::string baseDirectory) {
    TheScript.events = std::move(events);
    TheScript.next = 0;
    // Clears any wait begun by an earlier script, so a new script starts fresh.
    TheScript.waitBegun = false;
    TheScript.baseDirectory = std::move(baseDirectory);
    // No video pacing runs: time moves only through the virtual clock.
    StartFrontend(Frontend{
        .inputQuery = InputQuery,
        .paceVideo = nullptr,
        .delay = Delay,
        .waitForInput = WaitForInput,
        .toneChanged = Nothing,
        .shutdown = Nothing,
        .scripted = true,
    });
}

}  // namespace platform::headless
