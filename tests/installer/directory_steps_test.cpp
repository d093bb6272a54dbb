// The directory steps of a run against a real directory server: where they refuse, what they
// replace, and what a removal leaves.
#include <gmock/gmock.h>

#include "installer/directory_steps.h"
#include "installer/first_installation.h"
#include "installer/products/settings.h"
#include "local_directory.h"

namespace qv::test {
namespace {

using namespace installer;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

// Every test starts from what local_directory sets up: an empty store, a server process and an
// open connection. On top of that come version 3.10 and mail as the chosen service, which the
// steps read from the run's state rather than from arguments. A test that needs another service
// changes choice().words before it calls the step.
class directory_steps : public local_directory {
protected:
    void SetUp() override {
        local_directory::SetUp();
        server_settings().version = {3, 10};
        choice().words = {word1::mail, 0};
    }

    // Reads the cluster back through the connection, so that a test judges what the directory
    // holds and not what a step left in the run's own records.
    dir_cluster cluster() {
        inst_dirrec record;
        over_connection([&](dir_conversation conversation) {
            dir_object_id id{};
            EXPECT_EQ(dir_fetch_cluster(conversation, record, id), 0U);
        });
        return record.cluster;
    }

    // Fetches the whole record, lets the change edit it and writes it back under the id just
    // fetched, so the fields that the change leaves alone keep their values. A failed fetch ends
    // the lambda before anything is written.
    template <typename Change>
    void change_cluster(Change change) {
        over_connection([&](dir_conversation conversation) {
            inst_dirrec record;
            dir_object_id id{};
            ASSERT_EQ(dir_fetch_cluster(conversation, record, id), 0U);
            change(record.cluster);
            inst_dirrec_header header{};
            header.kind = inst_dir_kind::cluster;
            EXPECT_EQ(dir_modify_with_header(conversation, id, header, record), 0U);
        });
    }

