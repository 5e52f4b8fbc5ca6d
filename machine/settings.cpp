/*
 * Fills the global TheSettings from the environment and the command line, and builds the help
 * text. ReadSettings resets TheSettings to its defaults and then runs its readers in a fixed
 * order, stopping at the first one that fails. The frontend is read before the script, because the
 * script file is checked only when headless. ReadArguments must run after ReadSettings, which
 * would otherwise wipe the directory, picture and run kind it sets. Each reader leaves its field
 * at the default when its variable is unset or empty. On a bad value it writes one message naming
 * the variable and the value it got.
 */
#include "machine/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "machine/version.h"

namespace platform {

// Reset to a fresh Settings at the start of every ReadSettings call, so values from an earlier
// call never leak into a later one.
Settings TheSettings;

namespace {

// 64 MiB, 67108864 bytes, the largest KAVELO_MEMORY accepted; it fits in uint32_t, so the
// narrowing in ReadMemory keeps the value.
constexpr uint32_t MaxMemory = 64u << 20;

// An unset variable and one set to the empty string both give an empty view, and every reader
// treats both as keep the default.
std::string_view Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

// A setting's accepted words and what each selects.
template <typename Kind>
struct Choice {
    // Matched exactly and case-sensitively against the variable's value.
    std::string_view word;
    Kind kind;
};

// There is no word for Auto: the automatic choice is reached only by leaving KAVELO_FRONTEND unset
// or empty.
constexpr std::array<Choice<FrontendKind>, 3> FrontendChoices{{
    {"window", FrontendKind::Window},
    {"headless", FrontendKind::Headless},
    {"terminal", FrontendKind::Terminal},
}};

// Unlike the frontend, Auto can also be asked for by name here.
constexpr std::array<Choice<GraphicsKind>, 5> GraphicsChoices{{
    {"auto", GraphicsKind::Auto},
    {"kitty", GraphicsKind::Kitty},
    {"iterm", GraphicsKind::Iterm},
    {"sixel", GraphicsKind::Sixel},
    {"symbols", GraphicsKind::Symbols},
}};

// Vga is the Settings default, so 'vga' and an unset variable select the same view.
constexpr std::array<Choice<ViewKind>, 2> ViewChoices{{
    {"vga", ViewKind::Vga},
    {"full", ViewKind::Full},
}};

// An unset variable keeps the default; a value that is none of the words is an
// error naming them all.
template <typename Kind, std::size_t N>
bool ReadChoice(const char* name, const std::array<Choice<Kind>, N>& choices, Kind& kind,
                std::string& error) {
    // On a match the kind is set and the loop ends at once. Without a match, kind is left
    // untouched, and the loop has built the list of accepted words for the message.
    const auto value = Env(name);
    if (value.empty()) return true;
    std::string words;
    for (const auto& choice : choices) {
        if (choice.word == value) {
            kind = choice.kind;
            return true;
        }
        // The first word gets only an opening quote, the last one " or '", any other ", '". For
        // ViewChoices and the value 'x', the message is "KAVELO_VIEW must be 'vga' or 'full', not
        // 'x'". Words are told apart by text, so the list relies on the words being distinct.
        words += (words.empty()                        ? "'"
                  : choice.word == choices.back().word ? " or '"
                                                       : ", '") +
                 std::string(choice.word) + "'";
    }
    error = std::string(name) + " must be " + words + ", not '" + std::string(value) + "'";
    return false;
}

// Accepts a whole decimal number of bytes from ScreenBufferMemory to MaxMemory and stores it in
// TheSettings.memory.
bool ReadMemory(std::string& error) {
    const auto value = Env("KAVELO_MEMORY");
    if (value.empty()) return true;
    uint64_t bytes = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), bytes);
    // from_chars into an unsigned value rejects a sign, leading blanks and numbers too large for
    // uint64_t. The end check rejects trailing text, so '600k' fails here. A value over MaxMemory
    // gets the message that gives the whole range.
    if (ec != std::errc() || end != value.data() + value.size() || bytes > MaxMemory) {
        error = "KAVELO_MEMORY must be a number of bytes from " +
                std::to_string(ScreenBufferMemory) + " to " + std::to_string(MaxMemory) +
                ", not '" + std::string(value) + "'";
        return false;
    }
    // Too small gets its own message naming the screen buffers. For example, '100' passes the
    // parse but is refused here.
    if (bytes < ScreenBufferMemory) {
        error = "KAVELO_MEMORY=" + std::string(value) + " is too small: the screen buffers need " +
                std::to_string(ScreenBufferMemory) + " bytes";
        return false;
    }
    // bytes is at most MaxMemory here, so the 32-bit field holds it exactly.
    TheSettings.memory = static_cast<uint32_t>(bytes);
    return true;
}

