/*
 * Checks the file calls on a test machine whose drive the tests also read and write directly, to
 * set up files and to see what a call left there. Names are spelled with either slash and in
 * differing case, since all spellings must reach the same file. Calls that work through many files
 * report to record, which keeps the reports in told and takes its replies to failures from
 * answers. Tests that compare told as a whole need it empty when they start.
 */
#include <gmock/gmock.h>

#include <quillmarsh/os.h>

#include "base/text.h"
#include "support/process.h"

using namespace qv;
using test::this_machine;
using testing::ElementsAre;

namespace {

os_rc try_open(const char* path, os_open_flags flags) {
    os_handle handle = 0;
    const os_rc rc = OS_open_file(path, &handle, flags, 0, false);
    // Closing must work exactly when opening did, so a failed open must not leave a usable handle
    // behind.
    EXPECT_EQ(OS_close_file(handle) == OS_OK, rc == OS_OK);
    return rc;
}

// What a callback was told, as "kind first second", and what it answers to failures in turn.
std::vector<std::string> told;
std::vector<int> answers;

int record(int failed, int, int kind, const char* const* names) {
    told.push_back(std::to_string(kind));
    for (; *names; ++names)
        told.back().append(" ").append(*names);
    // Each failure uses up one answer; with none left the reply is to go on, as for a success.
    if (!failed || answers.empty())
        return OS_ANSWER_GO_ON;
    const int answer = answers.front();
    answers.erase(answers.begin());
    return answer;
}

TEST(files, are_created_sized_written_and_read_under_one_name_in_any_case) {
    os_handle file, second = 0;
    uint32_t done, position, size;
    char buffer[8] = {};
    ASSERT_EQ(OS_create_dir(R"(C:\qv)"), OS_OK);
    ASSERT_EQ(OS_create_file(R"(C:\QV\Qv.Ini)", &file, 1000, OS_SHARE_ALL), OS_OK);
    EXPECT_EQ(OS_create_file("c:/qv/qv.ini", &second, 0, OS_SHARE_ALL), OS_ERR_FILE_EXISTS);
    EXPECT_EQ(second, OS_NO_HANDLE);
    EXPECT_EQ(OS_write_file(file, "abcdef", 6, &done), OS_OK);
    EXPECT_EQ(OS_get_file_size(file, &size), OS_OK);
    EXPECT_EQ(size, 1000u);
    EXPECT_EQ(OS_set_file_size(file, 4), OS_OK);
    // Cutting the file to 4 bytes leaves the position at 6, behind the end. The next seek would
    // land at 4 - 5 = -1, so it is refused and position is set to UINT32_MAX.
    EXPECT_EQ(OS_seek_file(file, 0, OS_SEEK_CURRENT, &position), OS_OK);
    EXPECT_EQ(position, 6u);
    EXPECT_EQ(OS_seek_file(file, -5, OS_SEEK_END, &position), OS_ERR_NEGATIVE_SEEK);
    EXPECT_EQ(position, UINT32_MAX);

    ASSERT_EQ(OS_open_file("c:/qv/qv.ini", &second, OS_OPEN_READ_ONLY | OS_SHARE_ALL, 0, true),
              OS_OK);
    // From 4 - 3 = 1 the read finds three of the seven bytes asked for, and such a short read is
    // still a success.
    EXPECT_EQ(OS_seek_file(second, -3, OS_SEEK_END, &position), OS_OK);
    EXPECT_EQ(OS_read_file(second, buffer, 7, &done), OS_OK);
    EXPECT_EQ(std::string(buffer, done), "bcd");
    EXPECT_EQ(OS_write_file(second, "x", 1, &done), OS_ERR_ACCESS_DENIED);
    EXPECT_THAT(this_machine().list(R"(C:\qv)"), ElementsAre("Qv.Ini"));

    test::arm({test::fault_kind::disk_full, 1});
    EXPECT_EQ(OS_write_file(file, "12345678", 8, &done), OS_ERR_DISK_FULL);
    EXPECT_EQ(done, 4u);
    EXPECT_EQ(OS_close_file(file), OS_OK);
    EXPECT_EQ(OS_close_file(file), OS_ERR_INVALID_HANDLE);
}

TEST(files, two_openers_get_on_exactly_when_each_allows_what_the_other_does) {
    this_machine().write(R"(C:\f)", "");
    constexpr unsigned read = 1, write = 2;
    const std::pair<os_open_flags, unsigned> accesses[] = {
        {0, read | write}, {1, write}, {2, read}, {3, write}};
    const std::pair<os_open_flags, unsigned> sharings[] = {{0, 0},
                                                           {0x10, 0},
                                                           {0x20, read},
                                                           {0x30, write},
                                                           {0x40, read | write},
                                                           {0x80, read | write},
                                                           {0x50, 0}};
    for (const auto& [access, does] : accesses)
        for (const auto& [sharing, allows] : sharings) {
            os_handle first;
            ASSERT_EQ(OS_open_file("f", &first, access | sharing, 0, false), OS_OK);
            for (const auto& [other_access, other_does] : accesses)
                for (const auto& [other_sharing, other_allows] : sharings) {
                    // Each side may do only what the other allows. If the first reads and allows
                    // writing, and the second writes and allows reading, both terms are 0 and they
                    // agree. If the second allows only writing, read & ~write leaves read, and its
                    // open is refused.
                    const bool agree = !(does & ~other_allows) && !(other_does & ~allows);
                    EXPECT_EQ(try_open("f", other_access | other_sharing),
                              agree ? OS_OK : OS_ERR_SHARING_VIOLATION)
                        << (access | sharing) << " then " << (other_access | other_sharing);
                }
            OS_close_file(first);
        }
}

TEST(files, another_process_holds_a_file_until_it_is_killed) {
    test::process holder([] {
        os_handle file;
        test::tell_parent(std::to_string(OS_create_file("f", &file, 0, OS_SHARE_NONE)));
        // Keeps the process alive with the file open. It never closes the file, so the kill alone
        // has to free it.
        test::hear_parent();
    });
    ASSERT_EQ(holder.receive(), "0");
    EXPECT_EQ(try_open("F", OS_OPEN_READ_ONLY | OS_SHARE_ALL), OS_ERR_SHARING_VIOLATION);
    EXPECT_EQ(OS_delete_file("f"), OS_ERR_SHARING_VIOLATION);
    EXPECT_EQ(OS_rename_file("f", "g"), OS_ERR_SHARING_VIOLATION);
    holder.kill();
    EXPECT_EQ(try_open("F", OS_SHARE_NONE), OS_OK);

    this_machine().write(R"(C:\G)", "kept");
    EXPECT_EQ(OS_rename_file("f", "g"), OS_ERR_ALREADY_EXISTS);
    // A name that differs only in case is the file itself, so this move succeeds, while G is
    // another file and stops the rename to g.
    EXPECT_EQ(OS_move_file("f", "F"), OS_OK);
    EXPECT_THAT(this_machine().list("C:"), ElementsAre("F", "G"));
}

TEST(directories, are_created_with_their_parents_and_searched_by_attribute) {
    EXPECT_EQ(OS_create_dir(R"(C:\a/b\c)"), OS_OK);
    EXPECT_EQ(OS_create_dir(R"(C:\A\B\C)"), OS_OK);
    EXPECT_EQ(OS_create_dir(std::string(132, 'x').c_str()), OS_ERR_PATH_TOO_LONG);
    this_machine().write(R"(C:\a\twenty-letters-long.x)", "12345");
    EXPECT_EQ(OS_create_dir(R"(a\twenty-letters-long.x)"), OS_ERR_ALREADY_EXISTS);
    EXPECT_EQ(OS_hide_directory(R"(a\twenty-letters-long.x)"), OS_FAILED);
    EXPECT_EQ(OS_hide_directory(R"(a\b)"), OS_OK);
    EXPECT_EQ(OS_remove_dir(R"(a\b)"), OS_ERR_DIRECTORY_NOT_EMPTY);

    os_dir_entry entry;
    ASSERT_EQ(OS_dir_find_first(R"(a\*.*)", OS_ATTR_ARCHIVE, &entry), OS_OK);
    EXPECT_EQ(field_text(entry.name), "twenty-letter");
    EXPECT_EQ(entry.size, 5u);
    EXPECT_EQ(OS_dir_find_next(&entry), OS_ERR_NO_MORE_FILES);
    // Running out has already ended the search, so both later calls answer 1. Below, the cancel of
    // a search that is still open gives OS_OK.
    EXPECT_EQ(OS_dir_find_next(&entry), 1);
    EXPECT_EQ(OS_dir_find_cancel(&entry), 1);
    ASSERT_EQ(OS_dir_find_first(R"(a\*.*)", OS_ATTR_HIDDEN, &entry), OS_OK);
    EXPECT_EQ(entry.attributes, unsigned{OS_ATTR_HIDDEN | OS_ATTR_DIRECTORY});
    EXPECT_EQ(OS_dir_find_cancel(&entry), OS_OK);
    // Any attribute would do here, and still an empty directory yields nothing, not even entries
    // for itself or its parent.
    EXPECT_EQ(OS_dir_find_first(R"(a\b\c\*.*)", UINT32_MAX, &entry), OS_ERR_NO_MORE_FILES);
}

TEST(directories, tree_removal_reports_each_step_and_never_follows_a_link) {
    namespace fs = std::filesystem;
    this_machine().write(R"(C:\t\sub\a)", "");
    this_machine().write(R"(C:\kept\b)", "");
    fs::permissions(this_machine().host(R"(C:\t\sub\a)"), fs::perms::owner_read);
    // Both links lead to kept. One lies inside a tree and the other is itself the name to remove;
    // in either case only the link may go.
    for (const char* link : {R"(C:\t\link)", R"(C:\top)"})
        fs::create_directory_symlink(this_machine().host(R"(C:\kept)"), this_machine().host(link));

    EXPECT_EQ(OS_remove_dir_tree("t", record), OS_OK);
    // A subdirectory is dealt with before the reports on its parent begin, and the link is
    // reported with 3, as a file is.
    EXPECT_THAT(told, ElementsAre(R"(1 t\sub)", R"(3 t\sub\a)", "1 t", R"(3 t\link)"));
    EXPECT_EQ(OS_remove_dir_tree("top", nullptr), OS_OK);
    EXPECT_THAT(this_machine().list("C:"), ElementsAre("kept"));
    EXPECT_TRUE(this_machine().exists(R"(C:\kept\b)"));

    told.clear();
    this_machine().write(R"(C:\kept\.dot)", "");
    this_machine().write(R"(C:\kept\c)", "");
    os_handle held;
    ASSERT_EQ(OS_open_file(R"(kept\b)", &held, OS_SHARE_NONE, 0, false), OS_OK);
    EXPECT_EQ(OS_remove_dir_tree("kept", record), OS_ERR_DIRECTORY_NOT_EMPTY);
    // The held b gives a 3 and then, as it fails, a 4; record says to go on, so c is still
    // removed. The file .dot is neither reported nor removed. With those two left the directory
    // cannot go either, which is told as 2 and returned as the error.
    EXPECT_THAT(told, ElementsAre("1 kept", R"(3 kept\b)", R"(4 kept\b)", R"(3 kept\c)", "2 kept"));
    EXPECT_THAT(this_machine().list(R"(C:\kept)"), ElementsAre(".dot", "b"));
    OS_close_file(held);
    this_machine().make_directory(R"(C:\kept\)" + std::string(125, 'x'));
    EXPECT_EQ(OS_remove_dir_tree("kept", nullptr), OS_ERR_PATH_TOO_LONG);
}

TEST(copying, maps_names_through_the_target_pattern_and_passes_over_directories) {
    this_machine().write(R"(C:\src\ab.txt)", "one");
    this_machine().write(R"(C:\src\plain)", "two");
    this_machine().make_directory(R"(C:\src\a.txt)");
    const std::tuple<const char*, const char*, std::vector<std::string>> cases[] = {
        {R"(src\*.txt)", R"(dst\*.bak)", {"ab.bak"}},
        {R"(src\*.txt)", R"(dst\x??z.*)", {"xb.txt"}},
        {"src", "dst", {"ab.txt", "plain"}},
        {R"(src\plain)", R"(dst\other)", {"other"}},
        {R"(src\*.none)", "dst", {}},
    };
    for (const auto& [source, target, expected] : cases) {
        // The result is not checked, since in the first round there is no dst yet.
        OS_remove_dir_tree("dst", nullptr);
        OS_create_dir("dst");
        EXPECT_EQ(OS_copy_files(source, target, nullptr), OS_OK) << source;
        EXPECT_EQ(this_machine().list(R"(C:\dst)"), expected) << source << ' ' << target;
    }
}

TEST(copying, a_failure_is_told_as_a_failure_and_leaves_the_target_whole) {
    this_machine().write(R"(C:\a.x)", "new content");
    this_machine().write(R"(C:\d\a.x)", "old");
    // This is the same file in another spelling, and a file cannot be copied onto itself.
    EXPECT_EQ(OS_copy_file("a.x", R"(\A.X)"), OS_ERR_SHARING_VIOLATION);

    answers = {OS_ANSWER_RETRY, OS_ANSWER_STOP};
    test::arm({test::fault_kind::disk_full, 1});
    EXPECT_EQ(OS_copy_files("*.x", "d", record), OS_ERR_DISK_FULL);
    // One 5 for the file, then a 9 for each failed try: the first is answered with a retry, the
    // second with a stop.
    EXPECT_THAT(told, ElementsAre(R"(5 a.x d\a.x)", R"(9 a.x d\a.x)", R"(9 a.x d\a.x)"));
    EXPECT_EQ(OS_copy_files("*.x", "d", nullptr), OS_ERR_DISK_FULL);
    EXPECT_EQ(this_machine().read(R"(C:\d\a.x)"), "old");
    test::disarm();

    told.clear();
    // Both answers are used up, so record now says to go on, and the call returns OS_OK although
    // there is no directory none to copy into.
    EXPECT_EQ(OS_copy_files("a.x", R"(none\b.x)", record), OS_OK);
    EXPECT_EQ(told.back(), R"(7 a.x none\b.x)");
    EXPECT_EQ(OS_copy_files("a.x", "d", nullptr), OS_OK);
    EXPECT_EQ(this_machine().read(R"(C:\d\a.x)"), "new content");
}

}  // namespace
