// Selects: a query object's terms evaluated over the entry index into a bitmap result set.
#include <algorithm>
#include <array>
#include <compare>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <quillmarsh/commo.h>
#include <quillmarsh/dc_charset.h>
#include <quillmarsh/dc_store.h>

#include "base/status.h"
#include "dc/index/entries.h"
#include "dc/index/entry_format.h"
#include "dc/object/attributes.h"
#include "dc/object/objects.h"
#include "dc/set/set_table.h"
#include "objix/records.h"

namespace qv::dcix {
namespace {

// Marks an item whose value is already an entry, codes included; make_term adds no code of its own
// to it.
constexpr std::int32_t complete_entry_code = 254;
constexpr std::size_t max_search_key = 1030;
constexpr std::size_t max_index_words = 253;
// The low four bits of an operator's flags hold the comparison, which is why a rewrite can
// exchange it and keep the rest.
constexpr std::uint8_t comparison_mask = 0x0F;

// The cache that a select's sets are offered, so that a result of some thousands of records stays
// in memory.
constexpr std::int32_t result_memory = 1 << 20;

// One item of a query: a value, or an operator or bracket of attribute 1.
struct query_item {
    std::int32_t code = 0;
    std::uint8_t type_byte = 0;
    byte_vector value;

    bool is_operator() const { return code == DC_SELECT_ATTRIBUTE; }
    // An operator's first byte tells how its term is joined with the next one, the second holds
    // comparison and brackets. A missing byte reads as 0.
    std::uint8_t combination() const { return value.size() > 0 ? value[0] : 0; }
    std::uint8_t flags() const { return value.size() > 1 ? value[1] : 0; }
    bool opens() const { return is_operator() && (flags() & DC_SELECT_OPEN); }
    bool closes() const { return is_operator() && (flags() & DC_SELECT_CLOSE); }
    int comparison() const { return flags() & comparison_mask; }
};

// Splits an object's body into items and stops at the first one whose length does not fit. body_of
// is the way back.
std::vector<query_item> items_of(const dc::dc_item_buffer& body) {
    std::vector<query_item> items;
    byte_view rest = body.items();
    while (rest.size() >= sizeof(dc::dc_item_header)) {
        const auto header = byte_reader(rest).read<dc::dc_item_header>();
        if (header.length < sizeof header || header.length > rest.size())
            break;
        const byte_view value = rest.subspan(sizeof header, header.length - sizeof header);
        items.push_back({header.attribute_code, header.type_byte, {value.begin(), value.end()}});
        rest = rest.subspan(header.length);
    }
    return items;
}

byte_vector body_of(const std::vector<query_item>& items) {
    byte_vector bytes;
    for (const query_item& item : items) {
        const dc::dc_item_header header{std::uint16_t(sizeof header + item.value.size()),
                                        std::uint16_t(item.code), item.type_byte};
        append(bytes, bytes_of(header));
        append(bytes, item.value);
    }
    return bytes;
}

void put16(byte_vector& to, std::uint32_t value) {
    const auto word = std::uint16_t(value);
    append(to, bytes_of(word));
}

// ---- Preparation ----

dc_error prepare_values(const def_rule_row* rule, std::vector<query_item>& items) {
    // Brings the values into the form that collecting gave the entries: folded text, ids without
    // version word, suffixes turned into complete entries. Otherwise the byte comparisons of the
    // evaluation would miss them.
    for (std::size_t at = 0; at < items.size(); ++at) {
        query_item& item = items[at];
        if (item.code == dc::id_item_code || item.is_operator() || item.code == complete_entry_code)
            continue;
        const def_rule_row* const row = def_rule_of_code(rule->name->code, item.code);
        // A code that the class does not have, or that leads back to the class's own row, cannot
        // be a term.
        if (!row || row == rule)
            return dc::refused(DC_ERR_UNKNOWN_ITEM);
        const bool has_suffix =
            (item.type_byte & dc::dc_item_header::id_suffix) && item.value.size() >= DC_ID_SIZE;
        byte_vector suffix;
        if (has_suffix) {
            // The id is the last DC_ID_SIZE bytes of the value, and is cut off so that the rest
            // can be folded or compressed on its own.
            suffix.assign(item.value.end() - DC_ID_SIZE, item.value.end());
            item.value.resize(item.value.size() - DC_ID_SIZE);
        }
        const dc_attr_type base = row->type ? row->type->base : DC_TYPE_BYTES;
        if (base == DC_TYPE_FOLDED_TEXT_1 || base == DC_TYPE_FOLDED_TEXT)
            dc_fold(item.value.data(), item.value.data(), std::int32_t(item.value.size()));
        // Compresses an id, drops its version word and fills the remaining bytes with zeros, so
        // that its size stays DC_ID_SIZE as in the entries.
        const auto normalise = [](byte_vector& id_bytes) {
            dc_object_id id{};
            dc_id_from_bytes(&id, id_bytes.data(), DC_ID_SIZE);
            id = index_form(id);
            std::fill(id_bytes.begin(), id_bytes.end(), 0);
            std::memcpy(id_bytes.data(), id.bytes, std::size_t(std::max(id.length, 0)));
        };
        if (base == DC_TYPE_ID && item.value.size() == DC_ID_SIZE)
            normalise(item.value);
        if (!has_suffix)
            continue;
        normalise(suffix);
        // In a suffix entry the id stands before the value, so only an equal or begins-with
        // comparison fits it; a range would run over ids first.
        const bool answerable = at + 1 < items.size() && items[at + 1].is_operator() &&
                                (items[at + 1].comparison() == DC_SELECT_EQUAL ||
                                 items[at + 1].comparison() == DC_SELECT_BEGINS_WITH);
        if (!answerable)
            return dc::refused(DC_ERR_PARAMETER);
        // The same layout as emit's suffix entries, without the length: code, id, code, value.
        byte_vector entry;
        put16(entry, std::uint32_t(item.code));
        append(entry, suffix);
        put16(entry, std::uint32_t(item.code));
        append(entry, item.value);
        item = {complete_entry_code, dc::type_byte_of(DC_TYPE_BYTES), std::move(entry)};
    }
    return DC_OK;
}

// The first two-part definition in table order that begins with the attribute; null when there is
// none.
const definition* composite_of(const definitions& defs, std::int32_t first) {
    for (const definition& d : defs.rows)
        if (d.parts == 2 && d.codes[0] == first)
            return &d;
    return nullptr;
}

// Terms on the first attribute of a composite index become prefixes of its entries: alone where
// the attribute has no index of its own, and merged with an AND-ed term on the second one.
dc_error rewrite_terms(const definitions& defs, std::vector<query_item>& items) {
    for (std::size_t at = 0; at < items.size(); ++at) {
        query_item& item = items[at];
        if (item.is_operator() || item.code == complete_entry_code)
            continue;
        if (at + 1 >= items.size() || !items[at + 1].is_operator())
            continue;  // the evaluation tells what is wrong
        // The index can only be entered by the attribute that an entry begins with.
        if (!defs.is_first(item.code))
            return dc::refused(DC_ERR_PARAMETER);
        const int comparison = items[at + 1].comparison();
        const bool alone = !defs.is_single(item.code);
        // With only a composite index, the first value is followed by padding and a second part,
        // so nothing but equal and begins-with is taken.
        if (alone && comparison != DC_SELECT_EQUAL && comparison != DC_SELECT_BEGINS_WITH)
            return dc::refused(DC_ERR_PARAMETER);
        const definition* const composite = composite_of(defs, item.code);
        const bool and_follows = items[at + 1].combination() == DC_SELECT_AND;
        // Only equal terms are turned into prefixes, and only when an AND follows or there is no
        // index of its own. A begins-with term can stay, because its unpadded value already is a
        // prefix of the composite entry.
        if (!composite || comparison != DC_SELECT_EQUAL || (!and_follows && !alone))
            continue;
        // A longer value would push the second code out of its fixed place.
        if (item.value.size() > std::size_t(composite->padded_length))
            return dc::refused(DC_ERR_OVERFLOW);
        byte_vector entry;
        put16(entry, std::uint32_t(item.code));
        append(entry, item.value);
        // Pads with zeros just as emit does: a 3-byte value with a padded length of 8 gives 2 + 8
        // = 10 bytes. The padding ends the value, so "ab" does not match "abc".
        entry.resize(code_size + std::size_t(composite->padded_length), 0);
        // The entry goes on after the padded value, so equal becomes begins-with. The bracket
        // flags are kept.
        items[at + 1].value[1] =
            std::uint8_t((items[at + 1].flags() & ~comparison_mask) | DC_SELECT_BEGINS_WITH);
        const bool merges =
            and_follows && at + 2 < items.size() && items[at + 2].code == composite->codes[1];
        if (merges) {
            put16(entry, std::uint32_t(composite->codes[1]));
            append(entry, items[at + 2].value);
            // Drops the first operator and the second value, leaving the second operator in
            // charge: A op1 B op2 becomes E op2. Its comparison then applies to the second value
            // within the fixed first one.
            items.erase(items.begin() + std::ptrdiff_t(at + 1),
                        items.begin() + std::ptrdiff_t(at + 3));
        }
        items[at] = {complete_entry_code, dc::type_byte_of(DC_TYPE_BYTES), std::move(entry)};
    }
    return DC_OK;
}

// ---- Evaluation ----

struct term {
    byte_vector key;  // length, then the entry
    int comparison = 0;
    std::size_t bound = 0;  // entry bytes that a range must keep, for merged composite terms
    bool skips_suffix_entries = false;
};

// What all levels of one select share. `at` is the common cursor: each step leaves it on the next
// item to be read, and a nested level leaves it on its closing bracket.
struct evaluation {
    objix_handle index = nullptr;
    const int32_t* codes = nullptr;
    const definitions* defs = nullptr;
    const def_rule_row* rule = nullptr;
    std::vector<query_item> items;
    std::size_t at = 0;
};

// The list of codes ends with 0. A null or an empty list lets any class through.
bool listed(const int32_t* codes, std::int32_t code) {
    if (!codes || !*codes)
        return true;
    for (; *codes; ++codes)
        if (*codes == code)
            return true;
    return false;
}

// The callers test the answer for exactly -1, 0 and 1, so its values matter and not just its sign.
int compare_bytes(byte_view a, byte_view b) {
    return OBJIX_compare_keys(a.data(), std::uint32_t(a.size()), b.data(), std::uint32_t(b.size()),
                              nullptr);
}

// Builds the search key in the form of an index key without its member: length, code, value. The
// length counts itself, so a 5-byte value with its code gives 2 + 2 + 5 = 9.
dc_error make_term(const evaluation& e, const query_item& value, const query_item& op, term& t) {
    t.key.clear();
    byte_vector entry;
    if (value.code != complete_entry_code)
        put16(entry, std::uint32_t(value.code));
    append(entry, value.value);
    if (entry.size() + length_size > max_search_key)
        return DC_SELECT_ERR_KEY_TOO_LONG;
    put16(t.key, std::uint32_t(entry.size() + length_size));
    append(t.key, entry);
    t.comparison = op.comparison();
    t.bound = 0;
    t.skips_suffix_entries = false;
    if (value.code == complete_entry_code && e.defs && entry.size() >= code_size) {
        std::uint16_t first = 0;
        std::memcpy(&first, entry.data(), sizeof first);
        // Only an entry with something after its second code has a second value to range over.
        // With a padded length of 8 it must exceed 2 + 8 + 2 = 12 bytes, and the bound is then 10:
        // the first code and its padded value.
        if (const definition* d = composite_of(*e.defs, first);
            d && entry.size() > code_size + std::size_t(d->padded_length) + code_size)
            t.bound = code_size + std::size_t(d->padded_length);
    }
    if (value.code != complete_entry_code && e.rule) {
        const def_rule_row* const row = def_rule_of_code(e.rule->name->code, value.code);
        // Attributes whose type allows an id suffix also have suffix entries under the same code,
        // which a range over plain values must pass over.
        t.skips_suffix_entries = row && row->type && (row->type->flags & DEF_TYPE_ID_SUFFIX);
    }
    return DC_OK;
}

// An entry that an id suffix added under a single-part definition: the code, the id, the code.
bool is_suffix_entry(byte_view entry, std::int32_t code) {
    // The second code lies at a fixed place, right after the first code and the id.
    constexpr std::size_t second_code = code_size + DC_ID_SIZE;
    if (entry.size() < second_code + code_size)
        return false;
    std::uint16_t again = 0;
    std::memcpy(&again, entry.data() + second_code, sizeof again);
    return again == code;
}

// The members that a term's entries name, each with the bits of all its entries. The entries of
// one value come in member order, so a member is mostly added after the last one or merged with it;
// a term that takes several values gathers a run for each, and the runs are merged once, at the
// end.
struct found_member {
    std::array<std::uint8_t, DC_ID_SIZE> bytes{};
    std::uint32_t length = 0;
    dcset::bitmap bits;

