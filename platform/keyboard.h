// The BIOS keyboard: a queue of key codes. A key with a character reads as
// that character; a key without one (arrows, function keys, Alt with a letter)
// reads as 0, and the next read gives its scan code.
#pragma once

#include <cstdint>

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

// Alt with a letter: the scan code of the letter's key, 0 for a non-letter.
uint8_t AltScanCode(char letter);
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
uint8_t ScanCodeOf(uint8_t character);

// Program side. Both count as keyboard queries.
bool KeyWaiting();
// Waits for a key while letting the frontend deliver input.
uint8_t ReadKey();

// Frontend side: puts a key into the queue (dropped when the queue is full,
// as the BIOS does). `character` 0 makes it a key without a character.
void PushKey(uint8_t character, uint8_t scan);
void PushCharacter(uint8_t character);
void PushExtended(uint8_t scan);
bool QueueEmpty();
void Flush();

}  // namespace platform::keyboard
