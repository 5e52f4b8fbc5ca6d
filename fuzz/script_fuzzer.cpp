// libFuzzer target: the headless script parser on fuzzed scripts. A script
// that parses gives events that name their lines in order.
#include <string_view>
#include <vector>

#include "frontends/headless.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<platform::headless::Event> events;
    std::string error;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!platform::headless::ParseScript(text, events, error)) {
        if (error.empty() || !events.empty()) __builtin_trap();
        return 0;
    }
    int line = 0;
    for (const auto& event : events) {
        if (event.line < line) __builtin_trap();
        line = event.line;
    }
    return 0;
}
