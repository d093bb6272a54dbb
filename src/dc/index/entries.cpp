/*
 * Turns the values of an object into index entries and brings the index from the entries of its
 * old version to those of its new one. A class is selected first, then a list is begun in the
 * store's work area, items are collected into it, and the apply sorts the lists and walks them
 * side by side. All steps work on one process-wide state, so their order matters: beginning a list
 * sizes the waiting parts by the table that is current at that moment. Values for two-part
 * definitions wait in a holding buffer until their partner arrives. Applying lets the work area
 * go, after which collecting does nothing until a list is begun again.
 */
#include "dc/index/entries.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include <quillmarsh/commo.h>
#include <quillmarsh/dc_charset.h>

#include "dc/index/entry_format.h"
#include "dc/object/error.h"
#include "dc/object/record_format.h"
#include "dc/object/values.h"
#include "dc/set/set_table.h"
#include "objix/records.h"
#include "os/object_names.h"
#include "platform/segment.h"

namespace qv::dcix {
namespace {

constexpr std::size_t max_classes = 64;
constexpr std::size_t max_work_areas = 8;
constexpr std::uint32_t module_number = 1;
constexpr const char* source_path = "Z:\\rel2\\sources\\dc\\dcixent";

// The view's rows point into the segment, so the two must live and die together. Tables are kept
// behind unique_ptr so that pointers to a view survive insertions into the vector.
struct type_table {
    platform::segment segment;
    definitions view;
};

struct store_area {
    std::string store;
    platform::segment segment;
};

// A part value that waits in the holding buffer for the other part of its entry.
struct held_part {
    // The offset counts from the start of the work area, not from the start of the holding buffer.
    std::size_t offset = 0, length = 0;
    bool filled = false;
};

}  // namespace

// The process's tables and work areas, and the lists under way.
struct entry_lists {
    // Kept sorted by ascending object code, which the binary search in find_table relies on.
    std::vector<std::unique_ptr<type_table>> tables;  // by object code
    const definitions* current = nullptr;
    std::vector<std::unique_ptr<store_area>> areas;
    byte_span area;  // empty between an apply and the next begin
    entry_list old, fresh;
    entry_list* open = nullptr;
    bool unique_only = false;
    // Grows with each held value and is not reduced when a slot is emptied; only beginning a list
    // or applying sets it back to 0.
    std::size_t held = 0;  // bytes of the holding buffer
    // One pair for each row of the current table, in the same order: slot 0 waits with the first
    // attribute's value, slot 1 with the second's.
    std::vector<std::array<held_part, 2>> parts;

