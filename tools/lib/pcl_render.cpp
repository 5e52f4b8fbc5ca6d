#include "tools/lib/pcl_render.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

namespace pclrender {

namespace {

constexpr uint8_t Esc = 27;
constexpr uint8_t FormFeed = 12;
constexpr double DecipointsPerInch = 720;
constexpr int DefaultResolution = 90;
constexpr int MaxPlanes = 8;
// Bounds that keep a damaged stream from asking for gigabytes: wider than a
// page at the PaintJet's finest resolution, and many pages of rows.
constexpr int MaxRasterWidth = 4096;
constexpr std::size_t MaxSheetRows = 20000;
constexpr double MaxValue = 1e9;

struct Colour {
    int red = 0, green = 0, blue = 0;
};
constexpr Colour PaperWhite{WhiteRed, WhiteGreen, WhiteBlue};
// What an index holds before a print defines it.
constexpr Colour DefaultInk{4, 4, 6};

// One parameter of an escape sequence: ESC, the parameterised character, the
// group character (0 when there is none), the value, the letter (upper case).
struct Command {
    uint8_t kind = 0;
    uint8_t group = 0;
    uint8_t letter = 0;
    double value = 0;
    bool relative = false;  // the value had a sign: a move from the cursor
};

// The ink laid so far: rows of RGB, each as long as the ink reached.
struct SheetInProgress {
    bool open = false;
    int left = 0, top = 0;  // page position of its first dot, in dots
    int resolution = 0;
    int width = 0;
    int blocks = 0;
    std::vector<std::vector<uint8_t>> rows;
};

struct Printer {
    Result result;
    std::array<Colour, 256> palette{};
    Colour parameters;
    int resolution = DefaultResolution;
    int planes = 1;
    int rasterWidth = 0;              // 0: as wide as the row's data
    double cursorX = 0, cursorY = 0;  // decipoints
    bool rasterActive = false;
    int blockLeft = 0, blockTop = 0;  // dots, on the page
    int blockRows = 0;
    std::array<std::span<const uint8_t>, MaxPlanes> rowPlanes{};
    int planesReceived = 0;
    SheetInProgress sheet;
};

int ToDots(double decipoints, int resolution) {
    return int(std::lround(decipoints * resolution / DecipointsPerInch));
}

void FinishSheet(Printer& p) {
    SheetInProgress& s = p.sheet;
    if (s.open && s.width > 0 && !s.rows.empty()) {
        Sheet sheet{s.width, int(s.rows.size()), s.blocks, {}};
        sheet.rgb.assign(std::size_t(sheet.width) * sheet.height * 3, 255);
        for (std::size_t y = 0; y < s.rows.size(); ++y) {
            std::copy(s.rows[y].begin(), s.rows[y].end(),
                      sheet.rgb.begin() + std::ptrdiff_t(y * sheet.width * 3));
        }
        p.result.sheets.push_back(std::move(sheet));
    }
    s = {};
}

// A block that starts inside the area of the sheet before it lays its ink on
// that sheet; any other starts a new one.
void StartRaster(Printer& p, bool atCursor) {
    if (p.rasterActive) return;
    const int left = atCursor ? ToDots(p.cursorX, p.resolution) : 0;
    const int top = ToDots(p.cursorY, p.resolution);
    SheetInProgress& s = p.sheet;
    const bool inside = s.open && s.resolution == p.resolution && left >= s.left &&
                        left < s.left + std::max(s.width, 1) && top >= s.top &&
                        top < s.top + int(s.rows.size());
    if (!inside) {
        FinishSheet(p);
        s.open = true;
        s.left = left;
        s.top = top;
        s.resolution = p.resolution;
    }
    ++s.blocks;
    p.rasterActive = true;
    p.blockLeft = left;
    p.blockTop = top;
    p.blockRows = 0;
    p.planesReceived = 0;
}

void EndRaster(Printer& p) {
    if (!p.rasterActive) return;
    p.rasterActive = false;
    p.cursorY += p.blockRows * DecipointsPerInch / p.resolution;
    p.planesReceived = 0;
}

void ResetPrinter(Printer& p) {
    EndRaster(p);
    FinishSheet(p);
    p.palette.fill(DefaultInk);
    p.palette[0] = PaperWhite;
    p.parameters = {};
    p.resolution = DefaultResolution;
    p.planes = 1;
    p.rasterWidth = 0;
    p.cursorX = p.cursorY = 0;
}

int DotIndex(const Printer& p, int dot) {
    int index = 0;
    const std::size_t byte = std::size_t(dot / 8);
    const int shift = 7 - dot % 8;
    for (int k = 0; k < p.planesReceived; ++k) {
        const auto& plane = p.rowPlanes[k];
        if (byte < plane.size()) index |= ((plane[byte] >> shift) & 1) << k;
    }
    return index;
}

// Ink over what the paper holds: each channel multiplied, so paper white
// leaves a dot as it was.
void LayDot(std::vector<uint8_t>& row, int x, const Colour& colour) {
    const std::size_t at = std::size_t(x) * 3;
    if (row.size() < at + 3) row.resize(at + 3, 255);
    const std::array<uint8_t, 3> levels{ToLevel(colour.red, WhiteRed),
                                        ToLevel(colour.green, WhiteGreen),
                                        ToLevel(colour.blue, WhiteBlue)};
    for (int c = 0; c < 3; ++c) row[at + c] = uint8_t((row[at + c] * levels[c] + 127) / 255);
}

void LayRow(Printer& p) {
    std::size_t longest = 0;
    for (int k = 0; k < p.planesReceived; ++k) longest = std::max(longest, p.rowPlanes[k].size());
    const int dots = std::min(p.rasterWidth > 0 ? p.rasterWidth : int(longest * 8), MaxRasterWidth);
    SheetInProgress& s = p.sheet;
    const std::size_t y = std::size_t(p.blockTop - s.top + p.blockRows);
    if (y < MaxSheetRows) {
        if (s.rows.size() <= y) s.rows.resize(y + 1);
        const int offset = p.blockLeft - s.left;
        for (int d = 0; d < dots; ++d) LayDot(s.rows[y], offset + d, p.palette[DotIndex(p, d)]);
        if (dots > 0) s.width = std::max(s.width, offset + dots);
    }
    ++p.blockRows;
    p.planesReceived = 0;
}

// A plane of raster data: "V" keeps the row open, "W" completes it. Data
// outside raster graphics starts them at the left edge.
void TransferPlane(Printer& p, std::span<const uint8_t> data, bool completesRow) {
    if (!p.rasterActive) StartRaster(p, false);
    if (p.planesReceived < p.planes) p.rowPlanes[p.planesReceived++] = data;
    if (completesRow) LayRow(p);
}

void SetPosition(double& position, const Command& c) {
    position = std::max(c.relative ? position + c.value : c.value, 0.0);
}

// The raster and palette commands; false for one the renderer skips.
bool ExecuteRasterCommand(Printer& p, const Command& c) {
    const int value = int(c.value);
    if (c.kind == '*' && c.group == 't' && c.letter == 'R') {
        if (p.rasterActive) return true;
        FinishSheet(p);
        if (value > 0) p.resolution = value;
    } else if (c.kind == '&' && c.group == 'a' && c.letter == 'H') {
        SetPosition(p.cursorX, c);
    } else if (c.kind == '&' && c.group == 'a' && c.letter == 'V') {
        SetPosition(p.cursorY, c);
    } else if (c.kind == '*' && c.group == 'r' && c.letter == 'A') {
        StartRaster(p, value == 1);
    } else if (c.kind == '*' && c.group == 'r' && c.letter == 'U') {
        // Taken after the start of raster graphics too: KAVELO sends them there.
        if (value >= 1 && value <= MaxPlanes) p.planes = value;
    } else if (c.kind == '*' && c.group == 'r' && c.letter == 'S') {
        p.rasterWidth = std::clamp(value, 0, MaxRasterWidth);
    } else if (c.kind == '*' && c.group == 'r' && (c.letter == 'B' || c.letter == 'C')) {
        EndRaster(p);
    } else if (c.kind == '*' && c.group == 'v' && c.letter >= 'A' && c.letter <= 'C') {
        int& parameter = c.letter == 'A'   ? p.parameters.red
                         : c.letter == 'B' ? p.parameters.green
                                           : p.parameters.blue;
        parameter = value;
    } else if (c.kind == '*' && c.group == 'v' && c.letter == 'I') {
        if (value >= 0 && value < int(p.palette.size())) p.palette[value] = p.parameters;
    } else {
        return false;
    }
    return true;
}

bool CarriesData(const Command& c) {
    return c.letter == 'W' || (c.kind == '*' && c.group == 'b' && c.letter == 'V') ||
           (c.kind == '&' && c.group == 'p' && c.letter == 'X');
}

// One parameter, with the data bytes that follow it; false when the stream
// ends inside the data.
bool Execute(Printer& p, const Command& c, std::span<const uint8_t> stream, std::size_t& pos) {
    if (CarriesData(c)) {
        const std::size_t count = std::size_t(std::max(c.value, 0.0));
        if (count > stream.size() - pos) {
            p.result.truncated = true;
            pos = stream.size();
            return false;
        }
        const auto data = stream.subspan(pos, count);
        pos += count;
        if (c.kind == '*' && c.group == 'b' && (c.letter == 'V' || c.letter == 'W')) {
            TransferPlane(p, data, c.letter == 'W');
        } else {
            ++p.result.skippedCommands;
        }
        return true;
    }
    if (!ExecuteRasterCommand(p, c)) ++p.result.skippedCommands;
    return true;
}

// An optional sign, digits, an optional fraction; no digits is 0.
void ParseValue(std::span<const uint8_t> stream, std::size_t& pos, Command& c) {
    double sign = 1;
    if (pos < stream.size() && (stream[pos] == '+' || stream[pos] == '-')) {
        c.relative = true;
        sign = stream[pos++] == '-' ? -1 : 1;
    }
    double value = 0;
    while (pos < stream.size() && std::isdigit(stream[pos])) {
        value = std::min(value * 10 + (stream[pos++] - '0'), MaxValue);
    }
    if (pos < stream.size() && stream[pos] == '.') {
        double scale = 0.1;
        for (++pos; pos < stream.size() && std::isdigit(stream[pos]); ++pos, scale /= 10) {
            value += (stream[pos] - '0') * scale;
        }
    }
    c.value = sign * value;
}

// ESC, a character from '!' to '/', an optional group character, then values
// each ended by a letter: lower case goes on with the same group, upper case
// ends the sequence.
void ParseParameterised(Printer& p, uint8_t kind, std::span<const uint8_t> stream,
                        std::size_t& pos) {
    uint8_t group = 0;
    if (pos < stream.size() && stream[pos] >= '`' && stream[pos] <= '~') group = stream[pos++];
    for (;;) {
        Command c{kind, group};
        ParseValue(stream, pos, c);
        if (pos >= stream.size()) {
            p.result.truncated = true;
            return;
        }
        const uint8_t letter = stream[pos];
        const bool last = letter >= '@' && letter <= '^';
        const bool more = letter >= '`' && letter <= '~';
        if (!last && !more) {
            ++p.result.skippedCommands;  // malformed: the byte is read as data again
            return;
        }
        ++pos;
        c.letter = last ? letter : uint8_t(letter - 32);
        if (!Execute(p, c, stream, pos) || last) return;
    }
}

void ParseEscape(Printer& p, std::span<const uint8_t> stream, std::size_t& pos) {
    if (pos >= stream.size()) {
        p.result.truncated = true;
        return;
    }
    const uint8_t c = stream[pos];
    // An ESC before another starts nothing: the raster transfers come with two.
    if (c == Esc) return;
    ++pos;
    if (c >= '!' && c <= '/') {
        ParseParameterised(p, c, stream, pos);
    } else if (c == 'E') {
        ResetPrinter(p);
    } else {
        ++p.result.skippedCommands;
    }
}

}  // namespace

uint8_t ToLevel(int units, int white) {
    return uint8_t(std::clamp<long>(std::lround(double(units) * 255 / white), 0, 255));
}

Result Render(std::span<const uint8_t> stream) {
    Printer p;
    ResetPrinter(p);
    std::size_t pos = 0;
    while (pos < stream.size()) {
        const uint8_t byte = stream[pos++];
        if (byte == Esc) {
            ParseEscape(p, stream, pos);
        } else if (byte == FormFeed) {
            EndRaster(p);
            FinishSheet(p);
            p.cursorY = 0;
        }
    }
    EndRaster(p);
    FinishSheet(p);
    return std::move(p.result);
}

bool WritePng(const std::string& path, const Sheet& sheet, std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(sheet.width);
    image.height = png_uint_32(sheet.height);
    image.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file(&image, path.c_str(), 0, sheet.rgb.data(), 0, nullptr) == 0) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

}  // namespace pclrender
