// Decoding speed: the same GIF files, held in memory, decoded by KAVELO's decoder (into the
// pages, in the packed or the wide layout as the picture's size decides), by giflib (its line
// interface into an index buffer), by stb_image (to RGBA, the only form it gives) and, when it
// was found at build time, by Wuffs (to palette indexes). After the usual benchmark output comes
// a table of megapixels of the whole picture per second of processor time for each decoder and
// KAVELO's ratio to the others, per file and over all the files together.
//
// A second table gives what a user waits for: from Enter in the pick list to the picture on the
// display (LoadPicture, then the display copy of the 256-colour path), in milliseconds of wall
// time with video pacing off, for the photographs and the 640x480 pictures, in the MCGA and the
// Smart setting (Smart puts a picture wider than 320 on the 16-colour screen).
//
// A third table gives the full view's composing of animations, against Wuffs, and the time from
// opening a long animation to its first frame (bench/full_view_benchmark.cpp).
//
//   decode_benchmark [benchmark flags] [GIF files...]
//
// Each measurement is repeated five times, the repetitions of all the decoders and files
// shuffled together, and the tables take the fastest of each (about four minutes in all); give
// --benchmark_repetitions=N to choose otherwise (1: one run each, in order, about half a minute).
//
// Without files it takes the sample pictures, the corpus pictures and the photographs of at
// least 10000 pixels.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <stb_image.h>
#include "tests/support/gif_files.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "bench/full_view_benchmark.h"
#include "machine/dos.h"
#include "machine/frontend.h"
#include "machine/machine.h"
#include "machine/settings.h"
#include "picture/display_effects.h"
#include "picture/picture.h"

#ifdef KAVELO_WUFFS
#include "bench/wuffs_gif.h"
#endif

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr long MinPixels = 10000;
// Per decoder and file: about half a minute in all for the default files.
constexpr double MinSeconds = 0.2;

#ifdef KAVELO_WUFFS
enum Decoder { Ours, Giflib, Stb, Wuffs, DecoderCount };
constexpr std::array<const char*, DecoderCount> DecoderNames{"kavelo", "giflib", "stb_image",
                                                             "wuffs"};
#else
enum Decoder { Ours, Giflib, Stb, DecoderCount };
constexpr std::array<const char*, DecoderCount> DecoderNames{"kavelo", "giflib", "stb_image"};
#endif

struct BenchFile {
    std::string name;
    Bytes bytes;
    int width = 0;
    int height = 0;
    bool packed = false;
    bool enter = false;                         // also measured from Enter to the display
    mutable std::vector<uint8_t> wuffsIndexes;  // sized once, outside the timing
    double Megapixels() const { return double(width) * height / 1e6; }
};

std::vector<BenchFile> Files;
// Seconds of processor time per decode, by decoder and file; 0 where not measured.
std::array<std::vector<double>, DecoderCount> Seconds;

// ---- The three decoders ------------------------------------------------------------------

// A decode that stopped early would flatter the figures.
bool DecodeOurs(const BenchFile& file) {
    return picture::DecodeGifInMemory(file.bytes) && !picture::Aborted;
}

bool ReadGiflibImage(GifFileType* gif, std::vector<GifPixelType>& indexes) {
    const int width = gif->Image.Width, height = gif->Image.Height;
    indexes.resize(size_t(width) * size_t(height));
    if (!gif->Image.Interlace) {
        for (int r = 0; r < height; ++r) {
            if (DGifGetLine(gif, &indexes[size_t(r) * width], width) == GIF_ERROR) return false;
        }
        return true;
    }
    constexpr int first[] = {0, 4, 2, 1};
    constexpr int step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int r = first[pass]; r < height; r += step[pass]) {
            if (DGifGetLine(gif, &indexes[size_t(r) * width], width) == GIF_ERROR) return false;
        }
    }
    return true;
}

