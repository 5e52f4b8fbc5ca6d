/*
 * Turns the names of one directory into distinct upper-case 8.3 names and matches DOS masks
 * against them. AssignDosNames makes three passes that share one set of taken names: names already
 * in upper-case 8.3 form, then upper-cased forms that fit, then numbered aliases that AliasName
 * builds with ValidCharacters. MatchesMask and MatchesEntry split names at a dot and give each
 * part to MatchesPart.
 */
#include "platform/dos_names.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "platform/ascii.h"

namespace platform::dos {

namespace {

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
        // The limit is checked before each character, so a limit of 0 keeps nothing and a limit
        // reached stops the scan at once.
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
        // A star ends the match as soon as it is met, whatever follows in the pattern or the text.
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
    // With no dot the part is empty, which matches an empty pattern, "*" or a run of "?" but not
    // "GIF".
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
}

// A leading dot marks a hidden name; it starts no extension.
std::string_view WithoutLeadingDots(std::string_view name) {
    while (!name.empty() && name.front() == '.') name.remove_prefix(1);
    return name;
}

}  // namespace

bool IsDosNameCharacter(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 128 ||
           DosPunctuation.find(char(c)) != std::string_view::npos;
}

bool IsShortName(std::string_view name) {
    // The first dot splits the name, so a second dot falls in the extension and fails the
    // character test: "A.B.C" is not short.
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
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return AsciiUpper(c); });
    return upper;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return AsciiUpper(x) == AsciiUpper(y);
           });
}

std::string AliasName(std::string_view realName, uint32_t number) {
    const std::string_view name = WithoutLeadingDots(realName);
    // The last dot is used, so inner dots stay in the base and are dropped by ValidCharacters:
    // "My.Holiday.gif" gives MYHOLI~1.GIF.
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
    // An extension with no valid characters leaves the alias without a dot.
    if (!shortExtension.empty()) alias += "." + shortExtension;
    return alias;
}

void AssignDosNames(std::span<const std::string> realNames, std::span<std::string> dosNames) {
    const std::size_t count = std::min(realNames.size(), dosNames.size());
    std::unordered_set<std::string> taken;
    for (std::size_t i = 0; i < count; ++i) {
        dosNames[i].clear();
        // Only names that are exactly upper-case 8.3 are taken in this pass, so "readme.txt"
        // cannot take README.TXT from a later "README.TXT".
        if (IsShortName(realNames[i]) && UpperCased(realNames[i]) == realNames[i]) {
            dosNames[i] = realNames[i];
            taken.insert(realNames[i]);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!dosNames[i].empty()) continue;
        std::string upper = UpperCased(realNames[i]);
        // The insert fails when an earlier name holds the same upper-cased form; that name is then
        // left for the alias pass.
        if (IsShortName(upper) && taken.insert(upper).second) dosNames[i] = std::move(upper);
    }
    // Names with the same first alias share one sequence of numbers; remembering
    // where each sequence stands keeps a large directory from searching from 1.
    std::unordered_map<std::string, uint32_t> nextNumber;
    for (std::size_t i = 0; i < count; ++i) {
        if (!dosNames[i].empty()) continue;
        // The key is the alias with number 1, so "Holiday Photos.gif" and "Holiday Pics.gif" share
        // the key HOLIDA~1.GIF and get ~1 and ~2.
        const std::string sequence = AliasName(realNames[i], 1);
        const auto position = nextNumber.try_emplace(sequence, 1).first;
        uint32_t number = position->second;
        std::string alias = AliasName(realNames[i], number);
        while (!taken.insert(alias).second) alias = AliasName(realNames[i], ++number);
        dosNames[i] = std::move(alias);
        // The next name with this key starts searching after the number just used.
        position->second = number + 1;
    }
}

bool MatchesMask(std::string_view mask, std::string_view dosName) {
    const std::size_t maskDot = mask.find('.');
    // A DOS name holds at most one dot, so the first dot splits it.
    const std::size_t nameDot = dosName.find('.');
    return MatchesPart(mask.substr(0, maskDot), dosName.substr(0, nameDot)) &&
           MatchesPart(AfterDot(mask, maskDot), AfterDot(dosName, nameDot));
}

bool MatchesEntry(std::string_view mask, std::string_view realName, std::string_view dosName) {
    const std::string_view name = WithoutLeadingDots(realName);
    // The real extension is taken after leading dots are removed, so ".profile" has no extension
    // and a mask with an extension other than "*" or "?" does not match it.
    return MatchesMask(mask, dosName) &&
           MatchesPart(AfterDot(mask, mask.find('.')), AfterDot(name, name.rfind('.')));
}

}  // namespace platform::dos
