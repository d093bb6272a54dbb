/*
 * Checks what becomes of files attached to stored objects: how they are named on the disk, when
 * one version replaces another, and which calls are refused. All but the last test start from a
 * fixture store with one object and one attachment. Source files are written under C:/in and
 * handed over by path; the commit renames them into place under C:/sts or, when it is cancelled,
 * leaves the store as it was. Checks therefore look at the stored content, the attachment files
 * and what remains in C:/in.
 */
#include <quillmarsh/commo.h>

#include "objst/store_test.h"
#include "support/faults.h"

namespace qv::test {
namespace {

using files = std::map<std::string, std::string>;

// Object 0x1a has attachment 5.
struct attachments : on_new_store {
    void SetUp() override {
        speed_up_clock(1000);
        on_new_store::SetUp();
        ASSERT_OK(db.write(at_first));
    }

    objst_error move_in(int number, bool replace = true) {
        return OBJST_move_to_attachment(db, source_file("moved").c_str(), number, replace);
    }

    // C:/in has to be empty as well: a cancelled commit does not give accepted sources back,
    // whether or not they had been renamed yet.
    void expect_as_at_first() {
        EXPECT_EQ(stored(), at_first);
        EXPECT_EQ(attachment_files(), (files{{"a2_0.11/1a.5x", "old"}}));
        EXPECT_THAT(disk.list("C:/in"), testing::IsEmpty());
    }

