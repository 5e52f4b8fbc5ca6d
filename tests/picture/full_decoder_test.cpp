// The full view's decoder checked against a reference compositor built on giflib, an
// independent decoder: animations of the project's encoder for each disposal method,
// transparency, interlaced frames, local tables, frames outside the logical screen, loop counts
// and files cut short, then every GIF of the corpus; the timing on elapsed times; the limits
// and hostile frames; and a file read only as far as the frame being shown.
#include <gif_lib.h>

#include <gtest/gtest.h>
#include "tests/support/gif_files.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "machine/frontend.h"
#include "picture/full_decoder.h"
#include "tests/picture/gif_bytes.h"
#include "tools/lib/gif_encoder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Canvas = std::vector<uint32_t>;
using gifenc::Extension;
using gifenc::Frame;
using gifenc::Rgb;
using picture::FullFrame;
using picture::FullOpen;
using picture::FullPicture;

// Packs the bytes in memory order r, g, b, a through bit_cast, so a canvas pixel compares byte for
// byte whatever the host's endianness. An all-zero word is the transparent pixel.
uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return std::bit_cast<uint32_t>(std::array<uint8_t, 4>{r, g, b, a});
}

// ---- The reference: giflib's frames, composed pixel by pixel -------------------------------

struct Reference {
    // Set only when giflib slurped the whole file and found at least one frame; otherwise nothing
    // below is filled.
    bool read = false;
    // The logical screen's size, or the first frame's size when either screen dimension is zero.
    uint32_t width = 0;
    uint32_t height = 0;
    // One canvas per frame of the first pass, each taken after that frame was drawn.
    std::vector<Canvas> canvases;  // after each frame of a pass
    std::vector<uint32_t> delays;  // milliseconds
    // Stays -1 when no loop extension was found.
    int loopCount = -1;
};

// The last graphic control extension before the frame counts, as in browsers.
GraphicsControlBlock GraphicControl(const SavedImage& image) {
    // Starts from no disposal, no delay and no transparent index. Each qualifying extension
    // overwrites the whole block, so the last one wins.
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    for (int i = 0; i < image.ExtensionBlockCount; ++i) {
        const ExtensionBlock& block = image.ExtensionBlocks[i];
        // Four bytes is the least DGifExtensionToGCB reads, so shorter blocks are ignored rather
        // than read past.
        if (block.Function == GRAPHICS_EXT_FUNC_CODE && block.ByteCount >= 4) {
            DGifExtensionToGCB(block.ByteCount, block.Bytes, &gcb);
        }
    }
    return gcb;
}

// The loop count of the last NETSCAPE2.0 extension anywhere in the file, or -1.
void FindLoopCount(const ExtensionBlock* blocks, int count, int& loopCount) {
    // The application block and its data sub-block appear as two consecutive blocks, so each pass
    // checks the pair i, i + 1. Sub-block id 1 carries the little-endian count. Later matches
    // overwrite earlier ones.
    for (int i = 0; i + 1 < count; ++i) {
        const ExtensionBlock& id = blocks[i];
        const ExtensionBlock& data = blocks[i + 1];
        if (id.Function == APPLICATION_EXT_FUNC_CODE && id.ByteCount == 11 &&
            std::memcmp(id.Bytes, "NETSCAPE2.0", 11) == 0 &&
            data.Function == CONTINUE_EXT_FUNC_CODE && data.ByteCount >= 3 && data.Bytes[0] == 1) {
            loopCount = data.Bytes[1] | data.Bytes[2] << 8;
        }
    }
}

// Picture rows in the order the file gives them.
std::vector<int> FileOrder(int height, bool interlaced) {
    // Interlaced rows come in four passes, each a start row and a step. A height of 13 gives 0, 8,
    // 4, 12, 2, 6, 10, then 1, 3, 5, 7, 9, 11.
    std::vector<int> rows;
    const std::vector<std::pair<int, int>> passes =
        interlaced ? std::vector<std::pair<int, int>>{{0, 8}, {4, 8}, {2, 4}, {1, 2}}
                   : std::vector<std::pair<int, int>>{{0, 1}};
    for (auto [first, step] : passes) {
        for (int r = first; r < height; r += step) rows.push_back(r);
    }
    return rows;
}

// The first `pixels` pixels of the frame, in file order, onto the canvas.
void Draw(Canvas& canvas, const Reference& ref, const GifFileType* gif, const SavedImage& image,
          int transparent, size_t pixels) {
    // The frame's own table takes priority over the global one. With neither, map is null and
    // every index draws opaque black.
    const GifImageDesc& d = image.ImageDesc;
    const ColorMapObject* map = d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap;
    const std::vector<int> rows = FileOrder(d.Height, d.Interlace);
    // drawn counts pixels in file order, so a cut frame shows the prefix of file rows a streaming
    // decoder would have reached. RasterBits, though, is indexed by picture row.
    size_t drawn = 0;
    for (int y : rows) {
        for (int x = 0; x < d.Width; ++x, ++drawn) {
            if (drawn >= pixels) return;
            const long cx = long(d.Left) + x, cy = long(d.Top) + y;
            const int index = image.RasterBits[size_t(y) * d.Width + x];
            // Pixels past the screen's right or bottom edge, or equal to the transparent index,
            // are still counted but leave the canvas as it was. NO_TRANSPARENT_COLOR matches no
            // index.
            if (cx >= long(ref.width) || cy >= long(ref.height) || index == transparent) continue;
            // An index past the table's ColorCount draws opaque black, just as a missing table
            // does.
            const bool known = map != nullptr && index < map->ColorCount;
            const GifColorType c = known ? map->Colors[index] : GifColorType{0, 0, 0};
            canvas[size_t(cy) * ref.width + size_t(cx)] = Rgba(c.Red, c.Green, c.Blue, 255);
        }
    }
}

// Disposal 2: the previous frame's rectangle, clipped to the screen, goes back to transparent 0.
void Clear(Canvas& canvas, const Reference& ref, const GifImageDesc& d) {
    for (long y = d.Top; y < long(d.Top) + d.Height && y < long(ref.height); ++y) {
        for (long x = d.Left; x < long(d.Left) + d.Width && x < long(ref.width); ++x) {
            canvas[size_t(y) * ref.width + size_t(x)] = 0;
        }
    }
}

