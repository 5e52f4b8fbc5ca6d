// The time of day, and the program's end with its exit code and its error messages.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "machine/dos.h"
#include "machine/frontend.h"
#include "machine/machine.h"
#include "machine/printer.h"

namespace platform::dos {

namespace {

constexpr uint64_t MicrosPerDay = 86400ull * 1000000;
constexpr uint64_t VirtualStartMicros = 12ull * 3600 * 1000000;  // 12:00:00.00

// Hundredths of a second are taken after wrapping at a day. For example, 45,296,780,000 micros
// gives 4,529,678 hundredths, which is 12:34:56.78.
Time TimeFromMicros(uint64_t micros) {
    const uint64_t hundredths = (micros % MicrosPerDay) / 10000;
    return {uint8_t(hundredths / 360000), uint8_t(hundredths / 6000 % 60),
            uint8_t(hundredths / 100 % 60), uint8_t(hundredths % 100)};
}

}  // namespace

Time TimeOfDay() {
    NoteInputQuery();
    if (TheMachine.clock.isVirtual) {
        return TimeFromMicros(VirtualStartMicros + TheMachine.clock.virtualMicros);
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // A leap second's 60 is capped at 59, and nanoseconds divided by ten million give hundredths
    // from 0 to 99.
    return {uint8_t(local.tm_hour), uint8_t(local.tm_min), uint8_t(std::min(local.tm_sec, 59)),
            uint8_t(now.tv_nsec / 10000000)};
}

namespace {

// Once set, EndProgram turns an exit code of 0 into 1.
bool ErrorReported = false;
// A message for standard error while a frontend draws on that terminal.
std::string HeldErrorMessage;

void WriteErrorMessage(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

void EndProgram(int exitCode) {
    NoteDeviceAccess();
    // The frontend's shutdown comes before the held message is written, so that the message
    // reaches a terminal the frontend has given back.
    StopProgram();
    if (ActiveFrontend().shutdown != nullptr) ActiveFrontend().shutdown();
    printer::Close();
    WriteErrorMessage(HeldErrorMessage);
    std::exit(ErrorReported && exitCode == 0 ? 1 : exitCode);
}

void ReportFatalError(std::string_view message) {
    ErrorReported = true;
    const std::string text = "kavelo: " + std::string(message) + "\n";
    if (ActiveFrontend().drawsOnTheTerminal) {
        HeldErrorMessage += text;
    } else {
        WriteErrorMessage(text);
    }
}

void EndProgramOnError(std::string_view message) {
    ReportFatalError(message);
    // The frontend holds the screen before the program ends, while the message is still shown.
    if (ActiveFrontend().holdFinalScreen != nullptr) ActiveFrontend().holdFinalScreen();
    EndProgram(1);
}

}  // namespace platform::dos
