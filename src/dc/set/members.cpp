// Adding, removing, testing, counting and walking the members of a set.
#include <cstring>

#include "base/status.h"
#include "dc/set/set_table.h"
#include "objid/id_format.h"
#include "objix/records.h"

namespace qv::dcset {
namespace {

constexpr std::size_t modify_room = 64;

// Refuses a change of a set that dc_set_inspect is walking.
set_slot* changeable(dc_set_handle set, dc_error& refusal) {
    // Null comes back both for a bad handle and for a set being walked; refusal tells the caller
    // which it was.
    set_slot* const slot = slot_of(set);
    refusal = !slot              ? dc_error(DC_ERR_PARAMETER)
              : slot->inspecting ? dc_error(DC_SET_ERR_INSPECTED)
                                 : dc_error(DC_OK);
    return refusal == DC_OK ? slot : nullptr;
}

// Changes the record of one member of a set that may be changed: `change` gets the slot, the
// record's bytes and their length as the engine's modify hands them over, and answers whether to
// write. A failure of the engine is logged at `place`.
template <typename Change>
dc_error change_member(dc_set_handle set, const dc_object_id& id, std::uint32_t value, int place,
                       Change change) {
    dc_error refusal = DC_OK;
    set_slot* const slot = changeable(set, refusal);
    if (!slot)
        return refusal;
    // value counts only for keyed values, where it becomes part of the key; for the other kinds it
    // has no influence on which record is found.
    const member_key key = dcset_key_of(slot->type, id, value);
    std::uint8_t buffer[modify_room];
    const objix_error rc = objix::modify(slot->db, key.view(), buffer, [&](std::uint32_t& length) {
        return change(*slot, buffer, length);
    });
    return rc == OBJIX_OK ? DC_OK : logged(place, rc);
}

// The walks test this before they split a key, because record_member subtracts the size of the
// value from that of the key.
bool has_member_key_length(std::size_t size) {
    return size >= DC_ID_LOCAL_LENGTH && size <= max_key_size;
}

// The member of a record as dc_set_inspect gives it.
dc_object_id record_member(dc_set_type type, byte_view key, byte_view data, int bit,
                           std::uint32_t& value) {
    value = 0;
    if (kind_of(type) == DC_SET_KEYED_VALUES) {
        // Reverses dcset_key_of: of a 20-byte key the first 16 bytes are the id and the last 4 the
        // value. The -1 tells member_of that there is no bit to put back.
        std::memcpy(&value, key.data() + key.size() - sizeof value, sizeof value);
        return member_of(key.first(key.size() - sizeof value), -1);
    }
    if (kind_of(type) == DC_SET_VALUES) {
        // value starts at 0 and at most 4 bytes are copied, so a shorter record leaves the
        // remaining bytes zero.
        std::memcpy(&value, data.data(), std::min(data.size(), sizeof value));
        return member_of(key, -1);
    }
    return member_of(key, bit);
}

}  // namespace

// Adds a member and tells through existed, which may be null, whether it was there before. A
// member already present is not written again, so a plain value keeps its first content: inserting
// an id with 7 and then with 9 leaves 7 stored.
dc_error insert_member(dc_set_handle set, const dc_object_id& id, std::uint32_t value,
                       int* existed) {
    bool was_member = false;
    const auto add = [&](const set_slot& slot, auto& buffer, std::uint32_t& length) {
        switch (kind_of(slot.type)) {
        case DC_SET_BITMAP: {
            bitmap map = bitmap::of({buffer, length});
            // Length 0 means there is no record yet, so nobody under this key was a member. The
            // record is then written at full size, even if a shorter bitmap was stored.
            was_member = length != 0 && map.test(bit_of(id));
            map.set(bit_of(id));
            map.store(buffer);
            length = DC_SET_BITMAP_SIZE;
            return !was_member;
        }
        case DC_SET_KEYED_VALUES:
            was_member = length != 0;
            // The value sits in the key, but one byte of data is still needed, because length 0
            // stands for no record.
            buffer[0] = 0;
            length = 1;
            return !was_member;
        default:
            was_member = length != 0;
            std::memcpy(buffer, &value, sizeof value);
            length = sizeof value;
            return !was_member;
        }
    };
    QV_TRY(change_member(set, id, value, 27, add));
    if (existed)
        *existed = was_member;
    return DC_OK;
}

}  // namespace qv::dcset

