// The decoder checked against giflib, an independent decoder: the sample pictures, every file of
// the corpus of other people's GIF files, the photographs (wider than the screen and taller than
// the pages, so that the wide layout's cut columns and skipped rows are met), streams of the
// project's encoder with the unusual shapes the format allows, and hand-made streams: random
// ones at minimum code sizes 0 to 2, and hostile ones. Wherever the pages hold a pixel of
// the first image, it must be giflib's index, and Palette must be giflib's colour table divided
// by 4. Files giflib rejects are still decoded, to show that they do no harm.
#include <gif_lib.h>

#include <gtest/gtest.h>
#include "tests/support/gif_files.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "machine/settings.h"
#include "picture/picture.h"
#include "tests/picture/hostile_streams.h"
#include "tests/support/machine_fixture.h"
#include "tools/lib/gif_encoder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// ---- giflib's side -----------------------------------------------------------------------

// giflib positioned at the first image's data, read through its line interface so that a
// damaged or cut file still yields the rows before the damage.
struct Peer {
    test_support::GifMemoryReader reader;
    GifFileType* gif = nullptr;
    bool image = false;  // an image descriptor was read
    std::string why;     // why there is no image
    explicit Peer(const Bytes& bytes) : reader{&bytes} {}
    ~Peer() {
        int error = 0;
        if (gif != nullptr) DGifCloseFile(gif, &error);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
};

std::string GiflibError(int code) {
    const char* text = GifErrorString(code);
    return text != nullptr ? text : "error " + std::to_string(code);
}

bool SkipPeerExtension(GifFileType* gif) {
    int label = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &label, &block) == GIF_ERROR) return false;
    while (block != nullptr) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    }
    return true;
}

void OpenPeerImage(Peer& peer) {
    int error = 0;
    peer.gif = test_support::OpenGifInMemory(peer.reader, &error);
    if (peer.gif == nullptr) {
        peer.why = GiflibError(error);
        return;
    }
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(peer.gif, &type) == GIF_ERROR) break;
        if (type == EXTENSION_RECORD_TYPE) {
            if (!SkipPeerExtension(peer.gif)) break;
            continue;
        }
        if (type == IMAGE_DESC_RECORD_TYPE && DGifGetImageDesc(peer.gif) == GIF_OK) {
            peer.image = true;
            return;
        }
        if (type == TERMINATE_RECORD_TYPE) {
            peer.why = "no image";
            return;
        }
        break;
    }
    peer.why = GiflibError(peer.gif->Error);
}

// ---- Our side ----------------------------------------------------------------------------

// The pages after two decodes of the same file over different fillings: a byte that is the
// same in both was written by the decoder.
struct Ours {
    bool ok = false;
    bool aborted = false;
    picture::PictureInfoRecord info;
    picture::PaletteTable palette{};
    Bytes first, second;
};

void DecodeOver(const Bytes& file, uint8_t fill, Ours& ours, Bytes& pages) {
    const size_t size = size_t(picture::PageCount) * picture::PageBytes;
    std::memset(picture::PagesRegion, fill, size);
    ours.ok = picture::DecodeGifInMemory(file);
    ours.aborted = picture::Aborted;
    ours.info = picture::PictureInfo;
    ours.palette = picture::Palette;
    pages.assign(picture::PagesRegion, picture::PagesRegion + size);
}

Ours DecodeOurs(const Bytes& file) {
    Ours ours;
    DecodeOver(file, 0x00, ours, ours.first);
    DecodeOver(file, 0xFF, ours, ours.second);
    return ours;
}

// Picture rows in the order the file gives them.
std::vector<int> FileOrder(int height, bool interlaced) {
    std::vector<int> rows;
    if (!interlaced) {
        for (int r = 0; r < height; ++r) rows.push_back(r);
        return rows;
    }
    constexpr int first[] = {0, 4, 2, 1};
    constexpr int step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int r = first[pass]; r < height; r += step[pass]) rows.push_back(r);
    }
    return rows;
}