// The first image's indexes, rows in picture order.
bool DecodeGiflib(const BenchFile& file, std::vector<GifPixelType>& indexes) {
    test_support::GifMemoryReader reader{&file.bytes};
    int error = 0;
    GifFileType* gif = test_support::OpenGifInMemory(reader, &error);
    if (gif == nullptr) return false;
    bool ok = false;
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    while (DGifGetRecordType(gif, &type) == GIF_OK) {
        if (type == IMAGE_DESC_RECORD_TYPE) {
            ok = DGifGetImageDesc(gif) == GIF_OK && ReadGiflibImage(gif, indexes);
            break;
        }
        if (type != EXTENSION_RECORD_TYPE) break;
        int label = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &label, &block) == GIF_ERROR) break;
        while (block != nullptr && DGifGetExtensionNext(gif, &block) == GIF_OK) {
        }
    }
    DGifCloseFile(gif, &error);
    return ok;
}

bool DecodeStb(const BenchFile& file) {
    int width = 0, height = 0, components = 0;
    stbi_uc* rgba = stbi_load_from_memory(file.bytes.data(), int(file.bytes.size()), &width,
                                          &height, &components, 0);
    if (rgba == nullptr) return false;
    benchmark::DoNotOptimize(rgba[0]);
    stbi_image_free(rgba);
    return true;
}

#ifdef KAVELO_WUFFS
bool DecodeWuffs(const BenchFile& file, std::vector<uint8_t>& indexes) {
    uint32_t width = 0, height = 0;
    if (indexes.empty()) {
        if (WuffsGifSize(file.bytes.data(), file.bytes.size(), &width, &height) == 0) return false;
        indexes.resize(size_t(width) * height + 1024);
    }
    return WuffsGifDecode(file.bytes.data(), file.bytes.size(), indexes.data(), indexes.size()) !=
           0;
}
#endif

bool Decode(Decoder decoder, const BenchFile& file) {
    static std::vector<GifPixelType> indexes;
    switch (decoder) {
        case Ours:
            return DecodeOurs(file);
        case Giflib:
            return DecodeGiflib(file, indexes);
        case Stb:
            return DecodeStb(file);
#ifdef KAVELO_WUFFS
        case Wuffs:
            return DecodeWuffs(file, file.wuffsIndexes);
#endif
        default:
            return false;
    }
}

// ---- The files ---------------------------------------------------------------------------

// A file is measured when every decoder reads it whole. Files named on the command line are
// all measured or said to be skipped; of the default ones, the small are passed over quietly.
void AddFile(const fs::path& path, long minPixels, bool photo) {
    BenchFile file;
    file.name = path.filename().string();
    file.bytes = test_support::ReadBytes(path);
    const bool ours = DecodeOurs(file);
    file.width = picture::PictureInfo.Width;
    file.height = picture::PictureInfo.Height;
    file.packed = file.width <= picture::ScreenWidth && file.height <= picture::ScreenHeight;
    file.enter = photo || (file.width == 640 && file.height == 480);
    if (ours && long(file.width) * file.height < minPixels) return;
    bool others = true;
    for (int d = Giflib; d < DecoderCount; ++d) others = others && Decode(Decoder(d), file);
    if (!ours || !others) {
        if (ours || minPixels == 0) {
            std::printf("skipped %s: not read whole by every decoder\n", file.name.c_str());
        }
        return;
    }
    Files.push_back(std::move(file));
}

void StartMachine() {
    platform::TheSettings.memory = 600000;  // eight pages
    platform::ResetMachine();
    platform::dos::ResetDos();
    platform::SetVideoPacing(0);
    picture::InitRowOffsets();
    picture::InitPages();
}

// ---- From Enter to the display ---------------------------------------------------------------

constexpr std::array<uint8_t, 2> EnterModes{picture::DisplayMcga, picture::DisplaySmart};
constexpr std::array<const char*, 2> EnterModeNames{"MCGA", "Smart"};
// The name as the pick list holds it, and the file LoadPicture opens for it.
constexpr std::string_view EnterName = "ENTER   ";
constexpr std::string_view EnterFileName = "ENTER.GIF";
// Seconds of wall time and of processor time from Enter to the display, by mode and file; 0
// where not measured. On a busy machine the first is the larger by the time others ran.
std::array<std::vector<double>, EnterModes.size()> EnterSeconds;
std::array<std::vector<double>, EnterModes.size()> EnterCpuSeconds;

// What Enter in the pick list does with the Replace transition: load the picture (onto the
// 16-colour screen, or into the pages and then onto the mode-13h screen).
bool PressEnter(uint8_t mode) {
    if (!picture::LoadPicture(EnterName, mode)) return false;
    if (picture::Uses256Colours) picture::ShowPicture(picture::EffectReplace);
    return true;
}

