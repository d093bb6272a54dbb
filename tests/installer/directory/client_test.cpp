// The directory commands against a scripted server, for what the client decides on its own: the
// reserved ids, the filters of a search, and what failures do to the conversation.
#include <gmock/gmock.h>

#include <quillmarsh/appc.h>
#include <quillmarsh/cmdif.h>

#include "base/text.h"
#include "installer/directory/attributes.h"
#include "installer/directory/client.h"
#include "obj/names.h"
#include "support/commands.h"
#include "support/hex.h"
#include "support/network.h"
#include "support/objects.h"

namespace qv::installer {
namespace {

// The partner tells the parent each command's code, then answers as the parent's next line says:
// objects as "CLASS:NAME[:MASK]", "noid" for a create's result without an id, "abort:STATUS", or
// "die" to end in the middle of the command.
cmdif_result answer(dc_conv_handle from, const std::string& script) {
    // An empty script must come out as no words at all, because that is what selects the bare
    // acknowledgement below.
    const std::vector<std::string_view> words = split(script, " ");
    // These words are looked for before the result is started, since an abort replaces the whole
    // answer and "die" must end the process with nothing sent.
    for (const std::string_view word : words) {
        if (word == "die")
            std::_Exit(0);
        if (word.starts_with("abort:"))
            return cmdif_server_abort_cmd(from, *leading_number(word.substr(6)), nullptr);
    }
    if (words.empty())
        return cmdif_send_ack_result(from);
    cmdif_start_result(from);
    for (const std::string_view word : words) {
        const std::vector<std::string_view> fields = split(word, ":");
        dc_obj_handle object = 0;
        // The object has the class of an id parameter but no attributes, so the client finds a
        // result and no id in it.
        if (word == "noid") {
            dc_create(&cls::id_parameter, &object);
        } else {
            // The number before the colon becomes the class code, so "95:ALICE" makes an object of
            // class {0, 95} named ALICE. A word that reaches this branch needs both a leading
            // number and a name, as neither is checked.
            const dc_ident object_class{0, *leading_number(fields[0])};
            dc_create(&object_class, &object);
            dir_put_text(object, attr::name.code, fields[1]);
            if (fields.size() > 2)
                dir_put_number(object, attr::mask_1.code, std::uint32_t(*leading_number(fields[2])),
                               4);
        }
        cmdif_put_result_parameter(from, object);
        dc_drop(&object);
    }
    return cmdif_commit_result(from);
}

// Runs in the partner process. For a command it reads the parameters to their end, tells the
// parent the code, and only then waits for the script to answer with. This order is the
// counterpart of expect_command, which receives before it sends; if either side changed its order,
// both would wait for each other.
void scripted_server() {
    dc_conv_handle from = test::accept_client();
    for (;;) {
        dc_obj_handle command = 0;
        std::int32_t group = 0, code = 0;
        cmdif_result result = cmdif_wait_next_cmd(from, &command, &group, &code);
        dc_drop(&command);
        if (result == CMDIF_PARTNER_ERROR || result == CMDIF_PARTNER_ABORTED)
            continue;  // the client gave up a command
        // CMDIF_OK means that parameters follow and CMDIF_END that there are none. Other results
        // end the loop, and with it the server.
        if (result != CMDIF_OK && result != CMDIF_END)
            break;
        std::string first_object;  // the items of the first that is no structure
        for (const dc_ident* next = nullptr; result == CMDIF_OK;) {
            dc_obj_handle parameter = 0;
            // A result other than CMDIF_OK is turned into CMDIF_END, which ends the loop after
            // this round.
            result = cmdif_get_next_cmd_parameter(from, &parameter, &next) == CMDIF_OK ? CMDIF_OK
                                                                                       : CMDIF_END;
            // The result is tested first because next is null until a parameter has been fetched.
            if (result == CMDIF_OK && first_object.empty() && next->code != cls::structure.code)
                first_object = test::to_hex(test::items_of(parameter));
            dc_drop(&parameter);
        }
        // The blank is written even when there are no items, so expect_command can rely on finding
        // it.
        test::tell_parent(format("%d %s", code, first_object.c_str()));
        answer(from, test::hear_parent());
    }
}

// Gives each test a client conversation with a scripted partner in another process. The client's
// calls wait for the answer, so a test that expects a command runs expect_command on a second
// thread and makes the call on its own. Where a test starts no such thread, the client must decide
// without the server, as a command sent would find no script to answer it.
class directory_client : public testing::Test {
protected:
    directory_client() {
        test::put_on_network();
        // The partner is started after the network is set up and before the client connects,
        // because it is the one that accepts the connection.
        partner.emplace([] { scripted_server(); });
        conversation = test::connect_to_server();
    }
    // This body runs before the members are destroyed, so the client lets go of the conversation
    // while the partner object still exists.
    ~directory_client() override {
        dc_conv_handle handle = conversation;
        dc_disconnect(&handle);
    }

