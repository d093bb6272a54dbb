#pragma once

#include "objst/segments.h"
#include "objst/store_file.h"

namespace qv::objst {

// Reads one record. Nothing is handed on before its checksum is verified.
class record_reader {
public:
    record_reader(const store_file& file, const tracer& trace) : file_(file), trace_(trace) {}

    // A record that is not of this id is as corrupt as a damaged one.
    objst_error read_header(position at, const dc_object_id& id, objst_object_header& header);

    // Goes on after the header, with the id as that has it.
    objst_error read_segments(byte_span buffer, segment_receiver receive);

private:
    // A small record comes in one short read; a long read holds a whole segment and the start of
    // the next.
    static constexpr std::size_t short_read = 512;
    static constexpr std::size_t long_read = 4968;

    objst_error have(std::size_t count, std::size_t read_size);
    void pass(std::size_t count);

    const store_file& file_;
    const tracer& trace_;
    dc_object_id id_;
    position next_ = 0;  // of the first unread byte
    byte_view unread_;
    std::uint8_t window_[long_read];
};

}  // namespace qv::objst
