// Conversations between two processes through the NB plug-in, over both kinds of socket.
#include <gmock/gmock.h>
#include <unistd.h>

#include <quillmarsh/appc.h>
#include <quillmarsh/tp.h>

#include "base/bytes.h"
#include "base/text.h"
#include "platform/clock.h"
#include "platform/rycrt.h"
#include "support/network.h"
#include "support/process.h"

namespace qv {
namespace {

using testing::Pair;

constexpr std::int32_t service = 2;
constexpr std::int32_t patient_service = 1;  // its receives have no time-out

// The content follows from the length alone, so a receiver can rebuild what it should have got.
// The first two bytes are the length, high byte first, which makes 2 the shortest record. For
// length 10 the record starts 00 0a, and byte 2 is 2 * 7 + 10 = 24.
byte_vector record_of(std::size_t length) {
    byte_vector record(length);
    for (std::size_t at = 0; at < length; ++at)
        record[at] = std::uint8_t(at * 7 + length);
    copy_bytes(record.data(), bytes_of(be16(std::uint16_t(length))));
    return record;
}

struct conversation {
    static conversation accepted(std::int32_t argument = service) {
        conversation made;
        EXPECT_EQ(APPC_wait_attach(0, argument, 0, &made.id, &made.result, &made.detail), SES_OK);
        return made;
    }

    // These wait for as long as the server may need to start.
    static conversation called(std::int32_t argument = service) {
        // The call is repeated only while the partner is unreachable; another failure ends the
        // loop and shows in the check below. The lower-case name also has to find the machine
        // SERVER2.
        conversation made;
        test::eventually([&] {
            return APPC_allocate(0, "server2", argument, 0, &made.id, &made.result, &made.detail) !=
                   SES_UNREACHABLE;
        });
        EXPECT_EQ(made.result, SES_OK);
        return made;
    }

    // Goes to the session layer directly, where flags, unit class and window can be chosen. The
    // result is only returned; the member `result` keeps its old value.
    int negotiate(int flags, int unit_class, int window) {
        return SES_allocate(flags, 1, "Server2", service, 0, unit_class, window, 100000, 0, 0, 1,
                            "text", &id, &detail);
    }

    // With `last` set, the turn to send passes to the partner along with the record.
    int send(std::size_t length, bool last = false) {
        return APPC_send_data(id, record_of(length).data(), int(length), last, &result, &detail);
    }

    // The length of the record that came intact, 0 for the turn, or minus the result.
    int receive() {
        // The buffer has room for the longest record. Zero can stand for the turn because no
        // record is shorter than 2, and failures come out negative, so callers can loop on the
        // sign.
        byte_vector buffer(SES_MAX_RECORD_LENGTH);
        std::int32_t length = SES_MAX_RECORD_LENGTH, what = 0;
        if (APPC_receive_and_wait(id, buffer.data(), &length, &what, &result, &detail) != SES_OK)
            return -result;
        if (what == SES_RECEIVED_TURN)
            return 0;
        buffer.resize(length);
        EXPECT_EQ(buffer, record_of(length));
        return length;
    }

    int send_error() { return APPC_send_error(id, &result, &detail); }
    int end(int type) { return APPC_deallocate(id, type, &result, &detail); }