using namespace qv;
using namespace qv::dcset;

dc_error dc_set_item_insert(dc_set_handle set, dc_object_id id, uint32_t value, int* existed) {
    return insert_member(set, id, value, existed);
}

// Answers DC_ERR_NO_OBJECT if there was nothing to remove. For keyed values the value has to match
// as well, since an id stored with another value is a different record.
dc_error dc_set_item_remove(dc_set_handle set, dc_object_id id, uint32_t value) {
    bool was_member = false;
    const auto take_out = [&](const set_slot& slot, auto& buffer, std::uint32_t& length) {
        if (length == 0)
            return false;
        if (kind_of(slot.type) != DC_SET_BITMAP) {
            was_member = true;
            length = 0;
            return true;
        }
        bitmap map = bitmap::of({buffer, length});
        was_member = map.test(bit_of(id));
        map.clear(bit_of(id));
        // Only the stored length is written back, so a short bitmap stays short. The record goes
        // with its last bit, and if the bit was not set, returning false leaves the record
        // unwritten.
        map.store({buffer, length});
        length = map.empty() ? 0 : length;
        return was_member;
    };
    QV_TRY(change_member(set, id, value, 37, take_out));
    return was_member ? DC_OK : DC_ERR_NO_OBJECT;
}

// value works in both directions and may be null: for keyed values it is read as part of the key,
// for plain values it receives what is stored. A failed lookup answers 0 just like an absent
// member, and only the log tells them apart.
int dc_set_item_test(dc_set_handle set, dc_object_id id, uint32_t* value) {
    const set_slot* const slot = slot_of(set);
    if (!slot)
        return 0;
    const std::uint32_t given = value ? *value : 0;
    const member_key key = dcset_key_of(slot->type, id, given);
    record_copy found;
    bool is_found = false;
    if (const objix_error rc = first_record(slot->db, key.view(), OBJIX_FETCH_EQ, found, is_found);
        rc != OBJIX_OK) {
        logged(26, rc);
        return 0;
    }
    if (!is_found)
        return 0;
    switch (kind_of(slot->type)) {
    // Finding the record settles the matter for the other kinds, but a bitmap record is shared by
    // ids that differ in byte 2, so here the bit decides.
    case DC_SET_BITMAP: return bitmap::of(found.data_view()).test(bit_of(id));
    case DC_SET_VALUES:
        if (value)
            std::memcpy(value, found.data.data(), sizeof *value);
        return 1;
    default: return 1;
    }
}

dc_error dc_set_item_count(dc_set_handle set, int32_t* count) {
    const set_slot* const slot = slot_of(set);
    if (!slot)
        return DC_ERR_PARAMETER;
    std::int32_t members = 0;
    const objix_error rc = each_record(slot->db, [&](byte_view, byte_view data) {
        members += kind_of(slot->type) == DC_SET_BITMAP ? bitmap::of(data).count() : 1;
        // Counting stops once the limit is reached. The last bitmap can lift the sum up to 255
        // above it, which the min below cuts off, so a result of DC_SET_MAX_COUNT means at least
        // that many.
        return members < DC_SET_MAX_COUNT;
    });
    *count = std::min(members, std::int32_t(DC_SET_MAX_COUNT));
    return rc == OBJIX_OK ? DC_OK : logged(38, rc);
}

