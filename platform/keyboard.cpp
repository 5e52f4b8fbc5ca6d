/*
 * Keeps the machine's keys in a ring buffer that PushKey fills at slot head + count and ReadKey
 * drains from head. A key whose character is 0 takes two reads, held in between by scanPending and
 * pendingScan, which KeyWaiting, QueueEmpty and Flush all count as a key.
 */
#include "platform/keyboard.h"

#include <array>
#include <string_view>

#include "platform/frontend.h"
#include "platform/machine.h"

namespace platform::keyboard {
namespace {

Keyboard& Board() {
    return TheMachine.keyboard;
}

}  // namespace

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
    // A key without a character reads as 0 now; its scan code is parked, so the next read returns
    // it ahead of the queue, and KeyWaiting still reports a key meanwhile.
    if (key.character == 0) {
        k.scanPending = true;
        k.pendingScan = key.scan;
    }
    return key.character;
}

void PushKey(uint8_t character, uint8_t scan) {
    auto& k = Board();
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