// One pass of the animation; frame `cutFrame` (when there is one) shows only its first
// `cutPixels` pixels.
Reference ComposeWithGiflib(const Bytes& bytes, size_t cutFrame = SIZE_MAX, size_t cutPixels = 0) {
    Reference ref;
    test_support::GifMemoryReader reader{&bytes};
    int error = 0;
    GifFileType* gif = test_support::OpenGifInMemory(reader, &error);
    // A file giflib cannot even open leaves read false, and callers skip or assert on that.
    if (gif == nullptr) return ref;
    // DGifSlurp must read the entire file. Files that are damaged anywhere give no reference at
    // all.
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0) {
        ref.read = true;
        ref.width = uint32_t(gif->SWidth);
        ref.height = uint32_t(gif->SHeight);
        // Screen(0, 9) with a 5x7 first frame gives a 5x7 canvas: one zero dimension replaces
        // both.
        if (ref.width == 0 || ref.height == 0) {
            ref.width = uint32_t(gif->SavedImages[0].ImageDesc.Width);
            ref.height = uint32_t(gif->SavedImages[0].ImageDesc.Height);
        }
        // before holds the canvas as it was before the current frame was drawn, for disposals 3
        // and 4 of the next step.
        Canvas canvas(size_t(ref.width) * ref.height, 0), before = canvas;
        int lastDisposal = DISPOSAL_UNSPECIFIED;
        for (int i = 0; i < gif->ImageCount; ++i) {
            const SavedImage& image = gif->SavedImages[i];
            // The previous frame's disposal is applied before this frame is drawn. Clearing and
            // restoring are separate tests, so a frame with disposal 2 only clears.
            if (i > 0 && lastDisposal == DISPOSE_BACKGROUND) {
                Clear(canvas, ref, gif->SavedImages[i - 1].ImageDesc);
            }
            // Disposal 4 is treated as 3. On the first frame, before is still all transparent, so
            // restoring yields an empty canvas.
            if (i > 0 && (lastDisposal == DISPOSE_PREVIOUS || lastDisposal == 4)) canvas = before;
            // Taken after the disposal, so it is exactly what this frame is drawn over.
            before = canvas;
            const GraphicsControlBlock gcb = GraphicControl(image);
            // Only the frame numbered cutFrame is limited. SIZE_MAX lets every other frame draw
            // whole.
            const size_t pixels = size_t(i) == cutFrame ? cutPixels : SIZE_MAX;
            Draw(canvas, ref, gif, image, gcb.TransparentColor, pixels);
            ref.canvases.push_back(canvas);
            // Delays are in hundredths. 0 or 1 becomes 100 ms; otherwise the delay is multiplied
            // by 10, so 5 gives 50 ms.
            ref.delays.push_back(gcb.DelayTime <= 1 ? 100 : uint32_t(gcb.DelayTime) * 10);
            lastDisposal = gcb.DisposalMode;
            // Loop extensions attached to frames are scanned in frame order, then the file's
            // trailing ones at the end, so the last in the file wins.
            FindLoopCount(image.ExtensionBlocks, image.ExtensionBlockCount, ref.loopCount);
        }
        FindLoopCount(gif->ExtensionBlocks, gif->ExtensionBlockCount, ref.loopCount);
    }
    DGifCloseFile(gif, &error);
    return ref;
}

// ---- Ours --------------------------------------------------------------------------------

struct Played {
    FullOpen open = FullOpen::Unreadable;
    uint32_t width = 0, height = 0;
    std::vector<Canvas> canvases;
    std::vector<uint32_t> frames;         // the frame number of each
    std::vector<uint32_t> countKnown;     // the frame count as known after each
    // Composed when maxSteps ran out with every step composed. Otherwise it is the first other
    // result DecodeNextFrame gave.
    FullFrame end = FullFrame::Composed;  // what stopped the play
    bool broken = false;
    picture::Timeline timeline;
};

// Decodes up to maxSteps frames. It records the canvas, frame number and known frame count after
// each composed step, and stops at the first step that composes nothing. A looping file keeps
// going past its first pass.
Played Play(FullPicture& picture, const Bytes& bytes, size_t maxSteps) {
    Played played;
    played.open = picture::OpenFullPicture(picture, bytes);
    if (played.open != FullOpen::Opened) return played;
    played.width = picture.width;
    played.height = picture.height;
    for (size_t i = 0; i < maxSteps; ++i) {
        played.end = picture::DecodeNextFrame(picture);
        if (played.end != FullFrame::Composed) break;
        played.canvases.push_back(picture.canvas);
        played.frames.push_back(picture.frame);
        played.countKnown.push_back(picture.timeline.frameCount);
    }
    played.broken = picture.broken;
    played.timeline = picture.timeline;
    return played;
}

Played Play(const Bytes& bytes, size_t maxSteps) {
    FullPicture picture;
    return Play(picture, bytes, maxSteps);
}

// A short note on where two canvases first differ.
std::string FirstDifference(const Canvas& ours, const Canvas& theirs, uint32_t width) {
    // An empty string means the canvases are equal. For a width of 8, index 19 is reported as (3,
    // 2).
    if (ours.size() != theirs.size()) return "sizes differ";
    for (size_t i = 0; i < ours.size(); ++i) {
        if (ours[i] != theirs[i]) {
            char text[96];
            std::snprintf(text, sizeof text, "(%zu, %zu): %08x, reference %08x", i % width,
                          i / width, ours[i], theirs[i]);
            return text;
        }
    }
    return "";
}

// Every frame of the first pass as the reference composes it, with its delay.
void ExpectFirstPassAsReference(const Played& played, const Reference& ref) {
    ASSERT_TRUE(ref.read);
    ASSERT_EQ(played.open, FullOpen::Opened);
    ASSERT_EQ(played.width, ref.width);
    ASSERT_EQ(played.height, ref.height);
    ASSERT_GE(played.canvases.size(), ref.canvases.size());
    for (size_t k = 0; k < ref.canvases.size(); ++k) {
        EXPECT_EQ(FirstDifference(played.canvases[k], ref.canvases[k], ref.width), "")
            << "frame " << k;
        EXPECT_EQ(played.frames[k], k);
    }
    // The timeline keeps cumulative end times: delays of 100 and 200 ms must give ends 100 and
    // 300.
    ASSERT_EQ(played.timeline.ends.size(), ref.delays.size());
    uint64_t end = 0;
    for (size_t k = 0; k < ref.delays.size(); ++k) {
        end += ref.delays[k];
        EXPECT_EQ(played.timeline.ends[k], end) << "frame " << k;
    }
}

