// Bytes from the terminal become BIOS keys and mouse-driver events. Keys are
// matched against the terminfo entry's key sequences first, then against the
// sequences most terminals send (CSI and SS3 with xterm's modifier numbers).
// Esc followed by a key is Alt with that key; an Esc with nothing after it
// within a few milliseconds is the Esc key. The mouse reports in SGR form
// (mode 1006) with every motion (mode 1003); cell positions become relative
// driver units, since the program reads the mouse as motion.
#include <algorithm>
#include <array>
#include <charconv>

#include "frontends/terminal_internal.h"
#include "machine/codepage437.h"
#include "machine/keyboard.h"
#include "machine/mouse.h"

namespace platform::terminal {
namespace {

using namespace std::chrono_literals;

// Long enough for a sequence split over a slow link, short enough that a lone
// Esc feels immediate.
constexpr auto EscDelay = 40ms;
constexpr char Esc = '\x1b';

constexpr uint8_t EnterScan = 28;
constexpr uint8_t EscScan = 1;
constexpr uint8_t BackspaceScan = 14;
constexpr uint8_t TabScan = 15;

// CSI n ~ : the key numbered n.
struct NumberedKey {
    int number;
    uint8_t scan;
};

constexpr std::array<NumberedKey, 20> NumberedKeys{{
    {1, keyboard::ScanHome},
    {2, keyboard::ScanInsert},
    {3, keyboard::ScanDelete},
    {4, keyboard::ScanEnd},
    {5, keyboard::ScanPageUp},
    {6, keyboard::ScanPageDown},
    {7, keyboard::ScanHome},
    {8, keyboard::ScanEnd},
    {11, keyboard::ScanF1},
    {12, keyboard::ScanF1 + 1},
    {13, keyboard::ScanF1 + 2},
    {14, keyboard::ScanF1 + 3},
    {15, keyboard::ScanF1 + 4},
    {17, keyboard::ScanF1 + 5},
    {18, keyboard::ScanF1 + 6},
    {19, keyboard::ScanF1 + 7},
    {20, keyboard::ScanF1 + 8},
    {21, keyboard::ScanF1 + 9},
    {23, 133},
    {24, 134},
}};

// CSI or SS3 with a final letter: the key it names.
struct LetterKey {
    char letter;
    uint8_t scan;
};

constexpr std::array<LetterKey, 10> LetterKeys{{
    {'A', keyboard::ScanUp},
    {'B', keyboard::ScanDown},
    {'C', keyboard::ScanRight},
    {'D', keyboard::ScanLeft},
    {'H', keyboard::ScanHome},
    {'F', keyboard::ScanEnd},
    {'P', keyboard::ScanF1},
    {'Q', keyboard::ScanF1 + 1},
    {'R', keyboard::ScanF1 + 2},
    {'S', keyboard::ScanF1 + 3},
}};

struct Input {
    std::string pending;  // bytes of a sequence not yet complete
    Clock::time_point pendingSince{};
    bool pointerKnown = false;
    int pointerColumn = 0;
    int pointerRow = 0;
    double restX = 0;  // motion not yet worth a driver unit
    double restY = 0;
};

Input TheInput;

// How a sequence at the start of the bytes turned out.
constexpr std::size_t Incomplete = 0;

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl).
keyboard::Modifier ModifierOf(int parameter) {
    const int bits = std::max(parameter - 1, 0);
    if ((bits & 2) != 0) return keyboard::Modifier::Alt;
    if ((bits & 4) != 0) return keyboard::Modifier::Ctrl;
    if ((bits & 1) != 0) return keyboard::Modifier::Shift;
    return keyboard::Modifier::Plain;
}

void PushScan(uint8_t scan, int modifierParameter = 1) {
    keyboard::PushExtended(keyboard::ModifiedScanCode(scan, ModifierOf(modifierParameter)));
}

// The numbers of a CSI sequence's parameters ("1;5" gives 1 and 5); a
// missing one is 1.
std::array<int, 3> Parameters(std::string_view text) {
    std::array<int, 3> numbers{1, 1, 1};
    for (std::size_t i = 0; i < numbers.size() && !text.empty(); ++i) {
        const auto semicolon = text.find(';');
        const auto part = text.substr(0, semicolon);
        int value = 0;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (ec == std::errc() && end == part.data() + part.size()) numbers[i] = value;
        text =
            semicolon == std::string_view::npos ? std::string_view() : text.substr(semicolon + 1);
    }
    return numbers;
}

// Terminal cells become driver units so that crossing the screen (or the
// picture) crosses the driver's whole range; fractions are kept.
void MovePointer(int column, int row) {
    auto& in = TheInput;
    const CellArea area = MouseArea();
    if (in.pointerKnown && area.width > 0 && area.height > 0) {
        in.restX +=
            static_cast<double>(column - in.pointerColumn) * (mouse::MaxX() + 1) / area.width;
        in.restY += static_cast<double>(row - in.pointerRow) * (mouse::MaxY() + 1) / area.height;
        const int unitsX = static_cast<int>(in.restX);
        const int unitsY = static_cast<int>(in.restY);
        in.restX -= unitsX;
        in.restY -= unitsY;
        if (unitsX != 0 || unitsY != 0) mouse::Move(unitsX, unitsY);
    }
    in.pointerKnown = true;
    in.pointerColumn = column;
    in.pointerRow = row;
}

// SGR report: button code, column, row; M for a press or motion, m for a
// release. Bit 5 marks motion, bit 6 the wheel, which the program has no use for.
void HandleMouse(std::string_view parameters, char final) {
    const auto [code, column, row] = Parameters(parameters);
    MovePointer(column, row);
    if ((code & (32 | 64)) != 0) return;
    const int button = (code & 3) == 0 ? 0 : (code & 3) == 2 ? 1 : -1;
    if (button < 0) return;
    if (final == 'M') {
        mouse::Press(button);
    } else {
        mouse::Release(button);
    }
}

void HandleLetterKey(char letter, int modifierParameter) {
    if (letter == 'Z') {
        keyboard::PushExtended(TabScan);  // Shift+Tab
        return;
    }
    for (const auto& key : LetterKeys) {
        if (key.letter == letter) PushScan(key.scan, modifierParameter);
    }
}

// ESC [ parameters intermediates final.
std::size_t DecodeCsi(std::string_view bytes, bool final) {
    std::size_t end = 2;
    while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
    if (end >= bytes.size()) {
        if (!final) return Incomplete;
        keyboard::PushKey(27, EscScan);  // an Esc, then what followed it as keys
        return 1;
    }
    const std::string_view parameters = bytes.substr(2, end - 2);
    const char letter = bytes[end];
    if (!parameters.empty() && parameters[0] == '<' && (letter == 'M' || letter == 'm')) {
        HandleMouse(parameters.substr(1), letter);
    } else if (letter == '~') {
        const auto numbers = Parameters(parameters);
        for (const auto& key : NumberedKeys) {
            if (key.number == numbers[0]) PushScan(key.scan, numbers[1]);
        }
    } else if (parameters.empty() || (parameters[0] >= '0' && parameters[0] <= '9')) {
        HandleLetterKey(letter, Parameters(parameters)[1]);
    }
    // Anything else (a late answer to a query, a report) is dropped.
    return end + 1;
}

// ESC O letter: the keypad-transmit form of arrows, Home, End and F1 to F4.
std::size_t DecodeSs3(std::string_view bytes) {
    if (bytes.size() < 3) return Incomplete;
    if (bytes[2] == 'M') {
        keyboard::PushKey(13, EnterScan);
    } else {
        HandleLetterKey(bytes[2], 1);
    }
    return 3;
}

// ESC _ ... ST, ESC ] ... BEL or ST, ESC P ... ST: answers and strings the
// terminal sends, never keys.
std::size_t SkipString(std::string_view bytes, bool final) {
    for (std::size_t i = 2; i < bytes.size(); ++i) {
        if (bytes[i] == '\a') return i + 1;
        if (bytes[i] == Esc && i + 1 < bytes.size() && bytes[i + 1] == '\\') return i + 2;
    }
    return final ? bytes.size() : Incomplete;
}

void PushAlt(char key) {
    if (const uint8_t scan = keyboard::AltKeyScanCode(key); scan != 0) {
        keyboard::PushExtended(scan);
    }
}

// A control byte: Enter, Tab, Backspace (either byte), or Ctrl with a letter.
void PushControl(uint8_t byte) {
    if (byte == '\r') {
        keyboard::PushKey(13, EnterScan);
    } else if (byte == '\t') {
        keyboard::PushKey(9, TabScan);
    } else if (byte == 8 || byte == 127) {
        keyboard::PushKey(8, BackspaceScan);
    } else if (byte >= 1 && byte <= 26) {
        keyboard::PushKey(byte, keyboard::ScanCodeOf(static_cast<uint8_t>('a' + byte - 1)));
    }
}

// A UTF-8 character becomes its code page 437 byte (dropped without one, or
// when it is one of the code page's pictures of control codes). A lead byte
// that does not start a valid character is a meta key: Alt with the key of
// its low seven bits.
std::size_t DecodeUtf8(std::string_view bytes, bool final) {
    const auto lead = static_cast<uint8_t>(bytes[0]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
    char32_t ch = length == 1 ? 0 : lead & (0x7F >> length);
    std::size_t i = 1;
    for (; i < length && i < bytes.size(); ++i) {
        const auto next = static_cast<uint8_t>(bytes[i]);
        if ((next & 0xC0) != 0x80) break;
        ch = (ch << 6) | (next & 0x3F);
    }
    if (length > 1 && i == length) {
        uint8_t byte = 0;
        if (UnicodeToCodePage437(ch, byte) && byte >= 32) keyboard::PushCharacter(byte);
        return length;
    }
    if (length > 1 && i == bytes.size() && !final) return Incomplete;
    PushAlt(static_cast<char>(lead & 0x7F));
    return 1;
}

// A key sequence of the terminfo entry: the longest that matches; Incomplete
// when the bytes may still become one.
std::size_t DecodeTerminfoKey(std::string_view bytes, bool final) {
    const KeySequence* best = nullptr;
    bool mayGrow = false;
    for (const auto& key : Caps.keys) {
        const std::string_view sequence = key.bytes;
        if (bytes.starts_with(sequence)) {
            if (best == nullptr || sequence.size() > best->bytes.size()) best = &key;
        } else if (sequence.starts_with(bytes)) {
            mayGrow = true;
        }
    }
    if (mayGrow && !final) return Incomplete;
    if (best == nullptr) return std::string_view::npos;
    keyboard::PushKey(best->character, best->scan);
    return best->bytes.size();
}

std::size_t DecodeEscape(std::string_view bytes, bool final) {
    if (bytes.size() == 1) {
        if (!final) return Incomplete;
        keyboard::PushKey(27, EscScan);
        return 1;
    }
    switch (bytes[1]) {
        case '[':
            return DecodeCsi(bytes, final);
        case 'O':
            if (bytes.size() >= 3 || !final) return DecodeSs3(bytes);
            PushAlt('o');
            return 2;
        case '_':
        case ']':
        case 'P':
            return SkipString(bytes, final);
        case Esc:
            keyboard::PushKey(27, EscScan);
            return 1;
        default:
            if (static_cast<uint8_t>(bytes[1]) < 0x80) {
                PushAlt(bytes[1]);
                return 2;
            }
            keyboard::PushKey(27, EscScan);
            return 1;
    }
}

// Decodes one key or report at the start of `bytes`; returns the bytes used,
// or Incomplete when they may be the start of a longer sequence (`final`:
// no more bytes are coming for it).
std::size_t DecodeOne(std::string_view bytes, bool final) {
    if (const std::size_t used = DecodeTerminfoKey(bytes, final); used != std::string_view::npos) {
        return used;
    }
    const auto byte = static_cast<uint8_t>(bytes[0]);
    if (byte == Esc) return DecodeEscape(bytes, final);
    if (byte >= 0x80) return DecodeUtf8(bytes, final);
    if (byte < 32 || byte == 127) {
        PushControl(byte);
    } else {
        keyboard::PushCharacter(byte);
    }
    return 1;
}

void Decode(Clock::time_point now, bool final) {
    auto& in = TheInput;
    std::size_t start = 0;
    while (start < in.pending.size()) {
        const std::size_t used = DecodeOne(std::string_view(in.pending).substr(start), final);
        if (used == Incomplete) break;
        start += used;
    }
    in.pending.erase(0, start);
    if (start > 0) in.pendingSince = now;
}

}  // namespace

void ResetInput() {
    TheInput = Input{};
}

void HandleInput(std::string_view bytes, Clock::time_point now) {
    if (TheInput.pending.empty()) TheInput.pendingSince = now;
    TheInput.pending += bytes;
    Decode(now, false);
}

void ExpireInput(Clock::time_point now) {
    if (!TheInput.pending.empty() && now - TheInput.pendingSince >= EscDelay) Decode(now, true);
}

}  // namespace platform::terminal
