/*
 * Holds the program version that --version and --help print.
 */
#pragma once

#include <string_view>

namespace platform {
constexpr std::string_view ProgramVersion = "1.01";
}
