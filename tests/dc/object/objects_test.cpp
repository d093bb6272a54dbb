/*
 * Checks how objects are created, edited, copied, merged and walked, largely by comparing whole
 * item bodies byte for byte. A test builds objects from hex text, calls the dc functions on their
 * handles and matches what the body then holds, so the order of items counts as much as their
 * content. Refusals are read from return codes, the slot's last_error and the error detail kept
 * per class. Some tests expect handles to start at 1 or count the objects in use, so they need a
 * handle table with nothing left over from another test.
 */
#include <gmock/gmock.h>

#include "dc/object/attribute_list.h"
#include "support/hex.h"
#include "support/objects.h"

namespace qv::dc {
namespace {

using test::from_hex;
using test::items_of;
using testing::ElementsAre;

// Class 33 has two texts and a name, each with at most one value. Class 1 repeats its title.
constexpr dc_ident folder{0, 33}, first_text{0, 66}, second_text{0, 67}, name{0, 22}, number{0, 68};
constexpr dc_ident header{0, 1}, title{0, 10};

// The first two bytes, 0x0021, are 33, the class of folder.
const dc_object_id some_id = dc_id_from_hex("0021070000000003");
const std::string some_id_bytes = " 00 21 07 00 00 00 00 03 00 00 00 00 00 00 00 00 ";
// An item is a two-byte length that counts itself, a two-byte attribute code, a type byte and the
// value, high byte first. Here 0x15 is 21: five bytes of head and 16 of id, under code 0. In the
// short items below, 6 is the head plus one letter, and 0x42 is 66, the code of first_text.
const std::string id_item = " 00 15 00 00 0b" + some_id_bytes;
const std::string a = " 00 06 00 42 01 'a' ", b = " 00 06 00 43 01 'b' ",
                  n = " 00 06 00 16 03 'n' ";

// Accepts broken items as well as good ones, which the tests of malformed bodies depend on.
dc_obj_handle folder_of(const std::string& items) {
    return test::object_of(folder.code, from_hex(items));
}

// Compares the complete body, so a moved, doubled or leftover item fails too. A mismatch prints at
// most 400 characters, which keeps a body of 32500 bytes from flooding the output.
MATCHER_P(holds, items, "holds " + std::string(items)) {
    *result_listener << test::to_hex(items_of(arg)).substr(0, 400);
    return items_of(arg) == from_hex(items);
}

// The length is compared beside dc_id_compare, so an id with equal bytes but another length does
// not match.
MATCHER_P(is_id, id, "") {
    return arg.length == id.length && dc_id_compare(arg, id) == DC_ID_EQUAL;
}

TEST(objects, take_the_lowest_of_31_handles) {
    // Static because the listener is a lambda without captures and can reach only variables that
    // need none.
    static dc_obj_handle dropped = 0;
    set_drop_listener([](dc_obj_handle object) { dropped = object; });
    dc_obj_handle object = 0;
    // Class 200 is not defined. The refused create takes no handle, as the loop below still starts
    // at 1.
    const dc_ident undefined{0, 200};
    EXPECT_EQ(dc_create(&undefined, &object), DC_ERR_PARAMETER);
    for (int expected = 1; expected <= 31; ++expected)
        EXPECT_EQ(folder_of(""), expected);
    EXPECT_EQ(dc_create(&folder, &object), DC_ERR_TOO_MANY_OBJECTS);

    EXPECT_EQ(dc_exe_make_cmd(7, DC_MODE_DELETE), DC_OK);
    // The refused mode leaves the earlier one in place, so the next line still reads
    // DC_MODE_DELETE.
    EXPECT_EQ(dc_exe_make_cmd(7, DC_MODE_FETCH), DC_ERR_PARAMETER);
    EXPECT_EQ(dc_obj_get_mode(7), DC_MODE_DELETE);
    // The assignment yields object itself, so the drop gets its address, clears it to 0 and tells
    // the listener 7.
    EXPECT_EQ(dc_drop(&(object = 7)), DC_OK);
    EXPECT_THAT(std::pair(object, dropped), testing::Pair(0, 7));
    // One handle just dropped, one past the last of 31 and one negative.
    for (dc_obj_handle bad : {7, 32, -1}) {
        EXPECT_EQ(dc_drop(&bad), DC_ERR_BAD_HANDLE);
        EXPECT_EQ(dc_obj_type_of_h(bad), nullptr);
    }
    // With the table full but for 7, the next object must get 7, and it must not inherit the
    // delete mode of the object that had it before.
    EXPECT_EQ(folder_of(""), 7);
    EXPECT_EQ(dc_obj_get_mode(7), DC_MODE_NONE);

    dc_drop(nullptr);
    EXPECT_THAT(test::this_machine().read("C:\\qv.log"), testing::HasSubstr("dc_drop(null)"));
}

TEST(objects, keep_one_id_item) {
    // Between and after the texts stand two id items of the wrong size, one with a single byte and
    // one empty. Putting an id overwrites the first where it stands and removes the second.
    const dc_obj_handle object = folder_of(a + "00 06 00 00 0b 01" + b + "00 05 00 00 0b");
    EXPECT_EQ(dc_put_id(object, some_id), DC_OK);
    EXPECT_THAT(object, holds(a + id_item + b));
    EXPECT_THAT(dc_id_of(object), is_id(some_id));
    // Putting the null id takes the item out. An object without one answers with the bare type id
    // of its class.
    EXPECT_EQ(dc_put_id(object, dc_null_id()), DC_OK);
    EXPECT_THAT(object, holds(a + b));
    EXPECT_THAT(dc_id_of(object), is_id(dc_type_id(33)));
}

TEST(objects, give_back_the_values_that_were_put) {
    const dc_obj_handle object = folder_of(id_item);
    EXPECT_EQ(dc_put_attr(object, &first_text, "one", 3), DC_OK);
    // dc_put_attr adds a second value rather than replacing "one", and dc_get_attr below gives the
    // first of them.
    EXPECT_EQ(dc_put_attr(object, &first_text, "a", 1), DC_OK);
    EXPECT_EQ(dc_put_attr(object, &title, "x", 1), DC_ERR_UNKNOWN_ITEM);
    EXPECT_EQ(slot_of(object)->last_error, DC_ERR_UNKNOWN_ITEM);

    // Filled with question marks, so the zero that ends "one" can only come from dc_get_attr.
    char text[8] = "???????";
    std::int32_t length = sizeof text;
    // A missing value is reported by the return code alone: the detail is still the one left by
    // the refused title.
    EXPECT_EQ(dc_get_attr(object, &name, text, &length), DC_ERR_NO_ITEM);
    EXPECT_EQ(dc_error_detail_of(DC_CLASS_LOCAL), DC_ERR_UNKNOWN_ITEM);
    EXPECT_EQ(dc_get_attr(object, &first_text, text, &length), DC_OK);
    EXPECT_STREQ(text, "one");
    EXPECT_EQ(dc_count_attr(object, &first_text), 2);
    EXPECT_EQ(dc_count_items(object), 3);

    const dc_ident* attributes[3];
    // Three places are needed: the id, first_text named once despite its two values, and the
    // closing null.
    EXPECT_EQ(dc_attr_idents(object, attributes, 2), DC_ERR_OVERFLOW);
    EXPECT_EQ(dc_attr_idents(object, attributes, 3), DC_OK);
    EXPECT_THAT(std::pair(attributes[1]->code, attributes[2]), testing::Pair(66, nullptr));

    // Deletes the first value only, so "a" stays.
    EXPECT_EQ(dc_delete_attr(object, &first_text), DC_OK);
    byte_vector data(27);
    // The body is 21 + 6 = 27 bytes. The failed call must raise length from 26 to the size needed,
    // because the second call passes it on without setting it again.
    EXPECT_EQ(dc_get_obj_data(object, data.data(), &(length = 26)), DC_ERR_OVERFLOW);
    EXPECT_EQ(dc_get_obj_data(object, data.data(), &length), DC_OK);
    EXPECT_EQ(data, from_hex(id_item + a));
}

TEST(objects, refuse_malformed_bodies) {
    // After one good item come a lone byte, a length of 4 that is less than the five-byte head, a
    // length of 7 with six bytes present, and a length of 0 that would never move a reader
    // forward.
    for (const char* tail : {"00", "00 04 00 42 01", "00 07 00 42 01 'a'", "00 00 00 00 00"})
        EXPECT_EQ(dc_check_obj(folder_of(a + tail)), DC_ERR_BAD_ITEM) << tail;

    char value[32];
    std::int32_t length = sizeof value;
    // Type 21 is type 01 with the 0x20 bit, which promises a 16-byte id after the value, but only
    // one byte is there. The second item has five value bytes under type 09, which do not decode
    // either.
    const dc_obj_handle object = folder_of("00 06 00 42 21 'a' 00 0a 00 44 09 01 02 03 04 05");
    EXPECT_EQ(dc_get_attr(object, &first_text, value, &length), DC_ERR_DECODE);
    EXPECT_EQ(dc_get_attr(object, &number, value, &length), DC_ERR_DECODE);
    EXPECT_EQ(dc_remove_attr_id(object, &first_text, 0), DC_ERR_PARAMETER);
}

TEST(objects, attach_ids_to_values) {
    const dc_obj_handle object = folder_of("");
    EXPECT_EQ(dc_put_attr_with_id(object, &first_text, "a", 1, some_id), DC_OK);
    EXPECT_EQ(dc_put_attr_with_id(object, &first_text, "a", 1, some_id), DC_ERR_NO_ITEM);
    // 0x16 is 22: five bytes of head, one letter and the 16 bytes of id. The refused second put
    // has left no trace.
    const std::string with_suffix = "00 16 00 42 21 'a'" + some_id_bytes;
    EXPECT_THAT(object, holds(with_suffix));

    char text[2];
    std::int32_t length = sizeof text;
    dc_object_id id;
    EXPECT_EQ(dc_get_attr_with_id(object, &first_text, text, &length, &id), DC_OK);
    EXPECT_STREQ(text, "a");
    EXPECT_THAT(id, is_id(some_id));

    // Now value 0 has an id and value 1 has none. Replacing needs an id to be there, putting needs
    // it to be absent, and index 2 is past the end.
    dc_put_attr(object, &first_text, "a", 1);
    EXPECT_EQ(dc_replace_attr_id(object, &first_text, 1, some_id), DC_ERR_PARAMETER);
    EXPECT_EQ(dc_put_attr_id(object, &first_text, 0, some_id), DC_ERR_OVERFLOW);
    EXPECT_EQ(dc_put_attr_id(object, &first_text, 2, some_id), DC_ERR_NO_ITEM);
    // A null id still occupies the suffix, so the replace that was refused above now works.
    EXPECT_EQ(dc_put_attr_id(object, &first_text, 1, dc_null_id()), DC_OK);
    EXPECT_EQ(dc_replace_attr_id(object, &first_text, 1, some_id), DC_OK);
    EXPECT_EQ(dc_remove_attr_id(object, &first_text, 0), DC_OK);
    EXPECT_THAT(object, holds(a + with_suffix));
    EXPECT_THAT(dc_get_attr_id(object, &first_text, 1), is_id(some_id));

    // The value alone would fit.
    const dc_obj_handle full = test::object_of(header.code, test::items_for_body(32500));
    // With its id the value takes 22 bytes instead of 6. The overflow must leave the body as it
    // was, not add the value without the id.
    EXPECT_EQ(dc_put_attr_with_id(full, &title, "a", 1, some_id), DC_ERR_OVERFLOW);
    EXPECT_EQ(dc_count_items(full), 1);
}

TEST(objects, carry_attribute_lists) {
    // Each attribute becomes a two-byte code, so two of them need four bytes and the closing null
    // adds none.
    const dc_ident* const list[] = {&name, &first_text, nullptr};
    std::uint8_t bytes[4];
    std::int32_t length = 3;
    EXPECT_EQ(dc_attr_list_codes(bytes, &length, list), DC_ERR_OVERFLOW);
    EXPECT_EQ(dc_attr_list_codes(bytes, &(length = 4), list), DC_OK);
    const dc_obj_handle object = folder_of(a);
    EXPECT_EQ(dc_put_attr_list(object, bytes, length), DC_OK);
    EXPECT_THAT(object, holds(a + "00 09 00 01 0a 00 16 00 42"));

    code_list codes;
    // Taking the list also removes its item, which is why the second take finds nothing.
    EXPECT_TRUE(dc_take_attr_list(*slot_of(object), codes));
    EXPECT_THAT(std::vector(codes.begin(), codes.end()), ElementsAre(22, 66));
    EXPECT_THAT(object, holds(a));
    EXPECT_FALSE(dc_take_attr_list(*slot_of(object), codes));
}

TEST(copies, keep_what_is_asked_for) {
    const dc_obj_handle original = folder_of(n + a + id_item + b);
    // Set by hand, as no store is involved. The copy must come out as fetched, though it does
    // carry over the command mode.
    slot_of(original)->state = store_state::modifying;
    dc_exe_make_cmd(original, DC_MODE_MODIFY);
    // The list only selects: the copy keeps the original's order, name before second_text, and the
    // id comes along because of the last argument.
    const dc_ident* const list[] = {&second_text, &name, nullptr};
    dc_obj_handle copy = 0;
    ASSERT_EQ(dc_copy_new(original, &copy, list, true), DC_OK);
    EXPECT_THAT(copy, holds(n + id_item + b));
    EXPECT_EQ(slot_of(copy)->state, store_state::fetched);
    EXPECT_EQ(dc_obj_get_mode(copy), DC_MODE_MODIFY);

    // A null list selects every attribute, and false leaves the id behind.
    ASSERT_EQ(dc_copy_new(original, &copy, nullptr, false), DC_OK);
    EXPECT_THAT(copy, holds(n + a + b));
    EXPECT_THAT(dc_id_of(copy), is_id(dc_type_id(33)));
}

TEST(copies, merge_all_or_nothing) {
    const dc_ident* const list[] = {&first_text, nullptr};
    // The list names what is taken out of the target, here both values of first_text. The items of
    // the source are then added at the end, whether listed or not.
    const dc_obj_handle target = folder_of(a + id_item + n + a);
    ASSERT_EQ(dc_merge_obj(folder_of(b), target, list, true), DC_OK);
    EXPECT_THAT(target, holds(id_item + n + b));
    const dc_obj_handle large = test::object_of(33, test::items_for_body(32512));
    const dc_ident* const others[] = {&second_text, nullptr};
    EXPECT_EQ(dc_merge_obj(large, target, others, true), DC_ERR_OVERFLOW);
    // A null list clears the target apart from its id, yet even those 21 bytes do not fit beside
    // the large body. The refused merges must leave the target untouched.
    EXPECT_EQ(dc_merge_obj(large, target, nullptr, true), DC_ERR_OVERFLOW);
    EXPECT_EQ(dc_merge_obj(target, target, nullptr, true), DC_ERR_PARAMETER);
    EXPECT_THAT(target, holds(id_item + n + b));
    ASSERT_EQ(dc_merge_obj(folder_of(a), target, nullptr, false), DC_OK);
    EXPECT_THAT(target, holds(a));
}

TEST(copies, rename_attributes_of_one_type) {
    const dc_ident *const from[] = {&first_text, nullptr}, *const to[] = {&second_text, nullptr};
    const dc_ident *const other_type[] = {&name, nullptr}, *const foreign[] = {&title, nullptr};
    const dc_obj_handle source = folder_of(a + n), target = folder_of(b);
    EXPECT_EQ(dc_copy_attrs(target, source, from, to), DC_OK);
    // A text cannot be renamed to a name, whose type differs, and title does not belong to class
    // 33 on either side. The target is compared after these refusals, so they must add nothing.
    EXPECT_EQ(dc_copy_attrs(target, source, from, other_type), DC_ERR_PARAMETER);
    EXPECT_EQ(dc_copy_attrs(target, source, from, foreign), DC_ERR_UNKNOWN_ITEM);
    EXPECT_EQ(dc_copy_attrs(target, source, foreign, to), DC_ERR_UNKNOWN_ITEM);
    EXPECT_THAT(target, holds(b + "00 06 00 43 01 'a'"));
    // Without a second list the attributes keep their names. Source and target may be one object,
    // and the value is then copied once.
    EXPECT_EQ(dc_copy_attrs(source, source, from, nullptr), DC_OK);
    EXPECT_THAT(source, holds(a + n + a));
}

TEST(copies, come_from_a_producer) {
    static byte_vector record;
    static std::int32_t last_answer;
    // Ignores the room offered and gives three bytes at a time, so the eight-byte record head
    // arrives in pieces. Once the record is used up it gives last_answer.
    const auto in_threes = [](void* to, std::int32_t) {
        const int count = std::min(3, int(record.size()));
        copy_bytes(to, byte_view(record).first(count));
        record.erase(record.begin(), record.begin() + count);
        return count > 0 ? count : last_answer;
    };
    // 0x23 is 35: eight bytes of head, 21 of id item and 6 of text.
    const std::string whole = "00 23 00 21 81 00 00 00" + id_item + a;
    // The answer after the last byte counts too, so a complete record followed by -9 or 4090 still
    // fails. The others are a record one byte short of its length and one of class 34. The good
    // case comes last because the checks after the loop use its object.
    const std::tuple<std::string, int, dc_error> cases[] = {{whole, -9, 768},
                                                            {whole, 4090, 261},
                                                            {"00 08 00 21 81 00 00", 0, 258},
                                                            {"00 08 00 22 81 00 00 00", 0, 256},
                                                            {whole, 0, 0}};
    dc_obj_handle made = 0;
    for (const auto& [bytes, answer, error] : cases) {
        record = from_hex(bytes), last_answer = answer;
        EXPECT_EQ(dc_create_from_producer(&made, &folder, 0, in_threes), error);
        EXPECT_EQ(test::objects_in_use(), error == DC_OK);
    }
    EXPECT_THAT(made, holds(id_item + a));
    EXPECT_THAT(dc_id_of(made), is_id(dc_id_without_word(some_id)));
    // The producer's own -9 is kept as the detail, and the later cases have not overwritten it.
    EXPECT_EQ(dc_error_detail_of(DC_CLASS_APPLICATION), -9);
}

TEST(copies, come_from_an_embedded_value) {
    const auto embeds = [](const dc_ident* attribute) -> int { return attribute->code == 65; };
    // 0x0b is 11, the head plus the six bytes of `b`, which become the whole body of the new
    // object.
    const std::string embedded = "00 0b 00 41 0a" + b;
    dc_obj_handle made = 0;
    EXPECT_EQ(dc_create_filtered(folder_of(id_item + a + embedded), &made, &folder, true, embeds),
              0);
    EXPECT_THAT(made, holds(b));
    EXPECT_EQ(
        dc_create_filtered(folder_of("00 05 00 fe 01" + embedded), &made, &folder, true, embeds),
        0);
    // Here the call succeeds without making an object, so callers must look at the handle as well
    // as the error.
    EXPECT_EQ(made, 0);
    EXPECT_EQ(dc_create_filtered(folder_of("00 06 00 41 0a 00"), &made, &folder, true, embeds),
              266);
    // Three sources and the one object made first; the failed call has left none behind.
    EXPECT_EQ(test::objects_in_use(), 4);
}

// Answers each exchange by the next letter of a script: keep, replace, delete, insert, end. Its
// capitals also stop the walk, and a "*" restarts it. What it is shown goes into `seen`.
struct scripted_walk {
    // Resets the script and the record of what was seen, but not walk.mode, filter or suffix,
    // which carry over to the next run.
    dc_error run(dc_obj_handle object, std::string_view answers) {
        script = answers;
        seen.clear();
        return dc_walk_attrs_h(object, 0, exchange, &walk);
    }

