// Union, difference and intersection, record by record, and the whole-bitmap calls of selects.
#include <algorithm>
#include <cstring>

#include "dc/set/set_table.h"
#include "objix/records.h"

namespace qv::dcset {
namespace {

// Room for one record while objix::modify hands it over; the callbacks write into it directly, so
// a whole bitmap or value has to fit.
constexpr std::size_t modify_room = 64;

// Both sets, of one type and with a target that may change; null after setting the refusal.
bool pair_of(dc_set_handle target, dc_set_handle source, set_slot*& to, set_slot*& from,
             dc_error& refusal) {
    // Only the target's inspecting flag counts, so a source may be read while dc_set_inspect walks
    // it. The types must be equal because records are combined by key, and the layout of a key
    // depends on the type.
    to = slot_of(target);
    from = slot_of(source);
    refusal = DC_OK;
    if (!to || !from || to->type != from->type)
        refusal = DC_ERR_PARAMETER;
    else if (to->inspecting)
        refusal = DC_SET_ERR_INSPECTED;
    return refusal == DC_OK;
}

bool is_bitmap_record(byte_view data) {
    return data.size() == DC_SET_BITMAP_SIZE;
}

}  // namespace

// Steps through the database by key: each round finds one record, lets change edit it through
// objix::modify, then looks up the first key greater than the one just handled. The place is
// therefore kept even when change has removed the record. On a failure result becomes
// DC_ERR_INTERNAL, logged as walk_number for a lookup and as update_number for a change.
objix_error filter_records(objix_handle db, record_filter change, int walk_number,
                           int update_number, dc_error& result) {
    result = DC_OK;
    record_copy found;
    bool is_found = false;
    objix_error rc = first_record(db, lowest_key, OBJIX_FETCH_GT, found, is_found);
    while (rc == OBJIX_OK && is_found) {
        // The next lookup refills found while it searches from this key, so the key has to live in
        // a separate copy.
        const record_copy current = found;
        std::uint8_t buffer[modify_room];
        const objix_error changed =
            objix::modify(db, current.key_view(), buffer, [&](std::uint32_t& length) {
                return change(current.key_view(), buffer, length);
            });
        // OBJIX_ERR_NOT_FOUND means the record went away between the lookup and the change, which
        // leaves nothing to do. Other errors end the walk, and records changed before then stay
        // changed.
        if (changed != OBJIX_OK && changed != OBJIX_ERR_NOT_FOUND) {
            result = logged(update_number, changed);
            return changed;
        }
        rc = first_record(db, current.key_view(), OBJIX_FETCH_GT, found, is_found);
    }
    if (rc != OBJIX_OK)
        result = logged(walk_number, rc);
    return rc;
}

// Loads many bitmap records at once. The caller's vector is worked on in place and comes back
// sorted, with one record for each key.
dc_error fill_bitmaps(dc_set_handle set, std::vector<bitmap_record>& records) {
    const set_slot* const slot = slot_of(set);
    if (!slot || kind_of(slot->type) != DC_SET_BITMAP) {
        logged(30);
        return DC_SET_ERR_BAD_SET;
    }
    const auto by_key = [](const bitmap_record& a, const bitmap_record& b) {
        return std::ranges::lexicographical_compare(a.key.view(), b.key.view());
    };
    // Equal keys have to be neighbours, since the merge below compares a record only with the last
    // one kept.
    if (!std::ranges::is_sorted(records, by_key))
        std::ranges::stable_sort(records, by_key);
    std::size_t kept = 0;
    for (std::size_t at = 0; at < records.size(); ++at) {
        // With keys A, A, B the first A is kept, the second is ORed into it, and B moves from
        // index 2 to 1, so kept ends at 2. The increment in the else branch runs for each new key,
        // also when its record is already in place.
        if (kept > 0 && std::ranges::equal(records[kept - 1].key.view(), records[at].key.view())) {
            for (std::size_t b = 0; b < DC_SET_BITMAP_SIZE; ++b)
                records[kept - 1].bits[b] |= records[at].bits[b];
        } else if (kept++ != at) {
            records[kept - 1] = records[at];
        }
    }
    records.resize(kept);
    // The entries are views into records, so that vector must not change until objix::load has
    // returned.
    std::vector<objix::record> loaded;
    loaded.reserve(records.size());
    for (const bitmap_record& r : records)
        loaded.push_back({r.key.view(), {r.bits.data(), r.bits.size()}});
    const objix_error rc = objix::load(slot->db, loaded);
    return rc == OBJIX_OK ? DC_OK : logged(31, rc);
}

}  // namespace qv::dcset

using namespace qv;
using namespace qv::dcset;

