// The full view's part of the benchmark (bench/full_view_benchmark.cpp): every frame of an
// animation composed to RGBA by KAVELO's full decoder and by Wuffs, and the time from opening a
// long animation to its first frame.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace full_view_bench {

// The animations to measure: those among `given` (the command line's files) with more than one
// frame, or, without files, the animations of the shared GIF corpus and a few made here. False
// when there are none.
bool PrepareAnimations(const std::vector<std::filesystem::path>& given);
void RegisterAnimations();
// Keeps a run's time when it is one of this part's; false otherwise.
bool NoteRun(const std::string& name, double cpuSeconds, double realSeconds);
void PrintAnimationTables();

}  // namespace full_view_bench
