// What the fuzz targets share: the machine as start-up leaves it (eight
// pages, the screen buffers, the headless frontend with a script of their
// own), and a fuzzed picture put where LoadPicture finds it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/headless.h"
#include "machine/dos.h"
#include "machine/machine.h"
#include "machine/program_hooks.h"
#include "machine/settings.h"
#include "picture/picture.h"
#include "printing/printing.h"
#include "shell/shell.h"
#include "textui/textui.h"

namespace fuzz {

constexpr std::string_view PictureName = "FUZZ    ";  // padded, as the picture list holds names
constexpr std::string_view PictureFile = "FUZZ.GIF";

// Thrown when a script is used up and the code under test waits again.
struct ScriptEnded {};

inline void EndScript() {
    throw ScriptEnded{};
}

// Once per process: eight pages and the screen buffers, as the program has them.
inline bool StartMachine() {
    platform::TheSettings = platform::Settings{};
    platform::TheSettings.memory = 600000;
    platform::ResetMachine();
    platform::dos::ResetDos();
    textui::InitUserInterface();
    picture::InitRowOffsets();
    picture::InitPages();
    return !picture::OutOfMemory;
}

// The headless frontend with `script` (one event a line); a used-up script
// throws ScriptEnded.
inline void StartScript(std::string_view script) {
    std::vector<platform::headless::Event> events;
    std::string error;
    if (!platform::headless::ParseScript(script, events, error)) throw std::logic_error(error);
    platform::headless::Start(std::move(events), "/tmp");
    // As the program's own, but a used-up script ends the input.
    platform::InstallProgramHooks({
        .closeRequested = nullptr,
        .nameInUse = shell::NameInCatalogue,
        .scriptUsedUp = EndScript,
    });
    platform::TheMachine.activity = {};
}

inline void PutPicture(std::span<const uint8_t> bytes) {
    platform::dos::AddMemoryFile(PictureFile, bytes);
}

}  // namespace fuzz
