// libFuzzer target: a fuzzed picture through the display path: loaded in the
// display mode the input's length picks (so the 16-colour path and its colour
// reduction are reached), then laid out on the screen and into page 2 at
// scroll positions taken from the input, and brought in with each transition.
#include "fuzz/fuzz_machine.h"
#include "picture/display_effects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = fuzz::StartMachine();
    if (!started) __builtin_trap();
    if (size < 4) return 0;
    fuzz::StartScript("");
    const uint16_t top = uint16_t(data[size - 1] | data[size - 2] << 8);
    const uint16_t left = uint16_t(data[size - 3] << 1);
    fuzz::PutPicture({data, size});
    if (!picture::LoadPicture(fuzz::PictureName, uint8_t(size % 3 + 1))) return 0;
    if (!picture::Uses256Colours) return 0;
    const picture::PictureInfoRecord loaded = picture::PictureInfo;
    picture::DisplayPicture(picture::DisplayKind::ToScreen, top, left);
    picture::DisplayPicture(picture::DisplayKind::IntoPageTwo, top, left);
    picture::ShowPicture(data[size - 4] % 4);
    picture::PictureInfo = loaded;
    return 0;
}
