// LZW code streams that push the decoder's table to its limits: every minimum
// code size a file may declare (0 to 12), long runs of one code, codes past
// the next free one at every width, data that is nothing but zero bits. Each
// picture is a run of one pixel value, so what a stream decodes to is known
// from the lengths of its strings alone. The LZW tests check the pixels, the
// differential tests compare the same streams with giflib.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/picture/gif_bytes.h"

namespace picture_test {

// Codes written at the width a decoder reads them, with the length of each
// code's string. After a clear code codes are minCodeSize + 1 bits wide; the
// first code after it adds no entry, and the width grows after it when the
// end code is already at or past the last code of that width (minimum code
// sizes 0 and 1: giflib reads size 0 as 1 bit, then 2). After that the width
// grows as the last code of a width is defined, up to 12 bits, and no entry
// is defined past 4095. Every root is `root`, so the decoded pixels are
// `pixels` copies of it, up to the first code no decoder accepts.
struct RunStream {
    static constexpr uint32_t LastEntry = 4095;

    uint8_t minCodeSize;
    uint8_t root;
    uint32_t clearCode;
    CodeStream stream;
    std::array<uint32_t, LastEntry + 1> length{};
    uint32_t highest = 0;
    int width = 0;
    bool afterClear = true;
    uint32_t previous = 0;
    uint64_t pixels = 0;
    bool broken = false;  // a code no well-formed stream has was sent
    bool ended = false;   // the end code was sent

    explicit RunStream(uint8_t minCodeSize, uint8_t root = 0)
        : minCodeSize(minCodeSize), root(root), clearCode(1u << minCodeSize) {
        Reset();
    }
    void Reset() {
        highest = clearCode + 1;
        width = minCodeSize + 1;
        afterClear = true;
    }
    uint32_t MaxCode() const { return (1u << width) - 1; }
    uint32_t EndCode() const { return clearCode + 1; }

    // The string's length of `code` sent now, or 0 for one no decoder accepts.
    uint32_t LengthOf(uint32_t code) const {
        if (code < clearCode) return 1;
        if (code > clearCode + 1 && code <= highest && code <= LastEntry) return length[code];
        if (code == highest + 1 && !afterClear && highest < LastEntry) {
            return LengthOf(previous) + 1;
        }
        return 0;
    }

    RunStream& Put(uint32_t code) {
        stream.Put(code, width);
        if (broken || ended) return *this;
        if (code == clearCode) {
            Reset();
            return *this;
        }
        if (code == EndCode()) {
            ended = true;
            return *this;
        }
        const uint32_t n = LengthOf(code);
        if (n == 0) {
            broken = true;
            return *this;
        }
        pixels += n;
        if (afterClear) {
            afterClear = false;
            if (highest >= MaxCode()) ++width;
        } else {
            if (highest < LastEntry) length[++highest] = LengthOf(previous) + 1;
            if (highest == MaxCode() && width < 12) ++width;
        }
        previous = code;
        return *this;
    }
    RunStream& Repeat(uint32_t code, int times) {
        for (int i = 0; i < times; ++i) Put(code);
        return *this;
    }
};

struct HostileStream {
    std::string name;
    uint8_t minCodeSize = 0;
    uint8_t root = 0;
    Bytes data;           // the code stream
    uint64_t pixels = 0;  // decoded pixels, all of value `root`
    bool aborted = false;
    bool wellFormed = true;  // every code valid; the data may still end early
};

// The largest minimum code size the decoder accepts: it decodes nothing of a
// larger one.
constexpr uint8_t LargestMinCodeSize = 11;

inline HostileStream Finished(std::string name, RunStream& s) {
    const bool refused = s.minCodeSize > LargestMinCodeSize;
    const bool aborted = s.broken || !s.ended || refused;
    const uint64_t pixels = refused ? 0 : s.pixels;
    return {std::move(name), s.minCodeSize, s.root, s.stream.Finish(), pixels, aborted, !s.broken};
}

// The runs for one minimum code size.
inline void AddRuns(std::vector<HostileStream>& list, uint8_t size) {
    const std::string at = ", minimum code size " + std::to_string(size);
    const uint8_t root = size == 0 ? 0 : 1;
    {
        // More codes than the table has entries: past the last entry the table
        // stays full and the codes 12 bits wide.
        RunStream s(size, root);
        s.Put(s.clearCode).Repeat(root, 5000).Put(s.EndCode());
        list.push_back(Finished("run of a root" + at, s));
    }
    {
        // Each code the next free one: strings one pixel longer each time, up
        // to the last entry's, which is then sent over and over.
        RunStream s(size, root);
        s.Put(s.clearCode).Put(root);
        while (s.highest < RunStream::LastEntry) s.Put(s.highest + 1);
        s.Repeat(std::min(s.highest, RunStream::LastEntry), 20).Put(s.EndCode());
        list.push_back(Finished("run of the next free code" + at, s));
    }
    {
        // The first entry over and over, once it is defined.
        RunStream s(size, root);
        s.Put(s.clearCode).Put(root).Put(root);
        s.Repeat(s.EndCode() + 1, 5000).Put(s.EndCode());
        list.push_back(Finished("run of one entry" + at, s));
    }
    {
        RunStream s(size, root);
        s.Repeat(s.clearCode, 3000).Repeat(root, 100).Put(s.EndCode());
        list.push_back(Finished("run of clear codes" + at, s));
    }
    {
        // Zero bits are code 0 at any width: no clear code, no end code. The
        // code that the last byte cuts is not decoded.
        constexpr size_t DataBits = 4000 * 8;
        RunStream s(size, 0);
        while (s.stream.bytes.size() * 8 + size_t(s.stream.pendingBits + s.width) <= DataBits) {
            s.Put(0);
        }
        HostileStream h = Finished("zero bits only" + at, s);
        h.data.resize(DataBits / 8);
        list.push_back(std::move(h));
    }
}

// At each width the stream reaches, right after it grows: the code after the
// next free one, and the width's last code. The codes after it are not
// decoded.
inline void AddCodesPastTheNext(std::vector<HostileStream>& list, uint8_t size) {
    const uint8_t root = size == 0 ? 0 : 1;
    for (int width = size + 1; width <= 12; ++width) {
        for (bool last : {false, true}) {
            RunStream s(size, root);
            s.Put(s.clearCode).Put(root);
            while (s.width < width) s.Put(root);
            const uint32_t bad = last ? s.MaxCode() : s.highest + 2;
            // Minimum code sizes 0 and 1 have grown past their first width
            // by now; a width's last code may be the next free one, or the
            // one after it.
            if (s.width != width || bad > s.MaxCode() || bad <= s.highest + 1) continue;
            if (last && bad == s.highest + 2) continue;
            const std::string name = "code " + std::to_string(bad) + " at " +
                                     std::to_string(width) + " bits, next free " +
                                     std::to_string(s.highest + 1) + ", minimum code size " +
                                     std::to_string(size);
            s.Put(bad).Repeat(root, 10).Put(s.EndCode());
            list.push_back(Finished(name, s));
        }
    }
}

inline std::vector<HostileStream> HostileStreams() {
    std::vector<HostileStream> list;
    for (uint8_t size : {0, 1, 2, 8, 9, 10, 11, 12}) {
        AddRuns(list, size);
        if (size <= LargestMinCodeSize) AddCodesPastTheNext(list, size);
    }
    return list;
}

// The stream as the first image of a file with 256 colours.
inline Bytes HostileFile(const HostileStream& s, uint16_t width, uint16_t height) {
    return SimpleGif(width, height, 8, s.minCodeSize, s.data);
}

}  // namespace picture_test
