// Storing, fetching, merging and deleting objects, and what the store refuses.
#include <cstring>
#include <vector>

#include "dc/object/objects.h"
#include "dc/store/store_fixture.h"
#include "support/faults.h"
#include "support/objects.h"
#include "support/process.h"

namespace qv::test {
namespace {

// Class 39 has a unique composite index on an id and a text; class 95 a unique user name.
constexpr dc_ident class_17{0, 17}, class_39{0, 39}, class_95{0, 95};
// The same pair may stand for a class and for an attribute: class_17 and numbers are both {0, 17}.
// What a pair means follows from the argument it is passed as, so the compiler does not notice a
// mix-up.
constexpr dc_ident folded_text{0, 10}, number{0, 65}, numbers{0, 17}, required{0, 81},
    with_suffix{0, 15}, plain_text{0, 16}, long_bytes{0, 106};
constexpr dc_ident composite_id{0, 14}, composite_text{0, 23};

// Puts a value for the attributes that a class 17 object is refused without, so that a later
// refusal comes from what a test changes. plain_text is left out, which lets tests read it as
// absent. The order of the puts matters, because the merge test compares the stored order. The
// caller holds the handle and must store or drop it. The checks are EXPECT because ASSERT cannot
// be used in a function that returns a value.
dc_obj_handle class_17_object(const std::string& text, std::uint32_t value = 1) {
    dc_obj_handle object = 0;
    EXPECT_EQ(dc_create(&class_17, &object), DC_OK);
    const std::uint32_t one = 1;
    EXPECT_EQ(dc_put_attr(object, &number, &value, 4), DC_OK);
    EXPECT_EQ(dc_put_attr(object, &numbers, &one, 4), DC_OK);
    EXPECT_EQ(dc_put_attr(object, &required, &one, 4), DC_OK);
    EXPECT_EQ(dc_put_attr_with_id(object, &with_suffix, "s", 1, dc_type_id(17)), DC_OK);
    EXPECT_EQ(dc_put_attr(object, &folded_text, text.data(), int32_t(text.size())), DC_OK);
    return object;
}

// Any failure of the read, a missing attribute among them, gives "(none)". Tests compare with that
// text to show that an attribute is absent.
std::string text_of(dc_obj_handle object, const dc_ident* attribute) {
    char buffer[200] = {};
    // The length goes in as the room available, 199 bytes, and comes back as the size of the
    // value, which sets the length of the returned string.
    int32_t length = sizeof buffer - 1;
    if (dc_get_attr(object, attribute, buffer, &length) != DC_OK)
        return "(none)";
    return {buffer, std::size_t(length)};
}

// The attribute codes of the object's items, in order.
std::vector<std::int32_t> codes_of(dc_obj_handle object) {
    std::vector<std::int32_t> codes;
    const byte_vector items = items_of(object);
    // The walk stops when less than one header is left, so an object without items gives an empty
    // list.
    for (byte_view rest(items); rest.size() >= sizeof(dc::dc_item_header);) {
        const auto header = byte_reader(rest).read<dc::dc_item_header>();
        codes.push_back(header.attribute_code);
        // An item's length counts its own header, so stepping by it lands on the next header.
        rest = rest.subspan(header.length);
    }
    return codes;
}

// Passes 0 as the second argument of the store, which leaves the caller no handle to drop. Tests
// that pass 1 keep their object and drop it themselves. The null id asks for a new object, and the
// id given to it is returned.
dc_object_id store_new(dc_obj_handle object) {
    dc_object_id id = dc_null_id();
    EXPECT_EQ(dc_store_obj(object, 0, &id, nullptr, nullptr), DC_OK);
    return id;
}

using objects = on_store;

TEST_F(objects, transactions_open_in_order_and_a_reading_one_never_writes) {
    dc_obj_handle fetched = 0;
    // No transaction is open yet, and that is answered before the question of whether the id names
    // an object.
    EXPECT_EQ(dc_fetch(&fetched, dc_type_id(17)), DC_ERR_TRANSACTION);
    EXPECT_EQ(dc_start_reading(), DC_OK);
    // A reading transaction cannot be turned into a writing one. The refusal leaves it open, as
    // the successful end on the next line shows.
    EXPECT_EQ(dc_start_writing(0), DC_ERR_TRANSACTION);
    EXPECT_EQ(dc_end_reading(), DC_OK);
    EXPECT_EQ(dc_start_writing(0), DC_OK);
    // A second start is accepted while writing, and so is a start of reading, but neither opens a
    // level of its own: one commit below ends them all, and the store after it finds no
    // transaction.
    EXPECT_EQ(dc_start_writing(0), DC_OK);
    EXPECT_EQ(dc_start_reading(), DC_OK);
    // What is open is still the writing transaction, so an end of reading does not fit it.
    EXPECT_EQ(dc_end_reading(), DC_ERR_TRANSACTION);
    EXPECT_EQ(dc_commit(), DC_OK);
    dc_object_id id = dc_null_id();
    dc_obj_handle object = class_17_object("x");
    // The object is complete, so the missing transaction is the reason for the refusal. With 1 as
    // the second argument it stays with the test, which uses it once more and then drops it.
    EXPECT_EQ(dc_store_obj(object, 1, &id, nullptr, nullptr), DC_ERR_TRANSACTION);
    EXPECT_EQ(dc_execute_cmd(object, nullptr, nullptr), DC_OK);  // mode 0 does nothing
    dc_drop(&object);
}

// Takes one object through three transactions: stored as version 1, merged to version 2, then
// offered again under the id of version 1. The last transaction reads back what the refusal left.
TEST_F(objects, versions_count_merges_and_refuse_a_stale_copy) {
    ASSERT_EQ(dc_start_writing(0), DC_OK);
    const dc_object_id id = store_new(class_17_object("first"));
    ASSERT_EQ(dc_commit(), DC_OK);
    // The word of an id is its version, and a new object starts at 1.
    EXPECT_EQ(dc_id_word(id), 1u);

    ASSERT_EQ(dc_start_writing(0), DC_OK);
    dc_obj_handle change = 0;
    // The change carries just the id and one text. The mandatory attributes may be missing here
    // because the merge takes them from the stored object.
    ASSERT_EQ(dc_create(&class_17, &change), DC_OK);
    ASSERT_EQ(dc_put_id(change, id), DC_OK);
    ASSERT_EQ(dc_put_attr(change, &folded_text, "second", 6), DC_OK);
    ASSERT_EQ(dc_exe_make_cmd(change, DC_MODE_MODIFY), DC_OK);
    ASSERT_EQ(dc_execute_cmd(change, nullptr, nullptr), DC_OK);
    // The merge writes the new version into the id of the object in hand, so the caller need not
    // fetch to learn it.
    EXPECT_EQ(dc_id_word(dc_id_of(change)), 2u);
    dc_drop(&change);
    ASSERT_EQ(dc_commit(), DC_OK);

    ASSERT_EQ(dc_start_writing(0), DC_OK);
    // A complete object, so that it cannot be refused for a missing attribute before its version
    // is looked at.
    dc_obj_handle stale = class_17_object("third");
    ASSERT_EQ(dc_put_id(stale, id), DC_OK);
    // The store takes a pointer to an id it may write to. A copy keeps id as it was for the fetch
    // below.
    dc_object_id given = id;
    EXPECT_EQ(dc_store_obj(stale, 1, &given, nullptr, nullptr), DC_ERR_VERSION);
    dc_drop(&stale);
    ASSERT_EQ(dc_cancel(), DC_OK);

    ASSERT_EQ(dc_start_reading(), DC_OK);
    dc_obj_handle fetched = 0;
    // The id still says version 1, yet the fetch finds the object and returns version 2: a fetch
    // does not hold the caller to a version, while a store does.
    ASSERT_EQ(dc_fetch(&fetched, id), DC_OK);
    EXPECT_EQ(text_of(fetched, &folded_text), "second");
    EXPECT_EQ(text_of(fetched, &plain_text), "(none)");
    EXPECT_EQ(dc_id_word(dc_id_of(fetched)), 2u);
    // The stored items that the merge kept come first, in their order, then the new one.
    std::vector<std::int32_t> merged = codes_of(fetched);
    // Items with code 0 are taken out, so the comparison covers just the attributes that the test
    // put: 65, 17, 81, 15 and then 10.
    std::erase(merged, 0);
    EXPECT_EQ(merged, (std::vector<std::int32_t>{number.code, numbers.code, required.code,
                                                 with_suffix.code, folded_text.code}));
    dc_drop(&fetched);
    ASSERT_EQ(dc_end_reading(), DC_OK);
}

TEST_F(objects, a_merge_keeps_what_it_does_not_name_and_removes_what_it_names_empty) {
    ASSERT_EQ(dc_start_writing(0), DC_OK);
    dc_obj_handle object = class_17_object("kept");
    ASSERT_EQ(dc_put_attr(object, &plain_text, "removed", 7), DC_OK);
    const dc_object_id id = store_new(object);
    ASSERT_EQ(dc_commit(), DC_OK);

    ASSERT_EQ(dc_start_writing(0), DC_OK);
    dc_obj_handle change = 0;
    ASSERT_EQ(dc_create(&class_17, &change), DC_OK);
    ASSERT_EQ(dc_put_id(change, id), DC_OK);
    // Lists of attributes end with a null pointer, which is how their length is known.
    const dc_ident* const listed[] = {&plain_text, nullptr};
    std::uint8_t codes[4];
    int32_t length = sizeof codes;
    ASSERT_EQ(dc_attr_list_codes(codes, &length, listed), DC_OK);
    // plain_text is named in the list but has no value in the change. That pair of facts makes the
    // merge remove it, while folded_text, not named at all, is kept.
    ASSERT_EQ(dc_put_attr_list(change, codes, length), DC_OK);
    ASSERT_EQ(dc_exe_make_cmd(change, DC_MODE_MODIFY), DC_OK);
    ASSERT_EQ(dc_execute_cmd(change, nullptr, nullptr), DC_OK);
    dc_drop(&change);
    ASSERT_EQ(dc_commit(), DC_OK);

    // A fetch with a list gives only those attributes, not even the id.
    ASSERT_EQ(dc_start_reading(), DC_OK);
    // The fetch is built as a command, since dc_fetch takes no list of attributes.
    dc_obj_handle fetched = 0;
    ASSERT_EQ(dc_create(&class_17, &fetched), DC_OK);
    ASSERT_EQ(dc_put_id(fetched, id), DC_OK);
    const dc_ident* const wanted[] = {&folded_text, &number, nullptr};
    // The earlier call replaced length with the size it used, so it must be set back to the full
    // room before codes is filled again.
    length = sizeof codes;
    ASSERT_EQ(dc_attr_list_codes(codes, &length, wanted), DC_OK);
    ASSERT_EQ(dc_put_attr_list(fetched, codes, length), DC_OK);
    ASSERT_EQ(dc_exe_make_cmd(fetched, DC_MODE_FETCH), DC_OK);
    ASSERT_EQ(dc_execute_cmd(fetched, nullptr, nullptr), DC_OK);
    EXPECT_EQ(text_of(fetched, &folded_text), "kept");
    EXPECT_EQ(text_of(fetched, &plain_text), "(none)");
    // Just folded_text and number, the two that were asked for. An id item would make it three.
    EXPECT_EQ(dc_count_items(fetched), 2);
    dc_drop(&fetched);
    ASSERT_EQ(dc_end_reading(), DC_OK);
}

TEST_F(objects, refusals_leave_the_transaction_open_and_the_store_unchanged) {
    ASSERT_EQ(dc_start_writing(0), DC_OK);
    dc_obj_handle incomplete = 0;
    // Nothing is put into this object, so its mandatory attributes are missing.
    ASSERT_EQ(dc_create(&class_17, &incomplete), DC_OK);
    dc_object_id id = dc_null_id();
    EXPECT_EQ(dc_store_obj(incomplete, 1, &id, nullptr, nullptr), DC_ERR_NO_ITEM);

    dc_drop(&incomplete);

    // A body whose id names another class.
    dc_obj_handle mistyped = class_17_object("mistyped");
    // The first four hex digits of an id are the class: 0012 is 18, while the object was created
    // as class 17, which would be 0011.
    ASSERT_EQ(dc_put_id(mistyped, dc_id_from_hex("0012000000070000")), DC_OK);
    EXPECT_EQ(dc_store_obj(mistyped, 1, &id, nullptr, nullptr), DC_ERR_MISTYPED_ID);
    dc_drop(&mistyped);
    // More index entries than a commit could take are refused when the object is stored.
    dc_obj_handle crowded = class_17_object("crowded");
    // With the value that the helper put, the object has 2049 values of an indexed attribute.
    for (std::uint32_t n = 0; n < 2048; ++n)
        ASSERT_EQ(dc_put_attr(crowded, &numbers, &n, 4), DC_OK);
    EXPECT_EQ(dc_store_obj(crowded, 1, &id, nullptr, nullptr), DC_ERR_OVERFLOW);
    dc_drop(&crowded);

    // The id has the right class, 0x11 for 17, but no object was stored under its number.
    EXPECT_EQ(dc_delete(dc_id_from_hex("0011000009990000")), DC_ERR_NO_OBJECT);
    // No cancel comes between the refusals and this store: the same transaction must still accept
    // a good object and commit it.
    const dc_object_id kept = store_new(class_17_object("after refusals"));
    ASSERT_EQ(dc_commit(), DC_OK);
    ASSERT_EQ(dc_start_reading(), DC_OK);
    dc_obj_handle fetched = 0;
    EXPECT_EQ(dc_fetch(&fetched, kept), DC_OK);
    dc_drop(&fetched);
    EXPECT_EQ(dc_end_reading(), DC_OK);
}

// The transaction that a row of the table below opens before its command is run.
enum class held { nothing, reading, writing };

// Every refusal of a command mode, after which the transaction takes other objects as before.
TEST_F(objects, a_command_mode_is_refused_what_it_cannot_carry_out) {
    ASSERT_EQ(dc_start_writing(0), DC_OK);
    const dc_object_id stored = store_new(class_17_object("stored"));
    ASSERT_EQ(dc_commit(), DC_OK);
    // The absent id is of class 17, so a row that uses it is refused for the missing object and
    // not for its class.
    const dc_object_id absent = dc_id_from_hex("0011000009990000"), none = dc_null_id();
    // One refusal. The text in what serves both as the object's folded text and as the message of
    // a failed check, and a null id means that none is put into the object.
    struct row {
        const char* what;
        bool with_attachments;  // dc_store_obj_and_att, else dc_execute_cmd
        std::int32_t mode;
        dc_object_id id;
        held transaction;
        dc_error answer;
    };
    const row rows[] = {
        {"refused", false, DC_MODE_REFUSED, stored, held::writing, DC_ERR_INTERNAL},
        {"store with no id", false, DC_MODE_STORE_WITH_ID, none, held::writing, DC_ERR_NO_ID},
        {"modify with no id", false, DC_MODE_MODIFY, none, held::writing, DC_ERR_NO_ID},
        {"modify while reading", false, DC_MODE_MODIFY, stored, held::reading, DC_ERR_TRANSACTION},
        {"modify of no object", false, DC_MODE_MODIFY, absent, held::writing, DC_ERR_NO_OBJECT},
        {"delete with no id", false, DC_MODE_DELETE, none, held::writing, DC_ERR_NO_ID},
        {"delete while reading", false, DC_MODE_DELETE, stored, held::reading, DC_ERR_TRANSACTION},
        {"delete of no object", false, DC_MODE_DELETE, absent, held::writing, DC_ERR_NO_OBJECT},
        {"select outside", false, DC_MODE_SELECT, none, held::nothing, DC_ERR_TRANSACTION},
        {"fetch outside", false, DC_MODE_FETCH, stored, held::nothing, DC_ERR_TRANSACTION},
        {"fetch of no object", false, DC_MODE_FETCH, absent, held::reading, DC_ERR_NO_OBJECT},
        {"stored: select", true, DC_MODE_SELECT, stored, held::writing, DC_ERR_INTERNAL},
        {"stored: fetch", true, DC_MODE_FETCH, stored, held::writing, DC_ERR_INTERNAL},
        {"stored: refused", true, DC_MODE_REFUSED, stored, held::writing, DC_ERR_INTERNAL},
        {"stored: delete of no object", true, DC_MODE_DELETE, absent, held::writing,
         DC_ERR_NO_OBJECT},
    };
    for (const row& r : rows) {
        if (r.transaction != held::nothing) {
            ASSERT_EQ(r.transaction == held::writing ? dc_start_writing(0) : dc_start_reading(),
                      DC_OK);
        }
        // The object has its mandatory attributes in every row, so a missing one cannot hide the
        // refusal that the row is about.
        dc_obj_handle object = class_17_object(r.what);
        if (!dc_id_is_null(r.id)) {
            ASSERT_EQ(dc_put_id(object, r.id), DC_OK);
        }
        dc_set_handle result = 0;
        // Set before the command is run, so that the select rows have a place for their result.
        ASSERT_EQ(dc_set_select_context(nullptr, 0, &result), DC_OK);
        ASSERT_EQ(dc_exe_make_cmd(object, r.mode), DC_OK);
        EXPECT_EQ(r.with_attachments ? dc_store_obj_and_att(object, nullptr, nullptr)
                                     : dc_execute_cmd(object, nullptr, nullptr),
                  r.answer)
            << r.what;
        // The mode stays in the object after a refusal, so a caller can still see what was asked.
        EXPECT_EQ(dc_obj_get_mode(object), r.mode) << r.what;
        // Other objects can be stored just while writing, so the rows that read or hold nothing
        // skip this proof that the transaction goes on.
        if (r.transaction == held::writing) {
            dc_object_id other = dc_null_id();
            EXPECT_EQ(dc_store_obj(class_17_object("other"), 0, &other, nullptr, nullptr), DC_OK)
                << r.what;
        }
        dc_drop(&object);
        // The same call ends all three cases: it takes back a writing transaction, closes a
        // reading one, and answers DC_OK with nothing open.
        ASSERT_EQ(dc_cancel(), DC_OK);
        dc_set_delete(&result);
    }
    EXPECT_EQ(dc_execute_cmd(0, nullptr, nullptr), DC_ERR_BAD_HANDLE);
    EXPECT_EQ(dc_store_obj_and_att(0, nullptr, nullptr), DC_ERR_BAD_HANDLE);
    ASSERT_EQ(dc_start_writing(0), DC_OK);
    // An id whose class, 0x7777, is not known is a wrong parameter, which differs from a known
    // class without such an object.
    EXPECT_EQ(dc_delete(dc_id_from_hex("7777000000010000")), DC_ERR_PARAMETER);
    ASSERT_EQ(dc_commit(), DC_OK);
    ASSERT_EQ(dc_start_reading(), DC_OK);
    dc_obj_handle fetched = 0;
    EXPECT_EQ(dc_fetch(&fetched, dc_id_from_hex("7777000000010000")), DC_ERR_PARAMETER);
    EXPECT_EQ(dc_fetch(&fetched, absent), DC_ERR_NO_OBJECT);
    // A failed fetch leaves the handle at 0, so there is nothing to drop.
    EXPECT_EQ(fetched, 0);
    ASSERT_EQ(dc_end_reading(), DC_OK);
    // Shows that the objects stored with 0 as the second argument were released by the store,
    // since the test dropped just the ones it kept.
    EXPECT_EQ(objects_in_use(), 0);
}

// A provider that fails after the object's store began leaves nothing of it for the commit.
TEST_F(objects, a_failing_attachment_provider_leaves_the_transaction_to_other_objects) {
    ASSERT_EQ(dc_start_writing(0), DC_OK);
    dc_obj_handle object = class_17_object("refused");
    // The store does not accept 99 as an answer. The lambda captures nothing, so that it converts
    // to the plain function pointer that the call takes.
    const auto bad_answer = [](int32_t*, const char**, void*) -> int32_t { return 99; };
    EXPECT_EQ(dc_store_obj_and_att(object, bad_answer, nullptr), DC_ERR_INTERNAL);
    // Stored in the transaction that has just seen the failure, to show that it was not spoiled
    // for other objects.
    const dc_object_id kept = store_new(class_17_object("kept"));
    dc_drop(&object);
    ASSERT_EQ(dc_commit(), DC_OK);

    ASSERT_EQ(dc_start_reading(), DC_OK);
    dc_obj_handle query = 0;
    // A query without terms finds the objects of its class, so the count below would be 2 if
    // something of the refused object had been committed.
    ASSERT_EQ(dc_create(&class_17, &query), DC_OK);
    ASSERT_EQ(dc_exe_make_cmd(query, DC_MODE_SELECT), DC_OK);
    dc_set_handle all = 0;
    // The handle is given before the command runs, and the command fills it with the result.
    ASSERT_EQ(dc_set_select_context(nullptr, 0, &all), DC_OK);
    ASSERT_EQ(dc_execute_cmd(query, nullptr, nullptr), DC_OK);
    dc_drop(&query);
    int32_t count = 0;
    ASSERT_EQ(dc_set_item_count(all, &count), DC_OK);
    EXPECT_EQ(count, 1);
    dc_set_delete(&all);
    dc_obj_handle fetched = 0;
    ASSERT_EQ(dc_fetch(&fetched, kept), DC_OK);
    EXPECT_EQ(text_of(fetched, &folded_text), "kept");
    dc_drop(&fetched);
    ASSERT_EQ(dc_end_reading(), DC_OK);
}

TEST_F(objects, a_mandatory_attribute_is_found_behind_many_values_of_another) {
    ASSERT_EQ(dc_start_writing(0), DC_OK);
    dc_obj_handle object = 0;
    ASSERT_EQ(dc_create(&class_17, &object), DC_OK);
    const std::uint32_t one = 1;
    ASSERT_EQ(dc_put_attr(object, &number, &one, 4), DC_OK);
    ASSERT_EQ(dc_put_attr_with_id(object, &with_suffix, "s", 1, dc_type_id(17)), DC_OK);
    ASSERT_EQ(dc_put_attr(object, &folded_text, "crowded", 7), DC_OK);
    for (std::uint32_t n = 0; n < 300; ++n)
        ASSERT_EQ(dc_put_attr(object, &numbers, &n, 4), DC_OK);
    // Put last, behind 303 other values, so the check for mandatory attributes has to go through
    // all of them before it may decide.
    ASSERT_EQ(dc_put_attr(object, &required, &one, 4), DC_OK);
    dc_object_id id = dc_null_id();
    EXPECT_EQ(dc_store_obj(object, 0, &id, nullptr, nullptr), DC_OK);
    EXPECT_EQ(dc_commit(), DC_OK);
}

TEST_F(objects, a_large_body_is_stored_in_pieces_and_an_item_too_large_is_refused) {
    ASSERT_EQ(dc_start_writing(0), DC_OK);
    dc_obj_handle object = class_17_object("large");
    // Thirty values of 180 bytes make 5400 bytes of text, more than the largest single item
    // accepted below. Each value repeats a different character, so no two are alike.
    for (char c = 'A'; c < 'A' + 30; ++c) {
        const std::string value(180, c);
        ASSERT_EQ(dc_put_attr(object, &plain_text, value.data(), 180), DC_OK);
    }
    const dc_object_id id = store_new(object);
    ASSERT_EQ(dc_commit(), DC_OK);
    ASSERT_EQ(dc_start_reading(), DC_OK);
    dc_obj_handle fetched = 0;
    ASSERT_EQ(dc_fetch(&fetched, id), DC_OK);
    // Counts the values and reads an attribute put before them, so pieces lost at either end would
    // show.
    EXPECT_EQ(dc_count_attr(fetched, &plain_text), 30);
    EXPECT_EQ(text_of(fetched, &folded_text), "large");
    dc_drop(&fetched);
    ASSERT_EQ(dc_end_reading(), DC_OK);

    // An item of 4087 bytes fits no record.
    byte_vector items = {0x0F, 0xF7, 0x00, 19, 0x01};
    // The first two bytes are the item's length, high byte first: 0x0F, 0xF7 is 4087. It has to
    // agree with the size set here, or the item would be wrong for another reason than its size.
    items.resize(4087, 'y');
    ASSERT_EQ(dc_start_writing(0), DC_OK);
    dc_obj_handle huge = object_of(2, items);
    dc_object_id none = dc_null_id();
    EXPECT_EQ(dc_store_obj(huge, 1, &none, nullptr, nullptr), DC_ERR_BAD_ITEM);
    dc_drop(&huge);
    // One byte less is the limit that still fits. The low length byte goes down with it: 0x0F,
    // 0xF6 is 4086.
    items.resize(4086);
    items[1] = 0xF6;
    huge = object_of(2, items);
    EXPECT_EQ(dc_store_obj(huge, 0, &none, nullptr, nullptr), DC_OK);
    ASSERT_EQ(dc_commit(), DC_OK);
}

// Puts one id and one text, which together make a single entry of the unique index of class 39.
dc_obj_handle composite(const dc_object_id& id, const std::string& text) {
    dc_obj_handle object = 0;
    EXPECT_EQ(dc_create(&class_39, &object), DC_OK);
    EXPECT_EQ(dc_put_attr(object, &composite_id, &id, sizeof id), DC_OK);
    EXPECT_EQ(dc_put_attr(object, &composite_text, text.data(), int32_t(text.size())), DC_OK);
    return object;
}

TEST_F(objects, a_unique_index_refuses_a_value_held_or_taken_in_the_transaction) {
    const dc_object_id a = dc_id_from_hex("0011000000010000"),
                       b = dc_id_from_hex("0011000000020000");
    ASSERT_EQ(dc_start_writing(0), DC_OK);
    dc_object_id first = store_new(composite(a, "one"));
    dc_object_id none = dc_null_id();
    dc_obj_handle again = composite(a, "one");
    // The first holder is not committed yet, so the conflict is found among the values taken in
    // this transaction.
    EXPECT_EQ(dc_store_obj(again, 1, &none, nullptr, nullptr), DC_ERR_DUPLICATE_KEY);
    dc_drop(&again);
    // Sharing half of the pair is no conflict, neither the text with another id nor the id with a
    // longer text that begins the same.
    store_new(composite(b, "one"));
    store_new(composite(a, "onex"));
    ASSERT_EQ(dc_commit(), DC_OK);

    ASSERT_EQ(dc_start_writing(0), DC_OK);
    again = composite(a, "one");
    // The same pair again, this time against the entry that the commit put into the index.
    EXPECT_EQ(dc_store_obj(again, 1, &none, nullptr, nullptr), DC_ERR_DUPLICATE_KEY);
    dc_drop(&again);
    // The holder itself may be stored again with its value.
    dc_obj_handle same = composite(a, "one");
    // With its own id in the body the object replaces itself, so the entry it already holds does
    // not count against it. The id carries version 1, which is still the current one.
    ASSERT_EQ(dc_put_id(same, first), DC_OK);
    EXPECT_EQ(dc_store_obj(same, 1, &first, nullptr, nullptr), DC_OK);
    dc_drop(&same);
    ASSERT_EQ(dc_commit(), DC_OK);
}

// Each first value after the second one completes its entry at once, so the values together may
// pass what an object can hold of values still waiting for their entry's other part.
TEST_F(objects, a_composite_entry_per_first_value_is_kept_however_many_first_values_follow) {
    constexpr int values = 80;  // 80 ids of 16 bytes: more than 1024 bytes
    const dc_object_id holder = dc_id_from_hex("0011000000050000");
    ASSERT_EQ(dc_start_writing(0), DC_OK);
    dc_obj_handle object = 0;
    ASSERT_EQ(dc_create(&class_39, &object), DC_OK);
    // The text comes first, so each id that follows finds its other part present and makes an
    // entry at once.
    ASSERT_EQ(dc_put_attr(object, &composite_text, "many", 4), DC_OK);
    for (int n = 1; n <= values; ++n) {
        // Starting from 1001 keeps the number at four digits, so the id has its 16 hex digits for
        // all values of n: 1 gives 0011000010010000 and 80 gives 0011000010800000.
        const dc_object_id id =
            dc_id_from_hex(("00110000" + std::to_string(1000 + n) + "0000").c_str());
        ASSERT_EQ(dc_put_attr(object, &composite_id, &id, sizeof id), DC_OK);
    }
    store_new(object);
    ASSERT_EQ(dc_commit(), DC_OK);

    // Every pair is in the index: the first and the last id each conflict with a new holder.
    ASSERT_EQ(dc_start_writing(0), DC_OK);
    for (const char* taken : {"0011000010010000", "0011000010800000"}) {
        dc_object_id none = dc_null_id();
        dc_obj_handle again = composite(dc_id_from_hex(taken), "many");
        EXPECT_EQ(dc_store_obj(again, 1, &none, nullptr, nullptr), DC_ERR_DUPLICATE_KEY) << taken;
        dc_drop(&again);
    }
    // The holder's id is none of the 80, so the shared text alone does not refuse it.
    store_new(composite(holder, "many"));
    ASSERT_EQ(dc_commit(), DC_OK);
}

TEST_F(objects, unique_text_values_conflict_without_regard_to_case) {
    const dc_ident class_40{0, 40};
    const dc_object_id a = dc_id_from_hex("0011000000010000");
    // All objects get the same id, so the text alone decides whether two of them conflict.
    const auto with_name = [&](const char* name) {
        dc_obj_handle object = 0;
        EXPECT_EQ(dc_create(&class_40, &object), DC_OK);
        EXPECT_EQ(dc_put_attr(object, &composite_id, &a, sizeof a), DC_OK);
        EXPECT_EQ(dc_put_attr(object, &folded_text, name, int32_t(std::strlen(name))), DC_OK);
        return object;
    };
    ASSERT_EQ(dc_start_writing(0), DC_OK);
    store_new(with_name("ABC"));
    ASSERT_EQ(dc_commit(), DC_OK);
    ASSERT_EQ(dc_start_writing(0), DC_OK);
    dc_object_id none = dc_null_id();
    dc_obj_handle object = with_name("abc");
    EXPECT_EQ(dc_store_obj(object, 0, &none, nullptr, nullptr), DC_ERR_DUPLICATE_KEY);
    dc_drop(&object);
    // A shorter text that begins the same is a different value, so AB is accepted beside ABC.
    store_new(with_name("AB"));
    ASSERT_EQ(dc_commit(), DC_OK);
}

TEST_F(objects, a_commit_that_fails_after_its_entries_were_applied_leaves_the_index_for_recovery) {
    // Two objects, so that the commit mark is written after the entries went into the index.
    const auto commit_two = [](const char* first, const char* second, const fault& plan) {
        EXPECT_EQ(dc_start_writing(0), DC_OK);
        store_new(class_17_object(first));
        store_new(class_17_object(second));
        // Armed after both stores, so just the operations of the commit are counted or made to
        // fail.
        arm(plan);
        const dc_error rc = dc_commit();
        // Disarmed before the result is looked at, so the checks that follow run without the
        // fault.
        disarm();
        return rc;
    };
    // The first commit also marks the store file in use; the second shows what the third writes.
    const fault count_writes{fault_kind::none, 0, operations::writes};
    ASSERT_EQ(commit_two("first", "second", count_writes), DC_OK);
    ASSERT_EQ(commit_two("third", "fourth", count_writes), DC_OK);
    // The third commit repeats the shape of the second, so this count also names the position of
    // its last write. The first would not do, since it makes writes of its own for marking the
    // file.
    const int writes = operations_counted();

    // The store took its records back; the index has the entries of objects that it does not hold.
    EXPECT_EQ(commit_two("fifth", "sixth", {fault_kind::fail, writes, operations::writes}),
              DC_ERR_STORE);
    // The two files end differently: the object store undid its part and opens as usual, while the
    // index kept entries and asks for recovery.
    EXPECT_EQ(OBJST_first_opener_check(store.handle.objects), OBJST_OK);
    EXPECT_EQ(OBJIX_first_opener_check(store.handle.index[0]), OBJIX_ERR_RECOVERY_NEEDED);
    // Even a reading transaction is refused, with an error of the index class. The mask leaves the
    // class of the error and drops its detail.
    EXPECT_EQ(dc_start_reading() & DC_CLASS_MASK, DC_CLASS_INDEX);

    // It may not be taken as it stands until the store is rebuilt.
    store.close();
    local_store again;
    // The closed handle is gone, so the need for recovery must have been kept with the files.
    EXPECT_NE(again.open(false), 0);
    again.close();
}

TEST_F(objects, an_index_that_took_some_entries_of_a_refused_commit_needs_recovery) {
    ASSERT_EQ(dc_start_writing(0), DC_OK);
    store_new(class_17_object("first"));
    ASSERT_EQ(dc_commit(), DC_OK);

    // The highest record of the index, which the next object's last entry reaches, is damaged to
    // a length that no entry has: the object's first entries go in before the index refuses.
    static std::string last;
    std::uint8_t buffer[64];
    // 200 bytes of 0xFF serve as a bound above the keys, so the fetch of what is less than it
    // gives the highest key.
    const std::string highest(200, '\xff');
    ASSERT_EQ(OBJIX_fetch(
                  store.handle.index[0], highest.data(), std::uint32_t(highest.size()),
                  OBJIX_FETCH_LT,
                  [](const void* key, std::uint32_t length, void*, std::uint32_t, std::uint32_t) {
                      last.assign(static_cast<const char*>(key), length);
                      return 0;
                  },
                  buffer, sizeof buffer, nullptr),
              OBJIX_OK);
    // The store is closed before its file is read and changed, so that no open handle works on the
    // file meanwhile.
    store.close();
    const dcst_file& file = store.descriptor.index[0].data;
    const std::string path = std::string(file.directory) + file.name;
    std::string bytes = this_machine().read(path);
    const std::size_t at = bytes.find(last);
    ASSERT_NE(at, std::string::npos);
    // The key must occur exactly once, or the byte changed below might belong to something other
    // than the record.
    ASSERT_EQ(bytes.find(last, at + 1), std::string::npos);
    bytes[at - 4] = 5;
    this_machine().write(path, bytes);
    // The open succeeds, so the damage comes to light when the commit reaches the record and not
    // before.
    ASSERT_EQ(store.open(false), 0);

    ASSERT_EQ(dc_start_writing(0), DC_OK);
    // The same values as the first object, so the new entries fall next to the old ones and the
    // last of them meets the damaged record.
    store_new(class_17_object("first"));
    EXPECT_EQ(dc_commit(), DC_ERR_STORE);
    EXPECT_EQ(OBJST_first_opener_check(store.handle.objects), OBJST_OK);
    EXPECT_EQ(OBJIX_first_opener_check(store.handle.index[0]), OBJIX_ERR_RECOVERY_NEEDED);
}

}  // namespace
}  // namespace qv::test
