#pragma once

#include <string_view>

#include "objix/context.h"
#include "platform/file.h"

namespace qv::objix {

// Whole reads and writes of either file, with the engine's codes for short ones.
objix_error read_all(const platform::file& file, std::uint64_t offset, byte_span buffer);
objix_error write_all(platform::file& file, std::uint64_t offset, byte_view bytes);

// An empty file that nobody else may open, in place of any of that name.
objix_error create_anew(platform::file& file, std::string_view path);

// The header of a new database.
objix_file_header new_header(const geometry& sizes, std::uint32_t identifier);

// The header and the containers of an open database.
class data_file {
public:
    explicit data_file(const context& db) : db_(db) {}

    // Opens the file and checks its header.
    objix_error open(objix_file_header& header);

    // The file of a temporary database, once it needs one.
    objix_error create();

    // A temporary database's file is deleted.
    objix_error close();

    // Where the container's used end is the one expected, the zeros beyond it need not be read.
    objix_error read_container(std::uint32_t number, std::uint8_t* bytes,
                               std::uint32_t expected_end);

    // Its first `size` bytes.
    objix_error write_container(std::uint32_t number, const std::uint8_t* bytes,
                                std::uint32_t size);

    bool holds(std::uint32_t containers) const;

    objix_error read_stamp(save_stamp& stamp) const;

    // Both return when it is on the disk.
    objix_error write_stamp(save_stamp stamp);
    objix_error flush() { return file_.flush(); }

    // A failure leaves no file at `path`.
    objix_error copy_to(std::string_view path, save_stamp stamp) const;

private:
    std::uint64_t end_of(std::uint32_t containers) const;
    objix_error copy_content(platform::file& target, save_stamp stamp) const;

    const context& db_;
    platform::file file_;
};

}  // namespace qv::objix
