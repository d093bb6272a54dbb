/*
 * Wraps the store's C interface so that tests can write and compare whole contents, as maps keyed
 * by the object id in hex. write and read run a transaction of their own, while put, get and
 * get_all work inside one that the caller has begun. Segments arrive through a callback during the
 * fetch, and the attachments are read afterwards, while that object is still the fetched one.
 */
#include "objst/fixture.h"

#include "base/status.h"
#include "objid/id_format.h"
#include "objst/segments.h"
#include "support/machine.h"

namespace qv::test {
namespace {

// Reads at most 256 bytes of each attachment, so longer test data would come back cut off.
objst_error read_attachments(objst_handle handle, object& found) {
    std::int32_t numbers[DC_MAX_ATTACHMENTS], count = 0;
    QV_TRY(OBJST_attachment_indexes(handle, numbers, DC_MAX_ATTACHMENTS, &count));
    for (const std::int32_t number : std::span(numbers, count)) {
        os_handle file;
        QV_TRY(OBJST_get_attachment_handle(handle, number, &file));
        char data[256];
        std::uint32_t length = 0;
        const os_rc read = OS_read_file(file, data, sizeof data, &length);
        // The handle is released before the read's result is looked at; returning earlier would
        // leave the file in use.
        QV_TRY(OBJST_release_attachment_handle(handle, number, file));
        QV_TRY(read);
        found.attachments[number].assign(data, length);
    }
    return OBJST_OK;
}

auto collect(object& found) {
    return [&](const dc_object_id&, objst_segment& segment, std::int32_t, bool) {
        found.segments.emplace_back(bytes_text(objst::data_of(segment)));
        return true;
    };
}

}  // namespace

std::string text_of(const dc_object_id& id) {
    char text[DC_ID_TEXT_SIZE] = "";
    dc_id_to_hex(id, text, sizeof text);
    return text;
}

dc_object_id id_numbered(std::uint32_t number, int length) {
    dc_object_id id = dc_type_id(17);
    objid::set_object_number(id, number);
    id.length = length;
    return id;
}

// The running number keeps sources with equal data apart.
std::string source_file(std::string_view data) {
    static int files = 0;
    std::string path = "C:/in/" + std::to_string(++files);
    this_machine().write(path, data);
    return path;
}

std::map<std::string, std::string> attachment_files() {
    namespace fs = std::filesystem;
    const fs::path root = this_machine().host("C:/sts");
    std::map<std::string, std::string> files;
    std::error_code no_directory;
    // Given an error code, the iterator treats a folder that does not exist as empty instead of
    // throwing.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root, no_directory))
        if (entry.is_regular_file())
            files[entry.path().lexically_relative(root)] = read_host_file(entry.path());
    return files;
}

objst_error store::create() {
    return OBJST_create("C:/", "s.std", "C:/", "s.sti", "C:/", "s.stg", 4);
}

objst_error store::open_first(bool mirrored, std::int32_t memory) {
    is_first = true;
    return OBJST_open_first("C:/", "s.std", "C:/", mirrored ? "m.std" : "", "C:/", "s.sti", "C:/",
                            "s.stg", &handle, "sts", &memory, 0);
}

objst_error store::open() {
    is_first = false;
    return OBJST_open(&handle, "sts");
}

objst_error store::close() {
    if (!handle)
        return OBJST_OK;
    // The handle is cleared first, so a second close does nothing. If close_last fails, a plain
    // close follows, and the caller still gets the first error.
    const objst_handle closing = std::exchange(handle, nullptr);
    const objst_error rc = is_first ? OBJST_close_last(closing) : OBJST_close(closing);
    if (is_first && rc != OBJST_OK)
        OBJST_close(closing);
    return rc;
}

// An empty list stands for a deletion: one zero-length segment marked as the last is appended.
// Otherwise the last mark goes with the final index, so {"a", "b"} is sent as 0 unmarked and 1
// marked.
objst_error store::finish_object(const std::vector<std::string>& segments) {
    objst_segment segment{};
    if (segments.empty())
        QV_TRY(OBJST_append_data(handle, &segment, true, 0));
    for (std::size_t index = 0; index < segments.size(); ++index) {
        objst::set_length(segment, segments[index].size());
        copy_bytes(segment.data, text_bytes(segments[index]));
        QV_TRY(OBJST_append_data(handle, &segment, index + 1 == segments.size(), int(index)));
    }
    return OBJST_commit_object(handle);
}

// Modifies the object, or creates it when the id is not found. Attachments are moved before the
// segments, because finish_object ends the object. After an error nothing is cancelled here; that
// is left to the caller.
objst_error store::put(const dc_object_id& id, const object& written) {
    const objst_error begun = OBJST_beg_obj_modify(handle, id, nullptr);
    QV_TRY(begun == OBJIX_ERR_NOT_FOUND ? OBJST_beg_obj_create_id_given(handle, id) : begun);
    for (const auto& [number, data] : written.attachments)
        QV_TRY(OBJST_move_to_attachment(handle, source_file(data).c_str(), number, true));
    return finish_object(written.segments);
}

objst_error store::get(const dc_object_id& id, object& found) {
    std::uint8_t buffer[OBJST_BUFFER_SIZE];
    found = {};
    QV_TRY(objst::fetch(handle, id, buffer, nullptr, collect(found)));
    return read_attachments(handle, found);
}

objst_error store::get_all(content& found) {
    std::uint8_t buffer[OBJST_BUFFER_SIZE];
    found.clear();
    // fetch_next moves id on from the null id, and not-found is the normal end. An id met twice is
    // an error, which also stops a walk that goes in circles.
    for (dc_object_id id = dc_null_id();;) {
        object next;
        const objst_error rc = objst::fetch_next(handle, id, buffer, nullptr, collect(next));
        if (rc != OBJST_OK)
            return rc == OBJIX_ERR_NOT_FOUND ? OBJST_OK : rc;
        QV_TRY(read_attachments(handle, next));
        if (!found.emplace(text_of(id), std::move(next)).second)
            return OBJST_ERR_INTERNAL;
    }
}

objst_error store::write(const content& objects) {
    QV_TRY(OBJST_begin_transaction_exclu(handle));
    for (const auto& [id, written] : objects) {
        // The results of both cancels are ignored so that the error that caused them reaches the
        // caller.
        if (const objst_error rc = put(dc_id_from_hex(id.c_str()), written); rc != OBJST_OK) {
            OBJST_cancel_object(handle);
            OBJST_cancel_transaction(handle);
            return rc;
        }
    }
    return commit();
}

objst_error store::read(content& found) {
    QV_TRY(OBJST_begin_transaction_fetch(handle));
    const objst_error rc = get_all(found);
    // The transaction is ended even when the reading failed, so that the next one can begin; the
    // reading's error takes precedence.
    const objst_error ended = commit();
    return rc != OBJST_OK ? rc : ended;
}

}  // namespace qv::test