// Walks the source and merges each record into the target under the same key. A key the target
// lacks is copied, and bitmaps are ORed. For the other kinds the target's record wins: an id
// stored with 7 in the target and 9 in the source keeps 7. A failure stops the walk, and what was
// merged before it stays.
dc_error dc_set_join(dc_set_handle target, dc_set_handle source) {
    set_slot *to = nullptr, *from = nullptr;
    dc_error result = DC_OK;
    if (!pair_of(target, source, to, from, result))
        return result;
    // The union of a set with itself is the set, and returning here avoids changing a database
    // during its own walk.
    if (to == from)
        return DC_OK;
    const bool bitmaps = kind_of(to->type) == DC_SET_BITMAP;
    const objix_error rc = each_record(from->db, [&](byte_view key, byte_view data) {
        if (bitmaps && !is_bitmap_record(data)) {
            result = logged(14);
            return false;
        }
        std::uint8_t buffer[modify_room];
        const objix_error changed = objix::modify(to->db, key, buffer, [&](std::uint32_t& length) {
            // Length 0 on entry says that the target has no record under this key.
            if (length == 0) {
                std::memcpy(buffer, data.data(), data.size());
                length = std::uint32_t(data.size());
                return true;
            }
            if (!bitmaps)
                return false;
            bitmap map = bitmap::of({buffer, length});
            map.add(bitmap::of(data));
            map.store(buffer);
            length = DC_SET_BITMAP_SIZE;
            return true;
        });
        if (changed != OBJIX_OK)
            result = logged(15, changed);
        return changed == OBJIX_OK;
    });
    // A failure inside the visitor has already been logged and set result; this catches one of the
    // walk itself.
    if (rc != OBJIX_OK && result == DC_OK)
        result = logged(16, rc);
    return result;
}

// Walks the source and takes its records out of the target. With keyed values the value is part of
// the key, so only the same pair of id and value goes; with plain values the id alone decides.
dc_error dc_set_subtract(dc_set_handle target, dc_set_handle source) {
    set_slot *to = nullptr, *from = nullptr;
    dc_error result = DC_OK;
    if (!pair_of(target, source, to, from, result))
        return result;
    if (to == from)
        return dc_set_clear(target);
    const bool bitmaps = kind_of(to->type) == DC_SET_BITMAP;
    const objix_error rc = each_record(from->db, [&](byte_view key, byte_view data) {
        if (bitmaps && !is_bitmap_record(data)) {
            result = logged(17);
            return false;
        }
        std::uint8_t buffer[modify_room];
        const objix_error changed = objix::modify(to->db, key, buffer, [&](std::uint32_t& length) {
            if (length == 0)
                return false;
            if (!bitmaps) {
                // Length 0 handed back together with true removes the record.
                length = 0;
                return true;
            }
            bitmap map = bitmap::of({buffer, length});
            const bitmap removed = bitmap::of(data);
            // Target bits 1110 and source bits 0110 leave 1000.
            for (std::size_t w = 0; w < bitmap_words; ++w)
                map.words[w] &= ~removed.words[w];
            map.store(buffer);
            // A bitmap without bits holds no member, so its record is removed instead of stored.
            length = map.empty() ? 0 : DC_SET_BITMAP_SIZE;
            return true;
        });
        if (changed != OBJIX_OK)
            result = logged(20, changed);
        return changed == OBJIX_OK;
    });
    if (rc != OBJIX_OK && result == DC_OK)
        result = logged(21, rc);
    return result;
}

// Walks the target, unlike join and subtract, because records that only the target has must go
// too.
dc_error dc_set_intersect(dc_set_handle target, dc_set_handle source) {
    set_slot *to = nullptr, *from = nullptr;
    dc_error result = DC_OK;
    if (!pair_of(target, source, to, from, result))
        return result;
    if (to == from)
        return DC_OK;
    record_copy first;
    bool target_has = false, source_has = false;
    // An empty target is already the result, and an empty source lets a single OBJIX_clear replace
    // the removal of record after record.
    objix_error rc = first_record(to->db, lowest_key, OBJIX_FETCH_GT, first, target_has);
    if (rc == OBJIX_OK && target_has)
        rc = first_record(from->db, lowest_key, OBJIX_FETCH_GT, first, source_has);
    if (rc != OBJIX_OK)
        return logged(23, rc);
    // This has to come before the test of source_has, which is also false when the source was not
    // looked at.
    if (!target_has)
        return DC_OK;
    if (!source_has) {
        rc = OBJIX_clear(to->db);
        return rc == OBJIX_OK ? DC_OK : logged(25, rc);
    }
    const bool bitmaps = kind_of(to->type) == DC_SET_BITMAP;
    filter_records(
        to->db,
        [&](byte_view key, byte_span buffer, std::uint32_t& length) {
            record_copy other;
            bool present = false;
            if (const objix_error looked =
                    first_record(from->db, key, OBJIX_FETCH_EQ, other, present);
                looked != OBJIX_OK) {
                logged(22, looked);
                return false;
            }
            if (!present) {
                length = 0;
                return true;
            }
            // For these kinds it is enough that the key is in both sets; the target keeps its own
            // value.
            if (!bitmaps)
                return false;
            if (length != DC_SET_BITMAP_SIZE || !is_bitmap_record(other.data_view())) {
                logged(19);
                return false;
            }
            bitmap map = bitmap::of({buffer.data(), length});
            const bitmap kept = bitmap::of(other.data_view());
            // Target bits 1 and 5 with source bits 5 and 9 leave bit 5.
            for (std::size_t w = 0; w < bitmap_words; ++w)
                map.words[w] &= kept.words[w];
            map.store(buffer);
            length = map.empty() ? 0 : DC_SET_BITMAP_SIZE;
            return true;
        },
        23, 24, result);
    return result;
}