    std::int32_t id = -1, result = -1, detail = 0;
};

// Answers each turn of records with the last of them, until the caller ends.
void echo() {
    // For the records 10 and 20 and then the turn, the answer is 20 with the turn given back. A
    // negative value ends the loop, and the check after it tells a normal end from a failure.
    auto caller = conversation::accepted();
    for (int last = 0, length = 0; (length = caller.receive()) >= 0; last = length)
        if (length == 0)
            caller.send(last, true);
    EXPECT_EQ(caller.result, SES_ENDED_NORMALLY);
}

enum class medium { local, tcp };

// Each test runs over both media. This process is the calling machine, and `serve` starts the
// partner as a process on the machine SERVER2.
class network : public testing::TestWithParam<medium> {
protected:
    network() {
        test::speed_up_clock(20);
        test::put_on_network();
        test::put_on_network(server);
        // These 120 characters alone exceed the 108 bytes that a local socket address holds for
        // its path on Linux, so the plug-in has to cope with a long folder.
        const auto folder = test::scratch_folder() / std::string(120, 'f');
        test::this_machine().configure("network", "folder", folder.string());
        // Over TCP the two machines get different folders, so they cannot meet through a local
        // socket and the test would notice if TCP were not used.
        server.configure("network", "folder",
                         folder.string() + (GetParam() == medium::tcp ? "2" : ""));
        if (GetParam() == medium::tcp) {
            // A loopback address of this test's own.
            const int pid = getpid();
            // The process id is spread over the last three parts, so tests running side by side do
            // not share an address. Process 70000 gives 2, 17 and 112: 1 + 1, then 273 & 255, then
            // the low byte.
            const auto address =
                format("127.%d.%d.%d:17000", 1 + (pid >> 16), pid >> 8 & 255, pid & 255);
            server.configure("network", "listen", address);
            test::this_machine().configure("network", "partner.SERVER2", address);
        }
    }

    // Whatever a test did, even with a killed partner, it must have given back its buffers and
    // connections by now.
    ~network() override { EXPECT_EQ(APPC_get_used_buffers() + TP_get_used_connections(), 0); }

    template <typename Body>
    test::process serve(Body body, std::vector<std::string> environment = {}) {
        return test::process({.on = &server, .environment = environment}, body);
    }

    // Initialized before the constructor's body runs, which already configures it.
    const test::machine server = test::new_machine("SERVER2");
};

INSTANTIATE_TEST_SUITE_P(over, network, testing::Values(medium::local, medium::tcp),
                         [](auto& kind) {
                             return kind.param == medium::local ? "local_sockets" : "tcp";
                         });

TEST_P(network, carries_records_of_every_length_in_every_unit_class) {
    // One echo for each unit class, as each class takes a conversation of its own.
    auto partner = serve([] { echo(), echo(), echo(); });
    for (int unit_class = 1; unit_class <= 3; ++unit_class) {
        conversation to;
        ASSERT_EQ(to.negotiate(0, unit_class, 3), SES_OK);
        for (int length = 2; length <= SES_MAX_RECORD_LENGTH; ++length) {
            // The turn goes with the lengths around each cut between units.
            const bool last = (length + 3) % 1032 < 6 || (length + 3) % 2056 < 6 || length > 4099;
            // Around the first cut, lengths 1029 to 1034 pass the turn, because (length + 3) %
            // 1032 runs from 0 to 5 there. Lengths in between are only sent, which saves a round
            // trip for each; above 4099 each one is answered.
            ASSERT_EQ(to.send(length, last), SES_OK);
            if (last) {
                ASSERT_EQ(to.receive(), length);
                // The echo comes with the turn, which is reported by a receive of its own.
                ASSERT_EQ(to.receive(), 0);
            }
        }
        to.end(SES_END_NORMAL);
    }
    EXPECT_EQ(partner.wait(), 0);
}

TEST_P(network, negotiates_or_refuses) {
    auto partner = serve([] {
        // The caller asks for 0x11 each time. Against 0x13 both bits remain, against 0x02 none
        // does and the bind gives 12, and against 0x01 only bit 1 remains: the bind succeeds here,
        // yet the caller is still refused.
        for (const int own_flags : {0x13, 0x02, 0x01}) {
            std::int32_t id = 0, flags = 0, detail = 0;
            char text[256] = {};
            ASSERT_EQ(SES_wait_attach(1, service, 0, 0, 0, &id, &detail), SES_OK);
            const int result = SES_bind_attach(own_flags, id, 2, 4, &flags, nullptr, text, &detail);
            test::tell_parent(format("%d %x %s", result, flags, text));
        }
    });
    conversation to;
    ASSERT_EQ(to.negotiate(0x11, 3, 9), SES_OK);
    std::int32_t info[6];
    SES_get_session_info(to.id, info, info + 1, info + 2, info + 3, info + 4, info + 5);
    // The second and third values are the server's 2 and 4, not the 3 and 9 that the caller asked
    // for.
    EXPECT_THAT(info, testing::ElementsAre(4, 2, 4, 0x11, 0, 0));
    EXPECT_EQ(partner.receive(), "0 11 text");
    to.end(SES_END_ABNORMAL);

    EXPECT_EQ(to.negotiate(0x11, 3, 9), SES_REFUSED);
    EXPECT_EQ(partner.receive(), "12 0 ");
    EXPECT_EQ(to.negotiate(0x11, 3, 9), SES_REFUSED);
    EXPECT_EQ(partner.receive(), "0 1 text");
}

TEST_P(network, reports_errors_from_both_sides) {
    auto partner = serve([] {
        auto caller = conversation::accepted();
        EXPECT_EQ(caller.receive(), 10);
        EXPECT_EQ(caller.receive(), -SES_ERROR_FROM_SENDER);
        // One round for each of the two ways of dropping records that the caller provokes below.
        // The next record seen after each error is 30, so nothing that was dropped comes through.
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(caller.send_error(), SES_OK);
            caller.send(20, true);
            EXPECT_EQ(caller.receive(), 30);
        }
        EXPECT_EQ(caller.receive(), -SES_ENDED_ABNORMALLY);
        EXPECT_EQ(APPC_get_used_buffers(), 0);
    });
    conversation to;
    ASSERT_EQ(to.negotiate(0, 1, -1), SES_OK);
    to.send(10);
    EXPECT_EQ(to.send_error(), SES_OK);

