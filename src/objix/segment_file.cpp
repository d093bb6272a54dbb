/*
 * Keeps the ram-keys on disk between a save and a later opening, as a header, the whole directory
 * and then the segments in directory order. Writing and loading must agree on that layout, since
 * the place of a segment is worked out from the header and not stored. The save time in the header
 * ties the file to one save, and a load that finds another time, or numbers that do not suit the
 * database, asks for recovery.
 */
#include "objix/segment_file.h"

#include "base/status.h"
#include "platform/directory.h"
#include "platform/replace.h"

namespace qv::objix {
namespace {

using file_header = objix_ramkey_file_header;

objix_error open_and_read_header(platform::file& file, std::string_view path, file_header& header) {
    QV_TRY(file.open(path, {}));
    QV_TRY(read_all(file, 0, writable_bytes_of(header)));
    // The length of the block is compared as well, so a header laid out with another block size is
    // refused before its counts are used.
    const bool is_ours = header.magic == ramkey_file_magic && header.format == format_version &&
                         header.block.length == sizeof header.block;
    return is_ours ? OBJIX_OK : OBJIX_ERR_RECOVERY_NEEDED;
}

// These limits must hold before load uses the numbers: the directory has to fit the room in memory
// and still cover each segment's entry. With entries of 20 bytes and 3 segments, fewer than 60
// directory bytes are refused.
bool describes(const file_header& header, const database& db) {
    const auto& block = header.block;
    return header.segments == block.segments && header.segments <= db.sizes.most_segments &&
           header.directory_bytes <= db.sizes.directory_bytes &&
           header.directory_bytes >= header.segments * db.sizes.entry_stride &&
           block.container_count <= db.sizes.most_containers &&
           block.free_containers <= block.container_count && db.file.holds(block.container_count);
}

objix_error load(database& db, std::uint32_t save_time) {
    platform::file file;
    file_header header;
    QV_TRY(open_and_read_header(file, db.segment_path, header));
    if (header.save_time != save_time || !describes(header, db))
        return OBJIX_ERR_RECOVERY_NEEDED;

    // Segments are numbered anew, in the directory's order.
    std::uint64_t at = sizeof header + header.directory_bytes;
    // With a directory of 200 bytes and segments of 1000, segment 2 starts 2200 bytes after the
    // header.
    for (std::uint32_t i = 0; i < header.segments; ++i, at += db.sizes.segment_size) {
        cursor place;
        QV_TRY(db.ramkeys.take_segment(i, place));
        QV_TRY(read_all(file, at, {place.segment, db.sizes.segment_size}));
    }
    QV_TRY(read_all(file, sizeof header, db.ramkeys.directory().first(header.directory_bytes)));
    // The directory just read brings the segment numbers from the time of the save, so they are
    // replaced after the read, not before. In a new state the segments were taken in this same
    // order, which makes the numbers i + 1.
    for (std::uint32_t i = 0; i < header.segments; ++i)
        db.ramkeys.entry(i).segment = i + 1;

    // The counts are set last, so a load that fails on the way leaves them as they were.
    db.state->container_count = header.block.container_count;
    db.state->free_containers = header.block.free_containers;
    db.state->record_count = header.block.record_count;
    return OBJIX_OK;
}

}  // namespace

objix_error write_segment_file(database& db, std::string_view path, std::uint32_t save_time) {
    QV_TRY(db.ramkeys.attach());
    const shared_state& state = *db.state;
    const std::uint32_t segments = db.ramkeys.entries();
    const file_header header{.magic = ramkey_file_magic,
                             .format = format_version,
                             .save_time = save_time,
                             .segments = segments,
                             .directory_bytes = db.sizes.directory_bytes,
                             .block = {sizeof header.block, state.container_count,
                                       state.free_containers, segments, state.record_count}};

    // Asked before the open, which creates the file and would make the answer useless.
    const bool is_new = !platform::exists(path);
    platform::file file;
    QV_TRY(file.open(path, {.access = platform::rights::write,
                            .share = platform::rights::none,
                            .create = platform::creation::always,
                            .owner_only = true}));
    QV_TRY(write_all(file, 0, bytes_of(header)));
    QV_TRY(write_all(file, sizeof header, db.ramkeys.directory()));
    std::uint64_t at = sizeof header + header.directory_bytes;
    // Going through the entries in order, whatever numbers the segments have in memory, is what
    // lets load number them anew.
    for (std::uint32_t i = 0; i < segments; ++i, at += db.sizes.segment_size) {
        cursor place;
        QV_TRY(db.ramkeys.seat(i, place));
        QV_TRY(write_all(file, at, {place.segment, db.sizes.segment_size}));
    }
    QV_TRY(file.flush());
    QV_TRY(file.close());
    // A new file also needs its name on the disk, which flushing the file alone does not promise.
    // A file that was there before has its name already.
    return is_new ? platform::flush_directory_of(path) : OS_OK;
}

// Whatever went wrong, the caller gets one answer, recovery; the error itself goes to the trace
// call.
objix_error load_segment_file(database& db, std::uint32_t save_time) {
    if (db.traced(site::load_segment_file, load(db, save_time)) != OBJIX_OK)
        return OBJIX_ERR_RECOVERY_NEEDED;
    return OBJIX_OK;
}

std::optional<std::uint32_t> time_of_segment_file(std::string_view path) {
    platform::file file;
    file_header header;
    // A file with another magic, format or block length gives nothing too. The time is not
    // compared with any database here.
    if (open_and_read_header(file, path, header) != OBJIX_OK)
        return std::nullopt;
    return header.save_time;
}

}  // namespace qv::objix
