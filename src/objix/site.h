/*
 * Numbers the places in the database code that report errors, so that a trace line can tell where
 * an error arose; slot_table, for one, passes such a number to db.fail with the error code.
 */
#pragma once

namespace qv::objix {

// The place numbers of the trace lines. Support staff know them by number, so none may change.
enum class site {
    parameters = 0,
    create_names,
    create_segment_file,
    create_data_file,
    create_header,

    // Each group starts at a fixed number and counts up from there, so a new place belongs at the
    // end of its group. The first group ends at 4, which leaves 5 to 9 free before this one.
    open = 10,
    open_later,
    open_temporary,
    handle,
    close,
    first_opener_check,
    load_segment_file,

    create_ramkey_segment = 30,
    attach_ramkey_segment,
    ramkey_segments_used_up,
    ramkey_counts,
    ramkey_entry,
    free_ramkey_segment,

    read_lock = 50,
    write_lock,
    write_lock_guard,
    write_lock_readers,
    unlock,

    cache_guard = 70,
    container_number,
    write_pinned,
    release_unpinned,
    no_slot_for_writer,
    no_slot_for_reader,
    slot_holds_other,
    slot_list,
    already_cached,
    read_container,
    write_container,
    create_temporary_file,

    used_end = 100,
    container_head,
    element,
    chain_ends,
    chain_type,
    chain_key,
    chain_length,
    free_list,
    file_limit,

    fetch = 130,
    modify_refused,
    modify_failed,

    mark_changed = 150,
    save,
    copy_segment_file,
    copy_data_file,
    copy_failed,
    clean_cache,
    copy,
    clear,

    check_files = 180,
    check_entry,
    check_ramkey,
    check_container,
    check_element,
    check_free_list,
};

}  // namespace qv::objix
