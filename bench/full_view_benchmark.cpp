// The full view's part of the benchmark. Each animation, held in memory, has one pass composed
// to RGBA, every frame in turn: by KAVELO's full decoder (OpenFullPicture, then DecodeNextFrame
// for each frame) and, when it was found at build time, by Wuffs (its frames decoded into the
// canvas with its own blend, the previous frame's disposal applied by bench/wuffs_gif.c). The
// table gives megapixels of canvas composed per second of processor time, frames times the
// canvas, and KAVELO's ratio to Wuffs, per file and over all the files together.
//
// The animations are those of a GIF corpus (KAVELO_ANIMATIONS_DIR, its animations/
// folder included) and three made at start with the project's encoder: the frames of
// garden-pan-480x300-60f.gif repeated to 400, sprites restoring a 640x480 background, and
// interlaced frames with transparency. The 400 frames are also written to a temporary file, and
// a second table gives the milliseconds from opening it by its path to its first frame on the
// canvas.
#include "bench/full_view_benchmark.h"

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include "tests/support/gif_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "picture/full_decoder.h"
#include "tools/lib/gif_encoder.h"

#ifdef KAVELO_WUFFS
#include "bench/wuffs_gif.h"
#endif

namespace full_view_bench {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr double MinSeconds = 0.2;
constexpr std::string_view GardenName = "garden-pan-480x300-60f.gif";
constexpr int GardenFrames = 400;

struct Animation {
    std::string name;
    Bytes bytes;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t frames = 0;
    std::string note;  // where the two decoders' last canvases differ
    double Megapixels() const { return double(width) * height * frames / 1e6; }
};

std::vector<Animation> Animations;
// Seconds of processor time per pass, KAVELO's and Wuffs', by animation; 0 where not measured.
std::vector<double> OurSeconds, WuffsSeconds;
// The long animation's file, and the wall and processor time from opening it to its first frame.
fs::path LongFile;
double FirstFrameSeconds = 0, FirstFrameCpuSeconds = 0;

// Reused from one pass to the next, as a viewer reuses its picture.
picture::FullPicture Ours;

// One pass: every frame composed.
bool ComposeOurs(const Animation& animation) {
    if (picture::OpenFullPicture(Ours, animation.bytes) != picture::FullOpen::Opened) {
        return false;
    }
    for (uint32_t k = 0; k < animation.frames; ++k) {
        if (picture::DecodeNextFrame(Ours) != picture::FullFrame::Composed) return false;
    }
    return !Ours.broken;
}

#ifdef KAVELO_WUFFS
std::vector<uint8_t> WuffsCanvas, WuffsSaved;

uint32_t ComposeWuffs(const Animation& animation) {
    const size_t bytes = size_t(animation.width) * animation.height * 4;
    if (WuffsCanvas.size() < bytes) WuffsCanvas.resize(bytes), WuffsSaved.resize(bytes);
    return uint32_t(WuffsGifCompose(animation.bytes.data(), animation.bytes.size(),
                                    WuffsCanvas.data(), WuffsSaved.data(), bytes));
}
#endif

// ---- The animations ----------------------------------------------------------------------

// Counts the frames of one pass; false when the file is no animation KAVELO plays whole.
bool CountFrames(Animation& animation) {
    if (picture::OpenFullPicture(Ours, animation.bytes) != picture::FullOpen::Opened) {
        return false;
    }
    animation.width = Ours.width;
    animation.height = Ours.height;
    while (picture::DecodeNextFrame(Ours) == picture::FullFrame::Composed && Ours.pass == 0) {
        if (Ours.timeline.frameCount != 0) break;
    }
    animation.frames = Ours.timeline.frameCount;
    return animation.frames > 1 && !Ours.broken;
}

// Adds the animation when both decoders compose it whole; notes where their canvases differ.
void Add(Animation animation, bool quiet) {
    if (!CountFrames(animation)) {
        if (!quiet)
            std::printf("skipped %s: not an animation read whole\n", animation.name.c_str());
        return;
    }
    ComposeOurs(animation);
#ifdef KAVELO_WUFFS
    if (ComposeWuffs(animation) != animation.frames) {
        std::printf("skipped %s: Wuffs composes another number of frames\n",
                    animation.name.c_str());
        return;
    }
    const auto ours = picture::CanvasBytes(Ours);
    if (!std::equal(ours.begin(), ours.end(), WuffsCanvas.begin())) {
        animation.note = "last canvases differ";
    }
#endif
    Animations.push_back(std::move(animation));
}

void AddFile(const fs::path& path, bool quiet) {
    Animation animation;
    animation.name = path.filename().string();
    animation.bytes = test_support::ReadBytes(path);
    Add(std::move(animation), quiet);
}

// giflib's frames of a file, as frames for the encoder, with their graphic control.
std::vector<gifenc::Frame> FramesOf(const Bytes& bytes, std::vector<gifenc::Rgb>& global) {
    std::vector<gifenc::Frame> frames;
    test_support::GifMemoryReader reader{&bytes};
    int error = 0;
    GifFileType* gif = test_support::OpenGifInMemory(reader, &error);
    if (gif == nullptr) return frames;
    auto colours = [](const ColorMapObject* map) {
        std::vector<gifenc::Rgb> rgb;
        for (int i = 0; map != nullptr && i < map->ColorCount; ++i) {
            rgb.push_back({map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
        }
        return rgb;
    };
    if (DGifSlurp(gif) == GIF_OK) {
        global = colours(gif->SColorMap);
        for (int i = 0; i < gif->ImageCount; ++i) {
            const SavedImage& image = gif->SavedImages[i];
            const GifImageDesc& d = image.ImageDesc;
            gifenc::Frame frame;
            frame.image = {d.Width, d.Height,
                           Bytes(image.RasterBits, image.RasterBits + size_t(d.Width) * d.Height),
                           colours(d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap)};
            frame.left = d.Left;
            frame.top = d.Top;
            frame.localTable = d.ColorMap != nullptr;
            frame.interlaced = d.Interlace;
            GraphicsControlBlock gcb;
            if (DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK) {
                frame.extensions = {gifenc::GraphicControlExtension(
                    uint16_t(gcb.DelayTime), gcb.TransparentColor, uint8_t(gcb.DisposalMode))};
            }
            frames.push_back(std::move(frame));
        }
    }
    DGifCloseFile(gif, &error);
    return frames;
}

Animation Encoded(const char* name, const std::vector<gifenc::Frame>& frames,
                  const gifenc::AnimationOptions& options) {
    Animation animation;
    animation.name = name;
    gifenc::EncodeAnimation(frames, options, animation.bytes);
    return animation;
}

// The 60 frames of the garden pan, over and over, to 400.
Animation MakeLongAnimation(const fs::path& garden) {
    gifenc::AnimationOptions options;
    const std::vector<gifenc::Frame> pan =
        FramesOf(test_support::ReadBytes(garden), options.globalPalette);
    if (pan.empty()) return {};
    std::vector<gifenc::Frame> frames;
    for (int k = 0; k < GardenFrames; ++k) frames.push_back(pan[size_t(k) % pan.size()]);
    options.screenWidth = pan[0].image.width;
    options.screenHeight = pan[0].image.height;
    options.extensions = {gifenc::LoopExtension(0)};
    return Encoded("garden-pan-480x300-400f (made)", frames, options);
}

std::vector<gifenc::Rgb> Spectrum(int count, double phase) {
    std::vector<gifenc::Rgb> colours;
    for (int i = 0; i < count; ++i) {
        auto wave = [&](double shift) {
            return uint8_t(127.5 + 127.5 * std::sin(i * 0.05 + phase + shift));
        };
        colours.push_back({wave(0), wave(2.1), wave(4.2)});
    }
    return colours;
}

// A ball of 96 pixels across, index 0 around it, moving over a 640x480 background; each frame
// restores what it covered.
Animation MakeSprites() {
    constexpr int Width = 640, Height = 480, Size = 96, Frames = 120;
    gifenc::AnimationOptions options;
    options.screenWidth = Width;
    options.screenHeight = Height;
    options.globalPalette = Spectrum(256, 0);
    std::vector<gifenc::Frame> frames(Frames + 1);
    gifenc::Image& background = frames[0].image;
    background = {Width, Height, Bytes(size_t(Width) * Height), options.globalPalette};
    uint32_t noise = 1;
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            background.pixels[size_t(y) * Width + x] = uint8_t((x / 3 + y / 5 + (noise >> 30)) | 1);
        }
    }
    frames[0].extensions = {gifenc::GraphicControlExtension(4, -1, 1)};
    for (int k = 1; k <= Frames; ++k) {
        gifenc::Frame& frame = frames[size_t(k)];
        frame.image = {Size, Size, Bytes(size_t(Size) * Size), options.globalPalette};
        for (int y = 0; y < Size; ++y) {
            for (int x = 0; x < Size; ++x) {
                const int dx = 2 * x - Size, dy = 2 * y - Size;
                const int r2 = dx * dx + dy * dy;
                frame.image.pixels[size_t(y) * Size + x] =
                    r2 < Size * Size ? uint8_t(1 + (r2 / 37 + k) % 255) : 0;
            }
        }
        frame.left = int((Width - Size) * (0.5 + 0.5 * std::sin(k * 0.11)));
        frame.top = int((Height - Size) * (0.5 + 0.5 * std::cos(k * 0.07)));
        frame.extensions = {gifenc::GraphicControlExtension(4, 0, 3)};
    }
    return Encoded("sprites-640x480-121f (made)", frames, options);
}

// Interlaced frames of the whole canvas, each with its own 64 colours, a third of each frame
// transparent in patches, kept under the next.
Animation MakeInterlaced() {
    constexpr int Width = 320, Height = 240, Frames = 60;
    gifenc::AnimationOptions options;
    options.screenWidth = Width;
    options.screenHeight = Height;
    std::vector<gifenc::Frame> frames(Frames);
    for (int k = 0; k < Frames; ++k) {
        gifenc::Frame& frame = frames[size_t(k)];
        frame.image = {Width, Height, Bytes(size_t(Width) * Height), Spectrum(64, k * 0.3)};
        for (int y = 0; y < Height; ++y) {
            for (int x = 0; x < Width; ++x) {
                const bool hole = ((x + 3 * k) / 16 + (y + 2 * k) / 12) % 3 == 0;
                frame.image.pixels[size_t(y) * Width + x] =
                    hole && k > 0 ? 0 : uint8_t(1 + (x * x + y * y + 40 * k) / 97 % 63);
            }
        }
        frame.localTable = true;
        frame.interlaced = true;
        frame.extensions = {gifenc::GraphicControlExtension(5, 0, 1)};
    }
    return Encoded("interlaced-320x240-60f (made)", frames, options);
}

void AddDefaultAnimations() {
    const fs::path shared = KAVELO_ANIMATIONS_DIR;
    std::vector<fs::path> files = test_support::GifFilesIn(shared);
    const std::vector<fs::path> more = test_support::GifFilesIn(shared / "animations");
    files.insert(files.end(), more.begin(), more.end());
    if (files.empty()) {
        std::printf("no GIF corpus in '%s' (KAVELO_ANIMATIONS_DIR): the made animations only\n",
                    shared.c_str());
    }
    for (const fs::path& path : files) AddFile(path, true);
    const fs::path garden = shared / "animations" / GardenName;
    if (fs::exists(garden)) {
        Animation long_ = MakeLongAnimation(garden);
        LongFile = fs::temp_directory_path() / "kavelo_bench_garden_400.gif";
        gifenc::WriteFile(LongFile.string(), long_.bytes);
        Add(std::move(long_), false);
    } else {
        std::printf("no %s: the 400-frame animation is left out\n",
                    std::string(GardenName).c_str());
    }
    Add(MakeSprites(), false);
    Add(MakeInterlaced(), false);
}

// ---- Measuring and the tables ------------------------------------------------------------

std::string Name(const char* decoder, const Animation& animation) {
    return std::string("full/") + decoder + "/" + animation.name;
}

const std::string FirstFrameName = "first-frame/kavelo/garden-pan-480x300-400f";

bool OpenFirstFrame() {
    return picture::OpenFullPicture(Ours, LongFile) == picture::FullOpen::Opened &&
           picture::DecodeNextFrame(Ours) == picture::FullFrame::Composed;
}

void KeepFastest(double& kept, double seconds) {
    if (kept == 0 || seconds < kept) kept = seconds;
}

}  // namespace

