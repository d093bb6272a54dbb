// Result sets of the three types, against std::set, and named sets with their backups.
#include <map>
#include <random>
#include <type_traits>

#include "dc/store/store_fixture.h"
#include "support/process.h"

namespace qv::test {
namespace {

// The number is copied in host byte order, so on a little-endian host its low byte lands in byte 2
// of the id and the next one in byte 3. member(0x203) has 0x03 in byte 2 and 0x02 in byte 3.
// Numbers that agree in everything above their low byte therefore differ in byte 2 alone, and the
// bitmap tests below rely on that.
dc_object_id member(std::uint32_t number, int length = DC_ID_LOCAL_LENGTH) {
    dc_object_id id{length};
    id.bytes[1] = 17;
    std::memcpy(id.bytes + 2, &number, sizeof number);
    return id;
}

using model = std::map<std::string, std::uint32_t>;  // member text and value

// The value is part of the key, so one id with values 10 and 11 gives two entries in a model, as
// it gives two members in a keyed value set.
std::string keyed(const dc_object_id& id, std::uint32_t value) {
    return id_text(id) + "/" + std::to_string(value);
}

// A keyed value set's members are pairs.
model contents(dc_set_handle set, bool pairs) {
    // The callback is passed as a plain function pointer and can capture nothing, so the map being
    // filled and the choice of key travel together through the user pointer.
    struct walk {
        model found;
        bool pairs;
    } w{{}, pairs};
    dc_set_inspect(
        set,
        [](int32_t length, uint32_t word0, uint32_t word1, uint32_t word2, uint32_t word3,
           uint32_t* value, void* user) {
            const dc_object_id id = objid::id_of_words(length, {word0, word1, word2, word3});
            auto& into = *static_cast<walk*>(user);
            into.found[into.pairs ? keyed(id, *value) : id_text(id)] = *value;
            // Zero lets the walk go on to the next member.
            return 0;
        },
        &w);
    return w.found;
}

struct sets : testing::Test {
    void SetUp() override { dc_init(); }
};

TEST_F(sets, algebra_agrees_with_std_set_for_each_type) {
    // The fixed seed makes a failing round come back with the same numbers when the test is run
    // again.
    std::mt19937 random(7);
    for (const dc_set_type type : {DC_SET_BITMAP, DC_SET_VALUES, DC_SET_KEYED_VALUES}) {
        for (int round = 0; round < 6; ++round) {
            dc_set_handle a = 0, b = 0;
            ASSERT_EQ(dc_set_create(&a, type), DC_OK);
            ASSERT_EQ(dc_set_create(&b, type), DC_OK);
            model in_a, in_b;
            // Numbers that share bitmap records, and some far apart.
            const auto fill = [&](dc_set_handle set, model& m, std::uint32_t value) {
                for (int n = 0; n < 300; ++n) {
                    // Both sets draw from the same 2100 numbers, so they overlap and one set also
                    // meets duplicates. The first term spans the three records 0-255, 256-511 and
                    // 512-699, and the second moves them by 0, 65536 or 131072, which changes a
                    // higher byte of the id.
                    const std::uint32_t number = random() % 700 + (random() % 3) * 65536;
                    const dc_object_id id = member(number);
                    // A bitmap keeps no value, so its model has to expect 0. In the other types a
                    // holds 10 or 11 and b holds 20 or 21, which shows whose value survived an
                    // operation. For keyed values it also means that no pair of a equals one of b,
                    // so their intersection is empty and subtraction takes nothing away.
                    const std::uint32_t v = type == DC_SET_BITMAP ? 0 : value + random() % 2;
                    const std::string key =
                        type == DC_SET_KEYED_VALUES ? keyed(id, v) : id_text(id);
                    // Starting at -1 makes the check fail if the insert never writes its answer.
                    int existed = -1;
                    ASSERT_EQ(dc_set_item_insert(set, id, v, &existed), DC_OK);
                    EXPECT_EQ(existed, int(m.count(key))) << key;
                    // emplace leaves an existing entry alone, so the model expects the first value
                    // to stay: inserting an id with 10 and then with 11 in a value set must still
                    // read 10.
                    m.emplace(key, v);
                }
            };
            fill(a, in_a, 10);
            fill(b, in_b, 20);
            const auto as_model = [&](dc_set_handle set) {
                return contents(set, type == DC_SET_KEYED_VALUES);
            };
            ASSERT_EQ(as_model(a), in_a);

            dc_set_handle joined = 0, subtracted = 0, intersected = 0;
            // Join, subtract and intersect change their first set in place, so each one works on
            // its own copy of a.
            ASSERT_EQ(dc_set_copy(a, &joined), DC_OK);
            ASSERT_EQ(dc_set_copy(a, &subtracted), DC_OK);
            ASSERT_EQ(dc_set_copy(a, &intersected), DC_OK);
            ASSERT_EQ(dc_set_join(joined, b), DC_OK);
            ASSERT_EQ(dc_set_subtract(subtracted, b), DC_OK);
            ASSERT_EQ(dc_set_intersect(intersected, b), DC_OK);

            model expect_join = in_a, expect_subtract, expect_intersect;
            expect_join.insert(in_b.begin(), in_b.end());  // the target's values stay
            // Each member of a goes to exactly one of the two results, with the value it had in a,
            // whatever value b holds for the same key.
            for (const auto& [key, v] : in_a)
                (in_b.count(key) ? expect_intersect : expect_subtract)[key] = v;
            EXPECT_EQ(as_model(joined), expect_join);
            EXPECT_EQ(as_model(subtracted), expect_subtract);
            EXPECT_EQ(as_model(intersected), expect_intersect);
            // The second operand must come through all three operations unchanged.
            EXPECT_EQ(as_model(b), in_b);

            // The count is checked on its own because the map in contents would hide a member that
            // was walked twice.
            int32_t count = 0;
            ASSERT_EQ(dc_set_item_count(joined, &count), DC_OK);
            EXPECT_EQ(count, int32_t(expect_join.size()));

            for (dc_set_handle* set : {&a, &b, &joined, &subtracted, &intersected})
                ASSERT_EQ(dc_set_delete(set), DC_OK);
            // A slot left behind by a copy or an operation shows up here, in the round that lost
            // it.
            EXPECT_EQ(dc_set_used_slots(), 0);
        }
    }
}

TEST_F(sets, a_bitmap_record_holds_the_ids_that_differ_in_byte_2) {
    dc_set_handle set = 0;
    ASSERT_EQ(dc_set_create(&set, DC_SET_BITMAP), DC_OK);
    // The numbers go in out of order and fall in three records: 0x1FF in record 1, 0x203 and 0x205
    // in record 2, 0x300 in record 3. The walk must give 0x1FF before 0x203, although its byte 2,
    // 0xFF, is the larger one.
    for (const std::uint32_t number : {0x205u, 0x203u, 0x1FFu, 0x300u})
        ASSERT_EQ(dc_set_item_insert(set, member(number), 0, nullptr), DC_OK);
    std::vector<std::string> walked;
    // The null id starts the walk. Each call replaces id with the member that follows it, and an
    // id of length 0 marks the end.
    dc_object_id id = dc_null_id();
    for (;;) {
        ASSERT_EQ(dc_set_get_next(set, &id, nullptr), DC_OK);
        if (id.length == 0)
            break;
        walked.push_back(id_text(id));
    }
    // Key order, which is that of the bytes after byte 2, then byte 2.
    EXPECT_EQ(walked, (std::vector<std::string>{id_text(member(0x1FF)), id_text(member(0x203)),
                                                id_text(member(0x205)), id_text(member(0x300))}));
    EXPECT_EQ(dc_set_item_test(set, member(0x203), nullptr), 1);
    // 0x204 lies in the same record as 0x203 and 0x205, so finding the record is not enough: its
    // own bit must be looked at, here and in the removal that follows.
    EXPECT_EQ(dc_set_item_test(set, member(0x204), nullptr), 0);
    EXPECT_EQ(dc_set_item_remove(set, member(0x204), 0), DC_ERR_NO_OBJECT);
    ASSERT_EQ(dc_set_item_remove(set, member(0x203), 0), DC_OK);
    // This takes the last member out of record 2, leaving 0x1FF and 0x300 to be counted.
    ASSERT_EQ(dc_set_item_remove(set, member(0x205), 0), DC_OK);
    int32_t count = 0;
    ASSERT_EQ(dc_set_item_count(set, &count), DC_OK);
    EXPECT_EQ(count, 2);
    dc_set_delete(&set);
}

TEST_F(sets, sixteen_sets_at_most_and_counts_stop_at_32767) {
    std::vector<dc_set_handle> all(16);
    for (dc_set_handle& set : all)
        ASSERT_EQ(dc_set_create(&set, DC_SET_VALUES), DC_OK);
    dc_set_handle extra = 0;
    EXPECT_EQ(dc_set_create(&extra, DC_SET_VALUES), DC_ERR_INTERNAL);
    for (std::uint32_t n = 1; n <= 40000; ++n)
        ASSERT_EQ(dc_set_item_insert(all[3], member(n), n, nullptr), DC_OK);
    // The members come from the databases, and so are for the owner alone.
    EXPECT_EQ(std::filesystem::status(this_machine().host("C:\\tq")).permissions(),
              std::filesystem::perms(0700));
    // All 40000 members are stored and the reported count alone stops at the maximum, which is why
    // member 39999 must still be found with its value.
    int32_t count = 0;
    ASSERT_EQ(dc_set_item_count(all[3], &count), DC_OK);
    EXPECT_EQ(count, DC_SET_MAX_COUNT);
    uint32_t value = 0;
    EXPECT_EQ(dc_set_item_test(all[3], member(39999), &value), 1);
    EXPECT_EQ(value, 39999u);

    // A set that took another's place keeps its files apart from a new one's.
    ASSERT_EQ(dc_set_move(&all[3], all[4]), DC_OK);
    // The move clears the source handle and frees a place. Without that, the create below would be
    // refused as the seventeenth set.
    EXPECT_EQ(all[3], 0);
    ASSERT_EQ(dc_set_create(&all[3], DC_SET_VALUES), DC_OK);
    for (std::uint32_t n = 1; n <= 40000; ++n)
        ASSERT_EQ(dc_set_item_insert(all[3], member(n + 50000), 1, nullptr), DC_OK);
    // The new set holds 50001 to 90000, which shares nothing with the 1 to 40000 moved into
    // all[4]. If the two sets shared files, 39999 could be lost or 89999 could appear here.
    EXPECT_EQ(dc_set_item_test(all[4], member(39999), &value), 1);
    EXPECT_EQ(dc_set_item_test(all[4], member(89999), &value), 0);
    for (dc_set_handle& set : all)
        ASSERT_EQ(dc_set_delete(&set), DC_OK);
    // Once the last set is deleted, no file of a temporary set may be left in the folder.
    EXPECT_TRUE(this_machine().list("C:\\tq").empty());
}

TEST_F(sets, a_sized_set_is_refused_figures_that_do_not_fit_and_empties_whole) {
    dc_set_handle set = 0;
    // Later checks compare with this figure, so the test does not depend on starting with no sets
    // in use.
    const int32_t used = dc_set_used_slots();
    for (const auto& [most, expected] : {std::pair(-1, 10), std::pair(1000, -4)}) {
        int32_t memory = 0;
        EXPECT_EQ(dc_set_create_sized(&set, DC_SET_VALUES, most, expected, &memory),
                  DC_ERR_PARAMETER)
            << most << " " << expected;
    }
    // A refused create must leave the handle at 0 and take no slot.
    EXPECT_EQ(std::pair(set, dc_set_used_slots()), std::pair(0, used));

    for (const dc_set_type type : {DC_SET_BITMAP, DC_SET_VALUES, DC_SET_KEYED_VALUES}) {
        int32_t memory = 20000;
        ASSERT_EQ(dc_set_create_sized(&set, type, 50000, 1000, &memory), DC_OK) << type;
        // Numbers 0 to 599 fill three bitmap records, so a clear that empties just the first one
        // would be noticed.
        for (std::uint32_t n = 0; n < 600; ++n)
            ASSERT_EQ(dc_set_item_insert(set, member(n), 0, nullptr), DC_OK);
        ASSERT_EQ(dc_set_clear(set), DC_OK);
        int32_t count = -1;
        ASSERT_EQ(dc_set_item_count(set, &count), DC_OK);
        EXPECT_EQ(count, 0) << type;
        // Member 7 was in the set before the clear. An answer of 0 shows that it was really
        // removed, and that the set can still be used.
        int existed = -1;
        ASSERT_EQ(dc_set_item_insert(set, member(7), 0, &existed), DC_OK);
        EXPECT_EQ(members_of(set), std::set{id_text(member(7))});
        EXPECT_EQ(existed, 0);
        ASSERT_EQ(dc_set_delete(&set), DC_OK);
    }
    // These are the handle of no set, one past the sixteen places, and one for a place not in use
    // now that the loop has deleted its sets.
    for (const dc_set_handle bad : {0, 17, used + 1})
        EXPECT_EQ(dc_set_clear(bad), DC_ERR_PARAMETER) << bad;
}

// Keeps the even members of the first bitmap record, drops the second, and leaves the rest as
// they are.
int filter_calls = 0;
// Byte 3 of the key tells the records of these members apart. Returning 0 makes the filter take up
// the change, either a rewritten buffer or a length of 0 that drops the record, while 1 leaves the
// record as it was.
int keep_even_of_the_first(const void* key, uint32_t, void* buffer, uint32_t, uint32_t* length) {
    ++filter_calls;
    const std::uint8_t record = static_cast<const std::uint8_t*>(key)[3];
    if (record == 1)
        *length = 0;
    if (record != 0)
        return record == 1 ? 0 : 1;
    // A record is 256 bits, one for each value of byte 2. They are copied into words and back
    // because a void pointer promises no alignment.
    std::uint32_t words[8];
    std::memcpy(words, buffer, sizeof words);
    // The mask keeps bits 0, 2, 4 and so on of each word. Member 2 is bit 2, or 0x4, and stays;
    // member 3 is bit 3, or 0x8, and goes.
    for (std::uint32_t& word : words)
        word &= 0x55555555;
    std::memcpy(buffer, words, sizeof words);
    return 0;
}

TEST_F(sets, a_filter_rewrites_or_drops_each_bitmap_record) {
    dc_set_handle bitmaps = 0, values = 0;
    ASSERT_EQ(dc_set_create(&bitmaps, DC_SET_BITMAP), DC_OK);
    ASSERT_EQ(dc_set_create(&values, DC_SET_VALUES), DC_OK);
    ASSERT_EQ(dc_set_filter(bitmaps, keep_even_of_the_first), DC_OK);
    // An empty set has no records, so the filter succeeds without calling back.
    EXPECT_EQ(filter_calls, 0);

    std::set<std::string> kept;
    for (std::uint32_t n = 0; n < 600; ++n) {
        ASSERT_EQ(dc_set_item_insert(bitmaps, member(n), 0, nullptr), DC_OK);
        ASSERT_EQ(dc_set_item_insert(values, member(n), 0, nullptr), DC_OK);
        // This leaves the 128 even numbers below 256, nothing from 256 to 511, and all 88 from 512
        // to 599.
        if (n >= 512 || (n < 256 && n % 2 == 0))
            kept.insert(id_text(member(n)));
    }
    ASSERT_EQ(dc_set_filter(bitmaps, keep_even_of_the_first), DC_OK);
    // One call for each record, not for each member: 600 members make three records.
    EXPECT_EQ(filter_calls, 3);
    EXPECT_EQ(members_of(bitmaps), kept);
    filter_calls = 0;
    for (const dc_set_handle refused : {values, dc_set_handle(0), dc_set_handle(17)})
        EXPECT_EQ(dc_set_filter(refused, keep_even_of_the_first), DC_ERR_PARAMETER) << refused;
    // A refused handle must be turned away before the callback runs.
    EXPECT_EQ(filter_calls, 0);
    dc_set_delete(&bitmaps);
    dc_set_delete(&values);
}

// What a server written in C against the header gets: the id in five words, and the value.
static_assert(std::is_same_v<dc_set_inspect_fn, int (*)(int32_t, uint32_t, uint32_t, uint32_t,
                                                        uint32_t, uint32_t*, void*)>);

TEST_F(sets, an_inspection_gives_the_length_the_id_bytes_in_four_words_and_the_value) {
    const std::uint8_t bytes[DC_ID_SIZE] = {0x00, 0x11, 0x01, 0x02, 0x03, 0x04, 0x00, 0x05,
                                            0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x00};
    dc_object_id id{15};
    std::memcpy(id.bytes, bytes, sizeof bytes);
    using seen = std::vector<std::uint32_t>;
    // 77 is inserted into each type, but a bitmap has nowhere to keep it and reports 0.
    for (const auto& [type, value] :
         {std::pair{DC_SET_BITMAP, 0u}, {DC_SET_VALUES, 77u}, {DC_SET_KEYED_VALUES, 77u}}) {
        dc_set_handle set = 0;
        ASSERT_EQ(dc_set_create(&set, type), DC_OK);
        ASSERT_EQ(dc_set_item_insert(set, id, 77, nullptr), DC_OK);
        seen got;
        ASSERT_EQ(dc_set_inspect(
                      set,
                      [](int32_t length, uint32_t word0, uint32_t word1, uint32_t word2,
                         uint32_t word3, uint32_t* member_value, void* user) {
                          *static_cast<seen*>(user) = {
                              std::uint32_t(length), word0, word1, word2, word3, *member_value};
                          return 0;
                      },
                      &got),
                  DC_OK);
        // The words are little-endian: bytes 00 11 01 02 become 0x02011100. The id is 15 bytes
        // long, so the top byte of the last word is the zero that follows it.
        EXPECT_EQ(got, (seen{15, 0x02011100, 0x05000403, 0x0a090807, 0x000d0c0b, value})) << type;
        dc_set_delete(&set);
    }
}

TEST_F(sets, an_inspection_refuses_to_walk_or_change_its_own_set) {
    dc_set_handle set = 0;
    ASSERT_EQ(dc_set_create(&set, DC_SET_BITMAP), DC_OK);
    ASSERT_EQ(dc_set_item_insert(set, member(1), 0, nullptr), DC_OK);
    // These are static so that the callback, which can capture nothing, reaches them without the
    // user pointer.
    static dc_set_handle inspected;
    static dc_error nested, changed;
    inspected = set;
    ASSERT_EQ(dc_set_inspect(
                  set,
                  [](int32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t*, void*) {
                      // The null callback is never reached, because the refusal comes before a
                      // member is walked.
                      nested = dc_set_inspect(inspected, nullptr, nullptr);
                      changed = dc_set_item_insert(inspected, member(2), 0, nullptr);
                      return 0;
                  },
                  nullptr),
              DC_OK);
    EXPECT_EQ(nested, DC_SET_ERR_INSPECTED);
    EXPECT_EQ(changed, DC_SET_ERR_INSPECTED);
    dc_set_delete(&set);
}

// Handles that an operation cannot use leave every set as it was.
TEST_F(sets, refuse_handles_of_no_set_or_of_another_type) {
    dc_set_handle bitmaps = 0, values = 0;
    ASSERT_EQ(dc_set_create(&bitmaps, DC_SET_BITMAP), DC_OK);
    ASSERT_EQ(dc_set_create(&values, DC_SET_VALUES), DC_OK);
    ASSERT_EQ(dc_set_item_insert(bitmaps, member(1), 0, nullptr), DC_OK);
    ASSERT_EQ(dc_set_item_insert(values, member(2), 5, nullptr), DC_OK);
    // Two sets are open and handles are given out in order, so the one after values belongs to no
    // set.
    const dc_set_handle free_slot = values + 1;
    const std::uint32_t bits[8] = {1};
    // The calls run while the array is being filled, before any answer is compared. The checks
    // after the loop therefore see the sets as the whole series of refusals left them.
    const struct {
        const char* what;
        dc_error answer, expected;
    } rows[] = {
        {"join of another type", dc_set_join(bitmaps, values), DC_ERR_PARAMETER},
        {"subtract of another type", dc_set_subtract(values, bitmaps), DC_ERR_PARAMETER},
        {"intersect of another type", dc_set_intersect(bitmaps, values), DC_ERR_PARAMETER},
        {"join into no set", dc_set_join(free_slot, bitmaps), DC_ERR_PARAMETER},
        {"insert into no set", dc_set_item_insert(0, member(3), 0, nullptr), DC_ERR_PARAMETER},
        {"remove from no set", dc_set_item_remove(17, member(1), 0), DC_ERR_PARAMETER},
        {"count of no set",
         [&] {
             int32_t count = 0;
             return dc_set_item_count(free_slot, &count);
         }(),
         DC_ERR_PARAMETER},
        {"merge into no set", dc_set_merge_bitmap(free_slot, member(1), bits, sizeof bits),
         DC_SET_ERR_BAD_SET},
        {"select from no set", dc_set_select_bits(bitmaps, free_slot, member(1), bits, sizeof bits),
         DC_SET_ERR_BAD_SET},
        {"named close of a temporary set",
         dc_set_close_named("C:/queue/", "b.dat", "b.seg", &values), DC_ERR_PARAMETER},
        {"named open of no files",
         [&] {
             dc_set_handle named = 0;
             int32_t memory = 0;
             return dc_set_open_named("C:/nowhere/", "n.dat", "n.seg", "n.bdat", "n.bseg", 9,
                                      &named, DC_SET_VALUES, &memory);
         }(),
         DC_SET_ERR_MISSING},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.answer, row.expected) << row.what;
    EXPECT_EQ(contents(bitmaps, false), (model{{id_text(member(1)), 0}}));
    EXPECT_EQ(contents(values, false), (model{{id_text(member(2)), 5}}));
    // The failed open of a named set must not have kept a slot.
    EXPECT_EQ(dc_set_used_slots(), 2);
    dc_set_delete(&bitmaps);
    dc_set_delete(&values);
}

constexpr const char* directory = "C:/queue/named/";

// The first pair of names is the set's own files and the second its backup. Closing the set takes
// the backup pair again, so both calls have to agree on them.
dc_error open_named(dc_set_handle* set) {
    int32_t memory = 0;
    return dc_set_open_or_create_named(directory, "q.dat", "q.seg", "q.bdat", "q.bseg", 7, set,
                                       DC_SET_VALUES, &memory);
}

TEST_F(sets, a_named_set_outlives_its_process_and_a_damaged_one_comes_back_from_its_backup) {
    dc_set_handle set = 0;
    ASSERT_EQ(open_named(&set), DC_OK);
    for (std::uint32_t n = 1; n <= 500; ++n)
        ASSERT_EQ(dc_set_item_insert(set, member(n), n, nullptr), DC_OK);
    // A named set is ended by closing it. The refused delete must leave the handle usable, since
    // the close below still needs it.
    EXPECT_EQ(dc_set_delete(&set), DC_ERR_PARAMETER);
    ASSERT_EQ(dc_set_close_named(directory, "q.bdat", "q.bseg", &set), DC_OK);
    EXPECT_EQ(set, 0);
    // The folders made for it, and its files, are for the owner alone, as the databases are.
    namespace fs = std::filesystem;
    const fs::path queue = this_machine().host("C:\\queue");
    EXPECT_EQ(fs::status(queue).permissions(), fs::perms(0700));
    // The iterator does not visit the folder it starts from, which is why queue is checked
    // separately above.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(queue))
        EXPECT_EQ(entry.status().permissions(), fs::perms(entry.is_directory() ? 0700 : 0600))
            << entry.path();

    // Another process finds it, and one that opens it meanwhile is turned away.
    process other([] {
        dc_init();
        dc_set_handle named = 0;
        EXPECT_EQ(open_named(&named), DC_OK);
        int32_t count = 0;
        EXPECT_EQ(dc_set_item_count(named, &count), DC_OK);
        EXPECT_EQ(count, 500);
        // The child reports that the set is open and then waits, holding it open while the parent
        // tries to open it too.
        tell_parent("open");
        hear_parent();
        EXPECT_EQ(dc_set_close_named(directory, "q.bdat", "q.bseg", &named), DC_OK);
    });
    ASSERT_EQ(other.receive(), "open");
    EXPECT_EQ(open_named(&set), DC_SET_ERR_IN_USE);
    other.send("go");
    // The child must have closed the set and ended before its file is overwritten and the set is
    // opened again here.
    ASSERT_EQ(other.wait(), 0);

    // The whole content of q.dat is replaced, so member 250 and its value can no longer be read
    // from there.
    const std::string damaged(4096, 'x');
    this_machine().write("C:\\queue\\named\\q.dat", damaged);
    ASSERT_EQ(open_named(&set), DC_OK);
    uint32_t value = 0;
    EXPECT_EQ(dc_set_item_test(set, member(250), &value), 1);
    EXPECT_EQ(value, 250u);
    ASSERT_EQ(dc_set_close_named(directory, "q.bdat", "q.bseg", &set), DC_OK);
}

}  // namespace
}  // namespace qv::test
