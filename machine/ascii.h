// Letter case of plain ASCII: DOS names, hot keys and file names compare and
// show their letters this way, whatever the host's locale.
#pragma once

#include <cstdint>

namespace platform {

constexpr uint8_t AsciiUpper(uint8_t c) {
    return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}
constexpr char AsciiUpper(char c) {
    return static_cast<char>(AsciiUpper(static_cast<uint8_t>(c)));
}

}  // namespace platform