    static std::int32_t exchange(dc_walk_record* walk, const dc_ident** attribute, dc_attr_type) {
        auto& self = *static_cast<scripted_walk*>(walk->user);
        char* const value = static_cast<char*>(walk->buffer);
        self.seen += *attribute ? *value : '.';
        // at() throws on an empty script, so a call more than the script allows cannot go
        // unnoticed.
        const char letter = self.script.at(0);
        self.script.remove_prefix(1);
        // The restart mode would otherwise stay set and send the walk back again after this
        // answer.
        if (walk->mode == DC_WALK_RESTART)
            walk->mode = DC_WALK_EACH;
        if (letter < 'a')
            walk->mode = letter == '*' ? DC_WALK_RESTART : DC_WALK_STOP;
        *value = 'n', walk->length = 1, *attribute = &name;
        walk->id_suffix = self.suffix;
        // The place in "ekrdi" less one is the answer: e gives -1, k 0, r 1, d 2 and i 3. Setting
        // the 0x20 bit turns a capital into its small letter, and "*" counts as keep.
        return std::int32_t(std::string_view("ekrdi").find(letter == '*' ? 'k' : letter | 0x20)) -
               1;
    }

    char buffer[4];
    // Points into this very object, so a copied scripted_walk would still use the buffer and
    // script of the first.
    dc_walk_record walk{.buffer = buffer, .size = sizeof buffer, .user = this};
    dc_object_id suffix = dc_null_id();
    std::string_view script;
    std::string seen;
};

TEST(walks, edit_as_the_exchange_function_answers) {
    // The id item and the item of code 254 are not shown to the exchange function, but they must
    // survive every edit in place.
    const std::string passed_over = id_item + "00 05 00 fe 01";
    const struct {
        const char *script, *seen;
        std::string after;
        dc_error error;
    } cases[] = {
        {"kke", "ab.", a + passed_over + b, 0},
        {"dde", "ab.", passed_over, 0},
        {"R", "a", "00 06 00 42 01 'n'" + passed_over + b, 0},
        {"kikie", "abb..", a + passed_over + n + b + n, 0},
        {"k*D", "aba", passed_over + b, 0},
        {"kkd", "ab.", a + passed_over + b, 260},
    };
    for (const auto& walk : cases) {
        SCOPED_TRACE(walk.script);
        // A new walker for each case, since a stop or restart answer would stay in its mode.
        scripted_walk walker;
        const dc_obj_handle object = folder_of(a + passed_over + b);
        EXPECT_EQ(walker.run(object, walk.script), walk.error);
        EXPECT_EQ(walker.seen, walk.seen);
        EXPECT_THAT(object, holds(walk.after));
    }
}

TEST(walks, filter_decode_and_append) {
    scripted_walk walker;
    const dc_ident* const filter[] = {&second_text, nullptr};
    walker.walk.filter = filter;
    // The item of code 1 is shown although the filter does not name it. Its bytes 00 'l' arrive
    // with 'l' first, so the value was decoded and not just copied.
    EXPECT_EQ(walker.run(folder_of(a + "00 07 00 01 0a 00 'l'" + b), "kke"), DC_OK);
    EXPECT_EQ(walker.seen, "lb.");
    // Five letters do not fit the four-byte buffer. The script is empty because the walk must fail
    // before it calls the exchange function.
    EXPECT_EQ(walker.run(folder_of("00 0a 00 43 01 'large'"), ""), DC_ERR_DECODE);

    const dc_obj_handle object = folder_of(a);
    // Appending is refused until raw is set. The items then carry type 2a, which is 0a with the
    // 0x20 bit for the id, and not the type 03 that a name has elsewhere.
    walker.walk.mode = DC_WALK_APPEND;
    EXPECT_EQ(walker.run(object, "i"), DC_ERR_PARAMETER);
    walker.walk.raw = true, walker.suffix = some_id;
    EXPECT_EQ(walker.run(object, "ieI"), DC_OK);
    const std::string appended = "00 16 00 16 2a 'n'" + some_id_bytes;
    EXPECT_THAT(object, holds(a + appended + appended));
    EXPECT_EQ(walker.walk.buffer, walker.buffer);
}

}  // namespace
}  // namespace qv::dc