// Where the pages hold the picture's rows: the packed layout keeps every row, in file order;
// the wide layout keeps rows below RowCapacity, in picture order, and columns below 640.
struct Layout {
    bool packed = false;
    int width = 0;
    int heldColumns = 0;

    // Offset in the pages region of file row k (picture row r), or -1 when not held.
    long RowAt(int k, int r) const {
        if (packed) return long(k) * width;
        return r < picture::RowCapacity ? long(r) * picture::WideRowBytes : -1;
    }
};

Layout LayoutOf(const picture::PictureInfoRecord& info) {
    Layout layout;
    layout.packed = info.Width <= picture::ScreenWidth && info.Height <= picture::ScreenHeight;
    layout.width = info.Width;
    layout.heldColumns = layout.packed ? info.Width : std::min<int>(info.Width, 640);
    return layout;
}

bool RowWritten(const Ours& ours, long at, int columns) {
    return at < 0 || std::equal(ours.first.begin() + at, ours.first.begin() + at + columns,
                                ours.second.begin() + at);
}

// Rows, in file order, that the decode certainly completed. A decode that stopped early has
// cleared a few bytes after its last pixel, which may complete the look of the row it stopped
// in; that row is left out.
int RowsCompleted(const Ours& ours, const Layout& layout, const std::vector<int>& order) {
    for (size_t k = 0; k < order.size(); ++k) {
        if (!RowWritten(ours, layout.RowAt(int(k), order[k]), layout.heldColumns)) {
            return ours.aborted ? std::max(0, int(k) - 1) : int(k);
        }
    }
    return int(order.size());
}

// ---- The comparison ------------------------------------------------------------------------

struct Verdict {
    std::string line;  // what was compared, for the log
    std::vector<std::string> faults;
};

void Fault(Verdict& v, const std::string& text) {
    if (v.faults.size() < 8) v.faults.push_back(text);
}

void ComparePalette(const Peer& peer, const Ours& ours, Verdict& v) {
    const ColorMapObject* map = peer.gif->Image.ColorMap;
    if (map == nullptr) map = peer.gif->SColorMap;
    int count = 0;
    if (map != nullptr) {
        count = map->ColorCount;
        if (ours.info.ColourCount != count) {
            Fault(v, "ColourCount " + std::to_string(ours.info.ColourCount) + ", giflib " +
                         std::to_string(count));
        }
    }
    // Entries after the table's are black.
    for (int i = 0; i < 256; ++i) {
        const GifColorType colour = i < count ? map->Colors[i] : GifColorType{0, 0, 0};
        const std::array<int, 3> expected{colour.Red / 4, colour.Green / 4, colour.Blue / 4};
        for (size_t c = 0; c < 3; ++c) {
            const int value = ours.palette[size_t(3 * i) + c];
            if (value != expected[c]) {
                Fault(v, "Palette[" + std::to_string(i) + "][" + std::to_string(c) + "] " +
                             std::to_string(value) + ", giflib " + std::to_string(expected[c]));
            }
        }
    }
}

void CompareDescriptor(const GifImageDesc& desc, const Ours& ours, const Layout& layout,
                       Verdict& v) {
    const auto& info = ours.info;
    if (info.Width != desc.Width || info.Height != desc.Height || info.Left != desc.Left ||
        info.Top != desc.Top) {
        Fault(v, "descriptor differs from giflib's");
    }
    // Only the packed layout leaves the rows in file order for the display copy to reorder.
    if (info.Interlaced != (layout.packed && desc.Interlace)) Fault(v, "Interlaced flag");
}

struct RowCounts {
    int peer = 0;      // rows giflib gave whole, in file order
    int compared = 0;  // of those, rows the pages hold and the decode completed
};

