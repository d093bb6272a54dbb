// Text files. In the program a line ends with "\n"; in a file, with CR LF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/replace.h"

namespace qv::platform {

std::string with_crlf(std::string_view text);
std::string without_crlf(std::string_view content);

// The lines of a text, each with its line end; only the last may lack one.
std::vector<std::string_view> lines_of(std::string_view text);

os_rc read_text_file(std::string_view path, std::string& text);

// Replaces the file atomically.
os_rc write_text_file(std::string_view path, std::string_view text,
                      durability level = durability::on_disk);

}  // namespace qv::platform
