// The graphics modes and the full view's canvas drawn with chafa: as kitty or
// iTerm2 images, as sixels, or as coloured Unicode blocks; a graphics mode
// scaled to the terminal with the 4:3 shape of the screen. chafa guesses the terminal from the
// environment only, so the terminal is also asked: the kitty graphics query, and the primary device
// attributes, whose parameter 4 says sixels.
#include <chafa.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "frontends/terminal_internal.h"
#include "machine/display.h"
#include "machine/settings.h"

namespace platform::terminal {
namespace {

using namespace std::chrono_literals;

// A terminal answers the device attributes query at once; over a slow link
// this allows for the round trip.
constexpr auto AnswerTimeout = 1000ms;
constexpr std::string_view Queries =
    "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"  // kitty: a one-pixel test image
    "\x1b[c";                                     // primary device attributes
constexpr std::string_view KittyAnswer = "\x1b_Gi=31;";
constexpr std::string_view KittyOk = "\x1b_Gi=31;OK";
constexpr std::string_view DeviceAttributes = "\x1b[?";
constexpr std::string_view SixelParameter = "4";
// Deletes every kitty image, placements and data.
constexpr std::string_view KittyErase = "\x1b_Ga=d,d=A\x1b\\";

// When the terminal does not tell its cell size in pixels: cells about twice
// as tall as wide.
constexpr int AssumedCellWidth = 10;
constexpr int AssumedCellHeight = 20;

// Where a canvas is transparent, and around it: dark grey (240 colours: the
// nearest grey; 16: black).
constexpr uint32_t DarkGrey = 0x282828;
constexpr int DarkGreyIndex = 235;

struct Pictures {
    PictureForm form = PictureForm::Symbols;
    bool trueColour = false;
    RgbImage image;
    ChafaTermInfo* termInfo = nullptr;
    ChafaSymbolMap* symbols = nullptr;
    ChafaCanvas* canvas = nullptr;
    int canvasWidth = 0;
    int canvasHeight = 0;
    int cellWidth = 0;
    int cellHeight = 0;
};

Pictures ThePictures;

// The device attributes answer, ESC [ ? parameters c: where it lies in
// `answers`; false while it has not come (whole).
bool FindDeviceAttributes(std::string_view answers, std::size_t& start, std::size_t& end) {
    start = answers.find(DeviceAttributes);
    if (start == std::string_view::npos) return false;
    end = answers.find('c', start);
    if (end == std::string_view::npos) return false;
    ++end;
    return true;
}

bool HasParameter(std::string_view parameters, std::string_view wanted) {
    while (!parameters.empty()) {
        const auto semicolon = parameters.find(';');
        if (parameters.substr(0, semicolon) == wanted) return true;
        if (semicolon == std::string_view::npos) break;
        parameters.remove_prefix(semicolon + 1);
    }
    return false;
}

bool EnvironmentIs(const char* name, std::string_view value) {
    const char* set = std::getenv(name);
    return set != nullptr && value == set;
}

// Removes the kitty answer from what came, keeping the rest (keys typed
// meanwhile).
void RemoveKittyAnswer(std::string& bytes) {
    const auto start = bytes.find(KittyAnswer);
    if (start == std::string::npos) return;
    const auto end = bytes.find("\x1b\\", start);
    bytes.erase(start, end == std::string::npos ? std::string::npos : end + 2 - start);
}

PictureForm AskTerminal(std::string& early) {
    Out += Queries;
    FlushOutput();
    std::string answers, bytes;
    std::size_t start = 0, end = 0;
    const auto deadline = Clock::now() + AnswerTimeout;
    while (!FindDeviceAttributes(answers, start, end)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= 0ms) break;
        if (ReadInput(bytes, left)) answers += bytes;
    }
    bool sixel = false;
    if (FindDeviceAttributes(answers, start, end)) {
        const auto parameters = std::string_view(answers).substr(
            start + DeviceAttributes.size(), end - 1 - start - DeviceAttributes.size());
        sixel = HasParameter(parameters, SixelParameter);
        answers.erase(start, end - start);
    }
    const bool kitty = answers.find(KittyOk) != std::string::npos;
    RemoveKittyAnswer(answers);
    early = answers;
    if (kitty) return PictureForm::Kitty;
    if (EnvironmentIs("TERM_PROGRAM", "iTerm.app") || EnvironmentIs("LC_TERMINAL", "iTerm2")) {
        return PictureForm::Iterm;
    }
    return sixel ? PictureForm::Sixel : PictureForm::Symbols;
}

ChafaPixelMode PixelMode(PictureForm form) {
    switch (form) {
        case PictureForm::Kitty:
            return CHAFA_PIXEL_MODE_KITTY;
        case PictureForm::Iterm:
            return CHAFA_PIXEL_MODE_ITERM2;
        case PictureForm::Sixel:
            return CHAFA_PIXEL_MODE_SIXELS;
        default:
            return CHAFA_PIXEL_MODE_SYMBOLS;
    }
}

ChafaCanvasMode CanvasMode() {
    const auto& p = ThePictures;
    if (p.form != PictureForm::Symbols || p.trueColour) return CHAFA_CANVAS_MODE_TRUECOLOR;
    return Caps.colours >= 256 ? CHAFA_CANVAS_MODE_INDEXED_240 : CHAFA_CANVAS_MODE_INDEXED_16;
}

void FreeCanvas() {
    auto& p = ThePictures;
    if (p.canvas != nullptr) chafa_canvas_unref(p.canvas);
    p.canvas = nullptr;
    p.canvasWidth = p.canvasHeight = 0;
}

void MakeCanvas(int width, int height, int cellWidth, int cellHeight) {
    auto& p = ThePictures;
    if (p.canvas != nullptr && p.canvasWidth == width && p.canvasHeight == height &&
        p.cellWidth == cellWidth && p.cellHeight == cellHeight) {
        return;
    }
    FreeCanvas();
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, width, height);
    chafa_canvas_config_set_cell_geometry(config, cellWidth, cellHeight);
    chafa_canvas_config_set_canvas_mode(config, CanvasMode());
    chafa_canvas_config_set_pixel_mode(config, PixelMode(p.form));
    chafa_canvas_config_set_symbol_map(config, p.symbols);
    // No pixel is left transparent (chafa's threshold is the opacity below
    // which a pixel is shown blended rather than left out; 1 keeps them all).
    chafa_canvas_config_set_transparency_threshold(config, 1.0f);
    chafa_canvas_config_set_bg_color(config, DarkGrey);
    p.canvas = chafa_canvas_new(config);
    chafa_canvas_config_unref(config);
    p.canvasWidth = width;
    p.canvasHeight = height;
    p.cellWidth = cellWidth;
    p.cellHeight = cellHeight;
}

