/*
 * Makes objects out of other objects, out of a producer's bytes or out of the value of a single
 * item, and merges or copies items between existing ones. Whole bodies go through dc_items_merge,
 * which builds the result in a separate buffer and hands it over at the end. dc_copy_attrs instead
 * appends item by item, so items copied before a failure stay in the target. Attribute lists are
 * turned into codes first; an empty list means all items to dc_items_merge but none to
 * dc_copy_attrs.
 */
#include "dc/object/copies.h"

#include "base/status.h"
#include "dc/object/attributes.h"
#include "dc/object/values.h"

namespace qv::dc {
namespace {

constexpr std::size_t produced_record_size = 4096;

// A copy takes no part in what the store is doing with its original.
store_state state_of_copy(store_state original) {
    switch (original) {
    case store_state::creating: return store_state::idle;
    case store_state::modifying: return store_state::fetched;
    default: return original;
    }
}

dc_error copy_item(dc_obj_slot& target, const dc_obj_slot& source, dc_item_cursor item,
                   const dc_ident* attribute) {
    const def_rule_row* rule = nullptr;
    QV_TRY(find_rule(target, attribute, rule));
    // The value is copied as raw bytes, so the two attributes must have types that are equal byte
    // for byte.
    if (!std::ranges::equal(bytes_of(*rule->type), bytes_of(*rule_of_item(source, item)->type)))
        return refused(DC_ERR_PARAMETER);
    target.cursor = dc_cursor_end(target.body);
    if (!dc_item_insert(target.cursor, dc_item_value(item).size(), attribute->code,
                        item.header().type_byte))
        return refused(DC_ERR_OVERFLOW);
    // The item's value is looked up again after the insert. If target and source are the same
    // object, the insert may have moved the body to a new block, and only the cursor's buffer and
    // position still hold.
    copy_bytes(dc_item_value(target.cursor).data(), dc_item_value(item));
    return DC_OK;
}

// Null when the list is too short.
const dc_ident* listed_at(const dc_ident* const* list, std::size_t place) {
    while (*list && place-- > 0)
        ++list;
    return *list;
}

dc_error produce_record(dc_item_buffer& body, dc_provider_fn producer) {
    if (!dc_items_reserve_total(body, produced_record_size))
        return refused(DC_ERR_NO_MEMORY);
    // Starting from 0 lets the producer write the whole record, head included. It is called until
    // it answers 0: answers of 3000, 1000 and 0 give a record of 4000 bytes. A negative answer is
    // kept as the application's failure.
    for (body.used = 0;;) {
        const byte_span room = body.room();
        const std::int32_t count = producer(room.data(), std::int32_t(room.size()));
        if (count < 0)
            return application_failed(count);
        if (count == 0)
            return body.used < head_size ? refused(DC_ERR_NO_OBJECT) : DC_OK;
        // Checked before `used` grows, so that `used` can't pass the end of the block. Once the
        // room is used up, any answer above 0 ends here.
        if (count > std::ssize(room))
            return refused(DC_ERR_OVERFLOW);
        body.used += std::size_t(count);
    }
}

// Not valid when the predicate accepts nothing before the end or an unknown attribute.
dc_item_cursor first_accepted(dc_obj_slot& slot, dc_attr_predicate_fn accepts) {
    for (auto at = dc_cursor_first(slot.body); at.valid(); at = dc_cursor_next(at)) {
        if (at.code() == id_item_code)
            continue;
        const def_rule_row* const rule = rule_of_item(slot, at);
        if (!rule)
            break;
        if (accepts(rule->name))
            return at;
    }
    return dc_cursor_end(slot.body);
}

}  // namespace

dc_error dc_items_merge(const code_list& removed, dc_item_buffer& target, const code_list& kept,
                        const dc_item_buffer& source) {
    // The target is replaced only by the move at the end, so each earlier return leaves it
    // untouched. For example, a target with codes 5 and 7, `removed` {7}, a source with its id
    // item, 8 and 9, and `kept` {9} give 5, the id item and 9.
    dc_item_buffer merged;
    if (!dc_items_alloc(merged, source.used))
        return refused(DC_ERR_OVERFLOW);
    if (!removed.empty()) {
        if (!dc_items_append(merged, target.items()))
            return refused(DC_ERR_OVERFLOW);
        dc_items_delete_if(dc_cursor_first(merged),
                           [&](std::int32_t code) { return removed.contains(code); });
    }

    // Marks where the source's items will begin, so that the `kept` filter leaves the target's own
    // items alone. It must be taken after the removal above, which shifts the end.
    const dc_item_cursor gained = dc_cursor_end(merged);
    if (!dc_items_append(merged, source.items()))
        return refused(DC_ERR_OVERFLOW);
    if (!kept.empty())
        dc_items_delete_if(gained, [&](std::int32_t code) {
            return code != id_item_code && !kept.contains(code);
        });
    target = std::move(merged);
    return DC_OK;
}

}  // namespace qv::dc

