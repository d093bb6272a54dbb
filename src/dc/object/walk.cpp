// The walk that passes an object's values through a caller's exchange function.
#include <quillmarsh/dc.h>

#include "base/status.h"
#include "dc/object/attributes.h"
#include "dc/object/values.h"

namespace qv::dc {
namespace {

constexpr std::size_t room_to_append = 4096;

class walker {
public:
    walker(dc_obj_slot& slot, dc_exchange_fn exchange, dc_walk_record& walk)
        : slot_(slot), exchange_(exchange), walk_(walk), at_(dc_cursor_first(slot.body)) {}

    dc_error run() {
        do {
            QV_TRY(walk_.mode == DC_WALK_APPEND ? append() : visit());
            if (walk_.mode == DC_WALK_RESTART)
                at_ = dc_cursor_first(slot_.body);
        } while (!ended_ && walk_.mode != DC_WALK_STOP);
        slot_.cursor = at_;
        return DC_OK;
    }

private:
    bool passes_filter(std::int32_t code) const {
        if (!walk_.filter || code == list_item_code)
            return true;
        for (auto listed = walk_.filter; *listed; ++listed)
            if ((*listed)->code == code)
                return true;
        return false;
    }

    // Moves on to the next value that is reported; null at the end.
    const def_rule_row* next_reported() {
        for (; at_.valid(); at_ = dc_cursor_next(at_))
            if (const def_rule_row* rule = rule_of_item(slot_, at_);
                rule && passes_filter(at_.code()))
                return rule;
        at_ = dc_cursor_end(slot_.body);
        return nullptr;
    }

    const def_type& type_of(const def_rule_row& rule) const {
        return walk_.raw ? raw_type : *rule.type;
    }

    dc_error visit() {
        const def_rule_row* const rule = next_reported();
        walk_.id_suffix = dc_null_id();
        if (rule) {
            walk_.length = walk_.size;
            QV_TRY(dc_item_get_value(at_, type_of(*rule), walk_.buffer, &walk_.length));
            walk_.id_suffix = dc_item_suffix_id(at_);
        }

        const dc_ident* attribute = rule ? rule->name : nullptr;
        const std::int32_t answer = exchange_(&walk_, &attribute, rule ? type_of(*rule).base : 0);
        if (!slot_.in_use)
            return refused(DC_ERR_BAD_HANDLE);
        if ((answer == DC_EXCHANGE_REPLACE || answer == DC_EXCHANGE_DELETE) &&
            !(rule && at_.valid()))
            return refused(DC_ERR_PARAMETER);

        ended_ = answer < 0;
        switch (answer) {
        case DC_EXCHANGE_DELETE: dc_item_delete(at_); return DC_OK;
        case DC_EXCHANGE_REPLACE: QV_TRY(replace(*rule)); break;
        case DC_EXCHANGE_INSERT: QV_TRY(insert(attribute)); break;
        }
        at_ = dc_cursor_next(at_);
        return DC_OK;
    }

    dc_error replace(const def_rule_row& rule) {
        QV_TRY(dc_item_set_value(at_, type_of(rule), walk_.buffer, walk_.length));
        return dc_item_put_suffix(at_, walk_.id_suffix);
    }

    dc_error insert(const dc_ident* attribute) {
        const def_rule_row* rule = nullptr;
        QV_TRY(find_rule(slot_, attribute, rule));
        QV_TRY(dc_item_add_value(at_, type_of(*rule), walk_.buffer, walk_.length, attribute->code));
        return dc_item_put_suffix(at_, walk_.id_suffix);
    }

    // The exchange function writes the value where it will lie, behind a header yet to be made.
    dc_error append() {
        at_ = dc_cursor_end(slot_.body);
        if (!dc_items_reserve(slot_.body, room_to_append))
            return refused(DC_ERR_OVERFLOW);
        const byte_span room = slot_.body.room().subspan(sizeof(dc_item_header));
        void* const own_buffer = std::exchange(walk_.buffer, room.data());
        const std::int32_t own_size = std::exchange(walk_.size, std::int32_t(room.size()));
        walk_.id_suffix = dc_null_id();
        const dc_ident* attribute = nullptr;
        const std::int32_t answer = exchange_(&walk_, &attribute, DC_TYPE_BYTES);
        walk_.buffer = own_buffer;
        walk_.size = own_size;
        if (!slot_.in_use)
            return refused(DC_ERR_BAD_HANDLE);
        if (answer != DC_EXCHANGE_INSERT)
            return DC_OK;

        if (!attribute || !def_rule_of_name(slot_.rule, attribute))
            return traced(DC_ERR_UNKNOWN_ITEM);
        if (!walk_.raw)
            return traced(DC_ERR_PARAMETER);
        const auto length = std::size_t(walk_.length);
        if (length > room.size() ||
            !dc_item_insert(at_, length, attribute->code, type_byte_of(DC_TYPE_BYTES)))
            return refused(DC_ERR_OVERFLOW);
        QV_TRY(dc_item_put_suffix(at_, walk_.id_suffix));
        at_ = dc_cursor_end(slot_.body);
        return DC_OK;
    }

    dc_obj_slot& slot_;
    dc_exchange_fn exchange_;
    dc_walk_record& walk_;
    dc_item_cursor at_;
    bool ended_ = false;
};

}  // namespace
}  // namespace qv::dc

using namespace qv::dc;

dc_error dc_walk_attrs_h(dc_obj_handle object, int32_t, dc_exchange_fn exchange,
                         dc_walk_record* walk) {
    return with_object(
        object, [&](dc_obj_slot& slot) { return passed_on(walker(slot, exchange, *walk).run()); });
}
