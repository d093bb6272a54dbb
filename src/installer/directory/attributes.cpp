/*
 * Reads and writes attributes of data-container objects, converting numbers to and from the form
 * that the attribute's type asks for, and builds the conditions of a select. Text and plain-byte
 * numbers are read through dir_get_bytes, which takes a value into one shared scratch buffer and
 * copies out what fits. The criterion writer builds on the puts and holds back the operator of the
 * latest value until the next value or finish(), so finish() must follow the last condition.
 */
#include "installer/directory/attributes.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <quillmarsh/dc_store.h>

#include "base/status.h"

namespace qv::installer {
namespace {

// Room for any value that an object can hold.
std::array<std::uint8_t, DC_MAX_BODY_SIZE> scratch;

// Finds the type through the object's class. Null means that the object has no class or that its
// class has no such attribute, and the number calls then use the host's own form.
const def_type* type_of(dc_obj_handle object, std::int32_t attribute) {
    const dc_ident* const object_class = dc_obj_type_of_h(object);
    const def_rule_row* const rule =
        object_class ? def_rule_of_code(object_class->code, attribute) : nullptr;
    return rule ? rule->type : nullptr;
}

qv_rc status_of(dc_error error) {
    return error == DC_OK ? 0 : qv_rc_from_dc_rc(error);
}

// What a get of a missing value answers.
qv_rc got(dc_error error) {
    return error == DC_ERR_NO_ITEM ? 0 : status_of(error);
}

}  // namespace

qv_rc dir_put_text(dc_obj_handle object, std::int32_t attribute, std::string_view text) {
    if (text.empty())
        return 0;
    const dc_ident name = dir_attr(attribute);
    return status_of(dc_put_attr(object, &name, text.data(), std::int32_t(text.size())));
}

// Clearing the whole field and lending out one char less than its size keeps a NUL at the end: a
// 65-char field takes at most 64 chars. The field must have at least one char, since the size less
// one wraps for an empty span.
qv_rc dir_get_text(dc_obj_handle object, std::int32_t attribute, std::span<char> field) {
    std::ranges::fill(field, '\0');
    std::int32_t length = 0;
    QV_TRY(dir_get_bytes(object, attribute,
                         std::span(reinterpret_cast<std::uint8_t*>(field.data()), field.size() - 1),
                         length));
    return 0;
}

qv_rc dir_put_number(dc_obj_handle object, std::int32_t attribute, std::uint32_t value, int width) {
    const dc_ident name = dir_attr(attribute);
    const def_type* const type = type_of(object, attribute);
    // A one-byte unsigned type gets exactly one byte, whatever width the caller gives.
    if (type && type->base == DC_TYPE_UNSIGNED && type->max_length == 1) {
        const auto byte = std::uint8_t(value);
        return status_of(dc_put_attr(object, &name, &byte, 1));
    }
    if (!type || type->base == DC_TYPE_UNSIGNED || type->base == DC_TYPE_INTEGER)
        return status_of(dc_put_attr(object, &name, &value, width));
    // Plain bytes go high byte first, so 0x1234 at width 2 is put as 12 34. The width must not
    // exceed 4, the size of this buffer.
    std::uint8_t bytes[4];
    for (int at = 0; at < width; ++at)
        bytes[at] = std::uint8_t(value >> (8 * (width - 1 - at)));
    return status_of(dc_put_attr(object, &name, bytes, width));
}

qv_rc dir_get_number(dc_obj_handle object, std::int32_t attribute, std::uint32_t& value) {
    value = 0;
    const def_type* const type = type_of(object, attribute);
    const dc_ident name = dir_attr(attribute);
    if (!type || type->base == DC_TYPE_UNSIGNED || type->base == DC_TYPE_INTEGER) {
        std::int32_t length = sizeof value;
        return got(dc_get_attr(object, &name, &value, &length));
    }
    std::uint8_t bytes[4] = {};
    std::int32_t length = 0;
    QV_TRY(dir_get_bytes(object, attribute, bytes, length));
    // Rebuilds the number from the high byte down: 12 34 gives 0x12, then 0x1234. Of a longer
    // value only the first four bytes count.
    for (int at = 0; at < std::min(length, 4); ++at)
        value = value << 8 | bytes[at];
    return 0;
}

qv_rc dir_put_id(dc_obj_handle object, std::int32_t attribute, const dc_object_id& id) {
    if (id.length == 0)
        return 0;
    const dc_ident name = dir_attr(attribute);
    return status_of(dc_put_attr(object, &name, &id, sizeof id));
}

qv_rc dir_get_id(dc_obj_handle object, std::int32_t attribute, dc_object_id& id) {
    id = dc_null_id();
    const dc_ident name = dir_attr(attribute);
    dc_object_id read = dc_null_id();
    std::int32_t length = sizeof read;
    QV_TRY(got(dc_get_attr(object, &name, &read, &length)));
    // The cast turns a negative length into a huge one, so a single test covers both ends of the
    // range. A length outside it leaves the null id and still answers 0.
    if (std::uint32_t(read.length) <= DC_ID_SIZE)
        id = read;
    return 0;
}

qv_rc dir_put_bytes(dc_obj_handle object, std::int32_t attribute,
                    std::span<const std::uint8_t> bytes, const dc_object_id* suffix) {
    const dc_ident name = dir_attr(attribute);
    const auto length = std::int32_t(bytes.size());
    return status_of(suffix ? dc_put_attr_with_id(object, &name, bytes.data(), length, *suffix)
                            : dc_put_attr(object, &name, bytes.data(), length));
}

qv_rc dir_get_bytes(dc_obj_handle object, std::int32_t attribute, std::span<std::uint8_t> field,
                    std::int32_t& length, dc_object_id* suffix) {
    length = 0;
    if (suffix)
        *suffix = dc_null_id();
    const dc_ident name = dir_attr(attribute);
    // The value is taken whole and cut afterwards, so the field may be shorter than the value.
    // Calls share scratch, which makes its content good only until the next get.
    std::int32_t got_length = std::int32_t(scratch.size());
    dc_object_id id = dc_null_id();
    const dc_error error = dc_get_attr_with_id(object, &name, scratch.data(), &got_length, &id);
    if (error != DC_OK)
        return got(error);
    length = std::min(got_length, std::int32_t(field.size()));
    std::memcpy(field.data(), scratch.data(), std::size_t(length));
    if (suffix)
        *suffix = id;
    return 0;
}

// ---- Criteria ----

qv_rc dir_criterion_writer::begin(std::uint32_t operator_code) {
    // The previous operator goes in just before the new value, which keeps it right behind its own
    // value. Text "AB*" and then the number 5 gives AB, begins-with, 5, and finish() adds the last
    // operator.
    if (pending_ != dir_no_operator)
        QV_TRY(dir_put_number(object_, DC_SELECT_ATTRIBUTE, pending_, 4));
    pending_ = operator_code;
    return 0;
}

qv_rc dir_criterion_writer::text(std::int32_t attribute, std::string_view text) {
    if (text.empty() || text == "*")
        return 0;
    const bool prefix = text.ends_with('*');
    QV_TRY(begin(prefix ? DC_SELECT_BEGINS_WITH : DC_SELECT_EQUAL));
    return dir_put_text(object_, attribute, prefix ? text.substr(0, text.size() - 1) : text);
}

qv_rc dir_criterion_writer::id(std::int32_t attribute, const dc_object_id& id) {
    if (id.length == 0)
        return 0;
    QV_TRY(begin(DC_SELECT_EQUAL));
    return dir_put_id(object_, attribute, id);
}

qv_rc dir_criterion_writer::id_reference(std::int32_t attribute, const dc_object_id& id) {
    if (id.length == 0)
        return 0;
    QV_TRY(begin(DC_SELECT_BEGINS_WITH));
    return dir_put_bytes(object_, attribute, {}, &id);
}

qv_rc dir_criterion_writer::datetime(std::int32_t attribute, const os_datetime& when) {
    QV_TRY(begin(DC_SELECT_GREATER_OR_EQUAL));
    const dc_ident name = dir_attr(attribute);
    return status_of(dc_put_attr(object_, &name, &when, sizeof when));
}

// Zero is a value to match here, while value_32 takes it as no condition.
qv_rc dir_criterion_writer::value_16(std::int32_t attribute, std::uint32_t value) {
    QV_TRY(begin(DC_SELECT_EQUAL));
    return dir_put_number(object_, attribute, value & 0xFFFF, 2);
}

qv_rc dir_criterion_writer::value_32(std::int32_t attribute, std::uint32_t value) {
    if (value == 0)
        return 0;
    QV_TRY(begin(DC_SELECT_EQUAL));
    return dir_put_number(object_, attribute, value, 4);
}

// The mask only decides whether there is a condition; its bits are not put. Comparing greater than
// 0 asks for a value that is not zero.
qv_rc dir_criterion_writer::presence(std::int32_t attribute, std::uint32_t mask) {
    if (mask == 0)
        return 0;
    QV_TRY(begin(DC_SELECT_GREATER));
    return dir_put_number(object_, attribute, 0, 4);
}

qv_rc dir_criterion_writer::finish() {
    if (pending_ == dir_no_operator)
        return 0;
    const std::uint32_t last = pending_ >= DC_SELECT_EQUAL && pending_ <= DC_SELECT_GREATER
                                   ? pending_
                                   : std::uint32_t(DC_SELECT_BEGINS_WITH);
    pending_ = dir_no_operator;
    return dir_put_number(object_, DC_SELECT_ATTRIBUTE, last, 4);
}

}  // namespace qv::installer