// Streams giflib's rows and compares each with the pages.
RowCounts CompareRows(Peer& peer, const Ours& ours, const Layout& layout,
                      const std::vector<int>& order, int oursCompleted, Verdict& v) {
    const int width = peer.gif->Image.Width;
    std::vector<GifPixelType> line(static_cast<size_t>(width));
    RowCounts counts;
    for (size_t k = 0; k < order.size(); ++k) {
        if (DGifGetLine(peer.gif, line.data(), width) == GIF_ERROR) break;
        ++counts.peer;
        const long at = layout.RowAt(int(k), order[k]);
        if (int(k) >= oursCompleted || at < 0) continue;
        ++counts.compared;
        for (int c = 0; c < layout.heldColumns; ++c) {
            if (ours.first[size_t(at + c)] != line[size_t(c)]) {
                Fault(v, "row " + std::to_string(order[k]) + " column " + std::to_string(c) + ": " +
                             std::to_string(ours.first[size_t(at + c)]) + ", giflib " +
                             std::to_string(line[size_t(c)]));
                break;
            }
        }
    }
    return counts;
}

// `wellFormed`: the file's codes are all valid, so a decode that stops early has met the end
// of the data, as giflib has, and must have kept every row giflib did (but the one left out).
Verdict Compare(const Bytes& file, bool wellFormed) {
    Verdict v;
    const Ours ours = DecodeOurs(file);
    Peer peer(file);
    OpenPeerImage(peer);
    if (!peer.image) {
        v.line = "giflib rejects (" + peer.why + "); decoded: " + (ours.ok ? "true" : "false");
        return v;
    }
    if (!ours.ok) {
        Fault(v, "DecodeGifInMemory returned false on an image giflib reads");
        v.line = "failed";
        return v;
    }
    const GifImageDesc& desc = peer.gif->Image;
    const Layout layout = LayoutOf(ours.info);
    CompareDescriptor(desc, ours, layout, v);
    ComparePalette(peer, ours, v);
    const std::string size = std::to_string(desc.Width) + "x" + std::to_string(desc.Height);
    if (desc.Width == 0 || desc.Height == 0) {
        v.line = "skipped: empty image " + size + " (palette compared)";
        return v;
    }
    const std::vector<int> order = FileOrder(desc.Height, desc.Interlace);
    const int completed = RowsCompleted(ours, layout, order);
    const RowCounts rows = CompareRows(peer, ours, layout, order, completed, v);
    if (!ours.aborted && completed < rows.peer) {
        Fault(v, "a finished decode left rows of the pages unwritten");
    }
    if (wellFormed && completed + 1 < rows.peer) {
        Fault(v, "stopped at file row " + std::to_string(completed) + ", giflib decoded " +
                     std::to_string(rows.peer));
    }
    if (rows.peer == 0) {
        v.line =
            "giflib rejects (no whole row: " + GiflibError(peer.gif->Error) + "); palette compared";
        return v;
    }
    v.line = "compared " + std::to_string(rows.compared) + " of " + std::to_string(desc.Height) +
             " rows, " + size + (layout.packed ? " packed" : " wide");
    if (rows.peer < desc.Height) v.line += "; giflib stops: " + GiflibError(peer.gif->Error);
    if (completed + 1 < rows.peer) v.line += "; ours stopped first";
    return v;
}

class Differential : public testing::Test {
protected:
    void SetUp() override {
        platform::TheSettings.memory = 600000;  // eight pages: RowCapacity 800
        test_support::StartHeadless();
        picture::InitRowOffsets();
        picture::InitPages();
        ASSERT_EQ(picture::RowCapacity, 800);
    }

    // Compares every file and prints a line for each; returns how many were compared.
    int CompareAll(const std::vector<std::pair<std::string, Bytes>>& files, bool wellFormed) {
        int compared = 0;
        for (const auto& [name, bytes] : files) {
            const Verdict v = Compare(bytes, wellFormed);
            std::printf("  %-56s %s\n", name.c_str(), v.line.c_str());
            for (const std::string& fault : v.faults) ADD_FAILURE() << name << ": " << fault;
            if (v.line.starts_with("compared")) ++compared;
        }
        std::fflush(stdout);
        return compared;
    }

