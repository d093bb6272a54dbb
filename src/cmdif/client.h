// The client's call that qv_cmdif does not export.
#pragma once

#include <cstdint>

#include <quillmarsh/cmdif.h>

namespace qv::cmdif {

// As cmdif_get_result_atmt_body, into a file.
cmdif_result get_result_attachment_to_file(dc_conv_handle conversation, std::int32_t number,
                                           os_handle file);

}  // namespace qv::cmdif
