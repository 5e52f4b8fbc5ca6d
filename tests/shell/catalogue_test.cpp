// The catalogue update in-process: what it keeps of GIF.DTA and GIF.DTX, and
// how a catalogue that cannot be written stays in memory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "machine/dos.h"
#include "shell/shell.h"
#include "tests/support/catalogue_file.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/run_program.h"
#include "textui/textui.h"
#include "tools/lib/gif_encoder.h"

namespace {

namespace fs = std::filesystem;
using test_support::TempDir;

void WritePicture(const fs::path& path) {
    const gifenc::Image image{4, 2, {0, 1, 1, 0, 1, 0, 0, 1}, {{0, 0, 0}, {255, 255, 255}}};
    ASSERT_TRUE(gifenc::EncodeToFile(path.string(), image));
}

// Works in a directory for the length of one call.
template <typename Work>
void In(const fs::path& dir, Work work) {
    const auto previous = fs::current_path();
    fs::current_path(dir);
    work();
    fs::current_path(previous);
}

// Runs the update in `dir` as start-up does.
void ScanAndUpdate(const fs::path& dir) {
    In(dir, [] { shell::UpdateCatalogue(); });
}

class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::StartHeadless();
        textui::InitUserInterface();
    }
    TempDir dir;
};

TEST_F(CatalogueTest, ARestoredPictureGetsItsDescriptionBack) {
    WritePicture(dir.path() / "CAT.GIF");
    WritePicture(dir.path() / "DOG.GIF");
    ScanAndUpdate(dir.path());
    shell::Catalogue[2].description.Assign("Good dog");
    shell::DescriptionTyped(2);
    In(dir.path(), [] { ASSERT_TRUE(shell::SaveCatalogue()); });

    fs::rename(dir.path() / "DOG.GIF", dir.path() / "DOG.OLD");
    ScanAndUpdate(dir.path());
    EXPECT_EQ(shell::PictureCount, 1);
    // Record 2 marks the end of the listed pictures; DOG's record is kept after it.
    EXPECT_EQ(shell::Catalogue[2].name[0], shell::CatalogueMarkerByte);
    EXPECT_EQ(shell::Catalogue[3].name, std::string_view("DOG     "));

    fs::rename(dir.path() / "DOG.OLD", dir.path() / "DOG.GIF");
    ScanAndUpdate(dir.path());
    EXPECT_EQ(shell::Catalogue[2].description, std::string_view("Good dog"));
}

TEST_F(CatalogueTest, OnlyFilesAreListedAsPictures) {
    WritePicture(dir.path() / "CAT.GIF");
    fs::create_directory(dir.path() / "PICS.GIF");
    fs::create_symlink("CAT.GIF", dir.path() / "LINK.GIF");
    fs::create_directory_symlink("PICS.GIF", dir.path() / "FOLDER.GIF");
    fs::create_symlink("NOWHERE.GIF", dir.path() / "GONE.GIF");
    ScanAndUpdate(dir.path());
    ASSERT_EQ(shell::PictureCount, 2);
    EXPECT_EQ(shell::PictureList[1], std::string_view("CAT     "));
    EXPECT_EQ(shell::PictureList[2], std::string_view("LINK    "));
    EXPECT_EQ(shell::Catalogue[2].width, 4);
}

// ---- GIF.DTX -------------------------------------------------------------------

// A record of a picture as WritePicture makes it; "" for the marker.
std::string Record(const std::string& name, const std::string& description) {
    std::string record(test_support::CatalogueRecordBytes, '\0');
    const std::string stored = name.empty() ? "\xfe" : name;
    record[0] = char(8);
    record.replace(1, 8, stored + std::string(8 - stored.size(), ' '));
    if (!name.empty()) record.replace(9, 6, std::string("\x04\0\x02\0\x02\0", 6));
    record[15] = char(description.size());
    record.replace(16, description.size(), description);
    return record;
}

std::string Records(const std::vector<std::string>& records) {
    std::string bytes;
    for (const std::string& record : records) bytes += record;
    return bytes;
}