    bool collect_item(std::int32_t code, byte_view value, const std::uint8_t* suffix);
    bool emit(const definition& def, byte_view first, byte_view second, bool suffix_entry);
    bool hold(held_part& into, byte_view value);
};

namespace {

entry_lists lists;

bool folds(const def_type* type) {
    return type && (type->base == DC_TYPE_FOLDED_TEXT_1 || type->base == DC_TYPE_FOLDED_TEXT);
}

// The room that a first part takes in a two-part entry: the stored size of a value of maximum
// length, or the plain maximum length where no positive size is given. Without a type it is 0, so
// nothing is padded.
std::int32_t padded_length_of(const def_type* type) {
    if (!type)
        return 0;
    const std::int32_t size = dc::dc_value_size(*type, type->max_length);
    return size > 0 ? size : type->max_length;
}

void log_text(const char* text) {
    log_write(text, LOG_STATUS_CODE(1, module_number));
}

void log_full(const char* what) {
    const std::string text = std::string(source_path) + what;
    log_text(text.c_str());
}

// Writes in host order, as the entry format asks. The copy goes through memcpy because codes and
// lengths can fall on odd addresses, after a value of odd length for instance.
void put16(std::uint8_t* to, std::uint32_t value) {
    const auto word = std::uint16_t(value);
    std::memcpy(to, &word, sizeof word);
}

// One definition per index row that begins with an attribute of the rule, in the rule's order.
dcix_definitions table_of(const def_rule_row* rule) {
    dcix_definitions table{};
    const std::int32_t code = rule->name->code;
    const def_index_row* const all = def_index_rule_of_code(code, 0);
    // The rule's own row names the class, so the walk starts one row after it and ends at the
    // first row that is not an attribute.
    for (const def_rule_row* row = rule + 1; row->kind == DEF_ROW_ATTRIBUTE; ++row) {
        const def_index_row* index = def_index_rule_of_code(code, row->name->code);
        // Index rows with the same first attribute are taken as neighbours: the walk stops at the
        // first row that begins with another code.
        for (; index && index->first && index->first->code == row->name->code; ++index) {
            if (table.count == max_definitions)
                return table;
            definition& d = table.rows[table.count++];
            // Rows are numbered from 1 within the class's index rows, so the very first one gets
            // 1.
            d.row = std::uint32_t(index - all) + 1;
            d.unique = index->unique != 0;
            d.codes[0] = index->first->code;
            d.folds[0] = folds(row->type);
            if (index->second) {
                const def_rule_row* const second = def_rule_of_name(rule, index->second);
                d.parts = 2;
                d.codes[1] = index->second->code;
                d.folds[1] = second && folds(second->type);
                // This is the length of the first attribute, not the second: the first part is
                // padded so that the second one starts at a fixed place.
                d.padded_length = padded_length_of(row->type);
            }
        }
    }
    return table;
}

type_table* find_table(std::int32_t code) {
    const auto at = std::lower_bound(lists.tables.begin(), lists.tables.end(), code,
                                     [](const std::unique_ptr<type_table>& t, std::int32_t c) {
                                         return t->view.object_code < c;
                                     });
    return at != lists.tables.end() && (*at)->view.object_code == code ? at->get() : nullptr;
}

// Builds the table, copies it into the class's named segment and registers it. On failure `made`
// is left alone and nothing is registered, so a later call tries again.
dc_error make_table(const def_rule_row* rule, const definitions*& made) {
    if (lists.tables.size() == max_classes) {
        log_text("DCIX_INIT_SETTING: code table is full");
        return DC_ERR_INTERNAL;
    }
    const std::int32_t code = rule->name->code;
    auto table = std::make_unique<type_table>();
    char name[32];
    std::snprintf(name, sizeof name, "ixe%d.ent", int(code));
    // The size is checked as well as the result, since the rows are copied in whole and must fit.
    if (table->segment.open_or_create(os::segment_name(name), sizeof(dcix_definitions)) != OS_OK ||
        table->segment.bytes().size() < sizeof(dcix_definitions)) {
        log_text("DCIX_INIT_SETTING: Cannot get segment");
        return DC_ERR_INTERNAL;
    }
    // Whatever another process left there, the table is filled by this one before it is read.
    const dcix_definitions filled = table_of(rule);
    copy_bytes(table->segment.bytes().data(), bytes_of(filled));
    const auto* const stored =
        reinterpret_cast<const dcix_definitions*>(table->segment.bytes().data());
    // The count is read back from the segment, so it is capped at the array's size before a span
    // is made of it.
    table->view = {code, {stored->rows, std::min<std::size_t>(stored->count, max_definitions)}};
    // Stays valid after the move below, which hands over the pointer and leaves the table where it
    // is.
    made = &table->view;
    const auto at = std::upper_bound(lists.tables.begin(), lists.tables.end(), code,
                                     [](std::int32_t c, const std::unique_ptr<type_table>& t) {
                                         return c < t->view.object_code;
                                     });
    lists.tables.insert(at, std::move(table));
    return DC_OK;
}

// Pads the store's name with blanks on the left to 8 characters: "AB" becomes six blanks, "AB" and
// ".dat". A longer name is used in full.
std::string area_name(std::string_view store) {
    std::string name(store.size() < 8 ? 8 - store.size() : 0, ' ');
    return name.append(store).append(".dat");
}

// Gives the store's work area, opening it at first use. An empty span means failure, which has
// been logged.
byte_span find_area(std::string_view store) {
    for (const auto& area : lists.areas)
        if (area->store == store)
            return area->segment.bytes();
    if (lists.areas.size() == max_work_areas) {
        log_text("DCIX_INIT_INSERTING: Cannot find segment(data)");
        return {};
    }
    auto area = std::make_unique<store_area>();
    area->store = store;
    if (area->segment.open_or_create(os::segment_name(area_name(store)), sizeof(dcix_work_area)) !=
            OS_OK ||
        area->segment.bytes().size() < sizeof(dcix_work_area)) {
        log_text("DCIX_INIT_INSERTING: Cannot get segment(data)");
        return {};
    }
    // Added only once the segment is usable, so a failed attempt does not use up one of the
    // places.
    lists.areas.push_back(std::move(area));
    return lists.areas.back()->segment.bytes();
}

// Orders by length first and by content only among equals, so a 6-byte entry comes before an
// 8-byte one whatever they hold. The sort and the merge in apply_entries must share this order, or
// entries present in both lists would not meet.
bool less_entry(byte_view x, byte_view y) {
    if (x.size() != y.size())
        return x.size() < y.size();
    return std::memcmp(x.data(), y.data(), x.size()) < 0;
}

bool same_entry(byte_view x, byte_view y) {
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size()) == 0;
}

}  // namespace

