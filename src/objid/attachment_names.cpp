/*
 * Builds the paths of an object's attachment files from its id, a bucket count and a base prefix.
 * The constructor composes the directory once, and stem() and file() append the object number and
 * the attachment's suffix to it on each call. The C functions at the end make a temporary
 * attachment_names and copy the path asked for into the caller's text.
 */
#include "objid/attachment_names.h"

#include <quillmarsh/objst.h>

#include "base/status.h"
#include "base/text.h"
#include "objid/id_format.h"
#include "objix/trace_line.h"

namespace qv::objid {

attachment_names::attachment_names(bool per_class, std::uint32_t bucket_count,
                                   std::string_view base, const dc_object_id& id)
    : directory_(base), object_number_(object_number(id)) {
    // A bucket count of 0 would divide by zero, so it means bucket 0. With 16 buckets, object
    // number 35 lies in bucket 3.
    const std::uint32_t bucket = bucket_count ? object_number_ % bucket_count : 0;
    const bool local = id.length <= DC_ID_LOCAL_LENGTH;
    // Per class, the bucket is in hex, followed by the first two id bytes without padding: a local
    // id with bucket 10 and bytes 0 and 5 gives "aa_0.5/". Otherwise the bucket is decimal,
    // "att10/", and ids that are not local share one directory without a bucket.
    if (per_class)
        directory_ += format("%s%x_%x.%x/", local ? "a" : "ag", bucket, id.bytes[0], id.bytes[1]);
    else
        directory_ += local ? format("att%u/", bucket) : "att_GLO/";

    // Parts 4 to 1 of 1, 2, 3 and 4 add "00010002/00030004/".
    if (!local) {
        std::uint32_t part4, part3, part2, part1;
        dc_id_location_parts(id, &part4, &part3, &part2, &part1);
        directory_ += format("%04x%04x/%04x%04x/", part4, part3, part2, part1);
    }
}

std::string attachment_names::stem() const {
    return directory_ + format("%x", object_number_);
}

std::string attachment_names::file(std::int32_t attachment, bool variant_y) const {
    // The number is in hex: attachment 26 ends in ".1ax" or ".1ay".
    return stem() + format(".%x%c", attachment, variant_y ? 'y' : 'x');
}

std::int32_t check_attachment_number(std::int32_t attachment) {
    if (attachment >= 0 && attachment < DC_MAX_ATTACHMENTS)
        return OBJST_OK;
    constexpr int place = 0;
    objix::write_trace_line("OBJST", place, OBJST_ERR_ATTACHMENT_NUMBER, "",
                            std::to_string(attachment));
    return OBJST_ERR_ATTACHMENT_NUMBER;
}

}  // namespace qv::objid

using namespace qv;
using namespace qv::objid;

// Answers the length of the name, not a status as dc_attm_file_path does.
int32_t dc_attm_dir_name(int per_class, int32_t bucket_count, const char* base, dc_object_id id,
                         char* text) {
    const attachment_names names(per_class, bucket_count, text_or_empty(base), id);
    copy_out(text, names.directory());
    return int32_t(names.directory().size());
}

int32_t dc_attm_file_path(int per_class, int kind, int32_t bucket_count, const char* base,
                          dc_object_id id, int32_t attachment, int variant, char* text) {
    // Checked for the kinds whose path lacks the number too; a refused number leaves the text
    // untouched.
    QV_TRY(check_attachment_number(attachment));
    const attachment_names names(per_class, bucket_count, text_or_empty(base), id);
    switch (kind) {
    case DC_ATTM_FILE: copy_out(text, names.file(attachment, variant == 1)); break;
    case DC_ATTM_STEM: copy_out(text, names.stem()); break;
    default: copy_out(text, names.directory());
    }
    return OBJST_OK;
}
