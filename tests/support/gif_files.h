// Reading GIF files for the tests and the benchmark: whole files, the GIFs of a
// directory, and giflib (the peer the decoder is checked against) reading from
// memory.
#pragma once

#include <gif_lib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace test_support {

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The regular files of a directory whose extension is .gif in any case, sorted;
// none when the directory is missing.
inline std::vector<std::filesystem::path> GifFilesIn(const std::filesystem::path& directory) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (entry.is_regular_file() && extension == ".gif") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// giflib's input from a byte vector; it must outlive the GifFileType.
struct GifMemoryReader {
    const std::vector<uint8_t>* bytes = nullptr;
    size_t pos = 0;
};

inline int ReadGifMemory(GifFileType* gif, GifByteType* buffer, int count) {
    auto* reader = static_cast<GifMemoryReader*>(gif->UserData);
    const size_t n = std::min(static_cast<size_t>(count), reader->bytes->size() - reader->pos);
    std::memcpy(buffer, reader->bytes->data() + reader->pos, n);
    reader->pos += n;
    return static_cast<int>(n);
}

inline GifFileType* OpenGifInMemory(GifMemoryReader& reader, int* error) {
    return DGifOpen(&reader, ReadGifMemory, error);
}

}  // namespace test_support