bool definitions::is_first(std::int32_t code) const {
    return std::any_of(rows.begin(), rows.end(),
                       [&](const definition& d) { return d.codes[0] == code; });
}

bool definitions::is_single(std::int32_t code) const {
    return std::any_of(rows.begin(), rows.end(),
                       [&](const definition& d) { return d.parts == 1 && d.codes[0] == code; });
}

dc_error dcix_select_type(const def_rule_row* rule) {
    // Cleared first, so that a failure leaves no table current instead of the one of the class
    // before.
    lists.current = nullptr;
    if (!rule)
        return DC_OK;
    if (const type_table* const known = find_table(rule->name->code)) {
        lists.current = &known->view;
        return DC_OK;
    }
    return make_table(rule, lists.current);
}

const definitions* dcix_current_type() {
    return lists.current;
}

// Points the list at its own half of the work area, references and bytes, and empties it. The
// memory is not cleared here; add does that for each entry.
void entry_list::begin(byte_span area, bool is_fresh) {
    area_ = area;
    references_ = {reinterpret_cast<entry_reference*>(
                       area.data() + (is_fresh ? offsetof(dcix_work_area, new_list)
                                               : offsetof(dcix_work_area, old_list))),
                   max_list_entries};
    bytes_at_ =
        is_fresh ? offsetof(dcix_work_area, new_bytes) : offsetof(dcix_work_area, old_bytes);
    bytes_used_ = 0;
    count_ = 0;
}

byte_view entry_list::bytes_of(const entry_reference& reference) const {
    // The references are this process's own, but they lie in a segment that others can write.
    const std::size_t offset = std::min<std::size_t>(reference.offset, area_.size());
    return byte_view(area_).subspan(offset,
                                    std::min<std::size_t>(reference.length, area_.size() - offset));
}

byte_view entry_list::entry(std::size_t at) const {
    return bytes_of(references_[at]);
}

std::size_t entry_list::longest() const {
    std::size_t most = 0;
    for (std::size_t at = 0; at < count_; ++at)
        most = std::max(most, entry(at).size());
    return most;
}

// Reserves room for one entry and hands it back filled with zeros. False when either the
// references or the bytes are used up; the list is then unchanged.
bool entry_list::add(std::size_t length, byte_span& room) {
    if (count_ == max_list_entries || bytes_used_ + length > entry_bytes_size)
        return false;
    const std::size_t at = bytes_at_ + bytes_used_;
    // References count from the start of the area: after a first entry of 12 bytes, the second
    // lies at bytes_at_ + 12.
    references_[count_++] = {std::uint32_t(at), std::uint32_t(length)};
    bytes_used_ += length;
    room = area_.subspan(at, length);
    // The area still holds bytes of earlier objects. The zeros also serve as the padding that emit
    // leaves between a short first value and the second code.
    std::fill(room.begin(), room.end(), 0);
    return true;
}

