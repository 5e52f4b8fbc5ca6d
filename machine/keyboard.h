// The BIOS keyboard: a queue of key codes. A key with a character reads as
// that character; a key without one (arrows, function keys, Alt with a letter)
// reads as 0, and the next read gives its scan code.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "machine/ascii.h"

namespace platform::keyboard {

// Scan codes of the keys the program acts on.
constexpr uint8_t ScanHome = 71;
constexpr uint8_t ScanUp = 72;
constexpr uint8_t ScanPageUp = 73;
constexpr uint8_t ScanLeft = 75;
constexpr uint8_t ScanRight = 77;
constexpr uint8_t ScanEnd = 79;
constexpr uint8_t ScanDown = 80;
constexpr uint8_t ScanPageDown = 81;
constexpr uint8_t ScanInsert = 82;
constexpr uint8_t ScanDelete = 83;
constexpr uint8_t ScanF1 = 59;  // F1..F10 are 59..68

// Scan codes of the US keyboard, by the character a key types (shifted or not).
inline constexpr std::array<uint8_t, 128> ScanCodes = [] {
    std::array<uint8_t, 128> codes{};
    auto put = [&codes](std::string_view keys, uint8_t first) {
        for (char key : keys) codes[static_cast<uint8_t>(key)] = first++;
    };
    put("1234567890-=", 2);
    put("!@#$%^&*()_+", 2);
    put("qwertyuiop[]", 16);
    put("QWERTYUIOP{}", 16);
    put("asdfghjkl;'`", 30);
    put("ASDFGHJKL:\"~", 30);
    put("zxcvbnm,./", 44);
    put("ZXCVBNM<>?", 44);
    codes['\\'] = codes['|'] = 43;
    codes[27] = 1;
    codes[8] = 14;
    codes[9] = 15;
    codes[13] = 28;
    codes[' '] = 57;
    return codes;
}();

// Alt with a letter or a key of the top row (1..0, -, =): 0 for other keys.
uint8_t AltKeyScanCode(char key);

// The modifier that decides the code of a key without a character; with
// several held, Alt wins over Ctrl, and Ctrl over Shift.
enum class Modifier { Plain, Shift, Ctrl, Alt };
// The enhanced keyboard's code for a key without a character (its plain scan
// code: arrows, Home, End, PgUp, PgDn, Ins, Del, F1 to F12) with a modifier
// held; other codes come back unchanged.
uint8_t ModifiedScanCode(uint8_t scan, Modifier modifier);
// The scan code of the key that types an ASCII character (0 when none).
constexpr uint8_t ScanCodeOf(uint8_t character) {
    return character < 128 ? ScanCodes[character] : 0;
}
// Alt with a letter: the scan code of the letter's key, 0 for a non-letter.
constexpr uint8_t AltScanCode(char letter) {
    const uint8_t c = AsciiUpper(static_cast<uint8_t>(letter));
    return (c >= 'A' && c <= 'Z') ? ScanCodes[c] : 0;
}

// Program side. Both count as keyboard queries.
bool KeyWaiting();
// Waits for a key while letting the frontend deliver input.
uint8_t ReadKey();
// Sleeps until a key is waiting, the mouse has moved or a button has been
// pressed or released, or the machine's clock reaches `deadlineMicros`
// (NoDeadline: no time limit); it may return earlier. Unlike a run of polls,
// it leaves the host's processor alone while nothing happens.
constexpr uint64_t NoDeadline = UINT64_MAX;
void WaitForInput(uint64_t deadlineMicros);

// Frontend side: puts a key into the queue (dropped when the queue is full,
// as the BIOS does). `character` 0 makes it a key without a character.
void PushKey(uint8_t character, uint8_t scan);
void PushCharacter(uint8_t character);
void PushExtended(uint8_t scan);
bool QueueEmpty();
void Flush();

}  // namespace platform::keyboard
