// Store descriptors, and the creating, opening, flushing, closing and deleting of whole stores.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include <quillmarsh/commo.h>

#include "dc/index/entries.h"
#include "dc/index/entry_format.h"
#include "dc/store/store_state.h"

namespace qv::dcst {
namespace {

// Names and sizes the files of a store and carries the store through its life on top of the OBJST
// and OBJIX libraries. dcst_define fills a descriptor, which the calls that create, open, attach
// or delete then read. dcst_open opens the files under a segment name, and dcst_attach later joins
// by that segment name alone; the first kind of handle ends with dcst_close_last, the second with
// dcst_detach. A store pairs an object store with an entry index, and both ways of opening give
// the index the same key comparison, dcst_compare_index_keys.
constexpr std::uint32_t module_number = 100;
constexpr std::int32_t attachment_subdirectories = 64;
constexpr std::uint32_t bit_file_size = 512000;
constexpr std::int32_t small_store_kb = 60;
constexpr std::int32_t least_store_kb = 30;
constexpr std::int32_t bytes_per_kb = 1024;

// What one cleaning call may do: everything, or one container in about a second.
constexpr std::int32_t full_seconds = 0x7fff, full_containers = 0x7fffffff;
constexpr std::int32_t step_seconds = 1, step_containers = 1;
constexpr std::int32_t containers_looked_at = 0x7fffffff;

// The entry index's creation parameters.
constexpr std::int32_t ramkey_length = 16, ramkey_maxcnt = 65536, data_segment_size = 10240;
// The upper bound also feeds index_key_limit, so a longer limit here changes what the storing of
// objects accepts as well as how new indexes are made.
constexpr std::int32_t minlen_of_keys = 3, maxlen_of_keys = 274;
constexpr std::int32_t minlen_of_data = 32, maxlen_of_data = 32, containersize = 8192;

// Hands the code back unchanged, so a library call can be wrapped in place and its result still
// tested. OBJST_ERR_TOO_OLD is returned like other failures but leaves no line in the log.
std::int32_t dcst_log_failure(const char* operation, const char* name, std::int32_t code) {
    if (code != 0 && code != OBJST_ERR_TOO_OLD) {
        char text[400];
        std::snprintf(text, sizeof text, "%s FAILED (%s); code:%d=%x\n", operation, name, code,
                      unsigned(code));
        log_write(text, LOG_STATUS_CODE(code, module_number));
    }
    return code;
}

// The target must hold DCST_TEXT_SIZE bytes. Longer text is cut and still terminated, and a null
// source gives an empty string.
void copy_text(char* to, const char* from) {
    std::snprintf(to, DCST_TEXT_SIZE, "%s", from ? from : "");
}

// Writes the number in lower-case hexadecimal with the suffix directly behind it: number 26 with
// "std" gives "1astd". A number above DCST_MAX_NUMBER gives an empty name.
void name_file(char* to, std::uint32_t number, const char* suffix) {
    if (number > DCST_MAX_NUMBER)
        to[0] = 0;
    else
        std::snprintf(to, DCST_TEXT_SIZE, "%x%s", unsigned(number), suffix);
}

void name_in(dcst_file& file, const char* directory, std::uint32_t number, const char* suffix) {
    copy_text(file.directory, directory);
    name_file(file.name, number, suffix);
}

// Clears the whole handle first, so the null tests made on closing see only what this opening has
// filled in.
void open_handle(dcst_handle* store, const dcst_descriptor* descriptor) {
    *store = {};
    std::snprintf(store->name, sizeof store->name, "%s", descriptor->segment_name);
}

// Adds no separator, so a directory in a descriptor has to end with its own.
std::string path_of(const char* directory, const char* name) {
    return std::string(directory) + name;
}

}  // namespace

// The longest key the index can take, bounded by both the entry format and the length the index
// was created with. check_entries measures an object's entries against it.
std::size_t index_key_limit() {
    return std::min<std::size_t>(dcix::max_key_size, maxlen_of_keys);
}

}  // namespace qv::dcst

using namespace qv;
using namespace qv::dcst;

