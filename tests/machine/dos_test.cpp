/*
 * Tests the DOS services over the host file system. They cover the memory arena and its sealed
 * copy, handles for reads, lines, writes and devices, DOS 8.3 names and aliases for real names,
 * the name file, replacing files through temporary names under a directory lock, child programs
 * and their descriptors, and the clock. DosTest saves the settings, resets the machine and the DOS
 * services, then makes a fresh directory under /tmp and enters it through ChangeDirectory, so each
 * test starts with no known names. The helpers use the same service calls as the program: Search
 * drives FindFirst and then FindNext on one SearchEntry, and ReadThrough reads 100-byte blocks
 * until Read returns 0.
 */
#include "machine/dos.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "machine/frontend.h"
#include "machine/machine.h"
#include "machine/printer.h"
#include "machine/program_hooks.h"
#include "machine/settings.h"

namespace platform::dos {
namespace {

namespace fs = std::filesystem;

// Sets all six attribute bits, so a search returns directories and hidden entries as well as
// ordinary files.
constexpr uint8_t AllAttributes = 0x3F;

// Each test runs in a directory of its own under /tmp, with fresh DOS services.
class DosTest : public ::testing::Test {
protected:
    // The settings are saved before anything else because tests change TheSettings, and ResetDos
    // sizes the arena from them. mkdtemp replaces the XXXXXX in place, so pattern then holds the
    // path it made.
    void SetUp() override {
        savedSettings = TheSettings;
        ResetMachine();
        ResetDos();
        char pattern[] = "/tmp/kavelo-dos-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        previousDirectory = fs::current_path();
        ASSERT_TRUE(ChangeDirectory(directory));
    }

    // Tests make files 0444 and the directory 0555. Adding owner_all to every entry and to the
    // directory lets remove_all delete them; the settings are restored last.
    void TearDown() override {
        ResetDos();
        fs::current_path(previousDirectory);
        // Read-only entries must be writable again to be removed by an ordinary user.
        for (const auto& entry : fs::recursive_directory_iterator(directory)) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
        }
        fs::permissions(directory, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(directory);
        TheSettings = savedSettings;
    }

    // Writes the bytes unchanged and bypasses the DOS services, so a test can set up host files
    // directly.
    static void WriteFile(const std::string& name, const std::string& contents) {
        std::ofstream(name, std::ios::binary) << contents;
    }

    static std::string FileContents(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::stringstream contents;
        contents << in.rdbuf();
        return contents.str();
    }

    // Lists the host names in the current directory, sorted, so a test can see exactly which files
    // exist, temporary ones included.
    static std::vector<std::string> RealNames() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(".")) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    Settings savedSettings;
    std::string directory;
    fs::path previousDirectory;
};

struct Found {
    std::string name;
    uint8_t attributes = 0;
    bool operator==(const Found&) const = default;
};

// FindNext continues from the entry that FindFirst filled. The vector is empty when FindFirst
// finds nothing.
std::vector<Found> Search(std::string_view mask, uint8_t attributes) {
    std::vector<Found> found;
    SearchEntry entry;
    for (bool more = FindFirst(mask, attributes, entry); more; more = FindNext(entry)) {
        found.push_back({entry.name, entry.attributes});
    }
    return found;
}

std::vector<std::string> SearchNames(std::string_view mask, uint8_t attributes = AllAttributes) {
    std::vector<std::string> names;
    for (const Found& found : Search(mask, attributes)) names.push_back(found.name);
    return names;
}

// The whole contents of a file opened through the DOS services; "<none>" when
// it cannot be opened.
std::string ReadThrough(std::string_view name) {
    const Handle handle = Open(name);
    if (handle == NoHandle) return "<none>";
    std::string contents;
    uint8_t block[100];
    while (const std::size_t count = Read(handle, block)) contents.append(block, block + count);
    Close(handle);
    return contents;
}

// A view of text's bytes, not a copy; text must outlive the span.
std::span<const uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// ---- Memory -----------------------------------------------------------------

TEST_F(DosTest, ArenaHandsOutContiguousBlocksUntilItIsFull) {
    struct Case {
        uint32_t memory;
        std::vector<uint32_t> sizes;
        // The remaining sizes are all expected to fail, so LargestFreeBlock must show that a
        // refused request takes nothing.
        std::size_t granted;  // the first `granted` sizes fit, the rest do not
    };
    // 600000 bytes hold four 4000-byte screens and nine 64000-byte pages: 16000 + 576000 = 592000.
    // That leaves 8000, so the tenth page fails. With 128000, two pages use every byte and even 1
    // more byte is refused.
    const std::vector<Case> cases = {
        {100000, {64000, 64000}, 1},
        {128000, {64000, 64000, 1}, 2},
        // Four screens and nine pages fit; a tenth page does not.
        {600000,
         {4000, 4000, 4000, 4000, 64000, 64000, 64000, 64000, 64000, 64000, 64000, 64000, 64000,
          64000},
         13},
        {0, {1}, 0},
    };
    // ResetDos rebuilds the arena at the new size. Each granted block must start where the
    // previous one ended, and its ArenaOffset must equal the running total of sizes granted so
    // far.
    for (const Case& c : cases) {
        TheSettings.memory = c.memory;
        ResetDos();
        EXPECT_EQ(LargestFreeBlock(), c.memory);
        uint8_t* expected = nullptr;
        uint32_t used = 0;
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            uint8_t* block = Allocate(c.sizes[i]);
            if (i >= c.granted) {
                EXPECT_EQ(block, nullptr) << c.memory << " block " << i;
                continue;
            }
            ASSERT_NE(block, nullptr) << c.memory << " block " << i;
            if (expected != nullptr) {
                EXPECT_EQ(block, expected);
            }
            EXPECT_EQ(ArenaOffset(block), used);
            expected = block + c.sizes[i];
            used += c.sizes[i];
        }
        EXPECT_EQ(LargestFreeBlock(), c.memory - used);
    }
}

TEST_F(DosTest, MemorySettingFromTheEnvironmentSizesTheArena) {
    // The variable is unset before the assertion, so a failure does not leave it set for later
    // tests.
    setenv("KAVELO_MEMORY", "100000", 1);
    std::string error;
    const bool read = ReadSettings(error);
    unsetenv("KAVELO_MEMORY");
    ASSERT_TRUE(read) << error;
    ResetDos();
    EXPECT_EQ(LargestFreeBlock(), 100000u);
}

