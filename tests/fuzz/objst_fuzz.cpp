// Opens and reads a store that the input has damaged. The input is a list of patches.
#include <cstdlib>

#include "base/bytes.h"
#include "objst/fixture.h"
#include "support/machine.h"

namespace {

using namespace qv;
using namespace qv::test;

// Makes a sound store once, keeps the contents of its three files, and has each run patch copies,
// write them out and open the store from them. Opening or reading may fail on damaged files, but
// unchanged ones must yield their two objects. A read transaction that could begin must also
// commit, whatever the damage.
struct patch {
    std::uint8_t file;
    le16 offset;
    std::uint8_t length;  // of the bytes that follow; 0 ends the file there
};

const char* const paths[] = {store_path, "C:/s.sti", "C:/s.stg"};

void require(bool condition) {
    if (!condition)
        std::abort();
}

std::vector<std::string> sound_files() {
    store db;
    require(store::create() == 0 && db.open_first() == 0);
    require(db.write({{text_of(id_numbered(1)), {{"small"}, {{3, "attached"}}}},
                      {text_of(id_numbered(2, 15)), {{std::string(4094, 'x'), "y", "z"}}},
                      {text_of(id_numbered(3)), {{"to be deleted"}}}}) == 0);
    // Writing the third object with no contents deletes it, which leaves the two that the run
    // expects to find.
    require(db.write({{text_of(id_numbered(3)), {}}}) == 0 && db.close() == 0);

    std::vector<std::string> files;
    for (const char* path : paths)
        files.push_back(this_machine().read(path));

    // Fewer zeros make a faster run.
    constexpr std::size_t zeroed_end_offset = 24;
    files[0].resize(20000);
    // The file records its own end, so that value has to follow the shorter length or the store
    // would not be sound.
    copy_bytes(&files[0][zeroed_end_offset], bytes_of(le32(std::uint32_t(files[0].size()))));
    return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<std::string> sound = sound_files();
    std::vector<std::string> files = sound;
    for (byte_reader input({data, size}); !input.at_end();) {
        const auto next = input.read<patch>();
        const std::string_view bytes = bytes_text(input.take(next.length));
        std::string& file = files[next.file % files.size()];
        // The added 1 allows a place just behind the last byte, where a patch appends, and keeps
        // the divisor above 0 for an empty file.
        const std::size_t at = next.offset % (file.size() + 1);
        // A patch whose bytes are cut short is dropped. One that runs over the end lengthens the
        // file: 4 bytes at 19999 make 20000 into 20003.
        if (input.ok())
            file.replace(at, bytes.empty() ? file.npos : bytes.size(), bytes);
    }
    for (std::size_t file = 0; file < files.size(); ++file)
        this_machine().write(paths[file], files[file]);

    store db;
    content found;
    object one;
    const bool readable = db.open_first(false, 0) == 0 && db.read(found) == 0;
    // Compares contents, so patches that write the bytes already there still count as no damage.
    require(files != sound || (readable && found.size() == 2));
    if (db.handle && OBJST_begin_transaction_fetch(db) == 0) {
        db.get(id_numbered(2, 15), one);
        OBJST_index_scan(db, dc_null_id(), nullptr, [](dc_object_id, void*) { return 1; });
        require(db.commit() == 0);
    }
    // Nothing has changed, so the close that does not save will do.
    db.is_first = false;
    return 0;
}
