// The full view's decoder: every frame of a GIF composed, as browsers show it, onto a canvas of
// the logical screen's size in 32-bit RGBA (not premultiplied; bytes R, G, B, A in memory), and
// played by the file's delays and loop count.
//
// It streams: it holds the canvas, one saved canvas for the frames that restore the previous
// one, one frame's indexes, and the file's bytes read so far; a file is read no further than the
// frame being decoded, so the first frame comes as quickly as a still picture's, whatever the
// frame count. The frame count is learned on the way: it is known once the last frame of the
// first pass is on the canvas (a UI shows "n/?" until then).
//
// This is the host's code, not the VGA program's: its state is the FullPicture the caller owns,
// whose canvases are allocated per picture, outside the machine's memory. It shares the LZW
// decoder with picture loading, so it runs on the program's thread; a frame asked for while a
// picture's image data is being decoded (by a frontend called from a keyboard poll of that
// decode) waits: the frame on the canvas stays.
//
// Use: OpenFullPicture, then either DecodeNextFrame whenever the caller wants the next frame
// (decoding it while the display still shows its own copy of the current one, and showing it
// once StepStartMs(timeline, step) comes), or a PlayClock and ShowDueFrame on each tick, which
// catches up with the play time. The frame number and, once known, the frame count are
// `frame` + 1 and `timeline.frameCount` ("3/?" while the count is 0).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <vector>

namespace picture {

// The largest canvas: a side, and its bytes. A frame may have as many pixels as it.
constexpr uint32_t MaxCanvasSide = 16384;
constexpr std::size_t MaxCanvasBytes = std::size_t(256) << 20;

enum class FullOpen : uint8_t {
    Opened,
    Unreadable,  // the file cannot be opened or read
    NotGif,      // no GIF signature, or a screen descriptor cut short
    NoFrames,    // no image, or nothing to show (a canvas of no pixels)
    TooLarge,    // the canvas would pass MaxCanvasSide or MaxCanvasBytes
};

enum class FullFrame : uint8_t {
    Composed,  // the next frame is on the canvas
    Finished,  // no frame follows: the canvas keeps the last
    Busy,      // a picture's data is being decoded: nothing changed, ask again later
};

// When the frames show. A pass plays the frames once; the animation plays `passes` passes.
struct Timeline {
    // ends[k]: milliseconds from the start of a pass to the end of frame k, for the frames read
    // so far (all of them after the first pass).
    std::vector<uint64_t> ends;
    uint32_t frameCount = 0;  // frames in a pass; 0 while not yet known
    uint32_t passes = 1;      // 0: for ever
};

// What becomes of a frame when the next one comes (the graphic control extension's disposal
// method; 0 and 1 keep, 2 clears, 3 restores, and 4, as browsers read it, restores too).
enum class Disposal : uint8_t { Keep, Clear, Restore };

// A frame as its blocks describe it: positions are offsets in the file.
struct FullFrameRecord {
    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool interlaced = false;
    uint16_t localColours = 0;  // entries of its local colour table; 0: the global table
    std::size_t localTable = 0;
    std::size_t dataStart = 0;  // the minimum code size byte
    std::size_t dataEnd = 0;    // after the terminator, or the end of the file
    bool dataCut = false;       // the file ends inside the data
    uint32_t delayMs = 100;
    Disposal disposal = Disposal::Keep;
    int transparent = -1;  // the transparent index, or -1
};

using ColourLookup = std::array<uint32_t, 256>;  // R, G, B, A in memory

struct FullPicture {
    // ---- What the caller reads -------------------------------------------------------------
    uint32_t width = 0;  // the canvas
    uint32_t height = 0;
    // width x height pixels, rows top first; each is R, G, B, A in memory (CanvasBytes).
    std::vector<uint32_t> canvas;
    bool composed = false;  // a frame is on the canvas
    uint64_t step = 0;      // the canvas's frame in the play: pass x frame count + frame
    uint32_t frame = 0;     // the canvas's frame, from 0 in the file
    uint32_t pass = 0;      // from 0
    // The canvas's frame's data is damaged, or the file is cut short in or after it: the
    // animation ends on it.
    bool broken = false;
    Timeline timeline;

