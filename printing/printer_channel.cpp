#include <charconv>
#include <span>

#include "machine/dos.h"
#include "printing/printing.h"

namespace printing {

platform::dos::Handle PrinterChannel = platform::dos::NoHandle;

namespace {

constexpr uint16_t RawMode = 0x20;

// Red, green and blue parameters, then the palette index they are given to.
constexpr std::string_view PaperWhiteAsIndex0 = "\x1b*v90A\x1b*v88B\x1b*v85C\x1b*v0I";
constexpr std::string_view BlackAsIndex7 = "\x1b*v4A\x1b*v4B\x1b*v6C\x1b*v7I";

}  // namespace

void OpenPrinterChannel() {
    PrinterChannel = platform::dos::Create("LPT1");
    // Raw mode: bytes reach the device untranslated. The outcome is not examined.
    const uint16_t info = platform::dos::GetDeviceInfo(PrinterChannel);
    platform::dos::SetDeviceInfo(PrinterChannel, static_cast<uint16_t>((info | RawMode) & 0x00FF));
}

void SendPaintJetDefaults() {
    PrinterWriteString(PaperWhiteAsIndex0);
    PrinterWriteString(BlackAsIndex7);
}

void PrinterWriteString(std::string_view text) {
    platform::dos::Write(PrinterChannel,
                         {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

void PrinterWriteNumber(int number) {
    char digits[12];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    PrinterWriteString({digits, static_cast<size_t>(result.ptr - digits)});
}

void PrinterWriteByte(uint8_t byte) {
    platform::dos::Write(PrinterChannel, {&byte, 1});
}

}  // namespace printing
