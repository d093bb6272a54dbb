#include "database.h"

#include <quillmarsh/dc_set.h>

#include "base/status.h"
#include "platform/directory.h"

namespace qv::directory {

namespace {

constexpr std::int32_t cache_kb = 64;

}  // namespace

database::database(std::uint32_t number, const std::string& folder) {
    dcst_define(&descriptor_, number, folder.c_str(), nullptr, folder.c_str(), cache_kb, 0);
}

database::~database() {
    close();
}

void database::close() {
    if (!in_use_)
        return;
    dc_use_store(nullptr);
    if (store_.opened) {
        dcst_clean_cache(&store_, 1);
        dcst_close_last(&store_);
    } else {
        dcst_detach(&store_);
    }
    in_use_ = false;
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
    return save();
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