// Accepts 0 (no pacing) or a plain decimal from MinSpeed to MaxSpeed. For example, '2' and '0.5'
// pass, while '0.005', '1e3' and '-1' are refused.
bool ReadSpeed(std::string& error) {
    const auto value = Env("KAVELO_SPEED");
    if (value.empty()) return true;
    double speed = 0;
    if (!ParsePlainDecimal(value, speed) ||
        !(speed == 0 || (speed >= MinSpeed && speed <= MaxSpeed))) {
        error =
            "KAVELO_SPEED must be a plain decimal number, 0 (no pacing) or from 0.01 to 1000, "
            "not '" +
            std::string(value) + "'";
        return false;
    }
    TheSettings.speed = speed;
    return true;
}

// Reads errno, so call it straight after the stat or access call that failed, before anything else
// can change errno.
std::string Reason() {
    return std::strerror(errno);
}

// A headless script is read whole at start: it must be a readable file (a
// named pipe will do), not a directory.
bool ReadScript(std::string& error) {
    // The script path is kept for any frontend. It is checked only when headless, which is why
    // KAVELO_FRONTEND has to be read first.
    const auto value = Env("KAVELO_SCRIPT");
    TheSettings.script = value;
    if (value.empty() || TheSettings.frontend != FrontendKind::Headless) return true;
    struct stat status;
    const std::string path(value);
    // stat follows symbolic links. A missing file or an unreachable directory is reported with the
    // system's reason.
    if (::stat(path.c_str(), &status) != 0) {
        error = "KAVELO_SCRIPT: cannot read " + path + ": " + Reason();
        return false;
    }
    // A readable directory would pass the access test below, so it is refused here first.
    if (S_ISDIR(status.st_mode)) {
        error = "KAVELO_SCRIPT: " + path + " is a directory, not a script";
        return false;
    }
    // access checks with the real user's rights, so a file this user may not read is refused
    // before start-up.
    if (::access(path.c_str(), R_OK) != 0) {
        error = "KAVELO_SCRIPT: cannot read " + path + ": " + Reason();
        return false;
    }
    return true;
}

// A printer path must be something that can be written: an existing device or
// file that may be written (a file with no write permission at all is
// read-only, root or not), or a new file in a directory that may be written.
bool CheckPrinterPath(const std::string& path, std::string& error) {
    // Existing path: a directory is refused. So is anything access says may not be written, and a
    // regular file with no write bit at all. The mode test catches root, for whom access grants
    // W_OK regardless of the bits. For example, a 0444 file fails for root too.
    struct stat status;
    if (::stat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) {
            error = "KAVELO_PRINTER: " + path + " is a directory, not a printer or a file";
        } else if (::access(path.c_str(), W_OK) != 0 ||
                   (S_ISREG(status.st_mode) && (status.st_mode & 0222) == 0)) {
            error = "KAVELO_PRINTER: " + path + " may not be written";
        }
        return error.empty();
    }
    // stat failed for some reason other than the path not existing, such as a search-permission
    // error. That reason is reported as it is.
    if (errno != ENOENT) {
        error = "KAVELO_PRINTER: " + path + ": " + Reason();
        return false;
    }
    // The directory a new file would be created in. For example, 'out.txt' gives '.', '/out.txt'
    // gives '/', and 'logs/out.txt' gives 'logs'.
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "."
                                  : slash == 0               ? "/"
                                                             : path.substr(0, slash);
    // Creating a file needs an existing directory that may be written and searched. A directory
    // with no write bits is refused even for root.
    if (::stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        error = "KAVELO_PRINTER: " + path + " does not exist, nor does its directory";
    } else if (::access(directory.c_str(), W_OK | X_OK) != 0 || (status.st_mode & 0222) == 0) {
        error = "KAVELO_PRINTER: " + path + " does not exist and may not be created";
    }
    return error.empty();
}