// The 10-byte block comes first, so the block under test is not at offset 0 and pread at
// ArenaOffset shows offsets are honoured. FD_CLOEXEC keeps the descriptor out of any program
// started with exec.
TEST_F(DosTest, ArenaIsAMemoryFileNoChildInherits) {
    Allocate(10);
    uint8_t* block = Allocate(5);
    ASSERT_NE(block, nullptr);
    std::copy_n("ARENA", 5, block);
    const int fd = ArenaFileDescriptor();
    ASSERT_GE(fd, 0);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    char seen[5] = {};
    ASSERT_EQ(pread(fd, seen, 5, ArenaOffset(block)), 5);
    EXPECT_EQ(std::string(seen, 5), "ARENA");
}

// A child gets a copy at the same offsets, sealed: neither the descriptor it
// is handed nor a reopen through /proc lets it write, grow or shrink the copy.
TEST_F(DosTest, SharedMemoryIsASealedReadOnlyCopy) {
    Allocate(10);
    uint8_t* block = Allocate(5);
    std::copy_n("PAGES", 5, block);
    // The copy is taken here, so the later write of LATER into the arena must not show through the
    // returned descriptor.
    const int fd = ShareArena();
    ASSERT_GE(fd, 0);
    std::copy_n("LATER", 5, block);  // a copy: later changes are not seen
    char seen[5] = {};
    ASSERT_EQ(pread(fd, seen, 5, ArenaOffset(block)), 5);
    EXPECT_EQ(std::string(seen, 5), "PAGES");
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_ACCMODE, O_RDONLY);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(fcntl(fd, F_GET_SEALS) & (F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK),
              F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK);
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    // The reopen through /proc may be refused. If it opens, writing, truncating and a shared
    // writable mapping must each still fail.
    const int writable = open(path.c_str(), O_RDWR);
    if (writable >= 0) {
        EXPECT_LT(pwrite(writable, "X", 1, 0), 0);
        EXPECT_NE(ftruncate(writable, 1), 0);
        EXPECT_EQ(mmap(nullptr, 5, PROT_READ | PROT_WRITE, MAP_SHARED, writable, 0), MAP_FAILED);
        close(writable);
    }
    EndSharing(fd);
}

// ---- Reading ----------------------------------------------------------------

TEST_F(DosTest, ReadGivesTheBytesThatWereThere) {
    struct Case {
        std::size_t fileBytes;
        std::size_t asked;
    };
    // The cases cover a file shorter than, equal to and longer than the request, and an empty
    // file. Bytes i * 7 make misplaced bytes show.
    const std::vector<Case> cases = {{10, 12240}, {12240, 12240}, {20000, 12240}, {0, 1}};
    for (const Case& c : cases) {
        std::string contents(c.fileBytes, 'x');
        for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = char(i * 7);
        WriteFile("GIF.DTA", contents);
        const Handle handle = Open("GIF.DTA");
        ASSERT_NE(handle, NoHandle);
        std::vector<uint8_t> out(c.asked);
        const std::size_t expected = std::min(c.fileBytes, c.asked);
        ASSERT_EQ(Read(handle, out), expected) << c.fileBytes;
        EXPECT_EQ(std::string(out.begin(), out.begin() + long(expected)),
                  contents.substr(0, expected));
        // A second Read returns 0 only when the first read took the whole file.
        if (c.fileBytes <= c.asked) {
            EXPECT_EQ(Read(handle, out), 0u);
        }
        EXPECT_TRUE(Close(handle));
    }
}

TEST_F(DosTest, OpenFailsOnMissingNamesDirectoriesAndPipes) {
    fs::create_directory("PICS.GIF");
    ASSERT_EQ(mkfifo("PIPE.GIF", 0644), 0);
    // A directory, a named pipe, an empty name and a path through missing folders all give
    // NoHandle.
    for (const char* name : {"MISSING.GIF", "PICS.GIF", "PIPE.GIF", "", "/no/such/file"}) {
        EXPECT_EQ(Open(name), NoHandle) << name;
    }
}

TEST_F(DosTest, TextLinesFromFilesAndMemory) {
    struct Case {
        std::string contents;
        std::vector<std::string> lines;  // each cut to 12 characters
    };
    // A line ends at "\n" or "\r\n", and a "\r" alone inside a line stays. The trailing "\r" of
    // "c\r" at the end of the file is dropped. Lines longer than 12 are cut and the rest is
    // skipped up to the line's end, so the 10000-byte line is followed by "z".
    const std::vector<Case> cases = {
        {"", {}},
        {"\n", {""}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"abcdefghijklmnopq\nx", {"abcdefghijkl", "x"}},
        {"a\rb\nc\r", {"a\rb", "c"}},
        {std::string(10000, 'y') + "\r\nz", {"yyyyyyyyyyyy", "z"}},
    };
    for (const bool inMemory : {false, true}) {
        for (const Case& c : cases) {
            if (inMemory) {
                AddMemoryFile("drivers.dvr", Bytes(c.contents));
            } else {
                WriteFile("drivers.dvr", c.contents);
            }
            const Handle handle = Open("drivers.dvr");
            ASSERT_NE(handle, NoHandle);
            std::vector<std::string> lines;
            // The bound stops the loop one line past the expected count, so a handle whose
            // EndOfFile never turns true still ends and shows up as a mismatch.
            while (!EndOfFile(handle) && lines.size() <= c.lines.size()) {
                uint8_t line[12];
                lines.emplace_back(line, line + ReadLine(handle, line));
            }
            EXPECT_EQ(lines, c.lines) << (inMemory ? "memory " : "file ") << c.contents.size();
            Close(handle);
            // Memory files are cleared after each case, so the next disk case opens the file on
            // disk.
            ClearMemoryFiles();
        }
    }
}

// ReadLine consumes the "\r\n", so Read continues at "rest", and EndOfFile turns true after the
// last byte.
TEST_F(DosTest, ReadAfterALineTakesTheBytesThatFollowIt) {
    WriteFile("mixed", "first\r\nrest of it");
    const Handle handle = Open("mixed");
    uint8_t line[12];
    ASSERT_EQ(ReadLine(handle, line), 5u);
    uint8_t rest[40];
    EXPECT_EQ(std::string(rest, rest + Read(handle, rest)), "rest of it");
    EXPECT_TRUE(EndOfFile(handle));
    Close(handle);
}

