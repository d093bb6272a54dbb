/*
 * Finds, stores and removes the position of an object's record in an OBJIX database, under the
 * significant bytes of its id. Reads go through walk, which checks the sizes of key and data
 * before a visitor sees an entry; a visitor's false ends the walk. Writes go through
 * objix::modify, whose callback sees the length of the present data and sets the new one. The
 * handle comes from open_first or open and goes with close or close_last.
 */
#include "objst/object_index.h"

#include <utility>

#include "base/status.h"
#include "objid/id_format.h"
#include "objix/records.h"

namespace qv::objst {
namespace {

// Shortest and longest data are both the size of an le32: an entry holds one position and nothing
// else, and walk takes another size for corruption.
constexpr objix_parameters parameters{.ramkey_length = 20,
                                      .ramkey_maxcnt = 100000,
                                      .containersize = 0x4000,
                                      .data_segment_size = 0xffff,
                                      .minlen_of_keys = object_index::shortest_key,
                                      .maxlen_of_keys = DC_ID_SIZE,
                                      .minlen_of_data = sizeof(le32),
                                      .maxlen_of_data = sizeof(le32)};

// The index takes no empty key. This one sorts before every id.
constexpr dc_object_id single_zero{.length = 1};

}  // namespace

objst_error object_index::create(const index_files& files, std::uint32_t identifier) {
    const objix_parameters& p = parameters;
    return OBJIX_create(files.path_data, files.filename_data, files.path_seg, files.filename_seg,
                        identifier, p.ramkey_length, p.ramkey_maxcnt, p.containersize,
                        p.data_segment_size, p.minlen_of_keys, p.maxlen_of_keys, p.minlen_of_data,
                        p.maxlen_of_data);
}

objst_error object_index::open_first(const index_files& files, std::uint32_t identifier,
                                     const char* segment_name, std::int32_t* memory_size) {
    const objix_error rc = OBJIX_open_first(
        &handle_, files.path_data, files.filename_data, files.path_seg, files.filename_seg,
        identifier, OBJIX_compare_keys, OBJIX_copy_key, segment_name, memory_size, false);
    // Kept as a status of its own, so that the caller can tell an index that needs recovery from
    // other failures; open below turns the same result into OBJST_ERR_CORRUPT.
    return trace_.traced(site::open_index,
                         rc == OBJIX_ERR_RECOVERY_NEEDED ? OBJST_ERR_RECOVERY_NEEDED : rc);
}

objst_error object_index::open(const char* segment_name) {
    const objix_error rc = OBJIX_open(&handle_, segment_name, OBJIX_compare_keys, OBJIX_copy_key);
    return trace_.traced(site::open_index,
                         rc == OBJIX_ERR_RECOVERY_NEEDED ? OBJST_ERR_CORRUPT : rc);
}

objst_error object_index::close() {
    // Lets the destructor run after an explicit close, or when no open took place.
    if (!handle_)
        return OBJST_OK;
    // The handle is cleared before the result is known, so a close that fails is not tried again
    // by the destructor.
    return trace_.traced(site::close, OBJIX_close(std::exchange(handle_, nullptr)));
}

objst_error object_index::close_last() {
    return trace_.traced(site::close, OBJIX_close_last(std::exchange(handle_, nullptr)));
}

objst_error object_index::walk(const dc_object_id& from, objix_fetch_operation operation,
                               visitor visit) const {
    if (!objid::has_possible_length(from))
        return trace_.fail(site::index_key, OBJST_ERR_ID_LENGTH, from);

    le32 at;
    bool sound = true;
    const objix_error rc =
        objix::fetch(handle_, objid::significant_bytes(from), operation, writable_bytes_of(at),
                     [&](byte_view key, byte_span data) {
                         // Checked before id_of_bytes gets the key. The false that stops the fetch
                         // here looks like a visitor's, so sound is tested ahead of rc below.
                         sound = key.size() <= DC_ID_SIZE && data.size() == sizeof at;
                         return sound && visit(objid::id_of_bytes(key), at);
                     });
    if (!sound)
        return trace_.fail(site::index_data, OBJST_ERR_CORRUPT, from);
    return rc == OBJIX_ERR_NOT_FOUND ? rc : trace_.traced(site::index_find, rc, from);
}

objst_error object_index::find(const dc_object_id& id, position& at) const {
    return walk(id, OBJIX_FETCH_EQ, [&](const dc_object_id&, position found) {
        at = found;
        return false;
    });
}

objst_error object_index::find_next(dc_object_id& id, position& at) const {
    // A copy, since the visitor overwrites id while walk still refers to its start. The search is
    // for greater keys, so passing the found id back in steps on to the one after it.
    const dc_object_id from = id.length == 0 ? single_zero : id;
    return walk(from, OBJIX_FETCH_GT, [&](const dc_object_id& next, position found) {
        id = next;
        at = found;
        return false;
    });
}

objst_error object_index::scan(const dc_object_id& prefix,
                               function_ref<bool(const dc_object_id&)> go_on) const {
    const objst_error rc = walk(prefix.length == 0 ? single_zero : prefix, OBJIX_FETCH_GEN_EQ,
                                [&](const dc_object_id& id, position) { return go_on(id); });
    // A prefix that matches nothing is an empty scan, not an error.
    return rc == OBJIX_ERR_NOT_FOUND ? OBJST_OK : rc;
}

objst_error object_index::store(const dc_object_id& id, position at, bool may_replace) {
    le32 data;
    bool refused = false;
    const objix_error rc = objix::modify(handle_, objid::significant_bytes(id),
                                         writable_bytes_of(data), [&](std::uint32_t& length) {
                                             // A length other than 0 means that the id already has
                                             // an entry. Testing it inside the modify spares a
                                             // separate search.
                                             refused = length != 0 && !may_replace;
                                             data = at;
                                             length = sizeof data;
                                             return !refused;
                                         });
    // refused outranks rc, so the caller learns of the duplicate whatever OBJIX makes of the
    // callback's false.
    return trace_.traced(site::index_store, refused ? OBJST_ERR_ID_EXISTS : rc, id);
}

objst_error object_index::insert_or_replace(const dc_object_id& id, position at) {
    return store(id, at, true);
}

objst_error object_index::insert(const dc_object_id& id, position at) {
    return store(id, at, false);
}

objst_error object_index::remove(const dc_object_id& id) {
    le32 data;
    const objix_error rc = objix::modify(handle_, objid::significant_bytes(id),
                                         writable_bytes_of(data), [](std::uint32_t& length) {
                                             // Length 0 leaves the id without data, which removes
                                             // its entry.
                                             length = 0;
                                             return true;
                                         });
    return trace_.traced(site::index_remove, rc, id);
}

}  // namespace qv::objst
