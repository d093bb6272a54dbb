/*
 * Reads, adds, deletes and counts the attribute values of an object, and handles the ids attached
 * to them. An identifier is first looked up among the rules of the object's class, then its code
 * is sought in the body, and the slot's cursor is left on the item found. with_value wraps that
 * search for calls that work on one existing value, while the put calls append at the end of the
 * body. Because the cursor lives in the slot, a later step can go on from the value an earlier one
 * reached.
 */
#include "dc/object/attributes.h"

#include "base/status.h"
#include "dc/object/values.h"

namespace qv::dc {
namespace {

// Runs `work(cursor, type)` on the n-th value of an attribute.
template <typename Work>
dc_error with_value(dc_obj_handle object, const dc_ident* attribute, std::int32_t n, Work work) {
    return with_object(object, [&](dc_obj_slot& slot) -> dc_error {
        const def_rule_row* rule = nullptr;
        QV_TRY(dc_find_attr(slot, attribute, rule, n));
        return passed_on(work(slot.cursor, *rule->type));
    });
}

dc_error append_value(dc_obj_slot& slot, const def_rule_row& rule, const void* value,
                      std::int32_t length) {
    // The slot's cursor is used rather than a local one because dc_put_attr_with_id goes on to add
    // the suffix to the new item, or to delete it.
    slot.cursor = dc_cursor_end(slot.body);
    return passed_on(dc_item_add_value(slot.cursor, *rule.type, value, length, rule.name->code));
}

// Reports any failure as `code`.
dc_error failing_as(dc_error code, dc_error result) {
    // A result that already equals `code` is returned without a new record; any other failure is
    // recorded afresh as `code`.
    return result == DC_OK || result == code ? result : refused(code);
}

}  // namespace

dc_error find_rule(const dc_obj_slot& slot, const dc_ident* attribute, const def_rule_row*& rule) {
    rule = attribute ? def_rule_of_name(slot.rule, attribute) : nullptr;
    return rule ? DC_OK : refused(DC_ERR_UNKNOWN_ITEM);
}

const def_rule_row* rule_of_item(const dc_obj_slot& slot, dc_item_cursor at) {
    return at.code() == id_item_code ? nullptr : def_rule_of_code(slot.object_code(), at.code());
}

dc_error dc_find_attr(dc_obj_slot& slot, const dc_ident* attribute, const def_rule_row*& rule,
                      std::int32_t n) {
    QV_TRY(find_rule(slot, attribute, rule));
    // Values are numbered from 0: with n = 2 the skip goes two matches past the first, and ends on
    // a cursor that is not valid when there are fewer than three.
    const dc_item_cursor first = dc_cursor_find(dc_cursor_first(slot.body), attribute->code);
    slot.cursor = dc_cursor_skip(first, n, attribute->code);
    // A negative n skips nothing and leaves the cursor on the first value, so it has to be turned
    // down here.
    return n >= 0 && slot.cursor.valid() ? DC_OK : DC_ERR_NO_ITEM;
}

dc_error dc_count_attr_items(dc_obj_slot& slot, const dc_ident* attribute,
                             const def_rule_row*& rule, std::int32_t& count) {
    count = 0;
    QV_TRY(find_rule(slot, attribute, rule));
    // A reference, so the walk moves the slot's own cursor and the position it held before is
    // lost.
    dc_item_cursor& at = slot.cursor;
    for (at = dc_cursor_first(slot.body); at.valid(); at = dc_cursor_next(at))
        count += at.code() == attribute->code;
    return DC_OK;
}

}  // namespace qv::dc

using namespace qv::dc;

dc_error dc_get_attr(dc_obj_handle object, const dc_ident* attribute, void* buffer,
                     int32_t* length) {
    return with_value(object, attribute, 0, [&](dc_item_cursor at, const def_type& type) {
        return dc_item_get_value(at, type, buffer, length);
    });
}

dc_error dc_get_attr_with_id(dc_obj_handle object, const dc_ident* attribute, void* buffer,
                             int32_t* length, dc_object_id* id) {
    *id = dc_null_id();
    // The get leaves the slot's cursor on the value it read, and the id is taken from there. After
    // a failure the caller is left with the null id.
    QV_TRY(dc_get_attr(object, attribute, buffer, length));
    *id = dc_item_suffix_id(slot_of(object)->cursor);
    return DC_OK;
}

