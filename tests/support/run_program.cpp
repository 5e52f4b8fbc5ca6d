/*
 * Runs a built program as a child process with posix_spawn and collects its output through a file.
 * SpawnProgram builds the environment and argument arrays and redirects the child's streams.
 * RunProgram waits for the child, then reads and removes the output file. RunHeadless writes a
 * script, points the program at it through environment settings and calls RunProgram. TempDir and
 * the file helpers give each run a directory of its own.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

namespace test_support {

int SpawnProgram(const std::string& program, const std::vector<std::string>& arguments,
                 const std::filesystem::path& directory,
                 const std::vector<std::string>& environment,
                 const std::filesystem::path& outputPath) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    // The settings of the test run must not leak into the program.
    std::erase_if(env, [](const std::string& e) { return e.rfind("KAVELO_", 0) == 0; });
    // A later setting of the same name replaces an earlier one.
    for (const auto& setting : environment) {
        // The name keeps its '=', so a PATH= setting removes only entries starting with PATH=, not
        // longer names. An empty value such as COLORTERM= still replaces the inherited one.
        const auto name = setting.substr(0, setting.find('=') + 1);
        std::erase_if(env, [&name](const std::string& e) { return e.rfind(name, 0) == 0; });
        env.push_back(setting);
    }

    // posix_spawn takes non-const pointers, but the strings are only read. argv[0] is the program
    // path itself.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // envp points into env's strings, so env must stay unchanged until posix_spawn returns.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The chdir runs in the child before the opens, so a relative outputPath resolves against
    // directory.
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // Descriptor 2 becomes a copy of 1 only after 1 is opened, so stdout and stderr share one file
    // and one offset.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // Stdin from /dev/null gives the child end of file instead of the test's input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    // Any spawn error resets pid to -1, so callers test for a positive id.
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const std::filesystem::path& directory,
                     const std::vector<std::string>& environment) {
    const auto outputPath = directory / ".program-output";
    RunResult result;
    const pid_t pid = SpawnProgram(program, arguments, directory, environment, outputPath);
    if (pid > 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A child ended by a signal leaves exitCode at -1.
        if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    }
    // The file is read even when spawning failed, and then output comes back empty.
    result.output = ReadFile(outputPath);
    std::filesystem::remove(outputPath);
    return result;
}

RunResult RunHeadless(const std::string& program, const std::filesystem::path& directory,
                      const std::string& script, const std::vector<std::string>& environment) {
    const auto scriptPath = directory / ".script.txt";
    WriteFile(scriptPath, script);
    // The caller's settings are appended after these. SpawnProgram lets later settings replace
    // earlier ones, so a caller's KAVELO_FRONTEND overrides headless.
    std::vector<std::string> env{"KAVELO_FRONTEND=headless",
                                 "KAVELO_SCRIPT=" + scriptPath.string()};
    env.insert(env.end(), environment.begin(), environment.end());
    auto result = RunProgram(program, {}, directory, env);
    std::filesystem::remove(scriptPath);
    return result;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kavelo-test-XXXXXX").string();
    // mkdtemp replaces the X's in place and creates the directory. On failure path_ stays empty.
    if (char* made = ::mkdtemp(pattern.data())) path_ = made;
}

TempDir::~TempDir() {
    // The error code keeps remove_all from throwing out of a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& contents) {
    // trunc drops any earlier contents, and binary writes the bytes unchanged.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << contents;
}

}  // namespace test_support
