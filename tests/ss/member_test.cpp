// A member's store transactions and synchronisation, against a scripted storage server.
#include <optional>

#include <gmock/gmock.h>

#include <quillmarsh/appc.h>
#include <quillmarsh/dc_appc.h>
#include <quillmarsh/dc_ss.h>

#include "base/text.h"
#include "dc/store/store_fixture.h"
#include "ss/scripted_server.h"
#include "support/network.h"
#include "support/objects.h"

namespace qv::test {
namespace {

constexpr dc_ident class_17{0, 17};
constexpr dc_ident number{0, 65}, numbers{0, 17}, required{0, 81}, with_suffix{0, 15},
    plain_text{0, 16};

const dc_object_id server_id = dc_id_from_hex("0063000000050000");
const dc_object_id member_id = dc_id_from_hex("0063000000060000");
const dc_object_id forum_id = dc_id_from_hex("0028000000010001");
const std::string server = hex_of_id(server_id), member = hex_of_id(member_id),
                  forum = hex_of_id(forum_id);

// Adds up four counters of objects, conversations and buffers, so that a single 0 at the end of a
// test shows that everything they count was given back.
int in_use() {
    return objects_in_use() + dc_conv_count() + dc_appc_count() + APPC_get_used_buffers();
}

// A class-17 object with `size` bytes of text, in values of up to 180.
dc_obj_handle served_object(std::size_t size) {
    dc_obj_handle object = 0;
    EXPECT_EQ(dc_create(&class_17, &object), DC_OK);
    const std::uint32_t one = 1;
    EXPECT_EQ(dc_put_attr(object, &number, &one, 4), DC_OK);
    EXPECT_EQ(dc_put_attr(object, &numbers, &one, 4), DC_OK);
    EXPECT_EQ(dc_put_attr(object, &required, &one, 4), DC_OK);
    EXPECT_EQ(dc_put_attr_with_id(object, &with_suffix, "s", 1, dc_type_id(17)), DC_OK);
    // Cuts the text into values of at most 180 bytes: 400 gives 180, 180 and 40. Each value
    // repeats one letter chosen from what is left, here k, m and o, so that neighbours differ.
    // With size 0 the object gets no text at all, which makes serves_texts turn it down.
    for (std::size_t left = size; left > 0; left -= std::min<std::size_t>(left, 180)) {
        const std::string value(std::min<std::size_t>(left, 180), char('a' + left % 26));
        EXPECT_EQ(dc_put_attr(object, &plain_text, value.data(), std::int32_t(value.size())),
                  DC_OK);
    }
    return object;
}

// Class 17 is served, and belongs to the forum.
std::int32_t serves_class_17(dc_obj_handle object, dc_object_id* first, dc_object_id*) {
    // The first id is filled in only for a served object; it is the parent that the commit names
    // in its messages.
    if (dc_obj_type_of_h(object)->code != 17)
        return DC_SS_NOT_SERVED;
    *first = forum_id;
    return DC_SS_SERVED;
}

std::int32_t scripted_connection(dc_object_id, char* record) {
    record[0] = 0;
    return 0;
}

// What decide was asked, in order. It is global because decide is a plain function with nowhere
// else to keep it.
std::vector<std::string> decisions;

std::int32_t decide(dc_obj_handle object, std::int32_t mode) {
    // An entry is the mode and the object's id, or "-" when no object comes with the question, as
    // in "2:-". The answer follows from the same test: store with an object, delete without.
    decisions.push_back(format("%d:%s", mode, object ? hex_of_id(dc_id_of(object)).c_str() : "-"));
    return object ? SS_DECIDE_STORE : SS_DECIDE_DELETE;
}

// The search goes on one past the start of each hit, so overlapping hits count too: "aa" is in
// "aaa" twice.
int count_of(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A started member with a storage server to talk to. Answers are queued with will before the call
// that needs them, and heard gives back what the member sent, in order. In both, R is followed by
// two numbers and an id or "-", O, A and S carry data, N is a refusal with its code, and gone
// marks the end of the connection.
struct member_store : on_store {
    void SetUp() override {
        on_store::SetUp();
        put_on_network();
        speed_up_clock(20);
        const std::array<char, SS_CONNECTION_SIZE> record{};
        // This process starts the member with true and ends it with true in TearDown; a second
        // process of the server joins and leaves with false.
        ASSERT_EQ(dc_ss_member_start(member_id, server_id, true, record.data(), "C:/db/"),
                  OBJIX_OK);
        dc_ss_member_register(store.handle.name, serves_class_17, nullptr, scripted_connection,
                              decide);
        // Gives the forum its storage server, so that commits for objects under it know where to
        // go.
        ASSERT_EQ(ssmember_define_parent(forum_id, server_id), 0);
        partner.emplace();
        partner->wait_until_listening();
        // Taken last, when the member and the partner already hold their own handles. TearDown
        // therefore compares it before it ends the member; a handle that a test left open would
        // shift the next free one.
        free_handle = next_free_handle();
    }

    void TearDown() override {
        EXPECT_EQ(next_free_handle(), free_handle);
        EXPECT_EQ(temporary_files(), 0u);
        EXPECT_EQ(dc_ss_member_end(true), OBJIX_OK);
        on_store::TearDown();
    }

    // Stores a new served object with one attachment, in a transaction that is left open.
    dc_object_id store_with_attachment(std::size_t size) {
        EXPECT_EQ(dc_start_writing(0), DC_OK);
        // The file is handed over with the object: the tests expect it gone after a commit as well
        // as after a cancel.
        this_machine().write("C:\\att1", "attachment data");
        dc_obj_handle object = served_object(size);
        EXPECT_EQ(dc_put_attachment("C:\\att1", object, 1), DC_OK);
        dc_object_id id = dc_null_id();
        EXPECT_EQ(dc_store_obj(object, 0, &id, nullptr, nullptr), DC_OK);
        return id;
    }

    // The size of the stored object's items, or 0.
    std::size_t stored_size(dc_object_id id) {
        dc_obj_handle fetched = 0;
        // The hook stays as it is here, so with it armed an object missing from the store would be
        // asked for from the partner. Call this for objects known to be stored.
        dc_start_reading();
        dc_fetch(&fetched, id);
        const std::size_t size = items_of(fetched).size();
        dc_drop(&fetched);
        dc_end_reading();
        return size;
    }

    // Whether the local store holds it: the storage server is not asked.
    bool stored(dc_object_id id) {
        // With the hook armed a missing object would be fetched through the member, and the answer
        // would say nothing about the local store. Afterwards serves_class_17 is armed, whatever
        // was there before.
        dc_ss_hook_arm(nullptr, nullptr);
        dc_obj_handle fetched = 0;
        dc_start_reading();
        const dc_error rc = dc_fetch(&fetched, id);
        dc_drop(&fetched);
        dc_end_reading();
        dc_ss_hook_arm(serves_class_17, nullptr);
        return rc == DC_OK;
    }

    std::optional<storage_server> partner;
    os_handle free_handle = OS_NO_HANDLE;
};

const dc_object_id second_id = dc_id_from_hex("0063000000090000");

TEST_F(member_store, another_process_of_the_server_shares_the_connection_index) {
    // The child joins with a null server id and still finds the forum's server, which the parent
    // process defined. What the child defines is read back by the parent after the child has
    // ended.
    process other([] {
        dc_init();
        EXPECT_EQ(dc_ss_member_start(member_id, dc_null_id(), false, nullptr, nullptr), OBJIX_OK);
        EXPECT_EQ(dc_id_compare(SS_storage_server_id_of_parent(forum_id), server_id), DC_ID_EQUAL);
        const std::array<char, SS_CONNECTION_SIZE> record{'S', 'S', 'B'};
        // Defining returns 1 for a server that is new and 0 when it replaces a record; the lookup
        // returns 1 when it finds one and 0 when not.
        EXPECT_EQ(dc_ss_define_storage_server(second_id, record.data()), 1);
        EXPECT_EQ(dc_ss_member_end(false), OBJIX_OK);
    });
    EXPECT_EQ(other.wait(), 0);
    std::array<char, SS_CONNECTION_SIZE> record{};
    EXPECT_EQ(ssi_conn_data_of_ss(second_id, record.data()), 1);
    EXPECT_STREQ(record.data(), "SSB");
    // A second definition replaces the first; an unknown storage server has no record.
    const std::array<char, SS_CONNECTION_SIZE> moved{'S', 'S', 'C'};
    EXPECT_EQ(dc_ss_define_storage_server(second_id, moved.data()), 0);
    EXPECT_EQ(ssi_conn_data_of_ss(second_id, record.data()), 1);
    EXPECT_STREQ(record.data(), "SSC");
    EXPECT_EQ(ssi_conn_data_of_ss(dc_id_from_hex("0063000000770000"), record.data()), 0);
}

TEST_F(member_store, commit_sends_a_long_object_whole_with_its_attachment) {
    // 9000 bytes of text make the object longer than one segment, which the size check confirms,
    // so the O17 length heard must cover the whole object and not just its first segment.
    const dc_object_id id = store_with_attachment(9000);
    // Two answers do for three messages: the start and the update are answered, the closing R1 is
    // not.
    partner->will("R0,0,-");
    partner->will("E");
    ASSERT_EQ(dc_commit(), DC_OK);
    const std::size_t size = stored_size(id);
    EXPECT_GT(size, std::size_t(OBJST_MAX_SEGMENT_LENGTH));
    EXPECT_EQ(partner->heard(), "R0,0," + member + " E");
    EXPECT_EQ(partner->heard(),
              format("R6,3,%s O17:%zu R7,1,%s A1:%s E", forum.c_str(), size, forum.c_str(),
                     hex_of(text_bytes("attachment data")).c_str()));
    EXPECT_EQ(partner->heard(), "R1,0,- E gone");
    EXPECT_TRUE(stored(id));
    EXPECT_FALSE(this_machine().exists("C:\\att1"));
    EXPECT_EQ(in_use(), 0);
}

std::vector<dc_obj_handle> asked;

// Class 17 objects with a text are served; each question is kept.
std::int32_t serves_texts(dc_obj_handle object, dc_object_id* first, dc_object_id*) {
    asked.push_back(object);
    if (dc_count_attr(object, &plain_text) == 0)
        return DC_SS_NOT_SERVED;
    *first = forum_id;
    return DC_SS_SERVED;
}

TEST_F(member_store, an_object_made_in_a_dropped_objects_handle_is_asked_about_afresh) {
    dc_ss_member_register(store.handle.name, serves_texts, nullptr, scripted_connection, decide);
    asked.clear();
    ASSERT_EQ(dc_start_writing(0), DC_OK);
    dc_object_id kept_here = dc_null_id(), served = dc_null_id();
    // Without text the first object is not served and stays local. Storing it frees its handle,
    // which the next object gets again; an answer remembered by handle would wrongly keep that one
    // local too. So the question must be put once for each object, twice for the same handle.
    const dc_obj_handle handle = served_object(0);
    ASSERT_EQ(dc_store_obj(handle, 0, &kept_here, nullptr, nullptr), DC_OK);
    const dc_obj_handle again = served_object(40);
    ASSERT_EQ(again, handle);
    ASSERT_EQ(dc_store_obj(again, 0, &served, nullptr, nullptr), DC_OK);
    ASSERT_THAT(asked, testing::ElementsAre(handle, handle));

    partner->will("R0,0,-");
    partner->will("E");
    ASSERT_EQ(dc_commit(), DC_OK);
    EXPECT_EQ(partner->heard(), "R0,0," + member + " E");
    EXPECT_EQ(partner->heard(), format("R6,3,%s O17:%zu E", forum.c_str(), stored_size(served)));
    EXPECT_EQ(partner->heard(), "R1,0,- E gone");
    EXPECT_TRUE(stored(kept_here));
    EXPECT_EQ(in_use(), 0);
}

TEST_F(member_store, cancel_sends_nothing_and_removes_the_files) {
    store_with_attachment(100);
    EXPECT_EQ(dc_cancel(), DC_OK);
    EXPECT_FALSE(this_machine().exists("C:\\att1"));

    // The first that the storage server hears of is the next transaction.
    const dc_object_id id = store_with_attachment(200);
    partner->will("R0,0,-");
    partner->will("E");
    ASSERT_EQ(dc_commit(), DC_OK);
    EXPECT_EQ(partner->heard(), "R0,0," + member + " E");
    EXPECT_THAT(partner->heard(), testing::HasSubstr(format("O17:%zu", stored_size(id))));
    EXPECT_TRUE(stored(id));
    EXPECT_EQ(in_use(), 0);
}

TEST_F(member_store, what_a_transaction_gave_the_member_goes_at_its_commit_if_disarmed_since) {
    const dc_object_id id = store_with_attachment(100);
    // The object and its attachment were taken on while the hook was armed, so the commit still
    // owes them to the storage server.
    dc_ss_hook_arm(nullptr, nullptr);
    partner->will("R0,0,-");
    partner->will("E");
    ASSERT_EQ(dc_commit(), DC_OK);
    EXPECT_EQ(partner->heard(), "R0,0," + member + " E");
    EXPECT_THAT(partner->heard(), testing::HasSubstr(" A1:"));
    EXPECT_EQ(partner->heard(), "R1,0,- E gone");

    // Nothing of it is left for the next commit, armed or not.
    ASSERT_EQ(dc_start_writing(0), DC_OK);
    ASSERT_EQ(dc_commit(), DC_OK);
    dc_ss_hook_arm(serves_class_17, nullptr);
    ASSERT_EQ(dc_start_writing(0), DC_OK);
    ASSERT_EQ(dc_commit(), DC_OK);
    EXPECT_TRUE(stored(id));
    EXPECT_FALSE(this_machine().exists("C:\\att1"));
    EXPECT_EQ(in_use(), 0);
}

TEST_F(member_store, a_failure_at_any_stage_cancels_the_commit_and_leaves_nothing) {
    // X, N13 and R16 are each tried first as the answer to the start and then, after an accepted
    // start, as the answer to the update.
    const std::vector<std::string> stages[] = {
        {"X"}, {"N13"}, {"R16,0,- E"}, {"R0,0,-", "X"}, {"R0,0,-", "N13"}, {"R0,0,-", "R16,0,- E"},
    };
    int failures = 0;
    for (const auto& scripts : stages) {
        SCOPED_TRACE(scripts.back());
        // A new partner for each round, so that no script or message left over from the last
        // failure reaches the next.
        partner.emplace();
        partner->wait_until_listening();
        const dc_object_id id = store_with_attachment(5000);
        for (const std::string& script : scripts)
            partner->will(script);
        EXPECT_EQ(dc_commit(), DC_ERR_COMMIT_REFUSED);
        // The log grows over the rounds, so the count must rise by exactly one each time, from 1
        // to 6; a missing or doubled entry fails.
        EXPECT_EQ(
            count_of(this_machine().read("C:\\qv.log"), "SSM commit(recover: update cancelled)"),
            ++failures);
        EXPECT_FALSE(stored(id));
        EXPECT_FALSE(this_machine().exists("C:\\att1"));
        EXPECT_EQ(this_machine().list("C:\\tq").size(), 0u);
        EXPECT_EQ(in_use(), 0);
    }
}

TEST_F(member_store, an_object_the_server_refuses_leaves_the_commit_to_send_the_next) {
    ASSERT_EQ(dc_start_writing(0), DC_OK);
    dc_object_id ids[2] = {dc_null_id(), dc_null_id()};
    // The texts have 20 and 21 bytes because the messages name only the forum and a length, and
    // the length is what tells the two objects apart.
    for (std::size_t n = 0; n < 2; ++n)
        ASSERT_EQ(dc_store_obj(served_object(20 + n), 0, &ids[n], nullptr, nullptr), DC_OK);
    // The newest goes first, and is refused after an error indication.
    for (const char* script : {"R0,0,-", "N16", "R0,0,-", "E"})
        partner->will(script);
    ASSERT_EQ(dc_commit(), DC_OK);
    const auto sent = [&](dc_object_id id) {
        return format("R6,3,%s O17:%zu E", forum.c_str(), stored_size(id));
    };
    // The refusal of ids[1] costs the conversation, hence P gone and a second start before ids[0].
    // It does not undo the local commit: both objects are stored.
    const std::string expected[] = {"R0,0," + member + " E", sent(ids[1]), "P gone",
                                    "R0,0," + member + " E", sent(ids[0]), "R1,0,- E gone"};
    for (const std::string& heard : expected)
        EXPECT_EQ(partner->heard(), heard);
    EXPECT_TRUE(stored(ids[0]));
    EXPECT_TRUE(stored(ids[1]));
    // When nothing was logged there may be no file to read.
    const std::string log =
        this_machine().exists("C:\\qv.log") ? this_machine().read("C:\\qv.log") : "";
    EXPECT_THAT(log, testing::Not(testing::HasSubstr("SSM commit(recover")));
    EXPECT_EQ(in_use(), 0);
}

TEST_F(member_store, the_connection_to_a_parent_lasts_as_long_as_its_conversation) {
    partner->will("R0,0,-");
    partner->will("N15");
    ASSERT_EQ(ssm_connect_to_parent(forum_id), 0);
    // The code of the refusal, N15, comes back as the result.
    EXPECT_EQ(SS_manage_object(forum_id, 0x7fff), 15);
    EXPECT_EQ(partner->heard(), "R0,0," + member + " E");
    EXPECT_EQ(partner->heard(), "R3,32767," + forum + " E");
    EXPECT_EQ(partner->heard(), "P gone");
    // The refusal dropped the conversation, so connecting again opens a new one.
    partner->will("R0,0,-");
    ASSERT_EQ(ssm_connect_to_parent(forum_id), 0);
    ASSERT_EQ(dc_conv_count(), 1);
    disconnect_to_parent();
    EXPECT_EQ(partner->heard(), "R0,0," + member + " E");
    EXPECT_EQ(partner->heard(), "R1,0,- E gone");
    EXPECT_EQ(in_use(), 0);
}

TEST_F(member_store, synchronisation_stores_refreshes_and_deletes_as_told) {
    // X1 is new on the storage server, X2 changed, X3 gone; X3 has a local copy.
    dc_object_id ids[3];
    // Disarmed, so that preparing the local store sends nothing to the partner.
    dc_ss_hook_arm(nullptr, nullptr);
    EXPECT_EQ(dc_start_writing(0), DC_OK);
    // All three are stored to get real ids; then the first two are deleted, which leaves only X3
    // with a copy.
    for (dc_object_id& id : ids) {
        id = dc_null_id();
        EXPECT_EQ(dc_store_obj(served_object(10), 0, &id, nullptr, nullptr), DC_OK);
    }
    EXPECT_EQ(dc_commit(), DC_OK);
    EXPECT_EQ(dc_start_writing(0), DC_OK);
    EXPECT_EQ(dc_delete(ids[0]), DC_OK);
    EXPECT_EQ(dc_delete(ids[1]), DC_OK);
    EXPECT_EQ(dc_commit(), DC_OK);
    dc_ss_hook_arm(serves_class_17, nullptr);

    std::string x[3], bodies[3];
    for (int n = 0; n < 3; ++n) {
        x[n] = hex_of_id(dc_id_without_word(ids[n]));
        // Bodies with 10, 11 and 12 bytes of text under the stored ids, to serve as the partner's
        // versions.
        dc_obj_handle object = served_object(10 + std::size_t(n));
        dc_put_id(object, ids[n]);
        bodies[n] = "O17:" + items_hex(object);
        dc_drop(&object);
    }
    // Builds one entry of a list: the id in lower case, filled with zeros to 32 digits, then the
    // value in four. That is 36 digits or 18 bytes, the number in S18; an entry with the value 8
    // ends in 0008.
    const auto member_of = [](const std::string& id, int value) {
        return to_lower(id) + std::string(32 - id.size(), '0') + format("%04x", value);
    };
    // Pairs of what the partner hears and what it answers, in order; an empty answer stands for a
    // turn that gets none. The list gives X1 the value 1, X2 the value 2 and X3 the value 8: the
    // first two are fetched with R6,4, while the last ends with R4. The R9 message returns the
    // whole list with its values.
    const std::pair<std::string, std::string> turns[] = {
        {"R8,128,- A1:", "R8,0,- S18:" + member_of(server, 0) + " E"},
        {"gone", ""},
        {"R0,0," + member + " E", "R0,0,-"},
        {"R8,64," + server + " A1:",
         "R8,0,- S18:" + member_of(x[0], 1) + member_of(x[1], 2) + member_of(x[2], 8) + " E"},
        {"R13,0," + x[0] + " E", "R13,0," + x[0] + " R13,0," + x[0] + " E"},
        {"R6,4," + x[0] + " E", "R6,0,- " + bodies[0] + " E"},
        {"R13,0," + x[1] + " E", "R13,0," + x[1] + " R13,0," + x[1] + " E"},
        {"R6,4," + x[1] + " E", "R6,0,- " + bodies[1] + " E"},
        {"R13,0," + x[2] + " E", "R13,0," + x[2] + " R13,0," + x[2] + " E"},
        {"R8,32767," + x[2] + " A1:", "R8,0,- S18: E"},
        {"R8,8," + x[2] + " A1:", "R8,0,- S18: E"},
        {"R4,0," + x[2] + " E", "E"},
        {"R9,1," + server + " A1:" + member_of(x[0], 1) + member_of(x[1], 2) + member_of(x[2], 8) +
             " E",
         "E"},
        {"R1,0,- E gone", ""},
    };
    // The answers are all queued before the call, since synchronising runs through every turn in
    // one go; only afterwards is each message compared.
    for (const auto& [heard, script] : turns)
        if (!script.empty())
            partner->will(script);
    ASSERT_EQ(ssm_synchronize_with_sservers(member_id), SS_OK);
    for (const auto& [heard, script] : turns)
        EXPECT_EQ(partner->heard(), heard);
    // X1 is stored without a question. X2 comes with its object and is stored, X3 comes with none
    // and is deleted.
    EXPECT_THAT(decisions, testing::ElementsAre("2:" + hex_of_id(ids[1]), "2:-"));
    EXPECT_TRUE(stored(ids[0]));
    EXPECT_TRUE(stored(ids[1]));
    EXPECT_FALSE(stored(ids[2]));
    EXPECT_EQ(in_use(), 0);
}

TEST_F(member_store, refusals_leave_the_synchronisation_to_go_on_with_the_same_server) {
    // x and y are listed; y is refreshed, and z and w are its children.
    const dc_object_id x_id = dc_id_from_hex("0011000000520001"),
                       y_id = dc_id_from_hex("0011000000530001"),
                       z_id = dc_id_from_hex("0011000000540001"),
                       w_id = dc_id_from_hex("0011000000550001");
    const std::string x = hex_of_id(x_id), y = hex_of_id(y_id), z = hex_of_id(z_id),
                      w = hex_of_id(w_id);
    // The object must carry the id it is fetched by, or the member would refuse it, as it does
    // where a fetched object comes under another id.
    const auto body_of = [](dc_object_id id) {
        dc_obj_handle object = served_object(12);
        dc_put_id(object, id);
        const std::string body = "O17:" + items_hex(object);
        dc_drop(&object);
        return body;
    };
    const auto member_of = [](const std::string& id, int value) {
        return to_lower(id) + std::string(32 - id.size(), '0') + format("%04x", value);
    };
    const std::string started = "R0,0," + member + " E";
    // Each N ends the conversation, so P gone and a new start with its own answer follow it.
    // Leaving out such a pair would give all later answers to the wrong turns. y is listed with
    // the value 4, which leads to a refresh: R3, then its children with R8,32767.
    const std::pair<std::string, std::string> turns[] = {
        {"R8,128,- A1:", "R8,0,- S18:" + member_of(server, 0) + " E"},
        {"gone", ""},
        {started, "R0,0,-"},
        {"R8,64," + server + " A1:", "R8,0,- S18:" + member_of(x, 4) + member_of(y, 4) + " E"},
        // The storage server does not hold x: the next object is asked for all the same.
        {"R13,0," + x + " E", "R13,0," + x + " R13,0," + x + " E"},
        {"R6,4," + x + " E", "N16"},
        {"P gone", ""},
        {started, "R0,0,-"},
        {"R13,0," + y + " E", "R13,0," + y + " R13,0," + y + " E"},
        {"R6,4," + y + " E", "R6,0,- " + body_of(y_id) + " E"},
        // NAck 15 to the refresh is no failure: the refresh goes on.
        {"R3,32767," + y + " E", "N15"},
        {"P gone", ""},
        {started, "R0,0,-"},
        {"R8,32767," + y + " A1:", "R8,0,- S18:" + member_of(z, 1) + member_of(w, 1) + " E"},
        // A child that the storage server does not hold is skipped.
        {"R6,4," + z + " E", "N16"},
        {"P gone", ""},
        {started, "R0,0,-"},
        {"R6,4," + w + " E", "R6,0,- " + body_of(w_id) + " E"},
        {"R9,0," + member + " R9,0," + y + " A1:" + member_of(z, 1) + member_of(w, 1) + " E", "E"},
        {"R9,1," + server + " A1:" + member_of(x, 4) + member_of(y, 4) + " E", "E"},
        {"R1,0,- E gone", ""},
    };
    for (const auto& [heard, script] : turns)
        if (!script.empty())
            partner->will(script);
    ASSERT_EQ(ssm_synchronize_with_sservers(member_id), SS_OK);
    for (const auto& [heard, script] : turns)
        EXPECT_EQ(partner->heard(), heard);
    // The refused x and z are still in the lists returned with R9, yet neither is stored.
    EXPECT_FALSE(stored(x_id));
    EXPECT_TRUE(stored(y_id));
    EXPECT_FALSE(stored(z_id));
    EXPECT_TRUE(stored(w_id));
    EXPECT_EQ(in_use(), 0);
}

TEST_F(member_store, a_refresh_that_the_server_asks_for_stores_what_it_lists_and_its_children) {
    const dc_object_id listed = dc_id_from_hex("0011000000500001"),
                       child = dc_id_from_hex("0011000000510001");
    const std::string x = hex_of_id(listed), y = hex_of_id(child);
    const auto body_of = [](dc_object_id id) {
        dc_obj_handle object = served_object(12);
        dc_put_id(object, id);
        const std::string body = "O17:" + items_hex(object);
        dc_drop(&object);
        return body;
    };
    const auto member_of = [](const std::string& id, int value) {
        return to_lower(id) + std::string(32 - id.size(), '0') + format("%04x", value);
    };
    // Emptied because the check below compares the whole list.
    decisions.clear();
    // Switches on the step entries that the end of the test looks for in the log, and is set back
    // to 0 there.
    dc_ss_member_trace(0x40);
    const std::pair<std::string, std::string> turns[] = {
        {"R14,1," + member + " E", "R14,0,- E"},
        {"gone", ""},
        {"R8,128,- A1:", "R8,0,- S18:" + member_of(server, 0) + " E"},
        {"gone", ""},
        {"R0,0," + member + " E", "R0,1,-"},
        // With the answer 1 every object listed is one to refresh, whatever its value.
        {"R8,32," + server + " A1:", "R8,0,- S18:" + member_of(x, 2) + " E"},
        {"R13,0," + x + " E", "R13,0," + x + " R13,0," + x + " E"},
        {"R6,4," + x + " E", "R6,0,- " + body_of(listed) + " E"},
        {"R3,32767," + x + " E", "E"},
        {"R8,32767," + x + " A1:", "R8,0,- S18:" + member_of(y, 1) + " E"},
        {"R6,4," + y + " E", "R6,0,- " + body_of(child) + " E"},
        {"R9,0," + member + " R9,0," + x + " A1:" + member_of(y, 1) + " E", "E"},
        {"R2,0," + member + " E", "E"},
        {"R1,0,- E gone", ""},
    };
    for (const auto& [heard, script] : turns)
        if (!script.empty())
            partner->will(script);
    ASSERT_EQ(dc_ss_member_initial_refresh(), SS_OK);
    for (const auto& [heard, script] : turns)
        EXPECT_EQ(partner->heard(), heard);
    // Only the listed object is put to decide, with mode 0; its child is stored without a
    // question.
    EXPECT_THAT(decisions, testing::ElementsAre("0:" + x));
    EXPECT_TRUE(stored(listed));
    EXPECT_TRUE(stored(child));
    EXPECT_EQ(in_use(), 0);

    // The steps' entries: the values as listed are the flags, those taken for a refresh below.
    const std::string log = this_machine().read("C:\\qv.log");
    // x is listed with 2 but managed with 4, the value for a refresh, because the start was
    // answered with 1.
    for (const char* entry : {"ssm_synchronize_with_sservers", "SSM_manage_objects : 1 (Flags:4) ",
                              "SSM_refresh:  1 (1 )parents. Flags:2"})
        EXPECT_THAT(log, testing::HasSubstr(entry));
    dc_ss_member_trace(0);
}

TEST_F(member_store, synchronisation_needs_a_decision_function) {
    // Registered again with everything but the decision function; the synchronisation then fails
    // with -1 and leaves an entry in the log.
    dc_ss_member_register(store.handle.name, serves_class_17, nullptr, scripted_connection,
                          nullptr);
    EXPECT_EQ(ssm_synchronize_with_sservers(member_id), -1);
    EXPECT_THAT(this_machine().read("C:\\qv.log"),
                testing::HasSubstr("ssm_synchronize_with_sservers (par-ctrl), mst=100, dts=0x0/0"));
    EXPECT_EQ(in_use(), 0);
}

TEST_F(member_store, fetch_what_the_store_lacks_through_the_member) {
    const dc_object_id missing = dc_id_from_hex("0011000000400001");
    const std::string x = hex_of_id(missing);
    dc_obj_handle sample = served_object(50);
    dc_put_id(sample, missing);
    const byte_vector data = patterned(3000);
    // The answers serve three requests: the object, then its attachment, then a fetch that is
    // refused. The first begins with R10 to learn which server has the object, since no parent is
    // defined for it; the later ones go straight to that server.
    for (const std::string& script : std::vector<std::string>{
             "R10,0," + server + " E", "R0,0,-", "R6,0,- O17:" + items_hex(sample) + " E", "R0,0,-",
             "R6,0,- O17:" + items_hex(sample) + " S700:" + hex_of(data) + " E", "R0,0,-", "N16"})
        partner->will(script);

    ASSERT_EQ(dc_start_reading(), DC_OK);
    dc_obj_handle fetched = 0;
    ASSERT_EQ(dc_fetch(&fetched, missing), DC_OK);
    EXPECT_EQ(items_of(fetched), items_of(sample));
    os_handle file = OS_NO_HANDLE;
    ASSERT_EQ(dc_open_attachment(&file, fetched, 1), DC_OK);
    // One byte more than the attachment, so that a file that is too long shows up in done.
    std::vector<std::uint8_t> read(data.size() + 1);
    std::uint32_t done = 0;
    EXPECT_EQ(OS_read_file(file, read.data(), std::int32_t(read.size()), &done), OS_OK);
    read.resize(done);
    EXPECT_EQ(read, data);
    EXPECT_EQ(this_machine().list("C:\\tq").size(), 1u);
    // The attachment came from a database, and so is for the owner alone on its way.
    namespace fs = std::filesystem;
    const fs::path queue = this_machine().host("C:\\tq");
    EXPECT_EQ(fs::status(queue).permissions(), fs::perms(0700));
    for (const fs::directory_entry& entry : fs::directory_iterator(queue))
        EXPECT_EQ(entry.status().permissions(), fs::perms(0600)) << entry.path();
    // The file in the queue lives only as long as it is open: closing removes it, and a second
    // close is a parameter error.
    EXPECT_EQ(dc_close_attachment(file, fetched, 1), DC_OK);
    EXPECT_EQ(this_machine().list("C:\\tq").size(), 0u);
    EXPECT_EQ(dc_close_attachment(file, fetched, 1), DC_ERR_PARAMETER);
    dc_drop(&fetched);

    // The storage server does not have it either.
    EXPECT_EQ(dc_fetch(&fetched, missing), DC_ERR_NO_OBJECT);
    EXPECT_EQ(fetched, 0);
    dc_end_reading();
    dc_drop(&sample);

    const std::string expected[] = {
        "R10,0," + x + " E",       "gone",          "R0,0," + member + " E",
        "R6,4," + x + " E",        "R1,0,- E gone", "R0,0," + member + " E",
        "R6,6," + x + " R6,1,- E", "R1,0,- E gone", "R0,0," + member + " E",
        "R6,4," + x + " E",        "P gone"};
    for (const std::string& heard : expected)
        EXPECT_EQ(partner->heard(), heard);
    EXPECT_EQ(in_use(), 0);
}

TEST_F(member_store, a_fetched_object_is_taken_only_under_the_id_asked_for) {
    const dc_object_id missing = dc_id_from_hex("0011000000410001"),
                       other = dc_id_from_hex("0011000000420001");
    // With the parent defined beforehand the member does not send R10, so the script begins with
    // the answer to the start.
    ASSERT_EQ(ssmember_define_parent(missing, server_id), 0);
    dc_obj_handle sample = served_object(50);
    dc_put_id(sample, other);
    partner->will("R0,0,-");
    // The object sent in answer has another id. It must be refused without giving out a handle,
    // and the conversation is dropped, as P gone shows.
    partner->will("R6,0,- O17:" + items_hex(sample) + " E");
    dc_drop(&sample);

    ASSERT_EQ(dc_start_reading(), DC_OK);
    dc_obj_handle fetched = 0;
    EXPECT_NE(dc_fetch(&fetched, missing), DC_OK);
    EXPECT_EQ(fetched, 0);
    dc_end_reading();
    EXPECT_EQ(partner->heard(), "R0,0," + member + " E");
    EXPECT_EQ(partner->heard(), "R6,4," + hex_of_id(missing) + " E");
    EXPECT_EQ(partner->heard(), "P gone");
    EXPECT_THAT(this_machine().read("C:\\qv.log"),
                testing::HasSubstr("SSMEMBER:(SS_fetch_object/att_count)"));
    EXPECT_EQ(in_use(), 0);
}

// Class 17 objects that the storage server keeps under a group of its own.
const dc_object_id group_id = dc_id_from_hex("0028000000020001");

std::int32_t serves_in_group(dc_obj_handle object, dc_object_id* first, dc_object_id* second) {
    if (dc_obj_type_of_h(object)->code != 17)
        return DC_SS_NOT_SERVED;
    *first = forum_id;
    *second = group_id;
    return DC_SS_SPECIAL;
}

TEST_F(member_store, special_objects_are_updated_under_their_storage_server) {
    dc_ss_member_register(
        store.handle.name, serves_in_group, [](dc_obj_handle) { return server_id; },
        scripted_connection, decide);
    const std::string group = hex_of_id(group_id);
    // The store takes four answered messages, the deletion three; the closing R1 of each goes
    // unanswered.
    for (const char* script : {"R0,0,-", "E", "E", "E", "R0,0,-", "E", "E"})
        partner->will(script);

    ASSERT_EQ(dc_start_writing(0), DC_OK);
    dc_object_id id = dc_null_id();
    ASSERT_EQ(dc_store_obj(served_object(30), 0, &id, nullptr, nullptr), DC_OK);
    ASSERT_EQ(dc_commit(), DC_OK);
    // Read while the object is still stored, as the deletion below would leave nothing to measure.
    const std::string own = hex_of_id(id), size = format("O17:%zu", stored_size(id));
    ASSERT_EQ(dc_start_writing(0), DC_OK);
    ASSERT_EQ(dc_delete(id), DC_OK);
    ASSERT_EQ(dc_commit(), DC_OK);

    // The store first names the server, the member and the object with R11 under the group, then
    // sends the object under the forum, and ends with R3 for the group. The deletion goes the
    // other way round: an update of 21 bytes under the group, then R11,8 with "-" in the member's
    // place and no object.
    const std::string expected[] = {
        "R0,0," + member + " E",
        "R11,4," + group + " R11,0," + server + " R11,0," + member + " R11,0," + own + " E",
        "R6,2," + forum + " " + size + " E",
        "R3,32767," + group + " E",
        "R1,0,- E gone",
        // A deletion names no member.
        "R0,0,- E",
        "R6,2," + group + " O17:" + std::to_string(21) + " E",
        "R11,8," + group + " R11,0," + server + " R11,0,- E",
        "R1,0,- E gone",
    };
    for (const std::string& heard : expected)
        EXPECT_EQ(partner->heard(), heard);
    EXPECT_FALSE(stored(id));
    EXPECT_EQ(in_use(), 0);
}

TEST_F(member_store, a_refused_update_under_the_storage_server_cancels_the_commit) {
    dc_ss_member_register(
        store.handle.name, serves_in_group, [](dc_obj_handle) { return server_id; },
        scripted_connection, decide);
    // Both are answers to the R11 message; N12 and R16 cancel the commit alike but leave different
    // log entries.
    const struct {
        std::string script;
        const char* entry;
    } refusals[] = {
        {"N12", "SSM commit(recover: recreating cancelled)"},
        {"R16,0,- E", "SSM commit(recover: update cancelled)"},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.script);
        partner->will("R0,0,-");
        partner->will(refusal.script);
        ASSERT_EQ(dc_start_writing(0), DC_OK);
        dc_object_id id = dc_null_id();
        ASSERT_EQ(dc_store_obj(served_object(30), 0, &id, nullptr, nullptr), DC_OK);
        EXPECT_EQ(dc_commit(), DC_ERR_COMMIT_REFUSED);
        EXPECT_EQ(partner->heard(), "R0,0," + member + " E");
        EXPECT_THAT(partner->heard(), testing::StartsWith("R11,4,"));
        // Reads on to the end of the connection, whatever the member sends in between, so that the
        // next round begins with its own start message.
        while (partner->heard().find("gone") == std::string::npos) {
        }
        EXPECT_THAT(this_machine().read("C:\\qv.log"), testing::HasSubstr(refusal.entry));
        EXPECT_FALSE(stored(id));
        EXPECT_EQ(in_use(), 0);
    }
}

}  // namespace
}  // namespace qv::test
