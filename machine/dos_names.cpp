/*
 * Turns real file names into DOS short names and back. Real names, taken as UTF-8, become code
 * page 437 bytes, with '_' for anything that cannot be shown, and numbered aliases of the form
 * BASE~N.EXT. AssignDosNames gives each real name a DOS name in a fixed order: its link, the name
 * itself, its code page form, then an alias, and it never hands one name out twice. NameFileText
 * and ParseNameFile write and read the name file: per line, a DOS name in UTF-8, a tab, and the
 * real name with backslashes and control bytes escaped. The mask functions apply DOS wild cards to
 * the DOS name part by part, and to the real name's extension.
 */
#include "machine/dos_names.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

#include "machine/ascii.h"
#include "machine/codepage437.h"

namespace platform::dos {

namespace {

// The punctuation a DOS name may hold besides letters, digits and bytes from 128 up.
constexpr std::string_view DosPunctuation = "!#$%&'()-@^_`{}~";

bool AllDosNameCharacters(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return IsDosNameCharacter(uint8_t(c)); });
}

// The first `limit` characters of `text` that may stand in a DOS name, upper-cased;
// blanks, dots and other characters DOS refuses are dropped.
std::string ValidCharacters(std::string_view text, std::size_t limit) {
    std::string kept;
    for (char c : text) {
        // The limit counts kept characters, so dropped ones use no room: ("my file", 6) gives
        // "MYFILE".
        if (kept.size() == limit) break;
        const char upper = AsciiUpper(c);
        if (IsDosNameCharacter(uint8_t(upper))) kept += upper;
    }
    return kept;
}

// DOS wild cards on one part of a name (base or extension): "?" matches any
// character, or none at the end of the part; "*" matches the rest of the part.
bool MatchesPart(std::string_view pattern, std::string_view text) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char wanted = AsciiUpper(pattern[i]);
        // A star accepts whatever is left of the part, nothing included.
        if (wanted == '*') return true;
        if (i >= text.size()) {
            if (wanted != '?') return false;
        } else if (wanted != '?' && wanted != AsciiUpper(text[i])) {
            return false;
        }
    }
    return text.size() <= pattern.size();
}