// Touches no file: it only derives names and sizes. All file names come from the one number and
// differ by suffix, so two stores with the same number and directories would share their files.
int32_t dcst_define(dcst_descriptor* d, uint32_t number, const char* store_directory,
                    const char* mirror_directory, const char* index_directory, int32_t size_kb,
                    int32_t age) {
    *d = {};
    d->version = DCST_VERSION;
    name_file(d->segment_name, number, "sts");
    copy_text(d->directory, store_directory);
    copy_text(d->mirror_directory, mirror_directory);
    name_file(d->data_name, number, "std");
    name_in(d->object_index_data, index_directory, number, "sti");
    name_in(d->object_index_segment, index_directory, number, "stg");
    // Splits the size between objects and entries. With 300 KB the objects get 100 KB, or 102400
    // bytes, and the index the other 200 KB; with 50 KB the objects get the fixed 30 KB and the
    // index 20 KB.
    const std::int32_t store_kb = size_kb <= small_store_kb ? least_store_kb : size_kb / 3;
    d->area = store_kb * bytes_per_kb;
    name_in(d->bit_file, index_directory, number, "bit");
    d->bit_file_size = bit_file_size;
    name_in(d->work_file, index_directory, number, "wrk");
    // The age is counted back from now in seconds; zero is kept as 0 instead of being turned into
    // the present time.
    d->not_before = age != 0 ? std::int32_t(std::time(nullptr)) - age : 0;
    d->index_count = DCST_INDEX_COUNT;
    dcst_index_descriptor& index = d->index[0];
    index.reserved[1] = 0xFFFF;
    name_file(index.segment_name, number, "ixs");
    index.identifier = number;
    name_in(index.data, index_directory, number, "ixd");
    name_in(index.segment, index_directory, number, "ixg");
    // A size of 30 KB or less is used up by the object store's minimum, so the index gets an area
    // of 0 rather than a negative one.
    index.area = store_kb < size_kb ? (size_kb - store_kb) * bytes_per_kb : 0;
    index.ramkey_length = ramkey_length;
    index.ramkey_maxcnt = ramkey_maxcnt;
    index.data_segment_size = data_segment_size;
    index.minlen_of_keys = minlen_of_keys;
    index.maxlen_of_keys = maxlen_of_keys;
    index.minlen_of_data = minlen_of_data;
    index.maxlen_of_data = maxlen_of_data;
    index.containersize = containersize;
    return 0;
}

// Makes the files without opening them; the handle gets only its name. The first failure ends the
// call, and what was created before it stays on disk until dcst_delete_files is called.
int32_t dcst_create(dcst_handle* store, const dcst_descriptor* d) {
    open_handle(store, d);
    const std::int32_t rc =
        dcst_log_failure(" OBJST_create ", store->name,
                         OBJST_create(d->directory, d->data_name, d->object_index_data.directory,
                                      d->object_index_data.name, d->object_index_segment.directory,
                                      d->object_index_segment.name, attachment_subdirectories));
    if (rc != 0)
        return rc;
    // The descriptor's own count is bounded by the array's size as well, here and in the other
    // loops over indexes.
    for (std::int32_t i = 0; i < d->index_count && i < DCST_INDEX_COUNT; ++i) {
        const dcst_index_descriptor& x = d->index[i];
        const std::int32_t created = dcst_log_failure(
            " OBJIX_create ", x.segment_name,
            OBJIX_create(x.data.directory, x.data.name, x.segment.directory, x.segment.name,
                         x.identifier, x.ramkey_length, x.ramkey_maxcnt, x.containersize,
                         x.data_segment_size, x.minlen_of_keys, x.maxlen_of_keys, x.minlen_of_data,
                         x.maxlen_of_data));
        if (created != 0)
            return created;
    }
    dc::finished(DC_OK);
    return 0;
}

// Opens as first opener: the files and the area size are given here, while dcst_attach needs only
// the segment names that this call puts to use.
int32_t dcst_open(dcst_handle* store, const dcst_descriptor* d) {
    open_handle(store, d);
    // The library takes the area by pointer and the descriptor is const, so a copy is passed.
    std::int32_t area = d->area;
    // Without a mirror directory the mirror's file name is passed empty too, so that no name
    // stands without its directory.
    const bool mirrored = d->mirror_directory[0] != 0;
    std::int32_t rc = dcst_log_failure(
        " OBJST_open_first ", store->name,
        OBJST_open_first(d->directory, d->data_name, d->mirror_directory,
                         mirrored ? d->data_name : "", d->object_index_data.directory,
                         d->object_index_data.name, d->object_index_segment.directory,
                         d->object_index_segment.name, &store->objects, d->segment_name, &area,
                         d->not_before));
    if (rc != 0)
        return rc;
    // Set before the indexes are opened. When one of them fails, the handle still holds an open
    // object store, and dcst_close_last can end it.
    store->opened = 1;
    for (std::int32_t i = 0; i < d->index_count && i < DCST_INDEX_COUNT; ++i) {
        const dcst_index_descriptor& x = d->index[i];
        std::int32_t index_area = x.area;
        rc = dcst_log_failure(" OBJIX_open_first ", x.segment_name,
                              OBJIX_open_first(&store->index[i], x.data.directory, x.data.name,
                                               x.segment.directory, x.segment.name, x.identifier,
                                               dcst_compare_index_keys, OBJIX_copy_key,
                                               x.segment_name, &index_area, 0));
        if (rc != 0)
            return rc;
    }
    dc::finished(DC_OK);
    return 0;
}

