// Sessions against a scripted partner: the bytes on the wire, and partners that break the rules.
#include <gmock/gmock.h>

#include <quillmarsh/ses.h>
#include <quillmarsh/tp.h>

#include "support/hex.h"
#include "support/machine.h"
#include "support/scripted_transport.h"

namespace qv {
namespace {

using test::from_hex;
using testing::ElementsAre;
using testing::Pair;

// The tests drive the SES calls against one shared scripted transport: incoming holds what the
// partner will say, sent what went out. The begin helpers replace the whole script, so they also
// drop messages left from before. id, detail, what and granted hold the results of the latest call
// that sets them.
class sessions : public testing::Test {
protected:
    void partner_sends(const std::vector<std::string_view>& messages) {
        for (const std::string_view message : messages)
            script.incoming.push_back(from_hex(message));
    }

    // What was sent since the last call.
    std::vector<std::string> sent() {
        std::vector<std::string> messages;
        for (const byte_vector& message : std::exchange(script.sent, {}))
            messages.push_back(test::to_hex(message));
        return messages;
    }

    // The call under test is the argument, so it has run and set detail before the body reads it.
    std::pair<int, int> with_detail(int result) const { return {result, detail}; }

    int allocate(int flags = 0, const char* text = nullptr, int transport = 1) {
        return SES_allocate(flags, transport, "A", 2, 0, 0, -1, 0, 0, 0, 7, text, &id, &detail);
    }

    // The partner's answer must be in place before allocate, which waits for it. The connect
    // request is then dropped from sent, so a test sees only its own messages.
    void begin_sending(std::string_view answer = "00 03 01 04 02 0a") {
        script = {.incoming = {from_hex(answer)}};
        ASSERT_EQ(allocate(), SES_OK);
        sent();
    }

    int accept(int own_flags = 0, int unit_class = 0, int window = -1) {
        EXPECT_EQ(SES_wait_attach(1, 2, 0, 0, 0, &id, &detail), SES_OK);
        return SES_bind_attach(own_flags, id, unit_class, window, &granted, &text_byte,
                               connect_text, &detail);
    }

    void begin_receiving(std::string_view request = "00 03 01 04 02 0a") {
        script = {.incoming = {from_hex(request)}};
        ASSERT_EQ(accept(), SES_OK);
        sent();
    }

    int send(const byte_vector& record, bool last = false) {
        return SES_send_data(id, record.data(), int(record.size()), last, &detail);
    }

    // size goes in as the room and comes back as the length received; trimming the vector to it
    // lets tests compare received with a record directly.
    int receive(int size = SES_MAX_RECORD_LENGTH) {
        received.resize(size);
        const int result = SES_receive_and_wait(id, received.data(), &size, &what, &detail);
        received.resize(size);
        return result;
    }

    static int in_use() { return SES_get_used_resources() + TP_get_used_connections(); }

