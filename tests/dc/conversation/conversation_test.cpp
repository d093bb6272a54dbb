// Conversations over files and with a scripted partner.
#include <gmock/gmock.h>

#include <quillmarsh/appc.h>
#include <quillmarsh/dc_appc.h>

#include "dc/conversation/conversation.h"
#include "support/hex.h"
#include "support/objects.h"
#include "support/scripted_transport.h"

namespace qv::dc {
namespace {

using test::from_hex;
using test::open_file;
using test::to_hex;
using testing::ElementsAre;

constexpr dc_ident header{0, 1}, blob{0, 55};
const std::string item = " 00 06 00 49 0a 'x' ";
const std::string small_record = " 00 0e 00 37 81 00 00 00" + item;

// The head of each record.
std::vector<std::string> heads_in(byte_view records) {
    std::vector<std::string> heads;
    for (byte_reader in(records); !in.at_end();) {
        const auto head = in.read<dc_ll_header>();
        heads.push_back(to_hex(bytes_of(head)));
        in.take(head.length - head_size);
    }
    return heads;
}

dc_conv_handle writing(os_handle file) {
    dc_conv_handle conversation = -1;
    dc_conv_with_files(0, false, file, true, false, &conversation);
    return conversation;
}

dc_conv_handle reading(os_handle file) {
    dc_conv_handle conversation = -1;
    dc_conv_with_files(file, true, 0, false, true, &conversation);
    return conversation;
}

TEST(file_conversations, carry_large_objects_in_pieces) {
    const open_file out("C:\\out");
    dc_conv_handle to = writing(out);
    const std::size_t sizes[] = {4104, 4105, 8192, 13, 32512};
    for (const std::size_t size : sizes) {
        const dc_obj_handle object = test::object_of(55, test::items_for_body(size));
        dc_exe_make_cmd(object, DC_MODE_MODIFY);
        ASSERT_EQ(dc_send_obj_simple(to, object), DC_OK);
    }
    dc_conv_deallocate(&to, false);
    const auto heads = heads_in(out.content());
    EXPECT_THAT(std::vector(heads.begin(), heads.begin() + 6),
                ElementsAre("10 08 00 37 89 00 00 00", "10 00 00 37 89 20 00 00",
                            "00 11 00 37 89 00 00 01", "10 00 00 37 89 20 00 00",
                            "10 08 00 37 89 00 00 01", "00 0d 00 37 89 00 00 00"));

    const open_file in("C:\\in", out.content());
    const dc_conv_handle from = reading(in);
    dc_obj_handle object = 0;
    for (const std::size_t size : sizes) {
        ASSERT_EQ(dc_receive_obj(from, &blob, &object, true), DC_OK);
        EXPECT_EQ(test::items_of(object), test::items_for_body(size));
        EXPECT_EQ(dc_obj_get_mode(object), DC_MODE_MODIFY);
    }
    EXPECT_EQ(dc_receive_obj(from, &blob, &object, true), DC_NO_RECORD);
}

TEST(file_conversations, show_a_record_until_it_is_consumed) {
    dc_init();
    const open_file in("C:\\in",
                       from_hex("00 08 00 c8 81 20 00 00 00 08 00 c8 81 00 00 01"
                                "00 15 00 37 83 00 00 00 00 0d 00 00 0b 00 37 05 00 00 00 00 01"));
    const dc_conv_handle from = reading(in);
    int is_attachment = 1;
    const dc_ident* next = nullptr;
    dc_obj_handle object = 9;
    ASSERT_EQ(dc_peek_any(from, &is_attachment, &next), DC_OK);
    EXPECT_THAT(std::tuple(is_attachment, next->code, dc_ll_type(from), dc_ll_is_last(from)),
                testing::FieldsAre(0, 0, 200, 0));
    EXPECT_EQ(dc_receive_obj(from, next, &object, true), DC_OK);
    EXPECT_EQ(object, 0);

    std::int32_t number = 0;
    EXPECT_EQ(dc_receive_obj(from, &header, &object, true), DC_ERR_UNKNOWN_ITEM);
    EXPECT_EQ(dc_receive_open_attachment(from, &number), DC_ERR_UNKNOWN_ITEM);
    EXPECT_THAT(test::this_machine().read("C:\\qv.log"),
                testing::HasSubstr("Automatic error reporting not implemented"));
    const dc_ident* const expected[] = {&header, &blob, nullptr};
    EXPECT_EQ(dc_peek_expect(from, expected, &number), DC_OK);
    EXPECT_THAT(
        std::tuple(number, dc_ll_class(from), dc_ll_word_at(from, 8), dc_ll_word_at(from, 20)),
        testing::FieldsAre(1, 3, 13, 0));
    EXPECT_EQ(dc_receive_obj(from, &blob, &object, true), DC_OK);
    EXPECT_EQ(dc_id_of(object).bytes[2], 5);
}

TEST(file_conversations, refuse_broken_records_and_leak_nothing) {
    byte_vector endless;
    for (int piece = 0; piece < 20; ++piece) {
        append(endless, bytes_of(dc_ll_header::of(4096, 55, 1, piece == 19, piece)));
        append(endless, byte_vector(4096));
    }
    const struct {
        byte_vector bytes;
        dc_error error, then;  // with a good record behind the bytes
    } cases[] = {
        {from_hex("00 07 00 37 81 00 00 00"), 1029, 1029},
        {from_hex("10 09 00 37 81 00 00 00"), 1029, 1029},
        {from_hex("00 30 00 37 81 00 00 00"), 1029, 1029},
        {from_hex("00 0d 00 37 81 00 00 00 00 06 00 49 0a"), 266, 0},
        {from_hex("00 08 00 37 81 20 00 00 00 08 00 01 81 00 00 01"), 1029, 256},
        {endless, 261, 0},
    };
    for (auto bad : cases) {
        append(bad.bytes, from_hex(small_record));
        const open_file in("C:\\in", bad.bytes);
        dc_conv_handle from = reading(in);
        dc_obj_handle object = 9;
        EXPECT_EQ(dc_receive_obj(from, &blob, &object, true), bad.error);
        EXPECT_EQ(object + test::objects_in_use(), 0);
        EXPECT_EQ(dc_receive_obj(from, &blob, &object, true), bad.then);
        dc_drop(&object);
        dc_conv_deallocate(&from, false);
    }
}

TEST(file_conversations, refuse_what_their_state_does_not_allow) {
    const dc_obj_handle object = test::object_of(55, from_hex(item));
    dc_conv_handle to = writing(12345), from = reading(12345), unused = 7;
    std::int32_t appc = 0;
    EXPECT_EQ(dc_send_obj_simple(from, object), DC_ERR_STATE);
    EXPECT_EQ(dc_send_obj_simple(unused, object), DC_ERR_PARAMETER);
    EXPECT_EQ(dc_send_obj_simple(to, 9), DC_ERR_BAD_HANDLE);
    EXPECT_EQ(dc_skip_record(to), DC_ERR_STATE);
    EXPECT_EQ(dc_conv_truncate(to), DC_ERR_STATE);
    EXPECT_EQ(dc_conv_detach(&to, &appc), DC_ERR_STATE);
    EXPECT_EQ(dc_conv_reply_obj(to, object, false, false), DC_ERR_FILE);
    EXPECT_EQ(dc_skip_record(from), DC_ERR_FILE);
    EXPECT_EQ(dc_conv_deallocate(&unused, false), DC_OK);
    EXPECT_EQ(unused, 7);

    while (dc_conv_count() < 8)
        reading(0);
    EXPECT_EQ(dc_conv_with_files(0, false, 0, false, false, &to), DC_ERR_TOO_MANY_CONVERSATIONS);
    EXPECT_EQ(dc_disconnect_all(), 0);
    EXPECT_EQ(dc_conv_count(), 0);
}

TEST(attachments, go_as_header_chunks_and_an_empty_end) {
    const open_file out("C:\\out"), data("C:\\data", test::patterned(5000));
    const open_file record("C:\\record", from_hex(small_record));
    const dc_conv_handle to = writing(out);
    EXPECT_EQ(dc_send_open_attachment(to, 5), DC_OK);
    EXPECT_EQ(dc_send_open_attachment(to, 128), DC_ERR_PARAMETER);
    EXPECT_EQ(dc_send_attachment(to, 4, data), DC_ERR_PARAMETER);
    EXPECT_EQ(dc_send_attmheader(to, test::object_of(1, test::items_for_body(4105))), 261);
    EXPECT_EQ(dc_send_attmheader(to, test::object_of(1, from_hex(item))), DC_OK);
    EXPECT_EQ(dc_send_attachment(to, 5, data), DC_OK);
    EXPECT_EQ(dc_send_attachment_record(to, 5, record), DC_OK);
    EXPECT_EQ(dc_send_attachment_record(to, 5, record), DC_ERR_BAD_RECORD);
    EXPECT_EQ(dc_send_attachment_provide(to, 5, [](void*, int32_t) { return -3; }), 768);
    EXPECT_EQ(dc_send_attachment_provide(to, 5, [](void*, int32_t room) { return room + 1; }), 261);
    EXPECT_THAT(heads_in(out.content()),
                ElementsAre("00 0e 00 fd 85 20 00 00", "10 08 00 fd 85 20 00 00",
                            "03 90 00 fd 85 20 00 00", "00 08 00 fd 85 00 00 00",
                            "00 0e 00 fd 85 00 00 00"));

    const open_file in("C:\\in", out.content()), copy("C:\\copy");
    const dc_conv_handle from = reading(in);
    std::int32_t number = 0;
    dc_obj_handle object = 0;
    EXPECT_EQ(dc_receive_open_attachment(from, &number), DC_OK);
    EXPECT_EQ(number, 5);
    EXPECT_EQ(dc_receive_attmheader(from, &header, &object), DC_OK);
    EXPECT_EQ(dc_receive_attachment(from, object, copy), DC_OK);
    EXPECT_EQ(dc_receive_attachment_header(from, copy), DC_OK);
    byte_vector expected = from_hex("00 0e 00 01 81 00 00 00" + item);
    append(expected, data.content());
    append(expected, from_hex("00 0e 00 fd 85 00 00 00" + item));
    EXPECT_EQ(copy.content(), expected);
}

TEST(attachments, reach_a_consumer_and_never_swallow_an_object) {
    static std::vector<std::string> consumed;
    const auto consume = [](const void* data, int32_t length) {
        consumed.push_back(to_hex(bytes_at(data, length)));
        return consumed.back() == "ff" ? -7 : 0;
    };
    const open_file in("C:\\in", from_hex("00 09 00 fd 80 20 00 00 01 00 08 00 fd 80 00 00 00"
                                          "00 09 00 fd 80 20 00 00 ff 00 09 00 fd 80 20 00 00 02" +
                                          small_record));
    const dc_conv_handle from = reading(in);
    dc_obj_handle object = test::object_of(1, {});
    EXPECT_EQ(dc_receive_attachment_consume(from, object, consume), DC_OK);
    EXPECT_EQ(qv_rc_from_dc_rc(dc_receive_attachment_consume(from, 0, consume)), QV_RC(7, -7));
    EXPECT_EQ(dc_receive_attachment_consume(from, 0, consume), DC_ERR_UNKNOWN_ITEM);
    EXPECT_THAT(consumed, ElementsAre("00 08 00 01 81 00 00 00", "01", "", "ff", "02"));
    EXPECT_EQ(dc_receive_obj(from, &blob, &object, true), DC_OK);
}

class appc_conversations : public testing::Test {
protected:
    ~appc_conversations() override {
        dc_disconnect_all();
        EXPECT_EQ(dc_conv_count() + dc_appc_count() + APPC_get_used_buffers(), 0);
    }

