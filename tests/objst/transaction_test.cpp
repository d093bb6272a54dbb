/*
 * Drives the store through whole transactions and checks the codes it returns, the objects a later
 * fetch finds and the bytes on the disk. An object is begun, gets its segments through
 * finish_object or append, and counts only once the transaction commits. Tests about other openers
 * mostly run them in processes and fix the order by messages, so that neither side acts before the
 * other is ready. Since stored begins a transaction itself, it is called only after the one on db
 * has ended.
 */
#include <quillmarsh/commo.h>

#include "base/text.h"
#include "objid/id_format.h"
#include "objst/segments.h"
#include "objst/store_test.h"
#include "support/process.h"

namespace qv::test {
namespace {

struct transactions : on_new_store {
    objst_error append(std::string_view data, bool last, int index) {
        return objst::append_data(db, text_bytes(data), last, index);
    }

    // Begins a new object and returns its number.
    std::uint32_t begin_new(int length = DC_ID_LOCAL_LENGTH) {
        dc_object_id id = id_numbered(0, length);
        EXPECT_OK(OBJST_beg_obj_create_new(db, &id));
        return objid::object_number(id);
    }

    std::uint8_t buffer[OBJST_BUFFER_SIZE];
};

// Goes through the states in order: no transaction, a fetch, an exclusive one, an object under
// way. A refusal must leave the state as it was, because the next calls build on it. In the end
// just the accepted changes are found: object 1 deleted, object 2 with a and b.
TEST_F(transactions, calls_out_of_turn_are_refused_and_harm_nothing) {
    ASSERT_OK(db.write({{key(1), {{"one"}}}}));
    const dc_object_id one = id_numbered(1);
    object found;

    EXPECT_EQ(db.commit(), OBJST_ERR_NO_TRANSACTION);
    EXPECT_EQ(db.get(one, found), OBJST_ERR_NO_TRANSACTION);
    EXPECT_EQ(OBJST_beg_obj_modify(db, one, nullptr), OBJST_ERR_NO_TRANSACTION);
    EXPECT_EQ(OBJST_save(db), OBJST_ERR_NO_TRANSACTION);
    std::int32_t looked = -1, written = -1, status = -1;
    EXPECT_EQ(OBJST_clean_cache(db, 100, 1000, 1000, &looked, &written, &status),
              OBJST_ERR_NO_TRANSACTION);

    ASSERT_OK(OBJST_begin_transaction_fetch(db));
    EXPECT_EQ(OBJST_begin_transaction_exclu(db), OBJST_ERR_TRANSACTION_ACTIVE);
    EXPECT_EQ(OBJST_close_last(db), OBJST_ERR_TRANSACTION_ACTIVE);
    EXPECT_EQ(OBJST_beg_obj_modify(db, one, nullptr), OBJST_ERR_FETCH_TRANSACTION);
    EXPECT_EQ(OBJST_save(db), OBJST_ERR_ONLY_DURING_MODIFY);
    // A fetch transaction does not count for this call: the answer is the same as with none.
    EXPECT_EQ(OBJST_clean_cache(db, 100, 1000, 1000, &looked, &written, &status),
              OBJST_ERR_NO_TRANSACTION);
    EXPECT_EQ(OBJST_fetch(db, one, buffer, sizeof buffer - 1, nullptr, nullptr),
              OBJIX_ERR_BUFFER_TOO_SMALL);
    ASSERT_OK(OBJST_cancel_transaction(db));

    ASSERT_OK(OBJST_begin_transaction_exclu(db));
    EXPECT_EQ(append("a", true, 0), OBJST_ERR_MODIFY_NOT_ACTIVE);
    EXPECT_EQ(OBJST_cancel_object(db), OBJST_ERR_MODIFY_NOT_ACTIVE);
    EXPECT_EQ(OBJST_beg_obj_modify(db, id_numbered(9), nullptr), OBJIX_ERR_NOT_FOUND);
    EXPECT_EQ(OBJST_beg_obj_modify_fetch(db, one, buffer, 10, nullptr, nullptr),
              OBJIX_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(OBJST_beg_obj_create_id_given(db, one), OBJST_ERR_ID_EXISTS);
    // Both creating calls refuse all four lengths, but a fetch accepts 3 and just finds nothing.
    for (const int length : {-1, 3, 17, 1 << 20}) {
        dc_object_id id = id_numbered(5, length);
        EXPECT_EQ(OBJST_beg_obj_create_new(db, &id), OBJST_ERR_ID_LENGTH);
        EXPECT_EQ(OBJST_beg_obj_create_id_given(db, id), OBJST_ERR_ID_LENGTH);
        EXPECT_EQ(db.get(id, found), length == 3 ? int(OBJIX_ERR_NOT_FOUND) : OBJST_ERR_ID_LENGTH);
    }
    log_write("", 0);
    EXPECT_THAT(disk.read("C:/qv.log"),
                testing::ContainsRegex("OBJST:NB=[0-9]+ .*-136.* FNAME=C:/s.std  TOO LONG ID\n"));

    begin_new();
    EXPECT_EQ(OBJST_beg_obj_modify(db, one, nullptr), OBJST_ERR_MODIFY_ACTIVE);
    EXPECT_EQ(db.get(one, found), OBJST_ERR_FETCH_DURING_MODIFY);
    EXPECT_EQ(db.commit(), OBJST_ERR_MODIFY_ACTIVE);
    EXPECT_EQ(OBJST_commit_object(db), OBJST_ERR_NO_DATA);
    // Empty data at index 0 with last set is how a deletion is written, so a new object cannot
    // take it. None of these refusals uses up index 0, which the next good append still gets.
    EXPECT_EQ(append("", true, 0), OBJST_ERR_DELETION_OF_NEW);
    EXPECT_EQ(append("a", false, 1), OBJST_ERR_SEGMENT_INDEX);
    EXPECT_EQ(append(std::string(4095, 'a'), true, 0), OBJST_ERR_SEGMENT_TOO_LONG);
    ASSERT_OK(append("a", false, 0));
    EXPECT_EQ(OBJST_commit_object(db), OBJST_ERR_NO_LAST);
    ASSERT_OK(append("b", true, 1));
    EXPECT_EQ(append("c", true, 2), OBJST_ERR_AFTER_LAST);
    ASSERT_OK(OBJST_commit_object(db));

    ASSERT_OK(OBJST_beg_obj_modify(db, one, nullptr));
    EXPECT_EQ(append("", false, 0), OBJST_ERR_DELETION_FORM);
    ASSERT_OK(db.finish_object({}));
    // The put is refused with its object still under way, so that has to be cancelled before the
    // commit. The cancel does not touch the first deletion, which is committed.
    EXPECT_EQ(db.put(one, {}), OBJST_ERR_ALREADY_DELETED);
    ASSERT_OK(OBJST_cancel_object(db));
    ASSERT_OK(db.commit());
    EXPECT_EQ(stored(), (content{{key(2), {{"a", "b"}}}}));
}

TEST_F(transactions, new_numbers_follow_the_highest_and_never_replace_an_object) {
    const std::string located = text_of(id_numbered(45, 9));
    ASSERT_OK(db.write({{key(41), {{"x"}}}, {located, {{"given"}}}}));

    // Both rounds start at 42, since a cancelled transaction gives its numbers back. The 45 of
    // nine bytes does not raise the numbers of local length, which follow 41.
    for (const bool commits : {false, true}) {
        ASSERT_OK(OBJST_begin_transaction_exclu(db));
        for (const std::uint32_t number : {42, 43}) {
            EXPECT_EQ(begin_new(), number);
            ASSERT_OK(db.finish_object({"x"}));
        }
        // A number above the highest can be given while the transaction has created no new ones,
        // as 41 was. After 42 and 43 it is refused, and the next new number is still 44.
        EXPECT_EQ(OBJST_beg_obj_create_id_given(db, id_numbered(100)), OBJST_ERR_ID_RESERVED);
        EXPECT_EQ(begin_new(), 44u);
        ASSERT_OK(OBJST_cancel_object(db));
        ASSERT_OK(commits ? db.commit() : OBJST_cancel_transaction(db));
    }

    ASSERT_OK(db.close());
    ASSERT_OK(db.open_first());
    ASSERT_OK(OBJST_begin_transaction_exclu(db));
    ASSERT_OK(db.put(id_numbered(44, 9), {{"given too"}}));
    // Among nine-byte ids the highest is 45, not the 44 just given, so the new one is 46. That
    // makes six objects: 41, 42 and 43, and the nine-byte 44, 45 and 46.
    EXPECT_EQ(begin_new(9), 46u);
    ASSERT_OK(db.finish_object({"x"}));
    ASSERT_OK(db.commit());
    EXPECT_EQ(stored().size(), 6u);
}

TEST_F(transactions, the_object_table_has_a_limit) {
    ASSERT_OK(OBJST_begin_transaction_exclu(db));
    for (int count = 0; count < OBJST_MAX_OBJECTS; ++count) {
        begin_new();
        ASSERT_OK(db.finish_object({"x"}));
    }
    // With the table full not even a given id gets in, but the objects already finished can still
    // be committed. The literal 1820 below pins OBJST_MAX_OBJECTS.
    EXPECT_EQ(OBJST_beg_obj_create_id_given(db, id_numbered(0)), OBJST_ERR_TOO_MANY_OBJECTS);
    ASSERT_OK(db.commit());
    EXPECT_EQ(stored().size(), 1820u);
}

std::vector<std::string> consumed;

// Notes lines such as "new 3[1]. e", with a point after the index of the last segment. For the
// data "refused" it answers 0, which makes the commit fail.
int note_segment(int old, dc_object_id id, objst_segment* segment, std::int32_t index, int last) {
    const std::string data(bytes_text(objst::data_of(*segment)));
    consumed.push_back(format("%s %u[%d]%s %s", old ? "old" : "new", objid::object_number(id),
                              index, last ? "." : "", data.c_str()));
    return data != "refused";
}

TEST_F(transactions, the_consumer_gets_the_old_and_the_new_version_of_each_object) {
    ASSERT_OK(db.write({{key(1), {{"a", "b"}}}, {key(2), {{"c"}}}}));
    ASSERT_OK(OBJST_begin_transaction_exclu(db));
    ASSERT_OK(db.put(id_numbered(3), {{"d", "e"}}));
    ASSERT_OK(db.put(id_numbered(2), {}));
    ASSERT_OK(db.put(id_numbered(1), {{"f"}}));
    // Objects come in the order they were written, 3, 2, 1, and not by id. A new object has no old
    // version; a deleted one has a new version of one empty segment, marked as the last.
    ASSERT_OK(OBJST_commit_transaction(db, buffer, sizeof buffer, note_segment));
    EXPECT_THAT(consumed,
                testing::ElementsAre("new 3[0] d", "new 3[1]. e", "old 2[0]. c", "new 2[0]. ",
                                     "old 1[0] a", "old 1[1]. b", "new 1[0]. f"));

    const content before = stored();
    ASSERT_OK(OBJST_begin_transaction_exclu(db));
    ASSERT_OK(db.put(id_numbered(1), {{"g", "h"}}));
    // The failed commit must also end the transaction, or stored could not begin its own.
    EXPECT_EQ(OBJST_commit_transaction(db, buffer, 100, note_segment), OBJIX_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(stored(), before);
}

TEST_F(transactions, a_refusal_is_a_cancel_and_leaves_the_store_in_use) {
    ASSERT_OK(db.write({{key(2), {{"two"}, {{0, "old file"}}}}}));
    const content before = stored();
    const std::map<std::string, std::string> files = attachment_files();
    const std::string file_before = disk.read(store_path);
    // This second opener stays open over both refusals, and its write near the end shows that they
    // left nothing behind that keeps others out.
    store other;
    ASSERT_OK(other.open());

    // Alone, the object's record is written as committed; after another, its mark comes last.
    for (const bool alone : {true, false}) {
        ASSERT_OK(OBJST_begin_transaction_exclu(db));
        if (!alone) {
            ASSERT_OK(db.put(id_numbered(2), {{"changed"}, {{0, "new file"}}}));
        }
        ASSERT_OK(db.put(id_numbered(1), {{"refused"}, {{0, "file"}}}));
        EXPECT_EQ(OBJST_commit_transaction(db, buffer, sizeof buffer, note_segment),
                  OBJST_ERR_CONSUMER_REFUSED)
            << alone;
        EXPECT_EQ(stored(), before) << alone;
        EXPECT_EQ(attachment_files(), files) << alone;
        // The first 1024 bytes are left out of the comparison; everything behind them, the length
        // included, must be as before.
        EXPECT_EQ(disk.read(store_path).substr(1024), file_before.substr(1024)) << alone;
    }

    ASSERT_OK(other.write({{key(3), {{"three"}}}}));
    EXPECT_OK(other.close());
    EXPECT_OK(db.close());
    ASSERT_OK(db.open_first());
    EXPECT_OK(OBJST_first_opener_check(db));
    EXPECT_EQ(stored().size(), 2u);
}

TEST_F(transactions, scans_and_fetches_stop_when_told) {
    dc_object_id other_class = id_numbered(1);
    dc_id_set_code(&other_class, 18);
    ASSERT_OK(
        db.write({{key(1), {{"a", "b"}}}, {key(2), {{"c"}}}, {text_of(other_class), {{"d"}}}}));
    ASSERT_OK(OBJST_begin_transaction_fetch(db));

    // The callback answers 1 to go on and 2 to stop, and the result is how many ids it was given.
    // With most at 2, left falls to 1 and then to 0, so the scan ends at the second of three ids.
    const auto scan = [&](const char* prefix, int most) {
        int left = most;
        EXPECT_OK(OBJST_index_scan(db, dc_id_from_hex(prefix), &left, [](dc_object_id, void* user) {
            return --*static_cast<int*>(user) > 0 ? 1 : 2;
        }));
        return most - left;
    };
    EXPECT_EQ(scan("", 9), 3);
    EXPECT_EQ(scan("", 2), 2);
    // Hex 0011 is class 17, which objects 1 and 2 have; the third object is of class 18, and none
    // is of 19.
    EXPECT_EQ(scan("0011", 9), 2);
    EXPECT_EQ(scan("0013", 9), 0);

    dc_object_id id = dc_null_id();
    // The callback's 0 ends the fetch after the first segment, which is no error, and id becomes
    // that of the object found.
    ASSERT_OK(OBJST_fetch_next(db, &id, buffer, sizeof buffer, nullptr,
                               [](dc_object_id, objst_segment*, std::int32_t, int) { return 0; }));
    EXPECT_EQ(text_of(id), key(1));
    EXPECT_EQ(bytes_text(byte_view(buffer, 3)), std::string_view("\0\1a", 3));
    ASSERT_OK(db.commit());
}

TEST_F(transactions, a_later_opener_excludes_others_until_its_close_cancels) {
    process writer([] {
        store later;
        ASSERT_OK(later.open());
        ASSERT_OK(OBJST_begin_transaction_exclu(later));
        ASSERT_OK(later.put(id_numbered(1), {{"never", "committed"}}));
        tell_parent("writing");
        hear_parent();
        EXPECT_OK(later.close());
    });
    ASSERT_EQ(writer.receive(), "writing");
    // The child reports only after its begin has succeeded, so a timeout of 0 is sure to meet its
    // transaction.
    EXPECT_EQ(OBJST_begin_tran_exclu_timeout(db, 0), OS_ERR_TIMEOUT);
    writer.send("close");
    ASSERT_OK(writer.wait());
    EXPECT_OK(OBJST_first_opener_check(db));
    EXPECT_EQ(stored(), content{});
}

TEST_F(transactions, a_reader_finds_every_later_version_even_where_the_file_grew_since_it_read) {
    ASSERT_OK(db.write({{key(1), {{"version 0"}}}}));
    // The reader keeps one store open over all versions, so it has to notice by itself that the
    // file grew. A wrong version is sent back as text, for the failure to show it.
    process reader([] {
        store later;
        ASSERT_OK(later.open());
        for (std::string wanted; (wanted = hear_parent()) != "done";) {
            object found;
            ASSERT_OK(OBJST_begin_transaction_fetch(later));
            ASSERT_OK(later.get(id_numbered(1), found));
            ASSERT_OK(later.commit());
            tell_parent(found.segments.at(0) == wanted ? "same" : found.segments.at(0));
        }
    });
    // Versions of about 4 KB take the file well beyond what it held when the reader first read it.
    for (int version = 0; version < 400; version += 40) {
        const std::string value = format("version %d", version);
        if (version > 0) {
            // Forty segments of 4000 bytes, so 160000 bytes in each of the nine rounds that write.
            // The first round only reads what was stored above.
            ASSERT_OK(db.write({{key(1), {{value, std::string(4000, 'v')}}},
                                {key(2), {std::vector<std::string>(39, std::string(4000, 'f'))}}}));
        }
        reader.send(value);
        ASSERT_EQ(reader.receive(), "same") << value;
    }
    reader.send("done");
    ASSERT_OK(reader.wait());
}

// Every transaction gives three objects and their attachments one new value.
void write_rounds(int writer) {
    store db;
    ASSERT_OK(db.open());
    for (int round = 0; round < 25; ++round) {
        const std::string value = format("%d.%d", writer, round);
        ASSERT_OK(OBJST_begin_transaction_exclu(db));
        for (const std::uint32_t number : {1, 2, 3}) {
            char path[OBJST_PATH_SIZE];
            ASSERT_OK(OBJST_beg_obj_modify(db, id_numbered(number), nullptr));
            ASSERT_OK(OBJST_new_attachment_path(db, 0, true, path));
            this_machine().write(path, value);
            ASSERT_OK(db.finish_object({value, std::string(4094, 'x')}));
        }
        // Rounds 3, 8, 13, 18 and 23 are cancelled after their attachments have been written.
        // Round 24 has to commit, as the test checks for it at the end.
        ASSERT_OK(round % 5 == 3 ? OBJST_cancel_transaction(db) : db.commit());
    }
}

void read_rounds() {
    store db;
    ASSERT_OK(db.open());
    tell_parent("reading");
    for (content found; !this_machine().exists("C:/done");) {
        ASSERT_OK(db.read(found));
        ASSERT_EQ(found.size(), 3u);
        const object& first = found.begin()->second;
        // The attachment is a file apart from the object's record, so this shows that a reader
        // sees both change together.
        ASSERT_EQ(first.attachments.at(0), first.segments.at(0));
        for (const auto& [id, other] : found)
            ASSERT_TRUE(other == first);
    }
}

TEST_F(transactions, readers_in_other_processes_see_a_transaction_whole_or_not_at_all) {
    ASSERT_OK(db.close());
    ASSERT_OK(db.open_first(true));
    const object start{{"start"}, {{0, "start"}}};
    ASSERT_OK(db.write({{key(1), start}, {key(2), start}, {key(3), start}}));

    process readers[] = {process([] { read_rounds(); }), process([] { read_rounds(); })};
    for (process& reader : readers)
        ASSERT_EQ(reader.receive(), "reading");
    process writers[] = {process([] { write_rounds(1); }), process([] { write_rounds(2); })};
    for (process& writer : writers)
        EXPECT_OK(writer.wait());
    // Made only after both writers have ended, so that the readers go on through all the rounds.
    disk.write("C:/done", "");
    for (process& reader : readers)
        EXPECT_OK(reader.wait());

    // Which writer commits last is open, but the last commit of either is its round 24.
    EXPECT_THAT(stored().at(key(3)).segments.at(0), testing::EndsWith(".24"));
    EXPECT_TRUE(disk.read(mirror_path) == disk.read(store_path));
}

}  // namespace
}  // namespace qv::test
