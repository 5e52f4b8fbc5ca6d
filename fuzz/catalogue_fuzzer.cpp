// libFuzzer target: the catalogue's read and merge on a fuzzed GIF.DTA. The
// first bytes name up to eight pictures of the list (with what is left of the
// input as their headers' file), the rest is the catalogue file. The merged
// catalogue is written to a directory of the fuzzer's own, in memory. The
// process works in that directory, so libFuzzer's paths are made absolute
// before it reads them: a corpus or artifact path given relative to where the
// fuzzer was started still means that place.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_machine.h"
#include "shell/shell.h"

namespace {

constexpr std::size_t NameBytes = 8;
constexpr std::size_t MaxNames = 8;

std::string Scratch;

void RemoveScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(Scratch, ignored);
}

bool EnterScratchDirectory() {
    const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    Scratch = std::string(base) + "/kavelo-fuzz-XXXXXX";
    if (::mkdtemp(Scratch.data()) == nullptr) return false;
    std::atexit(RemoveScratchDirectory);
    return platform::dos::ChangeDirectory(Scratch);
}

// libFuzzer's flags whose value is a path, or the start of one.
constexpr std::string_view PathFlags[] = {
    "-artifact_prefix=",    "-exact_artifact_path=", "-dict=",
    "-merge_control_file=", "-features_dir=",        "-mutation_graph_file=",
    "-data_flow_trace=",    "-stop_file=",
};
constexpr std::string_view ArtifactPrefix = PathFlags[0];

std::string Absolute(const std::string& start, std::string_view path) {
    if (path.empty() || path.starts_with('/')) return std::string(path);
    return start + "/" + std::string(path);
}

// The arguments with every corpus directory and path made absolute, and crash
// files put where the fuzzer was started, as they would be without the change
// of directory.
std::vector<std::string> AbsoluteArguments(int argc, char** argv) {
    const std::string start = std::filesystem::current_path().string();
    std::vector<std::string> args{argv[0]};
    bool artifactPrefix = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        std::string changed = arg.starts_with('-') ? std::string(arg) : Absolute(start, arg);
        for (std::string_view flag : PathFlags) {
            if (arg.starts_with(flag)) {
                changed = std::string(flag) + Absolute(start, arg.substr(flag.size()));
            }
        }
        artifactPrefix = artifactPrefix || arg.starts_with(ArtifactPrefix);
        args.push_back(std::move(changed));
    }
    if (!artifactPrefix) args.push_back(std::string(ArtifactPrefix) + start + "/");
    return args;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::vector<std::string> args = AbsoluteArguments(*argc, *argv);
    static std::vector<char*> pointers;
    for (std::string& arg : args) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    *argc = int(args.size());
    *argv = pointers.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = fuzz::StartMachine() && EnterScratchDirectory();
    if (!started) __builtin_trap();
    if (size == 0) return 0;
    fuzz::StartScript("");
    const std::size_t names =
        std::min<std::size_t>(data[0] % (MaxNames + 1), (size - 1) / NameBytes);
    shell::PictureCount = int16_t(names);
    for (std::size_t i = 0; i < names; ++i) {
        std::string name(reinterpret_cast<const char*>(data + 1 + i * NameBytes), NameBytes);
        for (char& c : name) c = char('A' + uint8_t(c) % 26);
        shell::PictureList[int(i) + 1].Assign(name);
        platform::dos::AddMemoryFile(name + ".GIF",
                                     {data + 1 + names * NameBytes, size - 1 - names * NameBytes});
    }
    shell::PictureList[int(names) + 1] = kavelo::ListEntry{};
    if (names > 0) shell::SortPictureList(shell::PictureList, 1, int16_t(names));
    platform::dos::AddMemoryFile(shell::CatalogueFileName,
                                 {data + 1 + names * NameBytes, size - 1 - names * NameBytes});
    shell::UpdateCatalogue();
    platform::dos::ClearMemoryFiles();
    return 0;
}
