// Named sets: private databases that outlive the process, each with a backup pair of files.
#include <string>

#include "dc/set/set_table.h"
#include "platform/directory.h"

namespace qv::dcset {
namespace {

// These stand in for both counts when dc_set_create_named gets 0 for most_keys, and
// dc_set_open_or_create_named passes them.
constexpr std::int32_t default_most_keys = 10000000;
constexpr std::int32_t default_expected_keys = 500000;

// The platform's number for a file that could not be opened, which the set's files count as
// missing.
constexpr os_rc open_failed = 110;

bool is_missing(std::int32_t rc) {
    return rc == OS_ERR_FILE_NOT_FOUND || rc == OS_ERR_PATH_NOT_FOUND || rc == open_failed;
}

// Joins the two as they are and adds no separator, so directory has to end in one unless the name
// begins with it.
std::string path_of(const char* directory, const char* name) {
    return std::string(directory ? directory : "") + (name ? name : "");
}

// Creates the directory that holds the file, and those above it that are missing. The sets hold
// ids and values from the databases, so each directory made is for its owner alone.
std::int32_t dcset_make_dirs(const std::string& file) {
    // For /a/b/c.dat the directory is /a/b. If creating it fails because /a is missing, the
    // function calls itself with /a/b, which creates /a, and then tries /a/b again. Each round
    // drops the last part of the path, so it ends at an empty name or a drive such as c:.
    const std::size_t cut = file.find_last_of("/\\");
    if (cut == std::string::npos)
        return -1;
    const std::string directory = file.substr(0, cut);
    if (directory.empty() || directory.back() == ':')
        return OS_OK;
    os_rc rc = platform::create_directory(directory, true);
    if (is_missing(rc)) {
        dcset_make_dirs(directory);
        rc = platform::create_directory(directory, true);
    }
    // A directory that exists is the wanted state, also when another process made it in the
    // meantime.
    return rc == OS_ERR_ALREADY_EXISTS || rc == OS_ERR_FILE_EXISTS ? OS_OK : rc;
}

// Byte widths the engine is told for the records of a type; they have to agree with what
// dcset_key_of and insert_member write.
struct shape {
    std::int32_t ramkey_length, maxlen_of_keys, maxlen_of_data;
};

shape shape_of(dc_set_type type) {
    switch (kind_of(type)) {
    case DC_SET_BITMAP: return {16, 16, DC_SET_BITMAP_SIZE};
    // The key is 16 bytes of id and 4 of value; the data is the one placeholder byte of
    // insert_member.
    case DC_SET_KEYED_VALUES: return {20, 20, 1};
    default: return {16, 16, 4};
    }
}

// Opens a pair of files under the segment name of this process and handle. When the engine reports
// too many opens, the pooled databases are closed and the open is tried once more, but only if the
// pool held one. memory_size is read as a request and updated only on success; null requests 0.
objix_error open_primary(objix_handle& db, const char* directory, const char* data_name,
                         const char* segment_name, std::uint32_t identifier, dc_set_handle set,
                         std::int32_t* memory_size) {
    std::int32_t memory = memory_size ? *memory_size : 0;
    const auto open = [&] {
        return OBJIX_open_first(&db, directory, data_name, directory, segment_name, identifier,
                                OBJIX_compare_keys, OBJIX_copy_key, segment_name_of(set).data(),
                                &memory, 1);
    };
    objix_error rc = open();
    if (rc == OBJIX_ERR_TOO_MANY_OPENS && release_pool())
        rc = open();
    if (rc == OBJIX_OK && memory_size)
        *memory_size = memory;
    return rc;
}

}  // namespace
}  // namespace qv::dcset

using namespace qv;
using namespace qv::dcset;

