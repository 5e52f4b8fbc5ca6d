// libFuzzer target: the viewer on a fuzzed picture: the last bytes of the
// input choose keys (scrolling, brightness, colours back, the PaintJet
// preview), the rest is the picture, shown on the path its mode picks.
#include <array>
#include <string>

#include "fuzz/fuzz_machine.h"
#include "picture/display_effects.h"

namespace {

constexpr std::array<std::string_view, 12> Keys{
    "Up", "Down", "Left", "Right", "Home", "End", "PgUp", "PgDn", "+", "-", "c", "p",
};
constexpr std::size_t KeyBytes = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = fuzz::StartMachine();
    if (!started) __builtin_trap();
    if (size <= KeyBytes) return 0;
    std::string script;
    for (std::size_t i = size - KeyBytes; i < size; ++i) {
        script += "key " + std::string(Keys[data[i] % Keys.size()]) + "\n";
    }
    script += "key Esc\n";
    fuzz::StartScript("");
    fuzz::PutPicture({data, size - KeyBytes});
    if (!picture::LoadPicture(fuzz::PictureName, uint8_t(size % 3 + 1))) return 0;
    try {
        if (picture::Uses256Colours) picture::ShowPicture(picture::EffectReplace);
        fuzz::StartScript(script);
        picture::ViewPicture();
    } catch (const fuzz::ScriptEnded&) {
        // The viewer waited for more keys than the script had: an end as good as Esc.
    }
    return 0;
}