    // The partner drops records up to a confirmation request, and then up to an end of turn that
    // is cut in two.
    int accepted = 0;
    // Nobody reads these, so sends go on until the partner's error comes back: 11 are accepted and
    // the twelfth reports it.
    while (to.send(4104) == SES_OK)
        ++accepted;
    EXPECT_THAT(std::pair(to.result, accepted), Pair(SES_ERROR_FROM_RECEIVER, 11));
    EXPECT_EQ(to.receive(), 20);
    EXPECT_EQ(to.receive(), 0);
    to.send(30);
    // With its overhead this record just passes the end of a unit, so the end of turn lies in the
    // second piece while the partner is already dropping.
    to.send(1031, true);
    EXPECT_EQ(to.receive(), -SES_ERROR_FROM_RECEIVER);
    EXPECT_EQ(to.receive(), 20);
    EXPECT_EQ(to.receive(), 0);
    to.send(30);
    to.end(SES_END_ABNORMAL);
    EXPECT_EQ(partner.wait(), 0);
}

TEST_P(network, notices_a_partner_killed_in_mid_record_and_lets_its_name_be_taken) {
    auto doomed = serve([] {
        auto caller = conversation::accepted();
        caller.receive();
        std::int32_t count = 0;
        // Sent beneath the record layer on the process's connection 0, so the caller holds a piece
        // whose rest never comes.
        TP_send(0, "\x27\xd0 the first of two pieces", 20, &count, &caller.detail);
        test::tell_parent("sent");
        // Keeps the process alive, and its name taken, until it is killed.
        test::hear_parent();
    });
    auto to = conversation::called();
    to.send(2, true);
    ASSERT_EQ(doomed.receive(), "sent");

    // A second server on the same machine asks for the name that the first still holds. The attach
    // result becomes the exit code, which is checked before the kill frees the name.
    auto rival = serve([] {
        conversation none;
        return APPC_wait_attach(0, service, 0, &none.id, &none.result, &none.detail);
    });
    EXPECT_EQ(rival.wait(), SES_NO_SESSION);

    doomed.kill();
    EXPECT_EQ(to.receive(), -SES_FAILED);
    EXPECT_EQ(to.detail, SES_DETAIL_CONNECTION_GONE);

    // The name can be taken again at once. A call that is ended straight away is enough to let
    // echo return.
    auto heir = serve([] { echo(); });
    conversation::called().end(SES_END_NORMAL);
    EXPECT_EQ(heir.wait(), 0);
}

TEST_P(network, times_out_where_there_is_a_limit) {
    auto partner = serve(
        [] {
            // A confirmation that takes long does not trouble a conversation without a limit.
            auto caller = conversation::accepted(patient_service);
            // The caller starts by receiving, which hands over the turn without a record.
            EXPECT_EQ(caller.receive(), 0);
            for (int n = 0; n < 12; ++n)
                EXPECT_EQ(caller.send(2), SES_OK);
            caller.end(SES_END_NORMAL);

            // By this clock a busy caller may be too slow even to connect.
            const auto start = rytime();
            // The time-out may strike in the attach or in the receive after it. Both leave the
            // same pair in `caller`, so one check serves for either.
            if (APPC_wait_attach(0, service, 0, &caller.id, &caller.result, &caller.detail) == 0)
                caller.receive();
            EXPECT_THAT(std::pair(caller.result, caller.detail), Pair(4, TP_DETAIL_TIMED_OUT));
            EXPECT_GE(rytime() - start, 480u);
            // Nobody calls service 3, so this wait runs out in the ordinary way.
            EXPECT_EQ(APPC_wait_attach(0, 3, 2, &caller.id, &caller.result, &caller.detail),
                      SES_NO_CALLER);
        },
        {"QV_CLOCK_RATE=1000"});
    auto to = conversation::called(patient_service);
    EXPECT_EQ(to.receive(), 2);
    platform::sleep(std::chrono::seconds(12));
    // Takes the other 11 of the 12 records; the end of the conversation is negative and stops the
    // loop.
    while (to.receive() > 0) {
    }
    EXPECT_EQ(to.result, SES_ENDED_NORMALLY);

    // Connects and then stays silent, to let the server's receive run into its limit. The result
    // is not checked, since the connect itself may come too late.
    to.negotiate(0, 3, 10);
    EXPECT_EQ(partner.wait(), 0);
    to.end(SES_END_ABNORMAL);
}

TEST_P(network, lets_a_caller_wait_its_turn) {
    auto partner = serve([] { echo(), echo(); });
    auto first = conversation::called();
    std::int32_t hint = 0, second = 0, count = 0, detail = 0;
    // The connect and both sends succeed while the server is still busy with the first
    // conversation; what was sent waits until the second echo accepts.
    ASSERT_EQ(TP_connect(1, "SERVER2", service, 0, 0, 0, 0, &hint, &second, &detail), TP_OK);
    TP_send(second, "\x02\x05", 2, &count, &detail);
    TP_send(second, "\xa0\x00", 2, &count, &detail);
    first.end(SES_END_NORMAL);

    // The rest of a message is left for the next receive.
    char answer[10];
    TP_receive(second, answer, 4, &count, &detail);
    TP_receive(second, answer + 4, 6, &count, &detail);
    // `count` is that of the second receive: 4 bytes came first, then the remaining 2, although 6
    // were asked for.
    EXPECT_EQ(std::string(answer, 4 + count), std::string("\x00\x03\x01\x04\x02\x05", 6));
    TP_close(second, &detail);
    EXPECT_EQ(partner.wait(), 0);
}

TEST_P(network, reaches_nobody_by_a_wrong_name) {
    conversation to;
    EXPECT_EQ(APPC_allocate(0, "SERVER2", service, 0, &to.id, &to.result, &to.detail), 1);
    EXPECT_EQ(to.detail, OS_ERR_NETWORK_PATH);
    // Path separators and an overlong name are refused as invalid, with result 2, not as a partner
    // that cannot be found, with result 1.
    for (const std::string& name : {std::string("../x"), {"a\\b"}, std::string(200, 'n')}) {
        EXPECT_EQ(APPC_allocate(0, name.c_str(), service, 0, &to.id, &to.result, &to.detail), 2);
        EXPECT_EQ(to.detail, OS_ERR_INVALID_NAME);
    }
}

}  // namespace
}  // namespace qv