    // Installs the product of `choice()` as if this server's object were not known yet.
    int install_as_new_server() {
        // With no id the step cannot find this server's object by id, while the computer name
        // stays the same. That is how a second object of one name could arise.
        set_field(server_settings().computer_id, "");
        return dir_step_modify();
    }
};

TEST_F(directory_steps, replace_a_server_of_the_same_name_and_refuse_the_254th) {
    ASSERT_EQ(dir_step_initialise(), 0) << shown();
    const std::string first_id(field_text(server_settings().computer_id));
    // Installed again as new, the server's name keeps one object, under a new id.
    ASSERT_EQ(install_as_new_server(), 0) << shown();
    EXPECT_NE(field_text(server_settings().computer_id), first_id);
    // The first id is put back to look the old object up. The fetch has to fail, which shows that
    // the old object was deleted and not left beside the new one.
    set_field(server_settings().computer_id, first_id);
    EXPECT_EQ(dir_read_cluster_and_server(), 1);
    EXPECT_THAT(shown(), HasSubstr("ERROR: Database error (server fetch failed), "));

    // The count is set by hand instead of adding hundreds of servers. From 252 the next
    // installation gets number 253 and raises the count to 253. The one after it would be the
    // 254th and is refused.
    change_cluster([](dir_cluster& c) { c.server_count = 252; });
    EXPECT_EQ(install_as_new_server(), 0) << shown();
    EXPECT_EQ(server_settings().computer_number, 253);
    // Reading the screen also empties it, so the exact comparison below sees the output of the
    // refused installation alone.
    shown();
    EXPECT_EQ(install_as_new_server(), 1);
    EXPECT_EQ(shown(),
              "Modifying Quillmarsh Directory...\n"
              "ERROR: The maximum number of servers (254) in thisDepartment has exceeded\n");
    const dir_cluster after = cluster();
    // The refusal left both counts alone. Three installations went through before it, and each
    // added one to the mail servers.
    EXPECT_EQ(after.server_count, 253);
    EXPECT_EQ(after.mail_servers, 3);
}

TEST_F(directory_steps, make_the_system_users_once_on_a_mail_server_and_remove_them_once) {
    add_server("SERVER1", word1::mail, 0);
    add_server("SERVER2", word1::calendar, 0);
    common::qvini_directory& directory = current_run().records.directory;
    // SERVER2 is in the directory but has only the calendar service, and SERVER9 is not there at
    // all. Both get the same refusal, so being known is not enough without mail.
    for (const char* no_mail : {"SERVER2", "SERVER9"}) {
        set_field(directory.replication_mailbox_computer, no_mail);
        EXPECT_EQ(dir_create_system_users(), 1) << no_mail;
        EXPECT_EQ(shown(), "ERROR: Mail server for Directory replicator not found\n") << no_mail;
    }
    set_field(directory.replication_mailbox_computer, "SERVER1");
    EXPECT_EQ(dir_create_system_users(), 0) << shown();
    // Users that are there already count as made. The built-in password is told of once.
    EXPECT_EQ(dir_create_system_users(), 0) << shown();
    // A message streamed into an expectation is evaluated only when that expectation fails, so the
    // output of both creations is still unread here. The exact match therefore shows that the
    // second call printed nothing.
    EXPECT_EQ(shown(), "QV_SYSTEM_USERS_PASSWORD is not set: the built-in password is used.\n");

    EXPECT_EQ(dir_delete_system_users(), 0) << shown();
    EXPECT_EQ(dir_delete_system_users(), 1);
    EXPECT_EQ(shown(), "ERROR: Database error (profile QV_REPLICATOR search failed)\n");
}

TEST_F(directory_steps, make_no_forum_replicator_for_a_secret_that_its_profile_cannot_hold) {
    // This server, with its VexaMail, in a directory of its own.
    ASSERT_EQ(dir_step_initialise(), 0) << shown();
    shown();
    // The replicator's mail server is this very server, which the initialising step has just
    // entered with the mail service.
    current_run().replicator_mail_computer = "SERVER1";
    dir_object_id cluster_id{};
    over_connection([&](dir_conversation conversation) {
        inst_dirrec record;
        ASSERT_EQ(dir_fetch_cluster(conversation, record, cluster_id), 0U);
    });
    ::setenv("QV_FORUM_REPLICATOR_SECRET", std::string(65, 'S').c_str(), 1);
    // One character more than the limit of 64 is refused before a replicator is made. The same
    // call with exactly 64 then succeeds on the same cluster.
    EXPECT_EQ(dir_create_forum_replicator(cluster_id, ""), 1);
    EXPECT_EQ(shown(), "ERROR: The forum replicator's secret must have 1 to 64 characters.\n");
    ::setenv("QV_FORUM_REPLICATOR_SECRET", std::string(64, 'S').c_str(), 1);
    EXPECT_EQ(dir_create_forum_replicator(cluster_id, ""), 0) << shown();
    ::unsetenv("QV_FORUM_REPLICATOR_SECRET");
}

// Each row sets one variable to a text of the given length and takes it away again, so no row is
// judged by the setting of another. The passwords are tried around their limit of 15 characters,
// the secret around 64. A variable that is set but empty is refused, unlike one that is not set.
TEST(installation_settings, are_refused_when_the_directory_could_not_take_them) {
    const struct {
        const char* name;
        std::size_t length;
        int result;
    } cases[] = {
        {"QV_ADMIN_PASSWORD", 15, 0},
        {"QV_ADMIN_PASSWORD", 16, 1},
        {"QV_ADMIN_PASSWORD", 0, 1},
        {"QV_SYSTEM_USERS_PASSWORD", 16, 1},
        {"QV_FORUM_REPLICATOR_PASSWORD", 16, 1},
        {"QV_FORUM_REPLICATOR_SECRET", 64, 0},
        {"QV_FORUM_REPLICATOR_SECRET", 65, 1},
    };
    EXPECT_EQ(check_installation_settings(), 0);
    for (const auto& c : cases) {
        ::setenv(c.name, std::string(c.length, 'p').c_str(), 1);
        EXPECT_EQ(check_installation_settings(), c.result) << c.name << ' ' << c.length;
        ::unsetenv(c.name);
    }
}

TEST_F(directory_steps, keep_a_server_with_services_left_and_delete_the_last) {
    // The server starts with two services. From here on choice().words names the one to be taken
    // away, first mail and then calendar.
    choice().words = {word1::mail | word1::calendar, 0};
    ASSERT_EQ(dir_step_initialise(), 0) << shown();
    shown();

    // The description may be changed, but not escaped.
    choice().words = {word1::mail, 0};
    // Escape is answered with the error and the question comes again. Enter then keeps the
    // description as it stands.
    type("\x1b\r");
    // Both start as true, so the step must have written them for the checks below to hold. In the
    // second removal last_service likewise comes in false and must turn true.
    bool last_service = true, directory_only = true;
    EXPECT_EQ(dir_step_modify_removal(last_service, directory_only), 0);
    EXPECT_FALSE(last_service);
    EXPECT_FALSE(directory_only);
    EXPECT_THAT(shown(),
                AllOf(StartsWith("Modifying Quillmarsh Directory...\n"
                                 "You can now change the description of this "
                                 "Quillmarsh server, if you wish.\n"),
                      HasSubstr("ERROR: Please give the description, ESC not allowed.\n")));
    // The server's object stays for its calendar, yet the cluster no longer counts it as a mail
    // server.
    EXPECT_EQ(cluster().mail_servers, 0);

    choice().words = {word1::calendar, 0};
    EXPECT_EQ(dir_step_modify_removal(last_service, directory_only), 0);
    EXPECT_TRUE(last_service);
    EXPECT_FALSE(directory_only);
    // Its object is gone.
    const dir_object_id id =
        dc_id_from_hex(std::string(field_text(server_settings().computer_id)).c_str());
    over_connection([&](dir_conversation conversation) {
        inst_dirrec_header header{};
        inst_dirrec server;
        EXPECT_NE(dir_fetch_with_header(conversation, id, header, server), 0U);
    });
}

TEST_F(directory_steps, join_only_a_department_directory_when_one_is_needed) {
    ASSERT_EQ(dir_step_initialise(), 0) << shown();
    shown();
    // Yes, a server of the wrong level, then escape when the name is asked again. The run must
    // come out as if nothing had been answered: no directory name and no mark that the directory
    // is elsewhere.
    type("Y\rSERVER1\r\x1b");
    EXPECT_EQ(ask_directory_server(), -1);
    EXPECT_THAT(shown(), HasSubstr("ERROR: Server SERVER1 is not a Department Directory.\n"
                                   "Directory server name "));
    EXPECT_EQ(field_text(server_settings().directory_computer_name), "");
    EXPECT_FALSE(current_run().directory_elsewhere);

    // Only the level changes and the same server is now accepted, so the level is what was judged.
    // The name typed in small letters is stored in capitals.
    change_cluster([](dir_cluster& c) { c.level = directory_level::department; });
    type("Y\rserver1\r");
    EXPECT_EQ(ask_directory_server(), 0);
    EXPECT_EQ(field_text(server_settings().directory_computer_name), "SERVER1");
    EXPECT_TRUE(current_run().directory_elsewhere);
    EXPECT_THAT(shown(), Not(HasSubstr("ERROR")));
}

}  // namespace
}  // namespace qv::test
