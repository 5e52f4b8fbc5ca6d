// The printer device never makes the program wait on a printer that is not
// there, and never loses bytes in silence: a FIFO without a reader is opened
// later, a busy device is waited for until Esc, and what did not arrive is
// counted for the box after the print.
#include "machine/printer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "machine/frontend.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/settings.h"
#include "tests/support/run_program.h"

namespace platform::printer {
namespace {

class PrinterTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = TheSettings;
        std::signal(SIGPIPE, SIG_IGN);  // as the program has it: a lost reader is reported
        ResetMachine();
        InstallFrontend(Frontend{});
        fifo = (dir.path() / "printer").string();
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        TheSettings.printer = fifo;
    }
    void TearDown() override {
        Close();
        TheSettings = saved;
    }
    static std::vector<uint8_t> Bytes(std::size_t count) {
        return std::vector<uint8_t>(count, 'x');
    }
    int OpenReader() { return ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }

    Settings saved;
    test_support::TempDir dir;
    std::string fifo;
};

TEST_F(PrinterTest, AFifoWithoutAReaderIsOpenedAtTheNextPrint) {
    Open();  // returns at once
    BeginPrint();
    Write(Bytes(10));
    EXPECT_EQ(LostBytes(), 10u);

    const int reader = OpenReader();
    ASSERT_GE(reader, 0);
    BeginPrint();
    EXPECT_EQ(LostBytes(), 0u);
    Write(Bytes(10));
    EXPECT_EQ(LostBytes(), 0u);
    char got[16];
    EXPECT_EQ(::read(reader, got, sizeof got), 10);
    ::close(reader);
}

TEST_F(PrinterTest, AReaderThatGoesAwayLosesTheRestOfThePrint) {
    const int reader = OpenReader();
    ASSERT_GE(reader, 0);
    Open();
    BeginPrint();
    ::close(reader);
    Write(Bytes(7));
    Write(Bytes(5));
    EXPECT_EQ(LostBytes(), 12u);
}

// A reader that does not read: the pipe fills and the write waits, polling,
// until an Esc arrives; the print's remaining bytes are then given up, not lost.
TEST_F(PrinterTest, EscStopsTheWaitForABusyDevice) {
    const int reader = OpenReader();
    ASSERT_GE(reader, 0);
    Open();
    BeginPrint();
    keyboard::PushKey(27, 1);
    Write(Bytes(1 << 20));  // far more than a pipe holds
    Write(Bytes(100));
    EXPECT_EQ(LostBytes(), 0u);
    EXPECT_FALSE(keyboard::QueueEmpty());  // the Esc is left for the print to see
    ::close(reader);
}

TEST_F(PrinterTest, TheCopyForTheDumpIsKeptOnlyWhenAsked) {
    ForgetWritten();
    KeepWritten(false);
    Write(Bytes(3));
    EXPECT_TRUE(Written().empty());
    KeepWritten(true);
    Write(Bytes(3));
    EXPECT_EQ(Written().size(), 3u);
    ForgetWritten();
}

}  // namespace
}  // namespace platform::printer