// ---- Fixtures ----------------------------------------------------------------------------

const std::vector<Rgb> Colours4{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

// Each colour is (i + 1) times a large odd constant, XOR the seed. Its low, middle and high bytes
// become red, green and blue.
std::vector<Rgb> MakePalette(int colours, uint32_t seed) {
    std::vector<Rgb> palette;
    for (int i = 0; i < colours; ++i) {
        const uint32_t v = (uint32_t(i) + 1) * 2654435761u ^ seed;
        palette.push_back({uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)});
    }
    return palette;
}

// A width x height image of runs and noise over `colours` indexes.
gifenc::Image Pattern(int width, int height, int colours, uint32_t seed,
                      std::vector<Rgb> palette = {}) {
    gifenc::Image image{width, height, std::vector<uint8_t>(size_t(width) * height), {}};
    image.palette = palette.empty() ? MakePalette(colours, seed) : palette;
    uint32_t state = seed;
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        const bool noisy = (state >> 29) == 0;
        image.pixels[i] = uint8_t((noisy ? state >> 16 : i / 3 + i / size_t(width)) % colours);
    }
    return image;
}

Frame At(gifenc::Image image, int left, int top, std::vector<Extension> extensions = {}) {
    Frame frame;
    frame.image = std::move(image);
    frame.left = left;
    frame.top = top;
    frame.extensions = std::move(extensions);
    return frame;
}

Extension Control(uint16_t delay, int transparent, uint8_t disposal) {
    return gifenc::GraphicControlExtension(delay, transparent, disposal);
}

// A failed encode is recorded as a test failure, but the bytes are still returned, so the caller
// carries on.
Bytes Encode(const std::vector<Frame>& frames, const gifenc::AnimationOptions& options) {
    Bytes bytes;
    EXPECT_TRUE(gifenc::EncodeAnimation(frames, options, bytes));
    return bytes;
}

// Extensions passed here go after the global table, before the first frame. An empty global list
// means no global table.
gifenc::AnimationOptions Screen(int width, int height, std::vector<Rgb> global = Colours4,
                                std::vector<Extension> extensions = {}) {
    gifenc::AnimationOptions options;
    options.screenWidth = width;
    options.screenHeight = height;
    options.globalPalette = std::move(global);
    options.extensions = std::move(extensions);
    return options;
}

struct Fixture {
    const char* name;
    Bytes bytes;
};

Frame Interlaced(Frame frame) {
    frame.interlaced = true;
    return frame;
}

Frame Local(Frame frame) {
    frame.localTable = true;
    return frame;
}

