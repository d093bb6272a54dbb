// The requests of a member, against a scripted storage server.
#include <functional>

#include <gmock/gmock.h>

#include <quillmarsh/appc.h>
#include <quillmarsh/dc_appc.h>
#include <quillmarsh/dc_ss.h>

#include "base/text.h"
#include "ss/scripted_server.h"
#include "support/hex.h"
#include "support/network.h"
#include "support/objects.h"

namespace qv::test {
namespace {

const dc_object_id server_id = dc_id_from_hex("0063000000050000");
const dc_object_id member_id = dc_id_from_hex("0063000000060000");
const dc_object_id object_id = dc_id_from_hex("0011000000070001");
const dc_object_id other_id = dc_id_from_hex("0011000000080001");
const std::string server = hex_of_id(server_id), member = hex_of_id(member_id),
                  object = hex_of_id(object_id), other = hex_of_id(other_id);

int in_use() {
    return objects_in_use() + dc_conv_count() + dc_appc_count() + APPC_get_used_buffers();
}

dc_obj_handle blob(std::size_t body_size) {
    dc_obj_handle made = object_of(17, items_for_body(body_size));
    dc_put_id(made, object_id);
    return made;
}

struct requests : testing::Test {
    requests() {
        put_on_network();
        speed_up_clock(20);
        dc_init();
        // Every storage server is the scripted one, on this machine.
        dc_ss_member_register(
            nullptr, nullptr, nullptr,
            [](dc_object_id, char* record) -> std::int32_t { return record[0] = 0; }, nullptr);
    }

    void start() {
        partner.will("R0,7,-");
        std::int32_t answer = 0;
        ASSERT_EQ(SS_start_conversation(server_id, member_id, &answer), SS_OK);
        EXPECT_EQ(answer, 7);
        EXPECT_EQ(partner.heard(), "R0,0," + member + " E");
    }

    void stop_and_expect_nothing_left() {
        EXPECT_EQ(SS_stop_conversation(), SS_OK);
        EXPECT_EQ(in_use(), 0);
    }

    storage_server partner;
};

TEST_F(requests, each_call_sends_its_requests_and_reads_its_reply) {
    start();
    dc_obj_handle sent = blob(300), fetched = 0;
    const std::string sent_size = format("O17:%zu", items_of(sent).size());
    const byte_vector data = patterned(5000);
    const open_file source("C:\\source", data), target("C:\\target");
    dc_set_handle set = 0;
    ASSERT_EQ(dc_set_create(&set, DC_SET_VALUES), DC_OK);
    dc_set_item_insert(set, object_id, 0x102, nullptr);
    dc_object_id first{}, second{};
    int needed = 0;
    std::int32_t count = 0;

    const struct {
        std::vector<std::string> scripts;
        std::function<std::int32_t()> call;
        std::vector<std::string> heard;
    } calls[] = {
        {{"E"}, [] { return SS_set_member_status(member_id, 3); }, {"R2,3," + member + " E"}},
        {{"E"},
         [&] { return SS_update_object(sent, object_id, 1); },
         {"R6,1," + object + " " + sent_size + " E"}},
        {{"E"}, [] { return SS_manage_object(object_id, 0x7fff); }, {"R3,32767," + object + " E"}},
        {{"E"}, [] { return SS_delete_object(object_id); }, {"R4,0," + object + " E"}},
        {{"E"},
         [] { return SS_pair_request(0, object_id, member_id); },
         {"R9,0," + object + " R9,0," + member + " E"}},
        {{"R13,0," + object + " R13,0," + other + " E"},
         [&] { return SS_fetch_two_ids(member_id, &first, &second); },
         {"R13,0," + member + " E"}},
        {{"R10,0," + server + " E"},
         [] {
             return dc_id_compare(SS_parent_query(object_id), server_id) == DC_ID_EQUAL ? 0 : 99;
         },
         {"R10,0," + object + " E"}},
        {{"R14,0,- E"},
         [&] { return SS_initial_refresh_question(member_id, &needed); },
         {"R14,1," + member + " E"}},
        {{"R6,2,- O17:" + items_hex(sent) + " E"},
         [&] { return SS_fetch_object(object_id, &fetched, &count); },
         {"R6,5," + object + " E"}},
        {{"E"},
         [&] {
             struct walk {
                 int step = 0;
                 os_handle file;
             } state{0, source};
             return SS_send_object_and_atts(
                 sent, object_id,
                 [](std::int32_t* number, os_handle* file, void* user) -> std::int32_t {
                     auto& w = *static_cast<walk*>(user);
                     *file = w.file;
                     return ++w.step == 1 ? (*number = 1, SS_ATT_FILE)
                            : w.step == 2 ? (*number = 3, SS_ATT_NUMBER)
                                          : SS_ATT_END;
                 },
                 &state);
         },
         {"R6,3," + object + " " + sent_size + " R7,1," + object + " A1:" + hex_of(data) +
          " R7,771," + object + " E"}},
        {{"R6,0,- O17:" + items_hex(sent) + " S1000:" + hex_of(data) + " E"},
         [&] {
             dc_drop(&fetched);
             return SS_fetch_object_and_atts(
                 object_id, &fetched, 5, false,
                 [](std::int32_t number, os_handle* file, void* user) -> std::int32_t {
                     *file = *static_cast<const open_file*>(user);
                     return number == 1 ? 0 : SS_ATT_ABORT;
                 },
                 const_cast<open_file*>(&target));
         },
         {"R6,6," + object + " R6,5,- E"}},
        {{"E", "E"},
         [&] { return SS_update_under_server(sent, object_id, other_id, 1); },
         {"R11,4," + object + " R11,0," + server + " R11,0," + member + " R11,0," + object + " E",
          "R6,2," + other + " " + sent_size + " E"}},
        {{"E", "E"},
         [&] { return SS_delete_update(sent, object_id); },
         {"R6,2," + object + " " + sent_size + " E",
          "R11,8," + object + " R11,0," + server + " R11,0," + member + " E"}},
        {{"R5,0,- E"},
         [&] { return SS_set_request(object_id, set); },
         {"R5,0," + object + " A1:" + to_lower(object) + "0000000000000000 E"}},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.heard.front());
        for (const std::string& script : call.scripts)
            partner.will(script);
        EXPECT_EQ(call.call(), SS_OK);
        for (const std::string& heard : call.heard)
            EXPECT_EQ(partner.heard(), heard);
    }
    EXPECT_EQ(dc_id_compare(first, object_id), DC_ID_EQUAL);
    EXPECT_EQ(dc_id_compare(second, other_id), DC_ID_EQUAL);
    EXPECT_EQ(needed, 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(items_of(fetched), items_of(sent));
    EXPECT_EQ(target.content(), data);
    EXPECT_EQ(dc_obj_get_mode(sent), DC_MODE_DELETE);
    dc_drop(&sent), dc_drop(&fetched), dc_set_delete(&set);

    EXPECT_EQ(SS_stop_conversation(), SS_OK);
    EXPECT_EQ(partner.heard(), "R1,0,- E gone");
    EXPECT_EQ(in_use(), 0);
}

}  // namespace
}  // namespace qv::test
