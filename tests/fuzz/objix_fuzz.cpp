// Opens, checks, scans and changes a damaged database. The input is a list of patches to a sound
// one.
#include <cstdlib>
#include <string>

#include "base/text.h"
#include "objix/records.h"
#include "support/machine.h"

namespace {

using namespace qv;

// Builds a sound database once, keeps its two files in memory, and lets each run patch copies of
// them before opening the result. If it opens, everything is read, the records are changed and
// everything is read again. The results of calls on the damaged database are not checked; only the
// making of the sound one must succeed.
constexpr int record_count = 40;
// Also the size of the buffers in put and read_everything, so no length given to put may be
// greater.
constexpr std::uint32_t longest_data = 254;
constexpr const char* paths[] = {"C:\\db.dat", "C:\\db.seg"};

struct patch {
    std::uint8_t kind;  // bit 0: which file; 0xfe and 0xff cut it off
    le16 offset;
    std::uint8_t value;
};

// Some make long records, and many share a prefix.
std::string key_of(int number) {
    // Number 7 gives "007" and 9 gives "same 009", while 8 gives "008" filled up with dashes to
    // 100 characters.
    std::string key = format(number % 3 ? "%03d" : "same %03d", number);
    key.resize(number % 8 ? key.size() : 100, '-');
    return key;
}

objix_handle open(const char* data_path, const char* segment_path) {
    objix_handle handle = nullptr;
    std::int32_t memory = 0;
    OBJIX_open_first(&handle, "", data_path, "", segment_path, 0, OBJIX_compare_keys,
                     OBJIX_copy_key, "db", &memory, 1);
    return handle;
}

void put(objix_handle handle, int number, std::uint32_t new_length) {
    std::uint8_t buffer[longest_data] = {};
    objix::modify(handle, text_bytes(key_of(number)), buffer, [&](std::uint32_t& length) {
        length = new_length;
        return true;
    });
}

void make_sound_files(std::string (&files)[2]) {
    OBJIX_create("", paths[0], "", paths[1], 0, 4, 60, 440, 76, 1, 100, 1, longest_data);
    const objix_handle handle = open(paths[0], paths[1]);
    for (int number = 0; number < record_count; ++number)
        put(handle, number, number % 8 ? 30 : longest_data);
    // Takes out a record that has both a 100-character key and the longest data, after its
    // neighbours are in place.
    put(handle, 8, 0);
    if (OBJIX_check(handle, nullptr, nullptr) != OBJIX_OK || OBJIX_close_last(handle) != OBJIX_OK)
        std::abort();
    // The files are read only after the close, when the database is done with them.
    for (int i = 0; i < 2; ++i)
        files[i] = test::this_machine().read(paths[i]);
}

void read_everything(objix_handle handle) {
    OBJIX_check(handle, nullptr, nullptr);
    std::uint8_t buffer[longest_data];
    // Multiples of 3 give only the keys that begin with "same", so each operation searches among
    // keys with a common prefix.
    for (int operation = OBJIX_FETCH_LT; operation <= OBJIX_FETCH_GEN_EQ; ++operation)
        objix::fetch(handle, text_bytes(key_of(operation * 3)), operation, buffer,
                     [](byte_view, byte_span) { return true; });

    objix_handle copy = nullptr;
    std::int32_t memory = 100'000;
    OBJIX_open_tmp(&copy, "", "copy", "", "", 4, 60, 440, 76, 1, 100, 1, longest_data,
                   OBJIX_compare_keys, OBJIX_copy_key, "copy", &memory, 1);
    OBJIX_copy(handle, copy);
    OBJIX_close_last(copy);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::string sound[2];
    if (sound[0].empty())
        make_sound_files(sound);

    byte_reader input(bytes_at(data, size));
    const int first_changed = input.read<std::uint8_t>();
    std::string files[] = {sound[0], sound[1]};
    // The test comes after the read, so an incomplete patch at the end of the input is not
    // applied.
    for (auto next = input.read<patch>(); input.ok(); next = input.read<patch>()) {
        std::string& file = files[next.kind % 2];
        // The remainder keeps the change inside the file. A cut keeps the changed byte, so the
        // file never becomes empty and the next remainder is defined. Kind fe cuts the data file
        // and ff the segment file.
        const std::size_t offset = next.offset % file.size();
        file[offset] = char(next.value);
        if (next.kind >= 0xfe)
            file.resize(offset + 1);
    }
    for (int i = 0; i < 2; ++i)
        test::this_machine().write(paths[i], files[i]);

    const objix_handle handle = open(paths[0], paths[1]);
    if (!handle)
        return 0;
    read_everything(handle);

    // Grows, shrinks, deletes and adds, from a record on that the input chooses.
    for (int i = 0; i < record_count + 10; ++i) {
        // Covers 50 numbers for 40 records, so 40 to 49 are new. A start of 45 takes 45 to 49 and
        // then goes on from 0.
        const int number = (first_changed + i) % (record_count + 10);
        const std::uint32_t lengths[] = {0, 5, 200};
        // The length changes after every seven records: with first_changed 120 and i 15, (2 + 2) %
        // 3 is 1, which gives 5 bytes.
        put(handle, number, number % 8 ? lengths[(first_changed / 50 + i / 7) % 3] : 0);
    }
    put(handle, 8, longest_data);
    read_everything(handle);
    OBJIX_clear(handle);
    OBJIX_close(handle);
    return 0;
}