std::vector<Fixture> Fixtures() {
    // Every g picture uses only the four indexes of Colours4, the default global table.
    auto g = [](int w, int h, uint32_t seed) { return Pattern(w, h, 4, seed, Colours4); };
    std::vector<Fixture> fixtures;
    // Frames with disposal 0 or 1 stay on the canvas. The second frame's transparent index 0 lets
    // the first show through.
    fixtures.push_back(
        {"disposal 0 and 1 keep the frame", Encode({At(g(8, 6, 1), 0, 0, {Control(10, -1, 1)}),
                                                    At(g(4, 3, 2), 2, 1, {Control(20, 0, 0)}),
                                                    At(g(3, 3, 3), 5, 3, {Control(3, -1, 1)})},
                                                   Screen(8, 6))});
    // Each disposal 2 turns the frame's rectangle transparent before the next draws. The partly
    // transparent frames then leave 0 pixels showing.
    fixtures.push_back(
        {"disposal 2 clears the frame's rectangle",
         Encode(
             {At(g(8, 6, 4), 0, 0, {Control(5, -1, 2)}), At(g(5, 4, 5), 1, 1, {Control(5, 3, 2)}),
              At(g(4, 4, 6), 3, 2, {Control(5, 1, 2)}), At(g(2, 2, 7), 0, 0, {Control(5, -1, 0)})},
             Screen(8, 6))});
    // Disposal 3 restores the canvas to what the frame was drawn over, including over frames that
    // themselves restore.
    fixtures.push_back(
        {"disposal 3 restores the canvas before the frame",
         Encode(
             {At(g(9, 7, 8), 0, 0, {Control(4, -1, 1)}), At(g(3, 3, 9), 1, 1, {Control(4, 2, 3)}),
              At(g(4, 3, 10), 4, 3, {Control(4, -1, 3)}), At(g(2, 5, 11), 6, 0, {Control(4, 0, 1)}),
              At(g(9, 7, 12), 0, 0, {Control(4, 3, 0)})},
             Screen(9, 7))});
    fixtures.push_back(
        {"disposal 4 restores as 3 does", Encode({At(g(6, 6, 13), 0, 0, {Control(4, -1, 0)}),
                                                  At(g(3, 3, 14), 2, 2, {Control(4, 1, 4)}),
                                                  At(g(2, 2, 15), 0, 3, {Control(4, -1, 0)})},
                                                 Screen(6, 6))});
    // Restoring before the first frame yields the all-transparent starting canvas.
    fixtures.push_back({"disposal 3 on the first frame restores a transparent canvas",
                        Encode({At(g(4, 4, 16), 1, 1, {Control(4, -1, 3)}),
                                At(g(3, 2, 17), 0, 0, {Control(4, 2, 1)})},
                               Screen(6, 6))});
    // Heights 1, 3, 8 and 13 meet every combination of passes. 3 rows give 0, 2, 1, so pass two is
    // empty. 8 rows give 0, 4, 2, 6, then the odd rows.
    fixtures.push_back(
        {"interlaced frames of 1, 3, 8 and 13 rows, with transparency",
         Encode({Interlaced(At(g(10, 13, 18), 0, 0, {Control(7, -1, 1)})),
                 Interlaced(At(g(5, 1, 19), 2, 5, {Control(7, 0, 1)})),
                 Interlaced(At(g(4, 3, 20), 6, 9, {Control(7, 1, 2)})),
                 Interlaced(At(g(9, 8, 21), 1, 2, {Control(7, 3, 3)})), At(g(2, 2, 22), 8, 11)},
                Screen(10, 13))});
    // The last frame's 256-colour local table makes transparent index 200 valid.
    fixtures.push_back(
        {"local colour tables under a global one",
         Encode({Local(At(Pattern(7, 5, 16, 23), 0, 0)), At(g(4, 4, 24), 1, 0, {Control(2, 1, 1)}),
                 Local(At(Pattern(3, 5, 2, 25), 4, 0, {Control(2, 0, 1)})),
                 Local(At(Pattern(7, 5, 256, 26), 0, 0, {Control(2, 200, 1)}))},
                Screen(7, 5))});
    // Screen with an empty list writes no global table, so every frame must bring its own.
    fixtures.push_back({"local colour tables without a global one",
                        Encode({Local(At(Pattern(6, 4, 8, 27), 0, 0)),
                                Local(At(Pattern(3, 2, 32, 28), 2, 1, {Control(2, 5, 0)}))},
                               Screen(6, 4, {}))});
    // The frame at 65530 lies wholly off the screen. The 14x12 frame overflows a 10x8 screen and
    // must be clipped.
    fixtures.push_back({"frames partly or wholly outside the screen, and larger than it",
                        Encode({At(g(10, 8, 29), 0, 0, {Control(5, -1, 1)}),
                                At(g(6, 6, 30), 7, 5, {Control(5, 0, 2)}),
                                At(g(3, 3, 31), 20, 20, {Control(5, -1, 2)}),
                                At(g(2, 2, 32), 65530, 0, {Control(5, -1, 1)}),
                                At(g(14, 12, 33), 0, 0, {Control(5, 2, 3)}), At(g(4, 9, 34), 8, 2)},
                               Screen(10, 8))});
    // Screen(0, 0) makes the canvas 6x4, the first frame's size.
    fixtures.push_back(
        {"a screen of no size takes the first frame's",
         Encode({At(g(6, 4, 35), 0, 0), At(g(4, 3, 36), 3, 2, {Control(5, 0, 0)})}, Screen(0, 0))});
    fixtures.push_back({"a screen of no width takes the first frame's size",
                        Encode({At(g(5, 7, 37), 0, 0), At(g(2, 9, 38), 1, 1)}, Screen(0, 9))});
    // Codes of 4 bits under a 2-colour table: indexes past it are opaque black.
    {
        // A 16-index picture under a two-entry global table: indexes 2 to 15 must draw opaque
        // black.
        gifenc::Image image = Pattern(8, 4, 16, 39);
        fixtures.push_back(
            {"indexes past the colour table",
             Encode({At(image, 0, 0), At(Pattern(4, 4, 16, 40), 2, 0, {Control(5, 3, 0)})},
                    Screen(8, 4, {{10, 20, 30}, {40, 50, 60}}))});
    }
    // With no extensions, every delay is 100 ms and nothing is transparent or disposed.
    fixtures.push_back(
        {"no graphic control extensions",
         Encode({At(g(5, 5, 41), 0, 0), At(g(2, 2, 42), 1, 1), At(g(5, 5, 43), 0, 0)},
                Screen(5, 5))});
    // The first frame's second extension overrides the first: 70 ms, transparent index 1, disposal
    // 2.
    fixtures.push_back(
        {"the last of two graphic control extensions counts",
         Encode({At(g(5, 5, 44), 0, 0, {Control(50, -1, 3), Control(7, 1, 2)}),
                 At(g(3, 3, 45), 1, 1, {Control(9, 2, 0), gifenc::CommentExtension("x")})},
                Screen(5, 5))});
    {
        gifenc::AnimationOptions options = Screen(12, 9);
        // Every sub-block holds one byte, so the decoder crosses a block boundary between any two
        // bytes.
        options.subBlockSize = 1;
        fixtures.push_back(
            {"one-byte sub-blocks",
             Encode({At(g(12, 9, 46), 0, 0), At(g(5, 6, 47), 3, 2, {Control(5, 0, 0)})}, options)});
    }
    return fixtures;
}

TEST(FullDecoder, ComposesEveryFrameAsTheReference) {
    for (const Fixture& f : Fixtures()) {
        SCOPED_TRACE(f.name);
        const Reference ref = ComposeWithGiflib(f.bytes);
        const Played played = Play(f.bytes, 100);
        ExpectFirstPassAsReference(played, ref);
        // Without a loop count the animation plays once and stays on its last frame; the
        // frame count is known from the last frame on.
        EXPECT_EQ(played.canvases.size(), ref.canvases.size());
        EXPECT_EQ(played.end, FullFrame::Finished);
        EXPECT_FALSE(played.broken);
        // With three frames, the known counts after each step are 0, 0 and 3.
        for (size_t k = 0; k < played.countKnown.size(); ++k) {
            EXPECT_EQ(played.countKnown[k], k + 1 == ref.canvases.size() ? k + 1 : 0) << k;
        }
    }
}

// ---- Loop counts -------------------------------------------------------------------------

struct LoopCase {
    const char* name;
    std::vector<Extension> screenExtensions;  // after the global table
    std::vector<Extension> secondFrame;       // before the second frame
    // Frames per pass.
    int frames;
    uint32_t passes;  // 0: for ever
};

