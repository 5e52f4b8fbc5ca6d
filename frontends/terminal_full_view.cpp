// The full view in the terminal: the host picture channel's canvas over every
// cell of the terminal, drawn with chafa in the form chosen for pictures, on
// dark grey, and the overlay in reverse video on the bottom row.
//
// The view is measured in the terminal's pixels where images are drawn in
// pixels and the terminal tells its size in pixels, so that 100% shows a
// canvas pixel as a pixel of the terminal; otherwise (symbols, or a terminal
// that does not tell) a cell counts as one unit wide and two high, about
// square, as the half blocks of the symbols divide it. Only the part of the canvas in view is
// handed to chafa, stretched over the whole cells it falls on. When only the
// canvas's pixels changed (an animation's next frame), only those cells are
// drawn again.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "frontends/terminal_internal.h"
#include "machine/codepage437.h"
#include "machine/host_picture.h"
#include "machine/machine.h"

namespace platform::terminal {
namespace {

// The view in its units, and the cells the canvas is drawn over.
struct Layout {
    int unitWidth = 1;  // view units a cell
    int unitHeight = 2;
    int viewWidth = 0;
    int viewHeight = 0;
    CellArea cells;  // empty when no canvas is in view
    // The part of the canvas in view, in canvas pixels.
    int cropX = 0;
    int cropY = 0;
    int cropWidth = 0;
    int cropHeight = 0;
};

DrawnView TheDrawn;

DrawnView Snapshot(const HostPicture& picture, const TerminalSize& size, uint64_t nowMicros) {
    return host_picture::Snapshot(picture, host_picture::OverlayShown(picture, nowMicros),
                                  {size.width, size.height, size.pixelWidth, size.pixelHeight});
}

// One axis: the view units [from, to) covered by cells, as whole cells, and
// the canvas pixels drawn there.
void AxisCells(int from, int to, int origin, double scale, int unit, int side, int& cell,
               int& cells, int& crop, int& cropSide) {
    cell = static_cast<int>(std::lround(double(from) / unit));
    const int end = std::max(cell + 1, static_cast<int>(std::lround(double(to) / unit)));
    cells = end - cell;
    crop = std::clamp(static_cast<int>(std::floor((from - origin) / scale)), 0, side - 1);
    const int cropEnd =
        std::clamp(static_cast<int>(std::ceil((to - origin) / scale)), crop + 1, side);
    cropSide = cropEnd - crop;
}

Layout Place(const HostPicture& picture, const TerminalSize& size, bool overlay) {
    Layout l;
    const PictureForm form = ShownPictureForm();
    if (form != PictureForm::Symbols && size.pixelWidth > 0 && size.pixelHeight > 0)
        CellPixels(size, l.unitWidth, l.unitHeight);
    // A sixel image reaching the bottom row would scroll the screen.
    const int rows = form == PictureForm::Sixel ? std::max(size.height - 1, 1) : size.height;
    l.viewWidth = size.width * l.unitWidth;
    l.viewHeight = rows * l.unitHeight;
    // The overlay's row is kept clear of the picture.
    const int pictureRows = overlay ? std::min(rows, size.height - 1) : rows;
    if (picture.pixels == nullptr || pictureRows <= 0) return l;
    const double scale = host_picture::Scale(picture, l.viewWidth, l.viewHeight);
    int x = 0, y = 0;
    host_picture::TopLeft(picture, l.viewWidth, l.viewHeight, scale, x, y);
    const int left = std::max(x, 0);
    const int top = std::max(y, 0);
    const int right = std::min(x + host_picture::ScaledSide(picture.width, scale), l.viewWidth);
    const int bottom =
        std::min(y + host_picture::ScaledSide(picture.height, scale), pictureRows * l.unitHeight);
    if (right <= left || bottom <= top) return l;
    AxisCells(left, right, x, scale, l.unitWidth, picture.width, l.cells.column, l.cells.width,
              l.cropX, l.cropWidth);
    AxisCells(top, bottom, y, scale, l.unitHeight, picture.height, l.cells.row, l.cells.height,
              l.cropY, l.cropHeight);
    l.cells.width = std::min(l.cells.width, size.width - l.cells.column);
    l.cells.height = std::min(l.cells.height, pictureRows - l.cells.row);
    if (l.cells.width <= 0 || l.cells.height <= 0) l.cells = CellArea{};
    return l;
}

void FillDarkGrey(const TerminalSize& size) {
    Out += Caps.plain;
    AppendDarkGrey(Out);
    const std::string row(static_cast<std::size_t>(size.width), ' ');
    for (int r = 0; r < size.height; ++r) {
        AppendMoveTo(Out, r, 0);
        Out += row;
    }
    Out += Caps.plain;
}

void DrawOverlay(const HostPicture& picture, const TerminalSize& size) {
    AppendMoveTo(Out, size.height - 1, 0);
    Out += Caps.plain;
    Out += Caps.reverse;
    Out += ' ';
    int column = 1;
    for (const char c : picture.Overlay()) {
        if (column >= size.width) break;
        AppendUtf8(Out, static_cast<uint8_t>(c));
        ++column;
    }
    Out.append(static_cast<std::size_t>(std::max(size.width - column, 0)), ' ');
    Out += Caps.plain;
}

}  // namespace

bool FullViewChanged(const TerminalSize& size, uint64_t nowMicros) {
    const DrawnView now = Snapshot(TheMachine.hostPicture, size, nowMicros);
    return !host_picture::SameView(now, TheDrawn) || now.generation != TheDrawn.generation;
}

void DrawFullView(const TerminalSize& size, uint64_t nowMicros, bool everything) {
    const HostPicture& picture = TheMachine.hostPicture;
    const DrawnView now = Snapshot(picture, size, nowMicros);
    const bool whole = everything || !host_picture::SameView(now, TheDrawn);
    TheDrawn = now;
    const Layout layout = Place(picture, size, now.overlay);
    host_picture::SetViewSize(layout.viewWidth, layout.viewHeight);
    if (whole) {
        ErasePictures(Out);
        FillDarkGrey(size);
    }
    if (layout.cells.width > 0) {
        const int stride = picture.width * 4;
        const uint8_t* first =
            picture.pixels + std::size_t(layout.cropY) * stride + std::size_t(layout.cropX) * 4;
        DrawRgba(first, layout.cropWidth, layout.cropHeight, stride, layout.cells, size);
    }
    if (whole && now.overlay) DrawOverlay(picture, size);
}

std::string FullViewTitle() {
    std::string title = "KAVELO";
    const std::string_view name = TheMachine.hostPicture.Title();
    if (name.empty()) return title;
    title += " - ";
    // Control characters would end the title's sequence or start another.
    for (const char c : name) {
        const auto byte = static_cast<uint8_t>(c);
        title += byte < 0x20 || byte == 0x7F ? '?' : c;
    }
    return title;
}

}  // namespace platform::terminal
