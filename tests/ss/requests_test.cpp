// The requests of a member, against a scripted storage server.
#include <functional>
#include <map>
#include <optional>

#include <gmock/gmock.h>

#include <quillmarsh/appc.h>
#include <quillmarsh/dc_appc.h>
#include <quillmarsh/dc_ss.h>

#include "base/text.h"
#include "ss/exchange.h"
#include "ss/id_set_file.h"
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
        partner.emplace();
        free_handle = next_free_handle();
    }

    void TearDown() override {
        EXPECT_EQ(next_free_handle(), free_handle);
        EXPECT_EQ(temporary_files(), 0u);
    }

    void start() {
        partner->wait_until_listening();
        partner->will("R0,7,-");
        std::int32_t answer = 0;
        ASSERT_EQ(SS_start_conversation(server_id, member_id, &answer), SS_OK);
        EXPECT_EQ(answer, 7);
        EXPECT_EQ(partner->heard(), "R0,0," + member + " E");
    }

    void stop_and_expect_nothing_left() {
        EXPECT_EQ(SS_stop_conversation(), SS_OK);
        EXPECT_EQ(in_use(), 0);
    }

    std::optional<storage_server> partner;
    os_handle free_handle = OS_NO_HANDLE;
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
            partner->will(script);
        EXPECT_EQ(call.call(), SS_OK);
        for (const std::string& heard : call.heard)
            EXPECT_EQ(partner->heard(), heard);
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
    EXPECT_EQ(partner->heard(), "R1,0,- E gone");
    EXPECT_EQ(in_use(), 0);
}

// A set's members by their text form and value.
std::map<std::string, std::uint32_t> members_of(dc_set_handle set) {
    std::map<std::string, std::uint32_t> members;
    dc_object_id id = dc_null_id();
    std::uint32_t value = 0;
    while (dc_set_get_next(set, &id, &value) == DC_OK && !dc_id_is_null(id))
        members[hex_of_id(id)] = value;
    return members;
}

std::string member_bytes(const std::string& id, std::uint16_t value) {
    return to_lower(id) + std::string(32 - id.size(), '0') + format("%04x", value);
}

TEST_F(requests, id_sets_travel_as_whole_members_and_are_joined_across_pieces) {
    start();
    dc_set_handle set = 0;
    ASSERT_EQ(dc_set_create(&set, DC_SET_VALUES), DC_OK);
    dc_set_item_insert(set, object_id, 0x0102, nullptr);
    dc_set_item_insert(set, other_id, 0xfffe, nullptr);
    dc_set_item_insert(set, member_id, 7, nullptr);

    // Pieces of 5 bytes cut every member of 18; the answer changes one value and adds a member.
    const dc_object_id added = dc_id_from_hex("0011000000090001");
    partner->will("R8,0,- S5:" + member_bytes(object, 0x0a0b) + member_bytes(hex_of_id(added), 9) +
                  " E");
    EXPECT_EQ(SS_query_set(200, set, server_id), SS_OK);
    EXPECT_EQ(partner->heard(), "R8,200," + server + " A1:" + member_bytes(object, 0x0102) +
                                    member_bytes(other, 0xfffe) + member_bytes(member, 7));
    EXPECT_EQ(members_of(set),
              (std::map<std::string, std::uint32_t>{
                  {object, 0x0a0b}, {other, 0xfffe}, {member, 7}, {hex_of_id(added), 9}}));
    dc_set_delete(&set);
    stop_and_expect_nothing_left();
}