TEST(FullDecoder, LoopCountsPlayAsBrowsersDo) {
    // A loop count of n plays n + 1 passes, so count 2 gives 3. The count may follow the first
    // frame and still apply. With two extensions, the later one's 1 wins over 0, giving 2 passes.
    const LoopCase cases[] = {
        {"no loop extension: once", {}, {}, 3, 1},
        {"loop count 0: for ever", {gifenc::LoopExtension(0)}, {}, 3, 0},
        {"loop count 2: twice more", {gifenc::LoopExtension(2)}, {}, 3, 3},
        {"loop extension after the first frame", {}, {gifenc::LoopExtension(1)}, 3, 2},
        {"the last loop extension counts",
         {gifenc::LoopExtension(0)},
         {gifenc::LoopExtension(1)},
         2,
         2},
        {"a still picture plays once, looping or not", {gifenc::LoopExtension(0)}, {}, 1, 1},
    };
    // Caps the for-ever case, which would otherwise never return.
    constexpr size_t Steps = 40;
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Frame> frames;
        for (int k = 0; k < c.frames; ++k) {
            // Each frame sits one column further right, so every step's canvas differs.
            frames.push_back(At(Pattern(6, 5, 4, uint32_t(50 + k), Colours4), k, 0,
                                k == 1 ? c.secondFrame : std::vector<Extension>{}));
            // Frame k waits 5k hundredths, so frame 0's zero delay becomes 100 ms. Disposals cycle
            // through 0 to 3, and index 0 is transparent.
            frames.back().extensions.push_back(Control(uint16_t(5 * k), 0, uint8_t(k % 4)));
        }
        const Bytes bytes = Encode(frames, Screen(8, 5, Colours4, c.screenExtensions));
        const Reference ref = ComposeWithGiflib(bytes);
        FullPicture picture;
        const Played played = Play(picture, bytes, Steps);
        ExpectFirstPassAsReference(played, ref);
        EXPECT_EQ(played.timeline.passes, c.passes);
        // Three passes of three frames gives 9 steps. A for-ever animation composes all 40.
        const size_t expected = c.passes == 0 ? Steps : c.passes * size_t(c.frames);
        ASSERT_EQ(played.canvases.size(), expected);
        // A for-ever animation never finishes within the cap; a finite one must report Finished
        // after its last pass.
        EXPECT_EQ(played.end, c.passes == 0 ? FullFrame::Composed : FullFrame::Finished);
        // Each pass starts again from a transparent canvas.
        for (size_t s = 0; s < played.canvases.size(); ++s) {
            EXPECT_EQ(played.frames[s], s % size_t(c.frames)) << s;
            EXPECT_EQ(played.canvases[s], ref.canvases[s % size_t(c.frames)]) << s;
        }
    }
}

// ---- Files cut short ---------------------------------------------------------------------

// Four frames looping for ever; the fourth is the one cut.
struct CutFile {
    Bytes whole;
    size_t fourthFrame = 0;  // where the fourth frame's graphic control extension starts
};

CutFile MakeCutFile() {
    std::vector<Frame> frames;
    for (int k = 0; k < 4; ++k) {
        // 20x16 frames, each shifted one pixel down and right on a 24x20 screen. The XOR scrambles
        // indexes so that the frames compress poorly.
        gifenc::Image image = Pattern(20, 16, 4, uint32_t(60 + k), Colours4);
        for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] ^= uint8_t(i * i >> 3 & 3);
        // Frame 0 has no transparency and the rest use index 1. Frame 2 restores with disposal 3;
        // the others keep theirs with 1.
        frames.push_back(
            At(std::move(image), k, k, {Control(5, k == 0 ? -1 : 1, uint8_t(k == 2 ? 3 : 1))}));
    }
    gifenc::AnimationOptions options = Screen(24, 20, Colours4, {gifenc::LoopExtension(0)});
    CutFile file;
    file.whole = Encode(frames, options);
    // The first three frames encoded without a trailer make a prefix of the whole file, so their
    // length is where the fourth frame starts.
    options.trailer = false;
    frames.pop_back();
    file.fourthFrame = Encode(frames, options).size();
    return file;
}

TEST(FullDecoder, DataCutShortShowsWhatDecodedAndEndsTheAnimation) {
    const CutFile file = MakeCutFile();
    const Reference whole = ComposeWithGiflib(file.whole);
    ASSERT_EQ(whole.canvases.size(), 4u);
    // 8 bytes of graphic control, 10 of image descriptor, the code size, the first length.
    const size_t data = file.fourthFrame + 8 + 10 + 2;
    // Its data, less the terminator and the trailer, is one sub-block.
    const size_t length = file.whole.size() - 2 - data;
    ASSERT_GT(length, 40u);
    ASSERT_LT(length, 255u);
    // Cuts a third of the way in, one byte before the data's end, after one data byte, and just
    // before the sub-block length, leaving only the code size.
    for (size_t cut : {data + length / 3, data + length - 1, data + 1, data - 1}) {
        SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes");
        const Bytes bytes(file.whole.begin(), file.whole.begin() + long(cut));
        const Played played = Play(bytes, 20);
        // The damaged fourth frame still counts as a composed step.
        ASSERT_EQ(played.canvases.size(), 4u);
        for (size_t k = 0; k < 3; ++k) EXPECT_EQ(played.canvases[k], whole.canvases[k]) << k;
        // The fourth frame is some first part of it over the third, the rest as it was.
        bool matched = false;
        // Tries every prefix length of the 320 pixels until the reference, drawing only that many,
        // produces the same canvas.
        for (size_t pixels = 0; pixels < 20 * 16 && !matched; ++pixels) {
            const Reference part = ComposeWithGiflib(file.whole, 3, pixels);
            matched = played.canvases[3] == part.canvases[3];
        }
        EXPECT_TRUE(matched);
        EXPECT_TRUE(played.broken);
        // Although the file loops for ever, damage ends the play: one pass of four frames.
        EXPECT_EQ(played.end, FullFrame::Finished);
        EXPECT_EQ(played.timeline.frameCount, 4u);
        EXPECT_EQ(played.timeline.passes, 1u);
        // A million ms later the due step is still 3, the last frame shown.
        EXPECT_EQ(picture::DueStep(played.timeline, 1000000), 3u);
    }
}

TEST(FullDecoder, FileCutInsideABlockEndsOnTheFrameBefore) {
    const CutFile file = MakeCutFile();
    const Reference whole = ComposeWithGiflib(file.whole);
    // Inside the graphic control extension, and inside the image descriptor.
    for (size_t cut : {file.fourthFrame + 3, file.fourthFrame + 8 + 5}) {
        SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes");
        const Played played = Play(Bytes(file.whole.begin(), file.whole.begin() + long(cut)), 20);
        // A frame whose blocks are cut before its data composes nothing, so only three steps
        // remain.
        ASSERT_EQ(played.canvases.size(), 3u);
        EXPECT_EQ(played.canvases[2], whole.canvases[2]);
        EXPECT_TRUE(played.broken);
        EXPECT_EQ(played.end, FullFrame::Finished);
        EXPECT_EQ(played.timeline.frameCount, 3u);
    }
}

