// The directory client against the real directory server, in processes of its own: every kind of
// object through its life, two clients at once, a restart, and a server that fails.
#include <gmock/gmock.h>

#include <thread>

#include "common/scripted_console.h"
#include "installer/directory/client.h"
#include "installer/directory/connection.h"
#include "obj/names.h"
#include "sample_records.h"
#include "support/commands.h"
#include "support/network.h"

namespace qv::installer {
namespace {

class directory_server : public test::scripted_console {
protected:
    void SetUp() override {
        scripted_console::SetUp();
        test::put_on_network();
        test::this_machine().copy_in(test::built("bin/tamrend"), "C:\\QV\\tamrend.exe");
        test::this_machine().make_directory("C:\\qv\\database");
        start_server();
    }

    void TearDown() override {
        for (dir_conversation& conversation : conversations) {
            dc_conv_handle handle = conversation;
            dc_disconnect(&handle);
        }
    }

    // A server started by hand, which opens the directory database itself.
    void start_server() {
        server.reset();
        server.emplace(test::process_options{.directory = "C:\\QV"},
                       test::this_machine().host("C:\\QV\\tamrend.exe"),
                       std::vector<std::string>{"-c16"});
    }

    dir_conversation connect() {
        conversations.push_back(test::connect_to_server());
        return conversations.back();
    }

    std::optional<test::process> server;
    std::vector<dir_conversation> conversations;
};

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
    criteria.container.container_type = record.container.container_type;
    criteria.typed_reference.reference_type = record.typed_reference.reference_type;
    std::vector<dir_search_entry> hits;
    status = dir_search_objects(conversation, dir_no_limit, dir_no_limit, std::span(&criteria, 1),
                                [&](const dir_search_entry& hit) {
                                    hits.push_back(hit);
                                    return 0;
                                });
    return hits;
}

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
        EXPECT_TRUE(dir_is_none_id(header.owner));

        dir_status status = 0;
        std::vector<dir_search_entry> hits = search(conversation, each.kind, name, status, record);
        EXPECT_EQ(status, 0U);
        if (each.kind == inst_dir_kind::container) {  // LOCALS comes first
            ASSERT_FALSE(hits.empty());
            EXPECT_TRUE(dir_is_locals_id(hits[0].id));
            hits.erase(hits.begin());
        }
        ASSERT_EQ(hits.size(), 1U);
        EXPECT_NE(dc_id_compare(hits[0].id, id), DC_ID_DIFFERENT);
        EXPECT_EQ(hits[0].kind, each.kind);
        made.emplace_back(id, expected);
    }

    server->kill();  // while idle: nothing is lost
    start_server();
    const dir_conversation again = connect();
    for (const auto& [id, expected] : made) {
        inst_dirrec_header header{};
        inst_dirrec fetched;
        ASSERT_EQ(dir_fetch_with_header(again, id, header, fetched), 0U);
        EXPECT_EQ(difference(fetched, expected), -1) << int(header.kind);
    }
    for (const auto& [id, expected] : made) {
        EXPECT_EQ(dir_delete_object(again, id), 0U);
        inst_dirrec_header header{};
        inst_dirrec fetched;
        EXPECT_EQ(dir_fetch_with_header(again, id, header, fetched),
                  std::uint32_t(QV_RC_FROM_PARTNER | dir_no_object));
    }
}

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
    EXPECT_EQ(dir_create_with_header(conversation, header_of(inst_dir_kind::user, "DIRMAN"),
                                     inst_dirrec(), second),
              std::uint32_t(QV_RC_FROM_PARTNER | dir_exists_already));
    ASSERT_EQ(dir_delete_object(conversation, id), 0U);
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
        record.user.mask_1 = record.user.mask_2 = -1;
        dir_object_id id = dc_null_id();
        ASSERT_EQ(
            dir_create_with_header(conversation, header_of(inst_dir_kind::user, name), record, id),
            0U);
    }
    inst_dirrec_search criteria;
    criteria.kind = inst_dir_kind::user;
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
    EXPECT_EQ(status, dir_no_hits);
}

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
    EXPECT_EQ(bits, 0x41U);
}

}  // namespace
}  // namespace qv::installer