std::string EnterBenchmarkName(size_t mode, const BenchFile& file) {
    return std::string("enter/") + EnterModeNames[mode] + "/" + file.name;
}

void RegisterEnter() {
    for (size_t f = 0; f < Files.size(); ++f) {
        if (!Files[f].enter) continue;
        for (size_t m = 0; m < EnterModes.size(); ++m) {
            benchmark::RegisterBenchmark(EnterBenchmarkName(m, Files[f]).c_str(),
                                         [m, f](benchmark::State& state) {
                                             platform::dos::ClearMemoryFiles();
                                             platform::dos::AddMemoryFile(EnterFileName,
                                                                          Files[f].bytes);
                                             for (auto _ : state) {
                                                 if (!PressEnter(EnterModes[m]))
                                                     state.SkipWithError("load failed");
                                             }
                                             platform::dos::ClearMemoryFiles();
                                         })
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond)
                ->MinTime(MinSeconds);
        }
    }
}

void PrintEnterTable() {
    std::printf("\nFrom Enter to the picture on the display: milliseconds, pacing off\n");
    std::printf("%-34s %-16s", "file", "size");
    for (const char* name : EnterModeNames) {
        std::printf(" %10s %10s", (std::string(name) + " wall").c_str(),
                    (std::string(name) + " cpu").c_str());
    }
    std::printf("\n");
    for (size_t f = 0; f < Files.size(); ++f) {
        if (!Files[f].enter) continue;
        const std::string size =
            std::to_string(Files[f].width) + "x" + std::to_string(Files[f].height);
        std::printf("%-34s %-16s", Files[f].name.c_str(), size.c_str());
        for (size_t m = 0; m < EnterModes.size(); ++m) {
            std::printf(" %10.2f %10.2f", EnterSeconds[m][f] * 1000, EnterCpuSeconds[m][f] * 1000);
        }
        std::printf("\n");
    }
}

// ---- Measuring and the table ---------------------------------------------------------------

void RegisterAll() {
    for (size_t f = 0; f < Files.size(); ++f) {
        for (int d = 0; d < DecoderCount; ++d) {
            const std::string name = std::string(DecoderNames[d]) + "/" + Files[f].name;
            benchmark::RegisterBenchmark(name.c_str(), [d, f](benchmark::State& state) {
                const BenchFile& file = Files[f];
                for (auto _ : state) {
                    if (!Decode(Decoder(d), file)) state.SkipWithError("decode failed");
                }
                state.counters["MP/s"] = benchmark::Counter(
                    file.Megapixels(), benchmark::Counter::kIsIterationInvariantRate);
            })->MinTime(MinSeconds);
        }
    }
}

// Of several repetitions the fastest counts: on a shared machine the others
// measure the neighbours as well.
void KeepFastest(double& kept, double seconds) {
    if (kept == 0 || seconds < kept) kept = seconds;
}

// Passes the runs on to the console and keeps each one's time per decode.
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) {
                continue;
            }
            const std::string& name = run.run_name.function_name;
            if (full_view_bench::NoteRun(name, run.cpu_accumulated_time / double(run.iterations),
                                         run.real_accumulated_time / double(run.iterations))) {
                continue;
            }
            for (int d = 0; d < DecoderCount; ++d) {
                for (size_t f = 0; f < Files.size(); ++f) {
                    if (name == std::string(DecoderNames[d]) + "/" + Files[f].name) {
                        KeepFastest(Seconds[size_t(d)][f],
                                    run.cpu_accumulated_time / double(run.iterations));
                    }
                }
            }
            for (size_t m = 0; m < EnterModes.size(); ++m) {
                for (size_t f = 0; f < Files.size(); ++f) {
                    if (name == EnterBenchmarkName(m, Files[f])) {
                        KeepFastest(EnterSeconds[m][f],
                                    run.real_accumulated_time / double(run.iterations));
                        KeepFastest(EnterCpuSeconds[m][f],
                                    run.cpu_accumulated_time / double(run.iterations));
                    }
                }
            }
        }
    }
};