// The largest 4:3 area of the terminal, centred. A sixel image reaching the
// bottom row would scroll the screen, so sixels keep off it.
CellArea PictureCells(const TerminalSize& size, int cellWidth, int cellHeight) {
    const int rows = ThePictures.form == PictureForm::Sixel ? size.height - 1 : size.height;
    const long maxWidth = static_cast<long>(size.width) * cellWidth;
    const long maxHeight = static_cast<long>(std::max(rows, 1)) * cellHeight;
    const long width = std::min(maxWidth, maxHeight * 4 / 3);
    const long height = width * 3 / 4;
    CellArea area;
    area.width = std::clamp(static_cast<int>((width + cellWidth / 2) / cellWidth), 1, size.width);
    area.height =
        std::clamp(static_cast<int>((height + cellHeight / 2) / cellHeight), 1, std::max(rows, 1));
    area.column = (size.width - area.width) / 2;
    area.row = (std::max(rows, 1) - area.height) / 2;
    return area;
}

// Symbols come as lines; each is put at its row of the area.
void AppendLines(std::string_view text, const CellArea& area) {
    for (int row = 0; row < area.height && !text.empty(); ++row) {
        const auto newline = text.find('\n');
        AppendMoveTo(Out, area.row + row, area.column);
        Out += text.substr(0, newline);
        if (newline == std::string_view::npos) break;
        text.remove_prefix(newline + 1);
    }
}

