#include "cmdif/protocol_objects.h"

#include <algorithm>
#include <initializer_list>

#include "base/status.h"
#include "base/text.h"
#include "dc/object/objects.h"
#include "obj/names.h"

namespace qv::cmdif {
namespace {

struct numbered {
    const dc_ident& attribute;
    std::int32_t number;
};

dc_error make(dc::owned_object& object, const cmdif_object_type& object_class,
              std::initializer_list<numbered> values) {
    QV_TRY(dc_create(&object_class, object.out()));
    for (const numbered& value : values)
        QV_TRY(dc_put_attr(object, &value.attribute, &value.number, sizeof value.number));
    return DC_OK;
}

dc_error send(dc_conv_handle conversation, const cmdif_object_type& object_class,
              std::initializer_list<numbered> values) {
    dc::owned_object object;
    QV_TRY(make(object, object_class, values));
    return dc_send_obj_simple(conversation, object);
}

}  // namespace

dc_error send_command(dc_conv_handle conversation, command_name command) {
    return send(conversation, cls::command,
                {{attr::command_group, command.group}, {attr::command_code, command.code}});
}

dc_error send_end_of_command(dc_conv_handle conversation, qv_rc status) {
    return send(conversation, cls::end_of_command, {{attr::status, status}});
}

dc_error send_result_header(dc_conv_handle conversation, std::int32_t command_code) {
    return send(conversation, cls::result_header,
                {{attr::command_code, command_code}, {attr::result_word, 0}});
}

dc_error send_end_of_result(dc_conv_handle conversation, qv_rc status, std::string_view text) {
    dc::owned_object end;
    QV_TRY(make(end, cls::end_of_result, {{attr::status, status}}));

    // The text goes with its NUL, unless it fills the attribute.
    char field[CMDIF_LOG_STAMP_SIZE - 1];
    fill_field(field, text);
    const auto length = std::int32_t(std::min(text.size() + 1, sizeof field));
    QV_TRY(dc_put_attr(end, &attr::status_text, field, length));
    return dc_send_obj_simple(conversation, end);
}

dc_error send_structure_start(dc_conv_handle conversation, std::int32_t tag) {
    return send(conversation, cls::structure, {{attr::start_flag, 1}, {attr::structure_tag, tag}});
}

dc_error send_structure_end(dc_conv_handle conversation) {
    return send(conversation, cls::structure, {{attr::start_flag, 0}});
}

dc_error send_alive(dc_conv_handle conversation) {
    return send(conversation, cls::alive, {});
}

dc_error get_number(dc_obj_handle object, const dc_ident& attribute, std::int32_t& number) {
    std::int32_t length = sizeof number;
    number = 0;
    return dc_get_attr(object, &attribute, &number, &length);
}

}  // namespace qv::cmdif
