// The storage server's queue store.
#include <cstdint>
#include <utility>

#include <quillmarsh/dc_ss.h>

#include "base/status.h"

namespace qv::ss {
namespace {

// Creates, opens, checks and copies the queue database, which exists as a main and a backup pair
// of files; a flag picks the pair. ss_queue_create runs the other functions in order: it makes an
// empty main pair, opens it, copies it to the backup and closes it. Checking and copying hold the
// write lock. A handle from ss_queue_open is the caller's to close.
struct file_names {
    const char* data;
    const char* segment;
};

constexpr file_names main_pair{"ssdat", "ssseg"};
constexpr file_names backup_pair{"ssdat.bak", "ssseg.bak"};

constexpr const char* segment_name = "ssixs";
constexpr std::uint32_t no_identifier = 0;
constexpr std::int32_t memory_offer = 0x7fff;
// Used only when files are created; opening passes none of these sizes, so a change here does not
// reach existing files.
constexpr objix_parameters queue{.ramkey_length = 48,
                                 .ramkey_maxcnt = 5000,
                                 .containersize = 2048,
                                 .data_segment_size = 0x7fff,
                                 .minlen_of_keys = 10,
                                 .maxlen_of_keys = 76,
                                 .minlen_of_data = 1,
                                 .maxlen_of_data = 76};

template <typename Work>
objix_error under_write_lock(objix_handle handle, Work work) {
    // If the lock is not obtained, the work does not run and nothing is unlocked.
    QV_TRY(OBJIX_write_lock(handle));
    const objix_error rc = work();
    const objix_error unlocked = OBJIX_unlock(handle);
    // The work's own error comes before one from unlocking.
    return rc != OBJIX_OK ? rc : unlocked;
}

}  // namespace
}  // namespace qv::ss

using namespace qv;
using namespace qv::ss;

objix_error ss_queue_create(const char* directory) {
    QV_TRY(ss_queue_files_create(directory, false));
    objix_handle handle = nullptr;
    QV_TRY(ss_queue_open(&handle, directory, false));
    const objix_error copied = ss_queue_copy(handle, directory, false);
    // Closes even after a failed copy, whose error is then the one returned.
    const objix_error closed = OBJIX_close_last(handle);
    return copied != OBJIX_OK ? copied : closed;
}

objix_error ss_queue_files_create(const char* directory, int backup) {
    const file_names& names = backup ? backup_pair : main_pair;
    return OBJIX_create(directory, names.data, directory, names.segment, no_identifier,
                        queue.ramkey_length, queue.ramkey_maxcnt, queue.containersize,
                        queue.data_segment_size, queue.minlen_of_keys, queue.maxlen_of_keys,
                        queue.minlen_of_data, queue.maxlen_of_data);
}

objix_error ss_queue_open(objix_handle* handle, const char* directory, int backup) {
    const file_names& names = backup ? backup_pair : main_pair;
    // The open call takes a pointer, so it gets a copy of the constant.
    std::int32_t memory = memory_offer;
    QV_TRY(OBJIX_open_first(handle, directory, names.data, directory, names.segment, no_identifier,
                            OBJIX_compare_keys, OBJIX_copy_key, segment_name, &memory, false));
    const objix_error rc =
        under_write_lock(*handle, [&] { return OBJIX_check(*handle, nullptr, nullptr); });
    if (rc != OBJIX_OK)
        OBJIX_close_last(std::exchange(*handle, nullptr));
    return rc;
}

objix_error ss_queue_copy(objix_handle handle, const char* directory, int to_main) {
    // The flag names only the target; the source is whichever pair the handle was opened on.
    const file_names& names = to_main ? main_pair : backup_pair;
    return under_write_lock(handle, [&] {
        return OBJIX_save_and_copy(handle, directory, names.data, directory, names.segment);
    });
}