// Moves only the references; the entry bytes stay where add put them. Duplicates arise when an
// attribute repeats a value, and dropping them keeps the merge in apply_entries to one step for
// each entry.
void entry_list::sort() {
    const std::span<entry_reference> listed = references_.first(count_);
    std::sort(listed.begin(), listed.end(),
              [&](const auto& a, const auto& b) { return less_entry(bytes_of(a), bytes_of(b)); });
    count_ = std::size_t(std::unique(listed.begin(), listed.end(),
                                     [&](const auto& a, const auto& b) {
                                         return same_entry(bytes_of(a), bytes_of(b));
                                     }) -
                         listed.begin());
}

// Starts one list and leaves the other as it is, so the old list survives while the new one is
// filled. The class must have been selected before.
dc_error dcix_begin_list(std::string_view store, bool fresh, bool all) {
    lists.area = find_area(store);
    if (lists.area.empty())
        return DC_ERR_INTERNAL;
    lists.open = fresh ? &lists.fresh : &lists.old;
    lists.open->begin(lists.area, fresh);
    lists.unique_only = !all;
    // Both lists share the holding buffer. It can start over because emit copies held values into
    // the entry itself.
    lists.held = 0;
    lists.parts.assign(lists.current ? lists.current->rows.size() : 0, {});
    return DC_OK;
}

const entry_list& dcix_list(bool fresh) {
    return fresh ? lists.fresh : lists.old;
}

int dcix_for_each(bool fresh, function_ref<int(byte_view entry)> visit) {
    const entry_list& list = dcix_list(fresh);
    for (std::size_t at = 0; at < list.size(); ++at)
        if (const int answer = visit(list.entry(at)); answer != 0)
            return answer;
    return 0;
}

void dcix_release_store(std::string_view store) {
    std::erase_if(lists.areas, [&](const auto& area) {
        if (area->store != store)
            return false;
        // If the lists under way use this area, they are let go before its segment is destroyed;
        // dcix_collect then finds no open list and writes nothing.
        if (lists.area.data() == area->segment.bytes().data()) {
            lists.area = {};
            lists.open = nullptr;
        }
        return true;
    });
}

dc_object_id index_form(dc_object_id id) {
    dc_id_compress(&id);
    dc_id_clear_word(&id);
    return id;
}

// Copies a value into the holding buffer, since the caller's bytes may be gone by the time the
// other part arrives. Once the buffer is full, collecting fails.
bool entry_lists::hold(held_part& into, byte_view value) {
    if (held + value.size() > holding_size) {
        log_full(" ix_ent_buffer full:too much keys");
        return false;
    }
    into.offset = offsetof(dcix_work_area, holding) + held;
    into.length = value.size();
    into.filled = true;
    copy_bytes(area.data() + into.offset, value);
    held += value.size();
    return true;
}

// Writes one entry: length, code and value, then for composites a second code and value. A suffix
// entry carries the id as its first value and repeats the same code before the second. With a
// padded length of 8, a 3-byte first and a 2-byte second value give 2 + 2 + 8 + 2 + 2 = 16 bytes.
bool entry_lists::emit(const definition& def, byte_view first, byte_view second,
                       bool suffix_entry) {
    const bool composite = suffix_entry || def.parts == 2;
    const bool padded = def.parts == 2 && !suffix_entry;
    // Only two-part definitions pad. A first value longer than the padded length keeps its full
    // size.
    const std::size_t first_size =
        padded ? std::max<std::size_t>(first.size(), std::size_t(def.padded_length)) : first.size();
    const std::size_t length =
        length_size + code_size + first_size + (composite ? code_size + second.size() : 0);
    byte_span room;
    if (!open->add(length, room)) {
        log_full("Index_entry_buffer full: too much keys ");
        return false;
    }
    put16(room.data(), std::uint32_t(length));
    put16(room.data() + length_size, std::uint32_t(def.codes[0]));
    std::uint8_t* const value = room.data() + length_size + code_size;
    std::memmove(value, first.data(), first.size());
    // Folding works on the entry's copy and leaves the source untouched. In a suffix entry the
    // first value is an id, which must not be folded.
    if (def.folds[0] && !suffix_entry)
        dc_fold(value, value, std::int32_t(first.size()));
    if (composite) {
        // A suffix entry takes code and folding from the definition's first part, because its
        // second value is the attribute's own.
        const std::size_t part = suffix_entry ? 0 : 1;
        std::uint8_t* const second_at = room.data() + length_size + code_size + first_size;
        put16(second_at, std::uint32_t(def.codes[part]));
        std::uint8_t* const rest = second_at + code_size;
        std::memmove(rest, second.data(), second.size());
        if (def.folds[part])
            dc_fold(rest, rest, std::int32_t(second.size()));
    }
    return true;
}

