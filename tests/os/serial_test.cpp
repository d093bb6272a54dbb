/*
 * Tests the serial port calls over a pseudo-terminal: the fixture configures its far end as COM1,
 * opens it through `COM_open`, and plays the remote device with `send` and `receive`. Each test
 * therefore sees both what the port delivers and what it puts on the line. The last test hands the
 * open port to a program started in kermit's place.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>

#include <quillmarsh/os.h>

#include "platform/host.h"
#include "support/machine.h"

using namespace qv;
using test::this_machine;

namespace {

// COM1 is a pseudo-terminal, and the test is at its other end.
class serial : public testing::Test {
protected:
    void SetUp() override {
        // The other end cannot be opened until it is unlocked, so this comes before `COM_open`.
        ASSERT_EQ(::unlockpt(peer.get()), 0);
        this_machine().configure("devices", "COM1", ::ptsname(peer.get()));
        ASSERT_EQ(COM_open("com1", 9600, 7, COM_PARITY_NONE, 2, COM_HANDSHAKE_RTS_CTS, &port),
                  OS_OK);
    }

    void send(std::string_view text) {
        ASSERT_EQ(::write(peer.get(), text.data(), text.size()), ssize_t(text.size()));
    }

    std::string receive(std::size_t count) {
        std::string text;
        // Reads single bytes so that nothing beyond `count` is consumed; a closed line ends it
        // early.
        for (char c; text.size() < count && ::read(peer.get(), &c, 1) == 1;)
            text += c;
        return text;
    }

    platform::descriptor peer{::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)};
    os_handle port;
};

TEST_F(serial, a_port_has_one_holder_and_carries_bytes_until_the_line_drops) {
    os_handle second;
    EXPECT_EQ(COM_open("COM1", 9600, 8, 0, 1, 0, &second), OS_ERR_ACCESS_DENIED);
    EXPECT_EQ(COM_open("COM2", 9600, 8, 0, 1, 0, &second), OS_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(second, OS_NO_HANDLE);
    termios host;
    ::tcgetattr(peer.get(), &host);
    // Both ends share one set of terminal settings, so those made by `COM_open` can be read here.
    EXPECT_EQ(host.c_cflag & (CSTOPB | CRTSCTS), tcflag_t{CSTOPB | CRTSCTS});

    char byte;
    uint32_t done;
    EXPECT_EQ(COM_puts(port, "a\nb"), 3);
    EXPECT_EQ(receive(3), "a\nb");
    send("\x03yz");
    EXPECT_EQ(COM_read(port, &byte, 1, &done), OS_OK);
    EXPECT_EQ(byte, '\x03');
    // Two bytes are waiting, "yz", yet the answer is 1: it tells whether there is input, not how
    // much.
    EXPECT_EQ(COM_check_inqueue(port), 1);
    EXPECT_EQ(COM_flush_inqueue(port), OS_OK);
    EXPECT_EQ(COM_check_inqueue(port), 0);

    EXPECT_EQ(COM_check_line(port), 1);
    peer.close();
    EXPECT_EQ(COM_check_line(port), 0);
    EXPECT_EQ(COM_read(port, &byte, 1, &done), OS_FAILED);
    EXPECT_EQ(COM_puts(port, "x"), -1);
    EXPECT_EQ(COM_close(port), OS_OK);
}

TEST_F(serial, lines_are_edited_and_bounded) {
    char line[4];
    // Backspace on an empty line beeps, \x7f erases the b, \n is refused with a beep, and e beeps
    // because three characters and the terminator fill the buffer. The \r ends the line, leaving
    // "acd".
    send("\bab\x7f\ncde\r");
    EXPECT_EQ(COM_gets(port, line, sizeof line, true), 3);
    EXPECT_STREQ(line, "acd");
    EXPECT_EQ(receive(10), "\aab\b \b\acd\a");
}

TEST_F(serial, kermit_gets_its_command_line_and_the_port) {
    this_machine().copy_in(test::built("tests/os/sample_program"), R"(C:\k\kermit.exe)");
    EXPECT_EQ(COM_send_file(port, "", R"(k\)"), 2);
    EXPECT_EQ(COM_receive_file(port, std::string(37, 'x').c_str(), R"(k\)"), OS_ERR_PATH_TOO_LONG);
    // The 3 is the sample program's exit code. The report has no entry after -u, since the program
    // writes a K to that descriptor instead, which proves that it inherited the port.
    ASSERT_EQ(COM_receive_file(port, "my file", R"(k\)"), 3);
    EXPECT_EQ(this_machine().read(R"(C:\report.txt)"),
              R"(C:\k\||-e|1000|-u|-b|9600|-p|n|-q|-i|-ra|my file|)");
    EXPECT_EQ(receive(1), "K");
}

}  // namespace
