// Records and attachment data in files. The calls record their failures.
#pragma once

#include <quillmarsh/dc.h>

#include "dc/object/record_format.h"

namespace qv::dc {

// Reads the next record, with its head, into the buffer. DC_ERR_BAD_RECORD when the file ends first
// or the length is impossible, DC_ERR_OVERFLOW when it exceeds the buffer.
dc_error dc_file_read_record(os_handle file, byte_span buffer, std::size_t& length);

// The same for a run of records: DC_NO_RECORD when not even a head is left, and DC_ERR_BAD_RECORD
// for one that exceeds the buffer.
dc_error read_next_record(os_handle file, byte_span buffer, std::size_t& length);

// Write a record, the first with its head and the second without.
dc_error dc_file_write_record(os_handle file, byte_view record);
dc_error dc_write_record_body(os_handle file, byte_view record);

// Fills the room, unless the file ends first.
dc_error dc_read_chunk(os_handle file, byte_span room, std::size_t& count);

}  // namespace qv::dc