    // The bytes, padded with zeros, as two big-endian words: with the length after them they
    // order members as their bytes do, a shorter one before one that it begins.
    std::uint64_t high = 0, low = 0;

    byte_view view() const { return {bytes.data(), length}; }
    // The length decides last, after the zero-padded bytes: of two ids that differ only in
    // trailing zeros, the shorter comes first.
    auto operator<=>(const found_member& other) const {
        return std::tie(high, low, length) <=> std::tie(other.high, other.low, other.length);
    }
    bool operator==(const found_member& other) const { return (*this <=> other) == 0; }
};

// Gathers members as sorted runs: add must be finished before in_order merges them. A sort after
// each entry is avoided, and the usual case of one run needs no merge.
class found_members {
public:
    // A member's id is at most DC_ID_SIZE bytes long: what follows them names no other member.
    void add(byte_view member, byte_view data) {
        found_member added;
        const byte_view id = member.first(std::min<std::size_t>(member.size(), DC_ID_SIZE));
        std::ranges::copy(id, added.bytes.begin());
        added.length = std::uint32_t(id.size());
        std::memcpy(&added.high, added.bytes.data(), sizeof added.high);
        std::memcpy(&added.low, added.bytes.data() + sizeof added.high, sizeof added.low);
        // Turns the words so that the first byte weighs most on a little-endian host; comparing
        // two integers then gives the order of the bytes.
        added.high = __builtin_bswap64(added.high);
        added.low = __builtin_bswap64(added.low);
        added.bits = dcset::bitmap::of(data);
        if (!members_.empty()) {
            const auto order = members_.back() <=> added;
            if (order == 0) {
                // The same member again, from a neighbouring entry, adds its bits to the one
                // already there.
                members_.back().bits.add(added.bits);
                return;
            }
            // A member below the last one starts a new run; its place is the index it is about to
            // get.
            if (order > 0)
                run_starts_.push_back(members_.size());
        }
        members_.push_back(added);
    }

