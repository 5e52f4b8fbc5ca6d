#include "platform/settings.h"

#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "platform/version.h"

namespace platform {

Settings TheSettings;

namespace {

constexpr uint32_t MaxMemory = 64u << 20;
constexpr double MaxSpeed = 1000;

std::string_view Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

// A setting's accepted words and what each selects.
template <typename Kind>
struct Choice {
    std::string_view word;
    Kind kind;
};

constexpr std::array<Choice<FrontendKind>, 3> FrontendChoices{{
    {"window", FrontendKind::Window},
    {"headless", FrontendKind::Headless},
    {"terminal", FrontendKind::Terminal},
}};

constexpr std::array<Choice<GraphicsKind>, 5> GraphicsChoices{{
    {"auto", GraphicsKind::Auto},
    {"kitty", GraphicsKind::Kitty},
    {"iterm", GraphicsKind::Iterm},
    {"sixel", GraphicsKind::Sixel},
    {"symbols", GraphicsKind::Symbols},
}};

// An unset variable keeps the default; a value that is none of the words is an
// error naming them all.
template <typename Kind, std::size_t N>
bool ReadChoice(const char* name, const std::array<Choice<Kind>, N>& choices, Kind& kind,
                std::string& error) {
    const auto value = Env(name);
    if (value.empty()) return true;
    std::string words;
    for (const auto& choice : choices) {
        if (choice.word == value) {
            kind = choice.kind;
            return true;
        }
        words += (words.empty()                        ? "'"
                  : choice.word == choices.back().word ? " or '"
                                                       : ", '") +
                 std::string(choice.word) + "'";
    }
    error = std::string(name) + " must be " + words + ", not '" + std::string(value) + "'";
    return false;
}

bool ReadMemory(std::string& error) {
    const auto value = Env("KAVELO_MEMORY");
    if (value.empty()) return true;
    uint64_t bytes = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), bytes);
    if (ec != std::errc() || end != value.data() + value.size() || bytes > MaxMemory) {
        error = "KAVELO_MEMORY must be a number of bytes from 0 to " + std::to_string(MaxMemory) +
                ", not '" + std::string(value) + "'";
        return false;
    }
    TheSettings.memory = static_cast<uint32_t>(bytes);
    return true;
}

bool ReadSpeed(std::string& error) {
    const auto value = Env("KAVELO_SPEED");
    if (value.empty()) return true;
    char* end = nullptr;
    const std::string text(value);
    const double speed = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !(speed >= 0 && speed <= MaxSpeed)) {
        error = "KAVELO_SPEED must be a number from 0 (no pacing) to 1000, not '" + text + "'";
        return false;
    }
    TheSettings.speed = speed;
    return true;
}

void ReadPrinter() {
    const auto value = Env("KAVELO_PRINTER");
    if (!value.empty()) {
        TheSettings.printer = value;
    } else if (::access("/dev/lp0", F_OK) == 0) {
        TheSettings.printer = "/dev/lp0";
    } else {
        TheSettings.printer.clear();
    }
}

}  // namespace

bool ReadSettings(std::string& error) {
    TheSettings = Settings{};
    if (!ReadChoice("KAVELO_FRONTEND", FrontendChoices, TheSettings.frontend, error) ||
        !ReadChoice("KAVELO_GRAPHICS", GraphicsChoices, TheSettings.graphics, error) ||
        !ReadMemory(error) || !ReadSpeed(error)) {
        return false;
    }
    TheSettings.script = Env("KAVELO_SCRIPT");
    ReadPrinter();
    return true;
}

std::string HelpText(const char* programName) {
    std::string text = "KAVELO " + std::string(ProgramVersion) +
                       ": a GIF picture viewer and cataloguer for VGA.\n\n"
                       "Usage: " +
                       std::string(programName) +
                       " [--help | --version]\n\n"
                       "Run it in a directory of GIF pictures. It reads no other arguments and\n"
                       "no configuration file; the platform is set up by these variables:\n\n";
    text +=
        "  KAVELO_FRONTEND  'window': an SDL2 window; 'terminal': in the terminal it\n"
        "                   was started from; 'headless': no window, input from\n"
        "                   KAVELO_SCRIPT. Default: the window when a display can be\n"
        "                   reached, else the terminal when standard input and output\n"
        "                   are one.\n"
        "  KAVELO_SCRIPT    headless input script, one event a line (key NAME, type TEXT,\n"
        "                   click|press|release left|right, move DX DY, wait SECONDS,\n"
        "                   dump text|attributes|screen|printer FILE). Without one the\n"
        "                   program ends at its first wait for input.\n"
        "  KAVELO_PRINTER   where the printer LPT1 writes: a device or a file (a file\n"
        "                   is appended to). Default /dev/lp0 when it exists, else the\n"
        "                   printed bytes are dropped.\n"
        "  KAVELO_MEMORY    bytes of free memory the program sees (default 600000,\n"
        "                   enough for 8 picture pages; below 128000 it cannot run).\n"
        "  KAVELO_SPEED     video speed: 1 (default) paces transitions like a period\n"
        "                   VGA card, 2 twice as fast, 0 no pacing.\n"
        "  KAVELO_GRAPHICS  how the terminal frontend draws pictures: 'auto' (default:\n"
        "                   asks the terminal), 'kitty', 'iterm', 'sixel' or 'symbols'\n"
        "                   (coloured Unicode blocks, any terminal).\n"
        "\nIn the terminal, the output of print drivers goes to\n"
        "$XDG_STATE_HOME/kavelo/drivers.log (~/.local/state/kavelo/drivers.log).\n";
    return text;
}

}  // namespace platform