    test::transport_script& script = test::scripted_transport();
    std::int32_t id = -1, detail = 0, what = -1, granted = -1;
    std::uint8_t text_byte = 0;
    char connect_text[SES_MAX_TEXT_LENGTH + 1] = {};
    byte_vector received;
};

TEST_F(sessions, ask_with_the_connect_pdu) {
    partner_sends({"00 02 01 09 02 05"});
    ASSERT_EQ(allocate(), SES_OK);
    // Parameters are a tag and its value: 00 has 03, 01 has 04 and 02 has 0a. The partner's 02, 09
    // and 05 replace them, and the session info gives them in the order of tags 01, 00, 02.
    EXPECT_THAT(sent(), ElementsAre("00 03 01 04 02 0a"));
    std::int32_t info[6];
    SES_get_session_info(id, info, info + 1, info + 2, info + 3, info + 4, info + 5);
    EXPECT_THAT(info, ElementsAre(9, 2, 5, 0, 0, 0));

    // One below 4104, so tag 00 asks for 02 and not 03. In the request, tag 03 carries the flags
    // 0x11 low byte first, and tag 04 the byte 7 from allocate, the length and the text.
    script.unit_size_hint = 4103;
    partner_sends({"03 11 00"});
    ASSERT_EQ(allocate(0x11, "hi"), SES_OK);
    EXPECT_THAT(sent(), ElementsAre("00 02 01 04 02 0a 03 11 00 04 07 02 68 69"));

    EXPECT_THAT(with_detail(allocate(0x11, std::string(256, 't').c_str())), Pair(2, -25));
    EXPECT_THAT(sent(), ElementsAre());
}

TEST_F(sessions, grant_no_more_than_both_sides_want) {
    // A window of 20 asked for is cut to 10 when the own window is -1, while an own window of 0
    // sets no limit and leaves 20. In the last case the flags 0x13 against 0x11 give 0x11. Tag 77
    // is passed over, so that the 00 01 after it still counts.
    const struct {
        const char* request;
        int flags, unit_class, window, hint;
        const char* answer;
    } cases[] = {
        {"00 03 01 04 02 14", 0, 0, -1, 4104, "00 03 01 04 02 0a"},
        {"02 00 77 00 01", 0, 3, 5, 4104, "00 01 01 04 02 00"},
        {"02 14 03 11 00", 0, 2, 0, 4104, "00 02 01 04 02 14"},
        {"00 00 03 07", 3, 3, 5, 2055, "00 01 01 04 02 00 03 01 00"},
        {"04 01 ff 'cut'", 0, 3, 5, 2056, "00 02 01 04 02 00"},
        {"04 09 02 02 63 03 13 00", 0x11, 3, 5, 4104, "00 03 01 04 02 00 03 11 00 04 00 00"},
    };
    for (const auto& pair : cases) {
        script = {.unit_size_hint = pair.hint, .incoming = {from_hex(pair.request)}};
        EXPECT_EQ(accept(pair.flags, pair.unit_class, pair.window), SES_OK) << pair.request;
        EXPECT_THAT(sent(), ElementsAre(pair.answer)) << pair.request;
    }
    // These are left from the last case: its text byte is 09, and the text is the two bytes after
    // the length 02.
    EXPECT_THAT(std::pair(granted, text_byte), Pair(0x11, 9));
    EXPECT_STREQ(connect_text, "\x02\x63");
}

TEST_F(sessions, that_fail_to_begin_leave_nothing) {
    partner_sends({"03 02 00"});
    EXPECT_EQ(accept(1), SES_REFUSED);
    // The refusal still goes out to the partner, with ff ff in place of the flags.
    EXPECT_THAT(sent(), ElementsAre("00 03 01 04 02 00 03 ff ff 04 00 00"));
    EXPECT_THAT(with_detail(accept()), Pair(4, -23));

    partner_sends({"03 01 00", ""});
    EXPECT_EQ(allocate(0x11), SES_REFUSED);
    EXPECT_THAT(with_detail(allocate()), Pair(11, -29));
    EXPECT_THAT(with_detail(allocate()), Pair(11, -23));
    EXPECT_THAT(with_detail(allocate(0, nullptr, 5)), Pair(2, -2));
    EXPECT_THAT(with_detail(allocate(0, nullptr, -3)), Pair(2, -7));

    script.openings = {4, 6, 7, 1};
    EXPECT_EQ(SES_wait_attach(1, 2, 0, 0, 0, &id, &detail), SES_NO_CALLER);
    EXPECT_EQ(SES_wait_attach(1, 2, 0, 0, 0, &id, &detail), SES_NO_SESSION);
    EXPECT_EQ(in_use(), 0);
}

TEST_F(sessions, try_the_numbers_of_a_transport_picked_by_type) {
    test::this_machine().write("C:\\ry.ini", "[TRANSPORT]\n4=TST\n5=TST\n6=TST\n");
    script = {.type_code = 3, .flags = 0x02000000, .openings = {10, 10}};
    EXPECT_EQ(allocate(0, nullptr, -3), SES_ALLOCATE_FAILED);
    // The first three calls are left out; after them comes one connect for each number tried, 5
    // and then 6, as both openings are scripted to fail.
    EXPECT_THAT(std::vector(script.calls.begin() + 3, script.calls.end()),
                ElementsAre("connect 5 A 2 0", "connect 6 A 2 0"));
}

TEST_F(sessions, cut_a_long_record_into_units) {
    // The record begins with its own length, 0x1008 being 4104. Units of 1032 bytes cut it into
    // three full ones and a rest of 1008. The first byte leaves as 0x70 because header bits share
    // it with the length.
    byte_vector record(4104, 0x55);
    record[0] = 0x10, record[1] = 0x08;
    begin_sending("00 01");
    ASSERT_EQ(send(record, true), SES_OK);
    const auto units = std::exchange(script.sent, {});
    ASSERT_EQ(units.size(), 4u);
    EXPECT_THAT(std::pair(units[0].size(), units[3].size()), Pair(1032, 1008));
    EXPECT_EQ(test::to_hex({units[0].data(), 3}), "70 08 55");

    // There was no room for the end of turn.
    script.incoming.assign(units.begin(), units.end());
    ASSERT_EQ(receive(), SES_OK);
    EXPECT_THAT(sent(), ElementsAre("80 00"));
    EXPECT_EQ(received, record);
}

TEST_F(sessions, send_each_control_header) {
    // With a window of 1 the third send asks for confirmation, c0 00, and takes the partner's d0
    // 00. The partner's own c0 00 gets a d0 00 in turn.
    begin_sending("02 01");
    const byte_vector record = from_hex("00 03 'r'");
    partner_sends({"d0 00", "c0 00", "00 02 00 03 'x' 8f 00"});
    for (int n = 0; n < 3; ++n)
        send(record);
    SES_send_error(id, &detail);
    send(record, true);
    EXPECT_THAT(with_detail(SES_send_error(id, &detail)), Pair(3, -26));
    EXPECT_EQ(receive(), SES_OK);
    EXPECT_EQ(received, from_hex("00 02 00 03 'x'"));
    EXPECT_EQ(receive(), SES_OK);
    EXPECT_EQ(what, SES_RECEIVED_TURN);
    SES_deallocate(id, SES_END_NORMAL, &detail);
    EXPECT_THAT(sent(), ElementsAre("00 03 72", "00 03 72", "00 03 72", "c0 00", "90 08",
                                    "00 03 72 80 00", "d0 00", "a0 00"));

    // From the receiving side the error goes out as 90 07, not 90 08, and the partner's record is
    // discarded up to its 80 00.
    begin_receiving();
    partner_sends({"00 03 'x' 80 00"});
    SES_send_error(id, &detail);
    SES_deallocate(id, SES_END_ABNORMAL, &detail);
    EXPECT_THAT(sent(), ElementsAre("90 07", "b0 00"));
    EXPECT_EQ(in_use(), 0);
}

TEST_F(sessions, ask_for_confirmation_after_every_twelfth_send) {
    begin_sending();
    // A window of 10 puts the request after 12 records: at index 12, and after 12 more at 25,
    // which makes 26 messages. The answer 90 07 to the second request fails the 24th send. A
    // window of 0 asks for none, so 300 sends give 300 messages.
    partner_sends({"d0 00", "90 07"});
    for (int n = 1; n < 24; ++n)
        ASSERT_EQ(send({0, 2}), SES_OK);
    EXPECT_EQ(send({0, 2}), SES_ERROR_FROM_RECEIVER);
    const auto messages = sent();
    ASSERT_EQ(messages.size(), 26u);
    EXPECT_THAT(std::pair(messages[12], messages[25]), Pair("c0 00", "c0 00"));

    begin_sending("02 00");
    for (int n = 0; n < 300; ++n)
        ASSERT_EQ(send({0, 2}), SES_OK);
    EXPECT_EQ(sent().size(), 300u);
}

TEST_F(sessions, end_on_what_no_partner_may_send) {
    // Each script is played twice: to a receive, and to an error indication, which discards input
    // while looking for the turn. So a lone 05 is an offence to receive, while the second skips it
    // and ends with -23, as it does with no message at all.
    const struct {
        std::vector<std::string_view> messages;
        int on_receive, on_discard;
    } cases[] = {
        {{}, -23, -23},
        {{"00 00"}, -22, -22},
        {{"10 09"}, -22, -22},
        {{"05"}, -22, -23},
        {{"d0 00"}, -22, -22},
        {{"90 00"}, -22, -22},
        {{"00 02 e0 00"}, -22, -22},
        {{"20 09 01"}, -23, -23},
        {{"20 09 01", ""}, -29, -23},
    };
    for (const auto& bad : cases) {
        SCOPED_TRACE(testing::PrintToString(bad.messages));
        begin_receiving();
        partner_sends(bad.messages);
        EXPECT_THAT(with_detail(receive()), Pair(4, bad.on_receive));
        begin_receiving();
        partner_sends(bad.messages);
        EXPECT_THAT(with_detail(SES_send_error(id, &detail)), Pair(4, bad.on_discard));
        EXPECT_EQ(in_use(), 0);
    }
    for (const auto& [answer, why] : {std::pair{"", -29}, {"d0 00 00", -23}, {"80 00", -22}}) {
        begin_sending("02 01");
        partner_sends({answer});
        // With a window of 1 the answer is read by the third send, so the results of these two are
        // not checked.
        send({0, 2}), send({0, 2});
        EXPECT_THAT(with_detail(send({0, 2})), Pair(4, why));
        EXPECT_EQ(in_use(), 0);
    }
}

TEST_F(sessions, refuse_bad_calls_and_live_on) {
    EXPECT_THAT(with_detail(receive()), Pair(3, -24));
    begin_sending();
    // One byte over the 4104 that the cutting test sends, and then a buffer one byte too short for
    // such a record.
    EXPECT_THAT(with_detail(send(byte_vector(4105))), Pair(3, -25));
    EXPECT_THAT(with_detail(receive(4103)), Pair(3, -27));
    EXPECT_THAT(with_detail(SES_deallocate(id, 5, &detail)), Pair(3, -28));
    // Release is refused on an allocated session but works below on one that was attached and not
    // yet bound.
    EXPECT_THAT(with_detail(SES_deallocate(id, SES_END_RELEASE, &detail)), Pair(3, -26));
    EXPECT_THAT(with_detail(SES_bind_attach(0, id, 0, 0, &granted, nullptr, nullptr, &detail)),
                Pair(3, -26));

    // Neither of these endings closes the connection.
    EXPECT_EQ(SES_deallocate(id, SES_END_FORGET, &detail), SES_OK);
    SES_wait_attach(1, 2, 0, 0, 0, &id, &detail);
    EXPECT_THAT(with_detail(send({0, 2})), Pair(3, -26));
    EXPECT_EQ(SES_deallocate(id, SES_END_RELEASE, &detail), SES_OK);
    EXPECT_THAT(std::pair(SES_get_used_resources(), TP_get_used_connections()), Pair(0, 1));
    EXPECT_THAT(script.calls, testing::Not(testing::Contains("close 2")));
}

}  // namespace
}  // namespace qv
