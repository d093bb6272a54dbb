// The one way to replace a file: whenever it fails or is killed, the name holds the old content or
// the new, whole.
#pragma once

#include <string>
#include <string_view>

#include "platform/file.h"

namespace qv::platform {

enum class durability : std::uint8_t {
    cached,   // safe against a killed process
    on_disk,  // and against a lost machine: content and name are flushed
};

// Gives the closed or open file `from` the name `to` on the same drive, in place of any file there.
// Whoever has the old file open keeps reading the old content.
os_rc replace_file(std::string_view from, std::string_view to, durability level);

// Makes the names in the directory that holds `path` durable.
os_rc flush_directory_of(std::string_view path);

// New content for a file, which takes its place at commit() and vanishes without one.
class replacement {
public:
    replacement() = default;
    replacement(const replacement&) = delete;
    replacement& operator=(const replacement&) = delete;
    ~replacement() { discard(); }

    // Fails as opening the target for writing would: when it is a directory or read-only, or open
    // without sharing writes. An existing target's permissions carry over unless `owner_only`. A
    // device is written directly.
    os_rc begin(std::string_view target, bool owner_only = false);
    os_rc begin_on_host(const std::string& host_target, bool owner_only = false);

    file& content() { return content_; }
    os_rc commit(durability level);

    // Gives up the new content; fails when a partial file had to be left.
    os_rc discard();

private:
    os_rc give_name();

    file content_;
    std::string target_;
    std::string draft_;  // empty while the content has no name
    bool direct_ = false;
};

os_rc write_whole_file(std::string_view path, std::string_view content, durability level);

enum class copy_step : std::uint8_t { open_source, open_target, remove_partial_copy, transfer };

// Copies a file and its last-write time in place of any file `to`, which a failure leaves as it
// was. A file is not copied onto itself.
os_rc copy_file(std::string_view from, std::string_view to, durability level = durability::cached,
                copy_step* failed_step = nullptr);

// Copies from the position of `source` to its end.
os_rc copy_rest(file& source, file& target);

}  // namespace qv::platform
