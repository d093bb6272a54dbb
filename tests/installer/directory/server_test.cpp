// The directory client against the real directory server, in processes of its own: every kind of
// object through its life, two clients at once, a restart, and a server that fails.
#include <gmock/gmock.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include <quillmarsh/dc_store.h>

#include "common/scripted_console.h"
#include "installer/directory/client.h"
#include "installer/directory/connection.h"
#include "obj/names.h"
#include "platform/machine.h"
#include "sample_records.h"
#include "support/commands.h"
#include "support/faults.h"
#include "support/network.h"

namespace qv::installer {
namespace {

using testing::HasSubstr;

// Gives each test a machine on the test network with a running directory server of its own.
// Conversations opened through connect are remembered, so they can be closed together before a
// server is ended or when the test is over.
class directory_server : public test::scripted_console {
protected:
    // The order counts: the base class comes first, and the program and the database folder must
    // be in place before the server starts.
    void SetUp() override {
        scripted_console::SetUp();
        test::put_on_network();
        test::this_machine().copy_in(test::built("bin/tamrend"), "C:\\QV\\tamrend.exe");
        test::this_machine().make_directory("C:\\qv\\database");
        start_server();
    }

    void TearDown() override { disconnect_all(); }

    // Passes dc_disconnect a copy of each handle and then empties the list, so a second call, such
    // as the one in TearDown after a test has called it, finds nothing to close again.
    void disconnect_all() {
        for (dir_conversation& conversation : conversations) {
            dc_conv_handle handle = conversation;
            dc_disconnect(&handle);
        }
        conversations.clear();
    }

    // A server started by hand whose calls meet `plan`, counted in `tally`; what it says first.
    std::string start_server_with(const test::fault& plan, const std::filesystem::path& tally) {
        // The tally is emptied before the process exists, so its counts belong to this server
        // alone.
        test::clear_tally(tally);
        server.reset();
        server.emplace(
            test::process_options{.directory = "C:\\QV", .with_fault = plan, .fault_tally = tally},
            test::this_machine().host("C:\\QV\\tamrend.exe"), std::vector<std::string>{"-c16"});
        // Waits for the first message, which is either the greeting or the reason why the
        // directory did not open. Callers compare it to tell the two apart.
        return server->receive();
    }

    // A server started by hand, which opens the directory database itself.
    void start_server() {
        // Returns without waiting for the greeting. A test that needs the server to be ready calls
        // receive itself or relies on the retries in connect.
        server.reset();
        server.emplace(test::process_options{.directory = "C:\\QV"},
                       test::this_machine().host("C:\\QV\\tamrend.exe"),
                       std::vector<std::string>{"-c16"});
    }

    // As the installer does: until a try succeeds, for a server that is ending may take a caller
    // before the new one has the name.
    dir_conversation connect() {
        dc_conv_handle conversation = -1;
        // Only the code part of the status is tested, so bits outside QV_RC_CODE_MASK do not count
        // as a failure.
        EXPECT_TRUE(test::eventually(
            [&] { return (dc_connect("", 2, &conversation) & QV_RC_CODE_MASK) == 0; }));
        conversations.push_back(conversation);
        return conversation;
    }

