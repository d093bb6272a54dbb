/*
 * Drives the TP_ calls against a scripted transport and checks the result, the detail code and the
 * calls that the script recorded. Tests shape the input through ry.ini and the script's fields,
 * then load with TP_init or let the first call that needs a transport do it. TP_term has to drop
 * the last load before a changed ini file or changed script flags take effect. The connection
 * number and detail code sit in the fixture, so each connect replaces the number that later calls
 * use.
 */
#include <gmock/gmock.h>

#include <quillmarsh/tp.h>

#include "base/text.h"
#include "platform/rycrt.h"
#include "support/network.h"
#include "support/scripted_transport.h"

namespace qv {
namespace {

using testing::ElementsAre;
using testing::Pair;

class transports : public testing::Test {
protected:
    static std::string registered() {
        // Being static, the list needs no capture, so the lambda can still convert to a plain
        // function pointer; it also keeps its text between calls, hence the clear.
        static std::string list;
        list.clear();
        std::int32_t ignored = 0;
        TP_enum_transports([](int32_t number, const char* name, int32_t,
                              uint32_t) { list += format("%d=%s ", number, name); },
                           &ignored);
        return list;
    }

    void write_ini(std::string_view text) { test::this_machine().write("C:\\ry.ini", text); }

    std::pair<int, int> connect(int transport, const char* partner, int retry = 0,
                                int timeout = 0) {
        std::int32_t hint = 0;
        const int result =
            TP_connect(transport, partner, 5, 0, retry, timeout, 0, &hint, &connection, &detail);
        return {result, detail};
    }

    std::pair<int, int> receive(std::int32_t from) {
        char buffer[8];
        std::int32_t received = 0;
        const int result = TP_receive(from, buffer, sizeof buffer, &received, &detail);
        return {result, detail};
    }

    // A reference to a script that lives outside the fixture, so changes made here are what the
    // transport sees.
    test::transport_script& script = test::scripted_transport();
    // The 99s are start values that differ from the expected ones, so a check for 0 or -1 proves
    // that the call wrote its output.
    std::int32_t detail = 99, number = 99, connection = 99, count = 0;
};

TEST_F(transports, are_read_from_their_section_only) {
    // The section name matches in lower case, indented and with text after it. Entry 9 stands
    // before the section and entry 8 in another one, so neither is registered. The 0x1A cuts entry
    // 0 short: its option c never reaches the transport, which records "-".
    write_ini("9=TST\r\n  [transport] x\r\n; note\r\n\r\n 7 = tst , a, b \r\n0=TST\x1a,c\r\n"
              "[OTHER]\r\n8=TST\r\n");
    ASSERT_EQ(TP_init(nullptr, &detail, &number), TP_OK);
    EXPECT_THAT(std::pair(detail, number), Pair(0, -1));
    EXPECT_EQ(registered(), "7=TST 0=TST ");

    // Only the first entry of a library tells its address.
    char address[20] = "?";
    EXPECT_EQ(TP_get_address(7, address, sizeof address, &detail), TP_OK);
    EXPECT_STREQ(address, "script:8");
    EXPECT_EQ(TP_get_address(0, address, sizeof address, &detail), TP_OK);
    EXPECT_STREQ(address, "");

    TP_term();
    EXPECT_THAT(script.calls,
                ElementsAre("register 8 a, b", "register 1 -", "terminate 8", "terminate 1"));
}

TEST_F(transports, a_bad_line_is_reported_or_skipped) {
    // With these copies in place, BARE and /X cannot fail merely because a file is missing, as
    // NONE does.
    test::this_machine().copy_in(test::built("tests/support/ryttst.dll"), "C:\\QV\\RYTBARE.DLL");
    test::this_machine().copy_in(test::built("tests/support/ryttst.dll"), "C:\\QV\\RYT\\X.DLL");
    // The bad line always stands between two good ones. Most failures give result 1 and a detail
    // code, but a transport that refuses its own registration has its result, 77, passed through
    // with detail 0.
    const struct {
        std::string line;
        int result, detail, number;
    } cases[] = {
        {"2 TST", 1, -5, 2},
        {"-2=TST", 1, -2, -2},
        {"1=TST", 1, -2, 1},
        {"2=TSTTST", 1, -4, 2},
        {"2=TST," + std::string(181, 'o'), 1, -5, 2},
        {"2=NONE", 1, OS_ERR_LIBRARY_NOT_FOUND, 2},
        {"2=BARE", 1, -7, 2},
        {"2=/X", 1, OS_ERR_INVALID_NAME, 2},
        {"2=TST,fail", 77, 0, 2},
    };
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.line);
        write_ini("[TRANSPORT]\n1=TST\n" + bad.line + "\n3=TST\n");
        detail = 0;
        EXPECT_EQ(TP_init("ry.ini", &detail, &number), bad.result);
        EXPECT_THAT(std::pair(detail, number), Pair(bad.detail, bad.number));
        EXPECT_EQ(script.calls.back(), "terminate 2");
        // Without a place for the number, the same bad line is skipped and entries 1 and 3 load.
        // No TP_term is needed in between, since the failed load has already ended with a
        // terminate call.
        EXPECT_EQ(TP_init("ry.ini", &detail, nullptr), TP_OK);
        EXPECT_EQ(registered(), "1=TST 3=TST ");
        TP_term();
    }

