// Making an empty database.
#include <quillmarsh/objix.h>

#include "objix/file_pair.h"
#include "objix/handles.h"
#include "platform/replace.h"

namespace qv::objix {
namespace {

// Leaves the file open for the caller. The directory is flushed as well, since a new file's entry
// in it can otherwise be lost in a crash even when the file's content is on the disk.
objix_error create_empty(platform::file& file, const std::string& path, site place) {
    objix_error rc = create_anew(file, path);
    if (rc == OBJIX_OK)
        rc = platform::flush_directory_of(path);
    return rc == OBJIX_OK ? rc : fail(place, rc, path);
}

objix_error create_both(const file_pair& files, platform::file& data) {
    // The names are checked before the first create_empty, because create_anew deletes whatever
    // file has that name.
    if (const objix_error rc = files.check(); rc != OBJIX_OK)
        return fail(site::create_names, rc, files.data);
    platform::file segments;
    QV_TRY(create_empty(segments, files.segment, site::create_segment_file));
    if (const objix_error closed = segments.close(); closed != OBJIX_OK)
        return fail(site::create_segment_file, closed, files.segment);
    // Only the data file stays open, for the header to be written; the segment file is left empty
    // and closed.
    return create_empty(data, files.data, site::create_data_file);
}

objix_error write_header(platform::file& data, const objix_file_header& header) {
    objix_error written = write_all(data, 0, bytes_of(header));
    if (written == OBJIX_OK)
        written = data.flush();
    // The file is closed even when the write or the flush failed. A failure to close is returned
    // ahead of theirs; otherwise the caller gets the result of the writing.
    QV_TRY(data.close());
    return written;
}

}  // namespace
}  // namespace qv::objix

using namespace qv::objix;

// The caller provides room for a whole objix_file_header, which is filled in only when all checks
// pass and is left untouched on a failure.
objix_error OBJIX_make_header(void* header, const char* path_data, const char* filename_data,
                              const char* path_seg, const char* filename_seg,
                              uint32_t objix_identifier, int32_t ramkey_length,
                              int32_t ramkey_maxcnt, int32_t containersize,
                              int32_t data_segment_size, int32_t minlen_of_keys,
                              int32_t maxlen_of_keys, int32_t minlen_of_data,
                              int32_t maxlen_of_data) {
    return within_memory([&]() -> objix_error {
        const objix_parameters given{ramkey_length,     ramkey_maxcnt,  containersize,
                                     data_segment_size, minlen_of_keys, maxlen_of_keys,
                                     minlen_of_data,    maxlen_of_data};
        objix_error rc = check_parameters(given);
        // This one code goes back without a trace line; the other failures below are traced with
        // the data file's name.
        if (rc == OBJIX_ERR_RAMKEY_LENGTH)
            return rc;
        // The names are looked at only once the parameters have passed, so with both wrong the
        // parameters' code is the one returned.
        if (rc == OBJIX_OK)
            rc = file_pair(path_data, filename_data, path_seg, filename_seg).check();
        if (rc != OBJIX_OK)
            return fail(site::parameters, rc, qv::text_or_empty(filename_data));
        qv::copy_bytes(header, qv::bytes_of(new_header(geometry(given), objix_identifier)));
        return OBJIX_OK;
    });
}

objix_error OBJIX_create(const char* path_data, const char* filename_data, const char* path_seg,
                         const char* filename_seg, uint32_t objix_identifier, int32_t ramkey_length,
                         int32_t ramkey_maxcnt, int32_t containersize, int32_t data_segment_size,
                         int32_t minlen_of_keys, int32_t maxlen_of_keys, int32_t minlen_of_data,
                         int32_t maxlen_of_data) {
    return within_memory([&]() -> objix_error {
        const file_pair files(path_data, filename_data, path_seg, filename_seg);
        qv::platform::file data;
        // The data file is open and unshared from here until write_header closes it, so no other
        // opener meets it without its header.
        QV_TRY(create_both(files, data));
        objix_file_header header;
        // Failures up to here have been dealt with by the functions called, so they are passed on
        // without a second trace line.
        QV_TRY(OBJIX_make_header(&header, path_data, filename_data, path_seg, filename_seg,
                                 objix_identifier, ramkey_length, ramkey_maxcnt, containersize,
                                 data_segment_size, minlen_of_keys, maxlen_of_keys, minlen_of_data,
                                 maxlen_of_data));
        const objix_error rc = write_header(data, header);
        // write_header leaves no trace of its own, hence the report here.
        return rc == OBJIX_OK ? rc : fail(site::create_header, rc, files.data);
    });
}