TEST_F(DosTest, MemoryFilesComeBeforeTheFileSystem) {
    WriteFile("CAT.GIF", "on disk");
    // The memory file, given in lower case, is found by the upper-case name and takes precedence
    // over the disk file until ClearMemoryFiles.
    AddMemoryFile("cat.gif", Bytes("in memory"));
    EXPECT_EQ(ReadThrough("CAT.GIF"), "in memory");
    ClearMemoryFiles();
    EXPECT_EQ(ReadThrough("CAT.GIF"), "on disk");
}

TEST_F(DosTest, HandlesRunOutAndComeBack) {
    WriteFile("CAT.GIF", "cat");
    std::vector<Handle> handles;
    // The 1000 cap ends the loop if handles never run out. Once the table is full, Create fails
    // too, and one Close frees a slot for ReadThrough.
    for (Handle handle = Open("CAT.GIF"); handle != NoHandle; handle = Open("CAT.GIF")) {
        handles.push_back(handle);
        ASSERT_LT(handles.size(), 1000u);
    }
    EXPECT_GE(handles.size(), 5u);
    EXPECT_EQ(Create("NEW.DTA"), NoHandle);
    Close(handles.back());
    EXPECT_EQ(ReadThrough("CAT.GIF"), "cat");
    for (const Handle handle : handles) Close(handle);
}

// ---- Names ------------------------------------------------------------------

TEST_F(DosTest, CatalogueIsFoundWhateverItsCase) {
    // Each spelling is removed before the next one is written, so only one catalogue exists at a
    // time.
    for (const char* realName : {"gif.dta", "GIF.DTA", "Gif.Dta", "GIF.dta"}) {
        WriteFile(realName, realName);
        for (const char* asked : {"GIF.DTA", "GIF.dta", "gif.dta"}) {
            EXPECT_EQ(ReadThrough(asked), realName) << asked;
        }
        fs::remove(realName);
    }
}

// Only the last part of a path may differ in case; a folder named in another case (BIN) is not
// found.
TEST_F(DosTest, PathsOpenAsGivenOrWithTheirLastPartInAnotherCase) {
    fs::create_directory("bin");
    WriteFile("bin/kavelo.DVR", "drivers");
    EXPECT_EQ(ReadThrough(directory + "/bin/kavelo.DVR"), "drivers");
    EXPECT_EQ(ReadThrough(directory + "/bin/kavelo.dvr"), "drivers");
    EXPECT_EQ(ReadThrough("bin/KAVELO.DVR"), "drivers");
    EXPECT_EQ(ReadThrough(directory + "/BIN/kavelo.DVR"), "<none>");
}

TEST_F(DosTest, SearchGivesDosNamesInNameOrder) {
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> listed;
    };
    // Only *.GIF entries are listed, in upper case. An exact upper-case name keeps its name, a
    // case variant gets an alias, and GIF.DTA, .giff and .gif.bak are left out. Entries come in
    // byte order of their real names.
    const std::vector<Case> cases = {
        {{}, {}},
        {{"dog.GIF", "cat.gif", "notes.txt", "GIF.DTA"}, {"CAT.GIF", "DOG.GIF"}},
        {{"Holiday Photos.gif"}, {"HOLIDA~1.GIF"}},
        {{"Cat.gif", "CAT.GIF"}, {"CAT.GIF", "CAT~1.GIF"}},
        {{"anim.giff", "photo.gif.bak", "cat.gif"}, {"CAT.GIF"}},
        {{"my.cat.gif", "b.gif", "A.GIF"}, {"A.GIF", "B.GIF", "MYCAT~1.GIF"}},
    };
    for (const Case& c : cases) {
        for (const std::string& name : c.files) WriteFile(name, name);
        EXPECT_EQ(SearchNames("*.GIF"), c.listed) << c.files.size();
        for (const std::string& name : c.files) fs::remove(name);
    }
}

// A leading dot makes an entry hidden, a missing write permission makes it read-only, and regular
// files carry the archive bit. Ordinary files are returned whatever the mask; directories and
// hidden entries only when their bits are asked for. "*" matches only names without an extension.
TEST_F(DosTest, AttributeMaskChoosesDirectoriesAndHiddenEntries) {
    fs::create_directory("PICS.GIF");
    WriteFile(".secret.gif", "");
    WriteFile("locked.gif", "");
    chmod("locked.gif", 0444);
    WriteFile("open.gif", "");
    fs::create_directory("sub");

    EXPECT_EQ(Search("*.GIF", AllAttributes),
              (std::vector<Found>{{"SECRET~1.GIF", AttrHidden | AttrArchive},
                                  {"PICS.GIF", AttrDirectory},
                                  {"LOCKED.GIF", AttrReadOnly | AttrArchive},
                                  {"OPEN.GIF", AttrArchive}}));
    EXPECT_EQ(SearchNames("*.GIF", AttrArchive),
              (std::vector<std::string>{"LOCKED.GIF", "OPEN.GIF"}));
    EXPECT_EQ(SearchNames("*.GIF", AttrDirectory),
              (std::vector<std::string>{"PICS.GIF", "LOCKED.GIF", "OPEN.GIF"}));
    EXPECT_EQ(
        SearchNames("*.*", AttrDirectory | AttrHidden),
        (std::vector<std::string>{"SECRET~1.GIF", "PICS.GIF", "LOCKED.GIF", "OPEN.GIF", "SUB"}));
    EXPECT_EQ(SearchNames("*", AttrDirectory), (std::vector<std::string>{"SUB"}));
}

// Every third name differs from another only in case, so aliases must keep all 300 names distinct.
// Each file's contents are its real name, so 300 distinct contents prove each DOS name opens its
// own file.
TEST_F(DosTest, ThreeHundredEntriesGetDistinctNamesThatOpenTheirFiles) {
    char name[64];
    for (int i = 0; i < 300; ++i) {
        const char* form = i % 3 == 0   ? "Holiday Photos %03d.gif"
                           : i % 3 == 1 ? "pic%03d.gif"
                                        : "PIC%03d.gif";
        std::snprintf(name, sizeof name, form, i / 3);
        WriteFile(name, name);
    }
    const std::vector<std::string> listed = SearchNames("*.GIF");
    ASSERT_EQ(listed.size(), 300u);
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(), 300u);
    std::set<std::string> opened;
    for (const std::string& dosName : listed) {
        const std::string contents = ReadThrough(dosName);
        ASSERT_NE(contents, "<none>") << dosName;
        opened.insert(contents);
    }
    EXPECT_EQ(opened.size(), 300u);
}

