#pragma once

namespace qv::objst {

// The place numbers of the trace lines. Support staff know them by number, so none may change.
// Place 0 is the refusal of an attachment number, which the object ids make.
enum class site {
    handle = 1,
    broken,

    create_parameters = 10,
    create_file,
    create_index,

    open_parameters = 20,
    open_age,
    open_file,
    open_header,
    open_clock,
    open_local_id,
    open_mirror,
    open_index,
    open_object_table,
    open_attachment_table,
    close,
    save,
    clean_cache,
    first_opener_check,

    read = 50,
    write,
    write_mirror,
    flush,
    flush_mirror,
    resize,
    file_limit,

    record_position = 70,
    record_header,
    record_deleted,
    record_buffer,
    segment_length,
    segment_checksum,
    segment_empty,
    commit_mark,

    index_key = 90,
    index_find,
    index_data,
    index_store,
    index_remove,
    index_scan,

    begin_transaction = 110,
    lock,
    writer_vanished,
    begin_object,
    id_given,
    new_number,
    append,
    append_deletion,
    commit_object,
    cancel_object,
    fetch,
    fetch_next,
    absent,
    end_transaction,
    commit_prepare,
    commit_consumer,
    commit_failed,
    unlock,

    attachment_record = 150,
    attachment_name,
    attachment_source,
    attachment_read,
    attachment_open,
    attachment_release,
    attachment_in_use,
    attachment_directory,
    attachment_move,
    attachment_flush,
    attachment_delete,
    attachment_list,
};

}  // namespace qv::objst
