// The catalogue update in-process: what it keeps of GIF.DTA, and how a
// catalogue that cannot be written stays in memory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "shell/shell.h"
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