    static std::vector<std::pair<std::string, Bytes>> Load(const fs::path& directory) {
        std::vector<std::pair<std::string, Bytes>> files;
        for (const fs::path& path : test_support::GifFilesIn(directory)) {
            files.emplace_back(path.filename().string(), test_support::ReadBytes(path));
        }
        return files;
    }
};

TEST_F(Differential, SamplePicturesMatchGiflib) {
    const auto files = Load(KAVELO_SAMPLES_DIR);
    ASSERT_GE(files.size(), 10u);
    EXPECT_EQ(CompareAll(files, true), int(files.size()));
}

TEST_F(Differential, CorpusMatchesGiflibWhereverBothDecode) {
    const auto files = Load(KAVELO_CORPUS_DIR);
    ASSERT_GE(files.size(), 40u);
    // Most of the corpus is well formed; the rest must merely do no harm.
    EXPECT_GE(CompareAll(files, false), 30);
}

TEST_F(Differential, PhotographsMatchGiflib) {
    const auto files = Load(fs::path(KAVELO_CORPUS_DIR) / "photos");
    ASSERT_GE(files.size(), 5u);
    EXPECT_EQ(CompareAll(files, true), int(files.size()));
}

// ---- Streams of the project's encoder ------------------------------------------------------

// Runs, gradients and noise (`noise` in 16), so that strings of many lengths occur and the table
// fills. From pixel `runFrom` on (when not 0), one long run of colour 0.
gifenc::Image MakeImage(int width, int height, int colours, int noise, size_t runFrom) {
    gifenc::Image image{width, height, Bytes(size_t(width) * size_t(height)), {}};
    uint32_t state = uint32_t(width * 7919 + height * 104729 + colours);
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    for (int i = 0; i < colours; ++i) {
        image.palette.push_back(
            {uint8_t(next() >> 24), uint8_t(next() >> 24), uint8_t(next() >> 24)});
    }
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        const bool noisy = int(next() >> 28) < noise;
        const size_t x = i % size_t(width), y = i / size_t(width);
        image.pixels[i] = uint8_t((noisy ? next() >> 16 : x / 5 + y / 3) % uint32_t(colours));
        if (runFrom > 0 && i >= runFrom) image.pixels[i] = 0;
    }
    return image;
}

struct Fixture {
    std::string name;
    int width = 0, height = 0, colours = 2, noise = 6;
    gifenc::Options options;
    size_t runFrom = 0;
};

using gifenc::FullTable;
using gifenc::Options;

template <typename Change>
Fixture Make(std::string name, int width, int height, int colours, int noise, Change change) {
    Fixture f{std::move(name), width, height, colours, noise, Options{}, 0};
    change(f.options);
    return f;
}

Fixture Plain(std::string name, int width, int height, int colours) {
    return Make(std::move(name), width, height, colours, 6, [](Options&) {});
}

