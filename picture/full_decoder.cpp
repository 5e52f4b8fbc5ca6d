// The full view's decoder: the file's blocks read as far as the next frame, each frame's
// indexes from the LZW decoder, and the frames composed onto the RGBA canvas with the previous
// frame's disposal.
#include "picture/full_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "picture/pixel_writer.h"

namespace picture {

namespace {

constexpr uint8_t ImageSeparator = 0x2C;
constexpr uint8_t ExtensionIntroducer = 0x21;
constexpr uint8_t GraphicControlLabel = 0xF9;
constexpr uint8_t ApplicationLabel = 0xFF;
constexpr uint8_t ColourTableFlag = 0x80;
constexpr uint8_t InterlacedFlag = 0x40;
constexpr std::size_t ScreenDescriptorBytes = 13;
constexpr std::size_t ImageDescriptorBytes = 10;
constexpr uint64_t MaxFramePixels = MaxCanvasBytes / 4;
// A file is read this much at a time, or as far as a block needs.
constexpr std::size_t ReadAhead = 256 * 1024;

// The applications whose extension carries the loop count (sub-block 1: 1, count low, high).
constexpr std::array<std::string_view, 2> LoopApplications{"NETSCAPE2.0", "ANIMEXTS1.0"};

constexpr uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return std::bit_cast<uint32_t>(std::array<uint8_t, 4>{r, g, b, a});
}
constexpr uint32_t Transparent = 0;
// The colour of an index past the colour table, or of any without one.
constexpr uint32_t OpaqueBlack = Rgba(0, 0, 0, 255);

// The rows of a frame that is not interlaced, as one pass.
constexpr std::array<InterlacePass, 1> Progressive{{{0, 1}}};

uint16_t Word(const uint8_t* bytes) {
    return uint16_t(bytes[0] | bytes[1] << 8);
}

// ---- The file ----------------------------------------------------------------------------

// Reads the file on, as far as `end` at least; past its end it reads all of it, so that a
// block cut short is seen whole.
[[gnu::noinline]] bool LoadMore(FullPicture& picture, std::size_t end) {
    const std::size_t size = picture.bytes.size();
    if (!picture.stream.is_open() || picture.loaded >= size) return false;
    const std::size_t want = std::min(std::max(end, picture.loaded + ReadAhead), size);
    uint8_t* const into = picture.storage.get() + picture.loaded;
    picture.stream.read(reinterpret_cast<char*>(into), std::streamsize(want - picture.loaded));
    picture.loaded += std::size_t(picture.stream.gcount());
    // A file that became shorter ends where reading stopped.
    if (picture.loaded < want) picture.bytes = picture.bytes.first(picture.loaded);
    return end <= picture.loaded;
}

// True when the file's first `end` bytes are there.
inline bool Have(FullPicture& picture, std::size_t end) {
    return end <= picture.loaded || LoadMore(picture, end);
}

// The position after a chain of sub-blocks starting at `at`, its empty terminator included; or
// the end of the file when the chain is cut short (`whole` false).
std::size_t SkipSubBlocks(FullPicture& picture, std::size_t at, bool& whole) {
    whole = false;
    while (Have(picture, at + 1)) {
        const uint8_t count = picture.bytes[at];
        if (count == 0) {
            whole = true;
            return at + 1;
        }
        if (!Have(picture, at + 1 + count)) break;
        at += 1 + count;
    }
    return picture.loaded;
}

void ReadColourTable(const uint8_t* rgb, uint32_t entries, ColourLookup& lookup) {
    for (uint32_t i = 0; i < entries; ++i) {
        lookup[i] = Rgba(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 255);
    }
    std::fill(lookup.begin() + entries, lookup.end(), OpaqueBlack);
}

// ---- The blocks --------------------------------------------------------------------------

void ReadGraphicControl(const uint8_t* block, FullFrameRecord& frame) {
    const uint8_t method = block[0] >> 2 & 7;
    frame.disposal = method == 2                  ? Disposal::Clear
                     : method == 3 || method == 4 ? Disposal::Restore
                                                  : Disposal::Keep;
    // Browsers play the shortest delays, which were meant as "as fast as possible", slower.
    const uint32_t delay = Word(block + 1);
    frame.delayMs = delay <= 1 ? 100 : delay * 10;
    frame.transparent = (block[0] & 1) != 0 ? block[3] : -1;
}

bool IsLoopApplication(const uint8_t* block, uint8_t count) {
    return std::any_of(LoopApplications.begin(), LoopApplications.end(), [&](std::string_view id) {
        return count == id.size() && std::memcmp(block, id.data(), count) == 0;
    });
}

// The extension at `at` (its introducer); `at` moves past it. A graphic control extension
// describes the frame that follows (the last one before it counts); the last loop extension
// gives the loop count. False when the extension is cut short.
bool ReadExtension(FullPicture& picture, std::size_t& at, FullFrameRecord& frame) {
    if (!Have(picture, at + 2)) return false;
    const uint8_t label = picture.bytes[at + 1];
    bool loopApplication = false;
    at += 2;
    for (int index = 0;; ++index) {
        if (!Have(picture, at + 1)) return false;
        const uint8_t count = picture.bytes[at];
        if (count == 0) break;
        if (!Have(picture, at + 1 + count)) return false;
        const uint8_t* const block = picture.bytes.data() + at + 1;
        if (label == GraphicControlLabel && index == 0 && count >= 4) {
            ReadGraphicControl(block, frame);
        } else if (label == ApplicationLabel && index == 0) {
            loopApplication = IsLoopApplication(block, count);
        } else if (loopApplication && count >= 3 && block[0] == 1) {
            picture.loopCount = Word(block + 1);
        }
        at += 1 + count;
    }
    ++at;
    return true;
}

// The image descriptor at `at`, its local colour table and where its data lies. False when
// the descriptor or the table is cut short; data cut short is the frame's to find.
bool ReadImageDescriptor(FullPicture& picture, std::size_t at, FullFrameRecord& frame) {
    if (!Have(picture, at + ImageDescriptorBytes)) return false;
    const uint8_t* const d = picture.bytes.data() + at + 1;
    frame.left = Word(d);
    frame.top = Word(d + 2);
    frame.width = Word(d + 4);
    frame.height = Word(d + 6);
    frame.interlaced = (d[8] & InterlacedFlag) != 0;
    at += ImageDescriptorBytes;
    frame.localColours = 0;
    if ((d[8] & ColourTableFlag) != 0) {
        const uint16_t entries = uint16_t(2u << (d[8] & 7));
        if (!Have(picture, at + 3u * entries)) return false;
        frame.localColours = entries;
        frame.localTable = at;
        at += 3u * entries;
    }
    frame.dataStart = at;
    bool whole = false;
    frame.dataEnd = Have(picture, at + 1) ? SkipSubBlocks(picture, at + 1, whole) : picture.loaded;
    frame.dataCut = !whole;
    return true;
}

// What follows a frame: another, the end of the frames (the trailer, the end of the file
// between blocks, or bytes that are no block, which browsers take as the end too), or a block
// cut short by the end of the file.
enum class NextBlock : uint8_t { Frame, End, Cut };

// Reads the blocks from `next` on to the next frame, which becomes the waiting one.
NextBlock FindNextFrame(FullPicture& picture) {
    FullFrameRecord frame;
    std::size_t at = picture.next;
    while (Have(picture, at + 1)) {
        const uint8_t introducer = picture.bytes[at];
        if (introducer == ExtensionIntroducer) {
            if (!ReadExtension(picture, at, frame)) return NextBlock::Cut;
            continue;
        }
        if (introducer != ImageSeparator) return NextBlock::End;
        if (!ReadImageDescriptor(picture, at, frame)) return NextBlock::Cut;
        picture.waiting = frame;
        picture.next = frame.dataEnd;
        return NextBlock::Frame;
    }
    return NextBlock::End;
}

// The room a larger picture took is given back.
template <typename T>
void GiveBackExcess(std::vector<T>& buffer, std::size_t needed) {
    if (buffer.capacity() > needed) buffer = std::vector<T>();
}

// The signature, the logical screen and the global colour table; then the first frame, whose
// size the canvas takes when the screen has none.
FullOpen ReadHeader(FullPicture& picture) {
    if (!Have(picture, ScreenDescriptorBytes)) return FullOpen::NotGif;
    const uint8_t* const header = picture.bytes.data();
    if (std::memcmp(header, "GIF", 3) != 0) return FullOpen::NotGif;
    picture.width = Word(header + 6);
    picture.height = Word(header + 8);
    std::size_t at = ScreenDescriptorBytes;
    uint32_t entries = 0;
    if ((header[10] & ColourTableFlag) != 0) {
        entries = 2u << (header[10] & 7);
        if (!Have(picture, at + 3 * entries)) return FullOpen::NoFrames;
        ReadColourTable(picture.bytes.data() + at, entries, picture.globalColours);
        at += 3 * entries;
    } else {
        picture.globalColours.fill(OpaqueBlack);
    }
    picture.firstBlock = picture.next = at;
    picture.frameWaiting = FindNextFrame(picture) == NextBlock::Frame;
    picture.passStart = true;
    if (!picture.frameWaiting) return FullOpen::NoFrames;
    if (picture.width == 0 || picture.height == 0) {
        picture.width = picture.waiting.width;
        picture.height = picture.waiting.height;
    }
    if (picture.width == 0 || picture.height == 0) return FullOpen::NoFrames;
    if (picture.width > MaxCanvasSide || picture.height > MaxCanvasSide ||
        uint64_t(picture.width) * picture.height * 4 > MaxCanvasBytes) {
        return FullOpen::TooLarge;
    }
    const std::size_t pixels = std::size_t(picture.width) * picture.height;
    GiveBackExcess(picture.canvas, pixels);
    GiveBackExcess(picture.saved, pixels);
    GiveBackExcess(picture.indexes, FrameBufferBytes(pixels));
    picture.canvas.assign(pixels, Transparent);
    return FullOpen::Opened;
}

// Everything but the buffers, whose room is kept for the next picture.
void Reset(FullPicture& picture) {
    picture.width = picture.height = 0;
    picture.composed = picture.broken = false;
    picture.step = 0;
    picture.frame = picture.pass = 0;
    picture.timeline.ends.clear();
    picture.timeline.frameCount = 0;
    picture.timeline.passes = 1;
    picture.bytes = {};
    picture.loaded = 0;
    picture.storage.reset();
    if (picture.stream.is_open()) picture.stream.close();
    picture.stream.clear();
    picture.loopCount = -1;
    picture.frameWaiting = picture.passStart = false;
    picture.waitingPass = 0;
    picture.waiting = picture.current = FullFrameRecord();
}

FullOpen Opened(FullPicture& picture, FullOpen result) {
    if (result != FullOpen::Opened) {
        picture.canvas.clear();
        picture.width = picture.height = 0;
        picture.frameWaiting = false;
    }
    return result;
}

// ---- Composing ---------------------------------------------------------------------------

// The part of a frame's rectangle on the canvas: columns [left, left + columns) of rows
// [top, top + rows).
struct CanvasRect {
    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t columns = 0;
    uint32_t rows = 0;
};

CanvasRect OnCanvas(const FullPicture& picture, const FullFrameRecord& frame) {
    if (frame.left >= picture.width || frame.top >= picture.height) return {};
    return {frame.left, frame.top, std::min(frame.width, picture.width - frame.left),
            std::min(frame.height, picture.height - frame.top)};
}

uint32_t* CanvasRow(FullPicture& picture, uint32_t row) {
    return picture.canvas.data() + std::size_t(row) * picture.width;
}

void ClearRect(FullPicture& picture, const CanvasRect& rect) {
    for (uint32_t y = rect.top; y < rect.top + rect.rows; ++y) {
        std::fill_n(CanvasRow(picture, y) + rect.left, rect.columns, Transparent);
    }
}

// Copies the rectangle between the canvas and the saved canvas, whose layout is the same.
void SaveRect(FullPicture& picture, const CanvasRect& rect) {
    if (picture.saved.size() != picture.canvas.size()) picture.saved.resize(picture.canvas.size());
    for (uint32_t y = rect.top; y < rect.top + rect.rows; ++y) {
        const std::size_t at = std::size_t(y) * picture.width + rect.left;
        std::copy_n(picture.canvas.data() + at, rect.columns, picture.saved.data() + at);
    }
}

void RestoreRect(FullPicture& picture, const CanvasRect& rect) {
    for (uint32_t y = rect.top; y < rect.top + rect.rows; ++y) {
        const std::size_t at = std::size_t(y) * picture.width + rect.left;
        std::copy_n(picture.saved.data() + at, rect.columns, picture.canvas.data() + at);
    }
}

void Dispose(FullPicture& picture, const FullFrameRecord& frame) {
    if (frame.disposal == Disposal::Clear) ClearRect(picture, OnCanvas(picture, frame));
    if (frame.disposal == Disposal::Restore) RestoreRect(picture, OnCanvas(picture, frame));
}

// The colours of eight indexes.
[[gnu::always_inline]] inline void PutEight(uint32_t* dest, const uint8_t* indexes,
                                            const ColourLookup& colours) {
    for (int k = 0; k < 8; ++k) dest[k] = colours[indexes[k]];
}

uint64_t EightIndexes(const uint8_t* indexes) {
    uint64_t word;
    std::memcpy(&word, indexes, 8);
    return word;
}

void PutOpaqueRow(uint32_t* dest, const uint8_t* indexes, uint32_t count,
                  const ColourLookup& colours) {
    const uint8_t* const end = indexes + count;
    for (; end - indexes >= 8; indexes += 8, dest += 8) PutEight(dest, indexes, colours);
    for (; indexes < end; ++indexes, ++dest) *dest = colours[*indexes];
}

constexpr uint64_t EachByte = 0x0101010101010101u;

constexpr bool HasZeroByte(uint64_t v) {
    return ((v - EachByte) & ~v & EachByte << 7) != 0;
}

// Transparent pixels leave the canvas as it is. Eight indexes at a time are looked at as one
// word: eight transparent ones are skipped, eight opaque ones put without a test each.
void PutRowWithTransparency(uint32_t* dest, const uint8_t* indexes, uint32_t count,
                            const ColourLookup& colours, uint8_t transparent) {
    const uint64_t spread = EachByte * transparent;
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const uint64_t word = EightIndexes(indexes + i);
        const uint64_t difference = word ^ spread;  // 0 in the bytes of transparent pixels
        if (difference == 0) continue;
        if (!HasZeroByte(difference)) {
            PutEight(dest + i, indexes + i, colours);
            continue;
        }
        for (uint32_t j = i; j < i + 8; ++j) {
            if (indexes[j] != transparent) dest[j] = colours[indexes[j]];
        }
    }
    for (; i < count; ++i) {
        if (indexes[i] != transparent) dest[i] = colours[indexes[i]];
    }
}

