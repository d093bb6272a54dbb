// Reads a file of "[section]" lines, "key = value" lines and ";" comments, a section at a time.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include <quillmarsh/os_error.h>

namespace qv::common {

// What ini_next_key answers instead of a key's index.
enum : int { ini_unknown_key = -1, ini_next_header = -2, ini_end_of_file = -3 };

// What ini_read_line answers instead of a length + 1.
enum : int { ini_line_is_header = 0, ini_no_more_lines = -1 };

inline constexpr int ini_not_read = -1;

// A walk through one file. A line counts up to its 254th character.
struct ini_reader {
    std::string_view unread;
    std::string_view line;
    bool at_end = false;
};

// Reads its section's keys until ini_next_key answers ini_next_header or ini_end_of_file, and
// returns that.
using ini_section_handler = std::function<int(ini_reader&)>;

// Gets the sections that no row names. 0 says that it has read on to the next header.
using ini_default_handler = std::function<int(ini_reader&, std::string_view name)>;

struct ini_section_row {
    std::string_view name;  // case matters
    ini_section_handler handler;
};

// Hands each section to its handler: 0, or ini_not_read with the reason in *cause, which
// platform::is_missing_file tells from an unreadable file.
int ini_read_file(std::string_view path, std::span<const ini_section_row> sections,
                  const ini_default_handler& other_section = {}, os_rc* cause = nullptr);

// Reads a key line and answers the key's index. The buffer gets the value, or the whole line when
// the key is unknown, padded with NULs or cut to its full size.
int ini_next_key(ini_reader& reader, std::span<const std::string_view> keys, std::span<char> value);

// Without regard to case; ini_unknown_key when it is absent.
int ini_find_key(std::span<const std::string_view> keys, std::string_view key);

// Moves to the next line that is no comment.
int ini_read_line(ini_reader& reader);

// Copies as much of the current line as fits with a NUL, and answers the bytes stored.
int ini_copy_line(const ini_reader& reader, std::span<char> buffer);

// Reads on to ini_line_is_header or ini_no_more_lines.
int ini_skip_section(ini_reader& reader);

}  // namespace qv::common