// A set KAVELO_PRINTER must pass CheckPrinterPath. An unset one never fails: it falls back to
// /dev/lp0 or to no printer at all.
bool ReadPrinter(std::string& error) {
    const auto value = Env("KAVELO_PRINTER");
    if (!value.empty()) {
        TheSettings.printer = value;
        return CheckPrinterPath(TheSettings.printer, error);
    }
    // The default printer only when this user may write to it.
    if (::access("/dev/lp0", W_OK) == 0) {
        // Only when access grants this user write rights to /dev/lp0. Otherwise the path stays
        // empty, and printed bytes are dropped.
        TheSettings.printer = "/dev/lp0";
    } else {
        TheSettings.printer.clear();
    }
    return true;
}

// A directory becomes the one to start in; a file, its directory and the
// picture to open Show on.
bool ReadStartPath(std::string_view path, std::string& error) {
    // An empty argument is refused before stat is tried, with the same message as a path that does
    // not exist.
    const std::string text(path);
    struct stat status;
    if (path.empty() || ::stat(text.c_str(), &status) != 0) {
        error = "no such directory or file: '" + text + "'";
        return false;
    }
    std::error_code failed;
    // The stored directory is absolute, so it does not depend on the directory the program later
    // changes to.
    const std::filesystem::path absolute = std::filesystem::absolute(text, failed);
    if (S_ISDIR(status.st_mode)) {
        // Starting in a directory needs both listing (R_OK) and entering it (X_OK).
        if (::access(text.c_str(), R_OK | X_OK) != 0) {
            error = "cannot read the directory '" + text + "'";
            return false;
        }
        TheSettings.directory = absolute.string();
        return true;
    }
    // A file must be a regular file with a non-empty last name, because that name becomes
    // TheSettings.picture.
    if (!S_ISREG(status.st_mode) || absolute.filename().empty()) {
        error = "'" + text + "' is neither a directory nor a file";
        return false;
    }
    // The run kind is final here, because ReadArguments checks the path only after every argument
    // is read. So 'pic.gif --catalogue' is refused as well.
    if (TheSettings.run != RunKind::Program) {
        error = "--catalogue takes a directory, not the file '" + text + "'";
        return false;
    }
    // For example, 'pics/cat.gif' run from /home/u gives the directory /home/u/pics and the
    // picture cat.gif.
    TheSettings.directory = absolute.parent_path().string();
    TheSettings.picture = absolute.filename().string();
    return true;
}

}  // namespace

// Options and the path may come in any order. '--' ends the options, so any later argument is
// taken as a path, even '-x' or a second '--'. A lone '-' is a path. At most one path is allowed,
// and it is checked only after the loop.
bool ReadArguments(std::span<char* const> arguments, std::string& error) {
    std::string_view path;
    bool havePath = false, optionsEnded = false;
    for (const char* argument : arguments) {
        const std::string_view arg = argument;
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg == "--catalogue") {
            // Only moves Program to CatalogueText, so '--json --catalogue' stays JSON.
            if (TheSettings.run == RunKind::Program) TheSettings.run = RunKind::CatalogueText;
        } else if (!optionsEnded && arg == "--json") {
            // --json alone is enough to print the JSON catalogue.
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
    return !havePath || ReadStartPath(path, error);
}

// The character scan comes first, because from_chars for double also accepts a sign, an exponent,
// 'inf' and 'nan'. '.5' and '2.' pass, while '.', '1.2.3' and the empty string fail the scan. A
// digit string too large for a double fails at from_chars.
bool ParsePlainDecimal(std::string_view text, double& value) {
    int digits = 0, points = 0;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.') {
            ++points;
        } else {
            return false;
        }
    }
    if (digits == 0 || points > 1) return false;
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    return status == std::errc() && end == text.data() + text.size();
}

bool ReadSettings(std::string& error) {
    // Starts from the defaults every time. The && chain stops at the first failing reader, leaving
    // the later fields at their defaults and error holding that one message.
    TheSettings = Settings{};
    return ReadChoice("KAVELO_FRONTEND", FrontendChoices, TheSettings.frontend, error) &&
           ReadChoice("KAVELO_GRAPHICS", GraphicsChoices, TheSettings.graphics, error) &&
           ReadChoice("KAVELO_VIEW", ViewChoices, TheSettings.view, error) && ReadMemory(error) &&
           ReadSpeed(error) && ReadScript(error) && ReadPrinter(error);
}