// Aliases are numbered in real-name order: Photos gets ~1 and Trip ~2. cat.gif becomes CAT~1
// because CAT.GIF keeps its exact name. The lower-case alias is matched too.
TEST_F(DosTest, AliasesOpenTheirFilesBeforeAndAfterASearch) {
    WriteFile("Holiday Photos.gif", "holiday");
    WriteFile("Holiday Trip.gif", "trip");
    WriteFile("cat.gif", "lower");
    WriteFile("CAT.GIF", "upper");
    // No search yet: the name table is built when a name is not in it.
    EXPECT_EQ(ReadThrough("HOLIDA~2.GIF"), "trip");
    EXPECT_EQ(ReadThrough("holida~1.gif"), "holiday");
    EXPECT_EQ(ReadThrough("CAT~1.GIF"), "lower");
    EXPECT_EQ(SearchNames("*.GIF"),
              (std::vector<std::string>{"CAT.GIF", "HOLIDA~1.GIF", "HOLIDA~2.GIF", "CAT~1.GIF"}));
    EXPECT_EQ(ReadThrough("CAT.GIF"), "upper");
    EXPECT_EQ(ReadThrough("HOLIDA~1.GIF"), "holiday");
    // A file that came after the search is found all the same.
    WriteFile("Holiday Walk.gif", "walk");
    EXPECT_EQ(ReadThrough("HOLIDA~3.GIF"), "walk");
}

// ---- Names kept beside the catalogue ------------------------------------------

// A name file of exactly `size` bytes: the heading, `links` and blank lines
// to fill it up.
std::string NameFile(const std::vector<NameLink>& links, std::size_t size) {
    // Pads with newlines to exactly size bytes; text already longer is returned unchanged.
    std::string text = NameFileText(links);
    if (text.size() < size) text += std::string(size - text.size(), '\n');
    return text;
}

// Read whole up to its limit, the name file's last link holds; beyond, the
// file is not read and never written over.
TEST_F(DosTest, TheNameFileIsReadWholeUpToItsLimit) {
    // Links of pictures that are gone (their names still in use), then of the
    // one that is here.
    std::vector<NameLink> many;
    char realName[32], dosName[16];
    // The DOS names are six upper-case hex digits; i stays below 60000, so every one begins with
    // "00", and the hook below marks all of them in use.
    for (int i = 0; i < 60000; ++i) {
        std::snprintf(realName, sizeof realName, "gone picture %06d.gif", i);
        std::snprintf(dosName, sizeof dosName, "%06X~1.GIF", i);
        many.push_back({realName, dosName});
    }
    const NameLink here{"holiday-beach.gif", "HOLIDA~7.GIF"};
    many.push_back(here);
    struct Case {
        const char* name;
        std::string file;  // the name file; empty: a folder of that name
        NameFileStatus status;
        std::string dosName;
        std::string saved;  // the name file after a save
    };
    const std::vector<NameLink> one{here};
    const std::string large = NameFile(one, NameFileLimit + 1);
    // Cases: a file past 1 MiB is read whole and saved unchanged. One of exactly NameFileLimit
    // bytes is read and saved without its padding. One byte more is not read, so the alias falls
    // back to HOLIDA~1 and the file is left as it was. A folder is unreadable and is not written.
    const std::vector<Case> cases = {
        {"over a MiB of links", NameFileText(many), NameFileStatus::Read, "HOLIDA~7.GIF",
         NameFileText(many)},
        {"16 MiB", NameFile(one, NameFileLimit), NameFileStatus::Read, "HOLIDA~7.GIF",
         NameFileText(one)},
        {"a byte more", large, NameFileStatus::TooLarge, "HOLIDA~1.GIF", large},
        {"a folder", "", NameFileStatus::Unreadable, "HOLIDA~1.GIF", ""},
    };
    ASSERT_GT(cases[0].file.size(), std::size_t(1) << 20);
    // The gone pictures' names (from 000000~1.GIF) are still in use.
    platform::InstallProgramHooks(
        {.nameInUse = [](std::string_view dosName) { return dosName.starts_with("00"); }});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Entering the same directory again forgets the known names, so each case reads GIF.NAM
        // afresh.
        ASSERT_TRUE(ChangeDirectory(directory));  // a fresh start: no name known
        WriteFile("holiday-beach.gif", "");
        if (c.file.empty()) {
            fs::create_directory("GIF.NAM");
        } else {
            WriteFile("GIF.NAM", c.file);
        }
        EXPECT_EQ(SearchNames("*.GIF"), std::vector<std::string>{c.dosName});
        EXPECT_EQ(NameFileState(), c.status);
        // The save runs under the directory lock and succeeds only when the name file was read.
        ASSERT_EQ(LockDirectory("GIF.DTA"), DirectoryAccess::Locked);
        EXPECT_EQ(SaveNameFile(), c.status == NameFileStatus::Read);
        UnlockDirectory();
        if (!c.file.empty()) {
            EXPECT_TRUE(FileContents("GIF.NAM") == c.saved);
        }
        fs::remove_all("GIF.NAM");
    }
    platform::InstallProgramHooks({});
}

// ---- Creating ---------------------------------------------------------------

TEST_F(DosTest, CreateReplacesTheFileOfAnyCaseOnClose) {
    struct Case {
        std::string existing;  // empty: none
        std::string created;
        std::string realName;
    };
    // Each case pairs an existing spelling with the name given to Create. The file that remains
    // keeps the existing spelling, or the created name when none existed.
    const std::vector<Case> cases = {
        {"", "GIF.DTA", "GIF.DTA"},
        {"gif.dta", "GIF.DTA", "gif.dta"},
        {"Gif.Dta", "GIF.dta", "Gif.Dta"},
        {"GIF.DTA", "GIF.DTA", "GIF.DTA"},
    };
    for (const Case& c : cases) {
        if (!c.existing.empty()) WriteFile(c.existing, "old catalogue");
        const Handle handle = Create(c.created);
        ASSERT_NE(handle, NoHandle) << c.created;
        ASSERT_TRUE(Write(handle, Bytes("new ")));
        ASSERT_TRUE(Write(handle, Bytes("catalogue")));
        // Until Close, the old file is untouched; the new bytes live elsewhere.
        if (!c.existing.empty()) {
            EXPECT_EQ(FileContents(c.existing), "old catalogue");
        }
        ASSERT_TRUE(Close(handle));
        EXPECT_EQ(RealNames(), std::vector<std::string>{c.realName});
        EXPECT_EQ(FileContents(c.realName), "new catalogue");
        fs::remove(c.realName);
    }
}

