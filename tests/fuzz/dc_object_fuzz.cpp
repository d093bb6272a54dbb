// An object's body through every call that reads it, and those that edit it in place. The first
// byte is the object code.
#include <cstdlib>

#include "dc/object/attribute_list.h"
#include "support/objects.h"

namespace {

using namespace qv;

// Builds one object from the input, reads its body whole and attribute by attribute, then filters,
// walks and edits it. All steps work on the same object, so each meets what the earlier ones left.
// Only an object that was well formed at the start must be so at the end, and no object may remain
// once it is dropped.
void use_attribute(dc_obj_handle object, const dc_ident* attribute) {
    for (std::int32_t size : {1, 4, 20, DC_MAX_BODY_SIZE + 0}) {
        byte_vector buffer(size);
        dc_object_id id;
        dc_get_attr_with_id(object, attribute, buffer.data(), &size, &id);
    }
    // An attribute without values gives -1 here, and the id calls below are then made with that
    // index.
    const std::int32_t last = dc_count_attr(object, attribute) - 1;
    const dc_object_id id = dc_get_attr_id(object, attribute, last);
    dc_replace_attr_id(object, attribute, last, id);
    dc_remove_attr_id(object, attribute, last);
    // Puts back the id just removed, now with index 0 instead of the last one.
    dc_put_attr_id(object, attribute, 0, id);

    // The null entry ends the list for the three calls that take it.
    const dc_ident* const list[] = {attribute, nullptr};
    dc::owned_object copy;
    dc_copy_new(object, copy.out(), list, true);
    dc_copy_attrs(copy, object, list, nullptr);
    dc_merge_obj(object, copy, list, false);
    dc_delete_attr(copy, attribute);
}

std::int32_t exchange(dc_walk_record* walk, const dc_ident** attribute, dc_attr_type) {
    // The remainder can never equal DC_EXCHANGE_INSERT itself, and the end is reported once there
    // is no attribute.
    return *attribute ? walk->length % DC_EXCHANGE_INSERT : DC_EXCHANGE_END;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    byte_reader in({data, size});
    const auto code = in.read<std::uint8_t>();
    dc_obj_handle object = test::object_of(code, in.rest());
    const bool well_formed = dc_check_obj(object) == DC_OK;

    byte_vector buffer(DC_MAX_BODY_SIZE);
    std::int32_t length = DC_MAX_BODY_SIZE;
    dc_get_obj_data(object, buffer.data(), &length);
    dc_count_items(object);
    const dc_ident* attributes[8] = {};
    dc_attr_idents(object, attributes, std::size(attributes));
    // Runs over all eight places, so those that were not filled go in as null attributes.
    for (const dc_ident* attribute : attributes)
        use_attribute(object, attribute);

    dc_obj_handle inner = 0;
    dc_create_filtered(object, &inner, dc_obj_type_of_h(object), true,
                       [](const dc_ident* attribute) { return attribute->code % 2; });
    dc_drop(&inner);
    for (const int raw : {0, 1}) {
        dc_walk_record walk{buffer.data(), DC_MAX_BODY_SIZE, 0, raw};
        dc_walk_attrs_h(object, 0, exchange, &walk);
    }
    dc::code_list codes;
    if (dc::dc_obj_slot* const slot = dc::slot_of(object))
        dc::dc_take_attr_list(*slot, codes);
    dc_put_id(object, dc_id_of(object));

    if (well_formed && dc_check_obj(object) != DC_OK)
        std::abort();
    dc_drop(&object);
    if (test::objects_in_use() != 0)
        std::abort();
    return 0;
}
