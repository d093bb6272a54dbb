// Whether another object of the class holds one of an object's unique entries.
#include <algorithm>
#include <cstring>

#include "dc/index/entries.h"
#include "dc/index/entry_format.h"
#include "dc/set/set_table.h"
#include "objix/records.h"

namespace qv::dcix {
namespace {

bool equal_bytes(byte_view a, byte_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace

objix_error dc_unique_check(objix_handle index, const dc_object_id& id, bool& unique) {
    unique = true;
    const dc_object_id own = index_form(id);
    const dcset::member_key member = dcset::dcset_key_of(DC_SET_BITMAP, own, 0);
    const int bit = dcset::bit_of(own);
    std::uint8_t buffer[DC_SET_BITMAP_SIZE + 8];
    objix_error failure = OBJIX_OK;
    dcix_for_each(true, [&](byte_view entry) {
        const byte_view searched = entry.subspan(length_size);
        const objix_error rc = objix::fetch(
            index, entry, OBJIX_FETCH_GEN_EQ, buffer, [&](byte_view key, byte_span data) {
                if (!equal_bytes(entry_part_of(key), searched))
                    return true;
                const byte_view holder =
                    key.subspan(std::min<std::size_t>(entry_length_of(key), key.size()));
                if (holder.size() < 2 || holder[0] != own.bytes[0] || holder[1] != own.bytes[1])
                    return true;
                dcset::bitmap others = dcset::bitmap::of(data);
                if (equal_bytes(holder, member.view()))
                    others.clear(bit);
                if (others.empty())
                    return true;
                unique = false;
                return false;
            });
        if (rc != OBJIX_OK && rc != OBJIX_ERR_NOT_FOUND)
            failure = rc;
        return failure != OBJIX_OK || !unique ? 1 : 0;
    });
    return failure;
}

namespace {

std::string member_text(const dc_object_id& id) {
    const dcset::member_key member = dcset::dcset_key_of(DC_SET_VALUES, index_form(id), 0);
    return {member.bytes.begin(), member.bytes.begin() + member.size};
}

// An entry held within the class of the member.
std::string entry_text(const std::string& member, byte_view entry) {
    std::string text = member.substr(0, 2);
    text.append(entry.begin(), entry.end());
    return text;
}

}  // namespace

bool pending_uniques::conflicts(const dc_object_id& id, const entry_list& entries) const {
    const std::string member = member_text(id);
    for (std::size_t at = 0; at < entries.size(); ++at) {
        const auto held = holders_.find(entry_text(member, entries.entry(at)));
        if (held != holders_.end() && held->second != member)
            return true;
    }
    return false;
}

void pending_uniques::take(const dc_object_id& id, const entry_list& entries) {
    const std::string member = member_text(id);
    if (const auto had = taken_.find(member); had != taken_.end()) {
        for (const std::string& entry : had->second)
            if (const auto held = holders_.find(entry);
                held != holders_.end() && held->second == member)
                holders_.erase(held);
        taken_.erase(had);
    }
    if (entries.size() == 0)
        return;
    std::vector<std::string>& mine = taken_[member];
    for (std::size_t at = 0; at < entries.size(); ++at) {
        mine.push_back(entry_text(member, entries.entry(at)));
        holders_.emplace(mine.back(), member);
    }
}

}  // namespace qv::dcix
