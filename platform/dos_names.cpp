#include "platform/dos_names.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

namespace platform::dos {

namespace {

constexpr std::string_view DosPunctuation = "!#$%&'()-@^_`{}~";
constexpr std::size_t MaskLength = DosBaseLength + DosExtensionLength;

char UpperCase(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool AllDosNameCharacters(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return IsDosNameCharacter(uint8_t(c)); });
}

// The first `limit` characters of `text` that may stand in a DOS name, upper-cased;
// blanks, dots and other characters DOS refuses are dropped.
std::string ValidCharacters(std::string_view text, std::size_t limit) {
    std::string kept;
    for (char c : text) {
        if (kept.size() == limit) break;
        const char upper = UpperCase(c);
        if (IsDosNameCharacter(uint8_t(upper))) kept += upper;
    }
    return kept;
}

// One part of a name or mask in the fixed-width form DOS compares: "*" becomes
// question marks to the end of the part, blanks pad it.
void ExpandPart(std::string_view part, char* out, std::size_t length) {
    for (std::size_t i = 0; i < part.size() && i < length; ++i) {
        const char c = UpperCase(part[i]);
        if (c == '*') {
            std::fill(out + i, out + length, '?');
            return;
        }
        out[i] = c;
    }
}

std::array<char, MaskLength> Expanded(std::string_view name) {
    std::array<char, MaskLength> out;
    out.fill(' ');
    const std::size_t dot = name.find('.');
    ExpandPart(name.substr(0, dot), out.data(), DosBaseLength);
    if (dot != std::string_view::npos) {
        ExpandPart(name.substr(dot + 1), out.data() + DosBaseLength, DosExtensionLength);
    }
    return out;
}

}  // namespace

bool IsDosNameCharacter(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 128 ||
           DosPunctuation.find(char(c)) != std::string_view::npos;
}

bool IsShortName(std::string_view name) {
    const std::size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    if (base.empty() || base.size() > DosBaseLength || !AllDosNameCharacters(base)) return false;
    if (dot == std::string_view::npos) return true;
    const std::string_view extension = name.substr(dot + 1);
    return !extension.empty() && extension.size() <= DosExtensionLength &&
           AllDosNameCharacters(extension);
}

std::string UpperCased(std::string_view name) {
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(), UpperCase);
    return upper;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return UpperCase(x) == UpperCase(y); });
}

std::string AliasName(std::string_view realName, uint32_t number) {
    std::string_view name = realName;
    // A leading dot marks a hidden name; it starts no extension.
    while (!name.empty() && name.front() == '.') name.remove_prefix(1);
    const std::size_t dot = name.rfind('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);

    const std::string suffix = "~" + std::to_string(number);
    // A longer number shortens the base, so that the whole stays eight characters.
    const std::size_t room =
        suffix.size() < DosBaseLength ? std::min(AliasBaseLength, DosBaseLength - suffix.size())
                                      : 0;
    std::string alias = ValidCharacters(base, room) + suffix;
    const std::string shortExtension = ValidCharacters(extension, DosExtensionLength);
    if (!shortExtension.empty()) alias += "." + shortExtension;
    return alias;
}

void AssignDosNames(std::span<const std::string> realNames, std::span<std::string> dosNames) {
    const std::size_t count = std::min(realNames.size(), dosNames.size());
    std::unordered_set<std::string> taken;
    for (std::size_t i = 0; i < count; ++i) {
        dosNames[i].clear();
        if (IsShortName(realNames[i]) && UpperCased(realNames[i]) == realNames[i]) {
            dosNames[i] = realNames[i];
            taken.insert(realNames[i]);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!dosNames[i].empty()) continue;
        std::string upper = UpperCased(realNames[i]);
        if (IsShortName(upper) && taken.insert(upper).second) dosNames[i] = std::move(upper);
    }
    // Names with the same first alias share one sequence of numbers; remembering
    // where each sequence stands keeps a large directory from searching from 1.
    std::unordered_map<std::string, uint32_t> nextNumber;
    for (std::size_t i = 0; i < count; ++i) {
        if (!dosNames[i].empty()) continue;
        const std::string sequence = AliasName(realNames[i], 1);
        const auto position = nextNumber.try_emplace(sequence, 1).first;
        uint32_t number = position->second;
        std::string alias = AliasName(realNames[i], number);
        while (!taken.insert(alias).second) alias = AliasName(realNames[i], ++number);
        dosNames[i] = std::move(alias);
        position->second = number + 1;
    }
}

bool MatchesMask(std::string_view mask, std::string_view dosName) {
    const auto pattern = Expanded(mask);
    const auto name = Expanded(dosName);
    for (std::size_t i = 0; i < MaskLength; ++i) {
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    }
    return true;
}

}  // namespace platform::dos