// After Abandon only the original file is left, with its old contents, and no temporary file
// remains.
TEST_F(DosTest, AbandonKeepsTheOldFile) {
    WriteFile("gif.dta", "old catalogue");
    const Handle handle = Create("GIF.DTA");
    ASSERT_NE(handle, NoHandle);
    Write(handle, Bytes("half"));
    Abandon(handle);
    EXPECT_EQ(RealNames(), std::vector<std::string>{"gif.dta"});
    EXPECT_EQ(FileContents("gif.dta"), "old catalogue");
}

// The replacement takes the old file's mode 0640, and a Create with no writes leaves an empty
// file.
TEST_F(DosTest, ReplacedFileKeepsItsPermissions) {
    WriteFile("GIF.DTA", "old");
    chmod("GIF.DTA", 0640);
    const Handle handle = Create("GIF.DTA");
    ASSERT_NE(handle, NoHandle);
    ASSERT_TRUE(Close(handle));
    struct stat status;
    ASSERT_EQ(stat("GIF.DTA", &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(FileContents("GIF.DTA"), "");
}

// A read-only catalogue and a read-only directory both refuse Create. Permissions are restored
// before RealNames, which shows no temporary file was left.
TEST_F(DosTest, ReadOnlyCatalogueOrDirectoryRefusesCreate) {
    WriteFile("gif.dta", "old catalogue");
    chmod("gif.dta", 0444);
    EXPECT_EQ(Create("GIF.DTA"), NoHandle);
    EXPECT_EQ(FileContents("gif.dta"), "old catalogue");
    chmod("gif.dta", 0644);

    chmod(".", 0555);
    EXPECT_EQ(Create("GIF.DTA"), NoHandle);
    chmod(".", 0755);
    EXPECT_EQ(RealNames(), std::vector<std::string>{"gif.dta"});
}

// A directory takes the name after Create, so Close cannot put the file in place; it returns
// false, the directory stays, and the temporary file is gone.
TEST_F(DosTest, CloseReportsAFileThatCouldNotBePutInPlace) {
    const Handle handle = Create("GIF.DTA");
    ASSERT_NE(handle, NoHandle);
    Write(handle, Bytes("catalogue"));
    fs::create_directory("GIF.DTA");  // now the name cannot be replaced by a file
    EXPECT_FALSE(Close(handle));
    EXPECT_EQ(RealNames(), std::vector<std::string>{"GIF.DTA"});
    EXPECT_TRUE(fs::is_directory("GIF.DTA"));
}

// The new contents are written under a name only this program gives: the
// target's name after a dot, then ".kavelo-" and six letters or digits.
TEST_F(DosTest, ACreatedFileIsWrittenFirstUnderATemporaryNameOfItsOwn) {
    struct Case {
        const char* name;
        const char* temporary;  // its pattern
    };
    const Case cases[] = {
        {"GIF.DTA", R"(\.GIF\.DTA\.kavelo-[A-Za-z0-9]{6})"},
        {"GIF.NAM", R"(\.GIF\.NAM\.kavelo-[A-Za-z0-9]{6})"},
        {"GIF.DTX", R"(\.GIF\.DTX\.kavelo-[A-Za-z0-9]{6})"},
    };
    // Exactly one host entry exists while the handle is open, the temporary file, and Abandon
    // removes it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Handle handle = Create(c.name);
        ASSERT_NE(handle, NoHandle);
        const std::vector<std::string> names = RealNames();
        ASSERT_EQ(names.size(), 1u);
        EXPECT_TRUE(std::regex_match(names[0], std::regex(c.temporary))) << names[0];
        Abandon(handle);
        EXPECT_TRUE(RealNames().empty());
    }
}

// A link in the catalogue's place (put there by someone who may write to the
// folder) is replaced by the new file as a whole: what it points to is never
// written, made or changed, even a read-only file.
TEST_F(DosTest, ACreatedFileReplacesALinkOfItsName) {
    fs::create_directory("elsewhere");
    struct Case {
        const char* name;
        const char* target;
        const char* contents;  // nullptr: the target does not exist
        mode_t mode;
    };
    const Case cases[] = {
        {"GIF.DTA", "elsewhere/victim", "someone's file", 0644},
        {"GIF.NAM", "elsewhere/victim", "someone's file", 0644},
        {"GIF.DTA", "elsewhere/missing", nullptr, 0},
        {"GIF.DTA", "elsewhere/read-only", "someone's file", 0444},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " -> " + c.target);
        if (c.contents != nullptr) {
            WriteFile(c.target, c.contents);
            chmod(c.target, c.mode);
        }
        // The link holds an absolute path, so it resolves from any directory. After Close the name
        // is a regular file writable by its owner. The target keeps its contents, and a missing
        // target is not created.
        fs::create_symlink(fs::absolute(c.target), c.name);
        const Handle handle = Create(c.name);
        ASSERT_NE(handle, NoHandle);
        ASSERT_TRUE(Write(handle, Bytes("new catalogue")));
        ASSERT_TRUE(Close(handle));
        EXPECT_FALSE(fs::is_symlink(c.name));
        EXPECT_EQ(FileContents(c.name), "new catalogue");
        // Not the mode of what the link pointed to.
        EXPECT_NE(fs::status(c.name).permissions() & fs::perms::owner_write, fs::perms::none);
        if (c.contents == nullptr) {
            EXPECT_FALSE(fs::exists(c.target));
        } else {
            EXPECT_EQ(FileContents(c.target), c.contents);
        }
        fs::remove(c.name);
        fs::remove(c.target);
    }
}

