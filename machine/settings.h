// The platform settings, read from the environment and the command line once
// at start-up.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "machine/machine.h"

namespace platform {

// Auto: the window when a display can be reached, else the terminal when
// standard input and output are one.
enum class FrontendKind { Auto, Window, Headless, Terminal };

// How the terminal frontend draws the graphics modes: Auto asks the terminal.
enum class GraphicsKind { Auto, Kitty, Iterm, Sixel, Symbols };
// How Show opens a picture: in the period VGA viewer, or in the full view
// (the whole picture in its own colours, animations played).
enum class ViewKind { Vga, Full };
// The program with its screen, or the catalogue printed for other tools.
enum class RunKind { Program, CatalogueText, CatalogueJson };

struct Settings {
    FrontendKind frontend = FrontendKind::Auto;
    GraphicsKind graphics = GraphicsKind::Auto;
    std::string script;        // headless input script; empty: end at the first wait
    std::string printer;       // where LPT1 writes; empty: the bytes are dropped
    uint32_t memory = 600000;  // bytes of free memory the DOS services report
    double speed = 1.0;        // video-bus pacing: 1 period speed, 0 off
    ViewKind view = ViewKind::Vga;
    RunKind run = RunKind::Program;
    std::string directory;  // absolute path to start in; empty: where launched
    std::string picture;    // real file name in it to open Show on; empty: none
};

extern Settings TheSettings;

// The least memory the program can start with: its four saved text screens
// (the text UI checks its stack against this). Less is refused at start.
constexpr uint32_t ScreenBufferMemory = 4 * TextImageBytes;
// The most a speed may be, and the least other than 0 (slower would make one
// transition take many minutes).
constexpr double MaxSpeed = 1000;
constexpr double MinSpeed = 0.01;
// Longest line a headless script may have, and the longest script.
constexpr std::size_t MaxScriptLine = 4096;
constexpr std::size_t MaxScriptBytes = 16u << 20;

// A plain decimal number: digits, optionally a point and more digits; no
// sign, exponent, hexadecimal or blanks. False on anything else.
bool ParsePlainDecimal(std::string_view text, double& value);

// Reads KAVELO_FRONTEND, KAVELO_GRAPHICS, KAVELO_SCRIPT, KAVELO_PRINTER,
// KAVELO_MEMORY, KAVELO_SPEED and KAVELO_VIEW. On a bad value returns false with a message naming
// it: a memory too small for the screen buffers, a speed that is not a plain decimal of 0 or 0.01
// to 1000, a headless script that is a directory or cannot be read, a printer path that does not
// exist and cannot be created, or may not be written.
bool ReadSettings(std::string& error);

// Reads the arguments after the program's name, [--catalogue [--json]]
// [DIRECTORY | FILE], into TheSettings. On an unknown option, a second path or
// a path that is not there returns false with a message naming it.
bool ReadArguments(std::span<char* const> arguments, std::string& error);

// The text of --help.
std::string HelpText(const char* programName);

}  // namespace platform
