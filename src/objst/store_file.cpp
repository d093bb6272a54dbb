/*
 * Reads, appends to and flushes the store file, and repeats each write on the mirror if one is
 * open. Openers work through the shared info, in which written_end is where the next append goes
 * and the bytes from there to zeroed_end are zeros already in the file. append marks the header
 * in_use before it touches the records, and save_header takes the mark away again. The first
 * opener calls check_saved, then take_over once the info is filled; share must come before all
 * that uses info_.
 */
#include "objst/store_file.h"

#include <algorithm>

#include "base/status.h"
#include "objix/data_file.h"

namespace qv::objst {
namespace {

// Appending into zeros that are on the disk already spares a commit the flush of the file's size.
constexpr std::uint32_t least_room = 8192;
constexpr std::uint32_t growth = 0x80000;

constexpr std::uint8_t zeros[4096]{};

// Positions are 32 bits, so one view covers every file, however far it grows while it is open.
constexpr std::size_t view_length = std::size_t{1} << 32;

os_rc open_shared(platform::file& file, std::string_view path, platform::creation create) {
    return file.open(path, {.access = platform::rights::read_write,
                            .share = platform::rights::read_write,
                            .create = create,
                            .random_access = true,
                            .owner_only = true});
}

}  // namespace

objst_error store_file::create(std::string_view path) {
    // A store that is open cannot be deleted, and must not be written over.
    platform::delete_file(path);
    // Whether the deletion worked is settled here: only_new fails if a file of this name is left.
    QV_TRY(trace_.traced(site::create_file, open_shared(file_, path, platform::creation::only_new),
                         path));
    // Without a view the file is read with system calls, which is slower but as right.
    view_.map(file_, view_length);
    return OBJST_OK;
}

objst_error store_file::open(std::string_view path, objst_file_header& header) {
    QV_TRY(
        trace_.traced(site::open_file, open_shared(file_, path, platform::creation::never), path));
    byte_span bytes = writable_bytes_of(header);
    QV_TRY(read(0, bytes, sizeof header));
    if (header.magic != store_magic)
        return trace_.fail(site::open_header, OBJST_ERR_FILE_IDENT);
    if (header.version != store_version)
        return trace_.fail(site::open_header, OBJST_ERR_VERSION, long(header.version));
    view_.map(file_, view_length);
    return OBJST_OK;
}

objst_error store_file::open_mirror(std::string_view path) {
    return trace_.traced(site::open_mirror,
                         open_shared(mirror_, path, platform::creation::if_missing), path);
}

objst_error store_file::close() {
    view_.unmap();
    const os_rc closed = file_.close();
    const os_rc mirror_closed = mirror_.is_open() ? mirror_.close() : OS_OK;
    return trace_.traced(site::close, closed != OS_OK ? closed : mirror_closed);
}

objst_error store_file::check_saved(const objst_file_header& header) const {
    if (header.state == objst_file_state::in_use)
        return trace_.fail(site::open_header, OBJST_ERR_RECOVERY_NEEDED);

    std::uint64_t size = 0;
    QV_TRY(trace_.traced(site::open_header, file_.size(size)));
    // The ends must not fall from left to right, though neighbours may be equal; a file cut short
    // fails because its size lies below zeroed_end.
    const std::uint64_t ends[] = {first_record, header.committed_end, header.written_end,
                                  header.zeroed_end, size};
    if (header.state > objst_file_state::in_use || header.nb_of_att_subdirs <= 0 ||
        !std::is_sorted(std::begin(ends), std::end(ends)))
        return trace_.fail(site::open_header, OBJST_ERR_CORRUPT,
                           {"committed", header.committed_end}, {"written", header.written_end},
                           {"zeroed", header.zeroed_end});
    return OBJST_OK;
}

objst_error store_file::take_over() {
    // The mirror is left as it is until the store file is in order, and then gets all of it.
    platform::file mirror = std::exchange(mirror_, {});
    QV_TRY(write_header(objst_file_state::opened));
    QV_TRY(erase_leftovers());
    // A file near its size limit can still be opened; only an append then fails, once the room is
    // used up.
    if (can_grow())
        QV_TRY(make_room());
    mirror_ = std::move(mirror);
    return mirror_.is_open() ? copy_to_mirror() : OBJST_OK;
}

// There are seldom any, and zeros written over zeros would all go to the disk with the next commit.
objst_error store_file::erase_leftovers() {
    std::uint8_t buffer[sizeof zeros];
    for (position at = info_->written_end; at < info_->zeroed_end;) {
        byte_span piece(buffer, std::min<std::size_t>(sizeof buffer, info_->zeroed_end - at));
        QV_TRY(read(at, piece, piece.size()));
        if (std::memcmp(piece.data(), zeros, piece.size()) != 0)
            QV_TRY(write(at, {zeros, piece.size()}));
        at += position(piece.size());
    }
    return OBJST_OK;
}

objst_error store_file::copy_to_mirror() {
    constexpr std::size_t piece_size = 0xe000;

    std::uint64_t size = 0;
    QV_TRY(trace_.traced(site::read, file_.size(size)));
    byte_vector buffer(piece_size);
    for (std::uint64_t at = 0; at < size; at += piece_size) {
        // The last piece is shorter: a file of 100000 bytes goes in pieces of 57344 and 42656.
        const byte_span piece = byte_span(buffer).first(std::min(piece_size, size - at));
        QV_TRY(trace_.traced(site::read, objix::read_all(file_, at, piece)));
        QV_TRY(trace_.traced(site::write_mirror, objix::write_all(mirror_, at, piece)));
    }
    // An older mirror may be longer than the store file.
    QV_TRY(trace_.traced(site::resize, mirror_.resize(size)));
    return trace_.traced(site::flush_mirror, mirror_.flush());
}

objst_error store_file::mark_in_use() {
    // The flag is shared, so one opener's mark serves them all until the header is saved; it is
    // set only after the header is written and flushed, so a failure is tried again.
    if (!info_->header_marked) {
        QV_TRY(write_header(objst_file_state::in_use));
        info_->header_marked = true;
    }
    return OBJST_OK;
}

objst_error store_file::save_header() {
    // Even a write that fails may have taken the mark away.
    info_->header_marked = false;
    return write_header(objst_file_state::saved);
}

objst_error store_file::write_header(objst_file_state state) {
    objst_file_header header;
    byte_span bytes = writable_bytes_of(header);
    // Reading the header back keeps what the info lacks, such as the identifier and the number of
    // subdirectories.
    QV_TRY(read(0, bytes, sizeof header));
    header.state = state;
    // The in_use mark leaves the numbers of the last save in place.
    if (state != objst_file_state::in_use) {
        header.last_local_id = info_->last_local_id;
        header.written_end = info_->written_end;
        header.committed_end = info_->committed_end;
        header.zeroed_end = info_->zeroed_end;
    }
    QV_TRY(write(0, bytes));
    return flush();
}

objst_error store_file::read(position at, byte_span& buffer, std::size_t least) const {
    std::size_t done = 0;
    QV_TRY(trace_.traced(site::read, file_.read_at(at, buffer, done), long(at)));
    // The buffer shrinks to what was read, so a short read near the file's end is no error if it
    // reaches least: 600 of 4968 bytes will do where 512 are needed.
    buffer = buffer.first(done);
    return done >= least ? OBJST_OK : trace_.fail(site::read, OBJIX_ERR_SHORT_READ, long(at));
}

objst_error store_file::look(position at, byte_span buffer, std::size_t least,
                             byte_view& bytes) const {
    // Callers must use bytes, not buffer: with a view the buffer stays untouched and bytes points
    // into the mapping.
    if (!view_.is_mapped() || !info_) {
        QV_TRY(read(at, buffer, least));
        bytes = buffer;
        return OBJST_OK;
    }
    // The file holds at least the zeroed part, and only another first opener shrinks it.
    const position end = info_->zeroed_end;
    // The first test keeps the unsigned difference from wrapping. With zeroed_end 532480, a
    // position of 532000 leaves 480 bytes, which fails if 512 are needed.
    if (at > end || end - at < least)
        return trace_.fail(site::read, OBJIX_ERR_SHORT_READ, long(at));
    bytes = view_.bytes().subspan(at, std::min<std::size_t>(buffer.size(), end - at));
    return OBJST_OK;
}

objst_error store_file::write(position at, byte_view bytes) {
    QV_TRY(trace_.traced(site::write, objix::write_all(file_, at, bytes), long(at)));
    if (!mirror_.is_open())
        return OBJST_OK;
    return trace_.traced(site::write_mirror, objix::write_all(mirror_, at, bytes), long(at));
}

objst_error store_file::flush() {
    QV_TRY(trace_.traced(site::flush, file_.flush()));
    return mirror_.is_open() ? trace_.traced(site::flush_mirror, mirror_.flush()) : OBJST_OK;
}

objst_error store_file::resize(std::uint64_t size) {
    QV_TRY(trace_.traced(site::resize, file_.resize(size)));
    return mirror_.is_open() ? trace_.traced(site::resize, mirror_.resize(size)) : OBJST_OK;
}

objst_error store_file::write_zeros(position from, position to) {
    while (from < to) {
        // A stretch of 10000 bytes goes as 4096, 4096 and 1808.
        const std::uint32_t count = std::min<std::uint32_t>(sizeof zeros, to - from);
        QV_TRY(write(from, {zeros, count}));
        from += count;
    }
    return OBJST_OK;
}

bool store_file::has_room() const {
    return info_->zeroed_end - info_->written_end > least_room;
}

bool store_file::can_grow() const {
    // Put as a difference, because zeroed_end + growth could wrap in 32 bits.
    return info_->zeroed_end <= no_position - growth;
}

objst_error store_file::make_room() {
    if (has_room())
        return OBJST_OK;
    if (!can_grow())
        return trace_.fail(site::file_limit, OS_ERR_DISK_FULL);
    const position end = info_->zeroed_end + growth;
    QV_TRY(resize(end));
    QV_TRY(write_zeros(info_->zeroed_end, end));
    QV_TRY(flush());
    // Published last, because look takes all bytes below zeroed_end to be in the file; after a
    // failure the old end stands and the next append tries again.
    info_->zeroed_end = end;
    return OBJST_OK;
}

objst_error store_file::append(byte_view bytes) {
    QV_TRY(mark_in_use());
    QV_TRY(make_room());
    const position at = info_->written_end;
    // The end moves before the write, so that a write that fails midway leaves its bytes inside
    // the part that erase_from clears. The bytes must fit the room, which is more than 8192 here.
    info_->written_end += position(bytes.size());
    return write(at, bytes);
}

objst_error store_file::erase_from(position at) {
    // Keeps the rule that zeros lie between written_end and zeroed_end; written_end stays where it
    // was if this fails.
    QV_TRY(write_zeros(at, info_->written_end));
    info_->written_end = at;
    return OBJST_OK;
}

}  // namespace qv::objst