// A link or a named pipe planted under the lock file's name is no lock: it is
// never followed (nothing is made or opened where it points) nor waited on,
// and the folder is written without the lock.
TEST_F(DosTest, APlantedLockFileIsNeverFollowed) {
    fs::create_directory("elsewhere");
    WriteFile("elsewhere/kept", "kept");
    struct Case {
        const char* name;
        const char* target;  // nullptr: a named pipe
    };
    // The lock file is .kavelo.lock. Each planted kind must give Unlocked without touching its
    // target. Once it is removed, an ordinary lock gives Locked and leaves a regular file.
    const Case cases[] = {
        {"a link to a file not there", "elsewhere/made"},
        {"a link to a file", "elsewhere/kept"},
        {"a link to a device", "/dev/null"},
        {"a named pipe", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.target == nullptr) {
            ASSERT_EQ(mkfifo(".kavelo.lock", 0600), 0);
        } else {
            fs::create_symlink(c.target[0] == '/' ? fs::path(c.target) : fs::absolute(c.target),
                               ".kavelo.lock");
        }
        EXPECT_EQ(LockDirectory("GIF.DTA"), DirectoryAccess::Unlocked);
        UnlockDirectory();
        EXPECT_FALSE(fs::exists("elsewhere/made"));
        EXPECT_EQ(FileContents("elsewhere/kept"), "kept");
        fs::remove(".kavelo.lock");
    }
    ASSERT_EQ(LockDirectory("GIF.DTA"), DirectoryAccess::Locked);
    UnlockDirectory();
    EXPECT_TRUE(fs::is_regular_file(".kavelo.lock"));
}

// Taking the lock removes what a killed writer left: regular files of this
// user's, named exactly as temporary files are, a minute old. Anything else
// stays, the user's own ".kavelo-abcdef" included.
TEST_F(DosTest, OnlyStaleTemporaryFilesOfThisProgramAreRemoved) {
    // Only old regular files named dot, target name, ".kavelo-" and six letters or digits are
    // removed. The table varies one condition at a time: age, leading dot, length of the tail, a
    // '-' in it, a directory, a link, and another user's file.
    enum Kind { File, Directory, Link, Foreign };
    struct Case {
        const char* name;
        Kind kind;
        bool old;  // a minute old
        bool removed;
    };
    std::vector<Case> cases = {
        {".GIF.DTA.kavelo-a1B2c3", File, true, true},
        {".GIF.NAM.kavelo-zzzzzz", File, true, true},
        {".GIF.DTX.kavelo-000000", File, true, true},
        {".GIF.DTA.kavelo-fresh1", File, false, false},  // a writer may be at it
        {".kavelo-abcdef", File, true, false},
        {"GIF.DTA.kavelo-abcdef", File, true, false},
        {".GIF.DTA.kavelo-abcde", File, true, false},
        {".GIF.DTA.kavelo-abcdefg", File, true, false},
        {".GIF.DTA.kavelo-abc-ef", File, true, false},
        {".GIF.DTA.kavelo-dir123", Directory, true, false},
        {".GIF.DTA.kavelo-link12", Link, true, false},
    };
    // Another user's file, where the test may make one.
    if (geteuid() == 0) cases.push_back({".GIF.DTA.kavelo-other1", Foreign, true, false});
    WriteFile("target", "target");
    // Two minutes back; AT_SYMLINK_NOFOLLOW ages the link itself rather than target.
    // symlink_status below also counts a link as present whatever it points to.
    const timespec minutesAgo[2] = {{time(nullptr) - 120, 0}, {time(nullptr) - 120, 0}};
    for (const Case& c : cases) {
        if (c.kind == Directory) fs::create_directory(c.name);
        if (c.kind == Link) fs::create_symlink("target", c.name);
        if (c.kind == File || c.kind == Foreign) WriteFile(c.name, "left");
        if (c.kind == Foreign) {
            ASSERT_EQ(chown(c.name, 65534, 65534), 0);
        }
        if (c.old) {
            ASSERT_EQ(utimensat(AT_FDCWD, c.name, minutesAgo, AT_SYMLINK_NOFOLLOW), 0);
        }
    }
    ASSERT_EQ(LockDirectory("GIF.DTA"), DirectoryAccess::Locked);
    UnlockDirectory();
    for (const Case& c : cases) {
        EXPECT_EQ(fs::exists(fs::symlink_status(c.name)), !c.removed) << c.name;
    }
    EXPECT_EQ(FileContents("target"), "target");
}

TEST_F(DosTest, DeleteRemovesTheFileOfAnyCase) {
    struct Case {
        std::string existing;  // empty: none; ending in '/': a directory
        bool removed;
    };
    // Delete reports success when no file exists, removes any case spelling, and refuses a
    // directory, which stays.
    const std::vector<Case> cases = {
        {"", true}, {"GIF.DTX", true}, {"gif.Dtx", true}, {"GIF.DTX/", false}};
    for (const Case& c : cases) {
        if (c.existing.ends_with('/')) {
            fs::create_directory(c.existing);
        } else if (!c.existing.empty()) {
            WriteFile(c.existing, "overflow");
        }
        EXPECT_EQ(Delete("GIF.DTX"), c.removed) << c.existing;
        EXPECT_EQ(RealNames().empty(), c.removed) << c.existing;
        fs::remove_all("GIF.DTX");
    }
}

TEST_F(DosTest, PrinterDeviceTakesWritesAndNoFileIsMade) {
    printer::KeepWritten(true);  // as the headless frontend does, for its dump
    // Written may already hold bytes from earlier tests, so only what is added here is counted.
    const std::size_t before = printer::Written().size();
    for (const char* name : {"LPT1", "lpt1"}) {
        const Handle handle = Create(name);
        ASSERT_NE(handle, NoHandle);
        // Bit 7 of the device information marks a device. Two writes of two bytes each add 4
        // bytes, and no file named LPT1 is made.
        EXPECT_EQ(GetDeviceInfo(handle) & 0x80, 0x80);
        SetDeviceInfo(handle, 0x20);
        EXPECT_TRUE(Write(handle, Bytes("\x1b"
                                        "E")));
        EXPECT_TRUE(Close(handle));
    }
    const std::vector<uint8_t>& written = printer::Written();
    ASSERT_EQ(written.size(), before + 4);
    EXPECT_EQ(std::string(written.end() - 4, written.end()),
              "\x1b"
              "E\x1b"
              "E");
    EXPECT_TRUE(RealNames().empty());
}

// ---- Directories and programs -----------------------------------------------