    const std::vector<found_member>& in_order() {
        if (run_starts_.empty())
            return members_;
        // Adds the start of the first run, which is not recorded while gathering, so that the
        // merge sees all of them.
        run_starts_.insert(run_starts_.begin(), 0);
        const auto at = [&](std::size_t index) { return members_.begin() + std::ptrdiff_t(index); };
        // Each pass merges neighbouring runs in pairs, so five runs become three, then two, then
        // one. An odd run at the end is carried over unchanged.
        while (run_starts_.size() > 1) {
            std::vector<std::size_t> merged;
            for (std::size_t run = 0; run < run_starts_.size(); run += 2) {
                merged.push_back(run_starts_[run]);
                if (run + 1 == run_starts_.size())
                    break;
                const std::size_t end =
                    run + 2 < run_starts_.size() ? run_starts_[run + 2] : members_.size();
                // Runs lie next to each other without gaps, so the start of the second is also the
                // end of the first.
                std::inplace_merge(at(run_starts_[run]), at(run_starts_[run + 1]), at(end));
            }
            run_starts_ = std::move(merged);
        }
        run_starts_.clear();
        // Equal members from different runs are now neighbours. They are packed into one in place,
        // with their bits joined, since a set must get one record for each member key.
        std::size_t kept = 0;
        for (std::size_t next = 0; next < members_.size(); ++next) {
            if (kept > 0 && members_[kept - 1] == members_[next])
                members_[kept - 1].bits.add(members_[next].bits);
            else
                members_[kept++] = members_[next];
        }
        members_.resize(kept);
        return members_;
    }

private:
    std::vector<found_member> members_;
    std::vector<std::size_t> run_starts_;  // of every run but the first
};

// Gives a new set the members at once, in the order of their expanded keys.
dc_error fill_new(dc_set_handle into, const std::vector<found_member>& members) {
    std::vector<dcset::bitmap_record> records(members.size());
    for (std::size_t at = 0; at < members.size(); ++at) {
        dc_object_id id{};
        id.length = std::int32_t(members[at].length);
        std::memcpy(id.bytes, members[at].bytes.data(), members[at].length);
        // The index holds compressed ids and the set expanded ones, so the key must be made after
        // the expansion.
        dc_id_expand(&id);
        records[at].key = dcset::dcset_key_of(DC_SET_BITMAP, id, 0);
        members[at].bits.store(records[at].bits);
    }
    return dcset::fill_bitmaps(into, records);
}

// Evaluates one term into `into`, restricted to the members of `restrict` unless that is 0. A set
// that the caller has just made is `new_into`.
std::int32_t dc_select_term(const evaluation& e, const term& t, dc_set_handle into,
                            dc_set_handle restrict, bool new_into = false) {
    const byte_view k(t.key);
    // Comparisons leave the length out, so that entries are ordered by code and value and not by
    // how long they are.
    const byte_view wanted = k.subspan(length_size);
    const std::int32_t code = first_code_of(k);
    byte_view fetched = k;
    objix_fetch_operation operation = OBJIX_FETCH_GEN_EQ;
    switch (t.comparison) {
    case DC_SELECT_LESS:
    case DC_SELECT_LESS_OR_EQUAL:
        // Ranges downwards start at the attribute's first entry, or for a merged term at the first
        // one with the same first value, and run up to the wanted value.
        fetched = k.first(length_size + (t.bound ? t.bound : code_size));
        break;
    // Ranges upwards start at the wanted value; the callback must find the end of the attribute
    // itself.
    case DC_SELECT_GREATER_OR_EQUAL: operation = OBJIX_FETCH_GE; break;
    case DC_SELECT_GREATER: operation = OBJIX_FETCH_GT; break;
    default: break;
    }
    found_members found;
    std::uint8_t buffer[DC_SET_BITMAP_SIZE + 8];
    const objix_error rc =
        objix::fetch(e.index, fetched, operation, buffer, [&](byte_view key, byte_span data) {
            const byte_view entry = entry_part_of(key);
            // Equal and begins-with terms are not filtered here; the other comparisons pass over
            // suffix entries and go on.
            if (t.skips_suffix_entries && t.comparison != DC_SELECT_EQUAL &&
                t.comparison != DC_SELECT_BEGINS_WITH && is_suffix_entry(entry, code))
                return true;
            const int r = compare_bytes(entry, wanted);
            switch (t.comparison) {
            case DC_SELECT_LESS:
                // Entries arrive in ascending order, so the first one that is not below the value
                // ends the scan.
                if (r != -1)
                    return false;
                break;
            case DC_SELECT_LESS_OR_EQUAL:
            case DC_SELECT_EQUAL:
                if (r == 1)
                    return false;
                break;
            case DC_SELECT_GREATER_OR_EQUAL:
            case DC_SELECT_GREATER:
                if (key.size() < length_size + code_size) {
                    log_write("DC_select:fetch:too short key from OBJIX", 1);
                    return false;
                }
                // Ends the range where the attribute ends, or for a merged term where the first
                // value changes. Without this an open range would run on into the entries of the
                // next attribute.
                if (t.bound ? compare_bytes(entry.first(std::min(entry.size(), t.bound)),
                                            wanted.first(t.bound)) != 0
                            : first_code_of(key) != code)
                    return false;
                // Entries at or before the limit are passed over without ending the scan, as
                // wanted ones may still follow.
                if ((t.comparison == DC_SELECT_GREATER_OR_EQUAL && r == -1) ||
                    (t.comparison == DC_SELECT_GREATER && r != 1))
                    return true;
                break;
            default: break;
            }
            // The member key starts where the entry ends. The offset is capped at the key's size,
            // so a length that is too large gives an empty member, which is dropped below.
            const byte_view member =
                key.subspan(std::min<std::size_t>(entry_length_of(key), key.size()));
            // A member begins with its object's class code, high byte first: 0x01 0x2C is 300.
            // This confines the answer to the requested classes.
            if (member.size() < 2 || !listed(e.codes, std::int32_t(member[0]) << 8 | member[1]))
                return true;
            found.add(member, data);
            return true;
        });
    // Finding nothing is an empty answer, not a failure.
    if (rc != OBJIX_OK && rc != OBJIX_ERR_NOT_FOUND)
        return rc;

    // A new set without restriction can be filled in one go. In the other cases records must be
    // merged with, or checked against, what a set already has.
    if (new_into && !restrict)
        return fill_new(into, found.in_order());

    // The set takes the records in key order, which it stores fastest.
    for (const found_member& member : found.in_order()) {
        dc_object_id id{};
        id.length = std::int32_t(member.length);
        std::memcpy(id.bytes, member.bytes.data(), member.length);
        dc_id_expand(&id);
        std::uint8_t words[DC_SET_BITMAP_SIZE];
        member.bits.store(words);
        const dc_error merged = restrict
                                    ? dc_set_select_bits(into, restrict, id, words, sizeof words)
                                    : dc_set_merge_bitmap(into, id, words, sizeof words);
        if (merged != DC_OK)
            return merged;
    }
    return OBJIX_OK;
}

// Keeps the members of `set` whose index record under the term's entry has them: an AND-ed
// equal term, answered by one lookup for each record of the set.
std::int32_t filter_equal(const evaluation& e, const term& t, dc_set_handle set) {
    std::int32_t failure = 0;
    dc_error result = DC_OK;
    dcset::filter_records(
        dcset::database_of(set),
        [&](byte_view key, byte_span buffer, std::uint32_t& length) {
            // The set's key names an expanded id, while the index needs the compressed one.
            dc_object_id id = dcset::member_of(key, -1);
            dc_id_compress(&id);
            // The full key of one index record: the term's entry, then the member key.
            byte_vector probe(t.key.begin(), t.key.end());
            append(probe, dcset::dcset_key_of(DC_SET_BITMAP, id, 0).view());
            dcset::record_copy found;
            bool present = false;
            if (const objix_error rc =
                    dcset::first_record(e.index, probe, OBJIX_FETCH_EQ, found, present);
                rc != OBJIX_OK) {
                // Kept outside the callback, which can only stop the walk and not say why.
                failure = rc;
                return false;
            }
            if (!present) {
                // Without a record in the index, none of the objects of this set record has the
                // value, so the whole record is to go.
                length = 0;
                return true;
            }
            dcset::bitmap map = dcset::bitmap::of({buffer.data(), length});
            const dcset::bitmap held = dcset::bitmap::of(found.data_view());
            // One record covers several objects, so a hit keeps just the common bits: 0110 and
            // 0011 leave 0010.
            for (std::size_t w = 0; w < dcset::bitmap_words; ++w)
                map.words[w] &= held.words[w];
            map.store(buffer);
            length = map.empty() ? 0 : DC_SET_BITMAP_SIZE;
            return true;
        },
        44, 45, result);
    // An index error comes before the set's result.
    return failure != 0 ? failure : result;
}

// Looks for one record only, so the cost does not grow with the set. The answer counts only when
// `failed` is false.
bool is_empty(dc_set_handle set, bool& failed) {
    dcset::record_copy first;
    bool present = false;
    failed = dcset::first_record(dcset::database_of(set), dcset::lowest_key, OBJIX_FETCH_GT, first,
                                 present) != OBJIX_OK;
    return !present;
}

// Steps over a bracket whose opening item is at `at`, onto its closing item.
std::int32_t skip_bracket(evaluation& e) {
    // Counts nested brackets, so ( a ( b ) ) goes 1, 2, 1, 0. The cursor is left on the closing
    // item because the caller still needs its combination.
    int depth = 0;
    for (; e.at < e.items.size(); ++e.at) {
        if (e.items[e.at].opens())
            ++depth;
        else if (e.items[e.at].closes() && --depth == 0)
            return 0;
    }
    log_write("dcsel_skip_fields:pnext_term->ok\n", 1);
    return DC_SELECT_ERR_BRACKET;
}

// Joins `t` into `s` and uses `t` up in every case. With no `s` yet, `t` simply becomes it,
// whatever the combination.
std::int32_t combine(dc_set_handle& s, dc_set_handle& t, std::uint8_t combination) {
    std::int32_t rc = DC_OK;
    if (!s) {
        s = std::exchange(t, 0);
        return DC_OK;
    }
    switch (combination) {
    case DC_SELECT_AND: rc = dc_set_intersect(s, t); break;
    case DC_SELECT_OR: rc = dc_set_join(s, t); break;
    // Stands for AND NOT: evaluate_step has refused higher values before they get here.
    default: rc = dc_set_subtract(s, t); break;
    }
    dc_set_delete(&t);
    return rc;
}

// Declared ahead because levels and steps call each other, once for each nested bracket.
std::int32_t dc_select_level(evaluation& e, dc_set_handle& s, bool inner);

// Evaluates one term or one bracket. `combination` comes in as the link to what stands before, and
// goes out as the link to what follows.
std::int32_t evaluate_step(evaluation& e, dc_set_handle& s, std::uint8_t& combination, bool first) {
    const query_item& item = e.items[e.at];
    bool failed = false;
    // An AND with an empty set stays empty, so the lookup is saved. The items are still stepped
    // over and a skipped term is still checked.
    const bool skipped = !first && combination == DC_SELECT_AND && s && is_empty(s, failed);
    if (failed)
        return DC_SELECT_ERR_BRACKET;
    if (item.is_operator()) {
        if (!item.opens())
            return first ? DC_SELECT_ERR_NO_TERM : DC_SELECT_ERR_NO_OPERATOR;
        if (skipped) {
            QV_TRY(skip_bracket(e));
        } else {
            // Past the opening item, or the nested level would open the same bracket again.
            ++e.at;
            dc_set_handle t = 0;
            std::int32_t rc = dc_select_level(e, t, true);
            if (rc == DC_OK)
                rc = combine(s, t, combination);
            dc_set_delete(&t);
            QV_TRY(rc);
        }
        // The nested level or the skip has stopped on the closing item, which carries the link to
        // whatever comes after the bracket.
        combination = e.items[e.at].combination();
        ++e.at;
        return combination > DC_SELECT_AND_NOT ? DC_ERR_PARAMETER : DC_OK;
    }

    if (e.at + 1 >= e.items.size())
        return DC_SELECT_ERR_ENDS_IN_TERM;
    const query_item& op = e.items[e.at + 1];
    if (!op.is_operator() || op.opens() || op.closes())
        return DC_SELECT_ERR_NO_OPERATOR;
    if (op.comparison() > DC_SELECT_BEGINS_WITH || op.combination() > DC_SELECT_AND_NOT)
        return DC_ERR_PARAMETER;
    term t;
    QV_TRY(make_term(e, item, op, t));
    e.at += 2;
    if (!skipped) {
        // A set of its own is needed for the first term, and for AND NOT, where the term's members
        // must be known before they can be subtracted.
        if (first || !s || combination == DC_SELECT_AND_NOT) {
            dc_set_handle fresh = 0;
            QV_TRY(dcset::create_reusable(&fresh, DC_SET_BITMAP, result_memory));
            std::int32_t rc = dc_select_term(e, t, fresh, 0, true);
            if (rc == DC_OK)
                rc = combine(s, fresh, combination);
            dc_set_delete(&fresh);
            // Looks up each record of `s` instead of reading all members of the term, and narrows
            // `s` in place.
            QV_TRY(rc);
        } else if (combination == DC_SELECT_AND && t.comparison == DC_SELECT_EQUAL) {
            QV_TRY(filter_equal(e, t, s));
        } else if (combination == DC_SELECT_AND) {
            dc_set_handle restricted = 0;
            QV_TRY(dcset::create_reusable(&restricted, DC_SET_BITMAP, result_memory));
            std::int32_t rc = dc_select_term(e, t, restricted, s);
            if (rc == DC_OK)
                rc = dc_set_move(&restricted, s);
            dc_set_delete(&restricted);
            QV_TRY(rc);
        } else {
            // OR can add the term's members straight to `s`.
            QV_TRY(dc_select_term(e, t, s, 0));
        }
    }
    combination = op.combination();
    return DC_OK;
}

// Works strictly from left to right with no precedence: a OR b AND c means (a OR b) AND c unless
// brackets say otherwise. On failure the set is deleted here.
std::int32_t dc_select_level(evaluation& e, dc_set_handle& s, bool inner) {
    std::uint8_t combination = DC_SELECT_AND;
    bool first = true;
    while (e.at < e.items.size()) {
        // A closing bracket ends a nested level and stays unread for evaluate_step; at the
        // outermost level it has no partner and is an error.
        if (e.items[e.at].closes()) {
            if (!inner)
                return DC_SELECT_ERR_NO_OPERATOR;
            break;
        }
        const std::int32_t rc = evaluate_step(e, s, combination, first);
        if (rc != DC_OK) {
            dc_set_delete(&s);
            return rc;
        }
        first = false;
    }
    // The items ran out before the bracket was closed.
    if (inner && e.at >= e.items.size()) {
        dc_set_delete(&s);
        return DC_SELECT_ERR_BRACKET;
    }
    // Reached by an empty bracket: the caller gets an empty set instead of no set, which combine
    // would take for a missing first operand.
    if (!s)
        return dcset::create_reusable(&s, DC_SET_BITMAP, result_memory);
    return DC_OK;
}

// Carries the set into the scan's callback and the set's own error back out.
struct scan_target {
    dc_set_handle set;
    dc_error failure;
};

int insert_scanned(dc_object_id id, void* user) {
    auto* const target = static_cast<scan_target*>(user);
    dc_id_expand(&id);
    target->failure = dc_set_item_insert(target->set, id, 0, nullptr);
    // Answers 1 to go on and 0 to stop at the first failed insertion.
    return target->failure == DC_OK;
}

dc_error scan_all(objst_handle objects, const int32_t* codes, dc_set_handle into) {
    scan_target target{into, DC_OK};
    const auto scan = [&](dc_object_id prefix) -> dc_error {
        const objst_error rc = OBJST_index_scan(objects, prefix, &target, insert_scanned);
        // The set's error is the cause when the callback stopped the scan, so it comes before the
        // store's answer.
        if (target.failure != DC_OK)
            return target.failure;
        return rc == OBJST_OK ? DC_OK : dc::store_failed(rc);
    };
    // Without codes one scan with the null id as prefix takes in all objects.
    if (!codes || !*codes)
        return scan(dc_null_id());
    for (; *codes; ++codes) {
        dc_object_id prefix{};
        prefix.length = 2;
        // Ids begin with the class code, high byte first, so these two bytes select one class: 300
        // becomes 0x01 0x2C.
        prefix.bytes[0] = std::uint8_t(*codes >> 8);
        prefix.bytes[1] = std::uint8_t(*codes);
        QV_TRY(scan(prefix));
    }
    return DC_OK;
}

}  // namespace
}  // namespace qv::dcix