void PrintRow(const char* name, const char* shape, const std::array<double, DecoderCount>& mps) {
    std::printf("%-34s %-16s", name, shape);
    for (double v : mps) std::printf(" %10.1f", v);
    for (int d = Giflib; d < DecoderCount; ++d) {
        if (mps[0] > 0 && mps[size_t(d)] > 0) {
            std::printf(" %10.2fx", mps[0] / mps[size_t(d)]);
        } else {
            std::printf(" %11s", "-");
        }
    }
    std::printf("\n");
}

void PrintTable() {
    std::printf("\nMegapixels per second (processor time)\n%-34s %-16s", "file", "size, layout");
    for (const char* name : DecoderNames) std::printf(" %10s", name);
    for (int d = Giflib; d < DecoderCount; ++d) {
        std::printf(" %11s", ("vs " + std::string(DecoderNames[size_t(d)]).substr(0, 8)).c_str());
    }
    std::printf("\n");
    std::array<double, DecoderCount> totalSeconds{}, totalMegapixels{};
    for (size_t f = 0; f < Files.size(); ++f) {
        const BenchFile& file = Files[f];
        std::array<double, DecoderCount> mps{};
        for (size_t d = 0; d < DecoderCount; ++d) {
            if (Seconds[d][f] > 0) mps[d] = file.Megapixels() / Seconds[d][f];
        }
        if (std::all_of(mps.begin(), mps.end(), [](double v) { return v == 0; })) continue;
        // The totals take only the files that every decoder was measured on.
        if (std::none_of(mps.begin(), mps.end(), [](double v) { return v == 0; })) {
            for (size_t d = 0; d < DecoderCount; ++d) {
                totalSeconds[d] += Seconds[d][f];
                totalMegapixels[d] += file.Megapixels();
            }
        }
        const std::string shape = std::to_string(file.width) + "x" + std::to_string(file.height) +
                                  (file.packed ? " packed" : " wide");
        PrintRow(file.name.c_str(), shape.c_str(), mps);
    }
    std::array<double, DecoderCount> total{};
    for (size_t d = 0; d < DecoderCount; ++d) {
        if (totalSeconds[d] > 0) total[d] = totalMegapixels[d] / totalSeconds[d];
    }
    PrintRow("all files together", "", total);
}

}  // namespace

// Unless told otherwise, every measurement is repeated five times, the repetitions of all the
// decoders and files shuffled together: a machine that slows down for a while then slows them
// all, not one decoder's run of one file.
std::vector<char*> WithDefaultRepetitions(int argc, char** argv) {
    static std::string repetitions = "--benchmark_repetitions=5";
    static std::string interleaving = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args(argv, argv + argc);
    const bool told = std::any_of(args.begin(), args.end(), [](const char* arg) {
        return std::string_view(arg).starts_with("--benchmark_repetitions");
    });
    if (!told) {
        args.insert(args.begin() + 1, {repetitions.data(), interleaving.data()});
    }
    args.push_back(nullptr);
    return args;
}

int main(int argc, char** argv) {
    std::vector<char*> args = WithDefaultRepetitions(argc, argv);
    argc = int(args.size()) - 1;
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    StartMachine();
    std::vector<fs::path> given(argv + 1, argv + argc);
    if (argc > 1) {
        for (int i = 1; i < argc; ++i) AddFile(argv[i], 0, false);
    } else {
        for (const fs::path& path : test_support::GifFilesIn(KAVELO_SAMPLES_DIR))
            AddFile(path, MinPixels, false);
        for (const fs::path& path : test_support::GifFilesIn(KAVELO_CORPUS_DIR))
            AddFile(path, MinPixels, false);
        for (const fs::path& path :
             test_support::GifFilesIn(fs::path(KAVELO_CORPUS_DIR) / "photos"))
            AddFile(path, MinPixels, true);
    }
    const bool animations = full_view_bench::PrepareAnimations(given);
    if (Files.empty() && !animations) {
        std::fprintf(stderr, "no GIF files to measure\n");
        return 1;
    }
    for (auto& seconds : Seconds) seconds.assign(Files.size(), 0.0);
    for (auto& seconds : EnterSeconds) seconds.assign(Files.size(), 0.0);
    for (auto& seconds : EnterCpuSeconds) seconds.assign(Files.size(), 0.0);
    RegisterAll();
    RegisterEnter();
    full_view_bench::RegisterAnimations();
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    PrintTable();
    PrintEnterTable();
    full_view_bench::PrintAnimationTables();
    benchmark::Shutdown();
    return 0;
}
