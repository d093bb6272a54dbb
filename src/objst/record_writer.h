// Writing records at the end of the store file.
#pragma once

#include "objst/store_file.h"

namespace qv::objst {

// A segment in the form in which it is stored.
class sealed_segment {
public:
    void seal(byte_view data, bool last);
    void clear() { size_ = 0; }

    bool empty() const { return size_ == 0; }
    byte_view bytes() const { return {bytes_, size_}; }

private:
    std::size_t size_ = 0;
    std::uint8_t bytes_[max_stored_segment];
};

// Where the next record's header will lie.
position next_record_position(const store_file& file);

// Appends the filler, the header with its checksum, and the first segment, in one write.
objst_error begin_record(store_file& file, const objst_object_header& header,
                         const sealed_segment& first);

// Only for a record that is not committed.
objst_error rewrite_header(store_file& file, position at, const objst_object_header& header);

// The commit point of a transaction whose first record lies there and has the mark `begun`.
objst_error mark_committed(store_file& file, position at, const tracer& trace);

}  // namespace qv::objst