using namespace qv;
using namespace qv::dcix;

// Compares two index keys by code and value within the stated length, leaving out the length word
// and the member key. It shares compare_bytes with the evaluation, whose scans depend on the same
// order. Both keys must be at least as long as their length words say.
int dc_select_entry_compare(const void* key1, const void* key2) {
    const auto entry = [](const void* key) {
        std::uint16_t length = 0;
        std::memcpy(&length, key, sizeof length);
        return bytes_at(static_cast<const std::uint8_t*>(key) + length_size,
                        length > length_size ? length - length_size : 0);
    };
    return compare_bytes(entry(key1), entry(key2));
}

// Rewrites a query in place so that dc_select can compare its values directly with index entries.
dc_error dc_select_prepare(dc_obj_handle query) {
    return dc::with_object(query, [](dc::dc_obj_slot& slot) -> dc_error {
        if (dcix_select_type(slot.rule) != DC_OK)
            return dc::refused(DC_ERR_INTERNAL);
        const definitions* const defs = dcix_current_type();
        if (!defs || defs->rows.empty())
            return dc::refused(DC_ERR_PARAMETER);
        std::size_t words = 0;
        // Each definition counts its parts and one more: 84 composite ones make 252 and pass, 85
        // make 255 and are refused.
        for (const definition& d : defs->rows)
            words += std::size_t(d.parts) + 1;
        if (words > max_index_words)
            return dc::refused(DC_ERR_OVERFLOW);
        std::vector<query_item> items = items_of(slot.body);
        QV_TRY(prepare_values(slot.rule, items));
        QV_TRY(rewrite_terms(*defs, items));
        const byte_vector body = body_of(items);
        // The body is replaced only after both steps succeeded, so a query refused by them keeps
        // its original items.
        dc::dc_items_empty(slot.body);
        return dc::dc_items_append(slot.body, body) ? DC_OK : dc::refused(DC_ERR_OVERFLOW);
    });
}