TEST_F(requests, bad_replies_give_a_status_and_change_nothing) {
    const struct {
        std::string script;
        std::int32_t status;
    } cases[] = {
        {"R8,0,- S5:" + member_bytes(object, 1) + "00 E", SS_ABORTED},  // a member cut off
        {"R8,0,- O17:" + hex_of(items_for_body(20)) + " E", SS_DC_FAILED},
        {"O17:" + hex_of(items_for_body(20)) + " E", SS_ABORTED},
        {"R8,0,- S5:0102 E", SS_ABORTED},
        {"R16,0,- E", SS_DC_FAILED},
        {"P R16,0,- E", SS_DC_FAILED},
        {"N13", 13},
        {"N0", SS_DC_FAILED},
        {"R15,12,- E", 12},
    };
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.script);
        start();
        dc_set_handle set = 0;
        ASSERT_EQ(dc_set_create(&set, DC_SET_VALUES), DC_OK);
        dc_set_item_insert(set, other_id, 5, nullptr);
        partner->will(bad.script);
        EXPECT_EQ(SS_query_set(200, set, server_id), bad.status);
        EXPECT_EQ(dc_error_detail_of(DC_CLASS_CONVERSATION), bad.status);
        EXPECT_EQ(members_of(set), (std::map<std::string, std::uint32_t>{{other, 5}}));
        dc_set_delete(&set);
        // The failed slot is gone, and the member must start again.
        EXPECT_EQ(SS_set_member_status(member_id, 1), SS_NOT_OPEN);
        EXPECT_EQ(in_use(), 0);
        while (partner->heard().find("gone") == std::string::npos) {
        }
    }
}

TEST_F(requests, a_query_of_the_lists_goes_to_the_server_looked_up_last_on_its_own_conversation) {
    static const dc_object_id second_id = dc_id_from_hex("0063000000090000");
    const machine elsewhere = new_machine("SSB");
    put_on_network(elsewhere);
    storage_server second(&elsewhere, "SSB");
    dc_ss_member_register(
        nullptr, nullptr, nullptr,
        [](dc_object_id id, char* record) -> std::int32_t {
            std::snprintf(record, SS_CONNECTION_SIZE, "%s",
                          dc_id_compare(id, second_id) == DC_ID_EQUAL ? "SSB" : "");
            return 0;
        },
        nullptr);
    start();
    second.wait_until_listening();
    std::array<char, SS_CONNECTION_SIZE> record{};
    ASSERT_EQ(dc_ss_connection_of(second_id, record.data()), 0);
    EXPECT_STREQ(record.data(), "SSB");

    dc_set_handle set = 0;
    ASSERT_EQ(dc_set_create(&set, DC_SET_VALUES), DC_OK);
    dc_set_item_insert(set, other_id, 2, nullptr);
    second.will("R8,0,- S18:" + member_bytes(object, 4) + " E");
    EXPECT_EQ(SS_query_set(SS_QUERY_OBJECTS, set, second_id), SS_OK);
    EXPECT_EQ(second.heard(), "R8,32," + hex_of_id(second_id) + " A1:" + member_bytes(other, 2));
    EXPECT_EQ(second.heard(), "gone");
    EXPECT_EQ(members_of(set), (std::map<std::string, std::uint32_t>{{object, 4}, {other, 2}}));

    // The standing conversation is still the first server's, and other types go on it.
    partner->will("R8,0,- S18: E");
    EXPECT_EQ(SS_query_set(200, set, server_id), SS_OK);
    EXPECT_EQ(partner->heard(),
              "R8,200," + server + " A1:" + member_bytes(object, 4) + member_bytes(other, 2));
    dc_set_delete(&set);
    stop_and_expect_nothing_left();
}

TEST_F(requests, a_nack_follows_an_error_indication_and_is_logged_for_its_reasons) {
    start();
    for (const std::int32_t reason : {13, 1, 7}) {
        partner->will("E");
        ASSERT_EQ(ss::ss_select_slot(ss::standing_slot), SS_OK);
        EXPECT_EQ(ss::ss_send_nack(reason, 0), SS_OK);
        EXPECT_EQ(partner->heard(), format("P R15,%d,-", reason));
        EXPECT_EQ(ss::ss_commit_conv(true), SS_OK);
    }
    const std::string log = this_machine().read("C:\\qv.log");
    EXPECT_THAT(log, testing::HasSubstr("SS server NAck, mst=100, dts=0xD/13"));
    EXPECT_THAT(log, testing::HasSubstr("SS server NAck, mst=100, dts=0x1/1"));
    EXPECT_THAT(log, testing::Not(testing::HasSubstr("dts=0x7/7")));
    stop_and_expect_nothing_left();
}

