// The calls on a store as a whole.

#include <quillmarsh/objst.h>

#include "base/text.h"
#include "objst/handles.h"

using namespace qv;
using namespace qv::objst;

namespace {

// No separator is put between the parts: data/ and shop give data/shop, but data and shop give
// datashop.
std::string joined(const char* directory, const char* name) {
    return std::string(text_or_empty(directory)).append(text_or_empty(name));
}

objst_error check_lengths(site place, std::initializer_list<std::string_view> paths) {
    for (const std::string_view path : paths)
        if (path.size() > OBJST_MAX_PATH_LENGTH)
            return tracer().fail(place, OBJST_ERR_NAME_TOO_LONG, path);
    return OBJST_OK;
}

objst_error open_into(objst_handle* handle, function_ref<objst_error(store&)> open) {
    return within_memory([&]() -> objst_error {
        // The caller's handle must be null on entry, so that a store still open cannot be lost. It
        // is set only after the open succeeds; until then the unique_ptr destroys a store that
        // fails to open.
        if (!handle || *handle)
            return tracer().fail(site::open_parameters, OBJST_ERR_HANDLE_NOT_NULL);
        auto opened = std::make_unique<objst_store>();
        QV_TRY(open(opened->store));
        *handle = make_handle(std::move(opened));
        return OBJST_OK;
    });
}

}  // namespace

objst_error OBJST_create(const char* path, const char* filename, const char* path_data,
                         const char* filename_data, const char* path_seg, const char* filename_seg,
                         int32_t nb_of_att_subdirs) {
    return within_memory([&]() -> objst_error {
        // check_saved refuses a header without at least one subdirectory, so a store made with
        // less could not be opened.
        if (nb_of_att_subdirs <= 0)
            return tracer().fail(site::create_parameters, OBJST_ERR_SUBDIRECTORIES);
        const std::string store_path = joined(path, filename);
        QV_TRY(check_lengths(site::create_parameters, {store_path, joined(path_data, filename_data),
                                                       joined(path_seg, filename_seg)}));
        return store::create(store_path, {path_data, filename_data, path_seg, filename_seg},
                             nb_of_att_subdirs);
    });
}

objst_error OBJST_open_first(const char* path, const char* filename, const char* mirror_path,
                             const char* mirror_filename, const char* path_data,
                             const char* filename_data, const char* path_seg,
                             const char* filename_seg, objst_handle* handle,
                             const char* segment_name, int32_t* memory_size, int64_t not_before) {
    return open_into(handle, [&](store& opened) -> objst_error {
        // The attachment directory is built from path and segment name: data/ and shop give
        // data/shop/, which later openers read from the shared info.
        first_open request{.path = joined(path, filename),
                           .mirror_path = joined(mirror_path, mirror_filename),
                           .attachment_directory = joined(path, segment_name) + "/",
                           .index = {path_data, filename_data, path_seg, filename_seg},
                           .segment_name = segment_name ? segment_name : "",
                           .memory_size = memory_size,
                           .not_before = not_before};
        QV_TRY(check_lengths(site::open_parameters,
                             {request.path, request.mirror_path, request.segment_name}));
        // The field in the shared info holds 130 bytes; a directory of 129 characters, its closing
        // slash included, is the longest accepted.
        if (request.attachment_directory.size() >= sizeof objst_store_info::attachment_directory)
            return tracer().fail(site::open_parameters, OBJST_ERR_NAME_TOO_LONG);
        // A mirror needs both its directory and its name; with either one empty the store runs
        // without a mirror.
        if (text_or_empty(mirror_path).empty() || text_or_empty(mirror_filename).empty())
            request.mirror_path.clear();
        return opened.open_first(request);
    });
}

objst_error OBJST_open(objst_handle* handle, const char* segment_name) {
    return open_into(handle,
                     [&](store& opened) { return opened.open(segment_name ? segment_name : ""); });
}

objst_error OBJST_close_last(objst_handle handle) {
    return within_memory([&]() -> objst_error {
        QV_TRY(check_handle(handle));
        store& closing = handle->store;
        // A broken store is closed without a saved header: if the header says in_use, it keeps
        // saying so, and the next first open asks for recovery.
        if (!closing.is_broken()) {
            if (handle->transaction.is_active())
                return closing.trace.fail(site::close, OBJST_ERR_TRANSACTION_ACTIVE);
            const objst_error rc = closing.prepare_last_close();
            // A failure leaves the handle usable for another try, unless the store turned out
            // broken while taking the lock; then closing goes on.
            if (rc != OBJST_OK && !closing.is_broken())
                return rc;
        }
        return end_handle(handle)->store.close(true);
    });
}

objst_error OBJST_close(objst_handle handle) {
    return within_memory([&]() -> objst_error {
        QV_TRY(check_handle(handle));
        const std::unique_ptr<objst_store> closing = end_handle(handle);
        // Unlike the last close, this one gives up a running transaction, while the store is still
        // open. The handle is gone afterwards even if the close reports an error.
        closing->transaction.abandon();
        return closing->store.close(false);
    });
}

objst_error OBJST_save(objst_handle handle) {
    return if_usable(handle, [&]() -> objst_error {
        store& saving = handle->store;
        QV_TRY(handle->transaction.require_exclusive(site::save, OBJST_ERR_ONLY_DURING_MODIFY));
        // The index goes first: should its save fail, the header is not rewritten and cannot call
        // the store saved.
        QV_TRY(saving.trace.traced(site::save, OBJIX_save(saving.index.handle())));
        return saving.file.save_header();
    });
}

objst_error OBJST_clean_cache(objst_handle handle, int32_t most_seconds, int32_t most_looked,
                              int32_t most_written, int32_t* looked, int32_t* written,
                              int32_t* status) {
    return if_usable(handle, [&]() -> objst_error {
        store& saving = handle->store;
        QV_TRY(handle->transaction.require_exclusive(site::clean_cache, OBJST_ERR_NO_TRANSACTION));
        const objix_error cleaned =
            OBJIX_clean_cache(saving.index.handle(), most_seconds, most_looked, most_written,
                              looked, written, status);
        QV_TRY(saving.trace.traced(site::clean_cache, cleaned));
        // The status is read only after the call succeeded. When there was nothing to do, a header
        // that no longer says in_use needs no write and flush.
        const bool header_is_due =
            *status == OBJIX_CLEAN_SAVED ||
            (*status == OBJIX_CLEAN_NOTHING_TO_DO && saving.file.info().header_marked);
        return header_is_due ? saving.file.save_header() : OBJST_OK;
    });
}

objst_error OBJST_first_opener_check(objst_handle handle) {
    return if_usable(handle, [&] {
        const store& checked = handle->store;
        return checked.trace.traced(site::first_opener_check,
                                    OBJIX_first_opener_check(checked.index.handle()));
    });
}

void OBJST_path_join(char* path, const char* directory, const char* name, int slash) {
    // copy_out gets no size, so the caller's buffer must have room for the whole path. Only a
    // slash of exactly 1 adds one.
    copy_out(path, joined(directory, name) + (slash == 1 ? "/" : ""));
}

void OBJST_cpr_name(char* path, const char* directory, const char* name) {
    std::string whole = joined(directory, name);
    // Only a dot in the last path part counts as an extension: data/shop.dat becomes
    // data/shop.cpr, and data.v2/shop becomes data.v2/shop.cpr.
    if (const auto dot = whole.find_last_of(".\\/"); dot != whole.npos && whole[dot] == '.')
        whole.resize(dot);
    copy_out(path, whole + ".cpr");
}
