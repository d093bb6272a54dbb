#include "dc/index/entries.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include <quillmarsh/commo.h>
#include <quillmarsh/dc_charset.h>

#include "dc/index/entry_format.h"
#include "dc/object/record_format.h"
#include "dc/object/values.h"
#include "dc/set/set_table.h"
#include "objix/records.h"

namespace qv::dcix {
namespace {

constexpr std::size_t max_classes = 64;
constexpr std::size_t max_definitions = 256;
constexpr std::uint32_t module_number = 1;
constexpr const char* source_path = "Z:\\rel2\\sources\\dc\\dcixent";

std::map<std::int32_t, std::unique_ptr<definitions>> known;

bool folds(const def_type* type) {
    return type && (type->base == DC_TYPE_FOLDED_TEXT_1 || type->base == DC_TYPE_FOLDED_TEXT);
}

std::int32_t padded_length_of(const def_type* type) {
    if (!type)
        return 0;
    const std::int32_t size = dc::dc_value_size(*type, type->max_length);
    return size > 0 ? size : type->max_length;
}

void log_full(const char* what) {
    const std::string text = std::string(source_path) + what;
    log_write(text.c_str(), LOG_STATUS_CODE(1, module_number));
}

void put16(std::vector<std::uint8_t>& to, std::size_t at, std::uint32_t value) {
    const auto word = std::uint16_t(value);
    std::memcpy(to.data() + at, &word, sizeof word);
}

}  // namespace

bool definitions::has_composite() const {
    return std::any_of(rows.begin(), rows.end(), [](const definition& d) { return d.parts == 2; });
}

bool definitions::is_first(std::int32_t code) const {
    return std::any_of(rows.begin(), rows.end(),
                       [&](const definition& d) { return d.codes[0] == code; });
}

bool definitions::is_single(std::int32_t code) const {
    return std::any_of(rows.begin(), rows.end(),
                       [&](const definition& d) { return d.parts == 1 && d.codes[0] == code; });
}

dc_error definitions_of(const def_rule_row* rule, const definitions*& found) {
    found = nullptr;
    if (!rule)
        return DC_OK;
    const std::int32_t code = rule->name->code;
    if (const auto at = known.find(code); at != known.end()) {
        found = at->second.get();
        return DC_OK;
    }
    if (known.size() == max_classes) {
        log_write("DCIX_INIT_SETTING: code table is full", LOG_STATUS_CODE(1, module_number));
        return DC_ERR_INTERNAL;
    }
    auto made = std::make_unique<definitions>();
    made->object_code = code;
    for (const def_rule_row* row = rule + 1; row->kind == DEF_ROW_ATTRIBUTE; ++row) {
        const def_index_row* index = def_index_rule_of_code(code, row->name->code);
        for (; index && index->first && index->first->code == row->name->code; ++index) {
            if (made->rows.size() == max_definitions)
                break;
            definition d;
            d.row = index;
            d.unique = index->unique != 0;
            d.codes[0] = index->first->code;
            d.folds[0] = folds(row->type);
            if (index->second) {
                const def_rule_row* const second = def_rule_of_name(rule, index->second);
                d.parts = 2;
                d.codes[1] = index->second->code;
                d.folds[1] = second && folds(second->type);
                d.padded_length = padded_length_of(row->type);
            }
            made->rows.push_back(d);
        }
    }
    found = made.get();
    known.emplace(code, std::move(made));
    return DC_OK;
}

dc_object_id index_form(dc_object_id id) {
    dc_id_compress(&id);
    dc_id_clear_word(&id);
    return id;
}

void entry_list::begin(const definitions* defs, bool unique_only) {
    defs_ = defs;
    unique_only_ = unique_only;
    slots_.assign(defs ? defs->rows.size() : 0, {});
    holding_.clear();
    bytes_.clear();
    spans_.clear();
}

bool entry_list::hold(slot& into, byte_view value) {
    if (holding_.size() + value.size() > holding_size) {
        log_full(" ix_ent_buffer full:too much keys");
        return false;
    }
    into.offset = holding_.size();
    into.length = value.size();
    into.filled = true;
    holding_.insert(holding_.end(), value.begin(), value.end());
    return true;
}

bool entry_list::emit(const definition& def, byte_view first, byte_view second, bool suffix_entry) {
    const bool composite = suffix_entry || def.parts == 2;
    const bool padded = def.parts == 2 && !suffix_entry;
    const std::size_t first_size =
        padded ? std::max<std::size_t>(first.size(), std::size_t(def.padded_length)) : first.size();
    const std::size_t length =
        length_size + code_size + first_size + (composite ? code_size + second.size() : 0);
    if (spans_.size() == max_entries || bytes_.size() + length > max_bytes) {
        log_full("Index_entry_buffer full: too much keys ");
        return false;
    }
    const std::size_t at = bytes_.size();
    bytes_.resize(at + length, 0);
    put16(bytes_, at, std::uint32_t(length));
    put16(bytes_, at + length_size, std::uint32_t(def.codes[0]));
    std::uint8_t* const value = bytes_.data() + at + length_size + code_size;
    std::memcpy(value, first.data(), first.size());
    if (def.folds[0] && !suffix_entry)
        dc_fold(value, value, std::int32_t(first.size()));
    if (composite) {
        const std::size_t part = suffix_entry ? 0 : 1;
        const std::size_t second_at = at + length_size + code_size + first_size;
        put16(bytes_, second_at, std::uint32_t(def.codes[part]));
        std::uint8_t* const rest = bytes_.data() + second_at + code_size;
        std::memcpy(rest, second.data(), second.size());
        if (def.folds[part])
            dc_fold(rest, rest, std::int32_t(second.size()));
    }
    spans_.emplace_back(at, length);
    return true;
}

bool entry_list::collect_item(std::int32_t code, byte_view value, const std::uint8_t* suffix) {
    for (std::size_t d = 0; d < slots_.size(); ++d) {
        const definition& def = defs_->rows[d];
        if (unique_only_ && !def.unique)
            continue;
        const int part = def.codes[0] == code ? 0 : def.parts == 2 && def.codes[1] == code ? 1 : -1;
        if (part < 0)
            continue;
        if (suffix && part == 0 && def.parts == 1 && !emit(def, {suffix, DC_ID_SIZE}, value, true))
            return false;
        if (def.parts == 1) {
            if (!emit(def, value, {}, false))
                return false;
            continue;
        }
        auto& parts = slots_[d];
        parts[std::size_t(part)].filled = false;
        if (!hold(parts[std::size_t(part)], value))
            return false;
        if (parts[0].filled && parts[1].filled) {
            const byte_view held(holding_);
            if (!emit(def, held.subspan(parts[0].offset, parts[0].length),
                      held.subspan(parts[1].offset, parts[1].length), false))
                return false;
            parts[0].filled = false;
        }
    }
    return true;
}

bool entry_list::collect(byte_view items) {
    if (!defs_)
        return true;
    while (items.size() >= sizeof(dc::dc_item_header)) {
        const auto header = byte_reader(items).read<dc::dc_item_header>();
        const std::size_t size = header.length;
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
            suffix[6] = suffix[7] = 0;
            value = value.first(value.size() - DC_ID_SIZE);
        }
        std::array<std::uint8_t, DC_ID_SIZE> id_value{};
        if (is_id && value.size() == DC_ID_SIZE) {
            std::memcpy(id_value.data(), value.data(), DC_ID_SIZE);
            id_value[6] = id_value[7] = 0;
            value = id_value;
        }
        if (code > dc::list_item_code &&
            !collect_item(code, value, has_suffix ? suffix.data() : nullptr))
            return false;
        items = items.subspan(size);
    }
    return true;
}

