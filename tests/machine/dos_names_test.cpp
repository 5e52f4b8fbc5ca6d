#include "machine/dos_names.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace platform::dos {
namespace {

TEST(DosNamesTest, ShortNames) {
    struct Case {
        std::string name;
        bool isShort;
    };
    const std::vector<Case> cases = {
        {"CAT.GIF", true},
        {"ABCDEFGH.GIF", true},
        {"README", true},
        {"A.B", true},
        {"$~!#%&'(.)-@", true},
        {"^_`{}~.{}", true},
        {"CAF\xC3\xA9.GIF", true},  // bytes from 128 up are DOS characters
        {"cat.gif", false},
        {"Cat.GIF", false},
        {"ABCDEFGHI.GIF", false},
        {"CAT.GIFX", false},
        {"CAT.", false},
        {".GIF", false},
        {"A.B.GIF", false},
        {"HOLIDAY PHOTO.GIF", false},
        {"A+B.GIF", false},
        {"", false},
        {"A,B", false},
        {"A[1].GIF", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsShortName(c.name), c.isShort) << c.name;
}

// Each case is the sorted content of one directory and the DOS names it gets.
TEST(DosNamesTest, NamesAndAliasesOfADirectory) {
    struct Case {
        std::vector<std::string> realNames;
        std::vector<std::string> dosNames;
    };
    const std::vector<Case> cases = {
        {{"cat.gif"}, {"CAT.GIF"}},
        {{"Holiday Photos.gif"}, {"HOLIDA~1.GIF"}},
        {{"CAT.GIF", "Cat.gif", "cat.gif"}, {"CAT.GIF", "CAT~1.GIF", "CAT~2.GIF"}},
        {{"Cat.gif", "cat.gif"}, {"CAT.GIF", "CAT~1.GIF"}},
        // An exact upper-case name comes first even when a case variant is listed before it.
        {{"cat.gif", "CAT.GIF"}, {"CAT~1.GIF", "CAT.GIF"}},
        // A real name that looks like an alias keeps it; the alias moves on.
        {{"HOLIDA~1.GIF", "Holiday Photos.gif"}, {"HOLIDA~1.GIF", "HOLIDA~2.GIF"}},
        {{"Holiday Photos.gif", "holida~1.gif"}, {"HOLIDA~2.GIF", "HOLIDA~1.GIF"}},
        // Long extensions keep three characters.
        {{"anim.giff", "photo.jpeg"}, {"ANIM~1.GIF", "PHOTO~1.JPE"}},
        // Dots: the last one starts the extension, the others are dropped.
        {{"my.cat.gif", "a.b.c.gif", "cat.", "notes.txt.bak"},
         {"MYCAT~1.GIF", "ABC~1.GIF", "CAT~1", "NOTEST~1.BAK"}},
        // A hidden name's leading dot starts no extension.
        {{".hidden.gif", ".profile"}, {"HIDDEN~1.GIF", "PROFIL~1"}},
        {{"abcdefghi.gif", "README", "a+b=c.gif", "+++.gif"},
         {"ABCDEF~1.GIF", "README", "ABC~1.GIF", "~1.GIF"}},
        // Names in code page 437: capitals where it has them, '_' for what it
        // lacks and for bytes that are no UTF-8; none starts with the marker 0xFE.
        {{"Caf\xC3\xA9.gif", "x y.g f"}, {"CAF\x90.GIF", "XY~1.GF"}},
        {{"\xC3\xA9t\xC3\xA9.gif", "\xC3\xA1rbol.gif", "\xE6\x97\xA5\xE6\x9C\xAC.gif",
          "caf\xE9.gif"},
         {"\x90T\x90.GIF", "\xA0RBOL.GIF", "__.GIF", "CAF_.GIF"}},
        {{"\xE2\x96\xA0x.gif", "+\xE2\x96\xA0 long name.gif"}, {"_X.GIF", "_LONGN~1.GIF"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> dosNames(c.realNames.size());
        AssignDosNames(c.realNames, dosNames);
        EXPECT_EQ(dosNames, c.dosNames) << c.realNames.front();
    }
}

// The links of the name file hold, and new aliases avoid both them and the
// names still in use.
TEST(DosNamesTest, LinkedNamesKeepTheirDosNames) {
    struct Case {
        std::vector<std::string> realNames;
        std::vector<NameLink> links;
        std::vector<std::string> dosNames;
    };
    const std::vector<Case> cases = {
        // A file sorting before an aliased one takes the next number.
        {{"holiday-alps.gif", "holiday-beach.gif"},
         {{"holiday-beach.gif", "HOLIDA~1.GIF"}},
         {"HOLIDA~2.GIF", "HOLIDA~1.GIF"}},
        // The name linked first keeps it against an exact upper-case name.
        {{"DUP.GIF", "dup.gif"}, {{"dup.gif", "DUP.GIF"}}, {"DUP~1.GIF", "DUP.GIF"}},
        // A link of a file that is gone still holds its name.
        {{"holiday-beach.gif"}, {{"holiday-alps.gif", "HOLIDA~1.GIF"}}, {"HOLIDA~2.GIF"}},
        // HOLIDA~3 is in use (a catalogue record of a picture that may come back).
        {{"holiday-a.gif", "holiday-b.gif"}, {}, {"HOLIDA~1.GIF", "HOLIDA~2.GIF"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> dosNames(c.realNames.size());
        AssignDosNames(c.realNames, dosNames, c.links, nullptr);
        EXPECT_EQ(dosNames, c.dosNames) << c.realNames.front();
    }
    const std::vector<std::string> realNames{"holiday-a.gif", "holiday-b.gif"};
    std::vector<std::string> dosNames(2);
    AssignDosNames(realNames, dosNames, {},
                   [](std::string_view name) { return name == "HOLIDA~1.GIF"; });
    EXPECT_EQ(dosNames, (std::vector<std::string>{"HOLIDA~2.GIF", "HOLIDA~3.GIF"}));
    // Names linked to files not given here are taken by none, not even by a
    // name that is its own upper-case 8.3 form.
    const std::vector<std::string> here{"DUP.GIF", "holiday-a.gif"};
    AssignDosNames(here, dosNames, {}, nullptr, [](std::string_view name) {
        return name == "DUP.GIF" || name == "HOLIDA~1.GIF";
    });
    EXPECT_EQ(dosNames, (std::vector<std::string>{"DUP~1.GIF", "HOLIDA~2.GIF"}));
}

TEST(DosNamesTest, TheNameFileKeepsEveryLinkAndSkipsBadLines) {
    const std::vector<NameLink> links{{"\xC3\xA9t\xC3\xA9.gif", "\x90T\x90.GIF"},
                                      {"tab\tand\nnew line\\.gif", "TAB~1.GIF"},
                                      {"latin\xE9.gif", "LATIN~1.GIF"}};
    const std::string text = NameFileText(links);
    EXPECT_NE(text.find("\xC3\x89T\xC3\x89.GIF\t\xC3\xA9t\xC3\xA9.gif\n"), std::string::npos);
    const auto parsed =
        ParseNameFile(text +
                      "no tab here\n"
                      "lower.gif\tlower.gif\n"      // not a DOS name
                      "OTHER.GIF\tlatin\xE9.gif\n"  // the real name is linked already
                      "TAB~1.GIF\tanother.gif\r\n"  // so is the DOS name
                      "SLASH.GIF\ta/b.gif\n");
    ASSERT_EQ(parsed.size(), links.size());
    for (std::size_t i = 0; i < links.size(); ++i) {
        EXPECT_EQ(parsed[i].realName, links[i].realName);
        EXPECT_EQ(parsed[i].dosName, links[i].dosName);
    }
}

TEST(DosNamesTest, LongerNumbersShortenTheBase) {
    struct Case {
        uint32_t number;
        std::string alias;
    };
    const std::vector<Case> cases = {
        {1, "HOLIDA~1.GIF"},   {9, "HOLIDA~9.GIF"},     {10, "HOLID~10.GIF"},
        {100, "HOLI~100.GIF"}, {99999, "HO~99999.GIF"}, {1234567, "~1234567.GIF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AliasName("Holiday Photos.gif", c.number), c.alias);
        EXPECT_TRUE(IsShortName(c.alias)) << c.alias;
    }
}

TEST(DosNamesTest, ManyClashingNamesStayDistinctAndShort) {
    std::vector<std::string> realNames;
    char name[64];
    for (int i = 0; i < 400; ++i) {
        std::snprintf(name, sizeof name, "Holiday Photos %03d.gif", i);
        realNames.push_back(name);
        std::snprintf(name, sizeof name, i % 2 ? "HOLIDA~%d.GIF" : "holida~%d.gif", i + 1);
        realNames.push_back(name);
    }
    std::vector<std::string> dosNames(realNames.size());
    AssignDosNames(realNames, dosNames);
    const std::set<std::string> distinct(dosNames.begin(), dosNames.end());
    EXPECT_EQ(distinct.size(), realNames.size());
    for (const std::string& dosName : dosNames) {
        EXPECT_TRUE(IsShortName(dosName)) << dosName;
        EXPECT_TRUE(MatchesMask("*.GIF", dosName)) << dosName;
    }
}

TEST(DosNamesTest, WildCards) {
    struct Case {
        std::string mask;
        std::string name;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"*.GIF", "CAT.GIF", true},     {"*.gif", "CAT.GIF", true},
        {"*.GIF", "CAT.GI", false},     {"*.GIF", "GIF", false},
        {"*.GIF", "CAT.TXT", false},    {"*.*", "README", true},
        {"*.*", "CAT.GIF", true},       {"*", "README", true},
        {"*", "CAT.GIF", false},        {"CAT?.GIF", "CAT.GIF", true},
        {"CAT?.GIF", "CATS.GIF", true}, {"CAT?.GIF", "CATSS.GIF", false},
        {"?AT.GIF", "BAT.GIF", true},   {"?AT.GIF", "AT.GIF", false},
        {"C*.GIF", "DOG.GIF", false},   {"C*.GIF", "C.GIF", true},
        {"GIF.DTA", "GIF.DTA", true},   {"gif.dta", "GIF.DTA", true},
        {"GIF.DTA", "GIF.DT", false},   {"*.G?F", "A.GXF", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchesMask(c.mask, c.name), c.matches) << c.mask << " " << c.name;
    }
}

TEST(DosNamesTest, EntriesMatchByTheirRealExtensionToo) {
    struct Case {
        std::string realName;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"cat.gif", true},      {"Holiday Photos.GIF", true},
        {"my.cat.gif", true},   {".hidden.gif", true},
        {"anim.giff", false},   {"cat.g+if", false},
        {"cat.gif.bak", false}, {".gif", false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> realNames = {c.realName}, dosNames(1);
        AssignDosNames(realNames, dosNames);
        EXPECT_EQ(MatchesEntry("*.GIF", c.realName, dosNames[0]), c.matches) << c.realName;
    }
}

}  // namespace
}  // namespace platform::dos