    dc_conv_handle connect(const std::vector<std::string>& messages = {}) {
        script = {};
        test::script_connect_pdu();
        dc_conv_handle conversation = -1;
        EXPECT_EQ(dc_connect("A", 2, &conversation), 0);
        for (const std::string& message : messages)
            script.incoming.push_back(from_hex(message));
        script.sent.clear();
        return conversation;
    }

    void expect_sent(const std::vector<std::string>& messages) {
        std::vector<byte_vector> expected;
        for (const std::string& message : messages)
            expected.push_back(from_hex(message));
        EXPECT_EQ(std::exchange(script.sent, {}), expected);
    }

    test::transport_script& script = test::scripted_transport();
    const dc_obj_handle small = test::object_of(55, from_hex(item));
};

TEST_F(appc_conversations, send_a_turns_records_together) {
    dc_conv_handle to = connect({small_record + small_record + "80 00"});
    EXPECT_EQ(dc_conv_version(to), 3);
    dc_send_obj_simple(to, small);
    EXPECT_EQ(dc_conv_reply_obj(to, small, false, true), DC_OK);
    EXPECT_EQ(dc_conv_start_to_receive(to), DC_ERR_PROTOCOL);
    EXPECT_EQ(dc_skip_record(to), DC_OK);
    EXPECT_EQ(dc_skip_record(to), DC_OK);
    EXPECT_EQ(dc_skip_record(to), DC_NO_RECORD);
    EXPECT_EQ(dc_conv_state(to), DC_CONV_SEND);
    dc_send_obj_simple(to, small);
    dc_disconnect(&to);
    expect_sent({small_record + small_record + "80 00", small_record, "a0 00"});
}

TEST_F(appc_conversations, tell_what_the_partner_did) {
    const struct {
        std::string message;
        dc_error error;
        int state;
    } cases[] = {
        {"90 07", 5120, DC_CONV_RECEIVE},        {"90 08", 5121, DC_CONV_RECEIVE},
        {"a0 00", 5126, DC_CONV_UNUSED},         {"00 02", 1029, DC_CONV_RECEIVE},
        {"00 30" + item, 1029, DC_CONV_RECEIVE}, {"b0 00", 5122, DC_CONV_RECEIVE},
        {"e0 00", 5122, DC_CONV_RECEIVE},
    };
    for (const auto& event : cases) {
        dc_conv_handle to = connect({event.message});
        EXPECT_EQ(dc_conv_start_to_receive(to), event.error) << event.message;
        EXPECT_EQ(dc_conv_state(to), event.state) << event.message;
        dc_disconnect(&to);
    }
    EXPECT_EQ(qv_rc_from_dc_rc(5122), QV_RC(5, SES_DETAIL_PROTOCOL));
}

TEST_F(appc_conversations, that_the_partner_ended_keep_their_handle_until_deallocated) {
    dc_conv_handle first = reading(0), ended = connect({"a0 00"});
    ASSERT_EQ(dc_conv_start_to_receive(ended), DC_PARTNER_ENDED);
    EXPECT_EQ(dc_send_obj_simple(ended, small), DC_ERR_STATE);
    EXPECT_EQ(dc_conv_start_to_receive(ended), DC_ERR_PROTOCOL);
    dc_conv_handle other = connect({"a0 00"});
    EXPECT_NE(other, ended);
    EXPECT_EQ(dc_conv_count(), 3);
    EXPECT_EQ(dc_conv_deallocate(&ended, false), DC_OK);
    EXPECT_EQ(std::pair(ended, dc_conv_count()), std::pair(0, 2));

    std::int32_t appc = -1;
    ASSERT_EQ(dc_conv_start_to_receive(other), DC_PARTNER_ENDED);
    EXPECT_EQ(dc_conv_detach(&other, &appc), DC_ERR_DEALLOCATED);
    dc_conv_deallocate(&first, false);
    EXPECT_EQ(dc_conv_count() + dc_appc_count(), 0);
}

TEST_F(appc_conversations, drop_what_is_pending_with_an_error_indication) {
    dc_conv_handle to = connect({small_record + small_record, "80 00"});
    dc_send_obj_simple(to, small);
    EXPECT_EQ(dc_conv_purge(to), DC_ERR_STATE);
    EXPECT_EQ(dc_conv_truncate(to), DC_OK);
    EXPECT_EQ(dc_conv_start_to_receive(to), DC_OK);
    EXPECT_EQ(dc_conv_reply_obj(to, small, true, false), DC_OK);
    dc_send_obj_simple(to, small);
    dc_conv_deallocate(&to, true);
    expect_sent({"90 08", "80 00", "90 07", small_record, "90 08", "b0 00"});

    // Without the turn there is no normal end.
    to = connect({small_record + "80 00"});
    dc_conv_start_to_receive(to);
    dc_disconnect(&to);
    expect_sent({"80 00", "90 07", "b0 00"});
}

TEST_F(appc_conversations, never_touch_the_slot_of_another_after_failing) {
    dc_conv_handle failed = connect();
    script.send_result = TP_FAILED;
    EXPECT_EQ(dc_conv_reply_obj(failed, small, false, false), DC_PARTNER_FAILED);
    connect();
    EXPECT_EQ(dc_conv_start_to_receive(failed), DC_ERR_PROTOCOL);
    EXPECT_EQ(dc_conv_reply_obj(failed, small, false, false), DC_PARTNER_FAILED);
    dc_disconnect(&failed);
    expect_sent({});
    EXPECT_EQ(dc_appc_count(), 1);
}

TEST_F(appc_conversations, end_the_session_when_it_refuses_a_call) {
    const dc_conv_handle to = connect();
    dc_send_obj_simple(to, small);
    dc_conv_flush(to, true);
    EXPECT_EQ(dc_conv_truncate(to), DC_PARTNER_FAILED);
    EXPECT_EQ(APPC_get_used_buffers(), 0);
}

TEST_F(appc_conversations, pass_between_the_library_and_its_caller) {
    dc_conv_handle to = connect();
    std::int32_t appc = -1, slot = -1, value = 0;
    dc_send_obj_simple(to, small);
    ASSERT_EQ(dc_conv_detach(&to, &appc), DC_OK);
    expect_sent({small_record});
    ASSERT_EQ(dc_conv_open_appc(&to, appc), DC_OK);
    ASSERT_EQ(dc_conv_detach(&to, &appc), DC_OK);

    // A verb in the wrong state ends the conversation.
    ASSERT_EQ(dc_appc_register(DC_APPC_SEND, appc, &slot), DC_APPC_OK);
    EXPECT_EQ(dc_appc_prepare_receive(slot, 0, &value), DC_APPC_OK);
    EXPECT_EQ(dc_appc_state_of(slot), DC_APPC_RECEIVE);
    EXPECT_EQ(dc_appc_send(slot, "\0\2", 2, false), DC_APPC_REFUSED);
    expect_sent({"90 08", "b0 00"});
}

// Flush, confirmed and the flag test only look at the slot; out of their state a slot ends.
TEST_F(appc_conversations, handed_to_the_caller_answer_verbs_without_a_call) {
    std::int32_t appc[2] = {-1, -1}, slot = -1;
    for (std::int32_t& id : appc) {
        dc_conv_handle to = connect();
        ASSERT_EQ(dc_conv_detach(&to, &id), DC_OK);
    }
    ASSERT_EQ(dc_appc_register(DC_APPC_SEND, appc[0], &slot), DC_APPC_OK);
    EXPECT_EQ(dc_appc_flush(slot), DC_APPC_OK);
    EXPECT_EQ(std::tuple(dc_appc_test_flag(slot, 0), dc_appc_test_flag(slot, 1),
                         dc_appc_test_flag(slot, -1)),
              std::tuple(1, 0, 0));
    EXPECT_EQ(dc_appc_state_of(slot), DC_APPC_SEND);
    EXPECT_EQ(dc_appc_confirmed(slot), DC_APPC_REFUSED);
    EXPECT_EQ(dc_appc_count(), 0);
    expect_sent({"90 08", "b0 00"});

    ASSERT_EQ(dc_appc_register(DC_APPC_CONFIRM, appc[1], &slot), DC_APPC_OK);
    EXPECT_EQ(dc_appc_confirmed(slot), DC_APPC_OK);
    EXPECT_EQ(dc_appc_state_of(slot), DC_APPC_RECEIVE);
    expect_sent({});
    EXPECT_EQ(dc_appc_flush(slot), DC_APPC_REFUSED);
    EXPECT_EQ(dc_appc_count(), 0);
    expect_sent({"90 08", "b0 00"});

    for (const std::int32_t bad : {slot, -1, std::int32_t(DC_APPC_SLOTS)}) {
        EXPECT_EQ(dc_appc_test_flag(bad, 0), DC_APPC_REFUSED) << bad;
        EXPECT_EQ(dc_appc_flush(bad), DC_APPC_REFUSED) << bad;
        EXPECT_EQ(dc_appc_confirmed(bad), DC_APPC_REFUSED) << bad;
    }
    expect_sent({});
}

TEST_F(appc_conversations, that_cannot_be_opened_leave_nothing) {
    dc_conv_handle to = -1;
    EXPECT_EQ(dc_connect(std::string(236, 'n').c_str(), 2, &to), QV_RC(1, DC_ERR_PARAMETER));
    EXPECT_THAT(script.calls, ElementsAre());
    EXPECT_EQ(dc_connect_2(std::string(235, 'n').c_str(), 0, 2, &to), QV_RC(5, -23));
    for (int slot = 0; slot < DC_APPC_SLOTS; ++slot)
        connect();
    test::script_connect_pdu();
    EXPECT_EQ(dc_connect("A", 2, &to), QV_RC_COMMUNICATION);
    EXPECT_EQ(dc_conv_count() + APPC_get_used_buffers(), 12);
}

TEST_F(appc_conversations, that_were_accepted_stand_still_during_a_transaction) {
    set_transaction_guard([] { return true; });
    const dc_conv_handle opened = connect();
    EXPECT_EQ(dc_send_obj_simple(opened, small), DC_OK);
    dc_conv_handle accepted = -1;
    const auto accept = [](int32_t* slot) { return dc_appc_register(DC_APPC_RECEIVE, 9, slot); };
    ASSERT_EQ(dc_conv_accept(accept, &accepted), DC_OK);
    EXPECT_EQ(dc_skip_record(accepted), DC_ERR_TRANSACTION);
}

}  // namespace
}  // namespace qv::dc