void entry_list::sort() {
    const byte_view all(bytes_);
    const auto bytes_of = [&](const std::pair<std::size_t, std::size_t>& span) {
        return all.subspan(span.first, span.second);
    };
    std::sort(spans_.begin(), spans_.end(), [&](const auto& a, const auto& b) {
        const byte_view x = bytes_of(a), y = bytes_of(b);
        if (x.size() != y.size())
            return x.size() < y.size();
        return std::memcmp(x.data(), y.data(), x.size()) < 0;
    });
    spans_.erase(std::unique(spans_.begin(), spans_.end(),
                             [&](const auto& a, const auto& b) {
                                 const byte_view x = bytes_of(a), y = bytes_of(b);
                                 return x.size() == y.size() &&
                                        std::memcmp(x.data(), y.data(), x.size()) == 0;
                             }),
                 spans_.end());
}

std::size_t entry_list::longest() const {
    std::size_t most = 0;
    for (const auto& span : spans_)
        most = std::max(most, span.second);
    return most;
}

byte_vector entry_key(byte_view entry, const dc_object_id& id) {
    const dcset::member_key member = dcset::key_of(DC_SET_BITMAP, id, 0);
    byte_vector key(entry.begin(), entry.end());
    append(key, member.view());
    return key;
}

objix_error apply_entries(objix_handle index, const dc_object_id& id, const entry_list& old,
                          const entry_list& fresh) {
    const int bit = dcset::bit_of(id);
    const auto change = [&](byte_view entry, bool set) -> objix_error {
        const byte_vector key = entry_key(entry, id);
        if (key.size() > max_key_size)
            return OBJIX_ERR_NO_MEMORY;
        std::uint8_t buffer[64];
        bool bad_data = false;
        const objix_error rc = objix::modify(index, key, buffer, [&](std::uint32_t& length) {
            if (length == 0 && !set)
                return false;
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
            length = map.empty() ? 0 : DC_SET_BITMAP_SIZE;
            return true;
        });
        return bad_data ? OBJIX_ERR_STORED_DATA_LENGTH : rc;
    };
    const auto less = [](byte_view x, byte_view y) {
        if (x.size() != y.size())
            return x.size() < y.size();
        return std::memcmp(x.data(), y.data(), x.size()) < 0;
    };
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
    }
    return OBJIX_OK;
}

}  // namespace qv::dcix