bool PrepareAnimations(const std::vector<fs::path>& given) {
    if (given.empty()) {
        AddDefaultAnimations();
    } else {
        for (const fs::path& path : given) AddFile(path, false);
    }
    OurSeconds.assign(Animations.size(), 0.0);
    WuffsSeconds.assign(Animations.size(), 0.0);
    return !Animations.empty();
}

void RegisterAnimations() {
    for (size_t a = 0; a < Animations.size(); ++a) {
        benchmark::RegisterBenchmark(Name("kavelo", Animations[a]).c_str(),
                                     [a](benchmark::State& state) {
                                         for (auto _ : state) {
                                             if (!ComposeOurs(Animations[a]))
                                                 state.SkipWithError("compose failed");
                                         }
                                     })
            ->MinTime(MinSeconds);
#ifdef KAVELO_WUFFS
        benchmark::RegisterBenchmark(Name("wuffs", Animations[a]).c_str(),
                                     [a](benchmark::State& state) {
                                         for (auto _ : state) {
                                             if (ComposeWuffs(Animations[a]) == 0)
                                                 state.SkipWithError("compose failed");
                                         }
                                     })
            ->MinTime(MinSeconds);
#endif
    }
    if (!LongFile.empty()) {
        benchmark::RegisterBenchmark(FirstFrameName.c_str(),
                                     [](benchmark::State& state) {
                                         for (auto _ : state) {
                                             if (!OpenFirstFrame())
                                                 state.SkipWithError("open failed");
                                         }
                                     })
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond)
            ->MinTime(MinSeconds);
    }
}