using namespace qv;
using namespace qv::dc;

dc_error dc_copy_new(dc_obj_handle object, dc_obj_handle* made, const dc_ident* const* attributes,
                     int keep_id) {
    *made = 0;
    return with_object(object, [&](dc_obj_slot& original) {
        code_list kept;
        QV_TRY(dc_attr_codes(kept, attributes, original.rule));
        return make_object(original.rule->name, made, [&](dc_obj_slot& copy) {
            copy.command_mode = original.command_mode;
            if (keep_id)
                copy.state = state_of_copy(original.state);
            // The empty first list drops whatever items the new object began with. The merge
            // brings the original's id item along even when it isn't listed, so the id is put in
            // afterwards.
            QV_TRY(dc_items_merge({}, copy.body, kept, original.body));
            return dc_put_id_and_item(copy, keep_id ? original.id : dc_null_id());
        });
    });
}

dc_error dc_merge_obj(dc_obj_handle source, dc_obj_handle target, const dc_ident* const* attributes,
                      int keep_target_id) {
    return with_object(source, [&](dc_obj_slot& from) {
        code_list removed;
        QV_TRY(dc_attr_codes(removed, attributes, from.rule));
        return with_object(target, [&](dc_obj_slot& to) {
            if (source == target)
                return refused(DC_ERR_PARAMETER);
            // There may be room for the items but not for the id.
            const dc_object_id id = keep_target_id ? to.id : from.id;
            // The merge and the id are first tried on this copy of the target's body. The target
            // itself changes only once both have fitted.
            dc_item_buffer merged;
            if (!dc_items_alloc(merged, to.body.used) || !dc_items_append(merged, to.body.items()))
                return refused(DC_ERR_NO_MEMORY);
            QV_TRY(dc_items_merge(removed, merged, {}, from.body));
            QV_TRY(dc_put_id_item(id, merged));
            to.body = std::move(merged);
            return dc_put_id_and_item(to, id);
        });
    });
}

dc_error dc_copy_attrs(dc_obj_handle target, dc_obj_handle source,
                       const dc_ident* const* attributes, const dc_ident* const* renamed) {
    code_list codes;
    const auto look_up = [&](dc_obj_slot& from) {
        const def_rule_row* rule = nullptr;
        // This pass makes an unknown attribute fail as DC_ERR_UNKNOWN_ITEM; dc_attr_codes alone
        // would give DC_ERR_PARAMETER.
        for (auto listed = attributes; listed && *listed; ++listed)
            QV_TRY(find_rule(from, *listed, rule));
        return dc_attr_codes(codes, attributes, from.rule);
    };
    QV_TRY(with_object(source, look_up));
    return with_object(target, [&](dc_obj_slot& to) -> dc_error {
        // The target may be the source, whose new items are not copied again.
        dc_obj_slot& from = *slot_of(source);
        const std::size_t end = from.body.used;
        for (auto at = dc_cursor_first(from.body); at.valid() && at.position + at.size() <= end;
             at = dc_cursor_next(at))
            if (const std::size_t place = codes.place_of(at.code()); place < codes.size())
                QV_TRY(copy_item(to, from, at, listed_at(renamed ? renamed : attributes, place)));
        return DC_OK;
    });
}

dc_error dc_create_from_producer(dc_obj_handle* made, const dc_ident* object_class, int32_t,
                                 dc_provider_fn producer) {
    return make_object(object_class, made, [&](dc_obj_slot& slot) -> dc_error {
        QV_TRY(produce_record(slot.body, producer));
        adopt_body_id(slot);
        dc_id_clear_word(&slot.id);
        // The head came from the producer, so its object code is compared with that of the class
        // asked for.
        const auto head = byte_reader(slot.body.record()).read<dc_ll_header>();
        return head.object_code == slot.object_code() ? DC_OK : refused(DC_ERR_UNKNOWN_ITEM);
    });
}

dc_error dc_create_filtered(dc_obj_handle object, dc_obj_handle* made, const dc_ident* object_class,
                            int check, dc_attr_predicate_fn accepts) {
    *made = 0;
    return with_object(object, [&](dc_obj_slot& outer) -> dc_error {
        // With no accepted item the call still succeeds, and *made stays 0.
        const dc_item_cursor item = first_accepted(outer, accepts);
        if (!item.valid())
            return DC_OK;
        return make_object(object_class, made, [&](dc_obj_slot& inner) -> dc_error {
            // The value of the outer item is itself a run of items, which becomes the new body.
            // The head is written after it because it holds the size of the items.
            if (!dc_items_append(inner.body, dc_item_bare_value(item)))
                return refused(DC_ERR_OVERFLOW);
            dc_items_write_head(inner.body, inner.object_code(), plain_class);
            return check ? check_body(inner) : DC_OK;
        });
    });
}