// Takes the query's values as they stand, in the form that dc_select_prepare leaves. The outcome
// is a new set, or a narrowed one if the caller already passes a set in `result`.
dc_error dc_select(objix_handle index, objst_handle objects, const int32_t* codes,
                   dc_obj_handle query, dc_set_handle restricting, dc_set_handle* result) {
    dc::dc_obj_slot* const slot = dc::slot_of(query);
    if (!slot)
        return dc::refused(DC_ERR_BAD_HANDLE);
    evaluation e;
    e.index = index;
    e.codes = codes;
    e.rule = slot->rule;
    if (dcix_select_type(slot->rule) == DC_OK)
        e.defs = dcix_current_type();
    // The object's own id item is not a term; leaving it out also lets a query with nothing else
    // count as empty.
    for (query_item& item : items_of(slot->body))
        if (item.code != dc::id_item_code)
            e.items.push_back(std::move(item));

    // A given set is intersected in place, and `restricting` is then not looked at.
    const bool narrows = *result != 0;
    dc_set_handle found = 0;
    // A query without terms asks for all objects of the classes. They are read from the object
    // store, since an object without indexed values has no entry in the index.
    if (e.items.empty()) {
        QV_TRY(dcset::create_reusable(&found, DC_SET_BITMAP, result_memory));
        if (const dc_error rc = scan_all(objects, codes, found); rc != DC_OK) {
            dc_set_delete(&found);
            return rc;
        }
    } else if (const std::int32_t rc = dc_select_level(e, found, false); rc != DC_OK) {
        dc_set_delete(&found);
        dc::index_failed(rc);
        return DC_ERR_OBJECT_INDEX;
    }
    dc_error rc = DC_OK;
    if (narrows) {
        rc = dc_set_intersect(*result, found);
        dc_set_delete(&found);
    } else {
        if (restricting)
            rc = dc_set_intersect(found, restricting);
        // Handed out only on success; otherwise the caller's handle stays 0 and the set is deleted
        // here.
        if (rc == DC_OK)
            *result = found;
        else
            dc_set_delete(&found);
    }
    if (rc != DC_OK) {
        dc::index_failed(rc);
        return DC_ERR_OBJECT_INDEX;
    }
    return dc::finished(DC_OK);
}
