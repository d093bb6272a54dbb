#include "common/ini/ini_reader.h"

#include <algorithm>

#include "base/text.h"
#include "platform/file.h"

namespace qv::common {
namespace {

using namespace std::string_view_literals;

constexpr std::size_t longest_line = 254;

// True when the section's handler has left the reader on the next header.
bool read_section(ini_reader& reader, std::span<const ini_section_row> sections,
                  const ini_default_handler& other_section) {
    std::string_view name = reader.line.substr(std::min<std::size_t>(1, reader.line.size()));
    name = name.substr(0, name.size() - 1);
    for (const ini_section_row& row : sections)
        if (row.name == name)
            return row.handler(reader) == ini_next_header;
    return other_section && other_section(reader, name) == 0;
}

}  // namespace

int ini_read_file(std::string_view path, std::span<const ini_section_row> sections,
                  const ini_default_handler& other_section, os_rc* cause) {
    std::string content;
    const os_rc rc = platform::read_whole_file(path, content);
    if (cause)
        *cause = rc;
    if (rc != OS_OK)
        return ini_not_read;

    ini_reader reader{content};
    ini_skip_section(reader);
    while (!reader.at_end) {
        const char* header = reader.line.data();
        if (!read_section(reader, sections, other_section) || reader.line.data() == header)
            ini_skip_section(reader);
    }
    return 0;
}

int ini_next_key(ini_reader& reader, std::span<const std::string_view> keys,
                 std::span<char> value) {
    switch (ini_read_line(reader)) {
    case ini_no_more_lines: return ini_end_of_file;
    case ini_line_is_header: return ini_next_header;
    }

    std::string_view key = trim_left(reader.line, " \t");
    std::string_view text;
    if (const std::size_t equals = key.find('='); equals != key.npos) {
        text = trim_left(key.substr(equals + 1), " ");
        key = key.substr(0, key.find_first_of(" ="));
    }
    const int index = ini_find_key(keys, key);
    fill_field(value, index == ini_unknown_key ? reader.line : text);
    return index;
}

int ini_find_key(std::span<const std::string_view> keys, std::string_view key) {
    for (std::size_t index = 0; index < keys.size(); ++index)
        if (equals_ignoring_case(keys[index], key))
            return int(index);
    return ini_unknown_key;
}

int ini_read_line(ini_reader& reader) {
    do {
        reader.at_end = reader.unread.empty();
        if (reader.at_end) {
            reader.line = {};
            return ini_no_more_lines;
        }
        const std::string_view line = reader.unread.substr(0, reader.unread.find('\n'));
        reader.unread.remove_prefix(std::min(line.size() + 1, reader.unread.size()));
        reader.line = line.substr(0, std::min(line.find_first_of("\r\0"sv), longest_line));
    } while (reader.line.starts_with(';'));
    return reader.line.starts_with('[') ? ini_line_is_header : int(reader.line.size()) + 1;
}

int ini_copy_line(const ini_reader& reader, std::span<char> buffer) {
    if (buffer.empty())
        return 0;
    set_field(buffer, reader.line);
    return int(field_text(buffer).size()) + 1;
}

int ini_skip_section(ini_reader& reader) {
    for (;;)
        if (const int read = ini_read_line(reader); read <= ini_line_is_header)
            return read;
}

}  // namespace qv::common
