/*
 * Pins down the store file byte by byte, and the answers to damaged files and bad arguments. Tests
 * write through the store wrapper and compare the resulting file with literal bytes, or alter
 * bytes and see what the next open or fetch answers. The offsets follow from one layout: a file
 * header of 1024 bytes, then records with a header of 112 bytes and their segments, each record
 * beginning at a multiple of 512.
 */
#include <ctime>
#include <fstream>

#include <quillmarsh/commo.h>

#include "objst/segments.h"
#include "objst/store_test.h"
#include "support/hex.h"

namespace qv::test {
namespace {

using store_files = on_new_store;

std::string hex_at(const std::string& file, std::size_t offset, std::size_t size) {
    return to_hex(text_bytes(file).subspan(offset, size));
}

// Converting there and back drops the spacing and turns quoted text into hex, so both sides of a
// comparison have one form.
std::string golden(std::string_view text) {
    return to_hex(from_hex(text));
}

TEST(store_header, follows_the_life_of_the_store) {
    const auto header = [] { return this_machine().read(store_path); };
    ASSERT_OK(store::create());
    const std::string created = header();
    EXPECT_EQ(hex_at(created, 0, 28),
              golden("f73bdb62 04000000 04000000 00000000 00040000 00040000 00040000"));
    EXPECT_NEAR(word_at(created, 28), std::time(nullptr), 600);
    // 32 + 992 makes 1024: a new file is its header and nothing more. The first open then adds
    // 0x80000 zeros.
    EXPECT_EQ(created.substr(32), std::string(992, '\0'));

    store db;
    ASSERT_OK(db.open_first());
    EXPECT_EQ(word_at(header(), 32), 1u);
    EXPECT_TRUE(header().substr(1024) == std::string(0x80000, '\0'));
    EXPECT_NE(store::create(), 0) << "an open store is not replaced";

    ASSERT_OK(db.write({{key(41), {{"data"}}}}));
    // A commit leaves these positions as they were; the word at 32 alone tells that records lie
    // ahead of the saved index. The save below brings them up to date.
    EXPECT_EQ(hex_at(header(), 12, 8), golden("00000000 00040000"));
    EXPECT_EQ(word_at(header(), 32), 3u);

    ASSERT_OK(OBJST_begin_transaction_exclu(db));
    std::int32_t looked, written, status;
    ASSERT_OK(OBJST_clean_cache(db, 100, 1000, 1000, &looked, &written, &status));
    EXPECT_EQ(status, OBJIX_CLEAN_SAVED);
    // 0x29 is object 41. The data end 0x47a = 1146 comes from 1024 + 112 and then 2 + 4 + 4 for
    // the length, "data" and the checksum; the zeroed end is 1024 + 0x80000 = 0x80400.
    EXPECT_EQ(hex_at(header(), 12, 16), golden("29000000 7a040000 7a040000 00040800"));
    EXPECT_EQ(word_at(header(), 32), 2u);

    // What the same transaction writes next is ahead of the saved index again.
    ASSERT_OK(db.put(id_numbered(1), {{"more"}}));
    ASSERT_OK(db.commit());
    EXPECT_EQ(word_at(header(), 32), 3u);
    ASSERT_OK(db.close());
    EXPECT_EQ(word_at(header(), 32), 2u);
}

TEST_F(store_files, records_are_exact_to_the_byte) {
    ASSERT_OK(db.write({{key(1), {{"0123456789"}, {{33, "old"}}}}}));
    ASSERT_OK(
        db.write({{key(1), {{"abc", "de"}, {{33, "new"}}}}, {key(2), {{std::string(388, 'x')}}}}));
    ASSERT_OK(db.write({{key(1), {}}}));
    const std::string file = disk.read(store_path);

    // One record and the start of its filler. Attachment 33 is bit 1 of the second mask word,
    // hence 02000000. fff6 is -10, as the last segment has its length negated. The record ends at
    // 1024 + 112 + 16 = 1152, and the filler's 0x180 = 384 bytes reach to 1536.
    EXPECT_EQ(hex_at(file, 1024, 112 + 16 + 16), golden(R"(
        b0189fbe 08000000 00110100 00000000 00000000 00000000  00000000 02000000
        510a397b 01000000 00000000 02000000 00000000 00000000  0001 0000000000000000000000000000
        00000000 00000000 00000000 00000000  00000000 00000000 00000000 00000000  01584019 0d8d1953
        fff6 '0123456789' 67619d9f
        4a019c1f c7370ab0 80010000 00000000)"));

    EXPECT_EQ(word_at(file, 1536 + 28), 2u) << "the first record bears the mark";
    EXPECT_EQ(hex_at(file, 1536 + 72, 8), golden("00000000 02000000")) << "variant y";
    EXPECT_EQ(hex_at(file, 1536 + 112, 17), golden("0003 'abc' 63036162  fffe 'de' fffe6465"));
    EXPECT_EQ(word_at(file, 2048 + 28), 0u);
    EXPECT_EQ(hex_at(file, 2048 + 56, 2), golden("01 01"));
    // The record takes 112 + 2 + 388 + 4 = 506 bytes and ends at 2554. The 6 bytes left before
    // 2560 are fewer than the 16 of the filler compared above, so they stay zero.
    EXPECT_EQ(hex_at(file, 2554, 10), golden("000000000000 b0189fbe")) << "no room for a filler";
    EXPECT_EQ(hex_at(file, 2560 + 24, 8), golden("01000000 02000000")) << "a deletion";
    EXPECT_EQ(file.find_first_not_of('\0', 2560 + 112), file.npos);
}

TEST_F(store_files, a_damaged_header_is_refused_and_the_file_left_alone) {
    ASSERT_OK(db.write({{key(1), {{"data"}}}}));
    ASSERT_OK(db.close());
    const std::string sound = disk.read(store_path);
    const struct {
        std::size_t offset;
        std::uint32_t word;
        objst_error answer;
    } cases[] = {{0, 1, OBJST_ERR_FILE_IDENT},        {4, 3, OBJST_ERR_VERSION},
                 {8, 0, OBJST_ERR_CORRUPT},           {12, 0xfffffff0, OBJST_ERR_ID_AHEAD_OF_CLOCK},
                 {16, 1024, OBJST_ERR_CORRUPT},       {20, 8, OBJST_ERR_CORRUPT},
                 {24, 0xfffffff0, OBJST_ERR_CORRUPT}, {28, 1, OBJIX_ERR_IDENTIFIER},
                 {32, 3, OBJST_ERR_RECOVERY_NEEDED},  {32, 4, OBJST_ERR_CORRUPT}};
    for (const auto& damage : cases) {
        // Each case starts from the sound bytes, so damage does not add up. The comparison after
        // the open shows that a refused open writes nothing to the file.
        std::string file = sound;
        put_word(file, damage.offset, damage.word);
        disk.write(store_path, file);
        EXPECT_EQ(db.open_first(), damage.answer) << damage.offset;
        EXPECT_EQ(db.handle, nullptr);
        EXPECT_TRUE(disk.read(store_path) == file);
    }
    disk.write(store_path, sound.substr(0, 100));
    EXPECT_EQ(db.open_first(), OBJIX_ERR_SHORT_READ);
}

TEST_F(store_files, any_changed_byte_of_a_record_is_noticed) {
    ASSERT_OK(db.write({{key(1), {{"first piece", "second"}}}, {key(2), {{"other"}}}}));
    const std::string sound = disk.read(store_path);
    std::fstream file(disk.host(store_path), std::ios::in | std::ios::out | std::ios::binary);
    const auto put = [&](std::size_t at, std::string_view bytes) {
        file.seekp(std::streamoff(at)).write(bytes.data(), std::streamsize(bytes.size())).flush();
    };

    ASSERT_OK(OBJST_begin_transaction_fetch(db));
    object found;
    constexpr std::size_t first_length_word = 1024 + 112;
    // The range is the whole record of object 1: its header, 2 + 11 + 4 = 17 bytes and 2 + 6 + 4 =
    // 12 bytes. A fetch is expected to overlook changes in the four bytes of the mark and nowhere
    // else.
    for (std::size_t at = 1024; at < 1024 + 112 + 17 + 12; ++at) {
        const bool in_mark = at >= 1024 + 28 && at < 1024 + 32;
        for (const int bits : {0x01, 0x0b, 0x80, 0xff}) {
            put(at, std::string(1, char(sound[at] ^ bits)));
            // The first segment's length, 11, becomes 0.
            const bool emptied = at == first_length_word + 1 && bits == 0x0b;
            const objst_error answer = in_mark   ? OBJST_OK
                                       : emptied ? OBJST_ERR_EMPTY_SEGMENT
                                                 : OBJST_ERR_CORRUPT;
            EXPECT_EQ(db.get(id_numbered(1), found), answer) << at << " " << bits;
            // Damage in the second segment may be found after the first was handed out, but what
            // was handed out must be right.
            EXPECT_TRUE(found.segments.empty() || found.segments[0] == "first piece");
        }
        put(at, sound.substr(at, 1));
    }

    // The record of object 2 has matching checksums, but now lies where the index expects object
    // 1.
    put(1024, sound.substr(1536, 512));
    EXPECT_EQ(db.get(id_numbered(1), found), OBJST_ERR_CORRUPT) << "another object's record";
    log_write("", 0);
    EXPECT_THAT(disk.read("C:/qv.log"),
                testing::ContainsRegex("OBJST:NB=71 .*-100.* FNAME=C:/s.std "
                                       " ID .HEX.=.0 11 1 0 0 0 0 0 . "));
    ASSERT_OK(db.commit());
}

TEST_F(store_files, a_damaged_index_position_is_noticed) {
    ASSERT_OK(db.write({{key(1), {{"one"}}}, {key(2), {{"two"}}}}));
    ASSERT_OK(db.close());
    const std::string sound = disk.read("C:/s.sti");
    // Looks for 0x600 = 1536 in little-endian order, the position of the second record. The
    // explicit length is needed because of the zero bytes.
    const std::size_t at = sound.find(std::string("\0\6\0\0", 4), 1024);
    ASSERT_NE(at, sound.npos);
    // In turn: the file header, the record of object 1, an unaligned offset, zeros behind the last
    // record, and a place past the file's end. The open still succeeds; the read has to notice.
    for (const std::uint32_t position : {0u, 1024u, 1537u, 4096u, 0xfffffe00u}) {
        std::string index = sound;
        put_word(index, at, position);
        disk.write("C:/s.sti", index);
        ASSERT_OK(db.open_first());
        content found;
        EXPECT_EQ(db.read(found), OBJST_ERR_CORRUPT) << position;
        ASSERT_OK(OBJST_close(std::exchange(db.handle, nullptr)));
    }
}

TEST_F(store_files, opens_and_creations_check_their_arguments) {
    EXPECT_EQ(db.open(), OBJST_ERR_HANDLE_NOT_NULL);
    const objst_handle closed = std::exchange(db.handle, nullptr);
    ASSERT_OK(OBJST_close_last(closed));
    EXPECT_EQ(OBJST_begin_transaction_fetch(closed), OBJST_ERR_HANDLE);
    EXPECT_EQ(db.open(), OBJIX_ERR_GET_SEGMENT);

    const auto open = [&](const std::string& name, std::time_t not_before) {
        std::int32_t memory = 0;
        return OBJST_open_first("C:/", name.c_str(), nullptr, nullptr, "C:/", "s.sti", "C:/",
                                "s.stg", &db.handle, "sts", &memory, not_before);
    };
    const std::string too_long(125, 'n');
    EXPECT_EQ(open(too_long, 0), OBJST_ERR_NAME_TOO_LONG);
    EXPECT_EQ(open("none", 1), OS_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(open("s.std", std::time(nullptr) + 600), OBJST_ERR_TOO_OLD);
    EXPECT_OK(open("s.std", std::time(nullptr) - 600));

    EXPECT_EQ(OBJST_create("", "a", "", "b", "", "c", 0), OBJST_ERR_SUBDIRECTORIES);
    EXPECT_EQ(OBJST_create("", "a", "", "b", "C:/", too_long.c_str(), 1), OBJST_ERR_NAME_TOO_LONG);

    char path[32];
    // The dot in the directory is no extension, so .cpr is appended here; in a.b.c the last
    // extension is replaced.
    OBJST_cpr_name(path, "C:\\a.b\\", "40std");
    EXPECT_STREQ(path, "C:\\a.b\\40std.cpr");
    OBJST_cpr_name(path, "C:\\", "a.b.c");
    EXPECT_STREQ(path, "C:\\a.b.cpr");
    OBJST_path_join(path, "C:/", "sts", 1);
    EXPECT_STREQ(path, "C:/sts/");
}

TEST_F(store_files, a_file_at_its_limit_refuses_writes_and_stays_readable) {
    ASSERT_OK(db.close());
    // The first write starts with 8292 zeroed bytes ahead. Its record begins at the next multiple
    // of 512, 0xfffbe400, and takes 129 bytes, which leaves 8063 for the writes to be refused.
    // Another 0x80000 would pass 32 bits: 0xfffc0400 + 0x80000 = 0x100040400.
    constexpr std::uint32_t zeroed_end = 0xfffc0400, data_end = zeroed_end - 8192 - 100;
    std::string header = disk.read(store_path).substr(0, 1024);
    put_word(header, 16, data_end);
    put_word(header, 20, data_end);
    put_word(header, 24, zeroed_end);
    disk.write(store_path, header);
    std::filesystem::resize_file(disk.host(store_path), zeroed_end);

    const content last{{key(1), {{"beyond 2 GB"}}}};
    ASSERT_OK(db.open_first());
    ASSERT_OK(db.write(last));
    // A single segment is held back until the commit, while two force a write before it; both ways
    // must end in the same answer.
    EXPECT_EQ(db.write({{key(2), {{"written at the commit"}}}}), OS_ERR_DISK_FULL);
    EXPECT_EQ(db.write({{key(2), {{"written", "before it"}}}}), OS_ERR_DISK_FULL);
    ASSERT_OK(db.close());
    ASSERT_OK(db.open_first());
    EXPECT_EQ(stored(), last);
}

}  // namespace
}  // namespace qv::test