std::string_view AfterDot(std::string_view name, std::size_t dot) {
    // No dot means an empty extension.
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

// A leading dot marks a hidden name; it starts no extension.
std::string_view WithoutLeadingDots(std::string_view name) {
    while (!name.empty() && name.front() == '.') name.remove_prefix(1);
    return name;
}

// One character of UTF-8 at the start of `text`; its length, 0 when the bytes
// are no UTF-8 (then the caller takes one byte).
std::size_t DecodeUtf8(std::string_view text, char32_t& ch) {
    const auto byte = [&](std::size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t first = byte(0);
    if (first < 0x80) {
        ch = first;
        return 1;
    }
    // The lead byte fixes the length: 0xC2 to 0xDF two bytes, 0xE0 to 0xEF three, 0xF0 to 0xF4
    // four; 0x80 to 0xC1 cannot start a character.
    const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC2 ? 2 : 0;
    if (length == 0 || first > 0xF4 || text.size() < length) return 0;
    // 0x7F >> length keeps the lead byte's payload bits: for the three-byte lead 0xE2, the mask
    // 0x0F leaves 0x02.
    ch = first & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        ch = (ch << 6) | (byte(i) & 0x3F);
    }
    constexpr std::array<char32_t, 5> Smallest{0, 0, 0x80, 0x800, 0x10000};
    const bool surrogate = ch >= 0xD800 && ch <= 0xDFFF;
    // Overlong forms fail here: E0 80 80 decodes to 0, below the three-byte smallest of 0x800.
    // Surrogates and values past 0x10FFFF are no characters either.
    return ch < Smallest[length] || ch > 0x10FFFF || surrogate ? 0 : length;
}

// The capital of a Latin-1 or Greek small letter; other characters as they are.
char32_t CapitalOf(char32_t ch) {
    // Subtracting 0x20 would not give capital sigma, so final sigma is mapped on its own.
    if (ch == 0x3C2) return 0x3A3;  // final sigma
    // Small letters lie 0x20 above their capitals; 0xF7, the division sign, is no letter.
    const bool latin = ch >= 0xE0 && ch <= 0xFE && ch != 0xF7;
    const bool greek = ch >= 0x3B1 && ch <= 0x3C9;
    return latin || greek ? ch - 0x20 : ch;
}

uint8_t CodePage437Byte(char32_t ch, bool upper) {
    // Control characters become '_'.
    if (ch < 0x20 || ch == 0x7F) return '_';
    if (ch < 0x80) return upper ? AsciiUpper(static_cast<uint8_t>(ch)) : static_cast<uint8_t>(ch);
    uint8_t byte = '_';
    // When code page 437 has no capital, the letter itself is tried.
    if (upper && UnicodeToCodePage437(CapitalOf(ch), byte)) return byte;
    return UnicodeToCodePage437(ch, byte) ? byte : uint8_t('_');
}

// The marker byte ends the catalogue's records: a name never starts with it.
void AvoidMarkerStart(std::string& name) {
    if (!name.empty() && static_cast<uint8_t>(name.front()) == MarkerByte) name.front() = '_';
}

// The DOS name of a name file line: UTF-8 back to code page 437.
bool DosNameFromUtf8(std::string_view text, std::string& dosName) {
    dosName.clear();
    while (!text.empty()) {
        char32_t ch = 0;
        const std::size_t length = DecodeUtf8(text, ch);
        uint8_t byte = 0;
        // One undecodable or unmappable character rejects the whole DOS name.
        if (length == 0 || !UnicodeToCodePage437(ch, byte)) return false;
        dosName += static_cast<char>(byte);
        text.remove_prefix(length);
    }
    // A name read back must obey the rules of names this file gives: short, already upper case,
    // and not starting with the marker byte.
    return IsShortName(dosName) && UpperCased(dosName) == dosName &&
           static_cast<uint8_t>(dosName.front()) != MarkerByte;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Undoes NameFileText's escapes: a doubled backslash is one backslash, \xHH one byte, any other
// backslash rejects the line; "a\x09b" gives a, tab, b.
bool UnescapedRealName(std::string_view text, std::string& realName) {
    realName.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\') {
            if (i + 1 < text.size() && text[i + 1] == '\\') {
                ++i;
            } else if (i + 3 < text.size() && text[i + 1] == 'x' && HexDigit(text[i + 2]) >= 0 &&
                       HexDigit(text[i + 3]) >= 0) {
                c = static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
                i += 3;
            } else {
                return false;
            }
        }
        realName += c;
    }
    // Only a name that can be one directory entry passes. The length-2 view is needed, because a
    // plain literal would end at its NUL and no NUL would be sought.
    return !realName.empty() && realName != "." && realName != ".." &&
           realName.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

// Keeps the first of links that share a real or a DOS name. The sets look at
// the names where they lie, so the vector does not change until they are done.
void DropClashingLinks(std::vector<NameLink>& links) {
    std::vector<bool> clashes(links.size());
    {
        std::unordered_set<std::string_view> realNames, dosNames;
        realNames.reserve(links.size());
        dosNames.reserve(links.size());
        for (std::size_t i = 0; i < links.size(); ++i) {
            const NameLink& link = links[i];
            // A clashing link records neither of its names: with (A,X), (A,Y), (B,Y), the second
            // is dropped and the third kept.
            clashes[i] = realNames.count(link.realName) != 0 || dosNames.count(link.dosName) != 0;
            if (clashes[i]) continue;
            realNames.insert(link.realName);
            dosNames.insert(link.dosName);
        }
    }
    // The views in the sets point into the links, so the moves wait until the sets are gone.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < links.size(); ++i) {
        if (clashes[i]) continue;
        if (kept != i) links[kept] = std::move(links[i]);
        ++kept;
    }
    links.resize(kept);
}

}  // namespace

