// Typed access to a directory object's attributes. A put skips an empty value; a get turns a value
// that is not there into an empty one and cuts a longer one to the field. Failures come back as a
// qv_rc.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include <quillmarsh/dc.h>

namespace qv::installer {

inline constexpr std::uint32_t dir_no_operator = 16;

// The identifier of an attribute, for the data-container calls.
inline dc_ident dir_attr(std::int32_t code) {
    return {0, code};
}

qv_rc dir_put_text(dc_obj_handle object, std::int32_t attribute, std::string_view text);
qv_rc dir_get_text(dc_obj_handle object, std::int32_t attribute, std::span<char> field);

// A number in the attribute's own form, whatever its type: `width` bytes of it for a type that
// keeps them as they are given, high byte first for plain bytes. These are always put.
qv_rc dir_put_number(dc_obj_handle object, std::int32_t attribute, std::uint32_t value, int width);
qv_rc dir_get_number(dc_obj_handle object, std::int32_t attribute, std::uint32_t& value);

qv_rc dir_put_id(dc_obj_handle object, std::int32_t attribute, const dc_object_id& id);
qv_rc dir_get_id(dc_obj_handle object, std::int32_t attribute, dc_object_id& id);

qv_rc dir_put_bytes(dc_obj_handle object, std::int32_t attribute,
                    std::span<const std::uint8_t> bytes, const dc_object_id* suffix = nullptr);
// The length of the value, which is cut to the field; 0 when it is not there.
qv_rc dir_get_bytes(dc_obj_handle object, std::int32_t attribute, std::span<std::uint8_t> field,
                    std::int32_t& length, dc_object_id* suffix = nullptr);

// Criteria of a select. Each value is followed by its operator, which the next value or finish()
// puts as attribute 1.
class dir_criterion_writer {
public:
    explicit dir_criterion_writer(dc_obj_handle object) : object_(object) {}

    qv_rc text(std::int32_t attribute, std::string_view text);
    qv_rc id(std::int32_t attribute, const dc_object_id& id);
    qv_rc id_reference(std::int32_t attribute, const dc_object_id& id);
    qv_rc datetime(std::int32_t attribute, const os_datetime& when);
    qv_rc value_16(std::int32_t attribute, std::uint32_t value);
    qv_rc value_32(std::int32_t attribute, std::uint32_t value);
    qv_rc presence(std::int32_t attribute, std::uint32_t mask);
    qv_rc finish();

private:
    qv_rc begin(std::uint32_t operator_code);

    dc_obj_handle object_;
    std::uint32_t pending_ = dir_no_operator;
};

}  // namespace qv::installer
