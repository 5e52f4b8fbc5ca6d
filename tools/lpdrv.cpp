// lpdrv: a print driver for KAVELO that prints the picture it is handed on
// the system's default printer through CUPS: it writes the picture as a PNG to
// a private temporary file, runs `lp` on it scaled to the page, and removes
// the file. The fields it is run with are described in tools/lib/print_driver.h.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/lib/print_driver.h"

extern char** environ;

namespace {

using print_driver::ExitFailed;
using print_driver::Fail;

constexpr const char* Driver = "lpdrv";
constexpr const char* Usage =
    "Usage: lpdrv NAME WIDTH ROWS COLOURS DATA_FD PALETTE_OFFSET PIXEL_FD PIXEL_OFFSET\n"
    "A KAVELO print driver: prints the picture it is handed on the default\n"
    "printer with `lp -o fit-to-page` (CUPS; LPDEST or PRINTER choose another\n"
    "printer). KAVELO runs it when \"lpdrv\" is a line of its driver list\n"
    "(kavelo.DVR; see kavelo(1) for where it is looked for).\n";

// A new file only this user may read, in $TMPDIR (when absolute) or /tmp.
std::string CreatePrivateFile(int& fd) {
    const char* folder = std::getenv("TMPDIR");
    std::string path = folder != nullptr && folder[0] == '/' ? folder : "/tmp";
    path += "/kavelo-print-XXXXXX.png";
    // mkstemps creates the file with mode 0600, failing if it exists.
    fd = mkstemps(path.data(), 4);
    if (fd < 0) Fail(Driver, ExitFailed, "cannot create a temporary file: " + path);
    return path;
}

// Runs lp on the file, found on PATH and given an argument vector, never a
// shell; returns an empty string when it printed, else what went wrong.
std::string RunLp(const std::string& title, const std::string& path) {
    std::vector<std::string> arguments{"lp", "-o", "fit-to-page", "-t", title, path};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int error = posix_spawnp(&child, "lp", nullptr, nullptr, argv.data(), environ);
    if (error != 0) return "cannot run lp (" + std::string(std::strerror(error)) + ")";
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return "lost track of lp";
    }
    if (WIFSIGNALED(status)) return "lp was ended by signal " + std::to_string(WTERMSIG(status));
    if (WEXITSTATUS(status) != 0)
        return "lp failed with exit status " + std::to_string(WEXITSTATUS(status));
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    const auto picture = print_driver::ReadHandedPicture(Driver, Usage, argc, argv);
    int fd = -1;
    const std::string path = CreatePrivateFile(fd);
    std::FILE* file = fdopen(fd, "wb");
    std::string error = file == nullptr ? "cannot open the temporary file" : "";
    const bool written = file != nullptr && print_driver::WritePng(picture, file, error);
    if (file != nullptr && std::fclose(file) != 0 && written)
        error = "cannot write the temporary file";
    if (file == nullptr) close(fd);
    if (error.empty()) error = RunLp(picture.name, path);
    unlink(path.c_str());
    if (!error.empty()) Fail(Driver, ExitFailed, "cannot print " + picture.name + ": " + error);
    return 0;
}