// Opens the primary pair, and turns to the backup when that fails for a reason other than missing
// or in use. The slot and *set are filled only on success.
dc_error dc_set_open_named(const char* directory, const char* data_name, const char* segment_name,
                           const char* backup_data_name, const char* backup_segment_name,
                           uint32_t identifier, dc_set_handle* set, dc_set_type type,
                           int32_t* memory_size) {
    // Has to come first: a semaphore_turn is held only after initialisation, and the first
    // initialisation resets the slots that free_slot searches.
    if (!dcset_init())
        return DC_ERR_INTERNAL;
    // This finds a number but does not reserve it; the slot counts as free until opened stores a
    // database in it. The number is needed now because it goes into the segment name.
    const dc_set_handle made = free_slot();
    if (made == 0)
        return logged(3);
    // The turn lasts until the function returns, so copying the backup over the primary falls
    // within it.
    const semaphore_turn turn;
    if (!turn.held())
        return logged(57);
    const auto opened = [&](objix_handle db) {
        sets().slots[std::size_t(made - 1)] = {db, type, true, false, 0};
        *set = made;
        return DC_OK;
    };

    objix_handle db = nullptr;
    objix_error rc =
        open_primary(db, directory, data_name, segment_name, identifier, made, memory_size);
    if (rc == OBJIX_OK)
        return opened(db);
    // Kept apart from other failures because dc_set_open_or_create_named creates a set on this
    // answer alone.
    if (is_missing(rc))
        return DC_SET_ERR_MISSING;
    // Files in use are no sign of damage, so they must not be replaced by the backup.
    if (rc == OS_ERR_SHARING_VIOLATION)
        return DC_SET_ERR_IN_USE;

    // The primary files are damaged: the backup takes their place.
    objix_handle backup = nullptr;
    rc = open_primary(backup, directory, backup_data_name, backup_segment_name, identifier, made,
                      nullptr);
    if (is_missing(rc))
        return DC_SET_ERR_MISSING;
    if (rc == OS_ERR_SHARING_VIOLATION)
        return DC_SET_ERR_IN_USE;
    if (rc != OBJIX_OK)
        return logged(53, rc);
    // A failure to copy or to close is only logged; whether the primary opens afterwards decides
    // the result.
    if (const objix_error copied =
            OBJIX_save_and_copy(backup, directory, data_name, directory, segment_name);
        copied != OBJIX_OK)
        logged(54, copied);
    // The backup is closed before the primary is opened again because both opens use the segment
    // name of the same handle.
    if (const objix_error closed = OBJIX_close_last(backup); closed != OBJIX_OK)
        logged(55, closed);
    rc = open_primary(db, directory, data_name, segment_name, identifier, made, memory_size);
    if (rc == OBJIX_OK)
        return opened(db);
    if (rc == OS_ERR_SHARING_VIOLATION)
        return DC_SET_ERR_IN_USE;
    return logged(50, rc);
}

// Creates the primary pair and copies it at once to the backup pair, so dc_set_open_named has
// something to fall back on before the first close. No handle results; the set still has to be
// opened.
dc_error dc_set_create_named(const char* directory, const char* data_name, const char* segment_name,
                             const char* backup_data_name, const char* backup_segment_name,
                             uint32_t identifier, dc_set_type type, int32_t most_keys,
                             int32_t expected_keys) {
    if (!dcset_init())
        return DC_ERR_INTERNAL;
    // With most_keys 0 the passed expected_keys is replaced as well.
    if (most_keys == 0) {
        most_keys = default_most_keys;
        expected_keys = default_expected_keys;
    }
    if (expected_keys == 0)
        expected_keys = most_keys / 10;
    // One bitmap record can hold many ids, so fewer keys are needed. With most_keys 1000 and
    // expected_keys 0, the expected count first becomes 100, and a bitmap set is then sized for
    // 500 and 50.
    if (kind_of(type) == DC_SET_BITMAP) {
        most_keys /= 2;
        expected_keys /= 2;
    }
    const shape s = shape_of(type);
    std::int32_t ramkey_maxcnt = 0, containersize = 0, data_segment_size = 0, segments = 0,
                 memory = 0;
    if (OBJIX_size_parameters(most_keys, expected_keys, 6, s.maxlen_of_keys, 1, s.maxlen_of_data,
                              s.ramkey_length, &ramkey_maxcnt, &containersize, &data_segment_size,
                              &segments, &memory) != OBJIX_SIZE_FITTED)
        return DC_ERR_PARAMETER;

    const semaphore_turn turn;
    if (!turn.held())
        return logged(58);
    const auto create = [&] {
        return OBJIX_create(directory, data_name, directory, segment_name, identifier,
                            s.ramkey_length, ramkey_maxcnt, containersize, data_segment_size, 6,
                            s.maxlen_of_keys, 1, s.maxlen_of_data);
    };
    objix_error rc = create();
    // Directories are made only after a create has failed for want of them. The second create
    // shows whether that helped, so their own results are not looked at.
    if (is_missing(rc)) {
        dcset_make_dirs(path_of(directory, data_name));
        dcset_make_dirs(path_of(directory, segment_name));
        rc = create();
    }
    if (rc == OS_ERR_SHARING_VIOLATION)
        return DC_SET_ERR_IN_USE;
    if (rc != OBJIX_OK)
        return logged(49, rc);
    if (const os_rc copied = OS_copy_file(path_of(directory, data_name).c_str(),
                                          path_of(directory, backup_data_name).c_str());
        copied != OS_OK)
        return logged(47, copied);
    if (const os_rc copied = OS_copy_file(path_of(directory, segment_name).c_str(),
                                          path_of(directory, backup_segment_name).c_str());
        copied != OS_OK)
        return logged(48, copied);
    return DC_OK;
}

