// DOS names for the entries of a Linux directory: the upper-case 8.3 names the
// program lists and opens, the short aliases for names that do not fit, and
// DOS wild-card matching. Pure functions of the names, so they can be tested
// without a file system.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform::dos {

constexpr std::size_t DosBaseLength = 8;
constexpr std::size_t DosExtensionLength = 3;
// The base name an alias keeps before its "~N".
constexpr std::size_t AliasBaseLength = 6;

// A-Z 0-9, the punctuation DOS allows in names, and every byte from 128 up.
bool IsDosNameCharacter(uint8_t c);
// The name as it stands is NAME or NAME.EXT of DOS name characters, with a
// base of 1 to 8 and an extension of 1 to 3 characters.
bool IsShortName(std::string_view name);
// ASCII letters upper-cased; other bytes kept.
std::string UpperCased(std::string_view name);
bool EqualIgnoringCase(std::string_view a, std::string_view b);

// The alias with number `number` (from 1) of a real name: the first valid
// characters of its upper-cased base name, "~N", and the first three valid
// characters of its last extension (HOLIDA~1.GIF for "Holiday Photos.gif").
std::string AliasName(std::string_view realName, uint32_t number);

// Gives each real name of one directory its DOS name, all of them distinct.
// Names are handled in the order given (callers sort them), except that a name
// already in upper-case 8.3 form keeps it before any case variant may claim it.
// A name whose upper-cased form is 8.3 keeps that form unless it is taken;
// every other name gets the lowest free alias number.
void AssignDosNames(std::span<const std::string> realNames, std::span<std::string> dosNames);

// DOS wild-card matching of a DOS name: base and extension are matched apart,
// "?" matches any character (or none at the end of a part) and "*" matches the
// rest of its part. Case is ignored. "*" alone matches only names without an
// extension, as on DOS; "*.*" matches every name.
bool MatchesMask(std::string_view mask, std::string_view dosName);
// A directory entry matches when its DOS name does and its real last extension
// does as well: an alias keeps three characters of a longer extension, and
// "photo.gifx" is still no "*.GIF".
bool MatchesEntry(std::string_view mask, std::string_view realName, std::string_view dosName);

}  // namespace platform::dos