    // ---- The decoder's own -----------------------------------------------------------------
    // The file: the caller's bytes, or the file read on demand into `storage`; the first
    // `loaded` bytes are there.
    std::span<const uint8_t> bytes;
    std::size_t loaded = 0;
    std::unique_ptr<uint8_t[]> storage;
    std::ifstream stream;
    std::size_t firstBlock = 0;  // after the global colour table: where each pass starts
    std::size_t next = 0;        // the block after the waiting frame
    ColourLookup globalColours{};
    ColourLookup colours{};     // the canvas's frame's
    int loopCount = -1;         // the last loop extension's count, or -1
    bool frameWaiting = false;  // `waiting` is the next frame of the play
    bool passStart = false;     // and the first of pass `waitingPass`
    uint32_t waitingPass = 0;
    FullFrameRecord waiting;
    FullFrameRecord current;  // the canvas's frame
    // The canvas under the current frame's rectangle, when it restores it.
    std::vector<uint32_t> saved;
    std::vector<uint8_t> indexes;  // one frame's, after the roots' places (FrameBufferBytes)
};

// Opens a GIF file by its path, reading its header and the blocks before its first frame; or
// the caller's bytes, which must stay as they are while the picture is open. The canvas starts
// transparent. A picture may be opened again into the same record.
FullOpen OpenFullPicture(FullPicture& picture, const std::filesystem::path& path);
FullOpen OpenFullPicture(FullPicture& picture, std::span<const uint8_t> bytes);

// The canvas as bytes: R, G, B, A for each pixel.
inline std::span<const uint8_t> CanvasBytes(const FullPicture& picture) {
    return {reinterpret_cast<const uint8_t*>(picture.canvas.data()), picture.canvas.size() * 4};
}

// Composes the next frame of the play onto the canvas: after the last frame of a pass, while
// passes remain, the first frame of the next, on a transparent canvas. The animation ends on a
// frame whose data is damaged or cut short, showing what decoded of it.
FullFrame DecodeNextFrame(FullPicture& picture);

// Makes the first frame of `pass` the next one, on a transparent canvas: a pass never
// depends on the one before. False when the animation has no such pass, or while the frame
// count is not yet known (a later pass than the first).
bool RestartAtPass(FullPicture& picture, uint32_t pass);

// ---- Timing (full_timing.cpp) ---------------------------------------------------------------
//
// Frame k of a pass shows from the sum of the delays of frames 0 to k-1 until the sum up to k;
// a delay of 0 or 10 ms plays as 100 ms. Steps count the frames shown since the start, over
// all passes: pass x frame count + frame.

// The step due `playMs` into the play: the last one once the animation is over; while the
// first pass is still being read, at most the frame after the last one read.
uint64_t DueStep(const Timeline& timeline, uint64_t playMs);
// When `step` starts; for a step past the frames read, when the last one read ends.
uint64_t StepStartMs(const Timeline& timeline, uint64_t step);
constexpr uint64_t Never = UINT64_MAX;
// When the frame after the canvas's is due; Never when none follows.
uint64_t NextFrameDueMs(const FullPicture& picture);

// Composes the frame due `playMs` into the play, and the frames before it that the canvas has
// not shown; a later pass starts afresh from its first frame. True when the canvas changed.
bool ShowDueFrame(FullPicture& picture, uint64_t playMs);

// The play time, which stands still while paused. Times are milliseconds of the caller's clock.
struct PlayClock {
    uint64_t startMs = 0;  // the caller's time at play time 0, while running
    uint64_t playMs = 0;   // the play time, while paused
    bool paused = false;
};
void StartClock(PlayClock& clock, uint64_t nowMs);
uint64_t PlayTime(const PlayClock& clock, uint64_t nowMs);
// Pausing (Space) stops the play time; resuming goes on from it.
void SetPaused(PlayClock& clock, bool paused, uint64_t nowMs);
// The next frame while paused ('.'): the play time moves to its start, so that play resumes
// from it. True when the canvas changed; false too when not paused.
bool StepFrame(FullPicture& picture, PlayClock& clock);

}  // namespace picture