TEST_F(DosTest, ChangeDirectory) {
    fs::create_directory("sub");
    WriteFile("Holiday Photos.gif", "here");
    WriteFile("sub/Holiday Photos Two.gif", "below");
    EXPECT_EQ(ReadThrough("HOLIDA~1.GIF"), "here");

    // A failed change leaves the current directory as it was, and an empty path stays put and
    // succeeds. After entering sub, HOLIDA~1.GIF opens the file there.
    EXPECT_FALSE(ChangeDirectory("no-such-directory"));
    EXPECT_EQ(CurrentDirectory(), directory);
    EXPECT_TRUE(ChangeDirectory(""));
    EXPECT_EQ(CurrentDirectory(), directory);
    EXPECT_TRUE(ChangeDirectory("sub"));
    EXPECT_EQ(CurrentDirectory(), directory + "/sub");
    // The names of the old directory are forgotten.
    EXPECT_EQ(ReadThrough("HOLIDA~1.GIF"), "below");
    EXPECT_TRUE(ChangeDirectory(directory));
    EXPECT_EQ(SearchNames("*.GIF"), std::vector<std::string>{"HOLIDA~1.GIF"});
}

TEST_F(DosTest, OwnProgramPathIsThisTestProgram) {
    const std::string path = OwnProgramPath();
    EXPECT_EQ(path.front(), '/');
    EXPECT_EQ(fs::path(path).filename(), "machine_tests");
}

// Writes a /bin/sh script and makes it executable.
void WriteScript(const std::string& name, const std::string& body) {
    std::ofstream(name) << "#!/bin/sh\n" << body;
    chmod(name.c_str(), 0755);
}

TEST_F(DosTest, RunProgramErrorNumbers) {
    WriteFile("plain.txt", "not a program");
    WriteFile("no-interpreter",
              "\x7f"
              "ELF but not really");
    chmod("no-interpreter", 0755);
    struct Case {
        std::string path;
        int error;
        int reason;  // LastStartError
    };
    // A started program gives 0 whatever its exit status, /bin/false included. ENOENT and ENOTDIR
    // give 2, EACCES gives 5, and ENOEXEC gives 31; LastStartError keeps the errno.
    const std::vector<Case> cases = {
        {"/bin/true", 0, 0},
        {"/bin/false", 0, 0},
        {"no-such-program", 2, ENOENT},
        {"/no/such/program", 2, ENOENT},
        {"/bin/true/x", 2, ENOTDIR},
        {"plain.txt", 5, EACCES},
        {"/tmp", 5, EACCES},
        {"no-interpreter", 31, ENOEXEC},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunProgram(c.path, {}), c.error) << c.path;
        EXPECT_EQ(LastStartError(), c.reason) << c.path;
    }
}

