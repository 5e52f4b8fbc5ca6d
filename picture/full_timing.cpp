// The full view's timing: which frame is due at a point of the play, catching up with it, and
// the play clock that pauses and steps.
#include <algorithm>

#include "picture/full_decoder.h"

namespace picture {

namespace {

// The frame of a pass due `ms` into it: the first whose end is later; `count` when none is.
uint64_t FrameAt(const Timeline& timeline, uint64_t count, uint64_t ms) {
    const auto begin = timeline.ends.begin();
    return uint64_t(std::upper_bound(begin, begin + std::ptrdiff_t(count), ms) - begin);
}

// The last step of the play, or Never when it plays for ever.
uint64_t LastStep(const Timeline& timeline) {
    return timeline.passes == 0 ? Never : uint64_t(timeline.passes) * timeline.frameCount - 1;
}

}  // namespace

uint64_t DueStep(const Timeline& timeline, uint64_t playMs) {
    const uint64_t count = timeline.frameCount;
    if (count == 0) return FrameAt(timeline, timeline.ends.size(), playMs);
    // Every delay is at least 20 ms, so a pass takes time.
    const uint64_t passMs = timeline.ends[count - 1];
    const uint64_t pass = playMs / passMs;
    if (timeline.passes != 0 && pass >= timeline.passes) return LastStep(timeline);
    return pass * count + FrameAt(timeline, count, playMs % passMs);
}

uint64_t StepStartMs(const Timeline& timeline, uint64_t step) {
    const uint64_t count = timeline.frameCount;
    if (count == 0) {
        const uint64_t frame = std::min<uint64_t>(step, timeline.ends.size());
        return frame == 0 ? 0 : timeline.ends[frame - 1];
    }
    const uint64_t frame = step % count;
    return step / count * timeline.ends[count - 1] + (frame == 0 ? 0 : timeline.ends[frame - 1]);
}

uint64_t NextFrameDueMs(const FullPicture& picture) {
    if (!picture.composed) return 0;
    const Timeline& timeline = picture.timeline;
    const bool over = picture.broken || (timeline.frameCount != 0 && !picture.frameWaiting &&
                                         picture.step >= LastStep(timeline));
    return over ? Never : StepStartMs(timeline, picture.step + 1);
}

bool ShowDueFrame(FullPicture& picture, uint64_t playMs) {
    bool changed = false;
    for (;;) {
        const uint64_t due = DueStep(picture.timeline, playMs);
        if (picture.composed && picture.step >= due) return changed;
        // A pass starts afresh, so the frames of the passes missed need not be composed.
        const uint64_t count = picture.timeline.frameCount;
        if (picture.composed && count != 0 && due / count > picture.step / count) {
            RestartAtPass(picture, uint32_t(due / count));
        }
        if (DecodeNextFrame(picture) != FullFrame::Composed) return changed;
        changed = true;
    }
}

void StartClock(PlayClock& clock, uint64_t nowMs) {
    clock = {nowMs, 0, false};
}

uint64_t PlayTime(const PlayClock& clock, uint64_t nowMs) {
    if (clock.paused) return clock.playMs;
    return nowMs > clock.startMs ? nowMs - clock.startMs : 0;
}

void SetPaused(PlayClock& clock, bool paused, uint64_t nowMs) {
    if (paused == clock.paused) return;
    if (paused) {
        clock.playMs = PlayTime(clock, nowMs);
    } else {
        clock.startMs = nowMs - clock.playMs;
    }
    clock.paused = paused;
}

bool StepFrame(FullPicture& picture, PlayClock& clock) {
    if (!clock.paused || DecodeNextFrame(picture) != FullFrame::Composed) return false;
    clock.playMs = StepStartMs(picture.timeline, picture.step);
    return true;
}

}  // namespace picture
