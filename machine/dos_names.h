// DOS names for the entries of a Linux directory: the upper-case 8.3 names the
// program lists and opens, in code page 437, the short aliases for names that
// do not fit, the text of the name file that keeps them, and DOS wild-card
// matching. Pure functions of the names, so they can be tested without a file
// system.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::dos {

constexpr std::size_t DosBaseLength = 8;
constexpr std::size_t DosExtensionLength = 3;
// The base name an alias keeps before its "~N".
constexpr std::size_t AliasBaseLength = 6;

// The catalogue's marker byte: no DOS name starts with it.
constexpr uint8_t MarkerByte = 0xFE;

// A-Z 0-9, the punctuation DOS allows in names, and every byte from 128 up.
bool IsDosNameCharacter(uint8_t c);
// The name as it stands is NAME or NAME.EXT of DOS name characters, with a
// base of 1 to 8 and an extension of 1 to 3 characters.
bool IsShortName(std::string_view name);
// ASCII letters upper-cased; other bytes kept.
std::string UpperCased(std::string_view name);
bool EqualIgnoringCase(std::string_view a, std::string_view b);
// A real name (UTF-8) in code page 437: each character upper-cased where code
// page 437 has its capital, '_' for a character it lacks and for a byte that
// is no UTF-8. With `upper` false the case is kept (names shown on screen).
std::string CodePage437Form(std::string_view realName, bool upper = true);

// The alias with number `number` (from 1) of a real name: the first valid
// characters of its code page 437 form's base name, "~N", and the first three
// valid characters of its last extension (HOLIDA~1.GIF for "Holiday
// Photos.gif").
std::string AliasName(std::string_view realName, uint32_t number);

// A DOS name once given to a real name; it is kept for good.
struct NameLink {
    std::string realName;
    std::string dosName;
};
// Whether the program still has a use for a DOS name (a catalogue record of a
// picture that may come back): no new alias takes it.
using NameInUse = bool (*)(std::string_view dosName);

// Gives each real name of one directory its DOS name, all of them distinct.
// A linked real name keeps its DOS name, and no other name takes a linked one:
// one of `links`, or one `linked` says is linked to a real name not given
// here (so that the links of files that are gone need not be passed one by
// one). Then a name already in upper-case 8.3 form keeps it, then a name whose
// code page 437 form is 8.3 gets that form unless it is taken (in the order
// given: callers sort them), and every other name gets the lowest free alias
// number that is not in use.
void AssignDosNames(std::span<const std::string> realNames, std::span<std::string> dosNames,
                    std::span<const NameLink> links = {}, NameInUse inUse = nullptr,
                    NameInUse linked = nullptr);

// The name file: a heading line, then one link a line, the DOS name (as
// UTF-8), a tab and the real name with "\\" for a backslash and "\xHH" for
// a control byte. Lines that do not parse, and links that clash with an
// earlier one, are skipped.
std::string NameFileText(std::span<const NameLink> links);
std::vector<NameLink> ParseNameFile(std::string_view text);

// DOS wild-card matching of a DOS name: base and extension are matched apart,
// "?" matches any character (or none at the end of a part) and "*" matches the
// rest of its part. Case is ignored. "*" alone matches only names without an
// extension, as on DOS; "*.*" matches every name.
bool MatchesMask(std::string_view mask, std::string_view dosName);
// A directory entry matches when its DOS name does and its real last extension
// does as well: an alias keeps three characters of a longer extension, and
// "photo.gifx" is still no "*.GIF".
bool MatchesEntry(std::string_view mask, std::string_view realName, std::string_view dosName);
// The real name's last extension matches the mask's, as MatchesEntry asks.
bool MatchesExtension(std::string_view mask, std::string_view realName);

}  // namespace platform::dos