    const dc_object_id id = id_numbered(0x1a);
    const content at_first{{key(0x1a), {{"data"}, {{5, "old"}}}}};
};

// File names are the object number and attachment number in hex, then x or y. Attachment 5 goes
// from x to y and back to x, so a new version does not overwrite the one it replaces.
TEST_F(attachments, versions_alternate_between_two_names_and_go_with_their_object) {
    ASSERT_OK(db.write({{key(0x1a), {{"data"}, {{5, "new"}, {127, "z"}}}}}));
    EXPECT_EQ(attachment_files(), (files{{"a2_0.11/1a.5y", "new"}, {"a2_0.11/1a.7fx", "z"}}));
    // Only attachment 5 is named here, so 127 stays with the object and the count below is 2.
    // Number 0x1a2 begins with the same digits and falls in the same folder, to show that deleting
    // 0x1a takes 1a.* and not 1a2.*.
    ASSERT_OK(
        db.write({{key(0x1a), {{"data"}, {{5, "newer"}}}}, {key(0x1a2), {{"d"}, {{0, "o"}}}}}));
    EXPECT_EQ(attachment_files().at("a2_0.11/1a.5x"), "newer");

    std::int32_t numbers[2] = {-1, -1}, count = 0, counted = 0;
    std::uint8_t buffer[OBJST_BUFFER_SIZE];
    ASSERT_OK(OBJST_begin_transaction_fetch(db));
    ASSERT_OK(OBJST_fetch(db, id, buffer, sizeof buffer, &counted, nullptr));
    // There is room for one number but two exist: 5 is filled in, the second element keeps its -1,
    // and count still gives the total.
    ASSERT_OK(OBJST_attachment_indexes(db, numbers, 1, &count));
    EXPECT_THAT(numbers, testing::ElementsAre(5, -1));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(counted, 2);
    ASSERT_OK(db.commit());

    ASSERT_OK(db.write({{key(0x1a), {}}}));
    EXPECT_EQ(attachment_files(), (files{{"a2_0.11/1a2.0x", "o"}}));
}

TEST_F(attachments, calls_out_of_turn_are_refused) {
    os_handle file;
    object found;
    EXPECT_EQ(move_in(0), OBJST_ERR_NO_TRANSACTION);
    ASSERT_OK(OBJST_begin_transaction_exclu(db));
    EXPECT_EQ(move_in(0), OBJST_ERR_ONLY_DURING_MODIFY);
    // The handle calls need a fetched object. The later fetch of object 7 fails and leaves none,
    // so even the existing attachment 5 is then refused.
    ASSERT_OK(db.get(id, found));
    EXPECT_EQ(OBJST_get_attachment_handle(db, 4, &file), OBJST_ERR_NO_ATTACHMENT);
    EXPECT_EQ(OBJST_get_attachment_handle(db, 128, &file), OBJST_ERR_ATTACHMENT_NUMBER);
    EXPECT_EQ(OBJST_release_attachment_handle(db, 5, 1), OS_ERR_ACCESS_DENIED);
    EXPECT_EQ(db.get(id_numbered(7), found), OBJIX_ERR_NOT_FOUND);
    EXPECT_EQ(OBJST_get_attachment_handle(db, 5, &file), OBJST_ERR_ONLY_DURING_FETCH);

    ASSERT_OK(OBJST_beg_obj_modify(db, id, nullptr));
    EXPECT_EQ(move_in(-1), OBJST_ERR_ATTACHMENT_NUMBER);
    EXPECT_EQ(move_in(5, false), OBJST_ERR_ATTACHMENT_EXISTS);
    EXPECT_EQ(OBJST_move_to_attachment(db, "C:/none", 0, true), OS_ERR_NO_MORE_FILES);
    EXPECT_EQ(OBJST_delete_attachment(db, 4), OBJST_ERR_NO_ATTACHMENT);
    // A second deletion answers that 5 has changed, not that it is absent. One move to 5 is still
    // accepted in the loop; the next one is refused.
    ASSERT_OK(OBJST_delete_attachment(db, 5));
    EXPECT_EQ(OBJST_delete_attachment(db, 5), OBJST_ERR_ATTACHMENT_CHANGED);
    for (int number = 0; number < DC_MAX_ATTACHMENTS; ++number)
        ASSERT_OK(move_in(number));
    EXPECT_EQ(move_in(5), OBJST_ERR_ATTACHMENT_CHANGED);
    ASSERT_OK(db.finish_object({"data"}));
    // The object before has changed all numbers from 0 to 127, and the limit counts across the
    // objects of a transaction. put stops at the first refusal, so it leaves one source behind.
    EXPECT_EQ(db.put(id_numbered(1), {{"data"}, {{0, "129"}, {1, "130"}, {2, "131"}}}),
              OBJST_ERR_TOO_MANY_ATTACHMENT_CHANGES);
    ASSERT_OK(OBJST_cancel_object(db));
    ASSERT_OK(OBJST_cancel_transaction(db));
    // Five refused move_in calls and the one refused inside put make 6. The accepted sources are
    // gone although the transaction was cancelled.
    EXPECT_EQ(disk.list("C:/in").size(), 6u) << "a refused file stays the caller's";
}

TEST_F(attachments, a_file_in_use_cancels_the_commit_that_would_remove_it) {
    os_handle file;
    object found;
    ASSERT_OK(OBJST_begin_transaction_fetch(db));
    ASSERT_OK(db.get(id, found));
    ASSERT_OK(OBJST_get_attachment_handle(db, 5, &file));
    ASSERT_OK(db.commit());

    // The open handle outlives its fetch transaction. Replacing and deleting would both remove
    // 1a.5x, and a cancelled replacement must also take back its own new file.
    EXPECT_EQ(db.write({{key(0x1a), {{"new"}, {{5, "new"}}}}}), OBJST_ERR_CANCELLED);
    EXPECT_EQ(db.write({{key(0x1a), {}}}), OBJST_ERR_CANCELLED);
    expect_as_at_first();

    ASSERT_OK(OBJST_release_attachment_handle(db, 5, file));
    EXPECT_OK(db.write({{key(0x1a), {}}}));
}

TEST_F(attachments, a_file_that_cannot_be_moved_cancels_the_commit) {
    ASSERT_OK(OBJST_begin_transaction_exclu(db));
    ASSERT_OK(db.put(id, {{"new"}, {{4, "moved"}, {5, "stuck"}, {6, "not tried"}}}));
    // Armed after put, the fault counts the renames of the commit alone: the first, for attachment
    // 4, succeeds and the second, for 5, fails. So 4 must be undone, and the sources of 5 and 6
    // removed.
    arm({fault_kind::fail, 2, renames});
    EXPECT_EQ(db.commit(), OBJST_ERR_CANCELLED);
    EXPECT_TRUE(disarm());
    expect_as_at_first();
}

TEST_F(attachments, a_path_handed_out_starts_empty_and_a_read_only_source_is_taken) {
    // Version x is current, so the next path for 5 ends in y, where a stale file already lies.
    // Nothing is written to the path, and the stored attachment must come out empty.
    disk.write("C:/sts/a2_0.11/1a.5y", "left behind");
    const std::string locked = source_file("locked");
    std::filesystem::permissions(disk.host(locked), std::filesystem::perms::owner_read);

    char path[OBJST_PATH_SIZE];
    ASSERT_OK(OBJST_begin_transaction_exclu(db));
    ASSERT_OK(OBJST_beg_obj_modify(db, id, nullptr));
    ASSERT_OK(OBJST_new_attachment_path(db, 5, true, path));
    EXPECT_STREQ(path, "C:/sts/a2_0.11/1a.5y");
    ASSERT_OK(OBJST_move_to_attachment(db, locked.c_str(), 6, false));
    ASSERT_OK(db.finish_object({"data"}));
    ASSERT_OK(db.commit());
    EXPECT_EQ(stored(), (content{{key(0x1a), {{"data"}, {{5, ""}, {6, "locked"}}}}}));
}

TEST_F(attachments, the_store_and_its_folders_are_for_the_owner_alone) {
    char path[OBJST_PATH_SIZE];
    ASSERT_OK(OBJST_begin_transaction_exclu(db));
    ASSERT_OK(OBJST_beg_obj_modify(db, id, nullptr));
    ASSERT_OK(OBJST_new_attachment_path(db, 7, true, path));
    ASSERT_OK(db.finish_object({"data"}));
    ASSERT_OK(db.commit());
    const auto mode_of = [&](const char* name) {
        return std::filesystem::status(disk.host(name)).permissions();
    };
    for (const char* file : {"C:/s.std", "C:/s.sti", "C:/s.stg", static_cast<const char*>(path)})
        EXPECT_EQ(mode_of(file), std::filesystem::perms(0600)) << file;
    for (const char* folder : {"C:/sts", "C:/sts/a2_0.11"})
        EXPECT_EQ(mode_of(folder), std::filesystem::perms(0700)) << folder;
}

TEST_F(attachments, numbers_outside_the_table_are_refused_and_traced) {
    const struct {
        std::int32_t number;
        objst_error expected;
    } cases[] = {{0, OBJST_OK},
                 {127, OBJST_OK},
                 {-1, OBJST_ERR_ATTACHMENT_NUMBER},
                 {128, OBJST_ERR_ATTACHMENT_NUMBER},
                 {1 << 20, OBJST_ERR_ATTACHMENT_NUMBER}};
    for (const auto& c : cases)
        EXPECT_EQ(OBJST_check_attachment_index(c.number), c.expected) << c.number;
    log_write("", 0);
    const std::string log = disk.read("C:/qv.log");
    EXPECT_THAT(log, testing::ContainsRegex("OBJST:NB=[0-9]+ .*-109.* 128\n"));
    EXPECT_THAT(log, testing::ContainsRegex("OBJST:NB=[0-9]+ .*-109.* -1\n"));
    EXPECT_THAT(log, testing::Not(testing::HasSubstr(" 127\n")));
}

TEST(attachment_paths, one_that_would_be_too_long_is_refused) {
    // The directory has 3 + 107 + 1 = 111 characters. With sts/ (4), the object's folder and its
    // slash (8) and 1.fx (4) the path is 127 long and accepted; attachment 0x10 takes one more
    // digit, which makes 128.
    const std::string directory = "C:/" + std::string(107, 'd') + "/";
    this_machine().make_directory(directory);
    ASSERT_OK(OBJST_create(directory.c_str(), "s", "C:/", "s.sti", "C:/", "s.stg", 4));
    store db;
    std::int32_t memory = 0;
    ASSERT_OK(OBJST_open_first(directory.c_str(), "s", "", "", "C:/", "s.sti", "C:/", "s.stg",
                               &db.handle, "sts", &memory, 0));
    EXPECT_OK(db.write({{key(1), {{"data"}, {{0xf, "127 characters"}}}}}));
    EXPECT_EQ(db.write({{key(1), {{"data"}, {{0x10, "128"}}}}}), OBJST_ERR_NAME_TOO_LONG);
}

}  // namespace
}  // namespace qv::test