TEST(FullDecoder, FileEndingBetweenBlocksLoopsAsWithATrailer) {
    const CutFile file = MakeCutFile();
    // The file stops cleanly after the third frame's data, with no trailer.
    const Played played =
        Play(Bytes(file.whole.begin(), file.whole.begin() + long(file.fourthFrame)), 7);
    ASSERT_EQ(played.canvases.size(), 7u);
    EXPECT_FALSE(played.broken);
    EXPECT_EQ(played.timeline.frameCount, 3u);
    // The loop extension still applies, so the three frames loop for ever. Step 3 starts pass two
    // from a transparent canvas and so matches step 0.
    EXPECT_EQ(played.timeline.passes, 0u);
    EXPECT_EQ(played.canvases[3], played.canvases[0]);
}

// ---- The corpus --------------------------------------------------------------------------

// Every file is played without harm; where giflib reads the whole file, the first pass must
// be its composition.
TEST(FullDecoder, CorpusFilesPlayAsTheReference) {
    std::vector<fs::path> files = test_support::GifFilesIn(KAVELO_CORPUS_DIR);
    const auto animations = test_support::GifFilesIn(fs::path(KAVELO_CORPUS_DIR) / "animations");
    files.insert(files.end(), animations.begin(), animations.end());
    ASSERT_GE(animations.size(), 2u);
    // Pictures of minimum code sizes 0 and 1, which giflib decodes whole.
    const auto seeds = test_support::GifFilesIn(fs::path(KAVELO_SOURCE_DIR) / "fuzz" / "seeds");
    ASSERT_GE(seeds.size(), 2u);
    files.insert(files.end(), seeds.begin(), seeds.end());
    int compared = 0;
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.filename().string());
        const Bytes bytes = test_support::ReadBytes(path);
        const Reference ref = ComposeWithGiflib(bytes);
        // Each file is played before the reference is checked, so files giflib rejects are still
        // run through our decoder.
        const Played played = Play(bytes, 500);
        if (!ref.read) continue;
        ExpectFirstPassAsReference(played, ref);
        ++compared;
    }
    EXPECT_GE(compared, 30);
}

// ---- Timing ------------------------------------------------------------------------------

struct DueCase {
    uint64_t playMs;
    uint64_t step;
};

struct TimelineCase {
    const char* name;
    // Built as {ends, frame count, passes}. A frame count of 0 means the first pass is still being
    // read; passes 0 means for ever.
    picture::Timeline timeline;
    std::vector<DueCase> due;
};

TEST(FullTiming, TheFrameDueAtAPlayTime) {
    // Delays of 100, 20 and 200 ms.
    const std::vector<uint64_t> ends{100, 120, 320};
    // One pass lasts 320 ms. With three passes, 420 is pass 1 frame 1, step 4, and 959 is pass 2
    // frame 2, step 8. For ever, 320 * 1000 + 100 is pass 1000 frame 1, step 3001. Past its last
    // known end, a play stays on the last step.
    const TimelineCase cases[] = {
        {"once",
         {ends, 3, 1},
         {{0, 0}, {99, 0}, {100, 1}, {119, 1}, {120, 2}, {319, 2}, {320, 2}, {999999, 2}}},
        {"three passes",
         {ends, 3, 3},
         {{320, 3}, {419, 3}, {420, 4}, {440, 5}, {640, 6}, {959, 8}, {960, 8}, {5000, 8}}},
        {"for ever", {ends, 3, 0}, {{320 * 1000 + 100, 3001}, {320 * 7 + 319, 23}}},
        {"the first pass still being read",
         {{100, 200}, 0, 0},
         {{50, 0}, {150, 1}, {200, 2}, {999999, 2}}},
        {"nothing read yet", {{}, 0, 1}, {{0, 0}, {500, 0}}},
    };
    for (const TimelineCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const DueCase& d : c.due) {
            EXPECT_EQ(picture::DueStep(c.timeline, d.playMs), d.step) << "at " << d.playMs;
            // A step starts no later than the time it is due at.
            EXPECT_LE(picture::StepStartMs(c.timeline, d.step), d.playMs) << "at " << d.playMs;
        }
    }
    const picture::Timeline twice{ends, 3, 2};
    // With two passes, step 3 starts pass two at 320 and step 5 at 320 + 120 = 440. For a step
    // past the frames read, the start is the last known end, 200.
    EXPECT_EQ(picture::StepStartMs(twice, 0), 0u);
    EXPECT_EQ(picture::StepStartMs(twice, 2), 120u);
    EXPECT_EQ(picture::StepStartMs(twice, 3), 320u);
    EXPECT_EQ(picture::StepStartMs(twice, 5), 440u);
    EXPECT_EQ(picture::StepStartMs({{100, 200}, 0, 1}, 7), 200u);
}

TEST(FullTiming, ShowDueFrameCatchesUpAndSkipsPassesMissed) {
    const CutFile file = MakeCutFile();  // four frames of 50 ms, for ever
    const Reference ref = ComposeWithGiflib(file.whole);
    FullPicture picture;
    ASSERT_EQ(picture::OpenFullPicture(picture, file.whole), FullOpen::Opened);
    // The first call shows step 0. Later calls return true only when the step changed.
    EXPECT_TRUE(picture::ShowDueFrame(picture, 0));
    EXPECT_EQ(picture.step, 0u);
    EXPECT_FALSE(picture::ShowDueFrame(picture, 49));
    EXPECT_EQ(picture::NextFrameDueMs(picture), 50u);
    // Frames last 50 ms, so 160 falls in frame 3 (150 to 200). Decoding it makes the frame count 4
    // known.
    EXPECT_TRUE(picture::ShowDueFrame(picture, 160));
    EXPECT_EQ(picture.step, 3u);
    EXPECT_EQ(picture.timeline.frameCount, 4u);
    EXPECT_EQ(picture::NextFrameDueMs(picture), 200u);
    // An hour later: pass 18000, frame 2.
    EXPECT_TRUE(picture::ShowDueFrame(picture, 3600000 + 120));
    EXPECT_EQ(picture.pass, 18000u);
    EXPECT_EQ(picture.frame, 2u);
    EXPECT_EQ(picture.step, 72002u);
    // The canvas after skipping must equal a freshly composed frame 2.
    EXPECT_EQ(picture.canvas, ref.canvases[2]);
}