    std::string many = "[TRANSPORT]\n";
    // This writes 129 entries: 0 to 127 are accepted and 128 is the one reported.
    for (int n = 0; n <= 128; ++n)
        many += format("%d=TST\n", n);
    write_ini(many);
    EXPECT_EQ(TP_init("", &detail, &number), TP_SETUP_FAILED);
    EXPECT_THAT(std::pair(detail, number), Pair(-3, 128));
}

TEST_F(transports, default_to_nb) {
    test::put_on_network();
    std::filesystem::remove(test::this_machine().host("C:\\ry.ini"));
    // A missing file is reported even without a place for the number, yet NB is still registered
    // as transport 1. A file that merely lacks the section gives the same default with TP_OK.
    EXPECT_EQ(TP_init(nullptr, &detail, nullptr), TP_SETUP_FAILED);
    EXPECT_EQ(detail, TP_DETAIL_NO_FILE);
    EXPECT_EQ(registered(), "1=NB ");
    char address[20];
    EXPECT_EQ(TP_get_address(1, address, sizeof address, &detail), TP_OK);
    EXPECT_STREQ(address, "SERVER1");
    TP_term_if_init();

    write_ini("[OTHER]\n1=TST\n");
    EXPECT_EQ(TP_init(nullptr, &detail, &number), TP_OK);
    EXPECT_EQ(registered(), "1=NB ");
}

TEST_F(transports, are_remembered_while_loads_outnumber_unloads) {
    TP_init(nullptr, &detail, nullptr);
    write_ini("[TRANSPORT]\n4=TST\n");
    TP_term();
    // The unload above dropped the last load, so listing reads the file again and itself leaves
    // one load held. The next TP_init makes two and TP_term leaves one, so the 5 written meanwhile
    // is not read.
    EXPECT_EQ(registered(), "4=TST ");

    TP_init(nullptr, &detail, nullptr);
    write_ini("[TRANSPORT]\n5=TST\n");
    TP_term();
    EXPECT_EQ(registered(), "4=TST ");
}

TEST_F(transports, refuse_what_they_cannot_call) {
    EXPECT_THAT(connect(0, "A"), Pair(9, -16));
    // Transport 0 is refused above with another code, so a null partner is reported ahead of the
    // transport number.
    EXPECT_THAT(connect(0, nullptr), Pair(10, -7));
    EXPECT_THAT(connect(-1, "A"), Pair(9, -2));
    EXPECT_THAT(connect(2, "A"), Pair(9, -2));
    EXPECT_THAT(connect(1, "//A"), Pair(3, -13));
    EXPECT_THAT(connect(1, "\\\\A"), Pair(3, -13));
    // Unloading first makes the next connect load the transport again and pick up the new flags.
    TP_term();
    script.flags = TP_FLAG_NETWORK_PATHS;
    EXPECT_THAT(connect(1, "//A"), Pair(0, 0));
}

