// gifshow: loads a GIF file as the program does, on the headless machine, and
// writes what the display then shows to a PNG file.
//
//   gifshow FILE OUT.png [smart|mcga|vga]
//
// A 256-colour picture is put on the mode-13h screen (320x200) as the slide
// show puts it; a 16-colour picture is shown as decoded, 640 wide from the
// start address. The display mode and PictureInfo are printed. Exit code 0
// when the picture loaded, 1 when the file is not a picture, 2 on bad usage.
// KAVELO_MEMORY sets the memory for the pages, as for the program.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frontends/headless.h"
#include "machine/display.h"
#include "machine/dos.h"
#include "machine/frontend.h"
#include "machine/machine.h"
#include "machine/settings.h"
#include "machine/video.h"
#include "picture/picture.h"

namespace {

// The picture is handed to LoadPicture as a memory file under this base name,
// so that any path and any file name can be shown.
constexpr std::string_view PictureName = "GIFSHOW";
constexpr std::string_view PictureFile = "GIFSHOW.GIF";

int Usage() {
    std::fputs("usage: gifshow FILE OUT.png [smart|mcga|vga]\n", stderr);
    return 2;
}

bool ParseDisplayMode(std::string_view word, uint8_t& mode) {
    constexpr std::pair<std::string_view, uint8_t> modes[] = {{"smart", picture::DisplaySmart},
                                                              {"mcga", picture::DisplayMcga},
                                                              {"vga", picture::DisplayVga}};
    for (const auto& [name, value] : modes) {
        if (word != name) continue;
        mode = value;
        return true;
    }
    return false;
}

bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

// The machine as the program finds it, headless and unpaced, with its pages.
bool StartMachine() {
    std::string error;
    if (!platform::ReadSettings(error)) {
        std::fprintf(stderr, "gifshow: %s\n", error.c_str());
        return false;
    }
    platform::TheSettings.frontend = platform::FrontendKind::Headless;
    platform::SetVideoPacing(0);
    platform::dos::ResetDos();
    platform::ResetMachine();
    platform::headless::Start({}, std::filesystem::current_path().string());
    picture::InitRowOffsets();
    picture::InitPages();
    if (picture::OutOfMemory) std::fputs("gifshow: not enough memory for the pages\n", stderr);
    return !picture::OutOfMemory;
}

void PrintPicture() {
    const picture::PictureInfoRecord& info = picture::PictureInfo;
    std::printf("mode %02Xh\n", platform::video::CurrentMode());
    std::printf("colours %u\nleft %u\ntop %u\nwidth %u\nheight %u\ninterlaced %s\n",
                info.ColourCount, info.Left, info.Top, info.Width, info.Height,
                info.Interlaced ? "yes" : "no");
}

}  // namespace

int main(int argc, char** argv) {
    uint8_t displayMode = picture::DisplaySmart;
    if (argc < 3 || argc > 4) return Usage();
    if (argc == 4 && !ParseDisplayMode(argv[3], displayMode)) return Usage();
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(argv[1], bytes)) {
        std::fprintf(stderr, "gifshow: cannot read %s\n", argv[1]);
        return 1;
    }
    if (!StartMachine()) return 2;
    platform::dos::AddMemoryFile(PictureFile, bytes);
    if (!picture::LoadPicture(PictureName, displayMode)) {
        std::fprintf(stderr, "gifshow: %s is not a picture\n", argv[1]);
        return 1;
    }
    if (picture::Uses256Colours) picture::DisplayPicture(picture::DisplayKind::ToScreen, 0, 0);
    PrintPicture();
    platform::RgbImage image;
    platform::RenderDisplay(image, true, false);
    if (!platform::WritePng(argv[2], image)) {
        std::fprintf(stderr, "gifshow: cannot write %s\n", argv[2]);
        return 2;
    }
    return 0;
}
