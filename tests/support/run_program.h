// Runs a built program (the real binary) as a person would, for end-to-end
// tests: in a directory, with environment settings, capturing its stderr.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

struct RunResult {
    int exitCode = -1;   // -1 when it did not end normally
    std::string output;  // stdout and stderr together
};

// Runs `program` with `arguments` in `directory`, with the environment of the
// test plus `environment` (NAME=VALUE each).
RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const std::filesystem::path& directory,
                     const std::vector<std::string>& environment);

// Starts `program` as RunProgram does, with stdout and stderr going to
// `outputPath`, and returns its process id without waiting (-1 on failure).
int SpawnProgram(const std::string& program, const std::vector<std::string>& arguments,
                 const std::filesystem::path& directory,
                 const std::vector<std::string>& environment,
                 const std::filesystem::path& outputPath);

// Runs the program headless on a script written into `directory`.
RunResult RunHeadless(const std::string& program, const std::filesystem::path& directory,
                      const std::string& script, const std::vector<std::string>& environment = {});

// A fresh, empty directory under the system's temporary directory, removed by
// the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& contents);

}  // namespace test_support
