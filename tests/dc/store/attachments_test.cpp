// Attachments of stored objects, the attachment provider, and the storage-server hook.
#include <cstring>

#include "dc/store/store_fixture.h"
#include "support/hex.h"
#include "support/objects.h"

namespace qv::test {
namespace {

constexpr dc_ident class_39{0, 39}, id_attribute{0, 14}, text_attribute{0, 23};

// Each pair has the same id attribute and differs only in its text. The text is put without its
// closing zero.
dc_obj_handle pair_of(const char* text) {
    const dc_object_id id = dc_id_from_hex("0011000000010000");
    dc_obj_handle object = 0;
    EXPECT_EQ(dc_create(&class_39, &object), DC_OK);
    EXPECT_EQ(dc_put_attr(object, &id_attribute, &id, sizeof id), DC_OK);
    EXPECT_EQ(dc_put_attr(object, &text_attribute, text, int32_t(std::strlen(text))), DC_OK);
    return object;
}

// Goes back to the start first, because a file just written is positioned at its end. Reads at
// most 256 bytes, so what a test looks for must lie within them.
std::string read_all(os_handle file) {
    char buffer[256];
    uint32_t done = 0;
    OS_seek_file(file, 0, OS_SEEK_START, &done);
    OS_read_file(file, buffer, sizeof buffer, &done);
    return {buffer, done};
}

// Hands out the attachments of a list, then the end.
struct provided {
    // Number and path of each attachment. provide hands out pointers into these strings, so the
    // list must stay unchanged while a store call uses it.
    std::vector<std::pair<int32_t, std::string>> attachments;
    std::int32_t answer = DC_ATTACH_ADD;
    // Not reset at the end of the list: a second use must set it back to 0.
    std::size_t next = 0;
};

// Called repeatedly until it answers DC_ATTACH_END, at which point number and path are left alone.
// The path of an entry is passed on even for a removal, where the tests leave it empty.
int32_t provide(int32_t* number, const char** path, void* user) {
    auto& p = *static_cast<provided*>(user);
    if (p.next == p.attachments.size())
        return DC_ATTACH_END;
    *number = p.attachments[p.next].first;
    *path = p.attachments[p.next++].second.c_str();
    return p.answer;
}

using attachments = on_store;

TEST_F(attachments, go_with_the_object_into_the_store_and_out_again) {
    this_machine().write("C:\\note", "the note");
    dc_obj_handle header = pair_of("in a file");
    {
        // Writes the object as a record into a file, which later goes into the store as attachment
        // 5. The file is closed before the store call takes it by its path.
        os_handle file = 0;
        ASSERT_EQ(OS_open_file("C:/record", &file, OS_OPEN_READ_WRITE, 0, 1), OS_OK);
        ASSERT_EQ(dc_write_obj_record(header, file), DC_OK);
        OS_close_file(file);
    }
    dc_drop(&header);
    provided files{{{3, "C:/note"}, {5, "C:/record"}}};
    dc_obj_handle object = pair_of("with attachments");
    // No transaction is started beforehand: the call opens one itself, and dc_commit ends it.
    ASSERT_EQ(dc_store_obj_and_att(object, provide, &files), DC_OK);
    ASSERT_EQ(dc_commit(), DC_OK);
    const dc_object_id id = dc_id_of(object);
    dc_drop(&object);
    // The store takes the file over rather than copying it, so it is gone from its old path.
    EXPECT_FALSE(this_machine().exists("C:\\note"));

    ASSERT_EQ(dc_start_reading(), DC_OK);
    ASSERT_EQ(dc_fetch(&object, id), DC_OK);
    int32_t count = 0;
    ASSERT_EQ(dc_attachment_count(object, &count), DC_OK);
    EXPECT_EQ(count, 2);
    os_handle file = 0;
    ASSERT_EQ(dc_open_attachment(&file, object, 3), DC_OK);
    EXPECT_EQ(read_all(file), "the note");
    ASSERT_EQ(dc_close_attachment(file, object, 3), DC_OK);
    dc_obj_handle inner = 0;
    // Attachment 5 holds a complete record, so it can be turned back into an object.
    ASSERT_EQ(dc_fetch_attachment_obj(&class_39, &inner, object, 5), DC_OK);
    char text[40] = {};
    // One byte is held back in a zeroed buffer, so even the longest value would end in a zero.
    int32_t length = sizeof text - 1;
    ASSERT_EQ(dc_get_attr(inner, &text_attribute, text, &length), DC_OK);
    EXPECT_STREQ(text, "in a file");
    // The eight bytes of "the note" are as long as a record head but do not describe an object.
    EXPECT_EQ(dc_fetch_attachment_obj(&class_39, &inner, object, 3), DC_ERR_OVERFLOW);
    dc_drop(&inner);
    dc_drop(&object);
    ASSERT_EQ(dc_end_reading(), DC_OK);

    // A removal is for a modify only; in one, an absent attachment counts as removed.
    object = pair_of("removing");
    provided removal{{{7, ""}}, DC_ATTACH_REMOVE};
    // A freshly made object is not in modify mode, so the removal is refused. The transaction
    // opened by the call is still there and has to be cancelled.
    EXPECT_EQ(dc_store_obj_and_att(object, provide, &removal), DC_ERR_INTERNAL);
    dc_drop(&object);
    ASSERT_EQ(dc_cancel(), DC_OK);
    ASSERT_EQ(dc_start_reading(), DC_OK);
    ASSERT_EQ(dc_fetch(&object, id), DC_OK);
    ASSERT_EQ(dc_end_reading(), DC_OK);
    // Marks the fetched object for a modify, the one case in which a removal is accepted.
    ASSERT_EQ(dc_exe_make_cmd(object, DC_MODE_MODIFY), DC_OK);
    // The refused call has already moved through the list, so it starts over.
    removal.next = 0;
    ASSERT_EQ(dc_store_obj_and_att(object, provide, &removal), DC_OK);
    ASSERT_EQ(dc_commit(), DC_OK);
    ASSERT_EQ(dc_start_reading(), DC_OK);
    ASSERT_EQ(dc_attachment_count(object, &count), DC_OK);
    // Down from 2 to 1 although number 7 was never attached: the count follows the removals that
    // were reported.
    EXPECT_EQ(count, 1);
    ASSERT_EQ(dc_end_reading(), DC_OK);
    dc_drop(&object);
}

TEST_F(attachments, are_sent_without_their_object_and_removed_one_at_a_time) {
    this_machine().write("C:\\two", "second file");
    this_machine().write("C:\\nine", "ninth file");
    // Listed as 9 before 2 on purpose, so that sending them by number can be told from sending
    // them as listed.
    provided files{{{9, "C:/nine"}, {2, "C:/two"}}};
    dc_obj_handle object = pair_of("the object itself");
    ASSERT_EQ(dc_store_obj_and_att(object, provide, &files), DC_OK);
    ASSERT_EQ(dc_commit(), DC_OK);
    dc_obj_handle absent = 0;
    // Has an id but was never stored, to tell a missing object from a missing transaction.
    ASSERT_EQ(dc_create(&class_39, &absent), DC_OK);
    ASSERT_EQ(dc_put_id(absent, dc_id_from_hex("0011000000990000")), DC_OK);

    os_handle out = 0;
    ASSERT_EQ(OS_open_file("C:/out", &out, OS_OPEN_READ_WRITE, 0, 1), OS_OK);
    dc_conv_handle conversation = -1;
    ASSERT_EQ(dc_conv_with_files(0, false, out, true, false, &conversation), DC_OK);
    // Sending needs a transaction of some kind, while deleting is refused even in a reading one,
    // as the second attempt below shows.
    EXPECT_EQ(dc_send_obj_attachments(conversation, object), DC_ERR_TRANSACTION);
    EXPECT_EQ(dc_delete_attachment(object, 2), DC_ERR_TRANSACTION);
    ASSERT_EQ(dc_start_reading(), DC_OK);
    EXPECT_EQ(dc_send_obj_attachments(conversation, absent), DC_ERR_NO_OBJECT);
    EXPECT_EQ(dc_delete_attachment(object, 2), DC_ERR_TRANSACTION);
    ASSERT_EQ(dc_send_obj_attachments(conversation, object), DC_OK);
    ASSERT_EQ(dc_end_reading(), DC_OK);
    dc_conv_deallocate(&conversation, false);
    // Read after the conversation is gone but before the file is closed, since read_all needs an
    // open handle.
    const std::string sent = read_all(out);
    OS_close_file(out);
    const std::size_t second = sent.find("second file"), ninth = sent.find("ninth file");
    // Checked before the order, because npos is larger than any position and a missing "ninth
    // file" would pass the comparison.
    EXPECT_NE(second, std::string::npos);
    EXPECT_NE(ninth, std::string::npos);
    EXPECT_LT(second, ninth);
    // Only the attachments travel; the text of the object must not be in the file.
    EXPECT_EQ(sent.find("the object itself"), std::string::npos);

    ASSERT_EQ(dc_start_writing(0), DC_OK);
    ASSERT_EQ(dc_delete_attachment(object, 9), DC_OK);
    // Stores the same object again in the transaction that deleted the attachment. It passes 1 and
    // no id to fill, where calls for new objects pass 0 and an id.
    ASSERT_EQ(dc_store_obj(object, 1, nullptr, nullptr, nullptr), DC_OK);
    ASSERT_EQ(dc_commit(), DC_OK);
    ASSERT_EQ(dc_start_reading(), DC_OK);
    int32_t count = 0;
    ASSERT_EQ(dc_attachment_count(object, &count), DC_OK);
    EXPECT_EQ(count, 1);
    os_handle file = 0;
    EXPECT_NE(dc_open_attachment(&file, object, 9), DC_OK);
    ASSERT_EQ(dc_open_attachment(&file, object, 2), DC_OK);
    EXPECT_EQ(read_all(file), "second file");
    ASSERT_EQ(dc_close_attachment(file, object, 2), DC_OK);
    ASSERT_EQ(dc_end_reading(), DC_OK);
    dc_drop(&absent);
    dc_drop(&object);
}

TEST_F(attachments, that_hold_no_whole_object_give_no_object) {
    // Built from a range, so the zero bytes inside a record do not end the string.
    const auto text_of = [](const byte_vector& bytes) {
        return std::string(bytes.begin(), bytes.end());
    };
    // The first is shorter than the eight-byte head. The second claims 0x28, 40 bytes, but has 12.
    // The third has the right total of 15, but its item claims 10 bytes where 7 are left. The
    // fourth differs from it only in that item length, 7, and is whole.
    const struct {
        std::int32_t number;
        std::string content;
        dc_error answer;
    } files[] = {
        {1, "short", DC_ERR_BAD_RECORD},
        {2, text_of(from_hex("00 28 00 27 00 00 00 00 'body'")), DC_ERR_BAD_RECORD},  // cut short
        {3, text_of(from_hex("00 0f 00 27 00 00 00 00 00 0a 00 17 01 'ab'")), DC_ERR_BAD_ITEM},
        {4, text_of(from_hex("00 0f 00 27 00 00 00 00 00 07 00 17 01 'ab'")), DC_OK},
    };
    provided list;
    for (const auto& file : files) {
        const std::string path = "C:/file" + std::to_string(file.number);
        this_machine().write(path, file.content);
        list.attachments.emplace_back(file.number, path);
    }
    dc_obj_handle object = pair_of("holder");
    ASSERT_EQ(dc_store_obj_and_att(object, provide, &list), DC_OK);
    ASSERT_EQ(dc_commit(), DC_OK);
    // Taken before the loop, so an object left behind by a refused record shows up in the count at
    // the end.
    const int in_use = objects_in_use();
    ASSERT_EQ(dc_start_reading(), DC_OK);
    for (const auto& file : files) {
        dc_obj_handle inner = 0;
        EXPECT_EQ(dc_fetch_attachment_obj(&class_39, &inner, object, file.number), file.answer)
            << file.number;
        // A refused record must leave the handle at 0, not at a half-made object.
        EXPECT_EQ(inner != 0, file.answer == DC_OK) << file.number;
        dc_drop(&inner);
    }
    ASSERT_EQ(dc_end_reading(), DC_OK);
    EXPECT_EQ(objects_in_use(), in_use);
    dc_drop(&object);
}

TEST_F(attachments, of_an_object_that_is_not_stored_are_refused_and_hold_up_nothing) {
    this_machine().write("C:\\file", "kept where it is");
    dc_obj_handle absent = pair_of("absent");
    ASSERT_EQ(dc_put_id(absent, dc_id_from_hex("0011000000990000")), DC_OK);
    ASSERT_EQ(dc_start_writing(0), DC_OK);
    // The object is looked up before the file is touched, so the file is still in its place after
    // the commit.
    EXPECT_EQ(dc_put_attachment("C:/file", absent, 1), DC_ERR_NO_OBJECT);
    EXPECT_EQ(dc_delete_attachment(absent, 1), DC_ERR_NO_OBJECT);
    dc_object_id other = dc_null_id();
    // A refusal does not spoil the transaction: another object can still be stored in it and
    // committed.
    EXPECT_EQ(dc_store_obj(pair_of("other"), 0, &other, nullptr, nullptr), DC_OK);
    ASSERT_EQ(dc_commit(), DC_OK);
    EXPECT_TRUE(this_machine().exists("C:\\file"));

    ASSERT_EQ(dc_start_reading(), DC_OK);
    int32_t count = -1;
    EXPECT_EQ(dc_attachment_count(absent, &count), DC_ERR_NO_OBJECT);
    os_handle file = 0;
    EXPECT_EQ(dc_open_attachment(&file, absent, 1), DC_ERR_NO_OBJECT);
    dc_obj_handle inner = 0;
    EXPECT_EQ(dc_fetch_attachment_obj(&class_39, &inner, absent, 1), DC_ERR_NO_OBJECT);
    EXPECT_EQ(inner, 0);
    ASSERT_EQ(dc_end_reading(), DC_OK);
    // Both things are wrong here, the object and the transaction, and the missing transaction is
    // what gets reported.
    EXPECT_EQ(dc_put_attachment("C:/file", absent, 1), DC_ERR_TRANSACTION);
    EXPECT_EQ(dc_attachment_count(absent, &count), DC_ERR_TRANSACTION);
    dc_drop(&absent);
}

TEST(special_store, gives_new_objects_the_location_byte_0xff) {
    // This test does not use the on_store fixture, so it has to initialise the library and make
    // the directory, create, open and select the store in that order.
    dc_init();
    OS_create_dir("C:/db");
    dcst_descriptor descriptor;
    dcst_handle handle;
    dcst_define(&descriptor, 0x40, "C:/db/", nullptr, "C:/db/", 256, 0);
    ASSERT_EQ(dcst_create(&handle, &descriptor), 0);
    ASSERT_EQ(dcst_open(&handle, &descriptor), 0);
    ASSERT_EQ(dc_use_store(&handle), DC_OK);
    dc_obj_handle object = pair_of("special");
    // Without a provider the object is stored with no attachments.
    ASSERT_EQ(dc_store_obj_and_att(object, nullptr, nullptr), DC_OK);
    ASSERT_EQ(dc_commit(), DC_OK);
    const dc_object_id id = dc_id_of(object);
    // Eight bytes as usual and one more for the location, at index 8.
    EXPECT_EQ(id.length, 9);
    EXPECT_EQ(id.bytes[8], 0xFF);
    dc_drop(&object);
    dcst_close_last(&handle);
}

// A member that records what the store hands it.
struct member_log {
    // Kept at namespace scope because the member's functions are lambdas without captures. An
    // answer other than 0 makes the member refuse the commit.
    std::vector<std::string> calls;
    int32_t commit_answer = 0;
} log_of_member;

// The functions are given by position, so their order must follow the structure. An object call is
// logged as its kind and two flags: whether a record longer than eight bytes came with it, and
// whether it was special. "object 1 11" has both.
const dc_ss_member recording = {
    [](int32_t kind, dc_obj_handle, const void* record, int32_t length, dc_object_id, dc_object_id,
       dc_object_id, int special) {
        log_of_member.calls.push_back("object " + std::to_string(kind) + " " +
                                      std::to_string(record != nullptr && length > 8) +
                                      std::to_string(special));
        return 0;
    },
    [](dc_obj_handle, const char*, int32_t number) {
        log_of_member.calls.push_back("attachment " + std::to_string(number));
        return 0;
    },
    [](dc_obj_handle, int32_t) { return 0; },
    [] {
        log_of_member.calls.push_back("commit");
        return log_of_member.commit_answer;
    },
    [] { log_of_member.calls.push_back("cancel"); },
    [](dc_obj_handle* made, dc_object_id id, int32_t*) {
        // Makes an object of class 39 with whatever id was asked for, so a fetch passed on to the
        // member always finds something.
        log_of_member.calls.push_back("fetch");
        const dc_ident pair_class{0, 39};
        dc_create(&pair_class, made);
        return dc_put_id(*made, id);
    },
    [](os_handle*, int32_t, int, dc_object_id) { return dc_error(DC_ERR_INTERNAL); },
    [](os_handle) { return dc_error(DC_OK); },
};

using storage_server_hook = on_store;

TEST_F(storage_server_hook, hands_served_objects_to_the_member_and_lets_it_refuse_the_commit) {
    dc_ss_hook_set_member(&recording);
    // The function decides for each object whether the member is served, here by class 39, and the
    // name limits the hook to this store.
    dc_ss_hook_arm(
        [](dc_obj_handle object, dc_object_id*, dc_object_id*) -> int32_t {
            return dc_id_code(dc_id_of(object)) == 39 ? DC_SS_SPECIAL : DC_SS_NOT_SERVED;
        },
        store.handle.name);

    ASSERT_EQ(dc_start_writing(0), DC_OK);
    dc_object_id id = dc_null_id();
    ASSERT_EQ(dc_store_obj(pair_of("served"), 0, &id, nullptr, nullptr), DC_OK);
    ASSERT_EQ(dc_commit(), DC_OK);
    EXPECT_EQ(log_of_member.calls, (std::vector<std::string>{"object 1 11", "commit"}));

    // Empties the log and lets the member answer 1 to the next commit.
    log_of_member = {{}, 1};
    ASSERT_EQ(dc_start_writing(0), DC_OK);
    ASSERT_EQ(dc_delete(id), DC_OK);
    EXPECT_EQ(dc_commit(), DC_ERR_COMMIT_REFUSED);
    EXPECT_EQ(dc_error_detail_of(DC_CLASS_GENERAL), DC_ERR_COMMIT_REFUSED);
    // A delete brings no record, hence the first flag is 0. After its own refusal the member is
    // told to cancel as well.
    EXPECT_EQ(log_of_member.calls, (std::vector<std::string>{"object 16 01", "commit", "cancel"}));

    // Still there, as the commit was refused; one missing here comes from the member.
    log_of_member = {};
    ASSERT_EQ(dc_start_reading(), DC_OK);
    dc_obj_handle fetched = 0;
    EXPECT_EQ(dc_fetch(&fetched, id), DC_OK);
    dc_drop(&fetched);
    EXPECT_EQ(dc_fetch(&fetched, dc_id_from_hex("0027000000990000")), DC_OK);
    // One entry for two fetches: the first object was found in the store, so the member was asked
    // only for the second. Its id begins with 0x0027, which is 39.
    EXPECT_EQ(log_of_member.calls, (std::vector<std::string>{"fetch"}));
    dc_drop(&fetched);
    ASSERT_EQ(dc_end_reading(), DC_OK);

    // Disarmed, or for another store, the hook leaves objects alone.
    dc_ss_hook_arm(nullptr, nullptr);
    log_of_member = {};
    ASSERT_EQ(dc_start_writing(0), DC_OK);
    dc_object_id local = dc_null_id();
    ASSERT_EQ(dc_store_obj(pair_of("local"), 0, &local, nullptr, nullptr), DC_OK);
    ASSERT_EQ(dc_commit(), DC_OK);
    EXPECT_TRUE(log_of_member.calls.empty());
}

}  // namespace
}  // namespace qv::test
