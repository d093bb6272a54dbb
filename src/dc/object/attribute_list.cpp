/*
 * Turns lists of attribute identifiers into codes, and carries such lists in a body as an item of
 * 16-bit codes: dc_attr_list_codes packs them, dc_put_attr_list appends them to a body and
 * dc_take_attr_list takes them out again.
 */
#include "dc/object/attribute_list.h"

#include "dc/object/values.h"

namespace qv::dc {

dc_error dc_attr_codes(code_list& codes, const dc_ident* const* attributes,
                       const def_rule_row* rule) {
    codes = {};
    for (; attributes && *attributes; ++attributes) {
        const std::int32_t code = def_code_of_name(rule, *attributes);
        if (code == 0 || !codes.add(code))
            return refused(DC_ERR_PARAMETER);
    }
    return DC_OK;
}

bool dc_take_attr_list(dc_obj_slot& slot, code_list& codes) {
    codes = {};
    const dc_item_cursor at = dc_cursor_find(dc_cursor_first(slot.body), list_item_code);
    if (!at.valid())
        return false;
    byte_reader in(dc_item_bare_value(at));
    while (const std::int32_t code = in.read<be16>())
        codes.add(code);
    // Deleting moves the rest of the body over this item, so the codes have to be read first.
    dc_item_delete(at);
    return true;
}

}  // namespace qv::dc

using namespace qv;
using namespace qv::dc;

dc_error dc_attr_list_codes(void* codes, int32_t* length, const dc_ident* const* attributes) {
    // A negative length counts as no room. Three attributes need 6 bytes, and *length changes only
    // on success.
    byte_writer out(writable_bytes_at(codes, std::size_t(std::max(*length, 0))));
    for (; attributes && *attributes; ++attributes)
        out.write(be16(std::uint16_t((*attributes)->code)));
    if (!out.ok())
        return refused(DC_ERR_OVERFLOW);
    *length = int32_t(out.written().size());
    return finished(DC_OK);
}

dc_error dc_put_attr_list(dc_obj_handle object, const void* codes, int32_t length) {
    static constexpr def_type list_type{DC_TYPE_BYTES, sizeof(be16), max_list_item_size, 0};
    return with_object(object, [&](dc_obj_slot& slot) {
        // Lists go in at the end and dc_take_attr_list removes the first, so of two lists the
        // earlier one is taken first.
        dc_item_cursor at = dc_cursor_end(slot.body);
        return passed_on(dc_item_add_value(at, list_type, codes, length, list_item_code));
    });
}
