// Pictures of a part of the text screen for the text-UI tests: the characters
// as UTF-8 rows, the attributes as rows of letters named by a legend.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "machine/codepage437.h"
#include "machine/frontend.h"
#include "machine/machine.h"
#include "machine/text_screen.h"
#include "textui/textui.h"

namespace textui_test {

using Rows = std::vector<std::string>;

// Light cyan on blue, the shaded base screen every pop-up lies on.
constexpr uint8_t BaseAttribute = 0x1B;
constexpr uint8_t Shade = 176;

inline void PaintBaseScreen() {
    platform::text::SetAttribute(BaseAttribute);
    platform::text::ClearScreen();
    textui::FillScreenChars(Shade);
}

inline Rows ScreenChars(int left, int top, int right, int bottom) {
    Rows rows;
    for (int y = top; y <= bottom; ++y) {
        std::string row;
        for (int x = left; x <= right; ++x) platform::AppendUtf8(row, platform::text::CharAt(x, y));
        rows.push_back(row);
    }
    return rows;
}

struct AttributeName {
    uint8_t attribute;
    char letter;
};

// Attributes the legend does not name show as '?'.
inline Rows ScreenAttributes(int left, int top, int right, int bottom,
                             std::initializer_list<AttributeName> legend) {
    Rows rows;
    for (int y = top; y <= bottom; ++y) {
        std::string row;
        for (int x = left; x <= right; ++x) {
            char letter = '?';
            for (const auto& name : legend) {
                if (name.attribute == platform::text::AttributeAt(x, y)) letter = name.letter;
            }
            row += letter;
        }
        rows.push_back(row);
    }
    return rows;
}

inline uint8_t Attr(int text, int back) {
    return static_cast<uint8_t>(back << 4 | text);
}

// A frontend that delivers a batch of input all at once, on the given query
// (counted from its installation), so that several events fall into one pass
// of a poll. Queries past `limit` end the test's wait with Exhausted.
struct Exhausted {};

struct Injection {
    int atQuery = 0;
    std::function<void()> deliver;
    int limit = 10000;
};

inline Injection TheInjection;
inline int InjectorQueries = 0;

inline void InstallInjector(Injection injection) {
    TheInjection = std::move(injection);
    InjectorQueries = 0;
    platform::InstallFrontend(platform::Frontend{
        .inputQuery =
            [] {
                ++InjectorQueries;
                if (InjectorQueries == TheInjection.atQuery) TheInjection.deliver();
                if (InjectorQueries > TheInjection.limit) throw Exhausted{};
            },
        .paceVideo = nullptr,
        .delay = [](uint32_t) {},
        .toneChanged = [] {},
        .shutdown = [] {},
    });
}

}  // namespace textui_test
