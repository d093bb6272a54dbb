/*
 * Checks unpacking from both sides: streams written by hand or at random are compared with a plain
 * reference decoder, and the packer's output is restored to its input. Packed bytes go through a
 * helper that puts them in C:\in and unpacks to C:\out, after which the tests look at the result
 * code, the disk and the console text. Faults are armed just before the calls under test, so the
 * disk shows what a failure leaves behind. The tests at the end cover the .t files of tcrypt and
 * tdecrypt.
 */
#include <random>

#include "common/pack/buffers.h"
#include "common/pack/tpack.h"
#include "common/pack/unpack.h"
#include "common/script/commands.h"
#include "media/packer/packer.h"
#include "scripted_console.h"
#include "support/faults.h"
#include "support/hex.h"

namespace qv::test {
namespace {

using namespace common;
using testing::ElementsAre;
using testing::EndsWith;

struct packed_file : scripted_console {
    const machine& disk = this_machine();

    // Writes C:\in anew on each call, so a loop can go on after a case that consumed its source.
    // C:\out is not reset here; a test that relies on its earlier content must write it first.
    int unpack(std::string_view packed, bool consume = false) {
        disk.write("C:\\in", packed);
        return unpack_file("in", "out", consume);
    }
};

std::string bytes(const std::string& hex) {
    return std::string(bytes_text(from_hex(hex)));
}

// Two headers of 11 bytes each stand before the stream. The number at offset 2 is the distance to
// the S header, here 0x0b = 11, the bytes at 6 and 17 select the packing method, and the unpacked
// size is at offset 7. The cases for bad files patch these offsets by number.
std::string headers(std::uint32_t size) {
    return bytes("'F' 00 0b000000 02" + to_hex(bytes_of(le32(size))) +
                 " 'S' 00 00000000 02 00000000");
}

// The scheme at its plainest, with a real ring.
std::string decode_with_a_ring(byte_view stream) {
    // Output starts at ring position 4078, so a pair may refer to positions not yet written: those
    // below 4078 give spaces, the last 18 give zero bytes.
    std::string ring = std::string(4078, ' ') + std::string(18, '\0'), output;
    const auto put = [&](char c) { ring[(4078 + output.size()) % 4096] = c, output += c; };
    for (std::size_t at = 0; at < stream.size();) {
        const int flags = stream[at++];
        for (int item = 0; item < 8 && at < stream.size(); ++item) {
            // Flag bits are used from the lowest up. A clear bit takes two bytes: f1 ff is
            // position 0xff1 = 4081 and length 15 + 3 = 18. Copying byte by byte lets a pair read
            // what it has just written, and a pair cut off by the end of the stream adds nothing.
            if (flags >> item & 1)
                put(char(stream[at++]));
            else if ((at += 2) <= stream.size())
                for (int n = 0; n < (stream[at - 1] & 15) + 3; ++n)
                    put(ring[(stream[at - 2] + (stream[at - 1] >> 4) * 256 + n) % 4096]);
        }
    }
    return output;
}

TEST_F(packed_file, is_restored_with_its_date_and_consumed_on_request) {
    // Nine extra bytes follow the first header, so its distance is 0x14 = 11 + 9. Flags 06 mean
    // pair, literal, literal, pair: 3 spaces, then a and b at 4081 and 4082, then 18 bytes from
    // 4081, which makes 3 + 2 + 18 = 0x17 bytes.
    disk.write("C:\\in", bytes("'F' 00 14000000 02 17000000 'nine more' 'S' 00 00000000 02 00000000"
                               " 06 00 00 'ab' f1 ff"));
    const auto date = std::chrono::floor<std::chrono::hours>(last_write_time(disk.host("C:\\in"))) -
                      std::chrono::hours(99);
    last_write_time(disk.host("C:\\in"), date);
    EXPECT_EQ(script_cmd_unpack("", "in out -x"), 0);
    EXPECT_EQ(disk.read("C:\\out"), "   abababababababababab");
    EXPECT_TRUE(last_write_time(disk.host("C:\\out")) == date);
    EXPECT_THAT(disk.list("C:\\"), ElementsAre("out"));

    EXPECT_EQ(unpack(headers(0)), 0);
    EXPECT_EQ(disk.read("C:\\out"), "");
    EXPECT_EQ(shown(), "unpacking file out: 100% done...\nunpacking file out: 100% done...\n");
}

TEST_F(packed_file, decodes_any_stream_as_a_plain_ring_would) {
    std::mt19937 random(1);
    for (int round = 0; round < 80; ++round) {
        // Rounds 0 to 75 cover the empty stream and short ones that stop at any point of a group;
        // the last four are long enough to go round the ring many times.
        byte_vector stream(round < 76 ? round : 150'000 + round);
        // In even rounds the top three bits are set, which favours literals and sends pairs to
        // high positions, where the spaces meet the zeros and copies wrap from 4095 to 0.
        for (std::uint8_t& byte : stream)
            byte = std::uint8_t(round % 2 ? random() : random() | 0xE0);
        const std::string expected = decode_with_a_ring(stream);
        ASSERT_EQ(unpack(headers(expected.size()) + std::string(bytes_text(stream))), 0) << round;
        ASSERT_TRUE(disk.read("C:\\out") == expected) << round;
    }
}

TEST_F(packed_file, comes_back_from_the_packer) {
    const std::string program = read_host_file("/proc/self/exe").substr(0, 200'000);
    for (const std::string& plain :
         {program, std::string(9000, '\0'), std::string("  a"), std::string()}) {
        const std::string packed = media::pack(plain);
        ASSERT_EQ(unpack(packed), 0);
        EXPECT_TRUE(disk.read("C:\\out") == plain);
        // The 30 leaves room for the 22 header bytes, so the bound also holds for the empty input.
        EXPECT_LT(packed.size(), 30 + plain.size() * 2 / 3);
    }
}

TEST_F(packed_file, that_is_bad_leaves_the_target_as_it_was) {
    const auto with = [](std::size_t at, const std::string& text) {
        return headers(0).replace(at, text.size(), text);
    };
    const std::string header = "invalid header in in, cannot unpack!",
                      method = "unfamiliar packing method in in, cannot unpack!",
                      stream = "error while unpacking in!";
    // Cutting at 21 loses the last header byte. Three promised bytes with two literals is too
    // short a stream, and a million zeros, about 1.4 million bytes of output, is too long for a
    // promised 0.
    const std::tuple<std::string, int, std::string> cases[] = {
        {"", 1, header},
        {headers(0).substr(0, 21), 1, header},
        {with(0, "G"), 1, header},
        {with(11, "T"), 1, header},
        {with(2, "\x0a"), 1, header},
        {with(2, "\xff\xff\xff\xff"), 1, header},
        {with(6, "\1"), 1, method},
        {with(17, "\1"), 1, method},
        {headers(3) + bytes("ff 'ab'"), 3, stream},
        {headers(0xFFFFFFFF), 3, stream},
        {headers(0) + std::string(1'000'000, '\0'), 3, stream},
    };
    disk.write("C:\\out", "old");
    arm({.among = writes});
    // The source must remain although consumption is requested, and the listing would also reveal
    // a leftover temporary file.
    for (const auto& [packed, result, message] : cases) {
        EXPECT_EQ(unpack(packed, true), result) << message;
        EXPECT_THAT(shown(), EndsWith("ERROR: unpack: " + message + "\n\n"));
        EXPECT_EQ(disk.read("C:\\out"), "old");
        EXPECT_THAT(disk.list("C:\\"), ElementsAre("in", "out"));
    }
    EXPECT_LT(operations_counted(), 3) << "a stream is given up once it is too long";
    EXPECT_EQ(unpack_file("in", "in", true), 3);
    EXPECT_EQ(shown(), "ERROR: unpack: cannot open targetfile in.\n\n");
}

TEST_F(packed_file, keeps_its_source_after_any_failed_write) {
    const std::string plain(200'000, 'x');
    const std::string packed = media::pack(plain);
    int at = 1;
    // Fails the first operation, then the second and so on, until a run ends before its fault is
    // reached; that run is the one that succeeds.
    for (;; ++at) {
        disk.write("C:\\out", "old");
        arm({fault_kind::fail, at});
        const int result = unpack(packed, true);
        if (!disarm())
            break;
        ASSERT_EQ(result, 3) << at;
        // The target is either the old file or the complete new one, not a part. Even when the new
        // one is in place, a later failure must return 3 and keep the source.
        ASSERT_TRUE(disk.read("C:\\out") == "old" || disk.read("C:\\out") == plain);
        ASSERT_THAT(disk.list("C:\\"), ElementsAre("in", "out"));
    }
    EXPECT_GT(at, 5);
    EXPECT_THAT(disk.list("C:\\"), ElementsAre("out"));
}

TEST_F(packed_file, gets_repeated_bytes_across_the_writers_buffer) {
    platform::file target;
    ASSERT_EQ(target.open(
                  "out", {.access = platform::rights::write, .create = platform::creation::always}),
              0);
    unpack_writer writer(target);
    EXPECT_EQ(unpack_write_byte(writer, 'x', 100'000) | unpack_write_byte(writer, 0, 0), 0);
    EXPECT_TRUE(disk.read("C:\\out") == std::string(100'000, 'x'));
}

using t_file = packed_file;

TEST_F(t_file, is_packed_and_restored_whatever_its_name) {
    const std::string plain = std::string(140'000, 'p') + '\x1a';
    disk.write("C:\\a+b &c", plain);
    EXPECT_EQ(script_cmd_tcrypt("", "\"a+b &c\""), 0);
    EXPECT_EQ(disk.read("C:\\a+b &c.t").find('p'), std::string::npos);
    disk.write("C:\\a+b &c", "old");
    // The first round restores the file and removes the .t file. The second finds nothing, which
    // is still a success and prints no message.
    for (int round = 0; round < 2; ++round)
        EXPECT_EQ(script_cmd_tdecrypt("", "tdecrypt \"a+b &c.t\""), 0);
    EXPECT_TRUE(disk.read("C:\\a+b &c") == plain);
    EXPECT_THAT(disk.list("C:\\"), ElementsAre("a+b &c"));
    EXPECT_EQ(shown(), "tcrypt: File a+b &c packed to file a+b &c.t.\nFile a+b &c.t unpacked.\n");
}

TEST_F(t_file, outlives_every_failure) {
    disk.write("C:\\f.t", "content");
    EXPECT_EQ(tcrypt("none", "", true, true), 1);
    EXPECT_EQ(tcrypt("f.t", "g", true, true), 1);
    EXPECT_EQ(tcrypt("f.t", "none\\g.t", true, false), 1);
    EXPECT_EQ(tdecrypt("f", "", true, true, true), 1);
    EXPECT_EQ(tdecrypt("none.t", "", true, true, true), 1);
    arm({fault_kind::disk_full, 1});
    EXPECT_EQ(tdecrypt("f.t", "", true, true, true), 1);
    disarm();
    EXPECT_EQ(shown(), "tcrypt: Failed to open file none.\n"
                       "tcrypt: Filename g is illegal, must have .t at the end.\n"
                       "tcrypt: Packing of file f.t failed.\n"
                       "tdecrypt: File name f is invalid, should have .t in the end.\n"
                       "tdecrypt: Failed to open file none.\n"
                       "tdecrypt: Unpacking of file f.t failed.\n");
    // The target is the source itself in other letter case. That counts as success and must not
    // remove the file.
    EXPECT_EQ(tdecrypt("f.t", "C:\\F.T", false, true, true), 0);
    EXPECT_THAT(disk.list("C:\\"), ElementsAre("f.t"));
}

}  // namespace
}  // namespace qv::test