std::vector<Fixture> EncoderFixtures() {
    std::vector<Fixture> list;
    for (int bits = 1; bits <= 8; ++bits) {
        list.push_back(
            Plain("colour bits " + std::to_string(bits), 37 + 10 * bits, 23 + bits, 1 << bits));
    }
    const auto interlaced = [](Options& o) { o.interlaced = true; };
    list.push_back(Make("interlaced packed, odd size", 45, 13, 16, 6, interlaced));
    list.push_back(Make("interlaced 3 rows", 7, 3, 4, 6, interlaced));
    list.push_back(Make("interlaced 1x1", 1, 1, 2, 6, interlaced));
    list.push_back(Make("interlaced wide, odd size", 651, 233, 256, 6, interlaced));
    list.push_back(Plain("wide by height", 203, 201, 64));
    list.push_back(Plain("wider than 640", 701, 19, 32));
    list.push_back(Make("taller than the pages", 321, 853, 8, 2, [](Options&) {}));
    list.push_back(Plain("320x200 exactly", 320, 200, 256));
    list.push_back(Make("two clear codes in a row", 61, 29, 16, 6, [](Options& o) {
        o.lzw.leadingClears = 2;
        o.lzw.forcedClears = {{900, 2}};
    }));
    list.push_back(Make("clear then end code", 33, 17, 8, 6, [](Options& o) {
        o.lzw.forcedClears = {{33 * 17, 1}};
    }));
    list.push_back(Make("no end code", 59, 31, 16, 6, [](Options& o) { o.lzw.endCode = false; }));
    list.push_back(Make("no clear code at the start", 57, 41, 32, 6,
                        [](Options& o) { o.lzw.leadingClears = 0; }));
    // Noise fills the table with short strings; the run after it defines ever longer runs of 0
    // up to the last entry, 4095, which the rest of the run then sends over and over.
    Fixture deferred = Make("deferred clear, last entry in use", 300, 190, 256, 16, [](Options& o) {
        o.lzw.fullTable = FullTable::Defer;
        o.lzw.forcedClears = {{40000, 1}};
    });
    deferred.runFrom = 3800;
    list.push_back(deferred);
    Fixture kept = Make("full table kept to the end", 290, 180, 256, 16,
                        [](Options& o) { o.lzw.fullTable = FullTable::Defer; });
    kept.runFrom = 3800;
    list.push_back(kept);
    list.push_back(Make("deferred clear in noise", 300, 190, 256, 14, [](Options& o) {
        o.lzw.fullTable = FullTable::Defer;
        o.lzw.forcedClears = {{40000, 1}};
    }));
    list.push_back(Make("table filled then cleared", 640, 300, 256, 14, [](Options&) {}));
    list.push_back(
        Make("larger minimum code size", 41, 19, 4, 6, [](Options& o) { o.lzw.minCodeSize = 8; }));
    // Two-bit codes from the start: the end code is the last of them, so the width grows after
    // the first code.
    const auto smallest = [](Options& o) { o.lzw.minCodeSize = 1; };
    list.push_back(Make("minimum code size 1", 93, 57, 2, 6, smallest));
    list.push_back(Make("minimum code size 1, wide", 700, 90, 2, 6, smallest));
    list.push_back(Make("minimum code size 1, full table kept", 300, 190, 2, 8, [](Options& o) {
        o.lzw.minCodeSize = 1;
        o.lzw.fullTable = FullTable::Defer;
    }));
    list.push_back(
        Make("sub-blocks of one byte", 47, 21, 16, 6, [](Options& o) { o.subBlockSize = 1; }));
    list.push_back(Make("local colour table", 50, 40, 64, 6, [](Options& o) {
        o.globalPalette = {{1, 2, 3}, {250, 251, 252}};
        o.localTable = true;
    }));
    list.push_back(Make("no global colour table", 30, 30, 16, 6, [](Options& o) {
        o.globalTable = false;
        o.localTable = true;
    }));
    list.push_back(Make("extensions before the image", 40, 30, 16, 6, [](Options& o) {
        o.gif89a = true;
        o.extensions = {gifenc::GraphicControlExtension(10, 3),
                        gifenc::CommentExtension(std::string(600, 'c'))};
    }));
    list.push_back(Make("placed on a larger screen", 31, 17, 8, 6, [](Options& o) {
        o.screenWidth = 400;
        o.screenHeight = 300;
        o.left = 35;
        o.top = 200;
    }));
    list.push_back(Make("cut in the middle of the data", 200, 150, 64, 6,
                        [](Options& o) { o.truncateAfter = 3000; }));
    list.push_back(Make("wide, cut in the middle", 640, 480, 256, 6,
                        [](Options& o) { o.truncateAfter = 20000; }));
    list.push_back(Make("interlaced, cut", 160, 120, 16, 6, [](Options& o) {
        o.interlaced = true;
        o.truncateAfter = 2500;
    }));
    return list;
}