// Offers one value to each definition of the current table, so one value can give several entries.
// False as soon as the entry or holding room runs out.
bool entry_lists::collect_item(std::int32_t code, byte_view value, const std::uint8_t* suffix) {
    for (std::size_t d = 0; d < parts.size(); ++d) {
        const definition& def = current->rows[d];
        if (unique_only && !def.unique)
            continue;
        // 0 for the first attribute, 1 for the second, -1 for neither. A code that stands in both
        // places counts as the first.
        const int part = def.codes[0] == code ? 0 : def.parts == 2 && def.codes[1] == code ? 1 : -1;
        if (part < 0)
            continue;
        // A value with an id suffix gets this entry in addition to the plain one below, so it can
        // be found with or without the id.
        if (suffix && part == 0 && def.parts == 1 && !emit(def, {suffix, DC_ID_SIZE}, value, true))
            return false;
        if (def.parts == 1) {
            if (!emit(def, value, {}, false))
                return false;
            continue;
        }
        auto& waiting = parts[d];
        // A first value that completes an entry is not kept: its slot is emptied at once.
        if (part == 0 && waiting[1].filled) {
            if (!emit(def, value, byte_view(area).subspan(waiting[1].offset, waiting[1].length),
                      false))
                return false;
            waiting[0].filled = false;
            continue;
        }
        // Emptied before the copy, so a failed hold does not leave the slot pointing at the
        // earlier value.
        waiting[std::size_t(part)].filled = false;
        if (!hold(waiting[std::size_t(part)], value))
            return false;
        if (waiting[0].filled && waiting[1].filled) {
            const byte_view all(area);
            if (!emit(def, all.subspan(waiting[0].offset, waiting[0].length),
                      all.subspan(waiting[1].offset, waiting[1].length), false))
                return false;
            // The second value stays for later first ones: A1, B1, A2 give (A1, B1) and (A2, B1).
            // A following B2 replaces B1 without an entry of its own, and A3 then gives (A3, B2).
            waiting[0].filled = false;
        }
    }
    return true;
}

bool dcix_collect(byte_view items) {
    // Without a definition table or an open list there is nothing to gather, which counts as
    // success.
    if (!lists.current || !lists.open)
        return true;
    while (items.size() >= sizeof(dc::dc_item_header)) {
        const auto header = byte_reader(items).read<dc::dc_item_header>();
        const std::size_t size = header.length;
        // An item shorter than its header or longer than the rest ends the walk; a length of 0
        // would otherwise repeat the same item forever.
        if (size < sizeof header || size > items.size())
            break;
        byte_view value = items.subspan(sizeof header, size - sizeof header);
        const std::int32_t code = header.attribute_code;
        const bool is_id =
            (header.type_byte & dc::dc_item_header::type_mask) == dc::type_byte_of(DC_TYPE_ID);
        std::array<std::uint8_t, DC_ID_SIZE> suffix{};
        const bool has_suffix =
            (header.type_byte & dc::dc_item_header::id_suffix) && value.size() >= DC_ID_SIZE;
        if (has_suffix) {
            std::memcpy(suffix.data(), value.data() + value.size() - DC_ID_SIZE, DC_ID_SIZE);
            // Bytes 6 and 7 are the version word, left out of entries so that they stay the same
            // across versions of the id.
            suffix[6] = suffix[7] = 0;
            value = value.first(value.size() - DC_ID_SIZE);
        }
        std::array<std::uint8_t, DC_ID_SIZE> id_value{};
        if (is_id && value.size() == DC_ID_SIZE) {
            std::memcpy(id_value.data(), value.data(), DC_ID_SIZE);
            id_value[6] = id_value[7] = 0;
            // Points at a local copy, which lasts through the call below; collect_item copies what
            // it keeps.
            value = id_value;
        }
        if (code > dc::list_item_code &&
            !lists.collect_item(code, value, has_suffix ? suffix.data() : nullptr))
            return false;
        items = items.subspan(size);
    }
    return true;
}

