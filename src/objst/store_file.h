#pragma once

#include <string_view>

#include "objst/shared_format.h"
#include "objst/tracer.h"
#include "platform/file.h"

namespace qv::objst {

// The store file with its mirror, and the ends of its parts, which all openers share.
class store_file {
public:
    explicit store_file(const tracer& trace) : trace_(trace) {}

    // Leaves an open file without a header, in place of any other.
    objst_error create(std::string_view path);

    objst_error open(std::string_view path, objst_file_header& header);
    objst_error open_mirror(std::string_view path);
    objst_error close();

    // Whether a header that was read can be the whole truth about this file.
    objst_error check_saved(const objst_file_header& header) const;

    // Everything below needs the shared information.
    void share(objst_store_info& info) { info_ = &info; }
    objst_store_info& info() const { return *info_; }

    // The first opener's duty: says so in the header, erases what lies beyond the data, and makes
    // the mirror a copy.
    objst_error take_over();

    // Says in the header that the file is ahead of its index, unless it does already.
    objst_error mark_in_use();
    objst_error save_header();

    // At least `least` bytes, and as many more as the file has and the buffer holds.
    objst_error read(position at, byte_span& buffer, std::size_t least) const;

    // The same, but straight from the file's mapping, which spares a record its copy and its
    // system call; the buffer serves only where the file could not be mapped. The bytes stay good
    // until the next call.
    objst_error look(position at, byte_span buffer, std::size_t least, byte_view& bytes) const;

    objst_error write(position at, byte_view bytes);
    objst_error flush();

    // Makes sure that zeros for one more write of a record follow the data.
    objst_error make_room();

    // Also what a failed append may have written counts as data, until it is erased.
    objst_error append(byte_view bytes);
    objst_error erase_from(position at);

private:
    objst_error write_header(objst_file_state state);
    objst_error write_zeros(position from, position to);
    objst_error resize(std::uint64_t size);
    objst_error erase_leftovers();
    objst_error copy_to_mirror();
    bool has_room() const;
    bool can_grow() const;

    const tracer& trace_;
    platform::file file_, mirror_;
    platform::file_view view_;
    objst_store_info* info_ = nullptr;
};

}  // namespace qv::objst