bool NoteRun(const std::string& name, double cpuSeconds, double realSeconds) {
    if (name == FirstFrameName) {
        KeepFastest(FirstFrameSeconds, realSeconds);
        KeepFastest(FirstFrameCpuSeconds, cpuSeconds);
        return true;
    }
    for (size_t a = 0; a < Animations.size(); ++a) {
        if (name == Name("kavelo", Animations[a])) {
            KeepFastest(OurSeconds[a], cpuSeconds);
            return true;
        }
        if (name == Name("wuffs", Animations[a])) {
            KeepFastest(WuffsSeconds[a], cpuSeconds);
            return true;
        }
    }
    return false;
}

void PrintAnimationTables() {
    if (Animations.empty()) return;
    std::printf(
        "\nEvery frame composed to RGBA: megapixels of canvas per second (processor time)\n");
    std::printf("%-40s %-9s %6s %10s %10s %9s  %s\n", "file", "canvas", "frames", "kavelo", "wuffs",
                "vs wuffs", "");
    double ourTotal = 0, wuffsTotal = 0, megapixels = 0;
    for (size_t a = 0; a < Animations.size(); ++a) {
        const Animation& animation = Animations[a];
        const double ours = OurSeconds[a] > 0 ? animation.Megapixels() / OurSeconds[a] : 0;
        const double wuffs = WuffsSeconds[a] > 0 ? animation.Megapixels() / WuffsSeconds[a] : 0;
        if (ours > 0 && wuffs > 0) {
            ourTotal += OurSeconds[a];
            wuffsTotal += WuffsSeconds[a];
            megapixels += animation.Megapixels();
        }
        const std::string canvas =
            std::to_string(animation.width) + "x" + std::to_string(animation.height);
        std::printf("%-40s %-9s %6u %10.1f %10.1f", animation.name.c_str(), canvas.c_str(),
                    animation.frames, ours, wuffs);
        if (ours > 0 && wuffs > 0) {
            std::printf(" %8.2fx", ours / wuffs);
        } else {
            std::printf(" %9s", "-");
        }
        std::printf("  %s\n", animation.note.c_str());
    }
    if (ourTotal > 0 && wuffsTotal > 0) {
        std::printf("%-40s %-9s %6s %10.1f %10.1f %8.2fx\n", "all files together", "", "",
                    megapixels / ourTotal, megapixels / wuffsTotal, wuffsTotal / ourTotal);
    }
    if (FirstFrameSeconds > 0) {
        std::printf(
            "\nFrom opening %s by its path to its first frame composed: %.2f ms wall, "
            "%.2f ms processor\n",
            LongFile.filename().c_str(), FirstFrameSeconds * 1000, FirstFrameCpuSeconds * 1000);
    }
}

}  // namespace full_view_bench
