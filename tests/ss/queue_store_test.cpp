#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <quillmarsh/dc_ss.h>

#include "objix/records.h"
#include "support/hex.h"
#include "support/machine.h"

namespace qv::ss {
namespace {

using test::this_machine;

constexpr const char* directory = "C:/database/";

void create_with_one_record() {
    this_machine().make_directory("C:\\database");
    ASSERT_EQ(ss_queue_create(directory), OBJIX_OK);
    objix_handle queue = nullptr;
    ASSERT_EQ(ss_queue_open(&queue, directory, false), OBJIX_OK);
    std::uint8_t data[1] = {};
    ASSERT_EQ(objix::modify(queue, text_bytes("a queue entry"), data,
                            [](std::uint32_t& length) { return (length = 1) != 0; }),
              OBJIX_OK);
    ASSERT_EQ(ss_queue_copy(queue, directory, false), OBJIX_OK);
    ASSERT_EQ(OBJIX_close_last(queue), OBJIX_OK);
}

// Or the status, when the pair does not open.
int records_in(bool backup) {
    objix_handle queue = nullptr;
    objix_counts counts{};
    if (const objix_error rc = ss_queue_open(&queue, directory, backup); rc != OBJIX_OK) {
        EXPECT_EQ(queue, nullptr);
        return rc;
    }
    EXPECT_EQ(OBJIX_get_counts(queue, &counts), OBJIX_OK);
    EXPECT_EQ(OBJIX_close_last(queue), OBJIX_OK);
    return int(counts.records);
}

TEST(queue_store, is_created_empty_with_its_backup_in_place_of_an_old_one) {
    EXPECT_EQ(ss_queue_create(directory), OS_ERR_PATH_NOT_FOUND);
    create_with_one_record();
    ASSERT_EQ(ss_queue_create(directory), OBJIX_OK);

    EXPECT_THAT(this_machine().list("C:\\database"),
                testing::ElementsAre("ssdat", "ssdat.bak", "ssseg", "ssseg.bak"));
    EXPECT_EQ(test::to_hex(text_bytes(this_machine().read("C:\\database\\ssdat").substr(0, 32))),
              test::to_hex(test::from_hex(
                  "30000000 88130000 00080000 ff7f0000 0a000000 4c000000 01000000 4c000000")));
    EXPECT_EQ(records_in(false), 0);
    EXPECT_EQ(records_in(true), 0);
}

TEST(queue_store, a_damaged_main_pair_is_refused_and_restored_from_the_backup) {
    create_with_one_record();
    std::string data = this_machine().read("C:\\database\\ssdat");
    data[OBJIX_HEADER_SIZE] = 0;
    this_machine().write("C:\\database\\ssdat", data);
    EXPECT_EQ(records_in(false), OBJIX_ERR_CONTAINER_TYPE);

    objix_handle backup = nullptr;
    ASSERT_EQ(ss_queue_open(&backup, directory, true), OBJIX_OK);
    EXPECT_EQ(ss_queue_copy(backup, directory, true), OBJIX_OK);
    EXPECT_EQ(OBJIX_close_last(backup), OBJIX_OK);
    EXPECT_EQ(records_in(false), 1);

    // A new backup pair alone leaves the main pair as it is.
    EXPECT_EQ(ss_queue_files_create(directory, true), OBJIX_OK);
    EXPECT_EQ(records_in(true), 0);
    EXPECT_EQ(records_in(false), 1);
}

}  // namespace
}  // namespace qv::ss
