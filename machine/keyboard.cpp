/*
 * Runs the BIOS key queue in TheMachine.keyboard as a ring buffer: PushKey appends at (head +
 * count) mod KeyQueueSize and ReadKey takes from head. A key without a character reads as 0 and
 * leaves its scan code in pendingScan for the next read, so KeyWaiting, ReadKey and QueueEmpty all
 * count that pending code as input. KeyWaiting and ReadKey call NoteInputQuery so the frontend's
 * input handling runs.
 */
#include "machine/keyboard.h"

#include <array>
#include <string_view>

#include "machine/frontend.h"
#include "machine/machine.h"

namespace platform::keyboard {
namespace {

Keyboard& Board() {
    return TheMachine.keyboard;
}

// Alt with a key of the top row gives scan codes 120 to 131.
constexpr std::string_view AltTopRow = "1234567890-=";
constexpr uint8_t AltTopRowScan = 120;

// Keys without a character: plain, with Shift, with Ctrl, with Alt.
constexpr std::array<std::array<uint8_t, 4>, 22> ModifiedScans{{
    {71, 71, 119, 151},   {72, 72, 141, 152},   {73, 73, 132, 153}, {75, 75, 115, 155},
    {77, 77, 116, 157},   {79, 79, 117, 159},   {80, 80, 145, 160}, {81, 81, 118, 161},
    {82, 82, 146, 162},   {83, 83, 147, 163},   {59, 84, 94, 104},  {60, 85, 95, 105},
    {61, 86, 96, 106},    {62, 87, 97, 107},    {63, 88, 98, 108},  {64, 89, 99, 109},
    {65, 90, 100, 110},   {66, 91, 101, 111},   {67, 92, 102, 112}, {68, 93, 103, 113},
    {133, 135, 137, 139}, {134, 136, 138, 140},
}};

}  // namespace

uint8_t AltKeyScanCode(char key) {
    if (const uint8_t scan = AltScanCode(key); scan != 0) return scan;
    const auto at = AltTopRow.find(key);
    // The top row comes after the letters: '1' gives 120, and '-' (index 10) gives 130.
    return at == std::string_view::npos ? 0 : static_cast<uint8_t>(AltTopRowScan + at);
}

uint8_t ModifiedScanCode(uint8_t scan, Modifier modifier) {
    for (const auto& scans : ModifiedScans) {
        // Columns follow Modifier's order: F1 (59) with Ctrl gives 94.
        if (scans[0] == scan) return scans[static_cast<int>(modifier)];
    }
    return scan;
}

bool KeyWaiting() {
    NoteInputQuery();
    return Board().scanPending || Board().count > 0;
}

uint8_t ReadKey() {
    auto& k = Board();
    while (!k.scanPending && k.count == 0) NoteInputQuery();
    if (k.scanPending) {
        k.scanPending = false;
        return k.pendingScan;
    }
    const KeyCode key = k.queue[k.head];
    k.head = (k.head + 1) % KeyQueueSize;
    --k.count;
    if (key.character == 0) {
        k.scanPending = true;
        k.pendingScan = key.scan;
    }
    return key.character;
}

void WaitForInput(uint64_t deadlineMicros) {
    if (QueueEmpty()) NoteInputWait(deadlineMicros);
}

void PushKey(uint8_t character, uint8_t scan) {
    auto& k = Board();
    // A full queue drops the key. With head 60 and count 10, the next key goes into slot 6.
    if (k.count == KeyQueueSize) return;
    k.queue[(k.head + k.count) % KeyQueueSize] = {character, scan};
    ++k.count;
}

void PushCharacter(uint8_t character) {
    PushKey(character, ScanCodeOf(character));
}
void PushExtended(uint8_t scan) {
    PushKey(0, scan);
}

bool QueueEmpty() {
    return Board().count == 0 && !Board().scanPending;
}

void Flush() {
    Board().count = 0;
    Board().scanPending = false;
}

}  // namespace platform::keyboard
