// The software update against a real directory server: the server object it must find, and the
// scripts of what that object lists.
#include <gmock/gmock.h>

#include "installer/operations.h"
#include "local_directory.h"

namespace qv::test {
namespace {

using namespace installer;
using testing::HasSubstr;
using testing::Not;

class software_update_run : public local_directory {
protected:
    void SetUp() override {
        local_directory::SetUp();
        server_settings().version = {3, 10};
        disk.write("C:\\qv\\install\\ryserver.inp", "");
    }

    const machine& disk = this_machine();
};

TEST_F(software_update_run, refuses_a_server_that_the_directory_does_not_know) {
    add_server("SERVER2", word1::mail, 0);
    EXPECT_EQ(software_update(), 1);
    EXPECT_EQ(shown(), "Updating software...\n"
                       "ERROR: Not able to search my server profile from directory.\n");
}

TEST_F(software_update_run, runs_the_scripts_of_each_service_and_fails_with_one) {
    add_server("SERVER1", word1::directory | word1::forum, 0);
    disk.write("C:\\qv\\sulmora.exe", "old expiry program");
    // The forum's own script is missing.
    EXPECT_EQ(software_update(), 1);
    EXPECT_THAT(shown(), Not(HasSubstr("Updating software version")));
    EXPECT_TRUE(disk.exists("C:\\qv\\sulmora.exe"));

    disk.write("C:\\qv\\install\\ryforum.inp", "");
    EXPECT_EQ(software_update(), 0);
    EXPECT_THAT(shown(), AllOf(HasSubstr("Updating software version to Quillmarsh directory...\n"
                                         "Updating software version to qv.ini...\n"),
                               HasSubstr("Software updated.\n")));
    EXPECT_FALSE(disk.exists("C:\\qv\\sulmora.exe"));
    // The object carries the new release.
    over_connection([](dir_conversation conversation) {
        inst_dirrec_search criteria{};
        criteria.kind = inst_dir_kind::server;
        set_field(criteria.name, "SERVER1");
        dir_object_id id{};
        ASSERT_EQ(dir_search_objects(conversation, 1, dir_no_limit, {&criteria, 1},
                                     [&](const dir_search_entry& hit) {
                                         id = hit.id;
                                         return 0;
                                     }),
                  0U);
        inst_dirrec_header header{};
        inst_dirrec server;
        ASSERT_EQ(dir_fetch_with_header(conversation, id, header, server), 0U);
        EXPECT_EQ(server.server.version_major, 3);
        EXPECT_EQ(server.server.version_minor, 10);
    });
}

}  // namespace
}  // namespace qv::test
