#include "common/pack/unpack.h"

#include <utility>

#include "base/text.h"
#include "common/console/messages.h"
#include "common/console/screen.h"
#include "common/pack/lzss_decoder.h"
#include "platform/directory.h"
#include "platform/replace.h"

namespace qv::common {
namespace {

int last_percentage = 0;

// Leaves the reader at the stream.
bool read_headers(unpack_reader& reader, unpack_header& file_block, unpack_header& stream_block) {
    if (unpack_read_byte(reader, writable_bytes_of(file_block)) != OS_OK ||
        file_block.mark != file_block_mark || file_block.length < sizeof file_block)
        return false;
    reader.skip(file_block.length - sizeof file_block);
    return unpack_read_byte(reader, writable_bytes_of(stream_block)) == OS_OK &&
           stream_block.mark == stream_block_mark;
}

bool copy_date(const platform::file& from, platform::file& to) {
    std::time_t date = 0;
    return from.last_write(date) == OS_OK && to.set_last_write(date) == OS_OK;
}

}  // namespace

int unpack_file(const std::string& source, const std::string& target, bool consume) {
    platform::file packed;
    if (packed.open(source, {.share = platform::rights::read}) != OS_OK) {
        if (consume && !platform::exists(source) && platform::exists(target))
            return unpack_done;
        return msg_error_answer(format("unpack: cannot open sourcefile %s.\n", source.c_str()),
                                unpack_no_source);
    }
    platform::replacement plain;
    if (plain.begin(target) != OS_OK)
        return msg_error_answer(format("unpack: cannot open targetfile %s.\n", target.c_str()),
                                unpack_failed);

    unpack_reader reader(packed);
    unpack_header file_block, stream_block;
    if (!read_headers(reader, file_block, stream_block))
        return msg_error_answer(
            format("unpack: invalid header in %s, cannot unpack!\n", source.c_str()),
            unpack_refused);
    if (file_block.method != lzss_method || stream_block.method != lzss_method)
        return msg_error_answer(
            format("unpack: unfamiliar packing method in %s, cannot unpack!\n", source.c_str()),
            unpack_refused);

    const std::uint32_t size = file_block.unpacked_size;
    unpack_progress(target, 0, 1);
    const bool decoded = lzss_decode(reader, plain.content(), size, [&](std::uint64_t done) {
                             unpack_progress(target, done, size);
                         }) == 0;
    msg_print("\n");
    const bool dated = copy_date(packed, plain.content());
    if (!decoded || plain.commit(consume ? platform::durability::on_disk
                                         : platform::durability::cached) != OS_OK)
        return msg_error_answer(format("unpack: error while unpacking %s!\n", source.c_str()),
                                unpack_failed);
    if (!dated)
        return unpack_date_not_copied;

    packed.close();
    if (consume)
        platform::delete_file(source);
    return unpack_done;
}

void unpack_progress(const std::string& target, std::uint64_t done, std::uint64_t total) {
    const int percentage = total == 0 ? 100 : int(done * 100 / total);
    if (std::exchange(last_percentage, percentage) == percentage)
        return;

    // The report must keep to one row for the next to overwrite it; a long path shows its end.
    constexpr std::size_t path_room = screen_columns - std::size("unpacking file : 100% done...");
    const char* path = target.c_str() + (target.size() > path_room ? target.size() - path_room : 0);
    msg_print(format("unpacking file %s: %3d%% done...", path, percentage));
    int row = 0, column = 0;
    scr_get_cursor(row, column);
    scr_goto(row, 0);
}

}  // namespace qv::common