// The first `decoded` indexes of the frame, rows in the file's order, onto the canvas; rows
// and columns off the canvas are left out.
void Compose(FullPicture& picture, const FullFrameRecord& frame, uint64_t decoded) {
    const CanvasRect rect = OnCanvas(picture, frame);
    if (rect.columns == 0 || decoded == 0) return;
    const std::span<const InterlacePass> passes =
        frame.interlaced ? std::span<const InterlacePass>(InterlacePasses) : Progressive;
    const uint8_t* const indexes = picture.indexes.data() + OutputStart;
    uint64_t at = 0;
    for (const InterlacePass& pass : passes) {
        for (uint32_t y = pass.firstRow; y < frame.height; y += pass.rowStep, at += frame.width) {
            if (at >= decoded) return;
            if (y >= rect.rows) continue;
            uint32_t* const dest = CanvasRow(picture, rect.top + y) + rect.left;
            const uint32_t count = uint32_t(std::min<uint64_t>(rect.columns, decoded - at));
            if (frame.transparent < 0) {
                PutOpaqueRow(dest, indexes + at, count, picture.colours);
            } else {
                PutRowWithTransparency(dest, indexes + at, count, picture.colours,
                                       uint8_t(frame.transparent));
            }
        }
    }
}

// The waiting frame's indexes; how many of them decoded.
FrameData DecodeIndexes(FullPicture& picture, const FullFrameRecord& frame, uint32_t& decoded) {
    decoded = 0;
    const uint64_t pixels = uint64_t(frame.width) * frame.height;
    if (pixels > MaxFramePixels) return FrameData::Broken;
    const std::size_t bytes = FrameBufferBytes(pixels);
    if (picture.indexes.size() < bytes) picture.indexes.resize(bytes);
    return DecodeFrameIndexes(
        picture.bytes.subspan(frame.dataStart, frame.dataEnd - frame.dataStart), picture.indexes,
        uint32_t(pixels), decoded);
}