// Whether the stream sends code 4095, which only a decoder that keeps its full table knows.
bool SendsLastEntry(const gifenc::Image& image, const gifenc::LzwOptions& options) {
    std::vector<gifenc::Code> codes;
    if (!gifenc::CompressToCodes(image.pixels, 8, options, codes)) return false;
    return std::any_of(codes.begin(), codes.end(),
                       [](const gifenc::Code& c) { return c.value == 4095; });
}

TEST_F(Differential, EncoderStreamsMatchGiflib) {
    std::vector<std::pair<std::string, Bytes>> files;
    for (const Fixture& f : EncoderFixtures()) {
        Bytes bytes;
        const gifenc::Image image = MakeImage(f.width, f.height, f.colours, f.noise, f.runFrom);
        ASSERT_TRUE(gifenc::Encode(image, f.options, bytes)) << f.name;
        if (f.runFrom > 0) {
            ASSERT_TRUE(SendsLastEntry(image, f.options.lzw)) << f.name;
        }
        files.emplace_back(f.name, std::move(bytes));
    }
    // Each stream is read whole by giflib except the three that are cut.
    EXPECT_EQ(CompareAll(files, true), int(files.size()));
}

// ---- Hand-made streams ----------------------------------------------------------------------

using picture_test::HostileStream;
using picture_test::RunStream;

// Valid codes chosen at random (roots, defined entries, the next free one, now and then a clear
// code) until the picture is full, then the end code: strings of every length, the table filled
// and kept full, at the smallest minimum code sizes, where no encoder of ours goes.
Bytes RandomStream(uint8_t size, uint64_t area, uint32_t seed) {
    RunStream s(size);
    uint32_t state = seed;
    auto next = [&state] { return (state = state * 1664525u + 1013904223u) >> 8; };
    while (s.pixels < area) {
        if (next() % 3000 == 0) s.Put(s.clearCode);
        const uint32_t top = s.afterClear ? s.clearCode - 1 : s.highest + 1;
        uint32_t code = next() % (top + 1);
        if (code == s.clearCode || code == s.EndCode()) code = 0;
        if (code > RunStream::LastEntry) code = RunStream::LastEntry;
        s.Put(code);
    }
    s.Put(s.EndCode());
    return picture_test::HostileFile({"", size, 0, s.stream.Finish()}, 320, 200);
}

TEST_F(Differential, SmallestMinimumCodeSizesMatchGiflib) {
    std::vector<std::pair<std::string, Bytes>> files;
    for (uint8_t size : {0, 1, 2}) {
        for (uint32_t seed : {1u, 2u, 3u}) {
            files.emplace_back("random codes, minimum code size " + std::to_string(size) +
                                   ", seed " + std::to_string(seed),
                               RandomStream(size, 320 * 200, seed));
        }
    }
    EXPECT_EQ(CompareAll(files, true), int(files.size()));
}

// giflib reads minimum code sizes up to 8. Past a code no well-formed stream has, it makes up a
// string or stops where KAVELO stops, so those streams are compared up to that code. The
// packed pictures are narrow, so that even short streams give rows to compare.
TEST_F(Differential, HostileStreamsMatchGiflibWhereverBothDecode) {
    using Files = std::vector<std::pair<std::string, Bytes>>;
    Files packedWellFormed, others;
    int giflibReads = 0;
    for (const HostileStream& s : picture_test::HostileStreams()) {
        for (auto [width, height] : {std::pair{8, 200}, std::pair{700, 100}}) {
            const bool counted = s.wellFormed && width == 8;
            (counted ? packedWellFormed : others)
                .emplace_back(s.name + ", " + std::to_string(width) + "x" + std::to_string(height) +
                                  (s.wellFormed ? "" : ", broken"),
                              picture_test::HostileFile(s, uint16_t(width), uint16_t(height)));
            if (counted && s.minCodeSize <= 8) ++giflibReads;
        }
    }
    EXPECT_EQ(CompareAll(packedWellFormed, true), giflibReads);
    // (Well-formed or not, a stream stopped by its data or its codes keeps the rows before.)
    EXPECT_GT(CompareAll(others, false), giflibReads);
}

}  // namespace