    // Optional so that a test can end the server and put another in its place.
    std::optional<test::process> server;
    std::vector<dir_conversation> conversations;
};

// The flags default to 1, which the life test expects to get back from the server. Fields not set
// here stay zero.
inst_dirrec_header header_of(inst_dir_kind kind, std::string_view name, std::int32_t flags = 1) {
    inst_dirrec_header header{};
    header.kind = kind;
    header.flags = flags;
    set_field(header.name, name);
    return header;
}

// A search by name; those of kinds 1 and 5 always ask for a type as well.
std::vector<dir_search_entry> search(dir_conversation conversation, inst_dir_kind kind,
                                     std::string_view name, dir_status& status,
                                     const inst_dirrec& record = inst_dirrec()) {
    inst_dirrec_search criteria;
    criteria.kind = kind;
    set_field(criteria.name, name);
    // Both types are copied from the record that was stored. With the default record they would be
    // 0 and a search for containers or typed references would look for that type.
    criteria.container.container_type = record.container.container_type;
    criteria.typed_reference.reference_type = record.typed_reference.reference_type;
    std::vector<dir_search_entry> hits;
    // The status goes to the caller through the parameter, while the hits are the return value. An
    // empty result can thus be told from a failed search.
    status = dir_search_objects(conversation, dir_no_limit, dir_no_limit, std::span(&criteria, 1),
                                [&](const dir_search_entry& hit) {
                                    // Returning 0 asks for the next hit, so the whole result is
                                    // collected.
                                    hits.push_back(hit);
                                    return 0;
                                });
    return hits;
}

// Creates, fetches and finds one object of each kind, then kills the server and repeats the fetch
// with a new one before renaming and deleting. Each object's expected content is kept in made, so
// both halves compare with the same record.
TEST_F(directory_server, keep_every_kind_through_its_life_and_a_restart) {
    const dir_conversation conversation = connect();
    std::vector<std::pair<dir_object_id, inst_dirrec>> made;
    dir_object_id cluster_id = dc_null_id();
    for (const kind_case& each : kind_cases) {
        SCOPED_TRACE(int(each.kind));
        inst_dirrec record;
        each.fill(record);
        const std::string name = format("OBJECT %d", int(each.kind));
        dir_object_id id = dc_null_id();
        ASSERT_EQ(dir_create_with_header(conversation, header_of(each.kind, name), record, id), 0U);
        ASSERT_FALSE(dc_id_is_null(id));
        if (each.kind == inst_dir_kind::cluster)
            cluster_id = id;

        inst_dirrec expected = as_read(each.kind, record);
        if (each.kind == inst_dir_kind::profile)  // the server names the profile's cluster
            expected.profile.related = dc_id_with_word(cluster_id, 0);
        inst_dirrec_header header{};
        inst_dirrec fetched;
        ASSERT_EQ(dir_fetch_with_header(conversation, id, header, fetched), 0U);
        EXPECT_EQ(difference(fetched, expected), -1);
        EXPECT_EQ(field_text(header.name), name);
        EXPECT_EQ(header.flags, 1);
        // The header sent no owner, and the server answers with the reserved none id and not with
        // zeros.
        EXPECT_TRUE(dir_is_none_id(header.owner));

        dir_status status = 0;
        std::vector<dir_search_entry> hits = search(conversation, each.kind, name, status, record);
        EXPECT_EQ(status, 0U);
        if (each.kind == inst_dir_kind::container) {  // LOCALS comes first
            ASSERT_FALSE(hits.empty());
            EXPECT_TRUE(dir_is_locals_id(hits[0].id));
            // LOCALS is taken out of the hits so that the checks below can treat a container like
            // every other kind.
            hits.erase(hits.begin());
        }
        ASSERT_EQ(hits.size(), 1U);
        // Accepts every outcome but DC_ID_DIFFERENT, so the id in a hit need not match the created
        // one in full.
        EXPECT_NE(dc_id_compare(hits[0].id, id), DC_ID_DIFFERENT);
        EXPECT_EQ(hits[0].kind, each.kind);
        made.emplace_back(id, expected);
    }

    server->kill();  // while idle: nothing is lost
    start_server();
    // The first conversation ended with the killed server, so everything from here on goes through
    // a new one.
    const dir_conversation again = connect();
    for (const auto& [id, expected] : made) {
        inst_dirrec_header header{};
        inst_dirrec fetched;
        ASSERT_EQ(dir_fetch_with_header(again, id, header, fetched), 0U);
        EXPECT_EQ(difference(fetched, expected), -1) << int(header.kind);

        // Renamed, it is listed among all of its kind under its new name.
        const inst_dir_kind kind = header.kind;
        const std::string renamed = format("RENAMED %d", int(kind));
        // Sends back what was just fetched under a new name. The content must come through
        // unchanged, which the second fetch under the same id confirms.
        ASSERT_EQ(dir_modify_with_header(again, id, header_of(kind, renamed), fetched), 0U);
        ASSERT_EQ(dir_fetch_with_header(again, id, header, fetched), 0U);
        EXPECT_EQ(field_text(header.name), renamed);
        EXPECT_EQ(difference(fetched, expected), -1) << int(kind);
        dir_status status = 0;
        std::vector<std::string> names;
        // The star asks for all names, but a container or typed reference still needs its type,
        // which comes from expected.
        for (const dir_search_entry& hit : search(again, kind, "*", status, expected))
            names.emplace_back(field_text(hit.name));
        EXPECT_EQ(status, 0U);
        EXPECT_THAT(names, testing::Contains(renamed)) << int(kind);
    }
    // Deletes in a loop of its own, so all the objects are still there while the renamed ones are
    // being listed. The fetch afterwards must fail with the server's dir_no_object, marked by
    // QV_RC_FROM_PARTNER as the partner's answer.
    for (const auto& [id, expected] : made) {
        EXPECT_EQ(dir_delete_object(again, id), 0U);
        inst_dirrec_header header{};
        inst_dirrec fetched;
        EXPECT_EQ(dir_fetch_with_header(again, id, header, fetched),
                  std::uint32_t(QV_RC_FROM_PARTNER | dir_no_object));
    }
}

TEST_F(directory_server, take_the_widest_value_that_each_record_field_holds) {
    // The fields that once held more than their attributes do, filled to the brim.
    const struct {
        inst_dir_kind kind;
        void (*fill)(inst_dirrec&);
    } cases[] = {
        {inst_dir_kind::cluster,
         [](inst_dirrec& r) {
             // One byte is left out so that the text keeps its closing NUL. The counted data of
             // the user below has none and is filled completely.
             std::memset(r.cluster.text_129, 'T', sizeof r.cluster.text_129 - 1);
         }},
        {inst_dir_kind::user,
         [](inst_dirrec& r) {
             std::memset(r.user.data_70, 0x70, sizeof r.user.data_70);
             r.user.data_70_length = std::int32_t(sizeof r.user.data_70);
         }},
        {inst_dir_kind::profile,
         [](inst_dirrec& r) { std::memset(r.profile.secret, 'S', sizeof r.profile.secret - 1); }},
    };
    const dir_conversation conversation = connect();
    for (const auto& [kind, fill] : cases) {
        SCOPED_TRACE(int(kind));
        inst_dirrec record;
        // Starts from the sample of the same kind, so the wide value travels together with
        // ordinary ones, and then overwrites the one field.
        for (const kind_case& each : kind_cases)
            if (each.kind == kind)
                each.fill(record);
        fill(record);
        dir_object_id id = dc_null_id();
        const dir_status created =
            dir_create_with_header(conversation, header_of(kind, "BRIM"), record, id);
        EXPECT_EQ(created, 0U);
        inst_dirrec_header header{};
        inst_dirrec fetched;
        // The fetch is tried only when the create succeeded. A failure is noted and the loop goes
        // on, so one kind does not hide the results of the others.
        if (created != 0 || dir_fetch_with_header(conversation, id, header, fetched) != 0) {
            ADD_FAILURE() << "not kept";
            continue;
        }
        const inst_dirrec expected = as_read(kind, record);
        // Checks just the field that was filled to its limit, since the rest of the record is
        // covered by the life test.
        switch (kind) {
        case inst_dir_kind::cluster:
            EXPECT_STREQ(fetched.cluster.text_129, expected.cluster.text_129);
            break;
        case inst_dir_kind::user:
            EXPECT_EQ(fetched.user.data_70_length, expected.user.data_70_length);
            EXPECT_EQ(std::memcmp(fetched.user.data_70, expected.user.data_70,
                                  sizeof expected.user.data_70),
                      0);
            break;
        default: EXPECT_STREQ(fetched.profile.secret, expected.profile.secret);
        }
    }
}

// Changes three fields between the create and the modify: the counter from 2 to 0, the remark, and
// the password. The zero must replace the 2, so it cannot be taken for a field that was left out.
TEST_F(directory_server, replace_what_a_modify_sends_and_keep_what_it_leaves_out) {
    const dir_conversation conversation = connect();
    inst_dirrec record;
    record.user.account = 1;
    set_field(record.user.user_name, "QV_DIRMAN");
    set_field(record.user.password, "secret");
    record.user.user_type = 2;
    record.user.local_user = 1;
    set_field(record.user.remark, "first");
    dir_object_id id = dc_null_id();
    ASSERT_EQ(
        dir_create_with_header(conversation, header_of(inst_dir_kind::user, "DIRMAN"), record, id),
        0U);

    // A counter lowered to 0, a text emptied and a name left out.
    record.user.user_type = 0;
    set_field(record.user.remark, "");
    set_field(record.user.password, "");
    for (int round = 0; round < 2; ++round)  // the id stays good after the first modify
        ASSERT_EQ(
            dir_modify_with_header(conversation, id, header_of(inst_dir_kind::user, ""), record),
            0U);
    inst_dirrec_header header{};
    inst_dirrec fetched;
    ASSERT_EQ(dir_fetch_with_header(conversation, id, header, fetched), 0U);
    EXPECT_EQ(field_text(header.name), "DIRMAN");
    EXPECT_EQ(fetched.user.user_type, 0);
    EXPECT_EQ(field_text(fetched.user.remark), "");
    EXPECT_EQ(field_text(fetched.user.password), "");

    // An existing name, and an id that names nothing.
    dir_object_id second = dc_null_id();
    // Names are unique among the users, so a second DIRMAN is refused even though its record is
    // quite different.
    EXPECT_EQ(dir_create_with_header(conversation, header_of(inst_dir_kind::user, "DIRMAN"),
                                     inst_dirrec(), second),
              std::uint32_t(QV_RC_FROM_PARTNER | dir_exists_already));
    ASSERT_EQ(dir_delete_object(conversation, id), 0U);
    // Uses the id that worked twice above. After the delete it must be refused, and the modify
    // must not bring the object back.
    EXPECT_EQ(dir_modify_with_header(conversation, id, header_of(inst_dir_kind::user, "X"), record),
              std::uint32_t(QV_RC_FROM_PARTNER | dir_no_object));
}

TEST_F(directory_server, find_users_the_installer_made_by_any_account) {
    const dir_conversation conversation = connect();
    for (const char* name : {"QV_DIRMAN", "QV_REPLICATOR"}) {
        inst_dirrec record;
        record.user.account = 1;
        set_field(record.user.user_name, name);
        record.user.local_user = 1;
        // Sets these users apart from ANN and BEN in a later test, which have the same account and
        // local_user but no masks, and which LOCALS does list.
        record.user.mask_1 = record.user.mask_2 = -1;
        dir_object_id id = dc_null_id();
        ASSERT_EQ(
            dir_create_with_header(conversation, header_of(inst_dir_kind::user, name), record, id),
            0U);
    }
    inst_dirrec_search criteria;
    criteria.kind = inst_dir_kind::user;
    // Searches by the account's user name and leaves the object's name alone. Both users are
    // local, so only the name can separate them.
    set_field(criteria.user.user_name, "QV_REPLICATOR");
    criteria.user.local_user = 1;
    std::vector<std::string> found;
    EXPECT_EQ(dir_search_objects(conversation, dir_no_limit, dir_no_limit, std::span(&criteria, 1),
                                 [&](const dir_search_entry& hit) {
                                     found.emplace_back(field_text(hit.name));
                                     return 0;
                                 }),
              0U);
    EXPECT_THAT(found, testing::ElementsAre("QV_REPLICATOR"));

    std::vector<std::string> local;
    EXPECT_EQ(dir_list_objects(
                  conversation,
                  [] {
                      dir_object_id id;
                      dir_set_locals_id(id);
                      return id;
                  }(),
                  [&](const dir_object_entry& entry) {
                      local.emplace_back(field_text(entry.name));
                      return 0;
                  }),
              0U);
    EXPECT_TRUE(local.empty());  // both are the system's

    dir_status status = 0;
    EXPECT_TRUE(search(conversation, inst_dir_kind::server, "*", status).empty());
    // A search that finds nothing ends with dir_no_hits and not with 0, so callers have to treat
    // that status apart from real failures.
    EXPECT_EQ(status, dir_no_hits);
}

TEST_F(directory_server, keep_the_members_that_a_modify_leaves_alone) {
    const dir_conversation conversation = connect();
    std::vector<dir_object_id> users;
    for (const char* name : {"ANN", "BEN"}) {
        inst_dirrec record;
        set_field(record.user.surname, name);
        users.emplace_back(dc_null_id());
        ASSERT_EQ(dir_create_with_header(conversation, header_of(inst_dir_kind::user, name), record,
                                         users.back()),
                  0U);
    }
    std::size_t next = 0;
    // Supplies one member per call and only fills in the id. The place in the list is kept in
    // next, so the source is used up after one create.
    const dir_entry_source members = [&](dir_link_entry& entry) {
        if (next == users.size())
            return 0;
        entry.id = users[next++];
        return 1;
    };
    inst_dirrec box;
    box.container.container_type = 2;
    dir_object_id id = dc_null_id();
    ASSERT_EQ(dir_create_object(conversation, "BOX", inst_dir_kind::container, 0, box, members,
                                nullptr, id),
              0U);
    set_field(box.container.description, "changed");
    // Null sources mean that this modify says nothing about the lists. The members given at the
    // creation must stay, while the description is replaced.
    ASSERT_EQ(dir_modify_object(conversation, id, "BOX", inst_dir_kind::container, 0, box, nullptr,
                                nullptr),
              0U);

    std::vector<std::string> listed;
    dir_fetched fetched{};
    inst_dirrec record;
    ASSERT_EQ(dir_fetch_object(
                  conversation, id, fetched, record,
                  [&](const dir_list_entry& entry) {
                      EXPECT_EQ(entry.kind, inst_dir_kind::user);
                      listed.emplace_back(field_text(entry.name));
                      return 0;
                  },
                  nullptr),
              0U);
    EXPECT_EQ(field_text(record.container.description), "changed");
    EXPECT_THAT(listed, testing::ElementsAre("ANN", "BEN"));

    std::vector<std::string> members_listed;
    EXPECT_EQ(dir_list_members(conversation, id,
                               [&](const dir_member_entry& entry) {
                                   members_listed.emplace_back(field_text(entry.name));
                                   // Goes on after ANN and stops at BEN with -2. BEN is noted
                                   // before the refusal, so both names are in the list although
                                   // the call as a whole fails.
                                   return entry.name[0] == 'A' ? 0 : -2;
                               }),
              std::uint32_t(QV_RC(QV_RC_APPLICATION, -2)));
    EXPECT_THAT(members_listed, testing::ElementsAre("ANN", "BEN"));
    inst_dirrec_header header{};
    EXPECT_EQ(dir_fetch_with_header(conversation, users[0], header, record), 0U);  // still usable
}

TEST_F(directory_server, link_objects_and_list_what_an_object_holds) {
    const dir_conversation conversation = connect();
    dir_object_id box = dc_null_id(), ann = dc_null_id(), ben = dc_null_id();
    inst_dirrec record;
    record.container.container_type = 2;
    ASSERT_EQ(dir_create_with_header(conversation, header_of(inst_dir_kind::container, "BOX"),
                                     record, box),
              0U);
    // Starts from an empty record, so the container type set for BOX does not travel along with
    // the users.
    record = inst_dirrec();
    record.user.account = 1;
    record.user.local_user = 1;
    set_field(record.user.user_name, "ANN");
    ASSERT_EQ(
        dir_create_with_header(conversation, header_of(inst_dir_kind::user, "ANN"), record, ann),
        0U);
    set_field(record.user.user_name, "BEN");
    ASSERT_EQ(
        dir_create_with_header(conversation, header_of(inst_dir_kind::user, "BEN"), record, ben),
        0U);

    // The second goes in, in place of the third when that is there.
    ASSERT_EQ(dir_link_objects(conversation, box, ann, dc_null_id()), 0U);
    // ANN is already a member, so BEN takes her place and the box holds one member, not two. The
    // null id in the call before says that there is nothing to replace.
    ASSERT_EQ(dir_link_objects(conversation, box, ben, ann), 0U);
    std::vector<std::string> members;
    EXPECT_EQ(dir_list_members(conversation, box,
                               [&](const dir_member_entry& entry) {
                                   members.emplace_back(field_text(entry.name));
                                   return 0;
                               }),
              0U);
    EXPECT_THAT(members, testing::ElementsAre("BEN"));

    // LOCALS holds the local users, whole and without passwords.
    std::vector<std::string> local;
    dir_object_id locals;
    dir_set_locals_id(locals);
    // ANN is listed here although she has left BOX, since membership in a container has no bearing
    // on LOCALS.
    EXPECT_EQ(dir_list_objects(conversation, locals,
                               [&](const dir_object_entry& entry) {
                                   EXPECT_EQ(entry.kind, inst_dir_kind::user);
                                   local.emplace_back(field_text(entry.record.user.user_name));
                                   return 0;
                               }),
              0U);
    // Compared without regard to order, so the test does not depend on how the server walks
    // through its users.
    EXPECT_THAT(local, testing::UnorderedElementsAre("ANN", "BEN"));
}

TEST_F(directory_server, refuse_what_it_does_not_know_and_serve_on) {
    const dir_conversation conversation = connect();
    // An unknown command, and every known one without its parameters on an empty directory.
    for (const int code : {6, 1, 2, 3, 4, 5, 12, 13, 14, 15, 16}) {
        // Starts and commits a command with nothing in between. Each must end as aborted by the
        // partner, and the next one uses the same conversation, so a refusal must not break the
        // connection.
        ASSERT_EQ(cmdif_start_cmd(conversation, 0, code), CMDIF_OK);
        ASSERT_EQ(cmdif_commit_cmd(conversation), CMDIF_OK);
        EXPECT_EQ(cmdif_wait_cmd_result(conversation), CMDIF_PARTNER_ABORTED) << code;
    }
    dir_status status = 0;
    search(conversation, inst_dir_kind::server, "*", status);
    // A normal answer on the same conversation proves that the server came through all the
    // refusals.
    EXPECT_EQ(status, dir_no_hits);
}

// Keeps both conversations open and alternates between them. What the first client creates or
// deletes must be visible to the second at its very next command.
TEST_F(directory_server, serve_two_clients_at_once) {
    const dir_conversation first = connect();
    const dir_conversation second = connect();
    inst_dirrec record;
    set_field(record.server.name, "SERVER1");
    record.server.computer_number = 1;
    dir_object_id id = dc_null_id();
    ASSERT_EQ(
        dir_create_with_header(first, header_of(inst_dir_kind::server, "SERVER1"), record, id), 0U);
    inst_dirrec_header header{};
    inst_dirrec fetched;
    ASSERT_EQ(dir_fetch_with_header(second, id, header, fetched), 0U);
    EXPECT_EQ(field_text(fetched.server.name), "SERVER1");
    ASSERT_EQ(dir_delete_object(first, id), 0U);
    EXPECT_EQ(dir_fetch_with_header(second, id, header, fetched),
              std::uint32_t(QV_RC_FROM_PARTNER | dir_no_object));
}

TEST_F(directory_server, keep_every_change_of_clients_that_write_at_once) {
    constexpr int each = 40;
    // Runs in a process of its own and stops at the first create that fails, which the parent sees
    // as exit code 1. It opens its own conversation, so the fixture does not close it.
    const auto writer = [](std::string prefix) {
        const dir_conversation conversation = test::connect_to_server();
        for (int n = 0; n < each; ++n) {
            inst_dirrec record;
            dir_object_id id = dc_null_id();
            // Two digits give the names A00 to A39 and B00 to B39, so one prefix search finds all
            // the objects of one writer.
            const std::string name = format("%s%02d", prefix.c_str(), n);
            if (dir_create_with_header(conversation, header_of(inst_dir_kind::user, name), record,
                                       id) != 0)
                return 1;
        }
        return 0;
    };
    // Both processes are started before either is waited for, otherwise the writers would run one
    // after the other.
    test::process first(writer, std::string("A")), second(writer, std::string("B"));
    EXPECT_EQ(first.wait(), 0);
    EXPECT_EQ(second.wait(), 0);

    const dir_conversation conversation = connect();
    for (const char* prefix : {"A*", "B*"}) {
        inst_dirrec_search criteria;
        criteria.kind = inst_dir_kind::user;
        set_field(criteria.name, prefix);
        int found = 0;
        // The comma operator counts the hit and then returns 0, which asks for the next one.
        EXPECT_EQ(dir_search_objects(conversation, dir_no_limit, dir_no_limit,
                                     std::span(&criteria, 1),
                                     [&](const dir_search_entry&) { return ++found, 0; }),
                  0U);
        // Exactly 40 for each prefix, so neither writer lost a change to the other and none was
        // stored twice.
        EXPECT_EQ(found, each) << prefix;
    }
}

// Each client dies with a command begun but not committed. If such a client kept a worker busy,
// the rounds would use them all up and the search at the end would get no answer.
TEST_F(directory_server, outlive_clients_that_die_in_a_command) {
    for (int round = 0; round < 6; ++round) {  // more than it has workers
        test::process client([] {
            const dir_conversation conversation = test::connect_to_server();
            cmdif_start_cmd(conversation, 0, 5);
            // Pushes the start of the command out of the client. Without it the kill could come
            // while the server had not yet seen a command at all.
            dc_conv_flush_output(conversation);
            test::tell_parent("sent");
            // Keeps the client alive and its command open until the parent kills it.
            test::hear_parent();
        });
        ASSERT_EQ(client.receive(), "sent");
        client.kill();
    }
    dir_status status = 0;
    search(connect(), inst_dir_kind::server, "*", status);
    EXPECT_EQ(status, dir_no_hits);
}

// One call fills in both records, both ids and the service bits through the pointers in into. The
// server is found without being named, as the only one in the directory.
TEST_F(directory_server, fetch_the_cluster_with_its_server) {
    const dir_conversation conversation = connect();
    inst_dirrec cluster, server_record;
    set_field(cluster.cluster.node_name, "ROOT");
    cluster.cluster.cluster_type = 1;
    cluster.cluster.x400_gateways = 1;
    cluster.cluster.level = directory_level::enterprise_master;
    set_field(server_record.server.name, "SERVER1");
    dir_object_id cluster_id = dc_null_id(), server_id = dc_null_id();
    ASSERT_EQ(dir_create_with_header(conversation, header_of(inst_dir_kind::cluster, "ROOT"),
                                     cluster, cluster_id),
              0U);
    ASSERT_EQ(dir_create_with_header(conversation, header_of(inst_dir_kind::server, "SERVER1"),
                                     server_record, server_id),
              0U);
    dir_cluster_fetch into;
    inst_dirrec got_cluster, got_server;
    dir_object_id got_cluster_id = dc_null_id(), got_server_id = dc_null_id();
    std::uint32_t bits = 0;
    into.cluster = &got_cluster, into.cluster_id = &got_cluster_id;
    into.server = &got_server, into.server_id = &got_server_id;
    into.service_bits = &bits;
    ASSERT_EQ(dir_fetch_cluster(conversation, into), 0U);
    EXPECT_NE(dc_id_compare(got_cluster_id, cluster_id), DC_ID_DIFFERENT);
    EXPECT_NE(dc_id_compare(got_server_id, server_id), DC_ID_DIFFERENT);
    EXPECT_EQ(field_text(got_server.server.name), "SERVER1");
    // Two bits are set, 0x40 and 0x01. The number is worked out from the directory, as no field
    // above was given the value 0x41.
    EXPECT_EQ(bits, 0x41U);
}

TEST_F(directory_server, end_with_the_installer_that_started_it) {
    // The server of the fixture has to go first, otherwise the installer would find one already
    // running and the test would watch the wrong process.
    server->kill();
    test::speed_up_clock(20);
    // Plays the installer in a process that can be killed: it gives its settings, creates the
    // directory store, and then opens the connection from the folder that holds tamrend.exe.
    test::process installer([] {
        common::qvini_qvserver settings{};
        set_field(settings.database_disk, "C:");
        set_field(settings.computer_name, "SERVER1");
        dir_begin_run(settings, false);
        dcst_descriptor descriptor{};
        dcst_handle store{};
        dcst_define(&descriptor, 16, "C:/qv/database/", "", "C:/qv/database/", 64, 0);
        dcst_create(&store, &descriptor);
        OS_chdir("C:\\QV");
        test::tell_parent(dir_open_connection() == 0 ? "up" : "down");
        test::hear_parent();
    });
    ASSERT_EQ(installer.receive(), "up");
    // A kill gives the installer no chance to stop the server, so the server must notice the loss
    // by itself.
    installer.kill();
    // Tries again until nobody answers to the name. A connect that still succeeds is closed at
    // once, so the probing leaves no conversation behind, and only OS_ERR_NETWORK_PATH counts as
    // the end.
    EXPECT_TRUE(test::eventually([] {
        dc_conv_handle conversation = -1;
        const qv_rc status = dc_connect("", 2, &conversation);
        if (status == 0)
            dc_disconnect(&conversation);
        return status == QV_RC(QV_RC_COMMUNICATION, OS_ERR_NETWORK_PATH);
    }));
}

// ---- A directory that must outlive its server ----

// The names of the servers in the directory.
std::vector<std::string> server_names(dir_conversation conversation) {
    dir_status status = 0;
    std::vector<std::string> names;
    for (const dir_search_entry& hit : search(conversation, inst_dir_kind::server, "*", status))
        names.emplace_back(field_text(hit.name));
    // Sorted, so callers can compare with a fixed list whatever order the search gives.
    std::ranges::sort(names);
    return names;
}

dir_object_id add_server_object(dir_conversation conversation, std::string_view name) {
    dir_object_id id = dc_null_id();
    EXPECT_EQ(dir_create_with_header(conversation, header_of(inst_dir_kind::server, name),
                                     inst_dirrec(), id),
              0U);
    return id;
}

// A successful OS_get_segment gives this process a hold on the segment too. It is freed at once,
// or the check itself would keep the segment alive for the checks that follow.
bool directory_segment_left() {
    void* const state = OS_get_segment("10sts");
    if (state)
        OS_free_segment(state);
    return state != nullptr;
}

// Opens the store in a separate process, so the test's own process never holds the directory. The
// store is closed again if it was opened, and the exit code carries the result back.
bool directory_opens() {
    test::process opener([] {
        dcst_descriptor descriptor{};
        dcst_handle store{};
        dcst_define(&descriptor, 16, "C:/qv/database/", "", "C:/qv/database/", 64, 0);
        const std::int32_t status = dcst_open(&store, &descriptor);
        if (store.opened)
            dcst_close_last(&store);
        return status == 0 ? 0 : 1;
    });
    return opener.wait() == 0;
}

// The greeting of a server that has opened its directory. The tests compare it whole, so it has to
// follow the program's text exactly.
constexpr std::string_view served = "tamrend: the directory is served; Ctrl+C ends the server.";

// Goes through two orderly ends, and each time adds an object and has two requests refused before
// stopping the server. The refusals must not keep the directory from being closed properly.
TEST_F(directory_server, save_and_close_the_directory_at_each_orderly_end_also_after_refusals) {
    const struct {
        const char* name;
        void (*end)(test::process& running);
    } endings[] = {
        {"Ctrl+C", [](test::process& running) { ::kill(-pid_t(running.pid()), SIGINT); }},
        {"shutdown signal",
         [](test::process& running) { EXPECT_EQ(OS_send_shutdown_signal(running.pid()), 0); }},
    };
    std::vector<std::string> kept;
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        EXPECT_EQ(server->receive(), served);
        dc_conv_handle conversation = connect();
        // Grows by one name per round, so the second round also checks that the object of the
        // first is still there. "KEPT 0" is taken in both rounds by the time it is asked for
        // again.
        kept.push_back(format("KEPT %zu", kept.size()));
        add_server_object(conversation, kept.back());
        // A name that is taken, and a modify of an object that is gone.
        dir_object_id taken = dc_null_id();
        EXPECT_EQ(dir_create_with_header(conversation, header_of(inst_dir_kind::server, "KEPT 0"),
                                         inst_dirrec(), taken),
                  std::uint32_t(QV_RC_FROM_PARTNER | dir_exists_already));
        const dir_object_id gone = add_server_object(conversation, "GONE");
        ASSERT_EQ(dir_delete_object(conversation, gone), 0U);
        EXPECT_EQ(dir_modify_with_header(conversation, gone,
                                         header_of(inst_dir_kind::server, "GONE"), inst_dirrec()),
                  std::uint32_t(QV_RC_FROM_PARTNER | dir_no_object));
        // Closed by hand through the local handle. The list is then emptied so that nothing closes
        // the same conversation a second time.
        dc_disconnect(&conversation);
        conversations.clear();

        ending.end(*server);
        EXPECT_EQ(server->wait(), 0);
        // The shared segment has to be gone and another process has to be able to open the files,
        // which together show that the server closed the directory and did not just exit.
        EXPECT_FALSE(directory_segment_left());
        EXPECT_TRUE(directory_opens());
        start_server();
        // The exact list also proves that the deleted GONE did not come back after the restart.
        EXPECT_EQ(server_names(connect()), kept);
    }
    // Finding nobody holding the directory is how a server started by hand begins.
    EXPECT_FALSE(test::this_machine().exists("C:\\qv\\qv.log"))
        << test::this_machine().read("C:\\qv\\qv.log");
}

TEST_F(directory_server, end_with_the_reason_when_the_directory_does_not_open_and_leave_it_be) {
    test::speed_up_clock(20);
    EXPECT_EQ(server->receive(), served);
    const std::vector<std::string> three = {"SERVER A", "SERVER B", "SERVER C"};
    for (const std::string& name : three)
        add_server_object(connect(), name);
    // The clients leave before the signal, and the clean exit makes sure that the failing starts
    // below begin with properly closed files.
    disconnect_all();
    OS_send_shutdown_signal(server->pid());
    ASSERT_EQ(server->wait(), 0);

    // The writes of a start, a shared segment's room among them, each failed once.
    const std::filesystem::path tally = test::scratch_folder() / "tally";
    const auto start_with = [&](const test::fault& plan) { return start_server_with(plan, tally); };
    // A trial run without a fault counts how many writes one start needs. That number is the upper
    // limit of the loop, so each of these writes gets its turn to fail.
    ASSERT_EQ(start_with({test::fault_kind::none, 0, test::writes}), served);
    const int writes = test::read_tally(tally).counted;
    server->kill();
    ASSERT_GT(writes, 0);
    int refused = 0;
    for (int at = 1; at <= writes; ++at) {
        SCOPED_TRACE(at);
        const std::string said = start_with({test::fault_kind::fail, at, test::writes});
        // Not every failed write stops a start. Either the server serves as usual or it gives its
        // reason and exits with 1, and nothing between the two is accepted.
        if (said == served) {
            server->kill();  // while idle, which loses nothing
        } else {
            ++refused;
            EXPECT_THAT(said, HasSubstr("tamrend: Directory database open failed, "));
            EXPECT_EQ(server->wait(), 1);
        }
        EXPECT_FALSE(directory_segment_left());
        // A start without a fault follows each failed one and must find all three names, so a
        // failed start may not damage what was stored.
        EXPECT_EQ(start_with({}), served);
        EXPECT_EQ(server_names(connect()), three);
        disconnect_all();
        server->kill();
    }
    // Without at least one refusal the loop would never have tried the failing branch.
    EXPECT_GT(refused, 0);
    EXPECT_THAT(test::this_machine().read("C:\\qv\\qv.log"),
                HasSubstr("tamrend: Directory database open failed, "));

    // A directory that a crash left needing recovery: the copy that the last server left brings
    // back all that it answered, and without a copy the files stay as they are for the one who
    // can recover them.
    const auto crash_while_writing = [] {
        // Writes to the store directly, with no server, and reports only after the commit. The
        // kill then leaves the files changed but never closed.
        test::process crashed([] {
            dcst_descriptor descriptor{};
            dcst_handle store{};
            dcst_define(&descriptor, 16, "C:/qv/database/", "", "C:/qv/database/", 64, 0);
            EXPECT_EQ(dcst_open(&store, &descriptor), 0);
            dc_use_store(&store);
            dc_enable_index_entries(&store);
            dc_start_writing(0);
            dc_obj_handle object = 0;
            dc_create(&cls::server, &object);
            dc_object_id id = dc_null_id();
            dc_store_obj(object, 1, &id, nullptr, nullptr);
            EXPECT_EQ(dc_commit(), DC_OK);
            test::tell_parent("written");
            test::hear_parent();
        });
        ASSERT_EQ(crashed.receive(), "written");
        crashed.kill();
        // Confirms that the files really need recovery. Otherwise the starts that follow would
        // prove nothing about a crash.
        ASSERT_FALSE(directory_opens());
    };
    crash_while_writing();
    ASSERT_EQ(start_with({}), served);
    // The object stored by the crashed process is not among the names, so the directory is back at
    // what the server had last answered.
    EXPECT_EQ(server_names(connect()), three);
    disconnect_all();
    OS_send_shutdown_signal(server->pid());
    ASSERT_EQ(server->wait(), 0);
    EXPECT_TRUE(directory_opens());
    // An orderly end removes the copy. The next crash therefore leaves the server with nothing to
    // go back to, which is the second case.
    EXPECT_THAT(test::this_machine().list("C:\\qv\\database"),
                testing::Not(testing::Contains(testing::EndsWith(".bup"))));

    crash_while_writing();
    // Taken after the crash and before the start, to show below that the refused start left this
    // file unchanged byte for byte.
    const std::string files =
        test::read_host_file(test::this_machine().host("C:\\qv\\database\\10std"));
    EXPECT_THAT(start_with({}), HasSubstr("tamrend: Directory database open failed, "));
    EXPECT_EQ(server->wait(), 1);
    EXPECT_EQ(test::read_host_file(test::this_machine().host("C:\\qv\\database\\10std")), files);
}

// A caller of the directory's name that connects and never sends a byte.
int silent_caller() {
    // Connects straight to the socket in the network folder, without the client library, so that
    // not even a connect request is sent. The caller gets the descriptor and must close it.
    const auto folder = platform::machine_settings().get("network", "folder");
    sockaddr_un address{.sun_family = AF_UNIX};
    const std::string path = *folder + "/SERVER1.2";
    // Copies at most one byte less than the room, so the zeroed address keeps its closing NUL even
    // when the path is too long.
    std::memcpy(address.sun_path, path.c_str(), std::min(path.size(), sizeof address.sun_path - 1));
    const int caller = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(::connect(caller, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    return caller;
}

TEST_F(directory_server, serve_clients_while_many_others_connect_and_say_nothing) {
    // The greeting has to come first, as the raw connects below are tried only once and need a
    // server that is already listening.
    ASSERT_EQ(server->receive(), served);
    // Callers that send nothing, and sessions that send no more than their connect.
    std::vector<int> silent;
    for (int n = 0; n < 200; ++n)
        silent.push_back(silent_caller());
    std::vector<std::int32_t> idle;
    for (int n = 0; n < 20; ++n) {
        std::int32_t session = -1, result = 0, detail = 0;
        // Opens a session and sends no command on it. These 20 get one step further than the 200
        // raw sockets, so both stages of connecting are held up.
        APPC_allocate(0, "", 2, 0, &session, &result, &detail);
        ASSERT_EQ(result, SES_OK) << n;
        idle.push_back(session);
    }
    // Clients as the installer is one, each through one connect and its commands.
    for (int round = 0; round < 3; ++round) {
        // A real client in a process of its own. It exits with 2 when it cannot connect and 3 when
        // the create fails, so the result tells which step was held up.
        test::process client(
            [](int n) {
                dc_conv_handle conversation = -1;
                if (dc_connect("", 2, &conversation) != 0)
                    return 2;
                dir_object_id id = dc_null_id();
                return dir_create_with_header(
                           conversation, header_of(inst_dir_kind::server, format("REAL %d", n)),
                           inst_dirrec(), id) == 0
                           ? 0
                           : 3;
            },
            round);
        EXPECT_EQ(client.wait(), 0) << round;
    }
    for (const int caller : silent)
        ::close(caller);
    for (const std::int32_t session : idle) {
        std::int32_t result = 0, detail = 0;
        APPC_deallocate(session, SES_END_ABNORMAL, &result, &detail);
    }
    // All three objects are there, and the server has also withstood the loss of all the silent
    // callers at once.
    EXPECT_EQ(server_names(connect()), (std::vector<std::string>{"REAL 0", "REAL 1", "REAL 2"}));
}

TEST_F(directory_server, answer_a_change_whose_write_failed_as_failed_and_keep_the_directory) {
    test::speed_up_clock(20);
    EXPECT_EQ(server->receive(), served);
    add_server_object(connect(), "FIRST");
    disconnect_all();
    OS_send_shutdown_signal(server->pid());
    ASSERT_EQ(server->wait(), 0);

    const std::filesystem::path tally = test::scratch_folder() / "tally";
    const auto start_with = [&](const test::fault& plan) { return start_server_with(plan, tally); };
    // Ends the server in good order, so the next one opens a closed directory and needs no
    // recovery.
    const auto end_server = [&] {
        disconnect_all();
        OS_send_shutdown_signal(server->pid());
        EXPECT_EQ(server->wait(), 0);
    };
    // Counts the writes up to the greeting and again after one create. If a start took 10 and the
    // create ended at 14, the loop would let the writes 11 to 14 fail in turn.
    ASSERT_EQ(start_with({test::fault_kind::none, 0, test::writes}), served);
    const int at_start = test::read_tally(tally).counted;
    dir_object_id id = dc_null_id();
    ASSERT_EQ(dir_create_with_header(connect(), header_of(inst_dir_kind::server, "PROBE"),
                                     inst_dirrec(), id),
              0U);
    // Read before the delete, whose writes must not widen the range.
    const int after_create = test::read_tally(tally).counted;
    ASSERT_EQ(dir_delete_object(connect(), id), 0U);
    end_server();
    ASSERT_GT(after_create, at_start);

    for (int at = at_start + 1; at <= after_create; ++at) {
        SCOPED_TRACE(at);
        // The failing write lies beyond those of the start, so the server has to come up normally
        // in every round.
        ASSERT_EQ(start_with({test::fault_kind::fail, at, test::writes}), served);
        const dir_status answer = dir_create_with_header(
            connect(), header_of(inst_dir_kind::server, "SECOND"), inst_dirrec(), id);
        // The count may vary a little, so the answer is judged only when the fault has really
        // struck. A create hit by it must not be reported as done.
        if (test::read_tally(tally).struck) {
            EXPECT_NE(answer, 0U);
        }
        end_server();
        ASSERT_TRUE(directory_opens());
        ASSERT_EQ(start_with({}), served);
        std::vector<std::string> names = server_names(connect());
        EXPECT_THAT(names, testing::Contains("FIRST"));
        // SECOND may or may not have been kept, and both are accepted. When it is there it must
        // go, or the next round's create would be refused for a taken name and not for the failed
        // write.
        if (std::ranges::find(names, "SECOND") != names.end()) {
            dir_status status = 0;
            const std::vector<dir_search_entry> hits =
                search(connect(), inst_dir_kind::server, "SECOND", status);
            ASSERT_EQ(hits.size(), 1U);
            EXPECT_EQ(dir_delete_object(connect(), hits[0].id), 0U);
        }
        end_server();
    }
}

}  // namespace
}  // namespace qv::installer
