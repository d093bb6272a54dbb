// Open files with sharing modes, and what is done to a file by its name.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "platform/host.h"

namespace qv::platform {

// What an opener does with a file, and what it lets other openers do.
enum class rights : std::uint8_t { none = 0, read = 1, write = 2, read_write = 3 };

enum class creation : std::uint8_t {
    never,       // the file must exist
    if_missing,  // an existing file keeps its content
    only_new,    // OS_ERR_FILE_EXISTS when there is one
    always,      // an existing file is emptied
};

struct open_mode {
    rights access = rights::read;
    rights share = rights::read_write;
    creation create = creation::never;
    bool random_access = false;
    bool write_through = false;
    bool owner_only = false;  // of a file that is created
};

// Whether an open's answer says that there is no such file, not that there is one that could not be
// opened.
constexpr bool is_missing_file(os_rc cause) {
    return cause == OS_ERR_FILE_NOT_FOUND || cause == OS_ERR_PATH_NOT_FOUND;
}

class file {
public:
    file() = default;
    file(descriptor opened, rights access) : fd_(std::move(opened)), access_(access) {}

    // OS_ERR_SHARING_VIOLATION when the mode and that of another opener, in any process, exclude
    // each other. NUL and the devices of machine.ini open too.
    os_rc open(std::string_view path, const open_mode& mode);
    os_rc open_on_host(const std::string& host_path, const open_mode& mode);
    os_rc close() { return fd_.close(); }
    bool is_open() const { return bool(fd_); }

    // At the file's position, which they move. A read is short only at the end of the file; a write
    // that is short has failed.
    os_rc read(byte_span buffer, std::size_t& done);
    os_rc write(byte_view bytes, std::size_t* done = nullptr);

    // At an offset, leaving the position alone. read_exactly_at answers OS_ERR_END_OF_FILE when the
    // file ends first.
    os_rc read_at(std::uint64_t offset, byte_span buffer, std::size_t& done) const;
    os_rc read_exactly_at(std::uint64_t offset, byte_span buffer) const;
    os_rc write_at(std::uint64_t offset, byte_view bytes, std::size_t* done = nullptr);

    std::uint64_t position() const { return position_; }
    void seek(std::uint64_t offset) { position_ = offset; }

    os_rc size(std::uint64_t& bytes) const;
    os_rc resize(std::uint64_t bytes);

    // Returns when the content is on the disk.
    os_rc flush();

    os_rc last_write(std::time_t& when) const;
    os_rc set_last_write(std::time_t when);

    int host_descriptor() const { return fd_.get(); }

    // NUL, a device of machine.ini, or another file that is no regular one.
    bool is_device() const { return is_device_; }

private:
    os_rc open_device(const std::string& host_path, rights access);
    os_rc permits(rights needed) const;

    descriptor fd_;
    rights access_ = rights::none;
    bool is_device_ = false;
    std::uint64_t position_ = 0;
};

// A read-only window on a file's bytes that shows every write through any handle at once, in any
// process. It may be longer than the file, which can grow into it; only bytes that the file holds
// may be touched.
class file_view {
public:
    file_view() = default;
    file_view(const file_view&) = delete;
    file_view& operator=(const file_view&) = delete;
    ~file_view() { unmap(); }

    // The file must stay open while the view is used.
    os_rc map(const file& source, std::size_t length);
    void unmap();

    bool is_mapped() const { return !bytes_.empty(); }
    byte_view bytes() const { return bytes_; }

private:
    byte_view bytes_;
};

// Makes sure, as far as the host allows, that the process may have `count` files open.
void allow_open_files(unsigned count);

// An open or read-only file is not deleted. A link is deleted, not what it points to.
os_rc delete_file(std::string_view path);

// Renames a file or directory, or moves a file to any drive. The new name must be free
// (OS_ERR_ALREADY_EXISTS) and the file not open.
os_rc move_file(std::string_view from, std::string_view to);

os_rc read_whole_file(std::string_view path, std::string& content);

// Reads from the file's position to its end.
os_rc read_rest(file& source, std::string& content);

}  // namespace qv::platform