// The canvas, drawn, put at `area`.
void PrintCanvas(const CellArea& area) {
    const auto& p = ThePictures;
    GString* text = chafa_canvas_print(p.canvas, p.termInfo);
    const std::string_view printed(text->str, text->len);
    if (p.form == PictureForm::Symbols) {
        AppendLines(printed, area);
    } else {
        ErasePictures(Out);
        AppendMoveTo(Out, area.row, area.column);
        Out += printed;
    }
    Out += Caps.plain;
    g_string_free(text, TRUE);
}

}  // namespace

PictureForm DetectPictureForm(std::string& early) {
    early.clear();
    switch (TheSettings.graphics) {
        case GraphicsKind::Kitty:
            return PictureForm::Kitty;
        case GraphicsKind::Iterm:
            return PictureForm::Iterm;
        case GraphicsKind::Sixel:
            return PictureForm::Sixel;
        case GraphicsKind::Symbols:
            return PictureForm::Symbols;
        default:
            return AskTerminal(early);
    }
}

void StartPictures(PictureForm form, bool trueColour) {
    StopPictures();
    auto& p = ThePictures;
    p.form = form;
    p.trueColour = trueColour;
    // chafa's guess from the environment, with whatever it lacks for the form
    // chosen filled in from its generic sequences.
    ChafaTermDb* database = chafa_term_db_get_default();
    gchar** environment = g_get_environ();
    p.termInfo = chafa_term_db_detect(database, environment);
    g_strfreev(environment);
    ChafaTermInfo* fallback = chafa_term_db_get_fallback_info(database);
    chafa_term_info_supplement(p.termInfo, fallback);
    chafa_term_info_unref(fallback);
    p.symbols = chafa_symbol_map_new();
    // Halves and quadrants: blocks every font has, which keep the pixels square.
    chafa_symbol_map_add_by_tags(
        p.symbols, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID |
                                                CHAFA_SYMBOL_TAG_HALF | CHAFA_SYMBOL_TAG_QUAD));
}

void StopPictures() {
    auto& p = ThePictures;
    FreeCanvas();
    if (p.symbols != nullptr) chafa_symbol_map_unref(p.symbols);
    if (p.termInfo != nullptr) chafa_term_info_unref(p.termInfo);
    p.symbols = nullptr;
    p.termInfo = nullptr;
}

void CellPixels(const TerminalSize& size, int& width, int& height) {
    const bool pixelsKnown = size.pixelWidth > 0 && size.pixelHeight > 0;
    width = pixelsKnown ? std::max(size.pixelWidth / size.width, 1) : AssumedCellWidth;
    height = pixelsKnown ? std::max(size.pixelHeight / size.height, 1) : AssumedCellHeight;
}

PictureForm ShownPictureForm() {
    return ThePictures.form;
}

CellArea DrawPicture(const TerminalSize& size) {
    auto& p = ThePictures;
    RenderDisplay(p.image, true, false);
    int cellWidth = 0, cellHeight = 0;
    CellPixels(size, cellWidth, cellHeight);
    const CellArea area = PictureCells(size, cellWidth, cellHeight);
    MakeCanvas(area.width, area.height, cellWidth, cellHeight);
    chafa_canvas_draw_all_pixels(p.canvas, CHAFA_PIXEL_RGB8, p.image.pixels.data(), p.image.width,
                                 p.image.height, p.image.width * 3);
    PrintCanvas(area);
    return area;
}

void DrawRgba(const uint8_t* pixels, int width, int height, int stride, const CellArea& area,
              const TerminalSize& size) {
    auto& p = ThePictures;
    int cellWidth = 0, cellHeight = 0;
    CellPixels(size, cellWidth, cellHeight);
    MakeCanvas(area.width, area.height, cellWidth, cellHeight);
    chafa_canvas_draw_all_pixels(p.canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, pixels, width, height,
                                 stride);
    PrintCanvas(area);
}

void AppendDarkGrey(std::string& out) {
    if (ThePictures.trueColour) {
        out += "\x1b[48;2;40;40;40m";
        return;
    }
    AppendBackground(out, Caps.colours >= 256 ? DarkGreyIndex : 0);
}

void ErasePictures(std::string& out) {
    if (ThePictures.form == PictureForm::Kitty) out += KittyErase;
}

}  // namespace platform::terminal
