// The objects that frame a command and its result.
#pragma once

#include <cstdint>
#include <string_view>

#include "cmdif/state.h"

namespace qv::cmdif {

// One of the protocol's classes in "obj/names.h".
using cmdif_object_type = dc_ident;

// Each makes its object, sends it without a flush and drops it.
dc_error send_command(dc_conv_handle conversation, command_name command);
dc_error send_end_of_command(dc_conv_handle conversation, qv_rc status);
dc_error send_result_header(dc_conv_handle conversation, std::int32_t command_code);
dc_error send_end_of_result(dc_conv_handle conversation, qv_rc status, std::string_view text);
dc_error send_structure_start(dc_conv_handle conversation, std::int32_t tag);
dc_error send_structure_end(dc_conv_handle conversation);
dc_error send_alive(dc_conv_handle conversation);

// The first value of an integer attribute.
dc_error get_number(dc_obj_handle object, const dc_ident& attribute, std::int32_t& number);

}  // namespace qv::cmdif
