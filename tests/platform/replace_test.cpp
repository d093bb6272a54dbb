/*
 * Checks that a replaced file holds either its old content or all of the new, and that sharing
 * modes and permissions are kept to. Faults are armed in a child process, so that one killed
 * halfway does not take the test with it; the parent then reads the folder. The other tests work
 * on the files directly and compare modes through the host.
 */
#include "platform/replace.h"

#include <gtest/gtest.h>

#include "platform/text_file.h"
#include "support/process.h"

using namespace qv;
using namespace qv::platform;
using test::fault_kind;
using test::this_machine;

namespace {

TEST(replace, a_fault_at_any_step_leaves_the_old_file_or_the_new_and_is_reported) {
    const auto rewrite = [](test::fault plan) {
        test::arm(plan);
        const os_rc rc = write_text_file("QV.INI", "new\ntext\n");
        EXPECT_EQ(rc != OS_OK, test::disarm());
        return rc == OS_OK ? 0 : 2;
    };
    for (const fault_kind kind : {fault_kind::fail, fault_kind::disk_full, fault_kind::tear}) {
        int at = 1;
        // Moves the fault one step on in each round until the write ends before reaching it and
        // the child exits with 0. With four steps that happens at 5, which is why at must exceed 4
        // below.
        for (;; ++at) {
            this_machine().write(R"(C:\Qv.ini)", "old");
            const int exit_code = test::process(rewrite, test::fault{kind, at}).wait();
            const std::string content = this_machine().read(R"(C:\Qv.ini)");
            if (exit_code == 0) {
                EXPECT_EQ(content, "new\r\ntext\r\n");
                break;
            }
            ASSERT_EQ(exit_code, kind == fault_kind::tear ? test::killed : 2);
            // New content is right even after a reported failure: the fault may strike after the
            // rename, at the flush of the directory.
            EXPECT_TRUE(content == "old" || content == "new\r\ntext\r\n") << content;
            // A killed writer may leave its draft, which the next one in the folder removes.
            if (kind == fault_kind::tear) {
                EXPECT_EQ(write_text_file("QV.INI", "again"), OS_OK);
            }
            EXPECT_EQ(this_machine().list("C:"), std::vector<std::string>{"Qv.ini"});
        }
        EXPECT_GT(at, 4) << "a write, a flush, a rename and a flush of the directory";
    }
}

TEST(replace, the_targets_sharing_mode_and_permissions_are_respected) {
    using std::filesystem::perms;
    this_machine().write(R"(C:\secret)", "old");
    const auto host = this_machine().host(R"(C:\secret)");
    std::filesystem::permissions(host, perms::owner_read | perms::owner_write);

    file reader;
    // The reader shares reading alone, so replacing is refused until it closes.
    ASSERT_EQ(reader.open("secret", {.share = rights::read}), OS_OK);
    EXPECT_EQ(write_whole_file("secret", "new", durability::cached), OS_ERR_SHARING_VIOLATION);
    reader.close();
    EXPECT_EQ(write_whole_file("secret", "new", durability::cached), OS_OK);
    EXPECT_EQ(std::filesystem::status(host).permissions(), perms::owner_read | perms::owner_write);

    std::filesystem::permissions(host, perms::owner_read);
    // On a POSIX host a rename or removal asks for rights on the folder, not on the file, so the
    // file's own mode has to be checked separately.
    EXPECT_EQ(write_whole_file("secret", "newer", durability::cached), OS_ERR_ACCESS_DENIED);
    EXPECT_EQ(delete_file("secret"), OS_ERR_ACCESS_DENIED);
    EXPECT_EQ(this_machine().read(R"(C:\secret)"), "new");
}

TEST(copy, a_copy_of_a_file_for_its_owner_alone_is_as_closed) {
    using std::filesystem::perms;
    const auto mode_of = [](const char* path) {
        return std::filesystem::status(this_machine().host(path)).permissions();
    };
    this_machine().write(R"(C:\open)", "o");
    this_machine().write(R"(C:\closed)", "c");
    this_machine().write(R"(C:\over)", "x");
    std::filesystem::permissions(this_machine().host(R"(C:\closed)"), perms(0600));
    // The target over exists already and must take the 0600 of closed rather than keep its own
    // mode.
    for (const char* to : {"copy", "over"})
        ASSERT_EQ(copy_file("closed", to, durability::cached), OS_OK) << to;
    ASSERT_EQ(copy_file("open", "open copy", durability::cached), OS_OK);
    EXPECT_EQ(mode_of(R"(C:\copy)"), perms(0600));
    EXPECT_EQ(mode_of(R"(C:\over)"), perms(0600));
    EXPECT_EQ(mode_of(R"(C:\open copy)"), mode_of(R"(C:\open)"));
    EXPECT_EQ(this_machine().read(R"(C:\over)"), "c");
}

}  // namespace