dc_error dc_put_attr(dc_obj_handle object, const dc_ident* attribute, const void* value,
                     int32_t length) {
    return with_object(object, [&](dc_obj_slot& slot) {
        const def_rule_row* rule = nullptr;
        QV_TRY(find_rule(slot, attribute, rule));
        return append_value(slot, *rule, value, length);
    });
}

dc_error dc_put_attr_with_id(dc_obj_handle object, const dc_ident* attribute, const void* value,
                             int32_t length, dc_object_id id) {
    return with_object(object, [&](dc_obj_slot& slot) {
        const def_rule_row* rule = nullptr;
        int32_t count = 0;
        QV_TRY(dc_count_attr_items(slot, attribute, rule, count));
        // A single attribute that already has a value is turned down before the body changes.
        if (count > 0 && rule->repeats == DEF_SINGLE)
            return refused(DC_ERR_NO_ITEM);
        QV_TRY(append_value(slot, *rule, value, length));
        // The value is already in the body at this point. If the id can't be added, the value is
        // taken out again, so that a failed call doesn't leave it there without its id.
        const dc_error result = dc_item_add_suffix(slot.cursor, id);
        if (result != DC_OK)
            dc_item_delete(slot.cursor);
        return failing_as(DC_ERR_OVERFLOW, result);
    });
}

dc_error dc_delete_attr(dc_obj_handle object, const dc_ident* attribute) {
    return with_value(object, attribute, 0, [](dc_item_cursor at, const def_type&) {
        dc_item_delete(at);
        return DC_OK;
    });
}

dc_object_id dc_get_attr_id(dc_obj_handle object, const dc_ident* attribute, int32_t n) {
    dc_object_id id = dc_null_id();
    // The result is dropped: whatever goes wrong, the caller sees the null id.
    with_value(object, attribute, n, [&](dc_item_cursor at, const def_type&) {
        id = dc_item_suffix_id(at);
        return DC_OK;
    });
    return id;
}

dc_error dc_put_attr_id(dc_obj_handle object, const dc_ident* attribute, int32_t n,
                        dc_object_id id) {
    return with_value(object, attribute, n, [&](dc_item_cursor at, const def_type&) {
        return failing_as(DC_ERR_OVERFLOW, dc_item_add_suffix(at, id));
    });
}

dc_error dc_replace_attr_id(dc_obj_handle object, const dc_ident* attribute, int32_t n,
                            dc_object_id id) {
    return with_value(object, attribute, n, [&](dc_item_cursor at, const def_type&) {
        return failing_as(DC_ERR_PARAMETER, dc_item_replace_suffix(at, id));
    });
}

dc_error dc_remove_attr_id(dc_obj_handle object, const dc_ident* attribute, int32_t n) {
    return with_value(object, attribute, n, [](dc_item_cursor at, const def_type&) {
        return failing_as(DC_ERR_PARAMETER, dc_item_remove_suffix(at));
    });
}

dc_error dc_attr_idents(dc_obj_handle object, const dc_ident** attributes, int32_t maximum) {
    return with_object(object, [&](dc_obj_slot& slot) -> dc_error {
        int32_t count = 0;
        // The closing null needs a place too. With maximum = 5 at most four identifiers fit, and a
        // fifth leads to DC_ERR_OVERFLOW with no null written. An attribute with several values is
        // listed once for each of them.
        for (auto at = dc_cursor_first(slot.body); at.valid() && count < maximum;
             at = dc_cursor_next(at))
            if (const def_rule_row* const rule = rule_of_item(slot, at))
                attributes[count++] = rule->name;
        // This also catches a maximum of 0 or less, before anything is written to the array.
        if (count >= maximum)
            return refused(DC_ERR_OVERFLOW);
        attributes[count] = nullptr;
        return DC_OK;
    });
}

int32_t dc_count_items(dc_obj_handle object) {
    int32_t count = 0;
    // The id item and items unknown to the class are counted as well, though dc_attr_idents passes
    // over them.
    if (dc_obj_slot* const slot = slot_of(object))
        for (auto at = dc_cursor_first(slot->body); at.valid(); at = dc_cursor_next(at))
            ++count;
    return count;
}

int32_t dc_count_attr(dc_obj_handle object, const dc_ident* attribute) {
    int32_t count = 0;
    const def_rule_row* rule = nullptr;
    // Handle 0 gives 0 without going through with_object. An unknown attribute gives 0 too, but
    // find_rule records that failure.
    if (object != 0)
        with_object(object, [&](dc_obj_slot& slot) {
            return dc_count_attr_items(slot, attribute, rule, count);
        });
    return count;
}