// All bytes from 128 up pass; lower-case ASCII does not.
bool IsDosNameCharacter(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 128 ||
           DosPunctuation.find(char(c)) != std::string_view::npos;
}

bool IsShortName(std::string_view name) {
    const std::size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    // A second dot fails here, since '.' is no DOS character: "A.B.C" has the extension "B.C".
    if (base.empty() || base.size() > DosBaseLength || !AllDosNameCharacters(base)) return false;
    if (dot == std::string_view::npos) return true;
    const std::string_view extension = name.substr(dot + 1);
    return !extension.empty() && extension.size() <= DosExtensionLength &&
           AllDosNameCharacters(extension);
}

std::string UpperCased(std::string_view name) {
    std::string upper(name);
    // Only ASCII letters change; bytes from 128 up stay as they are.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return AsciiUpper(c); });
    return upper;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return AsciiUpper(x) == AsciiUpper(y);
           });
}

std::string CodePage437Form(std::string_view realName, bool upper) {
    std::string form;
    while (!realName.empty()) {
        char32_t ch = 0;
        const std::size_t length = DecodeUtf8(realName, ch);
        // A byte that is no UTF-8 becomes one '_' and uses up one byte.
        form += static_cast<char>(length == 0 ? '_' : CodePage437Byte(ch, upper));
        realName.remove_prefix(std::max<std::size_t>(length, 1));
    }
    if (upper) AvoidMarkerStart(form);
    return form;
}

std::string AliasName(std::string_view realName, uint32_t number) {
    const std::string form = CodePage437Form(realName);
    const std::string_view name = WithoutLeadingDots(form);
    // The last dot starts the extension, after leading dots are stripped, so ".profile" has a base
    // and no extension.
    const std::size_t dot = name.rfind('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view extension = AfterDot(name, dot);

    const std::string suffix = "~" + std::to_string(number);
    // A longer number shortens the base, so that the whole stays eight characters.
    const std::size_t room = suffix.size() < DosBaseLength
                                 ? std::min(AliasBaseLength, DosBaseLength - suffix.size())
                                 : 0;
    std::string alias = ValidCharacters(base, room) + suffix;
    const std::string shortExtension = ValidCharacters(extension, DosExtensionLength);
    if (!shortExtension.empty()) alias += "." + shortExtension;
    AvoidMarkerStart(alias);
    return alias;
}

void AssignDosNames(std::span<const std::string> realNames, std::span<std::string> dosNames,
                    std::span<const NameLink> links, NameInUse inUse, NameInUse linked) {
    // Entries past the shorter span are ignored.
    const std::size_t count = std::min(realNames.size(), dosNames.size());
    std::unordered_map<std::string_view, std::string_view> linkOf;
    std::unordered_set<std::string> taken;
    linkOf.reserve(links.size());
    taken.reserve(links.size() + count);
    // Link names are reserved before any pass, so no other file gets one, even when the link's
    // file is not in realNames.
    for (const NameLink& link : links) {
        linkOf.emplace(link.realName, link.dosName);
        taken.insert(link.dosName);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const auto link = linkOf.find(realNames[i]);
        dosNames[i] = link == linkOf.end() ? std::string() : std::string(link->second);
    }
    // A name nobody has, taken here and now.
    const auto take = [&](const std::string& name) {
        // A name the linked check refuses is not added to taken.
        return (linked == nullptr || !linked(name)) && taken.insert(name).second;
    };
    for (std::size_t i = 0; i < count; ++i) {
        // Names already valid and unchanged by conversion go first, so a converted form of another
        // name cannot take them.
        if (!dosNames[i].empty() || !IsShortName(realNames[i])) continue;
        if (CodePage437Form(realNames[i]) == realNames[i] && take(realNames[i]))
            dosNames[i] = realNames[i];
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!dosNames[i].empty()) continue;
        std::string form = CodePage437Form(realNames[i]);
        if (IsShortName(form) && take(form)) dosNames[i] = std::move(form);
    }
    // Names with the same first alias share one sequence of numbers; remembering
    // where each sequence stands keeps a large directory from searching from 1.
    std::unordered_map<std::string, uint32_t> nextNumber;
    const auto free = [&](const std::string& alias) {
        // Only aliases are also checked against names the program still uses.
        return take(alias) && (inUse == nullptr || !inUse(alias));
    };
    for (std::size_t i = 0; i < count; ++i) {
        if (!dosNames[i].empty()) continue;
        // The alias numbered 1 keys the sequence, so names sharing it share their numbers.
        const std::string sequence = AliasName(realNames[i], 1);
        const auto position = nextNumber.try_emplace(sequence, 1).first;
        uint32_t number = position->second;
        std::string alias = AliasName(realNames[i], number);
        while (!free(alias)) alias = AliasName(realNames[i], ++number);
        dosNames[i] = std::move(alias);
        // The next alias of this sequence is tried after this one; numbers refused earlier are not
        // tried again.
        position->second = number + 1;
    }
}

