#include "database.h"

#include <algorithm>

#include <quillmarsh/dc_set.h>
#include <quillmarsh/objix.h>
#include <quillmarsh/objst.h>

#include "base/status.h"
#include "platform/directory.h"
#include "platform/replace.h"

namespace qv::directory {

namespace {

constexpr std::int32_t cache_kb = 64;

}  // namespace

constexpr std::int32_t copy_lock_seconds = 30;

std::string copy_of(const std::string& file) {
    return file + ".bup";
}

// The answers of an open that say the files themselves are broken, rather than held or missing.
bool is_broken(std::int32_t status) {
    return status == OBJST_ERR_RECOVERY_NEEDED || status == OBJST_ERR_CORRUPT ||
           status == OBJIX_ERR_RECOVERY_NEEDED || status == OBJIX_ERR_ELEMENTS_END;
}

database::database(std::uint32_t number, const std::string& folder) {
    dcst_define(&descriptor_, number, folder.c_str(), nullptr, folder.c_str(), cache_kb, 0);
    const dcst_descriptor& d = descriptor_;
    files_[0] = std::string(d.directory) + d.data_name;
    std::size_t at = 1;
    for (const dcst_file* file :
         {&d.object_index_data, &d.object_index_segment, &d.index[0].data, &d.index[0].segment})
        files_[at++] = std::string(file->directory) + file->name;
}

// Lets the copy go once the files open, and puts it back when they no longer do: 0, or the status
// of an open that could tell neither.
std::int32_t database::settle_copy() {
    if (std::ranges::none_of(
            files_, [](const std::string& file) { return platform::exists(copy_of(file)); }))
        return 0;
    dcst_handle probe{};
    std::int32_t status = dcst_open(&probe, &descriptor_);
    if (probe.opened)
        dcst_close_last(&probe);
    if (is_broken(status)) {
        for (const std::string& file : files_)
            if (platform::exists(copy_of(file)))
                QV_TRY(platform::replace_file(copy_of(file), file, platform::durability::on_disk));
        restored_ = true;
        status = 0;
    }
    if (status == 0)
        for (const std::string& file : files_)
            platform::delete_file(copy_of(file));
    return status;
}

os_rc database::keep_copy() {
    for (const std::string& file : files_)
        if (platform::exists(file))
            QV_TRY(platform::copy_file(file, copy_of(file), platform::durability::on_disk));
    return OS_OK;
}

// Under the store's exclusive lock and the entry index's, which keep every other writer out, the
// files hold what was last saved whole.
dc_error database::refresh_copy() {
    if (!keeping_copy_)
        return DC_OK;
    if (OBJST_begin_tran_exclu_timeout(store_.objects, copy_lock_seconds) != 0)
        return DC_ERR_STORE;
    const bool index_locked = OBJIX_write_lock_timeout(store_.index[0], copy_lock_seconds) == 0;
    const os_rc copied = index_locked ? keep_copy() : OS_ERR_TIMEOUT;
    if (index_locked)
        OBJIX_unlock(store_.index[0]);
    // Ending even this transaction marks the store as written to; the save clears the mark.
    OBJST_cancel_transaction(store_.objects);
    QV_TRY(save());
    return copied == OS_OK ? DC_OK : DC_ERR_STORE;
}

database::~database() {
    close();
}

void database::close() {
    if (!in_use_)
        return;
    dc_use_store(nullptr);
    in_use_ = false;
    if (!store_.opened) {
        dcst_detach(&store_);
        return;
    }
    dcst_clean_cache(&store_, 1);
    dcst_close_last(&store_);
    settle_copy();
}

bool database::held_elsewhere() const {
    void* const state = OS_get_segment(descriptor_.segment_name);
    if (!state)
        return false;
    OS_free_segment(state);
    return true;
}

bool database::has_files() const {
    const dcst_descriptor& d = descriptor_;
    for (const auto& [directory, name] :
         {std::pair{d.directory, d.data_name},
          {d.object_index_data.directory, d.object_index_data.name},
          {d.object_index_segment.directory, d.object_index_segment.name},
          {d.index[0].data.directory, d.index[0].data.name},
          {d.index[0].segment.directory, d.index[0].segment.name}})
        if (platform::exists(std::string(directory) + name))
            return true;
    return false;
}

std::int32_t database::join() {
    if (const std::int32_t status = dcst_attach(&store_, &descriptor_); status != 0) {
        store_ = {};
        return status;
    }
    in_use_ = true;
    QV_TRY(dc_use_store(&store_));
    return dc_enable_index_entries(&store_);
}

std::int32_t database::open() {
    // A store that is there but does not open may be held, damaged or short of a resource for a
    // moment; making a new one in its place would lose the directory.
    if (!has_files())
        QV_TRY(dcst_create(&store_, &descriptor_));
    QV_TRY(settle_copy());
    if (const os_rc kept = keep_copy(); kept != OS_OK) {
        for (const std::string& file : files_)
            platform::delete_file(copy_of(file));
        return kept;
    }
    keeping_copy_ = true;
    if (const std::int32_t status = dcst_open(&store_, &descriptor_); status != 0) {
        if (store_.opened)
            dcst_close_last(&store_);
        store_ = {};
        return status;
    }
    in_use_ = true;
    QV_TRY(dc_use_store(&store_));
    return dc_enable_index_entries(&store_);
}

void database::check() {
    if (store_.opened)
        dcst_first_opener_check(&store_);
}

dc_error database::read(const std::function<dc_error()>& work) {
    if (in_transaction_)
        return work();
    QV_TRY(dc_start_reading());
    in_transaction_ = true;
    const dc_error outcome = work();
    in_transaction_ = false;
    dc_end_reading();
    return outcome;
}

dc_error database::write(const std::function<dc_error()>& work) {
    if (in_transaction_)
        return work();
    QV_TRY(dc_start_writing(0));
    in_transaction_ = true;
    const dc_error outcome = work();
    in_transaction_ = false;
    if (outcome != DC_OK) {
        dc_cancel();
        save();
        return outcome;
    }
    if (dc_commit() != DC_OK)
        return DC_ERR_STORE;
    QV_TRY(save());
    return refresh_copy();
}

dc_error database::save() {
    return dcst_clean_cache(&store_, 1) == 0 ? DC_OK : DC_ERR_STORE;
}

dc_error database::select(dc_obj_handle query, std::int32_t object_code,
                          const std::function<bool(dc_object_id)>& each) {
    QV_TRY(dc_select_prepare(query));
    const std::int32_t codes[] = {object_code, 0};
    dc_set_handle found = 0;
    QV_TRY(dc_select(store_.index[0], store_.objects, codes, query, 0, &found));
    dc_object_id id = dc_null_id();
    dc_error outcome = DC_OK;
    while ((outcome = dc_set_get_next(found, &id, nullptr)) == DC_OK && !dc_id_is_null(id))
        if (!each(id))
            break;
    dc_set_delete(&found);
    return outcome;
}

}  // namespace qv::directory