// programName is put into each usage line as it was given, usually argv[0].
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
                       "starts there; with a FILE it starts in the file's directory and shows\n"
                       "that picture at once in the full view (the whole picture in its own\n"
                       "colours, animations played); leaving it leads to Show's pick list on\n"
                       "that picture.\n\n"
                       "--catalogue prints the directory's catalogue (GIF.DTA) without starting\n"
                       "the screen and writes nothing: one line a picture, tab-separated: file\n"
                       "name, DOS name, width, height, colours, description (UTF-8). --json\n"
                       "prints a JSON array of objects {file, name, width, height, colors,\n"
                       "description} instead.\n\n"
                       "It reads no configuration file; the platform is set up by these\n"
                       "variables:\n\n";
    // The second part lists the environment variables, the log and driver locations, and the exit
    // codes.
    text +=
        "  KAVELO_FRONTEND  'window': an SDL2 window; 'terminal': in the terminal it\n"
        "                   was started from; 'headless': no window, input from\n"
        "                   KAVELO_SCRIPT. Default: the window when a display can be\n"
        "                   reached, else the terminal when standard input and output\n"
        "                   are one.\n"
        "  KAVELO_SCRIPT    headless input script, one event a line (key NAME, type TEXT,\n"
        "                   click|press|release left|right, move DX DY, wait SECONDS,\n"
        "                   dump text|attributes|screen|printer FILE), lines of at most\n"
        "                   4096 characters. Without one the program ends at its first\n"
        "                   wait for input. In the full view, dump screen writes the\n"
        "                   picture itself (RGBA), and wait plays its animation.\n"
        "  KAVELO_PRINTER   where the printer LPT1 writes: a device or a file (a file\n"
        "                   is appended to, and created in a directory that exists).\n"
        "                   Default /dev/lp0 when it may be written, else the printed\n"
        "                   bytes are dropped. A printer that is off, or a FIFO without\n"
        "                   a reader, is tried again at each print; bytes it did not\n"
        "                   take are reported after the print.\n"
        "  KAVELO_MEMORY    bytes of free memory the program sees (default 600000,\n"
        "                   enough for 8 picture pages). Below 16000 (the screen\n"
        "                   buffers) it is refused; below 144000 the program shows\n"
        "                   only its Not Enough Memory box.\n"
        "  KAVELO_SPEED     video speed, a plain decimal number: 1 (default) paces\n"
        "                   transitions like a period VGA card, 2 twice as fast, 0 no\n"
        "                   pacing; else from 0.01 to 1000.\n"
        "  KAVELO_VIEW      how Show's Enter opens a picture: 'vga' (default): the\n"
        "                   period VGA viewer (F there opens the full view); 'full':\n"
        "                   the full view, also for the slide show.\n"
        "  KAVELO_GRAPHICS  how the terminal frontend draws pictures: 'auto' (default:\n"
        "                   asks the terminal), 'kitty', 'iterm', 'sixel' or 'symbols'\n"
        "                   (coloured Unicode blocks, any terminal).\n"
        "\nIn the terminal, the output of print drivers goes to\n"
        "$XDG_STATE_HOME/kavelo/drivers.log (~/.local/state/kavelo/drivers.log).\n\n"
        "Print drivers are named in kavelo.DVR, the first found beside the program, in\n"
        "$XDG_CONFIG_HOME/kavelo/ (~/.config/kavelo/), /etc/kavelo/ or the install's\n"
        "share/kavelo/. See kavelo(1).\n"
        "\n"
        "Exit codes:\n"
        "  0  ended as asked (Quit, the window closed, Ctrl+C, SIGTERM, SIGHUP, the end\n"
        "     of a headless script), with pending descriptions saved;\n"
        "  1  ended on an error (not enough memory for the picture pages, descriptions\n"
        "     that could not be saved, any other fatal error); the message is also\n"
        "     written to standard error;\n"
        "  2  a bad setting or argument, found before anything is shown.\n";
    return text;
}

}  // namespace platform