void SetColours(FullPicture& picture, const FullFrameRecord& frame) {
    if (frame.localColours == 0) {
        picture.colours = picture.globalColours;
    } else {
        ReadColourTable(picture.bytes.data() + frame.localTable, frame.localColours,
                        picture.colours);
    }
}

// The canvas's frame is the last of the first pass: the frame count is known, and with it how
// often the animation plays. A still picture plays once, as do files without a loop count;
// a loop count of N plays N more times, 0 for ever.
void EndFirstPass(FullPicture& picture) {
    Timeline& timeline = picture.timeline;
    timeline.frameCount = picture.frame + 1;
    const bool loops = timeline.frameCount > 1 && picture.loopCount >= 0 && !picture.broken;
    timeline.passes = !loops ? 1 : picture.loopCount == 0 ? 0 : uint32_t(picture.loopCount) + 1;
}

// Where the canvas is in the play once the waiting frame is on it.
void Advance(FullPicture& picture, const FullFrameRecord& frame) {
    if (!picture.composed || picture.passStart) {
        picture.pass = picture.waitingPass;
        picture.frame = 0;
    } else {
        ++picture.frame;
    }
    const uint32_t count = picture.timeline.frameCount;
    picture.step = uint64_t(picture.pass) * count + picture.frame;
    if (picture.pass == 0 && picture.timeline.ends.size() == picture.frame) {
        const uint64_t start = picture.frame == 0 ? 0 : picture.timeline.ends.back();
        picture.timeline.ends.push_back(start + frame.delayMs);
    }
    picture.current = frame;
    picture.composed = true;
    picture.passStart = false;
}

}  // namespace