TEST(FullTiming, ThePlayClockPausesAndSteps) {
    const CutFile file = MakeCutFile();
    const Reference ref = ComposeWithGiflib(file.whole);
    FullPicture picture;
    ASSERT_EQ(picture::OpenFullPicture(picture, file.whole), FullOpen::Opened);
    picture::PlayClock clock;
    // Play time counts from the start time, 1000, so clock time 1070 is play time 70.
    picture::StartClock(clock, 1000);
    EXPECT_TRUE(picture::ShowDueFrame(picture, picture::PlayTime(clock, 1000)));
    EXPECT_EQ(picture::PlayTime(clock, 1070), 70u);
    // While paused, play time holds at 70 whatever the clock reads.
    picture::SetPaused(clock, true, 1070);
    EXPECT_EQ(picture::PlayTime(clock, 9000), 70u);
    // 70 falls in step 1 (50 to 100), which has not been shown yet.
    EXPECT_TRUE(picture::ShowDueFrame(picture, picture::PlayTime(clock, 9000)));
    EXPECT_FALSE(picture::ShowDueFrame(picture, picture::PlayTime(clock, 9900)));
    EXPECT_EQ(picture.step, 1u);
    // Stepping moves the play time to the frame's start.
    EXPECT_TRUE(picture::StepFrame(picture, clock));
    EXPECT_EQ(picture.step, 2u);
    EXPECT_EQ(picture.canvas, ref.canvases[2]);
    EXPECT_EQ(picture::PlayTime(clock, 9500), 100u);
    picture::SetPaused(clock, false, 10000);
    EXPECT_EQ(picture::PlayTime(clock, 10030), 130u);
    // StepFrame is refused while the clock runs.
    EXPECT_FALSE(picture::StepFrame(picture, clock));  // not paused
}

// ---- Limits and hostile files ------------------------------------------------------------

Bytes Header(uint16_t width, uint16_t height, std::initializer_list<uint8_t> rest = {}) {
    // GIF89a, then width and height little-endian. The packed byte at offset 10 is zero, meaning
    // no global table, followed by background and aspect.
    Bytes b{'G',
            'I',
            'F',
            '8',
            '9',
            'a',
            uint8_t(width),
            uint8_t(width >> 8),
            uint8_t(height),
            uint8_t(height >> 8),
            0,
            0,
            0};
    b.insert(b.end(), rest);
    return b;
}

// An image descriptor, a minimum code size and the codes clear, 0, end of 3 bits.
Bytes SmallFrame(uint16_t width, uint16_t height, uint8_t minCodeSize = 2) {
    // The codes packed least significant bit first: clear 4, then 0 at bit 3, then end 5 at bit 6.
    // That makes 4 + (5 << 6) = 324 = 0x0144, stored as 0x44 0x01 in a 2-byte sub-block. A
    // terminator and the trailer follow.
    return {0x2C,
            0,
            0,
            0,
            0,
            uint8_t(width),
            uint8_t(width >> 8),
            uint8_t(height),
            uint8_t(height >> 8),
            0,
            minCodeSize,
            2,
            0x44,
            0x01,
            0,
            0x3B};
}

// Appends b to a copy of a; the copy is returned.
Bytes Join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(FullDecoder, RefusesWhatItCannotShow) {
    // Each file must open with exactly the given result.
    const struct {
        const char* name;
        Bytes bytes;
        FullOpen result;
    } cases[] = {
        {"empty", {}, FullOpen::NotGif},
        {"short header", {'G', 'I', 'F', '8', '9', 'a', 1, 0}, FullOpen::NotGif},
        {"not a GIF", Join({'P', 'N', 'G'}, Bytes(20, 0)), FullOpen::NotGif},
        {"no frame", Header(4, 4, {0x3B}), FullOpen::NoFrames},
        {"a comment and no frame", Header(4, 4, {0x21, 0xFE, 1, 'x', 0, 0x3B}), FullOpen::NoFrames},
        {"a global table cut short", Header(4, 4, {}), FullOpen::NoFrames},
        {"nothing to show", Join(Header(0, 0), SmallFrame(0, 0)), FullOpen::NoFrames},
        {"wider than the widest canvas", Join(Header(16385, 1), SmallFrame(1, 1)),
         FullOpen::TooLarge},
        {"more bytes than the largest canvas", Join(Header(10000, 10000), SmallFrame(1, 1)),
         FullOpen::TooLarge},
        {"a first frame too large for a screen of no size",
         Join(Header(0, 0), SmallFrame(16385, 2)), FullOpen::TooLarge},
        {"smallest", Join(Header(1, 1), SmallFrame(1, 1)), FullOpen::Opened},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = c.bytes;
        // 0x87 sets the global-table flag with size bits 7, a table of 256 entries of which no
        // bytes follow.
        if (std::string(c.name) == "a global table cut short") bytes[10] = 0x87;
        FullPicture picture;
        EXPECT_EQ(picture::OpenFullPicture(picture, bytes), c.result);
        // A refused picture holds no canvas, and decoding from it reports Finished rather than
        // touching anything.
        if (c.result != FullOpen::Opened) {
            EXPECT_TRUE(picture.canvas.empty());
            EXPECT_EQ(picture::DecodeNextFrame(picture), FullFrame::Finished);
        }
    }
    FullPicture picture;
    // A path that cannot be read is reported as Unreadable, separately from the refusals above.
    EXPECT_EQ(picture::OpenFullPicture(picture, fs::path("/nonexistent/x.gif")),
              FullOpen::Unreadable);
}

// Frames no decoder can read end the animation on the canvas as it was.
TEST(FullDecoder, HostileFramesEndTheAnimation) {
    // Each hostile frame follows one valid frame.
    const struct {
        const char* name;
        Bytes frame;
    } cases[] = {
        {"minimum code size 12", SmallFrame(2, 2, 12)},
        {"more pixels than the largest canvas", SmallFrame(65535, 65535)},
        {"no data", {0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0}},
        {"no sub-block", {0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0, 2, 0, 0x3B}},
    };
    // A first frame of one white pixel at (0, 0) of a 2x2 screen.
    const Bytes first = Join(Header(2, 2, {}), SmallFrame(1, 1));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = first;
        // The trailer is dropped, so the hostile frame follows as a further block.
        bytes.pop_back();  // the trailer
        // Sets the packed byte's global-table flag with size bits 0: two entries.
        bytes[10] = 0x80;  // a global table of two colours: black, white
        // The two colours go right after the 13-byte header, where a global table belongs.
        bytes.insert(bytes.begin() + 13, {0, 0, 0, 255, 255, 255});
        bytes = Join(bytes, c.frame);
        const Played played = Play(bytes, 10);
        // The hostile frame still counts as a step, but it leaves the canvas exactly as the first
        // frame left it.
        ASSERT_EQ(played.canvases.size(), 2u);
        EXPECT_EQ(played.canvases[1], played.canvases[0]);
        EXPECT_TRUE(played.broken);
        EXPECT_EQ(played.end, FullFrame::Finished);
    }
}

