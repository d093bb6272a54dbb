/*
 * Moves containers, the header and the save stamp between memory and the data file, with the
 * header at offset 0 and the containers behind it in the order of their numbers. Container
 * transfers go through read_all and write_all and trace their own failures, while open, create and
 * the stamp calls return a bare code for the caller to report. open or create has to succeed
 * before containers are moved. copy_to builds a second file through create_anew and copy_content
 * and deletes it if the copying fails.
 */
#include "objix/data_file.h"

#include <algorithm>
#include <ctime>

#include "base/status.h"
#include "platform/replace.h"

namespace qv::objix {

using platform::rights;

objix_error read_all(const platform::file& file, std::uint64_t offset, byte_span buffer) {
    const os_rc rc = file.read_exactly_at(offset, buffer);
    return rc == OS_ERR_END_OF_FILE ? OBJIX_ERR_SHORT_READ : rc;
}

objix_error write_all(platform::file& file, std::uint64_t offset, byte_view bytes) {
    std::size_t done = 0;
    const os_rc rc = file.write_at(offset, bytes, &done);
    // A write that fails after 1000 of 4096 bytes gives OBJIX_ERR_SHORT_WRITE; one that fails with
    // nothing written keeps the system's code.
    return rc != OS_OK && done != 0 ? OBJIX_ERR_SHORT_WRITE : rc;
}

objix_error create_anew(platform::file& file, std::string_view path) {
    // The result is ignored, as there may be no such file.
    platform::delete_file(path);
    return file.open(path, {.access = rights::read_write,
                            .share = rights::none,
                            .create = platform::creation::always,
                            .random_access = true,
                            .owner_only = true});
}

objix_file_header new_header(const geometry& sizes, std::uint32_t identifier) {
    return {.parameters = sizes.parameters,
            .directory_size = sizes.directory_size,
            .ident = FILE_IDENT,
            .format = format_version,
            .stamp = {objix_file_status::created, std::uint32_t(std::time(nullptr))},
            .objix_identifier = identifier,
            .zeros = {}};
}

objix_error data_file::open(objix_file_header& header) {
    QV_TRY(file_.open(db_.data_path, {.access = rights::read_write,
                                      .share = db_.is_private ? rights::none : rights::read_write,
                                      .random_access = true}));
    QV_TRY(read_all(file_, 0, writable_bytes_of(header)));
    // The order matters: the format means something only in a file with the right ident, and the
    // parameters only in a known format.
    if (header.ident != FILE_IDENT)
        return OBJIX_ERR_FILE_IDENT;
    if (header.format != format_version)
        return OBJIX_ERR_RECOVERY_NEEDED;
    // The geometry is worked out only from parameters that passed the check, which the order of
    // the two conditions ensures. The stored directory_size must then agree with it.
    if (check_parameters(header.parameters) != OBJIX_OK ||
        header.directory_size != geometry(header.parameters).directory_size)
        return OBJIX_ERR_FILE_IDENT;
    return OBJIX_OK;
}

objix_error data_file::create() {
    // A file that is already open is kept, and only its header is written again.
    if (!file_.is_open())
        QV_TRY(create_anew(file_, db_.data_path));
    return write_all(file_, 0, bytes_of(new_header(db_.sizes, 0)));
}

objix_error data_file::close() {
    if (!file_.is_open())
        return OBJIX_OK;
    const os_rc closed = file_.close();
    // The deletion is tried even when closing failed, and the failure to close is the one
    // returned.
    const os_rc deleted = db_.is_temporary ? platform::delete_file(db_.data_path) : OS_OK;
    return closed != OS_OK ? closed : deleted;
}

// The end of n containers is also the start of container n + 1, so number 3 begins at end_of(2).
// The product is taken in 64 bits because a file may pass 4 GiB.
std::uint64_t data_file::end_of(std::uint32_t containers) const {
    return sizeof(objix_file_header) + std::uint64_t(containers) * db_.sizes.container_size;
}

objix_error data_file::read_container(std::uint32_t number, std::uint8_t* bytes,
                                      std::uint32_t expected_end) {
    db_.state->containers_read.count();
    const byte_span whole(bytes, db_.sizes.container_size);
    const std::uint64_t start = end_of(number - 1);
    // At least the header is read, even for an expected_end of 0, since the used_end in it decides
    // what follows; at most the whole container is.
    const std::size_t wanted = std::clamp<std::size_t>(std::size_t(expected_end) + checked_zeros,
                                                       sizeof(container_header), whole.size());
    const byte_span rest = whole.subspan(wanted);

    objix_error rc = read_all(file_, start, whole.first(wanted));
    // On a match the rest is filled with zeros and the second read saved. Otherwise the rest is
    // read too, so that the caller has the container as it is in the file.
    if (reinterpret_cast<const container_header*>(bytes)->used_end == expected_end)
        std::memset(rest.data(), 0, rest.size());
    else if (rc == OBJIX_OK && !rest.empty())
        rc = read_all(file_, start + wanted, rest);
    return rc == OBJIX_OK ? rc : db_.fail(site::read_container, rc, number);
}

objix_error data_file::write_container(std::uint32_t number, const std::uint8_t* bytes,
                                       std::uint32_t size) {
    db_.state->containers_written.count();
    const objix_error rc = write_all(file_, end_of(number - 1), {bytes, size});
    return rc == OBJIX_OK ? rc : db_.fail(site::write_container, rc, number);
}

bool data_file::holds(std::uint32_t containers) const {
    std::uint64_t size = 0;
    // A size that cannot be found out counts as too small.
    return file_.size(size) == OS_OK && size >= end_of(containers);
}

objix_error data_file::read_stamp(save_stamp& stamp) const {
    return read_all(file_, offsetof(objix_file_header, stamp), writable_bytes_of(stamp));
}

objix_error data_file::write_stamp(save_stamp stamp) {
    QV_TRY(write_all(file_, offsetof(objix_file_header, stamp), bytes_of(stamp)));
    return flush();
}

objix_error data_file::copy_to(std::string_view path, save_stamp stamp) const {
    platform::file target;
    QV_TRY(create_anew(target, path));
    objix_error rc = copy_content(target, stamp);
    if (rc == OBJIX_OK)
        rc = target.close();
    if (rc == OBJIX_OK)
        return platform::flush_directory_of(path);
    // Emptied before it is deleted, so that no content stays behind should the deletion fail. The
    // results are ignored to keep the first failure's code.
    if (target.is_open()) {
        target.resize(0);
        target.close();
    }
    platform::delete_file(path);
    return rc;
}

// The header goes last, so that a copy that is cut short is no database.
objix_error data_file::copy_content(platform::file& target, save_stamp stamp) const {
    constexpr std::size_t piece_size = 0xe000;

    std::uint64_t size = 0;
    QV_TRY(file_.size(size));
    byte_vector buffer(piece_size);
    // Starts behind the header. With 100000 bytes of containers, the pieces are 57344 and 42656
    // bytes.
    for (std::uint64_t at = sizeof(objix_file_header); at < size; at += piece_size) {
        const byte_span piece = byte_span(buffer).first(std::min(piece_size, size - at));
        QV_TRY(read_all(file_, at, piece));
        QV_TRY(write_all(target, at, piece));
    }
    // Without this flush the header could reach the disk ahead of the containers it vouches for.
    QV_TRY(target.flush());

    objix_file_header header;
    QV_TRY(read_all(file_, 0, writable_bytes_of(header)));
    // The copy gets the caller's stamp, as the source's own may say that it has unsaved changes.
    header.stamp = stamp;
    QV_TRY(write_all(target, 0, bytes_of(header)));
    return target.flush();
}

}  // namespace qv::objix