// Joins a store that is already open under its segment names. The opened mark stays 0, which makes
// dcst_first_opener_check do nothing for this handle.
int32_t dcst_attach(dcst_handle* store, const dcst_descriptor* d) {
    open_handle(store, d);
    std::int32_t rc =
        dcst_log_failure("OBJST_open ", store->name, OBJST_open(&store->objects, d->segment_name));
    if (rc == 0)
        rc = dcst_log_failure("OBJIX_open ", d->index[0].segment_name,
                              OBJIX_open(&store->index[0], d->index[0].segment_name,
                                         dcst_compare_index_keys, OBJIX_copy_key));
    if (rc != 0) {
        // The index may have failed after the object store was opened; detaching closes whichever
        // of the two is there.
        dcst_detach(store);
        return rc;
    }
    dc::finished(DC_OK);
    return 0;
}

// Cached knowledge of the store is dropped before its handles are closed. Close failures are
// logged but not returned, and the pointers are cleared so that a second call closes nothing.
int32_t dcst_detach(dcst_handle* store) {
    forget_store(store->objects);
    dcix::dcix_release_store(store->name);
    if (store->objects)
        dcst_log_failure("OBJST_close ", store->name, OBJST_close(store->objects));
    if (store->index[0])
        dcst_log_failure("OBJIX_close ", store->index_name[0], OBJIX_close(store->index[0]));
    store->objects = nullptr;
    store->index[0] = nullptr;
    return 0;
}

// Does work only for a handle that dcst_open marked as opened. The index is checked only after the
// object store's check gave 0, and the first code other than 0 is returned.
int32_t dcst_first_opener_check(dcst_handle* store) {
    if (!store->opened)
        return 0;
    // A time-out is returned to the caller like other codes, but is kept out of the log.
    const auto logged = [&](const char* operation, const char* name, std::int32_t code) {
        return code == OS_ERR_TIMEOUT ? code : dcst_log_failure(operation, name, code);
    };
    std::int32_t rc =
        logged("OBJST_first_opener_check", store->name, OBJST_first_opener_check(store->objects));
    if (rc == 0 && store->index[0])
        rc = logged("OBJIX_first_opener_check", store->index_name[0],
                    OBJIX_first_opener_check(store->index[0]));
    if (rc == 0)
        dc::finished(DC_OK);
    return rc;
}

int32_t dcst_close_last(dcst_handle* store) {
    forget_store(store->objects);
    dcix::dcix_release_store(store->name);
    // Both closes run; a store whose files were not written whole must not pass for saved.
    std::int32_t first_failure = 0;
    if (store->objects)
        first_failure =
            dcst_log_failure("OBJST_close_last ", store->name, OBJST_close_last(store->objects));
    if (store->index[0]) {
        const std::int32_t closed = dcst_log_failure(" OBJIX_close_last ", store->index_name[0],
                                                     OBJIX_close_last(store->index[0]));
        // The object store's failure takes precedence; the index's code is returned only when the
        // object store closed without one.
        if (first_failure == 0)
            first_failure = closed;
    }
    store->objects = nullptr;
    store->index[0] = nullptr;
    store->opened = 0;
    if (first_failure == 0)
        dc::finished(DC_OK);
    return first_failure;
}

// With keep_store set, the object data, its companion files and its directory tree stay, and only
// the object index and the entry indexes go. The results of the single deletions are not looked
// at, so the answer is 0 either way.
int32_t dcst_delete_files(const dcst_descriptor* d, int keep_store) {
    if (!keep_store) {
        OS_delete_file(path_of(d->directory, d->data_name).c_str());
        OS_delete_file(path_of(d->bit_file.directory, d->bit_file.name).c_str());
        OS_delete_file(path_of(d->work_file.directory, d->work_file.name).c_str());
        char cpr[OBJST_PATH_SIZE + 8] = {};
        OBJST_cpr_name(cpr, d->directory, d->data_name);
        OS_delete_file(cpr);
        OS_remove_dir_tree(path_of(d->directory, d->segment_name).c_str(), nullptr);
    }
    OS_delete_file(path_of(d->object_index_data.directory, d->object_index_data.name).c_str());
    OS_delete_file(
        path_of(d->object_index_segment.directory, d->object_index_segment.name).c_str());
    for (std::int32_t i = 0; i < d->index_count && i < DCST_INDEX_COUNT; ++i) {
        OS_delete_file(path_of(d->index[i].data.directory, d->index[i].data.name).c_str());
        OS_delete_file(path_of(d->index[i].segment.directory, d->index[i].segment.name).c_str());
    }
    dc::finished(DC_OK);
    return 0;
}

