// Code page 437: the characters of the PC text screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace platform {

// The Unicode character each byte shows (0 shows as a blank).
extern const std::array<char32_t, 256> CodePage437;

// The byte that shows a Unicode character; false when there is none.
bool UnicodeToCodePage437(char32_t ch, uint8_t& byte);
// Appends the UTF-8 form of the byte's character.
void AppendUtf8(std::string& out, uint8_t byte);
// A character of the basic plane in UTF-8.
void AppendCodePointUtf8(std::string& out, char32_t ch);

}  // namespace platform