    // The next command's code, after which the partner answers as scripted. The items of its first
    // parameter are kept.
    std::string expect_command(std::string_view script) {
        // Waits until the partner has read a whole command, then sends the script that the partner
        // is by then waiting for.
        const std::string told = partner->receive();
        partner->send(script);
        // The text "1 0008" gives the code "1" and the items "0008"; "5 " gives "5" and no items.
        const std::size_t blank = told.find(' ');
        sent_items = told.substr(blank + 1);
        return told.substr(0, blank);
    }

    // Written on the answering thread, so a test may read it only after the join.
    std::string sent_items;

    std::optional<test::process> partner;
    dir_conversation conversation = -1;
};

dir_object_id locals() {
    dir_object_id id;
    dir_set_locals_id(id);
    return id;
}

TEST_F(directory_client, answer_for_locals_and_list_its_members_only_when_asked) {
    inst_dirrec_header header{};
    inst_dirrec record;
    // No thread answers here: LOCALS is described by the client itself, with no command sent.
    ASSERT_EQ(dir_fetch_with_header(conversation, locals(), header, record), 0U);
    EXPECT_EQ(header.kind, inst_dir_kind::container);
    EXPECT_EQ(field_text(header.name), "LOCALS");
    EXPECT_EQ(field_text(header.owner_name), "SYSTEM");
    EXPECT_TRUE(dir_is_none_id(header.owner));
    EXPECT_EQ(record.container.container_type, 1);

    std::vector<std::string> members;
    const dir_list_sink sink = [&](const dir_list_entry& entry) {
        members.emplace_back(field_text(entry.name));
        return 0;
    };
    // With the flag and a sink the members do come from the server, through one command. QV_DIRMAN
    // is in the answer but must not reach the sink.
    std::thread answering([&] { EXPECT_EQ(expect_command("95:BOB 95:QV_DIRMAN 96:BOX"), "13"); });
    EXPECT_EQ(
        dir_fetch_with_header(conversation, locals(), header, record, dir_list_members_flag, sink),
        0U);
    // A thread must be joined before it is destroyed or assigned anew, or the program terminates.
    answering.join();
    EXPECT_THAT(members, testing::ElementsAre("BOB", "BOX"));
}

struct search_case {
    inst_dir_kind kind;
    std::int32_t local_user, mask_1;
    const char* script;
    dir_status status;
    std::vector<std::string> delivered;
};

TEST_F(directory_client, filter_the_hits_of_a_search) {
    // With local_user 0 a user search leaves out QV_DIRMAN and keeps QV_USERS; with 1 it is the
    // other way round, and the lower-case qv_users shows that case does not count. The mask keeps
    // objects that share a bit with it: 5 & 4 is 4, so A stays, and 1 & 4 is 0, so B goes. When
    // the filters leave nothing, the search ends as one without hits. A container search delivers
    // LOCALS first on its own, so it succeeds even when the server aborts with 105.
    const std::vector<search_case> cases = {
        {inst_dir_kind::user, 0, 0, "96:QV_USERS 95:QV_DIRMAN 95:ALICE", 0, {"QV_USERS", "ALICE"}},
        {inst_dir_kind::user, 1, 0, "96:qv_users 95:QV_DIRMAN 95:ALICE", 0, {"QV_DIRMAN", "ALICE"}},
        {inst_dir_kind::user, 0, 4, "95:A:5 95:B:1", 0, {"A"}},
        {inst_dir_kind::user, 0, 4, "95:B:1", dir_no_hits, {}},
        {inst_dir_kind::server, 0, 0, "", dir_no_hits, {}},
        {inst_dir_kind::server, 0, 0, "abort:105", dir_no_hits, {}},
        {inst_dir_kind::container, 0, 0, "abort:105", 0, {"LOCALS"}},
        {inst_dir_kind::container, 0, 0, "96:BOX", 0, {"LOCALS", "BOX"}},
    };
    for (const search_case& each : cases) {
        SCOPED_TRACE(each.script);
        inst_dirrec_search criteria;
        criteria.kind = each.kind;
        criteria.user.local_user = each.local_user;
        criteria.user.mask_1 = each.mask_1;
        std::vector<std::string> delivered;
        std::thread answering([&] { EXPECT_EQ(expect_command(each.script), "5"); });
        const dir_status status =
            dir_search_objects(conversation, dir_no_limit, dir_no_limit, std::span(&criteria, 1),
                               [&](const dir_search_entry& entry) {
                                   delivered.emplace_back(field_text(entry.name));
                                   return 0;
                               });
        answering.join();
        EXPECT_EQ(status, each.status);
        EXPECT_EQ(delivered, each.delivered);
    }
}

TEST_F(directory_client, end_a_search_that_its_sink_refuses_and_serve_the_next) {
    inst_dirrec_search criteria;
    criteria.kind = inst_dir_kind::user;
    int delivered = 0;
    std::thread answering([&] { EXPECT_EQ(expect_command("95:A 95:B 95:C"), "5"); });
    // The sink's refusal is carried in the upper 16 bits of the status: -2 * 65536 + 7 is
    // 0xFFFE0007 as an unsigned number, where 0xFFFE is the -2.
    EXPECT_EQ(
        dir_search_objects(conversation, dir_no_limit, dir_no_limit, std::span(&criteria, 1),
                           [&](const dir_search_entry&) { return ++delivered == 2 ? -2 : 0; }),
        dir_status(-2 * 65536 + 7));
    answering.join();
    // The third object was in the answer too, but must not be delivered after the refusal.
    EXPECT_EQ(delivered, 2);

    // What was left of the refused answer must not turn up in the next search, which has to
    // deliver D and nothing else.
    answering = std::thread([&] { EXPECT_EQ(expect_command("95:D"), "5"); });
    std::vector<std::string> names;
    EXPECT_EQ(dir_search_objects(conversation, dir_no_limit, dir_no_limit, std::span(&criteria, 1),
                                 [&](const dir_search_entry& entry) {
                                     names.emplace_back(field_text(entry.name));
                                     return 0;
                                 }),
              0U);
    answering.join();
    EXPECT_EQ(names, std::vector<std::string>{"D"});
}

TEST_F(directory_client, take_a_new_id_from_the_answer_and_refuse_a_second_locals) {
    inst_dirrec_header header{};
    header.kind = inst_dir_kind::container;
    set_field(header.name, "LOCALS");
    inst_dirrec record;
    dir_object_id id = locals();
    // The client refuses the exact name by itself; there is no thread to answer a command.
    EXPECT_EQ(dir_create_with_header(conversation, header, record, id), dir_exists_already);

    set_field(header.name, "locals");  // only the exact name is reserved
    std::thread answering([&] { EXPECT_EQ(expect_command(""), "1"); });
    EXPECT_EQ(dir_create_with_header(conversation, header, record, id), 0U);
    answering.join();
    EXPECT_TRUE(dir_is_locals_id(id));  // no result leaves it as it was

    // Here a result does come but has no id, unlike the bare acknowledgement above, and that is a
    // failure.
    answering = std::thread([&] { expect_command("noid"); });
    // A local failure of the data-container layer reaches the caller as one of the interface.
    EXPECT_EQ(dir_create_with_header(conversation, header, record, id) & dir_class_mask,
              std::uint32_t(QV_RC_INITIALISATION));
    answering.join();

    answering = std::thread([&] { expect_command("abort:106"); });
    // The same status carries QV_RC_FROM_PARTNER when the server refuses, which tells it from the
    // client's own refusal of LOCALS.
    EXPECT_EQ(dir_create_with_header(conversation, header, record, id),
              std::uint32_t(QV_RC_FROM_PARTNER | dir_exists_already));
    answering.join();
}

TEST_F(directory_client, send_a_create_in_its_golden_form) {
    inst_dirrec record;
    // The name in the record and the one in the header differ, so that the bytes show where each
    // is sent.
    set_field(record.server.name, "SRV");
    record.server.service_word_1 = 0x102;
    record.server.computer_number = 3;
    record.server.installed = {19, 96, 2, 29};
    inst_dirrec_header header{};
    header.kind = inst_dir_kind::server;
    header.flags = 1;
    set_field(header.name, "SRV1");
    dir_object_id id = dc_null_id();
    std::thread answering([&] { EXPECT_EQ(expect_command(""), "1"); });
    EXPECT_EQ(dir_create_with_header(conversation, header, record, id), 0U);
    answering.join();
    // The record's attributes in the order of its table, then the name and the flags: length,
    // attribute and type + 1 (text 1, folded text 3, date 4, number 9) of each.
    EXPECT_EQ(test::from_hex(sent_items), test::from_hex("00 08 00 57 01 'SRV'"
                                                         "00 09 00 5b 09 00 00 01 02"
                                                         "00 09 00 5c 09 00 00 00 00"
                                                         "00 06 00 74 09 03"
                                                         "00 09 00 78 04 13 60 02 1d"
                                                         "00 09 00 16 03 'SRV1'"
                                                         "00 07 00 6d 09 00 01"));
}

TEST_F(directory_client, take_a_kind_and_name_from_exactly_one_result) {
    struct kind_case {
        std::string_view script;
        dir_status status;
    };
    // No result and two results are the same protocol failure, since the command owes exactly one.
    const dir_status owed = QV_RC(QV_RC_PROTOCOL, 103);
    const kind_case cases[] = {{"96:BOX", 0}, {"", owed}, {"96:BOX 96:MORE", owed}};
    for (const kind_case& each : cases) {
        SCOPED_TRACE(each.script);
        dir_kind_and_name out{};
        std::thread answering([&] { EXPECT_EQ(expect_command(each.script), "16"); });
        const dir_status status =
            dir_fetch_kind_and_name(conversation, {DC_ID_LOCAL_LENGTH, {0, 96, 1}}, out);
        answering.join();
        EXPECT_EQ(status, each.status);
        // The output is examined only after success; a failed call promises nothing about it.
        if (status == 0) {
            EXPECT_EQ(out.kind, inst_dir_kind::container);
            EXPECT_EQ(field_text(out.name), "BOX");
        }
    }
}

TEST_F(directory_client, refuse_reserved_ids_without_asking) {
    dir_object_id none;
    dir_set_none_id(none);
    const inst_dirrec record;
    inst_dirrec_header header{};
    EXPECT_EQ(dir_delete_object(conversation, none), dir_reserved_id);
    EXPECT_EQ(dir_delete_object(conversation, locals()), dir_reserved_id);
    EXPECT_EQ(dir_modify_with_header(conversation, locals(), header, record), dir_reserved_id);
    // This fetch and the next must fail before they touch the record, because it is a const object
    // and may not be written.
    EXPECT_EQ(dir_fetch_with_header(conversation, none, header, const_cast<inst_dirrec&>(record)),
              dir_no_object);
    EXPECT_EQ(
        dir_fetch_with_header(conversation, dc_null_id(), header, const_cast<inst_dirrec&>(record)),
        dir_empty_id);
    // The missing criteria have to be noticed before the sink is called, as there is none.
    EXPECT_EQ(dir_search_objects(conversation, 1, 1, {}, nullptr), dir_no_criteria);
}

TEST_F(directory_client, give_up_a_conversation_whose_server_died_in_a_command) {
    dir_object_id id{DC_ID_LOCAL_LENGTH, {0, 95, 1}};
    std::thread answering([&] { expect_command("die"); });
    const dir_status status = dir_delete_object(conversation, id);
    answering.join();
    // Only the class is compared, since the detail depends on how the connection was lost.
    EXPECT_EQ(status & dir_class_mask, std::uint32_t(QV_RC_COMMUNICATION));
    // The client remembers the loss and refuses the conversation at once, without trying the dead
    // partner again.
    EXPECT_EQ(dir_delete_object(conversation, id), dir_unusable_conversation);
}

TEST_F(directory_client, tell_the_version_of_a_conversation_until_it_is_ended) {
    EXPECT_EQ(dir_conversation_version(conversation), APPC_get_version());
    EXPECT_EQ(dir_disconnect_conversation(conversation), 0U);
    EXPECT_EQ(dir_conversation_version(conversation), 0);
    // An ended conversation is refused in the same way as one whose server died.
    EXPECT_EQ(dir_delete_object(conversation, {DC_ID_LOCAL_LENGTH, {0, 95, 1}}),
              dir_unusable_conversation);
}

}  // namespace
}  // namespace qv::installer
