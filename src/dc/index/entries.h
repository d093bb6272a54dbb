// The index entries of an object: from its values, by the index definitions of its class.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <quillmarsh/dc.h>
#include <quillmarsh/objix.h>
#include <quillmarsh/objst.h>

#include "base/bytes.h"

namespace qv::dcix {

struct definition {
    const def_index_row* row = nullptr;
    bool unique = false;
    std::int32_t parts = 1;
    std::array<std::int32_t, 2> codes{};
    std::int32_t padded_length = 0;  // of the first part's value, in a composite
    std::array<bool, 2> folds{};
};

struct definitions {
    std::int32_t object_code = 0;
    std::vector<definition> rows;

    bool has_composite() const;
    // Whether an index begins with the attribute, and whether one consists of it alone.
    bool is_first(std::int32_t code) const;
    bool is_single(std::int32_t code) const;
};

// The definitions of the rule's class, made when the process first needs them; null and
// DC_ERR_INTERNAL when 64 classes are known already.
dc_error definitions_of(const def_rule_row* rule, const definitions*& found);

// Entries collected from the items of one version of an object, in the bounded room that the
// store gives them.
class entry_list {
public:
    static constexpr std::size_t max_entries = 2048;
    static constexpr std::size_t max_bytes = (65535 - 33792) / 2;
    static constexpr std::size_t holding_size = 1024;

    void begin(const definitions* defs, bool unique_only);

    // Items as they are stored: ids compressed. Ids enter entries without their version word. False
    // when the room is exhausted, which is logged.
    bool collect(byte_view items);

    // Sorted, each once.
    void sort();

    std::size_t size() const { return spans_.size(); }
    byte_view entry(std::size_t at) const {
        return byte_view(bytes_).subspan(spans_[at].first, spans_[at].second);
    }
    std::size_t longest() const;

private:
    struct slot {
        std::size_t offset = 0, length = 0;
        bool filled = false;
    };

    bool collect_item(std::int32_t code, byte_view value, const std::uint8_t* suffix);
    bool emit(const definition& def, byte_view first, byte_view second, bool suffix_entry);
    bool hold(slot& into, byte_view value);

    const definitions* defs_ = nullptr;
    bool unique_only_ = false;
    std::vector<std::array<slot, 2>> slots_;
    std::vector<std::uint8_t> holding_;
    std::vector<std::uint8_t> bytes_;
    std::vector<std::pair<std::size_t, std::size_t>> spans_;
};

// The entry's key for the object: the entry, and the member key of the id (compressed, no
// version word).
byte_vector entry_key(byte_view entry, const dc_object_id& id);

// Makes the index say that the object has the new entries and no longer the old ones. The lists
// are sorted. 0, or the index engine's code.
objix_error apply_entries(objix_handle index, const dc_object_id& id, const entry_list& old,
                          const entry_list& fresh);

// The id in the form of the entry index: compressed, without its version word.
dc_object_id index_form(dc_object_id id);

// The record consumer of a store's commit, which keeps the entry index in step when `enabled`.
void commit_begin(objix_handle index, bool enabled);
int dc_commit_record_consumer(int old, dc_object_id id, objst_segment* segment, int32_t index,
                              int last);
// Whether the consumer failed, and whether it had changed the index by then.
struct commit_outcome {
    bool failed = false;
    bool applied = false;
};
commit_outcome commit_end();

// The unique entries that objects of the open transaction took, which the index learns only at
// its commit.
class pending_uniques {
public:
    // Whether another object of the class took one of the entries.
    bool conflicts(const dc_object_id& id, const entry_list& entries) const;
    // The object's entries, in place of those it had.
    void take(const dc_object_id& id, const entry_list& entries);
    // Gives the tables back, which an empty clear would otherwise sweep at each commit.
    void clear() {
        if (!taken_.empty()) {
            holders_ = {};
            taken_ = {};
        }
    }

private:
    std::unordered_map<std::string, std::string> holders_;             // class and entry: member
    std::unordered_map<std::string, std::vector<std::string>> taken_;  // member key: entries
};

// Answers in `unique` whether no other object of the class holds one of the unique entries of
// the items (ids compressed) in the index. 0, or the index engine's code.
objix_error unique_check(objix_handle index, const dc_object_id& id, const entry_list& entries,
                         bool& unique);

}  // namespace qv::dcix
