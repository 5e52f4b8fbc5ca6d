// The printer channel: the start-up palette every run sends to the printer,
// and bytes that reach the device as they are.
#include <gtest/gtest.h>

#include <string>

#include "machine/printer.h"
#include "printing/printing.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace printing;

TEST(PrinterChannel, EveryStartSendsTheTwoDefaults) {
    test_support::StartHeadless();
    // Clears the captured output first, so the comparison below sees only the bytes this test
    // sends.
    platform::printer::ForgetWritten();
    OpenPrinterChannel();
    SendPaintJetDefaults();
    const auto& sent = platform::printer::Written();
    const std::string expected =
        "\x1b*v90A\x1b*v88B\x1b*v85C\x1b*v0I"
        "\x1b*v4A\x1b*v4B\x1b*v6C\x1b*v7I";
    // Pins the literal at 43 bytes, 23 from the first piece and 20 from the second, since a C++
    // hex escape runs on through every hex digit that follows it.
    EXPECT_EQ(expected.size(), 43u);
    EXPECT_EQ(std::string(sent.begin(), sent.end()), expected);
}

TEST(PrinterChannel, BytesReachTheDeviceUnchanged) {
    test_support::StartHeadless();
    platform::printer::ForgetWritten();
    OpenPrinterChannel();
    for (uint8_t byte : {26, 13, 10, 0, 255}) PrinterWriteByte(byte);
    PrinterWriteNumber(0);
    PrinterWriteNumber(640);
    const auto& sent = platform::printer::Written();
    // The length 9 is passed because the NUL would end a plain C string there: five raw bytes,
    // then the digits of 0 and 640 with no separator between them.
    EXPECT_EQ(std::string(sent.begin(), sent.end()), std::string("\x1a\r\n\0\xff"
                                                                 "0640",
                                                                 9));
}

}  // namespace