// The names of a file's records with a description (NAME=text), in order.
std::vector<std::string> Described(const fs::path& file) {
    std::vector<std::string> found;
    if (!fs::exists(file)) return found;
    const std::string bytes = test_support::ReadFile(file);
    for (size_t k = 1; k <= bytes.size() / test_support::CatalogueRecordBytes; ++k) {
        const auto record = test_support::ReadRecord(bytes, int(k));
        if (record.name[0] == '\xfe' || record.description == std::string(shell::NoDescription))
            continue;
        found.push_back(record.name.substr(0, record.name.find(' ')) + "=" + record.description);
    }
    return found;
}

// GIF.DTX keeps, in the same records, what GIF.DTA has no room for: the
// left-overs with a description, after those GIF.DTA had; it goes when nothing
// is left to keep there.
TEST_F(CatalogueTest, GifDtxKeepsWhatGifDtaHasNoRoomFor) {
    const std::string none(shell::NoDescription);
    struct Case {
        const char* name;
        int pictures;  // P000 and on
        std::vector<std::string> table, overflow;
        std::vector<std::string> kept;  // GIF.DTX afterwards
        std::string firstDescription;   // P000's
    };
    const std::vector<Case> cases = {
        {"a full list pushes the described left-overs out",
         254,
         {Record("GONE1", "One"), Record("GONE2", none), Record("GONE3", "Three")},
         {},
         {"GONE1=One", "GONE3=Three"},
         none},
        {"and keeps those GIF.DTX had after them",
         254,
         {Record("GONE1", "One")},
         {Record("GONE0", "Zero")},
         {"GONE1=One", "GONE0=Zero"},
         none},
        {"a listed picture takes its record back",
         254,
         {},
         {Record("GONE0", "Zero"), Record("P000", "Back")},
         {"GONE0=Zero"},
         "Back"},
        {"markers, records without a description and a record cut short go",
         254,
         {},
         {Record("", ""), Record("GONE0", none), Record("GONE1", "One"), "cut short"},
         {"GONE1=One"},
         none},
        {"with room in GIF.DTA nothing is left to keep there",
         1,
         {Record("GONE1", "One")},
         {Record("GONE2", "Two"), Record("P000", "Back")},
         {},
         "Back"},
        {"a copy of a GIF.DTA record (a save cut short) is kept once",
         254,
         {Record("GONE1", "One")},
         {Record("GONE1", "One")},
         {"GONE1=One"},
         none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        for (int i = 0; i < c.pictures; ++i)
            WritePicture(folder.path() / ("P" + std::to_string(1000 + i).substr(1) + ".GIF"));
        test_support::WriteFile(folder.path() / "GIF.DTA", Records(c.table));
        if (!c.overflow.empty())
            test_support::WriteFile(folder.path() / "GIF.DTX", Records(c.overflow));
        ScanAndUpdate(folder.path());
        EXPECT_EQ(Described(folder.path() / "GIF.DTX"), c.kept);
        EXPECT_EQ(fs::exists(folder.path() / "GIF.DTX"), !c.kept.empty());
        EXPECT_EQ(shell::Catalogue[1].description, c.firstDescription);
        // Nothing is lost: GIF.DTA holds the rest, once each.
        std::vector<std::string> all = Described(folder.path() / "GIF.DTA");
        const auto kept = Described(folder.path() / "GIF.DTX");
        all.insert(all.end(), kept.begin(), kept.end());
        std::sort(all.begin(), all.end());
        EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
        EXPECT_EQ(fs::file_size(folder.path() / "GIF.DTA"), 12240u);
    }
}

// The update as a new run makes it, knowing no name given before.
void ScanAsANewRun(const fs::path& dir) {
    In(dir, [] {
        platform::dos::ChangeDirectory(".");
        shell::UpdateCatalogue();
    });
}

// A record kept only in GIF.DTX still holds its picture's alias: the name file
// keeps the link and no new file takes the name, so the description cannot
// land on another picture.
TEST_F(CatalogueTest, ARecordInGifDtxKeepsItsAlias) {
    const fs::path beach = dir.path() / "holiday-beach.gif";
    const std::string link = "HOLIDA~1.GIF\tholiday-beach.gif\n";
    WritePicture(beach);
    ScanAndUpdate(dir.path());
    shell::Catalogue[1].description.Assign("Beach");
    shell::DescriptionTyped(1);
    In(dir.path(), [] { ASSERT_TRUE(shell::SaveCatalogue()); });

    // 254 pictures listed before it, then it goes: its record moves to GIF.DTX.
    std::vector<fs::path> others;
    for (int i = 0; i < 254; ++i) {
        others.push_back(dir.path() / ("P" + std::to_string(1000 + i).substr(1) + ".GIF"));
        WritePicture(others.back());
    }
    fs::rename(beach, dir.path() / "beach.away");
    ScanAsANewRun(dir.path());
    EXPECT_EQ(Described(dir.path() / "GIF.DTX"), std::vector<std::string>{"HOLIDA~1=Beach"});
    // A new file of the same first letters gets the next alias, and a save
    // keeps the link.
    WritePicture(dir.path() / "holiday-alps.gif");
    ScanAsANewRun(dir.path());
    In(dir.path(), [] {
        EXPECT_EQ(platform::dos::RealFileName("HOLIDA~1.GIF"), "");
        EXPECT_EQ(platform::dos::RealFileName("HOLIDA~2.GIF"), "holiday-alps.gif");
        shell::DescriptionTyped(1);
        ASSERT_TRUE(shell::SaveCatalogue());
    });
    EXPECT_NE(test_support::ReadFile(dir.path() / "GIF.NAM").find(link), std::string::npos);

    for (const fs::path& other : others) fs::remove(other);
    fs::rename(dir.path() / "beach.away", beach);
    ScanAsANewRun(dir.path());
    ASSERT_EQ(shell::PictureCount, 2);
    In(dir.path(),
       [] { EXPECT_EQ(platform::dos::RealFileName("HOLIDA~1.GIF"), "holiday-beach.gif"); });
    EXPECT_EQ(shell::PictureList[1], std::string_view("HOLIDA~1"));
    EXPECT_EQ(shell::Catalogue[1].description, std::string_view("Beach"));
    EXPECT_EQ(shell::Catalogue[2].description, shell::NoDescription);
    EXPECT_FALSE(fs::exists(dir.path() / "GIF.DTX"));
}

TEST_F(CatalogueTest, AShortFileGivesFreshRecords) {
    WritePicture(dir.path() / "CAT.GIF");
    test_support::WriteFile(dir.path() / "gif.dta", std::string(12239, 'x'));
    ScanAndUpdate(dir.path());
    EXPECT_EQ(shell::Catalogue[1].description, shell::NoDescription);
    EXPECT_EQ(shell::Catalogue[1].width, 4);
    // The file found in another case is replaced under its own name.
    EXPECT_EQ(fs::file_size(dir.path() / "gif.dta"), 12240u);
    EXPECT_FALSE(fs::exists(dir.path() / "GIF.DTA"));
}

TEST_F(CatalogueTest, AReadOnlyCatalogueStaysInMemory) {
    WritePicture(dir.path() / "CAT.GIF");
    ScanAndUpdate(dir.path());
    const auto before = test_support::ReadFile(dir.path() / "GIF.DTA");
    ::chmod((dir.path() / "GIF.DTA").c_str(), 0444);
    ScanAndUpdate(dir.path());
    EXPECT_TRUE(shell::CatalogueReadOnly);
    EXPECT_EQ(shell::PictureCount, 1);
    EXPECT_EQ(shell::Catalogue[1].width, 4);
    // Typed there, a description is not pending: the user has been told.
    shell::DescriptionTyped(1);
    EXPECT_FALSE(shell::CataloguePending);
    EXPECT_EQ(test_support::ReadFile(dir.path() / "GIF.DTA"), before);
}

}  // namespace