// Writes changed cache containers to disk, for the index first and then for the objects. It needs
// a transaction of its own, so it is refused while the current store has one running.
int32_t dcst_clean_cache(dcst_handle* handle, int full) {
    if (store().state != transaction::none) {
        dcst_log_failure("dcst_clean_cache (rc is dc_state)", handle->name,
                         std::int32_t(store().state));
        return DC_ERR_TRANSACTION;
    }
    // Waits for nobody: with a time-out of 0 a busy store is left alone and the call answers 0.
    // Other failures to begin are logged and also end the call with 0.
    const std::int32_t begun = OBJST_begin_tran_exclu_timeout(handle->objects, 0);
    if (begun != 0) {
        if (begun != OS_ERR_TIMEOUT)
            dcst_log_failure("OBJST_begin_tran_exclu_timeout", handle->name, begun);
        dc::finished(DC_OK);
        return 0;
    }
    const std::int32_t seconds = full ? full_seconds : step_seconds;
    const std::int32_t written = full ? full_containers : step_containers;
    // A save that did not reach the disk is answered: whoever committed must not take the change
    // for kept. A time-out leaves the rest to a later call and is no failure.
    std::int32_t first_failure = 0;
    const auto note = [&](std::int32_t rc) {
        if (first_failure == 0)
            first_failure = rc;
    };
    // Runs one cleaning function, index or object, with the shared limits. A step makes one pass;
    // a full cleaning repeats until the library reports that nothing is left or that all is saved.
    // An error or a time-out ends the loop for this function only, so the other one still gets its
    // turn.
    const auto clean = [&](const char* operation, const char* name, auto call) {
        for (;;) {
            std::int32_t looked = 0, wrote = 0, status = 0;
            const std::int32_t rc =
                call(seconds, containers_looked_at, written, &looked, &wrote, &status);
            if (rc != 0) {
                if (rc != OS_ERR_TIMEOUT)
                    note(dcst_log_failure(operation, name, rc));
                return;
            }
            if (!full || status == OBJIX_CLEAN_NOTHING_TO_DO || status == OBJIX_CLEAN_SAVED)
                return;
        }
    };
    // An index that cannot be locked is passed over, and the objects are cleaned all the same.
    if (handle->index[0] && OBJIX_write_lock(handle->index[0]) == 0) {
        clean(" OBJIX_clean_cache  ", handle->index_name[0],
              [&](auto... a) { return OBJIX_clean_cache(handle->index[0], a...); });
        OBJIX_unlock(handle->index[0]);
    }
    clean("OBJST_clean_cache ", handle->name,
          [&](auto... a) { return OBJST_clean_cache(handle->objects, a...); });
    // The transaction served only to keep others out, so it is cancelled rather than committed.
    // This must run on each path after a successful begin, or the store would stay locked; the
    // lambda's returns do not skip it.
    if (const std::int32_t ended = dcst_log_failure("OBJST_cancel_transaction ", handle->name,
                                                    OBJST_cancel_transaction(handle->objects));
        ended != 0)
        note(ended);
    dc::finished(DC_OK);
    return first_failure;
}

// Orders keys made of a two-byte length, the entry, and what follows the entry. The length counts
// its own two bytes: 5 means an entry of 3 bytes. The index's order on disk depends on this
// function, so each opening must pass the same one. Keys too short for a length word sort before
// longer ones.
int dcst_compare_index_keys(const void* key1, uint32_t len1, const void* key2, uint32_t len2,
                            void*) {
    if (len1 < 2)
        return -1;
    if (len2 < 2)
        return 1;
    std::uint16_t l1 = 0, l2 = 0;
    std::memcpy(&l1, key1, sizeof l1);
    std::memcpy(&l2, key2, sizeof l2);
    const auto* const a = static_cast<const std::uint8_t*>(key1) + 2;
    const auto* const b = static_cast<const std::uint8_t*>(key2) + 2;
    // The stored length is held to the bytes really there, so a wrong one cannot read past the
    // key. In a key of 13 bytes with length 5 the entry is min(3, 11) = 3 bytes; a length below 2
    // gives an empty entry.
    const std::uint32_t entry_a = std::min<std::uint32_t>(l1 >= 2 ? l1 - 2u : 0, len1 - 2);
    const std::uint32_t entry_b = std::min<std::uint32_t>(l2 >= 2 ? l2 - 2u : 0, len2 - 2);
    // Entries are compared alone first. Compared in one go, "ab" followed by an id byte "z" would
    // have that "z" set against the "c" of "abc", and ids would mix into the order of entries.
    if (const int order = OBJIX_compare_keys(a, entry_a, b, entry_b, nullptr); order != 0)
        return order;
    // Equal entries are told apart by the bytes behind them, so several objects can hold the same
    // entry under distinct keys.
    return OBJIX_compare_keys(a, len1 - 2, b, len2 - 2, nullptr);
}