bool RestartAtPass(FullPicture& picture, uint32_t pass) {
    const Timeline& timeline = picture.timeline;
    if (picture.canvas.empty()) return false;
    if (pass > 0 && (timeline.frameCount == 0 || (timeline.passes != 0 && pass >= timeline.passes)))
        return false;
    picture.next = picture.firstBlock;
    picture.frameWaiting = FindNextFrame(picture) == NextBlock::Frame;
    picture.passStart = true;
    picture.waitingPass = pass;
    return picture.frameWaiting;
}

FullFrame DecodeNextFrame(FullPicture& picture) {
    if (CodeTableInUse()) return FullFrame::Busy;
    if (!picture.frameWaiting && (picture.broken || !RestartAtPass(picture, picture.pass + 1))) {
        return FullFrame::Finished;
    }
    const FullFrameRecord frame = picture.waiting;
    uint32_t decoded = 0;
    const bool whole = DecodeIndexes(picture, frame, decoded) == FrameData::Whole;
    if (picture.passStart) {
        if (picture.composed) std::fill(picture.canvas.begin(), picture.canvas.end(), Transparent);
    } else {
        Dispose(picture, picture.current);
    }
    if (frame.disposal == Disposal::Restore) SaveRect(picture, OnCanvas(picture, frame));
    SetColours(picture, frame);
    Compose(picture, frame, decoded);
    Advance(picture, frame);
    // Damaged data, or a file cut short, ends the animation on the frame it breaks or follows,
    // whatever the loop count.
    const NextBlock next = whole && !frame.dataCut ? FindNextFrame(picture) : NextBlock::Cut;
    picture.broken = next == NextBlock::Cut;
    picture.frameWaiting = next == NextBlock::Frame;
    if (!picture.frameWaiting && picture.pass == 0) EndFirstPass(picture);
    return FullFrame::Composed;
}

FullOpen OpenFullPicture(FullPicture& picture, std::span<const uint8_t> bytes) {
    Reset(picture);
    picture.bytes = bytes;
    picture.loaded = bytes.size();
    return Opened(picture, ReadHeader(picture));
}

FullOpen OpenFullPicture(FullPicture& picture, const std::filesystem::path& path) {
    Reset(picture);
    picture.stream.open(path, std::ios::binary | std::ios::ate);
    if (!picture.stream.is_open()) return FullOpen::Unreadable;
    const std::streamoff size = picture.stream.tellg();
    picture.stream.seekg(0);
    if (size < 0 || !picture.stream) return Opened(picture, FullOpen::Unreadable);
    // The room is taken now but only touched as the file is read.
    picture.storage = std::make_unique_for_overwrite<uint8_t[]>(std::size_t(size));
    picture.bytes = {picture.storage.get(), std::size_t(size)};
    return Opened(picture, ReadHeader(picture));
}

}  // namespace picture
