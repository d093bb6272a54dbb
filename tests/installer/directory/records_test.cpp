// Directory records and criteria as objects: what is written, what reads back, and what a reply
// that breaks the rules does to a reader.
#include <gmock/gmock.h>

#include <cstdlib>

#include <quillmarsh/dc_store.h>

#include "base/text.h"
#include "installer/directory/attributes.h"
#include "installer/directory/client.h"
#include "installer/directory/records.h"
#include "obj/names.h"
#include "sample_records.h"
#include "support/hex.h"
#include "support/objects.h"

namespace qv::installer {
namespace {

using test::from_hex;
using test::items_of;

// Owns one object handle and gives it to dc_drop at the end of the scope, also when an ASSERT
// leaves the test early. Do not copy it, because both copies would drop the same handle.
struct owned {
    dc_obj_handle handle = 0;
    ~owned() { dc_drop(&handle); }
};

// Writes the record into a fresh object and reads it back by the type that the object itself
// reports, not by the kind passed in. The check of header.kind therefore also proves that the
// class leads back to the right kind. The checks are EXPECT because an ASSERT cannot stand in a
// function that returns a value.
inst_dirrec read_back(inst_dir_kind kind, const inst_dirrec& record, int mode = dirrec_create) {
    owned object;
    EXPECT_EQ(dirrec_write(kind, record, mode, object.handle), 0);
    inst_dirrec_header header{};
    inst_dirrec read;
    EXPECT_EQ(dirrec_read(object.handle, dc_obj_type_of_h(object.handle), header, read), 0);
    EXPECT_EQ(header.kind, kind);
    return read;
}

// Gives the attribute codes in the order in which dc_attr_idents lists them. The zeroed array
// supplies the null pointer that ends the loop, so this holds for objects with fewer than 256
// attributes.
std::vector<std::int32_t> codes_in(dc_obj_handle object) {
    const dc_ident* attributes[256] = {};
    dc_attr_idents(object, attributes, 256);
    std::vector<std::int32_t> codes;
    for (const dc_ident* const* at = attributes; *at; ++at)
        codes.push_back((*at)->code);
    return codes;
}

// Compares whole records byte by byte for each sample kind. When a round trip goes wrong, the
// failure shows the offset of the first byte that differs, while -1 stands for no difference.
TEST(directory_records, read_back_as_written_for_every_kind) {
    dc_init();
    for (const kind_case& each : kind_cases) {
        SCOPED_TRACE(int(each.kind));
        inst_dirrec record;
        each.fill(record);
        const inst_dirrec expected = as_read(each.kind, record);
        // The password goes in only after the expected record is taken, so a read that gave it
        // back would show up as a difference.
        if (each.kind == inst_dir_kind::user)
            set_field(record.user.password, "secret");
        EXPECT_EQ(difference(read_back(each.kind, record), expected), -1);
    }
    // Holds only because read_back drops each object it makes. An object leaked by any kind in the
    // loop is counted here.
    EXPECT_EQ(test::objects_in_use(), 0);
}

// Compares the complete item bytes, so it also proves that the fields left unset add no item. An
// item's length counts its own five-byte head: 'SRV' gives 5 + 3 = 8, a four-byte service word
// gives 9, and the computer number, one byte wide, gives 6.
TEST(directory_records, give_a_server_its_golden_form) {
    dc_init();
    inst_dirrec record;
    set_field(record.server.name, "SRV");
    set_field(record.server.description, "QS");
    record.server.service_word_1 = 1, record.server.service_word_2 = 2;
    record.server.computer_number = 1;
    owned object;
    ASSERT_EQ(dirrec_write(inst_dir_kind::server, record, dirrec_create, object.handle), 0);
    EXPECT_EQ(dc_obj_type_of_h(object.handle)->code, 99);
    // Length, attribute and type (+1) of each item: texts 1, unsigned numbers 9, high byte first.
    EXPECT_EQ(items_of(object.handle), from_hex("00 08 00 57 01 'SRV'"
                                                "00 07 00 10 01 'QS'"
                                                "00 09 00 5b 09 00 00 00 01"
                                                "00 09 00 5c 09 00 00 00 02"
                                                "00 06 00 74 09 01"));
}

// An account of 2 holds back the user name, the password and local_user, although all three are
// filled. What remains is the account itself, 71, and the two codes 81 and 82, which go out
// without being set here.
TEST(directory_records, send_a_user_account_only_when_it_has_one) {
    dc_init();
    inst_dirrec record;
    record.user.account = 2;
    set_field(record.user.user_name, "GUEST");
    set_field(record.user.password, "pw");
    record.user.local_user = 1;
    owned object;
    ASSERT_EQ(dirrec_write(inst_dir_kind::user, record, dirrec_create, object.handle), 0);
    EXPECT_THAT(codes_in(object.handle), testing::ElementsAre(71, 81, 82));
}

// Runs one create and two modifies over the same record, changing only the password between them.
// The password attribute goes out on the create and on the modify that sets "new one", but not on
// the other modify.
TEST(directory_records, send_passwords_on_a_create_and_when_changed) {
    dc_init();
    inst_dirrec record;
    record.user.account = 1;
    for (const auto& [mode, password, has_89] : {std::tuple{dirrec_create, "", true},
                                                 {dirrec_modify, "", false},
                                                 {dirrec_modify, "new one", true}}) {
        set_field(record.user.password, password);
        owned object;
        ASSERT_EQ(dirrec_write(inst_dir_kind::user, record, mode, object.handle), 0);
        const std::vector<std::int32_t> codes = codes_in(object.handle);
        EXPECT_EQ(std::ranges::count(codes, attr::password.code), has_89 ? 1 : 0);
        // The bool is compared as a count, so a create must carry the second password exactly once
        // and a modify not at all. The record never sets that field, which shows that the mode
        // alone decides here.
        EXPECT_EQ(std::ranges::count(codes, attr::second_password.code), mode == dirrec_create);
    }
}

// The scramble fills a buffer of 16 bytes whose last byte is 0. Comparisons stop after seven
// bytes, six letters and their NUL, because the filler behind them differs from call to call and a
// comparison of all 16 would fail.
TEST(directory_records, scramble_passwords_beyond_recognition_and_the_same_for_one_key) {
    std::uint8_t first[16], second[16];
    dirrec_scramble_passwd("Secret", first);
    dirrec_scramble_passwd("Secret", second);
    EXPECT_EQ(first[15], 0);
    EXPECT_EQ(std::memcmp(first, second, 7), 0);  // the text and its NUL; the rest is random
    // Searches for the five letters after the first, so a scramble that changed only the start of
    // the text would fail.
    EXPECT_EQ(std::string_view(reinterpret_cast<char*>(first), 6).find("ecret"),
              std::string_view::npos);
    dirrec_scramble_passwd("SeCret", second);  // an upper-case C counts as a lower-case one
    EXPECT_EQ(std::memcmp(first, second, 7), 0);
}

// A byte that scrambles to 0 must not end the password: "@" under the key "@" is such a byte.
TEST(directory_records, scramble_with_the_key_of_the_setting_and_send_every_byte) {
    dc_init();
    std::uint8_t by_default[16], by_setting[16];
    ::setenv("QV_DIRECTORY_KEY", "@", 1);
    // The same text is scrambled first under the setting and then without it, in one process. The
    // later difference shows that the key is looked up at each call and not kept from the first.
    dirrec_scramble_passwd("@bc", by_setting);
    ::unsetenv("QV_DIRECTORY_KEY");
    dirrec_scramble_passwd("@bc", by_default);
    EXPECT_EQ(by_setting[0], 0);
    // Four bytes cover the three characters and their NUL. Going further would compare random
    // filler, which differs under any key.
    EXPECT_NE(std::memcmp(by_default, by_setting, 4), 0);

    ::setenv("QV_DIRECTORY_KEY", "@", 1);
    inst_dirrec record;
    record.user.account = 1;
    set_field(record.user.password, "@bc");
    owned object;
    ASSERT_EQ(dirrec_write(inst_dir_kind::user, record, dirrec_create, object.handle), 0);
    ::unsetenv("QV_DIRECTORY_KEY");
    std::uint8_t sent[16] = {};
    std::int32_t length = 0;
    ASSERT_EQ(dir_get_bytes(object.handle, attr::password.code, sent, length), 0);
    // The length is that of the whole buffer without its closing zero, 16 - 1 = 15. Had it been
    // measured as a text, the leading zero byte would have made it 0 and nothing of the password
    // would have been sent.
    EXPECT_EQ(length, 15);
    EXPECT_EQ(std::memcmp(sent, by_setting, 4), 0);
}

// For a user who is not local, "a.b.c" is stored as the start "a.b.", which keeps its dot, and the
// end "c". For a local user only the end is stored, so the leading parts are gone for good.
TEST(directory_records, split_a_dotted_name_at_its_last_dot_unless_the_user_is_local) {
    dc_init();
    for (const auto& [local, start, end] : {std::tuple{0, "a.b.", "c"}, {1, "", "c"}}) {
        inst_dirrec record;
        record.user.account = 1;
        record.user.local_user = local;
        record.user.group_flags = dir_group::dotted_name;
        set_field(record.user.dotted_name, "a.b.c");
        owned object;
        ASSERT_EQ(dirrec_write(inst_dir_kind::user, record, dirrec_create, object.handle), 0);
        char text[300] = {};
        // The length goes in as the room in the buffer and comes out as the size of the value. It
        // must be set again before the next dc_get_attr, or that call would be offered only the
        // size of the previous value.
        std::int32_t length = sizeof text;
        const std::string_view expected_start = start;
        EXPECT_EQ(dc_get_attr(object.handle, &attr::dotted_name_start, text, &length),
                  expected_start.empty() ? DC_ERR_NO_ITEM : DC_OK);
        if (!expected_start.empty()) {
            EXPECT_EQ(std::string_view(text, std::size_t(length)), expected_start);
        }
        length = sizeof text;
        ASSERT_EQ(dc_get_attr(object.handle, &attr::dotted_name_end, text, &length), DC_OK);
        EXPECT_EQ(std::string_view(text, std::size_t(length)), end);

        inst_dirrec_header header{};
        inst_dirrec read;
        ASSERT_EQ(dirrec_read(object.handle, &cls::user, header, read), 0);
        // A read joins start and end without adding a dot, "a.b." + "c" = "a.b.c". With no start
        // stored, the end alone is the name.
        EXPECT_EQ(field_text(read.user.dotted_name), local ? "c" : "a.b.c");
    }
}

// A placeholder is an entry whose id begins with 0xFD. The test checks which attributes get one
// for a kind and a set of flags, and that the id really sits in each of them.
TEST(directory_records, stand_in_for_the_link_lists_that_a_modify_leaves_alone) {
    dc_init();
    struct placeholder_case {
        inst_dir_kind kind;
        std::int32_t flags;
        std::vector<std::int32_t> codes;
    };
    // A flag names a list that gets no placeholder. For a container, flags of 0 give both 2 and
    // 85, while dir_link::right takes away 2 and leaves 85.
    for (const auto& [kind, flags, codes] :
         std::vector<placeholder_case>{{inst_dir_kind::cluster, 0, {2}},
                                       {inst_dir_kind::container, 0, {2, 85}},
                                       {inst_dir_kind::container, dir_link::right, {85}},
                                       {inst_dir_kind::profile, dir_link::access, {2, 210, 209}},
                                       {inst_dir_kind::linked_object, 0, {2, 202, 203}}}) {
        owned object;
        dc_create(dirrec_class_of_kind(kind), &object.handle);
        ASSERT_EQ(dirrec_write_placeholders(object.handle, kind, flags), 0);
        EXPECT_EQ(codes_in(object.handle), codes);
        for (std::size_t at = 0; at < codes.size(); ++at) {
            const dc_ident name{0, codes[at]};
            // A member entry holds the id as its value, so it is read with dc_get_attr. In the
            // other attributes the id accompanies the value and has to be fetched with
            // dc_get_attr_id.
            const dc_object_id id = codes[at] == attr::member.code
                                        ? [&] {
                                              dc_object_id bare;
                                              std::int32_t length = sizeof bare;
                                              dc_get_attr(object.handle, &name, &bare, &length);
                                              return bare;
                                          }()
                                        : dc_get_attr_id(object.handle, &name, 0);
            EXPECT_EQ(id.bytes[0], 0xFD) << codes[at];
        }
    }
}

// The directory server takes out of a modify what the placeholders stand for, by that list.
TEST(directory_records, name_the_attributes_of_every_kind_that_placeholders_stand_in_for) {
    dc_init();
    for (const kind_case& each : kind_cases) {
        owned object;
        dc_create(dirrec_class_of_kind(each.kind), &object.handle);
        // Flags of 0 hold back no list, so the object carries every placeholder of its kind. The
        // comparison includes the order, so the writer and dirrec_placeholder_attributes must be
        // changed together.
        ASSERT_EQ(dirrec_write_placeholders(object.handle, each.kind, 0), 0);
        EXPECT_EQ(codes_in(object.handle), dirrec_placeholder_attributes(each.kind))
            << int(each.kind);
    }
    // Kind 6, given as a bare number, still gets the attribute for rights and nothing else.
    EXPECT_EQ(dirrec_placeholder_attributes(inst_dir_kind(6)),
              (std::vector<std::int32_t>{attr::right.code}));
}

// Follows the contract between dirrec_write_links and its source: 1 means an entry was supplied, 0
// means the end, and a negative number is a failure that stops the writing.
TEST(directory_records, add_link_entries_that_the_flags_allow) {
    dc_init();
    owned object;
    dc_create(&cls::container, &object.handle);
    const std::vector<dir_link_entry> entries = {{dir_link::member, id_of(1), 0, ""},
                                                 {dir_link::right, id_of(2), 0x0102, ""}};
    std::size_t next = 0;
    // Hands out the entries one at a time and keeps its place in next, which must be set back
    // before the same source can serve another call.
    const auto source = [&](dir_link_entry& entry) {
        if (next == entries.size())
            return 0;
        entry = entries[next++];
        return 1;
    };
    ASSERT_EQ(dirrec_write_links(object.handle, dir_link::member | dir_link::right, source), 0);
    // The codes come in the order of the entries, the member as 85 and then the right as 2.
    EXPECT_EQ(codes_in(object.handle), (std::vector<std::int32_t>{85, 2}));
    next = 0;
    // The flags now allow members only, so the second entry, a right, is refused with 103 instead
    // of being skipped.
    EXPECT_EQ(dirrec_write_links(object.handle, dir_link::member, source), QV_RC(12, 103));
    next = 1;
    // The source's own number, -3, comes back packed in the status, so the caller can tell its own
    // failure from one of the writer's.
    EXPECT_EQ(
        dirrec_write_links(object.handle, dir_link::right, [](dir_link_entry&) { return -3; }),
        QV_RC(7, -3));
    int count = 0;
    // A long run of valid member entries ends in the bare status 107, not in one packed with QV_RC
    // as in the two cases above.
    EXPECT_EQ(dirrec_write_links(object.handle, dir_link::member,
                                 [&](dir_link_entry& entry) {
                                     entry = {dir_link::member, {}, 0, ""};
                                     // The limit of 200 keeps the source finite, so a writer that
                                     // never refused would make the test fail and not hang.
                                     return count++ < 200 ? 1 : 0;
                                 }),
              107U);
}

TEST(directory_records, cut_what_does_not_fit_and_refuse_what_is_no_directory_object) {
    dc_init();
    // Items written past the catalogue's limits, as a careless server might send them.
    const std::string long_initials(300, 'I');
    byte_vector items = from_hex("00 07 00 47 09 00 01");  // account 1
    // Builds a text item by hand, with its length and code high byte first. For the 300 initials
    // the length is 300 + 5 = 305, or 0x0131, so the head starts with 01 31.
    const auto add_text = [&](std::uint16_t code, std::string_view text) {
        const byte_vector head =
            from_hex(format("%02x %02x %02x %02x 03", unsigned(text.size() + 5) >> 8,
                            unsigned(text.size() + 5) & 0xFF, code >> 8, code & 0xFF));
        append(items, head);
        append(items, text_bytes(text));
    };
    add_text(std::uint16_t(attr::initials.code), long_initials);
    add_text(std::uint16_t(attr::user_name.code), std::string(100, 'U'));
    dc_obj_handle object = test::object_of(95, items);
    inst_dirrec_header header{};
    inst_dirrec read;
    ASSERT_EQ(dirrec_read(object, &cls::user, header, read), 0);
    // The initials are cut to 5 characters and the user name to 20, while the read as a whole
    // still succeeds. Overlong values are thus no error to a reader.
    EXPECT_EQ(field_text(read.user.initials), "IIIII");
    EXPECT_EQ(field_text(read.user.user_name), std::string(20, 'U'));
    // The same object, read a moment ago as a user, is refused when the type passed in is
    // cls::command.
    EXPECT_EQ(dirrec_read(object, &cls::command, header, read), QV_RC(12, 101));
    dc_drop(&object);
}

TEST(directory_ids, are_reserved_by_their_bytes_whatever_their_version_word) {
    // One row for a reserved id: the function that sets it, the one that recognises it, and the
    // byte that fills it.
    struct reserved {
        void (*set)(dir_object_id&);
        bool (*is)(const dir_object_id&);
        std::uint8_t byte;
    };
    const reserved ids[] = {{dir_set_locals_id, dir_is_locals_id, 0xFF},
                            {dir_set_none_id, dir_is_none_id, 0xFE},
                            {dir_set_placeholder_id, dir_is_placeholder_id, 0xFD}};
    for (const reserved& each : ids) {
        SCOPED_TRACE(int(each.byte));
        dir_object_id id = dc_null_id();
        each.set(id);
        EXPECT_EQ(id.length, DC_ID_SIZE);
        EXPECT_TRUE(std::ranges::all_of(id.bytes, [&](std::uint8_t b) { return b == each.byte; }));
        // Asks all three recognisers about each id, and exactly the one from its own row may say
        // yes. Comparing addresses works because both references point into the same array.
        for (const reserved& other : ids)
            EXPECT_EQ(other.is(id), &other == &each) << int(other.byte);
        // Bytes 6 and 7 are the version word and are left out of the recognition. Byte 8 lies just
        // behind it, so changing that one must make the id an ordinary one.
        id.bytes[6] = id.bytes[7] = 1;
        EXPECT_TRUE(each.is(id));
        id.bytes[8] = 0;
        EXPECT_FALSE(each.is(id));
        each.set(id);
        // The bytes are right again here, but an id that is one byte short is not accepted as
        // reserved.
        id.length = DC_ID_SIZE - 1;
        EXPECT_FALSE(each.is(id));
    }
}

// Criteria that nothing in the installer sends: local users, and the members of a container.
TEST(directory_criteria, ask_for_local_users_and_for_the_children_of_a_container) {
    dc_init();
    owned users;
    ASSERT_EQ(dir_make_local_users_criterion(users.handle), 0U);
    EXPECT_EQ(dc_obj_get_mode(users.handle), DC_MODE_SELECT);
    EXPECT_EQ(dc_obj_type_of_h(users.handle)->code, cls::user.code);
    // Two items: attribute 0x68, which is 104, with the value 1, and then attribute 1 with the
    // operator 2 for equal.
    EXPECT_EQ(items_of(users.handle), from_hex("00 07 00 68 09 00 01 00 07 00 01 09 00 02"));

    owned children;
    ASSERT_EQ(dir_make_children_criterion(children.handle, id_of(3)), 0U);
    EXPECT_EQ(dc_obj_get_mode(children.handle), DC_MODE_SELECT);
    EXPECT_EQ(dc_obj_type_of_h(children.handle)->code, cls::container.code);
    // The operator follows the value it applies to, so the member attribute comes first and
    // attribute 1 after it.
    EXPECT_EQ(codes_in(children.handle), (std::vector<std::int32_t>{attr::member.code, 1}));
    dc_object_id parent = dc_null_id();
    std::int32_t length = sizeof parent;
    ASSERT_EQ(dc_get_attr(children.handle, &attr::member, &parent, &length), DC_OK);
    EXPECT_EQ(dc_id_compare(parent, id_of(3)), DC_ID_EQUAL);
    std::uint32_t operator_code = 0;
    ASSERT_EQ(dir_get_number(children.handle, DC_SELECT_ATTRIBUTE, operator_code), 0);
    EXPECT_EQ(operator_code, std::uint32_t(DC_SELECT_EQUAL));
}

TEST(directory_records, read_a_reference_result_with_its_id_and_name) {
    dc_init();
    inst_dirrec record;
    set_field(record.reference.description, "points on");
    record.reference.referenced = id_of(8);
    owned object;
    // Writing the record alone gives the object neither a name nor an id. Both are added by hand
    // below so that it looks like a result of the server.
    ASSERT_EQ(dirrec_write(inst_dir_kind::reference, record, dirrec_create, object.handle), 0);
    ASSERT_EQ(dir_put_text(object.handle, attr::name.code, "REF"), 0);
    ASSERT_EQ(dc_put_id(object.handle, id_of(2)), DC_OK);

    inst_dirrec read;
    dir_object_id id = dc_null_id();
    // Starts with a text in it, so a read that left the name untouched would fail the last check.
    char name[65] = "old";
    ASSERT_EQ(dir_read_kind2_result(object.handle, read, id, name), 0U);
    EXPECT_EQ(field_text(read.reference.description), "points on");
    EXPECT_EQ(dc_id_compare(read.reference.referenced, id_of(8)), DC_ID_EQUAL);
    EXPECT_EQ(dc_id_compare(id, id_of(2)), DC_ID_EQUAL);
    EXPECT_EQ(field_text(name), "REF");
}

// The criterion on account 71 goes out although the search never sets it. The user name item has
// the length 5 + 9 = 14, or 0x0e.
TEST(directory_criteria, give_a_user_search_its_golden_form) {
    dc_init();
    inst_dirrec_search criteria;
    criteria.kind = inst_dir_kind::user;
    set_field(criteria.user.user_name, "QV_DIRMAN");
    criteria.user.local_user = 1;
    owned object;
    ASSERT_EQ(dirrec_write_criteria(object.handle, criteria), 0);
    EXPECT_EQ(dc_obj_get_mode(object.handle), DC_MODE_SELECT);
    // Each value, then its operator as attribute 1: 71 = 0 always; 72 equal; 104 equal.
    EXPECT_EQ(items_of(object.handle), from_hex("00 07 00 47 09 00 00"
                                                "00 07 00 01 09 00 02"
                                                "00 0e 00 48 03 'QV_DIRMAN'"
                                                "00 07 00 01 09 00 02"
                                                "00 07 00 68 09 00 01"
                                                "00 07 00 01 09 00 02"));
}

// A trailing star is taken off and turned into operator 5, so "SERV*" asks for the prefix SERV,
// while "SERV" alone gets operator 2. A lone "*" adds no name item, which for a user leaves just
// the account criterion.
TEST(directory_criteria, ask_for_names_whole_by_prefix_or_not_at_all) {
    dc_init();
    struct name_case {
        inst_dir_kind kind;
        const char* name;
        const char* items;
    };
    for (const auto& [kind, name, items] : std::vector<name_case>{
             {inst_dir_kind::server, "*", ""},
             {inst_dir_kind::server, "", ""},
             {inst_dir_kind::server, "SERV*", "00 09 00 16 03 'SERV' 00 07 00 01 09 00 05"},
             {inst_dir_kind::server, "SERV", "00 09 00 16 03 'SERV' 00 07 00 01 09 00 02"},
             {inst_dir_kind::user, "*", "00 07 00 47 09 00 00 00 07 00 01 09 00 02"}}) {
        inst_dirrec_search criteria;
        criteria.kind = kind;
        set_field(criteria.name, name);
        owned object;
        ASSERT_EQ(dirrec_write_criteria(object.handle, criteria), 0);
        EXPECT_EQ(items_of(object.handle), from_hex(items)) << name;
    }
}

// The criteria of the other kinds: 16-bit types always, zeros and null ids never, and an id
// reference as an empty value that carries the id.
TEST(directory_criteria, ask_for_each_kind_what_it_has) {
    dc_init();
    struct kind_criteria {
        inst_dir_kind kind;
        void (*fill)(inst_dirrec_search&);
        std::vector<std::int32_t> codes;
        // The operator of the last criterion, or 0 for a kind that sends no criteria at all.
        std::uint32_t last_operator;
    };
    const std::vector<kind_criteria> cases = {
        {inst_dir_kind::container, [](inst_dirrec_search&) {}, {106, 1}, 2},
        {inst_dir_kind::reference, [](inst_dirrec_search&) {}, {}, 0},
        {inst_dir_kind::cluster,
         [](inst_dirrec_search& c) { c.cluster.value_126 = 9; },
         {126, 1},
         2},
        {inst_dir_kind::typed_reference,
         [](inst_dirrec_search& c) { c.typed_reference.referenced = id_of(9); },
         {155, 1, 86, 1},
         2},
        {inst_dir_kind::linked_object,
         [](inst_dirrec_search& c) { c.linked_object.id_205 = id_of(5); },
         {205, 1},
         5},
        {inst_dir_kind::profile,
         [](inst_dirrec_search& c) { set_field(c.profile.secret, "S*"); },
         {212, 1},
         5},
        {inst_dir_kind::addressee, [](inst_dirrec_search&) {}, {}, 0},
    };
    for (const kind_criteria& each : cases) {
        SCOPED_TRACE(int(each.kind));
        inst_dirrec_search criteria;
        criteria.kind = each.kind;
        each.fill(criteria);
        owned object;
        ASSERT_EQ(dirrec_write_criteria(object.handle, criteria), 0);
        // Each item is its length (head included), its attribute, its type and its value.
        const auto items = items_of(object.handle);
        std::vector<std::int32_t> codes;
        std::uint32_t last_operator = 0;
        // Steps from item to item by the length in each head, which includes the head itself. It
        // stops when fewer than five bytes are left or a length is 0, since a zero length would
        // never move it forward.
        for (std::size_t at = 0; at + 5 <= items.size() && items[at] << 8 | items[at + 1];
             at += std::size_t(items[at] << 8 | items[at + 1])) {
            codes.push_back(items[at + 2] << 8 | items[at + 3]);
            // Attribute 1 holds an operator, two bytes behind the five-byte head. The item 00 07
            // 00 01 09 00 05 gives 0 << 8 | 5 = 5.
            if (codes.back() == 1)
                last_operator = items[at + 5] << 8 | items[at + 6];
        }
        EXPECT_EQ(codes, each.codes);
        EXPECT_EQ(last_operator, each.last_operator);
        // Without this, codes[0] would be read from an empty list for the kinds that ask for
        // nothing.
        if (each.codes.empty())
            continue;
        std::uint8_t value[4] = {};
        std::int32_t length = 0;
        dc_object_id suffix = dc_null_id();
        ASSERT_EQ(dir_get_bytes(object.handle, each.codes[0], value, length, &suffix), 0);
        if (each.kind == inst_dir_kind::linked_object) {
            EXPECT_EQ(length, 0);
            EXPECT_NE(dc_id_compare(suffix, id_of(5)), DC_ID_DIFFERENT);
        }
    }
}

// Only the year changes between the two writes. At 0 the other parts of the date are ignored and
// nothing is asked, while 26 produces attribute 68 and its operator.
TEST(directory_criteria, ask_for_a_date_only_when_it_has_a_year) {
    dc_init();
    inst_dirrec_search criteria;
    criteria.kind = inst_dir_kind::server;
    criteria.date.date = {20, 0, 1, 1};
    owned without;
    ASSERT_EQ(dirrec_write_criteria(without.handle, criteria), 0);
    EXPECT_TRUE(items_of(without.handle).empty());
    criteria.date.date.year = 26;
    owned with;
    ASSERT_EQ(dirrec_write_criteria(with.handle, criteria), 0);
    EXPECT_EQ(codes_in(with.handle), (std::vector<std::int32_t>{68, 1}));
}

}  // namespace
}  // namespace qv::installer
