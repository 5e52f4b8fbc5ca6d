// GIF.DTA as the tests read it, and pictures of a chosen size to list in it.
#pragma once

#include <filesystem>
#include <string>

namespace test_support {

constexpr size_t CatalogueRecordBytes = 48;
constexpr size_t CatalogueBytes = 12240;

struct CatalogueRecord {
    std::string name;
    int width = 0, height = 0, colours = 0;
    std::string description;
};

// Record `position` (from 1) of a catalogue file's contents.
CatalogueRecord ReadRecord(const std::string& catalogue, int position);

// A GIF picture of the given size and number of colours.
void WritePicture(const std::filesystem::path& path, int width, int height, int colours = 16);

}  // namespace test_support
