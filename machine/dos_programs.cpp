// Child programs (print drivers): started with posix_spawn and an argument
// vector, never a shell, then waited for in short polls so that the program,
// and with it the frontend, keeps running; a child that never ends can be
// stopped. Also the program's own path and the folders its files are looked
// for in.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "machine/dos.h"
#include "machine/frontend.h"
#include "machine/version.h"

extern char** environ;

namespace platform::dos {
namespace {

using namespace std::chrono_literals;

// How long one ProgramEnded call waits for the child, and how long a child
// has to end after SIGTERM before it is killed.
constexpr auto PollSlice = 2ms;
constexpr auto StopGrace = 2s;

struct Child {
    pid_t pid = 0;  // 0: none running
    ProgramEnd end;
    int startError = 0;  // the system's error number of the last start; 0 when it started
};

Child TheChild;

int DosError(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return 2;
        case ENOMEM:
        case E2BIG:
            return 8;
        case EACCES:
        case EPERM:
            return 5;
        default:
            return 31;
    }
}

// Reaps the child if it has ended; true then.
bool Reap(int flags) {
    int status = 0;
    pid_t got;
    do got = waitpid(TheChild.pid, &status, flags);
    while (got < 0 && errno == EINTR);
    if (got == 0) return false;
    if (got > 0) {
        TheChild.end = WIFSIGNALED(status) ? ProgramEnd{true, WTERMSIG(status)}
                                           : ProgramEnd{false, WEXITSTATUS(status)};
    }
    TheChild.pid = 0;
    return true;
}

// Closes, in the child, every descriptor but the standard three and
// `inherited`: also those this program was itself handed by its parent
// without close-on-exec, which are no business of a driver's.
int CloseAllBut(posix_spawn_file_actions_t& actions, std::span<const int> inherited) {
    int highest = STDERR_FILENO;
    for (const int fd : inherited) highest = std::max(highest, fd);
    int error = 0;
    for (int fd = STDERR_FILENO + 1; fd < highest && error == 0; ++fd) {
        // Closing one that is not open is no error in the child.
        if (std::find(inherited.begin(), inherited.end(), fd) == inherited.end())
            error = posix_spawn_file_actions_addclose(&actions, fd);
    }
    if (error == 0) error = posix_spawn_file_actions_addclosefrom_np(&actions, highest + 1);
    return error;
}

// The spawn's set-up; each step's result is checked, a failure is an error
// number for DosError.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    int error = 0;

    explicit SpawnSetup(std::span<const int> inherited) {
        error = posix_spawn_file_actions_init(&actions);
        if (error != 0) return;
        error = posix_spawnattr_init(&attributes);
        if (error != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return;
        }
        // dup2 of a descriptor onto itself clears its close-on-exec flag in the child.
        for (const int fd : inherited) {
            if (error == 0) error = posix_spawn_file_actions_adddup2(&actions, fd, fd);
        }
        // Where a frontend keeps a driver's output off its screen.
        if (const char* log = ActiveFrontend().childOutput; log != nullptr) {
            if (error == 0) {
                error = posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log,
                                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
            }
            if (error == 0) {
                error = posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
            }
        }
        if (error == 0) error = CloseAllBut(actions, inherited);
        // Its own process group, so that stopping it reaches what it started;
        // the signals this program ignores or catches are the default again.
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, signal);
        sigset_t none;
        sigemptyset(&none);
        if (error == 0) error = posix_spawnattr_setsigdefault(&attributes, &defaults);
        if (error == 0) error = posix_spawnattr_setsigmask(&attributes, &none);
        if (error == 0) error = posix_spawnattr_setpgroup(&attributes, 0);
        if (error == 0) {
            error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP |
                                                              POSIX_SPAWN_SETSIGDEF |
                                                              POSIX_SPAWN_SETSIGMASK);
        }
    }
    ~SpawnSetup() {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

int StartProgram(std::string_view path, std::span<const std::string> arguments,
                 std::span<const int> inheritedDescriptors) {
    NoteDeviceAccess();
    StopProgram();
    TheChild.end = {};
    const std::string program(path);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    SpawnSetup setup(inheritedDescriptors);
    TheChild.startError = setup.error;
    if (setup.error != 0) return DosError(setup.error);
    pid_t child = 0;
    TheChild.startError = posix_spawn(&child, program.c_str(), &setup.actions, &setup.attributes,
                                      argv.data(), environ);
    if (TheChild.startError != 0) return DosError(TheChild.startError);
    TheChild.pid = child;
    return 0;
}

bool ProgramEnded() {
    NoteDeviceAccess();
    if (TheChild.pid == 0 || Reap(WNOHANG)) return true;
    std::this_thread::sleep_for(PollSlice);
    return Reap(WNOHANG);
}

void StopProgram() {
    if (TheChild.pid == 0 || Reap(WNOHANG)) return;
    kill(-TheChild.pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + StopGrace;
    while (std::chrono::steady_clock::now() < deadline) {
        if (Reap(WNOHANG)) return;
        std::this_thread::sleep_for(PollSlice);
    }
    kill(-TheChild.pid, SIGKILL);
    Reap(0);
}

ProgramEnd LastProgramEnd() {
    return TheChild.end;
}

int LastStartError() {
    return TheChild.startError;
}

bool IsProgramFile(std::string_view path) {
    NoteDeviceAccess();
    const std::string file(path);
    struct stat status;
    return stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           faccessat(AT_FDCWD, file.c_str(), X_OK, AT_EACCESS) == 0;
}

int RunProgram(std::string_view path, std::span<const std::string> arguments,
               std::span<const int> inheritedDescriptors) {
    const int error = StartProgram(path, arguments, inheritedDescriptors);
    if (error != 0) return error;
    while (!ProgramEnded()) {
    }
    return 0;
}

// ---- The program's own place --------------------------------------------

std::string OwnProgramPath() {
    NoteDeviceAccess();
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

std::array<std::string, ConfigFolderCount> ConfigFolders() {
    NoteDeviceAccess();
    std::array<std::string, ConfigFolderCount> folders;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // A relative XDG_CONFIG_HOME is to be ignored.
    if (config != nullptr && config[0] == '/') {
        folders[0] = std::string(config) + "/kavelo";
    } else if (home != nullptr && home[0] == '/') {
        folders[0] = std::string(home) + "/.config/kavelo";
    }
    folders[1] = "/etc/kavelo";
    const std::filesystem::path program = OwnProgramPath();
    if (!program.empty()) {
        folders[2] = (program.parent_path() / DataFolderFromProgram).lexically_normal().string();
    }
    if (folders[2] != InstallDataFolder) folders[3] = InstallDataFolder;
    return folders;
}

}  // namespace platform::dos