TEST(FullDecoder, AFrameOfNoPixelsNeedsNoData) {
    Bytes bytes = Join(Header(2, 2, {}), SmallFrame(1, 1));
    bytes.pop_back();
    // A frame 0 wide and 3 high with code size 2 and an immediate block terminator: no codes at
    // all.
    bytes = Join(bytes, {0x2C, 0, 0, 0, 0, 0, 0, 3, 0, 0, 2, 0});
    bytes = Join(bytes, SmallFrame(1, 1));
    const Played played = Play(bytes, 10);
    // The empty frame composes as a step without marking the file broken, and the third frame
    // follows.
    EXPECT_EQ(played.canvases.size(), 3u);
    EXPECT_FALSE(played.broken);
    EXPECT_EQ(played.timeline.frameCount, 3u);
}

// A frontend may ask for a frame from a keyboard poll of a picture's decode: the frame waits,
// and the picture decodes as it would have.
class FullDecoderBesideALoad : public picture_test::PictureTest {
protected:
    // Static so that AskForAFrame, a plain function pointer with no captures, can reach the
    // picture and record each result.
    static inline FullPicture* beside = nullptr;
    static inline std::vector<FullFrame> asked;
    static void AskForAFrame() { asked.push_back(picture::DecodeNextFrame(*beside)); }
};

TEST_F(FullDecoderBesideALoad, AFrameAskedForWhileAPictureLoadsWaits) {
    gifenc::Options options;
    options.subBlockSize = 16;
    const Bytes still = picture_test::Encode(Pattern(64, 48, 16, 90), options);
    ASSERT_TRUE(Load(still));
    // The page written by an undisturbed load, kept for comparison.
    const Bytes page(Page1(), Page1() + 64 * 48);

    const CutFile file = MakeCutFile();
    const Reference ref = ComposeWithGiflib(file.whole);
    FullPicture picture;
    ASSERT_EQ(picture::OpenFullPicture(picture, file.whole), FullOpen::Opened);
    // Step 0 is shown before the load starts, so any frame the requests decoded would move step
    // away from 0.
    ASSERT_EQ(picture::DecodeNextFrame(picture), FullFrame::Composed);
    beside = &picture;
    asked.clear();
    const platform::Frontend frontend = platform::ActiveFrontend();
    // A copy of the installed frontend with only inputQuery replaced. The original is reinstalled
    // before any assertion can return early.
    platform::Frontend asking = frontend;
    asking.inputQuery = AskForAFrame;
    platform::InstallFrontend(asking);
    // Clears the page first, so an equal page afterwards proves the second load wrote it again.
    std::memset(picture::PagesRegion, 0, picture::PageBytes);
    const bool loaded = Load(still);
    platform::InstallFrontend(frontend);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(Bytes(Page1(), Page1() + 64 * 48), page);
    EXPECT_GT(asked.size(), 3u);
    // Every request made during the load must have been answered Busy.
    EXPECT_EQ(std::count(asked.begin(), asked.end(), FullFrame::Busy), long(asked.size()));
    EXPECT_EQ(picture.step, 0u);
    ASSERT_EQ(picture::DecodeNextFrame(picture), FullFrame::Composed);
    // After the load, the waiting frame decodes as the reference's frame 1.
    EXPECT_EQ(picture.canvas, ref.canvases[1]);
}

// ---- Streaming ---------------------------------------------------------------------------

TEST(FullDecoder, ReadsAFileOnlyAsFarAsTheFrameShown) {
    // 40 frames of noise, 40 KiB each: the file is far larger than one read ahead.
    std::vector<Frame> frames;
    for (int k = 0; k < 40; ++k) {
        gifenc::Image image = Pattern(200, 200, 256, uint32_t(70 + k));
        // XORing every first, second or third pixel spoils the runs, so each frame stays large.
        for (size_t i = 0; i < image.pixels.size(); i += 1 + i % 3) image.pixels[i] ^= 0x5A;
        frames.push_back(Local(At(std::move(image), 0, 0, {Control(4, -1, 0)})));
    }
    // No global table and a loop for ever; every frame carries its own table.
    const Bytes bytes = Encode(frames, Screen(200, 200, {}, {gifenc::LoopExtension(0)}));
    ASSERT_GT(bytes.size(), 1000000u);
    const fs::path path = fs::temp_directory_path() / "kavelo_full_decoder_stream.gif";
    ASSERT_TRUE(gifenc::WriteFile(path.string(), bytes));

    FullPicture fromFile;
    ASSERT_EQ(picture::OpenFullPicture(fromFile, path), FullOpen::Opened);
    ASSERT_EQ(picture::DecodeNextFrame(fromFile), FullFrame::Composed);
    // After one frame, less than a third of the file has been read.
    EXPECT_LT(fromFile.loaded, bytes.size() / 3);
    FullPicture inMemory;
    ASSERT_EQ(picture::OpenFullPicture(inMemory, bytes), FullOpen::Opened);
    ASSERT_EQ(picture::DecodeNextFrame(inMemory), FullFrame::Composed);
    // 45 steps over 40 frames wrap into a second pass, which must match the in-memory play as
    // well.
    for (int step = 1; step < 45; ++step) {
        ASSERT_EQ(picture::DecodeNextFrame(fromFile), FullFrame::Composed);
        ASSERT_EQ(picture::DecodeNextFrame(inMemory), FullFrame::Composed);
        ASSERT_EQ(fromFile.canvas, inMemory.canvas) << step;
    }
    // Once the file has been played through, loaded reaches the file's full size.
    EXPECT_EQ(fromFile.loaded, bytes.size());
    EXPECT_EQ(fromFile.timeline.frameCount, 40u);
    fs::remove(path);
}

}  // namespace
