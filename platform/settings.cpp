/*
 * Reads the KAVELO_ environment variables and the command-line arguments into the global
 * TheSettings. ReadSettings must run first: it resets every field to its default and then checks
 * each variable in turn, so ReadArguments afterwards adds the run kind and the start directory or
 * picture on top. Each reader keeps the default when its variable is unset or empty. On a bad
 * value it writes one message into error and returns false, which stops the readers after it.
 * HelpText describes the same variables for --help.
 */
#include "platform/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "platform/version.h"

namespace platform {

// Calling ReadSettings after ReadArguments would replace this with a default Settings and lose the
// run kind, directory and picture.
Settings TheSettings;

namespace {

// 64 shifted left by 20 is 67108864 bytes, the largest KAVELO_MEMORY accepted; the bound is
// inclusive.
constexpr uint32_t MaxMemory = 64u << 20;
constexpr double MaxSpeed = 1000;

// An unset variable and one set to the empty string both come back empty, so every reader treats
// them alike and keeps the default.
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
    // The list of words is built during the search, so it is complete only when nothing matched,
    // which is the only case that uses it.
    for (const auto& choice : choices) {
        if (choice.word == value) {
            kind = choice.kind;
            return true;
        }
        // The first word gets a bare quote, the last ' or ', the rest a comma, giving 'window',
        // 'headless' or 'terminal' for the frontend; the last is found by comparing words, not
        // positions.
        words += (words.empty()                        ? "'"
                  : choice.word == choices.back().word ? " or '"
                                                       : ", '") +
                 std::string(choice.word) + "'";
    }
    // For KAVELO_FRONTEND=x this reads: KAVELO_FRONTEND must be 'window', 'headless' or
    // 'terminal', not 'x'.
    error = std::string(name) + " must be " + words + ", not '" + std::string(value) + "'";
    return false;
}

bool ReadMemory(std::string& error) {
    const auto value = Env("KAVELO_MEMORY");
    if (value.empty()) return true;
    uint64_t bytes = 0;
    // from_chars takes only decimal digits with no sign or leading spaces, so '+5', ' 5' and
    // '600k' are refused, the last because end stops short of the value's end.
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), bytes);
    // A number too large for 64 bits sets ec to result_out_of_range; one that fits but exceeds
    // MaxMemory is caught by the comparison.
    if (ec != std::errc() || end != value.data() + value.size() || bytes > MaxMemory) {
        error = "KAVELO_MEMORY must be a number of bytes from 0 to " + std::to_string(MaxMemory) +
                ", not '" + std::string(value) + "'";
        return false;
    }
    // The check above keeps the value within MaxMemory, so narrowing to uint32_t loses nothing.
    TheSettings.memory = static_cast<uint32_t>(bytes);
    return true;
}

bool ReadSpeed(std::string& error) {
    const auto value = Env("KAVELO_SPEED");
    if (value.empty()) return true;
    char* end = nullptr;
    // strtod needs a NUL-terminated string, which a string_view does not promise, so the value is
    // copied first.
    const std::string text(value);
    // strtod also accepts leading spaces, exponents and hexadecimal forms, so ' 2', '2e0' and
    // '0x2' all read as 2.
    const double speed = std::strtod(text.c_str(), &end);
    // Written as a negated range test so that NaN, which fails every comparison, is refused; 'inf'
    // fails the upper bound, and '2x' fails because the text is not consumed whole.
    if (end != text.c_str() + text.size() || !(speed >= 0 && speed <= MaxSpeed)) {
        error = "KAVELO_SPEED must be a number from 0 (no pacing) to 1000, not '" + text + "'";
        return false;
    }
    TheSettings.speed = speed;
    return true;
}

// Never fails: the variable wins, then /dev/lp0 if it exists (only its existence is checked), else
// an empty path, on which printer::Open opens nothing.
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