// Calls inspect once for each member. While the walk runs, the inspecting flag makes
// dc_set_item_insert, dc_set_item_remove, dc_set_clear, dc_set_get_next and a nested
// dc_set_inspect on this set answer DC_SET_ERR_INSPECTED.
dc_error dc_set_inspect(dc_set_handle set, dc_set_inspect_fn inspect, void* user) {
    set_slot* const slot = slot_of(set);
    if (!slot)
        return DC_ERR_PARAMETER;
    if (slot->inspecting)
        return DC_SET_ERR_INSPECTED;
    slot->inspecting = true;
    // Copied because the callback may empty the slot while the loop still needs the type.
    const dc_set_type type = slot->type;
    bool bad_key = false;
    const objix_error rc = each_record(slot->db, [&](byte_view key, byte_view data) {
        if (!has_member_key_length(key.size())) {
            bad_key = true;
            return false;
        }
        const bitmap map = bitmap::of(data);
        // A bitmap record gives one call for each set bit, until next_set returns 256. The other
        // kinds enter with bit 0 and leave through the break after one call.
        for (int bit = type == DC_SET_BITMAP ? map.next_set(0) : 0; bit < 256;
             bit = map.next_set(bit + 1)) {
            std::uint32_t value = 0;
            const dc_object_id id = record_member(type, key, data, bit, value);
            const std::uint32_t given = value;
            const objid::id_words words = objid::words_of(id);
            const int answer =
                inspect(id.length, words[0], words[1], words[2], words[3], &value, user);
            // The callback gets a pointer to a local copy, so a value it changes is logged but not
            // stored.
            if (value != given)
                logged(40);
            // A non-zero answer ends the whole walk, not just this record.
            if (answer != 0)
                return false;
            if (type != DC_SET_BITMAP)
                break;
        }
        return true;
    });
    // The callback may have deleted the set; a slot that was reused is not ours to touch.
    if (slot->db && slot->inspecting)
        slot->inspecting = false;
    if (bad_key)
        return logged(39);
    return rc == OBJIX_OK ? DC_OK : logged(41, rc);
}

// Gives the member after *id, or the first one if the length of *id is 0, so a caller walks the
// set by passing back what it got. For keyed values *value has to be passed back too, because the
// search goes on from the full key. The end shows as a null id with DC_OK.
dc_error dc_set_get_next(dc_set_handle set, dc_object_id* id, uint32_t* value) {
    const set_slot* const slot = slot_of(set);
    if (!slot)
        return DC_ERR_PARAMETER;
    if (slot->inspecting)
        return DC_SET_ERR_INSPECTED;
    const bool from_start = id->length == 0;
    const member_key given = dcset_key_of(slot->type, *id, value ? *value : 0);
    const byte_view start = from_start ? byte_view(lowest_key) : given.view();
    const int after_bit = from_start ? -1 : bit_of(*id);
    const bool bitmaps = kind_of(slot->type) == DC_SET_BITMAP;

    record_copy found;
    bool is_found = false;
    // For bitmaps the given key is included, as its record may hold later members. With bits 3 and
    // 9 and *id at bit 3, the same record is found and next_set(4) gives 9; the call after that
    // asks next_set(10), gets 256 and moves to the next record.
    objix_error rc =
        first_record(slot->db, start, bitmaps ? OBJIX_FETCH_GE : OBJIX_FETCH_GT, found, is_found);
    while (rc == OBJIX_OK && is_found) {
        if (!has_member_key_length(found.key_size)) {
            logged(42);
            break;
        }
        std::uint32_t member_value = 0;
        if (!bitmaps) {
            *id = record_member(slot->type, found.key_view(), found.data_view(), 0, member_value);
            if (value)
                *value = member_value;
            return DC_OK;
        }
        // If the record of the given key is gone, the search lands on a later key, whose bits must
        // be read from 0 and not from after_bit + 1.
        const bool same =
            !from_start && std::equal(found.key_view().begin(), found.key_view().end(),
                                      start.begin(), start.end());
        const bitmap map = bitmap::of(found.data_view());
        if (const int bit = map.next_set(same ? after_bit + 1 : 0); bit < 256) {
            *id = member_of(found.key_view(), bit);
            if (value)
                *value = 0;
            return DC_OK;
        }
        // The key to search from needs its own copy, since first_record writes into found.
        const record_copy passed = found;
        rc = first_record(slot->db, passed.key_view(), OBJIX_FETCH_GT, found, is_found);
    }
    if (rc != OBJIX_OK)
        logged(43, rc);
    *id = dc_null_id();
    if (value)
        *value = 0;
    return rc == OBJIX_OK ? DC_OK : DC_ERR_INTERNAL;
}