// A search for a program passes over what cannot be run.
TEST_F(DosTest, OnlyRegularFilesThatMayBeRunAreProgramFiles) {
    WriteFile("plain", "not a program");
    WriteScript("script.sh", "exit 0\n");
    fs::create_directory("folder");
    fs::create_symlink("script.sh", "link");
    struct Case {
        const char* path;
        bool program;
    };
    // A link counts when it leads to a program file; a directory, a missing name and a device do
    // not.
    const Case cases[] = {
        {"/bin/true", true}, {"script.sh", true}, {"link", true},       {"plain", false},
        {"folder", false},   {"missing", false},  {"/dev/null", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsProgramFile(c.path), c.program) << c.path;
}

// Each argument must arrive unchanged as one argv entry, empty ones included. The missing pwned
// files show that no shell expanded the text.
TEST_F(DosTest, ArgumentsReachTheProgramLiterally) {
    WriteScript("args.sh", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.txt\n");
    const std::vector<std::string> arguments = {
        "a b", "$(touch pwned)", "; touch pwned2", "*", "`id`", "'\"", "", "x > y",
    };
    ASSERT_EQ(RunProgram("./args.sh", arguments), 0);
    std::string expected;
    for (const std::string& argument : arguments) expected += argument + "\n";
    EXPECT_EQ(FileContents("args.txt"), expected);
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists("pwned2"));
}

TEST_F(DosTest, ChildInheritsOnlyTheDescriptorsItIsGiven) {
    Allocate(10);
    uint8_t* block = Allocate(5);
    std::copy_n("PAGES", 5, block);
    int channel[2];
    // Both pipe ends are close-on-exec, so only channel[1] reaches the child, and only because it
    // is listed. The script reads the shared copy by descriptor number at the block's offset,
    // writes to the pipe, and checks that the arena's own descriptor is absent.
    ASSERT_EQ(pipe2(channel, O_CLOEXEC), 0);
    const int shared = ShareArena();
    WriteScript("driver.sh",
                "dd if=/proc/self/fd/$1 bs=1 skip=$2 count=5 2>/dev/null > arena.txt\n"
                "printf told >&$3\n"
                "[ -e /proc/self/fd/$4 ] && echo inherited > arena-fd.txt\n");
    const std::vector<std::string> arguments = {
        std::to_string(shared), std::to_string(ArenaOffset(block)), std::to_string(channel[1]),
        std::to_string(ArenaFileDescriptor())};
    const int inherited[] = {channel[1], shared};
    ASSERT_EQ(RunProgram("./driver.sh", arguments, inherited), 0);
    EndSharing(shared);
    EXPECT_FALSE(fs::exists("arena-fd.txt"));
    // The parent's write end is closed before reading, so read cannot wait on a writer once the
    // child's bytes are in.
    close(channel[1]);
    char told[8] = {};
    EXPECT_EQ(read(channel[0], told, sizeof told), 4);
    close(channel[0]);
    EXPECT_EQ(std::string(told), "told");
    EXPECT_EQ(FileContents("arena.txt"), "PAGES");
}

// Whatever else this program holds open, close-on-exec or not (such as what
// its own parent left it), a child holds the standard three and the
// descriptors it is given, at their numbers, and nothing else.
TEST_F(DosTest, AChildHoldsNoDescriptorButThoseItIsGiven) {
    // between and above are not close-on-exec, and F_DUPFD leaves above without the flag. Neither
    // may reach the child, which must hold 0, 1, 2 and the given descriptors at their own numbers.
    const int first = ShareArena();
    const int between = open("/dev/null", O_RDONLY);  // inherited, were it not closed
    const int second = ShareReadOnly(Bytes("data"));
    const int above = fcntl(between, F_DUPFD, 200);
    ASSERT_GE(first, 0);
    ASSERT_GE(between, 0);
    ASSERT_GE(second, 0);
    ASSERT_GE(above, 0);
    // The listing is made by a shell reading its commands from standard input,
    // which holds no descriptor of its own.
    WriteFile("list.sh",
              "n=0; fds=\n"
              "while [ $n -lt 1024 ]; do [ -e /proc/$$/fd/$n ] && fds=\"$fds $n\"; "
              "n=$((n+1)); done\n"
              "echo \"$fds\" > fds.txt\n");
    WriteScript("child.sh", "exec /bin/sh -s < list.sh\n");
    // /proc lists descriptors in ascending order, so the expected list is built from the sorted
    // set.
    const std::vector<std::vector<int>> cases = {{}, {first}, {second}, {first, second}};
    for (const std::vector<int>& given : cases) {
        std::string expected = " 0 1 2";
        std::vector<int> sorted = given;
        std::sort(sorted.begin(), sorted.end());
        for (const int fd : sorted) expected += " " + std::to_string(fd);
        SCOPED_TRACE(expected);
        ASSERT_EQ(RunProgram("./child.sh", {}, given), 0);
        EXPECT_EQ(FileContents("fds.txt"), expected + "\n");
    }
    close(above);
    close(between);
    EndSharing(second);
    EndSharing(first);
}

TEST_F(DosTest, HowAProgramEndedIsKept) {
    struct Case {
        const char* body;
        bool signalled;
        int code;
    };
    // RunProgram gives 0 once the child has started. LastProgramEnd holds the exit status, or the
    // signal number when a signal ended the child.
    const Case cases[] = {
        {"exit 0\n", false, 0},
        {"exit 3\n", false, 3},
        {"kill -SEGV $$\n", true, SIGSEGV},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        WriteScript("child.sh", c.body);
        ASSERT_EQ(RunProgram("./child.sh", {}), 0);
        EXPECT_EQ(LastProgramEnd().signalled, c.signalled);
        EXPECT_EQ(LastProgramEnd().code, c.code);
    }
}

// A child that never ends is stopped: SIGTERM first, SIGKILL when it ignores
// that; what it started goes with it (its own process group).
TEST_F(DosTest, StopProgramEndsAChildThatNeverEnds) {
    struct Case {
        const char* body;
        int signal;
    };
    const Case cases[] = {
        {"sleep 1000 & echo $! > grandchild.txt; wait\n", SIGTERM},
        {"trap '' TERM; while :; do sleep 0.05; done\n", SIGKILL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        fs::remove("grandchild.txt");
        WriteScript("child.sh", c.body);
        // StartProgram returns without waiting, so ProgramEnded stays false while the child runs.
        // The second script ignores SIGTERM, so only SIGKILL ends it. Up to 200 polls 10 ms apart
        // wait for the grandchild to go.
        ASSERT_EQ(StartProgram("./child.sh", {}), 0);
        for (int i = 0; i < 50; ++i) EXPECT_FALSE(ProgramEnded());
        StopProgram();
        EXPECT_TRUE(ProgramEnded());
        EXPECT_TRUE(LastProgramEnd().signalled);
        EXPECT_EQ(LastProgramEnd().code, c.signal);
        if (fs::exists("grandchild.txt")) {
            const pid_t grandchild = std::stoi(FileContents("grandchild.txt"));
            for (int i = 0; i < 200 && kill(grandchild, 0) == 0; ++i) usleep(10000);
            EXPECT_NE(kill(grandchild, 0), 0);
        }
    }
}

// ---- Time and the end -------------------------------------------------------

TEST_F(DosTest, VirtualTimeStartsAtNoonAndWrapsAtMidnight) {
    InstallFrontend(Frontend{});
    struct Case {
        uint64_t micros;
        Time time;
    };
    // The virtual clock shows 12:00 at zero. 3723.45 s later is 13:02:03.45, and 43201 s wraps
    // past midnight to 00:00:01. A full day plus 9999 µs is noon again, because 9999 µs is less
    // than a hundredth of a second.
    const std::vector<Case> cases = {
        {0, {12, 0, 0, 0}},
        {3'723'450'000, {13, 2, 3, 45}},
        {43'199'990'000, {23, 59, 59, 99}},
        {43'201'000'000, {0, 0, 1, 0}},
        {86'400'000'000 + 9'999, {12, 0, 0, 0}},
    };
    TheMachine.clock.isVirtual = true;
    for (const Case& c : cases) {
        TheMachine.clock.virtualMicros = c.micros;
        const Time time = TimeOfDay();
        EXPECT_EQ(
            std::vector<int>({time.hours, time.minutes, time.seconds, time.hundredths}),
            std::vector<int>({c.time.hours, c.time.minutes, c.time.seconds, c.time.hundredths}))
            << c.micros;
    }
}

TEST_F(DosTest, RealTimeIsTheLocalTime) {
    InstallFrontend(Frontend{});
    const char* savedZone = std::getenv("TZ");
    const std::string zone = savedZone ? savedZone : "";
    // A POSIX zone with -5 means local time is UTC plus five hours. A reading in UTC would
    // therefore be five hours off the bounds, which differ by only the 2-second slack.
    setenv("TZ", "KAV-5", 1);  // five hours east of UTC, so UTC would show
    tzset();
    TheMachine.clock.isVirtual = false;
    const auto secondsOfDay = [] {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    };
    const int before = secondsOfDay();
    const Time time = TimeOfDay();
    const int after = secondsOfDay();
    const int seen = time.hours * 3600 + time.minutes * 60 + time.seconds;
    // time() reads a coarse clock that may lag the program's by a tick; the
    // zone's five hours are what this tells apart.
    constexpr int CoarseClockSlack = 2;
    // Across midnight, before and after wrap, so the bounds are skipped. The clock mode and TZ are
    // put back afterwards.
    if (after >= before) {  // not across midnight
        EXPECT_GE(seen, before - CoarseClockSlack);
        EXPECT_LE(seen, after + CoarseClockSlack);
    }
    EXPECT_LT(time.hundredths, 100);
    TheMachine.clock.isVirtual = true;
    if (savedZone) {
        setenv("TZ", zone.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

// The frontend's shutdown callback; its line on stderr is what EXPECT_EXIT matches.
void ShutdownMessage() {
    std::fputs("frontend shut down\n", stderr);
}

TEST_F(DosTest, EndProgramShutsTheFrontendDownAndExits) {
    Frontend frontend;
    frontend.shutdown = ShutdownMessage;
    InstallFrontend(frontend);
    // EXPECT_EXIT runs EndProgram in a child process, which must call the shutdown callback and
    // exit with code 3; afterwards the default frontend is installed again.
    EXPECT_EXIT(EndProgram(3), ::testing::ExitedWithCode(3), "frontend shut down");
    InstallFrontend(Frontend{});
}

}  // namespace
}  // namespace platform::dos