// Creates the set only if the first open finds it missing; success and other failures are returned
// as they are. Each of the calls takes its own turn of the semaphore, so it is not held from one
// to the next.
dc_error dc_set_open_or_create_named(const char* directory, const char* data_name,
                                     const char* segment_name, const char* backup_data_name,
                                     const char* backup_segment_name, uint32_t identifier,
                                     dc_set_handle* set, dc_set_type type, int32_t* memory_size) {
    dc_error rc = dc_set_open_named(directory, data_name, segment_name, backup_data_name,
                                    backup_segment_name, identifier, set, type, memory_size);
    if (rc != DC_SET_ERR_MISSING)
        return rc;
    rc = dc_set_create_named(directory, data_name, segment_name, backup_data_name,
                             backup_segment_name, identifier, type, default_most_keys,
                             default_expected_keys);
    if (rc != DC_OK)
        return rc;
    return dc_set_open_named(directory, data_name, segment_name, backup_data_name,
                             backup_segment_name, identifier, set, type, memory_size);
}

// Saves a set that passes the engine's check to its backup pair; for one that fails, the backup is
// copied over the primary instead. A database that fails the check therefore does not overwrite
// the last good backup.
dc_error dc_set_close_named(const char* directory, const char* backup_data_name,
                            const char* backup_segment_name, dc_set_handle* set) {
    set_slot* const slot = slot_of(*set);
    if (!slot || !slot->named)
        return DC_ERR_PARAMETER;
    const objix_error checked = OBJIX_check(slot->db, nullptr, nullptr);
    const semaphore_turn turn;
    // Nothing has been closed at this point, so the handle remains valid and the close can be
    // tried again.
    if (!turn.held())
        return logged(59);

    dc_error result = DC_OK;
    if (checked != OBJIX_OK) {
        // Back to the state of the last clean close.
        logged(60, checked);
        char data_path[OBJIX_PATH_SIZE] = {}, segment_path[OBJIX_PATH_SIZE] = {};
        // The paths have to be read while the database is open, and the copies wait until it is
        // closed, because they overwrite its files.
        const objix_error named = OBJIX_get_names(slot->db, data_path, segment_path);
        if (named != OBJIX_OK)
            logged(46, named);
        if (const objix_error closed = OBJIX_close_last(slot->db); closed != OBJIX_OK)
            logged(12, closed);
        if (named == OBJIX_OK) {
            OS_copy_file(path_of(directory, backup_data_name).c_str(), data_path);
            OS_copy_file(path_of(directory, backup_segment_name).c_str(), segment_path);
        }
        // Restoring the files is still reported as a failure, because changes made since the last
        // save are lost.
        result = DC_ERR_INTERNAL;
    } else {
        const auto save = [&] {
            return OBJIX_save_and_copy(slot->db, directory, backup_data_name, directory,
                                       backup_segment_name);
        };
        objix_error saved = save();
        // The backup's directories may not exist, so they are made and the save is tried once
        // more.
        if (is_missing(saved) || saved == OBJIX_ERR_COPY_FAILED) {
            dcset_make_dirs(path_of(directory, backup_data_name));
            dcset_make_dirs(path_of(directory, backup_segment_name));
            saved = save();
        }
        if (saved != OBJIX_OK)
            result = logged(11, saved);
        // The database is closed even after a failed save, and either failure shows in result.
        if (const objix_error closed = OBJIX_close_last(slot->db); closed != OBJIX_OK)
            result = logged(12, closed);
    }
    *slot = {};
    *set = 0;
    // By now the slot is free and *set is 0 whatever happened above, so the handle is spent even
    // when an error is returned.
    return result;
}