TEST_F(requests, need_a_started_conversation_and_a_reachable_server) {
    EXPECT_EQ(SS_manage_object(object_id, 1), SS_NOT_OPEN);
    EXPECT_EQ(SS_stop_conversation(), SS_OK);
    start();
    partner->will("X");
    EXPECT_EQ(SS_delete_object(object_id), SS_ABORTED);
    EXPECT_EQ(partner->running().wait(), ended_by_script);
    EXPECT_EQ(in_use(), 0);
    std::int32_t answer = 0;
    EXPECT_EQ(SS_start_conversation(server_id, member_id, &answer), SS_NOT_OPEN);
    EXPECT_THAT(this_machine().read("C:\\qv.log"),
                testing::HasSubstr("SSM: Could not allocate Storage Server conversation"));
    EXPECT_EQ(in_use(), 0);

    // A storage server whose connection record nobody can give: the log has the answer.
    dc_ss_member_register(
        nullptr, nullptr, nullptr, [](dc_object_id, char*) -> std::int32_t { return 7; }, nullptr);
    EXPECT_EQ(SS_start_conversation(server_id, member_id, &answer), SS_NO_CONNECTION);
    EXPECT_EQ(dc_error_detail_of(DC_CLASS_CONVERSATION), SS_NO_CONNECTION);
    EXPECT_THAT(this_machine().read("C:\\qv.log"),
                testing::HasSubstr("SSM dc_ss_define_connection_ss_f; , mst=100, dts=0x7/7"));
}

TEST_F(requests, sets_go_by_way_of_a_file_and_come_from_a_buffer_of_entries) {
    start();
    dc_set_handle set = 0;
    ASSERT_EQ(dc_set_create(&set, DC_SET_VALUES), DC_OK);
    dc_set_item_insert(set, object_id, 0x0102, nullptr);
    dc_set_item_insert(set, other_id, 3, nullptr);
    ss::set_file file;
    ASSERT_EQ(file.create(true), 0);
    const std::string path = "C:\\" + file.path;
    ASSERT_EQ(dc_set_inspect(set, ss::set_file::write_member, &file), DC_OK);
    EXPECT_TRUE(this_machine().exists(path));
    // The ids come from a database: the file and its folder are for the owner alone.
    const auto mode_of = [](const std::string& name) {
        return std::filesystem::status(this_machine().host(name)).permissions();
    };
    EXPECT_EQ(mode_of(path), std::filesystem::perms(0600));
    EXPECT_EQ(mode_of("C:\\tq"), std::filesystem::perms(0700));

    partner->will("E");
    ASSERT_EQ(ss::ss_select_slot(ss::standing_slot), SS_OK);
    ASSERT_EQ(ss::ss_request_build(5, object_id, 0), SS_OK);
    ASSERT_EQ(ss::ss_flush_request(false), SS_OK);
    EXPECT_EQ(ss::set_send(file), SS_OK);
    ASSERT_EQ(ss::ss_send_end(), SS_OK);
    EXPECT_EQ(ss::ss_commit_conv(false), SS_OK);
    EXPECT_EQ(partner->heard(), "R5,0," + object + " A1:" + member_bytes(object, 0x0102) +
                                    member_bytes(other, 3) + " E");
    EXPECT_FALSE(this_machine().exists(path));

    // Entries of 16 id bytes and a value; one that is there takes the new value.
    byte_vector entries = from_hex(object + "0000000000000000 09" + other + "0000000000000000 ff");
    ASSERT_EQ(entries.size(), 2 * 17u);
    EXPECT_EQ(SS_ids_into_set(entries.data(), 2, set), SS_OK);
    EXPECT_EQ(members_of(set), (std::map<std::string, std::uint32_t>{{object, 9}, {other, 255}}));
    dc_set_delete(&set);
    stop_and_expect_nothing_left();
}

}  // namespace
}  // namespace qv::test