std::string NameFileText(std::span<const NameLink> links) {
    // ParseNameFile skips this line, like every line starting with '#'.
    std::string text =
        "# KAVELO: the DOS name of each picture whose file name is not one, tab, the file name\n";
    for (const NameLink& link : links) {
        // DosNameFromUtf8 turns these bytes back into code page 437 when the file is read.
        for (const char c : link.dosName) AppendUtf8(text, static_cast<uint8_t>(c));
        text += '\t';
        for (const char c : link.realName) {
            const auto byte = static_cast<uint8_t>(c);
            // Doubling backslashes and writing control bytes as \xHH keeps a tab or newline in a
            // real name from breaking the line; a tab becomes \x09.
            if (c == '\\') {
                text += "\\\\";
            } else if (byte < 0x20 || byte == 0x7F) {
                constexpr std::string_view Hex = "0123456789ABCDEF";
                text += "\\x";
                text += Hex[byte >> 4];
                text += Hex[byte & 0x0F];
            } else {
                text += c;
            }
        }
        text += '\n';
    }
    return text;
}

std::vector<NameLink> ParseNameFile(std::string_view text) {
    std::vector<NameLink> links;
    while (!text.empty()) {
        // A last line without a newline is read too.
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        // Lines ending in CR LF are accepted.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t tab = line.find('\t');
        // The real name is what follows the first tab, so it may itself hold tabs.
        if (line.empty() || line.front() == '#' || tab == std::string_view::npos) continue;
        NameLink link;
        if (!DosNameFromUtf8(line.substr(0, tab), link.dosName) ||
            !UnescapedRealName(line.substr(tab + 1), link.realName))
            continue;
        links.push_back(std::move(link));
    }
    // Of clashing links, the earlier in the file wins.
    DropClashingLinks(links);
    return links;
}

bool MatchesMask(std::string_view mask, std::string_view dosName) {
    const std::size_t maskDot = mask.find('.');
    const std::size_t nameDot = dosName.find('.');
    // A mask without a dot matches only names without an extension: "*" matches "README" but not
    // "README.TXT".
    return MatchesPart(mask.substr(0, maskDot), dosName.substr(0, nameDot)) &&
           MatchesPart(AfterDot(mask, maskDot), AfterDot(dosName, nameDot));
}

bool MatchesEntry(std::string_view mask, std::string_view realName, std::string_view dosName) {
    // The DOS name must fit the mask, and the real name's own extension the mask's extension.
    return MatchesMask(mask, dosName) && MatchesExtension(mask, realName);
}

bool MatchesExtension(std::string_view mask, std::string_view realName) {
    const std::string_view name = WithoutLeadingDots(realName);
    // "*.JPG" against "photo.jpg" compares "JPG" with "jpg", equal ignoring ASCII case.
    return MatchesPart(AfterDot(mask, mask.find('.')), AfterDot(name, name.rfind('.')));
}

}  // namespace platform::dos
