// The index entries of an object: from its values, by the index definitions of its class.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <quillmarsh/dc.h>
#include <quillmarsh/objix.h>
#include <quillmarsh/objst.h>

#include "base/bytes.h"
#include "base/function_ref.h"
#include "dc/index/work_area_format.h"

namespace qv::dcix {

// The definition table of a class, in its segment.
struct definitions {
    std::int32_t object_code = 0;
    std::span<const definition> rows;

    // Whether an index begins with the attribute, and whether one consists of it alone.
    bool is_first(std::int32_t code) const;
    bool is_single(std::int32_t code) const;
};

// Makes the definition table of the rule's class current, building it the first time the process
// needs the class; no rule, no definitions. DC_ERR_INTERNAL, logged, when 64 classes are known
// already or the table's segment cannot be had.
dc_error dcix_select_type(const def_rule_row* rule);

// The current table; null for none. Tables live as long as the process.
const definitions* dcix_current_type();

// One of the two lists of a store's work area: entries of one version of an object.
class entry_list {
public:
    std::size_t size() const { return count_; }
    byte_view entry(std::size_t at) const;
    std::size_t longest() const;

    // Through the calls below.
    void begin(byte_span area, bool fresh);
    bool add(std::size_t length, byte_span& room);
    void sort();

private:
    byte_view bytes_of(const entry_reference& reference) const;

    byte_span area_;
    std::span<entry_reference> references_;
    std::size_t bytes_at_ = 0, bytes_used_ = 0, count_ = 0;
};

// Finds or makes the work area of the store and starts its new-entry or its old-entry list afresh,
// over all definitions of the current table or only its unique ones. DC_ERR_INTERNAL, logged, when
// the process keeps the areas of 8 other stores or the segment cannot be had.
dc_error dcix_begin_list(std::string_view store, bool fresh, bool all);

// Adds the entries that the items complete (as they are stored: ids compressed; ids enter entries
// without their version word) to the list that was begun. False, logged, when the room is
// exhausted.
bool dcix_collect(byte_view items);

// The list, and each of its entries in order until the function answers other than 0, which is
// returned. Sorted, each entry once, after dcix_apply.
const entry_list& dcix_list(bool fresh);
int dcix_for_each(bool fresh, function_ref<int(byte_view entry)> visit);

// Unless `check_only`, makes the index say that the object has the entries of the new list and no
// longer those of the old one; in any case lets the work area go until the next begin. DC_OK, or
// DC_ERR_OBJECT_INDEX with the index engine's code as the detail of its class. `changed`, when
// given, tells whether the index took any of it: a failure may come after some entries.
dc_error dcix_apply(objix_handle index, const dc_object_id& id, bool check_only,
                    bool* changed = nullptr);

// The store is being closed: its work area is given back.
void dcix_release_store(std::string_view store);

// The entry's key for the object: the entry, and the member key of the id (compressed, no
// version word).
byte_vector entry_key(byte_view entry, const dc_object_id& id);

// The id in the form of the entry index: compressed, without its version word.
dc_object_id index_form(dc_object_id id);

// The record consumer of a store's commit, which keeps the entry index in step when `enabled`.
void commit_begin(objix_handle index, std::string_view store, bool enabled);
int dc_commit_record_consumer(int old, dc_object_id id, objst_segment* segment, int32_t index,
                              int last);
// Whether the consumer failed, and whether it had changed the index by then, if only in part.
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

// Answers in `unique` whether no other object of the class holds in the index one of the entries
// of the new-entry list, which holds the unique entries of the object. 0, or the index engine's
// code.
objix_error dc_unique_check(objix_handle index, const dc_object_id& id, bool& unique);

}  // namespace qv::dcix
