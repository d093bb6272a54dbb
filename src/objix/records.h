// OBJIX_fetch and OBJIX_modify for C++ callers, whose functions may capture what they need.
#pragma once

#include <quillmarsh/objix.h>

#include "base/bytes.h"
#include "base/function_ref.h"

namespace qv::objix {

// Gets a record, with `data` the start of the fetch's buffer; true asks for the next one.
using record_receiver = function_ref<bool(byte_view key, byte_span data)>;

// Finds the record's `length` bytes (0: it is absent) in the modify's buffer and leaves the new
// data and length (0: delete) there; false leaves the record as it was.
using record_changer = function_ref<bool(std::uint32_t& length)>;

objix_error fetch(objix_handle handle, byte_view key, objix_fetch_operation operation,
                  byte_span buffer, record_receiver receive, std::uint32_t* needed_len = nullptr);

objix_error modify(objix_handle handle, byte_view key, byte_span buffer, record_changer change,
                   std::uint32_t* needed_len = nullptr);

// Moved by every change of a database's records: each insert, replacement and delete is counted
// (a load or copy counts its inserts), and a clear leaves no record. One who holds the lock and
// finds the mark as it was knows that no record changed in between.
struct change_mark {
    std::uint32_t inserts, replacements, deletes, records;

    bool operator==(const change_mark&) const = default;
};

objix_error changes_of(objix_handle handle, change_mark& mark);

struct record {
    byte_view key;
    byte_view data;
};

// Fills an empty database with records whose keys rise strictly in its order, which is faster
// than inserting them one by one and gives the same records. Refused, with nothing changed: a
// database that holds records (OBJIX_ERR_NOT_EMPTY), a key or data whose length a modify would
// refuse, and keys out of order (OBJIX_ERR_OPERATION).
objix_error load(objix_handle handle, std::span<const record> records);

}  // namespace qv::objix