dc_error dc_set_clear(dc_set_handle set) {
    const set_slot* const slot = slot_of(set);
    if (!slot)
        return DC_ERR_PARAMETER;
    if (slot->inspecting)
        return DC_SET_ERR_INSPECTED;
    const objix_error rc = OBJIX_clear(slot->db);
    return rc == OBJIX_OK ? DC_OK : logged(25, rc);
}

// ORs the given bytes into the record of this id's key, or creates that record. Neither side has
// to be a full bitmap; the record ends up as long as the longer of the two.
dc_error dc_set_merge_bitmap(dc_set_handle set, dc_object_id id, const void* bits,
                             uint32_t length) {
    const set_slot* const slot = slot_of(set);
    if (!slot) {
        logged(30);
        return DC_SET_ERR_BAD_SET;
    }
    // Length 0 must not get through, because to modify it would stand for no record.
    if (length == 0 || length > DC_SET_BITMAP_SIZE)
        return logged(29);
    const member_key key = dcset_key_of(DC_SET_BITMAP, id, 0);
    std::uint8_t buffer[modify_room];
    const objix_error rc = objix::modify(slot->db, key.view(), buffer, [&](std::uint32_t& stored) {
        if (stored == 0) {
            std::memcpy(buffer, bits, length);
            stored = length;
            return true;
        }
        // With 4 bytes stored and 6 given, bytes 0 to 3 are ORed, bytes 4 and 5 are copied and the
        // length becomes 6. With 6 stored and 4 given, stored bytes 4 and 5 stay as they are.
        const std::uint32_t common = std::min(stored, length);
        const auto* const added = static_cast<const std::uint8_t*>(bits);
        for (std::uint32_t at = 0; at < common; ++at)
            buffer[at] |= added[at];
        if (length > stored) {
            std::memcpy(buffer + stored, added + stored, length - stored);
            stored = length;
        }
        return true;
    });
    return rc == OBJIX_OK ? DC_OK : logged(31, rc);
}

// Merges into the target those bits of one source record that are also set in bits. A key the
// source lacks adds nothing and is no error, but a record whose size differs from length is
// refused.
dc_error dc_set_select_bits(dc_set_handle target, dc_set_handle source, dc_object_id id,
                            const void* bits, uint32_t length) {
    const set_slot* const to = slot_of(target);
    const set_slot* const from = slot_of(source);
    if (!to || !from || to->type != DC_SET_BITMAP || from->type != DC_SET_BITMAP) {
        logged(35);
        return DC_SET_ERR_BAD_SET;
    }
    const member_key key = dcset_key_of(DC_SET_BITMAP, id, 0);
    record_copy found;
    bool present = false;
    if (const objix_error rc = first_record(from->db, key.view(), OBJIX_FETCH_EQ, found, present);
        rc != OBJIX_OK)
        return logged(36, rc);
    if (!present)
        return DC_OK;
    if (found.data_size != length) {
        logged(32);
        return DC_ERR_INTERNAL;
    }
    const auto* const given = static_cast<const std::uint8_t*>(bits);
    std::uint8_t selected[DC_SET_BITMAP_SIZE];
    bool any = false;
    for (std::uint32_t at = 0; at < length; ++at) {
        selected[at] = found.data[at] & given[at];
        any = any || selected[at] != 0;
    }
    // Without this, an empty selection could create a record in the target that holds no member.
    if (!any)
        return DC_OK;
    const dc_error merged = dc_set_merge_bitmap(target, id, selected, length);
    return merged == DC_OK ? DC_OK : logged(34);
}

dc_error dc_set_filter(dc_set_handle set, objix_modify_fn change) {
    const set_slot* const slot = slot_of(set);
    if (!slot || slot->type != DC_SET_BITMAP)
        return DC_ERR_PARAMETER;
    dc_error result = DC_OK;
    // The callback answers in the C manner: 0 becomes true and has the record written with the
    // length it left, and another number leaves the record as it was.
    filter_records(
        slot->db,
        [&](byte_view key, byte_span buffer, std::uint32_t& length) {
            return change(key.data(), std::uint32_t(key.size()), buffer.data(),
                          std::uint32_t(buffer.size()), &length) == 0;
        },
        44, 45, result);
    return result;
}
