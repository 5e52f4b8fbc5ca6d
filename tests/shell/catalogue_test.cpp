// The catalogue update in-process: what it keeps of GIF.DTA, and how it ends
// the program when the file cannot be written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/display.h"
#include "platform/frontend.h"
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
    In(dir, [] {
        shell::ScanPictures();
        if (shell::PictureCount > 0) {
            shell::SortPictureList(shell::PictureList, 1, shell::PictureCount);
            shell::UpdateCatalogue();
        }
    });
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
    In(dir.path(), [] { ASSERT_TRUE(shell::WriteCatalogue()); });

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

// The program ends with the message written at the top left of a cleared
// screen; the end shows the screen on stderr so the test can read it.
void ShowScreenAtTheEnd() {
    const auto text = platform::TextDump();
    std::fputs(text.c_str(), stderr);
}

TEST_F(CatalogueTest, FailuresToWriteEndTheProgramWithAMessage) {
    WritePicture(dir.path() / "CAT.GIF");
    ScanAndUpdate(dir.path());
    ::chmod((dir.path() / "GIF.DTA").c_str(), 0444);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto frontend = platform::ActiveFrontend();
            frontend.shutdown = ShowScreenAtTheEnd;
            platform::InstallFrontend(frontend);
            ScanAndUpdate(dir.path());
        },
        // An end on an error: said on standard error too, then the screen as it was left.
        ::testing::ExitedWithCode(1),
        "^kavelo: Error - trying to create file GIF.DTA\n"
        "Error - trying to create file GIF.DTA {43}\n {80}\n");
}

}  // namespace
