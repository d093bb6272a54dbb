// The directory database, number 16, through the local store. A process joins the copy that
// another holds open, or opens it itself; every change is saved before it is answered, so that a
// server killed while idle loses nothing.
//
// A write that fails within a commit or a save leaves a store that only a rebuild would open, and
// there is none. So a server that opens the store itself keeps a copy of its files (*.bup, as the
// installer does), brought up to date after every change that was saved whole, and puts it back
// in place of files that no longer open: at its end, or at its next start after one that died.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <quillmarsh/dc_store.h>

namespace qv::directory {

inline constexpr std::uint32_t directory_database = 16;

class database {
public:
    // `folder` holds the store's files, with its last separator.
    explicit database(std::uint32_t number, const std::string& folder);
    database(const database&) = delete;
    database& operator=(const database&) = delete;
    ~database();

    // Whether another process holds the store open, asked without a trace in qv.log.
    bool held_elsewhere() const;
    // Joins an open copy: 0, or the store's code, after which it may be tried again.
    std::int32_t join();
    // Opens it as the first opener: 0, or the store's code. Only a store none of whose files is
    // there yet is made first; one that is there and does not open stays as it is.
    std::int32_t open();
    bool opened_first() const { return store_.opened != 0; }
    // What the first opener owes the others from time to time.
    void check();
    // Saves what it holds and leaves the store; a first opener closes it for everyone.
    void close();

    // A reading transaction around `work`, or a writing one that is committed and saved when the
    // work answers DC_OK, and cancelled otherwise; a cancel is saved as well, so that nothing is
    // left unsaved after either. A commit or a save that fails answers DC_ERR_STORE. Within
    // another, the work joins that one.
    dc_error read(const std::function<dc_error()>& work);
    dc_error write(const std::function<dc_error()>& work);

    // The ids of the objects of the query's class that it finds, in id order; the query stays the
    // caller's and is rewritten.
    dc_error select(dc_obj_handle query, std::int32_t object_code,
                    const std::function<bool(dc_object_id)>& each);

    // Whether the end found the store broken and put back the copy of the last change saved whole.
    bool restored() const { return restored_; }
    // For a process that joins the store of a server started by hand, which keeps the copy; that
    // of a store that the installer holds is the installer's, from before its run.
    void keep_copy_of_changes() { keeping_copy_ = true; }

private:
    bool has_files() const;
    dc_error save();
    std::int32_t settle_copy();
    os_rc keep_copy();
    dc_error refresh_copy();

    std::string files_[5];
    bool restored_ = false;
    bool keeping_copy_ = false;

    dcst_descriptor descriptor_{};
    dcst_handle store_{};
    bool in_use_ = false;
    bool in_transaction_ = false;
};

}  // namespace qv::directory
