#pragma once

#include "objst/commit.h"
#include "objst/record_reader.h"

namespace qv::objst {

// What a handle is doing, and so which calls it takes.
class transaction {
public:
    // Where the segments of a fetched object go.
    struct reading {
        byte_span buffer;
        segment_receiver receive;
    };

    explicit transaction(store& target) : store_(target), writer_(target) {}

    bool is_active() const { return kind_ != kind::none; }
    objst_error require_exclusive(site place, objst_error in_fetch_transaction) const;

    objst_error begin_exclusive(std::int32_t seconds);
    objst_error begin_fetch();
    objst_error commit(byte_span buffer, const segment_consumer* consumer);
    objst_error cancel();

    // Cancels even while an object is under way.
    void abandon();

    // `old_version` is null when the data is not wanted.
    objst_error begin_modify(const dc_object_id& id, std::int32_t* attachment_count,
                             const reading* old_version);
    objst_error begin_new(dc_object_id& id);
    objst_error begin_with_id(const dc_object_id& id);
    objst_error append(byte_view data, bool last, std::int32_t index);
    objst_error commit_object();
    objst_error cancel_object();

    objst_error fetch(const dc_object_id& id, std::int32_t* attachment_count, const reading& to);
    objst_error fetch_next(dc_object_id& id, std::int32_t* attachment_count, const reading& to);
    objst_error scan(const dc_object_id& prefix, function_ref<bool(const dc_object_id&)> go_on);

    // The headers that the attachment calls work on, if those calls are allowed now.
    objst_error object_under_way(const objst_object_header*& header) const;
    objst_error object_fetched(const objst_object_header*& header) const;

private:
    enum class kind { none, fetch, exclusive, ending };
    enum class object_state { none, fetching, modifying };

    bool is_running() const { return kind_ == kind::fetch || kind_ == kind::exclusive; }
    objst_error require_unfailed(site place) const;
    objst_error require_object(site place) const;
    objst_error end(function_ref<objst_error()> finish_writing);
    objst_error prepare_object();
    objst_error prepare_fetch();
    objst_error is_taken(const dc_object_id& id, bool& taken) const;
    void begin_object(const objst_object_header& header, begin_mode mode, position old_record);
    objst_error read_current(const dc_object_id& id, record_reader& reader,
                             objst_object_header& header, position& at);
    objst_error deliver(record_reader& reader, std::int32_t* attachment_count, const reading& to);

    store& store_;
    object_writer writer_;
    kind kind_ = kind::none;
    object_state object_ = object_state::none;
    objst_object_header fetched_;

    // Object numbers handed out after last_local_id: in all, and before the object under way.
    std::uint32_t numbers_taken_ = 0;
    std::uint32_t numbers_before_object_ = 0;
};

}  // namespace qv::objst
