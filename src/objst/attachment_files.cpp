/*
 * Waits for, deletes, moves and flushes attachment files, and traces the results. Work that may
 * meet a file in use goes through patiently(), and unless_missing() lets an absent file count as
 * success. move_in() relies on clear_way() to delete the old file and create missing directories;
 * make_durable() follows once the file is at its final path.
 */
#include "objst/attachment_files.h"

#include "base/function_ref.h"
#include "base/status.h"
#include "platform/directory.h"
#include "platform/path.h"
#include "platform/replace.h"

namespace qv::objst {
namespace {

using platform::rights;

os_rc unless_missing(os_rc rc) {
    constexpr os_rc open_failed = 110;
    const bool missing =
        rc == OS_ERR_FILE_NOT_FOUND || rc == OS_ERR_PATH_NOT_FOUND || rc == open_failed;
    return missing ? OS_OK : rc;
}

// Only a sharing violation is tried again: at most 31 attempts with 30 pauses of 2 seconds, so
// about a minute. Other errors end the wait at once.
os_rc patiently(function_ref<os_rc()> attempt) {
    constexpr int most_retries = 30;
    constexpr std::uint32_t pause_seconds = 2;

    os_rc rc = attempt();
    for (int retries = 0; rc == OS_ERR_SHARING_VIOLATION && retries < most_retries; ++retries) {
        OS_sleep(pause_seconds);
        rc = attempt();
    }
    return unless_missing(rc);
}

// `directory` ends with a separator.
os_rc create_durably(std::string_view directory) {
    if (directory.empty() || platform::is_directory(directory))
        return OS_OK;
    directory.remove_suffix(1);
    // Parents come first: if only "a/" exists, "a/b/c/" creates "a/b" and then "a/b/c", flushing
    // the parent directory after each.
    QV_TRY(create_durably(platform::directory_part(directory)));
    QV_TRY(platform::create_directory(directory, true));
    return platform::flush_directory_of(directory);
}

os_rc flush_file(const std::string& path) {
    constexpr platform::open_mode mode{
        .access = rights::write, .create = platform::creation::if_missing, .owner_only = true};
    platform::file file;
    os_rc rc = file.open(path, mode);
    // A file that stayed read-only could be neither handed out nor replaced.
    if (rc == OS_ERR_ACCESS_DENIED && platform::set_attributes(path, false, false) == OS_OK)
        rc = file.open(path, mode);
    QV_TRY(rc);
    QV_TRY(file.flush());
    // The content is flushed before the directory that holds the name.
    return platform::flush_directory_of(path);
}

}  // namespace

void attachment_files::set_directory(std::string_view directory, std::uint32_t bucket_count) {
    directory_ = directory;
    bucket_count_ = bucket_count;
}

objid::attachment_names attachment_files::names(const dc_object_id& id, bool per_class) const {
    return {per_class, bucket_count_, directory_, id};
}

objst_error attachment_files::list(const objid::attachment_names& object,
                                   std::vector<std::string>& paths) const {
    const std::string pattern = object.stem() + ".*";
    std::vector<platform::entry> found;
    const os_rc rc = unless_missing(platform::find_entries(pattern, found));
    // Paths are appended, so a caller can gather the files of several objects in one list.
    for (const platform::entry& file : found)
        paths.push_back(object.directory() + file.name);
    return trace_.traced(site::attachment_list, rc, pattern);
}

objst_error attachment_files::await_unused(const std::string& path) const {
    const os_rc rc = patiently([&] {
        // Opening without sharing fails while the file is open elsewhere, which makes it a test
        // for use.
        return platform::file().open(path, {.access = rights::read, .share = rights::none});
    });
    return trace_.traced(site::attachment_in_use, rc, path);
}

objst_error attachment_files::remove(const std::string& path) const {
    const os_rc rc = patiently([&] { return platform::delete_file(path); });
    return trace_.traced(site::attachment_delete, rc, path);
}

objst_error attachment_files::clear_way(const std::string& path) const {
    // A missing directory is no error here, as unless_missing() accepts an unknown path; the next
    // step creates it.
    QV_TRY(remove(path));
    return trace_.traced(site::attachment_directory, create_durably(platform::directory_part(path)),
                         path);
}

objst_error attachment_files::move_in(const std::string& source, const std::string& path) const {
    // The old file at the target is gone even if the move then fails.
    QV_TRY(clear_way(path));
    return trace_.traced(site::attachment_move, platform::move_file(source, path), source);
}

objst_error attachment_files::make_durable(const std::string& path) const {
    return trace_.traced(site::attachment_flush, flush_file(path), path);
}

}  // namespace qv::objst
