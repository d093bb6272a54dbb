// Store descriptors and files, and one store used by two processes.
#include <array>
#include <ctime>
#include <filesystem>

#include <gmock/gmock.h>

#include <quillmarsh/commo.h>

#include "base/text.h"
#include "dc/store/store_fixture.h"
#include "platform/segment.h"
#include "support/faults.h"
#include "support/process.h"

namespace qv::test {
namespace {

// The second member is the class code: the entry segment test compares it with codes it counts
// through and expects the segment ixe39.ent.
constexpr dc_ident class_39{0, 39}, id_attribute{0, 14}, text_attribute{0, 23};

TEST(store_descriptors, name_the_files_after_the_number_and_divide_the_memory) {
    dcst_descriptor d;
    // The number goes into the names as hexadecimal digits, so 0x40 gives 40std and 40sts.
    dcst_define(&d, 0x40, "C:/qv/database/", nullptr, "database/", 1024, 0);
    EXPECT_STREQ(d.data_name, "40std");
    EXPECT_STREQ(d.segment_name, "40sts");
    EXPECT_STREQ(d.object_index_data.directory, "database/");
    EXPECT_STREQ(d.object_index_data.name, "40sti");
    EXPECT_STREQ(d.object_index_segment.name, "40stg");
    EXPECT_STREQ(d.index[0].data.name, "40ixd");
    EXPECT_STREQ(d.index[0].segment.name, "40ixg");
    EXPECT_STREQ(d.index[0].segment_name, "40ixs");
    EXPECT_STREQ(d.bit_file.name, "40bit");
    EXPECT_STREQ(d.work_file.name, "40wrk");
    EXPECT_STREQ(d.mirror_directory, "");
    EXPECT_EQ(d.index[0].identifier, 0x40u);

    // At 1024 and 64 KB the store gets a third, rounded down, and the index the rest: 1024 / 3 =
    // 341 leaves 683, and 64 / 3 = 21 leaves 43. At 60 and 30 KB the store gets a flat 30, which
    // leaves the index 30 and then nothing.
    const struct {
        std::int32_t size_kb, store_kb, index_kb;
    } areas[] = {{1024, 341, 683}, {64, 21, 43}, {60, 30, 30}, {30, 30, 0}};
    for (const auto& a : areas) {
        dcst_define(&d, 0x40, "C:/", nullptr, "C:/", a.size_kb, 0);
        EXPECT_EQ(d.area, a.store_kb * 1024) << a.size_kb;
        EXPECT_EQ(d.index[0].area, a.index_kb * 1024) << a.size_kb;
    }
    // Five hexadecimal digits and a three-letter ending fill eight characters. A sixth digit would
    // make nine, and then the names are left empty instead of being cut short.
    dcst_define(&d, 0xFFFFF, "C:/", nullptr, "C:/", 64, 0);
    EXPECT_STREQ(d.segment_name, "fffffsts");
    dcst_define(&d, 0x100000, "C:/", nullptr, "C:/", 64, 0);
    EXPECT_STREQ(d.segment_name, "");
    EXPECT_STREQ(d.data_name, "");
}

TEST(store_descriptors, delete_the_index_files_alone_or_all) {
    local_store store;
    ASSERT_EQ(store.open(), 0);
    store.close();
    const machine& disk = this_machine();
    // Written by hand so that the listing shows the delete of the index files sparing the bit file
    // as well as the store's data.
    this_machine().write("C:\\db\\41bit", "bits");
    dcst_delete_files(&store.descriptor, 1);
    EXPECT_EQ(disk.list("C:\\db"), (std::vector<std::string>{"41bit", "41std"}));
    dcst_delete_files(&store.descriptor, 0);
    EXPECT_TRUE(disk.list("C:\\db").empty());
}

TEST(store_descriptors, give_the_engines_code_of_a_failed_open_and_log_it_unless_the_store_is_old) {
    local_store store;
    ASSERT_EQ(store.open(), 0);
    store.close();
    const auto log_has = [](const std::string& text) {
        log_write("", 0);
        return this_machine().read("C:/qv.log").find(text) != std::string::npos;
    };
    // Ten minutes ahead of now, so that even a store made a moment ago counts as too old.
    store.descriptor.not_before = std::int32_t(std::time(nullptr) + 600);
    EXPECT_EQ(dcst_open(&store.handle, &store.descriptor), OBJST_ERR_TOO_OLD);
    EXPECT_EQ(store.handle.opened, 0);
    EXPECT_FALSE(log_has("OBJST_open_first"));

    // Without its entry index the object store stays open, for the caller to close.
    store.descriptor.not_before = 0;
    // The object store is opened before its index, so losing only 41ixd lets the first half
    // succeed and the second fail. The log line names the segment, 41ixs, and not the file that is
    // gone.
    OS_delete_file("C:/db/41ixd");
    const int32_t rc = dcst_open(&store.handle, &store.descriptor);
    EXPECT_EQ(rc, OS_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(store.handle.opened, 1);
    EXPECT_TRUE(log_has(format(" OBJIX_open_first  FAILED (41ixs); code:%d=%x\n", rc, rc)));
    EXPECT_EQ(dcst_close_last(&store.handle), 0);
    EXPECT_EQ(store.handle.opened, 0);

    // Now the object store itself cannot be opened, so the handle stays unopened and there is
    // nothing to close.
    dcst_delete_files(&store.descriptor, 0);
    const int32_t missing = dcst_open(&store.handle, &store.descriptor);
    EXPECT_EQ(missing, OS_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(store.handle.opened, 0);
    EXPECT_TRUE(
        log_has(format(" OBJST_open_first  FAILED (41sts); code:%d=%x\n", missing, missing)));
}

// Makes an unsaved object of class 39 from a number and a text. The same pair is refused as a
// duplicate when stored a second time, while the same number with another text is accepted. The
// caller has the handle: tests that pass 0 as the second argument of dc_store_obj do not drop it
// after a success, and those that pass 1 do.
dc_obj_handle pair_of(std::uint32_t number, const char* text) {
    dc_object_id id = dc_type_id(17);
    // The number goes in after the first two bytes, which stay as dc_type_id made them. It is
    // copied bytewise because that offset is not aligned for a 32-bit value.
    std::memcpy(id.bytes + 2, &number, sizeof number);
    dc_obj_handle object = 0;
    EXPECT_EQ(dc_create(&class_39, &object), DC_OK);
    EXPECT_EQ(dc_put_attr(object, &id_attribute, &id, sizeof id), DC_OK);
    EXPECT_EQ(dc_put_attr(object, &text_attribute, text, int32_t(std::strlen(text))), DC_OK);
    return object;
}

TEST(store_descriptors, a_close_that_could_not_write_the_store_whole_says_so) {
    // A store with a change, closed once with each write or flush of the close failed in turn. A
    // store whose close failed may stay held, so each has a number of its own.
    const auto close_struck_at = [](int at, int& counted) {
        dc_init();
        dcst_descriptor d{};
        dcst_handle store{};
        const std::string directory = format("C:/close%d/", at);
        OS_create_dir(directory.c_str());
        dcst_define(&d, 0x100 + std::uint32_t(at), directory.c_str(), nullptr, directory.c_str(),
                    1024, 0);
        EXPECT_EQ(dcst_create(&store, &d), 0);
        EXPECT_EQ(dcst_open(&store, &d), 0);
        dc_use_store(&store);
        EXPECT_EQ(dc_start_writing(0), DC_OK);
        dc_object_id id = dc_null_id();
        EXPECT_EQ(dc_store_obj(pair_of(std::uint32_t(at), "kept"), 0, &id, nullptr, nullptr),
                  DC_OK);
        EXPECT_EQ(dc_commit(), DC_OK);
        // Armed after the commit, so that only the writes and flushes of the close are counted and
        // struck.
        arm({at == 0 ? fault_kind::none : fault_kind::fail, at, operations(writes | flushes)});
        const std::int32_t rc = dcst_close_last(&store);
        counted = operations_counted();
        disarm();
        // Both closes ran, whatever the first answered.
        EXPECT_EQ(store.opened, 0);
        EXPECT_EQ(store.objects, nullptr);
        EXPECT_EQ(store.index[0], nullptr);
        return rc;
    };
    // The round without a fault measures how many points there are, and the loop then strikes each
    // of them once. Were the count zero the loop would check nothing, hence the assertion.
    int points = 0;
    EXPECT_EQ(close_struck_at(0, points), 0);
    ASSERT_GT(points, 0);
    for (int at = 1; at <= points; ++at) {
        int counted = 0;
        EXPECT_NE(close_struck_at(at, counted), 0) << "struck at " << at;
    }
}

// The two processes take turns by messages. The child attaches while the parent holds the store
// open, merges a change and commits before it says so; the parent then tests its outdated copy and
// lets the child go.
TEST(shared_store, a_second_process_sees_commits_and_their_unique_values) {
    local_store store;
    ASSERT_EQ(store.open(), 0);
    ASSERT_EQ(dc_start_writing(0), DC_OK);
    dc_object_id first = dc_null_id();
    ASSERT_EQ(dc_store_obj(pair_of(1, "shared"), 0, &first, nullptr, nullptr), DC_OK);
    ASSERT_EQ(dc_commit(), DC_OK);
    // The cache is flushed for others only by the clean; not within a transaction.
    ASSERT_EQ(dc_start_reading(), DC_OK);
    EXPECT_EQ(dcst_clean_cache(&store.handle, 1), DC_ERR_TRANSACTION);
    ASSERT_EQ(dc_end_reading(), DC_OK);

    process other(
        [](dc_object_id id) {
            local_store attached;
            EXPECT_EQ(attached.attach(), 0);
            EXPECT_EQ(dc_start_writing(0), DC_OK);
            // A null id asks for a new object, so the refusal comes from the unique value that the
            // parent committed and not from a version.
            dc_object_id none = dc_null_id();
            dc_obj_handle object = pair_of(1, "shared");
            EXPECT_EQ(dc_store_obj(object, 1, &none, nullptr, nullptr), DC_ERR_DUPLICATE_KEY);
            dc_drop(&object);

            // A merge here counts the version on.
            dc_obj_handle change = 0;
            // Only the id and the text are put. The merge leaves the number as it was, which the
            // parent proves later when the pair of 1 and "changed" is refused.
            EXPECT_EQ(dc_create(&class_39, &change), DC_OK);
            EXPECT_EQ(dc_put_id(change, id), DC_OK);
            EXPECT_EQ(dc_put_attr(change, &text_attribute, "changed", 7), DC_OK);
            EXPECT_EQ(dc_exe_make_cmd(change, DC_MODE_MODIFY), DC_OK);
            EXPECT_EQ(dc_execute_cmd(change, nullptr, nullptr), DC_OK);
            dc_drop(&change);
            EXPECT_EQ(dc_commit(), DC_OK);
            // Sent only after the commit, since the parent's checks depend on the change being
            // visible.
            tell_parent("merged");
            hear_parent();
            attached.close();
        },
        first);
    ASSERT_EQ(other.receive(), "merged");

    // Our copy of the first version is stale now.
    ASSERT_EQ(dc_start_writing(0), DC_OK);
    dc_obj_handle stale = pair_of(1, "stale");
    ASSERT_EQ(dc_put_id(stale, first), DC_OK);
    // The id given is the one from before the merge. The store compares its version with the
    // current one and refuses to overwrite the child's change.
    dc_object_id given = first;
    EXPECT_EQ(dc_store_obj(stale, 1, &given, nullptr, nullptr), DC_ERR_VERSION);
    dc_drop(&stale);
    // The old value is free again, and the new one taken.
    dc_object_id none = dc_null_id();
    dc_obj_handle taken = pair_of(1, "changed");
    EXPECT_EQ(dc_store_obj(taken, 1, &none, nullptr, nullptr), DC_ERR_DUPLICATE_KEY);
    dc_drop(&taken);
    EXPECT_EQ(dc_store_obj(pair_of(1, "shared"), 0, &none, nullptr, nullptr), DC_OK);
    ASSERT_EQ(dc_commit(), DC_OK);
    // The child must be gone before the parent closes, because the parent's close is the last one.
    other.send("done");
    EXPECT_EQ(other.wait(), 0);
    store.close();
}

// The child holds a write transaction open between its two messages, so the first clean is certain
// to meet a writer.
TEST(shared_store, is_skipped_by_the_cache_clean_while_another_process_writes) {
    local_store store;
    ASSERT_EQ(store.open(), 0);
    process writer([] {
        local_store attached;
        EXPECT_EQ(attached.attach(), 0);
        EXPECT_EQ(dc_start_writing(0), DC_OK);
        tell_parent("writing");
        hear_parent();
        EXPECT_EQ(dc_commit(), DC_OK);
        attached.close();
    });
    ASSERT_EQ(writer.receive(), "writing");
    // A skipped clean is no error and answers 0, just as the later clean does once the writer has
    // gone.
    EXPECT_EQ(dcst_clean_cache(&store.handle, 1), 0);
    writer.send("go");
    EXPECT_EQ(writer.wait(), 0);
    EXPECT_EQ(dcst_first_opener_check(&store.handle), 0);
    EXPECT_EQ(dcst_clean_cache(&store.handle, 1), 0);
    store.close();
}

// A save that does not reach the disk is answered, and the next one writes what it left.
TEST(shared_store, answers_a_cache_clean_whose_write_failed_and_saves_it_the_next_time) {
    local_store store;
    ASSERT_EQ(store.open(), 0);
    // Gives the next clean something to write. The number stays 1, so each call needs a text of
    // its own to avoid a duplicate.
    const auto commit = [](const char* text) {
        dc_object_id id = dc_null_id();
        EXPECT_EQ(dc_start_writing(0), DC_OK);
        EXPECT_EQ(dc_store_obj(pair_of(1, text), 0, &id, nullptr, nullptr), DC_OK);
        EXPECT_EQ(dc_commit(), DC_OK);
    };
    commit("first");
    // With no fault to strike, this clean only measures how many writes one takes, which sets the
    // range of the loop.
    arm({fault_kind::none, 0, operations::writes});
    ASSERT_EQ(dcst_clean_cache(&store.handle, 1), 0);
    const int writes = operations_counted();
    disarm();
    ASSERT_GT(writes, 0);
    for (int at = 1; at <= writes; ++at) {
        SCOPED_TRACE(at);
        commit(format("change %d", at).c_str());
        arm({fault_kind::fail, at, operations::writes});
        const std::int32_t failed = dcst_clean_cache(&store.handle, 1);
        // A later clean may take fewer writes than the first one did, so the fault may find no
        // target. The clean has to fail exactly when the fault struck.
        const bool struck = disarm();
        EXPECT_EQ(failed != 0, struck);
        EXPECT_EQ(dcst_clean_cache(&store.handle, 1), 0);
    }
    store.close();
    local_store again;
    // Opened without creating, so this reads the files that the struck and repeated cleans left
    // behind.
    EXPECT_EQ(again.open(false), 0);
    again.close();
}

// The segments that index entries are gathered in: one for each class, one for each store, in
// a process of their own so that nothing else holds a named object.
bool segment_is_held(const char* name) {
    // Looking a segment up holds it for a moment, so it is let go at once; otherwise the probe
    // itself would keep the segment alive and spoil the next check.
    void* const view = OS_get_segment(name);
    OS_free_segment(view);
    return view != nullptr;
}

TEST(entry_segments, serve_eight_stores_at_once_and_are_gone_with_their_holders) {
    process holder([] {
        dc_init();
        OS_create_dir("C:/db");
        // Nine stores, 0x50 to 0x58, for eight areas: the last one has to go without.
        std::array<dcst_handle, 9> stores{};
        for (std::uint32_t n = 0; n < stores.size(); ++n) {
            dcst_descriptor descriptor{};
            dcst_define(&descriptor, 0x50 + n, "C:/db/", nullptr, "C:/db/", 256, 0);
            ASSERT_EQ(dcst_create(&stores[n], &descriptor), 0);
            ASSERT_EQ(dcst_open(&stores[n], &descriptor), 0);
            ASSERT_EQ(dc_use_store(&stores[n]), DC_OK);
            // Enabling succeeds for the ninth store too. The shortage shows only when the first
            // object is stored and an area is needed.
            ASSERT_EQ(dc_enable_index_entries(&stores[n]), DC_OK);
            ASSERT_EQ(dc_start_writing(0), DC_OK);
            dc_object_id id = dc_null_id();
            dc_obj_handle object = pair_of(n, "entry");
            const dc_error stored = dc_store_obj(object, 0, &id, nullptr, nullptr);
            if (n < 8) {
                EXPECT_EQ(stored, DC_OK) << n;
                EXPECT_EQ(dc_commit(), DC_OK);
            } else {
                EXPECT_EQ(stored, DC_ERR_INTERNAL);
                dc_drop(&object);
                // Ends the refused transaction, so that the process can start another one below.
                dc_cancel();
            }
        }
        EXPECT_THAT(this_machine().read("C:\\qv.log"),
                    testing::HasSubstr("DCIX_INIT_INSERTING: Cannot find segment(data)"));
        // The class has one segment for all the stores, while each store's own is named after its
        // segment, filled up with blanks on the left to eight characters: 50sts gets three.
        EXPECT_TRUE(segment_is_held("ixe39.ent"));
        EXPECT_TRUE(segment_is_held("   50sts.dat"));
        EXPECT_TRUE(segment_is_held("   57sts.dat"));
        EXPECT_FALSE(segment_is_held("   58sts.dat"));

        // A closed store's area is given back, and another store may have one.
        ASSERT_EQ(dcst_close_last(&stores[0]), 0);
        EXPECT_FALSE(segment_is_held("   50sts.dat"));
        ASSERT_EQ(dc_use_store(&stores[8]), DC_OK);
        ASSERT_EQ(dc_enable_index_entries(&stores[8]), DC_OK);
        ASSERT_EQ(dc_start_writing(0), DC_OK);
        dc_object_id id = dc_null_id();
        EXPECT_EQ(dc_store_obj(pair_of(8, "entry"), 0, &id, nullptr, nullptr), DC_OK);
        EXPECT_EQ(dc_commit(), DC_OK);
        // The first store is closed already and its objects pointer is null, so it is passed over.
        for (dcst_handle& store : stores)
            if (store.objects)
                dcst_close_last(&store);
        EXPECT_FALSE(segment_is_held("   58sts.dat"));

        // Queries of every class: the tables of 64 are kept, and the next class is refused.
        int tables = 1, refused = 0;
        for (std::int32_t code = 1; code <= DEF_MAX_OBJECT_CODE; ++code) {
            dc_obj_handle query = 0;
            // Codes without a rule name no class, and a query of one could not be counted either
            // way.
            if (code == class_39.code || !def_rule_of_objcode(code))
                continue;
            const dc_ident object_class{0, code};
            ASSERT_EQ(dc_create(&object_class, &query), DC_OK);
            const dc_error rc = dc_select_prepare(query);
            // Dropping the query does not give its table back, which is why the count can reach
            // the limit.
            dc_drop(&query);
            (rc == DC_ERR_INTERNAL ? refused : tables) += 1;
        }
        EXPECT_EQ(tables, 64);
        EXPECT_GT(refused, 0);
        EXPECT_THAT(this_machine().read("C:\\qv.log"),
                    testing::HasSubstr("DCIX_INIT_SETTING: code table is full"));
    });
    // The segments' folder is looked for only after the holder has ended, since it is the end of
    // the last holder that removes it.
    EXPECT_EQ(holder.wait(), 0);
    EXPECT_FALSE(std::filesystem::exists(platform::named_object_folder(this_machine().folder())));
}

}  // namespace
}  // namespace qv::test