TEST_F(transports, call_again_only_while_the_partner_may_come) {
    test::speed_up_clock(200);
    // The first connect uses up 3, 8 and 0: two failures worth another call, then success. The
    // second retries after 3 but gives up at 4, although its retry time is far from over.
    script.openings = {3, 8, 0, 3, 4};
    EXPECT_EQ(connect(1, "A", 10000).first, TP_OK);
    EXPECT_EQ(connect(1, "A", 10000).first, TP_FAILED);
    script.openings.assign(100, 3);
    const auto start = rytime();
    EXPECT_EQ(connect(1, "A", 5).first, TP_UNREACHABLE);
    EXPECT_GE(rytime() - start, 5u);
    // At most 6 of the 100 openings may be used in 5 units of time, so the calls must be spaced
    // out rather than made in a tight loop.
    EXPECT_GE(script.openings.size(), 94u);
    EXPECT_EQ(TP_get_used_connections(), 1);
}

TEST_F(transports, close_a_connection_that_times_out) {
    test::speed_up_clock(2000);
    script.when_silent = TP_OK;
    connect(1, "A", 0, 0);
    // With a timeout of 0, silence is no error and the call returns at once with nothing received.
    EXPECT_THAT(receive(connection), Pair(0, 0));
    connect(1, "A", 0, -1);
    const auto start = rytime();
    // A timeout of -1 still ends, after 240 units at the earliest, and the connection is closed
    // with it: the next receive finds its number invalid.
    EXPECT_THAT(receive(connection), Pair(5, -9));
    EXPECT_GE(rytime() - start, 240u);
    EXPECT_EQ(script.calls.back(), "close 2");
    EXPECT_THAT(receive(connection), Pair(9, -8));
}

TEST_F(transports, keep_or_free_a_connection_by_its_failure) {
    connect(1, "A");
    std::int32_t copy = 0;
    ASSERT_EQ(TP_dup_connection(connection, &copy, &detail), TP_OK);
    EXPECT_EQ(receive(connection).first, TP_CONNECTION_GONE);
    script.send_result = TP_BAD_ARGUMENT;
    TP_send(connection, "x", 1, &count, &detail);
    // Neither the receive nor the send above freed anything, and this release is refused, so both
    // the connection and its copy still count.
    EXPECT_EQ(TP_release_connection(connection, false, &detail), TP_BAD_ARGUMENT);
    EXPECT_EQ(TP_get_used_connections(), 2);

    script.send_result = TP_FAILED;
    EXPECT_EQ(TP_send(connection, "x", 1, &count, &detail), TP_FAILED);
    EXPECT_EQ(TP_send(copy, "x", 1, &count, &detail), TP_FAILED);
    EXPECT_EQ(TP_close(copy, &detail), TP_BAD_ARGUMENT);
    EXPECT_EQ(TP_get_used_connections(), 1);
    // One of the two was given up after the failed sends; this release succeeds and brings the
    // count to 0, so the copy was the one still held.
    EXPECT_EQ(TP_release_connection(copy, false, &detail), TP_OK);
    EXPECT_EQ(TP_get_used_connections(), 0);
}

TEST_F(transports, are_not_called_after_they_are_unloaded) {
    for (int n = 0; n < 70; ++n)
        connect(1, "A");
    EXPECT_EQ(connection, 69);
    TP_term();
    // Numbers run from 0, so 70 connections end at 69. Unloading closes each of them at the
    // transport, but their numbers stay in use until the caller gives them up.
    EXPECT_EQ(std::ranges::count(script.calls, "close 2"), 70);
    EXPECT_EQ(TP_get_used_connections(), 70);

    // Replacing the script clears its recorded calls and puts a message in waiting, so a receive
    // that still reached the transport would show up.
    script = {.incoming = {{1}}};
    EXPECT_EQ(receive(0).first, TP_CONNECTION_GONE);
    EXPECT_EQ(TP_send(1, "x", 1, &count, &detail), TP_CONNECTION_GONE);
    EXPECT_EQ(TP_close(2, &detail), TP_OK);
    EXPECT_TRUE(script.calls.empty() && script.sent.empty());
}

}  // namespace
}  // namespace qv
