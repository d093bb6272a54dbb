#pragma once

#include "objst/record_writer.h"
#include "objst/store.h"

namespace qv::objst {

// Writes the record of a transaction's latest object, one segment behind its caller. The last
// segment waits for whatever comes next, so a transaction of one small object takes one write,
// which carries its commit mark.
class object_writer {
public:
    explicit object_writer(store& target) : store_(target) {}

    // `header` is that of the committed version, or of a new object. Nothing may be held.
    void begin(const objst_object_header& header, begin_mode mode, position old_record);
    const objst_object_header& begun_header() const { return begun_; }

    objst_error append(byte_view data, bool last, std::int32_t index);

    // No segment and no change of attachments comes after this.
    objst_error end();

    // Takes the object out of the transaction and out of the file.
    objst_error cancel();

    bool holds_segment() const { return !held_.empty(); }
    objst_error write_held();

    // Writes what is held as the whole of a transaction, if it is that; it is then committed.
    bool holds_whole_transaction() const;
    objst_error write_as_committed();

    // After a failed write the record is incomplete, and only a cancel helps.
    bool has_failed() const { return failed_; }

    void reset();

private:
    objst_error check_deletion(bool last, std::int32_t index) const;
    objst_error write_header(transaction_mark mark);
    objst_object_header current_header(transaction_mark mark) const;
    objst_error noted(objst_error written);

    store& store_;
    objst_object_header begun_, written_;
    position start_ = 0;
    std::int32_t segments_ = 0;
    bool has_last_ = false;
    bool header_written_ = false;
    bool failed_ = false;
    sealed_segment held_;
};

}  // namespace qv::objst
