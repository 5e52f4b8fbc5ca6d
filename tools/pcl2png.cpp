// pcl2png: the print preview for someone without an HP PaintJet. Renders the
// PCL raster graphics that KAVELO sent to the printer (the file named by
// KAVELO_PRINTER) as PNG pictures, one per print, each dot in the colour its
// palette index was given, the passes of a multi-pass print laid over each
// other as the printer lays its ink.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/lib/pcl_render.h"

namespace {

constexpr const char* Usage =
    "Usage: pcl2png PRINT_FILE [PREFIX]\n"
    "Renders the PCL raster graphics in PRINT_FILE (what KAVELO sent to its printer,\n"
    "for example the file named by KAVELO_PRINTER) as PNG pictures PREFIX-1.png,\n"
    "PREFIX-2.png, ..., one per print. PREFIX is PRINT_FILE without its extension\n"
    "when not given.\n";

std::string DefaultPrefix(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    return dot != std::string::npos && dot > base ? path.substr(0, dot) : path;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || std::string(argv[1]) == "--help") {
        std::fputs(Usage, argc == 2 ? stdout : stderr);
        return argc == 2 ? 0 : 2;
    }
    const std::string input = argv[1];
    const std::string prefix = argc == 3 ? argv[2] : DefaultPrefix(input);
    std::vector<uint8_t> stream;
    if (!ReadWholeFile(input, stream)) {
        std::fprintf(stderr, "pcl2png: cannot read %s\n", input.c_str());
        return 2;
    }

    const pclrender::Result result = pclrender::Render(stream);
    if (result.truncated) {
        std::fprintf(stderr, "pcl2png: %s ends inside a printer command\n", input.c_str());
    }
    if (result.sheets.empty()) {
        std::fprintf(stderr, "pcl2png: no raster graphics in %s\n", input.c_str());
        return 1;
    }
    for (std::size_t i = 0; i < result.sheets.size(); ++i) {
        const pclrender::Sheet& sheet = result.sheets[i];
        const std::string path = prefix + "-" + std::to_string(i + 1) + ".png";
        std::string error;
        if (!pclrender::WritePng(path, sheet, error)) {
            std::fprintf(stderr, "pcl2png: cannot write %s: %s\n", path.c_str(), error.c_str());
            return 1;
        }
        std::printf("%s: %dx%d dots, %d raster block%s\n", path.c_str(), sheet.width, sheet.height,
                    sheet.blocks, sheet.blocks == 1 ? "" : "s");
    }
    return 0;
}
