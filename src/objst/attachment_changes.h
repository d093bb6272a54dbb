#pragma once

#include <string>
#include <vector>

#include "objst/attachment_files.h"
#include "objst/shared_format.h"
#include "objst/shared_table.h"

namespace qv::objst {

// What a transaction does to attachments. A new file goes into the variant that the committed
// record does not name, so nothing that counts is touched before the commit point.
class attachment_changes {
public:
    using operation = objst_attachment_operation;
    using table = shared_table<operation, OBJST_MAX_ATTACHMENT_CHANGES>;

    attachment_changes(const attachment_files& files, const tracer& trace)
        : files_(files), trace_(trace) {}

    table& operations() { return operations_; }

    // Recording. `object` is the header of the committed version, or that of a new object.
    objst_error move_in(const objst_object_header& object, std::int32_t number, bool may_replace,
                        const char* source);
    objst_error write_in_place(const objst_object_header& object, std::int32_t number,
                               bool may_replace, std::string& path);
    objst_error remove(const objst_object_header& object, std::int32_t number);

    // Makes such a header say what the changes to its object will make true.
    void apply_to(objst_object_header& header) const;

    // An object may be begun several times in a transaction. A cancel undoes only its last turn.
    void begin_object();
    void cancel_object();

    // Before the commit point: after a failure, cancel.
    objst_error await_old_files() const;
    objst_error place_new_files();
    void cancel();

    // After it. The changes stand, whatever the answer.
    objst_error delete_old_files();
    void forget();

private:
    objst_error check(const objst_object_header& object, std::int32_t number, bool must_exist,
                      bool may_exist) const;
    operation* find(const dc_object_id& id, std::int32_t number) const;
    std::uint32_t keep_path(std::string path);
    std::string path_of(const operation& change, bool variant_y) const;
    std::vector<std::string> old_files(const operation& change) const;
    void delete_new_files_from(std::size_t first);

    const attachment_files& files_;
    const tracer& trace_;
    table operations_;
    std::vector<std::string> new_files_;  // where each is now; a token is its index + 1
    std::size_t operations_before_object_ = 0;
    std::size_t new_files_before_object_ = 0;
};

}  // namespace qv::objst
