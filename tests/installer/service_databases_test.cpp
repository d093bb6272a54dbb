#include <gmock/gmock.h>

#include "base/text.h"
#include "common/scripted_console.h"
#include "installer/products/state.h"
#include "installer/service_databases.h"
#include "platform/path.h"

namespace qv::test {
namespace {

using namespace installer;
using testing::IsEmpty;
using testing::Not;

struct service_databases : scripted_console {
    const machine& disk = this_machine();

    void SetUp() override {
        scripted_console::SetUp();
        reset_run();
        set_field(server_settings().database_disk, "D:");
        disk.make_directory("D:\\qv\\database");
        // The stores' index files lie in the suite directory, where the installer runs.
        disk.make_directory("C:\\qv\\database");
        ASSERT_EQ(platform::set_current_directory("C:\\qv"), OS_OK);
    }

    // The names of the store files in the database directory of drive D: that begin so.
    std::vector<std::string> files_of(std::string_view stem) const {
        std::vector<std::string> found;
        for (const std::string& name : disk.list("D:\\qv\\database"))
            if (name.starts_with(stem))
                found.push_back(name);
        return found;
    }
};

TEST_F(service_databases, lie_on_the_database_drive_and_name_only_the_services_that_have_a_name) {
    choice().words = {word1::mail | word1::flow, 0};
    ASSERT_EQ(dir_create_service_databases(), 0) << shown();
    EXPECT_EQ(shown(), "Creating database for VexaMail...\n");
    EXPECT_THAT(files_of("2"), Not(IsEmpty()));
    EXPECT_THAT(files_of("80"), Not(IsEmpty()));  // the flow's, number 128

    ASSERT_EQ(dir_delete_service_databases(), 0);
    EXPECT_EQ(shown(), "Deleting database of VexaMail...\n");
    EXPECT_THAT(files_of("2"), IsEmpty());
    EXPECT_THAT(files_of("80"), IsEmpty());

    // Stores that are gone already leave nothing to do.
    EXPECT_EQ(dir_delete_service_databases(), 0);
    EXPECT_EQ(shown(), "Deleting database of VexaMail...\n");
}

TEST_F(service_databases, fail_with_the_stores_reason_where_they_cannot_be_made) {
    EXPECT_EQ(dir_create_storage_queues(), 0);
    EXPECT_EQ(shown(), "Creating queues for VexaForum Storage...\n");
    EXPECT_THAT(disk.list("D:\\qv\\database"), Not(IsEmpty()));

    std::filesystem::remove_all(disk.host("D:\\qv\\database"));
    choice().words = {word1::mail, 0};
    EXPECT_EQ(dir_create_service_databases(), 1);
    EXPECT_THAT(shown(), testing::StartsWith("Creating database for VexaMail...\n"
                                             "ERROR: Database creation failed, "));
    EXPECT_EQ(dir_create_storage_queues(), 1);
    EXPECT_THAT(shown(), testing::StartsWith("Creating queues for VexaForum Storage...\n"
                                             "ERROR: Queues creation failed, "));
}

}  // namespace
}  // namespace qv::test
