// pngdrv: a print driver for KAVELO that writes the picture it is handed to
// NAME.PNG in the current directory, so that a picture can be printed to a
// file. The fields it is run with are described in tools/lib/print_driver.h.
#include <cstdio>
#include <string>

#include "tools/lib/print_driver.h"

namespace {

constexpr const char* Usage =
    "Usage: pngdrv NAME WIDTH ROWS COLOURS DATA_FD PALETTE_OFFSET PIXEL_FD PIXEL_OFFSET\n"
    "A KAVELO print driver: writes the picture it is handed to NAME.PNG in the\n"
    "current directory. KAVELO runs it when \"pngdrv\" is a line of its driver list\n"
    "(kavelo.DVR; see kavelo(1) for where it is looked for).\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace print_driver;
    const HandedPicture picture = ReadHandedPicture("pngdrv", Usage, argc, argv);
    const std::string path = picture.name + ".PNG";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::string error = file == nullptr ? "cannot be created" : "";
    const bool written = file != nullptr && WritePng(picture, file, error);
    if (file != nullptr && std::fclose(file) != 0 && written) error = "cannot be written";
    if (!error.empty()) {
        if (file != nullptr) std::remove(path.c_str());
        Fail("pngdrv", ExitFailed, "cannot write " + path + ": " + error);
    }
    return 0;
}