byte_vector entry_key(byte_view entry, const dc_object_id& id) {
    const dcset::member_key member = dcset::dcset_key_of(DC_SET_BITMAP, id, 0);
    byte_vector key(entry.begin(), entry.end());
    append(key, member.view());
    return key;
}

namespace {

objix_error apply_entries(objix_handle index, const dc_object_id& id, const entry_list& old,
                          const entry_list& fresh, bool& changed) {
    const int bit = dcset::bit_of(id);
    // Sets or clears the object's bit in the bitmap stored under the entry's key. One record
    // serves several objects, so the other bits must be carried over.
    const auto change = [&](byte_view entry, bool set) -> objix_error {
        const byte_vector key = entry_key(entry, id);
        if (key.size() > max_key_size)
            return OBJIX_ERR_NO_MEMORY;
        std::uint8_t buffer[64];
        bool bad_data = false;
        const objix_error rc = objix::modify(index, key, buffer, [&](std::uint32_t& length) {
            if (length == 0 && !set)
                return false;
            // An existing record must be exactly one bitmap long. The flag makes the caller see a
            // data error, whatever the index call itself returns.
            if (length != 0 && length != DC_SET_BITMAP_SIZE) {
                bad_data = true;
                return false;
            }
            dcset::bitmap map = dcset::bitmap::of({buffer, length});
            if (set)
                map.set(bit);
            else
                map.clear(bit);
            map.store(buffer);
            // An empty bitmap is reported as length 0, the same way a missing record shows on the
            // way in.
            length = map.empty() ? 0 : DC_SET_BITMAP_SIZE;
            return true;
        });
        return bad_data ? OBJIX_ERR_STORED_DATA_LENGTH : rc;
    };
    const auto less = less_entry;
    // Both lists are sorted and free of duplicates. With old {A, C} and new {B, C}, all of one
    // length, A is cleared, B is set and C is passed over without touching the index.
    std::size_t o = 0, n = 0;
    while (o < old.size() || n < fresh.size()) {
        objix_error rc = OBJIX_OK;
        if (n == fresh.size() || (o < old.size() && less(old.entry(o), fresh.entry(n)))) {
            rc = change(old.entry(o++), false);
        } else if (o == old.size() || less(fresh.entry(n), old.entry(o))) {
            rc = change(fresh.entry(n++), true);
        } else {
            ++o;
            ++n;
        }
        if (rc != OBJIX_OK)
            return rc;
        changed = true;
    }
    return OBJIX_OK;
}

}  // namespace

// With `check_only` just the new list is sorted and the index is not touched, which leaves the
// entries ready for reading through dcix_list.
dc_error dcix_apply(objix_handle index, const dc_object_id& id, bool check_only, bool* changed) {
    lists.fresh.sort();
    if (!check_only)
        lists.old.sort();
    bool any = false;
    const objix_error rc =
        check_only ? OBJIX_OK : apply_entries(index, id, lists.old, lists.fresh, any);
    if (changed)
        *changed = any;
    lists.held = 0;
    // The lists hold their own view of the area, so their entries can still be read after this.
    lists.area = {};
    lists.open = nullptr;
    if (rc == OBJIX_OK)
        return DC_OK;
    dc::index_failed(rc);
    return DC_ERR_OBJECT_INDEX;
}

}  // namespace qv::dcix