// A directory becomes the one to start in; a file, its directory and the
// picture to open Show on.
bool ReadStartPath(std::string_view path, std::string& error) {
    const std::string text(path);
    struct stat status;
    // stat follows symbolic links, so a link is judged by what it points to.
    if (path.empty() || ::stat(text.c_str(), &status) != 0) {
        error = "no such directory or file: '" + text + "'";
        return false;
    }
    std::error_code failed;
    // absolute() joins a relative path to the working directory without resolving links or '..':
    // 'pics/a.gif' run from /home/u gives /home/u/pics/a.gif.
    const std::filesystem::path absolute = std::filesystem::absolute(text, failed);
    if (S_ISDIR(status.st_mode)) {
        // Listing the directory needs R_OK and entering it X_OK; access() checks with the
        // process's real user and group ids.
        if (::access(text.c_str(), R_OK | X_OK) != 0) {
            error = "cannot read the directory '" + text + "'";
            return false;
        }
        TheSettings.directory = absolute.string();
        return true;
    }
    // Devices, FIFOs and sockets are refused here, as is a path with no file name part, such as
    // the empty path absolute() returns when it fails.
    if (!S_ISREG(status.st_mode) || absolute.filename().empty()) {
        error = "'" + text + "' is neither a directory nor a file";
        return false;
    }
    // ReadArguments has read every argument before calling this, so '--catalogue' or '--json'
    // given after the file name is caught as well.
    if (TheSettings.run != RunKind::Program) {
        error = "--catalogue takes a directory, not the file '" + text + "'";
        return false;
    }
    // /home/u/pics/a.gif gives the directory /home/u/pics and the picture a.gif.
    TheSettings.directory = absolute.parent_path().string();
    TheSettings.picture = absolute.filename().string();
    return true;
}

}  // namespace

// Options may stand before or after the single path. After '--' every argument, even '--json', is
// taken as a path, and a lone '-' is one too, being only one character long.
bool ReadArguments(std::span<char* const> arguments, std::string& error) {
    std::string_view path;
    bool havePath = false, optionsEnded = false;
    for (const char* argument : arguments) {
        const std::string_view arg = argument;
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg == "--catalogue") {
            // --catalogue only turns Program into CatalogueText, so '--json --catalogue' stays
            // JSON whichever comes first.
            if (TheSettings.run == RunKind::Program) TheSettings.run = RunKind::CatalogueText;
        } else if (!optionsEnded && arg == "--json") {
            // --json chooses the JSON catalogue on its own, without --catalogue.
            TheSettings.run = RunKind::CatalogueJson;
        } else if (!optionsEnded && arg.size() > 1 && arg.front() == '-') {
            error = "unknown option '" + std::string(arg) + "' (try --help)";
            return false;
        } else if (havePath) {
            error =
                "one directory or picture only, not also '" + std::string(arg) + "' (try --help)";
            return false;
        } else {
            path = arg;
            havePath = true;
        }
    }
    // The path is checked only after the loop, so the run kind is final; without a path the
    // directory keeps the value ReadSettings left.
    return !havePath || ReadStartPath(path, error);
}

// The || chain stops at the first bad variable, so error names only that one and the choices after
// it keep their defaults.
bool ReadSettings(std::string& error) {
    TheSettings = Settings{};
    if (!ReadChoice("KAVELO_FRONTEND", FrontendChoices, TheSettings.frontend, error) ||
        !ReadChoice("KAVELO_GRAPHICS", GraphicsChoices, TheSettings.graphics, error) ||
        !ReadMemory(error) || !ReadSpeed(error)) {
        return false;
    }
    // The path is taken as given here and opened only when the headless frontend starts.
    TheSettings.script = Env("KAVELO_SCRIPT");
    ReadPrinter();
    return true;
}

// Each usage line carries the name the program was run under; the version comes from
// ProgramVersion.
std::string HelpText(const char* programName) {
    std::string text = "KAVELO " + std::string(ProgramVersion) +
                       ": a GIF picture viewer and cataloguer for VGA.\n\n"
                       "Usage: " +
                       std::string(programName) +
                       " [DIRECTORY | FILE.gif]\n"
                       "       " +
                       std::string(programName) +
                       " --catalogue [--json] [DIRECTORY]\n"
                       "       " +
                       std::string(programName) +
                       " --help | --version\n\n"
                       "Without a path it starts in the current directory. With a DIRECTORY it\n"
                       "starts there; with a FILE it starts in the file's directory and, after\n"
                       "the sign-on, opens Show's pick list on that picture.\n\n"
                       "--catalogue prints the directory's catalogue (GIF.DTA) without starting\n"
                       "the screen and writes nothing: one line a picture, tab-separated: file\n"
                       "name, DOS name, width, height, colours, description (UTF-8). --json\n"
                       "prints a JSON array of objects {file, name, width, height, colors,\n"
                       "description} instead.\n\n"
                       "Exit codes: 0 ended as asked, 1 ended on an error, 2 a bad setting or\n"
                       "argument. It reads no configuration file; the platform is set up by\n"
                       "these variables:\n\n";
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
        "$XDG_STATE_HOME/kavelo/drivers.log (~/.local/state/kavelo/drivers.log).\n\n"
        "Print drivers are named in kavelo.DVR, the first found beside the program, in\n"
        "$XDG_CONFIG_HOME/kavelo/ (~/.config/kavelo/), /etc/kavelo/ or the install's\n"
        "share/kavelo/. See kavelo(1).\n";
    return text;
}

}  // namespace platform
